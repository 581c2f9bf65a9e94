"""Our type-9 decode of a table agrees with dmidecode --from-dump on the same
structures; the OEM records' strings agree with dmidecode's string lists."""
import os
import pathlib
import sys

import pytest

SRC = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3]))
sys.path.insert(0, str(SRC / "sim" / "fixtures" / "smbios_pci"))

import build_profiles  # noqa: E402
import smbios_builder as smb  # noqa: E402
from snapshot_oracles import dmidecode, run_dump  # noqa: E402

SMBIOS_DEVICE = "/vmfs/devices/char/mem/smbios"

# dmidecode's names of the codes used below
WIDTH = {0x05: "32-bit", 0x06: "64-bit", 0x08: "x1", 0x0A: "x4", 0x0B: "x8", 0x0D: "x16"}
SLOT_TYPE = {0x06: "PCI", 0xA5: "PCI Express", 0xA6: "PCI Express x1", 0xA8: "PCI Express x4",
             0xAB: "PCI Express 2", 0xB5: "PCI Express 3 x8", 0xB6: "PCI Express 3 x16"}
USAGE = {3: "Available", 4: "In Use", 5: "Unavailable"}
LENGTH = {2: "Unknown", 3: "Short", 4: "Long"}

# Slot ids stay below 256: the record carries a 16-bit id, of which dmidecode
# shows only the low byte for PCI slot types.
VARIED = [
    smb.system_slot(0x0900, "PCIe Slot 1", 0xB6, 0x0D, 4, 4, 1, ch1=0x04, ch2=0x01, bus=0x04, devfn=0x00),
    smb.system_slot(0x0901, "PCI\tSlot 2", 0xAB, 0x0D, 3, 3, 2),
    smb.system_slot(0x0902, "Old slot", 0x06, 0x05, 4, 3, 7, formatted=13),
    smb.server_system_id(0xC300, "SYS-0001"),
    smb.system_slot(0x0903, "Mezzanine 30", 0xA5, 0x08, 5, 2, 30, segment=1, bus=0x81, devfn=0x1A),
    smb.Structure(17, 0x1100, b"\0" * 10, ["DIMM 1"]),
    smb.system_slot(0x0904, "x4 slot", 0xA8, 0x0A, 4, 3, 0x34, bus=0x22, devfn=0x08),
    smb.rack_info(0xCC00, "Rack 12", "Enclosure A", "Model 10", "5", 16, 9, "ENC-SN-9"),
    smb.end_of_table(),
]


@pytest.fixture(params=["varied", "default profile"])
def table(request, tmp_path):
    structures = VARIED if request.param == "varied" else build_profiles.DEFAULT_SMBIOS
    smb.write(structures, tmp_path / "smbios", tmp_path / "dump.bin")
    dump = run_dump(tmp_path / "box", binds=[(SMBIOS_DEVICE, tmp_path / "smbios")])
    assert dump["smbios_init"] == 0
    return dump, tmp_path / "dump.bin"


def test_system_slots_agree_with_dmidecode(table):
    dump, dump_file = table
    ours = dump["slot"]
    theirs = dmidecode(dump_file, 9)
    assert len(ours) == len(theirs) > 0
    for o, t in zip(ours, theirs):
        name, stype, width, usage, length, sid, _c1, _c2, seg, bus, devfn = o
        stype, width, usage, length, sid, seg, bus, devfn = map(int, (stype, width, usage, length, sid, seg,
                                                                      bus, devfn))
        assert name == t["Designation"]
        assert f"{WIDTH[width]} {SLOT_TYPE[stype]}" == t["Type"]
        assert USAGE[usage] == t["Current Usage"]
        assert LENGTH[length] == t["Length"]
        assert sid == int(t["ID"])
        if t["length"] >= 17:
            assert f"{seg:04x}:{bus:02x}:{devfn >> 3:02x}.{devfn & 7:x}" == t["Bus Address"]
        else:
            assert "Bus Address" not in t and (seg, bus, devfn) == (0, 0, 0)


def test_oem_strings_agree_with_dmidecode(table):
    dump, dump_file = table
    [sysid] = dmidecode(dump_file, 195)
    assert dump["sysid"] == [[sysid["strings"][sysid["data"][4] - 1]]]

    [rack] = dmidecode(dump_file, 204)
    strings, data = rack["strings"], rack["data"]

    def s(i):
        return strings[data[i] - 1] if 0 < data[i] <= len(strings) else "Undefined"
    bay = s(7)
    assert dump["rack"] == [[s(4), s(5), s(6), str(int(bay) if bay.isdigit() else 0), str(data[8]),
                             str(data[9]), s(10)]]
