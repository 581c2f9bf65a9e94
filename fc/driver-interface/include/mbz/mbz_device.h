/* Device, command block and boards: the one channel to the adapter driver's
 * management device /dev/nrvqmbz, the board probe and the version queries.
 *
 * Board arguments everywhere are library board indices 0 to count - 1 (dense,
 * in driver board order); the library maps them to the driver's numbers.
 * An index outside 0-31 or without a board is refused without a request. */
#ifndef MBZ_DEVICE_H
#define MBZ_DEVICE_H

#include "mbz_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Creates and opens the device node, checks the driver revision and probes
 * driver boards 0-31. Writes one record per board found into boards, at
 * most capacity records; boards beyond the capacity are neither recorded
 * nor mapped, so the result never exceeds capacity. Returns the number of
 * boards found, 0 when the device is unavailable (the previous probe's
 * state, descriptor included, is then kept). */
MBZ_API int InitDiagEnv(mbz_board_info_t *boards, uint32_t capacity);

/* As InitDiagEnv with extended records; a record is written only for a
 * board whose driver board number is below max_board (the board is still
 * counted and mapped). boards must hold max_board records (at most 32). */
MBZ_API int MBZ_InitDiagEnv(mbz_board_info_ex_t *boards, uint32_t max_board);

/* Close the device descriptor (only one the library opened); 0. */
MBZ_API int FreeDiagEnv(void);
MBZ_API int MBZ_FreeDiagEnv(void);

/* Issues one command block: maps the board index, sets control to 1 and
 * makes the request. 0 when the request succeeded, else 22 with errno set
 * (ENODEV for a board index without a board). */
MBZ_API int runcmd(mbz_cmd_block_t *block);

/* Driver interface revision the library requires: 4.0. */
MBZ_API int GetMbzRev(int *major, int *minor);

/* Writes "1.0.4" (at most 19 bytes with the NUL); the formatted length. */
MBZ_API int MBZ_GetLibVer(char *buffer);

/* Board environment 0-4; the driver's answer, which also becomes the board's
 * state; 0 for an environment above 4 or a failed request. */
MBZ_API int SetBrdEnv(int board, uint32_t environment);

/* SetBrdEnv on each board in index order, stopping after the first 0. */
MBZ_API int SetDiagEnv(uint32_t environment);

/* 22 when the device-id query fails; 2 on an SLI-4 board; else SetBrdEnv
 * with environment 2 replaced by 4 (an answer of 4 returned as 2). */
MBZ_API int MBZ_SetDumpEnv(int board, uint32_t environment);

/* Driver information from three requests; 0, or 2 when any fails. */
MBZ_API int MBZ_GetDrvInfo(int board, mbz_drv_info_t *info);

/* The board's SLI mode (stored on 0); MBZ_GetDrvInfo's result. */
MBZ_API int get_sli_mode(int board, uint32_t *mode);

#ifdef __cplusplus
}
#endif

#endif
