/* libquorexhbaapi: low-level adapter functions for management and firmware
 * tools: adapter mailbox commands, adapter control, flash load lists,
 * wake-up parameters, configuration images and firmware image download.
 *
 * Boards are named by their cache index. Results: 0 on success, a small
 * positive value where noted, or one of the negative QX_E_ codes below
 * (upper 16 bits: the failing step, lower 16 bits: detail). */
#ifndef QUOREX_ADAPTER_H
#define QUOREX_ADAPTER_H

#include <stdint.h>
#include <stdio.h>

#include <mbz/mbz_types.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef QX_EXPORT
#define QX_EXPORT __attribute__((visibility("default")))
#endif

#define QX_CODE(v) ((int)(uint32_t)(v))
#define QX_E_MAILBOX QX_CODE(0xFFFF0000u) /* gErrorData holds command and status */
#define QX_E_READ_REG QX_CODE(0xFFFE0000u)
#define QX_E_WRITE_REG QX_CODE(0xFFFD0000u)
#define QX_E_READ_MEM QX_CODE(0xFFFC0000u)
#define QX_E_WRITE_MEM QX_CODE(0xFFFB0000u)
#define QX_E_OPEN QX_CODE(0xFFFA0000u)
#define QX_E_FILE QX_CODE(0xFFF90000u) /* + detail below */
#define QX_E_FILE_WORD 0               /* a word cannot be read while checksumming */
#define QX_E_FILE_IO 1                 /* read or seek error */
#define QX_E_FILE_SHORT 2              /* the file ends before its stated length */
#define QX_E_FILE_LONG 3               /* the file is longer than its stated length */
#define QX_E_FILE_BASE 4               /* absolute image base other than 0 and 0x20000 */
#define QX_E_FILE_NOMEM 5              /* no memory for the image buffer */
#define QX_E_FILE_SPAN 6 /* absolute image larger than the flash area it is loaded into */
#define QX_E_CHECKSUM QX_CODE(0xFFF80000u)
#define QX_E_IMAGE QX_CODE(0xFFF70000u) /* + 0 type, 1 family/id, 2 revision */
#define QX_E_FLASH_FULL QX_CODE(0xFFF60000u)
#define QX_E_POST QX_CODE(0xFFF40000u)        /* + self-test error code */
#define QX_E_REGION_TYPE QX_CODE(0xFFF30000u) /* + region type */
#define QX_E_FAMILY QX_CODE(0xFFF20000u)
#define QX_E_NO_WAKEUP_SLOT QX_CODE(0xFFF10000u)

/* Mailbox status of a flash erase that found no room. */
#define QX_FLASH_FULL_STATUS 241

/* Selector of the adapter's universal address in mailbox command 152. */
#define QX_ULA_ACCESS_WORD 0x00000401u

/* Last failed mailbox command: its code and the completion status left in
 * the mailbox (252-254 when libmbz refused or the driver was busy). */
typedef struct quorex_error_data {
    uint16_t command;
    uint16_t status;
} quorex_error_data_t;

QX_EXPORT extern quorex_error_data_t gErrorData;

/* --- mailbox commands --- */
QX_EXPORT int ReadNvparms(int board, uint32_t *word);
QX_EXPORT int ReadNvramParams(int board, adapter_mailbox_t *mailbox);
QX_EXPORT int InitLink(int board);
QX_EXPORT int DownLink(int board);
QX_EXPORT int ConfigLink(int board);
QX_EXPORT int PartSlim(int board, uint32_t words[9]);
QX_EXPORT int ConfigRing(int board);
QX_EXPORT int ResetRing(int board);
QX_EXPORT int ReadConfig(int board, uint32_t words[11]);
QX_EXPORT int ReadRconfig(int board, uint32_t words[12]);
QX_EXPORT int ReadStatus(int board, uint32_t words[12], int clear);
QX_EXPORT int ReadXri(int board, uint32_t words[8]);
QX_EXPORT int ReadRev(int board, adapter_mailbox_t *mailbox);
QX_EXPORT int ReadLinkStatus(int board, uint32_t words[10]);
/* n words (at most 26, what one answer holds) from adapter memory. */
QX_EXPORT int DumpMemory(int board, void *out, uint32_t address, uint32_t n);
/* At most count x 4 and at most 100 bytes reach out; *length gets their count. */
QX_EXPORT int DumpConfigurationData(int board, void *out, uint32_t region, uint32_t count,
                                    uint32_t offset, uint32_t *length);
QX_EXPORT int Restart(int board, int a, int b);
/* n data bytes, at most 108 (what one request carries). */
QX_EXPORT int UpdateConfig(int board, const void *data, uint32_t region, uint32_t n,
                           uint32_t value);
QX_EXPORT int InitializeRegion(int board, uint32_t region, uint32_t value);
QX_EXPORT int CleanupRegionConfig(int board);
/* id_pair: a load entry's program id word and the word after it. */
QX_EXPORT int DeleteLoadEntry(int board, const uint32_t id_pair[2]);
QX_EXPORT int ReadUla(int board, uint8_t out[8]);
QX_EXPORT int WriteUla(int board, const uint8_t bytes[8]);

/* --- memory and identification --- */
QX_EXPORT int ReadJedecID(int board);
QX_EXPORT int AdapterFamily(int board);
QX_EXPORT int GetMaxSramSize(int board, uint32_t *first, uint32_t *second);
QX_EXPORT int ReadFlashIEEEAddress(int board, uint8_t out[8]);

/* --- adapter control --- */
QX_EXPORT int InitializeDuskray(int board);
QX_EXPORT int SetPolledMode(int board);
QX_EXPORT int GetAdapterState(int board);
QX_EXPORT int CheckPostStatus(int board);
QX_EXPORT int AutomaticRestart(int board, int a, int b);

/* --- flash and RAM load lists --- */
#define QX_FLASH_LIST_HEAD 0x79Cu
#define QX_RAM_LIST_HEAD 0x794u
/* Entries a load list record holds; a longer (or looping) list stops there. */
#define QX_LOAD_LIST_MAX 32

typedef struct quorex_load_entry {
    uint32_t next; /* address of the next entry */
    uint32_t word1;
    uint32_t image_address;
    uint32_t word3;
    uint32_t program_id;
    uint32_t program_word; /* the word after the program id */
    char description[24];
} quorex_load_entry_t;

typedef struct quorex_load_list {
    uint32_t caller_words[2]; /* left as they are */
    uint32_t count;
    quorex_load_entry_t entry[QX_LOAD_LIST_MAX];
} quorex_load_list_t;

typedef struct quorex_boot_image {
    uint32_t program_id;
    uint32_t program_word;
    uint8_t enabled;
    uint8_t reserved[3];
} quorex_boot_image_t;

typedef struct quorex_boot_report {
    uint32_t enabled;
    uint32_t disabled;
    quorex_boot_image_t image[QX_LOAD_LIST_MAX];
} quorex_boot_report_t;

QX_EXPORT int GetNextFlashEntry(int board, quorex_load_entry_t *entry, uint32_t *cursor);
QX_EXPORT int ReadFlashLoadList(int board, quorex_load_list_t *list);
QX_EXPORT int GetNextRamEntry(int board, quorex_load_entry_t *entry, uint32_t *cursor);
QX_EXPORT int ReadRamLoadList(int board, quorex_load_list_t *list);
/* kind 1: flash entry, 0: RAM entry */
QX_EXPORT int GetProgramDescription(int board, int kind, quorex_load_entry_t *entry);
/* id: the program id word's four bytes as stored; text: at least 24 bytes */
QX_EXPORT int GetProgramTypeString(const uint8_t id[4], char *text);
QX_EXPORT int GetVersionString(const uint8_t id[4], char *text);
QX_EXPORT int DeleteImageType(int board, uint32_t type);
QX_EXPORT int IsBootBiosEnabled(int board, quorex_boot_report_t *report);

/* --- wake-up parameters (configuration region 4, 15 words) --- */
#define QX_WAKEUP_WORDS 15
QX_EXPORT int ReadWakeupParms(int board, uint32_t words[QX_WAKEUP_WORDS]);
QX_EXPORT int UpdateWakeupParms(int board, const uint32_t id_pair[2]);
QX_EXPORT int DisableBootBios(int board);
QX_EXPORT int UpdateAbsWakeupParms(int board, const uint32_t words[QX_WAKEUP_WORDS]);
QX_EXPORT int IsWakeupImage(int board, const uint32_t id_pair[2]);
/* header: 32 words out; words: 15 words out. 1 found, 0 none, or a code. */
QX_EXPORT int BuildWakeupParms(int board, FILE *file, uint32_t header[32],
                               uint32_t words[QX_WAKEUP_WORDS]);
QX_EXPORT int LoadConfigImage(int board, const char *path, uint32_t region_type);

/* --- firmware image download --- */
typedef void (*quorex_message_cb)(const char *text);
typedef void (*quorex_progress_cb)(int percent);

/* 0: words read from image files are byte-reversed into host order. */
QX_EXPORT extern int gHostEndian;
/* The image in host-order words while a download runs. */
QX_EXPORT extern uint32_t *filebuf;

QX_EXPORT int UpdateDuskrayFirmware(int board, const char *path);
QX_EXPORT int UpdateDuskrayFirmwareWithFeedback(int board, const char *path,
                                                quorex_message_cb message,
                                                quorex_progress_cb progress);
QX_EXPORT int StartRelativeDownload(int board, int erase, int unused, FILE *file);
QX_EXPORT int StartRelativeDownloadWithFeedback(int board, int erase, int unused, FILE *file,
                                                quorex_message_cb message,
                                                quorex_progress_cb progress);
QX_EXPORT int StartAbsDownload(int board, FILE *file, int checksum_type);
QX_EXPORT int StartAbsDownloadWithFeedback(int board, FILE *file, int checksum_type,
                                           quorex_message_cb message, quorex_progress_cb progress);
QX_EXPORT int GetImageType(FILE *file);
QX_EXPORT int GetFileChecksumType(const char *path);
QX_EXPORT int GetAbsImageType(FILE *file);
QX_EXPORT uint32_t ValidateChecksum(const uint32_t *first, const uint32_t *last);
QX_EXPORT int ValidateFileChecksum(FILE *file, uint32_t n, int release);
QX_EXPORT void SwapBytes(const void *source, void *destination, uint32_t n);

#ifdef __cplusplus
}
#endif

#endif
