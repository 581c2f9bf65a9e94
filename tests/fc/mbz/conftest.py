"""Fixtures of the libmbz scenarios: libmbz.so in the sandbox, answered by
the adapter model of the preload library."""

import pytest
from sandbox import Sandbox

from mbzcommon import CLIENT, DRIVER_LINE, SCENARIOS, parse_log


@pytest.fixture
def run(tmp_path):
    """run(client arguments, ...) -> (the client's result, the driver's log)."""
    def runner(args, devices=DRIVER_LINE, scenario="two_boards.scn", prefix="", suffix=""):
        work = tmp_path / "box"
        work.mkdir(exist_ok=True)
        (work / "devices").write_text(devices)
        scn = work / "scenario.scn"
        scn.write_text(prefix + (SCENARIOS / scenario).read_text() + suffix)
        log = work / "tmp" / "fcsim.log"
        box = Sandbox(work, profile=None)
        box.bind_over("/proc/devices", work / "devices")
        box.bind_over("/scenario.scn", scn)
        box.setenv("FCSIM_SCENARIO", "/scenario.scn")
        box.setenv("FCSIM_LOG", "/tmp/fcsim.log")
        res = box.run([CLIENT] + args)
        return res, parse_log(log)
    return runner
