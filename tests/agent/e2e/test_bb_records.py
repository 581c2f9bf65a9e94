"""The health recorder's records end to end: the daemon and its real collector
in the sandbox, the management-processor simulator as the recorder. Every
record the simulator received is decoded field by field against the
catalogue (bb_catalogue.py); the expected values come from the host
profile's recorded outputs."""
import os
import pathlib
import signal

import pytest

import bb_catalogue as cat
from agent_harness import wait_until

HOST_OID = "1.3.6.1.4.1.232.11.1.1.0"   # any object of the daemon: one request pass
PROFILES = pathlib.Path(__file__).resolve().parents[3] / "sim" / "hosts"
INIT_DONE = " --- done with initialize..."
START_TIMEOUT = 120   # the start-up runs the collector's gatherers; generous under load


def outputs(profile, name):
    """A recorded output of the profile or of its base profiles."""
    while True:
        path = PROFILES / profile / "outputs" / name
        if path.exists():
            return path.read_text().splitlines()
        profile = (PROFILES / profile / "base").read_text().strip()


def stamp(h, path):
    """What the system's stat prints for the file's modification time inside
    the sandbox: its first two words, or empty."""
    out = h.box.run(["stat", "-c", "%y", path]).stdout.split()
    return " ".join(out[:2])


def service_stamp(h, command):
    if "/" in command:
        return stamp(h, command)
    for d in ("/sbin/", "/bin/", "/etc/", "/etc/init.d/"):
        s = stamp(h, d + command)
        if s:
            return s
    return ""


def codes(records):
    return [c for c, _ in records]


def start(h, args=("-f",)):
    h.start(args)
    assert h.wait_syslog(INIT_DONE, timeout=START_TIMEOUT), h.stderr()


def test_startup_records_in_order_then_shutdown_and_a_restart_without_boot(harness):
    h = harness
    start(h)
    assert h.tmp_path("qzboot.marker").exists()
    recs = cat.kept(h.mpdir)
    ps = [l.split() for l in outputs("default", "ps_-C.txt")[2:]]
    modules = [l.split()[0] for l in outputs("default", "esxcfg-module_-l.txt")[1:]]
    vibs = outputs("default", "esxcli_software_vib_list.txt")[2:]
    assert codes(recs) == [1, 3] + [6] * len(ps) + [5] * 4 + [7] * len(vibs) + [11, 12, 13]

    assert recs[1][1] == {"Type": 5, "Vendor": 5, "Bits": 64, "Major Version": 5, "Minor Version": 5,
                          "Build Number": 1331820 & 0xFFFF,   # a 16-bit field
                          "Patch Number": 0, "Service Pack": 0, "OS Name": "VMware ESXi", "OS Version": "5.5.0"}

    services = [r for c, r in recs if c == 6]
    expected = [{"Flags": 1, "Name": w[2], "File": w[3], "Version": "N/A", "Timestamp": service_stamp(h, w[3]),
                 "Vendor": "Brannock-Tiller" if "qz" in w[3] else "VMware"} for w in ps]
    assert services == expected
    by_name = {s["Name"]: s for s in services}
    assert by_name["vpxa"]["Timestamp"] == stamp(h, "/etc/init.d/vpxa") != ""   # the fourth place tried
    assert by_name["sh"]["Timestamp"] and by_name["hostd"]["Timestamp"] == ""     # never the line before's

    drivers = [(r["Name"], r["File"], r["Timestamp"], r["Vendor"], r["Flags"]) for c, r in recs if c == 5]
    files = {"vmklinux_9": "/opt/vmware/vmkmod/vmklinux_9", "tg3": "/opt/vmware/vmkmod/tg3",
             "qzukr": "/opt/qz/qz-oxu/vmkmod/qzukr", "scsi_qzsas_driver_extens": "/opt/vmware/vmkmod/scsi_qzsas"}
    assert drivers == [(n, f, stamp(h, f), "Brannock-Tiller" if "qz" in n else "VMware", 1) for n, f in files.items()]
    long_name = modules[-1]
    assert len(long_name) == 30 and "e1000" in modules
    tried = [l for l in h.read(h.varlog_path("simcmd.log")).splitlines() if l.startswith("esxcfg-module -i scsi")]
    assert tried == ["esxcfg-module -i " + long_name[:n] for n in range(30, 23, -1)]

    software = [r for c, r in recs if c == 7]
    assert [(s["Flags"], s["Name"], s["Version"], s["Vendor"], s["Timestamp"]) for s in software] == \
        [(1 if i == 0 else 2 if i == len(vibs) - 1 else 0, *(v.split()[k] for k in (0, 1, 2, 4)))
         for i, v in enumerate(vibs)]

    # the esxtop output: loads, memory and four processors in hundredths
    os_usage, memory, cpus = (r for c, r in recs[-3:])
    assert list(os_usage.values()) == [12, 25, 5, 12, 125]
    assert list(memory.values()) == [1024 + 13265, 51234, 1024, 13265]
    assert list(cpus.values()) == [1015, 2015, 1125, 2125, 1235, 2235, 1345, 2345]

    state = h.ctl("bb_state")
    assert cat.uploaded_descriptors(state["catalogue"]) == cat.expected_descriptors(32, 4)
    assert all(len(bytes.fromhex(r["data"])) <= cat.BLOB_MAX for r in cat.received(h.mpdir))

    # shutdown: GOODBYE on the AgentX channel, then OS Shutdown, then the unregistration
    before = len(cat.received(h.mpdir))
    assert h.stop_daemon() == 0
    assert codes(cat.kept(h.mpdir)[before:]) == [2]
    order = [("goodbye" if f.get("cmd") == 0x93 and f.get("op") == 2 else f.get("kind"))
             for f in h.frames() if (f["event"] == "from_host" and f.get("cmd") == 0x93) or f["event"] == "bb_request"]
    assert order[-4:] == ["goodbye", "detail", "log", "unregister"]
    assert h.tmp_path("qzboot.marker").exists(), "the shutdown leaves the marker"

    # a restart while the marker exists logs no second OS Boot
    h.start_daemon()
    assert h.wait_syslog(INIT_DONE, timeout=START_TIMEOUT), h.stderr()
    again = cat.kept(h.mpdir)[before + 1:]
    assert codes(again)[:2] == [3, 6] and 1 not in codes(again)
    assert h.stop_daemon() == 0


def test_older_package_listing_and_classic_process_listing(harness_factory):
    h = harness_factory(profile="esxi4")
    start(h)
    software = [r for c, r in cat.kept(h.mpdir) if c == 7]
    assert [(s["Flags"], s["Vendor"], s["Name"], s["Version"], s["Timestamp"]) for s in software] == [
        (1, "Broadcom", "cross_vmware-esx-drivers-net-tg3_400.3.110h.v41.1-1OEM.1.1.1", "400.3.110h.v41.1-1OEM.1.1.1",
         "2010-11-08T13:38:53-08:00"),
        (0, "Brannock-Tiller", "qz_qz-esxi-mgmt-agent_410.9.1.0.12-260247", "410.9.1.0.12-260247",
         "2011-05-20T08:00:00-08:00"),
        # the retired package is not taken
        (0, "Intel", "cross_vmware-esx-drivers-net-ixgbe_400.2.0.84.9-1vmw.1.1.1", "400.2.0.84.9-1vmw.1.1.1",
         "2010-11-08T13:38:53-08:00"),
        (0, "Brannock-Tiller", "qz_qzukr_410.9.1.0.12-260247", "410.9.1.0.12-260247", "2011-05-20T08:00:00-08:00"),
        (2, "VMware", "vmware-esx-firmware", "", "2010-11-08T13:38:53-08:00"),
    ]
    assert h.stop_daemon() == 0

    c = harness_factory(profile="classic")
    start(c)
    services = [(r["Name"], r["File"], r["Timestamp"]) for code, r in cat.kept(c.mpdir) if code == 6]
    ps = [l.split()[3] for l in outputs("classic", "ps_-ea.txt")[1:]]
    assert services == [(w, w, service_stamp(c, w)) for w in ps]
    assert any(s[2] for s in services)
    assert c.stop_daemon() == 0


def test_invalid_handle_registers_again_and_repeats_the_step_or_drops_the_record(harness):
    h = harness
    h.start_peers()
    h.start_sim()
    h.ctl("bb_invalid", subtype=4, skip=3, count=1)   # the fourth descriptor upload
    h.ctl("bb_invalid", subtype=3, skip=2, count=1)   # the third code selection
    h.ctl("bb_invalid", subtype=6, skip=4, count=1)   # the fifth record
    h.start_daemon()
    assert h.wait_syslog(INIT_DONE, timeout=START_TIMEOUT), h.stderr()
    trace = h.ctl("bb_trace")["trace"].split()
    reg = ["allocate=32", "register=0"]
    upload = len(cat.expected_descriptors(32, 4))
    assert trace[:2 + 3] == reg + ["describe=0"] * 3
    assert trace[5:9] == ["describe=5"] + reg + ["describe=0"], "registered again, the upload repeated once"
    rest = trace[9:]
    assert rest[:upload - 4] == ["describe=0"] * (upload - 4)
    pairs = rest[upload - 4:]
    # records 1 and 2, then the third selection is refused: registration, the selection again
    assert pairs[:4] == ["detail=0", "log=0"] * 2
    assert pairs[4:9] == ["detail=5"] + reg + ["detail=0", "log=0"]
    # the fifth record is dropped; the next one registers first
    assert pairs[9:13] == ["detail=0", "log=0", "detail=0", "log=5"]
    assert pairs[13:17] == reg + ["detail=0", "log=0"]
    assert "describe=0" not in pairs, "the catalogue is not uploaded again"

    received = cat.received(h.mpdir)
    assert [r["rcode"] for r in received[:6]] == [0, 0, 0, 0, 5, 0]
    assert len(cat.kept(h.mpdir)) == len(received) - 1
    regs = h.ctl("bb_state")["registrations"]
    assert [r["active"] for r in regs] == [False, False, False, True]
    assert h.stop_daemon() == 0


def test_late_answer_never_completes_a_later_request(harness_factory):
    h = harness_factory(read_timeout_ms=1500)
    h.start_peers()
    h.start_sim()
    h.ctl("bb_late", subtype=3, count=1)               # the OS Boot's selection is answered too late
    h.ctl("bb_invalid", subtype=3, skip=1, count=1)    # and the next selection refused
    h.start_daemon(("-f", "-Dbb:arch"))
    assert h.wait_syslog(INIT_DONE, timeout=START_TIMEOUT), h.stderr()
    assert h.frames("bb_late_answer")
    trace = h.ctl("bb_trace")["trace"].split()
    first = trace.index("detail=0")
    # the late answer (0) is dropped: the refusal is what the daemon acts on
    assert trace[first:first + 6] == ["detail=0", "detail=5", "allocate=32", "register=0", "detail=0", "log=0"]
    recs = cat.kept(h.mpdir)
    assert codes(recs)[:2] == [3, 6], "OS Boot was lost with its selection, OS Info is whole"
    assert "dropped while waiting for" in h.stderr()
    assert h.stop_daemon() == 0


def usage_file(cpus, lines, cartels):
    text = [f"cartels {cartels}", "worlds 40", "loadavg1 100", "loadavg5 200", "loadavg15 300",
            "totalMBytes 9000", "freeMBytes 4000", "kernelMBytes 1000", "nonKernelMBytes 2000",
            "cosMBytes 300", "krsvdMBytes 10", "kursvdMBytes 20", f"cpus {cpus}"]
    text += [f"cpuUsed{i} {1000 + i}" for i in range(lines)] + [f"cpus {cpus}"]
    text += [f"cpuUtil{i} {5000 + i}" for i in range(lines)] + [f"cores {cpus}"]
    return "".join(line + "\r\n" for line in text)


def next_usage(h, before):
    """Moves the clock on by a minute and makes one request pass; the usage
    records logged after the first `before` received ones."""
    h.advance_clock(60)
    h.snmpget(HOST_OID)
    assert wait_until(lambda: len([r for r in cat.received(h.mpdir)[before:] if r["code"] == 12]), 60)
    # the next request is served once the records are out
    assert h.snmpget(HOST_OID)
    return [(c, r) for c, r in cat.kept(h.mpdir)[before:]]


def test_usage_records_follow_the_clock_and_stay_bounded(harness):
    h = harness
    start(h)
    assert codes(cat.kept(h.mpdir))[-3:] == [11, 12, 13]
    before = len(cat.received(h.mpdir))
    h.snmpget(HOST_OID)
    assert len(cat.received(h.mpdir)) == before, "not due before the minute is over"

    # the collector's next sample, a minute later on the moved clock
    recs = next_usage(h, before)
    assert codes(recs) == [11, 12, 13]
    assert list(recs[0][1].values()) == [12, 25, 5, 12, 125]

    # usage files of our own while the collector is held
    collector = h.collector_pids()[0]
    os.kill(collector, signal.SIGSTOP)
    try:
        for cpus, lines, cartels, processor_bytes in [(10000, 10000, 101, None), (-5, 0, 102, None),
                                                      (120, 120, 103, 960)]:
            h.tmp_path("qz-bbUsg.txt").write_text(usage_file(cpus, lines, cartels))
            h.tmp_path("qzbb.done").write_text("")
            before = len(cat.received(h.mpdir))
            recs = next_usage(h, before)
            assert recs[0] == (11, {"Cartel Count": cartels, "World Count": 40, "CPU Load Avg (1 min)": 100,
                                    "CPU Load Avg (5 min)": 200, "CPU Load Avg (15 min)": 300}), cpus
            assert recs[1][1]["Physical Memory MBytes Used"] == 300 + 1000 + 2000
            if processor_bytes is None:
                # 10,000 claimed: 128 kept, too many for one record; -5: none
                assert codes(recs) == [11, 12], cpus
            else:
                assert codes(recs) == [11, 12, 13]
                values = list(recs[2][1].values())
                assert len(values) * 4 == processor_bytes
                assert values[:4] == [1000, 5000, 1001, 5001] and values[-2:] == [1119, 5119]
            assert all(len(bytes.fromhex(r["data"])) <= cat.BLOB_MAX for r in cat.received(h.mpdir)[before:])
            assert not h.tmp_path("qzbb.done").exists()
    finally:
        os.kill(collector, signal.SIGCONT)
    assert h.stop_daemon() == 0
