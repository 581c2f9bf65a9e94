/*
 * Turns the 8-byte physical location into text: a compact numeric form, a unique key, a readable
 * description and a list of labelled items. The key is built on the numeric form, while the
 * description and the list share one table of kind names. The functions keep no state between
 * calls.
 */
#include "ZKLPhysloc.h"

#include <cstdio>
#include <cstring>

// The extern declaration in the header gives this const external linkage; without it the
// definition would be local to this file.
const physloc_t BMC_physloc_NULL{};

namespace {

// Null means the kind has no name, which includes PHYSLOC_KIND_NONE; callers must test for it
// before building text.
const char *kindName(unsigned kind) {
    switch (kind) {
    case PHYSLOC_KIND_SYSTEM_BOARD:
        return "System Board";
    case PHYSLOC_KIND_CHASSIS:
        return "Chassis";
    case PHYSLOC_KIND_POWER_SUPPLY_BAY:
        return "Power Supply Bay";
    case PHYSLOC_KIND_MEMORY_BOARD:
        return "Memory Board";
    case PHYSLOC_KIND_PROCESSOR:
        return "Processor";
    case PHYSLOC_KIND_ENCLOSURE:
        return "Enclosure";
    default:
        return nullptr;
    }
}

// Comparing raw bytes works because the struct is all unsigned char and has no padding. The
// reserved bytes count too, and a location with kind 0 but position 3 is not null.
bool isNull(const physloc_t &loc) {
    return std::memcmp(&loc, &BMC_physloc_NULL, sizeof loc) == 0;
}

} // namespace

int BMC_physloc_to_str(const physloc_t *loc, char *out) {
    if (out == nullptr)
        return 0;
    const physloc_t &l = loc != nullptr ? *loc : BMC_physloc_NULL;
    // The longest text, "255:255:255:255:255", has 19 characters, which with the NUL just fills
    // the buffer.
    int n = std::snprintf(out, BMC_PHYSLOC_STR_SIZE, "%u:%u:%u:%u:%u", l.kind, l.zone, l.position,
                          l.bay, l.enclosure);
    return n < 0 ? 0 : n;
}

namespace ZKL {

// Class "Fan", kind 1, zone 1, position 5 and index 2 give "VRN:Fan-1:1:5:0:0-2"; with the null
// location the middle part drops out and the key is "VRN:Fan-2".
std::string ZKLPhysloc::physlocToUniqueID(const std::string &className, const physloc_t &loc,
                                          const int &index) {
    std::string id = "VRN:" + className + "-";
    if (!isNull(loc)) {
        char text[BMC_PHYSLOC_STR_SIZE];
        BMC_physloc_to_str(&loc, text);
        id += std::string(text) + "-";
    }
    return id + std::to_string(index);
}

std::string ZKLPhysloc::physlocToHWLocation(const physloc_t &loc) {
    const char *kind = kindName(loc.kind);
    if (kind == nullptr)
        return "Unknown";
    std::string text = kind;
    if (loc.enclosure != 0)
        text += " Enclosure " + std::to_string(loc.enclosure);
    if (loc.bay != 0)
        text += " Bay " + std::to_string(loc.bay);
    if (loc.zone != 0)
        text += " Zone " + std::to_string(loc.zone);
    // The position is appended even when it is 0, unlike the optional parts above.
    return text + " Position " + std::to_string(loc.position);
}

int ZKLPhysloc::createLocationInfoVectors(const physloc_t &loc, std::vector<std::string> *info,
                                          std::vector<unsigned short> *desc) {
    if (info == nullptr || desc == nullptr)
        return 1;
    // Cleared before the checks below, so a null location (0) and an unknown kind (1) both leave
    // the lists empty.
    info->clear();
    desc->clear();
    if (isNull(loc))
        return 0;
    const char *kind = kindName(loc.kind);
    if (kind == nullptr)
        return 1;
    // Pushing to both lists in one place keeps them the same length and in step.
    auto add = [&](const std::string &text, unsigned short what) {
        info->push_back(text);
        desc->push_back(what);
    };
    add(kind, PHYSLOC_INFO_KIND);
    if (loc.enclosure != 0)
        add(std::to_string(loc.enclosure), PHYSLOC_INFO_ENCLOSURE);
    if (loc.bay != 0)
        add(std::to_string(loc.bay), PHYSLOC_INFO_BAY);
    if (loc.zone != 0)
        add(std::to_string(loc.zone), PHYSLOC_INFO_ZONE);
    add(std::to_string(loc.position), PHYSLOC_INFO_POSITION);
    return 0;
}

} // namespace ZKL
