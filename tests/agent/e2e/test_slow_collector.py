"""The collector's timers: the 60 s usage sample, its 10 s put-off while the
last sample is not consumed, and the 240 s software inventory."""

import time

from collector_sandbox import Collector, wait_until

ESXTOP = "esxtop -c /opt/qz/qz-oxu/qz-esxtoprc -b -n 1"
SWINV = "enum_instances CIM_SoftwareIdentity root/cimv2"


def test_usage_and_inventory_timers(tmp_path):
    c = Collector(tmp_path)
    try:
        c.start()
        t0 = time.time()
        assert c.call("bb_wait", timeout=30) == "bb_wait done"
        samples = lambda: c.commands().count(ESXTOP)  # noqa: E731
        assert samples() == 1
        c.consume_usage()

        # consumed: the next sample one minute after the first
        assert wait_until(lambda: samples() == 2, 75)
        t2 = time.time()
        assert t2 - t0 > 50
        assert wait_until(lambda: c.usage_sampled(), 5)

        # not consumed: due after 60 s, put off by 10 s at a time
        time.sleep(max(0, t2 + 75 - time.time()))
        assert samples() == 2
        c.consume_usage()
        assert wait_until(lambda: samples() == 3, 12)
        assert c.commands().count(SWINV) == 1

        # the second software inventory four minutes after the first
        assert wait_until(lambda: c.commands().count(SWINV) == 2, max(5, t0 + 255 - time.time()))
        assert time.time() - t0 > 230
    finally:
        c.close()
