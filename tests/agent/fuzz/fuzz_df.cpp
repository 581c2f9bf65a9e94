/* df output (first byte odd: sizes in bytes, as on ESXi 5). */
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    FILE *f = input_stream(data + 1, size - 1);
    if (!f)
        return 0;
    HostRows rows;
    (void)filesys_parse(f, data[0] & 1, rows.c);
    fclose(f);
    return 0;
}
