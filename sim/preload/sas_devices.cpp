/* Devices behind the simulated SAS controllers: SAS and SATA end devices
 * answering SCSI (SSP pass-through) and ATA (STP pass-through) commands,
 * SMP expanders answering REPORT GENERAL, REPORT MANUFACTURER INFORMATION
 * and DISCOVER, and drive carriers. Their data are sections of the scenario
 * (sim/sasdevices/README.md); the blocks are read and written with the
 * published CSMI offsets, written here independently of the daemon. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../sassim/sassim.h"
#include "simdev.h"

namespace {

/* --- CSMI block offsets (header of 20 bytes first) --- */
const size_t kHeaderReturnCode = 8;
// The eight-byte SAS address of the target, at the same place in SSP, STP and SMP blocks. It
// decides which [device] or [expander] section answers.
const size_t kDestination = 24;
/* SSP */
const size_t kSspCdbLength = 40, kSspCdb = 44, kSspDataLength = 88, kSspConnection = 92,
             kSspDataPresent = 96, kSspStatus = 97, kSspResponseLength = 98, kSspResponse = 100,
             kSspDataBytes = 356, kSspData = 360;
/* STP */
const size_t kStpFis = 36, kStpDataLength = 60, kStpConnection = 64, kStpStatusFis = 68,
             kStpDataBytes = 152, kStpData = 156;
/* SMP */
const size_t kSmpRequestLength = 32, kSmpRequest = 36, kSmpConnection = 1056,
             kSmpResponseBytes = 1060, kSmpResponse = 1064, kSmpResponseRoom = 1020;
/* drive carrier */
const size_t kCarrierHandle = 20, kCarrierPresent = 21, kCarrierAuthentication = 22;
// The data area runs from 24 to 536, where the length field starts. A copy longer than kI2cRoom
// would overwrite that length.
const size_t kI2cOffset = 22, kI2cData = 24, kI2cRoom = 512, kI2cLength = 536;

// Goes into the block's header. The request still counts as answered, so the caller sees a failed
// CSMI call and not a failed ioctl.
const uint32_t kCsmiFailed = 1;
const uint8_t kOpenRejectNoDestination = 0x08;

// Builds the value byte by byte, so neither the alignment of p nor the host's byte order matters.
// The top byte is widened to unsigned before its shift, as a set high bit would overflow an int.
uint32_t get32(const uint8_t *p) {
    return (uint32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24);
}
void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
// Big-endian, as SCSI stores its fields, in contrast to the little-endian CSMI block: the bytes 02
// 00 with n = 2 give 512. The result holds 32 bits, so n may be at most 4.
uint32_t be(const uint8_t *p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

/* The words of a line after its keyword. */
const std::vector<std::string> &args_of(const sassim::Line &l) {
    return l.words;
}

// Returns the first section of the kind whose first argument parses to this address. Sections
// without a usable address are passed over. The result points into the scenario and is not to be
// freed.
const sassim::Section *section_by_address(const sassim::Controller *c, const char *kind,
                                          const uint8_t *address) {
    if (!c)
        return nullptr;
    for (const sassim::Section *s : c->sectionsOf(kind)) {
        uint8_t a[8];
        if (!s->args.empty() && sassim::parseSasAddress(s->args[0], a) &&
            memcmp(a, address, 8) == 0)
            return s;
    }
    return nullptr;
}

// Replaces the content of text. It opens the file past the interposed open, so an answer file is
// never taken for a device.
bool read_file(const std::string &path, std::string *text) {
    int fd = sim_real_open(path.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    text->clear();
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        text->append(buf, (size_t)got);
    sim_real_close(fd);
    return true;
}

/* The answer files live beside this source: sim/sasdevices/. */
std::string devices_dir() {
    // The path is the one the compiler was given: "sim/preload/sas_devices.cpp" yields
    // "sim/preload/../sasdevices/". If it is relative, it is resolved against the working
    // directory of the running program.
    std::string here = __FILE__;
    size_t slash = here.rfind('/');
    return (slash == std::string::npos ? std::string(".") : here.substr(0, slash)) +
           "/../sasdevices/";
}

bool read_hex_file(const std::string &path, std::vector<uint8_t> *out) {
    std::string text, kept;
    if (!read_file(path, &text))
        return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // A line is a comment only when '#' is its very first character. Other lines are joined
        // with a blank, so the last byte of one does not run into the first byte of the next.
        if (text[pos] != '#')
            kept += text.substr(pos, end - pos) + " ";
        pos = end + 1;
    }
    *out = sassim::parseHex(kept);
    return true;
}

// What a "fault" line asks for. key, asc and ascq count for check only, and length for
// short_answer only.
struct Fault {
    enum Kind { none, check, timeout, short_answer, noconnect } kind = none;
    unsigned key = 0, asc = 0, ascq = 0;
    size_t length = 0;
};

/* One end device of the scenario. */
struct Device {
    // Borrowed from the scenario and set by addressed(). The methods below use it unchecked, so
    // call them only after addressed() returned true.
    const sassim::Section *section = nullptr;

    bool gone() const { return section->find("gone") != nullptr; }

    // Takes the first line that names this answer or "*", so a "*" line placed above a specific
    // one hides it. "fault inquiry check 3 11 00" makes INQUIRY fail with key 3, asc 0x11 and ascq
    // 0.
    Fault fault(const std::string &answer) const {
        Fault f;
        for (const sassim::Line &l : section->lines) {
            const std::vector<std::string> &a = args_of(l);
            if (l.key != "fault" || a.size() < 2 || (a[0] != answer && a[0] != "*"))
                continue;
            // The sense values are read as hexadecimal without a prefix, while the length of a
            // short answer is decimal unless written with 0x.
            if (a[1] == "check" && a.size() >= 5) {
                f.kind = Fault::check;
                f.key = (unsigned)strtoul(a[2].c_str(), nullptr, 16);
                f.asc = (unsigned)strtoul(a[3].c_str(), nullptr, 16);
                f.ascq = (unsigned)strtoul(a[4].c_str(), nullptr, 16);
            } else if (a[1] == "timeout") {
                f.kind = Fault::timeout;
            } else if (a[1] == "noconnect") {
                f.kind = Fault::noconnect;
            } else if (a[1] == "short" && a.size() >= 3) {
                f.kind = Fault::short_answer;
                f.length = strtoul(a[2].c_str(), nullptr, 0);
            }
            // Ends the search even if the kind was unknown or lacked words; the fault is then none
            // and later lines are not consulted.
            return f;
        }
        return f;
    }

    /* The answer named so: an inline "answer NAME hex..." line, else the
     * file NAME.hex of the device's answers directory. */
    bool answer(const std::string &name, std::vector<uint8_t> *out) const {
        for (const sassim::Line &l : section->lines) {
            const std::vector<std::string> &a = args_of(l);
            // An inline line replaces the file of the same name, so a scenario can change one
            // answer and take the rest from the directory.
            if (l.key == "answer" && !a.empty() && a[0] == name) {
                std::string hex;
                for (size_t i = 1; i < a.size(); i++)
                    hex += a[i] + " ";
                *out = sassim::parseHex(hex);
                return true;
            }
        }
        const sassim::Line *dir = section->find("answers");
        // False here is no internal error: the callers turn a missing answer into the device's own
        // refusal of the command.
        if (!dir || args_of(*dir).empty())
            return false;
        std::string d = args_of(*dir)[0];
        // A relative directory is taken from the source tree, an absolute one as written. With
        // "answers" naming a directory, vpd80 is read from vpd80.hex in it.
        if (d[0] != '/')
            d = devices_dir() + d;
        return read_hex_file(d + "/" + name + ".hex", out);
    }
};

/* The end device a pass-through block addresses, its status part cleared;
 * false when the block is too short or the address has no [device]. */
bool addressed(sassim::Request &r, size_t statusOffset, size_t dataOffset, Device *dev) {
    // Checked before anything else, since the address read and the clearing below both lie under
    // dataOffset. It also lets callers compute r.size minus the data offset without wrapping
    // around.
    if (r.size < dataOffset)
        return false;
    dev->section = section_by_address(r.controller, "device", r.block + kDestination);
    if (!dev->section)
        return false;
    // Wipes the status fields up to the data, including the count of data bytes. Every early
    // return afterwards thus reports zero bytes and no stale status from the caller's buffer.
    memset(r.block + statusOffset, 0, dataOffset - statusOffset);
    return true;
}

/* Answer name and allocation length of a CDB; false for an unknown command. */
bool scsi_answer_name(const uint8_t *cdb, size_t len, std::string *name, size_t *allocation) {
    char buf[32];
    // Six bytes is the shortest CDB. The longer commands compare len again in their own case, and
    // the name may already be set when they return false.
    if (len < 6)
        return false;
    switch (cdb[0]) {
    case 0x00: /* TEST UNIT READY */
        *name = "";
        *allocation = 0;
        return true;
    case 0x12:
        // The EVPD bit selects a vital product data page: 12 01 80 00 FF gives "vpd80" with an
        // allocation of 255. Without the bit the page byte is ignored.
        if (cdb[1] & 0x01) {
            snprintf(buf, sizeof buf, "vpd%02x", cdb[2]);
            *name = buf;
        } else {
            *name = "inquiry";
        }
        *allocation = be(cdb + 3, 2);
        return true;
    case 0x1A:
        // The upper two bits of this byte choose current, default or saved values. Masking them
        // gives all of these the same answer: 0x08 and 0x48 both become "mode08".
        snprintf(buf, sizeof buf, "mode%02x", cdb[2] & 0x3F);
        *name = buf;
        *allocation = cdb[4];
        return true;
    case 0x1C:
        snprintf(buf, sizeof buf, "diag%02x", cdb[2]);
        *name = buf;
        *allocation = be(cdb + 3, 2);
        return true;
    // READ CAPACITY (10) has no allocation length in its CDB, so the fixed eight bytes of its
    // answer are used.
    case 0x25:
        *name = "readcap10";
        *allocation = 8;
        return len >= 10;
    case 0x26:
        *name = "carrier";
        *allocation = be(cdb + 7, 2);
        return len >= 10;
    case 0x37:
        *name = "defects";
        *allocation = be(cdb + 7, 2);
        return len >= 10;
    case 0x4D:
        // The mask drops the page control bits, so 0x6F asks for "log2f".
        snprintf(buf, sizeof buf, "log%02x", cdb[2] & 0x3F);
        *name = buf;
        *allocation = be(cdb + 7, 2);
        return len >= 10;
    case 0x9E:
        *name = "readcap16";
        *allocation = len >= 16 ? be(cdb + 10, 4) : 0;
        // This opcode covers several service actions; only 0x10, READ CAPACITY (16), is known
        // here. The length test above guards the read of bytes 10 to 13.
        return len >= 16 && (cdb[1] & 0x1F) == 0x10;
    default:
        return false;
    }
}

// Copies the smallest of four lengths: the answer, the allocation, a short fault and the room. A
// 96-byte answer with allocation 36, a short fault of 20 and room for 512 delivers 20. The count
// returned is what the caller reports as data bytes.
size_t deliver(const std::vector<uint8_t> &answer, size_t allocation, const Fault &f, uint8_t *data,
               size_t room) {
    size_t n = answer.size();
    if (n > allocation)
        n = allocation;
    if (f.kind == Fault::short_answer && n > f.length)
        n = f.length;
    if (n > room)
        n = room;
    memcpy(data, answer.data(), n);
    return n;
}

/* Failures before the device says anything; true when the request ends. */
bool cut_off(const Device &dev, const Fault &f, sassim::Request &r, size_t connection) {
    // A pulled device and a "noconnect" fault look alike: the connection status carries the
    // refusal. A timeout is told through the header's return code instead. "gone" is tested first
    // and outranks a timeout.
    if (dev.gone() || f.kind == Fault::noconnect) {
        r.block[connection] = kOpenRejectNoDestination;
        return true;
    }
    if (f.kind == Fault::timeout) {
        put32(r.block + kHeaderReturnCode, kCsmiFailed);
        return true;
    }
    return false;
}

// Writes 18 bytes of fixed-format sense data into the response area and marks the command as
// failed. Byte 7 counts the bytes that follow it, 18 - 8 = 10, and must change with the total.
void fixed_sense(sassim::Request &r, unsigned key, unsigned asc, unsigned ascq) {
    uint8_t *s = r.block + kSspResponse;
    memset(s, 0, 18);
    s[0] = 0x70;
    s[2] = (uint8_t)(key & 0x0F);
    s[7] = 10;
    s[12] = (uint8_t)asc;
    s[13] = (uint8_t)ascq;
    r.block[kSspStatus] = 0x02;   /* CHECK CONDITION */
    r.block[kSspDataPresent] = 2; /* sense data */
    // This length is big-endian, unlike the CSMI fields around it, hence the two separate bytes.
    r.block[kSspResponseLength] = 0;
    r.block[kSspResponseLength + 1] = 18;
}

// Handles a SCSI command in a fixed order: lost connection, unknown opcode, injected check, no
// data wanted, missing answer, data. Each step fills the block and ends, so an earlier condition
// hides the later ones.
int answer_ssp(sassim::Request &r) {
    Device dev;
    if (!addressed(r, kSspConnection, kSspData, &dev))
        return sassim::kDeclined;
    std::string name;
    size_t allocation = 0;
    // The CDB field holds 16 bytes, so a larger length from the caller is cut before the CDB is
    // looked at.
    size_t cdbLength = r.block[kSspCdbLength] > 16 ? 16 : r.block[kSspCdbLength];
    const uint8_t *cdb = r.block + kSspCdb;
    bool known = scsi_answer_name(cdb, cdbLength, &name, &allocation);
    // Commands without a name go by "?", so a scenario can cut the connection on them too. A check
    // fault there has no effect, as the unknown opcode is reported first.
    Fault f = dev.fault(known ? name : "?");
    if (cut_off(dev, f, r, kSspConnection))
        return sassim::kAnswered;
    if (!known) {
        fixed_sense(r, 0x5, 0x20, 0x00); /* invalid command operation code */
        return sassim::kAnswered;
    }
    if (f.kind == Fault::check) {
        fixed_sense(r, f.key, f.asc, f.ascq);
        return sassim::kAnswered;
    }
    // A command without data is done: the status bytes cleared by addressed() already mean GOOD.
    if (name.empty())
        return sassim::kAnswered;
    std::vector<uint8_t> answer;
    if (!dev.answer(name, &answer)) {
        fixed_sense(r, 0x5, 0x24, 0x00); /* invalid field in CDB */
        return sassim::kAnswered;
    }
    size_t room = get32(r.block + kSspDataLength);
    // The length is the caller's claim; what really fits is the part of the block behind the data
    // offset.
    if (room > r.size - kSspData)
        room = r.size - kSspData;
    put32(r.block + kSspDataBytes,
          (uint32_t)deliver(answer, allocation, f, r.block + kSspData, room));
    return sassim::kAnswered;
}

int answer_stp(sassim::Request &r) {
    Device dev;
    if (!addressed(r, kStpConnection, kStpData, &dev))
        return sassim::kDeclined;
    const uint8_t *fis = r.block + kStpFis;
    std::string name;
    size_t allocation = 0;
    char buf[32];
    // 0x27 marks a register FIS from the host and byte 2 is the ATA command: IDENTIFY DEVICE
    // always returns one sector of 512 bytes.
    if (fis[0] == 0x27 && fis[2] == 0xEC) {
        name = "identify";
        allocation = 512;
    } else if (fis[0] == 0x27 && fis[2] == 0x2F) {
        snprintf(buf, sizeof buf, "atalog%02x", fis[4]);
        name = buf;
        // READ LOG EXT counts in sectors, low byte first: bytes 12 and 13 of 02 00 ask for 1024
        // bytes. Byte 4 is the log address that makes up the name.
        allocation = 512 * (size_t)(fis[12] | fis[13] << 8);
    }
    Fault f = dev.fault(name.empty() ? "?" : name);
    if (cut_off(dev, f, r, kStpConnection))
        return sassim::kAnswered;
    uint8_t *status = r.block + kStpStatusFis;
    // Written only after cut_off, so a device that cannot be reached leaves the status FIS all
    // zero.
    status[0] = 0x34; /* device-to-host register FIS */
    std::vector<uint8_t> answer;
    // ATA has no sense data here: an unknown command, an injected check and a missing answer all
    // end as the same abort, and the sense values of the fault are not used.
    if (name.empty() || f.kind == Fault::check || !dev.answer(name, &answer)) {
        status[2] = 0x51; /* DRDY, DSC, ERR */
        status[3] = 0x04; /* ABRT */
        return sassim::kAnswered;
    }
    // Ready without the error bit, the counterpart of 0x51 above.
    status[2] = 0x50;
    size_t room = get32(r.block + kStpDataLength);
    if (room > r.size - kStpData)
        room = r.size - kStpData;
    put32(r.block + kStpDataBytes,
          (uint32_t)deliver(answer, allocation, f, r.block + kStpData, room));
    return sassim::kAnswered;
}

/* --- expanders --- */

struct ExpanderPhy {
    // All zero describes a vacant phy. type is the attached device type (1 end device, 2 expander,
    // 3 fanout expander), and target holds the protocol bits, 0x08 for SSP, 0x02 for SMP and 0x01
    // for SATA.
    uint8_t type = 0, target = 0, is_virtual = 0;
    uint8_t address[8] = {};
};

bool has_line(const sassim::Section *s, const char *key, const char *arg) {
    for (const sassim::Line &l : s->lines) {
        const std::vector<std::string> &a = args_of(l);
        if (l.key == key && !a.empty() && a[0] == arg)
            return true;
    }
    return false;
}

// The first "phy N KIND ADDRESS" line with this number decides. A phy without a line is vacant, so
// a scenario lists only the occupied ones.
ExpanderPhy expander_phy(const sassim::Controller *c, const sassim::Section *s, unsigned n) {
    ExpanderPhy p;
    for (const sassim::Line &l : s->lines) {
        const std::vector<std::string> &a = args_of(l);
        if (l.key != "phy" || a.size() < 3 || strtoul(a[0].c_str(), nullptr, 0) != n)
            continue;
        // Returns a new object instead of p, so nothing of a half-parsed address can show up.
        if (!sassim::parseSasAddress(a[2], p.address))
            return ExpanderPhy();
        const std::string &kind = a[1];
        if (kind == "ssp")
            p.type = 1, p.target = 0x08;
        else if (kind == "sata")
            p.type = 1, p.target = 0x01;
        else if (kind == "ses")
            p.type = 1, p.target = 0x08, p.is_virtual = 1;
        else if (kind == "expander")
            p.type = 2, p.target = 0x02;
        else if (kind == "fanout")
            p.type = 3, p.target = 0x02;
        /* a pulled end device leaves its phy vacant */
        const sassim::Section *dev = section_by_address(c, "device", p.address);
        // Ties the expander's view to the device's: one "gone" line both silences the device and
        // empties its phy. An address without a [device] section stays attached.
        if (p.type == 1 && dev && dev->find("gone"))
            return ExpanderPhy();
        return p;
    }
    return p;
}

void put_address(uint8_t *p, const uint8_t *a) {
    memcpy(p, a, 8);
}

int answer_smp(sassim::Request &r) {
    if (r.size < kSmpResponse + kSmpResponseRoom)
        return sassim::kDeclined;
    const sassim::Section *s = section_by_address(r.controller, "expander", r.block + kDestination);
    if (!s)
        return sassim::kDeclined;
    const uint8_t *req = r.block + kSmpRequest;
    uint32_t reqLength = get32(r.block + kSmpRequestLength);
    uint8_t *resp = r.block + kSmpResponse;
    // Clears everything from the connection status to the end of the block. The cases below set
    // only fields that are not zero, and a zero function result means accepted.
    memset(r.block + kSmpConnection, 0, r.size - kSmpConnection);
    // 0x40 is the frame type of an SMP request, and four bytes are its header. Anything else is
    // answered as a refused connection, with no response bytes.
    if (reqLength < 4 || req[0] != 0x40) {
        r.block[kSmpConnection] = kOpenRejectNoDestination;
        return sassim::kAnswered;
    }
    uint8_t own[8];
    // The result needs no check: section_by_address found this section by parsing the same
    // argument.
    sassim::parseSasAddress(s->args[0], own);
    const sassim::Line *physLine = s->find("phys");
    unsigned phys = physLine && !args_of(*physLine).empty()
                        ? (unsigned)strtoul(args_of(*physLine)[0].c_str(), nullptr, 0)
                        : 0;
    // The count is reported in a single byte, where 256 would wrap to 0.
    if (phys > 255)
        phys = 255;
    resp[0] = 0x41;
    resp[1] = req[1];
    size_t len = 8;
    // The word that a "fail" line has to carry. Every function code other than 0 and 1 counts as
    // "discover", including the ones the switch does not know.
    const char *function = req[1] == 0x00   ? "general"
                           : req[1] == 0x01 ? "manufacturer"
                                            : "discover";
    if (has_line(s, "fail", function)) {
        resp[2] = 0x02; /* SMP function failed */
        put32(r.block + kSmpResponseBytes, 4);
        return sassim::kAnswered;
    }
    switch (req[1]) {
    case 0x00: /* REPORT GENERAL */
        // The length in 32-bit words without the four-byte header: 6 * 4 + 4 = 28, the len below.
        // DISCOVER has 0x0E, and 14 * 4 + 4 = 60.
        resp[3] = 0x06;
        resp[5] = 1; /* expander change count */
        resp[9] = (uint8_t)phys;
        len = 28;
        break;
    case 0x01: /* REPORT MANUFACTURER INFORMATION */
        // Fixed fields padded with blanks and not terminated; a new text must keep exactly 8, 16
        // and 4 characters.
        memcpy(resp + 12, "QZ      ", 8);
        memcpy(resp + 20, "QZ SAS EXPANDER ", 16);
        memcpy(resp + 36, "0120", 4);
        len = 64;
        break;
    case 0x10: { /* DISCOVER */
        // The phy number is byte 9 of the request. A request too short to contain it asks for phy
        // 0.
        unsigned n = reqLength > 9 ? req[9] : 0;
        // Phys count from 0: with "phys 24" the numbers 0 to 23 exist.
        if (n >= phys) {
            resp[2] = 0x10; /* phy does not exist */
            len = 4;
            break;
        }
        ExpanderPhy p = expander_phy(r.controller, s, n);
        resp[3] = 0x0E;
        resp[9] = (uint8_t)n;
        // The attached device type sits in the upper half of the byte, so an expander, type 2,
        // reads as 0x20.
        resp[12] = (uint8_t)(p.type << 4);
        resp[13] = p.type ? 0x0A : 0x01; /* 6 Gb/s, or enabled with nothing attached */
        resp[15] = p.target;
        put_address(resp + 16, own);
        put_address(resp + 24, p.address);
        resp[43] = p.is_virtual ? 0x80 : 0x00;
        len = 60;
        break;
    }
    default:
        resp[2] = 0x01; /* unknown SMP function */
        len = 4;
        break;
    }
    put32(r.block + kSmpResponseBytes, (uint32_t)len);
    return sassim::kAnswered;
}

/* --- drive carriers: [carrier HANDLE] with "info present=1 auth=0x01" and
 * "registers <hex>" --- */

const sassim::Section *carrier(const sassim::Controller *c, uint8_t handle) {
    // The section is named by the decimal handle: byte 0x0C looks up [carrier 12].
    return c ? c->section("carrier", std::to_string(handle)) : nullptr;
}

int answer_carrier_info(sassim::Request &r) {
    if (r.size < 56)
        return sassim::kDeclined;
    const sassim::Section *s = carrier(r.controller, r.block[kCarrierHandle]);
    if (!s)
        return sassim::kDeclined;
    const sassim::Line *info = s->find("info");
    // Cleared first, so a section without an "info" line reports an absent carrier. An "info" line
    // that leaves out present means present, as the default there is 1.
    memset(r.block + kCarrierPresent, 0, 32);
    if (info) {
        r.block[kCarrierPresent] = (uint8_t)info->num("present", 1);
        r.block[kCarrierAuthentication] = (uint8_t)info->num("auth", 0);
    }
    return sassim::kAnswered;
}

int answer_carrier_registers(sassim::Request &r) {
    if (r.size < 540)
        return sassim::kDeclined;
    const sassim::Section *s = carrier(r.controller, r.block[kCarrierHandle]);
    if (!s)
        return sassim::kDeclined;
    const sassim::Line *regs = s->find("registers");
    // A known carrier without registers fails the read in the header, whereas an unknown handle
    // declines the request.
    if (!regs) {
        put32(r.block + kHeaderReturnCode, kCsmiFailed);
        return sassim::kAnswered;
    }
    std::string hex;
    for (const std::string &w : args_of(*regs))
        hex += w + " ";
    std::vector<uint8_t> bytes = sassim::parseHex(hex);
    size_t offset = get16(r.block + kI2cOffset);
    size_t want = get16(r.block + kI2cLength);
    if (want > kI2cRoom)
        want = kI2cRoom;
    // With 16 register bytes, offset 12 and 8 wanted, 4 are delivered. An offset at or past the
    // end gives 0, which is no error.
    size_t n = offset < bytes.size() ? bytes.size() - offset : 0;
    if (n > want)
        n = want;
    memset(r.block + kI2cData, 0, kI2cRoom);
    // The offset falls back to 0 when it lies past the end, so the source pointer never leaves the
    // vector; n is 0 then and nothing is copied.
    memcpy(r.block + kI2cData, bytes.data() + (offset < bytes.size() ? offset : 0), n);
    // The same field carries the wanted length in and the delivered length out, so it is written
    // only after it has been read.
    put16(r.block + kI2cLength, (uint16_t)n);
    return sassim::kAnswered;
}

// Ties each control code to the function that knows its block layout. The offsets differ between
// the blocks, so a wrong pairing would read and write the wrong fields.
__attribute__((constructor)) void register_device_answers() {
    sassim::addAnswerer(0xCC770017u, answer_smp);
    sassim::addAnswerer(0xCC770018u, answer_ssp);
    sassim::addAnswerer(0xCC770019u, answer_stp);
    sassim::addAnswerer(0xCC770026u, answer_carrier_info);
    sassim::addAnswerer(0xCC770028u, answer_carrier_registers);
}

} // namespace
