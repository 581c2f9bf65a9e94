"""libmbz.so in the sandbox, answered by the adapter model of the preload
library: the node, the probe over boards at driver numbers 0 and 3, and the
commands as the driver saw them."""
import os
import pathlib
import sys

import pytest

SOURCE = pathlib.Path(os.environ["ZKL_SOURCE_DIR"])
BUILD = pathlib.Path(os.environ["ZKL_BUILD_DIR"])
sys.path.insert(0, str(SOURCE / "sim"))
from sandbox import Sandbox  # noqa: E402

CLIENT = BUILD / "tests" / "fc" / "mbz" / "mbz_client"
SCENARIOS = SOURCE / "sim" / "fcsim" / "scenarios"
DRIVER_LINE = "Character devices:\n  1 mem\n245 nrvqmbz\n"


def parse_log(path):
    entries = []
    if not path.exists():
        return entries
    for line in path.read_text().splitlines():
        fields = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
        entries.append(fields)
    return entries


@pytest.fixture
def run(tmp_path):
    def runner(args, devices=DRIVER_LINE, scenario="two_boards.scn", prefix="", suffix=""):
        work = tmp_path / "box"
        work.mkdir(exist_ok=True)
        (work / "devices").write_text(devices)
        scn = work / "scenario.scn"
        scn.write_text(prefix + (SCENARIOS / scenario).read_text() + suffix)
        log = work / "tmp" / "fcsim.log"
        box = Sandbox(work, profile=None)
        box.bind_over("/proc/devices", work / "devices")
        box.bind_over("/scenario.scn", scn)
        box.setenv("FCSIM_SCENARIO", "/scenario.scn")
        box.setenv("FCSIM_LOG", "/tmp/fcsim.log")
        res = box.run([CLIENT] + args)
        return res, parse_log(log)
    return runner


def test_probe_maps_driver_boards_zero_and_three(run):
    res, log = run(["probe", "model:0", "model:1", "model:2", "free"])
    assert res.returncode == 0, res.stderr
    lines = res.stdout.splitlines()
    assert lines[0] == "boards 2"
    assert lines[1] == "board 0 pci=0x0f001a2b bus=65 devfn=8 word5=0"
    assert lines[2] == "board 1 pci=0x07141a2b bus=130 devfn=0 word5=-2147483648"
    assert lines[3] == "model 0 rc=0 QX2"
    assert lines[4] == "model 1 rc=0 QX4"
    assert lines[5] == "model 2 rc=1 -"   # no board at index 2: nothing sent
    assert lines[6] == "free rc=0"
    assert [e["cmd"] for e in log[:2]] == ["104", "107"]
    assert all(e["req"] == "0xc040fc01" and e["ctl"] == "1" for e in log)
    probe = [e for e in log if e["cmd"] == "107"]
    assert [e["board"] for e in probe] == [str(i) for i in range(32)]
    assert [e["board"] for e in probe if e["err"] == "0"] == ["0", "3"]
    attrs = [e for e in log if e["cmd"] == "300"]
    assert [(e["board"], e["out"]) for e in attrs] == [("0", "2192"), ("3", "2192")]


def test_revision_mismatch_is_printed_and_the_probe_goes_on(run):
    res, _ = run(["probe"], suffix="revision 4 1\n")
    assert res.stdout.splitlines()[0] == (
        "Driver nrvqmbz is incompatable with libmbz. The driver is 4.1; must be at MBZ Rev 4.0")
    assert "boards 2" in res.stdout


@pytest.mark.parametrize("devices, prefix, message", [
    ("Character devices:\n  1 mem\n", "", ""),
    (DRIVER_LINE, "absent\n", "Unable to open nrvqmbz\n"),
    (DRIVER_LINE, "silent\n", "Unable to initialize lib mbz.\n"),
])
def test_no_device_gives_no_boards(run, devices, prefix, message):
    res, _ = run(["probe", "model:0", "free"], devices=devices, prefix=prefix)
    assert res.returncode == 0, res.stderr
    assert res.stdout == message + "boards 0\nmodel 0 rc=1 -\nfree rc=0\n"


def test_statistics_refresh_and_mailbox_through_the_driver(run):
    res, log = run(["probe", "stats:0", "reset:0", "stats:0", "disc:0:0", "refresh:0", "disc:0:0", "disc:0:5",
                    "mbox:1"])
    out = res.stdout.splitlines()
    assert out[3] == "stats 0 rc=0 100 1000"
    assert out[4] == "reset 0 rc=0"
    assert out[5] == "stats 0 rc=0 0 0"
    assert out[6] == "disc 0:0 rc=8 fcid=0x000000"
    assert out[7] == "refresh 0 rc=0"
    assert out[8] == "disc 0:0 rc=0 fcid=0x010200"
    assert out[9] == "disc 0:5 rc=6 fcid=0x000000"
    assert out[10] == "mbox 1 rc=0 status=0"
    mbox = [e for e in log if e["cmd"] == "103"]
    assert len(mbox) == 1 and mbox[0]["board"] == "3" and mbox[0]["a2"] == "0x20" and mbox[0]["out"] == "32"
    assert mbox[0]["in"].startswith("0021")
