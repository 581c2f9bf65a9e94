"""The daemon takes both snapshots at start-up and only logs their failures."""
import os
import pathlib
import sys

import pytest

SRC = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3]))
sys.path.insert(0, str(SRC / "sim" / "fixtures" / "smbios_pci"))

import smbios_builder as smb  # noqa: E402

SMBIOS_LINE = "qz-oxu SMBIOS initialization failed. Some functionality may not exist."
PCI_LINE = "qz-oxu PCI initialization failed. Some functionality may not exist."


def no_slot_data(path):
    smb.write([smb.system_slot(0x900, "Slot 1", 0xB6, 0x0D, 3, 4, 1, bus=0xFF, devfn=0xFF),
               smb.end_of_table()], path)


def no_anchor(path):
    path.write_bytes(smb.table([smb.system_slot(0x900, "Slot 1", 0xB6, 0x0D, 4, 4, 1, bus=4, devfn=0),
                                smb.end_of_table()]))


@pytest.mark.parametrize("smbios, failed", [
    (None, []),                             # the profile's table with its slots
    (no_slot_data, [PCI_LINE]),
    (no_anchor, [SMBIOS_LINE, PCI_LINE]),
])
def test_snapshot_failures_are_logged_and_startup_goes_on(harness_factory, tmp_path, smbios, failed):
    binds = []
    if smbios:
        smbios(tmp_path / "smbios")
        binds.append(("/vmfs/devices/char/mem/smbios", tmp_path / "smbios"))
    h = harness_factory(extra_binds=binds)
    h.start()
    assert h.wait_syslog(" --- done with initialize...", timeout=60)
    lines = h.syslog_lines()
    for text in (SMBIOS_LINE, PCI_LINE):
        assert any(text in line for line in lines) == (text in failed), text
    # the snapshots are taken before the options are read and the daemon runs
    running = next(i for i, line in enumerate(lines) if "qzHelper is running..." in line)
    assert all(i < running for i, line in enumerate(lines) if any(t in line for t in failed))
    assert h.stop_daemon() == 0
