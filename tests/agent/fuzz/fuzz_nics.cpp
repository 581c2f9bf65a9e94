/* "esxcfg-nics -l" (the MTU of a port) and "lspci -p" (its IRQ). */
#include "fuzz_input.h"
#include "tvxNic2/data_access/common_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *f = input_stream(data, size);
    if (!f)
        return 0;
    (void)nic_parse_cfg_mtu(f, "vmnic0");
    rewind(f);
    int irq = 0;
    (void)nic_parse_lspci_p_irq(f, "vmnic1", &irq);
    fclose(f);
    return 0;
}
