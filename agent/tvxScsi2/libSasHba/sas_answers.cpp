/*
 * Builds the byte blocks of SCSI and ATA commands and turns the raw answers into numbers and
 * strings. A caller fills a block with a builder, sends it by its own means, and hands the answer
 * with its received byte count to the matching decoder. Nothing is kept between calls, so the
 * functions can be used in any order. Pages that state their own length are first cut by
 * page_extent, and mode pages are located by mode_page_start, before a field is read.
 */
#include "sas_answers.h"

#include <string.h>

namespace {

uint16_t be16(const uint8_t *p) {
    return (uint16_t)(p[0] << 8 | p[1]);
}
// Each byte is widened to 32 bits before its shift; a top byte of 0x80 or more shifted as an int
// would reach the sign bit.
uint32_t be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
// Only the low 16 bits of v are stored, high byte first. sas_cdb_read_capacity16 relies on this to
// write a 32-bit length as two halves.
void put16(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

/* Bytes of a SCSI page that both the device's length field and the transfer
 * cover: header bytes plus the stated length, cut to what was received. */
size_t page_extent(size_t received, size_t header, size_t stated) {
    // With a 4-byte header and a stated length of 8, a 20-byte answer is used up to byte 12; a
    // stated length of 100 is cut to the 20 received.
    size_t whole = header + stated;
    return whole < received ? whole : received;
}

/* First byte of the mode page after the MODE SENSE(6) header and any block
 * descriptors the device sent despite DBD; 0 when that is beyond the answer. */
size_t mode_page_start(const uint8_t *data, size_t received) {
    if (received < 4)
        return 0;
    // Byte 3 is the block descriptor length: 0 puts the page at byte 4, one 8-byte descriptor puts
    // it at byte 12. Since the start is at least 4, 0 is free to mean failure.
    size_t start = 4 + (size_t)data[3];
    // Two bytes must be present at the start, because callers read the page's length byte before
    // they check further.
    return start + 2 <= received ? start : 0;
}

} // namespace

size_t sas_cdb_inquiry(uint8_t cdb[16], int vpd_page, uint16_t allocation) {
    memset(cdb, 0, 16);
    cdb[0] = 0x12;
    // The EVPD bit and the page code go together; for standard data both must stay 0, or the
    // device rejects the command.
    if (vpd_page != SAS_INQUIRY_STANDARD) {
        cdb[1] = 0x01;
        cdb[2] = (uint8_t)vpd_page;
    }
    put16(cdb + 3, allocation);
    return 6;
}

size_t sas_cdb_read_capacity10(uint8_t cdb[16]) {
    memset(cdb, 0, 16);
    cdb[0] = 0x25;
    return 10;
}

size_t sas_cdb_read_capacity16(uint8_t cdb[16], uint32_t allocation) {
    memset(cdb, 0, 16);
    cdb[0] = 0x9E;
    cdb[1] = 0x10;
    put16(cdb + 10, allocation >> 16);
    put16(cdb + 12, allocation);
    return 16;
}

size_t sas_cdb_mode_sense6(uint8_t cdb[16], uint8_t page, uint8_t allocation) {
    memset(cdb, 0, 16);
    cdb[0] = 0x1A;
    cdb[1] = 0x08;
    // The mask keeps the page code out of the top two bits, which stay 00 and so select current
    // values.
    cdb[2] = page & 0x3F;
    cdb[4] = allocation;
    return 6;
}

size_t sas_cdb_log_sense(uint8_t cdb[16], uint8_t page, uint16_t allocation) {
    memset(cdb, 0, 16);
    cdb[0] = 0x4D;
    cdb[2] = (uint8_t)(0x40 | (page & 0x3F));
    put16(cdb + 7, allocation);
    return 10;
}

size_t sas_cdb_read_grown_defects(uint8_t cdb[16], uint16_t allocation) {
    memset(cdb, 0, 16);
    cdb[0] = 0x37;
    // 0x0D joins the grown-list bit 0x08 with address format 5, which sas_grown_defect_count
    // counts at eight bytes an entry.
    cdb[2] = 0x0D;
    put16(cdb + 7, allocation);
    return 10;
}

size_t sas_cdb_carrier_registers(uint8_t cdb[16], uint8_t bay, uint16_t length) {
    memset(cdb, 0, 16);
    cdb[0] = 0x26;
    cdb[2] = bay;
    cdb[6] = 0x23;
    put16(cdb + 7, length);
    return 10;
}

void ata_fis_identify(uint8_t fis[20]) {
    memset(fis, 0, 20);
    // 0x27 is the host-to-device register FIS type, and 0x80 in the next byte marks it as carrying
    // a command.
    fis[0] = 0x27;
    fis[1] = 0x80;
    fis[2] = ATA_IDENTIFY_DEVICE;
    fis[7] = 0xA0;
    fis[12] = 1;
}

void ata_fis_read_log_ext(uint8_t fis[20], uint8_t log_address, uint16_t count) {
    memset(fis, 0, 20);
    fis[0] = 0x27;
    fis[1] = 0x80;
    fis[2] = ATA_READ_LOG_EXT;
    fis[4] = log_address;
    fis[7] = 0x40;
    // The sector count goes low byte first, unlike the SCSI fields: 0x0102 is stored as 02, 01.
    fis[12] = (uint8_t)count;
    fis[13] = (uint8_t)(count >> 8);
}

long ata_data_word(const uint8_t *data, size_t received, unsigned word) {
    // Word 1 needs four received bytes. The long result keeps a real 0xFFFF, returned as 65535,
    // distinct from -1.
    if ((size_t)word * 2 + 2 > received)
        return -1;
    return (long)(data[2 * word] | data[2 * word + 1] << 8);
}

int sas_inquiry_device_type(const uint8_t *data, size_t received) {
    // The mask drops the peripheral qualifier in the top three bits, so 0x6D reads as type 0x0D.
    return received < 1 ? -1 : data[0] & 0x1F;
}

void sas_inquiry_identity(const uint8_t *data, size_t received, char model[41], char revision[9]) {
    model[0] = revision[0] = '\0';
    // The revision ends at byte 35, so 36 bytes cover all that is copied below.
    if (received < 36 || data[8] == '\0')
        return;
    for (int i = 0; i < 24; i++)
        model[i] = data[8 + i] ? (char)data[8 + i] : ' ';
    model[24] = '\0';
    memcpy(revision, data + 32, 4);
    revision[4] = '\0';
}

int sas_decode_unit_serial(const uint8_t *data, size_t received, char *out, size_t size) {
    if (size == 0)
        return -1;
    out[0] = '\0';
    if (received < 4)
        return -1;
    size_t end = page_extent(received, 4, data[3]);
    size_t n = 0;
    // One place in out is kept for the NUL, so a serial that is too long is cut, not refused.
    // Blanks inside are skipped: "AB 12" becomes "AB12".
    for (size_t i = 4; i < end && n + 1 < size; i++)
        if (data[i] != ' ') {
            if (data[i] == '\0')
                break;
            out[n++] = (char)data[i];
        }
    out[n] = '\0';
    while (n > 0 && out[n - 1] == ' ')
        out[--n] = '\0';
    // A page without serial characters still succeeds and leaves out empty, so callers must test
    // the string as well.
    return 0;
}

int sas_decode_read_capacity10(const uint8_t *data, size_t received, uint32_t *last_lba,
                               uint32_t *block_size) {
    if (received < 8)
        return -1;
    *last_lba = be32(data);
    *block_size = be32(data + 4);
    return 0;
}

int sas_decode_read_capacity16(const uint8_t *data, size_t received, uint64_t *last_lba,
                               uint32_t *block_size) {
    if (received < 12)
        return -1;
    *last_lba = (uint64_t)be32(data) << 32 | be32(data + 4);
    *block_size = be32(data + 8);
    return 0;
}

int sas_decode_rotation_rate(const uint8_t *data, size_t received, unsigned *rpm) {
    size_t p = mode_page_start(data, received);
    // The rate sits in page bytes 20 and 21. With no block descriptor the page starts at 4, so at
    // least 26 bytes must have come.
    if (p == 0 || data[p + 1] <= 21 || p + 22 > received)
        return -1;
    *rpm = be16(data + p + 20);
    return 0;
}

int sas_decode_dexcpt(const uint8_t *data, size_t received, int *dexcpt) {
    size_t p = mode_page_start(data, received);
    if (p == 0 || data[p + 1] < 1 || p + 3 > received)
        return -1;
    *dexcpt = (data[p + 2] & 0x08) != 0;
    return 0;
}

int sas_decode_exceptions_log(const uint8_t *data, size_t received, uint8_t *asc, uint8_t *ascq) {
    if (received < 4)
        return -1;
    // The parameter's own header fills bytes 4 to 7, with its length in byte 7. The sense bytes
    // follow at 8 and 9, hence the minimum of ten.
    size_t end = page_extent(received, 4, be16(data + 2));
    /* parameter 0 with at least the two sense bytes */
    if (end < 10 || data[7] < 2)
        return -1;
    *asc = data[8];
    *ascq = data[9];
    return 0;
}

int sas_log_page_listed(const uint8_t *data, size_t received, uint8_t page) {
    if (received < 4)
        return -1;
    size_t end = page_extent(received, 4, be16(data + 2));
    // The list holds one code per byte, and the top two bits are masked off before the comparison.
    for (size_t i = 4; i < end; i++)
        if ((data[i] & 0x3F) == page)
            return 1;
    return 0;
}

int sas_decode_defect_header(const uint8_t *data, size_t received, unsigned *list_length,
                             unsigned *format) {
    /* The count is the drive's own statement of its list's size: only the
     * header is asked for, and the length is divided, never used to index. */
    if (received < 4)
        return -1;
    *format = data[1] & 0x07;
    *list_length = be16(data + 2);
    return 0;
}

int sas_decode_workload_log(const uint8_t *data, size_t received, struct sas_workload *out) {
    enum { param = 4, version_at = 60, fields_end = 64 };
    if (received < 4)
        return SAS_WORKLOAD_SHORT;
    size_t end = page_extent(received, 4, be16(data + 2));
    // The length byte excludes the parameter's 4-byte header, so 60 is the smallest value
    // accepted, and the page must reach byte 68. *out is written only when the result is
    // SAS_WORKLOAD_OK.
    if (end < param + fields_end || (size_t)data[param + 3] + 4 < fields_end)
        return SAS_WORKLOAD_SHORT;
    const uint8_t *p = data + param;
    // The version is compared as raw bytes: "QZ02" counts as old, while "QZ03" and "QZ10" pass.
    if (memcmp(p + version_at, "QZ03", 4) < 0)
        return SAS_WORKLOAD_OLD_LAYOUT;
    out->power_on_hours = be16(p + 14);
    out->endurance_used = be16(p + 22);
    out->smart_trip = (p[10] & 0x08) != 0;
    return SAS_WORKLOAD_OK;
}

int smp_decode_report_general(const uint8_t *resp, size_t received, unsigned *phys) {
    if (received < 10)
        return -1;
    *phys = resp[9];
    return 0;
}

int smp_decode_discover(const uint8_t *resp, size_t received, struct smp_discover_answer *out) {
    // The attached address ends at byte 31, so 32 bytes cover the required fields.
    if (received < 32)
        return -1;
    memcpy(out->phy_sas_address, resp + 16, 8);
    out->attached_type = (resp[12] >> 4) & 0x07;
    out->attached_target = resp[15];
    memcpy(out->attached_sas_address, resp + 24, 8);
    // Byte 43 is optional: a shorter response is still accepted and counts as a phy that is not
    // virtual.
    out->virtual_phy = received > 43 && (resp[43] & 0x80) != 0;
    return 0;
}
