"""The health recorder's device goes away and is offered again while the
daemon runs: the records logged while it is away are lost, those after it
is back reach the recorder in their order, and the daemon says so once each
way: one line for the loss, one for the channel opened anew."""
import bb_catalogue as cat
from agent_harness import wait_until

HOST_OID = "1.3.6.1.4.1.232.11.1.1.0"   # any object of the daemon: one request pass
INIT_DONE = " --- done with initialize..."
LOST = "Lost QZ uKR channel"
OPENED = "Opened QZ uKR /vmfs/devices/char/vmkdriver/qzukr-d0ccb"


def lines(h, text):
    return [l for l in h.stderr().splitlines() if text in l]


def usage_pass(h):
    """Moves the clock on by a minute and makes one request pass, after
    which the daemon logs its usage records; returns once it serves again."""
    h.advance_clock(60)
    h.snmpget(HOST_OID)
    assert wait_until(lambda: h.snmpget(HOST_OID), 60)


def test_recorder_device_withdrawn_and_offered_again(harness_factory):
    # device 4 is the only one the recorder can open (23 carries AgentX)
    h = harness_factory(offer="4,23")
    h.start()
    assert h.wait_syslog(INIT_DONE, timeout=120), h.stderr()
    assert len(lines(h, OPENED + "4")) == 1 and not lines(h, LOST)

    # away and back before the next record: the first write finds the old
    # channel gone and the record goes out on the new one
    before = len(cat.received(h.mpdir))
    assert h.ctl("bb_withdraw")["dev"] == 4
    h.ctl("bb_offer")
    usage_pass(h)
    assert wait_until(lambda: [r["code"] for r in cat.received(h.mpdir)[before:]] == [11, 12, 13], 30), \
        cat.received(h.mpdir)[before:]
    assert len(lines(h, LOST)) == 1 and len(lines(h, OPENED + "4")) == 2

    # away for a whole pass: its records are lost, without a line each
    before = len(cat.received(h.mpdir))
    h.ctl("bb_withdraw")
    usage_pass(h)
    assert wait_until(lambda: len(lines(h, LOST)) == 2, 30)
    usage_pass(h)
    assert cat.received(h.mpdir)[before:] == []
    assert len(lines(h, LOST)) == 2 and len(lines(h, OPENED + "4")) == 2
    assert "Failed: no available QZ uKR channels" not in h.stderr()

    # offered again: the next pass's records are kept, in order
    h.ctl("bb_offer")
    usage_pass(h)
    # the records come on a pass after the sample: wait for them, then one
    # more pass must bring no second set
    assert wait_until(lambda: [r["code"] for r in cat.received(h.mpdir)[before:]] == [11, 12, 13], 30), \
        cat.received(h.mpdir)[before:]
    assert h.snmpget(HOST_OID)
    assert [r["code"] for r in cat.received(h.mpdir)[before:]] == [11, 12, 13]
    assert [c for c, _ in cat.kept(h.mpdir)[-3:]] == [11, 12, 13]
    assert len(lines(h, LOST)) == 2 and len(lines(h, OPENED + "4")) == 3

    # away and back once more, then the shutdown: its record and the
    # unregistration reach the recorder
    before = len(cat.received(h.mpdir))
    h.ctl("bb_withdraw")
    h.ctl("bb_offer")
    assert h.stop_daemon() == 0
    assert [(r["code"], r["rcode"]) for r in cat.received(h.mpdir)[before:]] == [(2, 0)]
    kinds = [f["kind"] for f in h.frames("bb_request")]
    assert kinds[-3:] == ["detail", "log", "unregister"]
    assert h.frames("bb_request", kind="unregister")[-1]["rcode"] == 0
    assert len(lines(h, LOST)) == 3 and len(lines(h, OPENED + "4")) == 4
