/*
 * Answers uname from fixed texts plus one process-wide machine name that set() replaces. After
 * failNext(true) each call returns -1 with errno EFAULT and leaves the buffer untouched, until
 * failNext(false).
 */
#include "MachineName.h"

#include <cerrno>
#include <cstring>
#include <sys/utsname.h>

namespace {

std::string g_machine = "x86_64";
bool g_fail = false;

void copyField(char *field, size_t size, const std::string &value) {
    // Copying at most size - 1 bytes over a zeroed field keeps the last byte zero, so a longer
    // value is cut but still terminated.
    std::memset(field, 0, size);
    std::strncpy(field, value.c_str(), size - 1);
}

} // namespace

namespace machine_name {

void set(const std::string &machine) {
    g_machine = machine;
}
void failNext(bool fail) {
    g_fail = fail;
}

} // namespace machine_name

// Interposes the C library's uname for every library of the test binary.
extern "C" int uname(struct utsname *buf) {
    if (g_fail) {
        errno = EFAULT;
        return -1;
    }
    copyField(buf->sysname, sizeof buf->sysname, "VMkernel");
    copyField(buf->nodename, sizeof buf->nodename, "esx-test");
    copyField(buf->release, sizeof buf->release, "5.5.0");
    copyField(buf->version, sizeof buf->version, "#1");
    copyField(buf->machine, sizeof buf->machine, g_machine);
    return 0;
}
