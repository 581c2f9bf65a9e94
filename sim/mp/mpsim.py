#!/usr/bin/env python3
"""Management-processor simulator.

Serves the channel devices of the simulated host: one SOCK_SEQPACKET socket
"qzukr-d0ccb<N>" per offered device in a directory (the preload family
sim/preload/mp_channel.cpp connects the daemon's open() to it). It answers
the presence probe (command 2) and HELLO/GOODBYE (0x93), relays AgentX PDUs
(0x94/0x8094) to a real snmpd over its Unix AgentX socket, injects text
messages (0x95) and scripted faults, and logs every frame as one JSON line
(--log; without it no frame is decoded or written, and only the PDU counter
below is kept, so that a benchmark does not measure the log).

This file reads the frame layouts on its own, without the daemon's code:

    header   <HHHH   pktsz, seq, cmd, svc
    0x0002   status request (bare header)   -> 0x8002, 100 bytes
    0x0093   <HH op, flags (1 HELLO, 2 GOODBYE) -> 0x8093 <I errcode
    0x0094   <II rsvd/errcode, pdu length, PDU (also 0x8094 for Responses)
    0x0095   <HHI size, code, flags, text   -> 0x8095 <II errcode, eventno

Control: a Unix stream socket "control" in the same directory takes one JSON
object per line and answers one JSON line ({"ok": true, ...}). Commands:

    {"cmd": "status"}                         devices, holders, sessions
    {"cmd": "counters"}                       AgentX PDUs relayed, by direction
                                              and type: {"to_host": {"GetNext": n}, ...};
                                              "session_id" of the last Open answered,
                                              "registered": the subtrees registered
                                              [[oid, priority, range_subid, upper_bound]]
    {"cmd": "reset_counters"}
    {"cmd": "probe", "hw_revision": 4, "application": 4, "answer": true}
    {"cmd": "hello", "mode": "ok|stale|none|error", "count": 1}
    {"cmd": "hold", "dev": 7} / {"cmd": "release", "dev": 7}
    {"cmd": "offer", "dev": 9} / {"cmd": "withdraw", "dev": 9}
    {"cmd": "text", "text": "hello", "seq": 7, "size": null, "dev": null}
    {"cmd": "data_error", "errcode": 5, "dev": null}
    {"cmd": "ebusy", "count": 3, "dev": null}
    {"cmd": "drop", "dev": null}               close the AgentX link
    {"cmd": "raw", "hex": "...", "dev": null}  any frame, however malformed

"dev" null means the device that holds the AgentX session. Other groups add
services (frames with another svc word) with modules sim/mp/mpsim_<name>.py
that define register(sim) and call sim.add_service(svc, handler).

Run: mpsim.py --dir DIR [--offer 0-23] [--hold 7] [--agentx SOCK]
                [--hw-revision 4] [--application 4] [--log frames.jsonl]
"""

import argparse
import importlib.util
import json
import os
import pathlib
import selectors
import signal
import socket
import struct
import sys
import time

HDR = struct.Struct("<HHHH")
CMD_STATUS = 0x0002
CMD_HELLO = 0x0093
CMD_DATA = 0x0094
CMD_DATA_RESPONSE = 0x8094
CMD_TEXT = 0x0095
REPLY = 0x8000

AGENTX_TYPES = {1: "Open", 2: "Close", 3: "Register", 4: "Unregister", 5: "Get",
                6: "GetNext", 7: "GetBulk", 8: "TestSet", 9: "CommitSet", 10: "UndoSet",
                11: "CleanupSet", 12: "Notify", 13: "Ping", 14: "IndexAllocate",
                15: "IndexDeallocate", 16: "AddAgentCaps", 17: "RemoveAgentCaps",
                18: "Response"}
AGENTX_RESPONSE = 18
EBUSY_WIDTH = 16        # the count file: count, blanks, newline
AGENTX_NETWORK_BYTE_ORDER = 0x10
MAX_PDU = 1472


def parse_range(text):
    """'0-23' or '3,5,7-9' -> sorted list of ints."""
    out = set()
    for part in filter(None, (p.strip() for p in (text or "").split(","))):
        if "-" in part:
            a, b = part.split("-", 1)
            out.update(range(int(a), int(b) + 1))
        else:
            out.add(int(part))
    return sorted(out)


def agentx_pdu_length(buf):
    """Length of the first whole AgentX PDU in buf, or None when incomplete."""
    if len(buf) < 20:
        return None
    order = ">" if buf[2] & AGENTX_NETWORK_BYTE_ORDER else "<"
    (payload,) = struct.unpack_from(order + "I", buf, 16)
    total = 20 + payload
    return total if len(buf) >= total else None


def agentx_oid(pdu, off, order):
    """(dotted OID, offset after it) of the AgentX OID at off."""
    n, prefix = pdu[off], pdu[off + 1]
    subids = list(struct.unpack_from(f"{order}{n}I", pdu, off + 4))
    if prefix:
        subids = [1, 3, 6, 1, prefix] + subids
    return ".".join(map(str, subids)), off + 4 + 4 * n


def agentx_registration(pdu):
    """[subtree, priority, range_subid, upper_bound] of a Register PDU."""
    order = ">" if pdu[2] & AGENTX_NETWORK_BYTE_ORDER else "<"
    off = 20
    if pdu[2] & 0x08:  # non-default context
        off += 4 + ((struct.unpack_from(order + "I", pdu, off)[0] + 3) & ~3)
    priority, range_subid = pdu[off + 1], pdu[off + 2]
    oid, off = agentx_oid(pdu, off + 4, order)
    upper = struct.unpack_from(order + "I", pdu, off)[0] if range_subid else 0
    return [oid, priority, range_subid, upper]


def describe(frame):
    """Decoded fields of a frame for the log."""
    d = {"len": len(frame), "hex": frame.hex()}
    if len(frame) < HDR.size:
        d["short"] = True
        return d
    pktsz, seq, cmd, svc = HDR.unpack_from(frame)
    d.update(pktsz=pktsz, seq=seq, cmd=cmd, svc=svc)
    base = cmd & ~REPLY
    if base == CMD_HELLO and len(frame) >= 12:
        if cmd & REPLY:
            d["errcode"] = struct.unpack_from("<I", frame, 8)[0]
        else:
            d["op"], d["flags"] = struct.unpack_from("<HH", frame, 8)
    elif base == CMD_DATA and len(frame) >= 16:
        d["errcode"], d["pdu_len"] = struct.unpack_from("<II", frame, 8)
        pdu = frame[16:]
        if len(pdu) >= 20:
            d["agentx_type"] = pdu[1]
            d["agentx"] = AGENTX_TYPES.get(pdu[1], "?")
            order = ">" if pdu[2] & AGENTX_NETWORK_BYTE_ORDER else "<"
            d["session_id"], d["transaction_id"], d["packet_id"] = struct.unpack_from(order + "III", pdu, 4)
            if pdu[1] == AGENTX_RESPONSE and len(pdu) >= 28:
                d["sys_uptime"], d["error"], d["index"] = struct.unpack_from(order + "IHH", pdu, 20)
    elif cmd == CMD_TEXT and len(frame) >= 16:
        d["size"], d["code"], d["tflags"] = struct.unpack_from("<HHI", frame, 8)
        d["text"] = frame[16:16 + d["size"]].decode("latin-1")
    elif cmd == CMD_TEXT | REPLY and len(frame) >= 16:
        d["errcode"], d["eventno"] = struct.unpack_from("<II", frame, 8)
    return d


class Device:
    def __init__(self, index, path):
        self.index = index
        self.path = path
        self.listener = None
        self.conn = None          # the connection that holds the device
        self.held_by_script = False
        self.relay = None         # socket to the master agent
        self.relay_buf = b""
        self.seq = 0              # sequence of the data frames sent to the host
        self.hello_done = False


class Simulator:
    def __init__(self, directory, offer, hold, agentx, hw_revision, application, log_path):
        self.dir = pathlib.Path(directory)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.agentx = agentx
        self.hw_revision = hw_revision
        self.application = application
        self.probe_answers = True
        self.hello_modes = []     # scripted modes for the next HELLOs
        self.services = {}        # svc word -> handler(sim, dev, frame)
        self.sel = selectors.DefaultSelector()
        self.devices = {}
        self.log_file = open(log_path, "a", buffering=1) if log_path else None
        self.pdus = {"to_host": {}, "from_host": {}}   # AgentX type number -> count
        self.open_pending = False   # an Open went to the master: its Response carries the session id
        self.session_id = None
        self.registered = []
        self.running = True
        for i in offer:
            self.offer(i)
        for i in hold:
            if i in self.devices:
                self.devices[i].held_by_script = True
        ctl_path = self.dir / "control"
        if ctl_path.exists():
            ctl_path.unlink()
        self.ctl = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.ctl.bind(str(ctl_path))
        self.ctl.listen(8)
        self.sel.register(self.ctl, selectors.EVENT_READ, ("ctl_accept", None))
        self.load_plugins()

    # ---- plumbing -------------------------------------------------------

    def add_service(self, svc, handler):
        self.services[svc] = handler

    def load_plugins(self):
        here = pathlib.Path(__file__).resolve().parent
        for path in sorted(here.glob("mpsim_*.py")):
            spec = importlib.util.spec_from_file_location(path.stem, path)
            mod = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(mod)
            if hasattr(mod, "register"):
                mod.register(self)

    def log(self, event, dev=None, frame=None, **extra):
        if not self.log_file:
            return
        rec = {"t": round(time.time(), 6), "event": event}
        if dev is not None:
            rec["dev"] = dev.index
        if frame is not None:
            rec.update(describe(frame))
        rec.update(extra)
        self.log_file.write(json.dumps(rec) + "\n")

    def count_pdu(self, direction, pdu):
        if len(pdu) < 20:
            return
        counts = self.pdus[direction]
        counts[pdu[1]] = counts.get(pdu[1], 0) + 1
        if direction == "from_host" and pdu[1] == 1:
            self.open_pending = True
        elif direction == "from_host" and pdu[1] == 3:
            self.registered.append(agentx_registration(pdu))
        elif self.open_pending and pdu[1] == AGENTX_RESPONSE and len(pdu) >= 28:
            order = ">" if pdu[2] & AGENTX_NETWORK_BYTE_ORDER else "<"
            session, error = struct.unpack_from(order + "I", pdu, 4)[0], struct.unpack_from(order + "H", pdu, 22)[0]
            if error == 0:
                self.session_id = session
            self.open_pending = False

    def counters(self):
        return {"ok": True, "session_id": self.session_id, "registered": self.registered,
                **{d: {AGENTX_TYPES.get(t, str(t)): n for t, n in sorted(c.items())} for d, c in self.pdus.items()}}

    def offer(self, index):
        if index in self.devices:
            return
        path = self.dir / f"qzukr-d0ccb{index}"
        if path.exists():
            path.unlink()
        dev = Device(index, path)
        dev.listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        dev.listener.bind(str(path))
        os.chmod(path, 0o666)
        dev.listener.listen(8)
        self.sel.register(dev.listener, selectors.EVENT_READ, ("accept", dev))
        self.devices[index] = dev
        busy = self.dir / f"qzukr-d0ccb{index}.ebusy"
        try:
            count = int(busy.read_text().split()[0])
        except (OSError, ValueError, IndexError):
            count = 0
        self.set_ebusy(index, count)

    def set_ebusy(self, index, count):
        """Writes the pending EBUSY count of a device as a fixed-width record,
        in place: the preload maps the file and reads it on every write."""
        record = f"{count:<{EBUSY_WIDTH - 1}d}\n".encode()[:EBUSY_WIDTH]
        fd = os.open(self.dir / f"qzukr-d0ccb{index}.ebusy", os.O_RDWR | os.O_CREAT, 0o666)
        try:
            os.pwrite(fd, record, 0)
            os.ftruncate(fd, EBUSY_WIDTH)
            os.fchmod(fd, 0o666)
        finally:
            os.close(fd)

    def withdraw(self, index):
        dev = self.devices.pop(index, None)
        if not dev:
            return
        self.close_conn(dev, "withdrawn")
        self.sel.unregister(dev.listener)
        dev.listener.close()
        dev.path.unlink(missing_ok=True)

    def send(self, dev, frame, event="to_host"):
        self.log(event, dev, frame)
        if dev.conn is None:
            return False
        try:
            dev.conn.send(frame)
            return True
        except OSError as e:
            self.log("send_failed", dev, error=str(e))
            return False

    def close_relay(self, dev):
        if dev.relay is not None:
            self.sel.unregister(dev.relay)
            dev.relay.close()
            dev.relay = None
            dev.relay_buf = b""
            self.log("relay_closed", dev)

    def close_conn(self, dev, why):
        self.close_relay(dev)
        if dev.conn is not None:
            self.sel.unregister(dev.conn)
            dev.conn.close()
            dev.conn = None
            dev.hello_done = False
            self.log("released", dev, why=why)

    def session_device(self, index=None):
        if index is not None:
            return self.devices.get(int(index))
        for dev in self.devices.values():
            if dev.conn is not None and dev.hello_done:
                return dev
        return None

    # ---- the host side --------------------------------------------------

    def on_accept(self, dev):
        conn, _ = dev.listener.accept()
        if dev.conn is not None or dev.held_by_script:
            self.log("open_refused", dev)
            try:
                conn.send(b"B")
            except OSError:
                pass
            conn.close()
            return
        conn.send(b"A")
        dev.conn = conn
        dev.seq = 0
        dev.hello_done = False
        self.sel.register(conn, selectors.EVENT_READ, ("frame", dev))
        self.log("opened", dev)

    def on_frame(self, dev):
        try:
            frame = dev.conn.recv(65536)
        except OSError as e:
            frame = b""
            self.log("recv_failed", dev, error=str(e))
        if not frame:
            self.close_conn(dev, "closed by host")
            return
        self.log("from_host", dev, frame)
        if len(frame) < HDR.size:
            self.log("bad_frame", dev, why="short")
            return
        pktsz, seq, cmd, svc = HDR.unpack_from(frame)
        if svc in self.services:
            self.services[svc](self, dev, frame)
        elif cmd == CMD_STATUS:
            self.on_status(dev, seq)
        elif cmd == CMD_HELLO:
            self.on_hello(dev, frame)
        elif cmd in (CMD_DATA, CMD_DATA_RESPONSE):
            self.on_data(dev, frame)
        elif cmd == CMD_TEXT | REPLY:
            pass  # acknowledgement of an injected text, logged above
        else:
            self.log("bad_frame", dev, why="unknown command")

    def on_status(self, dev, seq):
        if not self.probe_answers:
            return
        answer = bytearray(100)
        HDR.pack_into(answer, 0, 100, seq, CMD_STATUS | REPLY, 0)
        struct.pack_into("<I", answer, 30, self.hw_revision & 0xFFFFFFFF)
        struct.pack_into("20s", answer, 34, b"SIMMP0001")
        answer[71] = self.application & 0xFF
        self.send(dev, bytes(answer))

    def on_hello(self, dev, frame):
        if len(frame) < 12:
            self.log("bad_frame", dev, why="short hello")
            return
        op, _flags = struct.unpack_from("<HH", frame, 8)
        if op == 2:  # GOODBYE
            self.close_relay(dev)
            dev.hello_done = False
            self.send(dev, HDR.pack(12, 0, CMD_HELLO | REPLY, 0) + struct.pack("<I", 0))
            return
        mode = self.hello_modes.pop(0) if self.hello_modes else "ok"
        self.log("hello", dev, mode=mode)
        if mode == "none":
            return
        if mode == "stale":
            self.send(dev, HDR.pack(12, 5, CMD_HELLO | REPLY, 0) + struct.pack("<I", 0))
            return
        if mode == "error":
            self.send(dev, HDR.pack(12, 0, CMD_HELLO | REPLY, 0) + struct.pack("<I", 1))
            return
        dev.hello_done = True
        self.send(dev, HDR.pack(12, 0, CMD_HELLO | REPLY, 0) + struct.pack("<I", 0))
        self.open_relay(dev)

    def open_relay(self, dev):
        self.close_relay(dev)
        if not self.agentx:
            return
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(self.agentx)
        except OSError as e:
            s.close()
            self.log("relay_failed", dev, error=str(e))
            return
        dev.relay = s
        self.sel.register(s, selectors.EVENT_READ, ("relay", dev))
        self.log("relay_open", dev)

    def on_data(self, dev, frame):
        if len(frame) < 16:
            self.log("bad_frame", dev, why="short data")
            return
        _rsvd, length = struct.unpack_from("<II", frame, 8)
        pdu = frame[16:16 + length]
        if length != len(frame) - 16:
            self.log("bad_frame", dev, why="pdu length does not match the frame")
            return
        if dev.relay is None:
            self.open_relay(dev)   # e.g. after the master agent went away
        if dev.relay is None:
            self.log("no_master", dev)
            return
        self.count_pdu("from_host", pdu)
        try:
            dev.relay.sendall(pdu)
        except OSError as e:
            self.log("relay_send_failed", dev, error=str(e))
            self.close_relay(dev)

    # ---- the master side ------------------------------------------------

    def on_relay(self, dev):
        try:
            data = dev.relay.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.close_relay(dev)
            return
        dev.relay_buf += data
        while True:
            n = agentx_pdu_length(dev.relay_buf)
            if n is None:
                break
            pdu, dev.relay_buf = dev.relay_buf[:n], dev.relay_buf[n:]
            self.send_pdu(dev, pdu)

    def send_pdu(self, dev, pdu, errcode=0):
        if len(pdu) > MAX_PDU:
            self.log("oversized_from_master", dev, pdu_len=len(pdu))
        cmd = CMD_DATA_RESPONSE if len(pdu) > 1 and pdu[1] == AGENTX_RESPONSE else CMD_DATA
        dev.seq = (dev.seq + 1) & 0xFFFF
        frame = HDR.pack(16 + len(pdu), dev.seq, cmd, 0) + struct.pack("<II", errcode, len(pdu)) + pdu
        self.count_pdu("to_host", pdu)
        self.send(dev, frame)

    # ---- control ----------------------------------------------------------

    def on_ctl_accept(self):
        conn, _ = self.ctl.accept()
        self.sel.register(conn, selectors.EVENT_READ, ("ctl", [conn, b""]))

    def on_ctl(self, state):
        conn = state[0]
        try:
            data = conn.recv(65536)
        except OSError:
            data = b""
        if not data:
            self.sel.unregister(conn)
            conn.close()
            return
        state[1] += data
        while b"\n" in state[1]:
            line, state[1] = state[1].split(b"\n", 1)
            try:
                reply = self.command(json.loads(line))
            except Exception as e:  # a bad command must not stop the simulator
                reply = {"ok": False, "error": f"{type(e).__name__}: {e}"}
            conn.sendall((json.dumps(reply) + "\n").encode())

    def command(self, req):
        cmd = req.get("cmd")
        dev = None
        if cmd in ("text", "data_error", "ebusy", "drop", "raw"):
            dev = self.session_device(req.get("dev"))
            if dev is None:
                return {"ok": False, "error": "no such device / no session"}
        if cmd == "counters":
            return self.counters()
        if cmd == "reset_counters":
            self.pdus = {"to_host": {}, "from_host": {}}
            return {"ok": True}
        if cmd == "status":
            return {"ok": True, "devices": {
                str(i): {"held": d.conn is not None, "held_by_script": d.held_by_script,
                         "session": d.hello_done, "relay": d.relay is not None}
                for i, d in sorted(self.devices.items())}}
        if cmd == "probe":
            self.hw_revision = int(req.get("hw_revision", self.hw_revision))
            self.application = int(req.get("application", self.application))
            self.probe_answers = bool(req.get("answer", True))
        elif cmd == "hello":
            self.hello_modes += [req.get("mode", "ok")] * int(req.get("count", 1))
        elif cmd in ("hold", "release"):
            self.devices[int(req["dev"])].held_by_script = cmd == "hold"
        elif cmd == "offer":
            self.offer(int(req["dev"]))
        elif cmd == "withdraw":
            self.withdraw(int(req["dev"]))
        elif cmd == "text":
            text = req.get("text", "").encode("latin-1")
            size = req.get("size")
            size = len(text) if size is None else int(size)
            frame = HDR.pack(16 + len(text), int(req.get("seq", 1)), CMD_TEXT, 0) + \
                struct.pack("<HHI", size & 0xFFFF, int(req.get("code", 0)), int(req.get("flags", 0))) + text
            self.send(dev, frame)
        elif cmd == "data_error":
            dev.seq = (dev.seq + 1) & 0xFFFF
            self.send(dev, HDR.pack(16, dev.seq, CMD_DATA, 0) +
                      struct.pack("<II", int(req.get("errcode", 5)), 0))
        elif cmd == "ebusy":
            self.set_ebusy(dev.index, int(req.get("count", 1)))
        elif cmd == "drop":
            self.close_conn(dev, "dropped")
        elif cmd == "raw":
            self.send(dev, bytes.fromhex(req["hex"]))
        else:
            return {"ok": False, "error": f"unknown command {cmd!r}"}
        return {"ok": True}

    # ---- loop -------------------------------------------------------------

    def run(self):
        (self.dir / "ready").write_text(str(os.getpid()))
        while self.running:
            for key, _ in self.sel.select(timeout=0.5):
                kind, arg = key.data
                if kind == "accept":
                    self.on_accept(arg)
                elif kind == "frame":
                    if arg.conn is not None:
                        self.on_frame(arg)
                elif kind == "relay":
                    if arg.relay is not None:
                        self.on_relay(arg)
                elif kind == "ctl_accept":
                    self.on_ctl_accept()
                elif kind == "ctl":
                    self.on_ctl(arg)
        self.shutdown()

    def shutdown(self):
        for dev in list(self.devices.values()):
            self.close_conn(dev, "simulator stopped")
            dev.listener.close()
            dev.path.unlink(missing_ok=True)
        self.ctl.close()
        (self.dir / "control").unlink(missing_ok=True)
        (self.dir / "ready").unlink(missing_ok=True)
        if self.log_file:
            self.log_file.close()


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--dir", required=True, help="directory of the device sockets")
    ap.add_argument("--offer", default="0-23", help="device indexes offered, e.g. 0-23 or 3,6-7")
    ap.add_argument("--hold", default="", help="devices held by another process")
    ap.add_argument("--agentx", default=None, help="Unix AgentX socket of the master agent")
    ap.add_argument("--hw-revision", type=int, default=4)
    ap.add_argument("--application", type=int, default=4)
    ap.add_argument("--log", default=None, help="frame log (JSON lines)")
    args = ap.parse_args(argv)
    sim = Simulator(args.dir, parse_range(args.offer), parse_range(args.hold), args.agentx,
                    args.hw_revision, args.application, args.log)

    def stop(_sig, _frame):
        sim.running = False
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sim.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
