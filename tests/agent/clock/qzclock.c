/* A clock the tests move: time() answers the real time plus the number of
 * seconds written in the file named by QZ_CLOCK_FILE (0 when there is no
 * such file). Preloaded into the simulated host's processes, after the
 * device library; only time() is changed, so the SNMP library's timers and
 * the system's sleeps keep the real pace, and what runs on time() (the
 * collector's periodic jobs, the 60 s usage records) sees the moved clock. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static long clock_offset(void)
{
    const char *path = getenv("QZ_CLOCK_FILE");
    if (!path || !*path)
        return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    return strtol(text, NULL, 10);
}

time_t time(time_t *out)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t t = now.tv_sec + clock_offset();
    if (out)
        *out = t;
    return t;
}
