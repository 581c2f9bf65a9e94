/* Safe file primitives of the collector file protocol.
 *
 * /tmp is world-writable and the daemon runs as root: another user could
 * plant a symbolic link, a FIFO or a file of their own under any of the
 * protocol's fixed names. So a name counts only as a regular file owned by
 * root, links are never followed, and the daemon writes only into files it
 * has just created itself (in a sticky /tmp nobody else can replace them).
 * Whatever else holds a name when the daemon needs it, a directory tree
 * included, is removed without following links. */
#include "collector.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <set>
#include <string>
#include <vector>

#include "utils.h"

int oxu_file_present(const char *path) {
    struct stat st;
    if (lstat(path, &st) != 0)
        return 0;
    return S_ISREG(st.st_mode) && st.st_uid == 0;
}

namespace {

/* Bounds of a planted tree: its owner can keep adding to it. */
const int kMaxPlantedDepth = 16;
const size_t kMaxPlantedEntries = 10000;

/* Removes name in the directory dirfd, whatever it is: a file, link, FIFO,
 * socket or device node, or a directory with everything below it. Links
 * are removed, never followed: every level is opened relative to the one
 * above it with O_NOFOLLOW. 0, or -1 with errno. */
int remove_entry_at(int dirfd, const char *name, int depth, size_t *budget) {
    if (unlinkat(dirfd, name, 0) == 0 || errno == ENOENT)
        return 0;
    if (errno != EISDIR && errno != EPERM)
        return -1;
    if (depth >= kMaxPlantedDepth) {
        errno = ELOOP;
        return -1;
    }
    int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return -1;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    }
    int rc = 0;
    for (const std::string &n : names) {
        if (*budget == 0) {
            errno = EMLINK;
            rc = -1;
            break;
        }
        --*budget;
        if (remove_entry_at(::dirfd(d), n.c_str(), depth + 1, budget) != 0)
            rc = -1;
    }
    closedir(d);
    if (rc == 0 && unlinkat(dirfd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        rc = -1;
    return rc;
}

/* Clears a fixed name for a new file. A directory or anything else that
 * another user planted there is taken away (one log line), so that it
 * cannot stop the collector or empty a table. */
int clear_name(const char *path) {
    if (unlink(path) == 0 || errno == ENOENT)
        return 0;
    if (errno != EISDIR && errno != EPERM)
        return -1;
    size_t budget = kMaxPlantedEntries;
    int rc = remove_entry_at(AT_FDCWD, path, 0, &budget);
    int err = errno;
    if (rc == 0)
        oxu_syslog("qz-oxu: removed a directory found at %s.\n", path);
    else
        oxu_syslog("qz-oxu: cannot remove the directory found at %s (errno %d).\n", path, err);
    errno = err;
    return rc;
}

} // namespace

int oxu_create_file(const char *path) {
    /* Someone may recreate the name between the unlink and the open; a few
     * attempts, then give up rather than write through their file. */
    for (int attempt = 0; attempt < 3; attempt++) {
        if (clear_name(path) != 0)
            return -1;
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int oxu_make_empty_file(const char *path) {
    int fd = oxu_create_file(path);
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}

FILE *oxu_fcreate(const char *path) {
    int fd = oxu_create_file(path);
    if (fd < 0)
        return NULL;
    FILE *f = fdopen(fd, "w");
    if (!f)
        close(fd);
    return f;
}

namespace {

/* Logs a cut once per name for the life of the process. */
void log_cut_once(const char *name, const char *what) {
    static std::set<std::string> logged;
    if (logged.insert(name).second)
        oxu_syslog("qz-oxu: %s %s cut at its bound; the rest is left out.\n", what, name);
}

/* A data file read through a stream that ends at OXU_MAX_OUTPUT_BYTES. */
struct bounded_file {
    int fd;
    off64_t pos;
    std::string path;
};

ssize_t bounded_read(void *cookie, char *buf, size_t size) {
    bounded_file *b = (bounded_file *)cookie;
    off64_t left = (off64_t)OXU_MAX_OUTPUT_BYTES - b->pos;
    if (left <= 0) {
        char probe;
        if (read(b->fd, &probe, 1) == 1)
            log_cut_once(b->path.c_str(), "data file");
        return 0;
    }
    if ((off64_t)size > left)
        size = (size_t)left;
    ssize_t n;
    while ((n = read(b->fd, buf, size)) < 0 && errno == EINTR)
        ;
    if (n > 0)
        b->pos += n;
    return n;
}

int bounded_seek(void *cookie, off64_t *offset, int whence) {
    bounded_file *b = (bounded_file *)cookie;
    off64_t at = lseek64(b->fd, *offset, whence);
    if (at < 0)
        return -1;
    b->pos = at;
    *offset = at;
    return 0;
}

int bounded_close(void *cookie) {
    bounded_file *b = (bounded_file *)cookie;
    int rc = close(b->fd);
    delete b;
    return rc;
}

} // namespace

int oxu_row_room(const char *table, int rows) {
    if (rows < OXU_MAX_OUTPUT_ROWS)
        return 1;
    log_cut_once(table, "table");
    return 0;
}

FILE *oxu_fopen_data(const char *path) {
    /* O_NONBLOCK: a FIFO planted under the name must not stall the open. */
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0) {
        close(fd);
        errno = EPERM;
        return NULL;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl != -1)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    bounded_file *b = new (std::nothrow) bounded_file{fd, 0, path};
    if (!b) {
        close(fd);
        return NULL;
    }
    cookie_io_functions_t io = {bounded_read, NULL, bounded_seek, bounded_close};
    FILE *f = fopencookie(b, "r", io);
    if (!f)
        bounded_close(b);
    return f;
}

int oxu_run_into(const char *cmdline, const char *outFile) {
    if (oxu_make_empty_file(outFile) != 0)
        return -1;
    return oxu_systemCmd(cmdline);
}
