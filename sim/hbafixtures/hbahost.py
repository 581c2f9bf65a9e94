"""Fixture trees of a simulated Fibre Channel host, and a sandbox that shows them.

The HBA API library reads fixed paths: /etc/hba.conf (through the SNIA common
library), /proc/devices, /proc/scsi/<driver>/<n>, /sys/class/scsi_host and
/sys/devices. An FcHost builds those files in a directory; FcSandbox binds
them over the fixed paths.

procfs cannot take new directories (there is no /proc/scsi on this machine),
so FcSandbox mounts a tmpfs on /proc, the kernel's procfs below it at
/proc/.kernel, and links every other /proc entry there (/proc/self resolves
as usual).

    host = FcHost(tmp_path / "host")
    host.scsi_hosts("nrvq", [3, 4])
    host.sysfs_adapter(host_no=3, node_wwn="20:00:00:00:c9:00:00:01", domain=1)
    box = host.sandbox(tmp_path / "box")
    out = box.run([BUILD_DIR / "sim/hbaclient/hbaclient"])
"""

import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from sandbox import BUILD_DIR, Sandbox  # noqa: E402

LIBRARY = BUILD_DIR / "fc" / "hbaapi" / "libquorexhbaapi.so"
DRIVER = "nrvq"
DEVICE_MAJOR = 243
SCENARIO_DIR = "/run/fchost"


def wwn_bytes(text):
    return bytes(int(b, 16) for b in text.split(":"))


def node_name_text(wwn):
    """The sysfs form of a WWN: 0x and sixteen lowercase hex digits."""
    return "0x" + wwn_bytes(wwn).hex()


class FcHost:
    def __init__(self, root, libraries=None, major=DEVICE_MAJOR):
        self.root = pathlib.Path(root)
        self.root.mkdir(parents=True, exist_ok=True)
        self.proc = self.root / "proc"
        self.sys = self.root / "sys"
        for d in (self.proc / "scsi", self.sys / "class" / "scsi_host", self.sys / "devices"):
            d.mkdir(parents=True, exist_ok=True)
        # A first library that cannot be loaded takes library index 0, so
        # the common library's handles for ours carry index 1 in their upper bits.
        if libraries is None:
            libraries = [("zkl.absent", "/nonexistent/libabsent.so"), ("zkl.quorex", str(LIBRARY))]
        self.hba_conf(libraries)
        self.proc_devices(major)

    def hba_conf(self, libraries):
        lines = ["# libraries of the simulated host"] + [f"{name}\t{path}" for name, path in libraries]
        (self.root / "hba.conf").write_text("\n".join(lines) + "\n")

    def proc_devices(self, major=DEVICE_MAJOR, with_driver=True):
        lines = ["Character devices:", "  1 mem", "  4 tty", "  5 /dev/tty", " 10 misc"]
        if with_driver:
            lines.append(f"{major} nrvqmbz")
        lines += ["254 gpiochip", "", "Block devices:", "  8 sd", "259 blkext"]
        (self.proc / "devices").write_text("\n".join(lines) + "\n")

    def scsi_hosts(self, driver, numbers):
        d = self.proc / "scsi" / driver
        d.mkdir(parents=True, exist_ok=True)
        for n in numbers:
            (d / str(n)).write_text(f"Quorex SCSI host {n}\n")

    def sysfs_adapter(self, host_no, node_wwn, domain, bus=0x0B, dev=0, fn=0, link=None):
        """A SCSI host class entry with node_name and the device link into
        /sys/devices/pci<domain>:<bus>/...; link replaces the link target."""
        bdf = f"{domain:04x}:{bus:02x}:{dev:02x}.{fn}"
        dev_dir = self.sys / "devices" / f"pci{domain:04x}:{bus:02x}" / bdf / f"host{host_no}"
        dev_dir.mkdir(parents=True, exist_ok=True)
        cls = self.sys / "class" / "scsi_host" / f"host{host_no}"
        cls.mkdir(parents=True, exist_ok=True)
        (cls / "node_name").write_text(node_name_text(node_wwn) + "\n")
        target = link or f"../../../devices/pci{domain:04x}:{bus:02x}/{bdf}/host{host_no}"
        os.symlink(target, cls / "device")
        return cls

    def tree_adapter(self, host_no, node_wwn, domain, bus=0x20):
        """An adapter seen only through the driver's bus entries under
        /sys/devices/pci<domain>:<bus>/<bdf>/bus/drivers/nrvq/<bdf>/host<n>/fc_host/node_name."""
        bdf = f"{domain:04x}:{bus:02x}:00.0"
        host = (self.sys / "devices" / f"pci{domain:04x}:{bus:02x}" / bdf / "bus" / "drivers" / DRIVER / bdf
                / f"host{host_no}" / "fc_host")
        host.mkdir(parents=True, exist_ok=True)
        (host / "node_name").write_text(node_name_text(node_wwn) + "\n")
        return host

    def scenario(self, text):
        """The stand-in driver's scenario (format: sim/fcsim/scenario.cpp)."""
        (self.root / "scenario").write_text(text)

    def sandbox(self, workdir, **kw):
        return FcSandbox(workdir, self, **kw)


PROC_PIDS = 256  # pids a sandbox's processes can have


class FcSandbox(Sandbox):
    def __init__(self, workdir, host, **kw):
        kw.setdefault("profile", "default")
        super().__init__(workdir, **kw)
        self.host = host
        self.bind_over("/etc/hba.conf", host.root / "hba.conf")
        self.bind_over("/sys", host.sys)
        # The stand-in driver reads its scenario and logs every request.
        self.bind_over(SCENARIO_DIR, host.root)
        self.setenv("FCSIM_SCENARIO", f"{SCENARIO_DIR}/scenario")
        self.setenv("FCSIM_LOG", "/tmp/fcsim.log")

    def driver_log(self):
        """The requests the stand-in driver saw, one dict per request."""
        path = self.tmp / "fcsim.log"
        if not path.exists():
            return []
        entries = []
        for line in path.read_text().splitlines():
            entries.append(dict(w.split("=", 1) for w in line.split() if "=" in w))
        return entries

    def bwrap_argv(self):
        argv = super().bwrap_argv()
        i = argv.index("--proc")
        del argv[i:i + 2]
        proc = ["--tmpfs", "/proc", "--proc", "/proc/.kernel"]
        own = {p.name for p in self.host.proc.iterdir()}
        for name in sorted(os.listdir("/proc")):
            if not name.isdigit() and name not in own:
                proc += ["--symlink", f".kernel/{name}", f"/proc/{name}"]
        # the processes of the sandbox's own pid namespace, as the leak
        # checker finds its threads under /proc/<pid>/task
        proc += [a for pid in range(1, PROC_PIDS + 1)
                 for a in ("--symlink", f".kernel/{pid}", f"/proc/{pid}")]
        for p in sorted(self.host.proc.iterdir()):
            proc += ["--ro-bind", str(p), f"/proc/{p.name}"]
        return argv[:i] + proc + argv[i:]


def parse(output):
    """The clients' "key: value" lines as a dict (later lines win)."""
    values = {}
    for line in output.splitlines():
        key, sep, value = line.partition(": ")
        if sep:
            values[key] = value
    return values


# --- the two-board host ------------------------------------------------------

INQUIRY_ARRAY = ("00000532" "1f000000" + "QUOREX  ".encode().hex() + "ARRAY QX8       ".encode().hex()
                 + "0100".encode().hex())
# FC-4 type maps with type 8 (FCP, byte 2 bit 0) and others of byte 2 set
FCP_PORT = "fc4_supported=00001300 fc4_active=00000100"
UNIT_ATTENTION = "700006000000000a00000000290000000000"
ILLEGAL_REQUEST = "700005000000000a00000000200000000000"


def two_boards_scenario(model0="M1", model1="M1", serial1="", nameserver=True, head="", board0="", board1=""):
    """Driver scenario of the two-board host (answers to a SCSI command are
    matched in order, so page-specific ones come first): board 0 (dual port, a disk
    array with LUNs 0 and 11 behind port 0) at driver number 0, board 1
    (single port, empty serial, a target whose REPORT LUNS fails) at 3."""
    ns = ""
    if nameserver:
        ns = ('nameserver fcid=0x010100 node=20:00:00:00:c9:00:00:01 portsym="QZ host 1 port 0" '
              'nodesym="QZ host 1 adapter 1"\n'
              'nameserver fcid=0x010101 portsym="QZ host 1 port 1"\n'
              'nameserver fcid=0x0a0b0c node=20:00:00:00:aa:00:00:01 portsym="QX8 array port A0" nodesym="QX8 array"\n')
    # head: lines before the boards (failures of every board); board0 and
    # board1: further lines of each board.
    array = "wwn=50:00:00:00:aa:00:00:01"
    tape = "wwn=50:00:00:00:bb:00:00:01"
    return f"""# two boards at driver numbers 0 and 3
revision 4 0
major {DEVICE_MAJOR}
{ns}{head}
board 0
info 0xfe0010df 0x0b 0x10 0 0 0
devid 0xfe00
sli 3
adapter manufacturer=Quorex serial=QX1001 model="{model0}" description="Quorex dual-port adapter" node_wwn=20:00:00:00:c9:00:00:01 hardware=1.0 driver_version=1.2.3 optionrom=3.10 firmware=4.20 vendor_id=0x10df ports=2 driver_name=nrvq
port 0 wwn=10:00:00:00:c9:00:00:01 node=20:00:00:00:c9:00:00:01 fcid=0x010100 type=5 state=2 speed=2 supported_speed=3 maxframe=2048 fabric=20:00:00:05:1e:00:00:01 osdev=nrvq,0,-1,-1 discovered_count=2
port 1 wwn=10:00:00:00:c9:00:00:02 node=20:00:00:00:c9:00:00:01 fcid=0x010101 type=5 state=6 speed=0 osdev=nrvq,1,-1,-1 discovered_count=0
stats 0 100 1000 2000 3000 4000 5 6 7 8 9 10 11 12 13 14
stats 1 200 1 2 3 4 0 0 0 0 0 0 0 0 0 0
discovered 0 {array} node=20:00:00:00:aa:00:00:01 fcid=0x0a0b0c type=5 state=2 {FCP_PORT}
discovered 0 wwn=50:00:00:00:aa:00:00:02 node=20:00:00:00:aa:00:00:01 fcid=0x0a0b0d type=5 state=2 {FCP_PORT} osdev=nrvq,1,2,-1
node {array} flags=0x02
node wwn=50:00:00:00:aa:00:00:02 flags=0x42
mapping osdev=nrvq,0,2,0 bus=0 target=2 oslun=0 fcid=0x0a0b0c node=20:00:00:00:aa:00:00:01 {array} lun=0000000000000000
mapping osdev=nrvq,0,10,11 bus=0 target=10 oslun=11 fcid=0x0a0b0c node=20:00:00:00:aa:00:00:01 {array} lun=000b000000000000
scsi {array} lun=0000000000000000 op=0x12 page=0x80 data=0080000a51583830303030303031
scsi {array} lun=0000000000000000 op=0x12 data={INQUIRY_ARRAY}
scsi {array} lun=0000000000000000 op=0x25 data=0000ffff00000200
scsi {array} lun=0000000000000000 op=0xa0 data=00000010000000000000000000000000000b000000000000
scsi {array} lun=000b000000000000 op=0x12 page=0x80 data=0080000a51583830303030303131
scsi {array} lun=000b000000000000 op=0x12 data={INQUIRY_ARRAY}
scsi {array} lun=000b000000000000 op=0x25 sense={UNIT_ATTENTION}
pcicfg {"00" * 44}df1001fe
events 3 1
rnid 0102030405060708
{board0}

board 3
info 0xfe0010df 0x0c 0x08 0 0 0x80000000
devid 0xfe00
sli 3
adapter manufacturer=Quorex serial="{serial1}" model="{model1}" description="Quorex single-port adapter" node_wwn=20:00:00:00:c9:00:00:03 hardware=1.0 driver_version=1.2.3 optionrom=3.10 firmware=4.20 vendor_id=0x10df ports=1 driver_name=nrvq
port 0 wwn=10:00:00:11:22:33:44:55 node=20:00:00:00:c9:00:00:03 fcid=0x020100 type=5 state=2 speed=4 osdev=nrvq,2,-1,-1 discovered_count=1
stats 0 300 7 7 7 7 0 0 0 0 0 0 0 0 0 0
discovered 0 {tape} node=20:00:00:00:bb:00:00:01 fcid=0x020200 type=5 state=2 {FCP_PORT}
node wwn=50:00:00:00:cc:00:00:01 flags=0x02
mapping osdev=nrvq,2,0,0 bus=0 target=0 oslun=0 fcid=0x020200 node=20:00:00:00:bb:00:00:01 {tape} lun=0000000000000000
scsi {tape} lun=0000000000000000 op=0x12 page=0x80 data=0080000a51583830303030303231
scsi {tape} lun=0000000000000000 op=0x12 data={INQUIRY_ARRAY}
scsi {tape} lun=0000000000000000 op=0x25 data=00000fff00000200
scsi {tape} lun=0000000000000000 op=0xa0 sense={ILLEGAL_REQUEST}
pcicfg {"00" * 44}df1002fe
{board1}
"""


NODE0 = "20:00:00:00:c9:00:00:01"
NODE1 = "20:00:00:00:c9:00:00:03"


def two_board_host(root, scenario=None, domain=1, sysfs=True, **kw):
    """The two-board host: procfs SCSI hosts 3 to 5 of driver nrvq (so the
    driver's relative host numbers 0, 1 and 2 become 3, 4 and 5), board 0
    found through its SCSI host class entry in PCI domain `domain`, board 1
    only through the /sys/devices walk in domain 2."""
    host = FcHost(root)
    host.scenario(scenario if scenario is not None else two_boards_scenario(**kw))
    host.scsi_hosts(DRIVER, [3, 4, 5])
    if sysfs:
        host.sysfs_adapter(host_no=3, node_wwn=NODE0, domain=domain, bus=0x0B, dev=2)
        host.tree_adapter(host_no=5, node_wwn=NODE1, domain=2, bus=0x0C)
    return host
