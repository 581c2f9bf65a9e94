"""The built fan plug-in under the broker's command line, on the host
profiles: records change while the provider runs, and the next PerformWork
raises the alert and posts the fans' status to the computer system. Runs in
a sandbox with a /tmp of its own, so the heartbeat switch file can be
root-owned without touching the host's /tmp."""

import os

import pytest

from cim_harness import FAN_PLUGIN as PLUGIN, BrokerSession
from mra_profile import MraProfile
from sandbox import Sandbox

DEVICES = ("ZKL_AutoStartFan ZKL_Fan ZKL_FanModule ZKL_FanSpeedSensor ZKL_FanLocation "
           "ZKL_FanSlot ZKL_FanRedundancySet ZKL_FanCollection")
ASSOCIATIONS = ("ZKL_RealizesFan ZKL_SystemPhysicalFan ZKL_SystemFan ZKL_HostedFanRedundancySet "
                "ZKL_MemberOfFanRedundancy ZKL_HostedFanCollection ZKL_MemberOfFanCollection "
                "ZKL_FanElementLocation ZKL_FanInSlot ZKL_SystemFanSlot ZKL_AssociatedFanSensor "
                "ZKL_SystemFanSensor")


class Session(BrokerSession):
    """The fan plug-in's broker, with the readings its tests make."""

    def __init__(self, box, profile):
        # The profile lives in the sandbox's /tmp, where the test edits it.
        box.setenv("ZKL_MRA_DIR", "/tmp/mra")
        super().__init__(box, f"""plugin ZKLFan {PLUGIN}
instance ZKLFan root/vrn {DEVICES} {ASSOCIATIONS}
association ZKLFan root/vrn {ASSOCIATIONS}
indication ZKLFan root/vrn ZKL_FanIndication
standin-method root/vrn:ZKL_ComputerSystem PostStatus uint32:0
""")

    def values(self, cls, prop):
        reply = self(f"ei root/vrn:{cls}")
        assert reply["rc"] == 0, reply
        return [item["properties"][prop]["value"] for item in reply["items"]]

    def events(self):
        reply = self("indications")
        return [int(item["indication"]["properties"]["EventID"]["value"])
                for item in reply["items"]]

    def alert(self, n=0):
        return self("indications")["items"][n]["indication"]["properties"]

    def posts(self):
        reply = self("calls")
        return [(item["args"]["ClassName"]["value"], item["args"]["Status"]["value"])
                for item in reply["items"] if item["method"] == "PostStatus"]

    def work(self):
        self("clear-indications")
        reply = self("im root/vrn:ZKL_Fan PerformWork")
        assert reply["rc"] == 0, reply
        return self.events()


@pytest.fixture
def run(tmp_path):
    sessions = []

    def start(profile_name="default", heartbeat=False):
        box = Sandbox(tmp_path / "box", profile=None, preload=False)
        profile = MraProfile.copy_of(profile_name, box.tmp / "mra")
        # The tests read info lines, which reach the log only when asked for.
        (box.tmp / "ZKL.log_info").write_text("")
        if heartbeat:
            (box.tmp / "ZKL.heartbeats").write_text("")
            os.chown(box.tmp / "ZKL.heartbeats", 0, 0)
        s = Session(box, profile)
        sessions.append(s)
        return s, profile

    yield start
    for s in sessions:
        s.close()


def test_failed_fan_is_alerted_and_posted(run):
    s, profile = run()
    assert s("subscribe root/vrn:ZKL_FanIndication")["rc"] == 0
    assert s.work() == []
    assert len(s.values("ZKL_Fan", "DeviceID")) == 6

    profile.set("fan.ini", "fan 5", "FanStatus", 3)
    assert s.work() == [3]
    alert = s.alert()
    assert alert["TrapID"]["value"] == 6036
    assert alert["tvxHeFltTolFanIndex"]["value"] == 5
    assert s.values("ZKL_FanCollection", "GroupOperationalStatus") == [[3]]
    assert s.posts() == [("ZKL_FanCollection", 2), ("ZKL_FanCollection", 3)]

    # Pulled out: the fan and its associations leave the answers.
    profile.set("fan.ini", "fan 5", "FanStatus", 4)
    assert s.work() == [1]
    assert len(s.values("ZKL_Fan", "DeviceID")) == 5
    assert len(s.values("ZKL_MemberOfFanRedundancy", "Member")) == 5
    assert len(s.values("ZKL_FanSlot", "Tag")) == 6
    profile.set("fan.ini", "fan 5", "FanStatus", 1)
    assert s.work() == [2]
    assert len(s.values("ZKL_MemberOfFanRedundancy", "Member")) == 6
    assert s.values("ZKL_FanCollection", "GroupOperationalStatus") == [[2]]


def test_stand_alone_failure_fails_the_collection(run):
    s, profile = run("rack-fanfail")
    s("subscribe root/vrn:ZKL_FanIndication")
    assert s.work() == [3]
    assert s.values("ZKL_FanCollection", "GroupOperationalStatus") == [[6]]
    assert s.posts() == [("ZKL_FanCollection", 6)]


def test_redundancy_lost_and_restored(run):
    s, profile = run()
    s("subscribe root/vrn:ZKL_FanIndication")
    s.work()
    profile.set("fan.ini", "group 2", "FanRedundancyState", 3)
    assert s.work() == [6]
    assert s.values("ZKL_FanRedundancySet", "RedundancyStatus") == [2, 4]
    profile.set("fan.ini", "group 2", "FanRedundancyState", 1)
    assert s.work() == [8]


@pytest.mark.parametrize("heartbeat,subscribed,expected", [
    (True, True, [100]),
    (True, False, []),
    (False, True, []),
])
def test_heartbeat_follows_switch_file_and_subscription(run, heartbeat, subscribed, expected):
    s, _ = run(heartbeat=heartbeat)
    if subscribed:
        s("subscribe root/vrn:ZKL_FanIndication")
    assert s.work() == expected
    if expected:
        alert = s.alert()
        assert alert["IndicationOIDs"]["value"][0] == "-1"
        assert "TrapID" not in alert


@pytest.mark.parametrize("perfmon", [True, False])
def test_timing_layer_follows_the_switch_file_at_creation(run, tmp_path, perfmon):
    s, _ = run()
    box_tmp = tmp_path / "box" / "tmp"
    if perfmon:
        (box_tmp / "ZKLPerfmon").write_text("")
        os.chown(box_tmp / "ZKLPerfmon", 0, 0)
    assert s("ei root/vrn:ZKL_AutoStartFan")["rc"] == 0  # builds the stack
    if not perfmon:
        (box_tmp / "ZKLPerfmon").write_text("")  # too late: no timing layer
    assert s.work() == []
    log = (box_tmp / "broker.log").read_text()
    assert (":perfmon" in log) == perfmon
