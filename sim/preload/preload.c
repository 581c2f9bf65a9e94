/* Core of the preload library: dispatches device paths to the registered
 * families and keeps the descriptor-to-family table. */
#define _GNU_SOURCE
#include "simdev.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* Bounds the family, write hook and listing tables alike. Registrations beyond it are dropped
   without a message. */
#define SIM_MAX_FAMILIES 16
/* Descriptors at or above this number have no owner entry: sim_open_device refuses them for
   devices, and owner_of_fd treats them as ordinary files. */
#define SIM_MAX_FDS 4096

/* Kept in order of registration, which is also the order of matching: when two families claim a
   path, the earlier one gets it. The pointers are stored as given, so the ops must live as long as
   the process. */
static const struct sim_device_ops *families[SIM_MAX_FAMILIES];
/* Runs parallel to families: slot i is the write hook of families[i], or NULL when it has none. */
static ssize_t (*family_write[SIM_MAX_FAMILIES])(int, const void *, size_t);
static int family_count;
/* The family that opened each descriptor, NULL for ordinary ones. sim_open_device sets an entry
   and close clears it; ioctl and write choose their route by it. */
static const struct sim_device_ops *fd_owner[SIM_MAX_FDS];

void sim_register_device(const struct sim_device_ops *ops) {
    if (family_count < SIM_MAX_FAMILIES)
        families[family_count++] = ops;
}

/* Call this after sim_register_device with the same pointer. The slot is found by comparing
   pointers, so ops that are not registered yet are ignored. */
void sim_register_device_write(const struct sim_device_ops *ops,
                               ssize_t (*fn)(int fd, const void *buf, size_t len)) {
    for (int i = 0; i < family_count; i++)
        if (families[i] == ops)
            family_write[i] = fn;
}

/* Accepts NULL ops, the case of an ordinary descriptor: the loop condition fails at once and NULL
   sends write to the real function. */
static ssize_t (*write_hook(const struct sim_device_ops *ops))(int, const void *, size_t) {
    for (int i = 0; ops && i < family_count; i++)
        if (families[i] == ops)
            return family_write[i];
    return NULL;
}

/* RTLD_NEXT searches the libraries loaded after this one, which skips the wrappers below and finds
   the C library's function. A missing symbol ends the process, since the callers would otherwise
   jump through a null pointer. */
static void *next_symbol(const char *name) {
    void *sym = dlsym(RTLD_NEXT, name);
    if (!sym) {
        fprintf(stderr, "simdev: no real %s\n", name);
        abort();
    }
    return sym;
}

/* Declares a static pointer real_<name> in the enclosing function and looks it up on first use. It
   expands to several statements, so it belongs at block level and not under an unbraced if. The
   closing semicolon comes from the place of use. */
#define REAL(type, name)                                                                           \
    static __typeof__(type) real_##name;                                                           \
    if (!real_##name)                                                                              \
    real_##name = (type)next_symbol(#name)

/* Asks each family's match in turn; NULL means that the real function handles the path. Since this
   runs inside open and stat, a match callback has to use the sim_real_ functions: the plain ones
   would come back here and recurse. */
static const struct sim_device_ops *owner_of_path(const char *path) {
    /* A null path is left to the real function, so no family has to test for it. */
    if (!path)
        return NULL;
    for (int i = 0; i < family_count; i++)
        if (families[i]->match && families[i]->match(path))
            return families[i];
    return NULL;
}

static const struct sim_device_ops *owner_of_fd(int fd) {
    if (fd < 0 || fd >= SIM_MAX_FDS)
        return NULL;
    return fd_owner[fd];
}

/* Lets device families reach real files without being dispatched to a family again. The mode is
   always passed on; open disregards it when no file is created. */
int sim_real_open(const char *path, int flags, int mode) {
    REAL(int (*)(const char *, int, ...), open);
    return real_open(path, flags, mode);
}

int sim_real_stat(const char *path, struct stat *st) {
    REAL(int (*)(const char *, struct stat *), stat);
    return real_stat(path, st);
}

int sim_real_ioctl(int fd, unsigned long request, void *arg) {
    REAL(int (*)(int, unsigned long, ...), ioctl);
    return real_ioctl(fd, request, arg);
}

/* Does not touch fd_owner, so it suits descriptors that were never entered there. For one handed
   out to the program, close() has to be used. */
int sim_real_close(int fd) {
    REAL(int (*)(int), close);
    return real_close(fd);
}

/* Opens through the family and records it as owner, which is what later routes ioctl, write and
   close. A negative result passes through with the errno that the family set. */
static int sim_open_device(const struct sim_device_ops *ops, const char *path, int flags) {
    int fd = ops->open(path, flags);
    if (fd >= 0 && fd < SIM_MAX_FDS)
        fd_owner[fd] = ops;
    else if (fd >= SIM_MAX_FDS) {
        /* The family's own close is not called on this path. errno is set after the real close
           because that call may change it. */
        sim_real_close(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

static int sim_stat_device(const struct sim_device_ops *ops, const char *path, struct stat *st) {
    /* A family without a stat callback can be opened by path, yet looks absent to stat. */
    if (!ops->stat) {
        errno = ENOENT;
        return -1;
    }
    return ops->stat(path, st);
}

/* --- open family --- */

#define OPEN_BODY(realname, ...)                                                                   \
    const struct sim_device_ops *ops = owner_of_path(path);                                        \
    if (ops)                                                                                       \
        return sim_open_device(ops, path, flags);                                                  \
    REAL(int (*)(__VA_ARGS__), realname);

/* Reads the variable argument only if flags shares a bit with O_CREAT or O_TMPFILE. In the other
   cases the caller need not have passed a mode, and 0 is used. */
static int take_mode(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    /* The argument list is read and ended before OPEN_BODY, because that macro may return from the
       function. */
    int mode = take_mode(flags, ap);
    va_end(ap);
    /* Returns here for a device path. The family receives path and flags but not the mode;
       otherwise the macro leaves real_open ready for the next line. */
    OPEN_BODY(open, const char *, int, ...)
    return real_open(path, flags, mode);
}

/* Programs built for large files call this symbol instead of open. It needs its own wrapper, or
   their device opens would go straight to the kernel. */
int open64(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = take_mode(flags, ap);
    va_end(ap);
    OPEN_BODY(open64, const char *, int, ...)
    return real_open64(path, flags, mode);
}

/* glibc's fortified headers turn an open whose flags are not constant into this call, so it has to
   be wrapped like open itself. It carries no mode. */
int __open_2(const char *path, int flags) {
    OPEN_BODY(__open_2, const char *, int)
    return real___open_2(path, flags);
}

int __open64_2(const char *path, int flags) {
    OPEN_BODY(__open64_2, const char *, int)
    return real___open64_2(path, flags);
}

/* Device paths are absolute, so the directory descriptor never matters for them. */
int openat(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = take_mode(flags, ap);
    va_end(ap);
    /* Only the path text is matched: a name relative to dirfd is compared as written, without
       being joined to that directory. */
    OPEN_BODY(openat, int, const char *, int, ...)
    return real_openat(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = take_mode(flags, ap);
    va_end(ap);
    OPEN_BODY(openat64, int, const char *, int, ...)
    return real_openat64(dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char *path, int flags) {
    OPEN_BODY(__openat_2, int, const char *, int)
    return real___openat_2(dirfd, path, flags);
}

int __openat64_2(int dirfd, const char *path, int flags) {
    OPEN_BODY(__openat64_2, int, const char *, int)
    return real___openat64_2(dirfd, path, flags);
}

/* --- stat family --- */

#define STAT_BODY(realname, ...)                                                                   \
    const struct sim_device_ops *ops = owner_of_path(path);                                        \
    if (ops)                                                                                       \
        return sim_stat_device(ops, path, (struct stat *)st);                                      \
    REAL(int (*)(__VA_ARGS__), realname);

/* STAT_BODY uses the parameters by name, so each wrapper in this group has to call them path and
   st. */
int stat(const char *path, struct stat *st) {
    STAT_BODY(stat, const char *, struct stat *)
    return real_stat(path, st);
}

/* Device paths get the same answer as from stat; a simulated device is never shown as a symbolic
   link. */
int lstat(const char *path, struct stat *st) {
    STAT_BODY(lstat, const char *, struct stat *)
    return real_lstat(path, st);
}

int stat64(const char *path, struct stat64 *st) {
    /* For a device the buffer is cast to struct stat and filled as such, which relies on both
       structures having one layout, as on 64-bit Linux. */
    STAT_BODY(stat64, const char *, struct stat64 *)
    return real_stat64(path, st);
}

int lstat64(const char *path, struct stat64 *st) {
    STAT_BODY(lstat64, const char *, struct stat64 *)
    return real_lstat64(path, st);
}

int fstatat(int dirfd, const char *path, struct stat *st, int flags) {
    /* The flags, AT_SYMLINK_NOFOLLOW for instance, reach the real function only. A family's stat
       callback never sees them. */
    STAT_BODY(fstatat, int, const char *, struct stat *, int)
    return real_fstatat(dirfd, path, st, flags);
}

int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags) {
    STAT_BODY(fstatat64, int, const char *, struct stat64 *, int)
    return real_fstatat64(dirfd, path, st, flags);
}

/* --- descriptors --- */

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    /* The third argument is always fetched as a pointer. A request that passes an integer there is
       forwarded with the same register contents. */
    void *arg = va_arg(ap, void *);
    va_end(ap);
    const struct sim_device_ops *ops = owner_of_fd(fd);
    /* If the owner has no ioctl callback, the request goes to the real descriptor underneath. */
    if (ops && ops->ioctl)
        return ops->ioctl(fd, request, arg);
    return sim_real_ioctl(fd, request, arg);
}

ssize_t write(int fd, const void *buf, size_t len) {
    ssize_t (*hook)(int, const void *, size_t) = write_hook(owner_of_fd(fd));
    if (hook)
        return hook(fd, buf, len);
    REAL(ssize_t(*)(int, const void *, size_t), write);
    return real_write(fd, buf, len);
}

/* The family's close callback releases its own state only; the descriptor is closed here, for
   devices and ordinary files alike. */
int close(int fd) {
    const struct sim_device_ops *ops = owner_of_fd(fd);
    if (ops) {
        if (ops->close)
            ops->close(fd);
        /* Cleared before the real close. Once the number is released, another thread's open may
           receive it, and clearing afterwards would wipe that new owner. */
        fd_owner[fd] = NULL;
    }
    return sim_real_close(fd);
}

/* --- directory listings --- */

static int (*listings[SIM_MAX_FAMILIES])(const char *path, char ***names);
static int listing_count;

/* Listings are asked in order of registration until one returns something other than
   SIM_LISTING_NOT_MINE. The function hands over an allocated array of allocated names, both freed
   by the scan. */
void sim_register_listing(int (*fn)(const char *path, char ***names)) {
    if (listing_count < SIM_MAX_FAMILIES)
        listings[listing_count++] = fn;
}

/* The names of a listed directory as dirents, filtered and sorted like
 * scandir; SIM_LISTING_NOT_MINE when no family lists the path. */
#define LISTED_SCANDIR(fname, dirent_t)                                                            \
    static int fname(const char *dir, dirent_t ***out, int (*filter)(const dirent_t *),            \
                     int (*compar)(const dirent_t **, const dirent_t **)) {                        \
        char **names = NULL;                                                                       \
        int n = SIM_LISTING_NOT_MINE;                                                              \
        for (int i = 0; dir && i < listing_count && n == SIM_LISTING_NOT_MINE; i++)                \
            n = listings[i](dir, &names);                                                          \
        if (n < 0)                                                                                 \
            return n;                                                                              \
        dirent_t **list = calloc((size_t)n + 1, sizeof *list);                                     \
        int kept = 0;                                                                              \
        for (int i = 0; i < n; i++) {                                                              \
            dirent_t *d = list ? calloc(1, sizeof *d) : NULL;                                      \
            if (d) {                                                                               \
                d->d_ino = (unsigned long)i + 1;                                                   \
                d->d_type = DT_DIR;                                                                \
                d->d_reclen = sizeof *d;                                                           \
                snprintf(d->d_name, sizeof d->d_name, "%s", names[i]);                             \
                if (!filter || filter(d))                                                          \
                    list[kept++] = d;                                                              \
                else                                                                               \
                    free(d);                                                                       \
            }                                                                                      \
            free(names[i]);                                                                        \
        }                                                                                          \
        free(names);                                                                               \
        if (!list) {                                                                               \
            errno = ENOMEM;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        if (compar)                                                                                \
            qsort(list, (size_t)kept, sizeof *list, (int (*)(const void *, const void *))compar);  \
        *out = list;                                                                               \
        return kept;                                                                               \
    }

/* Instantiated once per dirent type, as scandir and scandir64 differ in it. The array has room for
   n + 1 pointers, so an empty directory still yields a valid list. Filtering comes before sorting,
   and the caller frees entries and list as after a real scandir. */
LISTED_SCANDIR(listed_scandir, struct dirent)
LISTED_SCANDIR(listed_scandir64, struct dirent64)

int scandir(const char *dir, struct dirent ***list, int (*filter)(const struct dirent *),
            int (*compar)(const struct dirent **, const struct dirent **)) {
    int n = listed_scandir(dir, list, filter, compar);
    /* Any other negative result is an error of the listing and is returned as it is. This needs
       SIM_LISTING_NOT_MINE to be negative and different from -1. */
    if (n != SIM_LISTING_NOT_MINE)
        return n;
    REAL(int (*)(const char *, struct dirent ***, int (*)(const struct dirent *),
                 int (*)(const struct dirent **, const struct dirent **)),
         scandir);
    return real_scandir(dir, list, filter, compar);
}

int scandir64(const char *dir, struct dirent64 ***list, int (*filter)(const struct dirent64 *),
              int (*compar)(const struct dirent64 **, const struct dirent64 **)) {
    int n = listed_scandir64(dir, list, filter, compar);
    if (n != SIM_LISTING_NOT_MINE)
        return n;
    REAL(int (*)(const char *, struct dirent64 ***, int (*)(const struct dirent64 *),
                 int (*)(const struct dirent64 **, const struct dirent64 **)),
         scandir64);
    return real_scandir64(dir, list, filter, compar);
}

/* --- uname --- */

static void override_field(char *field, size_t size, const char *var) {
    /* An unset variable leaves the field alone, while one set to nothing empties it. Longer values
       are cut to size - 1 characters, and the terminator is written separately because strncpy
       omits it when the value fills the space. */
    const char *value = getenv(var);
    if (value) {
        strncpy(field, value, size - 1);
        field[size - 1] = '\0';
    }
}

int uname(struct utsname *buf) {
    REAL(int (*)(struct utsname *), uname);
    /* The real call comes first, so fields without a variable keep the host's values. The
       environment is read on every call, and a change takes effect at once. */
    int rc = real_uname(buf);
    if (rc == 0) {
        override_field(buf->sysname, sizeof buf->sysname, "SIM_UNAME_SYSNAME");
        override_field(buf->nodename, sizeof buf->nodename, "SIM_UNAME_NODENAME");
        override_field(buf->release, sizeof buf->release, "SIM_UNAME_RELEASE");
        override_field(buf->version, sizeof buf->version, "SIM_UNAME_VERSION");
        override_field(buf->machine, sizeof buf->machine, "SIM_UNAME_MACHINE");
    }
    return rc;
}
