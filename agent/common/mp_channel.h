/* The management processor's channel devices, as the host driver offers
 * them: a family of character devices, each carrying whole frames, one frame
 * per write and one per read ioctl. Every frame starts with the 8-byte
 * header below. What a frame carries after it belongs to its user: the
 * AgentX transport domain, the presence probe, the health recorder.
 *
 * A device is opened read-write and exclusive, so one process holds it; each
 * user picks its own device among those that open. */
#ifndef QZ_COMMON_MP_CHANNEL_H
#define QZ_COMMON_MP_CHANNEL_H

#include <stddef.h>
#include <stdint.h>

/* Channel devices: QZUKR_DEVICE_PREFIX followed by a decimal index, 0 to
 * QZUKR_MAX_DEVICE. */
#define QZUKR_DEVICE_PREFIX "/vmfs/devices/char/vmkdriver/qzukr-d0ccb"
#define QZUKR_DEVICE_FMT "%s%d"
#define QZUKR_MAX_DEVICE 23

/* The channel read ioctl fills a buffer of this size with one frame. */
#define QZUKR_READ_IOCTL 0x100
#define QZUKR_READ_BUFSZ 4096

#define QZUKR_HDR_SIZE 8

/* All fields little-endian, as on the wire (the hosts are little-endian). */
#pragma pack(push, 1)
struct pkt_hdr {
    uint16_t pktsz; /* whole frame, header included */
    uint16_t seq;
    uint16_t cmd; /* answers and replies carry bit 0x8000 */
    uint16_t svc; /* reserved, 0 (service number for the health recorder) */
};
#pragma pack(pop)
static_assert(sizeof(struct pkt_hdr) == QZUKR_HDR_SIZE, "frame header is 8 bytes");

/* Writes the path of device idx into name (size bytes); name. */
char *qzukr_device_name(char *name, size_t size, int idx);

/* Opens device idx read-write exclusive; the descriptor, or -1. */
int qzukr_open_device(int idx);

/* One channel read: ioctl 0x100 into a zeroed 4096-byte scratch buffer, the
 * first len bytes (at most 4096) copied to buffer, also when the ioctl
 * failed; returns the ioctl's result, positive when a frame was read. */
int qzukr_read(int fd, void *buffer, int len);

#endif
