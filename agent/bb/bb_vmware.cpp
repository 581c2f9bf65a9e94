#include "bb/bb_vmware.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "mp_channel.h"

int bb_fd = -1;
uint16_t s_sequence = 0;

/* Set from the loss of the channel until a new one opens; the search for
 * one is silent meanwhile, the loss having been logged. */
static bool s_channel_lost = false;

void init_bb(void) {
    char name[128];
    struct timeval tv;

    if (bb_fd != -1)
        return;
    gettimeofday(&tv, NULL);
    srand((unsigned)tv.tv_usec);
    unsigned r = (unsigned)rand();
    for (unsigned k = 0; k < BB_MAX_CHANNEL; k++) {
        int idx = (int)((r + k) % BB_MAX_CHANNEL);
        int fd = qzukr_open_device(idx);
        if (fd >= 0) {
            bb_fd = fd;
            s_channel_lost = false;
            snmp_log(LOG_INFO, "qz-oxu-bb:   Opened QZ uKR %s, fd = [%d].\n",
                     qzukr_device_name(name, sizeof name, idx), fd);
            return;
        }
    }
    if (!s_channel_lost)
        snmp_log(LOG_ERR, "Failed: no available QZ uKR channels\n");
}

/* Errors that say the device behind the descriptor is gone (the driver
 * dropped it, or it was withdrawn), as opposed to a request that failed
 * on a channel that still works. */
static bool channel_gone(int err) {
    switch (err) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN:
    case ENODEV:
    case ENXIO:
    case EBADF:
        return true;
    default:
        return false;
    }
}

/* The descriptor is released; the next request searches the devices again,
 * as the AgentX session is opened anew after its channel closed. */
static void lose_channel(const char *what, int err) {
    snmp_log(LOG_ERR,
             "qz-oxu-bb:   Lost QZ uKR channel, fd = [%d] (%s: errno %d); records are dropped "
             "until a channel opens again.\n",
             bb_fd, what, err);
    close(bb_fd);
    bb_fd = -1;
    s_channel_lost = true;
}

/* One write of the whole request; a short write counts as a failure. A
 * write that finds the channel gone delivered nothing, so the request goes
 * out once on a channel opened in its place, in its turn: no record is
 * repeated or overtaken. */
static int write_request(const void *req, int size) {
    init_bb();
    if (bb_fd == -1 || size <= 0)
        return -1;
    ssize_t n = write(bb_fd, req, (size_t)size);
    if (n < 0 && channel_gone(errno)) {
        lose_channel("write", errno);
        init_bb();
        if (bb_fd == -1)
            return -1;
        n = write(bb_fd, req, (size_t)size);
    }
    if (n != (ssize_t)size) {
        int err = errno;
        DEBUGMSGTL(("bb:arch", "write of %d bytes failed (%zd, errno %d)\n", size, n, err));
        if (n < 0 && channel_gone(err))
            lose_channel("write", err);
        return -1;
    }
    return (int)n;
}

/* The driver fills up to a whole read buffer whatever the caller holds, so
 * the read goes through the channel's scratch buffer and is cut to size. A
 * read that finds the channel gone fails its request, which the recorder
 * may have taken already: it is not sent again. */
static int read_answer(void *resp, int size) {
    init_bb();
    if (bb_fd == -1 || size <= 0)
        return -1;
    errno = 0;
    int n = qzukr_read(bb_fd, resp, size);
    if (n <= 0) {
        int err = errno;
        DEBUGMSGTL(("bb:arch", "read failed (%d, errno %d)\n", n, err));
        if (channel_gone(err))
            lose_channel("read", err);
    }
    return n;
}

/* Answers left over from an earlier request (one whose answer came too
 * late) are read and dropped; this many at most before giving up. */
#define BB_MAX_STALE_ANSWERS 8

int bb_read_answer(uint16_t seq, bb_chif_resp *resp) {
    for (int i = 0; i <= BB_MAX_STALE_ANSWERS; i++) {
        memset(resp, 0, sizeof *resp);
        int n = read_answer(resp, (int)sizeof *resp);
        if (n <= 0)
            return -1;
        /* the recorder echoes the request's sequence number */
        if (n >= (int)sizeof resp->hdr && resp->hdr.seq == seq)
            return n;
        DEBUGMSGTL(("bb:arch", "answer of request %u dropped while waiting for %u\n",
                    (unsigned)resp->hdr.seq, (unsigned)seq));
    }
    return -1;
}

int bb_exchange(void *req, int size, bb_chif_resp *resp, int *answer_len) {
    *answer_len = 0;
    if (size < (int)sizeof(struct pkt_hdr) || write_request(req, size) < 0)
        return -1;
    int n = bb_read_answer(((const struct pkt_hdr *)req)->seq, resp);
    /* An answer too short to hold its rcode would read as success. */
    if (n < (int)(offsetof(bb_chif_resp, rcode) + sizeof resp->rcode))
        return -1;
    *answer_len = n;
    return resp->rcode;
}

int doWriteRead(void *req, int size, bb_chif_resp *resp) {
    int len;
    return bb_exchange(req, size, resp, &len);
}

int doWrite(bb_chif_req *req, int size) {
    if (size < (int)sizeof req->hdr || size > (int)sizeof *req)
        return -1;
    req->hdr.pktsz = (uint16_t)size;
    return write_request(req, size);
}

int doRead(void *resp, int size) {
    int n = read_answer(resp, size);
    return n < 0 ? -1 : n;
}
