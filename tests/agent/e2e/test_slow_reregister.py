"""After the AgentX link is lost, the reopened session registers every
subtree of the first session again, each once, and the master refuses none
of them. (The reopen waits for the 15 s ping interval.)"""
import pathlib
import sys
from collections import Counter

from agent_harness import COLD_START, wait_until

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "sim" / "mp"))
from mpsim import agentx_registration  # noqa: E402

PING_INTERVAL = 15
DUPLICATE_REGISTRATION = 263


def registrations(h, since, until=None):
    """Counter of the (subtree, priority, range) of the Registers sent in
    [since, until)."""
    out = Counter()
    for r in h.frames("from_host", agentx="Register"):
        if r["t"] >= since and (until is None or r["t"] < until):
            out[tuple(agentx_registration(bytes.fromhex(r["hex"])[16:]))] += 1
    return out


def test_each_subtree_is_registered_once_after_a_reconnect(harness):
    h = harness
    h.start()
    h.wait_session()
    h.wait_trap(COLD_START, count=2)   # snmpd's own, then the daemon's: all registered
    first_open = h.frames("from_host", agentx="Open")[0]["t"]
    first = registrations(h, first_open)
    assert first and max(first.values()) == 1, first

    h.ctl("drop")
    assert wait_until(lambda: len(h.frames("from_host", agentx="Open")) >= 2, PING_INTERVAL + 20), h.stderr()
    second_open = h.frames("from_host", agentx="Open")[1]["t"]
    h.wait_session(timeout=15)
    # the registrations follow the Open at once; then a get to be sure the
    # session serves again
    assert wait_until(lambda: sum(registrations(h, second_open).values()) >= len(first), 20)
    assert wait_until(lambda: h.snmpget("1.3.6.1.4.1.232.18.1.1.0")[0][1] == "INTEGER", 10)
    again = registrations(h, second_open)
    assert again == first, {"twice": [k for k, n in again.items() if n > 1],
                            "missing": [k for k in first if k not in again]}
    refused = [r for r in h.frames("to_host", agentx="Response")
               if r["t"] >= second_open and r.get("error") == DUPLICATE_REGISTRATION]
    assert not refused
    assert "registering pdu failed" not in h.stderr()
    assert h.stop_daemon() == 0
