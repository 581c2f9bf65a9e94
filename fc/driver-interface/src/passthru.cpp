// SCSI/FCP and common-transport pass-through, and the version-2 target
// mapping that adds each unit's device identification.
#include "mbz_internal.h"

#include <cstdlib>
#include <vector>

using namespace mbz;

namespace {

// Sends SCSI, FCP and common-transport commands to remote ports through the driver and turns the
// replies into caller buffers and lengths. The command helpers lay a CDB into a zeroed FCP frame,
// then go down through the SendScsiCmd wrappers to passThrough, which fills one command block and
// runs it. Length pointers work both ways, buffer size in and received count out, so a caller that
// reuses them must set them again before the next call. CT requests take their own path through
// GetCTInfo. The target mapping sits on top and issues one inquiry for each mapped unit.
const uint8_t kZeroWwn[8] = {};
// Laid out as 8 bytes of LUN, 4 of control, 16 of CDB and 4 of expected data length, which is why
// the helpers place the CDB at byte 12 and the length at byte 28.
const uint32_t kFrameSize = 32;
// The small argument is a signed 16-bit field.
const uint32_t kMaxSenseLength = 0x7FFF;

// SCSI and FCP fields are big-endian. Shifting byte by byte gives the same result on any host:
// 0x00012345 becomes 00 01 23 45.
void putBE32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Only the low 16 bits of the value are stored.
void putBE16(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// Common end of the SCSI and FCP paths. A null local_wwn is allowed and is sent as eight zero
// bytes; the target name and both length pointers are required. If the command fails, both lengths
// keep the values the caller passed in.
int passThrough(DriverCommand command, int board, const uint8_t *local_wwn,
                const uint8_t *target_wwn, void *frame, uint32_t frame_length, void *data,
                uint32_t *data_length, void *sense, uint32_t *sense_length, uint32_t value) {
    if (!target_wwn || !data_length || !sense_length || *sense_length > kMaxSenseLength)
        return MBZ_ERROR;
    // This buffer is used in both directions: it carries the local name in bytes 0-7 and the
    // target name in bytes 8-15 to the driver, and comes back with two counts over the first eight
    // bytes. It must therefore be a local copy, never the caller's own WWN arrays.
    uint8_t names[16];
    std::memcpy(names, local_wwn ? local_wwn : kZeroWwn, 8);
    std::memcpy(names + 8, target_wwn, 8);
    mbz_cmd_block_t b = block(board, command);
    b.arg1 = addr(frame);
    b.arg4 = frame_length;
    b.arg2 = addr(sense);
    // The cast keeps the value because lengths above 0x7FFF were turned away at the top.
    b.small_arg = static_cast<int16_t>(*sense_length);
    output(b, data, *data_length);
    b.arg3 = addr(names);
    // The extra value goes out for FCP commands only; the SCSI entry point passes 0 and it is not
    // used.
    if (command == DriverCommand::FcpPassThrough)
        b.arg5 = value;
    if (runcmd(&b) != 0)
        return MBZ_ERROR;
    // The driver put the bytes received into the first two words. The data
    // count never passes the caller's buffer; the sense count is the
    // driver's even when the buffer held less (or nothing), so that a check
    // condition shows whatever room the caller gave.
    uint32_t got_data = loadU32(names);
    // The data count can only shrink: with a 512-byte buffer, 96 bytes received gives 96, while a
    // reported 600 leaves 512.
    if (got_data < *data_length)
        *data_length = got_data;
    *sense_length = loadU32(names + 4);
    return MBZ_OK;
}

// A zeroed FCP frame with the LUN and direction set.
void frameFor(uint8_t frame[kFrameSize], uint64_t lun, uint8_t direction, uint32_t expected) {
    // Clearing first matters because the callers set just the CDB bytes they need and rely on the
    // others being zero.
    std::memset(frame, 0, kFrameSize);
    // The LUN is copied as it lies in memory, with no byte swap, so the caller must hold it in the
    // order the frame needs.
    std::memcpy(frame, &lun, 8);
    frame[11] = direction;
    // The expected transfer length in bytes, which the callers take from the same variable that
    // describes their buffer.
    putBE32(frame + 28, expected);
}

// Direction bits of frame byte 11, named from the initiator's side: write sends data to the
// target, read brings it back.
enum : uint8_t { kWriteData = 1, kReadData = 2 };

// Builds a ten-byte READ or WRITE command. The length is dereferenced while the frame is being
// built, so its null check has to come here and cannot be left to passThrough.
int readWrite(int board, const uint8_t *target_wwn, uint64_t lun, uint32_t block_address,
              void *data, uint32_t *data_length, void *sense, uint32_t *sense_length, bool write) {
    if (!data_length)
        return MBZ_ERROR;
    uint8_t frame[kFrameSize];
    frameFor(frame, lun, write ? kWriteData : kReadData, *data_length);
    uint8_t *cdb = frame + 12;
    // 0x2A is WRITE(10) and 0x28 is READ(10). Their layout is the same, so only the opcode and the
    // frame's direction depend on the flag.
    cdb[0] = write ? 0x2A : 0x28;
    putBE32(cdb + 2, block_address);
    // The CDB counts blocks, not bytes, with a block taken as 512 bytes: a length of 4096 gives 8,
    // stored as 00 08. The division drops any remainder, while the frame still carries the full
    // byte length.
    putBE16(cdb + 7, *data_length / 512);
    return SendScsiCmd(board, target_wwn, frame, kFrameSize, data, data_length, sense,
                       sense_length);
}

// Serves both the plain and the by-WWN inquiry. The plain one passes the zero name as the local
// port.
int inquiry(int board, const uint8_t *local_wwn, const uint8_t *target_wwn, uint64_t lun,
            uint8_t evpd, uint32_t page_code, void *response, uint32_t *response_length,
            void *sense, uint32_t *sense_length) {
    if (!response_length)
        return MBZ_ERROR;
    uint8_t frame[kFrameSize];
    frameFor(frame, lun, kReadData, *response_length);
    uint8_t *cdb = frame + 12;
    cdb[0] = 0x12;
    // A nonzero evpd asks for a vital product data page instead of the standard inquiry data.
    cdb[1] = evpd;
    // The page code is used only with evpd; for standard inquiry data the byte stays zero whatever
    // the caller passed.
    if (evpd)
        cdb[2] = static_cast<uint8_t>(page_code);
    // The allocation length is a single byte here, so 255 is the largest size it can express. The
    // device identification lookup below uses a buffer of exactly that size.
    cdb[4] = static_cast<uint8_t>(*response_length);
    return SendScsiCmdByWWN(board, local_wwn, target_wwn, frame, kFrameSize, response,
                            response_length, sense, sense_length);
}

int readCapacity(int board, const uint8_t *local_wwn, const uint8_t *target_wwn, uint64_t lun,
                 void *response, uint32_t *response_length, void *sense, uint32_t *sense_length) {
    if (!response_length)
        return MBZ_ERROR;
    uint8_t frame[kFrameSize];
    frameFor(frame, lun, kReadData, *response_length);
    // READ CAPACITY(10) needs nothing but its opcode; the zeroed frame supplies the other CDB
    // bytes.
    frame[12] = 0x25;
    return SendScsiCmdByWWN(board, local_wwn, target_wwn, frame, kFrameSize, response,
                            response_length, sense, sense_length);
}

int reportLuns(int board, const uint8_t *local_wwn, const uint8_t *target_wwn, void *response,
               uint32_t *response_length, void *sense, uint32_t *sense_length) {
    if (!response_length)
        return MBZ_ERROR;
    uint8_t frame[kFrameSize];
    // The command asks about the whole target, so it is addressed to LUN 0 and the entry points
    // take no LUN.
    frameFor(frame, 0, kReadData, *response_length);
    frame[12] = 0xA0;
    // REPORT LUNS has its four-byte allocation length at CDB bytes 6-9, so the size is not limited
    // to one byte as it is for inquiry.
    putBE32(frame + 12 + 6, *response_length);
    return SendScsiCmdByWWN(board, local_wwn, target_wwn, frame, kFrameSize, response,
                            response_length, sense, sense_length);
}

} // namespace

extern "C" {

int SendScsiCmdByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn, void *frame,
                     uint32_t frame_length, void *data, uint32_t *data_length, void *sense,
                     uint32_t *sense_length) {
    return passThrough(DriverCommand::ScsiPassThrough, board, local_wwn, target_wwn, frame,
                       frame_length, data, data_length, sense, sense_length, 0);
}

int SendScsiCmd(int board, const uint8_t *target_wwn, void *frame, uint32_t frame_length,
                void *data, uint32_t *data_length, void *sense, uint32_t *sense_length) {
    return SendScsiCmdByWWN(board, kZeroWwn, target_wwn, frame, frame_length, data, data_length,
                            sense, sense_length);
}

int SendFcpCmdByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn, void *frame,
                    uint32_t frame_length, void *data, uint32_t *data_length, void *sense,
                    uint32_t *sense_length, uint32_t value) {
    return passThrough(DriverCommand::FcpPassThrough, board, local_wwn, target_wwn, frame,
                       frame_length, data, data_length, sense, sense_length, value);
}

int SendFcpCmdEx(int board, const uint8_t *target_wwn, void *frame, uint32_t frame_length,
                 void *data, uint32_t *data_length, void *sense, uint32_t *sense_length,
                 uint32_t value) {
    return SendFcpCmdByWWN(board, kZeroWwn, target_wwn, frame, frame_length, data, data_length,
                           sense, sense_length, value);
}

int MBZ_SendFcpCmd(int board, const uint8_t *target_wwn, void *frame, uint32_t frame_length,
                   void *data, uint32_t *data_length, void *sense, uint32_t *sense_length) {
    return SendFcpCmdEx(board, target_wwn, frame, frame_length, data, data_length, sense,
                        sense_length, 0);
}

int SendFcpCmd(int board, const uint8_t *target_wwn, void *frame, uint32_t frame_length, void *data,
               uint32_t *data_length, void *sense, uint32_t *sense_length) {
    return SendFcpCmdEx(board, target_wwn, frame, frame_length, data, data_length, sense,
                        sense_length, 0);
}

int SendScsiRead(int board, const uint8_t *target_wwn, uint64_t lun, uint32_t block_address,
                 void *data, uint32_t *data_length, void *sense, uint32_t *sense_length) {
    return readWrite(board, target_wwn, lun, block_address, data, data_length, sense, sense_length,
                     false);
}

int SendScsiWrite(int board, const uint8_t *target_wwn, uint64_t lun, uint32_t block_address,
                  void *data, uint32_t *data_length, void *sense, uint32_t *sense_length) {
    return readWrite(board, target_wwn, lun, block_address, data, data_length, sense, sense_length,
                     true);
}

int SendScsiInquiry(int board, const uint8_t *target_wwn, uint64_t lun, uint8_t evpd,
                    uint32_t page_code, void *response, uint32_t *response_length, void *sense,
                    uint32_t *sense_length) {
    return inquiry(board, kZeroWwn, target_wwn, lun, evpd, page_code, response, response_length,
                   sense, sense_length);
}

int MBZ_SendScsiInquiryByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn,
                             uint64_t lun, uint8_t evpd, uint32_t page_code, void *response,
                             uint32_t *response_length, void *sense, uint32_t *sense_length) {
    return inquiry(board, local_wwn, target_wwn, lun, evpd, page_code, response, response_length,
                   sense, sense_length);
}

int SendReadCapacity(int board, const uint8_t *target_wwn, uint64_t lun, void *response,
                     uint32_t *response_length, void *sense, uint32_t *sense_length) {
    return readCapacity(board, kZeroWwn, target_wwn, lun, response, response_length, sense,
                        sense_length);
}

int MBZ_SendReadCapacityByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn,
                              uint64_t lun, void *response, uint32_t *response_length, void *sense,
                              uint32_t *sense_length) {
    return readCapacity(board, local_wwn, target_wwn, lun, response, response_length, sense,
                        sense_length);
}

int SendReportLUNs(int board, const uint8_t *target_wwn, void *response, uint32_t *response_length,
                   void *sense, uint32_t *sense_length) {
    return reportLuns(board, kZeroWwn, target_wwn, response, response_length, sense, sense_length);
}

int MBZ_SendReportLUNsByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn,
                            void *response, uint32_t *response_length, void *sense,
                            uint32_t *sense_length) {
    return reportLuns(board, local_wwn, target_wwn, response, response_length, sense, sense_length);
}

// Returns the driver's answer when the command succeeds, and otherwise a code from 0 down to -4
// chosen by errno. SendCTPassThru depends on a usable answer being greater than zero.
int GetCTInfo(int board, uint32_t destination, void *request, uint32_t request_length,
              void *response, uint32_t response_size) {
    // Accepts only the well-known address range: 0xFFFFFC passes, while an ordinary port address
    // such as 0x010200 is refused before the driver is called.
    if ((destination & 0xFFFF00u) != 0xFFFF00u)
        return -4;
    // Preset to the general error, so a command that succeeds without filling in an answer is
    // still reported as -4.
    uint32_t answer = static_cast<uint32_t>(-4);
    mbz_cmd_block_t b = block(board, DriverCommand::CtPassThrough);
    b.small_arg = 5;
    b.arg1 = addr(request);
    b.arg2 = addr(response);
    b.arg3 = destination;
    b.arg4 = request_length;
    b.arg5 = response_size;
    output(b, &answer, sizeof answer);
    if (runcmd(&b) == 0)
        return static_cast<int>(answer);
    // errno is read straight after runcmd; a library call put in between could overwrite it.
    switch (errno) {
    case EACCES:
        return -1;
    case ENOMEM:
        return -2;
    case ERANGE:
        return -3;
    case ETIMEDOUT:
        // A timeout gives 0, which is neither a byte count nor one of the negative codes.
        // SendCTPassThru treats it as a failure too.
        return 0;
    default:
        return -4;
    }
}

// Picks the destination address from the request itself. The minimum length of 5 is what makes
// reading byte 4 valid.
int SendCTPassThru(int board, void *request, uint32_t request_length, void *response,
                   uint32_t *response_length) {
    // The FC-GS type is byte 4 of the CT header.
    if (!request || request_length < 5 || !response_length)
        return MBZ_ERROR;
    uint32_t destination;
    switch (static_cast<const uint8_t *>(request)[4]) {
    case 0xFA:
        destination = 0xFFFFFA;
        break;
    case 0xFB:
        destination = 0xFFFFFB;
        break;
    case 0xFD:
        destination = 0xFFFFFD;
        break;
    default:
        // Types without a case of their own, 0xFC included, go to the directory server address.
        destination = 0xFFFFFC;
        break;
    }
    int answer = GetCTInfo(board, destination, request, request_length, response, *response_length);
    if (answer <= 0)
        return MBZ_ERROR;
    // The length is lowered to the bytes received but never raised above the caller's buffer size.
    if (static_cast<uint32_t>(answer) < *response_length)
        *response_length = static_cast<uint32_t>(answer);
    return MBZ_OK;
}

// Reads the version-1 mapping into a private buffer, then copies each entry into the wider
// version-2 slot and tries to add its identification. The first word of mapping is the entry
// capacity on the way in and the entry count on the way out.
int MBZ_GetFcpTargetMappingV2(int board, const uint8_t *local_wwn, void *mapping) {
    if (!local_wwn || !mapping)
        return MBZ_ERROR;
    uint8_t port[MBZ_PORT_ATTRIBUTES_SIZE] = {};
    if (GetAdapterPortAttributes(board, 0, port) != 0)
        return MBZ_ERROR;
    // Only port 0 of the board is compared, so another name gives MBZ_NO_SUCH_PORT.
    if (std::memcmp(local_wwn, port + MBZ_PORT_ATTR_PORT_WWN, 8) != 0)
        return MBZ_NO_SUCH_PORT;

    uint8_t *out = static_cast<uint8_t *>(mapping);
    uint32_t capacity = loadU32(out), size;
    if (!sizeFor(capacity, MBZ_FCP_MAPPING_ENTRY_SIZE, MBZ_FCP_MAPPING_HEADER_SIZE, &size))
        return MBZ_ERROR;
    // A separate buffer is needed because the two versions have different entry sizes and so
    // different strides.
    uint8_t *v1 = static_cast<uint8_t *>(std::calloc(1, size));
    if (!v1)
        return MBZ_ERROR;
    storeU32(v1, capacity);
    int rc = GetFcpTargetMapping(board, v1);
    if (rc != MBZ_OK) {
        // When there are more entries than room, the count is passed on so that the caller can
        // allocate a larger record and call again. Other failures leave the caller's count as it
        // was.
        if (rc == MBZ_MORE_DATA)
            storeU32(out, loadU32(v1));
        std::free(v1);
        return rc == MBZ_MORE_DATA ? MBZ_MORE_DATA : MBZ_ERROR;
    }
    // Never more entries than either record holds.
    uint32_t count = loadU32(v1);
    if (count > capacity)
        count = capacity;
    storeU32(out, count);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *src =
            v1 + MBZ_FCP_MAPPING_HEADER_SIZE + static_cast<size_t>(i) * MBZ_FCP_MAPPING_ENTRY_SIZE;
        uint8_t *dst = out + MBZ_FCP_MAPPING_HEADER_SIZE +
                       static_cast<size_t>(i) * MBZ_FCP_MAPPING_V2_ENTRY_SIZE;
        std::memcpy(dst, src, MBZ_FCP_MAPPING_ENTRY_SIZE);
        uint64_t lun;
        std::memcpy(&lun, src + MBZ_FCP_ENTRY_FCP_LUN, 8);
        uint8_t response[255] = {};
        uint8_t sense[64] = {};
        uint32_t response_length = sizeof response, sense_length = sizeof sense;
        // Page 0x83 is device identification. The lookup is optional: when it fails, the entry is
        // still counted and keeps its mapping data, but no identification is written.
        if (SendScsiInquiry(board, src + MBZ_FCP_ENTRY_PORT_WWN, lun, 1, 0x83, response,
                            &response_length, sense, &sense_length) != 0)
            continue;
        // Eight bytes cover the page header and the first descriptor's header, which are read
        // next. A nonzero sense count means that the unit reported a condition instead of plain
        // data.
        if (response_length < 8 || sense_length != 0)
            continue;
        // First identification descriptor: association 0, identifier type 0-3.
        uint8_t ident = response[5];
        // Bits 4-5 hold the association and the low four bits the type: 0x03 is accepted, while
        // 0x13 names a port rather than the unit and is skipped.
        if ((ident & 0x30) != 0 || (ident & 0x0F) > 3)
            continue;
        // The stored identification includes the descriptor's own 4-byte header. A 16-byte
        // identifier gives a length of 20 and needs at least 24 response bytes, because the
        // descriptor starts at offset 4.
        uint32_t length = response[7] + 4u;
        if (length <= MBZ_FCP_LUID_SIZE && 4 + length <= response_length)
            std::memcpy(dst + MBZ_FCP_ENTRY_V2_LUID, response + 4, length);
    }
    std::free(v1);
    return MBZ_OK;
}

} // extern "C"
