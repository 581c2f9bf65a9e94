/* "esxcfg-route -l" (first byte odd) or "route -n": the route rows. */
#include <stdlib.h>

#include "collector.h"
#include "fuzz_input.h"
#include "tvxNic2/data_access/common_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return parse_variant_input(data, size, [](uint8_t variant, FILE *f) {
        commonRouteTable_t *table = NULL;
        int n = 0;
        nic_parse_routes(f, variant & 1, &table, &n);
        if (n < 0 || n > OXU_MAX_OUTPUT_ROWS || (n > 0 && !table))
            __builtin_trap();
        free(table);
    });
}
