/* The PCI name lists (the public ID list format): the first 8 input bytes
 * are the vendor, device, subsystem vendor and subsystem ids of the
 * function looked up, the rest is the content of both the hypervisor's list
 * and the maker's list. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "pci_vmw.h"

namespace {

const uint8_t *list;
size_t list_size;

bool is_name_list(const char *path) {
    return strcmp(path, "/etc/vmware/pci.ids") == 0 ||
           strcmp(path, "/usr/lib/ext/qz/qz-oxu/qz_pci.ids") == 0 ||
           strcmp(path, "/opt/qz/qz-oxu/qz_pci.ids") == 0;
}

} // namespace

extern "C" FILE *fopen(const char *path, const char *mode) {
    if (is_name_list(path))
        return list_size ? fmemopen((void *)list, list_size, "r") : NULL;
    static auto real = (FILE * (*)(const char *, const char *)) dlsym(RTLD_NEXT, "fopen");
    return real(path, mode);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 8)
        return 0;
    int id[4];
    for (int i = 0; i < 4; i++)
        id[i] = data[2 * i] | data[2 * i + 1] << 8;
    if (id[0] == 0x8086 || id[0] == 0x1590)
        id[0] ^= 1; /* those vendors run the listing command */
    list = data + 8;
    list_size = size - 8;
    char vendor[128], product[128];
    (void)getPCIDeviceNameFromPCI(0, 0, 0, id[0], id[1], id[2], id[3], vendor, product);
    (void)getPCIDeviceNameFromPCI(0, 0, 0, id[0], id[1], -1, -1, vendor, product);
    if (!memchr(vendor, '\0', sizeof vendor) || !memchr(product, '\0', sizeof product))
        __builtin_trap();
    return 0;
}
