/* The package dumps, by the first byte: the package query lines, the
 * bundle details of the bundle named on the input's first line, and the
 * VIB list that gives a driver's date. */
#include <string.h>

#include "fuzz_input.h"
#include "tvxNic2/data_access/common_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return parse_variant_input(data, size, [](uint8_t variant, FILE *f) {
        HostRows rows;
        switch (variant % 3) {
        case 0:
            (void)swver_parse_rpms(f, rows.c);
            break;
        case 1: {
            bundle_st bundle;
            memset(&bundle, 0, sizeof bundle);
            if (fscanf(f, "%127s", bundle.bundle_name) != 1)
                break;
            (void)swver_parse_bundles(f, &bundle, 1, rows.c);
            break;
        }
        default: {
            char date[64];
            (void)nic_parse_driver_date(f, variant & 1, "net-e1000e", "3.2.2.1", date, sizeof date);
            break;
        }
        }
    });
}
