// SCSI generic devices /dev/sg0 .. /dev/sg255 of the simulated SAS host,
// described by "[sg N]" sections of the SAS scenario (sim/sassim/README):
//   [sg 3]
//   id host=2 channel=0 target=5 lun=0 type=0     SG_GET_SCSI_ID answer
//   fail                                          the request fails (EIO)
// Every /dev/sgN path belongs to this family, so a host's own sg devices
// never show through; a number without a section does not exist.
#include "simdev.h"

#include "../sassim/sassim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <scsi/sg.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

std::mutex &lock() {
    static std::mutex m;
    return m;
}

std::map<int, int> &openDevices() // descriptor -> sg number
{
    static auto *m = new std::map<int, int>;
    return *m;
}

// The sg number of a "/dev/sgN" path, or -1.
int sgNumber(const char *path) {
    if (strncmp(path, "/dev/sg", 7) != 0 || !path[7])
        return -1;
    char *end;
    long n = strtol(path + 7, &end, 10);
    if (*end || path[7] == '-' || path[7] == '+' || n < 0 || n > 255)
        return -1;
    return static_cast<int>(n);
}

const sassim::Section *sgSection(int number) {
    for (const sassim::Section &s : sassim::scenario().sections)
        if (s.kind == "sg" && !s.args.empty() && atoi(s.args[0].c_str()) == number)
            return &s;
    return nullptr;
}

int sgMatch(const char *path) {
    return sgNumber(path) >= 0;
}

int sgStat(const char *path, struct stat *st) {
    if (!sgSection(sgNumber(path))) {
        errno = ENOENT;
        return -1;
    }
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0600;
    st->st_rdev = makedev(21, sgNumber(path));
    return 0;
}

int sgOpen(const char *path, int) {
    int number = sgNumber(path);
    const sassim::Section *s = sgSection(number);
    if (!s || s->find("noopen")) {
        errno = s ? ENXIO : ENOENT;
        return -1;
    }
    int fd = memfd_create("sg", MFD_CLOEXEC);
    if (fd >= 0) {
        std::lock_guard<std::mutex> g(lock());
        openDevices()[fd] = number;
    }
    return fd;
}

void sgClose(int fd) {
    std::lock_guard<std::mutex> g(lock());
    openDevices().erase(fd);
}

int sgIoctl(int fd, unsigned long request, void *arg) {
    int number;
    {
        std::lock_guard<std::mutex> g(lock());
        auto it = openDevices().find(fd);
        if (it == openDevices().end()) {
            errno = EBADF;
            return -1;
        }
        number = it->second;
    }
    const sassim::Section *s = sgSection(number);
    if (request != SG_GET_SCSI_ID) {
        errno = ENOTTY;
        return -1;
    }
    const sassim::Line *id = s ? s->find("id") : nullptr;
    if (!id || s->find("fail") || !arg) {
        errno = !arg ? EFAULT : EIO;
        return -1;
    }
    struct sg_scsi_id answer;
    memset(&answer, 0, sizeof answer);
    answer.host_no = static_cast<int>(id->num("host"));
    answer.channel = static_cast<int>(id->num("channel"));
    answer.scsi_id = static_cast<int>(id->num("target"));
    answer.lun = static_cast<int>(id->num("lun"));
    answer.scsi_type = static_cast<int>(id->num("type"));
    answer.h_cmd_per_lun = 7;
    answer.d_queue_depth = 32;
    memcpy(arg, &answer, sizeof answer);
    return 0;
}

const sim_device_ops kSgOps = {"sas-sg", sgMatch, sgStat, sgOpen, sgIoctl, sgClose};

__attribute__((constructor)) void registerSg() {
    sim_register_device(&kSgOps);
}

} // namespace
