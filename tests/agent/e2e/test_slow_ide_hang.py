"""A classic host's disk that never answers SCSI requests: the collector's
disk discovery gives up on it when its first request expires (30 s) and the
daemon starts and serves its tables."""
from agent_harness import AgentHarness
from ide_host import DISK, SCALARS, classic_disks, ide_agent, table, values  # noqa: F401 (ide_agent: fixture)


def test_hung_disk_is_given_up_within_the_bound(ide_agent, tmp_path):
    h = ide_agent("classic", disks=classic_disks(tmp_path, hung=("sda",)))
    log = AgentHarness.read(h.varlog_path("simdisk.log")).splitlines()
    sda = [l for l in log if l.startswith("sda SG_IO")]
    # one request, bounded, and none after it expired
    assert sda == ["sda SG_IO 12 00 00 00 60 00 timeout=30000"], log
    assert any("/dev/sda did not answer within 30 s" in l for l in h.syslog_lines())
    disks = table(h.snmpwalk(DISK), DISK)
    a, b = values(disks[(1, 1)]), values(disks[(1, 2)])
    assert (a[3], a[4], a[5], a[8], a[15]) == ("", "", "", "-1", "/dev/sda")
    assert (b[3], b[5], b[8]) == ("SD3000ATA02", "Z1F2XYZW", "2861588")
    assert h.snmpget(SCALARS + ".1.0") == [(SCALARS + ".1.0", "INTEGER", "1")]
    assert h.stop_daemon() == 0
