#include "utils.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

static char timeSS[128];

int openMP(void)
{
    char name[128];

    for (int i = 0; i <= QZ_PROBE_MAX_DEVICE; i++) {
        snprintf(name, sizeof name, QZUKR_DEVICE_FMT, QZUKR_DEVICE_PREFIX, i);
        int fd = open(name, O_RDWR | O_EXCL);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

void closeMP(int fd)
{
    if (fd != -1)
        close(fd);
}

int qzukr_read(int fd, void *buffer, int len)
{
    unsigned char scratch[QZUKR_READ_BUFSZ];

    memset(scratch, 0, sizeof scratch);
    int rc = ioctl(fd, QZUKR_READ_IOCTL, scratch);
    if (len > (int)sizeof scratch)
        len = sizeof scratch;
    if (len > 0)
        memcpy(buffer, scratch, (size_t)len);
    return rc;
}

int getResponse(int fd, uint16_t cmd, void *inBuf, size_t inSz, void *outBuf, size_t outSz)
{
    struct pkt_hdr *hdr = (struct pkt_hdr *)inBuf;

    hdr->pktsz = (uint16_t)inSz;
    hdr->seq = QZ_PROBE_SEQ;
    hdr->cmd = cmd;
    hdr->svc = 0;

    if (write(fd, inBuf, inSz) != (ssize_t)inSz) {
        oxu_syslog("qz-oxu: qzukr write failed\n");
        return -1;
    }
    if (qzukr_read(fd, outBuf, (int)outSz) < 0) {
        oxu_syslog("qz-oxu: qzukr ioctl Read failed\n");
        return -1;
    }
    return 0;
}

int is_ukr4(void)
{
    struct pkt_hdr request;
    struct pkt_8002 answer;

    int fd = openMP();
    if (fd == -1) {
        oxu_syslog("qz-oxu: openMP() failed\n");
        return 0;
    }

    memset(&request, 0, sizeof request);
    memset(&answer, 0, sizeof answer);
    int rc = getResponse(fd, QZUKR_CMD_STATUS, &request, sizeof request, &answer, sizeof answer);
    closeMP(fd);
    if (rc != 0)
        return 0;

    oxu_syslog("qz-oxu: uKR HWrev=0x%x; app=0x%x.\n", (unsigned)answer.hw_revision,
               (unsigned)answer.application);
    return (answer.hw_revision > 3 && answer.application == 4) ? 1 : 0;
}

void cleanStr(char *str)
{
    size_t n = strlen(str);

    if (n < 2)
        return;
    for (size_t i = n - 1; i >= 1; i--) {
        unsigned char c = (unsigned char)str[i];
        if (c >= 0x21 && c <= 0x7D) {
            str[i + 1] = '\0';
            return;
        }
    }
    str[1] = '\0';
}

int oxu_systemCmd(const char *pCmdStr)
{
    return system(pCmdStr);
}

void oxu_syslog(const char *format, ...)
{
    char line[512];
    va_list ap;

    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);

    openlog("qz-oxu", LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s", line);
    closelog();
}

char *_getTime(void)
{
    struct timeval tv;
    struct tm tm;
    char date[64];

    gettimeofday(&tv, NULL);
    localtime_r(&tv.tv_sec, &tm);
    strftime(date, sizeof date, "%F %T", &tm);
    snprintf(timeSS, sizeof timeSS, "%s:%d", date, (int)tv.tv_usec);
    return timeSS;
}

long _get_kern_uptime(void)
{
    struct sysinfo info;

    if (sysinfo(&info) != 0)
        return 0;
    return info.uptime;
}
