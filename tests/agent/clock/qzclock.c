/* A clock the tests move: time() answers the real time plus the number of
 * seconds written in the file named by QZ_CLOCK_FILE (0 when there is no
 * such file). Preloaded into the simulated host's processes, after the
 * device library; only time() is changed, so the SNMP library's timers and
 * the system's sleeps keep the real pace, and what runs on time() (the
 * collector's periodic jobs, the 60 s usage records) sees the moved clock.
 * With QZ_CLOCK_MONOTONIC=1 CLOCK_MONOTONIC moves by the same offset, for
 * the scenarios of the SNMP library's table caches, which expire on it.
 * What a move skips: the real wait for every timer that runs on time(). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define OFFSET_TEXT 32

/* The file is mapped once, so that time() costs no system call: the
 * SNMP library and the daemon call it on every request. The tests rewrite
 * the file in place and never empty it (a mapped page past the end of the
 * file would fault), so the mapping follows every change. */
static const volatile char *offset_text;
static int offset_mapped;

static const volatile char *map_offset_file(void) {
    const char *path = getenv("QZ_CLOCK_FILE");
    if (!path || !*path)
        return NULL;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return NULL;
    struct stat st;
    void *map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        map = mmap(NULL, OFFSET_TEXT, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    return map == MAP_FAILED ? NULL : map;
}

static long clock_offset(void) {
    if (!__atomic_load_n(&offset_mapped, __ATOMIC_ACQUIRE)) {
        const volatile char *map = map_offset_file();
        const volatile char *none = NULL;
        if (!__atomic_compare_exchange_n(&offset_text, &none, map, 0, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE) &&
            map)
            munmap((void *)map, OFFSET_TEXT); /* another thread mapped it first */
        __atomic_store_n(&offset_mapped, 1, __ATOMIC_RELEASE);
    }
    const volatile char *map = __atomic_load_n(&offset_text, __ATOMIC_ACQUIRE);
    if (!map)
        return 0;
    char text[OFFSET_TEXT];
    size_t n = 0;
    while (n < sizeof text - 1 && map[n] != '\n' && map[n] != '\0') {
        text[n] = map[n];
        n++;
    }
    text[n] = '\0';
    return strtol(text, NULL, 10);
}

time_t time(time_t *out) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    time_t t = now.tv_sec + clock_offset();
    if (out)
        *out = t;
    return t;
}

typedef int (*clock_gettime_fn)(clockid_t, struct timespec *);

int clock_gettime(clockid_t id, struct timespec *ts) {
    static clock_gettime_fn real;
    static int monotonic = -1;
    clock_gettime_fn fn = __atomic_load_n(&real, __ATOMIC_ACQUIRE);
    if (!fn) {
        fn = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
        __atomic_store_n(&real, fn, __ATOMIC_RELEASE);
    }
    int rc = fn(id, ts);
    if (rc != 0 || id != CLOCK_MONOTONIC)
        return rc;
    int moves = __atomic_load_n(&monotonic, __ATOMIC_ACQUIRE);
    if (moves < 0) {
        const char *flag = getenv("QZ_CLOCK_MONOTONIC");
        moves = flag && flag[0] == '1';
        __atomic_store_n(&monotonic, moves, __ATOMIC_RELEASE);
    }
    if (moves)
        ts->tv_sec += clock_offset();
    return rc;
}
