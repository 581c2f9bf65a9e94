// MPT SAS control devices /dev/mptctl_sas and /dev/mpt2ctl and the /proc/mpt
// listing, answered by the controller model of sim/sassim. The model's
// sources are compiled into this unit so that the preload library and the
// object library used by unit tests both carry it.
#include "simdev.h"

#include "../sassim/model.cpp"
#include "../sassim/scenario.cpp"

#include <cerrno>
#include <cstring>

namespace sassim {
int realStat(const char *path, struct stat *st) {
    return sim_real_stat(path, st);
}
} // namespace sassim

namespace {

int sasIoctl(int fd, unsigned long request, void *arg) {
    return sassim::deviceIoctl(fd, request, arg);
}

// procfs takes no new entries, so the listing comes from the scenario.
int sasListing(const char *path, char ***names) {
    if (strcmp(path, sassim::kProcMpt) != 0 && strcmp(path, "/proc/mpt/") != 0)
        return SIM_LISTING_NOT_MINE;
    return sassim::listProcMpt(names);
}

const sim_device_ops kSasCtlOps = {"sas-ctl",          sassim::deviceMatch,
                                   sassim::deviceStat, sassim::deviceOpen,
                                   sasIoctl,           sassim::deviceClose};

__attribute__((constructor)) void registerSasCtl() {
    sim_register_device(&kSasCtlOps);
    sim_register_listing(sasListing);
}

} // namespace
