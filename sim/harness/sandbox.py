"""Sandbox runner of the simulated host.

Runs a program in a bubblewrap sandbox: the real /usr and /etc read-only, a
private /tmp, /var/log and /dev, a private process namespace, and the host
profile's files bound over the fixed paths the production code uses. Fake
hypervisor commands come first on PATH; the preload library (sim/preload)
answers the device paths.

Typical use from a test:

    box = Sandbox(workdir, profile="default")
    box.bind_over("/proc/bus/pci", fixture_dir)          # extra fixed paths
    proc = box.popen([build / "agent/qzHelper", "-f"])
    ...
    box.signal_inside("qzHelper", signal.SIGTERM)      # the daemon itself, not bwrap
"""

import os
import pathlib
import shutil
import signal
import subprocess
import time

SOURCE_DIR = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD_DIR = pathlib.Path(os.environ.get("ZKL_BUILD_DIR", SOURCE_DIR / "build"))
SANITIZE = os.environ.get("ZKL_SANITIZE", "0") in ("1", "ON", "TRUE", "true")
PROFILES_DIR = SOURCE_DIR / "sim" / "hosts"
# what the host tools run in the sandbox leak (the source tree is bound in)
LSAN_TOOL_SUPPRESSIONS = SOURCE_DIR / "sim" / "harness" / "lsan_tools.supp"


def asan_runtime():
    """Path of the sanitizer runtime, which must come first in LD_PRELOAD."""
    out = subprocess.run(["gcc", "-print-file-name=libasan.so"], capture_output=True, text=True)
    return out.stdout.strip()


class Sandbox:
    def __init__(self, workdir, profile="default", preload=True, unshare_net=False):
        self.workdir = pathlib.Path(workdir)
        self.profile = PROFILES_DIR / profile if profile else None
        self.tmp = self.workdir / "tmp"          # the sandbox's /tmp, readable by tests
        self.varlog = self.workdir / "varlog"    # the sandbox's /var/log
        self.devlog = self.workdir / "devlog"    # socket bound at /dev/log (see SyslogSink)
        for d in (self.tmp, self.varlog):
            d.mkdir(parents=True, exist_ok=True)
        os.chmod(self.tmp, 0o1777)
        self.binds = []          # (host path, sandbox path, read_only)
        self.dirs = []           # empty directories to create inside
        self.env = {}
        self.preload = preload
        self.unshare_net = unshare_net
        self.path_dirs = []
        if self.profile and (self.profile / "bin").is_dir():
            self.path_dirs.append(str(self.profile / "bin"))
        if self.profile and (self.profile / "root").is_dir():
            # every file under the profile's root/ is bound over the same path
            # except a PCI tree, bound whole: procfs takes no new entries
            root = self.profile / "root"
            pci = root / "proc" / "bus" / "pci"
            if pci.is_dir():
                self.bind_over("/proc/bus/pci", pci)
            for src in sorted(root.rglob("*")):
                if src.is_file() and pci not in src.parents:
                    self.bind_over("/" + str(src.relative_to(root)), src)

    def bind_over(self, sandbox_path, host_path, read_only=True):
        self.binds.append((str(host_path), str(sandbox_path), read_only))

    def mkdir(self, sandbox_path):
        self.dirs.append(str(sandbox_path))

    def setenv(self, name, value):
        self.env[name] = str(value)

    def bwrap_argv(self):
        argv = ["bwrap", "--die-with-parent", "--unshare-pid", "--unshare-ipc",
                "--ro-bind", "/usr", "/usr", "--ro-bind", "/etc", "/etc",
                "--symlink", "usr/bin", "/bin", "--symlink", "usr/sbin", "/sbin",
                "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
                "--proc", "/proc", "--dev", "/dev",
                "--bind", str(self.tmp), "/tmp",
                "--bind", str(self.varlog), "/var/log",
                "--dir", "/var/run", "--dir", "/run",
                "--ro-bind", str(SOURCE_DIR), str(SOURCE_DIR)]
        if BUILD_DIR.exists() and not str(BUILD_DIR).startswith(str(SOURCE_DIR) + "/"):
            argv += ["--ro-bind", str(BUILD_DIR), str(BUILD_DIR)]
        if self.unshare_net:
            argv += ["--unshare-net"]
        if self.devlog.exists():
            argv += ["--bind", str(self.devlog), "/dev/log"]
        argv += self._open_read_only_parents()
        for d in self.dirs:
            argv += ["--dir", d]
        for host, inside, ro in self.binds:
            argv += ["--ro-bind" if ro else "--bind", host, inside]
        argv += ["--chdir", "/"]
        return argv

    READ_ONLY_TREES = ("/usr", "/etc")

    def _open_read_only_parents(self):
        """bwrap cannot create a missing mount point inside the read-only /usr
        or /etc. For each such target, the deepest directory that does exist
        becomes a tmpfs holding its original entries again, so the missing
        part can be created there."""
        argv = []
        targets = [b[1] for b in self.binds] + self.dirs
        # procfs takes no new entries either: on a host without PCI, a PCI
        # tree goes on a tmpfs over /proc/bus
        if any(t.startswith("/proc/bus/") for t in targets) and not os.path.isdir("/proc/bus/pci"):
            argv += ["--tmpfs", "/proc/bus"]
        opened = set()
        for inside in targets:
            path = pathlib.PurePosixPath(inside)
            if not any(str(path).startswith(t + "/") for t in self.READ_ONLY_TREES):
                continue
            if os.path.lexists(path):
                continue
            parent = path.parent
            while not os.path.isdir(parent):
                parent = parent.parent
            opened.add(str(parent))
        for top in sorted(opened, key=lambda p: p.count("/")):
            argv += ["--tmpfs", top]
            for entry in sorted(os.listdir(top)):
                full = os.path.join(top, entry)
                if os.path.islink(full):
                    argv += ["--symlink", os.readlink(full), full]
                else:
                    argv += ["--ro-bind-try", full, full]
        return argv

    def environment(self):
        env = {"PATH": ":".join(self.path_dirs + ["/usr/sbin", "/usr/bin", "/sbin", "/bin"]),
               "HOME": "/tmp", "LANG": "C", "LC_ALL": "C"}
        preload = []
        if self.preload:
            lib = BUILD_DIR / "sim" / "preload" / "libqzsim_preload.so"
            if SANITIZE:
                preload.append(asan_runtime())
            preload.append(str(lib))
            env["LD_PRELOAD"] = ":".join(preload)
        if SANITIZE:
            env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:exitcode=66"
            env["LSAN_OPTIONS"] = f"suppressions={LSAN_TOOL_SUPPRESSIONS}:print_suppressions=0"
            env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=67"
        if self.profile and (self.profile / "sas.scn").is_file():
            env["SASSIM_SCENARIO"] = str(self.profile / "sas.scn")  # simulated SAS controllers
        if self.profile and (self.profile / "uname").is_file():
            for line in (self.profile / "uname").read_text().splitlines():
                if "=" in line:
                    k, v = line.split("=", 1)
                    env["SIM_UNAME_" + k.strip().upper()] = v.strip()
        env.update(self.env)
        return env

    def popen(self, argv, **kw):
        """Starts argv inside the sandbox; the caller owns the process."""
        kw.setdefault("stdin", subprocess.DEVNULL)
        return subprocess.Popen(self.bwrap_argv() + ["--"] + [str(a) for a in argv],
                                env=self.environment(), **kw)

    def run(self, argv, timeout=60, **kw):
        kw.setdefault("stdin", subprocess.DEVNULL)
        kw.setdefault("capture_output", True)
        kw.setdefault("text", True)
        return subprocess.run(self.bwrap_argv() + ["--"] + [str(a) for a in argv],
                              env=self.environment(), timeout=timeout, **kw)

    @staticmethod
    def pids_inside(bwrap_proc, name):
        """Pids (host view) of processes called name below a bwrap process."""
        found = []
        todo = [bwrap_proc.pid]
        while todo:
            pid = todo.pop()
            try:
                children = pathlib.Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
            except OSError:
                continue
            for c in children:
                todo.append(int(c))
                try:
                    comm = pathlib.Path(f"/proc/{c}/comm").read_text().strip()
                except OSError:
                    continue
                if comm == name[:15]:
                    found.append(int(c))
        return found

    @classmethod
    def signal_inside(cls, bwrap_proc, name, sig=signal.SIGTERM):
        """Signals the oldest process called name inside the sandbox (the daemon,
        not bwrap and not the daemon's own children)."""
        pids = sorted(cls.pids_inside(bwrap_proc, name))
        if pids:
            os.kill(pids[0], sig)
            return pids[0]
        return None


class SyslogSink:
    """A datagram socket that stands for /dev/log; lines are read by tests."""

    def __init__(self, path):
        import socket
        self.path = pathlib.Path(path)
        if self.path.exists():
            self.path.unlink()
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(str(self.path))
        os.chmod(self.path, 0o666)
        self.sock.setblocking(False)
        self.lines = []

    def drain(self):
        while True:
            try:
                data = self.sock.recv(65536)
            except BlockingIOError:
                break
            self.lines.append(data.decode("utf-8", "replace"))
        return self.lines

    def wait_for(self, text, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for line in self.drain():
                if text in line:
                    return line
            time.sleep(0.05)
        return None

    def close(self):
        self.sock.close()


def free_port():
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def which(name):
    return shutil.which(name)
