// Fibre Channel driver management device /dev/nrvqmbz, answered by the
// adapter model of sim/fcsim. The model's sources are compiled into this
// unit so that the preload library and the object library used by unit
// tests both carry it without further build wiring.
#include "simdev.h"

#include "../fcsim/model.cpp"
#include "../fcsim/scenario.cpp"
#include "../fcsim/flash.cpp"

#include <cstring>

namespace fcsim {
int realStat(const char *path, struct stat *st) {
    return sim_real_stat(path, st);
}
} // namespace fcsim

namespace {

int fcMatch(const char *path) {
    return std::strcmp(path, fcsim::kDevicePath) == 0;
}

// The node itself lives in the (sandbox's) /dev, so its status is the real one.
int fcStat(const char *path, struct stat *st) {
    return sim_real_stat(path, st);
}

int fcOpen(const char *path, int flags) {
    return fcsim::deviceOpen(path, flags);
}

int fcIoctl(int fd, unsigned long request, void *arg) {
    return fcsim::deviceIoctl(fd, request, arg);
}

void fcClose(int fd) {
    fcsim::deviceClose(fd);
}

const sim_device_ops kFcDriverOps = {"fc-driver", fcMatch, fcStat, fcOpen, fcIoctl, fcClose};

__attribute__((constructor)) void registerFcDriver() {
    sim_register_device(&kFcDriverOps);
}

} // namespace
