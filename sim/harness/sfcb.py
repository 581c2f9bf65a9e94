"""A real CIM server (sfcb) for the provider plug-ins, in the sandbox, and
what it shares with the second one (pegasus.py).

The server packages are looked for in SERVER_DIR: the environment variable
ZKL_CIMSERVER_DIR (the build's CMake cache entry of that name sets it for
the tests), else ../shared/cimserver beside the checkout. The package
sfcb-opt.tar.gz there holds a build of sfcb that must appear at /opt/sfcb.
A server here gets its own writable copy of the state directory, a
configuration with a free loopback port, the class definitions of cim/mof
compiled into root/vrn and the plug-ins of the build tree registered; it
runs in a Sandbox (private /tmp and IPC namespace, the unpacked tree bound
read-only at /opt/sfcb). Clients (wbemcli) run outside, on the loopback
port.

    srv = SfcbServer(workdir)
    srv.add_mof("root/cimv2", extra_mof)              # before start()
    srv.start(env={"MALLOC_PERTURB_": "165"})
    out = srv.wbemcli("ein", "root/vrn:ZKL_Fan")
    srv.stop()
"""

import os
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import tarfile
import time

from sandbox import BUILD_DIR, SANITIZE, SOURCE_DIR, Sandbox, asan_runtime

SERVER_DIR = pathlib.Path(os.environ.get("ZKL_CIMSERVER_DIR")
                          or SOURCE_DIR.parent / "shared" / "cimserver")
PACKAGE = SERVER_DIR / "sfcb-opt.tar.gz"
MOF_DIR = SOURCE_DIR / "cim" / "mof"
# In compile order: each file needs the ones before it.
ZKL_MOFS = ("CIM_Supplement.mof", "ZKL_Common.mof", "ZKL_BaseServer.mof", "ZKL_Fan.mof")
PLUGIN_DIRS = (BUILD_DIR / "cim" / "providers" / "fan",
               BUILD_DIR / "cim" / "providers" / "baseserver")
NAMESPACE = "root/vrn"


def missing_reason():
    """Why this server cannot run here, or None."""
    return RealServer.missing(PACKAGE, "sfcb")


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WbemError(RuntimeError):
    pass


class RealServer:
    """What both servers share: the sandbox, a free loopback port, the
    classes to compile per namespace, wbemcli on the port, the log."""

    name = None
    interop = None       # the namespace of filters, handlers, subscriptions
    # whether the server fills every property of the class, with its default
    # values, into the instances a provider returns
    completes_instances = False

    @staticmethod
    def missing(package, server):
        if not package.is_file():
            return (f"no {server} package {package.name} in {package.parent} (point "
                    f"ZKL_CIMSERVER_DIR, environment or CMake cache entry, at its directory)")
        if shutil.which("wbemcli") is None:
            return "wbemcli is not installed (scripts/setup installs sblim-wbemcli)"
        return None

    def __init__(self, workdir):
        self.workdir = pathlib.Path(workdir)
        self.box = Sandbox(self.workdir / "box", profile=None, preload=False)
        self.tree = self.workdir / self.name         # unpacked package
        self.state = self.workdir / "state"          # bound at /srv/test
        self.port = free_tcp_port()
        self.proc = None
        self.stderr_path = None

    def unpack(self, package):
        self.tree.mkdir(parents=True, exist_ok=True)
        with tarfile.open(package) as t:
            t.extractall(self.tree)
        self.state.mkdir(parents=True, exist_ok=True)
        self.box.bind_over("/srv/test", self.state, read_only=False)

    def add_mof(self, namespace, path):
        self.mofs.setdefault(namespace, []).append(pathlib.Path(path))

    # Set by each server: its command (argv), what it needs before it starts
    # (prepare), the program to look for inside the sandbox (daemon), a
    # cheap query it answers once ready (ready), whether its standard
    # output goes to the log (keep_stdout).
    daemon = ready = None
    keep_stdout = False

    def start(self, env=None, timeout=30, info_lines=False):
        """Compiles the classes and starts the server; `info_lines` switches
        the plug-ins' info lines on (root-owned /tmp/ZKL.log_info), which a
        deployment leaves off."""
        self.prepare()
        for k, v in (env or {}).items():
            self.box.setenv(k, v)
        if SANITIZE:
            # The plug-ins are instrumented, the server is not. The server's
            # processes leave memory unreleased at exit, and the leak check
            # there (every forked helper runs one) stops its start-up; the
            # plug-ins' own leaks are checked under the test broker.
            self.box.setenv("LD_PRELOAD", asan_runtime())
            self.box.setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0:exitcode=66")
        if info_lines:
            (self.box.tmp / "ZKL.log_info").touch()
        self.stderr = open(self.stderr_path, "w")
        stdout = self.stderr if self.keep_stdout else subprocess.DEVNULL
        self.proc = self.box.popen(self.argv(), stdout=stdout, stderr=self.stderr)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                break
            done = subprocess.run(["wbemcli", "ein", self.url(self.ready)],
                                  capture_output=True, text=True)
            if done.returncode == 0:
                return
            time.sleep(0.1)
        ended = self.proc.poll() is not None
        log = self.log()
        self.stop()
        raise RuntimeError(f"{self.daemon} {'ended at start' if ended else 'does not answer'}:\n"
                           + log)

    def url(self, target):
        return f"http://localhost:{self.port}/{target}"

    def wbemcli(self, op, target, *args, options=(), check=True, timeout=120):
        """wbemcli OP OPTIONS... URL ARGS...; its standard output."""
        argv = ["wbemcli", op] + list(options) + [self.url(target)] + list(args)
        done = subprocess.run(argv, capture_output=True, text=True, errors="replace",
                              timeout=timeout)
        if check and done.returncode != 0:
            raise WbemError(f"{' '.join(argv)}: rc {done.returncode}\n{done.stdout}{done.stderr}")
        return done.stdout if check else done

    def log(self):
        if self.proc is not None:
            self.stderr.flush()
        return self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""

    def stop(self, timeout=30):
        """SIGTERM to the server, then a kill of the sandbox if it does not
        end in time."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            Sandbox.signal_inside(self.proc, self.daemon, signal.SIGTERM)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.stderr.close()
        self.proc = None

    @staticmethod
    def cmdlines(pids):
        out = {}
        for pid in pids:
            try:
                cmd = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes()
            except OSError:
                continue
            out[pid] = cmd.replace(b"\0", b" ").decode(errors="replace").strip()
        return out


class SfcbServer(RealServer):
    name = "sfcb"
    interop = "root/interop"
    daemon = "sfcbd"
    ready = "root/interop:CIM_Namespace"

    def __init__(self, workdir):
        super().__init__(workdir)
        self.mofs = {NAMESPACE: [MOF_DIR / m for m in ZKL_MOFS]}
        self.stderr_path = self.state / "sfcbd.err"
        self._unpack()

    def _unpack(self):
        self.unpack(PACKAGE)
        shutil.copytree(self.tree / "opt" / "sfcb" / "var", self.state / "var", symlinks=True)
        self.box.bind_over("/opt/sfcb", self.tree / "opt" / "sfcb")
        self.box.bind_over("/opt/sfcb/var", self.state / "var", read_only=False)
        self.box.setenv("PATH", "/opt/sfcb/bin:/opt/sfcb/sbin:/usr/bin:/bin")

    def _config(self):
        base = (self.tree / "opt/sfcb/etc/sfcb/sfcb.cfg").read_text()
        dirs = " ".join(["/opt/sfcb/lib/sfcb"] + [str(d) for d in PLUGIN_DIRS])
        base = re.sub(r"(?m)^httpPort:.*$", f"httpPort: {self.port}", base)
        base = re.sub(r"(?m)^providerDirs:.*$", f"providerDirs: {dirs}", base)
        (self.state / "sfcb.cfg").write_text(base)

    def compile(self):
        """Stages the class definitions and the registration, and rebuilds the
        repository; raises with the compiler's output when it fails."""
        stage = self.state / "mofs"
        stage.mkdir(exist_ok=True)
        shutil.copyfile(MOF_DIR / "ZKL.reg", stage / "ZKL.reg")
        steps = []
        for ns, files in self.mofs.items():
            names = []
            for f in files:
                shutil.copyfile(f, stage / f.name)
                names.append("/srv/test/mofs/" + f.name)
            reg = "-r /srv/test/mofs/ZKL.reg " if ns == NAMESPACE else ""
            steps.append(f"sfcbstage -n {ns} {reg}{' '.join(names)}")
        steps.append("sfcbrepos -f")
        done = self.box.run(["sh", "-c", " && ".join(steps)], timeout=120)
        (self.state / "repos.log").write_text(done.stdout + done.stderr)
        if done.returncode != 0 or "error" in (done.stdout + done.stderr).lower():
            raise RuntimeError("class definitions do not compile:\n" + done.stdout + done.stderr)

    def prepare(self):
        self._config()
        self.compile()

    def argv(self):
        return ["/opt/sfcb/sbin/sfcbd", "-c", "/srv/test/sfcb.cfg"]

    def pids(self):
        """Host pids of the server's processes (all called sfcbd), with their
        command lines, which name the providers a process serves."""
        return self.cmdlines(Sandbox.pids_inside(self.proc, "sfcbd"))

    def provider_pids(self):
        """The processes that serve the plug-ins (group zkl): those with a
        plug-in loaded. Their command lines do not tell: sfcb names a process
        after the provider it was last told of, so the daemon itself may
        show a plug-in's name and the plug-ins' process another's."""
        return [p for p in self.pids() if self._has_plugin(p)]

    @staticmethod
    def _has_plugin(pid):
        try:
            maps = pathlib.Path(f"/proc/{pid}/maps").read_text()
        except OSError:
            return False
        return re.search(r"/libZKL(Fan|BaseServer)Provider\.so$", maps, re.M) is not None

    def deaths(self):
        """What the server logged of provider processes that ended unasked,
        and of providers started again (once per class they are loaded for,
        so a class loaded twice means a new process)."""
        log = self.log()
        out = [l for l in log.splitlines() if "exiting due to" in l]
        starts = re.findall(r"^Provider (ZKL\w+) started for (\w+)", log, re.M)
        out += [f"provider started again for {s}" for s in sorted(set(starts))
                if starts.count(s) > 1]
        return out
