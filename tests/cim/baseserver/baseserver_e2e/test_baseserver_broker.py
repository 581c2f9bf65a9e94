"""The base-server plug-in through the broker's command line, in a sandbox
with a /tmp of its own and a private copy of the default host profile: the
autostart record is served without starting the provider, and statuses
posted to ZKL_ComputerSystem (here by the broker's client, standing in for
the fan plug-in's worker pass) roll up into its OperationalStatus."""

import json
import subprocess

import pytest

from cim_harness import (BASE_PLUGIN as PLUGIN, BROKER, FAN_PLUGIN, BrokerSession, log_info,
                         profile_box)

CS = "root/vrn:ZKL_ComputerSystem"
SENTENCE = ("One or more of the subsystems that make up this computer system have an "
            "Operational status value of ")

CONFIG = f"""plugin ZKLBaseServer {PLUGIN}
instance ZKLBaseServer root/vrn ZKL_AutoStartBaseServer ZKL_ComputerSystem ZKL_OperatingSystem ZKL_ComputerSystemChassis ZKL_ZKLSoftwareIdentity ZKL_SystemFirmware
association ZKLBaseServer root/vrn ZKL_RunningOS ZKL_InstalledOS ZKL_ComputerSystemPackage ZKL_ZKLInstalledSoftwareIdentity ZKL_SystemElementFirmwareIdentity ZKL_SystemInstalledFirmwareIdentity
indication ZKLBaseServer root/vrn ZKL_BaseServerIndication
standin-instance root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID="alt" ElementName="VMware ESXi 5.5.0 Alt Boot Bank" LastStartTime=datetime:20200101000000.000000+000
standin-instance root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID="esx" ElementName="VMware ESXi 6.0.0" LastStartTime=datetime:20240101120000.000000+000
"""


def session(box, extra=""):
    return BrokerSession(box, CONFIG + extra)


@pytest.fixture
def box(tmp_path):
    return log_info(profile_box(tmp_path))


# The roll-up rule written out on its own: each posted value falls into a
# class (anything outside 1-18 counts as 0); the worst class met wins,
# starting from OK, in the order 1 < 0 < 2 < 10 < 3 < 6 < 7; then 7 is
# reported as 6 and 10 as 3.
CLASS_OF = {0: 0, 12: 0, 1: 1, 8: 1, 9: 1, 15: 1, 18: 1, 2: 2, 17: 2, 3: 3, 4: 3,
            5: 6, 6: 6, 14: 6, 16: 6, 7: 7, 13: 7, 10: 10, 11: 10}
RANK = [1, 0, 2, 10, 3, 6, 7]


def rolled_up(values):
    worst = 2
    for v in values:
        c = CLASS_OF[v if 1 <= v <= 18 else 0]
        if RANK.index(c) > RANK.index(worst):
            worst = c
    return {7: 6, 10: 3}.get(worst, worst)


def props(reply, index=0):
    return {k: v["value"] for k, v in reply["items"][index]["properties"].items()}


def test_autostart_record_without_starting_the_provider(box):
    s = session(box)
    record = s("ei root/vrn:ZKL_AutoStartBaseServer")
    assert record["rc"] == 0 and len(record["items"]) == 1
    p = props(record)
    assert (p["ProviderName"], p["WorkerMethodNameSpace"], p["WorkerPollInterval"],
            p["WorkerPollIntervalStagger"]) == ("ZKLBaseServer", "root/vrn", 30, 0)
    log = s.log()
    assert not any(t == "_cmpiManagedInstanceFactory" for _, _, t in log)
    calls = box.tmp / "mra-calls.log"
    assert not calls.exists() or "mpMRAFactory" not in calls.read_text()
    # The first other request starts the provider: the host name goes to the
    # management processor and the model is built with the hypervisor's
    # caption.
    os_reply = s("ei root/vrn:ZKL_OperatingSystem")
    assert props(os_reply)["Caption"] == "VMware ESXi 6.0.0"
    s.close()
    assert "mpMRAFactory" in calls.read_text()
    texts = [t for _, _, t in s.log()]
    assert texts.count("_cmpiManagedInstanceFactory") == 1
    assert any(t.startswith("ZKL Providers Version:03.01.10") for t in texts)


@pytest.mark.parametrize("posts,status,names,health,summary", [
    ([], [2], ["ZKL_ComputerSystem"], 0, "OK"),
    ([("ZKL_FanCollection", 3)], [3, 3], ["ZKL_ComputerSystem", "ZKL_FanCollection"], 10,
     "Degraded"),
    ([("ZKL_FanCollection", 7), ("ZKL_FanCollection", 2)], [2, 2],
     ["ZKL_ComputerSystem", "ZKL_FanCollection"], 5, "OK"),
    ([("ZKL_PowerCollection", 10), ("ZKL_FanCollection", 7)], [6, 7, 10],
     ["ZKL_ComputerSystem", "ZKL_FanCollection", "ZKL_PowerCollection"], 20, "Error"),
])
def test_posted_statuses_roll_up(box, posts, status, names, health, summary):
    s = session(box)
    for cls, value in posts:
        reply = s(f"im {CS} PostStatus ClassName={cls} Status=uint16:{value}")
        assert reply["rc"] == 0 and reply["items"][0]["data"]["value"] == 0
    for reply in (s(f"ei {CS}"), s(f'gi {CS}.CreationClassName="ZKL_ComputerSystem",'
                                    f'Name="{host(box)}"')):
        assert reply["rc"] == 0
        p = props(reply)
        assert p["OperationalStatus"] == status
        assert p["OperationalStatusClassNames"] == names
        assert p["HealthState"] == health and p["Status"] == summary
        first = p["StatusDescriptions"][0]
        assert first == (summary if summary == "OK" else SENTENCE + summary)
    # Reached through an association the system carries no roll-up.
    os_path = s("ein root/vrn:ZKL_OperatingSystem")["items"][0]["path"]
    far = s(f"a {os_path} assocClass=ZKL_RunningOS")
    assert "OperationalStatus" not in props(far)
    s.close()


def test_post_status_argument_errors(box):
    s = session(box)
    missing = s(f"im {CS} PostStatus ClassName=ZKL_FanCollection")
    assert (missing["rc"], missing["msg"]) == (4, "Status")
    typed = s(f"im {CS} PostStatus ClassName=ZKL_FanCollection Status=uint32:3")
    assert (typed["rc"], typed["msg"]) == (4, "Status")
    unknown = s(f"im {CS} Reboot")
    assert unknown["rc"] == 17
    assert props(s(f"ei {CS}"))["OperationalStatus"] == [2]
    s.close()
    assert any(lvl == "ERROR" and t.startswith("Error fetching Status arg: ")
               for lvl, _, t in s.log())


FAN_CONFIG = f"""plugin ZKLFan {FAN_PLUGIN}
instance ZKLFan root/vrn ZKL_AutoStartFan ZKL_Fan ZKL_FanModule ZKL_FanSpeedSensor ZKL_FanLocation ZKL_FanSlot ZKL_FanRedundancySet ZKL_FanCollection
association ZKLFan root/vrn ZKL_MemberOfFanCollection ZKL_HostedFanCollection
indication ZKLFan root/vrn ZKL_FanIndication
"""


@pytest.mark.skipif(not FAN_PLUGIN.exists(), reason="the fan plug-in is not built")
@pytest.mark.parametrize("profile", ["default", "rack-fanfail"])
def test_fan_worker_pass_rolls_up_into_the_computer_system(tmp_path, profile):
    box = log_info(profile_box(tmp_path, profile))
    s = session(box, FAN_CONFIG)
    assert s("im root/vrn:ZKL_Fan PerformWork")["rc"] == 0
    group = props(s("ei root/vrn:ZKL_FanCollection"))["GroupOperationalStatus"][0]
    p = props(s(f"ei {CS}"))
    assert p["OperationalStatusClassNames"] == ["ZKL_ComputerSystem", "ZKL_FanCollection"]
    assert p["OperationalStatus"] == [rolled_up([group]), group]
    if profile == "rack-fanfail":
        assert p["OperationalStatus"][0] != 2
    # The fan collection's host is the very system the base server serves.
    cs_path = s(f"ein {CS}")["items"][0]["path"]
    hosted = s(f"an {cs_path} assocClass=ZKL_HostedFanCollection")
    assert [i["path"] for i in hosted["items"]] == \
        [i["path"] for i in s("ein root/vrn:ZKL_FanCollection")["items"]]
    s.close()
    texts = [t for _, src, t in s.log() if src == "ZKLBaseServer"]
    assert f"Received status update from ZKL_FanCollection -> {group}" in texts


def test_alerts_reach_the_subscriber(box):
    s = session(box)
    assert s("subscribe root/vrn:ZKL_BaseServerIndication")["rc"] == 0
    queued = s(f"im {CS} SendTestIndication EventID=uint32:102")
    assert queued["items"][0]["data"]["value"] == 0
    again = s(f"im {CS} SendTestIndication TestIndicationID=uint32:101")
    assert again["items"][0]["data"]["value"] == 3
    assert s(f"im {CS} PerformWork")["rc"] == 0
    alerts = [a["indication"] for a in s("indications")["items"]]
    summaries = [a["properties"]["Summary"]["value"] for a in alerts]
    assert len(summaries) == 2
    assert summaries[0].startswith("WBEM Providers started indication Id:")
    assert summaries[1].startswith("Test Event Id: ")
    assert alerts[1]["properties"]["PerceivedSeverity"]["value"] == 3
    s.close()


def test_plug_in_accepts_only_its_own_name(box):
    (box.tmp / "other.conf").write_text(
        f"plugin ZKLFan {PLUGIN}\ninstance ZKLFan root/vrn ZKL_ComputerSystem\n")
    done = box.run([BROKER, "--config", "/tmp/other.conf", "--json", "--log", "/tmp/other.log",
                    "-c", f"ei {CS}"])
    reply = json.loads(done.stdout.splitlines()[0])
    assert reply["rc"] != 0 and reply["items"] == []
    assert "cxtor()" not in (box.tmp / "other.log").read_text()


def test_plug_in_exports_only_the_entry_points():
    out = subprocess.run(["nm", "-D", "--defined-only", str(PLUGIN)], capture_output=True,
                         text=True, check=True).stdout
    names = sorted(l.split()[-1] for l in out.splitlines() if l.split()[1:2] != ["A"])
    assert names == ["_Generic_Create_AssociationMI", "_Generic_Create_IndicationMI",
                     "_Generic_Create_InstanceMI", "_Generic_Create_MethodMI"]


def host(box):
    return box.run(["uname", "-n"]).stdout.strip()


@pytest.mark.skipif(not FAN_PLUGIN.exists(), reason="the fan plug-in is not built")
@pytest.mark.parametrize("first", ["ZKL_FanIndication", "ZKL_BaseServerIndication"])
def test_each_plug_in_delivers_its_alerts_as_itself(tmp_path, first):
    """Both plug-ins in one process, both subscriptions active, whichever
    provider is created first: every alert comes through the broker handed
    to the plug-in that raised it, so a server that matches subscriptions
    per provider passes on both plug-ins' alerts."""
    box = log_info(profile_box(tmp_path, "rack-fanfail"))
    s = session(box, FAN_CONFIG)
    second = ({"ZKL_FanIndication", "ZKL_BaseServerIndication"} - {first}).pop()
    for cls in (first, second):
        assert s(f"subscribe root/vrn:{cls}")["rc"] == 0
    assert s(f"im {CS} SendTestIndication EventID=uint32:101")["rc"] == 0
    assert s("im root/vrn:ZKL_Fan PerformWork")["rc"] == 0
    assert s(f"im {CS} PerformWork")["rc"] == 0
    owner = {"ZKL_FanIndication": "ZKLFan", "ZKL_BaseServerIndication": "ZKLBaseServer"}
    seen = [(a["provider"], a["indication"]["path"].split(":")[1],
             int(a["indication"]["properties"]["EventID"]["value"]))
            for a in s("indications")["items"]]
    assert {cls for _, cls, _ in seen} == set(owner), seen
    assert all(provider == owner[cls] for provider, cls, _ in seen), seen
    assert ("ZKLFan", "ZKL_FanIndication", 3) in seen
    assert ("ZKLBaseServer", "ZKL_BaseServerIndication", 1) in seen
    s.close()
