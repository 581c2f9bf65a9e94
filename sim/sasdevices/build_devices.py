"""Writes the answer files of the simulated SAS and SATA devices.

    /usr/bin/python3 sim/sasdevices/build_devices.py           # rewrite the files
    /usr/bin/python3 sim/sasdevices/build_devices.py --check   # exit 1 when stale

Each device is a directory of ASCII hex files (sg3-utils --inhex format: hex
bytes, '#' comment lines), one per question the device answers:

    inquiry        standard INQUIRY data
    vpd<PP>        INQUIRY vital product data page PP (80, cc, ...)
    readcap10      READ CAPACITY(10) data
    readcap16      READ CAPACITY(16) data
    mode<PP>       MODE SENSE(6) data with DBD set: header, then page PP
    log<PP>        LOG SENSE page PP
    defects        READ DEFECT DATA(10) header and the grown list
    identify       ATA IDENTIFY DEVICE data (512 bytes, words little-endian)
    atalog<AA>     ATA READ LOG EXT page 0 of log address AA
    carrier        the drive carrier's registers (vendor command 0x26)

The simulated controller answers a question from the matching file, at most
the allocation length the command asks for; a question without a file gets
CHECK CONDITION, ILLEGAL REQUEST. smp/ holds SMP response frames written by
hand from the SMP frame layouts, the reference for the expander answers the
simulator builds and for the decoders.
"""

import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent


def ascii_field(text, size):
    raw = text.encode("ascii")
    assert len(raw) <= size, text
    return raw + b" " * (size - len(raw))


def inquiry(pdt, vendor, product, rev, rmb=False, byte41=0x00, byte54=0x00):
    d = bytearray(116)
    d[0] = pdt
    d[1] = 0x80 if rmb else 0x00
    d[2] = 0x06                     # SPC-4
    d[3] = 0x12                     # HiSup, response data format 2
    d[4] = len(d) - 5               # additional length
    d[7] = 0x02                     # CmdQue
    d[8:16] = ascii_field(vendor, 8)
    d[16:32] = ascii_field(product, 16)
    d[32:36] = ascii_field(rev, 4)
    d[41] = byte41
    d[54] = byte54
    struct.pack_into(">HHH", d, 58, 0x00A0, 0x0460, 0x0C00)   # SAM-5, SPC-4, SAS
    return bytes(d)


def vpd_serial(pdt, serial):
    raw = serial.encode("ascii")
    return bytes([pdt, 0x80, 0x00, len(raw)]) + raw


def vendor_page(pdt, vendor, product, rev):
    """Vendor inquiry page 0xCC: the standard inquiry layout under page 0xCC."""
    d = bytearray(inquiry(pdt, vendor, product, rev))
    d[1] = 0xCC
    d[2] = 0x00
    d[3] = len(d) - 4
    return bytes(d)


def readcap10(last_lba, block):
    return struct.pack(">II", last_lba, block)


def readcap16(last_lba, block):
    return struct.pack(">QI", last_lba, block) + bytes(20)


def mode_page(page):
    return bytes([3 + len(page), 0x00, 0x10, 0x00]) + page   # DPOFUA, no block descriptor


def geometry_page(rpm):
    p = bytearray(24)
    p[0], p[1] = 0x04, 0x16
    p[2:5] = (148000).to_bytes(3, "big")    # cylinders
    p[5] = 4                                # heads
    struct.pack_into(">H", p, 20, rpm)
    return bytes(p)


def exceptions_control_page(dexcpt):
    p = bytearray(12)
    p[0], p[1] = 0x1C, 0x0A
    p[2] = 0x08 if dexcpt else 0x00
    p[3] = 0x04                             # MRIE: generate no sense
    struct.pack_into(">II", p, 4, 0, 1)
    return bytes(p)


def log_page(code, params):
    body = b"".join(params)
    return bytes([code, 0x00]) + struct.pack(">H", len(body)) + body


def log_param(pcode, data, control=0x03):
    return struct.pack(">HBB", pcode, control, len(data)) + data


def supported_pages(codes):
    return bytes([0x00, 0x00]) + struct.pack(">H", len(codes)) + bytes(codes)


def exceptions_log(asc, ascq, temp=36, trip=65):
    return log_page(0x2F, [log_param(0x0000, bytes([asc, ascq, temp, trip]))])


def workload_param(version, poh, used, smart_trip=False):
    """Parameter 0 of the workload log: the fields the agent reads sit at
    parameter offsets 10 (flags), 14 (power-on hours), 22 (endurance used,
    hundredths of a percent) and 60 (layout version)."""
    p = bytearray(64)
    struct.pack_into(">HBB", p, 0, 0x0000, 0x03, len(p) - 4)
    p[10] = 0x08 if smart_trip else 0x00
    struct.pack_into(">H", p, 14, poh)
    struct.pack_into(">H", p, 22, used)
    p[60:64] = version.encode("ascii")
    return bytes(p)


def workload_log(code, version, poh, used, smart_trip=False):
    param = workload_param(version, poh, used, smart_trip)
    return bytes([code, 0x00]) + struct.pack(">H", len(param)) + param


def ssd_log(percent_used):
    return log_page(0x11, [log_param(0x0001, bytes([0, 0, 0, percent_used]))])


def defect_list(fmt, entries, entry_size):
    body = b"".join(e.to_bytes(entry_size, "big") for e in entries)
    return bytes([0x00, 0x08 | fmt]) + struct.pack(">H", len(body)) + body


def ata_string(text, words):
    raw = ascii_field(text, words * 2)
    return b"".join(bytes([raw[i + 1], raw[i]]) for i in range(0, len(raw), 2))


def identify(model, serial, fw, sectors, rotation):
    w = [0] * 256
    data = bytearray(512)
    w[0] = 0x0040
    w[1], w[3], w[6] = 16383, 16, 63
    w[47] = 0x8010
    w[49] = 0x0F00                          # LBA, DMA, IORDY
    w[53] = 0x0006
    w[60] = min(sectors, 0x0FFFFFFF) & 0xFFFF
    w[61] = min(sectors, 0x0FFFFFFF) >> 16
    w[80] = 0x01F0                          # ATA8-ACS .. ATA/ATAPI-4
    w[82], w[83], w[84] = 0x746B, 0x7D01, 0x6123
    w[85], w[86], w[87] = 0x7469, 0xBC01, 0x6123
    w[88] = 0x207F
    for i in range(4):
        w[100 + i] = (sectors >> (16 * i)) & 0xFFFF
    w[106] = 0x4000
    w[217] = rotation
    for i, v in enumerate(w):
        struct.pack_into("<H", data, 2 * i, v)
    data[20:40] = ata_string(serial, 10)
    data[46:54] = ata_string(fw, 4)
    data[54:94] = ata_string(model, 20)
    data[510] = 0xA5
    data[511] = (-sum(data[:511])) & 0xFF
    return bytes(data)


def log_directory(pages):
    d = bytearray(512)
    struct.pack_into("<H", d, 0, 0x0001)    # general purpose logging version
    for addr, count in pages.items():
        struct.pack_into("<H", d, 2 * addr, count)
    return bytes(d)


def sector(data):
    return data + bytes(512 - len(data))


HDD_PAGES = [0x00, 0x02, 0x03, 0x05, 0x06, 0x0D, 0x0E, 0x0F, 0x10, 0x15, 0x18, 0x2F]
SSD_PAGES = [0x00, 0x02, 0x03, 0x05, 0x06, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x15, 0x18, 0x2F, 0x36]

def sas_disk(product, rev, serial, blocks, rpm, pages, defects, exceptions=(0x00, 0x00), dexcpt=False,
             long_capacity=True, **more):
    """Answers of a SAS disk or SSD with 512-byte blocks; READ CAPACITY(10)
    saturates above 2^32 blocks. exceptions None: no log page 0x2F."""
    d = {
        "inquiry": inquiry(0x00, "QZ", product, rev),
        "vpd80": vpd_serial(0x00, serial),
        "readcap10": readcap10(min(blocks - 1, 0xFFFFFFFF), 512),
        "mode04": mode_page(geometry_page(rpm)),
        "mode1c": mode_page(exceptions_control_page(dexcpt)),
        "log00": supported_pages(pages),
        "defects": defects,
    }
    if long_capacity:
        d["readcap16"] = readcap16(blocks - 1, 512)
    if exceptions is not None:
        d["log2f"] = exceptions_log(*exceptions)
    d.update(more)
    return d


def sata_disk(model, fw, serial, blocks, rpm, vpd_text=None, **more):
    """Answers of a SATA drive behind the controller's translation: SCSI
    questions and ATA ones."""
    d = {
        "inquiry": inquiry(0x00, "ATA", model, fw),
        "vpd80": vpd_serial(0x00, vpd_text if vpd_text is not None else serial),
        "readcap10": readcap10(blocks - 1, 512),
        "mode1c": mode_page(exceptions_control_page(False)),
        "log2f": exceptions_log(0x00, 0x00),
        "identify": identify(model, serial, fw, blocks, rpm),
    }
    d.update(more)
    return d


DEVICES = {
    # 300 GB, 15,000 rpm, three grown defects in bytes-from-index format
    "sas-hdd-15k": sas_disk("QZ15K0300SAS", "Q102", "    6XN0ABCD0000Z123", 585937500, 15000, HDD_PAGES,
                            defect_list(5, [0x0000100200000010, 0x0000100200000300, 0x0002A00000000044], 8)),
    # 4 TB with 512-byte blocks: READ CAPACITY(10) saturates; failure predicted
    "sas-hdd-7k-4t": sas_disk("QZ7K4000SAS", "Q310", "ZC1A0B2C", 7814037168, 7200, HDD_PAGES,
                              defect_list(4, [0x0000002000000011, 0x0000002100000022], 8), exceptions=(0x5D, 0x10)),
    # SAS SSD with the workload log: half its endurance used after 10,000 hours
    "sas-ssd": sas_disk("QZSSD0400SAS", "Q4A0", "S1ZZ0ABC00001", 781422768, 1, SSD_PAGES, defect_list(5, [], 8),
                        log11=ssd_log(50), log36=workload_log(0x36, "QZ03", 10000, 5000)),
    # SAS SSD whose workload log has an older layout
    "sas-ssd-old-log": sas_disk("QZSSD0200SAS", "Q2A0", "S1ZZ0ABC00002", 390721968, 1, SSD_PAGES,
                                defect_list(0, [0x00001000, 0x00002000], 4), exceptions=None, dexcpt=True,
                                long_capacity=False, log36=workload_log(0x36, "QZ02", 10000, 5000)),
    "sata-hdd": sata_disk("QZ1000SATA7K", "QA05", "WD0QZ1A2B3C4", 1953525168, 7200,
                          vpd_text="        WD0QZ1A2B3C4"),
    # SATA SSD with the workload log (ATA log 0xB6), near the end of its endurance
    "sata-ssd": sata_disk("QZSSD0480SATA", "QS02", "QZS0000480A1", 937703088, 1,
                          atalog00=log_directory({0x10: 1, 0xB6: 1}),
                          atalogb6=sector(workload_log(0xB6, "QZ03", 20000, 9600))),
    # tape drive whose identity comes from the vendor inquiry page
    "tape": {
        "inquiry": inquiry(0x01, "QZ", "QZTAPE6", "T6A1", rmb=True, byte41=0x0C),
        "vpdcc": vendor_page(0x01, "TALVEX", "QZ TAPE GEN6", "T6A1"),
        "vpd80": vpd_serial(0x01, "QZT6000123"),
    },
}

# SMP response frames (frame type 0x41), written from the frame layouts.
SMP = {
    # REPORT GENERAL: change count 5, 0 route indexes, 36 phys
    "report-general": bytes([0x41, 0x00, 0x00, 0x11, 0x00, 0x05, 0x00, 0x00, 0x00, 36,
                             0x00, 0x00, 0x50, 0x01, 0x43, 0x80, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00]),
}


def discover(phy, own, attached_type, target_bits, attached, virtual=False):
    d = bytearray(60)
    d[0], d[1], d[2], d[3] = 0x41, 0x10, 0x00, 0x0E
    d[9] = phy
    d[12] = attached_type << 4
    d[13] = 0x0A if attached_type else 0x01      # 6 Gb/s, or no device
    d[15] = target_bits
    d[16:24] = own.to_bytes(8, "big")
    d[24:32] = attached.to_bytes(8, "big")
    d[43] = 0x80 if virtual else 0x00
    return bytes(d)


SMP["discover-ssp-disk"] = discover(7, 0x500143800AB0C0D0, 1, 0x08, 0x5000C50012345679)
SMP["discover-sata-disk"] = discover(8, 0x500143800AB0C0D0, 1, 0x01, 0x500143800AB0C0C8)
SMP["discover-expander"] = discover(32, 0x500143800AB0C0D0, 2, 0x02, 0x500143800AB0E0FF)
SMP["discover-ses-virtual"] = discover(36, 0x500143800AB0C0D0, 1, 0x08, 0x500143800AB0C0FD, virtual=True)
SMP["discover-vacant"] = discover(9, 0x500143800AB0C0D0, 0, 0x00, 0)


def to_hex(name, data):
    lines = ["# %s (%d bytes), written by build_devices.py" % (name, len(data))]
    for i in range(0, len(data), 16):
        lines.append(" ".join("%02x" % b for b in data[i:i + 16]))
    return "\n".join(lines) + "\n"


def wanted():
    files = {}
    for dev, answers in DEVICES.items():
        for name, data in answers.items():
            files[HERE / dev / (name + ".hex")] = to_hex(dev + " " + name, data)
    for name, data in SMP.items():
        files[HERE / "smp" / (name + ".hex")] = to_hex("SMP " + name, data)
    return files


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for path, text in wanted().items():
        if path.exists() and path.read_text() == text:
            continue
        stale.append(path)
        if not check:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
    if check and stale:
        for p in stale:
            print("stale:", p.relative_to(HERE))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
