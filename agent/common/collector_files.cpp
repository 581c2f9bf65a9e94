/* Safe file primitives of the collector file protocol.
 *
 * /tmp is world-writable and the daemon runs as root: another user could
 * plant a symbolic link, a FIFO or a file of their own under any of the
 * protocol's fixed names. So a name counts only as a regular file owned by
 * root, links are never followed, and the daemon writes only into files it
 * has just created itself (in a sticky /tmp nobody else can replace them). */
#include "collector.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils.h"

int oxu_file_present(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return 0;
    return S_ISREG(st.st_mode) && st.st_uid == 0;
}

int oxu_create_file(const char *path)
{
    /* Someone may recreate the name between the unlink and the open; a few
     * attempts, then give up rather than write through their file. */
    for (int attempt = 0; attempt < 3; attempt++) {
        if (unlink(path) != 0 && errno != ENOENT)
            return -1;
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int oxu_make_empty_file(const char *path)
{
    int fd = oxu_create_file(path);
    if (fd < 0)
        return -1;
    close(fd);
    return 0;
}

FILE *oxu_fcreate(const char *path)
{
    int fd = oxu_create_file(path);
    if (fd < 0)
        return NULL;
    FILE *f = fdopen(fd, "w");
    if (!f)
        close(fd);
    return f;
}

FILE *oxu_fopen_data(const char *path)
{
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
    FILE *f = fdopen(fd, "r");
    if (!f)
        close(fd);
    return f;
}

int oxu_run_into(const char *cmdline, const char *outFile)
{
    if (oxu_make_empty_file(outFile) != 0)
        return -1;
    return oxu_systemCmd(cmdline);
}
