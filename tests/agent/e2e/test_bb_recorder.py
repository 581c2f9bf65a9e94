"""The simulator's health-recorder service as a host sees it on a channel
device, and the daemon's shutdown, which unregisters its feeder once, after
its last record."""
import select
import socket
import struct

import pytest

HDR = struct.Struct("<HHHH")


def request(subtype, body=b"", seq=1, size=1008, pktsz=0, mtype=2):
    frame = HDR.pack(pktsz, seq, 0, 0x11) + struct.pack("<ii", mtype, subtype) + body
    return frame.ljust(size, b"\0")[:size]


def name32(text):
    return text.encode().ljust(32, b"\0")


def record(flags, cls, code, field, sevtype, fmt, desc):
    return struct.pack("<BBBBBBBB88s", flags, cls, code, field, sevtype, fmt, 1, 0, desc.encode())


class Host:
    """A channel device opened the way the preload library opens one."""

    def __init__(self, h, dev=3):
        self.s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.s.connect(str(h.mpdir / f"qzukr-d0ccb{dev}"))
        assert self.s.recv(1) == b"A"

    def ask(self, frame, timeout=5):
        self.s.send(frame)
        if not select.select([self.s], [], [], timeout)[0]:
            return None
        answer = self.s.recv(4096)
        assert len(answer) == 1008
        pktsz, seq, cmd, svc = HDR.unpack_from(answer)
        assert (pktsz, seq, cmd, svc) == (1008, HDR.unpack_from(frame)[1], 0x8000, 0x11)
        return struct.unpack_from("<ii", answer, 8)

    def register(self):
        cls, _ = self.ask(request(13, struct.pack("<i", 0) + name32("OXU"), size=52, pktsz=52))
        rc, handle = self.ask(request(1, name32("OXU") + struct.pack("<IIII", cls, 0x2000000, 962, 0)))
        assert rc == 0
        return cls, handle


@pytest.fixture
def sim(harness):
    harness.start_sim()
    return harness


def test_feeder_round_trip(sim):
    host = Host(sim)
    cls, handle = host.register()
    assert cls == 32 and handle == 1
    assert host.register() == (32, 2), "one class per name, a new handle per registration"
    toc = record(0x84, cls, 3, 0, 0x05, 0, "OS Info") + record(0x8C, cls, 3, 0, 0x25, 1, "Type")
    assert host.ask(request(4, struct.pack("<iII", handle, 3, len(toc)) + toc)) == (0, 0)
    assert host.ask(request(3, struct.pack("<iIIII", handle, 2, 0, 3, 0))) == (0, 0)
    blob = b"\x05\x05\x40\x00" + b"VMware\0" + b"5.0\0\0"
    assert host.ask(request(6, struct.pack("<iIII", handle, len(blob), 0, 0) + blob)) == (0, 0)

    state = sim.ctl("bb_state")
    assert state["classes"] == {"OXU": 32}
    assert [(r["scope"], r["code"], r["field"], r["desc"]) for r in state["catalogue"]] == \
        [(1, 3, 0, "OS Info"), (3, 3, 0, "Type")]
    assert [(r["code"], r["size"], bytes.fromhex(r["data"])) for r in state["records"]] == [(3, len(blob), blob)]
    assert sim.ctl("bb_trace")["trace"] == \
        "allocate=32 register=0 allocate=32 register=0 describe=0 detail=0 log=0"
    logged = sim.frames("bb_request", kind="log")
    assert logged and logged[0]["handle"] == handle and logged[0]["size"] == len(blob)

    assert host.ask(request(2, struct.pack("<i", handle))) == (0, 0)
    assert host.ask(request(3, struct.pack("<iIIII", handle, 2, 0, 1, 0))) == (5, 0)


@pytest.mark.parametrize("frame,rcode", [
    (request(3, struct.pack("<iIIII", 99, 2, 0, 1, 0)), 5),       # unknown handle
    (request(6, struct.pack("<iIII", 99, 3, 0, 0) + b"abc"), 5),
    (request(2, struct.pack("<i", 99)), 5),
    (request(6, size=500), 1),                                      # not 1008 bytes
    (request(13, name32("OXU"), size=1008), 1),                     # allocation is 52 bytes
    (request(6, mtype=3), 1),                                       # not a black-box message
    (request(6, struct.pack("<iIII", 1, 963, 0, 0)), 1),            # beyond the 962-byte blob
    (request(4, struct.pack("<iII", 1, 2, 95)), 1),                 # not whole descriptor records
    (request(8), 1),                                                # no such request kind
])
def test_refused_requests(sim, frame, rcode):
    host = Host(sim)
    host.register()
    assert host.ask(frame)[0] == rcode


def test_injected_faults(sim):
    host = Host(sim)
    cls, handle = host.register()
    detail = request(3, struct.pack("<iIIII", handle, 2, 0, 1, 0))
    sim.ctl("bb_rcode", subtype=3, rcode=7, skip=1, count=1)
    assert [host.ask(detail)[0] for _ in range(3)] == [0, 7, 0]
    sim.ctl("bb_invalid", subtype=3)
    assert host.ask(detail)[0] == 5
    assert host.ask(detail)[0] == 5, "an invalid handle forgets the registration"
    cls, handle = host.register()
    sim.ctl("bb_silent", count=1)
    assert host.ask(request(3, struct.pack("<iIIII", handle, 2, 0, 1, 0)), timeout=1) is None
    assert host.ask(request(3, struct.pack("<iIIII", handle, 2, 0, 1, 0), seq=9)) == (0, 0)


def test_daemon_shutdown_unregisters_its_feeder_once_after_the_last_record(harness):
    harness.start()
    harness.wait_session()
    assert harness.stop_daemon() == 0
    kinds = [f["kind"] for f in harness.frames("bb_request")]
    assert kinds[-1] == "unregister" and kinds.count("unregister") == 1
    assert kinds[-3:-1] == ["detail", "log"]
