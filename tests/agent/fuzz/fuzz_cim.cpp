/* The CIM software identity dump. */
#include "fuzz_input.h"

// Parses the input as a stream into a fresh container; empty input is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = input_stream(data, size);
    if (!f)
        return 0;
    HostRows rows;
    (void)swver_parse_swidentity(f, rows.c);
    fclose(f);
    return 0;
}
