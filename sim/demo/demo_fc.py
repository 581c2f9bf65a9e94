#!/usr/bin/env python3
"""Shows the Fibre Channel adapters of the simulated two-board host through
the SNIA common HBA API library (libHBAAPI, which loads libquorexhbaapi from
/etc/hba.conf) and through the vendor API.

Runs on its own (python3 sim/demo/demo_fc.py) or from the run orchestrator
(sim/demo/run_demo.py), which calls run(demo). Needs the normal build tree
(scripts/build normal).
"""

import pathlib
import re
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "hba"))
import hbahost  # noqa: E402

# What a reader wants to see of each adapter, in this order.
SHOWN = [
    r"adapters",
    r"adapter\[\d+\]\.(name|handle)",
    r"adapter\[\d+\]\.attributes\.(Manufacturer|Model|SerialNumber|NodeWWN|NodeSymbolicName|DriverVersion|"
    r"FirmwareVersion|NumberOfPorts)",
    r"adapter\[\d+\]\.port\[\d+\]\.(PortWWN|PortFcId|PortState|PortSymbolicName|OSDeviceName|NumberofDiscoveredPorts)",
    r"adapter\[\d+\]\.port\[\d+\]\.statistics\.(TxFrames|RxFrames|LIPCount)",
    r"adapter\[\d+\]\.port\[\d+\]\.discovered\[\d+\]\.(PortWWN|PortFcId|PortSymbolicName)",
    r"adapter\[\d+\]\.mapping\[\d+\]\.(OSDeviceName|PortWWN|FcpLun)",
    r"adapter\[\d+\]\.scsi\[.*\]\.(inquiry\.status|inquiry\.vendor|readcapacity\.status|readcapacity\.data|"
    r"readcapacity\.sense)",
    r"adapter\[\d+\]\.reportluns\[.*\]\.(status|data|sense)",
]
SHOWN_VENDOR = [r"adapter\[\d+\]\.(PciSubsystemIds|PciBus|PciDeviceFunction|PciDomain|DriverVersion)"]


def _select(output, patterns):
    keep = [re.compile(p + "$") for p in patterns]
    lines = []
    for line in output.splitlines():
        key = line.partition(": ")[0]
        if any(p.match(key) for p in keep):
            lines.append(line)
    return lines


class _Printer:
    """Standalone stand-in of the run orchestrator's demo object."""

    @staticmethod
    def section(title):
        print(f"\n== {title}", flush=True)

    @staticmethod
    def say(text=""):
        print(f"   {text}" if text else "", flush=True)


def run(demo=None):
    """Shows the adapters through demo.section/demo.say (the run
    orchestrator's demo object, or plain printing). Raises when a client
    fails, which the orchestrator records."""
    demo = demo or _Printer()
    client = hbahost.BUILD_DIR / "sim" / "hbaclient" / "hbaclient"
    vendor = hbahost.BUILD_DIR / "sim" / "hbaclient" / "tvxfcclient"
    if not client.exists() or not hbahost.LIBRARY.exists():
        raise RuntimeError(f"build first: {client} or {hbahost.LIBRARY} is missing")
    with tempfile.TemporaryDirectory(prefix="demo-fc-") as tmp:
        tmp = pathlib.Path(tmp)
        host = hbahost.two_board_host(tmp / "host")
        box = host.sandbox(tmp / "box")
        demo.section("Fibre Channel adapters through the SNIA common HBA API library (hbaclient over libHBAAPI)")
        first = box.run([client, "show"])
        for line in _select(first.stdout, SHOWN):
            demo.say(line)
        demo.section("the same adapters through the vendor API of libquorexhbaapi (tvxfcclient)")
        second = box.run([vendor, "attributes"])
        for line in _select(second.stdout, SHOWN_VENDOR):
            demo.say(line)
        summary = getattr(demo, "summary", None)
        if summary:
            values = hbahost.parse(first.stdout)
            count = int(values.get("adapters", "0"))
            summary("Fibre Channel adapters found",
                    f"{count} through the SNIA common HBA API library (libHBAAPI loading libquorexhbaapi)")
            for i in range(count):
                a = f"adapter[{i}]"
                summary("Fibre Channel adapters found",
                        f"{values.get(a + '.name', '?')}: model {values.get(a + '.attributes.Model', '?')}, "
                        f"{values.get(a + '.attributes.NumberOfPorts', '?')} port(s), "
                        f"node {values.get(a + '.attributes.NodeWWN', '?')}")
        if first.returncode != 0 or second.returncode != 0:
            raise RuntimeError(f"clients ended with {first.returncode} and {second.returncode}:\n"
                               + first.stderr + second.stderr)


def main():
    try:
        run()
    except RuntimeError as e:
        print(f"demo_fc: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
