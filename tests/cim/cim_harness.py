"""What the CIM end-to-end tests share: the source and build trees, the
test broker and the plug-ins in the build tree, and one broker session fed
one command at a time. tests/cim/conftest.py puts this folder on the path."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

SOURCE_DIR = pathlib.Path(os.environ["ZKL_SOURCE_DIR"])
BUILD_DIR = pathlib.Path(os.environ["ZKL_BUILD_DIR"])
# The sandbox and the simulated CIM server (sim/), the host profiles'
# editor (platform/mra).
for _dir in (SOURCE_DIR / "platform" / "mra", SOURCE_DIR / "sim" / "harness"):
    if str(_dir) not in sys.path:
        sys.path.insert(0, str(_dir))

from sandbox import Sandbox  # noqa: E402

BROKER = BUILD_DIR / "sim" / "broker" / "cimbroker"
PROVIDERS = BUILD_DIR / "cim" / "providers"
FAN_PLUGIN = PROVIDERS / "fan" / "libZKLFanProvider.so"
BASE_PLUGIN = PROVIDERS / "baseserver" / "libZKLBaseServerProvider.so"

# One line of the broker's log: date, time, level, [source] text.
LOG_LINE = re.compile(r"^\S+ \S+ (INFO|WARN|ERROR) \[([^\]]*)\] (.*)$", re.S)


def profile_box(tmp_path, profile="default"):
    """A sandbox with a private copy of a host profile's CIM records in its
    /tmp (/tmp/mra), the data libraries' call log beside it."""
    box = Sandbox(tmp_path, profile=None, preload=False)
    shutil.copytree(SOURCE_DIR / "sim" / "hosts" / profile / "cim", box.tmp / "mra")
    box.env["ZKL_MRA_DIR"] = "/tmp/mra"
    box.env["ZKL_MRA_CALL_LOG"] = "/tmp/mra-calls.log"
    return box


def log_info(box):
    """Asks the plug-ins in `box` for their info lines, which reach the log
    only when asked for; returns the box."""
    (box.tmp / "ZKL.log_info").write_text("")
    return box


def broker_command(config, log):
    """The broker's command line: one script from stdin, JSON replies."""
    return [str(BROKER), "--config", str(config), "--json", "--log", str(log), "--script", "-"]


class BrokerSession:
    """One broker process in a sandbox, its configuration and log in the
    sandbox's /tmp: every call writes one command line and reads its one
    reply. A subclass that starts the broker elsewhere sets proc and
    log_file itself."""

    def __init__(self, box, config):
        (box.tmp / "broker.conf").write_text(config)
        self.log_file = box.tmp / "broker.log"
        self.proc = box.popen(broker_command("/tmp/broker.conf", "/tmp/broker.log"),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def __call__(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())

    def ok(self, command):
        reply = self(command)
        assert reply["rc"] == 0, reply
        return reply

    def close(self, codes=(0, 3)):
        """Ends the script; the exit code must be one of `codes` (None: any)."""
        self.proc.stdin.close()
        rc = self.proc.wait(timeout=60)
        if codes is not None:
            assert rc in codes

    def log(self):
        """(level, source, text) of every log line written so far."""
        lines = []
        for line in self.log_file.read_text().split("\n"):
            m = LOG_LINE.match(line)
            if m:
                lines.append(m.groups())
        return lines
