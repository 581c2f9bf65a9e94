#!/usr/bin/env python3
"""Shows the CIM classes of the provider plug-ins through the test broker
(cimbroker) on the default host profile.

Runs on its own (python3 sim/demo/demo_cim.py) or from the run orchestrator
(sim/demo/run_demo.py), which calls run(demo). Needs the normal build tree
(scripts/build normal).

Each plug-in contributes configuration lines (PLUGINS) and a list of
commands with a title each (STEPS); to show another plug-in, append to both.
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import textwrap

HERE = pathlib.Path(__file__).resolve().parent
SOURCE_DIR = HERE.parents[1]
BUILD_DIR = pathlib.Path(os.environ.get("ZKL_BUILD_DIR", SOURCE_DIR / "build"))
BROKER = BUILD_DIR / "sim" / "broker" / "cimbroker"

FAN_ASSOCIATIONS = ("ZKL_RealizesFan ZKL_SystemPhysicalFan ZKL_SystemFan "
                    "ZKL_HostedFanRedundancySet ZKL_MemberOfFanRedundancy "
                    "ZKL_HostedFanCollection ZKL_MemberOfFanCollection ZKL_FanElementLocation "
                    "ZKL_FanInSlot ZKL_SystemFanSlot ZKL_AssociatedFanSensor ZKL_SystemFanSensor")

# (library relative to the build tree, configuration lines)
PLUGINS = [
    ("cim/providers/fan/libZKLFanProvider.so", [
        "plugin ZKLFan {lib}",
        "instance ZKLFan root/vrn ZKL_AutoStartFan ZKL_Fan ZKL_FanModule ZKL_FanSpeedSensor "
        "ZKL_FanLocation ZKL_FanSlot ZKL_FanRedundancySet ZKL_FanCollection " + FAN_ASSOCIATIONS,
        "association ZKLFan root/vrn " + FAN_ASSOCIATIONS,
        "indication ZKLFan root/vrn ZKL_FanIndication",
    ]),
    ("cim/providers/baseserver/libZKLBaseServerProvider.so", [
        "plugin ZKLBaseServer {lib}",
        "instance ZKLBaseServer root/vrn ZKL_AutoStartBaseServer ZKL_ComputerSystem "
        "ZKL_OperatingSystem ZKL_ComputerSystemChassis ZKL_ZKLSoftwareIdentity "
        "ZKL_SystemFirmware",
        "association ZKLBaseServer root/vrn ZKL_RunningOS ZKL_InstalledOS "
        "ZKL_ComputerSystemPackage ZKL_ZKLInstalledSoftwareIdentity "
        "ZKL_SystemElementFirmwareIdentity ZKL_SystemInstalledFirmwareIdentity",
        "indication ZKLBaseServer root/vrn ZKL_BaseServerIndication",
        # the hypervisor's own identity, which the base server reads
        'standin-instance root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID="esx" '
        'ElementName="VMware ESXi 5.5.0" LastStartTime=datetime:20131202121512.000000+000',
    ]),
]
# Stand-ins for what no loaded plug-in serves yet.
STANDINS = ["standin-method root/vrn:ZKL_ComputerSystem PostStatus uint32:0"]

FAN1 = ('root/vrn:ZKL_Fan.CreationClassName="ZKL_Fan",SystemCreationClassName='
        '"ZKL_ComputerSystem",SystemName="{host}",DeviceID="VRN:ZKL_Fan-1"')

# (title, command, properties to show: None for paths only)
STEPS = [
    ("fan autostart record", "ei root/vrn:ZKL_AutoStartFan",
     ["ProviderName", "WorkerPollInterval", "WorkerPollIntervalStagger"]),
    ("fans", "ei root/vrn:ZKL_Fan", ["ElementName", "Status", "CurrentSpeed", "DesiredSpeed"]),
    ("fan modules", "ein root/vrn:ZKL_FanModule", None),
    ("fan speed sensors", "ei root/vrn:ZKL_FanSpeedSensor", ["ElementName", "CurrentReading"]),
    ("fan slots", "ei root/vrn:ZKL_FanSlot", ["Number", "Tag"]),
    ("fan redundancy sets", "ei root/vrn:ZKL_FanRedundancySet",
     ["ElementName", "RedundancyStatus"]),
    ("fan collection", "ei root/vrn:ZKL_FanCollection",
     ["ElementName", "GroupOperationalStatus"]),
    ("what fan 1 is associated with", "an " + FAN1, None),
    ("worker pass (PerformWork)", "im root/vrn:ZKL_Fan PerformWork", None),
    ("status posted to the computer system", "calls", None),
    ("base server autostart record", "ei root/vrn:ZKL_AutoStartBaseServer",
     ["ProviderName", "WorkerPollInterval", "WorkerPollIntervalStagger"]),
    ("computer system with the status roll-up", "ei root/vrn:ZKL_ComputerSystem",
     ["ElementName", "Model", "OperationalStatus", "OperationalStatusClassNames",
      "HealthState", "Status"]),
    ("chassis", "ei root/vrn:ZKL_ComputerSystemChassis",
     ["ElementName", "SerialNumber", "ChassisTypeDescription", "RackMountable"]),
    ("operating system", "ei root/vrn:ZKL_OperatingSystem",
     ["Name", "Version", "Caption", "OSType", "LastBootUpTime"]),
    ("system firmware", "ei root/vrn:ZKL_SystemFirmware",
     ["InstanceID", "ElementName", "VersionString", "ReleaseDate"]),
    ("provider software identity", "ei root/vrn:ZKL_ZKLSoftwareIdentity",
     ["Caption", "VersionString", "TargetOSTypes"]),
    ("the system the operating system runs on",
     'an root/vrn:ZKL_OperatingSystem.CreationClassName="ZKL_OperatingSystem",'
     'CSCreationClassName="ZKL_ComputerSystem",CSName="{host}",Name="VMware ESXi" '
     'assocClass=ZKL_RunningOS', None),
]


class _Printer:
    """Standalone stand-in of the run orchestrator's demo object."""

    @staticmethod
    def section(title):
        print(f"\n== {title}", flush=True)

    @staticmethod
    def say(text=""):
        print(f"   {text}" if text else "", flush=True)


def _show(demo, title, reply, shown):
    demo.section(title)
    if reply["rc"] != 0:
        raise RuntimeError(f"{reply['command']}: rc {reply['rc']} {reply['msg']}")
    for item in reply["items"]:
        if "method" in item:
            args = " ".join(f"{k}={v['value']}" for k, v in item["args"].items())
            demo.say(f"{item['method']} on {item['path']} ({item['target']}) {args}")
        elif "properties" in item:
            props = item["properties"]
            demo.say("  ".join(f"{p}={props[p]['value']}" for p in shown or [] if p in props)
                     or item["path"])
        elif "data" in item:
            demo.say(f"returned {item['data']['value']}")
        elif "path" in item:
            demo.say(item["path"])


def run(demo=None):
    demo = demo or _Printer()
    if not BROKER.exists():
        raise RuntimeError(f"build first: {BROKER} is missing")
    host = subprocess.run(["hostname"], capture_output=True, text=True).stdout.strip()
    with tempfile.TemporaryDirectory(prefix="demo-cim-") as tmp:
        tmp = pathlib.Path(tmp)
        profile = tmp / "mra"
        shutil.copytree(SOURCE_DIR / "sim" / "hosts" / "default" / "cim", profile)
        lines = []
        for lib, config in PLUGINS:
            lines += [l.format(lib=BUILD_DIR / lib) for l in config]
        (tmp / "broker.conf").write_text("\n".join(lines + STANDINS) + "\n")
        argv = [str(BROKER), "--config", str(tmp / "broker.conf"), "--json",
                "--log", str(tmp / "broker.log")]
        for _, command, _ in STEPS:
            argv += ["-c", command.format(host=host)]
        done = subprocess.run(argv, capture_output=True, text=True, timeout=120,
                              env=dict(os.environ, ZKL_MRA_DIR=str(profile)))
        replies = [json.loads(l) for l in done.stdout.splitlines() if l.strip()]
        if len(replies) != len(STEPS):
            raise RuntimeError(f"cimbroker ended with {done.returncode}: {done.stderr}")
        for (title, _, shown), reply in zip(STEPS, replies):
            _show(demo, title, reply, shown)
        summary = getattr(demo, "summary", None)
        if summary:
            answered = _answering_classes(replies)
            summary("CIM classes that answer", f"{len(answered)} through the test broker, "
                                               "with their instance counts")
            text = ", ".join(f"{c} {n}" for c, n in answered)
            for line in textwrap.wrap(text, 86):
                summary("CIM classes that answer", line)


def _answering_classes(replies):
    """(class, instances) of each enumeration that answered with instances."""
    out = []
    for (_, command, _), reply in zip(STEPS, replies):
        op, _, target = command.partition(" ")
        if op not in ("ei", "ein") or reply["rc"] != 0:
            continue
        n = sum(1 for item in reply["items"] if "path" in item or "properties" in item)
        if n:
            out.append((target.split(":", 1)[-1], n))
    return out


def main():
    try:
        run()
    except RuntimeError as e:
        print(f"demo_cim: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
