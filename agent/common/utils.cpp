/*
 * Thin wrappers over libc for trimming text, running shell commands, logging and reading clocks.
 * They don't call each other, and the time stamp's static text must be copied by a caller that
 * keeps it.
 */
#include "utils.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <syslog.h>
#include <time.h>

static char timeSS[128];

void cleanStr(char *str) {
    size_t n = strlen(str);

    if (n < 2)
        return;
    // Scans backwards for the last byte in 0x21..0x7D and cuts after it, so "ab ~" becomes "ab".
    // Index 0 is not tested, which is why a blank first character stays.
    for (size_t i = n - 1; i >= 1; i--) {
        unsigned char c = (unsigned char)str[i];
        if (c >= 0x21 && c <= 0x7D) {
            str[i + 1] = '\0';
            return;
        }
    }
    str[1] = '\0';
}

int oxu_systemCmd(const char *pCmdStr) {
    return system(pCmdStr);
}

void oxu_syslog(const char *format, ...) {
    char line[512];
    va_list ap;

    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);

    openlog("qz-oxu", LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s", line);
    closelog();
}

char *_getTime(void) {
    struct timeval tv;
    struct tm tm;
    char date[64];

    gettimeofday(&tv, NULL);
    localtime_r(&tv.tv_sec, &tm);
    strftime(date, sizeof date, "%F %T", &tm);
    snprintf(timeSS, sizeof timeSS, "%s:%d", date, (int)tv.tv_usec);
    return timeSS;
}

long _get_kern_uptime(void) {
    struct sysinfo info;

    if (sysinfo(&info) != 0)
        return 0;
    return info.uptime;
}
