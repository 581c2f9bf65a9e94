#!/usr/bin/env python3
"""Writes the seed inputs of the SAS fuzz targets (fuzz_sas_sim.h): a model
byte, then the answers in the order the library asks, each a flags byte, a
little-endian 16-bit length and the bytes. Run from anywhere; the seeds go
into corpus/<target>/ beside this script."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
HBA_PHY_ADDRESS = 0x500605B000000100


def answer(data, flags=0):
    return bytes([flags]) + struct.pack("<H", len(data)) + bytes(data)


def addr(a):
    return a.to_bytes(8, "big")


def identify(dev_type, target, address, phy):
    b = bytearray(28)
    b[0] = dev_type
    b[3] = target
    b[12:20] = addr(address)
    b[20] = phy
    return bytes(b)


def phy_table(entries):
    """entries: (attached type, attached target bits, attached address)"""
    b = bytearray([len(entries), 0, 0, 0])
    for i, (atype, atarget, a) in enumerate(entries):
        e = bytearray(identify(0x10, 0, HBA_PHY_ADDRESS + i, i))
        e += bytes([0xFF, 0x09, 0, 0, 0, 0, 0, 0])
        e += identify(atype, atarget, a, 0)
        b += e
    return bytes(b)


def inquiry(pdt, vendor, product, rev):
    b = bytearray(116)
    b[0] = pdt
    b[2], b[3], b[4] = 6, 0x12, 111
    b[8:16] = vendor.ljust(8).encode()
    b[16:32] = product.ljust(16).encode()
    b[32:36] = rev.ljust(4).encode()
    return bytes(b)


def vpd80(serial):
    return bytes([0, 0x80, 0, len(serial)]) + serial.encode()


def ses_config(types):
    p = bytearray(12 + 36)
    p[0], p[10], p[11] = 0x01, len(types), 36
    for t, n in types:
        p += bytes([t, n, 0, 0])
    p[2:4] = struct.pack(">H", len(p) - 4)
    return bytes(p)


def ses_status(codes):
    p = bytearray(8)
    p[0] = 0x02
    for c in codes:
        p += bytes([c, 0, 0, 0])
    p[2:4] = struct.pack(">H", len(p) - 4)
    return bytes(p)


def ses_bays(devices):
    p = bytearray(8)
    p[0] = 0x0A
    for i, device in enumerate(devices):
        d = bytearray(8 + 28)
        d[0], d[1], d[3], d[4] = 0x16, len(d) - 2, i, 1
        d[8], d[8 + 3] = 0x10, 0x08
        d[8 + 4:8 + 12] = addr(HBA_PHY_ADDRESS)
        d[8 + 12:8 + 20] = addr(device)
        p += d
    p[2:4] = struct.pack(">H", len(p) - 4)
    return bytes(p)


def smp(function, body):
    r = bytearray([0x41, function, 0, 0]) + bytearray(body)
    return bytes(r)


def report_general(phys):
    b = bytearray(28)
    b[9 - 4] = phys
    return smp(0x00, b)


def discover(phy, atype, atarget, attached, own, virtual=False):
    b = bytearray(48)
    b[9 - 4] = phy
    b[12 - 4] = atype << 4
    b[15 - 4] = atarget
    b[16 - 4:24 - 4] = addr(own)
    b[24 - 4:32 - 4] = addr(attached)
    if virtual:
        b[43 - 4] = 0x80
    return smp(0x10, b)


def enclosure_answers(bays, new=True):
    """A device found to be an enclosure (its INQUIRY), then the enclosure's
    own questions: INQUIRY (and its serial when it is new), INQUIRY again
    and the three SES pages."""
    enc = answer(inquiry(0x0D, "QZ", "D2700 Encl", "0150"))
    created = [enc, answer(vpd80("ENC1"))] if new else [enc]
    return [enc] + created + [enc, answer(ses_config([(0x03, 2), (0x02, 1)])),
                              answer(ses_status([1, 1, 3, 1, 1])), answer(ses_bays(bays))]


def disk_answers(serial):
    readcap = struct.pack(">II", 0x22EC4AAF, 512)
    mode04 = bytes([0x1F, 0, 0, 0, 0x04, 0x16] + [0] * 18 + [0x3A, 0x98] + [0] * 6)
    return [answer(inquiry(0x00, "QZ", "QZ15K0300SAS", "Q102")), answer(vpd80(serial)),
            answer(readcap), answer(mode04), answer(bytes([0x0B, 0, 0, 0, 0x1C, 0x0A, 0, 0])),
            answer(bytes([0x2F, 0, 0, 8, 0, 0, 0, 4, 0x5D, 0x10, 0, 0]))]


def write(target, name, model, answers):
    path = os.path.join(HERE, "corpus", target, name)
    with open(path, "wb") as f:
        f.write(bytes([model]) + b"".join(answers))


def main():
    A, B, E, D = 0x500605B0000E0AA1, 0x500605B0000E0BB1, 0x500605B0000D0001, 0x5000C50000000001
    pass_with = lambda table, rest: [answer(phy_table(table))] + rest
    write("fuzz_sas_topology", "disk", 7,
          pass_with([(0x10, 0x08, D)], disk_answers("3QP0AB12")) * 2)
    # the answers an enclosure explored again and again would take
    write("fuzz_sas_topology", "self_listing_enclosure", 7,
          pass_with([(0x10, 0x08, A)],
                    enclosure_answers([A]) + enclosure_answers([A], new=False) * 3))
    write("fuzz_sas_topology", "enclosures_listing_each_other", 0x17,
          pass_with([(0x10, 0x08, A), (0x10, 0x08, B)],
                    enclosure_answers([B]) + enclosure_answers([A]) +
                    enclosure_answers([B], new=False) * 3))
    write("fuzz_sas_topology", "expander", 5,
          pass_with([(0x20, 0x02, E)],
                    [answer(report_general(3)),
                     answer(discover(0, 1, 0x08, D, E + 0x10))] + disk_answers("3QP0AB13") +
                    [answer(discover(1, 2, 0x02, E + 1, E + 0x11)),
                     answer(discover(2, 1, 0x08, A, E + 0x12, virtual=True))] +
                    enclosure_answers([D]) + [answer(report_general(0))]))
    write("fuzz_sas_topology", "lying_lengths", 7,
          pass_with([(0x10, 0x08, D)], [answer(inquiry(0, "QZ", "X", "1"), 0x04),
                                        answer(vpd80("S"), 0x02), answer(b"", 0x01)]))

    def raid_info(sets, per_set):
        return answer(struct.pack("<II", sets, per_set) + bytes(92))

    def raid_set(index, raid_type, status, info, drives):
        head = struct.pack("<III", index, 1000, 128) + bytes([raid_type, status, info,
                                                              len(drives)]) + bytes(20)
        body = b""
        for a, serial, dstatus, usage in drives:
            e = bytearray(136)
            e[0:40] = b"QZ      QZ15K0300SAS".ljust(40)
            e[40:48] = b"Q102".ljust(8)
            e[48:88] = ("  " + serial).ljust(40).encode()
            e[88:96] = a.to_bytes(8, "big")
            e[104], e[105] = dstatus, usage
            body += e
        return answer(head + body)

    a1, a2 = 0x50000000000000A1, 0x50000000000000A2
    write("fuzz_sas_raid", "two_sets_then_one", 5,
          [raid_info(2, 4),
           raid_set(0, 4, 2, 40, [(a1, "S1", 0, 1), (a2, "SATA2", 1, 1), (0xE9, "GHOST", 0, 2)]),
           raid_set(1, 1, 3, 0, [(0, "ZERO3", 2, 1)]),
           raid_info(1, 4), raid_set(0, 4, 0, 0, [(a1, "S1", 0, 1)])])
    write("fuzz_sas_raid", "sparse_indexes", 3,
          [raid_info(3, 200), answer(b"", 0x01), raid_set(1, 2, 0, 0, []), answer(b"", 0x01),
           raid_set(3, 8, 4, 0, [(a1, "S1", 3, 7)] * 20), raid_set(4, 5, 1, 0, [])])


if __name__ == "__main__":
    main()
