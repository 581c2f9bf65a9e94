"""A stop or the daemon's death while the collector runs a slow command: a
SIGTERM during the start-up is honoured within seconds, not when the
command ends (nor when the processor's answer to HELLO would be given up),
and after a SIGTERM or a SIGKILL nothing is left behind, not
the collector, its shell or the command, also for a command that never
ends. The sandbox's process namespace outlives the daemon by a few seconds,
so that anything left would be seen."""
import shutil
import signal
import subprocess
import time

import pytest

from agent_harness import LINGER_SECONDS, wait_until
from sandbox import PROFILES_DIR

SLOW_INSIDE = "/run/slowcmds"
STOP_WITHIN = 10   # the collector's 2 s to end its job, the recorder's last record
ESXTOP = "esxtop_-c__opt_qz_qz-oxu_qz-esxtoprc_-b_-n_1"
VMWARE = "vmware_-v"
DF = "df"
FSYS_TABLE = "1.3.6.1.4.1.232.11.2.4.1"


def slow_outputs(tmp_path, stem, seconds):
    """An output directory that makes one recorded command of the default
    profile take `seconds` before it answers."""
    d = tmp_path / "slow"
    d.mkdir()
    shutil.copy(PROFILES_DIR / "default" / "outputs" / f"{stem}.txt", d / f"{stem}.txt")
    (d / f"{stem}.sleep").write_text(f"{seconds}\n")
    return d


def start_with_slow(harness_factory, tmp_path, stem, seconds):
    d = slow_outputs(tmp_path, stem, seconds)
    h = harness_factory(extra_binds=[(SLOW_INSIDE, str(d))], env={"SIM_OUTPUTS": SLOW_INSIDE})
    h.start_peers()
    h.start_sim()
    h.start_daemon(linger=True)
    if stem == DF:
        # the file systems are read when a manager asks for their table
        assert h.wait_syslog(" --- done with initialize...", timeout=60), h.stderr()
        walk = subprocess.Popen(["snmpwalk", "-v2c", "-c", "public", "-t", "5", "-r", "0",
                                 f"udp:127.0.0.1:{h.snmp_port}", FSYS_TABLE],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        h.walk = walk
    word = stem.split("_")[0]
    log = lambda: h.read(h.varlog_path("simcmd.log")).splitlines()  # noqa: E731
    assert wait_until(lambda: any(l.split()[0] == word for l in log()), 60), log()
    time.sleep(1)   # the command is running now, and whoever waits for it waits
    return h


def stop_in_time(h, slack):
    """SIGTERM to the daemon: it exits 0 within STOP_WITHIN seconds (beyond
    the harness's linger) and leaves no process behind."""
    sent = time.time()
    assert h.signal_daemon(signal.SIGTERM)
    assert h.daemon.wait(STOP_WITHIN + LINGER_SECONDS + slack) == 0
    took = time.time() - sent - LINGER_SECONDS
    assert took <= STOP_WITHIN, f"the stop took {took:.1f} s"
    print(f"stopped in {took:.1f} s")
    assert h.lingering() == [] and h.lingering_names() == [], h.stdout()


@pytest.mark.parametrize("stem", [ESXTOP, VMWARE], ids=["first-usage-sample", "os-information-request"])
def test_stop_during_a_slow_start_up_command(harness_factory, tmp_path, stem):
    h = start_with_slow(harness_factory, tmp_path, stem, 90)
    stop_in_time(h, 10)
    assert h.wait_syslog("qzHelper has shutdown.")


@pytest.mark.parametrize("stem,seconds", [(ESXTOP, 90), (DF, 60), (ESXTOP, 1000000)],
                         ids=["esxtop", "df", "never-ending"])
def test_killed_daemon_leaves_nothing_during_a_slow_command(harness_factory, tmp_path, stem, seconds):
    h = start_with_slow(harness_factory, tmp_path, stem, seconds)
    assert h.signal_daemon(signal.SIGKILL)
    h.daemon.wait(LINGER_SECONDS + 30)
    if getattr(h, "walk", None):
        h.walk.kill()
        h.walk.wait()
    assert h.lingering() == [] and h.lingering_names() == [], h.stdout()


def test_stop_while_the_processor_leaves_hello_unanswered(harness):
    h = harness
    h.start_peers()
    h.start_sim()
    h.ctl("hello", mode="none", count=1)
    h.start_daemon(linger=True)
    assert h.wait_frames(1, timeout=60, event="from_host", cmd=0x93, op=1), h.stderr()
    time.sleep(1)   # the session's opening waits for the answer now
    stop_in_time(h, 30)
