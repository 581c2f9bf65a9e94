"""Another user plants directories (with files, links and more directories
in them) at the collector protocol's fixed /tmp names: at the done file, at
a start file and at data files. The collector goes on, the tables are still
served, and nothing outside the planted trees is touched."""
import os

from agent_harness import COLD_START

HOST = "1.3.6.1.4.1.232.11"
FSYS = HOST + ".2.4.1.1"
SWRUN = HOST + ".2.6.1.1"
NOBODY = 65534


def plant(h, name, victim):
    top = h.tmp_path(name)
    top.mkdir()
    (top / "sub").mkdir()
    (top / "sub" / "file").write_text("x")
    os.mkfifo(top / "fifo")
    os.symlink(victim, top / "link")
    os.symlink(victim / "keep", top / "sub" / "filelink")
    for p in [top, top / "sub", top / "sub" / "file", top / "fifo"]:
        os.chown(p, NOBODY, NOBODY)
    os.lchown(top / "link", NOBODY, NOBODY)


def test_planted_directories_stop_nothing(harness, tmp_path):
    h = harness
    h.start()
    h.wait_trap(COLD_START, count=2)
    victim = tmp_path / "victim"
    victim.mkdir()
    (victim / "keep").write_text("precious")
    for name in ("qzoxu.done", "qz-fsys.txt", "tvxhoswrun", "qz-swrun.txt"):
        plant(h, name, victim)

    fs = h.snmpwalk(FSYS)
    assert any(oid.startswith(FSYS + ".2.") for oid, _, _ in fs), fs
    sw = h.snmpwalk(SWRUN)
    assert any(oid.startswith(SWRUN + ".2.") for oid, _, _ in sw), sw

    assert (victim / "keep").read_text() == "precious"
    assert h.collector_pids(), "the collector child is still there"
    lines = h.syslog_lines()
    assert not [l for l in lines if "collector child has ended" in l]
    assert not [l for l in lines if "Failed to create donefile" in l]
    removed = [l for l in lines if "removed a directory found at" in l]
    assert any("/tmp/qzoxu.done" in l for l in removed), removed
    assert any("/tmp/qz-fsys.txt" in l for l in removed), removed
    assert h.stop_daemon() == 0
