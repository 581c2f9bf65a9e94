"""1,000 enumerations through each real CIM server: the provider process
that serves both plug-ins stays the same, and its memory stays flat."""

import pathlib
import re

from sides import NS, parse_paths

ROUNDS = 1000
CLASSES = ("ZKL_ComputerSystem", "ZKL_Fan", "ZKL_MemberOfFanRedundancy", "ZKL_SystemFirmware")


def provider_pid(server):
    """The one provider process of the plug-ins (group zkl)."""
    pids = server.provider_pids()
    assert len(pids) == 1, server.pids()
    return pids[0]


def rss_kib(pid):
    status = pathlib.Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"^VmRSS:\s+(\d+) kB", status, re.M).group(1))


def test_many_enumerations_keep_one_flat_provider(sides):
    s = sides()
    counts = {c: len(parse_paths(s.server.wbemcli("ein", f"{NS}:{c}"))) for c in CLASSES}
    pid = provider_pid(s.server)
    samples = []
    for i in range(ROUNDS):
        cls = CLASSES[i % len(CLASSES)]
        out = s.server.wbemcli("ei", f"{NS}:{cls}")
        assert out.count(f"/{NS}:{cls}.") == counts[cls], (i, cls)
        if i % 100 == 99:
            samples.append(rss_kib(pid))
    assert provider_pid(s.server) == pid
    assert not s.server.deaths()
    # After the first rounds have warmed the heap, the provider grows no more
    # than a few pages of allocator slack.
    growth = samples[-1] - samples[1]
    assert growth < 1024, f"provider memory grew by {growth} KiB: {samples}"
