"""Whole poll passes of the SAS library over the simulated controllers in the
sandbox (sas_probe --poll): two HBAs, an expander, two enclosures (one with
drive authentication), a RAID 5 set rebuilding with a spare and a ghost, the
host's SCSI generic devices; the model is compared field by field, then a
drive is pulled. The enclosure pages are checked against sg_ses's decode."""
import os
import pathlib
import re
import subprocess
import sys

import pytest

SRC = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3]))
sys.path.insert(0, str(SRC / "sim" / "harness"))

from sandbox import BUILD_DIR, Sandbox  # noqa: E402

PROBE = BUILD_DIR / "tests" / "agent" / "sas_probe"
HERE = pathlib.Path(__file__).resolve().parent / "sas"
ENCLOSURES = SRC / "sim" / "sasdevices"
VIB_LIST = "scsi-mpt2sas   20.00.00.00.1vmw-1OEM.550.0.0.1331820   VMware   VMwareCertified   2014-09-30\n" \
           "scsi-mptsas    4.23.01.00-1vmw.550.0.0.1331820         VMware   VMwareCertified   2013-09-22\n"


class Poller:
    """sas_probe --poll in a sandbox: one poll pass per pass_() call."""

    def __init__(self, tmp_path, scenario, hosts=2):
        self.box = Sandbox(tmp_path, profile="default")
        self.scenario = self.box.tmp / "sas.scn"
        self.write(scenario)
        (self.box.tmp / "qz-vibList.txt").write_text(VIB_LIST)
        self.box.setenv("SASSIM_SCENARIO", "/tmp/sas.scn")
        self.box.setenv("SASSIM_LOG", "/tmp/sas.log")
        self.proc = self.box.popen([PROBE, "--poll", "--hosts", str(hosts), "--esxi5"], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   errors="replace")
        self.head = [self.proc.stdout.readline() for _ in range(2)]

    def write(self, text):
        # a new file each time, so that the model sees the change at once
        tmp = self.scenario.with_suffix(".new")
        tmp.write_text(text)
        tmp.replace(self.scenario)

    def pass_(self):
        self.proc.stdin.write("pass\n")
        self.proc.stdin.flush()
        assert self.proc.stdout.readline().startswith("pass"), self.proc.stderr.read()
        model = {}
        for line in self.proc.stdout:
            line = line.rstrip("\n")
            if line == "end":
                return model
            key, _, value = line.partition("\t")
            model[key] = value
        raise AssertionError("probe ended: " + self.proc.stderr.read())

    def close(self):
        self.proc.stdin.write("quit\n")
        self.proc.stdin.close()
        assert self.proc.wait(timeout=60) == 0, (self.proc.stderr.read(), self.box.sanitizer_reports())
        return self.proc.stderr.read()


def scenario(*, pulled=False):
    text = (HERE / "sg_devices.scn").read_text() + (HERE / "two_hbas.scn").read_text()
    if pulled:
        text = text.replace("[device 5000c50000000b01]\n", "[device 5000c50000000b01]\ngone\n")
        text = text.replace("answers enc-y\n", "answers enc-y-pulled\n")
        text = text.replace("[sg 2]\nid host=3 channel=0 target=1 lun=0 type=0\n", "")
    return text


def check(model, expected):
    wrong = {k: (model.get(k), v) for k, v in expected.items() if model.get(k) != str(v)}
    assert not wrong, "\n".join(f"{k}: got {g!r}, want {w!r}" for k, (g, w) in sorted(wrong.items()))


def drives(model, hba):
    return sorted({int(m.group(1)) for k in model for m in [re.match(rf"hba\[{hba}\]\.drive\[(\d+)\]", k)] if m})


HBA0 = {
    "Index": 0, "HWLocation": "Slot 2", "Slot": 2, "Model": 5, "Status": 2, "Condition": 2,
    "FirmwareVersion": "20.0.7.0", "BIOSVersion": "7.39.2.0", "SerialNumber": "PDVWQ0ARH1",
    "driverName": "mpt2sas", "driverDesc": "LSI MPT Fusion SAS 2.0 Device Driver",
    "driverVersion": "20.00.00.00", "driverDate": "2014-09-30", "NextIndex": 8, "NextBoxIndex": 1,
}
HBA1 = dict(HBA0, Index=1, HWLocation="Slot 0", Slot=0, Model=7, Status=3, Condition=3,
            SerialNumber="PDVWQ0ARH2", NextIndex=2)

# drive index: (status, condition, member, location text, OS name, bay, position, authentication)
DRIVES0 = {
    1: (2, 2, 2, "Port 2I Bay 1", "", 1, "0 0", 1),           # member, bay from the location answer
    2: (2, 2, 2, "Port 2I Bay 2", "", 2, "0 1", 1),           # member being rebuilt
    3: (2, 2, 2, "Port 2I Device 2", "", 0, "0 2", 1),        # SATA member, found by serial
    4: (2, 2, 3, "Port 2I Bay 4", "", 4, "0 3", 1),           # spare
    6: (2, 2, 4, "Port 1E Box 1 Bay 1", "/dev/sg1", 1, f"{0x10000001} 1", 4),
    7: (2, 2, 4, "Port 1E Box 1 Bay 3", "", 3, f"{0x10000001} 3", 3),
    8: (5, 4, 2, "Unknown (8)", "", 0, "0 0", 1),             # ghost, reported failed by the set
}
DRIVES1 = {
    1: (2, 2, 4, "Port 1E Box 1 Bay 1", "/dev/sg2", 1, f"{0x10000001} 1", 0),
    2: (2, 2, 4, "Port 1E Box 1 Bay 2", "", 2, f"{0x10000001} 2", 0),
}
FIELDS = ("Status", "Condition", "MemberLogDrv", "LocationString", "OsName", "BayId", "position",
          "phyDrvAuthenticationStatus")


def expected_drives(hba, table):
    out = {}
    for index, values in table.items():
        for field, v in zip(FIELDS, values):
            out[f"hba[{hba}].drive[{index}].{field}"] = v
    return out


def expected_first_pass():
    e = {"head.bOverallCondition": 3, "head.bAgentStart": 1, "head.bCommonCodeMajorVersion": 9,
         "storage.count": 2}
    e.update({f"hba[0].{k}": v for k, v in HBA0.items()})
    e.update({f"hba[1].{k}": v for k, v in HBA1.items()})
    e.update({"hba[0].OverallCondition": 3, "hba[1].OverallCondition": 3, "hba[0].bAgentStart": 0})
    e.update(expected_drives(0, DRIVES0))
    e.update(expected_drives(1, DRIVES1))
    e.update({"hba[0].drive[8].bGhost": 1, "hba[0].drive[8].SerialNumber": "GHOST01",
              "hba[0].drive[3].bDrvType": 3, "hba[0].drive[6].phyDrvBehindExpander": 1})
    ld = "hba[0].logical[1]."
    e.update({ld + "RaidLevel": 5, ld + "Status": 4, ld + "Condition": 3, ld + "Capacity": 571000,
              ld + "StripeSize": 256, ld + "RebuildingDisk": 2, ld + "RebuildingPercent": 40,
              ld + "OsName": "/dev/sg0", ld + "HWLocation": "Slot 2", ld + "DiskIds": "1 2 3 8",
              ld + "SpareIds": "4"})
    ex = "hba[0].expander[5]."
    e.update({ex + "bSASAddress": "500605B0000E0001", ex + "NumberOfPhys": 12, ex + "explored": 1,
              ex + "position": "0 4"})
    bx, by = "hba[0].box[1].", "hba[1].box[1]."
    e.update({bx + "bStorageInstance": 0, bx + "tvxSSboxNewCntlrIndex": 0, bx + "tvxSSboxVendor": "QZ",
              bx + "tvxSSboxModel": "D3700 Encl", bx + "tvxSSboxFWRev": "2.10",
              bx + "tvxSSboxSerialNumber": "7CE123P0X1", bx + "tvxSSboxTotalBays": 4,
              bx + "tvxSSboxHostConnector": "1E", bx + "tvxSSboxBoxOnConnector": 1,
              bx + "tvxSSboxLocationString": "Port 1E Box 1", bx + "tvxSSboxHardwareLocation": "Slot 2",
              bx + "tvxSSboxSupportsDriveAuthentication": 1, bx + "tvxSSboxTargetBasedManagement": 2,
              bx + "tvxSSboxConnectionStatus": 2, bx + "szSASAddress": "500605B0000E00FD", bx + "seen": 1,
              bx + "position": "5 11", bx + "tvxSSboxCondition": 3})
    e.update({by + "bStorageInstance": 1, by + "tvxSSboxNewCntlrIndex": 1, by + "tvxSSboxModel": "D2600 Encl",
              by + "tvxSSboxFWRev": "0150", by + "tvxSSboxTotalBays": 2, by + "tvxSSboxLocationString": "Port 1E Box 1",
              by + "tvxSSboxSupportsDriveAuthentication": 0, by + "tvxSSboxCondition": 2,
              by + "tvxSSboxHardwareLocation": "Slot 0", by + "position": "0 0"})
    return e


def test_whole_pass_then_a_drive_is_pulled(tmp_path):
    p = Poller(tmp_path, scenario())
    assert p.head == ["hosts\t2\n", "create\t0\n"]
    first = p.pass_()
    check(first, expected_first_pass())
    assert drives(first, 0) == sorted(DRIVES0) and drives(first, 1) == sorted(DRIVES1)
    assert "hba[0].drive[5].Index" not in first   # the expander took index 5
    assert not any(k.startswith("hba[1].logical") for k in first)

    # second pass: the enclosure's verdict on the carrier of bay 3 now counts
    # (status 12), the drives of the enclosure without authentication get 2
    second = p.pass_()
    check(second, {"hba[0].drive[7].Status": 12, "hba[0].drive[7].Condition": 3, "hba[0].OverallCondition": 3,
                   "hba[1].drive[1].phyDrvAuthenticationStatus": 2, "hba[0].bAgentStart": 1,
                   "hba[0].drive[6].Status": 2, "hba[0].NextIndex": 8, "hba[0].NextBoxIndex": 1})

    p.write(scenario(pulled=True))
    third = p.pass_()
    # the pulled drive shows missing and failed for one pass, its HBA with it
    check(third, {"hba[1].drive[1].Status": 6, "hba[1].drive[1].Condition": 4, "hba[1].drive[1].OsName": "",
                  "hba[1].OverallCondition": 4, "head.bOverallCondition": 4,
                  "hba[1].drive[2].Status": 2, "hba[1].box[1].ArrayDeviceElementStatus[2]": 5})
    fourth = p.pass_()
    assert drives(fourth, 1) == [2]
    check(fourth, {"hba[1].OverallCondition": 3, "head.bOverallCondition": 3})
    assert p.close() == ""


def test_a_controller_that_stops_answering(tmp_path):
    p = Poller(tmp_path, scenario())
    p.pass_()
    p.write(scenario().replace("hostno 3\n", "hostno 3\nfail code=any errno=EIO\n"))
    model = p.pass_()
    # HBA 1 kept its data from the first pass, is failed, and lost its enclosure
    check(model, {"hba[1].Status": 3, "hba[1].Condition": 3, "hba[1].Model": 7, "hba[1].SerialNumber": "PDVWQ0ARH2",
                  "hba[1].driverDate": "2014-09-30", "hba[1].drive[1].Status": 2, "storage.count": 1,
                  "hba[0].Status": 2})
    assert not any(k.startswith("hba[1].box") for k in model)
    p.write(scenario().replace("hostno 3\n", "hostno 3\ngarbage seed=5\n"))
    p.pass_()
    p.pass_()
    assert p.close() == ""


# ---- the enclosure pages against sg_ses ----

CODES = {"Unsupported": 0, "OK": 1, "Critical": 2, "Noncritical": 3, "Unrecoverable": 4, "Not installed": 5,
         "Unknown": 6, "Not available": 7}
# per element kind, the value each element status code (CODES) counts as in the tally below;
# a code a kind does not list is not counted
VALUES = {"Cooling": {1: 3, 2: 5, 3: 4, 4: 5, 5: 5, 6: 2, 7: 2},
          "Temperature sensor": {1: 3, 2: 5, 3: 4, 4: 5, 5: 2, 6: 2, 7: 2},
          "Power supply": {1: 2, 2: 5, 3: 4, 4: 5, 5: 3}}
RESULTS = {"Power supply": [(4, 4), (3, 3), (3, 3), (5, 2), (2, 2), (1, 1)],
           "Temperature sensor": [(4, 4), (3, 3), (3, 3), (2, 2), (1, 1), (5, 2)],
           "Cooling": [(3, 4), (5, 3), (5, 3), (2, 2), (1, 1), (4, 2)]}


def sg_ses_elements(name):
    out = subprocess.run(["sg_ses", f"--inhex={ENCLOSURES / name / 'all.hex'}", "--status", "--join"],
                         capture_output=True, text=True, check=True).stdout
    elements, current = [], None
    for line in out.splitlines():
        m = re.match(r"\[(\d+),(-?\d+)\]\s+Element type: (.+)", line)
        if m:
            current = {"type": m.group(3), "index": int(m.group(2)), "sas": None}
            elements.append(current)
        elif current and "status:" in line:
            current["code"] = CODES[line.split("status:")[1].strip()]
        elif current and re.match(r"\s+SAS address: 0x", line):
            address = line.split("0x")[1].strip().upper()
            current["sas"] = None if int(address, 16) == 0 else address
    return elements


def tally(kind, codes):
    best, worst = 5, 1
    for c in codes:
        if kind == "Power supply" and c in (6, 7):
            best = 1
            continue
        v = VALUES[kind].get(c)
        if v is not None:
            best, worst = min(best, v), max(worst, v)
    if worst == 5:
        row = 0 if best == 5 else 1
    else:
        row = {4: 2, 3: 3, 2: 4, 1: 5}[worst]
    if kind == "Power supply" and row == 5 and best != 5:
        return (1, 1)
    return RESULTS[kind][row]


@pytest.mark.parametrize("name,hba", [("enc-x", 0), ("enc-y", 1)])
def test_enclosure_decode_agrees_with_sg_ses(tmp_path, name, hba):
    elements = sg_ses_elements(name)
    p = Poller(tmp_path, scenario())
    model = p.pass_()
    p.close()
    box = f"hba[{hba}].box[1]."
    fields = {"Power supply": "Ftps", "Temperature sensor": "Temp", "Cooling": "Fan"}
    for kind, field in fields.items():
        want = tally(kind, [e["code"] for e in elements if e["type"] == kind])
        got = (int(model[box + f"tvxSSbox{field}Status"]), int(model[box + f"tvxSSbox{field}Condition"]))
        assert got == want, kind
    slots = [e for e in elements if e["type"] == "Array device slot"]
    assert int(model[box + "tvxSSboxTotalBays"]) == len(slots) - 1
    for e in slots:
        # the overall element at 1, bay n at n + 1
        assert int(model[box + f"ArrayDeviceElementStatus[{e['index'] + 2}]"]) == e["code"]
        if e["sas"]:
            drive = [k for k, v in model.items() if k.startswith(f"hba[{hba}].drive[") and k.endswith("szSASAddress")
                     and v == e["sas"]]
            assert drive, e
            bay = e["index"] + 1
            assert model[drive[0].replace("szSASAddress", "position")] == f"{0x10000001} {bay}"


@pytest.mark.parametrize("esxi5,listing,date", [
    # the hypervisor 5 family: the line's fifth field; a line of the package
    # with another version is skipped, so is the other driver's package
    (True, "scsi-mpt2sas 19.00.00.00.1vmw VMware VMwareCertified 2013-01-01\n" + VIB_LIST, "2014-09-30"),
    # otherwise the third field
    (False, "mptsas 20.00.00.00 2012-02-02\nmpt2sas 20.00.00.00 2011-03-03 extra\n", "2011-03-03"),
    # no line of the package and version: the date stays empty
    (False, "mpt2sas 21.00.00.00 2011-03-03\n", ""),
])
def test_driver_date_from_the_package_list(tmp_path, esxi5, listing, date):
    box = Sandbox(tmp_path, profile="default")
    (box.tmp / "sas.scn").write_text(scenario())
    (box.tmp / "qz-vibList.txt").write_text(listing)
    box.setenv("SASSIM_SCENARIO", "/tmp/sas.scn")
    r = box.run([PROBE, "--poll", "--hosts", "1"] + (["--esxi5"] if esxi5 else []), input="pass\n", stdin=None,
                errors="replace")
    model = dict(ln.split("\t", 1) for ln in r.stdout.splitlines() if "\t" in ln)
    assert model["hba[0].driverDate"] == date


def test_enclosure_fixtures_are_the_builders_output():
    r = subprocess.run([sys.executable, str(ENCLOSURES / "build_enclosures.py"), "--check"], capture_output=True,
                       text=True)
    assert r.returncode == 0, r.stdout
