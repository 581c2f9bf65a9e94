"""Link polling (every 30 s): taking a port's link down and up on the
simulated host gives linkDown/linkUp and the enterprise traps 18012/18011 at
snmptrapd, with their varbinds in order, and the tables follow."""
import pathlib
import shutil
import subprocess

from agent_harness import COLD_START, SNMP_TRAP_OID, wait_until

LINK_UP = "1.3.6.1.6.3.1.1.5.4"
LINK_DOWN = "1.3.6.1.6.3.1.1.5.3"
RESTORED = "1.3.6.1.4.1.232.0.18011"
LOST = "1.3.6.1.4.1.232.0.18012"
PORT_FILE = "/vmfs/devices/char/vmkdriver/vmnic1"
SOURCE = pathlib.Path(__file__).resolve().parents[3]
# the debug line each link-check pass begins with (-DtvxNic)
LINK_PASS = "tvxNic: check_nic_link_status() inside timeToScan...\n"
MARKER = "1.3.6.1.4.1.8072.9999.9999.1"   # a notification of the test's own


def trap_lines(h):
    """Each notification as its varbinds in order: [(oid, type, value)]."""
    out = []
    for line in h.read(h.trap_log).splitlines():
        if not line.startswith("TRAP "):
            continue
        binds = []
        for part in line[5:].split("\t"):
            part = part.strip()
            if " = " not in part:
                continue
            oid, rest = part.split(" = ", 1)
            typ, _, value = rest.partition(": ")
            binds.append((oid.strip().lstrip("."), typ.strip(), value.strip().strip('"')))
        out.append(binds)
    return out


def wait_notification(h, trap_oid, timeout=75):
    def found():
        for binds in trap_lines(h):
            if any(o == SNMP_TRAP_OID and v.lstrip(".") == trap_oid for o, _, v in binds):
                return binds
        return None
    binds = wait_until(found, timeout, step=0.5)
    assert binds, f"no {trap_oid}; traps: {trap_lines(h)}"
    return [b for b in binds if b[0] not in ("1.3.6.1.2.1.1.3.0", SNMP_TRAP_OID, "1.3.6.1.6.3.1.1.4.3.0")]


def after_next_link_pass(h):
    """Returns once the daemon has made one more link-check pass and every
    notification of that pass has reached snmptrapd's log."""
    passes = h.stderr().count(LINK_PASS)
    assert wait_until(lambda: h.stderr().count(LINK_PASS) > passes, 75, step=0.5), h.stderr()
    # the daemon does one thing at a time: it answers this after the pass, and
    # snmpd has forwarded the pass's notifications before it gets the answer
    assert h.snmpget("1.3.6.1.2.1.2.2.1.8.2")
    # snmptrapd logs what it receives in order: a notification sent now comes last
    subprocess.run(["snmptrap", "-v2c", "-c", "public", f"udp:127.0.0.1:{h.trap_port}", "", MARKER],
                   check=True, capture_output=True, timeout=30)
    wait_notification(h, MARKER, timeout=30)


def set_link(path, state):
    text = path.read_text()
    lines = [("link=" + state) if line.startswith("link=") else line for line in text.splitlines()]
    path.write_text("\n".join(lines) + "\n")  # in place: the bind keeps the inode


def enterprise_binds(n, status, slot=-1, port=-1, bus=2, devfn=1):
    return [
        ("1.3.6.1.2.1.1.5.0", "STRING"),
        ("1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER", "0"),
        (f"1.3.6.1.4.1.232.18.2.3.1.1.5.{n}", "INTEGER", str(slot)),
        (f"1.3.6.1.4.1.232.18.2.3.1.1.10.{n}", "INTEGER", str(port)),
        ("1.3.6.1.4.1.232.2.2.4.17.0", "STRING"),
        (f"1.3.6.1.4.1.232.18.2.3.1.1.14.{n}", "INTEGER", str(status)),
        (f"1.3.6.1.4.1.232.1.2.13.1.1.5.{bus}.{devfn}", "STRING", "EMPTY"),
        (f"1.3.6.1.4.1.232.18.2.3.1.1.32.{n}", "STRING", "UNKNOWN"),
        ("1.3.6.1.2.1.4.20.1.1.0.0.0.0", "IpAddress", "0.0.0.0"),
        (f"1.3.6.1.4.1.232.18.2.4.1.1.6.{n}", "STRING", "N/A"),
    ]


def check(binds, expected):
    got = [b for b in binds if not b[0].startswith("1.3.6.1.6.3.1.1.4.3")]
    assert len(got) >= len(expected), got
    for have, want in zip(got, expected):
        assert have[0] == want[0] and have[1] == want[1], (have, want)
        if len(want) > 2:
            assert have[2] == want[2], (have, want)


def test_link_down_and_up_give_the_traps_and_the_tables_follow(harness_factory, tmp_path):
    port = tmp_path / "vmnic1"
    shutil.copy(SOURCE / "sim/hosts/nic4/root" / PORT_FILE.lstrip("/"), port)
    h = harness_factory(profile="nic4", extra_binds=[(PORT_FILE, str(port), False)])
    h.start(["-f", "-DtvxNic"])
    h.wait_session()
    h.wait_trap(COLD_START, count=2)  # snmpd's own, then the daemon's
    assert h.snmpget("1.3.6.1.2.1.2.2.1.8.2")[0][1:] == ("INTEGER", "1")

    set_link(port, "down")
    down = wait_notification(h, LINK_DOWN)
    assert down == [("1.3.6.1.2.1.2.2.1.1.2", "INTEGER", "2"),
                    ("1.3.6.1.2.1.2.2.1.7.2", "INTEGER", "2"),
                    ("1.3.6.1.2.1.2.2.1.8.2", "INTEGER", "2")]
    check(wait_notification(h, LOST, timeout=10), enterprise_binds(2, 4))
    assert len([t for t in trap_lines(h) if any(v.lstrip(".") == LINK_DOWN for _, _, v in t)]) == 1

    rows = dict((o, (t, v)) for o, t, v in h.snmpget("1.3.6.1.2.1.2.2.1.8.2", "1.3.6.1.2.1.2.2.1.9.2",
                                                     "1.3.6.1.4.1.232.18.2.3.1.1.14.2",
                                                     "1.3.6.1.2.1.2.2.1.8.1"))
    assert rows["1.3.6.1.2.1.2.2.1.8.2"] == ("INTEGER", "2")
    assert rows["1.3.6.1.4.1.232.18.2.3.1.1.14.2"] == ("INTEGER", "4")
    assert rows["1.3.6.1.2.1.2.2.1.8.1"] == ("INTEGER", "1")
    # ifLastChange carries the uptime in seconds of the poll that saw the change
    ticks = int(rows["1.3.6.1.2.1.2.2.1.9.2"][1].split("(")[1].split(")")[0])
    assert ticks > 0

    set_link(port, "up")
    up = wait_notification(h, LINK_UP)
    assert up == [("1.3.6.1.2.1.2.2.1.1.2", "INTEGER", "2"),
                  ("1.3.6.1.2.1.2.2.1.7.2", "INTEGER", "1"),
                  ("1.3.6.1.2.1.2.2.1.8.2", "INTEGER", "1")]
    check(wait_notification(h, RESTORED, timeout=10), enterprise_binds(2, 2))
    assert h.snmpget("1.3.6.1.4.1.232.18.2.3.1.1.14.2")[0][1:] == ("INTEGER", "2")
    # each change reported once, and only for port 2: also by the pass after
    after_next_link_pass(h)
    seen = {}
    for binds in trap_lines(h):
        trap = next((v.lstrip(".") for o, _, v in binds if o == SNMP_TRAP_OID), "")
        seen[trap] = seen.get(trap, 0) + 1
        if trap in (LINK_UP, LINK_DOWN):
            assert ("1.3.6.1.2.1.2.2.1.1.2", "INTEGER", "2") in binds
        if trap in (RESTORED, LOST):
            assert any(o == "1.3.6.1.4.1.232.18.2.3.1.1.14.2" for o, _, _ in binds)
    assert [seen.get(t, 0) for t in (LINK_DOWN, LOST, LINK_UP, RESTORED)] == [1, 1, 1, 1]
    assert h.stop_daemon() == 0
