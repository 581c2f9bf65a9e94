/* SAN-diagnostics events (event type 8): category and subcategory codes,
 * payload sizes, the decoding of an event into a category-specific detail
 * record with the callback, the registration list and two driver commands.
 * The library's own registration entry point is not supported: the list
 * holds what a caller of the building blocks put there (entries and their
 * buffers allocated with malloc; the removal frees them). */
#ifndef MBZ_SANDIAG_H
#define MBZ_SANDIAG_H

#include "mbz_types.h"

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Caller's category codes and the driver's. */
#define MBZ_SD_ELS 1      /* driver 128, "FC_REG_ELS_EVENT" */
#define MBZ_SD_FABRIC 2   /* driver 256, "FC_REG_FABRIC_EVENT" */
#define MBZ_SD_SCSI 4     /* driver 512, "FC_REG_SCSI_EVENT" */
#define MBZ_SD_BOARD 8    /* driver 1024, "FC_REG_BOARD_EVENT" */
#define MBZ_SD_ADAPTER 16 /* driver 2048, "FC_REG_ADAPTER_EVENT" */

#define MBZ_SD_NOT_SUPPORTED 16

/* A port name passed by value. */
typedef struct mbz_wwn {
    uint8_t wwn[8];
} mbz_wwn_t;

/* Information record passed to the callback: the header names a second
 * record (or none), which names the detail record: a leading 0, then
 * payload words. total_size counts the header as 12 bytes and the second
 * record as 8. */
typedef struct mbz_sd_detail {
    uint32_t zero;
    uint32_t words[7];
} mbz_sd_detail_t;

typedef struct mbz_sd_info2 {
    uint32_t zero;
    mbz_sd_detail_t *detail;
} mbz_sd_info2_t;

typedef struct mbz_sd_info {
    uint32_t zero;
    uint32_t total_size;
    mbz_sd_info2_t *second; /* null for events without detail */
} mbz_sd_info_t;

typedef void (*mbz_sd_callback_t)(uint32_t board, mbz_wwn_t port, uint32_t category,
                                  uint32_t subcategory, void *user, mbz_sd_info_t *info);

/* One SAN-diagnostics registration (doubly linked list). */
typedef struct mbz_sd_event {
    struct mbz_sd_event *next, *prev;
    uint32_t handle;
    int board;
    uint8_t port[8];
    void *user;
    mbz_sd_callback_t callback;
    uint32_t category, subcategory; /* caller's codes */
    uint32_t driver_category, driver_subcategory;
    uint32_t occurrences;
    pthread_t thread;     /* 0 when none serves it */
    uint32_t data_length; /* bytes in data */
    void *aux;            /* owned */
    uint8_t *data;        /* owned: two u32 words, then the payload */
} mbz_sd_event_t;

/* Head of the registration list; callers serialise its use. */
MBZ_API extern mbz_sd_event_t *mbz_events_list_head;

/* Not supported: 16, nothing done. */
MBZ_API int MBZ_SD_Set_Bucket(int board, ...);
MBZ_API int MBZ_SD_Get_Bucket(int board, ...);
MBZ_API int MBZ_SD_Start_Data_Collection(int board, ...);
MBZ_API int MBZ_SD_Stop_Data_Collection(int board, ...);
MBZ_API int MBZ_SD_Reset_Data_Collection(int board, ...);
MBZ_API int MBZ_SD_Get_Data(int board, ...);
MBZ_API int MBZ_SD_Destroy_Bucket(int board, ...);
MBZ_API int MBZ_SD_RegisterForEvent(int board, ...);
MBZ_API int MBZ_SD_Get_Granularity(int board, ...);

/* 0 with both outs set; 6 category unknown; 7 subcategory not valid for it. */
MBZ_API int mbz_sd_validate_category(uint32_t category, uint32_t subcategory,
                                     uint32_t *driver_category, uint32_t *driver_subcategory);
MBZ_API uint32_t sd_get_event_size(uint32_t category, uint32_t subcategory);
MBZ_API int get_sd_error_code(int err);

MBZ_API void InvokeSDCallback(mbz_sd_event_t *registration);
MBZ_API int mbz_sd_decode_category(mbz_sd_event_t *r, uint32_t word0, uint32_t word1,
                                   const uint32_t *payload, uint32_t length);
MBZ_API int mbz_sd_decode_els(mbz_sd_event_t *r, uint32_t word0, uint32_t word1,
                              const uint32_t *payload, uint32_t length);
MBZ_API int mbz_sd_decode_fabric(mbz_sd_event_t *r, uint32_t word0, uint32_t word1,
                                 const uint32_t *payload, uint32_t length);
MBZ_API int mbz_sd_decode_scsi(mbz_sd_event_t *r, uint32_t word0, uint32_t word1,
                               const uint32_t *payload, uint32_t length);
MBZ_API int mbz_sd_decode_board(mbz_sd_event_t *r, uint32_t word0, uint32_t word1,
                                const uint32_t *payload, uint32_t length);
MBZ_API int mbz_sd_decode_adapter(mbz_sd_event_t *r, uint32_t word0, uint32_t word1,
                                  const uint32_t *payload, uint32_t length);
/* The callback builders read the payload of their category's size. */
MBZ_API int mbz_sd_find_event(mbz_sd_event_t *r, const uint32_t *payload);
MBZ_API int mbz_sd_which_event_category(mbz_sd_event_t *r, const uint32_t *payload);
MBZ_API int mbz_sd_els_callback(mbz_sd_event_t *r, const uint32_t *payload);
MBZ_API int mbz_sd_fabric_callback(mbz_sd_event_t *r, const uint32_t *payload);
MBZ_API int mbz_sd_scsi_callback(mbz_sd_event_t *r, const uint32_t *payload);
MBZ_API int mbz_sd_board_callback(mbz_sd_event_t *r, const uint32_t *payload);
MBZ_API int mbz_sd_adapter_callback(mbz_sd_event_t *r, const uint32_t *payload);

MBZ_API int mbz_sd_show_events(void);
/* 0 removed; 18 no boards; 14 empty list or no such handle; 3 bad board or
 * port 0 unreadable; 4 board or port name mismatch; -1 the serving thread
 * could not be stopped. */
MBZ_API int MBZ_SD_unRegisterForEvent(int board, mbz_wwn_t port, uint32_t handle);

MBZ_API int sd_event_inject(int board, uint32_t value, mbz_wwn_t name, uint32_t value2);
MBZ_API int sd_test_set(int board, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
