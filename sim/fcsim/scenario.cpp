// Parser of the adapter model's scenario files (format in scenarios/README).
#include "model.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fcsim {

namespace {

// One scenario line after splitting; words[0] is the keyword that selects the branch in
// parseScenario or boardLine. As keys is a map, the order of key=value words is lost, and a key
// given twice keeps its last value.
struct Line {
    std::vector<std::string> words;          // positional words
    std::map<std::string, std::string> keys; // key=value words
};

// A word ends at whitespace outside quotes, and quote characters are dropped wherever they stand:
// symname="a b" becomes key symname with value a b. An unclosed quote runs to the end of the line.
// There is no escape for a literal quote.
Line split(const std::string &text) {
    Line line;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isspace(static_cast<unsigned char>(text[i])))
            i++;
        // A '#' starts a comment only where a word would begin, so a#b stays one word.
        if (i >= text.size() || text[i] == '#')
            break;
        std::string word;
        bool quoted = false;
        while (i < text.size() && (quoted || !isspace(static_cast<unsigned char>(text[i])))) {
            if (text[i] == '"')
                quoted = !quoted;
            else
                word += text[i];
            i++;
        }
        // The quotes are already gone here, so a fully quoted word that holds '=' still becomes a
        // key. The first '=' splits, which lets a value contain more of them; a word that begins
        // with '=' stays positional.
        size_t eq = word.find('=');
        if (eq != std::string::npos && eq > 0)
            line.keys[word.substr(0, eq)] = word.substr(eq + 1);
        else
            line.words.push_back(word);
    }
    return line;
}

// Thrown by the helpers below and caught in parseScenario, which puts the line number in front.
// The helpers therefore need not know which line they work on.
struct ParseError {
    std::string what;
};

// Base 0 lets the text choose its radix: 16, 0x10 and 020 all give 16, so a leading zero means
// octal. Callers narrow the 64-bit result with a cast, which silently drops the high bits.
uint64_t number(const std::string &s) {
    if (s.empty())
        throw ParseError{"empty number"};
    char *end = nullptr;
    errno = 0;
    // A negative value goes through the signed parser and keeps its two's complement bits: -1
    // becomes 2^64-1, which a caller's cast turns into -1 as int or 0xFFFFFFFF as uint32_t.
    uint64_t v = s[0] == '-' ? static_cast<uint64_t>(strtoll(s.c_str(), &end, 0))
                             : strtoull(s.c_str(), &end, 0);
    // Trailing characters and range errors both end here. errno has to be cleared before the
    // conversion, since a successful strtoull leaves an older value in place.
    if (*end || errno)
        throw ParseError{"bad number " + s};
    return v;
}

// Bytes written as hex digits, with optional ':' separators.
std::vector<uint8_t> hexBytes(const std::string &s) {
    std::string digits;
    for (char c : s)
        if (c != ':')
            digits += c;
    if (digits.size() % 2)
        throw ParseError{"odd hex " + s};
    std::vector<uint8_t> v;
    // Each digit pair goes through number with its own 0x, so 10:0a gives the bytes 0x10 and 0x0a.
    // A bad digit stops the conversion early and is reported there. A 0x prefix in the input is
    // refused too, because its first pair would read 0x0x.
    for (size_t i = 0; i < digits.size(); i += 2)
        v.push_back(static_cast<uint8_t>(number("0x" + digits.substr(i, 2))));
    return v;
}

// Used for world wide names and LUNs, which must be exactly 8 bytes; nothing is padded or cut. The
// bytes are copied in written order, with no byte swapping.
void eightBytes(const std::string &s, uint8_t out[8]) {
    std::vector<uint8_t> v = hexBytes(s);
    if (v.size() != 8)
        throw ParseError{"need 8 bytes: " + s};
    memcpy(out, v.data(), 8);
}

// A name outside the table falls through to number, so plain numeric values work, while an
// unlisted name is reported as a bad number.
int errnoNamed(const std::string &s) {
    static const std::pair<const char *, int> names[] = {
        {"EIO", EIO},       {"ENODEV", ENODEV},       {"ERANGE", ERANGE}, {"EAGAIN", EAGAIN},
        {"EBUSY", EBUSY},   {"EPERM", EPERM},         {"EINVAL", EINVAL}, {"ENOENT", ENOENT},
        {"ENOMEM", ENOMEM}, {"E2BIG", E2BIG},         {"EACCES", EACCES}, {"ENXIO", ENXIO},
        {"EFAULT", EFAULT}, {"ETIMEDOUT", ETIMEDOUT}, {"ENOTTY", ENOTTY},
    };
    for (const auto &n : names)
        if (s == n.first)
            return n.second;
    return static_cast<int>(number(s));
}

void text(char *field, size_t size, const std::string &value) {
    // Clearing the whole field and copying at most size - 1 characters keeps the last byte zero,
    // so longer values are cut but stay terminated. It also removes what an earlier line for the
    // same field left behind.
    memset(field, 0, size);
    strncpy(field, value.c_str(), size - 1);
}

// OS device name as the driver fills it: driver name, host, target, LUN.
void osDeviceName(char field[256], const std::string &value) {
    memset(field, 0, 256);
    std::stringstream ss(value);
    std::string part;
    std::vector<std::string> parts;
    while (std::getline(ss, part, ','))
        parts.push_back(part);
    if (parts.empty())
        return;
    // The name takes bytes 0 to 31, the last of which stays zero.
    strncpy(field, parts[0].c_str(), 31);
    // Parts 1 to 3 become 32-bit integers in host byte order at offsets 28 + 4 * i, that is 32, 36
    // and 40. Numbers left out stay zero, and parts after the fourth are ignored.
    for (size_t i = 1; i < parts.size() && i < 4; i++) {
        int32_t v = static_cast<int32_t>(number(parts[i]));
        memcpy(field + 28 + 4 * i, &v, 4);
    }
}

// Shared by the port and discovered lines. It changes only the fields whose keys are present, so
// several port lines for one port add up, and the caller must have zeroed the record first. An
// unknown key is an error, so that a misspelt one does not pass unnoticed.
void portAttributes(HBA_PORTATTRIBUTES &a, const Line &l) {
    for (const auto &kv : l.keys) {
        const std::string &k = kv.first, &v = kv.second;
        if (k == "wwn")
            eightBytes(v, a.PortWWN.wwn);
        else if (k == "node")
            eightBytes(v, a.NodeWWN.wwn);
        else if (k == "fabric")
            eightBytes(v, a.FabricName.wwn);
        else if (k == "fcid")
            a.PortFcId = static_cast<uint32_t>(number(v));
        else if (k == "type")
            a.PortType = static_cast<HBA_PORTTYPE>(number(v));
        else if (k == "state")
            a.PortState = static_cast<HBA_PORTSTATE>(number(v));
        else if (k == "speed")
            a.PortSpeed = static_cast<HBA_PORTSPEED>(number(v));
        else if (k == "supported_speed")
            a.PortSupportedSpeed = static_cast<HBA_PORTSPEED>(number(v));
        else if (k == "maxframe")
            a.PortMaxFrameSize = static_cast<uint32_t>(number(v));
        else if (k == "symname")
            text(a.PortSymbolicName, sizeof a.PortSymbolicName, v);
        else if (k == "osdev")
            osDeviceName(a.OSDeviceName, v);
        else if (k == "fc4_supported" || k == "fc4_active") {
            std::vector<uint8_t> bits = hexBytes(v);
            HBA_FC4TYPES &t = k == "fc4_active" ? a.PortActiveFc4Types : a.PortSupportedFc4Types;
            // The bitmap holds 32 bytes. Longer input is cut, and shorter input overwrites just
            // the leading bytes.
            memcpy(t.bits, bits.data(), bits.size() < 32 ? bits.size() : 32);
        } else if (k == "discovered_count")
            a.NumberofDiscoveredPorts = static_cast<uint32_t>(number(v));
        else
            throw ParseError{"unknown port key " + k};
    }
}

// Works like portAttributes: fields without a key keep their value, so adapter lines for one board
// can be split up.
void adapterAttributes(HBA_ADAPTERATTRIBUTES &a, const Line &l) {
    for (const auto &kv : l.keys) {
        const std::string &k = kv.first, &v = kv.second;
        if (k == "manufacturer")
            text(a.Manufacturer, sizeof a.Manufacturer, v);
        else if (k == "serial")
            text(a.SerialNumber, sizeof a.SerialNumber, v);
        else if (k == "model")
            text(a.Model, sizeof a.Model, v);
        else if (k == "description")
            text(a.ModelDescription, sizeof a.ModelDescription, v);
        else if (k == "node_wwn")
            eightBytes(v, a.NodeWWN.wwn);
        else if (k == "node_symname")
            text(a.NodeSymbolicName, sizeof a.NodeSymbolicName, v);
        else if (k == "hardware")
            text(a.HardwareVersion, sizeof a.HardwareVersion, v);
        else if (k == "driver_version")
            text(a.DriverVersion, sizeof a.DriverVersion, v);
        else if (k == "optionrom")
            text(a.OptionROMVersion, sizeof a.OptionROMVersion, v);
        else if (k == "firmware")
            text(a.FirmwareVersion, sizeof a.FirmwareVersion, v);
        else if (k == "vendor_id")
            a.VendorSpecificID = static_cast<uint32_t>(number(v));
        else if (k == "ports")
            a.NumberOfPorts = static_cast<uint32_t>(number(v));
        else if (k == "driver_name")
            text(a.DriverName, sizeof a.DriverName, v);
        else
            throw ParseError{"unknown adapter key " + k};
    }
}

// Finds the port named by the second word and creates it on demand, along with any lower-numbered
// ports still missing: port 2 on an empty board creates 0, 1 and 2. The reference points into
// b.ports, so a later call that adds ports can make it invalid.
Port &portOf(Board &b, const Line &l) {
    if (l.words.size() < 2)
        throw ParseError{"port number missing"};
    size_t n = static_cast<size_t>(number(l.words[1]));
    // The limit also catches negative numbers, which arrive as huge unsigned values, before the
    // loop below would try to create that many ports.
    if (n > 7)
        throw ParseError{"port number too large"};
    while (b.ports.size() <= n) {
        Port p;
        // The two C records are cleared one by one, since Port also holds a vector (discovered)
        // that must not be overwritten with memset.
        memset(&p.attr, 0, sizeof p.attr);
        memset(&p.stats, 0, sizeof p.stats);
        b.ports.push_back(p);
    }
    return b.ports[n];
}

// Builds a fail line's entry. The board argument is the default target and board= overrides it;
// cmd= is required. Without errno= the error is EIO, and without times= the count stays -1.
ScriptedFailure failure(const Line &l, int board) {
    ScriptedFailure f{board, 0, EIO, -1};
    if (l.keys.count("board"))
        f.board = static_cast<int>(number(l.keys.at("board")));
    if (!l.keys.count("cmd"))
        throw ParseError{"fail needs cmd="};
    f.command = static_cast<uint32_t>(number(l.keys.at("cmd")));
    if (l.keys.count("errno"))
        f.err = errnoNamed(l.keys.at("errno"));
    if (l.keys.count("times"))
        f.times = static_cast<int>(number(l.keys.at("times")));
    return f;
}

// Applies one line to the current board. Some keywords append a record per line (mapping, scsi,
// mbox, event, fcf), others overwrite a value. A throw can leave the board partly changed, for
// instance with a port that portOf has just created.
void boardLine(Board &b, const Line &l, Scenario &sc) {
    const std::string &k = l.words[0];
    // Reads a required positional number. Index 0 is the keyword itself, so the first value is
    // arg(1).
    auto arg = [&](size_t i) {
        if (l.words.size() <= i)
            throw ParseError{k + ": value missing"};
        return number(l.words[i]);
    };
    if (k == "info") {
        // The count includes the keyword: 22 words are 21 values, which fill info[0] to info[20].
        if (l.words.size() > 22)
            throw ParseError{"info holds 21 words"};
        for (size_t i = 1; i < l.words.size(); i++)
            b.info[i - 1] = static_cast<uint32_t>(number(l.words[i]));
    } else if (k == "devid") {
        uint32_t v = static_cast<uint32_t>(arg(1));
        // memcpy stores the word in host byte order and works at any alignment of the byte buffer;
        // the other drvinfo words are written the same way.
        memcpy(b.drvinfo + 112, &v, 4);
    } else if (k == "sli") {
        uint32_t v = static_cast<uint32_t>(arg(1));
        memcpy(b.drvinfo + 96, &v, 4);
    } else if (k == "drvtext") {
        // strncpy pads short text with zeros up to the field width, but text that fills all 16 (or
        // 8) bytes gets no terminator. Both texts are optional, and a missing one leaves its field
        // alone.
        if (l.words.size() > 1)
            strncpy(reinterpret_cast<char *>(b.drvinfo), l.words[1].c_str(), 16);
        if (l.words.size() > 2)
            strncpy(reinterpret_cast<char *>(b.drvinfo + 64), l.words[2].c_str(), 8);
    } else if (k == "drvwords") {
        uint32_t a = static_cast<uint32_t>(arg(1)), c = static_cast<uint32_t>(arg(2));
        memcpy(b.drvinfo + 104, &a, 4);
        memcpy(b.drvinfo + 108, &c, 4);
    } else if (k == "adapter") {
        adapterAttributes(b.adapter, l);
    } else if (k == "port") {
        portAttributes(portOf(b, l).attr, l);
    } else if (k == "stats") {
        Port &p = portOf(b, l);
        // Keyword, port number and 15 counters make 17 words.
        if (l.words.size() != 17)
            throw ParseError{"stats needs 15 counters"};
        // Fills the counters by walking on from the first one, so it relies on the fifteen
        // HBA_INT64 fields lying next to each other in the order of the words on the line.
        HBA_INT64 *c = &p.stats.SecondsSinceLastReset;
        for (size_t i = 0; i < 15; i++)
            c[i] = static_cast<HBA_INT64>(number(l.words[i + 2]));
    } else if (k == "discovered") {
        Port &p = portOf(b, l);
        HBA_PORTATTRIBUTES a;
        // The record starts out zeroed because portAttributes sets just the fields named on the
        // line.
        memset(&a, 0, sizeof a);
        portAttributes(a, l);
        p.discovered.push_back(a);
    } else if (k == "mapping") {
        HBA_FCPSCSIENTRY e;
        memset(&e, 0, sizeof e);
        for (const auto &kv : l.keys) {
            const std::string &key = kv.first, &v = kv.second;
            if (key == "osdev")
                osDeviceName(e.ScsiId.OSDeviceName, v);
            else if (key == "bus")
                e.ScsiId.ScsiBusNumber = static_cast<uint32_t>(number(v));
            else if (key == "target")
                e.ScsiId.ScsiTargetNumber = static_cast<uint32_t>(number(v));
            else if (key == "oslun")
                e.ScsiId.ScsiOSLun = static_cast<uint32_t>(number(v));
            else if (key == "fcid")
                e.FcpId.FcId = static_cast<uint32_t>(number(v));
            else if (key == "node")
                eightBytes(v, e.FcpId.NodeWWN.wwn);
            else if (key == "wwn")
                eightBytes(v, e.FcpId.PortWWN.wwn);
            else if (key == "lun")
                eightBytes(v, reinterpret_cast<uint8_t *>(&e.FcpId.FcpLun));
            else
                throw ParseError{"unknown mapping key " + key};
        }
        b.mappings.push_back(e);
    } else if (k == "scsi") {
        ScsiAnswer a;
        for (const auto &kv : l.keys) {
            const std::string &key = kv.first, &v = kv.second;
            if (key == "wwn")
                eightBytes(v, a.wwn);
            else if (key == "lun")
                eightBytes(v, a.lun);
            else if (key == "op")
                a.opcode = static_cast<uint8_t>(number(v));
            else if (key == "page")
                a.page = static_cast<int>(number(v));
            else if (key == "data")
                a.data = hexBytes(v);
            else if (key == "sense")
                a.sense = hexBytes(v);
            else if (key == "errno")
                a.err = errnoNamed(v);
            else
                throw ParseError{"unknown scsi key " + key};
        }
        b.scsi.push_back(a);
    } else if (k == "mbox") {
        MailboxRule r;
        // Keys left out keep the values that MailboxRule starts with.
        for (const auto &kv : l.keys) {
            const std::string &key = kv.first, &v = kv.second;
            if (key == "code")
                r.code = static_cast<uint8_t>(number(v));
            else if (key == "status")
                r.status = static_cast<uint16_t>(number(v));
            else if (key == "errno") {
                // A comma-separated list is kept in its order: errno=EBUSY,0 gives the two entries
                // EBUSY and 0.
                std::stringstream ss(v);
                std::string one;
                while (std::getline(ss, one, ','))
                    r.errors.push_back(errnoNamed(one));
            } else if (key == "ext")
                r.ext_reply = hexBytes(v);
            else if (key.size() > 1 && key[0] == 'w' && isdigit(static_cast<unsigned char>(key[1])))
                r.words.push_back({static_cast<uint32_t>(number(key.substr(1))),
                                   static_cast<uint32_t>(number(v))});
            else
                throw ParseError{"unknown mbox key " + key};
        }
        // The index comes from the key name, so w5=0x10 stores the pair {5, 0x10}. Indexes 0 to 63
        // are accepted; checking before the push keeps a bad rule out of the board.
        for (const auto &w : r.words)
            if (w.first >= 64)
                throw ParseError{"mailbox word beyond 63"};
        b.mailbox.push_back(r);
    } else if (k == "env16") {
        for (size_t i = 1; i < l.words.size(); i++)
            b.env16.push_back(static_cast<uint32_t>(number(l.words[i])));
    } else if (k == "vorla") {
        b.vorla = hexBytes(l.words.size() > 1 ? l.words[1] : "");
    } else if (k == "node") {
        if (!l.keys.count("wwn"))
            throw ParseError{"node needs wwn="};
        std::array<uint8_t, 8> wwn;
        eightBytes(l.keys.at("wwn"), wwn.data());
        uint16_t flags =
            static_cast<uint16_t>(l.keys.count("flags") ? number(l.keys.at("flags")) : 0);
        b.node_entries.push_back({flags, wwn});
        // Single node entries and the bulk count from a nodes line share one limit of 512. Both
        // branches check the sum, so the order of the lines does not matter.
        if (b.node_entries.size() + b.nodes > 512)
            throw ParseError{"at most 512 nodes"};
    } else if (k == "nodes") {
        b.nodes = static_cast<uint32_t>(arg(1));
        if (b.nodes + b.node_entries.size() > 512)
            throw ParseError{"at most 512 nodes"};
    } else if (k == "cfgparams") {
        b.cfg_params = static_cast<uint32_t>(arg(1));
        if (b.cfg_params > 64)
            throw ParseError{"at most 64 parameters"};
    } else if (k == "list") {
        b.list_count[static_cast<uint32_t>(arg(1))] = static_cast<uint32_t>(arg(2));
    } else if (k == "qos") {
        b.qos_speed = static_cast<uint16_t>(arg(1));
    } else if (k == "pcicfg") {
        std::vector<uint8_t> v = hexBytes(l.words.size() > 1 ? l.words[1] : "");
        memcpy(b.pci_config, v.data(), v.size() < 256 ? v.size() : 256);
    } else if (k == "ctlreg") {
        b.ctl_reg = static_cast<uint32_t>(arg(1));
    } else if (k == "mgmt") {
        b.mgmt_answer = static_cast<uint32_t>(arg(1));
    } else if (k == "rnid") {
        b.rnid = hexBytes(l.words.size() > 1 ? l.words[1] : "");
    } else if (k == "blob") {
        // The first number is the key in the map, so a second line with the same number replaces
        // the bytes. Without a third word the entry exists but is empty; region lines work the
        // same way.
        b.blobs[static_cast<uint32_t>(arg(1))] = hexBytes(l.words.size() > 2 ? l.words[2] : "");
    } else if (k == "events") {
        b.events = static_cast<uint32_t>(arg(1));
        if (l.words.size() > 2)
            b.missed_events = static_cast<uint32_t>(arg(2));
    } else if (k == "region") {
        b.regions[static_cast<uint32_t>(arg(1))] = hexBytes(l.words.size() > 2 ? l.words[2] : "");
    } else if (k == "event") {
        PendingEvent e;
        for (const auto &kv : l.keys) {
            const std::string &key = kv.first, &v = kv.second;
            if (key == "type")
                e.type = static_cast<uint32_t>(number(v));
            else if (key == "cat")
                e.category = static_cast<uint32_t>(number(v));
            else if (key == "sub")
                e.subcategory = static_cast<uint32_t>(number(v));
            else if (key == "word")
                e.word = static_cast<uint32_t>(number(v));
            else if (key == "data")
                e.data = hexBytes(v);
            else
                throw ParseError{"unknown event key " + key};
        }
        b.pending.push_back(e);
    } else if (k == "fcf") {
        // Each fcf line makes one zero-filled answer of 556 bytes. Its keys are byte offsets:
        // 4=0102 puts 01 at byte 4 and 02 at byte 5.
        std::vector<uint8_t> answer(556, 0);
        for (const auto &kv : l.keys) {
            size_t offset = static_cast<size_t>(number(kv.first));
            std::vector<uint8_t> bytes = hexBytes(kv.second);
            // Comparing with the space left, and testing offset first, avoids the overflow that
            // offset + size could have with a huge offset.
            if (offset > answer.size() || bytes.size() > answer.size() - offset)
                throw ParseError{"fcf bytes beyond 556"};
            memcpy(answer.data() + offset, bytes.data(), bytes.size());
        }
        b.fcf.push_back(answer);
    } else if (k == "fail") {
        // Failures are kept in the scenario, not in the board, and carry the board's own number
        // rather than its index in sc.boards.
        sc.failures.push_back(failure(l, b.number));
    } else {
        throw ParseError{"unknown board line " + k};
    }
}

} // namespace

// Reads line by line into a local Scenario and copies it to *out at the end. Scenario-wide
// keywords are recognised before and after board lines; other lines belong to the most recent
// board line.
bool parseScenario(const std::string &textIn, Scenario *out, std::string *error) {
    Scenario sc;
    std::stringstream in(textIn);
    std::string raw;
    int lineno = 0;
    // An index rather than a pointer, because adding a board to the vector may move the earlier
    // ones. -1 means that no board line has come yet.
    int board = -1; // index of the board being described
    try {
        while (std::getline(in, raw)) {
            lineno++;
            Line l = split(raw);
            // Skips blank and comment lines, and also lines made up of key=value words alone, as
            // they have no keyword.
            if (l.words.empty())
                continue;
            const std::string &k = l.words[0];
            // With the wrong number of words the line does not match here and falls through to the
            // branches below, where it is reported as an unknown line.
            if (k == "revision" && l.words.size() == 3) {
                sc.rev_major = static_cast<uint32_t>(number(l.words[1]));
                sc.rev_minor = static_cast<uint32_t>(number(l.words[2]));
            } else if (k == "major" && l.words.size() == 2) {
                sc.major = static_cast<int>(number(l.words[1]));
            } else if (k == "silent") {
                sc.silent = true;
            } else if (k == "absent") {
                sc.absent = true;
            } else if (k == "nameserver") {
                NameServerEntry ns;
                for (const auto &kv : l.keys) {
                    if (kv.first == "fcid")
                        ns.port_id = static_cast<uint32_t>(number(kv.second));
                    else if (kv.first == "node")
                        eightBytes(kv.second, ns.node_wwn);
                    else if (kv.first == "portsym")
                        ns.port_symbolic_name = kv.second;
                    else if (kv.first == "nodesym")
                        ns.node_symbolic_name = kv.second;
                    else
                        throw ParseError{"unknown nameserver key " + kv.first};
                }
                sc.nameserver.push_back(ns);
            } else if (k == "board" && l.words.size() == 2) {
                Board b;
                b.number = static_cast<int>(number(l.words[1]));
                sc.boards.push_back(b);
                board = static_cast<int>(sc.boards.size()) - 1;
            } else if (k == "fail" && board < 0) {
                // Before the first board the default target is -1; later fail lines go through
                // boardLine and default to that board.
                sc.failures.push_back(failure(l, -1));
            } else if (board >= 0) {
                boardLine(sc.boards[board], l, sc);
            } else {
                throw ParseError{"unknown line " + k};
            }
        }
    } catch (const ParseError &e) {
        // On failure *out still receives what was read up to the bad line, so callers must check
        // the result before using it. Line numbers start at 1.
        if (error)
            *error = "scenario line " + std::to_string(lineno) + ": " + e.what;
        *out = sc;
        return false;
    }
    *out = sc;
    return true;
}

// An empty file counts as success with empty text; false means that the file could not be opened.
bool readFile(const std::string &path, std::string *text) {
    std::ifstream f(path);
    if (!f)
        return false;
    std::stringstream ss;
    ss << f.rdbuf();
    *text = ss.str();
    return true;
}

bool parseScenarioFile(const std::string &path, Scenario *out, std::string *error) {
    std::string text;
    // If the file cannot be read, *out is left untouched, unlike after a parse error.
    if (!readFile(path, &text)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    return parseScenario(text, out, error);
}

} // namespace fcsim
