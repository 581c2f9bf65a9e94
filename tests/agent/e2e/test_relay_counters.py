"""The simulator's PDU counter, with and without its frame log: the
benchmarks run without the log and read the counter instead."""
import pytest

from agent_harness import COLD_START


@pytest.mark.parametrize("frame_log", [True, False])
def test_counter_counts_the_relayed_pdus(harness_factory, frame_log):
    h = harness_factory(frame_log=frame_log)
    h.start()
    sid = h.wait_session()
    h.wait_trap(COLD_START, count=2)
    assert sid == h.pdu_counters()["session_id"]
    h.ctl("reset_counters")
    rows = h.snmpwalk("1.3.6.1.4.1.232.18")
    assert rows
    counts = h.pdu_counters()
    # at least one GetNext per row, each answered
    assert counts["to_host"].get("GetNext", 0) >= len(rows)
    assert counts["from_host"].get("Response", 0) >= counts["to_host"]["GetNext"]
    if frame_log:
        logged = h.frames("to_host", agentx="GetNext")
        assert len(logged) >= counts["to_host"]["GetNext"]
    else:
        assert h.frames() == []
        assert not list(h.dir.glob("*.jsonl"))
