"""Answer files of the simulated disks of a classic host.

The preload library (sim/preload/ata_disk.cpp) answers SG_IO and
HDIO_DRIVE_CMD on /dev/<name> when a directory <disks>/<name>/ exists
(<disks> is $SIM_DISK_DIR, by default /var/lib/simdisk). Each file there
answers one request; a missing file makes the request fail as a disk
without that feature would:

    inquiry.hex           standard INQUIRY data (SCSI, as SAT translates it)
    vpd80.hex             INQUIRY page 0x80, the unit serial number
    readcap10.hex         READ CAPACITY(10) data
    identify.hex          ATA IDENTIFY DEVICE, 256 words (hdparm --Istdin)
    smart-values.hex      SMART READ DATA sector
    smart-thresholds.hex  SMART READ THRESHOLDS sector
    smart-error           SMART requests end in EIO
    hang                  SG_IO requests run until their timeout expires

The .hex files are ASCII hex as sg_inq --inhex reads it (16 bytes a line);
identify.hex holds 4-digit words, 8 a line, as hdparm --Istdin reads it.

    /usr/bin/python3 sim/hosts/shared/simdisk.py          # rewrite the profile's disks
    /usr/bin/python3 sim/hosts/shared/simdisk.py --check  # exit 1 when stale
"""

import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
HOSTS = HERE.parent


def hex_bytes(data):
    return "".join(" ".join("%02x" % b for b in data[i:i + 16]) + "\n" for i in range(0, len(data), 16))


def hex_words(words):
    return "".join(" ".join("%04x" % w for w in words[i:i + 8]) + "\n" for i in range(0, len(words), 8))


def ata_string(text, nbytes):
    """ATA strings: blank-padded, two characters a word, the first in the high byte."""
    raw = text.ljust(nbytes)[:nbytes].encode("ascii")
    return [raw[i] << 8 | raw[i + 1] for i in range(0, nbytes, 2)]


class Disk:
    def __init__(self, model, serial, firmware, sectors, block=512, attributes=(), smart=True):
        """attributes: (id, current value, threshold) triples."""
        self.model, self.serial, self.firmware = model, serial, firmware
        self.sectors, self.block = sectors, block
        self.attributes = list(attributes)
        self.smart = smart

    def identify(self):
        w = [0] * 256
        w[0] = 0x0040                       # fixed disk
        w[10:20] = ata_string(self.serial.rjust(20), 20)
        w[23:27] = ata_string(self.firmware, 8)
        w[27:47] = ata_string(self.model, 40)
        w[49] = 0x0300                      # LBA and DMA
        w[53] = 0x0007
        lba28 = min(self.sectors, 0x0FFFFFFF)
        w[60], w[61] = lba28 & 0xFFFF, lba28 >> 16
        w[80] = 0x01F0                      # ATA-4 to ATA-8
        w[82] = 0x0001 if self.smart else 0  # SMART feature set supported
        w[83] = 0x4000 | 0x0400             # 48-bit addressing
        w[84] = 0x4000
        w[85] = 0x0001 if self.smart else 0  # SMART enabled
        w[86] = 0x0400
        w[87] = 0x4000
        w[88] = 0x007F
        for i in range(4):
            w[100 + i] = (self.sectors >> (16 * i)) & 0xFFFF
        if self.block != 512:
            w[106] = 0x4000 | 0x1000        # logical sector longer than 256 words
            words = self.block // 2
            w[117], w[118] = words & 0xFFFF, words >> 16
        w[255] = 0
        raw = struct.pack("<256H", *w)
        w[255] = ((-sum(raw[:510]) - 0xA5) & 0xFF) << 8 | 0xA5
        return w

    def inquiry(self):
        d = bytearray(96)
        d[0] = 0x00                         # direct access block device
        d[2] = 0x05                         # SPC-3
        d[3] = 0x02
        d[4] = len(d) - 5
        d[8:16] = b"ATA     "
        d[16:32] = self.model[:16].ljust(16).encode()
        d[32:36] = self.firmware[-4:].ljust(4).encode()
        return bytes(d)

    def vpd80(self):
        serial = self.serial.rjust(20).encode()
        return bytes([0x00, 0x80, 0x00, len(serial)]) + serial

    def readcap10(self):
        last = self.sectors - 1
        return struct.pack(">II", last if last < 0xFFFFFFFF else 0xFFFFFFFF, self.block)

    @staticmethod
    def sector(body):
        body = bytes(body[:511]).ljust(511, b"\0")
        return body + bytes([(-sum(body)) & 0xFF])

    def smart_values(self):
        d = bytearray(511)
        struct.pack_into("<H", d, 0, 0x0010)
        for i, (aid, value, _) in enumerate(self.attributes[:30]):
            struct.pack_into("<BHBB", d, 2 + 12 * i, aid, 0x0033, value, value)
        d[362] = 0x82                       # off-line collection completed
        struct.pack_into("<H", d, 368, 0x0003)
        return self.sector(d)

    def smart_thresholds(self):
        d = bytearray(511)
        struct.pack_into("<H", d, 0, 0x0010)
        for i, (aid, _, threshold) in enumerate(self.attributes[:30]):
            struct.pack_into("<BB", d, 2 + 12 * i, aid, threshold)
        return self.sector(d)

    def files(self):
        out = {
            "inquiry.hex": hex_bytes(self.inquiry()),
            "vpd80.hex": hex_bytes(self.vpd80()),
            "readcap10.hex": hex_bytes(self.readcap10()),
            "identify.hex": hex_words(self.identify()),
        }
        if self.smart:
            out["smart-values.hex"] = hex_bytes(self.smart_values())
            out["smart-thresholds.hex"] = hex_bytes(self.smart_thresholds())
        return out


HEALTHY = [(1, 200, 51), (3, 178, 21), (5, 200, 140), (9, 95, 0), (194, 112, 0), (197, 200, 0)]
# attribute 5 (reallocated sectors) down to its threshold
DEGRADED = [(1, 200, 51), (3, 178, 21), (5, 140, 140), (9, 95, 0), (194, 112, 0), (197, 200, 0)]

# the classic profile: a 250 GB disk and a 3 TB disk, too large for READ CAPACITY(10)
CLASSIC = {
    "sda": Disk("SD0250ATA01", "9VM1ABCD", "SIM1", 488397168, attributes=HEALTHY),
    "sdb": Disk("SD3000ATA02", "Z1F2XYZW", "SIM4", 5860533168, attributes=HEALTHY),
}


def write_disk(directory, disk, extra=()):
    """Writes one disk's answer files into directory (a test's own disks)."""
    directory = pathlib.Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    for name, text in disk.files().items():
        (directory / name).write_text(text)
    for name in extra:
        (directory / name).write_text("")


def profile_files():
    files = {}
    for name, disk in CLASSIC.items():
        for f, text in disk.files().items():
            files[f"classic/root/var/lib/simdisk/{name}/{f}"] = text
    return files


def main(argv):
    check = "--check" in argv
    stale = []
    for rel, text in profile_files().items():
        path = HOSTS / rel
        if path.exists() and path.read_text() == text:
            continue
        stale.append(rel)
        if not check:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
    for rel in stale:
        print(("stale: " if check else "wrote: ") + rel)
    return 1 if check and stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
