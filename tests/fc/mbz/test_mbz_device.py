"""libmbz.so in the sandbox, answered by the adapter model of the preload
library: the node, the probe over boards at driver numbers 0 and 3, and the
commands as the driver saw them."""
import pytest

from mbzcommon import DRIVER_LINE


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
