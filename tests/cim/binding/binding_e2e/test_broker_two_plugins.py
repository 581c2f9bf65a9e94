"""Association requests without an association class, answered by the fan
and base-server plug-ins together: one reply carries what each plug-in
alone delivers."""

import collections
import json

import pytest

from cim_harness import BASE_PLUGIN, BROKER, FAN_PLUGIN, profile_box

FAN_ASSOCIATIONS = ("ZKL_RealizesFan ZKL_SystemPhysicalFan ZKL_SystemFan "
                    "ZKL_HostedFanRedundancySet ZKL_MemberOfFanRedundancy "
                    "ZKL_HostedFanCollection ZKL_MemberOfFanCollection ZKL_FanElementLocation "
                    "ZKL_FanInSlot ZKL_SystemFanSlot ZKL_AssociatedFanSensor ZKL_SystemFanSensor")
FAN = f"""plugin ZKLFan {FAN_PLUGIN}
instance ZKLFan root/vrn ZKL_AutoStartFan ZKL_Fan ZKL_FanModule ZKL_FanSpeedSensor ZKL_FanLocation ZKL_FanSlot ZKL_FanRedundancySet ZKL_FanCollection {FAN_ASSOCIATIONS}
association ZKLFan root/vrn {FAN_ASSOCIATIONS}
"""
BASE = f"""plugin ZKLBaseServer {BASE_PLUGIN}
instance ZKLBaseServer root/vrn ZKL_AutoStartBaseServer ZKL_ComputerSystem ZKL_OperatingSystem ZKL_ComputerSystemChassis ZKL_ZKLSoftwareIdentity ZKL_SystemFirmware
association ZKLBaseServer root/vrn ZKL_RunningOS ZKL_InstalledOS ZKL_ComputerSystemPackage ZKL_ZKLInstalledSoftwareIdentity ZKL_SystemElementFirmwareIdentity ZKL_SystemInstalledFirmwareIdentity
standin-instance root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID="esx" ElementName="VMware ESXi 5.5.0" LastStartTime=datetime:20131202121512.000000+000
"""
# request, a class only the fan plug-in delivers, one only the base server does
REQUESTS = [("a", "ZKL_Fan", "ZKL_OperatingSystem"),
            ("an", "ZKL_Fan", "ZKL_OperatingSystem"),
            ("r", "ZKL_SystemFan", "ZKL_RunningOS"),
            ("rn", "ZKL_SystemFan", "ZKL_RunningOS")]


@pytest.fixture
def box(tmp_path):
    return profile_box(tmp_path)


def ask(box, config, commands):
    (box.tmp / "broker.conf").write_text(config)
    argv = [BROKER, "--config", "/tmp/broker.conf", "--json", "--log", "/tmp/broker.log"]
    for c in commands:
        argv += ["-c", c]
    proc = box.run(argv)
    replies = [json.loads(l) for l in proc.stdout.splitlines() if l.strip()]
    assert len(replies) == len(commands), proc.stderr
    return replies


def classes(reply):
    return [item["path"].split(":", 1)[1].split(".", 1)[0] for item in reply["items"]]


def paths(reply):
    return collections.Counter(item["path"] for item in reply["items"])


def test_both_plugins_answer_without_an_association_class(box):
    (cs,) = ask(box, BASE, ["ein root/vrn:ZKL_ComputerSystem"])
    assert cs["rc"] == 0 and len(cs["items"]) == 1, cs
    system = cs["items"][0]["path"]
    commands = [f"{op} {system}" for op, _, _ in REQUESTS]
    both = ask(box, FAN + BASE, commands)
    fan_only = ask(box, FAN, commands)
    base_only = ask(box, BASE, commands)
    for (op, fan_class, base_class), b, f, s in zip(REQUESTS, both, fan_only, base_only):
        assert (b["rc"], b["msg"]) == (0, ""), op
        assert f["rc"] == 0 and s["rc"] == 0, op
        got = classes(b)
        assert fan_class in got and base_class in got, (op, got)
        assert paths(b) == paths(f) + paths(s), op
