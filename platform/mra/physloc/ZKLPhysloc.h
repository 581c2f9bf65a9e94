// libZKLPhysloc: physical locations of server components.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ZKLMRACommon.h"

// Kinds of place a component can sit in.
enum physlocKindEnum {
    PHYSLOC_KIND_NONE = 0,
    PHYSLOC_KIND_SYSTEM_BOARD = 1,
    PHYSLOC_KIND_CHASSIS = 2,
    PHYSLOC_KIND_POWER_SUPPLY_BAY = 3,
    PHYSLOC_KIND_MEMORY_BOARD = 4,
    PHYSLOC_KIND_PROCESSOR = 5,
    PHYSLOC_KIND_ENCLOSURE = 6,
};

// A physical location. Byte 2 is the component's position number.
struct physloc_t {
    unsigned char kind = 0;      // physlocKindEnum
    unsigned char zone = 0;      // cooling or board zone, 0 when none
    unsigned char position = 0;  // position number within the kind
    unsigned char bay = 0;       // bay, 0 when none
    unsigned char enclosure = 0; // enclosure, 0 when none
    unsigned char reserved[3] = {0, 0, 0};
};
static_assert(sizeof(physloc_t) == 8, "physloc_t is a fixed 8-byte value");
static_assert(offsetof(physloc_t, position) == 2, "the position number is byte 2");

// The empty location.
ZKL_MRA_EXPORT extern const physloc_t BMC_physloc_NULL;

// Size of the text BMC_physloc_to_str writes, its terminating NUL included:
// "kind:zone:position:bay:enclosure" of five numbers up to 255.
#define BMC_PHYSLOC_STR_SIZE 20

// Writes the location's text form, NUL-terminated, into `out`, which must
// hold BMC_PHYSLOC_STR_SIZE bytes. Returns the text's length.
ZKL_MRA_EXPORT int BMC_physloc_to_str(const physloc_t *loc, char *out);

// Location information item kinds, as createLocationInfoVectors numbers them.
enum physlocInfoDescEnum {
    PHYSLOC_INFO_KIND = 2,
    PHYSLOC_INFO_ZONE = 3,
    PHYSLOC_INFO_POSITION = 4,
    PHYSLOC_INFO_BAY = 5,
    PHYSLOC_INFO_ENCLOSURE = 6,
};

namespace ZKL {

class ZKL_MRA_EXPORT ZKLPhysloc {
  public:
    // A key unique per class name, location and index, the same at every call.
    static std::string physlocToUniqueID(const std::string &className, const physloc_t &loc,
                                         const int &index);
    // A readable location, e.g. "System Board Zone 1 Position 5".
    static std::string physlocToHWLocation(const physloc_t &loc);
    // Fills `info` and `desc` item by item (one to one); 0 on success, 1
    // when the location's kind is not known.
    static int createLocationInfoVectors(const physloc_t &loc, std::vector<std::string> *info,
                                         std::vector<unsigned short> *desc);
};

} // namespace ZKL
