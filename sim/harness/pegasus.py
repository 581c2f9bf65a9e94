"""A second real CIM server (OpenPegasus) for the provider plug-ins, in the
sandbox.

The package pegasus-opt.tar.xz in the server directory (sfcb.SERVER_DIR)
holds a build of OpenPegasus that must appear at /opt/pegasus. A server
here unpacks it into a writable copy of its own (the repository, the
configuration and the trace are written there), compiles the class
definitions of cim/mof into root/vrn (the DMTF schema is there already) and
the OpenPegasus registration into root/PG_InterOp, and starts cimserver on a
free loopback port with the plug-ins' build directories on its provider
path. It runs in a Sandbox (private /tmp and IPC namespace, a syslog socket
of its own at /dev/log); the plug-ins run in one provider agent
(cimprovagt, module group zkl). Clients (wbemcli) run outside.

    srv = PegasusServer(workdir)
    srv.add_mof("root/cimv2", extra_mof)              # before start()
    srv.start(env={"MALLOC_PERTURB_": "165"})
    out = srv.wbemcli("ein", "root/vrn:ZKL_Fan")
    srv.stop()
"""

import pathlib
import re
import shutil
import tempfile

from sandbox import Sandbox, SyslogSink
from sfcb import MOF_DIR, NAMESPACE, PLUGIN_DIRS, SERVER_DIR, ZKL_MOFS, RealServer

PACKAGE = SERVER_DIR / "pegasus-opt.tar.xz"
# The DMTF schema is in the repository: the supplement of the small base
# schema is left out.
PEGASUS_MOFS = tuple(m for m in ZKL_MOFS if m != "CIM_Supplement.mof")
REGISTRATION = MOF_DIR / "ZKL_PegasusRegistration.mof"
INTEROP = "root/PG_InterOp"
HOME = "/opt/pegasus"
# The provider side's trace, into state/trace.<group>.<user> (for a look
# when something fails).
TRACE = ["traceLevel=4", "traceFilePath=/srv/test/trace",
         "traceComponents=CMPIProviderInterface,CMPIProvider,ProviderManager,ProviderAgent"]


def missing_reason():
    """Why this server cannot run here, or None."""
    return RealServer.missing(PACKAGE, "OpenPegasus")


class PegasusServer(RealServer):
    name = "pegasus"
    interop = INTEROP
    completes_instances = True
    daemon = "cimserver"
    ready = f"{INTEROP}:PG_ProviderModule"
    keep_stdout = True
    # the provider processes, one per module group
    agent = "cimprovagt"

    def __init__(self, workdir):
        super().__init__(workdir)
        self.mofs = {NAMESPACE: [MOF_DIR / m for m in PEGASUS_MOFS]}
        self.stderr_path = self.state / "cimserver.err"
        # an AF_UNIX path is short; a test's own directory may be too deep
        self.syslog_dir = pathlib.Path(tempfile.mkdtemp(prefix="zklpeg"))
        self.syslog = SyslogSink(self.syslog_dir / "log")
        self.syslog_lines = []
        # more of cimserver's configuration, name=value, e.g. TRACE below
        self.options = []
        self._unpack()

    def _unpack(self):
        self.unpack(PACKAGE)
        # the whole tree writable: the repository, configuration and trace
        self.box.bind_over(HOME, self.tree / "opt" / "pegasus", read_only=False)
        self.box.bind_over("/dev/log", self.syslog.path, read_only=False)
        self.box.mkdir("/var/tmp")    # the local connection's socket
        self.box.setenv("PEGASUS_HOME", HOME)
        self.box.setenv("PATH", f"{HOME}/bin:/usr/bin:/bin")

    def compile(self):
        """Compiles the class definitions and the registration into the
        repository (the server stopped); raises with the compiler's output
        when it fails."""
        stage = self.state / "mofs"
        stage.mkdir(exist_ok=True)
        order = list(self.mofs.items()) + [(INTEROP, [REGISTRATION])]
        steps = []
        for ns, files in order:
            names = []
            for f in files:
                shutil.copyfile(f, stage / f.name)
                names.append("/srv/test/mofs/" + f.name)
            steps.append(f"cimmofl -R{HOME} -Nrepository -MBIN -I/srv/test/mofs -n{ns} "
                         + " ".join(names))
        done = self.box.run(["sh", "-c", " && ".join(steps)], timeout=120)
        text = done.stdout + done.stderr
        (self.state / "mof.log").write_text(text)
        # (the warning cimmofl gives on every run holds no "error")
        if done.returncode != 0 or "error" in text.lower():
            raise RuntimeError("class definitions do not compile:\n" + text)

    def argv(self):
        dirs = ":".join([f"{HOME}/lib"] + [str(d) for d in PLUGIN_DIRS])
        return [f"{HOME}/bin/cimserver", "daemon=false", "enableHttpConnection=true",
                f"httpPort={self.port}", "enableHttpsConnection=false",
                "enableAuthentication=false", "listenAddress=127.0.0.1",
                f"providerDir={dirs}"] + self.options

    prepare = compile

    def wbemcli(self, op, target, *args, **kw):
        """As RealServer's; this server sends line breaks in strings as
        character references, which wbemcli prints undecoded."""
        out = super().wbemcli(op, target, *args, **kw)
        if isinstance(out, str):
            return out.replace("&#10;", "\n")
        out.stdout = out.stdout.replace("&#10;", "\n")
        return out

    def log(self):
        """The server's output (the provider agents write there too) and
        what it sent to syslog, one line per message."""
        lines = self.syslog.drain() if self.syslog is not None else self.syslog_lines
        return super().log() + "".join(l.rstrip("\n") + "\n" for l in lines)

    def deaths(self):
        """What the server logged of provider agents that ended unasked: to
        syslog "A failure was detected in provider module M." for each
        module of the agent."""
        return [l for l in self.log().splitlines()
                if re.search(r"failure was detected in provider module|cimprovagt .* Exiting", l)]

    def pids(self):
        """Host pids of the server and its provider agents, with their
        command lines (an agent's ends with its module group)."""
        out = {}
        for name in ("cimserver", self.agent):
            out.update(self.cmdlines(Sandbox.pids_inside(self.proc, name)))
        return out

    def provider_pids(self):
        """The agents that serve the plug-ins (module group zkl)."""
        return [p for p, cmd in self.pids().items()
                if cmd.startswith(f"{HOME}/bin/{self.agent} ") and cmd.split()[-1] == "zkl"]

    def stop(self):
        super().stop()
        if self.syslog is not None:
            self.syslog_lines = list(self.syslog.drain())
            self.syslog.close()
            shutil.rmtree(self.syslog_dir, ignore_errors=True)
            self.syslog = None
