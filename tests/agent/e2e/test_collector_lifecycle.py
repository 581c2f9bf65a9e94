"""The collector child never outlives the daemon: not after a bad option,
not after a stop, not after the daemon is killed; and when it dies on its
own it is reaped at once. The sandbox here outlives the daemon by a few
seconds, so that a process left behind would still be seen."""
import os
import pathlib
import signal

import pytest

from agent_harness import LINGER_SECONDS, wait_until

USAGE_FIRST = "usage: qzHelper [-D<tokens>] [-f] [-L]"


def collector_pid(h):
    pids = h.collector_pids()
    return pids[0] if pids else None


def state(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


@pytest.fixture
def running(harness):
    h = harness
    h.start_peers()
    h.start_sim()
    h.start_daemon(linger=True)
    assert h.wait_syslog(" --- done with initialize...", timeout=40)
    assert collector_pid(h)
    return h


@pytest.mark.parametrize("args", [["-x"], ["-I4"], ["-f", "-I", "-1"]])
def test_bad_option_leaves_no_process(harness, args):
    h = harness
    h.start_sim()
    h.start_daemon(args, linger=True)
    assert h.daemon.wait(60) == 0
    assert h.stdout().startswith(USAGE_FIRST)
    assert h.lingering() == []


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT])
def test_stop_leaves_no_process(running, sig):
    h = running
    assert h.signal_daemon(sig)
    assert h.daemon.wait(60) == 0
    assert h.lingering() == [], f"left {LINGER_SECONDS} s after the stop"
    assert h.wait_syslog("qzHelper has shutdown.")


def test_killed_daemon_takes_the_collector_along(running):
    h = running
    assert h.signal_daemon(signal.SIGKILL)
    h.daemon.wait(60)
    assert h.lingering() == []


def test_collector_that_dies_is_reaped(running):
    h = running
    pid = collector_pid(h)
    os.kill(pid, signal.SIGKILL)
    # reaped as soon as it is gone, not on the next request: no zombie
    assert wait_until(lambda: state(pid) is None, 10), state(pid)
    assert h.wait_syslog("collector child has ended", timeout=10)
    assert h.signal_daemon(signal.SIGTERM)
    assert h.daemon.wait(60) == 0
    assert h.lingering() == []
