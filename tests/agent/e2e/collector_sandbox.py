"""The collector in its sandbox, for the collector scenarios.

Runs the collector driver (tests/agent/collector_driver.cpp) inside the
simulated host: the driver starts the collector child as the daemon's
start-up does and makes the requests it is sent; the test watches the
sandbox's /tmp, the fake commands' log and the system log from outside."""

import os
import pathlib
import select
import signal
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[2] / "sim" / "harness"))

from sandbox import BUILD_DIR, Sandbox, SyslogSink  # noqa: E402

DRIVER = BUILD_DIR / "tests" / "agent" / "collector_driver"


def wait_until(predicate, timeout, step=0.1):
    deadline = time.time() + timeout
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Collector:
    def __init__(self, workdir, profile="default"):
        self.box = Sandbox(workdir, profile=profile)
        self.tmp = self.box.tmp
        self.cmdlog = self.box.varlog / "simcmd.log"
        self.outputs = pathlib.Path(workdir) / "outputs"
        self.outputs.mkdir(exist_ok=True)
        self.box.bind_over("/sim-outputs", self.outputs)
        self.box.setenv("SIM_OUTPUTS", "/sim-outputs")
        self.syslog = SyslogSink(self.box.devlog)
        self.proc = None
        self._buf = b""

    # -- driver --------------------------------------------------------
    def launch(self):
        self.proc = self.box.popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        return self

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def answer(self, timeout):
        """Next "DRIVER ..." line, or None when none came in time."""
        deadline = time.time() + timeout
        while True:
            while b"\n" in self._buf:
                line, self._buf = self._buf.split(b"\n", 1)
                text = line.decode(errors="replace")
                if text.startswith("DRIVER "):
                    return text[len("DRIVER "):]
            left = deadline - time.time()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                return None
            self._buf += chunk

    def call(self, line, timeout=30):
        self.send(line)
        return self.answer(timeout)

    def start(self):
        self.launch()
        started = self.call("start")
        assert started and started.startswith("started"), started
        return started

    def child_pid(self):
        """Host pid of the collector child: the driver process whose parent
        is the driver itself."""
        pids = Sandbox.pids_inside(self.proc, DRIVER.name)
        for pid in pids:
            stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
            ppid = int(stat.rsplit(")", 1)[1].split()[1])
            if ppid in pids:
                return pid
        return None

    def close(self):
        if self.proc and self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(timeout=10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        self.syslog.close()

    # -- observations ---------------------------------------------------
    def commands(self):
        if not self.cmdlog.exists():
            return []
        return self.cmdlog.read_text().splitlines()

    def file(self, name):
        return self.tmp / name

    def read(self, name):
        return (self.tmp / name).read_bytes().decode(errors="replace")

    def exists(self, name):
        return os.path.lexists(self.tmp / name)

    def usage_sampled(self):
        return self.exists("qzbb.done")

    def consume_usage(self):
        """What the health recorder's usage pass does with a sample."""
        (self.tmp / "qz-bbUsg.txt").unlink()
        (self.tmp / "qzbb.done").unlink()

    def kill_child(self, sig=signal.SIGKILL):
        pid = self.child_pid()
        assert pid, "no collector child"
        os.kill(pid, sig)
        return pid
