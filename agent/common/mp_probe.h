/* The start-up presence probe: one status request (command 2) on the first
 * free channel device 0..15, one answer; the daemon runs only when the
 * processor reports a hardware revision above 3 and application byte 4.
 * The device is released before the probe returns. */
#ifndef QZ_COMMON_MP_PROBE_H
#define QZ_COMMON_MP_PROBE_H

#include <stddef.h>
#include <stdint.h>

#include "mp_channel.h"

/* The probe uses channel devices 0 to 15. */
#define QZ_PROBE_MAX_DEVICE 15
#define QZ_PROBE_SEQ 0xDEAD
#define QZUKR_CMD_STATUS 0x0002

/* The processor's answer to the status request. */
#pragma pack(push, 1)
struct pkt_8002 {
    struct pkt_hdr hdr;
    uint32_t errcode;
    uint16_t statword;
    uint16_t offmibpolltime;
    uint16_t fwver;
    uint32_t fwdate;
    uint32_t diagerr;
    uint32_t date;
    uint32_t hw_revision;
    char serial_num[20];
    uint16_t rsvd;
    uint32_t lasteventlogid;
    uint32_t NVRAM_cfg_change_indicator;
    uint32_t rib_diag_err_mask;
    uint8_t rib_class;
    uint8_t rib_subclass;
    uint8_t RemoteConsoleInUse;
    uint8_t application;
    char resv[28];
};
#pragma pack(pop)
static_assert(sizeof(struct pkt_8002) == 100, "status answer is 100 bytes");
static_assert(offsetof(struct pkt_8002, hw_revision) == 30, "hw_revision at offset 30");
static_assert(offsetof(struct pkt_8002, application) == 71, "application at offset 71");

/* 1 when the processor reports hw_revision > 3 and application 4, else 0. */
int is_ukr4(void);

/* First channel device 0..15 that opens read-write exclusive, or -1. */
int openMP(void);
void closeMP(int fd);

/* Fills the header at the start of inBuf, writes inSz bytes, reads the answer
 * into outBuf; 0 or -1 (after a syslog line). */
int getResponse(int fd, uint16_t cmd, void *inBuf, size_t inSz, void *outBuf, size_t outSz);

#endif
