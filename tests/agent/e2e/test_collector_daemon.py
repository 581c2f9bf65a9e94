"""The collector inside the daemon: forked at start-up, its first jobs run
before the health recorder's start-up goes on, and a dead collector child
never holds the start-up up."""

import os
import pathlib
import signal

from agent_harness import COLD_START, wait_until
from sandbox import Sandbox

SWINV = ["enum_instances CIM_SoftwareIdentity root/cimv2"]
USAGE = ["esxtop -c /opt/qz/qz-oxu/qz-esxtoprc -b -n 1", "ps -C", "ps"]
# the "bb" request: module listing first, then the process listing and the packages
STATIC_FIRST, STATIC_LAST = "esxcfg-module -l", "esxcli software vib list"


def static_request(cmds):
    """The commands of the "bb" request, from its first to its last."""
    return cmds[cmds.index(STATIC_FIRST):cmds.index(STATIC_LAST) + 1]


def commands(h):
    log = h.varlog_path("simcmd.log")
    return log.read_text().splitlines() if log.exists() else []


def collector_pid(h):
    """The collector child: the qzHelper whose parent is the daemon (-f)."""
    pids = Sandbox.pids_inside(h.daemon, "qzHelper")
    for pid in pids:
        ppid = int(pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
        if ppid in pids:
            return pid
    return None


def test_startup_waits_for_the_first_usage_sample_and_the_static_data(harness):
    h = harness
    h.start()
    assert h.wait_syslog(" --- done with initialize...", timeout=90)
    # software inventory, usage sample, then the health recorder's "bb" request
    cmds = commands(h)
    assert cmds[:4] == SWINV + USAGE
    static = static_request(cmds)
    assert static[0] == STATIC_FIRST and "ps -C" in static
    assert collector_pid(h)
    assert not h.tmp_path("qzbb.done").exists()  # removed at the end of the start-up
    assert not h.tmp_path("bb").exists() and not h.tmp_path("qzoxu.done").exists()
    # the copy of the package list stays; the list itself the software records consumed
    vibs = pathlib.Path(__file__).resolve().parents[3] / "sim/hosts/default/outputs/esxcli_software_vib_list.txt"
    assert h.tmp_path("qz-vibList.txt").read_text() == vibs.read_text()
    assert not h.tmp_path("qz-bbSW.txt").exists()
    h.wait_trap(COLD_START, count=2)
    assert h.stop_daemon() == 0


def test_leftover_protocol_files_are_removed_at_start(harness):
    h = harness
    h.start_peers()
    h.start_sim()
    box_tmp = h.dir / "box" / "tmp"
    box_tmp.mkdir(parents=True)
    for name in ("qzoxu.done", "qzbb.done", "tvxnic", "tvxhofsys", "bbusage", "bb"):
        (box_tmp / name).write_text("")
    h.start_daemon()
    assert h.wait_syslog(" --- done with initialize...", timeout=90)
    # no old request was served: the first commands are the periodic jobs and "bb"
    cmds = commands(h)
    assert cmds[:4] == SWINV + USAGE
    assert STATIC_FIRST in cmds and "esxcfg-vmknic -l" not in cmds[:cmds.index(STATIC_FIRST)]
    for name in ("tvxnic", "tvxhofsys", "bbusage"):
        assert not h.tmp_path(name).exists(), name
    assert h.stop_daemon() == 0


def test_dead_collector_child_does_not_hold_up_the_startup(harness_factory, tmp_path):
    outputs = tmp_path / "outputs"
    outputs.mkdir()
    (outputs / "esxtop.any.txt").write_text("")
    (outputs / "esxtop.any.sleep").write_text("60\n")  # the first sample never ends in time
    h = harness_factory(extra_binds=[("/sim-outputs", outputs)], env={"SIM_OUTPUTS": "/sim-outputs"})
    h.start()
    assert wait_until(lambda: USAGE[0] in commands(h), 20)
    pid = collector_pid(h)
    assert pid
    os.kill(pid, signal.SIGKILL)
    assert h.wait_syslog("collector child has ended", timeout=10)
    assert h.wait_syslog(" --- done with initialize...", timeout=20)
    assert STATIC_LAST not in commands(h) and STATIC_FIRST not in commands(h)
    assert not h.tmp_path("bb").exists()
    gone = [l for l in h.syslog_lines() if "collector child has ended" in l]
    assert len(gone) == 1, gone
    h.wait_trap(COLD_START, count=2)
    assert h.stop_daemon() == 0
