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
import re
import select
import shutil
import signal
import socket
import subprocess
import threading
import time

SOURCE_DIR = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
BUILD_DIR = pathlib.Path(os.environ.get("ZKL_BUILD_DIR", SOURCE_DIR / "build"))
SANITIZE = os.environ.get("ZKL_SANITIZE", "0") in ("1", "ON", "TRUE", "true")
PROFILES_DIR = SOURCE_DIR / "sim" / "hosts"
# what the host tools run in the sandbox leak (the source tree is bound in)
LSAN_TOOL_SUPPRESSIONS = SOURCE_DIR / "sim" / "harness" / "lsan_tools.supp"
# In the sanitizer tree the runtime writes its reports into files here (one
# per process, made only when there is something to say), never on the
# program's own standard error, which the tests compare.
SANITIZER_INSIDE = "/run/sanitizer"
# The runtime's notes about its own work, not findings: the leak checker
# could not stop a thread at exit (a loaded machine), and so on.
SANITIZER_NOTICES = re.compile(r"(?m)^==\d+==(Unable to get registers from thread \d+\."
                               r"|Running thread \d+ was not suspended\. False leaks are possible\.)\n")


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
        self.sanitizer = self.workdir / "sanitizer"   # the sanitizer runtime's reports
        for d in (self.tmp, self.varlog) + ((self.sanitizer,) if SANITIZE else ()):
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
        if SANITIZE:
            argv += ["--bind", str(self.sanitizer), SANITIZER_INSIDE]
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
            log = f"log_path={SANITIZER_INSIDE}/report"
            env["ASAN_OPTIONS"] = f"detect_leaks=1:abort_on_error=0:exitcode=66:{log}"
            env["LSAN_OPTIONS"] = f"suppressions={LSAN_TOOL_SUPPRESSIONS}:print_suppressions=0:{log}"
            env["UBSAN_OPTIONS"] = f"print_stacktrace=1:halt_on_error=1:exitcode=67:{log}"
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

    def sanitizer_reports(self):
        """The sanitizer runtime's findings in this sandbox so far: {report
        file name: text}, its own notices left out (empty outside the
        sanitizer tree)."""
        found = {}
        if SANITIZE and self.sanitizer.is_dir():
            for path in sorted(self.sanitizer.iterdir()):
                text = SANITIZER_NOTICES.sub("", path.read_text(errors="replace"))
                if text.strip():
                    found[path.name] = text
        return found

    @staticmethod
    def pids_inside(bwrap_proc, name):
        """Pids (host view) of processes called name below a bwrap process."""
        found = []
        todo = [bwrap_proc.pid]
        while todo:
            pid = todo.pop()
            # a child forked from another thread is listed under that thread
            try:
                children = [c for t in pathlib.Path(f"/proc/{pid}/task").iterdir()
                            for c in (t / "children").read_text().split()]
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
    """A datagram socket that stands for /dev/log. A reader thread takes each
    line as it comes, whether or not a test asks for them: the socket's queue
    holds only a few datagrams (net.unix.max_dgram_qlen, 10 by default),
    after which the program logging blocks in syslog()."""

    def __init__(self, path):
        self.path = pathlib.Path(path)
        if self.path.exists():
            self.path.unlink()
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(str(self.path))
        os.chmod(self.path, 0o666)
        self.sock.setblocking(False)
        self.lines = []
        self._arrived = threading.Condition()
        self._stop_r, self._stop_w = os.pipe()
        self._reader = threading.Thread(target=self._read, name=f"syslog {self.path}", daemon=True)
        self._reader.start()

    def _take_queued(self):
        """Moves what the socket holds into lines (the caller holds _arrived)."""
        while True:
            try:
                data = self.sock.recv(65536)
            except (BlockingIOError, OSError):
                return
            self.lines.append(data.decode("utf-8", "replace"))
            self._arrived.notify_all()

    def _read(self):
        while True:
            ready, _, _ = select.select([self.sock, self._stop_r], [], [])
            if self._stop_r in ready:
                return
            with self._arrived:
                self._take_queued()

    def drain(self):
        """Every line received so far, in order, with all that was sent
        before the call."""
        with self._arrived:
            self._take_queued()
            return list(self.lines)

    def wait_for(self, text, timeout=10.0):
        """The first line holding text, waiting up to timeout; None if none came."""
        deadline = time.time() + timeout
        with self._arrived:
            while True:
                self._take_queued()
                line = next((l for l in self.lines if text in l), None)
                left = deadline - time.time()
                if line is not None or left <= 0:
                    return line
                self._arrived.wait(left)

    def close(self):
        if self._reader is None:
            return
        os.write(self._stop_w, b"x")
        self._reader.join(10)
        self._reader = None
        self.sock.close()
        os.close(self._stop_r)
        os.close(self._stop_w)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def which(name):
    return shutil.which(name)
