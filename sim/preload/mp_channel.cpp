/* Simulated management-processor channel devices
 * /vmfs/devices/char/vmkdriver/qzukr-d0ccb<N>.
 *
 * Each offered device is a SOCK_SEQPACKET socket "qzukr-d0ccb<N>" in the
 * directory $SIM_MP_DIR, served by the simulator (sim/mp/mpsim.py), so frames
 * keep their boundaries and poll/select work on the descriptor itself.
 *
 *   stat   succeeds only when the device's socket exists (an offered device)
 *   open   connects and waits for the simulator's one-byte verdict:
 *          'A' granted, 'B' held by someone else (EBUSY); exclusive access
 *          is the simulator's business
 *   write  one frame per write (MSG_NOSIGNAL: a dropped link gives EPIPE,
 *          not a signal); while the file qzukr-d0ccb<N>.ebusy holds a count
 *          above 0, a write fails with EBUSY and the count goes down by one
 *   ioctl  0x100 reads one frame into the caller's 4096-byte buffer and
 *          returns its length; it waits up to $SIM_MP_READ_TIMEOUT_MS
 *          (default 2000) for one, then fails with EAGAIN; 0 when the
 *          simulator has closed its end
 *
 * This runs inside the daemon, so its cost is charged to the daemon: the
 * common case of each call is kept to the one syscall the real device
 * would need. The simulator keeps the count file as a fixed-width record
 * rewritten in place, so open maps it and write reads the count from
 * memory; a device without such a file falls back to opening the file on
 * every write. A read tries the frame first and only polls when none is
 * there yet (the daemon reads after select said the channel is ready). */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "simdev.h"

namespace {

const char kDevicePrefix[] = "/vmfs/devices/char/vmkdriver/qzukr-d0ccb";
const size_t kPrefixLen = sizeof kDevicePrefix - 1;
const unsigned long kReadIoctl = 0x100;
const size_t kReadBuffer = 4096;
const int kMaxFds = 4096;
const int kVerdictTimeoutMs = 10000;

/* Width of the count file as the simulator writes it: the count, blanks, '\n'. */
const size_t kBusyWidth = 16;

int fd_index[kMaxFds];   /* device index + 1 of each descriptor we opened */
char *busy_map[kMaxFds]; /* the mapped count file of each, or NULL */

/* Index of a channel device path, or -1 when the path is not one. */
int device_index(const char *path) {
    if (strncmp(path, kDevicePrefix, kPrefixLen) != 0)
        return -1;
    const char *p = path + kPrefixLen;
    if (*p == '\0' || strlen(p) > 6)
        return -1;
    int n = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

/* Host path of a file of device idx in the simulator's directory. */
bool sim_path(int idx, const char *suffix, char *out, size_t size) {
    const char *dir = getenv("SIM_MP_DIR");
    if (!dir || !*dir)
        return false;
    int n = snprintf(out, size, "%s/qzukr-d0ccb%d%s", dir, idx, suffix);
    return n > 0 && (size_t)n < size;
}

int ch_match(const char *path) {
    return device_index(path) >= 0;
}

int ch_stat(const char *path, struct stat *st) {
    char sock[sizeof(((struct sockaddr_un *)0)->sun_path)];
    struct stat real;
    int idx = device_index(path);

    if (!sim_path(idx, "", sock, sizeof sock) || sim_real_stat(sock, &real) != 0 ||
        !S_ISSOCK(real.st_mode)) {
        errno = ENOENT;
        return -1;
    }
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0600;
    st->st_rdev = makedev(254, idx);
    st->st_nlink = 1;
    st->st_atime = st->st_mtime = st->st_ctime = real.st_mtime;
    return 0;
}

/* Maps the device's fixed-width count file; NULL when there is none. */
char *map_busy(int idx) {
    char path[512];
    struct stat st;
    if (!sim_path(idx, ".ebusy", path, sizeof path))
        return NULL;
    int fd = sim_real_open(path, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return NULL;
    void *p = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size == (off_t)kBusyWidth)
        p = mmap(NULL, kBusyWidth, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    sim_real_close(fd);
    return p == MAP_FAILED ? NULL : (char *)p;
}

int ch_open(const char *path, int flags) {
    struct sockaddr_un addr;
    int idx = device_index(path);

    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (!sim_path(idx, "", addr.sun_path, sizeof addr.sun_path)) {
        errno = ENOENT;
        return -1;
    }
    int type = SOCK_SEQPACKET | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0);
    int fd = socket(AF_UNIX, type, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        int err = errno;
        sim_real_close(fd);
        errno = (err == ENOENT) ? ENOENT : ENXIO;
        return -1;
    }

    struct pollfd pfd = {fd, POLLIN, 0};
    char verdict = 0;
    if (poll(&pfd, 1, kVerdictTimeoutMs) != 1 || recv(fd, &verdict, 1, 0) != 1 || verdict != 'A') {
        sim_real_close(fd);
        errno = (verdict == 'B') ? EBUSY : EIO;
        return -1;
    }
    if (fd < kMaxFds) {
        fd_index[fd] = idx + 1;
        busy_map[fd] = map_busy(idx);
    }
    return fd;
}

/* Takes one pending EBUSY from the device's count file; true when taken. */
bool take_busy(int idx) {
    char path[512];
    if (idx < 0 || !sim_path(idx, ".ebusy", path, sizeof path))
        return false;
    int fd = sim_real_open(path, O_RDWR, 0);
    if (fd < 0)
        return false;
    char text[32] = {0};
    bool taken = false;
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n > 0) {
        long count = strtol(text, NULL, 10);
        if (count > 0) {
            int len = snprintf(text, sizeof text, "%ld\n", count - 1);
            if (ftruncate(fd, 0) == 0 && pwrite(fd, text, (size_t)len, 0) == len)
                taken = true;
        }
    }
    sim_real_close(fd);
    return taken;
}

/* take_busy on the mapped record: no syscall while the count is 0. */
bool take_mapped_busy(char *map) {
    if (map[0] == '0')
        return false;
    char text[kBusyWidth + 1];
    memcpy(text, map, kBusyWidth);
    text[kBusyWidth] = '\0';
    long count = strtol(text, NULL, 10);
    if (count <= 0)
        return false;
    char record[32]; /* count - 1 has fewer digits than the record is wide */
    snprintf(record, sizeof record, "%-*ld", (int)kBusyWidth - 1, count - 1);
    record[kBusyWidth - 1] = '\n';
    memcpy(map, record, kBusyWidth);
    return true;
}

ssize_t ch_write(int fd, const void *buf, size_t len) {
    bool mine = fd >= 0 && fd < kMaxFds;
    int idx = mine ? fd_index[fd] - 1 : -1;
    bool busy = (mine && busy_map[fd]) ? take_mapped_busy(busy_map[fd]) : take_busy(idx);
    if (busy) {
        errno = EBUSY;
        return -1;
    }
    return send(fd, buf, len, MSG_NOSIGNAL);
}

int read_timeout_ms() {
    const char *v = getenv("SIM_MP_READ_TIMEOUT_MS");
    if (v && *v) {
        long ms = strtol(v, NULL, 10);
        if (ms >= 0 && ms < 600000)
            return (int)ms;
    }
    return 2000;
}

int ch_ioctl(int fd, unsigned long request, void *arg) {
    if (request != kReadIoctl) {
        errno = ENOTTY;
        return -1;
    }
    if (!arg) {
        errno = EFAULT;
        return -1;
    }
    ssize_t n = recv(fd, arg, kReadBuffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        struct pollfd pfd = {fd, POLLIN, 0};
        int rc = poll(&pfd, 1, read_timeout_ms());
        if (rc == 0) {
            errno = EAGAIN;
            return -1;
        }
        if (rc < 0)
            return -1;
        n = recv(fd, arg, kReadBuffer, 0);
    }
    if (n == 0)
        errno = ECONNRESET;
    return (int)n;
}

void ch_close(int fd) {
    if (fd >= 0 && fd < kMaxFds) {
        fd_index[fd] = 0;
        if (busy_map[fd])
            munmap(busy_map[fd], kBusyWidth);
        busy_map[fd] = NULL;
    }
}

const struct sim_device_ops mp_channel_ops = {
    "mp_channel", ch_match, ch_stat, ch_open, ch_ioctl, ch_close,
};

__attribute__((constructor)) void mp_channel_register() {
    sim_register_device(&mp_channel_ops);
    sim_register_device_write(&mp_channel_ops, ch_write);
}

} // namespace
