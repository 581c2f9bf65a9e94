"""End-to-end harness for the agent daemon qzHelper.

Brings up, per test, the real peers and the simulated host:

- snmptrapd on a free loopback UDP port (its own config and persistent dir),
- snmpd as AgentX master (its own config, a Unix AgentX socket, a free
  loopback UDP port, trap2sink to that snmptrapd),
- the management-processor simulator (sim/mp/mpsim.py) serving the channel
  devices and relaying AgentX to snmpd,
- qzHelper in its sandbox (sim/harness/sandbox.py) with a host profile, a private
  /tmp and /var/log and a /dev/log socket whose lines tests read (read as
  they come, so that the daemon never waits in syslog()); in the sanitizer
  tree the runtime's reports go to files, not to the daemon's stderr.

Typical use (see tests/agent/e2e/conftest.py for the fixture):

    with AgentHarness(profile="default") as h:
        h.start()                                  # peers, simulator, daemon -f
        h.wait_session()                           # AgentX Open answered
        h.wait_trap(COLD_START)
        rows = h.snmpwalk("1.3.6.1.4.1.232.18")    # [(oid, type, value), ...]
        assert h.stop_daemon() == 0

Every piece can be started on its own (start_peers, start_sim,
start_daemon) for scenarios that need another order or no snmpd at all.
"""

import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from sandbox import BUILD_DIR, SANITIZE, Sandbox, SyslogSink, free_port  # noqa: E402

COLD_START = "1.3.6.1.6.3.1.1.5.1"
SNMP_TRAP_OID = "1.3.6.1.6.3.1.1.4.1.0"
AGENTX_NAMES = {"Open": 1, "Close": 2, "Register": 3, "Notify": 12, "Ping": 13, "Response": 18}

# snmpd's own MIB-2 interface, IP and route modules stay out of the way of the
# tables the subagent registers.
SNMPD_EXCLUDED_MODULES = ("ifTable,ifXTable,interfaces,ip,ipAddressTable,ipv4InterfaceTable,"
                          "ipv6InterfaceTable,ipSystemStatsTable,ipIfStatsTable,ipCidrRouteTable,"
                          "inetCidrRouteTable,ipDefaultRouterTable,ipv6ScopeZoneIndexTable,"
                          "ipAddressPrefixTable,route,var_route,at,icmp,tcp,udp,tcpTable,udpTable,"
                          "ip_mib,if_mib")

QZHELPER = BUILD_DIR / "agent" / "qzHelper"
CLOCK_LIB = BUILD_DIR / "tests" / "agent" / "libqzclock.so"
CLOCK_INSIDE = "/run/qzclock"   # the movable clock's offset file in the sandbox
MPSIM = HERE.parent / "mp" / "mpsim.py"
PYTHON = "/usr/bin/python3"
MP_DIR_INSIDE = "/run/mpsim"   # where the device sockets appear in the sandbox


# Runs the daemon without -f and waits while a process called qzHelper lives
# (shell builtins only: tools that see the sanitizer runtime preloaded may hang).
DAEMON_WATCH = """"$@"; rc=$?
alive() {
  for f in /proc/[0-9]*/comm; do
    c=; read -r c < "$f" 2>/dev/null
    [ "$c" = qzHelper ] && return 0
  done
  return 1
}
sleep 0.5
while alive; do sleep 0.2; done
exit $rc"""


# Runs the daemon, then keeps the sandbox (and its process namespace) for
# 3 s more and reports the qzHelper processes still alive in it, and the
# names of all processes but this shell and the sandbox's init.
LINGER_SECONDS = 3
DAEMON_LINGER = """"$@"; rc=$?
sleep %d
left=
others=
for f in /proc/[0-9]*/comm; do
  c=; read -r c < "$f" 2>/dev/null
  p=${f#/proc/}; p=${p%%/comm}
  [ "$c" = qzHelper ] && left="$left $p"
  [ "$p" = $$ ] || [ "$c" = bwrap ] || [ -z "$c" ] || others="$others $c"
done
echo "left:$left"
echo "others:$others"
exit $rc""" % LINGER_SECONDS


def wait_until(pred, timeout, step=0.05):
    """pred() until truthy or timeout; returns the last value."""
    deadline = time.time() + timeout
    while True:
        value = pred()
        if value or time.time() >= deadline:
            return value
        time.sleep(step)


def parse_snmp_lines(text):
    """'-On' output lines '.1.3.6... = TYPE: value' -> [(oid, type, value)]."""
    rows = []
    for line in text.splitlines():
        if " = " not in line:
            continue
        oid, rest = line.split(" = ", 1)
        oid = oid.strip().lstrip(".")
        if ": " in rest:
            typ, value = rest.split(": ", 1)
        else:
            typ, value = rest, ""
        if value.startswith('"') and value.endswith('"') and len(value) >= 2:
            value = value[1:-1]
        rows.append((oid, typ.strip(), value))
    return rows


class AgentHarness:
    def __init__(self, profile="default", workdir=None, offer="0-23", hold="",
                 hw_revision=4, application=4, snmpd_excluded=SNMPD_EXCLUDED_MODULES,
                 extra_binds=(), env=None, read_timeout_ms=None, skip_startup_minute=True,
                 frame_log=True, movable_clock=True, snmpd_agentx_timeout=5):
        """profile: host profile under sim/hosts; extra_binds: (sandbox path,
        host path[, read_only]) tuples bound over fixed paths; env: extra
        variables for the daemon.

        Clock shortcuts (the real-clock scenario, test_slow_real_clock.py,
        judges the daemon's timing without any of them):
        - movable_clock: the sandbox's time() runs offset by the seconds in
          self.clock_file; skips nothing by itself, advance_clock moves it.
        - skip_startup_minute: the simulator moves that clock on by 60 s at
          the first health-recorder request; skips the minute until the
          collector's next usage sample and the next usage records.

        snmpd_agentx_timeout: the master's agentXTimeout in seconds; None
        leaves snmpd's default (1 s, 5 retries) in force.

        frame_log=False runs the simulator without its frame log (frames()
        is then empty; pdu_counters() counts the relayed PDUs instead): for
        benchmarks, where writing the log would be most of the relay's cost."""
        # Socket paths must stay short (108 bytes), so the work dir lives in /tmp.
        self.dir = pathlib.Path(workdir) if workdir else pathlib.Path(tempfile.mkdtemp(prefix="qzh", dir="/tmp"))
        self.own_dir = workdir is None
        self.dir.mkdir(parents=True, exist_ok=True)
        self.profile = profile
        self.offer, self.hold = offer, hold
        self.hw_revision, self.application = hw_revision, application
        self.snmpd_excluded = snmpd_excluded
        self.extra_binds = list(extra_binds)
        self.extra_env = dict(env or {})
        self.read_timeout_ms = read_timeout_ms
        self.movable_clock = movable_clock
        self.skip_startup_minute = skip_startup_minute and movable_clock
        self.snmpd_agentx_timeout = snmpd_agentx_timeout
        self.clock_file = self.dir / "clock"
        self.clock_file.write_text("0\n")
        self.mpdir = self.dir / "mp"
        self.agentx_sock = self.dir / "agentx.sock"
        self.frame_log = self.dir / "frames.jsonl" if frame_log else None
        self.trap_log = self.dir / "traps.log"
        self.snmpd_log = self.dir / "snmpd.log"
        self.daemon_out = self.dir / "daemon.out"
        self.daemon_err = self.dir / "daemon.err"
        self.snmp_port = None
        self.trap_port = None
        self.snmpd = self.snmptrapd = self.sim = self.daemon = None
        self.box = None
        self.syslog = None

    # ---- lifetime -------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def start(self, args=("-f",), snmpd=True):
        """Peers (unless snmpd=False), simulator, then the daemon."""
        if snmpd:
            self.start_peers()
        self.start_sim()
        return self.start_daemon(args)

    def close(self):
        if self.daemon is not None and self.daemon.poll() is None:
            Sandbox.signal_inside(self.daemon, "qzHelper", signal.SIGKILL)
            self.daemon.kill()
            self.daemon.wait(10)
        for proc in (self.sim, self.snmpd, self.snmptrapd):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(10)
        if self.syslog:
            self.syslog.close()
        if self.box is not None:
            # shown with a failing test's output (the work dir goes now)
            for name, text in self.box.sanitizer_reports().items():
                print(f"sanitizer report {name}:\n{text}")
        if self.own_dir and not os.environ.get("ZKL_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)

    # ---- snmpd and snmptrapd --------------------------------------------

    def start_peers(self):
        self.start_snmptrapd()
        self.start_snmpd()

    def start_snmptrapd(self):
        self.trap_port = free_port()
        conf = self.dir / "snmptrapd.conf"
        conf.write_text("disableAuthorization yes\n")
        pdir = self.dir / "snmptrapd.persist"
        pdir.mkdir(exist_ok=True)
        env = dict(os.environ, SNMP_PERSISTENT_DIR=str(pdir), MIBS="")
        self.snmptrapd = subprocess.Popen(
            ["snmptrapd", "-f", "-C", "-c", str(conf), "-On", "-Lf", str(self.trap_log),
             "-F", "TRAP %v\n", "-p", str(self.dir / "snmptrapd.pid"),
             f"udp:127.0.0.1:{self.trap_port}"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_until(lambda: self.trap_log.exists() and "NET-SNMP version" in self.trap_log.read_text(), 10):
            raise RuntimeError("snmptrapd did not start")

    def start_snmpd(self):
        self.snmp_port = free_port()
        conf = self.dir / "snmpd.conf"
        conf.write_text(
            f"agentaddress udp:127.0.0.1:{self.snmp_port}\n"
            "master agentx\n"
            f"agentXSocket {self.agentx_sock}\n"
            "agentXPerms 0777 0777\n"
            + (f"agentXTimeout {self.snmpd_agentx_timeout}\n" if self.snmpd_agentx_timeout else "")
            + "rocommunity public 127.0.0.1\n"
            + (f"trap2sink 127.0.0.1:{self.trap_port} public\n" if self.trap_port else ""))
        pdir = self.dir / "snmpd.persist"
        pdir.mkdir(exist_ok=True)
        env = dict(os.environ, SNMP_PERSISTENT_DIR=str(pdir), MIBS="")
        argv = ["snmpd", "-f", "-C", "-c", str(conf), "-Lf", str(self.snmpd_log),
                "-p", str(self.dir / "snmpd.pid")]
        if self.snmpd_excluded:
            argv += ["-I", "-" + self.snmpd_excluded]
        self.snmpd = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_until(lambda: self.agentx_sock.exists(), 10):
            raise RuntimeError("snmpd did not open its AgentX socket: " + self.read(self.snmpd_log))
        # snmpd sends a coldStart of its own; wait for it so that later ones are the daemon's
        if self.trap_port:
            self.wait_trap(COLD_START, count=1, timeout=10)

    # ---- simulator --------------------------------------------------------

    def start_sim(self, extra_args=()):
        self.mpdir.mkdir(exist_ok=True)
        argv = [PYTHON, str(MPSIM), "--dir", str(self.mpdir), "--offer", self.offer,
                "--hold", self.hold, "--hw-revision", str(self.hw_revision),
                "--application", str(self.application)]
        if self.frame_log:
            argv += ["--log", str(self.frame_log)]
        if self.snmpd is not None:
            argv += ["--agentx", str(self.agentx_sock)]
        argv += list(extra_args)
        self.sim = subprocess.Popen(argv, stdin=subprocess.DEVNULL,
                                    stdout=open(self.dir / "mpsim.out", "w"), stderr=subprocess.STDOUT)
        if not wait_until(lambda: (self.mpdir / "ready").exists() or self.sim.poll() is not None, 10) \
                or self.sim.poll() is not None:
            raise RuntimeError("simulator did not start: " + self.read(self.dir / "mpsim.out"))

    def ctl(self, cmd, **args):
        """One control command to the simulator; returns its answer."""
        req = dict(args, cmd=cmd)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(str(self.mpdir / "control"))
            s.sendall((json.dumps(req) + "\n").encode())
            buf = b""
            while not buf.endswith(b"\n"):
                chunk = s.recv(65536)
                if not chunk:
                    break
                buf += chunk
        reply = json.loads(buf)
        if not reply.get("ok"):
            raise RuntimeError(f"simulator refused {req}: {reply}")
        return reply

    def pdu_counters(self):
        """AgentX PDUs the simulator relayed: {"to_host": {"GetNext": n, ...},
        "from_host": {...}, "session_id": id of the last Open answered}."""
        return self.ctl("counters")

    def frames(self, event=None, **match):
        """Frame log records, optionally filtered by event and field values
        (agentx="Ping", cmd=0x93, op=2, ...)."""
        out = []
        if not self.frame_log or not self.frame_log.exists():
            return out
        for line in self.frame_log.read_text().splitlines():
            try:
                rec = json.loads(line)
            except ValueError:
                continue
            if event is not None and rec.get("event") != event:
                continue
            if all(rec.get(k) == v for k, v in match.items()):
                out.append(rec)
        return out

    def wait_frames(self, count=1, timeout=30, event=None, **match):
        """Waits until at least count matching frame records exist; returns them."""
        found = wait_until(lambda: len(self.frames(event, **match)) >= count and self.frames(event, **match), timeout)
        return found or []

    # ---- the daemon -------------------------------------------------------

    def sandbox(self):
        box = Sandbox(self.dir / "box", profile=self.profile)
        box.mkdir("/var/lib/snmp")
        box.mkdir(MP_DIR_INSIDE)
        box.bind_over(MP_DIR_INSIDE, self.mpdir, read_only=False)
        box.setenv("SIM_MP_DIR", MP_DIR_INSIDE)
        box.setenv("MIBS", "")
        if self.read_timeout_ms is not None:
            box.setenv("SIM_MP_READ_TIMEOUT_MS", self.read_timeout_ms)
        for bind in self.extra_binds:
            inside, host = bind[0], bind[1]
            read_only = bind[2] if len(bind) > 2 else True
            box.bind_over(inside, host, read_only=read_only)
        if self.movable_clock and CLOCK_LIB.exists():
            box.bind_over(CLOCK_INSIDE, self.clock_file)
            box.setenv("QZ_CLOCK_FILE", CLOCK_INSIDE)
            box.setenv("LD_PRELOAD", ":".join(filter(None, [box.environment().get("LD_PRELOAD"), str(CLOCK_LIB)])))
        for k, v in self.extra_env.items():
            box.setenv(k, v)
        return box

    def advance_clock(self, seconds):
        """Moves the sandbox's clock on by seconds (shortcut: skips the wait
        for what runs on time(), the collector's periodic jobs and the
        daemon's 60 s and 30 s timers)."""
        offset = int(self.clock_file.read_text().split()[0]) + int(seconds)
        with open(self.clock_file, "r+") as f:   # in place: the file is bound into the sandbox
            f.write(f"{offset}\n")
            f.truncate()
        return offset

    def start_daemon(self, args=("-f",), daemonize=False, linger=False):
        """Starts qzHelper in the sandbox. With daemonize=True the daemon is
        started without -f: a shell inside waits while it runs, so that the
        sandbox lives on after the daemon's parent has exited. With
        linger=True the sandbox outlives the daemon by LINGER_SECONDS, and
        lingering() then tells which qzHelper processes were still there."""
        self.box = self.sandbox()
        if self.skip_startup_minute and self.sim is not None and self.sim.poll() is None:
            self.ctl("bb_clock", path=str(self.clock_file), advance=60)
        if self.syslog:
            self.syslog.close()
        self.syslog = SyslogSink(self.box.devlog)
        argv = [str(QZHELPER)] + [str(a) for a in args]
        if daemonize:
            argv = ["/bin/sh", "-c", DAEMON_WATCH, "sh"] + argv
        elif linger:
            argv = ["/bin/sh", "-c", DAEMON_LINGER, "sh"] + argv
        self.daemon = self.box.popen(argv, stdout=open(self.daemon_out, "w"), stderr=open(self.daemon_err, "w"))
        return self.daemon

    def run_daemon(self, args=("-f",), timeout=60):
        """Runs the daemon to its end; returns its exit status."""
        self.start_daemon(args)
        return self.daemon.wait(timeout)

    @staticmethod
    def _session_leader(pid):
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            return False
        return int(fields[3]) == pid

    def _qzhelper_pids(self):
        return sorted(Sandbox.pids_inside(self.daemon, "qzHelper")) if self.daemon else []

    def collector_pids(self):
        """The collector child runs in a session of its own (setsid); the
        daemon never leads one (-f, or the double fork of daemonizing)."""
        return [p for p in self._qzhelper_pids() if self._session_leader(p)]

    def daemon_pid(self):
        pids = [p for p in self._qzhelper_pids() if not self._session_leader(p)]
        return pids[0] if pids else None

    def signal_daemon(self, sig=signal.SIGTERM):
        pid = self.daemon_pid()
        if pid:
            os.kill(pid, sig)
        return pid

    def stop_daemon(self, sig=signal.SIGTERM, timeout=60):
        """Signals the daemon itself inside the sandbox and returns the exit
        status. The collector child ends only on its own signal: once the
        daemon is gone it gets one too, so that the sandbox can end."""
        if self.daemon.poll() is None:
            pid = self.signal_daemon(sig)
            if pid:
                wait_until(lambda: not pathlib.Path(f"/proc/{pid}").exists()
                           or self.daemon.poll() is not None, timeout)
            for c in self.collector_pids():
                os.kill(c, signal.SIGTERM)
        return self.daemon.wait(timeout)

    def lingering(self):
        """Pids (inside) of the qzHelper processes left LINGER_SECONDS after
        the daemon ended; None before the sandbox has reported."""
        lines = [l for l in self.stdout().splitlines() if l.startswith("left:")]
        return lines[-1][5:].split() if lines else None

    def lingering_names(self):
        """Names of every process (qzHelper, a shell, a command ...) left
        LINGER_SECONDS after the daemon ended; None before the report."""
        lines = [l for l in self.stdout().splitlines() if l.startswith("others:")]
        return lines[-1][7:].split() if lines else None

    def stderr(self):
        return self.read(self.daemon_err)

    def stdout(self):
        return self.read(self.daemon_out)

    def syslog_lines(self):
        return list(self.syslog.drain()) if self.syslog else []

    def wait_syslog(self, text, timeout=10):
        return self.syslog.wait_for(text, timeout)

    def wait_stderr(self, text, timeout=10):
        return wait_until(lambda: text in self.stderr(), timeout)

    def wait_session(self, timeout=60):
        """Waits until the master answered an AgentX Open; returns the session id."""
        def opened():
            if not self.frame_log:
                return self.pdu_counters()["session_id"]
            opens = self.frames("from_host", agentx="Open")
            if not opens:
                return None
            resp = [r for r in self.frames("to_host", agentx="Response")
                    if r["t"] >= opens[-1]["t"] and r.get("error") == 0]
            return resp[0]["session_id"] if resp else None
        sid = wait_until(opened, timeout)
        if not sid:
            raise AssertionError("no AgentX session opened; daemon stderr:\n" + self.stderr())
        return sid

    def tmp_path(self, name):
        """Host path of a file in the sandbox's /tmp."""
        return self.box.tmp / name.lstrip("/").removeprefix("tmp/")

    def varlog_path(self, name):
        return self.box.varlog / name

    # ---- the manager side ---------------------------------------------------

    def _snmp(self, tool, oids, extra=()):
        out = subprocess.run([tool, "-v2c", "-c", "public", "-On", "-Oe", "-t", "5", "-r", "1",
                              *extra, f"udp:127.0.0.1:{self.snmp_port}", *oids],
                             capture_output=True, text=True, timeout=120, env=dict(os.environ, MIBS=""))
        return parse_snmp_lines(out.stdout)

    def snmpget(self, *oids):
        return self._snmp("snmpget", oids)

    def snmpwalk(self, oid):
        return self._snmp("snmpwalk", [oid])

    def snmpbulkwalk(self, oid):
        return self._snmp("snmpbulkwalk", [oid])

    def traps(self):
        """Notifications received: one dict {oid: value} per trap (varbinds by numeric OID)."""
        out = []
        for line in self.read(self.trap_log).splitlines():
            if not line.startswith("TRAP "):
                continue
            binds = {}
            for part in line[5:].split("\t"):
                part = part.strip()
                if " = " in part:
                    k, v = part.split(" = ", 1)
                    binds[k.strip().lstrip(".")] = v.strip()
            out.append(binds)
        return out

    def traps_of(self, trap_oid):
        return [t for t in self.traps() if t.get(SNMP_TRAP_OID, "").lstrip(".").endswith(trap_oid)
                or t.get(SNMP_TRAP_OID, "").endswith("." + trap_oid)]

    def wait_trap(self, trap_oid, count=1, timeout=30):
        found = wait_until(lambda: len(self.traps_of(trap_oid)) >= count and self.traps_of(trap_oid), timeout)
        if not found:
            raise AssertionError(f"fewer than {count} traps {trap_oid}; got {self.traps()}")
        return found

    @staticmethod
    def read(path):
        try:
            return pathlib.Path(path).read_text(errors="replace")
        except OSError:
            return ""
