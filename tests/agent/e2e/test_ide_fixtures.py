"""The classic host's disk answers agree with their generator and read as
the public tools read real disks: IDENTIFY with hdparm --Istdin, the SCSI
answers with sg_inq --inhex, the SMART sectors by their checksums."""
import pathlib
import re
import struct
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[3]
SIMDISK = SOURCE / "sim" / "hosts" / "shared" / "simdisk.py"
DISKS = SOURCE / "sim" / "hosts" / "classic" / "root" / "var" / "lib" / "simdisk"
sys.path.insert(0, str(SIMDISK.parent))

import simdisk  # noqa: E402


def run(argv, stdin=None):
    return subprocess.run(argv, input=stdin, capture_output=True, text=True, check=True).stdout


def hex_bytes(path):
    return bytes(int(x, 16) for x in path.read_text().split())


def test_profile_disks_are_the_generators_output():
    assert subprocess.run(["/usr/bin/python3", str(SIMDISK), "--check"]).returncode == 0


@pytest.mark.parametrize("name", sorted(simdisk.CLASSIC))
def test_answers_read_as_the_tools_read_them(name):
    disk, d = simdisk.CLASSIC[name], DISKS / name
    ident = run(["hdparm", "--Istdin"], stdin=(d / "identify.hex").read_text())
    assert re.search(r"Model Number:\s+%s\s*$" % disk.model, ident, re.M)
    assert re.search(r"Serial Number:\s+%s\s*$" % disk.serial, ident, re.M)
    assert re.search(r"Firmware Revision:\s+%s\s*$" % disk.firmware, ident, re.M)
    assert re.search(r"LBA48\s+user addressable sectors:\s+%d" % disk.sectors, ident)
    assert re.search(r"^\s+\*\s+SMART feature set", ident, re.M)  # supported and enabled
    assert "Checksum: correct" in ident

    inq = run(["sg_inq", "--inhex=%s" % (d / "inquiry.hex")])
    assert "Vendor identification: ATA" in inq
    assert re.search(r"Product identification: %s\s*$" % disk.model, inq, re.M)
    assert re.search(r"Product revision level: %s" % disk.firmware, inq)
    sn = run(["sg_inq", "--inhex=%s" % (d / "vpd80.hex"), "-p", "0x80"])
    assert re.search(r"Unit serial number:\s+%s\s*$" % disk.serial, sn, re.M)

    last, block = struct.unpack(">II", hex_bytes(d / "readcap10.hex"))
    assert block == disk.block
    assert last == (disk.sectors - 1 if disk.sectors - 1 < 0xFFFFFFFF else 0xFFFFFFFF)

    values, thresholds = hex_bytes(d / "smart-values.hex"), hex_bytes(d / "smart-thresholds.hex")
    for sector in (values, thresholds):
        assert len(sector) == 512 and sum(sector) % 256 == 0
    ids = [values[2 + 12 * i] for i in range(30) if values[2 + 12 * i]]
    assert ids == [thresholds[2 + 12 * i] for i in range(30) if thresholds[2 + 12 * i]]
    # healthy: every current value above its threshold
    assert all(values[2 + 12 * i + 3] > thresholds[2 + 12 * i + 1] for i in range(len(ids)))
