// Firmware image download: relative images (48-byte maker header, placed by
// the adapter) and absolute ARM Image Format images (loaded at a fixed flash
// address). An image file comes from outside: every length and offset is
// checked against the file itself, and the checksums and the adapter family
// are checked before anything is written to the adapter.
#include "adapter_internal.h"

#include <mbz/mbz.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/types.h>

// Loads firmware images into adapter flash. Both paths read the header, check the file length,
// image id and checksum while gathering the image in filebuf, and only then reset the board,
// erase, copy the image piece by piece through shared memory and update the wake-up parameters.
// updateFirmware picks the path from the first word of the file and retries a relative image once
// after a flash-full erase. The entry points with feedback differ from the plain ones in their
// callbacks and in a few id checks.
int gHostEndian = 0;
// Owned by the download in progress: ValidateFileChecksum allocates it, completeTail may enlarge
// it, and abandon or releaseFilebuf frees it. There is one for the whole process, so two downloads
// must not overlap.
uint32_t *filebuf = nullptr;

using namespace quorex;

namespace {

constexpr uint32_t kAbsMagic = 0xE1A00000u;
constexpr uint32_t kRelHeaderBytes = 48;
constexpr uint32_t kAbsHeaderBytes = 128;
constexpr uint32_t kPiece = 128;
constexpr uint32_t kSharedMemoryPiece = 256; // where a piece waits for the flash command
constexpr uint32_t kSector = 0x10000;
constexpr uint32_t kSecondBase = 0x20000;
constexpr uint64_t kSecondBaseSpan = 0x50000; // the five sectors erased for an image at kSecondBase
constexpr uint64_t kFlashAddresses = 0x100000000ull;
constexpr uint32_t kLoadHeaderLimit = 65536; // load headers followed in one image

int fileCode(int detail) {
    return QX_E_FILE + detail;
}

uint32_t toHost(const uint8_t b[4]) {
    // With gHostEndian 0 the bytes are reversed in memory, so on a little-endian host the file
    // bytes E1 A0 00 00 become 0xE1A00000, the value kAbsMagic is compared with.
    uint32_t w;
    if (gHostEndian == 0) {
        const uint8_t r[4] = {b[3], b[2], b[1], b[0]};
        std::memcpy(&w, r, 4);
    } else {
        std::memcpy(&w, b, 4);
    }
    return w;
}

// n converted words from the current position; 0, or -1 at end of file and
// -2 on a read error.
int readWords(FILE *f, uint32_t *out, size_t n) {
    for (size_t i = 0; i < n; i++) {
        uint8_t b[4];
        // Part of a word at the end of the file counts as end of file. Words already converted
        // stay in out, so callers must drop them on failure.
        if (fread(b, 1, 4, f) != 4)
            return feof(f) ? -1 : -2;
        out[i] = toHost(b);
    }
    return 0;
}

uint32_t rotl(uint32_t v) {
    return v << 1 | v >> 31;
}

void releaseFilebuf() {
    free(filebuf);
    filebuf = nullptr;
}

// The file must hold exactly `expected` bytes; the position is kept.
int lengthCheck(FILE *f, uint64_t expected) {
    off_t pos = ftello(f);
    if (pos < 0)
        return fileCode(QX_E_FILE_IO);
    // Zero is turned away before expected - 1 can wrap round.
    if (expected == 0)
        return fileCode(QX_E_FILE_LONG);
    if (expected - 1 > static_cast<uint64_t>(INT64_MAX) ||
        fseeko(f, static_cast<off_t>(expected - 1), SEEK_SET) != 0)
        return fileCode(QX_E_FILE_IO);
    // The last expected byte must be there and the next must not: for 132, offset 131 has to read
    // and offset 132 has to be the end of the file.
    int c = fgetc(f);
    if (c == EOF)
        return fileCode(feof(f) ? QX_E_FILE_SHORT : QX_E_FILE_IO);
    c = fgetc(f);
    if (c != EOF)
        return fileCode(QX_E_FILE_LONG);
    if (ferror(f))
        return fileCode(QX_E_FILE_IO);
    clearerr(f);
    if (fseeko(f, pos, SEEK_SET) != 0)
        return fileCode(QX_E_FILE_IO);
    return 0;
}

// The copy loops send `bytes` bytes of filebuf, which the checksum filled
// with whole words only: a trailing partial word is added, zero-padded.
int completeTail(FILE *f, uint64_t words, uint64_t bytes) {
    // For 130 bytes the checksum pass stored 32 words, or 128 bytes; a 33rd is added here from the
    // 2 bytes left. When the stored words already cover the image, nothing is done.
    if (bytes <= words * 4)
        return 0;
    uint64_t need = (bytes + 3) / 4;
    void *grown = realloc(filebuf, need * 4);
    // A failed realloc leaves the old block allocated, so it still has to be released. After any
    // failure in this function filebuf is null.
    if (!grown) {
        releaseFilebuf();
        return fileCode(QX_E_FILE_NOMEM);
    }
    filebuf = static_cast<uint32_t *>(grown);
    if (fseeko(f, static_cast<off_t>(words * 4), SEEK_SET) != 0) {
        releaseFilebuf();
        return fileCode(QX_E_FILE_WORD);
    }
    for (uint64_t i = words; i < need; i++) {
        uint8_t b[4] = {0, 0, 0, 0};
        size_t want = static_cast<size_t>(bytes - i * 4 < 4 ? bytes - i * 4 : 4);
        if (fread(b, 1, want, f) != want) {
            releaseFilebuf();
            return fileCode(QX_E_FILE_WORD);
        }
        filebuf[i] = toHost(b);
    }
    return 0;
}

bool oneOf(uint32_t v, std::initializer_list<uint32_t> set) {
    for (uint32_t s : set)
        if (v == s)
            return true;
    return false;
}

bool f800RevisionRefused(uint32_t rev) {
    // Both halves must exceed their limits: 0x83 is refused, while 0x82 and 0x73 pass.
    return (rev & 0x0F) > 2 && (rev >> 4) > 7;
}

// Image id byte accepted for a type on a family (relative images).
int relativeIdCheck(int family, uint32_t type, uint32_t id, uint32_t rev, bool feedback) {
    const int refused = QX_E_IMAGE + 1;
    if (!oneOf(type, {2, 3, 6, 7}))
        return QX_E_IMAGE;
    // Each list holds the ids accepted for one type. The lists exist only for the duration of the
    // call, so pick must use them at once and not keep them. An empty list refuses every id.
    auto pick = [&](std::initializer_list<uint32_t> t2, std::initializer_list<uint32_t> t3,
                    std::initializer_list<uint32_t> t6, std::initializer_list<uint32_t> t7) {
        std::initializer_list<uint32_t> cell = type == 2   ? t2
                                               : type == 3 ? t3
                                               : type == 6 ? t6
                                                           : t7;
        return oneOf(id, cell) ? 0 : refused;
    };
    switch (family) {
    case 0x1AE5:
        return pick({0x01, 0x02, 0x09, 0x80}, {0x01}, {0x01, 0x09}, {0x01, 0x09, 0x0A});
    case 0xF700:
        return pick({0x11, 0x12, 0x90}, {0x11, 0x12, 0x13}, {0x11, 0x12}, {0x11, 0x12, 0x1A});
    case 0xF800:
        // Type 3 is exempt from the revision test. For type 2 the plain and feedback entry points
        // give different codes, both here and for an unlisted id below.
        if (type != 3 && f800RevisionRefused(rev))
            return type == 2 && !feedback ? refused : QX_E_IMAGE + 2;
        if (type == 2)
            return oneOf(id, {0x21, 0x22, 0x23, 0xA0}) ? 0 : (feedback ? refused : QX_E_IMAGE + 2);
        return pick({}, {0x21, 0x22, 0x23}, {0x21, 0x22, 0x23}, {0x21, 0x22, 0x23, 0x2A, 0x2B});
    case 0xF802:
        if (type == 3)
            return 0;
        return pick({0x21, 0x22, 0x23, 0xA0}, {}, {0x21, 0x22, 0x23, 0xA0},
                    {0x21, 0x22, 0x23, 0xA0});
    case 0xF900:
        // 0xD0 is accepted for type 2 only through the plain entry points.
        if (type == 2)
            return oneOf(id, {0x41, 0x42, 0x43, 0xC0}) || (!feedback && id == 0xD0) ? 0 : refused;
        return pick({}, {0x41, 0x42, 0x43}, {0x41, 0x42, 0x43}, {0x41, 0x42, 0x43, 0x4A, 0x4B});
    case 0xF085:
        return pick({0xB0}, {0x31, 0x32, 0x33}, {0x31}, {0x31, 0x39});
    case 0xF095:
        return pick({0xD0}, {0x51, 0x52, 0x53}, {0x51}, {0x51});
    // An unlisted family accepts any id, but the type test at the top has already been applied.
    default:
        return 0;
    }
}

// The type-2 wake-up id of an absolute image loaded at 0x20000.
int absoluteIdCheck(int family, uint32_t id, uint32_t rev) {
    const int refused = QX_E_IMAGE + 1;
    switch (family) {
    case 0x1AE5:
        return oneOf(id, {0x01, 0x02, 0x09, 0x80}) ? 0 : refused;
    case 0xF700:
        return oneOf(id, {0x11, 0x12, 0x90}) ? 0 : refused;
    case 0xF800:
        if (f800RevisionRefused(rev))
            return QX_E_IMAGE + 2;
        return oneOf(id, {0x21, 0x22, 0x23, 0xA0}) ? 0 : refused;
    case 0xF802:
        return oneOf(id, {0x21, 0x22, 0x23, 0xA0}) ? 0 : refused;
    case 0xF900:
        return oneOf(id, {0x41, 0x42, 0x43, 0xC0}) ? 0 : refused;
    case 0xF085:
        return oneOf(id, {0xB0}) ? 0 : refused;
    case 0xF095:
        return oneOf(id, {0xC0}) ? 0 : refused;
    default:
        return 0; // 0xF300 and unrecognised adapters
    }
}

// Carries the optional callbacks of one download. Either may be null, and the matching reports are
// then skipped.
struct Feedback {
    quorex_message_cb message = nullptr;
    quorex_progress_cb progress = nullptr;
    bool variant = false; // the feedback entry points (their id tables differ slightly)
    int last = -1;

    void say(const char *text) const {
        if (message)
            message(text);
    }
    void percent(int p) {
        // Repeated values are dropped, so a long copy calls back only when the percentage changes.
        // start() resets last so that each phase reports 0 again.
        if (progress && p != last) {
            last = p;
            progress(p);
        }
    }
    void start() {
        last = -1;
        percent(0);
    }
    void end() { percent(100); }
};

// One flash mailbox command; 0, or the mailbox failure (recorded unless
// it is a flash-full erase the caller handles itself).
int flashCommand(int board, MailboxCommand command, uint8_t flags, uint32_t w3, uint32_t w4,
                 uint32_t w5, uint32_t words, uint32_t bytes, uint16_t *status) {
    adapter_mailbox_t m;
    startMailbox(m, command);
    // w3 to w5 are mailbox words 3 to 5, which live in data[2] to data[4]; word 2 stays zero.
    m.data[0] = flags;
    m.data[2] = w3;
    m.data[3] = w4;
    m.data[4] = w5;
    int rc = IssueMbox(board, &m, words, bytes, 3);
    // Nothing is stored in gErrorData here. The status goes out through the pointer, and the
    // caller decides whether to pass it to recordFlashFailure.
    if (status)
        *status = m.status;
    if (rc == 0)
        return 0;
    return QX_E_MAILBOX;
}

// Ends a download after the adapter was set up: buffer released, board back
// in environment 1.
int abandon(int board, int rc) {
    // Also the normal end of a successful download, with rc 0. rc passes through unchanged, so
    // callers can return this call directly.
    releaseFilebuf();
    SetBrdEnv(board, 1);
    return rc;
}

int recordFlashFailure(MailboxCommand command, uint16_t status) {
    gErrorData.command = fc::code(command);
    gErrorData.status = status;
    return QX_E_MAILBOX;
}

// Copies `total` bytes of filebuf from `start` through shared memory, one
// flash command per piece. Relative pieces carry the piece length, absolute
// ones the flash address.
int copyPieces(int board, MailboxCommand command, uint64_t start, uint64_t total,
               uint32_t flash_base, uint64_t denominator, Feedback &fb) {
    // For an absolute image start skips the 128-byte file header; a relative image is sent from
    // its first byte, header included.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(filebuf) + start;
    fb.start();
    for (uint64_t off = 0; off < total;) {
        // 300 bytes go as pieces of 128, 128 and 44. Only the final piece has bit 0 of the flags
        // set, giving 0x0A, 0x0A, 0x0B.
        uint32_t piece = static_cast<uint32_t>(total - off < kPiece ? total - off : kPiece);
        uint8_t chunk[kPiece];
        std::memcpy(chunk, bytes + off, piece);
        // Each piece waits at the same shared memory offset, so its flash command must finish
        // before the next piece is written there.
        if (WriteMem(board, chunk, kSharedMemoryPiece, piece) != 0)
            return QX_E_WRITE_MEM;
        bool last = off + piece == total;
        uint8_t flags = last ? 0x0B : 0x0A;
        uint16_t status = 0;
        int rc =
            command == MailboxCommand::LoadRelative
                ? flashCommand(board, command, flags, piece, kSharedMemoryPiece, 0, 8, 32, &status)
                : flashCommand(board, command, flags, static_cast<uint32_t>(flash_base + off),
                               piece, kSharedMemoryPiece, 8, 32, &status);
        if (rc != 0)
            return recordFlashFailure(command, status);
        off += piece;
        // Counts down from what is left: with 300 bytes and an equal denominator the reports are
        // 42, 85 and 99, and end() adds 100. The clamp covers a denominator smaller than the
        // total.
        int64_t pct =
            99 - static_cast<int64_t>((total - off) * 100 / (denominator ? denominator : 1));
        fb.percent(static_cast<int>(pct < 0 ? 0 : pct));
    }
    fb.end();
    return 0;
}

// Resets the adapter into download mode once the image has been verified.
int prepareAdapter(int board, Feedback &fb) {
    fb.say("Initializing Host Adapter");
    int rc = InitializeDuskray(board);
    if (rc != 0) {
        releaseFilebuf();
        return rc;
    }
    // Called for its polling of the status register; the result is dropped, so a state it reports
    // does not stop the download.
    GetAdapterState(board);
    return 0;
}

int relativeDownload(int board, int erase, FILE *file, Feedback &fb) {
    if (!file)
        return fileCode(QX_E_FILE_IO);
    fb.say("Reading Header");
    uint32_t h[12];
    int rd = readWords(file, h, 12);
    if (rd != 0)
        return fileCode(rd == -1 ? QX_E_FILE_SHORT : QX_E_FILE_IO);
    // Covers header words 1 to 11. The length in word 0 is outside this sum and is checked against
    // the file further down.
    if (ValidateChecksum(&h[1], &h[11]) != 0)
        return QX_E_CHECKSUM;
    int family = AdapterFamily(board);
    if (family == 0xF300)
        return QX_E_IMAGE + 1;
    // Word 1 packs type, id and revision from the low byte up: 0x00011103 is type 3, id 0x11,
    // revision 0x01, which family 0xF700 accepts.
    int rc =
        relativeIdCheck(family, h[1] & 0xFF, (h[1] >> 8) & 0xFF, (h[1] >> 16) & 0xFF, fb.variant);
    if (rc != 0)
        return rc;
    const uint32_t length = h[0];
    // The file holds the header already: a stated length below it is a lie.
    if (length < kRelHeaderBytes)
        return fileCode(QX_E_FILE_LONG);
    rc = lengthCheck(file, length);
    if (rc != 0)
        return rc;
    fb.say("Validating Checksum");
    rewind(file);
    // The second argument is the index of the last word, not a count. The checksum pass also
    // leaves the converted image in filebuf for the copy.
    rc = ValidateFileChecksum(file, length / 4 - 1, 1);
    if (rc != 0)
        return rc;
    rc = completeTail(file, length / 4, length);
    if (rc != 0)
        return rc;
    rc = prepareAdapter(board, fb);
    if (rc != 0)
        return rc;
    // Any other value of erase goes straight to loading without an erase command.
    if (erase == 2) {
        fb.say("Erasing Sector(s) In Flash ROM");
        uint16_t status = 0;
        if (flashCommand(board, MailboxCommand::LoadRelative, 0x1A, length, h[1], h[2], 6, 24,
                         &status) != 0) {
            // Called for its clean-up alone. The board is back in environment 1 and the file
            // rewound before the flash-full status is returned, so the caller can delete images
            // and start again with the same file.
            abandon(board, 0);
            if (status == QX_FLASH_FULL_STATUS) {
                rewind(file);
                return QX_FLASH_FULL_STATUS;
            }
            return recordFlashFailure(MailboxCommand::LoadRelative, status);
        }
    }
    fb.say("Loading Image");
    rc = copyPieces(board, MailboxCommand::LoadRelative, 0, length, 0, length, fb);
    if (rc != 0)
        return abandon(board, rc);
    rc = UpdateWakeupParms(board, &h[1]);
    // An image whose type has no wake-up slot is still a completed download; other failures are
    // reported.
    if (rc != 0 && rc != QX_E_NO_WAKEUP_SLOT)
        return abandon(board, rc);
    return abandon(board, 0);
}

int absoluteDownload(int board, FILE *file, int checksum_type, Feedback &fb) {
    if (!file)
        return fileCode(QX_E_FILE_IO);
    fb.say("Reading Header");
    uint32_t h[32];
    if (readWords(file, h, 32) != 0)
        return fileCode(QX_E_FILE_IO);
    // Added in 64 bits, since two 32-bit header words could wrap to a small size and pass the
    // limits below.
    const uint64_t size = static_cast<uint64_t>(h[5]) + h[6];
    // A file of checksum type 2 is the 128-byte header plus the image; type 1 has one more word at
    // the end. For 1000 image bytes that is 1128 or 1132.
    const uint64_t expected = size + (checksum_type == 2 ? 128 : 132);
    const uint32_t base = h[10];
    if (base != 0 && base != kSecondBase)
        return fileCode(QX_E_FILE_BASE);
    // Flash programming only clears bits: every byte must land in a sector
    // the download erases first.
    if (base == kSecondBase ? size > kSecondBaseSpan : size > kFlashAddresses)
        return fileCode(QX_E_FILE_SPAN);
    int rc = lengthCheck(file, expected);
    if (rc != 0)
        return rc;

    int family = AdapterFamily(board);
    uint32_t header[32], wake[QX_WAKEUP_WORDS] = {};
    if (base == kSecondBase) {
        rc = BuildWakeupParms(board, file, header, wake);
        if (rc < 0)
            return rc;
        // wake starts zeroed and is filled only if a load header is found. With none the id is 0,
        // which every family listed in absoluteIdCheck refuses.
        rc = absoluteIdCheck(family, (wake[0] >> 8) & 0xFF, (wake[0] >> 16) & 0xFF);
        if (rc != 0)
            return rc;
    } else {
        if (family == 0xF300)
            return QX_E_IMAGE + 1;
        // An unrecognised adapter skips the type comparison. 0xF802 is compared as 0xF800, because
        // GetAbsImageType has no separate value for it.
        if (family != QX_E_FAMILY) {
            int want = family == 0xF802 ? 0xF800 : family;
            if (GetAbsImageType(file) != want)
                return QX_E_IMAGE + 1;
        }
        if (family == 0xF800 && BuildWakeupParms(board, file, header, wake) == 1 &&
            f800RevisionRefused((wake[0] >> 16) & 0xFF))
            return QX_E_IMAGE + 2;
    }
    // Cleared because BuildWakeupParms leaves wake alone when it finds nothing, and because
    // mergeAbsWakeupParms relies on unfilled slots being zero.
    std::memset(wake, 0, sizeof wake);
    rc = BuildWakeupParms(board, file, header, wake);
    if (rc < 0)
        return rc;
    const bool found = rc == 1;

    fb.say("Validating Checksum");
    rewind(file);
    rc = ValidateFileChecksum(file, static_cast<uint32_t>(expected / 4 - 1),
                              checksum_type == 2 ? 0 : 1);
    // Type 2 carries no checksum word, so a mismatch is accepted, and the zero release argument
    // above keeps filebuf for the copy. Allocation and read failures still end the download.
    if (rc != 0 && !(checksum_type == 2 && rc == QX_E_CHECKSUM))
        return rc;
    // Matters for type 2 with a size that is not a multiple of 4; for type 1 the extra checksum
    // word already covers the image's last bytes.
    rc = completeTail(file, expected / 4, kAbsHeaderBytes + size);
    if (rc != 0)
        return rc;

    rc = prepareAdapter(board, fb);
    if (rc != 0)
        return rc;

    fb.say("Erasing Flash ROM Sectors");
    // At the second base all five sectors are erased whatever the image size. At base 0 the loop
    // covers the size rounded up to whole sectors.
    const uint64_t span = base == kSecondBase ? kSecondBaseSpan : size;
    fb.start();
    for (uint64_t done = 0; done < span; done += kSector) {
        uint16_t status = 0;
        if (flashCommand(board, MailboxCommand::LoadAbsolute, 0x1A,
                         static_cast<uint32_t>(base + done), kSector, 0, 6, 24, &status) != 0) {
            releaseFilebuf();
            SetBrdEnv(board, 1);
            return recordFlashFailure(MailboxCommand::LoadAbsolute, status);
        }
        // Capped at span so that a partial last sector does not pass 100. Over five sectors the
        // reports are 19, 39, 59, 79 and 99, and end() adds 100.
        uint64_t erased = done + kSector < span ? done + kSector : span;
        fb.percent(static_cast<int>(erased * 100 / span) - 1);
    }
    fb.end();

    fb.say("Loading Image");
    // For type 1 this equals the image size, for type 2 it is 4 less; the fallback of 1 avoids a
    // division by zero in copyPieces.
    uint64_t denominator = expected > 132 ? expected - 132 : 1;
    rc = copyPieces(board, MailboxCommand::LoadAbsolute, kAbsHeaderBytes, size, base, denominator,
                    fb);
    if (rc != 0)
        return abandon(board, rc);
    if (found) {
        fb.say("Updating Wakeup Parameters");
        rc = mergeAbsWakeupParms(board, wake);
        if (rc != 0)
            return abandon(board, rc);
    }
    return abandon(board, 0);
}

int updateFirmware(int board, const char *path, Feedback &fb) {
    fb.say("Opening File");
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return QX_E_OPEN;
    int checksum_type = GetFileChecksumType(path);
    uint8_t b[12];
    if (fread(b, 1, 4, f) != 4) {
        fclose(f);
        return fileCode(QX_E_FILE_IO);
    }
    uint32_t first = toHost(b);
    rewind(f);
    int result;
    if (first == kAbsMagic) {
        result = absoluteDownload(board, f, checksum_type, fb);
    } else {
        result = relativeDownload(board, 2, f, fb);
        // Flash full leads to one more attempt after images of the same type are deleted. A second
        // flash-full result becomes QX_E_FLASH_FULL, so the raw status does not leave this
        // function.
        if (result == QX_FLASH_FULL_STATUS) {
            rewind(f);
            if (fread(b, 1, 12, f) != 12) {
                fclose(f);
                return fileCode(QX_E_FILE_IO);
            }
            // The type is the low byte of header word 1, which starts at file offset 4.
            uint32_t type = toHost(b + 4) & 0xFF;
            rewind(f);
            DeleteImageType(board, type);
            result = relativeDownload(board, 2, f, fb);
            if (result == QX_FLASH_FULL_STATUS)
                result = QX_E_FLASH_FULL;
        }
    }
    fclose(f);
    return result;
}

} // namespace

void SwapBytes(const void *source, void *destination, uint32_t n) {
    if (!source || !destination)
        return;
    const uint8_t *s = static_cast<const uint8_t *>(source);
    uint8_t *d = static_cast<uint8_t *>(destination);
    uint8_t w[4];
    // The 64-bit index cannot wrap when n is close to the 32-bit limit.
    for (uint64_t i = 0; i < n; i += 4) {
        uint32_t k = static_cast<uint32_t>(n - i < 4 ? n - i : 4);
        std::memcpy(w, s + i, k); // a copy first, so source and destination may be one buffer
        for (uint32_t j = 0; j < k; j++)
            if ((j ^ 3) < k) // a partial last word has no room for every reversed byte
                d[i + (j ^ 3)] = w[j];
    }
}

uint32_t ValidateChecksum(const uint32_t *first, const uint32_t *last) {
    if (!first || !last) // no range: never a valid one
        return static_cast<uint32_t>(QX_E_CHECKSUM);
    // The range includes last, and a result of 0 means valid. For the words 0 and 0xAAAAAAAA the
    // sum starts at 0x55555555, rotates to 0xAAAAAAAA and is cancelled by the second word. The
    // closing rotation never turns a non-zero sum into zero.
    uint32_t c = 0x55555555u ^ *first;
    for (const uint32_t *p = first + 1; p <= last; p++)
        c = rotl(c) ^ *p;
    return rotl(c);
}

int ValidateFileChecksum(FILE *file, uint32_t n, int release) {
    // Drops the buffer of an earlier call first, so repeated calls do not leak.
    releaseFilebuf();
    if (!file)
        return fileCode(QX_E_FILE_WORD);
    // n is the index of the last word; the 64-bit sum keeps n + 1 from wrapping to zero.
    const uint64_t words = static_cast<uint64_t>(n) + 1;
    filebuf = static_cast<uint32_t *>(malloc(static_cast<size_t>(words * 4)));
    if (!filebuf)
        return fileCode(QX_E_FILE_NOMEM);
    if (fseeko(file, 0, SEEK_SET) != 0 ||
        readWords(file, filebuf, static_cast<size_t>(words)) != 0) {
        releaseFilebuf();
        return fileCode(QX_E_FILE_WORD);
    }
    if (ValidateChecksum(filebuf, filebuf + n) == 0)
        return 0;
    // With release 0 the caller keeps filebuf despite the mismatch and must free it later. Read
    // failures free it in any case.
    if (release)
        releaseFilebuf();
    return QX_E_CHECKSUM;
}

int GetFileChecksumType(const char *path) {
    const char *dot = path ? strchr(path, '.') : nullptr;
    // 2 tells absoluteDownload to expect no trailing checksum word and to accept a mismatch; any
    // other name, or a null path, gives 1.
    if (dot && (strcmp(dot + 1, "aif") == 0 || strcmp(dot + 1, "AIF") == 0))
        return 2;
    return 1;
}

int GetImageType(FILE *file) {
    if (!file)
        return fileCode(QX_E_FILE_IO);
    off_t pos = ftello(file);
    uint8_t b[4];
    size_t got = fseeko(file, 0, SEEK_SET) == 0 ? fread(b, 1, 4, file) : 0;
    // Clears an end-of-file or error flag left by the short read, and the position is put back so
    // that the caller's reading is undisturbed.
    clearerr(file);
    if (pos >= 0)
        fseeko(file, pos, SEEK_SET);
    if (got != 4)
        return fileCode(QX_E_FILE_IO);
    return toHost(b) == kAbsMagic ? 1 : 2;
}

int GetAbsImageType(FILE *file) {
    if (!file)
        return fileCode(QX_E_FILE_IO);
    off_t pos = ftello(file);
    // Offset 624 is 496 bytes into the image, after the 128-byte file header.
    if (fseeko(file, 624, SEEK_SET) != 0)
        return fileCode(QX_E_FILE_IO);
    uint8_t b[4];
    size_t got = fread(b, 1, 4, file);
    clearerr(file);
    if (pos >= 0)
        fseeko(file, pos, SEEK_SET);
    if (got != 4)
        return fileCode(QX_E_FILE_IO);
    uint32_t word = toHost(b);
    switch ((word >> 16) & 0xFF) {
    case 0x00:
        return 0x1AE5;
    case 0x10:
        return 0xF700;
    case 0x20:
        return 0xF800;
    case 0x30:
        return 0xF085;
    case 0x40:
        return 0xF900;
    case 0x50:
        return 0xF095;
    default:
        // An unknown value returns the whole word, which absoluteDownload then compares with the
        // adapter's family.
        return static_cast<int>(word);
    }
}

int BuildWakeupParms(int board, FILE *file, uint32_t header[32], uint32_t words[QX_WAKEUP_WORDS]) {
    (void)board;
    if (!file || !header || !words)
        return fileCode(QX_E_FILE_IO);
    if (fseeko(file, 0, SEEK_SET) != 0 || readWords(file, header, 32) != 0)
        return fileCode(QX_E_FILE_IO);
    const uint32_t base = header[10];
    // The image ends before the point where the load headers are looked for, so there are none and
    // words is left untouched.
    if (base == 0 && static_cast<uint64_t>(header[5]) + header[6] <= 0x20000)
        return 0;
    // Both offsets lead to flash address 0x20000: an image based there starts right after the
    // 128-byte file header, while one based at 0 has 0x20000 bytes in front.
    uint64_t offset = base == kSecondBase ? 128 : 0x20080;
    uint32_t found_words[QX_WAKEUP_WORDS] = {};
    int found = 0;
    for (uint32_t n = 0; n < kLoadHeaderLimit; n++) {
        if (offset > static_cast<uint64_t>(INT64_MAX) ||
            fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
            break;
        uint32_t lh[12];
        if (readWords(file, lh, 12) != 0)
            break;
        // The header that ends the chain describes a part of the image too.
        int slot = wakeupSlot(lh[1] & 0xFF);
        // Types without a slot are passed over. If a type appears twice, the later header replaces
        // the earlier one.
        if (slot >= 0) {
            found_words[slot] = lh[1];
            found_words[slot + 1] = lh[2];
            found = 1;
        }
        // 0 and 0xFFFFFFFF end the chain; any other value is the distance to the next header. A
        // seek or read failure also ends it, keeping what was found, and kLoadHeaderLimit bounds
        // the walk.
        if (lh[0] == 0xFFFFFFFFu || lh[0] == 0)
            break;
        offset += lh[0];
    }
    clearerr(file);
    // Copied in one go, so words is either replaced completely, with zeros in unfilled slots, or
    // not changed at all.
    if (found)
        std::memcpy(words, found_words, sizeof found_words);
    return found;
}

int StartRelativeDownload(int board, int erase, int unused, FILE *file) {
    (void)unused;
    Feedback fb;
    // A caller that passes erase 2 can get QX_FLASH_FULL_STATUS back; the delete and retry are
    // done by updateFirmware, not here.
    return relativeDownload(board, erase, file, fb);
}

int StartRelativeDownloadWithFeedback(int board, int erase, int unused, FILE *file,
                                      quorex_message_cb message, quorex_progress_cb progress) {
    (void)unused;
    Feedback fb;
    fb.message = message;
    fb.progress = progress;
    // Selects the feedback variant of the relative id checks, even when both callbacks are null.
    fb.variant = true;
    return relativeDownload(board, erase, file, fb);
}

int StartAbsDownload(int board, FILE *file, int checksum_type) {
    Feedback fb;
    return absoluteDownload(board, file, checksum_type, fb);
}

int StartAbsDownloadWithFeedback(int board, FILE *file, int checksum_type,
                                 quorex_message_cb message, quorex_progress_cb progress) {
    Feedback fb;
    fb.message = message;
    fb.progress = progress;
    fb.variant = true;
    return absoluteDownload(board, file, checksum_type, fb);
}

int UpdateDuskrayFirmware(int board, const char *path) {
    Feedback fb;
    return updateFirmware(board, path, fb);
}

int UpdateDuskrayFirmwareWithFeedback(int board, const char *path, quorex_message_cb message,
                                      quorex_progress_cb progress) {
    Feedback fb;
    fb.message = message;
    fb.progress = progress;
    fb.variant = true;
    return updateFirmware(board, path, fb);
}
