/* The usage sample's esxtop batch output. */
#include <stddef.h>
#include <stdint.h>

#include "collector.h"

// Parses the raw bytes by explicit size and traps if either count falls outside 0 to OXU_MAX_CPUS.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    struct oxu_usage u;
    oxu_parse_esxtop_text((const char *)data, size, &u);
    if (u.cpus < 0 || u.cpus > OXU_MAX_CPUS || u.cores < 0 || u.cores > OXU_MAX_CPUS)
        __builtin_trap();
    return 0;
}
