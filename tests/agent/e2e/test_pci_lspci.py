"""Our PCI table agrees with lspci: on this machine's own /proc/bus/pci with a
copy of Debian's pci.ids, and on the default host profile's tree with its
name lists, where the maker's and the driver's lists take over as the lookup
order says and the slots come from the profile's SMBIOS records."""
import os
import pathlib
import shutil
import sys

import pytest

SRC = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3]))
sys.path.insert(0, str(SRC / "sim" / "fixtures" / "smbios_pci"))

import build_profiles  # noqa: E402
import smbios_builder as smb  # noqa: E402
from snapshot_oracles import lspci_mm, pci_rows, read_pci_ids, run_dump  # noqa: E402

DEBIAN_PCI_IDS = pathlib.Path("/usr/share/misc/pci.ids")
PROFILE_ROOT = SRC / "sim" / "hosts" / "default" / "root"
MP_SUBSYSTEM = (0x103C, 0x3381)


def wants_subsystem(r):
    return (r["vendor"] == 0x103C or r["subdevice"] == 0x3381 or r["cls"] == 2
            or (r["cls"] == 1 and r["sub"] not in (1, 6)))


def expected_names(r, ids, named):
    """(vendor, product) that lspci's names give under our lookup order;
    product None where it depends on the host's listing command."""
    vendor = ids.get(r["vendor"])
    vendor_name = named["vendor"][:127] if vendor else ""
    device = vendor[1].get(r["device"]) if vendor else None
    if device:
        if wants_subsystem(r) and (r["subvendor"], r["subdevice"]) in device[1]:
            return vendor_name, named["sdevice"][:127]
        return vendor_name, named["device"][:127]
    return vendor_name, None if r["vendor"] in (0x8086, 0x1590) else "Unknown"


def compare(rows, ids_file, proc_path=None, own_lookup=lambda r: False):
    """Every row against lspci -n -mm and lspci -mm; rows for which own_lookup
    is true take their names from another list and are checked apart."""
    numeric = lspci_mm(True, ids_file, proc_path)
    named = lspci_mm(False, ids_file, proc_path)
    ids = read_pci_ids(ids_file)
    ours = {(r["bus"], r["dev"], r["fn"]): r for r in rows}
    assert len(ours) == len(rows)
    assert set(ours) == {k for k, n in numeric.items() if not n["cls"].startswith("06")}  # no bridges
    for key, r in ours.items():
        n = numeric[key]
        assert n["cls"] == f"{r['cls']:02x}{r['sub']:02x}", key
        assert (n["vendor"], n["device"]) == (f"{r['vendor']:04x}", f"{r['device']:04x}"), key
        assert (n["svendor"], n["sdevice"]) == ((f"{r['subvendor']:04x}", f"{r['subdevice']:04x}")
                                                if n["svendor"] else ("", "")), key
        if not n["svendor"]:
            assert (r["subvendor"], r["subdevice"]) == (0, 0)
        assert int(n["rev"] or "0", 16) == r["rev"] and r["revstr"] == f"{r['rev']:02x}", key
        assert int(n["progif"] or "0", 16) == r["progif"], key
        if own_lookup(r):
            continue
        vendor, product = expected_names(r, ids, named[key])
        assert r["vendor_name"] == vendor, key
        if product is not None:
            assert r["product_name"] == product, key


def test_this_machine_agrees_with_lspci(tmp_path):
    if not pathlib.Path("/proc/bus/pci").is_dir() or not DEBIAN_PCI_IDS.is_file():
        pytest.skip("no /proc/bus/pci or pci.ids on this machine")
    ids = tmp_path / "pci.ids"
    shutil.copy(DEBIAN_PCI_IDS, ids)
    dump = run_dump(tmp_path / "box", binds=[("/etc/vmware/pci.ids", ids)])
    rows = pci_rows(dump)
    assert dump["pci_init"] == -1  # no SMBIOS slot data here
    assert all(r["slot"] == -1 and r["embedded"] == 0 for r in rows)
    compare(rows, ids, own_lookup=lambda r: (r["subvendor"], r["subdevice"]) == MP_SUBSYSTEM)


def test_default_profile_agrees_with_lspci(tmp_path):
    dump = run_dump(tmp_path / "box", profile="default", args=["--esxi5"])
    rows = pci_rows(dump)
    assert len(rows) > 0

    def own_lookup(r):
        return (r["subvendor"], r["subdevice"]) == MP_SUBSYSTEM or r["device"] == 0x0087
    compare(rows, PROFILE_ROOT / "etc/vmware/pci.ids", PROFILE_ROOT / "proc/bus/pci", own_lookup)

    # the maker's list names the processor's functions "device (subsystem)", the
    # driver's list the SAS2 device
    maker = read_pci_ids(PROFILE_ROOT / "opt/qz/qz-oxu/qz_pci.ids")
    driver = read_pci_ids(PROFILE_ROOT / "usr/share/hwdata/driver.pciids.d/mpt2sas.ids")
    own = [r for r in rows if own_lookup(r)]
    assert len(own) == 4
    for r in own:
        lists = maker if (r["subvendor"], r["subdevice"]) == MP_SUBSYSTEM else driver
        vendor_name, devices = lists[r["vendor"]]
        dev_name, subs = devices[r["device"]]
        sub_name = subs[(r["subvendor"], r["subdevice"])]
        assert r["vendor_name"] == vendor_name
        assert r["product_name"] == (f"{dev_name} ({sub_name})" if lists is maker else sub_name)


def test_default_profile_slots_and_embedded_numbering(tmp_path):
    dump = run_dump(tmp_path / "box", profile="default", args=["--esxi5"])
    assert dump["pci_init"] == 0
    slots = [s for s in build_profiles.DEFAULT_SMBIOS if s.type == 9]
    # formatted bytes after the header: 5 slot id, 7 type ... 11 bus, 12 devfn
    slot_map = {}
    for s in slots:
        bus, devfn = s.data[11], s.data[12]
        if bus != 0xFF and devfn != 0xFF:
            slot_map.setdefault((bus, devfn >> 3), s.data[5] | s.data[6] << 8)
    slot_type = {}
    for s in slots:
        slot_type.setdefault(s.data[5] | s.data[6] << 8, s.data[1])
    embedded = 0
    rows = pci_rows(dump)
    for r in rows:  # table order is discovery order
        slot = slot_map.get((r["bus"], r["dev"]), 0)
        if slot == 0:
            embedded += 1
            assert (r["slot"], r["slot_type"], r["embedded"]) == (0, 1, embedded), r
        else:
            assert (r["slot"], r["slot_type"], r["embedded"]) == (slot, slot_type[slot], 0), r
    assert 0 < embedded < len(rows)


def test_no_usable_slot_record_leaves_every_slot_unknown(tmp_path):
    only_unplaced = [smb.system_slot(0x900, "Slot 1", 0xB6, 0x0D, 3, 4, 1, bus=0xFF, devfn=0xFF),
                     smb.system_slot(0x901, "Slot 2", 0xB6, 0x0D, 3, 4, 2, bus=0x04, devfn=0xFF),
                     smb.end_of_table()]
    smb.write(only_unplaced, tmp_path / "smbios")
    dump = run_dump(tmp_path / "box", profile="default",
                    binds=[("/vmfs/devices/char/mem/smbios", tmp_path / "smbios")])
    assert dump["smbios_init"] == 0 and dump["pci_init"] == -1
    rows = pci_rows(dump)
    assert rows and all((r["slot"], r["slot_type"], r["embedded"]) == (-1, 0, 0) for r in rows)


def test_profile_fixtures_are_the_builders_output():
    assert build_profiles.main(["--check"]) == 0


def tricky_functions(ids_file, limit=80):
    """Functions whose names a search for the keys anywhere in the vendor's
    block gets wrong: a device whose key also occurs in an earlier indented
    line of its vendor, and a device asked for a subsystem that is listed only
    under another device of the vendor."""
    import pci_builder as pci
    blocks, vendor = {}, None
    for line in pathlib.Path(ids_file).read_text(errors="replace").splitlines():
        if line.startswith("#") or not line:
            continue
        if line.startswith("C "):
            break
        if not line.startswith("\t"):
            vendor = int(line[:4], 16)
            blocks[vendor] = []
        elif vendor is not None:
            blocks[vendor].append(line)
    picks = []
    for vendor, lines in blocks.items():
        seen_subs, devices = {}, []
        for i, line in enumerate(lines):
            if line.startswith("\t\t"):
                sv, sd = (int(x, 16) for x in line[2:11].split())
                seen_subs.setdefault((sv, sd), devices[-1] if devices else None)
                continue
            device = int(line[1:5], 16)
            devices.append(device)
            key = "%04x  " % device
            if any(key in earlier.lower() for earlier in lines[:i]) and len(picks) < limit:
                picks.append((vendor, device, 0, 0))
        for (sv, sd), owner in seen_subs.items():
            later = [d for d in devices if d != owner]
            if owner is not None and later and sv not in (0, 0xFFFF) and len(picks) < 2 * limit:
                picks.append((vendor, later[-1], sv, sd))
                break
    return [pci.Function(i // 256, (i % 256) >> 3, i & 7, v, d, 0x02, 0x00, subvendor=sv, subdevice=sd)
            for i, (v, d, sv, sd) in enumerate(picks)]


def test_names_from_debian_list_only_from_their_own_lines(tmp_path):
    if not DEBIAN_PCI_IDS.is_file():
        pytest.skip("no pci.ids on this machine")
    import pci_builder as pci
    ids = tmp_path / "pci.ids"
    shutil.copy(DEBIAN_PCI_IDS, ids)
    functions = tricky_functions(ids)
    assert len(functions) > 80
    pci.write_tree(tmp_path / "pci", functions)
    dump = run_dump(tmp_path / "box", binds=[("/etc/vmware/pci.ids", ids), ("/proc/bus/pci", tmp_path / "pci")])
    rows = pci_rows(dump)
    assert len(rows) == len(functions)
    compare(rows, ids, tmp_path / "pci")
