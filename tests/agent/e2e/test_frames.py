"""Frames from the processor while the session is open: text messages, busy
writes, and malformed frames of every kind."""
import struct

import pytest

from agent_harness import COLD_START


def frame(cmd, body=b"", seq=1, pktsz=None, svc=0):
    return struct.pack("<HHHH", len(body) + 8 if pktsz is None else pktsz, seq, cmd, svc) + body


def data(length_word, pdu=b"", err=0, cmd=0x94, seq=1):
    return frame(cmd, struct.pack("<II", err, length_word) + pdu, seq)


def text_acks(h):
    return h.frames("from_host", cmd=0x8095)


@pytest.fixture
def session(harness):
    harness.start()
    harness.wait_session()
    harness.wait_trap(COLD_START, count=2)
    return harness


def assert_same_session(h, dev=23):
    """Still the first connection: no release, no second HELLO."""
    assert not h.frames("released", dev=dev), h.frames("released", dev=dev)
    assert len(h.frames("from_host", cmd=0x93, op=1)) == 1
    assert h.daemon.poll() is None


def test_text_message_logged_and_acknowledged(session):
    h = session
    h.ctl("text", text="hello", seq=7, code=2, flags=1)
    acks = h.wait_frames(1, timeout=10, event="from_host", cmd=0x8095)
    assert acks[0]["seq"] == 8 and acks[0]["len"] == 16 and acks[0]["pktsz"] == 16
    assert acks[0]["errcode"] == 0 and acks[0]["eventno"] == 0
    line = h.wait_syslog("hello")
    assert line.startswith("<9>")  # LOG_USER | LOG_ALERT
    assert line.endswith(": hello")
    assert len([x for x in h.syslog_lines() if x.endswith(": hello")]) == 1
    assert_same_session(h)
    assert h.stop_daemon() == 0


def test_busy_driver_delays_the_write(session):
    h = session
    h.ctl("ebusy", count=3)
    h.ctl("text", text="busy", seq=1)
    acks = h.wait_frames(1, timeout=10, event="from_host", cmd=0x8095)
    assert acks[0]["seq"] == 2
    assert (h.mpdir / "qzukr-d0ccb23.ebusy").read_text().strip() == "0"  # all three taken
    assert_same_session(h)
    assert h.stop_daemon() == 0


IGNORED = [
    ("length word beyond the frame", data(1000, b"\x01\x12" + bytes(18))),
    ("length word beyond the buffer", data(1473, bytes(1472))),
    ("length word huge", data(0xFFFFFFFF, bytes(40))),
    ("data header cut", frame(0x94, b"\x00\x00")),
    ("oversized frame", data(3000, bytes(3000))),
    ("text size beyond the frame", frame(0x95, struct.pack("<HHI", 900, 0, 0) + b"abc")),
    ("text size huge", frame(0x95, struct.pack("<HHI", 0xFFFF, 0, 0) + b"x" * 3000)),
    ("late hello answer", frame(0x8093, bytes(4), seq=3)),
    ("late ack", frame(0x8095, bytes(8))),
    ("header lies about its size", frame(0x8095, bytes(8), pktsz=0xFFFF)),
    ("empty pdu", data(0)),
    ("three bytes", b"\x03\x00\x01"),
]


def test_malformed_frames_are_ignored(session):
    h = session
    for what, raw in IGNORED:
        h.ctl("raw", hex=raw.hex())
    # a text afterwards is still served on the same session
    h.ctl("text", text="after", seq=40)
    acks = h.wait_frames(1, timeout=10, event="from_host", cmd=0x8095)
    assert [a["seq"] for a in acks] == [41]
    assert_same_session(h)
    err = h.stderr()
    assert err.count("Failed: bad AgentX frame") == 5, err
    assert err.count("snmpQZUKRDomain: bad text message") == 2, err
    assert err.count("snmpQZUKRDomain: short frame dropped (3 bytes)") == 1, err
    assert h.stop_daemon() == 0


@pytest.mark.parametrize("what,raw,log", [
    ("unknown command", frame(0x1234, bytes(8)), "snmpQZUKRDomain: Unexpected pkt recvd (cmd = 0x1234)"),
    ("error word", data(0, err=5), None),
])
def test_frames_that_end_the_session(session, what, raw, log):
    h = session
    h.ctl("raw", hex=raw.hex())
    # the library closes the transport: GOODBYE on the same device, then release
    bye = h.wait_frames(1, timeout=20, event="from_host", cmd=0x93, op=2)
    assert bye[0]["dev"] == 23
    h.wait_frames(1, timeout=20, event="released")
    if log:
        assert log in h.stderr()
    assert h.daemon.poll() is None
    assert h.stop_daemon() == 0


def agentx_header(pdu_type, payload_len, flags=0x10, packet_id=77):
    order = ">" if flags & 0x10 else "<"
    return struct.pack(order + "BBBBIIII", 1, pdu_type, flags, 0, 1, 1, packet_id, payload_len)


NIC_SCALAR = "1.3.6.1.4.1.232.18.1.2.0"


@pytest.mark.parametrize("what,raw", [
    # a PDU length word of 10 with the first 10 bytes of a 20-byte header
    ("PDU shorter than its header", data(10, agentx_header(18, 8)[:10], cmd=0x8094)),
    # a whole header whose payload length no frame can hold
    ("payload length huge", data(20, agentx_header(18, 0xFFFFFFF0), cmd=0x8094)),
])
def test_lying_agentx_length_dropped(session, what, raw):
    h = session
    h.ctl("raw", hex=raw.hex())
    # The next requests are answered on the same session (snmpget's own
    # time-out, 5 s and one retry, is below the 15 s ping interval), and
    # the master is alive.
    for _ in range(3):
        rows = h.snmpget(NIC_SCALAR)
        assert rows and rows[0][0] == NIC_SCALAR and "No Such" not in rows[0][1], rows
    assert h.snmpd.poll() is None
    assert not h.frames("from_host", agentx="Close")
    assert_same_session(h)
    assert h.stderr().count("Failed: bad AgentX frame") == 1, h.stderr()
    assert h.stop_daemon() == 0
