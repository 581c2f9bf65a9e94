"""Device uids that look like options or patterns in the hypervisor's device
listing. The disk discovery matches the listing lines itself, so no field of
a listing becomes a word of a command line: no grep reads a file named by a
uid, the start-up takes its usual time and the IDE tables are served."""
import errno
import os
import threading

import pytest

from ide_host import DISK, ide_agent, table, values  # noqa: F401 (ide_agent: fixture)

DEFAULT_OUTPUTS = __import__("pathlib").Path(__file__).resolve().parents[3] / "sim" / "hosts" / "default" / "outputs"
HOSTILE_CONSOLE = "/vmfs/devices/disks/t10.ATA_____HOSTILE"


class FifoWatch:
    """Watches a FIFO for readers while the daemon starts. Whoever opens it
    for reading is let go at once (an empty file), and counted."""

    def __init__(self, path):
        self.path = path
        os.mkfifo(path)
        self.readers = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.wait(0.05):
            try:
                fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as e:
                if e.errno == errno.ENXIO:   # nobody has it open for reading
                    continue
                raise
            self.readers += 1
            os.close(fd)

    def close(self):
        self.stop.set()
        self.thread.join(5)


@pytest.mark.parametrize("uid", ["-f/sim-trap/fifo", "/sim-trap/*"], ids=["option", "glob"])
def test_option_and_glob_like_uids_stay_text(ide_agent, tmp_path, uid):
    trap = tmp_path / "trap"
    trap.mkdir()
    (trap / "a").write_text("vmhba\n")      # the glob's first name, then the FIFO
    watch = FifoWatch(str(trap / "fifo"))
    listing = (DEFAULT_OUTPUTS / "esxcfg-scsidevs_-c.txt").read_text()
    listing += "%-73s Direct-Access    %-91s 1000MB    NMP     Local ATA Disk (x)\n" % (uid, HOSTILE_CONSOLE)
    adapters = (DEFAULT_OUTPUTS / "esxcfg-scsidevs_-A.txt").read_text() + "vmhba1     %s\n" % uid
    try:
        h = ide_agent("default", outputs={"esxcfg-scsidevs_-c.txt": listing, "esxcfg-scsidevs_-A.txt": adapters},
                      binds=[("/sim-trap", trap)])
    finally:
        watch.close()
    assert watch.readers == 0, "a command read the file a uid names"
    disks = table(h.snmpwalk(DISK), DISK)
    assert sorted(disks) == [(1, 1), (1, 2), (1, 3)]
    hostile = values(disks[(1, 3)])
    assert (hostile[3], hostile[5], hostile[8], hostile[15]) == ("", "", "1000", HOSTILE_CONSOLE)
    assert values(disks[(1, 2)])[3] == "SD0500ATA03"
    assert h.stop_daemon() == 0
