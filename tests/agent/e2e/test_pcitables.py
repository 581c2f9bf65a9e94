"""The PCI slot, function and memory tables through snmpd (AgentX master) on
the default profile, read by numeric OID with snmpwalk and snmpget."""
import pytest

from agent_harness import COLD_START

PCI = "1.3.6.1.4.1.232.1.2.13"
SLOT = PCI + ".1.1"
FUNC = PCI + ".2.1"
MEM = PCI + ".3.1"


def key(oid):
    return tuple(int(x) for x in oid.split("."))


@pytest.fixture(scope="module")
def agent():
    from agent_harness import AgentHarness
    h = AgentHarness(profile="default")
    try:
        h.start()
        h.wait_session()
        h.wait_trap(COLD_START, count=2, timeout=60)  # snmpd's own, then the daemon's
        rows = h.snmpwalk(PCI)
        yield h, rows
        assert h.stop_daemon() == 0
    finally:
        h.close()


def table(rows, entry):
    """{index tuple: {column: (type, value)}} of one table's rows."""
    n = len(entry.split("."))
    out = {}
    for oid, typ, value in rows:
        if oid.startswith(entry + "."):
            parts = key(oid)[n:]
            out.setdefault(parts[1:], {})[parts[0]] = (typ, value.strip())
    return out


def test_walk_is_ordered_and_covers_the_three_tables(agent):
    h, rows = agent
    keys = [key(o) for o, _, _ in rows]
    assert keys and keys == sorted(keys) and len(set(keys)) == len(keys)
    assert {o for o, _, _ in rows} == {o for o, _, _ in rows if o.startswith((SLOT + ".", FUNC + ".", MEM + "."))}
    cols = {e: sorted({c for r in table(rows, e).values() for c in r}) for e in (SLOT, FUNC, MEM)}
    assert cols[SLOT] == [1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13]  # the slot speed is not served
    assert cols[FUNC] == list(range(1, 11))
    assert cols[MEM] == list(range(1, 8))
    assert h.snmpbulkwalk(PCI) == rows


def test_slot_rows(agent):
    h, rows = agent
    slots = table(rows, SLOT)
    assert sorted(slots) == [(0, 0x1a), (1, 0), (2, 0), (4, 0), (5, 0), (6, 0), (255, 255)]
    s = slots[(4, 0)]
    assert s[1] == ("INTEGER", "4") and s[2] == ("INTEGER", "0")
    assert s[3] == ("INTEGER", "1")
    assert s[4] == ("STRING", "80861572")
    assert s[6] == ("INTEGER", "11") and s[8] == ("INTEGER", "2") and s[9] == ("INTEGER", "6")
    assert [s[c][1] for c in (10, 11, 12, 13)] == ["2", "133", "0", "33"]
    embedded = slots[(2, 0)]
    assert embedded[3] == ("INTEGER", "0") and embedded[11] == ("INTEGER", "0") and embedded[9] == ("INTEGER", "6")
    empty = slots[(255, 255)]
    assert empty[3] == ("INTEGER", "4")
    assert empty[4] == ("Hex-STRING", "FF FF FF FF FF FF FF FF")
    assert empty[5] == ("STRING", "(Empty)") and empty[6] == ("INTEGER", "8")
    got = h.snmpget(SLOT + ".7.4.0", SLOT + ".3.4.0")
    assert got[0][1].startswith("No Such Object"), got
    assert got[1] == (SLOT + ".3.4.0", "INTEGER", "1")


def test_function_rows(agent):
    _, rows = agent
    funcs = table(rows, FUNC)
    assert len(funcs) == 12
    nic = funcs[(2, 0, 3)]
    assert nic[4] == ("Hex-STRING", "00 00 02")  # programming interface, subclass, class
    assert nic[5] == ("STRING", "Ethernet Controller")
    assert (nic[6], nic[7]) == (("INTEGER", str(0x22be)), ("INTEGER", str(0x103C)))  # subsystem ids
    assert nic[9] == ("INTEGER", "8") and nic[10] == ("INTEGER", "2")
    sata = funcs[(0, 0x1f, 2)]
    assert sata[4] == ("Hex-STRING", "01 06 01") and sata[5] == ("STRING", "SATA Contrller")
    assert (sata[6], sata[7], sata[8]) == (("INTEGER", str(0x8d02)), ("INTEGER", str(0x8086)), ("INTEGER", "5"))


def test_memory_rows(agent):
    _, rows = agent
    mem = table(rows, MEM)
    assert len(mem) == 21
    sas = sorted(i for i in mem if i[:3] == (5, 0, 0))
    assert len(sas) == 2 and sas[1][3] == sas[0][3] + 1
    io, m = mem[sas[0]], mem[sas[1]]
    # sizes from the listing /opt/qz/qz-oxu/qz_pcimem.txt: I/O 8 << n, memory 4096 << n
    assert (io[5], io[6], io[7]) == (("INTEGER", str(0x6000)), ("INTEGER", "2"), ("INTEGER", "8"))
    assert (m[5], m[6], m[7]) == (("INTEGER", str(0x92c40000 - (1 << 32))), ("INTEGER", "3"), ("INTEGER", "8192"))
    assert sorted({i[3] for i in mem}) == list(range(1, 22))
