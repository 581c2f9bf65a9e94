"""The test CIM broker's command line with the sample plug-ins."""

import json
import os
import subprocess

import pytest

from cim_harness import BROKER, BUILD_DIR

PLUGINS = os.path.join(BUILD_DIR, "tests/cim/binding")
SAMPLE = os.path.join(PLUGINS, "libZKLSampleProvider.so")
PEER = os.path.join(PLUGINS, "libZKLSamplePeer.so")
ENTRY_POINTS = {
    "_Generic_Create_InstanceMI",
    "_Generic_Create_AssociationMI",
    "_Generic_Create_MethodMI",
    "_Generic_Create_IndicationMI",
}
W1 = 'root/sample:Sample_Widget.CreationClassName="Sample_Widget",Name="w1"'


@pytest.fixture
def config(tmp_path):
    path = tmp_path / "broker.conf"
    path.write_text(
        f"""# the sample plug-ins and one stand-in class
plugin SampleProvider {SAMPLE}
plugin SamplePeer {PEER}
instance SampleProvider root/sample Sample_Widget
instance SamplePeer root/sample Sample_Peer
association SampleProvider root/sample Sample_WidgetPeer
indication SampleProvider root/sample Sample_Alert
standin-instance root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID="esx" ElementName="Hypervisor 5.0"
"""
    )
    return str(path)


def broker(config, *args, script=None):
    """Runs the broker with --json; returns (exit code, replies, stderr)."""
    cmd = [BROKER, "--config", config, "--json", "--log", os.devnull, *args]
    if script is not None:
        cmd += ["--script", "-"]
    proc = subprocess.run(cmd, input=script, capture_output=True, text=True, timeout=60)
    replies = [json.loads(line) for line in proc.stdout.splitlines() if line.strip()]
    return proc.returncode, replies, proc.stderr


@pytest.mark.parametrize("library", [SAMPLE, PEER])
def test_plugin_exports_only_the_entry_points(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True,
                         text=True, check=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    assert names == ENTRY_POINTS


def test_enumeration_shows_exact_type_codes(config):
    code, replies, err = broker(config, "ei", "root/sample:Sample_Widget")
    assert code == 0, err
    (reply,) = replies
    assert reply["rc"] == 0
    assert len(reply["items"]) == 2
    props = reply["items"][0]["properties"]
    expected = {"Name": 5632, "Flag": 2, "Count": 224, "Size": 160, "Level": 144, "Big": 176,
                "Small": 128, "Negative": 240, "Ratio": 12, "When": 6144, "Levels": 8336,
                "Labels": 13824, "Partner": 4352}
    assert {k: props[k]["code"] for k in expected} == expected
    assert props["Levels"]["value"] == [2, 6]
    assert props["Labels"]["value"] == ["first", "100%s done"]
    assert props["Big"]["value"] == 18446744073709551615


def test_session_of_commands(config):
    script = "\n".join([
        f"gi {W1}",
        f"a {W1}",
        f"r {W1} resultClass=Sample_WidgetPeer",
        "subscribe root/sample:Sample_Alert",
        f'im {W1} Alert Text="too hot"',
        f"im {W1} Throw Kind=status Code=uint32:6 Message=\"gone away\"",
        f"im {W1} Throw Kind=badalloc",
        f"im {W1} Throw Kind=other",
        f"im {W1} Hypervisor",
        "ein root/sample:Sample_Widget",
        "indications",
    ]) + "\n"
    code, replies, err = broker(config, script=script)
    assert code == 3, err  # some commands failed, and the broker went on
    by_command = [(r["command"].split()[0], r) for r in replies]
    assert len(by_command) == 11
    gi, assoc, refs, sub, alert, status, badalloc, other, hyper, names, inds = (r for _, r in by_command)
    assert gi["rc"] == 0 and gi["items"][0]["properties"]["Built"]["value"] == "sample"
    assert assoc["items"][0]["properties"]["Built"]["value"] == "peer"
    assert refs["items"][0]["properties"]["Dependent"]["code"] == 4352
    assert sub["rc"] == 0 and alert["rc"] == 0
    assert (status["rc"], status["msg"]) == (6, "gone away")
    assert (badalloc["rc"], badalloc["msg"]) == (1, "out of memory")
    assert (other["rc"], other["msg"]) == (1, "unknown exception")
    assert hyper["rc"] == 0
    assert {"out": "ElementName", "data": {"type": "string", "code": 5632,
                                           "value": "Hypervisor 5.0"}} in hyper["items"]
    assert len(names["items"]) == 2
    (ind,) = inds["items"]
    assert ind["namespace"] == "root/sample"
    assert ind["indication"]["properties"]["Message"]["value"] == "too hot"
    assert ind["indication"]["properties"]["Severity"]["code"] == 144


def test_injected_upcall_failure_reaches_the_caller(config):
    code, replies, err = broker(
        config,
        "-e", 'fail root/cimv2 VMware_HypervisorSoftwareIdentity enumInstances 1 "no hypervisor"',
        "im", W1, "Hypervisor")
    assert code == 3, err
    assert (replies[0]["rc"], replies[0]["msg"]) == (1, "no hypervisor")


def test_standin_method_records_its_calls(config):
    code, replies, err = broker(
        config,
        "-e", "standin-method root/vrn:ZKL_ComputerSystem PostStatus uint32:0",
        "-c", "im root/vrn:ZKL_ComputerSystem PostStatus ClassName=ZKL_FanCollection Status=uint16:3",
        "-c", "calls")
    assert code == 0, err
    ret, calls = replies
    assert ret["items"] == [{"return": "", "data": {"type": "uint32", "code": 160, "value": 0}}]
    (call,) = calls["items"]
    assert call["method"] == "PostStatus" and call["target"] == "stand-in"
    assert call["args"]["Status"] == {"type": "uint16", "code": 144, "value": 3}


def test_bad_configuration_is_refused(tmp_path):
    bad = tmp_path / "bad.conf"
    bad.write_text("plugin Nothing /nonexistent/libNothing.so\n")
    code, replies, err = broker(str(bad), "ein", "root/x:Y")
    assert code == 2
    assert "cannot load /nonexistent/libNothing.so" in err
    assert replies == []
