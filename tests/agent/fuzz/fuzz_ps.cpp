/* The process listing (first byte odd: a classic host's columns). */
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return parse_host_table_input(data, size, swrun_parse);
}
