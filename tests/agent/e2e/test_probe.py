"""The presence probe decides whether the daemon runs at all."""
import pytest

VERSION = "9.1.0-12"


@pytest.mark.parametrize("hw,app,offer,answers,probe_line", [
    (3, 4, "0-23", True, "qz-oxu: uKR HWrev=0x3; app=0x4."),
    (5, 3, "0-23", True, "qz-oxu: uKR HWrev=0x5; app=0x3."),
    (0, 0, "", True, "qz-oxu: openMP() failed"),
    (4, 4, "0-23", False, "qz-oxu: qzukr ioctl Read failed"),
])
def test_daemon_exits_without_the_right_processor(harness_factory, hw, app, offer, answers, probe_line):
    h = harness_factory(hw_revision=hw, application=app, offer=offer, read_timeout_ms=300)
    h.start_sim()
    if not answers:
        h.ctl("probe", answer=False)
    assert h.run_daemon(["-f"]) == 0
    assert h.wait_syslog(probe_line)
    assert h.wait_syslog(f"qz-oxu ver {VERSION}: uKR4 not found. Exit.")
    lines = h.syslog_lines()
    assert len(lines) == 2, lines  # the probe's line and the exit line, nothing else
    # nothing else happened: one status request at most, no HELLO, no files
    assert [r["cmd"] for r in h.frames("from_host")] == ([2] if offer else [])
    assert h.stderr() == "" and h.stdout() == ""
    assert not h.varlog_path("qzHelper.log").exists()


def test_daemon_runs_with_revision_4_application_4(harness):
    h = harness
    h.start(["-f"], snmpd=True)
    h.wait_session()
    assert h.wait_syslog("qz-oxu: uKR HWrev=0x4; app=0x4.")
    assert h.stop_daemon() == 0
