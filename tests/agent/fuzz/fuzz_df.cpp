/* df output (first byte odd: sizes in bytes, as on ESXi 5). */
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return parse_host_table_input(data, size, filesys_parse);
}
