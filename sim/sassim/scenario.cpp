// Scenario text of the simulated SAS controllers (format: README).
#include "sassim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sassim {

// The first word of the form name=value wins. The size check guards the index of '=', and testing
// that character keeps name "phy" from matching "phys=3". A bare word without '=' yields dflt,
// while "name=" yields an empty string.
std::string Line::get(const std::string &name, const std::string &dflt) const {
    for (const std::string &w : words)
        if (w.size() > name.size() && w.compare(0, name.size(), name) == 0 && w[name.size()] == '=')
            return w.substr(name.size() + 1);
    return dflt;
}

// Unlike get(), this also accepts the bare word, so has() can be true where get() finds no value.
bool Line::has(const std::string &name) const {
    for (const std::string &w : words)
        if (w == name || (w.size() > name.size() && w.compare(0, name.size(), name) == 0 &&
                          w[name.size()] == '='))
            return true;
    return false;
}

// A missing or empty value gives dflt. Base 0 lets the text choose its radix: "0x10" is 16, "010"
// is 8 and "10" is 10.
unsigned long long Line::num(const std::string &name, unsigned long long dflt) const {
    std::string v = get(name);
    return v.empty() ? dflt : strtoull(v.c_str(), nullptr, 0);
}

// Returns the first match in file order. The pointer leads into lines, so it holds only as long as
// that vector is not changed.
const Line *Section::find(const std::string &key) const {
    for (const Line &l : lines)
        if (l.key == key)
            return &l;
    return nullptr;
}

// An empty arg accepts the first section of the kind, with or without arguments; otherwise only
// the section's first argument is compared.
const Section *Controller::section(const std::string &kind, const std::string &arg) const {
    for (const Section &s : sections)
        if (s.kind == kind && (arg.empty() || (!s.args.empty() && s.args[0] == arg)))
            return &s;
    return nullptr;
}

// Collects pointers into sections, in file order; they dangle once that vector grows or is copied
// over.
std::vector<const Section *> Controller::sectionsOf(const std::string &kind) const {
    std::vector<const Section *> out;
    for (const Section &s : sections)
        if (s.kind == kind)
            out.push_back(&s);
    return out;
}

// Drops an optional 0x prefix and all ':' and '-', then needs exactly 16 characters:
// "0x5000000000000001" gives the bytes 50, six times 00, and 01. On failure out may already hold
// the leading bytes.
bool parseSasAddress(const std::string &text, uint8_t out[8]) {
    std::string hex;
    size_t start = text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0 ? 2 : 0;
    for (size_t i = start; i < text.size(); i++)
        if (text[i] != ':' && text[i] != '-')
            hex += text[i];
    if (hex.size() != 16)
        return false;
    for (int i = 0; i < 8; i++) {
        char byte[3] = {hex[2 * i], hex[2 * i + 1], 0};
        char *end;
        unsigned long v = strtoul(byte, &end, 16);
        // strtoul stops at the first character that is no hex digit, so for "5g" end points at 'g'
        // and the address is refused.
        if (*end)
            return false;
        out[i] = static_cast<uint8_t>(v);
    }
    return true;
}

// Everything but hex digits is skipped, so bytes may be separated freely. Digits are paired across
// the gaps and an odd last one is dropped: "12 3" gives the single byte 0x12.
std::vector<uint8_t> parseHex(const std::string &text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

namespace {

// Words of a line: blanks separate, double quotes group, '#' outside quotes
// starts a comment.
std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    std::string cur;
    // inWord is kept apart from cur being empty, so that "" still counts as a word.
    bool quoted = false, inWord = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                cur += c;
        } else if (c == '"') {
            // A quote may open in the middle of a word: desc="a b" becomes the one word desc=a b,
            // which get() can then split at '='.
            quoted = inWord = true;
        } else if (c == '#' && !inWord) {
            // Only a '#' at the start of a word begins a comment; in a#b it is an ordinary
            // character.
            break;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (inWord)
                out.push_back(cur);
            cur.clear();
            inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    if (inWord)
        out.push_back(cur);
    return out;
}

int errnoByName(const std::string &name) {
    static const struct {
        const char *name;
        int value;
    } names[] = {
        {"EIO", EIO},       {"ENODEV", ENODEV}, {"EINVAL", EINVAL},       {"EFAULT", EFAULT},
        {"ENOTTY", ENOTTY}, {"EBUSY", EBUSY},   {"ETIMEDOUT", ETIMEDOUT}, {"ENXIO", ENXIO},
        {"EPERM", EPERM},   {"ENOMEM", ENOMEM}};
    for (const auto &n : names)
        if (name == n.name)
            return n.value;
    // Text outside the table is read as a decimal number, so errno=5 works as well as a name.
    return atoi(name.c_str());
}

// Succeeds once count parts are read and ignores what follows them. "1.2" with count 4 returns
// false, with the first two elements already written.
bool parseVersion(const std::string &text, uint16_t *out, int count) {
    std::stringstream ss(text);
    std::string part;
    int i = 0;
    while (i < count && std::getline(ss, part, '.'))
        out[i++] = static_cast<uint16_t>(strtoul(part.c_str(), nullptr, 0));
    return i == count;
}

std::string firstWord(const Line &l) {
    return l.words.empty() ? std::string() : l.words[0];
}

// Index 0 is the first word after the key, since the key is not part of words.
unsigned long numberWord(const Line &l, size_t i, unsigned long dflt = 0) {
    return i < l.words.size() ? strtoul(l.words[i].c_str(), nullptr, 0) : dflt;
}

bool parsePhy(const Line &l, Phy *p, std::string *why) {
    if (l.words.empty()) {
        *why = "phy needs an entry number";
        return false;
    }
    p->index = static_cast<unsigned>(numberWord(l, 0));
    // Checked before the index serves as the default for the narrower ownphy and port fields.
    if (p->index >= 32) {
        *why = "phy entry beyond 31";
        return false;
    }
    // The entry number doubles as phy id and port unless the line says otherwise: "phy 3" gives
    // ownPhyId 3 and port 3.
    p->ownPhyId = static_cast<uint8_t>(l.num("ownphy", p->index));
    p->ownType = static_cast<uint8_t>(l.num("type", 0x10));
    p->ownInitiator = static_cast<uint8_t>(l.num("init", 0x0E));
    p->ownTarget = static_cast<uint8_t>(l.num("target", 0));
    p->port = static_cast<uint8_t>(l.num("port", p->index));
    p->rate = static_cast<uint8_t>(l.num("rate", 0x09));
    // The default depends on whether an attached address is given: 0x10 with one, 0 without, and
    // atype= overrides both.
    p->attachedType = static_cast<uint8_t>(l.num("atype", l.has("attached") ? 0x10 : 0));
    p->attachedInitiator = static_cast<uint8_t>(l.num("ainit", 0));
    p->attachedTarget = static_cast<uint8_t>(l.num("atarget", 0x08));
    p->attachedPhyId = static_cast<uint8_t>(l.num("aphy", 0));
    // has() decides here, so an own word with an empty or missing value is an error, while leaving
    // it out keeps the address Phy starts with.
    if (l.has("own") && !parseSasAddress(l.get("own"), p->ownAddress)) {
        *why = "bad own SAS address";
        return false;
    }
    if (l.has("attached") && !parseSasAddress(l.get("attached"), p->attachedAddress)) {
        *why = "bad attached SAS address";
        return false;
    }
    return true;
}

bool parseFailure(const Line &l, Failure *f, std::string *why) {
    std::string code = l.get("code", "any");
    // "any" is stored as code 0, which is also what a line without code= gets.
    f->code = code == "any" ? 0 : static_cast<uint32_t>(strtoul(code.c_str(), nullptr, 0));
    // The default of -1 passes through num()'s unsigned type and comes back as -1 by way of the
    // signed cast.
    f->times = static_cast<int>(
        static_cast<long long>(l.num("times", static_cast<unsigned long long>(-1))));
    // Just one outcome is stored; if several are given, errno= goes before result=, and result=
    // before rc=.
    if (l.has("errno"))
        f->err = errnoByName(l.get("errno"));
    else if (l.has("result"))
        f->result = static_cast<int>(strtol(l.get("result").c_str(), nullptr, 0));
    else if (l.has("rc"))
        f->returnCode = static_cast<uint32_t>(l.num("rc"));
    else {
        *why = "fail needs errno=, result= or rc=";
        return false;
    }
    return true;
}

// One line of a controller; false with *why on a bad line.
bool controllerLine(Controller &c, const Line &l, std::string *why) {
    // A repeated key overwrites the earlier values, except that phy and fail lines add an entry
    // each and unrecognised lines pile up in extra.
    const std::string &k = l.key;
    if (k == "board")
        c.boardId = static_cast<uint32_t>(numberWord(l, 0));
    else if (k == "pci") {
        c.bus = static_cast<uint8_t>(l.num("bus"));
        c.device = static_cast<uint8_t>(l.num("dev"));
        c.function = static_cast<uint8_t>(l.num("fn"));
        c.busType = static_cast<uint8_t>(l.num("bustype", 3));
        c.slotNumber = static_cast<uint16_t>(l.num("slot", 0));
    } else if (k == "serial")
        c.serial = firstWord(l);
    else if (k == "firmware" || k == "bios") {
        if (!parseVersion(firstWord(l), k == "firmware" ? c.firmware : c.bios, 4)) {
            *why = k + " needs a.b.c.d";
            return false;
        }
    } else if (k == "status") {
        c.status = static_cast<uint32_t>(numberWord(l, 0));
        c.offlineReason = static_cast<uint32_t>(l.num("offline", 0));
    } else if (k == "driver") {
        // The current value is passed as the default, so a driver line that omits name= or desc=
        // leaves it alone.
        c.driverName = l.get("name", c.driverName);
        c.driverDesc = l.get("desc", c.driverDesc);
        if (l.has("version") && !parseVersion(l.get("version"), c.driverVersion, 4)) {
            *why = "driver version needs a.b.c.d";
            return false;
        }
        if (l.has("csmi") && !parseVersion(l.get("csmi"), c.csmiVersion, 2)) {
            *why = "driver csmi needs a.b";
            return false;
        }
    } else if (k == "hostno")
        c.hostNo = static_cast<uint16_t>(numberWord(l, 0));
    else if (k == "phys")
        c.phyCount = static_cast<int>(numberWord(l, 0));
    else if (k == "phy") {
        Phy p;
        // The entry is appended only after it parsed completely.
        if (!parsePhy(l, &p, why))
            return false;
        c.phys.push_back(p);
    } else if (k == "raid") {
        c.raidSupported = true;
        c.raidSets = static_cast<uint32_t>(l.num("sets"));
        c.raidMaxDrives = static_cast<uint32_t>(l.num("maxdrives"));
    } else if (k == "fail") {
        Failure f;
        if (!parseFailure(l, &f, why))
            return false;
        c.failures.push_back(f);
    } else if (k == "garbage") {
        c.garbage = true;
        c.garbageSeed = static_cast<uint32_t>(l.num("seed", 1));
    } else
        c.extra.push_back(l);
    // An unknown key is not an error here, because the line was kept in extra with its words and
    // number.
    return true;
}

} // namespace

// Builds everything in a local Scenario and assigns *out only at the end, so a bad line leaves the
// caller's object untouched. The order of the tests matters: section headers and controller lines
// come first, then an open section takes the line, and only then are the other keys looked at.
bool parseScenario(const std::string &text, Scenario *out, std::string *error) {
    Scenario sc;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    Section *section = nullptr;
    // Captures number by reference, so the message carries the line being read; returning false
    // lets callers write return bad(...).
    auto bad = [&](const std::string &why) {
        if (error)
            *error = "scenario line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so that messages match the file's
        // own line numbers.
        number++;
        std::vector<std::string> w = words(raw);
        if (w.empty())
            continue;
        Line l;
        l.key = w[0];
        l.words.assign(w.begin() + 1, w.end());
        l.number = number;
        // Taken afresh for each line, since adding a controller may move the vector's elements.
        Controller *ctl = sc.controllers.empty() ? nullptr : &sc.controllers.back();
        if (l.key[0] == '[') {
            // Split again from the raw line because words() leaves the brackets attached: "[a b]"
            // came out as "[a" and "b]".
            std::string inner = raw.substr(raw.find('[') + 1);
            size_t close = inner.find(']');
            if (close == std::string::npos)
                return bad("section without ]");
            std::vector<std::string> sw = words(inner.substr(0, close));
            if (sw.empty())
                return bad("empty section");
            Section s;
            s.kind = sw[0];
            s.args.assign(sw.begin() + 1, sw.end());
            s.number = number;
            // Sections ahead of the first controller belong to the scenario itself, later ones to
            // the latest controller.
            std::vector<Section> &list = ctl ? ctl->sections : sc.sections;
            list.push_back(s);
            // Taken after the push, which may have moved the list; the next push replaces or
            // clears this pointer.
            section = &list.back();
            continue;
        }
        if (l.key == "controller") {
            Controller c;
            c.generation = static_cast<int>(l.num("gen", 1));
            c.ioc = static_cast<unsigned>(l.num("ioc", 0));
            c.line = number;
            if (c.generation != 1 && c.generation != 2)
                return bad("gen must be 1 or 2");
            // Set before the controller's own lines are read, so a driver line can still override
            // it.
            c.driverName = c.generation == 1 ? "mptsas" : "mpt2sas";
            sc.controllers.push_back(c);
            // Closes the open section: the lines that follow describe the new controller, and the
            // push may have moved the old section.
            section = nullptr;
            continue;
        }
        // An open section takes every line but headers and controller lines, even one with a key
        // like "phy", so a controller's own keys must stand before its first section.
        if (section) {
            section->lines.push_back(l);
            continue;
        }
        if (l.key == "procmpt") {
            // Set even when the line lists no words, which tells an empty list from no procmpt
            // line at all; repeated lines append.
            sc.procMptListed = true;
            sc.procMpt.insert(sc.procMpt.end(), l.words.begin(), l.words.end());
            continue;
        }
        if (l.key == "node") {
            if (l.words.size() != 2 || (l.words[1] != "present" && l.words[1] != "absent"))
                return bad("node <mptctl_sas|mpt2ctl> <present|absent>");
            int which = l.words[0] == "mptctl_sas" ? 0 : (l.words[0] == "mpt2ctl" ? 1 : -1);
            if (which < 0)
                return bad("unknown node " + l.words[0]);
            sc.nodes[which] = l.words[1] == "present" ? 1 : 0;
            continue;
        }
        if (!ctl)
            return bad("'" + l.key + "' outside a controller");
        std::string why;
        if (!controllerLine(*ctl, l, &why))
            return bad(why);
    }
    *out = sc;
    return true;
}

bool readFile(const std::string &path, std::string *text) {
    std::ifstream f(path);
    if (!f)
        return false;
    // An empty file reads as empty text and still returns true; only a failed open returns false,
    // and then *text is unchanged.
    std::stringstream ss;
    ss << f.rdbuf();
    *text = ss.str();
    return true;
}

} // namespace sassim
