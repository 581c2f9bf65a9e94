"""Writes the answer files of the simulated storage enclosures (SES devices).

    /usr/bin/python3 sim/sasdevices/build_enclosures.py           # rewrite the files
    /usr/bin/python3 sim/sasdevices/build_enclosures.py --check   # exit 1 when stale

Each enclosure is a directory enc-<name>/ of ASCII hex files like the devices
of build_devices.py: inquiry (peripheral type 0x0D), vpd80, and the SES
diagnostic pages diag01 (configuration), diag02 (enclosure status) and diag0a
(additional element status), built from the SES-3 page layouts. all.hex holds
the three pages one after another, as sg_ses --inhex reads them.
"""

import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import build_devices as dev  # noqa: E402

POWER_SUPPLY, COOLING, TEMPERATURE, ARRAY_SLOT = 0x02, 0x03, 0x04, 0x17
# element status codes
UNSUPPORTED, OK, CRITICAL, NONCRITICAL, UNRECOVERABLE, NOT_INSTALLED, UNKNOWN, NOT_AVAILABLE = range(8)


def config_page(logical_id, vendor, product, rev, types, generation=1):
    """types: [(element type, number of elements, text)]."""
    desc = struct.pack(">Q", logical_id) + dev.ascii_field(vendor, 8) + dev.ascii_field(product, 16) \
        + dev.ascii_field(rev, 4) + bytes(4)
    enclosure = bytes([0x11, 0x00, len(types), len(desc)]) + desc   # one process, primary subenclosure
    headers = b"".join(bytes([t, n, 0x00, len(text)]) for t, n, text in types)
    texts = b"".join(text.encode("ascii") for _, _, text in types)
    body = struct.pack(">I", generation) + enclosure + headers + texts
    return bytes([0x01, 0x00]) + struct.pack(">H", len(body)) + body


def status_element(code, byte1=0, byte2=0, byte3=0):
    return bytes([code & 0x0F, byte1, byte2, byte3])


def status_page(types, statuses, generation=1):
    """statuses: per type, [overall code, element codes...]."""
    elements = b""
    for (t, n, _), codes in zip(types, statuses):
        assert len(codes) == n + 1, (t, n, codes)
        for c in codes:
            elements += status_element(c, 0, 0x00, 0x20 if t == TEMPERATURE else 0)
    body = struct.pack(">I", generation) + elements
    return bytes([0x02, 0x00]) + struct.pack(">H", len(body)) + body


def phy_descriptor(phy_id, expander, address, target=0x08, device_type=1):
    d = bytearray(28)
    d[0] = (device_type & 0x7) << 4
    d[2] = 0x00
    d[3] = target if address else 0
    d[4:12] = struct.pack(">Q", expander if address else 0)
    d[12:20] = struct.pack(">Q", address)
    d[20] = phy_id
    return bytes(d)


def slot_descriptor(element_index, slot, phys, eip=True, descriptor_type=0):
    """Additional element status descriptor of an array device slot (SAS)."""
    body = b"".join(phys)
    if eip:
        info = bytes([len(phys), (descriptor_type << 6), 0x00, slot]) + body
        head = bytes([0x10 | 0x06, 2 + len(info), 0x00, element_index])
    else:
        info = bytes([len(phys), (descriptor_type << 6)]) + body
        head = bytes([0x06, len(info)])
    return head + info


def aes_page(descriptors, generation=1):
    body = struct.pack(">I", generation) + b"".join(descriptors)
    return bytes([0x0A, 0x00]) + struct.pack(">H", len(body)) + body


def enclosure(vendor, product, rev, serial, logical_id, types, statuses, slots, auth=False, eip=True):
    """slots: per bay, the SAS address of its drive (0: empty)."""
    expander = logical_id
    descriptors = [slot_descriptor(i, i + 1, [phy_descriptor(0, expander, a)], eip) for i, a in enumerate(slots)]
    pages = {
        "inquiry": dev.inquiry(0x0D, vendor, product, rev, byte54=0x04 if auth else 0x00),
        "vpd80": dev.vpd_serial(0x0D, serial),
        "diag01": config_page(logical_id, vendor, product, rev, types),
        "diag02": status_page(types, statuses),
        "diag0a": aes_page(descriptors),
    }
    pages["all"] = pages["diag01"] + pages["diag02"] + pages["diag0a"]
    return pages


# behind the expander of HBA 0: drive authentication, a noncritical fan,
# bay 1 authenticated (OK), bay 3 not authenticated (noncritical), the
# overall element unsupported
X_TYPES = [(POWER_SUPPLY, 2, "PSU"), (COOLING, 3, "Fan"), (TEMPERATURE, 1, "Temp"), (ARRAY_SLOT, 4, "Bay")]
X_STATUS = [[UNSUPPORTED, OK, OK], [UNSUPPORTED, OK, OK, NONCRITICAL], [UNSUPPORTED, OK],
            [UNSUPPORTED, OK, NOT_INSTALLED, NONCRITICAL, NOT_INSTALLED]]
X_SLOTS = [0x5000C50000000F01, 0, 0x5000C50000000F03, 0]

# directly on HBA 1: no drive authentication, descriptors without element
# index, one power supply not installed, the only sensor's state unknown
Y_TYPES = [(POWER_SUPPLY, 2, "PSU"), (COOLING, 2, "Fan"), (TEMPERATURE, 1, "Temp"), (ARRAY_SLOT, 2, "Bay")]
Y_STATUS = [[UNSUPPORTED, OK, NOT_INSTALLED], [OK, OK, OK], [UNSUPPORTED, UNKNOWN], [UNSUPPORTED, OK, OK]]
Y_SLOTS = [0x5000C50000000B01, 0x5000C50000000B02]

ENCLOSURES = {
    "enc-x": enclosure("QZ", "D3700 Encl", "2.10", "7CE123P0X1", 0x500605B0000E00FD, X_TYPES, X_STATUS,
                       X_SLOTS, auth=True),
    "enc-y": enclosure("QZ", "D2600 Encl", "0150", "2UX0180Y2", 0x5001438000B0C0FD, Y_TYPES, Y_STATUS,
                       Y_SLOTS, eip=False),
    # the same after the drive of bay 1 was pulled
    "enc-y-pulled": enclosure("QZ", "D2600 Encl", "0150", "2UX0180Y2", 0x5001438000B0C0FD, Y_TYPES,
                              [[UNSUPPORTED, OK, NOT_INSTALLED], [OK, OK, OK], [UNSUPPORTED, UNKNOWN],
                               [UNSUPPORTED, NOT_INSTALLED, OK]],
                              [0, 0x5000C50000000B02], eip=False),
}


def wanted():
    files = {}
    for name, pages in ENCLOSURES.items():
        for page, data in pages.items():
            files[HERE / name / (page + ".hex")] = dev.to_hex(name + " " + page, data) \
                .replace("build_devices.py", "build_enclosures.py")
    return files


def main():
    # the device builder's writer and staleness check, over the enclosure files
    dev.wanted = wanted
    return dev.main()


if __name__ == "__main__":
    sys.exit(main())
