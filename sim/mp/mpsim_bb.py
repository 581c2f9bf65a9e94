"""Health-recorder (black box) service of the management-processor simulator.

Loaded by mpsim.py, which routes every frame whose svc word is 0x11 here.
Read from the request layouts on their own, without the daemon's code:

    request  1008 bytes (the class allocation: 52), little-endian
      0   <HHHH  pktsz, seq, cmd, svc (0x11)
      8   <i     type (2: black-box message)
      12  <i     subtype
      16         body
    answer   1008 bytes: header (seq echoed, cmd 0x8000, svc 0x11),
             <i rcode at 8 (0 ok, 5 invalid handle; the class number for an
             allocation), <i handle at 12 for a registration

    subtype 13 allocate    <i classs, 32s name
    subtype 1  register    32s name, <IIII classs, flags, size, count
    subtype 2  unregister  <i handle
    subtype 3  detail      <iIIII handle, modify_mask, classs, code, flags
    subtype 4  describe    <iII handle, selection (1 class, 2 code, 3 field),
                           size, then 96-byte descriptor records
                           <BBBBBBBB flags, class, code, field, severity/type,
                           format, visibility, rsvd, 88s description
    subtype 6  log         <iIII handle, size, instance, field, 962s data
                           (also 7, 9, 11)

Control commands (through mpsim's control socket):

    {"cmd": "bb_invalid", "subtype": 4, "count": 1, "skip": 0}
        answer the next `count` requests of that subtype (after letting
        `skip` of them pass) with rcode 5, forgetting every registration
    {"cmd": "bb_rcode", "subtype": 3, "rcode": 7, "count": 1}
        answer the next `count` requests of that subtype with that rcode
    {"cmd": "bb_silent", "count": 1}   read the next requests, answer none
    {"cmd": "bb_late", "subtype": 3, "count": 1}
        hold the answer to the next `count` requests of that subtype and send
        it only just before the answer to the following request on that
        device (an answer that comes too late)
    {"cmd": "bb_clock", "path": FILE, "advance": 60}
        on the next request, before answering it, add `advance` seconds to
        the number in FILE (the simulated host's movable clock), once
    {"cmd": "bb_withdraw"} {"dev": n}: the device that carried the last
                          recorder request goes away (its holder's link is
                          closed and the device no longer exists), as when
                          the host driver drops it; the recorder keeps its
                          classes and feeders
    {"cmd": "bb_offer"}   {"dev": n}: that device is offered again
    {"cmd": "bb_state"}   classes, feeders, catalogue, records, requests
    {"cmd": "bb_reset"}   forget everything (the log of requests too)
    {"cmd": "bb_trace"}   {"trace": "allocate=32 register=0 describe=5 ..."}:
                          every request kind with its answer, in order
    {"cmd": "bb_records"} {"records": "code/size/hex ..."}: the records kept
    {"cmd": "bb_catalogue"} {"catalogue": "84/32/1/0/03/00/01/OS Boot|..."}:
                          the accepted descriptors (flags, class, code, field,
                          severity-type, format, visibility in hex; text)

Every request is logged to the frame log as event "bb_request" with its
decoded fields, and kept in memory for "bb_state" (every registration ever
made stays listed under "registrations", also after the recorder forgot
it). Every log request received is also written, one JSON object a line,
to bb-records.jsonl in the simulator's directory: dev, seq, handle, class,
code (the feeder's selected code, null when none), size, instance, rcode
(the answer given; 0 means the record was kept) and data (hex).

Answers echo the request's sequence number in their header.
"""

import json
import os
import struct
import time

SVC = 0x11
SIZE = 1008
ALLOC_SIZE = 52
BLOB_MAX = 962
RECORD = struct.Struct("<BBBBBBBB88s")
HDR = struct.Struct("<HHHH")
RC_OK, RC_INVALID_HANDLE, RC_BAD_REQUEST, RC_NO_CLASS = 0, 5, 1, 2
SUBTYPE_NAMES = {1: "register", 2: "unregister", 3: "detail", 4: "describe",
                 5: "filter", 6: "log", 7: "log_array", 9: "log_instance",
                 11: "log_static", 13: "allocate"}
SELECTIONS = {1: "class", 2: "code", 3: "field"}


def cstr(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def decode_record(raw):
    flags, cls, code, field, sevtype, fmt, vis, rsvd, desc = RECORD.unpack(raw)
    return {"flags": flags, "scope": (flags >> 2) & 3, "class": cls, "code": code,
            "field": field, "severity": sevtype & 0x0F, "datatype": sevtype >> 4,
            "format": fmt, "visibility": vis, "rsvd": rsvd, "desc": cstr(desc),
            "desc_terminated": b"\0" in desc}


def decode_strings(data):
    """Texts after a payload are not separable from it here; give the raw
    blob and, for convenience, its NUL-separated parts."""
    return [p.decode("latin-1") for p in data.split(b"\0")]


class Recorder:
    def __init__(self, sim):
        self.sim = sim
        self.reset()

    def reset(self):
        self.classes = {}        # name -> class number
        self.feeders = {}        # handle -> {"name", "class", "code", ...}
        self.next_class = 32
        self.next_handle = 1
        self.catalogue = []      # accepted descriptor records, in order
        self.records = []        # logged records
        self.requests = []       # every request, decoded
        self.faults = []         # [subtype, rcode, count, skip, forget]
        self.silent = 0
        self.registrations = []  # every registration, in order
        self.late = []           # [subtype, count]
        self.held = {}           # device index -> answer frame held back
        self.clock = None        # [path, seconds] to move the clock by
        self.device = None       # index of the device of the last request
        self.withdrawn = None    # index of the device withdrawn last

    # ---- control ----------------------------------------------------------

    def command(self, req):
        cmd = req["cmd"]
        if cmd == "bb_invalid":
            self.faults.append([int(req["subtype"]), RC_INVALID_HANDLE,
                                int(req.get("count", 1)), int(req.get("skip", 0)), True])
        elif cmd == "bb_rcode":
            self.faults.append([int(req["subtype"]), int(req["rcode"]),
                                int(req.get("count", 1)), int(req.get("skip", 0)), False])
        elif cmd == "bb_silent":
            self.silent += int(req.get("count", 1))
        elif cmd == "bb_late":
            self.late.append([int(req["subtype"]), int(req.get("count", 1))])
        elif cmd == "bb_clock":
            self.clock = [str(req["path"]), int(req.get("advance", 60))]
        elif cmd == "bb_withdraw":
            if self.device is None:
                return {"ok": False, "error": "no recorder request seen yet"}
            self.withdrawn = self.device
            self.sim.withdraw(self.device)
            self.sim.log("bb_withdrawn", dev=None, index=self.device)
            return {"ok": True, "dev": self.device}
        elif cmd == "bb_offer":
            if self.withdrawn is None:
                return {"ok": False, "error": "no device withdrawn"}
            self.sim.offer(self.withdrawn)
            self.sim.log("bb_offered", dev=None, index=self.withdrawn)
            return {"ok": True, "dev": self.withdrawn}
        elif cmd == "bb_trace":
            return {"ok": True, "trace": " ".join(f"{r.get('kind', '?')}={r['rcode']}"
                                                  for r in self.requests)}
        elif cmd == "bb_records":
            return {"ok": True, "records": " ".join(f"{r['code']}/{r['size']}/{r['data']}"
                                                    for r in self.records)}
        elif cmd == "bb_catalogue":
            return {"ok": True, "catalogue": "|".join(
                "%02x/%d/%d/%d/%02x/%02x/%02x/%s" % (
                    r["flags"], r["class"], r["code"], r["field"],
                    r["severity"] | r["datatype"] << 4, r["format"], r["visibility"], r["desc"])
                for r in self.catalogue)}
        elif cmd == "bb_reset":
            self.reset()
        elif cmd == "bb_state":
            return {"ok": True, "classes": self.classes,
                    "feeders": {str(h): f for h, f in self.feeders.items()},
                    "registrations": self.registrations,
                    "catalogue": self.catalogue, "records": self.records,
                    "requests": self.requests}
        else:
            return {"ok": False, "error": f"unknown command {cmd!r}"}
        return {"ok": True}

    def injected(self, subtype):
        for f in self.faults:
            if f[0] != subtype or f[2] <= 0:
                continue
            if f[3] > 0:
                f[3] -= 1
                return None
            f[2] -= 1
            if f[4]:
                self.forget()          # the recorder lost its registrations
            return f[1]
        return None

    def forget(self):
        for r in self.registrations:
            if r["handle"] in self.feeders:
                r["active"] = False
        self.feeders.clear()

    def move_clock(self):
        path, seconds = self.clock
        self.clock = None
        try:
            with open(path) as f:
                now = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            now = 0
        with open(path, "r+" if os.path.exists(path) else "w") as f:
            f.write(f"{now + seconds}\n")
            f.truncate()
        self.sim.log("bb_clock", offset=now + seconds)

    def held_back(self, subtype):
        for entry in self.late:
            if entry[0] == subtype and entry[1] > 0:
                entry[1] -= 1
                return True
        return False

    # ---- requests ---------------------------------------------------------

    def answer(self, dev, seq, rcode, handle=0, hold=False):
        frame = bytearray(SIZE)
        HDR.pack_into(frame, 0, SIZE, seq, 0x8000, SVC)
        struct.pack_into("<ii", frame, 8, rcode, handle)
        if hold:
            self.held[dev.index] = bytes(frame)
            self.sim.log("bb_held", dev, seq=seq)
            return
        late = self.held.pop(dev.index, None)
        if late is not None:
            self.sim.send(dev, late, event="bb_late_answer")
        self.sim.send(dev, bytes(frame))

    def on_frame(self, sim, dev, frame):
        self.device = dev.index
        if self.clock:
            self.move_clock()
        req = {"len": len(frame)}
        if len(frame) < 16:
            req.update(error="short")
            return self.finish(dev, req, 0, RC_BAD_REQUEST)
        pktsz, seq, cmd, svc = HDR.unpack_from(frame)
        mtype, subtype = struct.unpack_from("<ii", frame, 8)
        req.update(pktsz=pktsz, seq=seq, cmd=cmd, svc=svc, type=mtype, subtype=subtype,
                   kind=SUBTYPE_NAMES.get(subtype, "?"))
        expect = ALLOC_SIZE if subtype == 13 else SIZE
        if len(frame) != expect or mtype != 2:
            req.update(error="bad size or type")
            return self.finish(dev, req, seq, RC_BAD_REQUEST)
        body = frame[16:]
        handler = {1: self.register, 2: self.unregister, 3: self.detail, 4: self.describe,
                   6: self.log, 7: self.log, 9: self.log, 11: self.log,
                   13: self.allocate}.get(subtype)
        if handler is None:
            return self.finish(dev, req, seq, RC_BAD_REQUEST)
        fault = self.injected(subtype)
        rcode, handle = handler(req, body, fault)
        return self.finish(dev, req, seq, rcode, handle)

    def finish(self, dev, req, seq, rcode, handle=0):
        req["rcode"] = rcode
        if handle:
            req["handle_out"] = handle
        self.requests.append(req)
        self.sim.log("bb_request", dev, **{k: v for k, v in req.items() if k != "len"})
        if req.get("kind", "").startswith("log") and "data" in req:
            self.write_record(dev, req)
        if self.silent > 0:
            self.silent -= 1
            return
        self.answer(dev, seq, rcode, handle, hold=self.held_back(req.get("subtype")))

    def write_record(self, dev, req):
        feeder = self.feeders.get(req["handle"]) or {}
        line = {"t": round(time.time(), 6), "dev": dev.index, "seq": req["seq"],
                "handle": req["handle"], "class": feeder.get("class"), "code": feeder.get("code"),
                "size": req["size"], "instance": req["instance"], "rcode": req["rcode"],
                "data": req["data"]}
        with open(self.sim.dir / "bb-records.jsonl", "a") as f:
            f.write(json.dumps(line) + "\n")

    def allocate(self, req, body, fault):
        cls_in = struct.unpack_from("<i", body, 0)[0]
        name = cstr(body[4:36])
        req.update(classs=cls_in, name=name, name_terminated=b"\0" in body[4:36])
        if fault is not None:
            return fault, 0
        if name not in self.classes:
            self.classes[name] = self.next_class
            self.next_class += 1
        return self.classes[name], 0

    def register(self, req, body, fault):
        name = cstr(body[0:32])
        cls, flags, size, count = struct.unpack_from("<IIII", body, 32)
        req.update(name=name, classs=cls, flags=flags, size=size, count=count,
                   name_terminated=b"\0" in body[0:32])
        if fault is not None:
            return fault, 0
        if self.classes.get(name) != cls:
            return RC_NO_CLASS, 0
        handle = self.next_handle
        self.next_handle += 1
        self.feeders[handle] = {"name": name, "class": cls, "flags": flags, "size": size,
                                "code": None}
        self.registrations.append({"handle": handle, "name": name, "class": cls, "flags": flags,
                                   "size": size, "count": count, "active": True})
        return RC_OK, handle

    def unregister(self, req, body, fault):
        (handle,) = struct.unpack_from("<i", body, 0)
        req.update(handle=handle)
        if fault is not None:
            return fault, 0
        if self.feeders.pop(handle, None) is None:
            return RC_INVALID_HANDLE, 0
        for r in self.registrations:
            if r["handle"] == handle:
                r["active"] = False
        return RC_OK, 0

    def detail(self, req, body, fault):
        handle, mask, cls, code, flags = struct.unpack_from("<iIIII", body, 0)
        req.update(handle=handle, modify_mask=mask, classs=cls, code=code, flags=flags)
        if fault is not None:
            return fault, 0
        feeder = self.feeders.get(handle)
        if feeder is None:
            return RC_INVALID_HANDLE, 0
        if mask & 2:
            feeder["code"] = code
        return RC_OK, 0

    def describe(self, req, body, fault):
        handle, selection, size = struct.unpack_from("<iII", body, 0)
        req.update(handle=handle, selection=selection, size=size,
                   scope=SELECTIONS.get(selection, "?"))
        if size % RECORD.size or 12 + size > len(body):
            return RC_BAD_REQUEST, 0
        recs = [decode_record(body[12 + i:12 + i + RECORD.size])
                for i in range(0, size, RECORD.size)]
        req["records"] = recs
        if fault is not None:
            return fault, 0
        feeder = self.feeders.get(handle)
        if feeder is None:
            return RC_INVALID_HANDLE, 0
        for r in recs:
            r["handle"] = handle
            self.catalogue.append(r)
        return RC_OK, 0

    def log(self, req, body, fault):
        handle, size, instance, field = struct.unpack_from("<iIII", body, 0)
        req.update(handle=handle, size=size, instance=instance, field=field)
        if size > BLOB_MAX:
            return RC_BAD_REQUEST, 0
        data = bytes(body[16:16 + size])
        req["data"] = data.hex()
        if fault is not None:
            return fault, 0
        feeder = self.feeders.get(handle)
        if feeder is None:
            return RC_INVALID_HANDLE, 0
        self.records.append({"handle": handle, "class": feeder["class"], "code": feeder["code"],
                             "size": size, "instance": instance, "data": data.hex(),
                             "parts": decode_strings(data)})
        return RC_OK, 0


def register(sim):
    recorder = Recorder(sim)
    sim.add_service(SVC, recorder.on_frame)
    sim.bb = recorder
    plain = sim.command

    def command(req):
        if str(req.get("cmd", "")).startswith("bb_"):
            return recorder.command(req)
        return plain(req)
    sim.command = command
