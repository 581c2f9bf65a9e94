// RAID sets and device locations of the simulated SAS controllers: answers
// of the RAID configuration request (0xCC77000B) from "[raidset N]" sections
// and of the location request (0xCC770025) from "[location H C T L]"
// sections of a controller (format: sim/sassim/README).
#include "../sassim/csmi_blocks.h"
#include "../sassim/sassim.h"

#include <cstdlib>
#include <cstring>

namespace {

using namespace sassim;

// Text shorter than the field is followed by zeros. Text of the field's size or longer is cut to
// fit and leaves no terminating zero: "ABCDE" in a 4-byte field gives "ABCD".
void putText(char *dst, size_t size, const std::string &text) {
    memset(dst, 0, size);
    memcpy(dst, text.data(), text.size() < size ? text.size() : size);
}

// Blank-padded, as drives report their identity in the set's entries.
void putPadded(char *dst, size_t size, const std::string &text) {
    memset(dst, ' ', size);
    memcpy(dst, text.data(), text.size() < size ? text.size() : size);
}

// The answerers set returnCode through this view even when they find the block too short for their
// own head, so the block must hold at least the header before they run.
csmi::Header *header(uint8_t *block) {
    return reinterpret_cast<csmi::Header *>(block);
}

// A controller without sections of this kind is left to the next answerer
// (and in the end to the core, which fails the request).
int answerRaidConfig(Request &r) {
    if (r.controller->sectionsOf("raidset").empty())
        return kDeclined;
    const size_t head = csmi::kHeaderBytes + sizeof(csmi::RaidConfigHead);
    if (r.size < head) {
        header(r.block)->returnCode = csmi::kInvalidParameter;
        return kAnswered;
    }
    auto *set = reinterpret_cast<csmi::RaidConfigHead *>(r.block + csmi::kHeaderBytes);
    const Section *s = r.controller->section("raidset", std::to_string(set->raidSetIndex));
    const Line *l = s ? s->find("set") : nullptr;
    // Once the controller has any raidset section, an index without a section, or a section
    // without a "set" line, is answered as failed rather than declined.
    if (!l || l->has("fail")) {
        header(r.block)->returnCode = csmi::kFailed;
        return kAnswered;
    }
    // The request and the answer share the block, and the clearing below wipes the index the
    // caller sent, so it is saved and put back.
    uint32_t index = set->raidSetIndex;
    memset(r.block + csmi::kHeaderBytes, 0, r.size - csmi::kHeaderBytes);
    set->raidSetIndex = index;
    set->capacity = static_cast<uint32_t>(l->num("capacity"));
    set->stripeSize = static_cast<uint32_t>(l->num("stripe"));
    set->raidType = static_cast<uint8_t>(l->num("type"));
    set->status = static_cast<uint8_t>(l->num("status"));
    set->information = static_cast<uint8_t>(l->num("info"));
    // The division drops a partial entry at the end, so writes for n below room stay inside the
    // block.
    const size_t room = (r.size - head) / sizeof(csmi::RaidDrive);
    size_t n = 0;
    for (const Line &d : s->lines) {
        if (d.key != "drive")
            continue;
        if (n < room) {
            auto *e =
                reinterpret_cast<csmi::RaidDrive *>(r.block + head + n * sizeof(csmi::RaidDrive));
            putPadded(e->model, sizeof e->model, d.get("model"));
            putPadded(e->firmware, sizeof e->firmware, d.get("fw"));
            putPadded(e->serial, sizeof e->serial, d.get("serial"));
            if (d.has("sas"))
                parseSasAddress(d.get("sas"), e->sasAddress);
            e->driveStatus = static_cast<uint8_t>(d.num("status"));
            e->driveUsage = static_cast<uint8_t>(d.num("usage", 1));
        }
        // Drives beyond the room are still counted: with room for 2 and three "drive" lines, two
        // entries are written and n ends at 3, which becomes driveCount unless the "set" line
        // gives its own count.
        n++;
    }
    // a controller reports the set's drives whether or not they fitted
    set->driveCount = static_cast<uint8_t>(l->num("count", n));
    header(r.block)->returnCode = csmi::kSuccess;
    return kAnswered;
}

// Returns the first section whose four arguments equal host, path, target and lun, or null. Base 0
// lets the scenario write them in decimal, hex or octal, so "0x10" matches 16 and "010" matches 8.
// Sections with another number of arguments are passed over.
const Section *locationSection(const Controller &c, const csmi::LocationHead &h) {
    for (const Section *s : c.sectionsOf("location")) {
        if (s->args.size() != 4)
            continue;
        unsigned long v[4];
        for (int i = 0; i < 4; i++)
            v[i] = strtoul(s->args[i].c_str(), nullptr, 0);
        if (v[0] == h.host && v[1] == h.path && v[2] == h.target && v[3] == h.lun)
            return s;
    }
    return nullptr;
}

// Follows the same steps as answerRaidConfig, but leaves the head as the caller sent it except for
// the identifier count, so the address asked for comes back with the answer.
int answerLocation(Request &r) {
    if (r.controller->sectionsOf("location").empty())
        return kDeclined;
    const size_t head = csmi::kHeaderBytes + sizeof(csmi::LocationHead);
    if (r.size < head) {
        header(r.block)->returnCode = csmi::kInvalidParameter;
        return kAnswered;
    }
    auto *h = reinterpret_cast<csmi::LocationHead *>(r.block + csmi::kHeaderBytes);
    const Section *s = locationSection(*r.controller, *h);
    // Here "fail" is a line of its own in the section, not a word on another line.
    if (!s || s->find("fail")) {
        header(r.block)->returnCode = csmi::kFailed;
        return kAnswered;
    }
    const size_t room = (r.size - head) / sizeof(csmi::LocationIdentifier);
    size_t n = 0;
    for (const Line &l : s->lines) {
        if (l.key != "id")
            continue;
        if (n < room) {
            auto *id = reinterpret_cast<csmi::LocationIdentifier *>(
                r.block + head + n * sizeof(csmi::LocationIdentifier));
            // The block is not cleared as a whole here, so each entry is zeroed before filling;
            // without a "sas" word its address stays zero.
            memset(id, 0, sizeof *id);
            id->flags = static_cast<uint32_t>(l.num("flags"));
            if (l.has("sas"))
                parseSasAddress(l.get("sas"), id->sasAddress);
            putText(id->enclosureName, sizeof id->enclosureName, l.get("name"));
            putText(id->bayPrefix, sizeof id->bayPrefix, l.get("prefix"));
            id->bayIdentifier = static_cast<uint8_t>(l.num("bay"));
            id->enclosureNumber = static_cast<uint8_t>(l.num("enclosure"));
            id->i2cHandle = static_cast<uint8_t>(l.num("handle"));
        }
        n++;
    }
    // A "count" line overrides the number of "id" lines: two "id" lines with "count 5" report 5,
    // and a bare "count" reports 0.
    const Line *count = s->find("count");
    h->numberOfIdentifiers = static_cast<uint8_t>(
        count ? strtoul(count->words.empty() ? "0" : count->words[0].c_str(), nullptr, 0) : n);
    header(r.block)->returnCode = csmi::kSuccess;
    return kAnswered;
}

// Runs when the library or program is loaded, without an explicit call, and ties each answerer to
// its request code.
__attribute__((constructor)) void registerRaidAndLocation() {
    addAnswerer(csmi::kRaidConfig, answerRaidConfig);
    addAnswerer(csmi::kLocation, answerLocation);
}

} // namespace
