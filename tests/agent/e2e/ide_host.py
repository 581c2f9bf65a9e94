"""The simulated host of the IDE scenarios: the default profile's PCI tree,
names and SMBIOS table (with a second, IDE-mode controller when asked),
the classic host's disk answers, and readers of the IDE tables and of the
14004 traps at snmptrapd."""
import pathlib
import sys

import pytest

from agent_harness import COLD_START, AgentHarness

SOURCE = pathlib.Path(__file__).resolve().parents[3]
sys.path.insert(0, str(SOURCE / "sim" / "fixtures" / "smbios_pci"))
sys.path.insert(0, str(SOURCE / "sim" / "hosts" / "shared"))

import build_profiles  # noqa: E402
import pci_builder as pci  # noqa: E402
import simdisk  # noqa: E402

IDE = "1.3.6.1.4.1.232.14"
SCALARS = IDE + ".1"
CTRL = IDE + ".2.3.1.1"
DISK = IDE + ".2.4.1.1"
TRAP = "1.3.6.1.4.1.232.0.14004"
PCI_MEM = "1.3.6.1.4.1.232.1.2.13.3.1"
NODE = "ide-node-7"
DEFAULT_ROOT = SOURCE / "sim" / "hosts" / "default" / "root"
AHCI = "C610/X99 series chipset 6-Port SATA Controller [AHCI mode]"
IDE_MODE = "C610/X99 series chipset 2-Port SATA Controller [IDE mode]"
ATA_UID = "t10.ATA_____SD0500ATA03_________________________________WMAYP0123456_____"
CDROM_UID = "mpx.vmhba32:C0:T0:L0"

# a second controller, in IDE mode, after the AHCI one in the PCI list
IDE_FUNCTION = pci.Function(0x00, 0x1f, 5, 0x8086, 0x8d08, 0x01, 0x01, progif=0x85, rev=0x05, subvendor=0x103C,
                            subdevice=0x8030, irq=10, bars=(0x2050, 0x2074, 0x2058, 0x2070, 0x2040, 0x2030))


def host_files(workdir, two_controllers=False):
    """Binds of the PCI tree, its names and the SMBIOS table: the default
    profile's, with the IDE-mode controller added when asked."""
    workdir = pathlib.Path(workdir)
    tree = workdir / "pci"
    pci.write_tree(tree, build_profiles.DEFAULT_PCI + ([IDE_FUNCTION] if two_controllers else []))
    ids = workdir / "pci.ids"
    ids.write_text(build_profiles.DEFAULT_PCI_IDS + "\t8d08  " + IDE_MODE + "\n")
    smbios = DEFAULT_ROOT / build_profiles.SMBIOS_PATH
    return [("/proc/bus/pci", tree), ("/etc/vmware/pci.ids", ids),
            ("/" + build_profiles.SMBIOS_PATH, smbios)]


def key(oid):
    return tuple(int(x) for x in oid.split("."))


def table(rows, entry):
    """{index tuple: {column: (type, value)}} of one table."""
    n = len(entry.split("."))
    out = {}
    for oid, typ, value in rows:
        if oid.startswith(entry + "."):
            parts = key(oid)[n:]
            out.setdefault(parts[1:], {})[parts[0]] = (typ, value)
    return out


def snapshot_reverse_order(h, functions):
    """The given (bus, device, function) addresses in the reverse order of
    the daemon's PCI snapshot, whose order follows the directory listing of
    the PCI tree: the PCI memory table numbers the registers of the
    functions from the last to the first."""
    mem = table(h.snmpwalk(PCI_MEM), PCI_MEM)
    first = {}
    for (bus, dev, fn, n) in mem:
        first[(bus, dev, fn)] = min(n, first.get((bus, dev, fn), n))
    return sorted(functions, key=lambda f: first[f])


def values(row):
    return {c: v for c, (_, v) in row.items()}


def trap_varbinds(h):
    """The 14004 traps as snmptrapd logged them: [(oid, value), ...] each, in order."""
    out = []
    for line in AgentHarness.read(h.trap_log).splitlines():
        if not line.startswith("TRAP ") or TRAP not in line:
            continue
        binds = []
        for part in line[5:].split("\t"):
            if " = " in part:
                k, v = part.split(" = ", 1)
                binds.append((k.strip().lstrip("."), v.strip()))
        out.append(binds)
    return out


def ide_calls(h):
    """The fake commands the disk discovery ran (all of them esxcfg-scsidevs)."""
    log = AgentHarness.read(h.varlog_path("simcmd.log")).splitlines()
    return [c for c in log if c.startswith("esxcfg-scsidevs")]


def start(h):
    h.start()
    h.wait_session()
    h.wait_trap(COLD_START, count=2, timeout=90)
    return h


@pytest.fixture
def ide_agent(harness_factory, tmp_path):
    def make(profile, two_controllers=False, outputs=None, disks=None, clock=False, binds=()):
        binds = host_files(tmp_path, two_controllers) + list(binds)
        extra_env = {"SIM_UNAME_NODENAME": NODE}
        if clock:
            (tmp_path / "clock").mkdir()
            (tmp_path / "clock" / "seconds").write_text("0")
            binds.append(("/sim-clock", tmp_path / "clock"))
            extra_env["SIM_CLOCK_FILE"] = "/sim-clock/seconds"
        if outputs:
            out = tmp_path / "outputs"
            out.mkdir()
            for name, text in outputs.items():
                (out / name).write_text(text)
            binds.append(("/sim-outputs", out))
            extra_env["SIM_OUTPUTS"] = "/sim-outputs"
        if disks:
            binds.append(("/sim-disks", disks))
            extra_env["SIM_DISK_DIR"] = "/sim-disks"
        return start(harness_factory(profile=profile, extra_binds=binds, env=extra_env))
    return make


def classic_disks(tmp_path, degraded=(), broken=(), hung=()):
    """The classic profile's disks, some with SMART at a threshold, some
    answering no INQUIRY, some answering no SCSI request at all."""
    d = tmp_path / "disks"
    for name, disk in simdisk.CLASSIC.items():
        if name in degraded:
            disk = simdisk.Disk(disk.model, disk.serial, disk.firmware, disk.sectors, disk.block,
                                attributes=simdisk.DEGRADED)
        simdisk.write_disk(d / name, disk)
        if name in broken:
            (d / name / "inquiry.hex").unlink()
        if name in hung:
            (d / name / "hang").write_text("")
    return d


