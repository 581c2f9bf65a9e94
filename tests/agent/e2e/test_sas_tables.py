"""The SAS objects (1.3.6.1.4.1.232.5) through snmpd on the "sas" host
profile with its two controllers: the tvxScsi scalars, the HBA and
physical-drive tables, the drive status trap 5022 at snmptrapd, and the
tables' 300 s caches on a moved clock."""
import os
import pathlib
import sys

import pytest

import bb_catalogue as cat
from agent_harness import COLD_START, AgentHarness, wait_until

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[3] / "sim" / "sassim"))
import sas_host  # noqa: E402

SAS = "1.3.6.1.4.1.232.5"
HBA = SAS + ".5.1.1"
DRV = SAS + ".5.2.1"
TABLES = SAS + ".5"
TRAP_5022 = "1.3.6.1.4.1.232.0.5022"
LONG_SERIAL = "QZ" + "0123456789" * 4 + "XYZ"


@pytest.fixture(scope="module")
def agent(tmp_path_factory):
    h = AgentHarness(profile="sas", extra_binds=sas_host.host_binds(tmp_path_factory.mktemp("host")))
    try:
        start(h)
        walk = h.snmpwalk(SAS)
        yield h, walk
    finally:
        h.close()


def start(h):
    h.start()
    h.wait_session()
    h.wait_trap(COLD_START, count=2)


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
    assert sorted({k[1:] for k in t}) == [(1,), (2,)]
    # both controllers, numbered by their position in the model's list
    for col, first, second in [(1, ("INTEGER", "1"), ("INTEGER", "2")),
                               (2, ("STRING", "Slot 2"), ("STRING", "Slot 3")),
                               (3, ("INTEGER", "5"), ("INTEGER", "7")),
                               (4, ("INTEGER", "2"), ("INTEGER", "2")),
                               (7, ("STRING", "PXXAB0CD12"), ("STRING", "PXXAB0CD34")),
                               (8, ("STRING", "20.0.7.0"), ("STRING", "20.0.8.0")),
                               (9, ("STRING", "7.39.2.0"), ("STRING", "7.39.3.0"))]:
        assert (t[(col, 1)], t[(col, 2)]) == (first, second), col


def test_drive_table(agent):
    _, walk = agent
    t = rows(walk, DRV)
    drives = sorted({k[1:] for k in t})
    assert drives == [(1, 1), (1, 2), (1, 4), (1, 5), (2, 1), (2, 2)]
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
    # the second controller's drives go with the second HBA row
    assert [t[(c, 2, 1)][1] for c in (1, 2, 3, 17)] == ["2", "1", "Port 1E Device 0", "5000C500AA000001"]
    assert [t[(c, 2, 2)][1] for c in (1, 2, 3, 12, 16, 17)] == ["2", "2", "Port 1E Device 2", "5", "3",
                                                                "50014EE0AA000003"]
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


# The exceptions log page of a disk that predicts a failure (status 3).
PREDICTS_FAILURE = "answer log2f 2f 00 00 08 00 00 03 04 5d 10 24 41\n"


def move_clock(h, seconds):
    """Moves the clock on and lets the usage records then due go out first:
    the daemon serves no request while it waits for the collector's data."""
    logged = len(cat.received(h.mpdir))
    h.advance_clock(seconds)
    h.snmpget(SAS + ".1.1.0")
    assert wait_until(lambda: any(r["code"] == 12 for r in cat.received(h.mpdir)[logged:]), 60)


def test_cache_period_holds_the_rows_and_a_walk_after_it_polls(tmp_path):
    """Walks within the 300 s of the tables' caches answer the rows loaded
    before, though the controllers have changed; the first walk after the
    period polls them again: the new firmware, the new drive status and one
    trap for it."""
    scn = tmp_path / "scn"
    scn.mkdir()
    scenario = sas_host.PROFILE_SCENARIO.read_text()
    (scn / "sas.scn").write_text(scenario)
    h = AgentHarness(profile="sas", extra_binds=[("/run/sasscn", scn)],
                     env={"SASSIM_SCENARIO": "/run/sasscn/sas.scn", "QZ_CLOCK_MONOTONIC": "1"})
    try:
        start(h)
        before = h.snmpwalk(TABLES)
        assert dict((o, v) for o, _, v in before)[HBA + ".8.1"] == "20.0.7.0"
        assert rows(before, DRV)[(5, 1, 1)] == ("INTEGER", "2")
        h.wait_trap(TRAP_5022)

        changed = scenario.replace("firmware 20.0.7.0", "firmware 20.0.9.0", 1).replace(
            "[device 5000c50012345678]\n", "[device 5000c50012345678]\n" + PREDICTS_FAILURE)
        (scn / "new.scn").write_text(changed)
        os.replace(scn / "new.scn", scn / "sas.scn")   # a new file: the controllers read it again

        move_clock(h, 240)
        assert h.snmpwalk(TABLES) == before
        assert len(h.traps_of(TRAP_5022)) == 1

        move_clock(h, 61)
        after = h.snmpwalk(TABLES)
        assert dict((o, v) for o, _, v in after)[HBA + ".8.1"] == "20.0.9.0"
        assert rows(after, DRV)[(5, 1, 1)] == ("INTEGER", "3")
        traps = h.wait_trap(TRAP_5022, count=2)
        assert len(traps) == 2
        assert [traps[1][DRV + c] for c in (".1", ".2", ".5")] == ["INTEGER: 1", "INTEGER: 1", "INTEGER: 3"]
    finally:
        h.close()
