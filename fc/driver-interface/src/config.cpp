// Configuration regions: the driver's region read and write commands
// for SLI-4 boards, dump and update-configuration mailboxes for the others,
// the region-22 and region-23 images and the FCoE settings in region 23,
// and the FCF list.
#include "mbz_internal.h"

#include <cstdio>
#include <vector>

using namespace mbz;

namespace {

const uint8_t kConfigRegionType = 0x32; // type 2 in the low bits, bits 4 and 5 set
const uint8_t kExtFlag = 5;
// One dump mailbox asks for 128 words, or 512 bytes, so a region of 1024 bytes takes at least two.
const uint32_t kDumpWords = 128;
// Larger than any region on purpose: the last dump can start just below the largest region's end,
// at 1023, and add 512 bytes, which reaches 1535. A larger region or dump size needs this checked
// again.
const uint32_t kDumpArea = 2048;
const uint32_t kTries = 1;
const uint32_t kDelayMs = 100;

// Read results that mean "region empty or absent": the default stands in.
bool regionMissing(int rc) {
    return rc == 4 || rc == 0xFFFC || rc == 0xFFFE;
}

// Turns the known adapter statuses into small result codes. The caller chooses what an unlisted
// status gives: the mailbox path passes the status itself, the driver path the result of its
// request.
int dumpStatusResult(uint32_t status, int otherwise) {
    switch (status) {
    case MBZ_REGION_STATUS_EMPTY:
        return 4;
    case MBZ_REGION_STATUS_F7:
        return 5;
    case MBZ_REGION_STATUS_F6:
        return 6;
    default:
        return otherwise;
    }
}

// Size of a region in bytes. An unlisted region gives 0, which the two driver-command functions
// report as result 3.
uint32_t regionSize(uint32_t region) {
    switch (region) {
    case 0:
    case 8:
        return 60;
    case 4:
        return 120;
    case 5:
    case 6:
    case 7:
    case 21:
        return 200;
    case 9:
    case 10:
        return 256;
    case 14:
        return 1000;
    case 17:
        return 100;
    case 19:
    case 23:
        return 1024;
    case 22:
        return 512;
    case 30:
        return 12;
    case 32:
        return 8;
    default:
        return 0;
    }
}

// 0 with *sli4 set; the device-id query's result otherwise.
int boardKind(int board, bool *sli4) {
    uint32_t id = 0;
    int rc = getBoardDeviceId(board, &id);
    if (rc == 0)
        *sli4 = isSli4Board(id);
    return rc;
}

void setupRegionMailbox(adapter_mailbox_t &mb, MailboxCommand command, uint32_t region,
                        uint32_t half, uint32_t word4) {
    std::memset(&mb, 0, sizeof mb);
    mb.command = fc::code(command);
    mb.data[0] = kConfigRegionType;                         // byte 4
    // The region goes in the low half and the second number in the high half: region 23 with 512
    // gives 0x02000017. For a dump that number is the byte offset, for an update the byte length.
    mb.data[1] = (region & 0xFFFF) | (half & 0xFFFF) << 16; // bytes 8-11
    mb.data[3] = word4;                                     // bytes 16-19
}

// Reads a region through dump mailboxes into destination (which holds the
// region size); *got is the bytes read.
int dumpRegionMbox(int board, uint8_t *destination, uint32_t region, uint32_t *got) {
    uint32_t size = regionSize(region);
    *got = 0;
    std::vector<uint8_t> area(kDumpArea, 0);
    uint32_t offset = 0;
    // The offset grows by what each answer brought. For region 23 with full answers it goes 0,
    // 512, 1024 and the loop ends.
    while (offset < size) {
        adapter_mailbox_t mb;
        // Built anew for each pass, because the previous answer left its status and byte count in
        // the mailbox.
        setupRegionMailbox(mb, MailboxCommand::Dump, region, offset, kDumpWords);
        int rc = MBZ_IssueMboxWithRetryEx(board, &mb, area.data() + offset, kExtFlag, 0, kDumpWords,
                                          kTries, kDelayMs);
        // The mailbox status takes precedence over the call's own result, so an empty region is
        // recognised as 4. On this path *got stays 0 and the destination is untouched.
        if (rc != 0 || mb.status != 0)
            return mb.status != 0 ? dumpStatusResult(mb.status, mb.status) : rc;
        // The answer cannot carry more than the words asked for.
        uint32_t bytes = mb.data[3];
        if (bytes > kDumpWords * 4)
            bytes = kDumpWords * 4;
        // An answer without data would leave the offset where it is and repeat the same request
        // for ever; what has arrived so far is kept as a short read.
        if (bytes == 0)
            break;
        offset += bytes;
    }
    *got = offset < size ? offset : size;
    // Bytes dumped past the region's end stay in the work area, so the destination needs only the
    // region size.
    std::memcpy(destination, area.data(), *got);
    return 0;
}

int writeRegionMbox(int board, uint32_t region, const uint8_t *image, uint32_t length) {
    adapter_mailbox_t mb;
    // An update puts the byte length in both places, where a dump has the offset and the word
    // count.
    setupRegionMailbox(mb, MailboxCommand::UpdateConfig, region, length, length);
    std::vector<uint8_t> data(image, image + length);
    // The length is given in words, so 1024 bytes become 256, and the whole region goes out in one
    // mailbox.
    return MBZ_IssueMboxWithRetryEx(board, &mb, data.data(), kExtFlag, length / 4, 0, kTries,
                                    kDelayMs);
}

int writeRegionIoctl(int board, uint32_t region, const uint8_t *image, uint32_t length) {
    uint32_t size = regionSize(region);
    uint32_t status = 0;
    int rc =
        MBZ_IssueUpdateCfgMBox(board, 2, region, image, length < size ? length : size, &status);
    // Failure can show at two levels: the request's own code comes first, and if that is 0 the
    // status reported by the driver is returned, so 0 means that both were good.
    return rc != 0 ? rc : static_cast<int>(status);
}

// Reads a whole region by board kind into image (region size bytes).
int readRegion(int board, bool sli4, uint32_t region, uint8_t *image, uint32_t *length) {
    if (sli4) {
        *length = regionSize(region);
        // This call takes *length as the room in the image and replaces it with the bytes read, so
        // it has to be set beforehand. The mailbox path below only writes it.
        return MBZ_IssueDumpMBox(board, 2, 0, region, 0, image, length);
    }
    return dumpRegionMbox(board, image, region, length);
}

int writeRegion(int board, bool sli4, uint32_t region, const uint8_t *image, uint32_t length) {
    return sli4 ? writeRegionIoctl(board, region, image, length)
                : writeRegionMbox(board, region, image, length);
}

void initDefaultRegion23(uint8_t *image) {
    std::memset(image, 0, MBZ_REGION23_SIZE);
    static const uint8_t head[] = {0x52, 0x47, 0x32, 0x33, 0x01, 0x00, 0x00, 0x00};
    static const uint8_t fcoe[] = {0xA0, 0x02, 0x01, 0x01, 0x0E, 0xFC,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    static const uint8_t connect[] = {0xA1, 0x50, 0x00, 0x00};
    static const uint8_t linkdown[] = {0xA2, 0x02, 0x20, 0x00, 0x01, 0x00,
                                       0x01, 0x00, 0xFF, 0x00, 0x00, 0x00};
    static const uint8_t end[] = {0xFF, 0x00, 0x00, 0x00};
    // The offsets follow from the length bytes, which count words after a 4-byte header: 8 + 12 =
    // 20, 20 + 324 = 344 and 344 + 12 = 356. Changing a record's length means moving the ones
    // behind it, or the walks in region23Acceptable and findRegion23Tlv lose the chain.
    std::memcpy(image, head, sizeof head);
    std::memcpy(image + 8, fcoe, sizeof fcoe);
    std::memcpy(image + 20, connect, sizeof connect);
    std::memcpy(image + 344, linkdown, sizeof linkdown);
    std::memcpy(image + 356, end, sizeof end);
}

void initDefaultRegion22(uint8_t *image) {
    std::memset(image, 0, MBZ_REGION22_SIZE);
    storeU32(image, MBZ_REGION22_SIGNATURE);
    image[4] = 1;
}

// The two codes tell a wrong length from a wrong signature; callers here test only for nonzero.
// The entries themselves are not examined.
int checkRegion22(const uint8_t *image, uint32_t length) {
    if (length != MBZ_REGION22_SIZE)
        return 1;
    if (loadU32(image) != MBZ_REGION22_SIGNATURE)
        return 2;
    return 0;
}

// Accepts a full-length image with the right signature and version whose first four records all
// carry known tags. Their order is not checked.
bool region23Acceptable(const uint8_t *image, uint32_t length) {
    if (length != MBZ_REGION23_SIZE || loadU32(image) != MBZ_REGION23_SIGNATURE ||
        loadU32(image + 4) != 1)
        return false;
    uint32_t offset = 8;
    int records = 0;
    // The header must lie inside the image before its tag and length byte are read.
    while (records < 4 && offset + 4 <= length) {
        uint8_t tag = image[offset];
        if (tag != MBZ_TLV_FCOE_PARAMS && tag != MBZ_TLV_FCF_CONNECT_LIST &&
            tag != MBZ_TLV_PERSIST_LINK_DOWN && tag != MBZ_TLV_END)
            return false;
        records++;
        offset += 4 + 4u * image[offset + 1];
        // A fourth record whose data runs past the image is still counted, so passing this test
        // does not prove that a record's data is inside; openRecord and its callers check that. An
        // end record does not stop the walk either: if it comes early, the bytes behind it must
        // still look like known records.
        if (offset > length - 1)
            break;
    }
    return records >= 4;
}

// Region 23 by board kind, replaced by the default when missing or damaged.
// 0 with the image filled (MBZ_REGION23_SIZE bytes) and *length set.
int readRegion23(int board, bool sli4, std::vector<uint8_t> &image, uint32_t *length) {
    image.assign(MBZ_REGION23_SIZE, 0);
    int rc = readRegion(board, sli4, MBZ_REGION_23, image.data(), length);
    if (rc == 0 && region23Acceptable(image.data(), *length))
        return 0;
    // A region that reads well but is damaged is treated like a missing one. The default is put in
    // memory only; the adapter keeps its contents until a setter writes the image back, while a
    // getter simply reports the default values. Other read failures end in 1.
    if (rc == 0 || regionMissing(rc)) {
        initDefaultRegion23(image.data());
        *length = MBZ_REGION23_SIZE;
        return 0;
    }
    return 1;
}

// Offset of the record with the tag, or -1 with *status set (255 signature,
// 254 version, 253 end of chain, 252 past the image). The record's header
// lies within the image; its data may not.
long findRegion23Tlv(const uint8_t *image, uint32_t length, uint8_t tag, uint8_t *status) {
    if (length < 8 || loadU32(image) != MBZ_REGION23_SIGNATURE) {
        *status = length < 8 ? 252 : 255;
        return -1;
    }
    if (loadU32(image + 4) != 1) {
        *status = 254;
        return -1;
    }
    // Exactly 8 bytes hold a good header but no record.
    if (length <= 8) {
        *status = 252;
        return -1;
    }
    uint32_t offset = 8;
    while (offset + 4 <= length) {
        // Compared before the end tag, so a search for the end record itself would find it.
        if (image[offset] == tag)
            return offset;
        if (image[offset] == MBZ_TLV_END) {
            *status = 253;
            return -1;
        }
        // The step is at least 4 bytes even for a length byte of 0, so the walk is sure to finish.
        offset += 4 + 4u * image[offset + 1];
    }
    *status = 252;
    return -1;
}

// The steps every FCoE setting shares: board kind (need_sli4 says which),
// region 23 and the record. 0 with *record its offset, else the result.
struct Region23 {
    // State that openRecord fills for one get or set. The record is an offset into the image and
    // not a pointer, and writeBack sends the same image to the same kind of board.
    bool sli4 = false;
    std::vector<uint8_t> image;
    uint32_t length = 0;
    long record = -1;
};

// not_found lets setters answer 3 and getters 1 for the same condition. need_bytes counts the
// record's 4-byte header, so 12 stands for the header and two words.
int openRecord(int board, bool need_sli4, uint8_t tag, int not_found, uint32_t need_bytes,
               Region23 &r) {
    int rc = boardKind(board, &r.sli4);
    if (rc != 0)
        return rc;
    // The link-down setting passes false and the FCoE settings pass true, so each is refused with
    // 2 on the other kind of board before region 23 is read.
    if (r.sli4 != need_sli4)
        return 2;
    if (readRegion23(board, r.sli4, r.image, &r.length) != 0)
        return 1;
    if (r.length == 0)
        return 1;
    uint8_t status = 0;
    r.record = findRegion23Tlv(r.image.data(), r.length, tag, &status);
    if (r.record < 0)
        return not_found;
    // The record's data must lie within the image before anything reads it.
    if (static_cast<uint64_t>(r.record) + need_bytes > r.length)
        return not_found;
    return 0;
}

// Sends the whole region and not just the changed record. The fixed size is right because
// readRegion23 succeeds only with an image of that length.
int writeBack(int board, Region23 &r) {
    return writeRegion(board, r.sli4, MBZ_REGION_23, r.image.data(), MBZ_REGION23_SIZE);
}

// An entry takes 20 bytes in the region, while the caller's structure may have another size, so
// the two sides are stepped separately.
const uint32_t kConnectEntryRegion = 20;
const uint32_t kConnectEntryCaller = sizeof(mbz_fcf_connect_entry_t);

// Overwrites the region without reading it first. The fill function clears its whole image, so the
// size from regionSize must not be smaller than what it writes.
int initRegion(int board, uint32_t region, void (*fill)(uint8_t *)) {
    bool sli4 = false;
    int rc = boardKind(board, &sli4);
    if (rc != 0)
        return rc;
    std::vector<uint8_t> image(regionSize(region), 0);
    fill(image.data());
    return writeRegion(board, sli4, region, image.data(), static_cast<uint32_t>(image.size()));
}

// The persistent-link-down entry (kind 1) of an 0xA2 record, or none.
uint8_t *linkDownEntry(uint8_t *record) {
    // Looks at the two 4-byte entries behind the record header, at bytes 4 and 8, so the caller
    // must have made sure of 12 bytes. The pointer leads into the image and changes made through
    // it are part of the next write.
    for (int i = 0; i < 2; i++)
        if (record[4 + 4 * i] == 1)
            return record + 4 + 4 * i;
    return nullptr;
}

void putFcfEntry(uint8_t *e, const uint8_t *a) {
    // The fields below leave gaps, such as byte 539 and bytes 544 to 547; clearing first makes
    // them 0 instead of whatever the caller's list held.
    std::memset(e, 0, sizeof(mbz_fcf_entry_t));
    std::memcpy(e + 0, a + 20, 4);
    std::memcpy(e + 4, a + 24, 4);
    std::memcpy(e + 8, a + 548, 4);
    std::memcpy(e + 12, a + 552, 4);
    std::memcpy(e + 16, a + 12, 4);
    std::memcpy(e + 20, a + 16, 2);
    // Any value other than 1 becomes 0, and the single byte is widened to the 16-bit flag of the
    // entry.
    uint16_t flag = a[18] == 1 ? 1 : 0;
    std::memcpy(e + 22, &flag, 2);
    std::memcpy(e + 24, a + 36, 512);
    std::memcpy(e + 536, a + 28, 2);
    e[538] = a[30];
    std::memcpy(e + 540, a + 4, 4);
    std::memcpy(e + 548, a + 8, 4);
}

} // namespace

extern "C" {

int MBZ_IssueUpdateCfgMBox(int board, uint8_t type, uint32_t region, const void *image,
                           uint32_t length, uint32_t *status) {
    if (type != 2)
        return 2;
    if (!image && length)
        return 4;
    uint32_t mode = 0;
    if (get_sli_mode(board, &mode) != 0)
        return 1;
    // Judged by the SLI mode and not the device id, so a board can pass boardKind as SLI-4 and
    // still be refused here with 2.
    if (mode < 4)
        return 2;
    uint32_t size = regionSize(region);
    if (size == 0)
        return 3;
    if (length > size)
        return 7;
    // The driver takes the whole region: never let it read past the caller's image.
    std::vector<uint8_t> whole(size, 0);
    // A short image is filled up with zeros, so writing 100 bytes to region 23 also clears the
    // other 924.
    if (length)
        std::memcpy(whole.data(), image, length);
    uint32_t driver_status = 0;
    mbz_cmd_block_t b = block(board, DriverCommand::WriteConfigRegion);
    b.arg1 = addr(&driver_status);
    output(b, whole.data(), size);
    b.arg4 = region;
    b.arg5 = size;
    if (runcmd(&b) != 0)
        return 1;
    // A return of 0 says that the request ran; how the adapter took the write is in *status, which
    // a caller may leave out by passing NULL.
    if (status)
        *status = driver_status;
    return 0;
}

int MBZ_IssueDumpMBox(int board, uint8_t type, uint32_t driver_arg, uint32_t region, uint32_t start,
                      void *destination, uint32_t *length) {
    // A caller's NULL is refused before the mode query reaches the driver.
    if (!length || (!destination && *length))
        return 4;
    uint32_t mode = 0;
    if (get_sli_mode(board, &mode) != 0)
        return 1;
    if (mode < 4 || type != 2)
        return 2;
    if (*length == 0)
        return 7;
    uint32_t size = regionSize(region);
    if (size == 0)
        return 3;
    std::vector<uint8_t> buffer(size, 0);
    uint32_t returned = 0, adapter_status = 0;
    mbz_cmd_block_t b = block(board, DriverCommand::ReadConfigRegion);
    b.arg1 = addr(&returned);
    b.arg2 = addr(&adapter_status);
    output(b, buffer.data(), size);
    b.arg4 = region;
    b.arg5 = driver_arg;
    int rc = runcmd(&b);
    // Looked at before the request's own result, so that a region status reaches the caller even
    // when the request failed. No data is handed over in this case.
    if (adapter_status != 0) {
        *length = 0;
        return dumpStatusResult(adapter_status, rc);
    }
    // Keeps the copy below inside the buffer, whatever count the driver returned.
    if (returned > size)
        returned = size;
    // The start offset counts from the region's beginning. With 1024 bytes returned, a start of
    // 1000 and room for 100, 24 bytes are copied; a start at or past the returned size gives 0.
    uint32_t n = returned > start ? returned - start : 0;
    if (*length < n)
        n = *length;
    *length = n;
    std::memcpy(destination, buffer.data() + start, n);
    // The bytes counted in *length have been copied even when the result is 1.
    return rc == 0 ? 0 : 1;
}

int MBZ_SetRegion14(int board, const void *image) {
    if (!image)
        return 4;
    bool sli4 = false;
    if (boardKind(board, &sli4) != 0)
        return MBZ_RUNCMD_FAILED;
    if (!sli4)
        return 2;
    // The image must hold MBZ_REGION14_SIZE bytes, since no length is passed in. Other boards are
    // turned away above because this write exists only as a driver command.
    return writeRegionIoctl(board, MBZ_REGION_14, static_cast<const uint8_t *>(image),
                            MBZ_REGION14_SIZE);
}

int MBZ_InitR22(int board) {
    return initRegion(board, MBZ_REGION_22, initDefaultRegion22);
}

int MBZ_InitR23(int board) {
    return initRegion(board, MBZ_REGION_23, initDefaultRegion23);
}

int MBZ_SetRegion22(int board, const void *entries, uint32_t count) {
    if (count > MBZ_REGION22_ENTRIES)
        return MBZ_MORE_DATA;
    if (count && !entries)
        return MBZ_BAD_ARGUMENT;
    bool sli4 = false;
    int rc = boardKind(board, &sli4);
    if (rc != 0)
        return rc;
    std::vector<uint8_t> image(MBZ_REGION22_SIZE, 0);
    uint32_t length = 0;
    rc = readRegion(board, sli4, MBZ_REGION_22, image.data(), &length);
    // A missing or invalid region is first written as a default, so this case makes two writes. If
    // the second one fails, the adapter is left with an empty but valid region.
    if ((rc == 0 && checkRegion22(image.data(), length) != 0) || regionMissing(rc)) {
        initDefaultRegion22(image.data());
        rc = writeRegion(board, sli4, MBZ_REGION_22, image.data(), MBZ_REGION22_SIZE);
        if (rc != 0)
            return rc;
    } else if (rc != 0) {
        return 1;
    }
    // Entries start at byte 8. Only the first count entries are replaced: the ones behind them
    // keep what was read, and a count of 0 writes the region back with its entries unchanged.
    if (count)
        std::memcpy(image.data() + 8, entries, count * MBZ_REGION22_ENTRY_SIZE);
    return writeRegion(board, sli4, MBZ_REGION_22, image.data(), MBZ_REGION22_SIZE);
}

int MBZ_GetRegion22(int board, void *buffer, uint32_t *count) {
    if (!buffer || !count)
        return MBZ_BAD_ARGUMENT;
    bool sli4 = false;
    int rc = boardKind(board, &sli4);
    if (rc != 0)
        return rc;
    std::vector<uint8_t> image(MBZ_REGION22_SIZE, 0);
    uint32_t length = 0;
    rc = readRegion(board, sli4, MBZ_REGION_22, image.data(), &length);
    // No default stands in here, unlike for region 23: a missing region is returned as the read's
    // own code.
    if (rc != 0)
        return rc;
    if (checkRegion22(image.data(), length) != 0)
        return MBZ_REGION22_INVALID;
    // Copies the whole entry area whatever *count held on entry, so the buffer must have room for
    // all entries; *count is output only.
    std::memcpy(buffer, image.data() + 8, MBZ_REGION22_SIZE - 8);
    *count = MBZ_REGION22_ENTRIES;
    return 0;
}

int MBZ_SetPersistLinkDown(int board, uint16_t setting) {
    Region23 r;
    int rc = openRecord(board, false, MBZ_TLV_PERSIST_LINK_DOWN, 3, 12, r);
    if (rc != 0)
        return rc;
    uint8_t *entry = linkDownEntry(r.image.data() + r.record);
    if (!entry)
        return 2;
    // The region stores the opposite of the setting: 0 is stored as 1 and anything else as 0. The
    // getter inverts it again, so a setting of 5 reads back as 1.
    entry[2] = setting == 0 ? 1 : 0;
    return writeBack(board, r);
}

int MBZ_GetPersistLinkDown(int board, uint16_t *setting) {
    if (!setting)
        return MBZ_BAD_ARGUMENT;
    Region23 r;
    int rc = openRecord(board, false, MBZ_TLV_PERSIST_LINK_DOWN, 1, 12, r);
    if (rc != 0)
        return rc;
    const uint8_t *entry = linkDownEntry(r.image.data() + r.record);
    // A record without an entry of kind 1 is an error of its own, and *setting is left as it was.
    if (!entry)
        return 2;
    *setting = entry[2] == 0 ? 1 : 0;
    return 0;
}

int MBZ_FCoESetParams(int board, const mbz_fcoe_params_t *params) {
    if (!params)
        return MBZ_BAD_ARGUMENT;
    Region23 r;
    int rc = openRecord(board, true, MBZ_TLV_FCOE_PARAMS, 3, 12, r);
    if (rc != 0)
        return rc;
    uint8_t *rec = r.image.data() + r.record;
    // A record of another length has the next record where its words would go.
    if (rec[1] != 2)
        return MBZ_MORE_DATA;
    // Only exactly 1 counts as valid. Without it the VLAN id is stored as 0, whatever the caller
    // passed.
    bool valid = params->vlan_valid == 1;
    rec[0] = MBZ_TLV_FCOE_PARAMS;
    rec[1] = 2;
    rec[2] = 1;
    rec[3] = valid ? 1 : 0;
    std::memcpy(rec + 4, params->fc_map, 3);
    // Just the low 12 bits are kept, so 0x1064 is stored as 0x064, which is 100.
    storeU32(rec + 8, valid ? (params->vlan_id & 0xFFFu) : 0);
    return writeBack(board, r);
}

int MBZ_FCoEGetParams(int board, mbz_fcoe_params_t *params) {
    if (!params)
        return MBZ_BAD_ARGUMENT;
    Region23 r;
    int rc = openRecord(board, true, MBZ_TLV_FCOE_PARAMS, 1, 4, r);
    if (rc != 0)
        return rc;
    const uint8_t *rec = r.image.data() + r.record;
    // openRecord was asked for the header alone, so a record of odd length or with its data cut
    // off is reported as MBZ_MORE_DATA and not as missing; the full 12 bytes are checked here
    // before they are read.
    if (rec[1] != 2 || static_cast<uint64_t>(r.record) + 12 > r.length)
        return MBZ_MORE_DATA;
    params->version = 1;
    std::memcpy(params->fc_map, rec + 4, 3);
    params->vlan_id = static_cast<uint16_t>(loadU32(rec + 8) & 0xFFF);
    params->vlan_valid = rec[3] & 1;
    return 0;
}

int MBZ_FCoESetFCFConnectList(int board, mbz_fcf_connect_list_t *list) {
    if (!list)
        return MBZ_BAD_ARGUMENT;
    // Set before the checks, so a caller whose list is too long still learns the limit.
    list->max = MBZ_FCF_CONNECT_MAX;
    if (list->count > MBZ_FCF_CONNECT_MAX)
        return MBZ_MORE_DATA;
    Region23 r;
    int rc = openRecord(board, true, MBZ_TLV_FCF_CONNECT_LIST, 3, 4, r);
    if (rc != 0)
        return rc;
    uint8_t *rec = r.image.data() + r.record;
    // The record must hold 0x50 words, which is 320 bytes or 16 entries of 20 bytes, and all of it
    // must lie in the image.
    if (rec[1] != 0x50 || static_cast<uint64_t>(r.record) + 4 + 320 > r.length)
        return MBZ_MORE_DATA;
    // Clears the valid bit of the slots behind the last given entry, so the new list replaces the
    // old one completely.
    std::memset(rec + 4, 0, 320);
    const uint8_t *in = reinterpret_cast<const uint8_t *>(list) + 4;
    for (uint32_t i = 0; i < list->count; i++) {
        const uint8_t *c = in + i * kConnectEntryCaller;
        uint8_t *e = rec + 4 + i * kConnectEntryRegion;
        uint16_t flags;
        std::memcpy(&flags, c, 2);
        // Bit 0 marks the slot as used and is forced on; of the caller's flags only bits 1 to 5
        // pass. 0x00C4 is stored as 0x0005.
        flags = static_cast<uint16_t>(1 | (flags & 0x3E));
        std::memcpy(e, &flags, 2);
        std::memcpy(e + 2, c + 2, 18); // value and the four u32 values
    }
    return writeBack(board, r);
}

int MBZ_FCoEGetFCFConnectList(int board, mbz_fcf_connect_list_t *list) {
    if (!list)
        return MBZ_BAD_ARGUMENT;
    Region23 r;
    int rc = openRecord(board, true, MBZ_TLV_FCF_CONNECT_LIST, 1, 4, r);
    if (rc != 0)
        return rc;
    const uint8_t *rec = r.image.data() + r.record;
    if (rec[1] != 0x50 || static_cast<uint64_t>(r.record) + 4 + 320 > r.length)
        return MBZ_MORE_DATA;
    list->max = MBZ_FCF_CONNECT_MAX;
    // On entry the count is the caller's room; it is saved because the same field returns the
    // number found.
    uint32_t capacity = list->count;
    uint8_t *out = reinterpret_cast<uint8_t *>(list) + 4;
    uint32_t found = 0;
    int result = 0;
    for (uint32_t i = 0; i < MBZ_FCF_CONNECT_MAX; i++) {
        const uint8_t *e = rec + 4 + i * kConnectEntryRegion;
        uint16_t flags;
        std::memcpy(&flags, e, 2);
        // Unused slots are skipped, so the caller's entries come out packed even when the region
        // has gaps.
        if (!(flags & 1))
            continue;
        if (found < capacity) {
            uint8_t *c = out + found * kConnectEntryCaller;
            std::memset(c, 0, kConnectEntryCaller);
            flags &= 0xFF;
            std::memcpy(c, &flags, 2);
            std::memcpy(c + 2, e + 2, 18);
        } else {
            // Entries without room are still counted: with room for 4 and 6 in use, four are
            // filled, the count becomes 6 and the result tells the caller to retry with more room.
            result = MBZ_MORE_DATA;
        }
        found++;
    }
    list->count = static_cast<uint8_t>(found);
    return result;
}

int MBZ_FCoEGetFCFList(int board, mbz_fcf_list_t *list) {
    if (!list)
        return MBZ_BAD_ARGUMENT;
    uint32_t mode = 0;
    if (get_sli_mode(board, &mode) != 0)
        return 1;
    if (mode < 4)
        return 2;
    uint32_t capacity = list->count;
    // The entries follow the list header directly, so the caller must have allocated room for
    // count of them behind it.
    uint8_t *entries = reinterpret_cast<uint8_t *>(list) + sizeof(mbz_fcf_list_t);
    // 0xFFFF is both the index that starts the walk and the one that ends it.
    uint32_t index = 0xFFFF, valid = 0, driver_count = 0;
    int result = 0;
    uint8_t answer[MBZ_FCF_ANSWER_SIZE];
    static const uint8_t zero[MBZ_FCF_ANSWER_SIZE] = {};
    // FCF indexes are 16 bits: a driver that never ends the walk is cut off
    // after every index has been asked for once.
    for (uint32_t asked = 0; asked <= 0x10000; asked++) {
        std::memset(answer, 0, sizeof answer);
        // Preset to the end mark, so a driver that stores no next index stops the walk after this
        // answer.
        uint32_t next = 0xFFFF, count = 0;
        mbz_cmd_block_t b = block(board, DriverCommand::GetFcfEntry);
        b.arg1 = addr(&next);
        b.arg2 = addr(&count);
        output(b, answer, sizeof answer);
        b.arg4 = index;
        b.arg5 = sizeof answer;
        // A failed request ends the walk without changing the result, so the entries gathered so
        // far are still returned.
        if (runcmd(&b) != 0)
            break;
        driver_count = count;
        if (std::memcmp(answer, zero, sizeof answer) == 0)
            break;
        // An answer with byte 31 at 0 is neither copied nor counted, but the walk goes on to its
        // next index.
        if (answer[31] != 0) {
            if (valid < capacity)
                putFcfEntry(entries + valid * sizeof(mbz_fcf_entry_t), answer);
            else
                result = MBZ_MORE_DATA;
            valid++;
        }
        index = next;
        if (index == 0xFFFF)
            break;
    }
    // As with the connect list, this is the number found and may exceed the room given;
    // driver_count is the driver's own figure from the last successful request.
    list->count = static_cast<uint16_t>(valid);
    list->driver_count = static_cast<uint16_t>(driver_count);
    return result;
}

} // extern "C"
