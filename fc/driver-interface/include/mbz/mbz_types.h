/* Records and constants shared by every family of libmbz.
 *
 * Everything a caller hands to libmbz is owned by the caller; the library
 * keeps no pointer after a call returns. */
#ifndef MBZ_TYPES_H
#define MBZ_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <sys/ioctl.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MBZ_API __attribute__((visibility("default")))

/* Driver boards the probe looks at (driver board numbers 0-31); a caller's
 * board record array sized MBZ_MAX_BOARDS holds every board that can be found. */
#define MBZ_MAX_BOARDS 32

/* Results shared by the wrappers (the numbering of the SNIA HBA API status). */
#define MBZ_OK 0
#define MBZ_ERROR 1
#define MBZ_NOT_SUPPORTED 2
#define MBZ_NO_SUCH_DEVICE 3
#define MBZ_BAD_ARGUMENT 4
#define MBZ_NO_SUCH_PORT 5
#define MBZ_BAD_INDEX 6
#define MBZ_MORE_DATA 7
#define MBZ_STALE_DATA 8
/* runcmd's result for any failed request; the reason is in errno */
#define MBZ_RUNCMD_FAILED 22

/* Mailbox completion statuses written by the library itself. */
#define MBZ_MBX_REFUSED 252   /* refused by the library, or the driver failed */
#define MBZ_MBX_TRY_AGAIN 253 /* the driver asked for a later try */
#define MBZ_MBX_BUSY 254      /* the driver is busy */

/* PCI device ids of the SLI-4 boards. */
#define MBZ_SLI4_DEVICE_ID_A 0x0704
#define MBZ_SLI4_DEVICE_ID_B 0x0714

/* The command block of the driver's single request.
 *
 * The block keeps the driver interface's fields, order and meaning; on this
 * 64-bit host the four pointer-or-value fields are 64 bits wide so that a
 * caller's buffer address fits. A value placed in one of them is a 32-bit
 * value, zero-extended. The request's size bits follow the block's size. */
typedef struct mbz_cmd_block {
    int16_t board;     /* library board index; runcmd puts the driver board number here */
    int16_t reserved0; /* always 0 */
    int16_t reserved1; /* always 0 */
    int16_t small_arg; /* per command */
    uint64_t arg1;     /* pointer or value, per command */
    uint64_t arg2;     /* pointer or value, per command */
    uint64_t arg3;     /* pointer or value, per command */
    uint64_t out_buf;  /* address the driver writes its answer to */
    uint32_t command;  /* command number */
    uint32_t out_size; /* bytes the driver may write to out_buf */
    uint32_t arg4;     /* per command */
    uint32_t arg5;     /* per command */
    uint32_t control;  /* 1 on every request */
    uint32_t reserved; /* 0 */
} mbz_cmd_block_t;

#define MBZ_CMD_BLOCK_SIZE 64
#define MBZ_IOCTL_TYPE 0xFC
#define MBZ_IOCTL_NR 1
/* Read-write, type 0xFC, number 1, size of mbz_cmd_block_t (0xC040FC01). */
#define MBZ_IOCTL_REQUEST _IOWR(MBZ_IOCTL_TYPE, MBZ_IOCTL_NR, mbz_cmd_block_t)

/* One board found by InitDiagEnv (100 bytes). Word n is the n-th 32-bit
 * word of the driver's 84-byte board-information answer. */
typedef struct mbz_board_info {
    uint8_t caller_area[28]; /* never written: keeps what the caller had */
    uint32_t pci_identity;   /* word 0: device id << 16 | vendor id */
    uint32_t pci_bus;        /* word 1 */
    uint32_t pci_devfn;      /* word 2: PCI device and function */
    uint8_t unused[3];       /* never written */
    uint8_t word3_low;       /* low byte of word 3 */
    uint32_t word4;
    int32_t word5; /* negative: the board starts in state 2 */
    uint32_t words6_17[12];
} mbz_board_info_t;

/* One board found by MBZ_InitDiagEnv (108 bytes). */
typedef struct mbz_board_info_ex {
    uint8_t caller_area[28]; /* never written */
    uint32_t pci_identity;   /* word 0 */
    uint32_t pci_bus;        /* word 1 */
    uint32_t pci_devfn;      /* word 2 */
    uint8_t answer_byte80;   /* low byte of word 20 */
    uint8_t ten;             /* the constant 10 */
    uint16_t word3_low;      /* low half of word 3 */
    uint32_t word4;
    int32_t word5;
    uint8_t answer24_39[16];
    uint8_t answer40_71[32];
    uint8_t answer72_79[8];
} mbz_board_info_ex_t;

/* Driver information record filled by MBZ_GetDrvInfo (148 bytes). */
typedef struct mbz_drv_info {
    uint8_t caller_byte; /* neither read nor written */
    uint8_t b21;         /* 21 */
    uint8_t unused2[2];
    uint8_t b5; /* 5 */
    uint8_t b0; /* 0 */
    uint8_t b1; /* 1 */
    uint8_t unused7;
    char driver_version[16]; /* first 16 bytes of the adapter's DriverVersion */
    char driver_name[8];     /* first 8 bytes of the adapter's DriverName */
    uint8_t drv_info0_15[16];
    uint8_t drv_info64_71[8];
    uint8_t zero[24];
    uint32_t port_fc_id; /* port 0 PortFcId */
    uint8_t port_wwn[8]; /* port 0 PortWWN */
    uint8_t node_wwn[8]; /* port 0 NodeWWN */
    char host_name[32];
    uint32_t zero132;
    uint32_t sli_mode;
    uint32_t drv_info104;
    uint32_t drv_info108;
} mbz_drv_info_t;

/* Host-interface mailbox of the adapter (256 bytes, little-endian words). */
typedef struct adapter_mailbox {
    uint8_t owner;     /* bit 0: owner bit, 0 = the host owns the mailbox */
    uint8_t command;   /* mailbox command code */
    uint16_t status;   /* completion status; 252/253/254 written by the library */
    uint32_t data[63]; /* command words 1 to 63: data[n - 1] is word n */
} adapter_mailbox_t;

#define MBZ_MBOX_EXT_DATA_MAX 2048

/* Extension packet of a mailbox command (2060 bytes, packed). */
typedef struct __attribute__((packed)) mbz_mbox_ext {
    uint32_t in_bytes;
    uint32_t out_bytes;
    uint8_t flag;
    uint8_t data[2051]; /* up to 2048 bytes used */
} mbz_mbox_ext_t;

/* Loopback test record of MBZ_RunLoopbackTest. The buffer address is
 * 64 bits wide on this host, like the command block's pointer fields. */
typedef struct mbz_loopback_test {
    uint32_t out_size;
    uint32_t test_arg;
    uint64_t out_buf;
} mbz_loopback_test_t;

/* Sizes of the SNIA HBA API records the wrappers pass through. */
#define MBZ_ADAPTER_ATTRIBUTES_SIZE 2192
#define MBZ_PORT_ATTRIBUTES_SIZE 632
#define MBZ_PORT_STATISTICS_SIZE 120
#define MBZ_EVENT_INFO_SIZE 20
/* FCP target mappings as the SNIA records lie on this 64-bit host: the u32
 * entry count is followed by padding to 8 bytes, each entry's 64-bit FCP LUN
 * is 8-byte aligned. */
#define MBZ_FCP_MAPPING_HEADER_SIZE 8
#define MBZ_FCP_MAPPING_ENTRY_SIZE 304
#define MBZ_FCP_MAPPING_V2_ENTRY_SIZE 560
/* Offsets inside an entry (the FCP id part) and of the V2 logical unit id. */
#define MBZ_FCP_ENTRY_FC_ID 272
#define MBZ_FCP_ENTRY_NODE_WWN 276
#define MBZ_FCP_ENTRY_PORT_WWN 284
#define MBZ_FCP_ENTRY_FCP_LUN 296
#define MBZ_FCP_ENTRY_V2_LUID 304
#define MBZ_FCP_LUID_SIZE 256
#define MBZ_RNID_INFO_SIZE 44
/* Offsets inside a port attribute record. */
#define MBZ_PORT_ATTR_NODE_WWN 0
#define MBZ_PORT_ATTR_PORT_WWN 8
#define MBZ_PORT_ATTR_PORT_FC_ID 16
/* Tables with fixed sizes. */
#define MBZ_NODE_TABLE_ENTRIES 512
#define MBZ_NODE_TABLE_ENTRY_SIZE 28
#define MBZ_CFG_PARAM_ENTRIES 64
#define MBZ_CFG_PARAM_ENTRY_SIZE 132
#define MBZ_VPD_SIZE 616

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(mbz_cmd_block_t) == MBZ_CMD_BLOCK_SIZE, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, small_arg) == 6, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, arg1) == 8, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, arg2) == 16, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, arg3) == 24, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, out_buf) == 32, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, command) == 40, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, out_size) == 44, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, arg4) == 48, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, arg5) == 52, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, control) == 56, "command block layout");
static_assert(offsetof(mbz_cmd_block_t, reserved) == 60, "command block layout");
static_assert(MBZ_IOCTL_REQUEST == 0xC040FC01u, "request number");
static_assert(sizeof(mbz_board_info_t) == 100, "board record layout");
static_assert(offsetof(mbz_board_info_t, pci_identity) == 28, "board record layout");
static_assert(offsetof(mbz_board_info_t, word3_low) == 43, "board record layout");
static_assert(offsetof(mbz_board_info_t, word5) == 48, "board record layout");
static_assert(offsetof(mbz_board_info_t, words6_17) == 52, "board record layout");
static_assert(sizeof(mbz_board_info_ex_t) == 108, "extended board record layout");
static_assert(offsetof(mbz_board_info_ex_t, answer_byte80) == 40, "extended board record layout");
static_assert(offsetof(mbz_board_info_ex_t, word3_low) == 42, "extended board record layout");
static_assert(offsetof(mbz_board_info_ex_t, answer24_39) == 52, "extended board record layout");
static_assert(offsetof(mbz_board_info_ex_t, answer72_79) == 100, "extended board record layout");
static_assert(sizeof(mbz_drv_info_t) == 148, "driver information layout");
static_assert(offsetof(mbz_drv_info_t, driver_version) == 8, "driver information layout");
static_assert(offsetof(mbz_drv_info_t, drv_info0_15) == 32, "driver information layout");
static_assert(offsetof(mbz_drv_info_t, port_fc_id) == 80, "driver information layout");
static_assert(offsetof(mbz_drv_info_t, host_name) == 100, "driver information layout");
static_assert(offsetof(mbz_drv_info_t, sli_mode) == 136, "driver information layout");
static_assert(sizeof(adapter_mailbox_t) == 256, "mailbox layout");
static_assert(sizeof(mbz_mbox_ext_t) == 2060, "mailbox extension layout");
static_assert(sizeof(mbz_loopback_test_t) == 16, "loopback record layout");
#else
_Static_assert(sizeof(mbz_cmd_block_t) == MBZ_CMD_BLOCK_SIZE, "command block layout");
_Static_assert(sizeof(mbz_board_info_t) == 100, "board record layout");
_Static_assert(sizeof(adapter_mailbox_t) == 256, "mailbox layout");
#endif

#endif
