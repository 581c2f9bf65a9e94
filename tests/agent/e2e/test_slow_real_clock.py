"""Three minutes on the real clock, as a new user runs it: no clock moved, a
master snmpd with its default AgentX settings (1 s timeout, 5 retries). The
daemon answers all the time: an snmpget every second is answered, nearly
always within 1 s, the session opens within seconds and is never closed by the master,
Pings go out every 15 s when no request comes, a text message is acknowledged, a link change gives
its traps within one link-check interval, and the usage records still come
every 60 s, each from a fresh sample."""
import pathlib
import shutil
import subprocess
import time

import bb_catalogue as cat
from agent_harness import wait_until

RUN_SECONDS = 180
# The bounds below separate the daemon from one that holds its loop for the
# collector's minute sample (Open after about 62 s, gets unanswered for most
# of every minute), with room for a loaded machine and the sanitizer tree:
# the figures themselves are printed at the end.
SESSION_WITHIN = 30
ANSWER_WITHIN = 1.0
# A get that comes while the daemon waits for a collector request (the NIC
# model is read again after a link change) waits for it: the requester and
# the collector each look once a second. Such waits stay well below the
# master's give-up (1 s timeout, 5 retries).
REQUEST_WAIT_WITHIN = 4.0
SLOW_SHARE = 0.1
ACK_WITHIN = 5
LATE_BY = 5     # timers a loaded machine may run late
PING_INTERVAL = 15
LINK_CHECK_INTERVAL = 30
USAGE_INTERVAL = 60
LINK_DOWN = "1.3.6.1.6.3.1.1.5.3"
LINK_UP = "1.3.6.1.6.3.1.1.5.4"
REVISION = "1.3.6.1.4.1.232.18.1.1.0"   # a scalar that needs no collector request
PORT_FILE = "/vmfs/devices/char/vmkdriver/vmnic1"
SOURCE = pathlib.Path(__file__).resolve().parents[3]


def set_link(path, state):
    lines = [("link=" + state) if l.startswith("link=") else l for l in path.read_text().splitlines()]
    path.write_text("\n".join(lines) + "\n")  # in place: the bind keeps the inode


def timed_get(h, oid):
    """(seconds, answered with a value) of one snmpget without retries."""
    t = time.monotonic()
    out = subprocess.run(["snmpget", "-v2c", "-c", "public", "-On", "-t", "5", "-r", "0",
                          f"udp:127.0.0.1:{h.snmp_port}", oid],
                         capture_output=True, text=True, timeout=30)
    took = time.monotonic() - t
    return took, out.returncode == 0 and "INTEGER" in out.stdout


def test_the_daemon_answers_all_the_time_on_the_real_clock(harness_factory, tmp_path):
    port = tmp_path / "vmnic1"
    shutil.copy(SOURCE / "sim/hosts/nic4/root" / PORT_FILE.lstrip("/"), port)
    h = harness_factory(profile="nic4", extra_binds=[(PORT_FILE, str(port), False)],
                        movable_clock=False, snmpd_agentx_timeout=None)
    h.start_peers()
    h.start_sim()
    start = time.time()
    h.start_daemon()

    h.wait_session(timeout=SESSION_WITHIN + 20)
    opened = h.frames("from_host", agentx="Open")[0]["t"] - start
    assert opened <= SESSION_WITHIN, f"AgentX Open {opened:.1f} s after the start"
    assert wait_until(lambda: timed_get(h, REVISION)[1], 20, step=0.5), "the modules never registered"
    ready = time.time() - start

    slow, unanswered, gets = [], [], 0
    link_down_at = link_up_at = text_at = None
    while time.time() - start < RUN_SECONDS:
        tick = time.monotonic()
        took, answered = timed_get(h, REVISION)
        gets += 1
        if not answered:
            unanswered.append(round(time.time() - start, 1))
        elif took > ANSWER_WITHIN:
            slow.append((round(time.time() - start, 1), round(took, 2)))
        now = time.time() - start
        if link_down_at is None and now >= 70:
            set_link(port, "down")
            link_down_at = time.time()
        elif link_up_at is None and now >= 125:
            set_link(port, "up")
            link_up_at = time.time()
        if text_at is None and now >= 40:
            text_at = time.time()
            h.ctl("text", text="hello", seq=7)
        time.sleep(max(0.0, 1.0 - (time.monotonic() - tick)))

    assert not unanswered, f"unanswered gets at {unanswered}"
    assert len(slow) <= SLOW_SHARE * gets and all(took <= REQUEST_WAIT_WITHIN for _, took in slow), \
        f"answers slower than {ANSWER_WITHIN} s: {slow}"
    assert gets >= RUN_SECONDS - ready - 20

    # Pings every 15 s while no request comes (the library pings only an idle
    # session: each request shows the master is there)
    idle = time.time()
    time.sleep(2 * PING_INTERVAL + 5)
    pings = [r["t"] for r in h.frames("from_host", agentx="Ping") if r["t"] >= idle]
    marks = [idle] + pings + [time.time()]
    gaps = [b - a for a, b in zip(marks, marks[1:])]
    assert len(pings) >= 2 and max(gaps) <= PING_INTERVAL + LATE_BY, f"Ping gaps {[round(g, 1) for g in gaps]}"

    # the text message is acknowledged at once
    acks = [r["t"] for r in h.frames("from_host", cmd=0x8095) if r["t"] >= text_at]
    assert acks and acks[0] - text_at <= ACK_WITHIN, "no acknowledgement of the text message"

    # each link change gives its trap within one link-check interval
    for trap, at in ((LINK_DOWN, link_down_at), (LINK_UP, link_up_at)):
        assert wait_until(lambda: h.traps_of(trap), 5), f"no trap {trap}"
        notifies = [r["t"] for r in h.frames("from_host", agentx="Notify") if r["t"] >= at]
        assert notifies and notifies[0] - at <= LINK_CHECK_INTERVAL + LATE_BY, (trap, notifies[:1], at)

    # the usage records: the start-up's set, then one about every 60 s
    usage = [r["t"] for r in cat.received(h.mpdir) if r["code"] == 11 and r["rcode"] == 0]
    assert len(usage) >= 3, usage
    gaps = [b - a for a, b in zip(usage, usage[1:])]
    assert all(USAGE_INTERVAL - 5 <= g <= USAGE_INTERVAL + 30 for g in gaps), gaps
    sets = [c for c, _ in cat.kept(h.mpdir) if c in (11, 12, 13)]
    assert sets[:9] == [11, 12, 13] * 3

    # the master never closed the session: one HELLO, one Open, no Close
    assert len(h.frames("from_host", cmd=0x93, op=1)) == 1
    assert len(h.frames("from_host", agentx="Open")) == 1
    assert not h.frames("to_host", agentx="Close")
    assert h.stop_daemon() == 0
    print(f"real clock: AgentX Open after {opened:.1f} s, objects answered after {ready:.1f} s, "
          f"{gets} gets, slower than {ANSWER_WITHIN} s: {slow}")
