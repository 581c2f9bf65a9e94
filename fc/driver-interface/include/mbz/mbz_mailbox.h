/* Adapter mailbox commands through the driver, the retrying wrappers and
 * the commands of the Vorla converged chip. Every refusal shows in the
 * mailbox's status half-word as well as in the result. */
#ifndef MBZ_MAILBOX_H
#define MBZ_MAILBOX_H

#include "mbz_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Limits of one mailbox request: SLI mode exactly 4 allows 512 input words
 * and 2048 output bytes, any other mode 32 words and 128 bytes. The mailbox
 * area must hold the larger of in_words x 4 and out_bytes bytes.
 * 0 status 0; 1 refused, failed or non-zero status; 3 driver refused (EPERM). */
MBZ_API int IssueMbox(int board, adapter_mailbox_t *mailbox, uint32_t in_words, uint32_t out_bytes,
                      uint32_t sli_mode);

/* With an extension packet: in_words x 4 bytes of data go out, out_words x 4
 * come back into data; at most 512 words each way. Results as IssueMbox. */
MBZ_API int IssueMboxEx(int board, adapter_mailbox_t *mailbox, void *data, uint8_t flag,
                        uint32_t in_words, uint32_t out_words);

/* Retry on status 253 only; 0, or 2. */
MBZ_API int MBZ_IssueMboxWithRetryEx(int board, adapter_mailbox_t *mailbox, void *data,
                                     uint8_t flag, uint32_t in_words, uint32_t out_words,
                                     uint32_t tries, uint32_t delay_ms);
/* 256-byte mailbox: in_words at most 64, out_bytes at most 256; 0, 2 or 3. */
MBZ_API int MBZ_IssueMboxWithRetry(int board, adapter_mailbox_t *mailbox, uint32_t in_words,
                                   uint32_t out_bytes, uint32_t tries, uint32_t delay_ms);
/* SLI mode 4 and more, 64 input words; 0, 1 mode unreadable, 4, 2. */
MBZ_API int MBZ_IssueMboxWithRetryV2(int board, adapter_mailbox_t *mailbox, uint32_t in_words,
                                     uint32_t tries, uint32_t delay_ms);

/* Vorla chip: command and response are word arrays; response word 0 carries
 * 4, 16 or 1 on failure. */
MBZ_API int IssueVorla(int board, void *command, uint32_t command_length, void *response,
                       uint32_t *response_length);
MBZ_API int VorlaMBXvar(int board, void *command, void *response);
MBZ_API int MBZ_SendVorlaCommand(int board, void *command, uint32_t command_length, void *response,
                                 uint32_t *response_length);

#ifdef __cplusplus
}
#endif

#endif
