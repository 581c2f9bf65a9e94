"""The simulated SAS controllers attach from outside: in the sandbox the
preload library answers the control devices and the /proc/mpt listing, and
the agent's SAS library enumerates them (sas_probe) exactly as the daemon's
start-up will. The request log shows what the library sent."""
import os
import pathlib
import sys

SRC = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3]))
sys.path.insert(0, str(SRC / "sim" / "harness"))

from sandbox import BUILD_DIR, Sandbox  # noqa: E402

PROBE = BUILD_DIR / "tests" / "agent" / "sas_probe"

BOTH_GENERATIONS = """\
procmpt ioc2 ioc10 version summary
controller gen=1 ioc=2
board 0x3229103C
serial FIRST2
controller gen=1 ioc=10
board 0x322B103C
serial FIRST10
controller gen=2 ioc=0
board 0x3020103C
pci bus=0x05 dev=0 fn=0
serial SECOND0
"""


def probe(tmp_path, scenario=None, profile="default", hosts=None):
    box = Sandbox(tmp_path, profile=profile)
    if scenario is not None:
        (box.tmp / "sas.scn").write_text(scenario)
        box.setenv("SASSIM_SCENARIO", "/tmp/sas.scn")
    box.setenv("SASSIM_LOG", "/tmp/sas.log")
    argv = [PROBE] + (["--hosts", str(hosts)] if hosts is not None else [])
    r = box.run(argv)
    assert r.returncode == 0, r.stderr
    lines = [ln.split("\t") for ln in r.stdout.splitlines()]
    log_file = box.tmp / "sas.log"
    log = [dict(w.split("=", 1) for w in ln.split()) for ln in log_file.read_text().splitlines()] \
        if log_file.exists() else []
    return lines, log


def test_default_profile_controller_in_its_pci_slot(tmp_path):
    lines, log = probe(tmp_path)
    # one SAS function in the PCI snapshot, the second-generation driver's IOC 0 in slot 2
    assert lines == [["hosts", "1"], ["hba", "0", "0", "2", "0x3020103C", "500605B00A1B2C30"],
                     ["end", "0"], ["again", "none"]]
    assert [(e["dev"], e["code"], e["ioc"], e["length"], e["timeout"], e["direction"]) for e in log] == [
        ("/dev/mpt2ctl", "0xCC770002", "0", "180", "60", "0"),  # the open's proof
        ("/dev/mpt2ctl", "0xCC770002", "0", "180", "60", "0"),  # the probe's own request
    ]


def test_both_generations_in_byte_order(tmp_path):
    lines, log = probe(tmp_path, BOTH_GENERATIONS, hosts=3)
    assert lines[1:] == [["hba", "0", "10", "0", "0x322B103C", "FIRST10"],
                         ["hba", "1", "2", "0", "0x3229103C", "FIRST2"],
                         ["hba", "2", "0", "2", "0x3020103C", "SECOND0"],
                         ["end", "0"], ["again", "none"]]
    opens = [(e["dev"], e["ioc"]) for e in log[0::2]]
    assert opens == [("/dev/mptctl_sas", "10"), ("/dev/mptctl_sas", "2"), ("/dev/mpt2ctl", "0")]


def test_no_controller_and_a_garbage_controller(tmp_path):
    lines, log = probe(tmp_path / "none", "", hosts=2)
    assert lines[1:] == [["end", "-1"], ["again", "none"]] and log == []
    lines, log = probe(tmp_path / "garbage", "controller gen=2 ioc=0\ngarbage seed=3\n", hosts=1)
    assert lines[1][:3] == ["hba", "0", "0"] and lines[2:] == [["end", "0"], ["again", "none"]]
    assert all(e["rc"] == "0" for e in log)
