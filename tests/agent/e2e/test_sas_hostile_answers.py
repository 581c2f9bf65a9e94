"""The daemon against device answers that once broke it, through snmpd on
the "sas" host profile: enclosures whose bays name themselves or each other
(the start-up poll and every later one end, both tables are served), a RAID
set the controller stops reporting (the set no longer counts in the HBA's
overall condition), and a disk whose identity carries bytes 0x80-0xFF and
control characters (the text columns stay DisplayStrings)."""
import pathlib
import sys

import pytest

from agent_harness import AgentHarness
from test_sas_tables import DRV, HBA, TABLES, move_clock, rows, start

SIM = pathlib.Path(__file__).resolve().parents[3] / "sim"
sys.path.insert(0, str(SIM / "sasdevices"))
import build_devices as dev  # noqa: E402
import build_enclosures as enc  # noqa: E402

SELF, LEFT, RIGHT = 0x500605B0000E0AA1, 0x500605B0000E0BB1, 0x500605B0000E0CC1
DISK = 0x5000C50012345678
TYPES = [(enc.POWER_SUPPLY, 1, "PSU"), (enc.COOLING, 1, "Fan"), (enc.ARRAY_SLOT, 1, "Bay")]
STATUS = [[enc.UNSUPPORTED, enc.OK], [enc.UNSUPPORTED, enc.OK], [enc.UNSUPPORTED, enc.OK]]
# a model and a serial with bytes a DisplayString cannot hold
MODEL = b"QZ\xc3\xa9    QZ15K\x01300SAS\x85"
SERIAL = b"3QP\xff0AB\x1b12"


def served(data):
    """The text as served: each byte a DisplayString cannot hold a blank."""
    return "".join(chr(b) if 0x20 <= b < 0x7F else " " for b in data)


def disk_inquiry():
    inquiry = bytearray(dev.inquiry(0x00, "QZ", "QZ15K0300SAS", "Q102"))
    inquiry[8:8 + len(MODEL)] = MODEL
    return bytes(inquiry)


SERVED_MODEL = served(disk_inquiry()[8:32])   # vendor and product


def words(data):
    return " ".join(f"{b:02x}" for b in data)


def enclosure(address, bays):
    pages = enc.enclosure("QZ", "D2700 Encl", "0150", f"ENC{address & 0xFFF:X}", address, TYPES, STATUS,
                          bays)
    return f"[device {address:016x}]\n" + "".join(
        f"answer {name} {words(pages[name])}\n" for name in ("inquiry", "vpd80", "diag01", "diag02", "diag0a"))


def scenario(raid_sets):
    serial = bytes([0x00, 0x80, 0x00, len(SERIAL)]) + SERIAL
    phys = "".join(f"phy {n} own=500605b00a1b2c30 attached={a:016x} atarget=0x08\n"
                   for n, a in enumerate((SELF, LEFT, RIGHT, DISK)))
    return ("controller gen=2 ioc=0\nboard 0x322D103C\npci bus=0x05 dev=0 fn=0 bustype=3\n"
            "serial \"PXXAB0CD12\"\nfirmware 20.0.7.0\nbios 7.39.2.0\nstatus 1\n"
            "driver name=mpt2sas desc=\"QZ SAS 2.0 driver\" version=20.0.0.0 csmi=0.89\nhostno 2\n"
            f"raid sets={raid_sets} maxdrives=4\n" + phys +
            enclosure(SELF, [SELF]) + enclosure(LEFT, [RIGHT]) + enclosure(RIGHT, [LEFT]) +
            f"[device {DISK:016x}]\nanswers sas-hdd-15k\nanswer inquiry {words(disk_inquiry())}\n"
            f"answer vpd80 {words(serial)}\n"
            "[raidset 0]\nset type=4 status=0 capacity=1000\n"
            f"drive sas={DISK:016x} serial=3QP0AB12 status=0 usage=1\n"
            "[raidset 1]\nset type=1 status=3 capacity=50\n")


@pytest.fixture
def agent(tmp_path):
    scn = tmp_path / "scn"
    scn.mkdir()
    (scn / "sas.scn").write_text(scenario(2))
    h = AgentHarness(profile="sas", extra_binds=[("/run/sasscn", scn)],
                     env={"SASSIM_SCENARIO": "/run/sasscn/sas.scn", "QZ_CLOCK_MONOTONIC": "1"})
    try:
        start(h)
        yield h, scn
    finally:
        h.close()


def test_looping_enclosures_a_set_gone_and_bytes_no_text_may_hold(agent):
    h, scn = agent
    walk = h.snmpwalk(TABLES)
    hba, drv = rows(walk, HBA), rows(walk, DRV)
    assert hba[(6, 1)] == ("INTEGER", "4")   # the failed second set
    assert sorted({k[1:] for k in drv}) == [(1, 1)]
    assert drv[(4, 1, 1)] == ("STRING", SERVED_MODEL)
    assert drv[(10, 1, 1)] == ("STRING", served(SERIAL))
    assert drv[(11, 1, 1)] == ("INTEGER", "2")   # member of the first set

    # the controller reports one set now; the next walk after the caches'
    # 300 s polls again: the enclosures are walked once more, the second
    # set is gone and the HBA's condition comes from the first
    (scn / "new.scn").write_text(scenario(1))
    (scn / "new.scn").replace(scn / "sas.scn")
    move_clock(h, 301)
    after = h.snmpwalk(TABLES)
    assert rows(after, HBA)[(6, 1)] == ("INTEGER", "2")
    assert rows(after, DRV)[(4, 1, 1)] == ("STRING", SERVED_MODEL)
    assert h.daemon.poll() is None
