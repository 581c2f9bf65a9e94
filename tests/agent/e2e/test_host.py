"""The host OS module through a real snmpd on the default profile: the OS
scalars, the two status arrays, the memory scalars with their run-file
handshake, and the file-system, running-software and software-version
tables, read with snmpget and snmpwalk by numeric OID."""

import os
import re
import subprocess

import pytest

from agent_harness import COLD_START

HOST = "1.3.6.1.4.1.232.11"
FSYS = HOST + ".2.4.1.1"
SWRUN = HOST + ".2.6.1.1"
SWVER = HOST + ".2.7.2.1"
MEM = HOST + ".2.13"


@pytest.fixture(scope="module")
def host(tmp_path_factory):
    from agent_harness import AgentHarness
    h = AgentHarness(profile="default")
    try:
        h.start()
        h.wait_session()
        h.wait_trap(COLD_START, count=2, timeout=60)
        yield h
        assert h.stop_daemon() == 0
    finally:
        h.close()


def octets(h, oid):
    """The value of an OCTET STRING object as bytes (hex output, any length)."""
    out = subprocess.run(["snmpget", "-v2c", "-c", "public", "-On", "-Ox", "-t", "5", "-r", "1",
                          f"udp:127.0.0.1:{h.snmp_port}", oid],
                         capture_output=True, text=True, timeout=60, env=dict(os.environ, MIBS="")).stdout
    assert "Hex-STRING" in out or '""' in out, out
    return bytes(int(b, 16) for b in re.findall(r"\b[0-9A-F]{2}\b", out.split("=", 1)[1]))


def get(h, oid):
    rows = h.snmpget(oid)
    assert rows, oid
    return rows[0][1], rows[0][2]


def table(h, entry):
    """{column: {index: (type, value)}} of a walk."""
    out = {}
    for oid, typ, value in h.snmpwalk(entry):
        col, idx = oid[len(entry) + 1:].split(".", 1)
        out.setdefault(int(col), {})[int(idx)] = (typ, value)
    return out


def test_os_scalars(host):
    expect = {
        ".1.1.0": ("INTEGER", "1"),
        ".1.2.0": ("INTEGER", "35"),
        ".1.3.0": ("INTEGER", "2"),
        ".2.2.1.0": ("STRING", "VMware ESXi 5.5.0 build-1331820"),
        ".2.2.2.0": ("STRING", "5.5.0"),
        ".2.2.3.0": ("STRING", "VMware ESXi 5.5.0 build-1331820"),
        ".2.2.4.0": ("INTEGER", "25"),
        ".2.2.5.0": ("INTEGER", "3"),
        ".2.2.6.0": ("STRING", "Server"),
        ".2.2.7.0": ("STRING", "Server"),
        ".2.4.2.0": ("INTEGER", "2"),
        ".2.7.3.0": ("STRING", "9.1.0"),
    }
    for suffix, want in expect.items():
        assert get(host, HOST + suffix) == want, suffix
    typ, name = get(host, HOST + ".2.2.12.0")
    assert typ == "STRING" and name
    for suffix in (".2.6.2.0", ".2.7.1.0", ".2.11.1.0"):
        assert get(host, HOST + suffix)[0].startswith("No Such"), suffix


def test_trap_data_is_18_octets_and_not_writable(host):
    assert octets(host, HOST + ".2.8.1.0") == b"generic trap data\0"
    res = subprocess.run(["snmpset", "-v2c", "-c", "public", "-On", "-t", "5", "-r", "0",
                          f"udp:127.0.0.1:{host.snmp_port}", HOST + ".2.8.1.0", "s", "x"],
                         capture_output=True, text=True, timeout=60, env=dict(os.environ, MIBS=""))
    assert res.returncode != 0
    assert octets(host, HOST + ".2.8.1.0") == b"generic trap data\0"


def test_status_arrays_whole(host):
    status = octets(host, HOST + ".2.10.1.0")
    assert len(status) == 80
    assert tuple(status[44:48]) == (1, 2, 1, 35)   # host: stat, cond, major, minor
    assert tuple(status[72:76]) == (1, 2, 1, 45)   # NIC
    health = octets(host, HOST + ".2.10.7.0")
    assert len(health) == 64
    assert health[14] == 2


def test_memory_scalars_from_the_usage_sample(host):
    want = ["65523", "51234", "2048", "61402"]   # the esxtop fixture's figures
    assert [get(host, f"{MEM}.{i}.0") for i in range(1, 5)] == [("INTEGER", v) for v in want]
    assert not host.tmp_path("qz-mem.txt").exists()   # consumed by the first GET
    assert not host.tmp_path("tvxhomem").exists()
    assert get(host, f"{MEM}.3.0") == ("INTEGER", "2048")   # kept from memory
    assert get(host, f"{MEM}.5.0")[0].startswith("No Such")


def test_file_system_table(host):
    t = table(host, FSYS)
    assert sorted(t) == list(range(1, 9))
    assert sorted(t[1]) == [0, 1, 2]
    assert t[2][0] == ("STRING", "VMFS-5 on /vmfs/volumes/datastore1")
    assert t[3][0] == ("INTEGER", str(293131517952 // 1048576))
    assert t[4][0] == ("INTEGER", str(10146021376 // 1048576))
    size, avail = 293131517952 // 1048576, 282985496576 // 1048576
    assert t[5][0] == ("INTEGER", str((size - avail) * 100 // size))
    assert all(v == ("INTEGER", "-1") for v in t[6].values())
    assert all(v == ("INTEGER", "-1") for v in t[7].values())
    assert all(v == ("INTEGER", "2") for v in t[8].values())
    assert not host.tmp_path("qz-fsys.txt").exists()
    # one or no index sub-identifier too many: no row
    assert get(host, FSYS + ".2.0.0")[0].startswith("No Such")
    assert get(host, FSYS + ".2")[0].startswith("No Such")


def test_running_software_table(host):
    t = table(host, SWRUN)
    assert sorted(t) == list(range(1, 16))
    lines = (pathlib_profile() / "ps.txt").read_text().splitlines()[1:]
    assert sorted(t[1]) == list(range(len(lines)))
    assert t[2][0] == ("STRING", lines[0].split()[1])   # three words: the second
    assert t[2][2] == ("STRING", "vmsyslogd")           # four words: the third
    assert t[14][2] == ("STRING", "10")
    for col in (3, 4, 5, 11):
        assert set(t[col].values()) == {('""', "")}, col
    for col, value in ((6, "1"), (7, "1"), (12, "1"), (13, "1"), (8, "0"), (9, "0"), (10, "0"), (15, "0")):
        assert set(t[col].values()) == {("INTEGER", value)}, col


def test_software_version_table(host):
    t = table(host, SWVER)
    assert sorted(t) == list(range(1, 10))
    names = [t[4][i][1] for i in sorted(t[4])]
    # software, the NIC driver, then the SAS HBA driver of the profile's controller
    assert names == ["qz-esxi-mgmt-agent", "qzukr", "tg3", "mpt2sas"]
    assert t[5][3] == ("STRING", "LSI MPT Fusion SAS 2.0 Device Driver")
    assert t[8][3] == ("STRING", "20.00.00.00")
    assert t[8][0] == ("STRING", "9.1.0-12")
    assert t[8][1] == ("STRING", "550.9.1.0.12")
    assert t[9] == t[8]
    assert t[5][2] == ("STRING", "Driver for " + t[5][2][1][len("Driver for "):])
    for i in range(3):
        date = octets(host, f"{SWVER}.6.{i}")
        assert len(date) == 7
    assert octets(host, f"{SWVER}.6.0") == bytes([0x07, 0xDE, 1, 20, 0, 0, 0])
    assert set(t[3].values()) == {("INTEGER", "1")}
    assert set(t[2].values()) == {("INTEGER", "2")}
    assert not host.tmp_path("qz-swver.txt").exists()


def pathlib_profile():
    import pathlib
    return pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3])) \
        / "sim" / "hosts" / "default" / "outputs"


def test_cached_tables_make_no_new_collector_request(host):
    first = table(host, FSYS)
    assert table(host, FSYS) == first
    table(host, SWRUN)
    log = host.varlog_path("simcmd.log").read_text().splitlines()
    # one df and one process listing for all the walks above (240 s cache);
    # the identity was asked for once at the module's start (and once
    # before it by the health recorder's OS record)
    assert log.count("df") == 1
    assert log.count("/bin/ps") == 1
    assert log.count("vmware -v") == 2


def test_other_hypervisor_bundles_and_kilobyte_file_systems(harness_factory):
    h = harness_factory(profile="esxi4")
    h.start()
    h.wait_session()
    h.wait_trap(COLD_START, count=2, timeout=60)
    t = table(h, SWVER)
    names = [t[4][i][1] for i in sorted(t[4])]
    assert names[:2] == ["qz_qz-esxi-mgmt-agent_410.9.1.0.12-260247", "qz_qzukr_410.9.1.0.12-260247"]
    assert t[8][0] == ("STRING", "410.9.1.0.12-260247")
    assert t[5][0][1].startswith("Constituent VIB found in bundle [qz-esxi-mgmt-bundle-4.1.0] described as ")
    assert octets(h, f"{SWVER}.6.0") == bytes([0x07, 0xDB, 5, 20, 8, 0, 0])
    assert all(v == ("INTEGER", "2") for v in t[2].values())
    fs = table(h, FSYS)
    assert fs[2][0] == ("STRING", "visorfs on /")
    assert fs[3][0] == ("INTEGER", "320")
    assert fs[5][0] == ("INTEGER", "75")
    assert get(h, HOST + ".2.2.2.0") == ("STRING", "4.1.0")
    assert h.stop_daemon() == 0


def test_classic_host_type_and_process_names(harness_factory):
    h = harness_factory(profile="classic")
    h.start()
    h.wait_session()
    h.wait_trap(COLD_START, count=2, timeout=60)
    assert get(h, HOST + ".2.2.4.0") == ("INTEGER", "24")
    t = table(h, SWRUN)
    assert [t[2][i][1] for i in sorted(t[2])] == ["bash", "ps"]   # the fourth word on classic
    assert [t[14][i][1] for i in sorted(t[14])] == ["4242", "4300"]
    fs = table(h, FSYS)
    assert fs[2][0] == ("STRING", "/dev/sda2 on /")
    assert fs[3][1] == ("INTEGER", "0") and fs[5][1] == ("INTEGER", "0")   # proc: size 0, 0 %
    assert "df -a" in h.varlog_path("simcmd.log").read_text().splitlines()
    assert h.stop_daemon() == 0
