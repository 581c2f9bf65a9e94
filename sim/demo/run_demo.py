#!/usr/bin/env python3
"""The README's run command: the simulated host with the default profile.

Brings up snmptrapd, snmpd (AgentX master), the management-processor
simulator and qzHelper in its sandbox, shows what arrived (the probe, the
channel device, the AgentX session, the coldStart notification), then runs
the optional per-group demos in this order when they exist:

    sim/demo/demo_agent.py   what a manager sees of the daemon (snmpwalks)
    sim/demo/demo_cim.py     the CIM classes through the test broker
    sim/demo/demo_fc.py      the Fibre Channel adapters through the SNIA library

Each such module defines run(demo), where demo is the Demo object below
(demo.agent is the running AgentHarness; demo.section/demo.say print). At
the end everything is shut down cleanly. Exit status 0 when all went well.
"""
import importlib.util
import os
import pathlib
import sys
import traceback

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "harness"))

from agent_harness import COLD_START, QZHELPER, AgentHarness  # noqa: E402
from sandbox import BUILD_DIR, SOURCE_DIR  # noqa: E402

DEMO_MODULES = ("demo_agent", "demo_cim", "demo_fc")


class Demo:
    def __init__(self, agent):
        self.agent = agent
        self.source_dir = SOURCE_DIR
        self.build_dir = BUILD_DIR
        self.failures = []

    @staticmethod
    def section(title):
        print(f"\n== {title}", flush=True)

    @staticmethod
    def say(text=""):
        print(f"   {text}" if text else "", flush=True)


def show_startup(demo):
    h = demo.agent
    demo.section("qzHelper start-up on the simulated host (profile default)")
    for line in h.syslog_lines():
        demo.say("syslog: " + line.split(": ", 1)[-1].rstrip())
    for line in h.stderr().splitlines():
        demo.say("daemon: " + line)

    demo.section("the AgentX session (frames seen by the management-processor simulator)")
    for r in h.frames():
        if r["event"] not in ("from_host", "to_host"):
            continue
        arrow = "daemon -> MP" if r["event"] == "from_host" else "MP -> daemon"
        what = {0x2: "status request", 0x8002: "status answer"}.get(r["cmd"])
        if r["cmd"] in (0x93, 0x8093):
            what = {1: "HELLO", 2: "GOODBYE"}.get(r.get("op"), "HELLO/GOODBYE answer")
        if r.get("agentx"):
            what = f"AgentX {r['agentx']} (session {r['session_id']})"
        demo.say(f"dev {r['dev']:2}  {arrow}  cmd 0x{r['cmd']:04x} seq {r['seq']:5}  {what}")

    demo.section("notifications received by snmptrapd (through snmpd)")
    for trap in h.traps():
        demo.say("  ".join(f"{k} = {v}" for k, v in trap.items()))


def run_module(demo, name):
    path = HERE / f"{name}.py"
    if not path.exists():
        return
    spec = importlib.util.spec_from_file_location(name, path)
    mod = importlib.util.module_from_spec(spec)
    try:
        spec.loader.exec_module(mod)
        mod.run(demo)
    except Exception:
        demo.failures.append(name)
        demo.section(f"{name} failed")
        traceback.print_exc()


def main():
    if not QZHELPER.exists():
        print(f"{QZHELPER} is missing: run scripts/build first", file=sys.stderr)
        return 2
    with AgentHarness(profile=os.environ.get("ZKL_PROFILE", "default")) as h:
        demo = Demo(h)
        print(f"simulated host in {h.dir}", flush=True)
        h.start(["-f"])
        h.wait_session()
        h.wait_trap(COLD_START, count=2)  # snmpd's own, then the daemon's
        show_startup(demo)
        for name in DEMO_MODULES:
            run_module(demo, name)
        demo.section("shutdown")
        status = h.stop_daemon()
        closing = [r for r in h.frames("from_host") if r.get("agentx") == "Close" or
                   (r["cmd"] == 0x93 and r.get("op") == 2)]
        for r in closing:
            demo.say("daemon -> MP  " + (f"AgentX {r['agentx']}" if r.get("agentx") else "GOODBYE"))
        line = h.wait_syslog("has shutdown", timeout=5)
        if line:
            demo.say("syslog: " + line.split(": ", 1)[-1].rstrip())
        demo.say(f"qzHelper exit status {status}")
    if status != 0 or demo.failures:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
