/* "esxcfg-route -l" (first byte odd) or "route -n": the route rows. */
#include <stdlib.h>

#include "collector.h"
#include "fuzz_input.h"
#include "tvxNic2/data_access/common_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FILE *f = input_stream(data + 1, size - 1);
    if (!f)
        return 0;
    commonRouteTable_t *table = NULL;
    int n = 0;
    nic_parse_routes(f, data[0] & 1, &table, &n);
    fclose(f);
    if (n < 0 || n > OXU_MAX_OUTPUT_ROWS || (n > 0 && !table))
        __builtin_trap();
    free(table);
    return 0;
}
