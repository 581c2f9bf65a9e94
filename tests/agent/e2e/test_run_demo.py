"""The README's run command: its help, what it prints first, and how it names
the daemon's requests on the management-processor channel."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

SRC = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3]))
sys.path.insert(0, str(SRC / "sim" / "demo"))

import run_demo  # noqa: E402


def test_help_and_bad_arguments_answer_before_installing_or_building(tmp_path):
    # A copy of the command whose setup and build steps only leave a mark.
    scripts = tmp_path / "tree" / "scripts"
    scripts.mkdir(parents=True)
    for name in ("run", "outside_tmp.sh"):
        shutil.copy(SRC / "scripts" / name, scripts / name)
    for name in ("setup", "build"):
        (scripts / name).write_text(f"#!/bin/sh\ntouch {tmp_path}/{name}-ran\n")
        (scripts / name).chmod(0o755)
    shutil.copytree(SRC / "sim" / "demo", tmp_path / "tree" / "sim" / "demo")
    for flag in ("--help", "-h"):
        done = subprocess.run(["bash", str(scripts / "run"), flag], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, ZKL_OUTSIDE_TMP="1"))
        assert done.returncode == 0, done.stderr
        assert done.stdout.startswith("usage: scripts/run")
        assert "--trace" in done.stdout and "ZKL_PROFILE" in done.stdout
    # an argument it does not know is refused just as early
    done = subprocess.run(["bash", str(scripts / "run"), "--bogus"], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, ZKL_OUTSIDE_TMP="1"))
    assert done.returncode == 2 and "unknown argument --bogus" in done.stderr
    assert not list(tmp_path.glob("*-ran"))


def bb(kind, dev=8, **fields):
    return dict(dict(event="bb_request", dev=dev, kind=kind, rcode=0), **fields)


def agentx(event, name, dev=23):
    return dict(event=event, dev=dev, cmd=0x94 if event == "from_host" else 0x8094, svc=0, agentx=name,
                session_id=1, seq=0)


CODE_UPLOAD = bb("describe", scope="code", records=[{"code": 1, "desc": "OS Boot"},
                                                   {"code": 6, "desc": "Service"}])


@pytest.mark.parametrize("frames,lines", [
    # the presence probe: one request, one answer
    ([dict(event="from_host", dev=0, cmd=0x2, svc=0), dict(event="to_host", dev=0, cmd=0x8002, svc=0)],
     ["presence probe: status request, status answer"]),
    # AgentX PDUs by type, repeats counted, each side apart
    ([agentx("from_host", "Open")] + [agentx("from_host", "Register")] * 3
     + [agentx("to_host", "Response")] * 4,
     ["AgentX session on device 23: daemon -> MP Open, Register x3", "    MP -> daemon Response x4"]),
    # recorder requests by what they ask, each kind counted where it first
    # came; records by the code selected for their feeder and the text
    # uploaded for that code
    ([bb("allocate", rcode=32), bb("register"), CODE_UPLOAD, CODE_UPLOAD,
      bb("detail", handle=1, modify_mask=2, code=1), bb("log", handle=1),
      bb("detail", handle=1, modify_mask=2, code=6), bb("log", handle=1), bb("log", handle=1),
      bb("detail", handle=1, modify_mask=2, code=9), bb("log", handle=1, rcode=5)],
     ['health recorder on device 8: class allocation (class 32), registration, descriptor upload x2, '
      'code selection x3, record "OS Boot" (code 1), record "Service" (code 6) x2, record (code 9) refused (5)']),
    # the recorder's own frames are not listed again as channel frames
    ([dict(event="from_host", dev=8, cmd=0, svc=0x11, seq=1), bb("register")],
     ["health recorder on device 8: registration"]),
])
def test_channel_summary_names_requests_and_folds_repeats(frames, lines):
    assert run_demo.channel_summary(frames) == lines


def test_run_leads_with_the_summary_and_keeps_frames_behind_the_trace_flag():
    out = subprocess.run([sys.executable, str(SRC / "sim" / "demo" / "run_demo.py")],
                         capture_output=True, text=True, timeout=600)
    assert out.returncode == 0, out.stdout + out.stderr
    text = out.stdout
    sections = [l[3:] for l in text.splitlines() if l.startswith("== ")]
    assert sections[0] == "summary"
    summary = text.split("\n== ", 2)[1]
    for topic in ("start-up: ", "what a manager sees: ", "CIM classes that answer: ",
                  "Fibre Channel adapters found: 2 "):
        assert "\n   " + topic in summary, summary
    assert "1.3.6.1.4.1.232.18" in summary and "ZKL_Fan " in summary and "Quorex-M1-1" in summary
    # the details: the daemon's lines, its requests by name, the traps, the shutdown
    assert "qz-oxu-snmp: Opened QZ uKR /vmfs/devices/char/vmkdriver/qzukr-d0ccb23" in text
    assert "daemon -> MP HELLO, Open, Register x" in text
    assert 'record "OS Boot" (code 1)' in text
    assert "OID: .1.3.6.1.6.3.1.1.5.1" in text      # coldStart at snmptrapd
    assert "daemon -> MP  AgentX Close" in text and "daemon -> MP  GOODBYE" in text
    assert "qzHelper exit status 0" in text
    # no frame-by-frame log without --trace
    assert " cmd 0x" not in text
    assert len(text.splitlines()) < 400


def test_trace_flag_lists_every_frame():
    out = subprocess.run([sys.executable, str(SRC / "sim" / "demo" / "run_demo.py"), "--trace"],
                         capture_output=True, text=True, timeout=600)
    assert out.returncode == 0, out.stdout + out.stderr
    trace = out.stdout.split("\n== every frame on the management-processor channel\n", 1)[1]
    lines = trace.split("\n== ", 1)[0].splitlines()
    assert any("daemon -> MP  cmd 0x0094" in l and "AgentX Register" in l for l in lines)
    assert any(" recorder log" in l for l in lines)
    assert any(" recorder describe" in l for l in lines)
