/* "esxcfg-vmknic -l": the interface lines of one port. */
#include <string.h>

#include "fuzz_input.h"
#include "tvxNic2/data_access/common_utilities.h"

// Parses the input as a stream for the port vmk0, into a fresh record in which only the MAC
// address is preset.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = input_stream(data, size);
    if (!f)
        return 0;
    dynamic_interface_info_t pif;
    memset(&pif, 0, sizeof pif);
    // Must follow the memset, which would wipe the address.
    strcpy(pif.pcurrent_mac, "00:50:56:6A:1B:2C");
    nic_parse_vmknic(f, "vmk0", &pif);
    fclose(f);
    return 0;
}
