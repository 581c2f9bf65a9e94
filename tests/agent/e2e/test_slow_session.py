"""The AgentX session over time: pings, a dropped link, an error word, a
stale HELLO answer. Timers of 15 s (ping and reopen) and 10 s (HELLO polls)."""
from agent_harness import COLD_START, wait_until

PING_INTERVAL = 15


def hellos(h):
    return h.frames("from_host", cmd=0x93, op=1)


def wait_reopened(h, after_hello_count, timeout):
    """A new HELLO and a new AgentX Open answered after a loss."""
    assert wait_until(lambda: len(hellos(h)) > after_hello_count, timeout), h.stderr()
    h.wait_session(timeout=15)
    last_hello = hellos(h)[-1]["t"]
    opens = [r for r in h.frames("from_host", agentx="Open") if r["t"] > last_hello]
    assert opens and opens[0]["seq"] == 1  # a fresh transport counts from 1 again


def test_pings_keep_the_session(harness):
    h = harness
    h.start()
    h.wait_session()
    pings = h.wait_frames(2, timeout=2 * PING_INTERVAL + 10, event="from_host", agentx="Ping")
    assert len(pings) >= 2
    answers = h.frames("to_host", agentx="Response")
    assert len(answers) >= 2 + 2  # Open, Notify, and the pings
    assert len(hellos(h)) == 1
    assert h.stop_daemon() == 0


def test_dropped_link_is_reopened_within_one_ping_interval(harness):
    h = harness
    h.start()
    h.wait_session()
    h.wait_trap(COLD_START, count=2)
    h.ctl("drop")
    wait_reopened(h, 1, PING_INTERVAL + 8)
    assert h.daemon.poll() is None
    assert h.stop_daemon() == 0


def test_error_word_closes_and_reopens(harness):
    h = harness
    h.start()
    h.wait_session()
    h.ctl("data_error", errcode=5)
    bye = h.wait_frames(1, timeout=10, event="from_host", cmd=0x93, op=2)
    assert bye[0]["dev"] == 23
    wait_reopened(h, 1, PING_INTERVAL + 8)
    assert h.stop_daemon() == 0


def test_stale_hello_answer_times_out_then_retries(harness):
    h = harness
    h.start_peers()
    h.start_sim()
    h.ctl("hello", mode="stale", count=1)
    h.start_daemon()
    assert h.wait_stderr("Failed: Timed outwaiting for SNMP_HELLO response\n", timeout=40)
    first = hellos(h)[0]["t"]
    # the stale answer was discarded and the two remaining polls ran out (about 20 s)
    assert h.frames("from_host", cmd=0x93, op=2)[0]["t"] - first >= 19
    # the library tries again at its next reopen, which succeeds
    wait_reopened(h, 1, PING_INTERVAL + 10)
    assert h.stop_daemon() == 0
