"""The SAS objects (1.3.6.1.4.1.232.5) through snmpd on the "sas" host
profile: the tvxScsi scalars, the HBA and physical-drive tables, and the drive
status trap 5022 at snmptrapd."""
import pytest

from agent_harness import COLD_START

SAS = "1.3.6.1.4.1.232.5"
HBA = SAS + ".5.1.1"
DRV = SAS + ".5.2.1"
TRAP_5022 = "1.3.6.1.4.1.232.0.5022"
LONG_SERIAL = "QZ" + "0123456789" * 4 + "XYZ"


@pytest.fixture(scope="module")
def agent():
    from agent_harness import AgentHarness
    h = AgentHarness(profile="sas")
    try:
        h.start()
        h.wait_session()
        h.wait_trap(COLD_START, count=2)
        walk = h.snmpwalk(SAS)
        yield h, walk
    finally:
        h.close()


def rows(walk, entry):
    """{(column, index...): (type, value)}"""
    out = {}
    for oid, typ, value in walk:
        if oid.startswith(entry + "."):
            parts = tuple(int(x) for x in oid[len(entry) + 1:].split("."))
            out[parts] = (typ, value)
    return out


def test_scalars(agent):
    h, _ = agent
    got = h.snmpget(SAS + ".1.1.0", SAS + ".1.2.0", SAS + ".1.4.0")
    assert got[0][1:] == ("INTEGER", "1")
    assert got[1][1:] == ("INTEGER", "38")
    assert "No Such Object" in " ".join(got[2])


def test_hba_table(agent):
    _, walk = agent
    t = rows(walk, HBA)
    assert sorted({k[1:] for k in t}) == [(1,)]
    assert t[(1, 1)] == ("INTEGER", "1")
    assert t[(2, 1)] == ("STRING", "Slot 2")
    assert t[(3, 1)] == ("INTEGER", "5")
    assert t[(4, 1)] == ("INTEGER", "2")
    assert t[(7, 1)] == ("STRING", "PXXAB0CD12")
    assert t[(8, 1)] == ("STRING", "20.0.7.0")
    assert t[(9, 1)] == ("STRING", "7.39.2.0")


def test_drive_table(agent):
    _, walk = agent
    t = rows(walk, DRV)
    drives = sorted({k[1:] for k in t})
    assert drives == [(1, 1), (1, 2), (1, 4), (1, 5)]
    assert sorted({k[0] for k in t}) == list(range(1, 18))
    assert t[(4, 1, 1)] == ("STRING", "QZ      QZ15K0300SAS    ")
    assert t[(5, 1, 1)] == ("INTEGER", "2")
    assert t[(5, 1, 2)] == ("INTEGER", "3")   # failure predicted
    assert t[(6, 1, 2)] == ("INTEGER", "3")
    assert t[(8, 1, 2)] == ("INTEGER", "3815447")  # 4 TB through READ CAPACITY(16)
    assert t[(9, 1, 1)] == ("Counter32", "3")
    assert t[(10, 1, 4)] == ("STRING", LONG_SERIAL[:40])
    assert t[(12, 1, 1)] == ("INTEGER", "4")
    assert t[(12, 1, 4)] == ("INTEGER", "5")  # solid state
    assert t[(16, 1, 5)] == ("INTEGER", "3")  # SATA
    assert t[(17, 1, 1)] == ("STRING", "5000C50012345678")
    assert t[(3, 1, 1)] == ("STRING", "Port 2I Device 0")
    for key, (typ, _) in t.items():
        if key[0] not in (3, 4, 7, 9, 10, 13, 17):
            assert typ == "INTEGER", key


def test_unserved_column_is_no_such_object(agent):
    h, _ = agent
    got = h.snmpget(DRV + ".18.1.1", HBA + ".10.1")
    assert len(got) == 2 and all("No Such Object" in " ".join(g) for g in got)


def test_one_trap_per_status_change_and_sticky_condition(agent):
    h, _ = agent
    traps = h.wait_trap(TRAP_5022)
    h.snmpwalk(DRV)  # within the cache period: no new load, no new trap
    assert len(h.traps_of(TRAP_5022)) == 1
    t = traps[0]
    keys = [k for k in t if k.startswith("1.3.6.1.2.1.1.5") or k.startswith("1.3.6.1.4.1.232")]
    assert keys == ["1.3.6.1.2.1.1.5.0", "1.3.6.1.4.1.232.11.2.11.1.0", HBA + ".2", DRV + ".3",
                    DRV + ".1", DRV + ".2", DRV + ".5", DRV + ".16", DRV + ".4", DRV + ".7",
                    DRV + ".10", DRV + ".17"]
    assert t[DRV + ".1"] == "INTEGER: 1"
    assert t[DRV + ".2"] == "INTEGER: 2"
    assert t[DRV + ".5"] == "INTEGER: 3"
    assert t[DRV + ".16"] == "INTEGER: 2"
    assert t[DRV + ".17"] == 'STRING: "5000C50087654321"'
    got = h.snmpget(SAS + ".1.3.0")
    assert got[0][1:] == ("INTEGER", "3")
