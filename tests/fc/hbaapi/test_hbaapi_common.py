"""The two-board host through the real SNIA common library: an application
(hbaclient) calls the standard HBA_ functions of libHBAAPI, which loads
libquorexhbaapi from /etc/hba.conf."""

import subprocess

import pytest

from hbacommon import HBACLIENT, hbahost, run_client


@pytest.fixture(scope="module")
def shown(tmp_path_factory):
    root = tmp_path_factory.mktemp("common")
    host = hbahost.two_board_host(root / "host")
    values, out, box = run_client(host, root / "box", [HBACLIENT, "show"])
    return values, out, box.driver_log()


def test_registration_falls_back_to_the_version_1_table():
    # The common library asks for HBA_RegisterLibraryV2 first; the library
    # offers only the version-1 registration, and still serves (below).
    out = subprocess.run(["nm", "-D", "--defined-only", str(hbahost.LIBRARY)], capture_output=True, text=True,
                         check=True).stdout
    names = {line.split()[-1] for line in out.splitlines()}
    assert "HBA_RegisterLibrary" in names
    assert "HBA_RegisterLibraryV2" not in names


def test_adapters_names_and_wrapped_handles(shown):
    v, _, log = shown
    assert v["load.status"] == "0"
    assert v["adapters"] == "2"
    assert v["adapter[0].name"] == "Quorex-M1-1"
    assert v["adapter[1].name"] == "Quorex-M1-2"
    # The common library puts its library index (1: the first hba.conf
    # entry cannot be loaded) in the upper half; the lower half is ours.
    assert v["adapter[0].handle"] == "0x00010001"
    assert v["adapter[1].handle"] == "0x00010002"
    # Our handle 2 reached board index 1, which the driver knows as board 3.
    assert {e["board"] for e in log if e["cmd"] == "300"} == {"0", "3"}
    assert v["adapter[0].closed.attributes.status"] == "6"
    assert v["adapter[1].closed.attributes.status"] == "6"
    assert v["free.status"] == "0"


@pytest.mark.parametrize("adapter,field,value", [
    (0, "Manufacturer", "Quorex"),
    (0, "SerialNumber", "QX1001"),
    (0, "Model", "M1"),
    (0, "NodeWWN", "20:00:00:00:c9:00:00:01"),
    (0, "NodeSymbolicName", "QZ host 1 adapter 1"),
    (0, "DriverVersion", "1.2.3; HBAAPI(I) v1.3, 3-29-02"),
    (0, "FirmwareVersion", "4.20"),
    (0, "NumberOfPorts", "2"),
    (0, "DriverName", "nrvq"),
    # no serial from the driver: six bytes of port 0's WWN 10:00:00:11:22:33:44:55
    (1, "SerialNumber", "001122334455"),
    # the name server rejects the query for this node
    (1, "NodeSymbolicName", ""),
    (1, "NumberOfPorts", "1"),
])
def test_adapter_attributes(shown, adapter, field, value):
    v = shown[0]
    assert v[f"adapter[{adapter}].attributes.status"] == "0"
    assert v[f"adapter[{adapter}].attributes.{field}"] == value


@pytest.mark.parametrize("port,field,value", [
    ("0].port[0", "PortWWN", "10:00:00:00:c9:00:00:01"),
    ("0].port[0", "PortFcId", "0x00010100"),
    ("0].port[0", "PortSymbolicName", "QZ host 1 port 0"),
    ("0].port[0", "OSDeviceName", "/proc/scsi/nrvq/3"),
    ("0].port[0", "NumberofDiscoveredPorts", "2"),
    ("0].port[1", "PortSymbolicName", "QZ host 1 port 1"),
    ("0].port[1", "OSDeviceName", "/proc/scsi/nrvq/4"),
    ("0].port[1", "PortState", "6"),
    ("1].port[0", "OSDeviceName", "/proc/scsi/nrvq/5"),
    ("1].port[0", "PortSymbolicName", ""),
    ("1].port[0", "PortFcId", "0x00020100"),
])
def test_port_attributes(shown, port, field, value):
    v = shown[0]
    assert v[f"adapter[{port}].status"] == "0"
    assert v[f"adapter[{port}].{field}"] == value


def test_port_statistics(shown):
    v = shown[0]
    names = ["SecondsSinceLastReset", "TxFrames", "TxWords", "RxFrames", "RxWords", "LIPCount", "NOSCount",
             "ErrorFrames", "DumpedFrames", "LinkFailureCount", "LossOfSyncCount", "LossOfSignalCount",
             "PrimitiveSeqProtocolErrCount", "InvalidTxWordCount", "InvalidCRCCount"]
    want = {"0].port[0": [100, 1000, 2000, 3000, 4000] + list(range(5, 15)),
            "0].port[1": [200, 1, 2, 3, 4] + [0] * 10,
            "1].port[0": [300, 7, 7, 7, 7] + [0] * 10}
    for port, counters in want.items():
        assert v[f"adapter[{port}].statistics.status"] == "0"
        got = [int(v[f"adapter[{port}].statistics.{n}"]) for n in names]
        assert got == counters, port


def test_discovered_ports(shown):
    v = shown[0]
    d0, d1 = "adapter[0].port[0].discovered[0]", "adapter[0].port[0].discovered[1]"
    assert v[d0 + ".status"] == "0" and v[d1 + ".status"] == "0"
    assert v[d0 + ".PortWWN"] == "50:00:00:00:aa:00:00:01"
    assert v[d0 + ".PortFcId"] == "0x000a0b0c"
    assert v[d0 + ".PortSymbolicName"] == "QX8 array port A0"
    assert v[d1 + ".PortSymbolicName"] == ""  # rejected by the name server
    assert v[d0 + ".OSDeviceName"] == ""  # the driver gives none for a remote port
    assert v[d1 + ".OSDeviceName"] == "/proc/scsi/nrvq/4,2"  # a target without a LUN
    assert v[d0 + ".bywwn.status"] == "0"
    assert v[d0 + ".bywwn.PortFcId"] == str(0x0a0b0c)
    assert v["adapter[1].port[0].discovered[0].PortWWN"] == "50:00:00:00:bb:00:00:01"


def test_fcp_target_mappings_with_os_device_names(shown):
    v = shown[0]
    # room for one entry first: the library reports the two it needs
    assert v["adapter[0].mapping.needed"] == "2"
    assert v["adapter[0].mapping.status"] == "0"
    assert v["adapter[0].mapping.entries"] == "2"
    assert v["adapter[0].mapping[0].OSDeviceName"] == "/proc/scsi/nrvq/3,2,0"
    assert v["adapter[0].mapping[1].OSDeviceName"] == "/proc/scsi/nrvq/3,a,b"
    assert v["adapter[0].mapping[1].ScsiTargetNumber"] == "10"
    assert v["adapter[0].mapping[1].FcpLun"] == "000b000000000000"
    assert v["adapter[0].mapping[1].FcId"] == "0x0a0b0c"
    assert v["adapter[1].mapping.entries"] == "1"
    assert v["adapter[1].mapping[0].OSDeviceName"] == "/proc/scsi/nrvq/5,0,0"
    assert v["adapter[0].binding.status"] == "0" and v["adapter[0].binding.entries"] == "0"


ARRAY = "adapter[0].scsi[50:00:00:00:aa:00:00:01,"
TAPE = "adapter[1].scsi[50:00:00:00:bb:00:00:01,"


@pytest.mark.parametrize("key,value", [
    (ARRAY + "0000000000000000].inquiry.status", "0"),
    (ARRAY + "0000000000000000].inquiry.vendor", "QUOREX  "),
    (ARRAY + "0000000000000000].inquiry.sense", "00" * 18),
    (ARRAY + "0000000000000000].inquiry80.status", "0"),
    (ARRAY + "0000000000000000].inquiry80.data", "0080000a51583830303030303031"),
    (ARRAY + "0000000000000000].readcapacity.status", "0"),
    (ARRAY + "0000000000000000].readcapacity.data", "0000ffff00000200"),
    (ARRAY + "000b000000000000].inquiry80.data", "0080000a51583830303030303131"),
    # LUN 11 answers READ CAPACITY with a unit attention: check condition
    (ARRAY + "000b000000000000].readcapacity.status", "9"),
    (ARRAY + "000b000000000000].readcapacity.data", "00" * 8),
    (ARRAY + "000b000000000000].readcapacity.sense", hbahost.UNIT_ATTENTION),
    ("adapter[0].reportluns[50:00:00:00:aa:00:00:01].status", "0"),
    ("adapter[0].reportluns[50:00:00:00:aa:00:00:01].data",
     "00000010000000000000000000000000000b000000000000" + "00" * 8),
    ("adapter[0].reportluns[50:00:00:00:aa:00:00:01].sense", "00" * 18),
    (TAPE + "0000000000000000].readcapacity.data", "00000fff00000200"),
    ("adapter[1].reportluns[50:00:00:00:bb:00:00:01].status", "9"),
    ("adapter[1].reportluns[50:00:00:00:bb:00:00:01].sense", hbahost.ILLEGAL_REQUEST),
])
def test_scsi_pass_through(shown, key, value):
    assert shown[0][key] == value


def test_report_luns_sense_is_dumped(shown):
    out = shown[1]
    dump = " ".join(hbahost.ILLEGAL_REQUEST[i:i + 2] for i in range(0, 36, 2)) + " \n"
    assert "SenseInfo:\n" + dump in out
    assert out.count("SenseInfo:") == 1  # only REPORT LUNS dumps its sense


def test_symbolic_names_over_ct(shown):
    v, _, log = shown
    assert v["adapter[0].ct.status"] == "0"
    assert v["adapter[0].ct.name"] == "QZ host 1 adapter 1"
    ct = [e for e in log if e["cmd"] == "127"]
    # every name query goes to the directory server
    assert ct and all(e["a3"] == "0xfffffc" for e in ct)
    # GSPN_ID for port id 0x010100: revision 1, type 0xFC/0x02, command 0x0118,
    # the port id most significant byte first
    assert any(e["in"] == "01000000fc020000011800000000000000010100" for e in ct)
    # GSNN_NN for the node WWN as stored
    assert any(e["in"] == "01000000fc0200000139000000000000" + "20000000c9000001" for e in ct)


def test_events_rnid_and_reset(shown):
    v = shown[0]
    assert v["adapter[0].events.status"] == "0"
    assert v["adapter[0].events.count"] == "3"
    assert v["adapter[0].events[2].EventCode"] == "2"  # link up
    assert v["adapter[1].events.count"] == "0"
    assert v["adapter[0].rnidinfo.get.status"] == "0"
    assert v["adapter[0].rnidinfo.set.status"] == "0"
    assert v["adapter[0].rnid.status"] == "0"
    assert v["adapter[0].rnid.data"] == "0102030405060708"
    # after the reset the counters run from the new baseline
    assert v["adapter[0].reset.status"] == "0"
    assert v["adapter[0].reset.TxFrames"] == "0"
    assert v["adapter[0].reset.SecondsSinceLastReset"] == "0"
