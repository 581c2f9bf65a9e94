/* Stand-in devices of the simulated host.
 *
 * The preload library interposes the file entry points for a handful of
 * device paths and passes everything else through to the C library. Each
 * simulated device family registers one sim_device_ops from a constructor
 * (no threads may be started there: children of system() load this too).
 * The same sources can be linked straight into a unit-test binary, whose own
 * definitions of open/ioctl/... then take precedence over the C library's. */
#ifndef QZ_SIM_SIMDEV_H
#define QZ_SIM_SIMDEV_H

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>

#ifdef __cplusplus
extern "C" {
#endif

struct sim_device_ops {
    const char *name;
    /* nonzero when this family owns the path */
    int (*match)(const char *path);
    /* fill *st for an owned path; 0, or -1 with errno (ENOENT for a device that is not offered) */
    int (*stat)(const char *path, struct stat *st);
    /* open an owned path; returns a real descriptor (socket, memfd, ...) or -1 with errno */
    int (*open)(const char *path, int flags);
    /* requests on a descriptor this family opened */
    int (*ioctl)(int fd, unsigned long request, void *arg);
    /* called before the descriptor is really closed; may be NULL */
    void (*close)(int fd);
};

/* Registers a family; called from the family's constructor. */
void sim_register_device(const struct sim_device_ops *ops);

/* Optional: write() on descriptors of a registered family goes to fn
 * instead of the C library. */
void sim_register_device_write(const struct sim_device_ops *ops,
                               ssize_t (*fn)(int fd, const void *buf, size_t len));

/* Optional: scandir() of a directory that cannot exist on the host (procfs
 * takes no new entries) is answered from a listing. fn returns the number of
 * names in *names (a malloc'ed array of malloc'ed strings, which the
 * dispatcher frees), -1 with errno for a directory it owns but cannot list,
 * or SIM_LISTING_NOT_MINE. */
#define SIM_LISTING_NOT_MINE (-2)
void sim_register_listing(int (*fn)(const char *path, char ***names));

/* The real C library entry points, for use inside handlers. */
int sim_real_open(const char *path, int flags, int mode);
int sim_real_stat(const char *path, struct stat *st);
int sim_real_ioctl(int fd, unsigned long request, void *arg);
int sim_real_close(int fd);

/* uname() answer: SIM_UNAME_SYSNAME, SIM_UNAME_NODENAME, SIM_UNAME_RELEASE,
 * SIM_UNAME_VERSION and SIM_UNAME_MACHINE in the environment replace the
 * corresponding fields of the real answer. */

#ifdef __cplusplus
}
#endif

#endif
