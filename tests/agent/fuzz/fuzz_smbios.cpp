/* The SMBIOS table as the hypervisor's device hands it over, through the
 * reading and the record search and decoding of every type. The input is
 * the device's content; an anchor is added at its end, so that most inputs
 * reach the structure walk. */
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "smbios_vmw.h"

namespace {

const char kDevice[] = "/vmfs/devices/char/mem/smbios";
std::string device;

} // namespace

/* The device is a memory file holding the input. */
extern "C" int open(const char *path, int flags, ...) {
    if (strcmp(path, kDevice) == 0) {
        int fd = memfd_create("smbios", MFD_CLOEXEC);
        if (fd < 0 || write(fd, device.data(), device.size()) != (ssize_t)device.size() ||
            lseek(fd, 0, SEEK_SET) != 0)
            abort();
        return fd;
    }
    va_list ap;
    va_start(ap, flags);
    int mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
    va_end(ap);
    static auto real = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
    return real(path, flags, mode);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 65536)
        return 0;
    device.assign((const char *)data, size);
    device.append((4 - device.size() % 4) % 4, '\0');
    device += "_SM_";
    if (SmBiosInit() != 0)
        return 0;
    for (int type : {9, 195, 204, 222, 5}) {
        unsigned char *records = nullptr;
        int count = 0;
        if (getSmbiosRecordsByType(type, &records, &count) == 0 && (count <= 0 || !records))
            abort();
        free(records);
    }
    SmBiosDeinit();
    return 0;
}
