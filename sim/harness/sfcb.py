"""A real CIM server (sfcb) for the provider plug-ins, in the sandbox.

The package ../shared/cimserver/sfcb-opt.tar.gz (relative to the checkout)
holds a build of sfcb that must appear at /opt/sfcb. A server here gets
its own writable copy of the state directory, a configuration with a free
loopback port, the class definitions of cim/mof compiled into root/vrn and
the plug-ins of the build tree registered; it runs in a Sandbox (private
/tmp and IPC namespace, the unpacked tree bound read-only at /opt/sfcb).
Clients (wbemcli) run outside, on the loopback port.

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

PACKAGE = SOURCE_DIR.parent / "shared" / "cimserver" / "sfcb-opt.tar.gz"
MOF_DIR = SOURCE_DIR / "cim" / "mof"
# In compile order: each file needs the ones before it.
ZKL_MOFS = ("CIM_Supplement.mof", "ZKL_Common.mof", "ZKL_BaseServer.mof", "ZKL_Fan.mof")
PLUGIN_DIRS = (BUILD_DIR / "cim" / "providers" / "fan",
               BUILD_DIR / "cim" / "providers" / "baseserver")
NAMESPACE = "root/vrn"


def missing_reason():
    """Why no real server can run here, or None."""
    if not PACKAGE.is_file():
        return f"no CIM server package at {PACKAGE}"
    if shutil.which("wbemcli") is None:
        return "wbemcli is not installed (scripts/setup installs sblim-wbemcli)"
    return None


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WbemError(RuntimeError):
    pass


class SfcbServer:
    def __init__(self, workdir):
        self.workdir = pathlib.Path(workdir)
        self.box = Sandbox(self.workdir / "box", profile=None, preload=False)
        self.tree = self.workdir / "sfcb"            # unpacked package
        self.state = self.workdir / "state"          # bound at /srv/test
        self.port = free_tcp_port()
        self.mofs = {NAMESPACE: [MOF_DIR / m for m in ZKL_MOFS]}
        self.proc = None
        self.stderr_path = self.state / "sfcbd.err"
        self._unpack()

    def _unpack(self):
        self.tree.mkdir(parents=True, exist_ok=True)
        with tarfile.open(PACKAGE) as t:
            t.extractall(self.tree)
        self.state.mkdir(parents=True, exist_ok=True)
        shutil.copytree(self.tree / "opt" / "sfcb" / "var", self.state / "var", symlinks=True)
        self.box.bind_over("/opt/sfcb", self.tree / "opt" / "sfcb")
        self.box.bind_over("/opt/sfcb/var", self.state / "var", read_only=False)
        self.box.bind_over("/srv/test", self.state, read_only=False)
        self.box.setenv("PATH", "/opt/sfcb/bin:/opt/sfcb/sbin:/usr/bin:/bin")

    def add_mof(self, namespace, path):
        self.mofs.setdefault(namespace, []).append(pathlib.Path(path))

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

    def start(self, env=None, timeout=30, info_lines=False):
        """Compiles and starts the server; `info_lines` switches the
        plug-ins' info lines on (root-owned /tmp/ZKL.log_info), which a
        deployment leaves off."""
        self._config()
        self.compile()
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
        self.proc = self.box.popen(["/opt/sfcb/sbin/sfcbd", "-c", "/srv/test/sfcb.cfg"],
                                   stdout=subprocess.DEVNULL, stderr=self.stderr)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("sfcbd ended at start:\n" + self.log())
            done = subprocess.run(["wbemcli", "ein", self.url("root/interop:CIM_Namespace")],
                                  capture_output=True, text=True)
            if done.returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("sfcbd does not answer:\n" + self.log())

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

    def pids(self):
        """Host pids of the server's processes (all called sfcbd), with their
        command lines, which name the providers a process serves."""
        out = {}
        for pid in Sandbox.pids_inside(self.proc, "sfcbd"):
            try:
                cmd = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes()
            except OSError:
                continue
            out[pid] = cmd.replace(b"\0", b" ").decode(errors="replace").strip()
        return out

    def stop(self):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            Sandbox.signal_inside(self.proc, "sfcbd", signal.SIGTERM)
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.stderr.close()
        self.proc = None
