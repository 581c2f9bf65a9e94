"""Collector child and the /tmp file protocol, end to end in the sandbox."""

import os
import stat

import pytest

from collector_sandbox import Collector, wait_until

SWINV = {
    "default": ["enum_instances CIM_SoftwareIdentity root/cimv2"],
    "esxi4": ["esxupdate query", "esxupdate info"],
    "classic": ["esxupdate query", "esxupdate info"],
}
USAGE = {
    "default": ["esxtop -c /opt/qz/qz-oxu/qz-esxtoprc -b -n 1", "ps -C", "ps"],
    "esxi4": ["esxtop -c /usr/lib/ext/qz/qz-oxu/qz-esxtoprc -b -n 1", "ps -C", "ps"],
    "classic": ["esxtop -c /usr/lib/ext/qz/qz-oxu/qz-esxtoprc -b -n 1", "ps -A"],
}
NIC_HYPERVISOR = ["esxcfg-vmknic -l", "esxcfg-route -l", "lspci -p", "esxcfg-nics -l"]
# the "bb" gatherers: the module listing and each module's information (a
# long name without information is tried shorter down to 24 characters),
# then the process listing
LONG_MODULE = "scsi_qzsas_driver_extension_ab"
MODULES = ["esxcfg-module -l"] + ["esxcfg-module -i " + m for m in ("vmklinux_9", "tg3", "qzukr", "e1000")] + \
    ["esxcfg-module -i " + LONG_MODULE[:n] for n in range(30, 23, -1)]
GATHERERS = {"default": MODULES + ["ps -C"], "esxi4": MODULES + ["ps -C"], "classic": MODULES + ["ps -ea"]}
# word -> {profile: commands}, in the order the collector serves the words
WORDS = [
    ("tvxnic", {"default": NIC_HYPERVISOR, "esxi4": NIC_HYPERVISOR, "classic": ["route -n"]}),
    ("tvxhodist", {p: ["vmware -v"] for p in SWINV}),
    ("tvxhofsys", {"default": ["df"], "esxi4": ["df -a"], "classic": ["df -a"]}),
    ("tvxhoswrun", {p: ["/bin/ps"] for p in SWINV}),
    ("tvxidectlr", {p: ["esxcfg-scsidevs -c"] for p in SWINV}),
    # the disk count only: the driver takes no PCI snapshot, so there is no SATA host
    ("tvxidedisk", {p: ["esxcfg-scsidevs -c"] for p in SWINV}),
    ("bb", {"default": GATHERERS["default"] + ["esxcli software vib list"],
            "esxi4": GATHERERS["esxi4"] + ["esxupdate --vib-view query"],
            "classic": GATHERERS["classic"] + ["esxupdate --vib-view query"]}),
]
DATA_FILES = {
    "tvxnic": {"default": ["qz-ip.txt", "qz-route.txt", "qz-pci.txt", "qz-cfg.txt"],
               "esxi4": ["qz-ip.txt", "qz-route.txt", "qz-pci.txt", "qz-cfg.txt"],
               "classic": ["qz-route.txt"]},
    "tvxhodist": "qz-distro.txt", "tvxhofsys": "qz-fsys.txt", "tvxhoswrun": "qz-swrun.txt",
    "tvxidectlr": "qz-sata1.txt", "tvxidedisk": None, "bb": ["qz-bbSW.txt", "qz-bbSvc.txt", "qz-bbDrv.txt"],
}
# first lines of the first usage file and the memory file per profile
USAGE_HEAD = {
    "default": ("cartels 12\r\nworlds 25\r\nloadavg1 5\r\nloadavg5 12\r\nloadavg15 125\r\ntotalMBytes 65523\r\n",
                "cpus 4\r\n", "65523 51234 2048 61402\r\n"),
    "esxi4": ("cartels 12\r\nworlds 25\r\nloadavg1 31\r\n", "cpus 2\r\n", "32758 20111 1500 30458\r\n"),
    "classic": ("cartels 13\r\nworlds 0\r\nloadavg1 31\r\n", "cpus 2\r\n", "32758 20111 1500 30458\r\n"),
}


@pytest.fixture
def collector(request, tmp_path):
    made = []

    def make(profile="default"):
        c = Collector(tmp_path / profile, profile)
        made.append(c)
        return c

    yield make
    for c in made:
        c.close()


def assert_daemon_file(path):
    st = os.lstat(path)
    assert stat.S_ISREG(st.st_mode), path
    assert st.st_uid == 0 and stat.S_IMODE(st.st_mode) == 0o600, (path, oct(st.st_mode))


@pytest.mark.parametrize("profile", ["default", "esxi4", "classic"])
def test_requests_run_the_command_lines_of_the_host_type(collector, profile):
    c = collector(profile)
    c.start()
    assert c.call("bb_wait", timeout=30) == "bb_wait done"
    # the first jobs: software inventory, then the usage sample
    assert c.commands() == SWINV[profile] + USAGE[profile]
    head, cpus, mem = USAGE_HEAD[profile]
    usage = c.read("qz-bbUsg.txt")
    assert usage.startswith(head) and cpus in usage
    assert wait_until(lambda: c.exists("qz-mem.txt"), 5)
    assert c.read("qz-mem.txt") == mem
    for name in ("qz-bbUsg.txt", "qzbb.done", "qz-mem.txt"):
        assert_daemon_file(c.file(name))
    assert not c.exists("bbFile1.txt") and not c.exists("bbFile2.txt")

    for word, per_profile in WORDS:
        before = len(c.commands())
        assert c.call("get " + word, timeout=60) == f"get {word} 0"
        assert c.commands()[before:] == per_profile[profile], word
        assert not c.exists(word), "the start file is consumed"
        assert_daemon_file(c.file("qzoxu.done"))
        files = DATA_FILES[word]
        files = files[profile] if isinstance(files, dict) else files if isinstance(files, list) else \
            [files] if files else []
        for name in files:
            assert_daemon_file(c.file(name))
        assert c.call("clear " + word) == "clear " + word
        assert not c.exists("qzoxu.done")
        if word == "tvxnic":
            assert not any(c.exists(n) for n in files), "the NIC request's end removes its files"

    # what the pipelines made of the fake outputs
    assert c.read("qz-sata1.txt").strip() == "2"
    assert c.read("qz-distro.txt").startswith("VMware ESX")
    if profile != "classic":
        swver = c.read("qz-swver.txt") if profile == "default" else c.read("qz-inst.txt")
        assert "(NULL)" not in swver and swver
    assert c.read("qz-vibList.txt") == c.read("qz-bbSW.txt")
    assert_daemon_file(c.file("qz-vibList.txt"))


def test_nic_files_hold_only_the_vmnic_lines(collector):
    c = collector()
    c.start()
    assert c.call("get tvxnic", timeout=20) == "get tvxnic 0"
    pci = c.read("qz-pci.txt").splitlines()
    assert len(pci) == 1 and pci[0].endswith("vmnic0")
    assert c.read("qz-cfg.txt").startswith("vmnic0 ")
    assert "vmk0" in c.read("qz-ip.txt")
    assert c.call("clear tvxnic") == "clear tvxnic"


def test_priority_order_one_request_per_pass_and_foreign_files(collector):
    c = collector()
    (c.tmp / "target").write_text("")
    c.start()
    # served in the collector's order, whatever the order of creation; the
    # disk count comes after every other word here, so once it is served a
    # foreign file taken for a request would have been served too
    (c.tmp / "tvxidedisk").write_text("")
    (c.tmp / "tvxhofsys").write_text("")
    (c.tmp / "tvxnic").write_text("")
    # another user's start file (owned by them before it carries the name)
    # and links named like start files
    (c.tmp / ".theirs").write_text("")
    os.chown(c.tmp / ".theirs", 1000, 1000)
    os.rename(c.tmp / ".theirs", c.tmp / "tvxhodist")
    os.symlink(c.tmp / "target", c.tmp / "tvxhoswrun")
    os.symlink("/tmp/target", c.tmp / "tvxidectlr")
    disk_count = WORDS[[w for w, _ in WORDS].index("tvxidedisk")][1]["default"]
    assert wait_until(lambda: not c.exists("tvxidedisk") and c.commands()[-len(disk_count):] == disk_count, 30), \
        c.commands()
    cmds = c.commands()
    prefix = SWINV["default"] + USAGE["default"]
    assert cmds == prefix + NIC_HYPERVISOR + ["df"] + disk_count
    for name in ("tvxhodist", "tvxhoswrun", "tvxidectlr"):
        assert os.path.lexists(c.tmp / name), name
    assert not c.exists("tvxnic") and not c.exists("tvxhofsys")


def test_dead_collector_child_ends_every_wait(collector):
    c = collector()
    c.start()
    assert c.call("bb_wait", timeout=30) == "bb_wait done"
    # a link named like the done file never counts as done
    (c.tmp / "target").write_text("")
    os.symlink("/tmp/target", c.tmp / "qzoxu.done")
    c.send("get bbusage")  # a word the collector never serves
    assert c.answer(3) is None
    c.kill_child()
    assert c.answer(10) == "get bbusage -1"
    assert not c.exists("bbusage")
    assert os.path.islink(c.tmp / "qzoxu.done")
    assert c.call("clear bbusage") == "clear bbusage"
    # later requests and waits come back at once, with no data
    assert c.call("request tvxnic", timeout=5) == "request tvxnic -1"
    assert not c.exists("tvxnic")
    c.consume_usage()
    assert c.call("bb_wait", timeout=5) == "bb_wait done"
    assert c.call("static", timeout=5) == "static done"
    assert not c.exists("bb")
    gone = [l for l in c.syslog.drain() if "collector child has ended" in l]
    assert len(gone) == 1, gone


@pytest.mark.parametrize("kind", ["root", "other user", "link"])
def test_memory_file_waits_for_the_run_file(collector, kind):
    c = collector()
    run = c.tmp / "tvxhomem"
    if kind == "link":
        (c.tmp / "target").write_text("")
        os.symlink("/tmp/target", run)
    else:
        (c.tmp / ".run").write_text("")
        if kind == "other user":
            os.chown(c.tmp / ".run", 1000, 1000)
        os.rename(c.tmp / ".run", run)
    c.start()
    assert c.call("bb_wait", timeout=30) == "bb_wait done"
    assert c.exists("qz-bbUsg.txt")
    if kind == "root":
        # a file stamped as the run file goes: the memory file must be
        # younger (the stamp and the memory file share the clock of /tmp)
        stamp = c.file("released")
        stamp.write_text("")
        run.unlink()
    assert wait_until(lambda: c.exists("qz-mem.txt"), 5)
    assert c.read("qz-mem.txt") == "65523 51234 2048 61402\r\n"
    if kind == "root":
        assert os.stat(c.file("qz-mem.txt")).st_mtime_ns >= os.stat(stamp).st_mtime_ns, \
            "the memory file was written while the run file was held"
    assert kind == "root" or os.path.lexists(run)


def binary_output(size):
    return bytes((i * 37 + 11) & 0xFF for i in range(size))


@pytest.mark.parametrize("case", ["empty", "binary", "one enormous line", "counts garbage"])
def test_bad_command_output_never_stalls_the_child(collector, case):
    c = collector()
    if case == "empty":
        (c.outputs / "esxtop.any.txt").write_text("")
        (c.outputs / "ps.any.txt").write_text("")
    elif case == "binary":
        (c.outputs / "esxtop.any.txt").write_bytes(binary_output(1 << 20))
        (c.outputs / "ps.any.txt").write_bytes(binary_output(4096))
    elif case == "one enormous line":
        (c.outputs / "esxtop.any.txt").write_bytes(b"\"% Processor Time" + b"x" * (4 << 20))
    else:
        (c.outputs / "ps.txt").write_bytes(b"\x00" * 100 + b"\n" * 3)
    c.start()
    assert c.call("bb_wait", timeout=40) == "bb_wait done"
    usage = c.read("qz-bbUsg.txt")
    assert usage.startswith("cartels ")
    if case != "counts garbage":
        assert "cpus 0\r\ncpus 0\r\ncores 0\r\n" in usage
    # the child still serves requests
    assert c.call("request tvxhodist", timeout=20) == "request tvxhodist 0"


def test_bb_gatherers_write_the_service_and_driver_lists(collector):
    c = collector()
    # a module name no shell may interpret, and its information
    (c.outputs / "esxcfg-module_-l.txt").write_text(
        "Name Used Size\ntg3 2 300\nx;touch${IFS}/tmp/pwned 1 10\n\n")
    (c.outputs / "esxcfg-module_-i_x_touch__IFS__tmp_pwned.txt").write_text(
        " input file: /opt/vmware/vmkmod/tg3\n")
    c.start()
    assert c.call("static", timeout=60) == "static done"

    def stamp(path):
        return c.box.run(["stat", "-c", "%y", path]).stdout.strip()

    tg3 = "/opt/vmware/vmkmod/tg3"
    assert c.read("qz-bbDrv.txt") == f"2\r\ntg3 {tg3} {stamp(tg3)}\r\nx;touch${{IFS}}/tmp/pwned {tg3} {stamp(tg3)}\r\n"
    assert "esxcfg-module -i x;touch${IFS}/tmp/pwned" in c.commands()
    assert not c.exists("pwned")

    lines = (pathlib_profile() / "ps_-C.txt").read_text().splitlines()[2:]
    expected = []
    for line in lines:
        name, command = line.split()[2:4]
        candidates = [command] if "/" in command else [d + command for d in ("/sbin/", "/bin/", "/etc/", "/etc/init.d/")]
        found = next((s for s in map(stamp, candidates) if s), "")
        expected.append(f"{name} {command} {found}\r\n")
    assert c.read("qz-bbSvc.txt") == f"{len(lines)}\r\n" + "".join(expected)
    assert not [p for p in os.listdir(c.tmp) if p.startswith("bb") and p.endswith(".tmp")], "temporary files removed"


def pathlib_profile():
    import pathlib
    return pathlib.Path(__file__).resolve().parents[3] / "sim" / "hosts" / "default" / "outputs"
