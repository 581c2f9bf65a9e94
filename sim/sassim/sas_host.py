"""Hosts with several SAS controllers for the SAS scenarios.

The daemon enumerates no more SAS controllers than the PCI snapshot holds
SAS or SCSI functions, and the default PCI tree has one. host_binds() writes
the default tree with more SAS functions (on buses 6, 7, ... after the one on
bus 5; bus 6 is behind PCI-E Slot 3 of the default SMBIOS table) and returns
the bind of it over /proc/bus/pci for AgentHarness(extra_binds=...).
"""
import pathlib
import sys

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE / "sim" / "fixtures" / "smbios_pci"))

import build_profiles  # noqa: E402
import pci_builder as pci  # noqa: E402

PROFILE_SCENARIO = SOURCE / "sim" / "hosts" / "sas" / "sas.scn"


def sas_function(bus):
    """A SAS2308 function (class 1, subclass 7) at bus:00.0."""
    return pci.Function(bus, 0x00, 0, 0x1000, 0x0087, 0x01, 0x07, rev=0x05, subvendor=0x103C,
                        subdevice=0x3020, irq=14, bars=(0x6001 + 0x100 * (bus - 5), 0x92c40004 + 0x10000 * (bus - 5)))


def host_binds(workdir, controllers=2):
    """Binds of a PCI tree with `controllers` SAS functions (at least 1)."""
    tree = pathlib.Path(workdir) / "pci"
    extra = [sas_function(0x05 + n) for n in range(1, controllers)]
    pci.write_tree(tree, build_profiles.DEFAULT_PCI + extra)
    return [("/proc/bus/pci", tree)]
