#!/usr/bin/env python3
"""Shows the Fibre Channel adapters of the simulated two-board host through
the SNIA common HBA API library (libHBAAPI, which loads libquorexhbaapi from
/etc/hba.conf) and through the vendor API.

Runs on its own (python3 sim/demo_fc.py) or from the run orchestrator,
which calls run(). Needs the normal build tree (scripts/build normal).
"""

import pathlib
import re
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "hbafixtures"))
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
            lines.append("  " + line)
    return lines


def run(out=None):
    """Runs the demonstration; returns 0 when both clients succeeded."""
    out = out or sys.stdout
    client = hbahost.BUILD_DIR / "sim" / "hbaclient" / "hbaclient"
    vendor = hbahost.BUILD_DIR / "sim" / "hbaclient" / "tvxfcclient"
    if not client.exists() or not hbahost.LIBRARY.exists():
        print(f"demo_fc: build first (missing {client} or {hbahost.LIBRARY})", file=out)
        return 1
    with tempfile.TemporaryDirectory(prefix="demo-fc-") as tmp:
        tmp = pathlib.Path(tmp)
        host = hbahost.two_board_host(tmp / "host")
        box = host.sandbox(tmp / "box")
        print("== Fibre Channel adapters through the SNIA common HBA API library (hbaclient)", file=out)
        first = box.run([client, "show"])
        for line in _select(first.stdout, SHOWN):
            print(line, file=out)
        print("== vendor API of libquorexhbaapi (tvxfcclient)", file=out)
        second = box.run([vendor, "attributes"])
        for line in _select(second.stdout, SHOWN_VENDOR):
            print(line, file=out)
        ok = first.returncode == 0 and second.returncode == 0
        if not ok:
            print(f"demo_fc: clients ended with {first.returncode} and {second.returncode}", file=out)
            print(first.stderr + second.stderr, file=out)
        return 0 if ok else 1


def main():
    return run()


if __name__ == "__main__":
    sys.exit(main())
