"""The IDE/SATA controller and disk tables and trap 14004 through snmpd and
snmptrapd, on the version-5 hypervisor, the other hypervisor and the
classic host (whose disks answer SCSI and SMART requests through the
preload library)."""
import collections

from agent_harness import AgentHarness, wait_until
from ide_host import (AHCI, ATA_UID, CDROM_UID, CTRL, DISK, IDE, IDE_MODE, NODE, SCALARS, TRAP, classic_disks,
                      ide_agent, ide_calls, key, simdisk, snapshot_reverse_order, table, trap_varbinds, values)  # noqa: F401

# vmhba32 (the CD-ROM) on the IDE-mode controller, with the domain left out
TWO_CONTROLLERS_A = (
    "vmhba0  mpt2sas           link-n/a  sas.500605b0012345a0                    (0:5:0.0) QZ Smart Host Bus Adapter\n"
    "vmhba1  ahci              link-n/a  sata.vmhba1                             (0000:00:31.2) " + AHCI + "\n"
    "vmhba32 ata_piix          link-n/a  ide.vmhba32                             (00:31.5) " + IDE_MODE + "\n")


def test_version5_hypervisor_two_controllers_in_reverse_order(ide_agent):
    h = ide_agent("default", two_controllers=True, outputs={"esxcfg-scsidevs_-a.txt": TWO_CONTROLLERS_A})
    rows = h.snmpwalk(IDE)
    keys = [key(o) for o, _, _ in rows]
    assert keys == sorted(keys) and len(set(keys)) == len(keys)
    assert h.snmpbulkwalk(IDE) == rows
    assert [(o, v) for o, _, v in rows if o.startswith(SCALARS + ".")] == [
        (SCALARS + ".1.0", "1"), (SCALARS + ".2.0", "9"), (SCALARS + ".3.0", "2")]

    ctrl = table(rows, CTRL)
    assert sorted(ctrl) == [(1,), (2,)]
    # the last SATA function of the PCI snapshot comes first
    names = {(0, 0x1f, 2): AHCI, (0, 0x1f, 5): IDE_MODE}
    order = snapshot_reverse_order(h, list(names))
    for i, f in enumerate(order, 1):
        assert values(ctrl[(i,)]) == {1: str(i), 2: "2", 3: names[f], 4: "", 5: "0", 6: "2", 7: "2", 8: ""}
    assert ctrl[(1,)][1][0] == "INTEGER" and ctrl[(1,)][3][0] == "STRING"

    disks = table(rows, DISK)
    # disk numbers count over all hosts, host by host: the CD-ROM is on the
    # IDE-mode controller, the disk on the AHCI one
    cd_host, ata_host = order.index((0, 0x1f, 5)) + 1, order.index((0, 0x1f, 2)) + 1
    cd_key, ata_key = (cd_host, 1 if cd_host == 1 else 2), (ata_host, 1 if ata_host == 1 else 2)
    assert sorted(disks) == sorted([cd_key, ata_key])
    cd, ata = values(disks[cd_key]), values(disks[ata_key])
    assert ata == {1: str(ata_key[0]), 2: str(ata_key[1]), 3: "SD0500ATA03", 4: "SIM2", 5: "WMAYP0123456", 6: "2", 7: "2", 8: "476940",
                   9: "1", 10: "1", 11: "4", 12: str(ata_key[1] + 4), 13: "1", 14: "1",
                   15: "/vmfs/devices/disks/" + ATA_UID,
                   16: "3", 17: "3"}
    assert (cd[3], cd[4], cd[5], cd[8], cd[12]) == ("", "", "", "0", str(cd_key[1] + 4))
    assert cd[15] == "/vmfs/devices/cdrom/" + CDROM_UID
    assert all(t == "INTEGER" for c, (t, _) in disks[ata_key].items() if c not in (3, 4, 5, 15))

    ata_oid = "%s.3.%d.%d" % (DISK, *ata_key)
    got = h.snmpget(CTRL + ".9.1", DISK + ".1.%d" % ata_key[0], ata_oid)
    assert got[0][1].startswith("No Such Object"), got
    assert got[1][1].startswith("No Such"), got  # one index sub-identifier finds no row
    assert got[2] == (ata_oid, "STRING", "SD0500ATA03")
    assert not trap_varbinds(h)
    assert h.stop_daemon() == 0


def test_other_hypervisor_and_the_discovery_commands(ide_agent):
    h = ide_agent("esxi4")
    disks = table(h.snmpwalk(DISK), DISK)
    # the profile's one SATA controller carries both ATA lines of the listing
    assert sorted(disks) == [(1, 1), (1, 2)]
    ata = values(disks[(1, 2)])
    assert (ata[3], ata[4], ata[5], ata[12]) == ("SD0500ATA03", "SIM2", "WMAYP0123456", "6")
    # count, then per host the listing and for each ATA line the device
    # listing (its uid), the device-adapter listing (its adapter), the
    # adapter listing (its address) and the revisions
    per_disk = ["esxcfg-scsidevs -A", "esxcfg-scsidevs -c", "esxcfg-scsidevs -a", "esxcfg-scsidevs -l"]
    calls = ide_calls(h)
    assert calls[:2] == ["esxcfg-scsidevs -c", "esxcfg-scsidevs -c"]
    assert collections.Counter(calls[2:]) == collections.Counter(per_disk * 2)
    assert [c for c in calls if c.endswith(("-a", "-l"))] == ["esxcfg-scsidevs -a", "esxcfg-scsidevs -l"] * 2
    assert h.stop_daemon() == 0


def test_classic_host_reads_its_disks(ide_agent, tmp_path):
    h = ide_agent("classic", disks=classic_disks(tmp_path, broken=("sda",)))
    rows = h.snmpwalk(IDE)
    disks = table(rows, DISK)
    assert sorted(disks) == [(1, 1), (1, 2)]
    sda, sdb = values(disks[(1, 1)]), values(disks[(1, 2)])
    # sda answers no INQUIRY: no model or firmware, and none inherited;
    # its serial and size still come from the disk
    assert (sda[3], sda[4], sda[5], sda[8], sda[15]) == ("", "", "9VM1ABCD", "238475", "/dev/sda")
    # sdb: 3 TB, beyond READ CAPACITY(10), sized from the partition list
    assert (sdb[3], sdb[4], sdb[5], sdb[8], sdb[15]) == ("SD3000ATA02", "SIM4", "Z1F2XYZW", "2861588", "/dev/sdb")
    # SMART read: enabled 2, status and condition ok
    assert (sda[9], sda[6], sda[7], sdb[9], sdb[6], sdb[7]) == ("2", "2", "2", "2", "2", "2")
    assert (sda[12], sdb[12]) == ("5", "6")
    ctrl = table(rows, CTRL)
    assert values(ctrl[(1,)])[3] == AHCI
    log = AgentHarness.read(h.varlog_path("simdisk.log")).splitlines()
    sg = [l for l in log if " SG_IO " in l]
    assert sg and all(l.endswith("timeout=30000") for l in sg)
    assert "sdb SG_IO 25 00 00 00 00 00 00 00 00 00 timeout=30000" in sg
    smart = [l for l in log if "HDIO_DRIVE_CMD" in l]
    assert "sda HDIO_DRIVE_CMD b0 00 d0 01" in smart and "sdb HDIO_DRIVE_CMD b0 00 d1 01" in smart
    assert ide_calls(h)[:2] == ["esxcfg-scsidevs -c", "esxcfg-scsidevs -c"]
    assert "esxcfg-scsidevs -l" not in ide_calls(h)
    assert h.stop_daemon() == 0


def test_degraded_disk_traps_and_the_health_byte(ide_agent, tmp_path):
    h = ide_agent("classic", disks=classic_disks(tmp_path, degraded=("sdb",)), clock=True)
    traps = wait_until(lambda: trap_varbinds(h), 30)
    assert len(traps) == 1, traps
    binds = traps[0]
    names = [o for o, _ in binds]
    start = names.index("1.3.6.1.6.3.1.1.4.1.0") + 1
    assert binds[start:start + 10] == [
        ("1.3.6.1.2.1.1.5.0", 'STRING: "%s"' % NODE),
        ("1.3.6.1.4.1.232.11.2.11.1.0", "INTEGER: 0"),
        (DISK + ".1", "INTEGER: 1"),
        (DISK + ".2", "INTEGER: 2"),
        (DISK + ".3", 'STRING: "SD3000ATA02"'),
        (DISK + ".4", 'STRING: "SIM4"'),
        (DISK + ".5", 'STRING: "Z1F2XYZW"'),
        (DISK + ".6", "INTEGER: 3"),
        (DISK + ".11", "INTEGER: 4"),
        (DISK + ".12", "INTEGER: 6"),
    ]
    assert binds[start - 1][1] == "OID: ." + TRAP
    # the preload found the disk degraded; start-up reports ok all the same
    assert h.snmpget(SCALARS + ".3.0") == [(SCALARS + ".3.0", "INTEGER", "2")]
    sdb = values(table(h.snmpwalk(DISK), DISK)[(1, 2)])
    assert (sdb[6], sdb[7], sdb[9]) == ("3", "3", "2")
    assert len(trap_varbinds(h)) == 1  # within the cache period no load, no trap

    # past the 300 s cache: the next request loads again and finds it degraded
    (tmp_path / "clock" / "seconds").write_text("301")
    assert table(h.snmpwalk(DISK), DISK)[(1, 2)][6] == ("INTEGER", "3")
    assert wait_until(lambda: len(trap_varbinds(h)) == 2, 30)
    assert h.snmpget(SCALARS + ".3.0") == [(SCALARS + ".3.0", "INTEGER", "3")]
    assert h.stop_daemon() == 0


def hex_file(path):
    return bytearray(int(x, 16) for x in path.read_text().split())


def test_classic_disk_answers_with_high_bytes_and_a_short_capacity(ide_agent, tmp_path):
    disks = classic_disks(tmp_path)
    inquiry = hex_file(disks / "sda" / "inquiry.hex")
    inquiry[16:32] = b"GB\xe9\x800250EAFJF\xff  "     # product id
    inquiry[32:36] = b"H\x9fG1"                       # revision
    (disks / "sda" / "inquiry.hex").write_text(simdisk.hex_bytes(bytes(inquiry)))
    vpd = hex_file(disks / "sda" / "vpd80.hex")
    vpd[4:24] = b"\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa0\xa09VM1\xfeABCD"
    (disks / "sda" / "vpd80.hex").write_text(simdisk.hex_bytes(bytes(vpd)))
    # READ CAPACITY answered with the last block address only
    last = hex_file(disks / "sda" / "readcap10.hex")[:4]
    (disks / "sda" / "readcap10.hex").write_text(simdisk.hex_bytes(bytes(last)))
    h = ide_agent("classic", disks=disks)
    rows = table(h.snmpwalk(DISK), DISK)
    sda = rows[(1, 1)]
    # served as the other control characters are: blanks, runs of them one
    assert (sda[3], sda[4], sda[5]) == (("STRING", "GB 0250EAFJF"), ("STRING", "H G1"), ("STRING", "9VM1 ABCD"))
    # a short answer is no answer: the size of a disk that does not answer
    assert sda[8] == ("INTEGER", "-1")
    assert values(rows[(1, 2)])[8] == "2861588"
    assert h.stop_daemon() == 0
