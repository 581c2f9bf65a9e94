// The adapter's flash and RAM load lists, program descriptions, the
// wake-up parameters of configuration region 4 and configuration images.
#include "adapter_internal.h"

#include <mbz/mbz.h>

#include <cstdio>
#include <cstring>

using namespace quorex;

namespace {

// Walks the adapter's linked program lists in flash and RAM through memory dumps, labels the
// entries with descriptions, and maintains the wake-up words in configuration region 4. Both list
// readers share one cursor step, and image deletion and the boot BIOS report work on the finished
// flash list. A change to one wake-up slot reads the whole block, alters a pair of words and
// writes everything back, so the other slots keep their values.
constexpr uint32_t kWakeupRegion = 4;
constexpr uint32_t kWakeupBytes = QX_WAKEUP_WORDS * 4;

bool unusedId(uint32_t id) {
    return id == 0 || id == 0xFFFFFFFFu;
}

// Host-memory byte 0 of the id word: the program type of the wake-up slots.
uint32_t idByte0(uint32_t id) {
    uint8_t b[4];
    std::memcpy(b, &id, 4);
    return b[0];
}

// Returns 0 with an entry filled, 1 for an empty list, 2 once the cursor is back at the head, or
// the code of a failed dump. A cursor of 0 starts the walk. Nonzero kind selects the flash layout,
// 0 the RAM layout.
int nextEntry(int board, quorex_load_entry_t *entry, uint32_t *cursor, uint32_t head, int kind) {
    if (!entry || !cursor)
        return refuseCommand(MailboxCommand::Dump);
    if (*cursor == head)
        return 2;
    if (*cursor == 0) {
        uint32_t first = 0;
        // The head word links to the first entry. In an empty list it points back to the head, so
        // a further call returns 2.
        int rc = DumpMemory(board, &first, head, 1);
        if (rc != 0)
            return rc;
        *cursor = first;
        if (first == head)
            return 1;
    }
    uint32_t w[9] = {};
    int rc = DumpMemory(board, w, *cursor, kind ? 6 : 9);
    if (rc != 0)
        return rc;
    std::memset(entry, 0, sizeof *entry);
    if (kind) {
        std::memcpy(entry, w, 6 * 4);
    } else {
        const uint32_t picked[6] = {w[0], w[1], w[2], w[3], w[7], w[8]};
        std::memcpy(entry, picked, sizeof picked);
    }
    // The cursor moves on only after the description is read, so a failure here leaves it on this
    // entry for another try.
    rc = GetProgramDescription(board, kind, entry);
    if (rc != 0)
        return rc;
    *cursor = entry->next;
    return 0;
}

// Returns 0 both at the end of the list and when the record is full. An empty list passes on
// nextEntry's 1, with count 0.
int readList(int board, quorex_load_list_t *list, uint32_t head, int kind) {
    if (!list)
        return refuseCommand(MailboxCommand::Dump);
    list->count = 0;
    uint32_t cursor = 0;
    // A list longer than the record (or one that loops) stops when it is full.
    while (list->count < QX_LOAD_LIST_MAX) {
        int rc = nextEntry(board, &list->entry[list->count], &cursor, head, kind);
        if (rc == 2)
            return 0;
        if (rc != 0)
            return rc;
        list->count++;
    }
    return 0;
}

int writeWakeup(int board, const uint32_t words[QX_WAKEUP_WORDS]) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::UpdateConfig);
    if (!words)
        return refuse(m);
    // The low half of data[1] takes the region and the high half the byte count; the words
    // themselves start at data[4].
    m.data[0] = 2;
    m.data[1] = kWakeupRegion | kWakeupBytes << 16;
    m.data[3] = kWakeupBytes;
    std::memcpy(&m.data[4], words, kWakeupBytes);
    return issue(board, m, 32, 16);
}

} // namespace

int GetNextFlashEntry(int board, quorex_load_entry_t *entry, uint32_t *cursor) {
    return nextEntry(board, entry, cursor, QX_FLASH_LIST_HEAD, 1);
}

int GetNextRamEntry(int board, quorex_load_entry_t *entry, uint32_t *cursor) {
    return nextEntry(board, entry, cursor, QX_RAM_LIST_HEAD, 0);
}

int ReadFlashLoadList(int board, quorex_load_list_t *list) {
    return readList(board, list, QX_FLASH_LIST_HEAD, 1);
}

int ReadRamLoadList(int board, quorex_load_list_t *list) {
    return readList(board, list, QX_RAM_LIST_HEAD, 0);
}

int GetProgramDescription(int board, int kind, quorex_load_entry_t *entry) {
    if (!entry)
        return refuseCommand(MailboxCommand::Dump);
    char *text = entry->description;
    uint32_t id = entry->program_id;
    uint32_t type = id >> 24;
    if (unusedId(id)) {
        snprintf(text, sizeof entry->description, "%s", "<Available>");
        return 0;
    }
    if (type > 7) {
        snprintf(text, sizeof entry->description, "%s", "<Unknown>");
        return 0;
    }
    uint32_t base = entry->image_address + (kind ? 48 : 0);
    uint32_t word = 0;
    int rc = DumpMemory(board, &word, base + (type == 0 ? 4 : 8), 1);
    if (rc != 0)
        return rc;
    uint32_t pointer = word & ~3u;
    // A flash pointer is relative to the link word at offset 28, so the difference is applied to
    // base. With image_address 0x1000, base is 0x1030; pointer 0x20010 and link 0x20000 then give
    // 0x1040.
    if (kind) {
        uint32_t link = 0;
        rc = DumpMemory(board, &link, entry->image_address + 28, 1);
        if (rc != 0)
            return rc;
        pointer = pointer - link + base;
    }
    uint8_t raw[24];
    rc = DumpMemory(board, raw, pointer, 6);
    if (rc != 0)
        return rc;
    // When swapped, i ^ 3 reverses each 4-byte group, reading raw[3], [2], [1], [0], then [7] and
    // so on. Type 3 takes the opposite choice from the other types.
    bool swapped = (gHostEndian == 0 && type != 3) || (gHostEndian == 1 && type == 3);
    for (unsigned i = 0; i < sizeof raw; i++) {
        char c = static_cast<char>(raw[swapped ? (i ^ 3) : i]);
        if (c == '\0' || c == '\n') {
            text[i] = '\0';
            return 0;
        }
        text[i] = c;
    }
    text[0] = '\0'; // 24 characters without an end: no description
    return 0;
}

int GetProgramTypeString(const uint8_t id[4], char *text) {
    if (!id || !text)
        return HBA_STATUS_ERROR_ARG;
    uint32_t word;
    std::memcpy(&word, id, 4);
    const char *s;
    if (unusedId(word)) {
        s = "Unused Space";
    } else {
        static const char *const kTypes[] = {
            "Test Program",       "Utility Program",    "Functional Firmware",
            "Boot Bios Firmware", "Configuration Data", "Sequencer Code",
            "SLI-1 Overlay",      "SLI-2 Overlay",      "Gasket",
            "Hardware Image"};
        s = id[0] < 10 ? kTypes[id[0]] : "Unknown Program Type";
        if (id[0] == 3 && (id[1] & 0x0F) == 2)
            s = "Fcode Firmware";
        else if (id[0] == 3 && (id[1] & 0x0F) == 3)
            s = "Universal Firmware";
    }
    strcpy(text, s);
    return 0;
}

int GetVersionString(const uint8_t id[4], char *text) {
    if (!id || !text)
        return HBA_STATUS_ERROR_ARG;
    // Bytes 2 and 3 are packed: 0x23 and 0x59 print as 3.21b5. Kind 3 with a zero high half has no
    // suffix, so 0x0D in byte 3 gives 3.21. The longest result, such as 15.153x15, needs 10 bytes.
    int n = sprintf(text, "%d.%d%d", id[2] & 0x0F, id[2] >> 4, id[3] & 0x03);
    int kind = (id[3] >> 2) & 0x03, high = id[3] >> 4;
    static const char kSuffix[] = {'n', 'a', 'b', 'x'};
    if (kind != 3 || high != 0)
        sprintf(text + n, "%c%d", kSuffix[kind], high);
    return 0;
}

// Works from a list read beforehand, so removals do not disturb the walk. A failed deletion does
// not stop the others; the first failure code is returned.
int DeleteImageType(int board, uint32_t type) {
    quorex_load_list_t list;
    int rc = ReadFlashLoadList(board, &list);
    if (rc != 0)
        return rc;
    int first_failure = 0;
    for (uint32_t i = 0; i < list.count; i++) {
        const quorex_load_entry_t &e = list.entry[i];
        if (unusedId(e.program_id) || idByte0(e.program_id) != type)
            continue;
        const uint32_t pair[2] = {e.program_id, e.program_word};
        rc = DeleteLoadEntry(board, pair);
        if (rc != 0 && first_failure == 0)
            first_failure = rc;
    }
    return first_failure;
}

// Returns 2 when no type 3 image is listed. Otherwise the last one decides: an enabled image
// followed by a disabled one gives 0, with both counts at 1.
int IsBootBiosEnabled(int board, quorex_boot_report_t *report) {
    if (!report) // reported as a list that cannot be read
        return 2;
    quorex_load_list_t list;
    if (ReadFlashLoadList(board, &list) != 0)
        return 2;
    report->enabled = report->disabled = 0;
    int result = 2;
    uint32_t n = 0;
    for (uint32_t i = 0; i < list.count; i++) {
        const quorex_load_entry_t &e = list.entry[i];
        if (unusedId(e.program_id) || (e.program_id >> 24) != 3)
            continue;
        const uint32_t pair[2] = {e.program_id, e.program_word};
        bool enabled = IsWakeupImage(board, pair) != 0;
        quorex_boot_image_t &img = report->image[n++];
        std::memset(&img, 0, sizeof img);
        img.program_id = e.program_id;
        img.program_word = e.program_word;
        img.enabled = enabled ? 1 : 0;
        (enabled ? report->enabled : report->disabled)++;
        result = enabled ? 1 : 0;
    }
    return result;
}

int ReadWakeupParms(int board, uint32_t words[QX_WAKEUP_WORDS]) {
    if (!words)
        return refuseCommand(MailboxCommand::Dump);
    uint32_t buffer[QX_WAKEUP_WORDS] = {};
    uint32_t length = 0;
    int rc = DumpConfigurationData(board, buffer, kWakeupRegion, QX_WAKEUP_WORDS, 0, &length);
    if (rc == 0)
        std::memcpy(words, buffer, sizeof buffer);
    return rc;
}

int UpdateWakeupParms(int board, const uint32_t id_pair[2]) {
    if (!id_pair)
        return refuseCommand(MailboxCommand::Dump);
    uint32_t words[QX_WAKEUP_WORDS];
    int rc = ReadWakeupParms(board, words);
    if (rc != 0)
        return rc;
    int slot = wakeupSlot(idByte0(id_pair[0]));
    if (slot < 0)
        return QX_E_NO_WAKEUP_SLOT;
    words[slot] = id_pair[0];
    words[slot + 1] = id_pair[1];
    return writeWakeup(board, words);
}

int DisableBootBios(int board) {
    uint32_t words[QX_WAKEUP_WORDS];
    int rc = ReadWakeupParms(board, words);
    if (rc != 0)
        return rc;
    words[3] = words[4] = 0;
    return writeWakeup(board, words);
}

int UpdateAbsWakeupParms(int board, const uint32_t words[QX_WAKEUP_WORDS]) {
    return writeWakeup(board, words);
}

namespace quorex {

// Gives the index of a pair's first word. The pairs occupy words 0-1, 3-4, 5-6 and 7-8; word 2
// belongs to none. Test for -1 before indexing.
int wakeupSlot(uint32_t type) {
    switch (type) {
    case 2:
        return 0;
    case 3:
        return 3;
    case 6:
        return 5;
    case 7:
        return 7;
    default:
        return -1;
    }
}

// Lays the found pairs over the present block; a zero first word keeps the current pair.
int mergeAbsWakeupParms(int board, const uint32_t found[QX_WAKEUP_WORDS]) {
    uint32_t words[QX_WAKEUP_WORDS];
    int rc = ReadWakeupParms(board, words);
    if (rc != 0)
        return rc;
    static const uint32_t kTypes[] = {2, 3, 6, 7};
    for (uint32_t type : kTypes) {
        int slot = wakeupSlot(type);
        if (found[slot] == 0) // no load header of this type
            continue;
        words[slot] = found[slot];
        words[slot + 1] = found[slot + 1];
    }
    return UpdateAbsWakeupParms(board, words);
}

} // namespace quorex

int IsWakeupImage(int board, const uint32_t id_pair[2]) {
    if (!id_pair)
        return refuseCommand(MailboxCommand::Dump);
    uint32_t words[QX_WAKEUP_WORDS];
    int rc = ReadWakeupParms(board, words);
    if (rc != 0)
        return rc;
    int slot = wakeupSlot(idByte0(id_pair[0]));
    // The slot test must come first, since -1 would index outside the block. Only the id word is
    // compared.
    return slot >= 0 && words[slot] == id_pair[0] ? 1 : 0;
}

int LoadConfigImage(int board, const char *path, uint32_t region_type) {
    // The region fixes the image size. Any other region, such as 9, is refused before the file is
    // opened, with a code built from 0xFFF30009.
    uint32_t count;
    if (region_type <= 4)
        count = 60;
    else if (region_type <= 7)
        count = 68;
    else if (region_type == 15)
        count = 12;
    else if (region_type == 16)
        count = 8;
    else
        return QX_CODE(0xFFF30000u + (region_type & 0xFFFF));
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return QX_E_OPEN;
    uint8_t bytes[68];
    // Only the first count bytes are used, so a longer file is accepted. For a short one, feof
    // must be asked before the stream is closed.
    size_t got = fread(bytes, 1, count, f);
    if (got != count) {
        int code = feof(f) ? QX_E_FILE_SHORT : QX_E_FILE_IO;
        fclose(f);
        return QX_E_FILE + code;
    }
    fclose(f);
    // The file is fully read by now, so a bad one never changes the board environment. It is set
    // to 1 afterwards even when the update fails.
    SetBrdEnv(board, 2);
    int rc = UpdateConfig(board, bytes, region_type, count, count);
    SetBrdEnv(board, 1);
    return rc;
}
