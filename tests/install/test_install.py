"""The installed tree: `cmake --install` of this build into a temporary
DESTDIR, then each group run from the installed files on the simulated host:
the daemon reading its adapter model table at the fixed path, the plug-ins
loaded by a real CIM server (sfcb) from the installed plug-in directory, the
Fibre Channel libraries loaded by Debian's SNIA common library through the
installed hba.conf line, and a caller of libmbz built against the installed
headers alone."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
for sub in ("sim/harness", "sim/fixtures/hba"):
    sys.path.insert(0, str(SOURCE_DIR / sub))

import agent_harness  # noqa: E402
import hbahost  # noqa: E402
import sfcb  # noqa: E402
from agent_harness import COLD_START, AgentHarness  # noqa: E402
from sandbox import BUILD_DIR, SANITIZE  # noqa: E402

INSTALL_TREE = pathlib.Path(os.environ.get("ZKL_INSTALL_TREE") or BUILD_DIR)
# A prefix that no host has, so that what runs can only come from the install.
PREFIX = "/opt/qzinst"
OXU_DIRS = ("opt/qz/qz-oxu", "usr/lib/ext/qz/qz-oxu")
MBZ_HEADERS = sorted(p.name for p in (SOURCE_DIR / "fc/driver-interface/include/mbz").glob("*.h"))
CIM_FILES = sorted(p.name for p in (SOURCE_DIR / "cim/mof").iterdir() if p.suffix in (".mof", ".reg"))


def expected_files():
    p = PREFIX.lstrip("/")
    files = {f"{p}/sbin/qzHelper",
             f"{p}/lib/libZKLCommon.so",
             f"{p}/lib/cmpi/libZKLFanProvider.so",
             f"{p}/lib/cmpi/libZKLBaseServerProvider.so",
             f"{p}/lib/libmbz.so",
             f"{p}/lib/libquorexhbaapi.so",
             f"{p}/share/qz/fc/hba.conf"}
    files |= {f"{d}/qz_nic_hw.txt" for d in OXU_DIRS}
    files |= {f"{p}/share/qz/cim/{n}" for n in CIM_FILES}
    files |= {f"{p}/include/mbz/{n}" for n in MBZ_HEADERS}
    return files


@pytest.fixture(scope="module")
def dest(tmp_path_factory):
    """DESTDIR holding the installed tree."""
    root = tmp_path_factory.mktemp("destdir")
    done = subprocess.run([shutil.which("cmake") or "cmake", "--install", str(INSTALL_TREE), "--prefix", PREFIX],
                          env=dict(os.environ, DESTDIR=str(root)), capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return root


def installed(dest):
    return dest / PREFIX.lstrip("/")


def test_install_puts_in_place_what_a_host_needs_and_nothing_else(dest):
    found = {str(p.relative_to(dest)) for p in dest.rglob("*") if p.is_file() or p.is_symlink()}
    assert found == expected_files()
    # the stand-ins of the maker's libraries and of the platform stay out
    assert not any("qzsim" in f or "MRA" in f or "CmpiCpp" in f or "Logger" in f for f in found)


def runpath(path):
    out = subprocess.run(["readelf", "-d", str(path)], capture_output=True, text=True, check=True).stdout
    m = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]", out)
    return m.group(1) if m else ""


@pytest.mark.parametrize("lib,want", [
    ("lib/cmpi/libZKLFanProvider.so", "$ORIGIN/.."),
    ("lib/cmpi/libZKLBaseServerProvider.so", "$ORIGIN/.."),
    ("lib/libquorexhbaapi.so", "$ORIGIN"),
    # no search path into a build tree is left in any installed file
    ("lib/libZKLCommon.so", ""),
    ("lib/libmbz.so", ""),
    ("sbin/qzHelper", ""),
])
def test_installed_binaries_find_their_libraries_beside_them(dest, lib, want):
    assert runpath(installed(dest) / lib) == want


def test_hba_conf_line_names_the_installed_library(dest):
    lines = [l for l in (installed(dest) / "share/qz/fc/hba.conf").read_text().splitlines()
             if l.strip() and not l.startswith("#")]
    assert len(lines) == 1
    name, path = lines[0].split()
    assert name.count(".") >= 1
    assert path == f"{PREFIX}/lib/libquorexhbaapi.so"


# ---------------------------------------------------------------- libmbz

CALLER = r"""
#include <mbz/mbz.h>
#include <stdio.h>
int main(void) {
    char ver[64] = "";
    int major = 0, minor = 0;
    MBZ_GetLibVer(ver);
    GetMbzRev(&major, &minor);
    mbz_cmd_block_t block;
    printf("%s %d.%d %zu\n", ver, major, minor, sizeof block);
    return 0;
}
"""


@pytest.mark.parametrize("compiler,suffix", [("cc", "c"), ("c++", "cpp")])
def test_a_caller_of_libmbz_builds_against_the_installed_headers_alone(dest, tmp_path, compiler, suffix):
    src = tmp_path / f"caller.{suffix}"
    src.write_text(CALLER)
    exe = tmp_path / "caller"
    flags = ["-fsanitize=address,undefined"] if SANITIZE else []
    root = installed(dest)
    subprocess.run([compiler, "-Wall", "-Wextra", "-Werror", *flags, "-I", str(root / "include"), str(src),
                    "-o", str(exe), "-L", str(root / "lib"), "-lmbz"], check=True, capture_output=True, text=True)
    env = dict(os.environ, LD_LIBRARY_PATH=str(root / "lib"), ASAN_OPTIONS="detect_leaks=0")
    out = subprocess.run([str(exe)], capture_output=True, text=True, env=env, check=True).stdout.split()
    assert out[:2] == ["1.0.4", "4.0"]
    assert int(out[2]) >= 48  # the command block is a complete type to the caller


# ---------------------------------------------------------------- the daemon

NIC = "1.3.6.1.4.1.232.18"
PHYS = NIC + ".2.3.1.1"
# the default profile's vmnic0: tg3 14e4:1657, subsystem 103c:22be
MODEL_ROW = "0x14e4|0x1657|0x103c|0x22be|QZ|PCA-0001|SP-0001|A|copper|PCIe|23|Installed-table adapter\n"


DEFAULT_ROOT = SOURCE_DIR / "sim/hosts/default/root"


@pytest.mark.parametrize("profile,table", [("default", "opt/qz/qz-oxu"), ("esxi4", "usr/lib/ext/qz/qz-oxu")])
def test_daemon_runs_from_the_install_and_reads_its_adapter_model_table(dest, monkeypatch, profile, table):
    # The host adds a row to the installed table; the daemon of each host type
    # finds it at its own fixed path.
    path = dest / table / "qz_nic_hw.txt"
    original = path.read_text()
    path.write_text(original + MODEL_ROW)
    monkeypatch.setattr(agent_harness, "QZHELPER", pathlib.Path(PREFIX) / "sbin" / "qzHelper")
    binds = [(PREFIX, installed(dest)), ("/" + table + "/qz_nic_hw.txt", path)]
    if profile != "default":
        # the older hypervisor on the default host's hardware: its port device and PCI tree
        binds += [("/vmfs/devices/char/vmkdriver/vmnic0", DEFAULT_ROOT / "vmfs/devices/char/vmkdriver/vmnic0"),
                  ("/proc/bus/pci", DEFAULT_ROOT / "proc/bus/pci")]
    try:
        with AgentHarness(profile=profile, extra_binds=binds) as h:
            h.start()
            h.wait_session()
            h.wait_trap(COLD_START, count=2)
            rows = {o: v for o, _, v in h.snmpwalk(PHYS)}
            assert rows.get(f"{PHYS}.39.1") == "Installed-table adapter", rows
            assert rows.get(f"{PHYS}.32.1") == "PCA-0001"
            assert h.stop_daemon() == 0
    finally:
        path.write_text(original)


# ---------------------------------------------------------------- FC libraries

def test_fc_libraries_load_through_the_snia_library_from_the_install(dest, tmp_path):
    conf = (installed(dest) / "share/qz/fc/hba.conf").read_text()
    host = hbahost.two_board_host(tmp_path / "host")
    (host.root / "hba.conf").write_text(conf)
    box = host.sandbox(tmp_path / "box")
    box.bind_over(PREFIX, installed(dest))
    box.setenv("LD_DEBUG", "files")
    box.setenv("LD_DEBUG_OUTPUT", "/tmp/ld")
    done = box.run([BUILD_DIR / "sim" / "hbaclient" / "hbaclient", "show"])
    values = hbahost.parse(done.stdout)
    assert done.returncode == 0, done.stdout + done.stderr
    assert values["load.status"] == "0" and values["adapters"] == "2"
    assert values["adapter[0].name"] == "Quorex-M1-1"
    assert values["adapter[0].attributes.Model"] == "M1"
    assert {e["board"] for e in box.driver_log() if e["cmd"] == "300"} == {"0", "3"}
    # both libraries were the installed ones
    loaded = "".join(p.read_text() for p in box.tmp.glob("ld.*"))
    opened = set(re.findall(r"calling init: (\S+)", loaded))
    assert f"{PREFIX}/lib/libquorexhbaapi.so" in opened
    assert f"{PREFIX}/lib/libmbz.so" in opened
    assert not any(str(BUILD_DIR) in f and "/fc/" in f for f in opened), opened


# ---------------------------------------------------------------- CIM plug-ins

HYPERVISOR_MOF = """
class VMware_HypervisorSoftwareIdentity {
    [Key] string InstanceID;
    string ElementName;
    datetime LastStartTime;
};
"""
# the maker's libraries of a host: here our stand-ins from the build tree
MAKER_LIBS = ("platform/cmpicpp", "platform/logger", "platform/mra")


@pytest.fixture
def installed_sfcb(dest, tmp_path, monkeypatch):
    reason = sfcb.missing_reason()
    if reason:
        pytest.skip(f"real CIM server: {reason}")
    if SANITIZE:
        pytest.skip("real CIM server: the server's own faults stop it under the sanitizer tree's preload "
                    "(the normal tree runs this)")
    root = installed(dest)
    monkeypatch.setattr(sfcb, "MOF_DIR", root / "share/qz/cim")
    monkeypatch.setattr(sfcb, "PLUGIN_DIRS", (pathlib.Path(PREFIX) / "lib" / "cmpi",))
    server = sfcb.SfcbServer(tmp_path / "server")
    server.box.bind_over(PREFIX, root)
    shutil.copytree(SOURCE_DIR / "sim/hosts/default/cim", server.box.tmp / "mra")
    server.box.setenv("ZKL_MRA_DIR", "/tmp/mra")
    (tmp_path / "Hypervisor.mof").write_text(HYPERVISOR_MOF)
    server.add_mof("root/cimv2", tmp_path / "Hypervisor.mof")
    server.start(env={"LD_LIBRARY_PATH": ":".join(str(BUILD_DIR / d) for d in MAKER_LIBS)})
    yield server
    server.stop()


def test_cim_server_loads_the_installed_plugins(installed_sfcb):
    srv = installed_sfcb
    fans = srv.wbemcli("ein", "root/vrn:ZKL_Fan")
    assert 'DeviceID="VRN:ZKL_Fan-1"' in fans
    system = srv.wbemcli("ei", "root/vrn:ZKL_ComputerSystem")
    assert "OperationalStatus=" in system
    libs = set()
    for pid in srv.pids():
        try:
            maps = pathlib.Path(f"/proc/{pid}/maps").read_text()
        except OSError:
            continue
        libs |= {line.split()[-1] for line in maps.splitlines() if "libZKL" in line}
    want = {f"{PREFIX}/lib/cmpi/libZKLFanProvider.so", f"{PREFIX}/lib/cmpi/libZKLBaseServerProvider.so",
            f"{PREFIX}/lib/libZKLCommon.so"}
    assert want <= libs, libs
    assert not any(str(BUILD_DIR / "cim") in l for l in libs), libs
