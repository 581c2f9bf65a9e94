/*
 * Builds a device name from an index, opens that device, and reads it by ioctl through a zeroed
 * fixed-size buffer.
 */
#include "mp_channel.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

char *qzukr_device_name(char *name, size_t size, int idx) {
    snprintf(name, size, QZUKR_DEVICE_FMT, QZUKR_DEVICE_PREFIX, idx);
    return name;
}

int qzukr_open_device(int idx) {
    char name[128];

    return open(qzukr_device_name(name, sizeof name, idx), O_RDWR | O_EXCL);
}

int qzukr_read(int fd, void *buffer, int len) {
    unsigned char scratch[QZUKR_READ_BUFSZ];

    memset(scratch, 0, sizeof scratch);
    int rc = ioctl(fd, QZUKR_READ_IOCTL, scratch);
    if (len > (int)sizeof scratch)
        len = sizeof scratch;
    // Runs whatever rc is, so callers must check the result before using the data.
    if (len > 0)
        memcpy(buffer, scratch, (size_t)len);
    return rc;
}
