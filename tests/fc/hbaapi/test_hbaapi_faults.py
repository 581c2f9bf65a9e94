"""Invalid handles, bad arguments, a failing driver and missing host
entries, through the common library and directly: the standard's status
codes, never a crash."""

import pytest

from hbacommon import HBACLIENT, TVXFCCLIENT, hbahost, run_client

CALLS = ["GetAdapterAttributes", "GetAdapterPortAttributes", "GetPortStatistics", "GetDiscoveredPortAttributes",
         "GetPortAttributesByWWN", "SendCTPassThru", "GetFcpTargetMapping", "GetFcpPersistentBinding",
         "GetEventBuffer", "SetRNIDMgmtInfo", "GetRNIDMgmtInfo", "SendRNID", "SendScsiInquiry", "SendReportLUNs",
         "SendReadCapacity"]


def test_invalid_handles_through_the_common_library(tmp_path):
    host = hbahost.two_board_host(tmp_path / "host")
    v, _, box = run_client(host, tmp_path / "box", [HBACLIENT, "invalid"])
    assert v["open.handle"] == "0x00010001"
    # vendor half 0, one above the last adapter, and a closed adapter
    for kind in ("zero", "above", "closed"):
        for call in CALLS:
            assert v[f"{kind}.{call}"] == "6", f"{kind}.{call}"
        assert v[f"{kind}.returned"] == "1"
    # none of the requests that only these calls make reached the driver
    assert not [e for e in box.driver_log() if e["cmd"] in ("129", "306", "308", "309", "310", "312")]


def test_bad_arguments(tmp_path):
    host = hbahost.two_board_host(tmp_path / "host")
    v = run_client(host, tmp_path / "box", [HBACLIENT, "args"])[0]
    assert v["port.beyond"] == "6"
    assert v["statistics.beyond"] == "6"
    assert v["discovered.beyond"] == "6"
    assert v["inquiry.256"] == "4"
    assert v["inquiry.255.unknown"] == "1"  # an unknown target: the driver refuses
    assert v["bywwn.unknown"] == "5"
    # LUN 11 answers READ CAPACITY with a unit attention; no sense buffer
    assert v["readcapacity.nosense"] == "9"
    assert v["readcapacity.nosense.null"] == "9"


def test_names_and_handles_at_the_edges(tmp_path):
    host = hbahost.two_board_host(tmp_path / "host")
    v = run_client(host, tmp_path / "box", [TVXFCCLIENT, "names"])[0]
    assert v["load"] == "0"
    assert v["name[0]"] == "Quorex-M1-1" and v["name[1]"] == "Quorex-M1-2"
    assert v["name.count.status"] == "6" and v["name.minus1.status"] == "6"
    assert v["open.empty"] == "3"  # the first entry without a name ...
    assert v["open.empty.attributes"] == "6"  # ... which no call accepts
    assert v["open.unknown"] == "0"
    assert v["open.first"] == "1" and v["open.first.again"] == "1"
    assert v["wrapped.attributes"] == "0"  # upper half ignored
    assert v["after.close1.adapter0"] == "0"
    assert v["after.close1.adapter1"] == "6"


def test_long_models_give_names_the_common_library_can_hold(tmp_path):
    model = "X" * 255
    host = hbahost.two_board_host(tmp_path / "host", model0=model, model1=model)
    v = run_client(host, tmp_path / "box", [HBACLIENT, "show"])[0]
    names = [v["adapter[0].name"], v["adapter[1].name"]]
    assert [len(n) for n in names] == [255, 255]
    assert names[0].startswith("Quorex-XXX") and names[0].endswith("X-1") and names[1].endswith("X-2")
    # both still open by name through the common library
    assert v["adapter[0].handle"] == "0x00010001" and v["adapter[1].handle"] == "0x00010002"
    assert v["adapter[0].attributes.Model"] == model


# Every command but the board probe fails.
FAIL_ALL = "".join(f"fail cmd={c} errno=EIO times=-1\n"
                   for c in (101, 125, 127, 129, 130, 300, 301, 302, 303, 304, 305, 306, 308, 309, 310, 311, 312))


def test_driver_failing_every_command(tmp_path):
    host = hbahost.two_board_host(tmp_path / "host", head=FAIL_ALL)
    v = run_client(host, tmp_path / "box", [HBACLIENT, "show"])[0]
    assert v["load.status"] == "0"
    assert v["adapters"] == "2"
    # no model could be read: the names keep maker and index
    assert v["adapter[0].name"] == "Quorex--1" and v["adapter[1].name"] == "Quorex--2"
    assert v["adapter[0].attributes.status"] == "1"
    assert v["adapter[0].mapping.status"] == "1"
    assert "adapter[0].port[0].status" not in v  # no port count could be read
    assert v["adapter[0].binding.status"] == "0"
    assert v["adapter[0].closed.attributes.status"] == "6"
    assert v["free.status"] == "0"
    t = run_client(host, tmp_path / "box2", [TVXFCCLIENT, "attributes"])[0]
    assert t["adapter[0].status"] == "1"
    assert t["adapter[0].PciDomain"] == "255"  # without its node name the adapter is not found


@pytest.mark.parametrize("case", ["silent driver", "no driver line in /proc/devices"])
def test_no_adapters(tmp_path, case):
    if case == "silent driver":
        host = hbahost.two_board_host(tmp_path / "host", head="silent\n")
    else:
        host = hbahost.two_board_host(tmp_path / "host")
        host.proc_devices(with_driver=False)
    v = run_client(host, tmp_path / "box", [HBACLIENT, "invalid"])[0]
    assert v["load.status"] == "0"
    assert v["adapters"] == "0"
    t = run_client(host, tmp_path / "box2", [TVXFCCLIENT, "attributes"])[0]
    assert t["load"] == "1"
    assert t["adapters"] == "0"


def test_missing_name_server_and_procfs_entries(tmp_path):
    host = hbahost.FcHost(tmp_path / "host")
    host.scenario(hbahost.two_boards_scenario(nameserver=False))
    # a driver directory name that would leave /proc/scsi is not followed
    (host.proc / "scsi" / "x").mkdir()
    (host.proc / "scsi" / "x" / "0").write_text("")
    v = run_client(host, tmp_path / "box", [HBACLIENT, "show"])[0]
    for key in ("adapter[0].attributes", "adapter[0].port[0]", "adapter[0].mapping"):
        assert v[key + ".status"] == "0", key
    assert v["adapter[0].attributes.NodeSymbolicName"] == ""
    assert v["adapter[0].port[0].PortSymbolicName"] == ""
    assert v["adapter[0].port[0].OSDeviceName"] == ""
    assert v["adapter[0].mapping[0].OSDeviceName"] == ""
    assert v["adapter[0].port[0].discovered[0].PortSymbolicName"] == ""


NULL_CALLS = ["GetAdapterAttributes", "GetAdapterPortAttributes", "GetPortStatistics", "GetDiscoveredPortAttributes",
              "GetPortAttributesByWWN", "SendCTPassThru.request", "SendCTPassThru.response", "GetFcpTargetMapping",
              "GetFcpPersistentBinding", "GetEventBuffer.events", "GetEventBuffer.count", "SetRNIDMgmtInfo",
              "GetRNIDMgmtInfo", "SendRNID.response", "SendRNID.size", "SendScsiInquiry.response",
              "SendScsiInquiry.sense", "SendReportLUNs.response", "SendReportLUNs.sense",
              "SendReadCapacity.response", "SendReadCapacity.sense"]


# GetAdapterName is not among them: the common library copies the name into
# the caller's buffer itself (a NULL one ends the client there); the direct
# call is in the adapter units.
def test_null_buffers_through_the_common_library(tmp_path):
    host = hbahost.two_board_host(tmp_path / "host")
    v, _, box = run_client(host, tmp_path / "box", [HBACLIENT, "nulls"])
    for call in NULL_CALLS:
        assert v[f"null.{call}"] == "4", call
    assert v["marker.before"] == "0" and v["marker.after"] == "0"
    # between the two valid event reads, nothing reached the driver
    log = box.driver_log()
    marks = [i for i, e in enumerate(log) if e["cmd"] == "312"]
    assert len(marks) == 2, marks
    assert log[marks[0] + 1:marks[1]] == []
