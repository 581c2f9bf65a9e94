"""The NIC enterprise objects and the MIB-2 interface, address and route
tables through snmpd (AgentX master) on the 4-port host profile, read with
snmpget, snmpwalk and snmpbulkwalk."""
import pytest

from agent_harness import COLD_START

NIC = "1.3.6.1.4.1.232.18"
PHYS = NIC + ".2.3.1.1"
LOGMAP = NIC + ".2.2.1.1"
IFTABLE = "1.3.6.1.2.1.2.2"
IPADDR = "1.3.6.1.2.1.4.20"
IPROUTE = "1.3.6.1.2.1.4.21"

MACS = ["00 25 B3 A1 B2 C4", "00 25 B3 A1 B2 C5", "00 25 B3 A1 B2 C6", "00 25 B3 A1 B2 C7"]
SPEED_MBPS = [1000, 1000, 10000, 0]
UP = [True, True, True, False]


def key(oid):
    return tuple(int(x) for x in oid.split("."))


@pytest.fixture(scope="module")
def agent():
    from agent_harness import AgentHarness
    h = AgentHarness(profile="nic4")
    try:
        h.start()
        h.wait_session()
        h.wait_trap(COLD_START, count=2)  # snmpd's own, then the daemon's: modules registered
        walks = {base: h.snmpwalk(base) for base in (NIC, "1.3.6.1.2.1.2", IPADDR, IPROUTE)}
        yield h, walks
    finally:
        h.close()


def as_dict(rows):
    return {o: (t, v) for o, t, v in rows}


def test_walks_are_in_getnext_order_and_bulkwalk_agrees(agent):
    h, walks = agent
    for base, rows in walks.items():
        assert rows, base
        keys = [key(o) for o, _, _ in rows]
        assert keys == sorted(keys) and len(set(keys)) == len(keys), base
        assert h.snmpbulkwalk(base) == rows, base


def test_module_scalars_and_status(agent):
    _, walks = agent
    d = as_dict(walks[NIC])
    assert d[NIC + ".1.1.0"] == ("INTEGER", "1")
    assert d[NIC + ".1.2.0"] == ("INTEGER", "45")
    # vmnic3 has no link: the module's condition is failed
    assert d[NIC + ".1.3.0"] == ("INTEGER", "4")
    assert d[NIC + ".2.2.2.0"] == ("INTEGER", "4")


def test_physical_adapter_table(agent):
    _, walks = agent
    d = as_dict(walks[NIC])
    cols = sorted({int(o.split(".")[len(PHYS.split("."))]) for o in d if o.startswith(PHYS + ".")})
    assert cols == list(range(1, 43))
    for n in range(1, 5):
        i = n - 1
        up = UP[i]
        expected = {
            1: ("INTEGER", str(n)),
            2: ("Hex-STRING", "%02X 00 00 00 " % n),
            3: ("INTEGER", "255"),
            4: ("Hex-STRING", MACS[i] + " "),
            5: ("INTEGER", "-1"),
            7: ("INTEGER", str(16 + i)),
            8: ("INTEGER", "-1"),
            10: ("INTEGER", "-1"),
            11: ("INTEGER", "3"),
            12: ("INTEGER", "2" if up else "4"),
            13: ("INTEGER", "2" if up else "4"),
            14: ("INTEGER", "2" if up else "4"),
            15: ("INTEGER", "1"),
            16: ("Counter32", str(800 + 100 * i)),
            17: ("Counter32", str(1000 + 100 * i)),
            18: ("Counter32", "10"),
            19: ("Counter32", str(1 + i)),
            32: ("STRING", "UNKNOWN"),
            33: ("Gauge32", str(min(SPEED_MBPS[i] * 1000000, 4294967295))),
            35: ("INTEGER", "-1"),
            36: ("Gauge32", str(SPEED_MBPS[i])),
            37: ("Counter32", str(150000 + 1000 * i)),
            39: ("STRING", "EMPTY"),
            40: ("INTEGER", "-1"),
            41: ("STRING", "5719-v1.31" if i < 2 else "0x800003df"),
            42: ("INTEGER", "-1"),
        }
        for col, want in expected.items():
            assert d[f"{PHYS}.{col}.{n}"] == want, (col, n)
        assert d[f"{PHYS}.31.{n}"][1] == ""


def test_logical_map_table(agent):
    _, walks = agent
    d = as_dict(walks[NIC])
    v6 = ["2001:db8:20::31/64", "N/A", "N/A", "N/A"]
    for n in range(1, 5):
        i = n - 1
        assert d[f"{LOGMAP}.1.{n}"] == ("INTEGER", str(n))
        assert d[f"{LOGMAP}.2.{n}"] == ("Hex-STRING", "%02X 00 00 00 " % n)
        assert d[f"{LOGMAP}.3.{n}"] == ("STRING", f"Logical Interface for vmnic{i}")
        assert d[f"{LOGMAP}.7.{n}"] == ("Hex-STRING", "%02X " % n)
        assert d[f"{LOGMAP}.8.{n}"] == ("Hex-STRING", MACS[i] + " ")
        assert d[f"{LOGMAP}.10.{n}"] == ("INTEGER", "2" if UP[i] else "4")
        assert d[f"{LOGMAP}.11.{n}"] == ("INTEGER", "2" if UP[i] else "5")
        assert d[f"{LOGMAP}.12.{n}"] == ("Counter32", "0")
        assert d[f"{LOGMAP}.14.{n}"] == ("Gauge32", str(min(SPEED_MBPS[i] * 1000000, 4294967295)))
        assert d[f"{LOGMAP}.17.{n}"][0] == "Timeticks"
        assert d[f"{LOGMAP}.19.{n}"] == ("Gauge32", str(SPEED_MBPS[i]))
        assert d[f"{LOGMAP}.20.{n}"] == ("STRING", v6[i])
        assert d[f"{LOGMAP}.21.{n}"] == ("STRING", f"vmnic{i}")
        assert d[f"{LOGMAP}.22.{n}"] == ("INTEGER", "2")
    assert not any(o.startswith(LOGMAP + ".23.") for o in d)


def test_interface_table_and_count(agent):
    _, walks = agent
    d = as_dict(walks["1.3.6.1.2.1.2"])
    assert d["1.3.6.1.2.1.2.1.0"] == ("INTEGER", "4")
    for n in range(1, 5):
        i = n - 1
        row = {c: d[f"{IFTABLE}.1.{c}.{n}"] for c in range(1, 22)}
        assert row[1] == ("INTEGER", str(n))
        assert row[2] == ("STRING", "EMPTY")
        assert row[3] == ("INTEGER", "6")
        assert row[4] == ("INTEGER", "1500")
        assert row[5] == ("Gauge32", str(min(SPEED_MBPS[i] * 1000000, 4294967295)))
        assert row[6] == ("Hex-STRING", MACS[i] + " ")
        assert row[7] == ("INTEGER", "1" if UP[i] else "2")
        assert row[8] == ("INTEGER", "1" if UP[i] else "2")
        assert row[9][0] == "Timeticks"
        assert row[10] == ("Counter32", str(150000 + 1000 * i))
        assert row[11] == ("Counter32", str(1000 + 100 * i))
        assert row[12] == ("Counter32", str(12 + 2 * i))
        assert row[14] == ("Counter32", str(1 + i))
        assert row[15] == ("Counter32", "0")
        assert row[20] == ("Counter32", "10")
        assert row[21] == ("Gauge32", "0")
    assert not any(o.startswith(IFTABLE + ".1.22.") for o in d)


def test_address_and_route_tables(agent):
    _, walks = agent
    ip = as_dict(walks[IPADDR])
    # the row index is the interface index, the address comes in network order
    assert ip == {f"{IPADDR}.1.1.1": ("IpAddress", "192.168.20.31"),
                  f"{IPADDR}.1.2.1": ("INTEGER", "1"),
                  f"{IPADDR}.1.3.1": ("IpAddress", "255.255.255.0"),
                  f"{IPADDR}.1.4.1": ("INTEGER", "1"),
                  f"{IPADDR}.1.5.1": ("INTEGER", "1500")}
    rt = as_dict(walks[IPROUTE])
    dests = ["192.168.20.0", "10.20.0.0", "0.0.0.0"]
    masks = ["255.255.255.0", "255.255.0.0", "0.0.0.0"]
    for n in range(1, 4):
        assert rt[f"{IPROUTE}.1.1.{n}"] == ("IpAddress", dests[n - 1])
        assert rt[f"{IPROUTE}.1.2.{n}"] == ("INTEGER", "1")
        for c in (3, 4, 5, 6, 12):
            assert rt[f"{IPROUTE}.1.{c}.{n}"] == ("INTEGER", "-1")
        assert rt[f"{IPROUTE}.1.7.{n}"] == ("IpAddress", "192.168.20.31")
        assert rt[f"{IPROUTE}.1.8.{n}"] == ("INTEGER", "1")
        assert rt[f"{IPROUTE}.1.9.{n}"] == ("INTEGER", "1")
        assert rt[f"{IPROUTE}.1.10.{n}"] == ("INTEGER", "0")
        assert rt[f"{IPROUTE}.1.11.{n}"] == ("IpAddress", masks[n - 1])
    assert len(rt) == 36


def test_columns_outside_the_tables_are_no_such_object(agent):
    h, _ = agent
    rows = h.snmpget(PHYS + ".43.1", LOGMAP + ".23.1", IFTABLE + ".1.22.1", IPROUTE + ".1.13.1", NIC + ".1.4.0")
    assert len(rows) == 5
    for oid, typ, _ in rows:
        assert "No Such" in typ, oid
    got = h.snmpget(PHYS + ".14.4", NIC + ".1.2.0")
    assert [(t, v) for _, t, v in got] == [("INTEGER", "4"), ("INTEGER", "45")]
