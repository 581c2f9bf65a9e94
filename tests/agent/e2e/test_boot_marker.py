"""The boot marker /tmp/qzboot.marker in a /tmp that any local user can
write: whatever is planted under its name (a FIFO, a link to a FIFO, a
directory, another user's file) neither keeps the daemon from starting nor
passes for the marker. The OS Boot record is logged, and the marker is then
a regular file of root's; a FIFO behind a link is left as it was."""
import os
import stat

import pytest

import bb_catalogue as cat

INIT_DONE = " --- done with initialize..."
START_TIMEOUT = 120
OS_BOOT = 1


def fifo(tmp, marker):
    os.mkfifo(marker, 0o666)


def link_to_fifo(tmp, marker):
    os.mkfifo(tmp / "planted.fifo", 0o666)
    os.symlink("/tmp/planted.fifo", marker)   # the name inside the sandbox


def directory(tmp, marker):
    os.mkdir(marker, 0o777)
    (marker / "inside").write_text("")


def foreign_file(tmp, marker):
    marker.write_text("")
    os.chown(marker, 1000, 1000)


@pytest.mark.parametrize("plant", [fifo, link_to_fifo, directory, foreign_file],
                         ids=["fifo", "link-to-fifo", "directory", "foreign-file"])
def test_planted_marker_neither_blocks_nor_counts(harness, plant):
    h = harness
    tmp = h.dir / "box" / "tmp"     # the sandbox's /tmp, made before the daemon starts
    tmp.mkdir(parents=True)
    os.chmod(tmp, 0o1777)
    marker = tmp / "qzboot.marker"
    plant(tmp, marker)

    h.start()
    assert h.wait_syslog(INIT_DONE, timeout=START_TIMEOUT), h.stderr()
    assert OS_BOOT in [c for c, _ in cat.kept(h.mpdir)]
    st = os.lstat(marker)
    assert stat.S_ISREG(st.st_mode) and st.st_uid == 0
    if (tmp / "planted.fifo").exists():
        assert stat.S_ISFIFO(os.lstat(tmp / "planted.fifo").st_mode)
    assert h.stop_daemon() == 0
