/* In-process stand-in for the management processor's channel devices, for
 * unit tests of the probe and the transport. The test binary's own open,
 * stat, ioctl, write and close take precedence over the C library's; they
 * act only on the channel device paths and on descriptors opened through
 * them, and pass everything else on.
 *
 * A device is one end of a SOCK_SEQPACKET pair, so poll() works natively;
 * frames the code writes are logged (not sent), and a responder may answer
 * them by queueing frames on the peer end. Include from ONE source file of a
 * test binary. */
#ifndef QZ_TEST_FAKE_CHANNEL_H
#define QZ_TEST_FAKE_CHANNEL_H

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

using Frame = std::vector<uint8_t>;

struct WriteFault {
    int err;       /* errno to fail with, or 0 */
    ssize_t count; /* bytes reported written when err is 0 (a short write) */
};

struct Channel {
    std::set<int> offered; /* indexes whose device node exists */
    std::set<int> held;    /* indexes held by another process */
    std::map<int, int> index_of_fd;
    std::map<int, int> peer_of_fd;
    std::vector<std::pair<int, Frame>> written; /* (device index, frame) */
    std::deque<WriteFault> faults;
    std::vector<int> opened; /* every index opened, in order */
    std::function<void(int fd, const Frame &)> responder;
    /* When 0..255: the read ioctl first fills the caller's whole buffer with
     * this byte, as a driver may leave anything beyond the frame it hands
     * over. */
    int stale_fill = -1;

    void reset() {
        for (auto &p : peer_of_fd) {
            real_close()(p.first);
            real_close()(p.second);
        }
        offered.clear();
        held.clear();
        index_of_fd.clear();
        peer_of_fd.clear();
        written.clear();
        faults.clear();
        opened.clear();
        responder = nullptr;
        stale_fill = -1;
    }

    /* Queues a frame that the code will read from descriptor fd. */
    void push(int fd, const void *data, size_t len) {
        auto it = peer_of_fd.find(fd);
        if (it != peer_of_fd.end())
            (void)::send(it->second, data, len, MSG_DONTWAIT);
    }
    void push(int fd, const Frame &f) { push(fd, f.data(), f.size()); }

    /* Makes the next read on fd report a dropped link. */
    void drop(int fd) {
        auto it = peer_of_fd.find(fd);
        if (it != peer_of_fd.end())
            ::shutdown(it->second, SHUT_WR);
    }

    static int index_of_path(const char *path) {
        static const char prefix[] = "/vmfs/devices/char/vmkdriver/qzukr-d0ccb";
        if (!path || strncmp(path, prefix, sizeof prefix - 1) != 0)
            return -2;
        const char *digits = path + sizeof prefix - 1;
        if (!*digits)
            return -1;
        int n = 0;
        for (const char *p = digits; *p; p++) {
            if (*p < '0' || *p > '9')
                return -1;
            n = n * 10 + (*p - '0');
        }
        return n;
    }

    static ssize_t (*real_write())(int, const void *, size_t) {
        static auto fn = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
        return fn;
    }
    static int (*real_close())(int) {
        static auto fn = (int (*)(int))dlsym(RTLD_NEXT, "close");
        return fn;
    }
};

inline Channel &channel() {
    static Channel c;
    return c;
}

inline uint16_t le16(const Frame &f, size_t off) {
    return (uint16_t)(f[off] | f[off + 1] << 8);
}
inline uint32_t le32(const Frame &f, size_t off) {
    return (uint32_t)f[off] | (uint32_t)f[off + 1] << 8 | (uint32_t)f[off + 2] << 16 |
           (uint32_t)f[off + 3] << 24;
}
inline void put16(Frame &f, size_t off, uint16_t v) {
    if (f.size() < off + 2)
        f.resize(off + 2);
    f[off] = (uint8_t)v;
    f[off + 1] = (uint8_t)(v >> 8);
}
inline void put32(Frame &f, size_t off, uint32_t v) {
    put16(f, off, (uint16_t)v);
    put16(f, off + 2, (uint16_t)(v >> 16));
}

/* A frame header {pktsz, seq, cmd, svc=0}; pktsz defaults to the frame's size. */
inline Frame header(uint16_t seq, uint16_t cmd, size_t total) {
    Frame f(total, 0);
    put16(f, 0, (uint16_t)total);
    put16(f, 2, seq);
    put16(f, 4, cmd);
    return f;
}

} // namespace fake

extern "C" {

int open(const char *path, int flags, ...) {
    int idx = fake::Channel::index_of_path(path);
    if (idx == -2) {
        va_list ap;
        va_start(ap, flags);
        int mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
        va_end(ap);
        static auto real = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, "open");
        return real(path, flags, mode);
    }
    auto &c = fake::channel();
    if (idx < 0 || !c.offered.count(idx)) {
        errno = ENOENT;
        return -1;
    }
    if (c.held.count(idx)) {
        errno = EBUSY;
        return -1;
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv) != 0)
        return -1;
    c.held.insert(idx);
    c.index_of_fd[sv[0]] = idx;
    c.peer_of_fd[sv[0]] = sv[1];
    c.opened.push_back(idx);
    return sv[0];
}

int stat(const char *path, struct stat *st) noexcept {
    int idx = fake::Channel::index_of_path(path);
    if (idx == -2) {
        static auto real = (int (*)(const char *, struct stat *))dlsym(RTLD_NEXT, "stat");
        return real(path, st);
    }
    if (idx < 0 || !fake::channel().offered.count(idx)) {
        errno = ENOENT;
        return -1;
    }
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0600;
    return 0;
}

int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    auto &c = fake::channel();
    if (!c.index_of_fd.count(fd)) {
        static auto real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
        return real(fd, request, arg);
    }
    if (request != 0x100) {
        errno = ENOTTY;
        return -1;
    }
    if (c.stale_fill >= 0)
        memset(arg, c.stale_fill, 4096);
    ssize_t n = recv(fd, arg, 4096, MSG_DONTWAIT);
    if (n == 0)
        errno = ECONNRESET;
    return (int)n;
}

ssize_t write(int fd, const void *buf, size_t len) {
    auto &c = fake::channel();
    auto it = c.index_of_fd.find(fd);
    if (it == c.index_of_fd.end())
        return fake::Channel::real_write()(fd, buf, len);
    fake::Frame frame((const uint8_t *)buf, (const uint8_t *)buf + len);
    c.written.emplace_back(it->second, frame);
    if (!c.faults.empty()) {
        fake::WriteFault f = c.faults.front();
        c.faults.pop_front();
        if (f.err) {
            errno = f.err;
            return -1;
        }
        return f.count;
    }
    if (c.responder)
        c.responder(fd, frame);
    return (ssize_t)len;
}

int close(int fd) {
    auto &c = fake::channel();
    auto it = c.index_of_fd.find(fd);
    if (it != c.index_of_fd.end()) {
        c.held.erase(it->second);
        c.index_of_fd.erase(it);
        auto p = c.peer_of_fd.find(fd);
        if (p != c.peer_of_fd.end()) {
            fake::Channel::real_close()(p->second);
            c.peer_of_fd.erase(p);
        }
    }
    return fake::Channel::real_close()(fd);
}

} // extern "C"

#endif
