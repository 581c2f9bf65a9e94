#!/usr/bin/env python3
"""The README's run command: the simulated host with one host profile.

Brings up snmptrapd, snmpd (AgentX master), the management-processor
simulator and qzHelper in its sandbox, then runs the per-group demos in this
order when they exist:

    sim/demo/demo_agent.py   what a manager sees of the daemon (snmpwalks)
    sim/demo/demo_cim.py     the CIM classes through the test broker
    sim/demo/demo_fc.py      the Fibre Channel adapters through the SNIA library

Each such module defines run(demo), where demo is the Demo object below:
demo.agent is the running AgentHarness, demo.section/demo.say add detail
lines, demo.summary(topic, line) adds a line to the summary printed first,
and demo.trace tells whether everything is wanted. At the end everything is
shut down cleanly. Exit status 0 when all went well.
"""
import argparse
import importlib.util
import os
import pathlib
import sys
import time
import traceback

HERE = pathlib.Path(__file__).resolve().parent
HARNESS = HERE.parent / "harness"

DEMO_MODULES = ("demo_agent", "demo_cim", "demo_fc")
SUMMARY_TOPICS = ("start-up", "what a manager sees", "CIM classes that answer", "Fibre Channel adapters found")

HELP = """\
usage: scripts/run [--trace] [-h]

Brings up the simulated host (snmpd as AgentX master, snmptrapd, the
management-processor simulator) and runs qzHelper on it, asks it what a
manager would, shows the CIM classes of the plug-ins through the test broker
and the Fibre Channel adapters through the SNIA common HBA API library, then
shuts everything down. Installs the Debian packages and builds build/ first
when needed.

It prints a summary first (how long the start took, the objects per subtree
a manager sees, the CIM classes that answer, the FC adapters found), then the
details: the daemon's own lines, the requests it made of the management
processor with repeats counted, the notifications received, a sample of each
subtree and what each demo shows.

options:
  --trace     also list every frame on the management-processor channel (one
              line each, as the simulator logged it) and every object of each
              subtree instead of a sample
  -h, --help  show this text and exit (installs and builds nothing)

environment:
  ZKL_PROFILE  host profile under sim/hosts (default: default); see README.md
  ZKL_KEEP     keep the simulated host's directory (logs, frame log) after the run
"""

# AgentX PDU types as the simulator names them, in the order a session uses them.
AGENTX_ORDER = ("Open", "Register", "Notify", "Ping", "Close", "Response")
RECORDER_REQUESTS = {"allocate": "class allocation", "register": "registration",
                     "unregister": "unregistration", "describe": "descriptor upload",
                     "detail": "code selection"}


def folded(counts):
    """'a, b x3' from an ordered list of (name, count)."""
    return ", ".join(name if n == 1 else f"{name} x{n}" for name, n in counts)


def _bump(counts, key):
    for item in counts:
        if item[0] == key:
            item[1] += 1
            return
    counts.append([key, 1])


def channel_summary(frames):
    """Lines naming the daemon's requests on the channel by what they ask,
    repeats folded into counts: the presence probe, the AgentX session per
    device, the health recorder per device (records by their code and the
    text the daemon uploaded for that code)."""
    probe = []
    agentx = {}       # dev -> {"daemon": [[name, n]], "mp": [[name, n]]}
    recorder = {}     # dev -> [[name, n]]
    code_names = {}   # code -> descriptor text
    handle_code = {}  # feeder handle -> selected code
    for r in frames:
        ev, dev = r.get("event"), r.get("dev")
        if ev in ("from_host", "to_host") and r.get("svc") != 0x11:
            side = "daemon" if ev == "from_host" else "mp"
            cmd = r.get("cmd")
            if cmd in (0x2, 0x8002):
                _bump(probe, "status request" if cmd == 0x2 else "status answer")
            elif cmd in (0x93, 0x8093):
                name = {1: "HELLO", 2: "GOODBYE"}.get(r.get("op"), "HELLO/GOODBYE answer")
                _bump(agentx.setdefault(dev, {"daemon": [], "mp": []})[side], name)
            elif r.get("agentx"):
                _bump(agentx.setdefault(dev, {"daemon": [], "mp": []})[side], r["agentx"])
        elif ev == "bb_request":
            kind = r.get("kind", "?")
            if kind == "describe":
                for rec in r.get("records", []):
                    if r.get("scope") == "code" and rec.get("desc"):
                        code_names.setdefault(rec.get("code"), rec["desc"])
            if kind == "detail" and r.get("modify_mask", 0) & 2:
                handle_code[r.get("handle")] = r.get("code")
            if kind.startswith("log"):
                code = handle_code.get(r.get("handle"))
                name = f"record (code {code})" if code is not None else "record (no code selected)"
            else:
                name = RECORDER_REQUESTS.get(kind, kind)
            if kind == "allocate":
                name += f" (class {r.get('rcode')})"  # the answer carries the class number
            elif r.get("rcode"):
                name += f" refused ({r['rcode']})"
            _bump(recorder.setdefault(dev, []), name)
    lines = []
    if probe:
        lines.append("presence probe: " + folded(probe))
    for dev in sorted(agentx):
        sides = agentx[dev]
        lines.append(f"AgentX session on device {dev}: daemon -> MP {folded(sides['daemon'])}")
        if sides["mp"]:
            lines.append(f"    MP -> daemon {folded(sides['mp'])}")
    for dev in sorted(recorder):
        named = []
        for name, n in recorder[dev]:
            if name.startswith("record (code "):
                code = int(name.split()[2].rstrip(")"))
                if code in code_names:
                    name = f'record "{code_names[code]}" (code {code})'
            named.append((name, n))
        lines.append(f"health recorder on device {dev}: " + folded(named))
    return lines


def frame_line(r):
    """One line per frame, for --trace."""
    if r["event"] == "bb_request":
        detail = " ".join(f"{k}={r[k]}" for k in ("handle", "code", "size", "rcode") if k in r)
        return f"dev {r.get('dev', '?'):>2}  recorder {r.get('kind', '?'):<10} seq {r.get('seq', '?'):>5}  {detail}"
    arrow = "daemon -> MP" if r["event"] == "from_host" else "MP -> daemon"
    what = {0x2: "status request", 0x8002: "status answer"}.get(r.get("cmd"), "")
    if r.get("cmd") in (0x93, 0x8093):
        what = {1: "HELLO", 2: "GOODBYE"}.get(r.get("op"), "HELLO/GOODBYE answer")
    if r.get("agentx"):
        what = f"AgentX {r['agentx']} (session {r['session_id']})"
    return f"dev {r['dev']:>2}  {arrow}  cmd 0x{r['cmd']:04x} seq {r['seq']:>5}  {what}"


class Demo:
    def __init__(self, agent, trace=False):
        self.agent = agent
        self.trace = trace
        self.failures = []
        self.summaries = {}
        self.details = []

    def section(self, title):
        self.details.append(f"\n== {title}")

    def say(self, text=""):
        self.details.append(f"   {text}" if text else "")

    def summary(self, topic, line):
        self.summaries.setdefault(topic, []).append(line)

    def print_summary(self):
        print("\n== summary", flush=True)
        for topic in list(SUMMARY_TOPICS) + [t for t in self.summaries if t not in SUMMARY_TOPICS]:
            lines = self.summaries.get(topic)
            if not lines:
                continue
            print(f"   {topic}: {lines[0]}")
            for line in lines[1:]:
                print(f"      {line}")
        if self.failures:
            print(f"   failed: {', '.join(self.failures)} (details below)")

    def print_details(self):
        for line in self.details:
            print(line)
        self.details = []
        sys.stdout.flush()


def show_startup(demo, started, session_at, cold_at):
    h = demo.agent
    if cold_at is not None:
        demo.summary("start-up", f"{cold_at - started:.1f} s from the daemon's start to its coldStart "
                                 f"(AgentX session open after {session_at - started:.1f} s)")
        demo.summary("start-up", "the simulated clock skips the wait for the collector's second usage "
                                 "sample, up to a minute on a real host")
    demo.section("qzHelper start-up: its syslog and its own lines")
    for line in h.syslog_lines():
        demo.say("syslog: " + line.split(": ", 1)[-1].rstrip())
    for line in h.stderr().splitlines():
        demo.say("daemon: " + line)

    demo.section("what the daemon asked of the management processor (repeats counted)")
    for line in channel_summary(h.frames()):
        demo.say(line)

    demo.section("notifications received by snmptrapd (through snmpd)")
    for trap in h.traps():
        demo.say("  ".join(f"{k} = {v}" for k, v in trap.items()))


def first_time(frames, **match):
    for r in frames:
        if all(r.get(k) == v for k, v in match.items()):
            return r.get("t")
    return None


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
        for line in traceback.format_exc().splitlines():
            demo.say(line)


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="scripts/run", add_help=False)
    parser.add_argument("--trace", action="store_true")
    parser.add_argument("-h", "--help", action="store_true")
    args, unknown = parser.parse_known_args(argv)
    if unknown:
        print(f"scripts/run: unknown argument {' '.join(unknown)}\n", file=sys.stderr)
        print(HELP, file=sys.stderr, end="")
        sys.exit(2)
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    if args.help:
        print(HELP, end="")
        return 0
    # the harness only now: the help needs neither a build nor the harness
    sys.path.insert(0, str(HARNESS))
    from agent_harness import COLD_START, QZHELPER, AgentHarness
    if not QZHELPER.exists():
        print(f"{QZHELPER} is missing: run scripts/build first", file=sys.stderr)
        return 2
    profile = os.environ.get("ZKL_PROFILE", "default")
    with AgentHarness(profile=profile) as h:
        demo = Demo(h, trace=args.trace)
        print(f"simulated host in {h.dir} (profile {profile})", flush=True)
        h.start_peers()
        h.start_sim()
        started = time.time()
        h.start_daemon(["-f"])
        h.wait_session()
        h.wait_trap(COLD_START, count=2)  # snmpd's own, then the daemon's
        frames = h.frames()
        session_at = first_time(frames, event="to_host", agentx="Response") or time.time()
        cold_at = first_time(frames, event="from_host", agentx="Notify")
        show_startup(demo, started, session_at, cold_at)
        for name in DEMO_MODULES:
            run_module(demo, name)
        demo.print_summary()
        demo.print_details()
        if args.trace:
            demo.section("every frame on the management-processor channel")
            for r in h.frames():
                if r["event"] in ("from_host", "to_host") and r.get("svc") != 0x11 or r["event"] == "bb_request":
                    demo.say(frame_line(r))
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
        demo.print_details()
    if status != 0 or demo.failures:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
