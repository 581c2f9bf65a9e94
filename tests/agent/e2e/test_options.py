"""Command line: usage text, -I range, -f, the log file when daemonized, -D."""
import pytest

USAGE_FIRST = "usage: qzHelper [-D<tokens>] [-f] [-L]"
USAGE_LAST = "\t-L\tDo not open a log file; print all messages to stderr.\n"


@pytest.mark.parametrize("args,stderr", [
    (["-I4"], ""),
    (["-I-1"], ""),
    (["-I", "7"], ""),
    (["-f", "-Ix"], None),       # not a number: read as 0, accepted
    (["-x"], "unknown option ?\n"),
])
def test_usage_and_exit_0(harness_factory, args, stderr):
    h = harness_factory()
    h.start_sim()
    if stderr is None:
        h.start_daemon(args)
        assert h.wait_frames(1, timeout=20, event="from_host", cmd=0x93, op=1)
        assert h.stop_daemon() == 0
        assert USAGE_FIRST not in h.stdout()
        return
    assert h.run_daemon(args) == 0
    out = h.stdout()
    assert out.startswith(USAGE_FIRST + "\n\t-f      Do not fork() from the calling shell.\n")
    assert out.endswith(USAGE_LAST)
    assert "\t\t\t3 = log performance counters every hour\n" in out
    assert h.stderr().endswith(stderr)
    # usage ends the process before any SNMP activity
    assert not h.frames("from_host", cmd=0x93)


def test_daemonized_logs_to_file(harness):
    h = harness
    h.start_peers()
    h.start_sim()
    h.start_daemon(["-I3", "-L"], daemonize=True)
    h.wait_session()
    log = h.varlog_path("qzHelper.log")
    text = h.read(log)
    assert "qz-oxu ver 9.1.0-12 is running...\n" in text
    assert "qz-oxu-snmp: Opened QZ uKR /vmfs/devices/char/vmkdriver/qzukr-d0ccb23, fd = [" in text
    assert "Opened QZ uKR" not in h.stderr()
    assert h.daemon_pid() is not None
    assert h.stop_daemon() == 0
    assert h.wait_syslog("qzHelper has shutdown.")


def test_debug_tokens_dump_frames(harness):
    h = harness
    h.start(["-f", "-D", "domain:ukr"])
    h.wait_session()
    assert h.wait_stderr("Send Packet")
    err = h.stderr()
    assert "domain:ukr: \t0c0000009300000001000200\n" in err  # the HELLO frame in hex
    assert "Request Packet" in err and "Response Packet" in err and "Recv Packet" in err
    assert h.stop_daemon() == 0
