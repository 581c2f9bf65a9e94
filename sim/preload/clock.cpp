/* A monotonic clock that tests can move forward: with $SIM_CLOCK_FILE set,
 * clock_gettime of the monotonic clocks adds the whole seconds written in
 * that file (read on every call; a missing or empty file adds nothing).
 * The SNMP library times its caches and alarms by this clock, so a test
 * expires a 300 s cache by writing "301" instead of waiting. */
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "simdev.h"

namespace {

long offset_seconds() {
    const char *path = getenv("SIM_CLOCK_FILE");
    if (!path || !*path)
        return 0;
    int fd = sim_real_open(path, O_RDONLY, 0);
    if (fd < 0)
        return 0;
    char buf[32];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    sim_real_close(fd);
    if (n <= 0)
        return 0;
    buf[n] = '\0';
    return strtol(buf, NULL, 10);
}

} // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec *ts) {
    typedef int (*real_t)(clockid_t, struct timespec *);
    static real_t real = (real_t)dlsym(RTLD_NEXT, "clock_gettime");
    int rc = real(id, ts);
    if (rc == 0 && (id == CLOCK_MONOTONIC || id == CLOCK_MONOTONIC_RAW ||
                    id == CLOCK_MONOTONIC_COARSE || id == CLOCK_BOOTTIME))
        ts->tv_sec += offset_seconds();
    return rc;
}
