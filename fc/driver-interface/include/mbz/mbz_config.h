/* Configuration regions of the adapter and the FCoE settings kept in
 * region 23. SLI-4 boards (device id 0x0704 or 0x0714) are read and written
 * through the driver's region commands, every other board through dump and
 * update-configuration mailboxes.
 *
 * Results: 0 success; 1 request or read failure; 2 wrong board kind, SLI
 * mode or type; 3 record or region missing; 4-6 adapter dump statuses
 * (0xFFFD, 0xFFF7, 0xFFF6); 7 more data than room; 12 no memory; 22 the
 * device-id query failed; 0xFFFE an invalid region-22 image. */
#ifndef MBZ_CONFIG_H
#define MBZ_CONFIG_H

#include "mbz_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Region ids with their own images. */
#define MBZ_REGION_14 14 /* 1000 bytes */
#define MBZ_REGION_22 22 /* 512 bytes: "RG22", version 1, 16-byte entries */
#define MBZ_REGION_23 23 /* 1024 bytes: "RG23", version 1, a chain of records */
#define MBZ_REGION14_SIZE 1000
#define MBZ_REGION22_SIZE 512
#define MBZ_REGION23_SIZE 1024
#define MBZ_REGION22_ENTRY_SIZE 16
#define MBZ_REGION22_ENTRIES 31            /* whole entries after the 8-byte header */
#define MBZ_REGION22_SIGNATURE 0x32324752u /* the bytes "RG22" */
#define MBZ_REGION23_SIGNATURE 0x33324752u /* the bytes "RG23" */

/* Region-23 record tags. */
#define MBZ_TLV_FCOE_PARAMS 0xA0       /* 2 data words */
#define MBZ_TLV_FCF_CONNECT_LIST 0xA1  /* 80 data words */
#define MBZ_TLV_PERSIST_LINK_DOWN 0xA2 /* 2 data words */
#define MBZ_TLV_END 0xFF

/* Adapter statuses of a region read. */
#define MBZ_REGION_STATUS_EMPTY 0xFFFD /* result 4 */
#define MBZ_REGION_STATUS_F7 0xFFF7    /* result 5 */
#define MBZ_REGION_STATUS_F6 0xFFF6    /* result 6 */
#define MBZ_REGION22_INVALID 0xFFFE

/* FCoE parameters (10 bytes). */
typedef struct __attribute__((packed)) mbz_fcoe_params {
    uint8_t version;     /* 1 on read */
    uint8_t reserved[3]; /* not read by the library */
    uint8_t fc_map[3];
    uint8_t vlan_valid; /* 1: vlan_id is valid */
    uint16_t vlan_id;   /* 12 bits */
} mbz_fcoe_params_t;

/* One FCF connect list entry (22 bytes); flags bit 0 marks a valid entry in
 * the region, bits 1 to 5 are the caller's. */
typedef struct __attribute__((packed)) mbz_fcf_connect_entry {
    uint16_t flags;
    uint16_t value;
    uint32_t values[4];
    uint8_t unused[2];
} mbz_fcf_connect_entry_t;

#define MBZ_FCF_CONNECT_MAX 16

/* FCF connect list. On a read, count is the capacity (entries the caller
 * provides room for after the header) on entry and the number of valid
 * entries found on return; max is set to 16. A caller may allocate room for
 * fewer than 16 entries and say so in count. */
typedef struct __attribute__((packed)) mbz_fcf_connect_list {
    uint8_t reserved[2];
    uint8_t count;
    uint8_t max;
    mbz_fcf_connect_entry_t entries[MBZ_FCF_CONNECT_MAX];
} mbz_fcf_connect_list_t;

/* One FCF record (552 bytes) of MBZ_FCoEGetFCFList. */
typedef struct __attribute__((packed)) mbz_fcf_entry {
    uint32_t w0;       /* answer bytes 20-23 */
    uint32_t w4;       /* answer bytes 24-27 */
    uint32_t w8;       /* answer bytes 548-551 */
    uint32_t w12;      /* answer bytes 552-555 */
    uint32_t w16;      /* answer bytes 12-15 */
    uint16_t h20;      /* answer bytes 16-17 */
    uint16_t flag22;   /* 1 when answer byte 18 is 1 */
    uint8_t data[512]; /* answer bytes 36-547 */
    uint16_t h536;     /* answer bytes 28-29 */
    uint8_t b538;      /* answer byte 30 */
    uint8_t unused539;
    uint32_t w540; /* answer bytes 4-7 */
    uint8_t unused544[4];
    uint32_t w548; /* answer bytes 8-11 */
} mbz_fcf_entry_t;

/* FCF list: capacity entries follow the 8-byte header; on return count holds
 * the valid records found and driver_count the driver's record count. */
typedef struct __attribute__((packed)) mbz_fcf_list {
    uint8_t reserved[4];
    uint16_t count; /* capacity on entry */
    uint16_t driver_count;
    /* mbz_fcf_entry_t entries[capacity] follow */
} mbz_fcf_list_t;

#define MBZ_FCF_ANSWER_SIZE 556

/* Region write through the driver (SLI mode 4 and above): type must be 2;
 * length at most the region's size. The driver takes the whole region: an
 * image shorter than the region is sent zero-filled. *status gets the
 * driver's status. 0; 2 type or SLI mode; 1 mode unreadable or request
 * failed; 3 no such region; 7 length above the region size. */
MBZ_API int MBZ_IssueUpdateCfgMBox(int board, uint8_t type, uint32_t region, const void *image,
                                   uint32_t length, uint32_t *status);

/* Region read through the driver: *length bytes from start go to
 * destination (*length becomes the bytes copied). 0; 1 mode unreadable or
 * request failed; 2 SLI mode below 4 or type not 2; 7 *length 0;
 * 4 destination null, or adapter status 0xFFFD; 3 no such region;
 * 5 status 0xFFF7; 6 status 0xFFF6. */
MBZ_API int MBZ_IssueDumpMBox(int board, uint8_t type, uint32_t driver_arg, uint32_t region,
                              uint32_t start, void *destination, uint32_t *length);

/* Region 14 (1000 bytes) of an SLI-4 board: 22, 2 not SLI-4, or the write's result. */
MBZ_API int MBZ_SetRegion14(int board, const void *image);

/* Write the default region-22 / region-23 image. */
MBZ_API int MBZ_InitR22(int board);
MBZ_API int MBZ_InitR23(int board);

/* Region 22 entries (16 bytes each, at most 31). The get copies the 504
 * bytes after the header into buffer and sets *count to 31. */
MBZ_API int MBZ_SetRegion22(int board, const void *entries, uint32_t count);
MBZ_API int MBZ_GetRegion22(int board, void *buffer, uint32_t *count);

/* Persistent link down (boards other than SLI-4): setting non-zero turns it
 * on; the get reports 1 when it is on. */
MBZ_API int MBZ_SetPersistLinkDown(int board, uint16_t setting);
MBZ_API int MBZ_GetPersistLinkDown(int board, uint16_t *setting);

/* FCoE parameters and FCF connect list (SLI-4 boards). */
MBZ_API int MBZ_FCoESetParams(int board, const mbz_fcoe_params_t *params);
MBZ_API int MBZ_FCoEGetParams(int board, mbz_fcoe_params_t *params);
MBZ_API int MBZ_FCoESetFCFConnectList(int board, mbz_fcf_connect_list_t *list);
MBZ_API int MBZ_FCoEGetFCFConnectList(int board, mbz_fcf_connect_list_t *list);

/* FCF records the driver knows (SLI mode 4 and above); 7 more records than
 * the capacity in list->count. */
MBZ_API int MBZ_FCoEGetFCFList(int board, mbz_fcf_list_t *list);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(mbz_fcoe_params_t) == 10, "FCoE parameters layout");
static_assert(sizeof(mbz_fcf_connect_entry_t) == 22, "FCF connect entry layout");
static_assert(sizeof(mbz_fcf_connect_list_t) == 4 + 16 * 22, "FCF connect list layout");
static_assert(sizeof(mbz_fcf_entry_t) == 552, "FCF entry layout");
static_assert(offsetof(mbz_fcf_entry_t, h536) == 536, "FCF entry layout");
static_assert(offsetof(mbz_fcf_entry_t, w540) == 540, "FCF entry layout");
static_assert(sizeof(mbz_fcf_list_t) == 8, "FCF list header layout");
#endif

#endif
