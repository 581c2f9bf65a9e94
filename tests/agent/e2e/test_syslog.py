"""The system log takes as many lines as the daemon writes, without holding it up."""
from agent_harness import COLD_START

LINES = 50


def test_fifty_lines_logged_and_the_daemon_still_answers(harness_factory):
    h = harness_factory(profile="nic4")
    h.start()
    h.wait_session()
    h.wait_trap(COLD_START, count=2)
    logged = len(h.syslog_lines())
    # each text message from the processor is one syslog() line, then its acknowledgement
    for n in range(LINES):
        h.ctl("text", text=f"line {n} of the test", seq=2 * n + 1)
    acks = h.wait_frames(LINES, timeout=60, event="from_host", cmd=0x8095)
    assert len(acks) == LINES, h.syslog_lines()
    assert h.snmpget("1.3.6.1.2.1.2.2.1.8.1")[0][1:] == ("INTEGER", "1")
    lines = h.syslog_lines()[logged:]
    assert [l.split(": ", 1)[1] for l in lines if "of the test" in l] == \
        [f"line {n} of the test" for n in range(LINES)]
    assert h.stop_daemon() == 0
