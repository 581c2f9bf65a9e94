"""Start-up on the default host: device search, HELLO, AgentX session through
the simulator to snmpd, coldStart to snmptrapd; and the clean shutdown."""
from agent_harness import COLD_START

QZ_DEVICE = "/vmfs/devices/char/vmkdriver/qzukr-d0ccb"


def test_session_coldstart_and_shutdown(harness):
    h = harness
    h.start()
    h.wait_session()
    h.wait_trap(COLD_START, count=2)  # snmpd's own, then the daemon's

    # the probe took the lowest device and let it go before the transport opened the highest
    status = [r for r in h.frames("from_host") if r["cmd"] == 2]
    assert [r["dev"] for r in status] == [0]
    hello = h.frames("from_host", cmd=0x93, op=1)
    assert [r["dev"] for r in hello] == [23]
    assert hello[0]["seq"] == 0 and hello[0]["flags"] == 2 and hello[0]["len"] == 12
    data = h.frames("from_host", cmd=0x94)
    assert data[0]["agentx"] == "Open" and data[0]["seq"] == 1
    assert [r["seq"] for r in data] == list(range(1, len(data) + 1))
    notify = h.frames("from_host", agentx="Notify")
    assert len(notify) == 1
    assert h.wait_stderr(f"qz-oxu-snmp: Opened QZ uKR {QZ_DEVICE}23, fd = [")
    assert h.wait_syslog("qz-oxu ver 9.1.0-12: qzHelper is running...")
    assert h.wait_syslog(" --- done with initialize...")

    # files the shutdown removes; others stay
    for name in ("qz-ip.txt", "qz-bbUsg.txt", "qzbb.done", "qzkeep.dat"):
        h.tmp_path(name).write_text("x")

    assert h.stop_daemon() == 0
    assert not h.tmp_path("qz-ip.txt").exists()
    assert not h.tmp_path("qz-bbUsg.txt").exists()
    assert not h.tmp_path("qzbb.done").exists()
    assert h.tmp_path("qzkeep.dat").exists()
    # AgentX Close, then GOODBYE, then the shutdown line
    events = [(r["event"], r.get("agentx"), r.get("cmd"), r.get("op")) for r in h.frames()
              if r["event"] in ("from_host",) and r["dev"] == 23]
    assert events[-2][1] == "Close"
    assert events[-1][2:] == (0x93, 2)
    assert h.wait_syslog("qz-oxu ver 9.1.0-12: qzHelper has shutdown.")
    assert not h.varlog_path("qzHelper.log").exists()  # -f: standard error only


def test_device_search_skips_a_held_device(harness_factory):
    """Devices 23 and 15 missing, 7 held by someone else: the session runs on the next free one."""
    h = harness_factory(offer="0-7", hold="7")
    h.start()
    h.wait_session()
    # The health recorder opens a channel of its own from a random start, so
    # it may knock on 7 too, or hold 6 first; the session then takes 5.
    refused = [r["dev"] for r in h.frames("open_refused")]
    assert 7 in refused and set(refused) <= {6, 7}
    session = 5 if 6 in refused else 6
    assert [r["dev"] for r in h.frames("from_host", cmd=0x93, op=1)] == [session]
    assert h.wait_stderr(f"qz-oxu-snmp: Opened QZ uKR {QZ_DEVICE}{session}, fd = [")
    assert h.stop_daemon() == 0


def test_no_device_23_15_or_7(harness_factory):
    """Lower devices alone are never searched: the opening fails, the daemon runs on."""
    h = harness_factory(offer="0-6")
    h.start()
    assert h.wait_stderr("Failed: no available QZ uKR devicess\n", timeout=30)
    assert not h.frames("from_host", cmd=0x93)
    # the modules' start-up requests to the collector come first
    assert h.wait_syslog(" --- done with initialize...", timeout=60)
    assert h.daemon.poll() is None
    assert h.stop_daemon() == 0
