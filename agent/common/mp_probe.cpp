/*
 * Asks the management processor once for its status over a channel device and turns the answer
 * into 1 or 0. is_ukr4 drives the exchange: openMP finds a free device, getResponse writes one
 * frame and reads one back, and closeMP releases the device before the answer is judged. A failure
 * at any of these steps yields 0.
 */
#include "mp_probe.h"

#include <string.h>
#include <unistd.h>

#include "utils.h"

int openMP(void) {
    for (int i = 0; i <= QZ_PROBE_MAX_DEVICE; i++) {
        int fd = qzukr_open_device(i);
        if (fd >= 0)
            return fd;
    }
    return -1;
}

// Accepts the -1 of a failed openMP as nothing to close.
void closeMP(int fd) {
    if (fd != -1)
        close(fd);
}

int getResponse(int fd, uint16_t cmd, void *inBuf, size_t inSz, void *outBuf, size_t outSz) {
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

int is_ukr4(void) {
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
