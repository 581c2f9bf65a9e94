/* The simulated host of the NIC unit tests, attached at link time.
 *
 * The test binary runs in a mount namespace of its own with a private /tmp.
 * The real collector child is forked and runs the fake hypervisor commands
 * of a host profile (sim/hosts), so the collector request and its data files
 * are the real ones. The NIC devices are the simulated devices of the preload
 * library (sim/preload/nic.cpp, compiled into this binary): open, ioctl and
 * close are interposed here and hand the NIC paths to it. The device
 * directories of the hypervisor and of Linux hosts (scandir) and the port
 * description files are read from /tmp/vmkdriver, a copy of the profile's
 * device entries that tests may rewrite. time() follows a controllable clock
 * and sleep() takes 5 ms, so the 1 s polls of the file protocol are quick. */
#ifndef QZ_TEST_NIC_FAKE_HOST_H
#define QZ_TEST_NIC_FAKE_HOST_H

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../sim/preload/nic.cpp"
#include "agent_globals.h"
#include "collector.h"
#include "tvxNic2/tvxNic.h"

namespace nicfake {

const char kVmkDir[] = "/vmfs/devices/char/vmkdriver/";
const char kSysNetDir[] = "/sys/class/net/";
const char kPortDir[] = "/tmp/vmkdriver";

inline const sim_device_ops *&family() {
    static const sim_device_ops *ops = nullptr;
    return ops;
}
inline time_t &fake_now() {
    static time_t now = 0;
    return now;
}
inline pid_t &test_pid() {
    static pid_t pid = 0;
    return pid;
}
inline pid_t &collector_pid() {
    static pid_t pid = 0;
    return pid;
}

template <typename F> F real(const char *name) {
    return (F)dlsym(RTLD_NEXT, name);
}

/* The fixed device directories and their entry files map onto kPortDir. */
inline std::string map_path(const char *path) {
    for (const char *dir : {kVmkDir, kSysNetDir}) {
        size_t n = strlen(dir);
        if (strncmp(path, dir, n) == 0)
            return std::string(kPortDir) + "/" + (path + n);
        if (strncmp(path, dir, n - 1) == 0 && path[n - 1] == '\0')
            return kPortDir;
    }
    return path;
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

/* Replaces (or adds) "key=value" in a port description. */
inline void set_port_key(const std::string &port, const std::string &key,
                         const std::string &value) {
    std::string path = std::string(kPortDir) + "/" + port;
    std::stringstream in(read_file(path));
    std::string line, out;
    bool done = false;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size() + 1, key + "=") == 0) {
            line = key + "=" + value;
            done = true;
        }
        out += line + "\n";
    }
    if (!done)
        out += key + "=" + value + "\n";
    write_file(path, out);
}

inline int run(const std::string &cmd) {
    return system(cmd.c_str());
}

inline void stop_collector() {
    if (collector_pid() > 0) {
        kill(collector_pid(), SIGKILL);
        waitpid(collector_pid(), NULL, 0);
        collector_pid() = 0;
    }
}

/* Children of this process, newest last. */
inline std::vector<pid_t> children() {
    std::vector<pid_t> out;
    std::stringstream ss(read_file("/proc/self/task/" + std::to_string(getpid()) + "/children"));
    pid_t p;
    while (ss >> p)
        out.push_back(p);
    return out;
}

struct HostType {
    int hypervisor, classic, esxi5;
};

/* Sets the host type and the profile, copies the profile's device entries
 * (plus its own extra files) and forks a collector child of that type. */
inline void use_host(const std::string &profile, HostType type,
                     const std::string &base = "default") {
    stop_collector();
    isVMwareHypervisor = type.hypervisor;
    isVMwareClassic = type.classic;
    isVMwareESXi_5 = type.esxi5;
    std::string src = QZ_TEST_SOURCE_DIR "/sim/hosts/";
    run(std::string("rm -rf ") + kPortDir +
        " /tmp/simout /tmp/qz* /tmp/tvx* /tmp/bb* /tmp/simcmd.log");
    run(std::string("mkdir -p ") + kPortDir + " /tmp/simout/test");
    run("cp " + src + profile + "/root/vmfs/devices/char/vmkdriver/* " + kPortDir +
        "/ 2>/dev/null");
    run("ln -sfn " + src + profile + "/outputs /tmp/simout/profile");
    run("ln -sfn " + src + base + "/outputs /tmp/simout/base");
    oxu_clear_data("all");
    std::vector<pid_t> before = children();
    oxu_running = 1;
    oxu_collector_daemon();
    for (pid_t p : children())
        if (std::find(before.begin(), before.end(), p) == before.end())
            collector_pid() = p;
}

/* Number of calls of a fake command line (from the command log). */
inline int command_count(const std::string &line) {
    std::stringstream in(read_file("/tmp/simcmd.log"));
    std::string l;
    int n = 0;
    const std::string bin = "/tmp/simbin/";
    while (std::getline(in, l)) {
        if (l.compare(0, bin.size(), bin) == 0)
            l = l.substr(bin.size());
        n += l == line;
    }
    return n;
}

class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        test_pid() = getpid();
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "the NIC unit tests need root for a private /tmp";
        ASSERT_EQ(mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL), 0);
        ASSERT_EQ(mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777"), 0);
        run("ln -sfn " QZ_TEST_SOURCE_DIR "/sim/hosts/shared/bin /tmp/simbin");
        setenv("PATH", "/tmp/simbin:/usr/bin:/bin", 1);
        setenv("SIM_OUTPUTS", "/tmp/simout/test:/tmp/simout/profile:/tmp/simout/base", 1);
        setenv("SIM_CMDLOG", "/tmp/simcmd.log", 1);
        pthread_mutex_init(&oxuMutex, NULL);
    }
    void TearDown() override { stop_collector(); }
};

} // namespace nicfake

/* ---- the stand-ins attached at link time ---- */

extern "C" {

void sim_register_device(const struct sim_device_ops *ops) {
    nicfake::family() = ops;
}

int sim_real_open(const char *path, int flags, int mode) {
    std::string mapped = nicfake::map_path(path);
    return nicfake::real<int (*)(const char *, int, ...)>("open")(mapped.c_str(), flags, mode);
}

int sim_real_stat(const char *path, struct stat *st) {
    std::string mapped = nicfake::map_path(path);
    return nicfake::real<int (*)(const char *, struct stat *)>("stat")(mapped.c_str(), st);
}

int sim_real_ioctl(int fd, unsigned long request, void *arg) {
    return nicfake::real<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, arg);
}

int sim_real_close(int fd) {
    return nicfake::real<int (*)(int)>("close")(fd);
}

int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
    va_end(ap);
    const sim_device_ops *ops = nicfake::family();
    if (ops && ops->match(path))
        return ops->open(path, flags);
    return nicfake::real<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

int close(int fd) {
    const sim_device_ops *ops = nicfake::family();
    if (ops && fd >= 0 && fd < max_fds && fd_port[fd][0])
        ops->close(fd);
    return sim_real_close(fd);
}

/* NIC requests on the simulated devices; on sockets (hosts other than the
 * hypervisor) the interface name selects the simulated port, and names
 * without a description go to the real kernel. */
int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    const sim_device_ops *ops = nicfake::family();
    if (ops && fd >= 0 && fd < max_fds && fd_port[fd][0])
        return ops->ioctl(fd, request, arg);
    if (ops && arg &&
        (request == SIOCETHTOOL || (request >= SIOCGIFNAME && request <= SIOCGIFMAP))) {
        const char *name = ((struct ifreq *)arg)->ifr_name;
        std::string dev = std::string("/dev/") + std::string(name, strnlen(name, IFNAMSIZ));
        if (ops->match(dev.c_str())) {
            int own = ops->open(dev.c_str(), O_RDWR);
            if (own < 0)
                return -1;
            int rc = ops->ioctl(own, request, arg);
            int saved = errno;
            ops->close(own);
            sim_real_close(own);
            errno = saved;
            return rc;
        }
    }
    return sim_real_ioctl(fd, request, arg);
}

int scandir(const char *dir, struct dirent ***list, int (*filter)(const struct dirent *),
            int (*compar)(const struct dirent **, const struct dirent **)) {
    std::string mapped = nicfake::map_path(dir);
    return nicfake::real<int (*)(const char *, struct dirent ***, int (*)(const struct dirent *),
                                 int (*)(const struct dirent **, const struct dirent **))>(
        "scandir")(mapped.c_str(), list, filter, compar);
}

time_t time(time_t *t) noexcept {
    time_t now = nicfake::fake_now();
    if (now == 0) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        now = ts.tv_sec;
    }
    if (t)
        *t = now;
    return now;
}

unsigned int sleep(unsigned int) {
    /* a collector child whose test binary has gone ends too */
    if (getpid() != nicfake::test_pid() && getppid() != nicfake::test_pid())
        _exit(0);
    struct timespec ts = {0, 5 * 1000 * 1000};
    nanosleep(&ts, NULL);
    return 0;
}

} // extern "C"

#endif
