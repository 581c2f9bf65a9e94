"""The vendor API (TVXFC_) called directly: extended attributes with PCI
data and the PCI domain from sysfs, the port id byte order, and FCP
commands with their byte-order conversions."""

import pytest

from hbacommon import TVXFCCLIENT, hbahost, run_client

ARRAY = "50:00:00:00:aa:00:00:01"
SENSE = "700005000000000a00000000240000000000"
# FCP_RSP as the wire carries it (big-endian): check condition with 18 sense
# bytes and no response information, residual 16 ...
RSP_SENSE_ONLY = "00000000" "00000000" "00000202" "00000010" "00000012" "00000000" + SENSE
# ... and one with an 8-byte response-information field before the sense.
RSP_INFO = "00000000" "00000000" "00000302" "00000000" "00000012" "00000008" + "0000000000000000" + SENSE
FCP_ANSWERS = (
    f"scsi wwn={ARRAY} lun=000c000000000000 op=0x12 data={hbahost.INQUIRY_ARRAY} sense={RSP_SENSE_ONLY}\n"
    f"scsi wwn={ARRAY} lun=000d000000000000 op=0x12 data={hbahost.INQUIRY_ARRAY} sense={RSP_INFO}\n"
    f"scsi wwn={ARRAY} lun=000e000000000000 op=0x12 data={hbahost.INQUIRY_ARRAY}\n")


@pytest.fixture(scope="module")
def attributes(tmp_path_factory):
    root = tmp_path_factory.mktemp("vendor")
    host = hbahost.two_board_host(root / "host")
    return run_client(host, root / "box", [TVXFCCLIENT, "attributes"])[0]


@pytest.mark.parametrize("key,value", [
    ("adapter[0].status", "0"),
    ("adapter[0].DriverVersion", "1.2.3; HBAAPI(I) v1.3, 3-29-02 -0.9"),
    # configuration space word 0x2C: subsystem id 0xfe01, subsystem vendor 0x10df
    ("adapter[0].PciSubsystemIds", "0xfe0110df"),
    ("adapter[0].PciBus", "11"),
    ("adapter[0].PciDeviceFunction", "16"),
    ("adapter[0].PciDomain", "1"),  # /sys/class/scsi_host/host3/device -> .../pci0001:0b/...
    ("adapter[1].PciSubsystemIds", "0xfe0210df"),
    ("adapter[1].PciBus", "12"),
    ("adapter[1].PciDeviceFunction", "8"),
    ("adapter[1].PciDomain", "2"),  # found by the /sys/devices walk
    ("adapter[0].plain.status", "0"),
    ("adapter[0].plain.same", "1"),
    ("adapter[0].plain.untouched", "1"),
    ("adapter[0].closed.status", "6"),
    ("adapter[1].closed.status", "6"),
])
def test_extended_attributes(attributes, key, value):
    assert attributes[key] == value


def test_port_id_in_the_other_byte_order(attributes):
    v = attributes
    # 0x00020100 lies as 00 01 02 00; the vendor API turns it around
    assert v["adapter[1].port[0].standard.PortFcId.bytes"] == "00010200"
    assert v["adapter[1].port[0].PortFcId.bytes"] == "00020100"
    d = "adapter[0].port[0].discovered[0]"
    assert v[d + ".standard.PortFcId.bytes"] == "0c0b0a00"
    assert v[d + ".PortFcId.bytes"] == "000a0b0c"


@pytest.mark.parametrize("port,active,supported", [
    # node entry without flag 0x40: FCP cleared in both maps (0x01 -> 0x00, 0x13 -> 0x02)
    ("adapter[0].port[0].discovered[0]", "00000000", "00000200"),
    # node entry with flag 0x40: untouched
    ("adapter[0].port[0].discovered[1]", "00000100", "00001300"),
    # no node entry for the port: untouched
    ("adapter[1].port[0].discovered[0]", "00000100", "00001300"),
])
def test_fcp_filter_of_discovered_ports(attributes, port, active, supported):
    v = attributes
    assert v[port + ".status"] == "0"
    assert v[port + ".PortActiveFc4Types"] == active
    assert v[port + ".PortSupportedFc4Types"] == supported
    # the standard entry point leaves the maps as the driver gave them
    assert v[port + ".standard.PortActiveFc4Types"] == "00000100"
    assert v[port + ".standard.PortSupportedFc4Types"] == "00001300"


LONG = "../../../devices/pci0001:0b/" + "d" * 300


@pytest.mark.parametrize("case,link,tree_domain,want", [
    ("class entry", None, None, "1"),
    ("class entry wins over the walk", None, 4, "1"),
    ("link without pci: the walk", "../../../devices/platform/host3", 4, "4"),
    ("link without pci, nothing in the walk", "../../../devices/platform/host3", None, "255"),
    ("no colon after the number", "../../../devices/pci0003/0003:0b:02.0/host3", None, "255"),
    ("over-long link", LONG, None, "255"),
    ("no sysfs at all", "-", None, "255"),
])
def test_pci_domain(tmp_path, case, link, tree_domain, want):
    host = hbahost.two_board_host(tmp_path / "host", sysfs=False)
    if link != "-":
        host.sysfs_adapter(host_no=3, node_wwn=hbahost.NODE0, domain=1, bus=0x0B, dev=2, link=link)
    if tree_domain is not None:
        host.tree_adapter(host_no=3, node_wwn=hbahost.NODE0, domain=tree_domain)
    v = run_client(host, tmp_path / "box", [TVXFCCLIENT, "attributes"])[0]
    assert v["adapter[0].status"] == "0", case
    assert v["adapter[0].PciDomain"] == want, case
    assert v["adapter[1].PciDomain"] == "255", case  # board 1 is nowhere in this sysfs


def fcp_command(tmp_path, lun, variant=()):
    host = hbahost.two_board_host(tmp_path / "host", board0=FCP_ANSWERS)
    v, _, box = run_client(host, tmp_path / "box", [TVXFCCLIENT, "scsi", ARRAY, str(lun), *variant])
    frames = [e for e in box.driver_log() if e["cmd"] == "130"]
    assert len(frames) == 1
    return v, frames[0]


def test_fcp_command_and_response_byte_order(tmp_path):
    v, frame = fcp_command(tmp_path, 12)
    assert v["status"] == "0"
    # LUN half and data length went out big-endian; the rest as given
    assert frame["in"] == "000c0000" "00000000" "00000002" "12000000" "60000000" "00000000" "00000000" "00000060"
    assert frame["a5"] == "0"
    assert v["data"] == hbahost.INQUIRY_ARRAY[:72]
    assert v["response.residual"] == "16"
    assert v["response.sense_length"] == "18"
    assert v["response.info_length"] == "0"
    assert v["response.status_bytes"] == "00000202"
    # no response information: the sense data moved behind an empty 8-byte field
    assert v["response.bytes24_31"] == "00" * 8
    assert v["response.bytes32_49"] == SENSE


def test_fcp_response_with_response_information_stays(tmp_path):
    v, _ = fcp_command(tmp_path, 13)
    assert v["response.info_length"] == "8"
    assert v["response.sense_length"] == "18"
    assert v["response.bytes24_31"] == "00" * 8
    assert v["response.bytes32_49"] == SENSE


def test_fcp_command_ex_passes_its_extra_value(tmp_path):
    v, frame = fcp_command(tmp_path, 14, ["ex"])
    assert v["status"] == "0"
    assert frame["a5"] == str(0x5A5A)
    assert v["response.sense_length"] == "0"
    assert v["response.bytes32_49"] == "00" * 18
