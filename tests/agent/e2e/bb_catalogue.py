"""The record catalogue of the feeder class "OXU", written out from the
record tables on their own, and a decoder that reads a logged record field
by field against it: numeric fields take the width of their format byte
(little-endian), text fields are NUL-terminated, and a record with texts
ends in one more NUL. Nothing here comes from the daemon's code."""

import json

BLOB_MAX = 962
TEXT, NUMERIC, SIGNAL = 1, 2, 6

DRIVER = [(SIGNAL, 2, "Flags"), (TEXT, 0, "Name"), (TEXT, 0, "File"), (TEXT, 0, "Version"),
          (TEXT, 0, "Timestamp"), (TEXT, 0, "Vendor")]
SOFTWARE = [(SIGNAL, 2, "Flags"), (TEXT, 0, "Vendor"), (TEXT, 0, "Name"), (TEXT, 0, "Version"),
            (TEXT, 0, "Timestamp")]
UPDATE = [(SIGNAL, 2, "Flags"), (TEXT, 0, "Description"), (TEXT, 0, "Identifier"), (TEXT, 0, "Timestamp")]

# code -> (name, severity, code data type, code format, fields); in upload order
CODES = {
    1: ("OS Boot", 3, 0, 0, []),
    2: ("OS Shutdown", 3, 0, 0, []),
    3: ("OS Info", 5, 0, 0, [(NUMERIC, 1, "Type"), (NUMERIC, 1, "Vendor"), (NUMERIC, 2, "Bits"),
                             (NUMERIC, 2, "Major Version"), (NUMERIC, 2, "Minor Version"),
                             (NUMERIC, 2, "Build Number"), (NUMERIC, 2, "Patch Number"),
                             (NUMERIC, 2, "Service Pack"), (TEXT, 0, "OS Name"), (TEXT, 0, "OS Version")]),
    5: ("Driver", 5, 0, 0, DRIVER),
    16: ("Driver Change", 5, 0, 0, DRIVER),
    6: ("Service", 5, 0, 0, DRIVER),
    7: ("Software", 5, 0, 0, SOFTWARE),
    18: ("Software Change", 5, 0, 0, SOFTWARE),
    19: ("OS Update", 5, 0, 0, UPDATE),
    20: ("OS Update Change", 5, 0, 0, UPDATE),
    8: ("OS Crash", 1, 0, 0, [(NUMERIC, 8, "Bug Check Code")] +
         [(NUMERIC, 8, f"Bug Check Data #{i}") for i in range(1, 5)] + [(TEXT, 0, "Message")]),
    9: ("OS Event", 1, 0, 0, [(NUMERIC, 1, "Severity"), (NUMERIC, 1, "Log Type"), (NUMERIC, 2, "Repeat Count"),
                              (NUMERIC, 4, "ID"), (TEXT, 0, "Source"), (TEXT, 0, "Message")]),
    10: ("Device Event", 3, 0, 0, [(NUMERIC, 1, "Event Type"), (TEXT, 0, "Location"), (TEXT, 0, "ID"),
                                   (TEXT, 0, "Name")]),
    11: ("OS Usage", 4, 2, 4, [(NUMERIC, 4, "Cartel Count"), (NUMERIC, 4, "World Count"),
                               (NUMERIC, 4, "CPU Load Avg (1 min)"), (NUMERIC, 4, "CPU Load Avg (5 min)"),
                               (NUMERIC, 4, "CPU Load Avg (15 min)")]),
    12: ("Memory Usage", 4, 2, 8, [(NUMERIC, 8, "Physical Memory MBytes Used"),
                                   (NUMERIC, 8, "Physical Memory MBytes Free"),
                                   (NUMERIC, 8, "Kernel Memory MBytes Used"),
                                   (NUMERIC, 8, "NonKernel Memory MBytes Used")]),
    13: ("Processor Usage", 4, 2, 4, None),   # two fields per processor
    15: ("NIC Link", 2, 0, 0, [(NUMERIC, 4, "Interface"), (SIGNAL, 2, "Flags")]),
}


def fields_of(code, cpus):
    name, _, _, _, fields = CODES[code]
    if fields is None:
        fields = []
        for i in range(cpus):
            fields += [(NUMERIC, 4, f"PCPU {i} USED %"), (NUMERIC, 4, f"PCPU {i} UTIL %")]
    return fields


def expected_descriptors(cls, cpus):
    """The catalogue upload as (flags, class, code, field, severity/type,
    format, visibility, description) rows, in order."""
    rows = []
    for code, (name, sev, ctype, cfmt, _) in CODES.items():
        rows.append((0x84, cls, code, 0, sev | ctype << 4, cfmt, 1, name))
        for n, (ftype, ffmt, desc) in enumerate(fields_of(code, cpus)):
            rows.append((0x8C, cls, code, n, sev | ftype << 4, ffmt, 1, desc))
    return rows


def uploaded_descriptors(catalogue):
    """The simulator's accepted descriptors in the same row form."""
    return [(r["flags"], r["class"], r["code"], r["field"], r["severity"] | r["datatype"] << 4,
             r["format"], r["visibility"], r["desc"]) for r in catalogue]


class BadRecord(AssertionError):
    pass


def decode(code, data):
    """{description: value} of one record; raises BadRecord when the record
    does not follow the catalogue to its last byte."""
    if len(data) > BLOB_MAX:
        raise BadRecord(f"code {code}: {len(data)} bytes")
    if code == 13:
        if len(data) % 8:
            raise BadRecord(f"processor usage of {len(data)} bytes")
        fields = fields_of(13, len(data) // 8)
    else:
        fields = fields_of(code, 0)
    out, pos = {}, 0
    texts = False
    for ftype, ffmt, desc in fields:
        if ftype == TEXT:
            end = data.find(b"\0", pos)
            if end < 0:
                raise BadRecord(f"code {code}: {desc} not terminated")
            out[desc] = data[pos:end].decode("latin-1")
            pos = end + 1
            texts = True
        else:
            if pos + ffmt > len(data):
                raise BadRecord(f"code {code}: {desc} cut short")
            out[desc] = int.from_bytes(data[pos:pos + ffmt], "little")
            pos += ffmt
    if texts:
        if data[pos:pos + 1] != b"\0":
            raise BadRecord(f"code {code}: no closing NUL after the texts")
        pos += 1
    if pos != len(data):
        raise BadRecord(f"code {code}: {len(data) - pos} bytes beyond the catalogue")
    return out


def received(mpdir):
    """Every log request the simulator received, in order (bb-records.jsonl)."""
    path = mpdir / "bb-records.jsonl"
    if not path.exists():
        return []
    return [json.loads(line) for line in path.read_text().splitlines() if line.strip()]


def kept(mpdir):
    """(code, decoded fields) of every record the recorder kept."""
    return [(r["code"], decode(r["code"], bytes.fromhex(r["data"]))) for r in received(mpdir) if r["rcode"] == 0]

