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

    def sandbox(self, workdir, **kw):
        return FcSandbox(workdir, self, **kw)


class FcSandbox(Sandbox):
    def __init__(self, workdir, host, **kw):
        kw.setdefault("profile", "default")
        super().__init__(workdir, **kw)
        self.host = host
        self.bind_over("/etc/hba.conf", host.root / "hba.conf")
        self.bind_over("/sys", host.sys)

    def bwrap_argv(self):
        argv = super().bwrap_argv()
        i = argv.index("--proc")
        del argv[i:i + 2]
        proc = ["--tmpfs", "/proc", "--proc", "/proc/.kernel"]
        own = {p.name for p in self.host.proc.iterdir()}
        for name in sorted(os.listdir("/proc")):
            if not name.isdigit() and name not in own:
                proc += ["--symlink", f".kernel/{name}", f"/proc/{name}"]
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
