"""The usage records on the real clock: the start-up's first set comes from
the sample the start-up has just read, without waiting for the collector's
next one, and the main loop logs a set every 60 s after that, each from a
fresh sample."""
import bb_catalogue as cat
from agent_harness import wait_until


def usage_times(h):
    return [r["t"] for r in cat.received(h.mpdir) if r["code"] == 11 and r["rcode"] == 0]


def test_usage_records_every_minute_on_the_real_clock(harness_factory):
    h = harness_factory(movable_clock=False)
    h.start()
    assert h.wait_syslog(" --- done with initialize...", timeout=180), h.stderr()
    info = [r["t"] for r in cat.received(h.mpdir) if r["code"] == 3][0]
    assert usage_times(h)[0] - info < 10, "the first set waits for no further sample"

    assert wait_until(lambda: len(usage_times(h)) >= 3, 240, step=1)
    times = usage_times(h)[:3]
    gaps = [b - a for a, b in zip(times, times[1:])]
    # due 60 s after the last set; the request pass and the sample may add some
    assert all(59 <= g <= 100 for g in gaps), gaps
    sets = [(c, r) for c, r in cat.kept(h.mpdir) if c in (11, 12, 13)]
    assert [c for c, _ in sets][:9] == [11, 12, 13] * 3
    assert all(list(r.values()) == [12, 25, 5, 12, 125] for c, r in sets if c == 11)
    assert h.stop_daemon() == 0
