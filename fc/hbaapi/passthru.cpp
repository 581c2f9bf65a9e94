// Pass-through entries: CT, events, RNID and the SCSI commands.
#include "hbaapi_internal.h"
#include <mbz/mbz.h>

#include <cstdio>

namespace {

// Checks the handle and buffers of pass-through requests and hands them to driver calls that take
// an adapter index. Simple requests go through with_index, while the SCSI commands go through
// scsi_command, which also clears the buffers and interprets the sense count. Both turn the handle
// into an index before judging the arguments, so a bad handle is reported ahead of a bad buffer.
// Small helpers for byte reversal, blank skipping and hex output are also here.
constexpr HBA_UINT32 kCtHeaderSize = 16; // the CT_IU preamble of FC-GS

using quorex::unusable;

// args_usable: false when a buffer the call needs is NULL (after the handle
// check, before any request).
template <class Call> HBA_STATUS with_index(HBA_HANDLE handle, bool args_usable, Call call) {
    // The caller has already worked out args_usable when this runs, so that expression must itself
    // cope with NULL pointers, whatever the handle is.
    unsigned int index;
    if (verifyHandle(handle, &index) != HBA_STATUS_OK)
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    if (!args_usable)
        return HBA_STATUS_ERROR_ARG;
    return call(static_cast<int>(index));
}

// Shared tail of the three SCSI commands: buffers zeroed over their given
// sizes, the command sent with local sizes, sense data turned into a check
// condition. Returns the status and the sense bytes returned.
template <class Send>
HBA_STATUS scsi_command(HBA_HANDLE handle, void *response, HBA_UINT32 response_size, void *sense,
                        HBA_UINT32 sense_size, HBA_UINT32 *sense_returned, Send send) {
    unsigned int index;
    *sense_returned = 0;
    if (verifyHandle(handle, &index) != HBA_STATUS_OK)
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    if (unusable(response, response_size) || unusable(sense, sense_size))
        return HBA_STATUS_ERROR_ARG;
    // Cleared only after both buffers pass the check, so a refused call leaves them as they were.
    if (response && response_size)
        memset(response, 0, response_size);
    if (sense && sense_size)
        memset(sense, 0, sense_size);
    // The sizes came by value; these copies give the driver something to update. The final
    // response length stays here and is not returned to the caller.
    HBA_UINT32 rsize = response_size, ssize = sense_size;
    HBA_STATUS status = send(static_cast<int>(index), &rsize, &ssize);
    // ssize starts as the buffer's capacity, so the send must set it to 0 when there is no sense
    // data. A failed send keeps its own status. A count of 96 for a 64-byte buffer is passed on as
    // 64.
    if (status == HBA_STATUS_OK && ssize != 0)
        status = HBA_STATUS_SCSI_CHECK_CONDITION;
    // The driver's count never reaches past the caller's buffer.
    *sense_returned = ssize < sense_size ? ssize : sense_size;
    return status;
}

} // namespace

extern "C" {

// Builds the result in tmp, so source and destination may be the same buffer, as reverseBytes
// callers rely on. Bytes 01 02 03 04 become 04 03 02 01. n is taken modulo 256 to fit tmp, so 256
// copies nothing.
void ReverseInteger(const void *source, void *destination, unsigned int n) {
    n %= 256;
    const unsigned char *s = static_cast<const unsigned char *>(source);
    unsigned char tmp[256];
    for (unsigned int i = 0; i < n; i++)
        tmp[i] = s[n - 1 - i];
    memcpy(destination, tmp, n);
}

// Returns a pointer into the same text, at its terminator if only blanks and tabs remain. Newlines
// are not skipped.
char *skipWhiteSpace(char *text) {
    while (*text == ' ' || *text == '\t')
        text++;
    return text;
}

// Prints 20 bytes to a line. The closing newline is unconditional, so a count of 0 or a multiple
// of 20 ends with an empty line.
void hexBufDump(const void *bytes, unsigned int count, const char *title) {
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    if (title)
        printf("%s:\n", title);
    for (unsigned int i = 0; i < count; i++) {
        printf("%02x ", p[i]);
        if ((i + 1) % 20 == 0)
            printf("\n");
    }
    printf("\n");
    fflush(stdout);
}

HBA_STATUS QUOREX_SendCTPassThru(HBA_HANDLE handle, void *request, HBA_UINT32 request_size,
                                 void *response, HBA_UINT32 response_size) {
    // The destination comes from the request's CT header, which must be there.
    bool usable = request && request_size >= kCtHeaderSize && !unusable(response, response_size);
    return with_index(handle, usable, [&](int i) {
        return mpxSendCTPassThru(i, request, request_size, response, response_size);
    });
}

HBA_STATUS QUOREX_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO *events, HBA_UINT32 *count) {
    // count is tested first because *count is read here, before the handle is checked.
    bool usable = count && !unusable(events, *count);
    return with_index(handle, usable, [&](int i) { return GetEventBuffer(i, events, count); });
}

HBA_STATUS QUOREX_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *info) {
    return with_index(handle, !unusable(info), [&](int i) { return SetRNIDMgmtInfo(i, info); });
}

HBA_STATUS QUOREX_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *info) {
    return with_index(handle, !unusable(info), [&](int i) { return GetRNIDMgmtInfo(i, info); });
}

HBA_STATUS QUOREX_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE type, void *response,
                           HBA_UINT32 *response_size) {
    bool usable = response_size && !unusable(response, *response_size);
    return with_index(handle, usable, [&](int i) {
        return SendRNID(i, wwn.wwn, static_cast<uint32_t>(type), response, response_size);
    });
}

// Unpacks the port name into its raw bytes, as the next two functions do. The sizes stay pointers
// so that the driver's counts reach the locals in scsi_command.
HBA_STATUS mpxSendScsiInquiry(int index, HBA_WWN port_wwn, HBA_UINT64 fcp_lun, HBA_UINT8 evpd,
                              HBA_UINT32 page_code, void *response, HBA_UINT32 *response_size,
                              void *sense, HBA_UINT32 *sense_size) {
    return SendScsiInquiry(index, port_wwn.wwn, fcp_lun, evpd, page_code, response, response_size,
                           sense, sense_size);
}

HBA_STATUS mpxSendReportLUNs(int index, HBA_WWN port_wwn, void *response, HBA_UINT32 *response_size,
                             void *sense, HBA_UINT32 *sense_size) {
    return SendReportLUNs(index, port_wwn.wwn, response, response_size, sense, sense_size);
}

HBA_STATUS mpxSendReadCapacity(int index, HBA_WWN port_wwn, HBA_UINT64 fcp_lun, void *response,
                               HBA_UINT32 *response_size, void *sense, HBA_UINT32 *sense_size) {
    return SendReadCapacity(index, port_wwn.wwn, fcp_lun, response, response_size, sense,
                            sense_size);
}

HBA_STATUS QUOREX_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN port_wwn, HBA_UINT64 fcp_lun,
                                  HBA_UINT8 evpd, HBA_UINT32 page_code, void *response,
                                  HBA_UINT32 response_size, void *sense, HBA_UINT32 sense_size) {
    unsigned int index;
    // Checked here as well as in scsi_command, so that a bad handle is still reported ahead of an
    // oversized response: 255 passes, 256 is refused.
    if (verifyHandle(handle, &index) != HBA_STATUS_OK)
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    if (response_size > 255) // the INQUIRY allocation length is one byte
        return HBA_STATUS_ERROR_ARG;
    HBA_UINT32 sense_returned;
    return scsi_command(handle, response, response_size, sense, sense_size, &sense_returned,
                        [&](int i, HBA_UINT32 *rsize, HBA_UINT32 *ssize) {
                            return mpxSendScsiInquiry(i, port_wwn, fcp_lun, evpd, page_code,
                                                      response, rsize, sense, ssize);
                        });
}

HBA_STATUS QUOREX_SendReportLUNs(HBA_HANDLE handle, HBA_WWN port_wwn, void *response,
                                 HBA_UINT32 response_size, void *sense, HBA_UINT32 sense_size) {
    HBA_UINT32 sense_returned;
    HBA_STATUS status =
        scsi_command(handle, response, response_size, sense, sense_size, &sense_returned,
                     [&](int i, HBA_UINT32 *rsize, HBA_UINT32 *ssize) {
                         return mpxSendReportLUNs(i, port_wwn, response, rsize, sense, ssize);
                     });
    // Of the three SCSI commands, this one prints the sense data to standard output.
    // sense_returned is already limited to the buffer, so the dump stays inside it, and with no
    // sense buffer only the title and a newline appear.
    if (status == HBA_STATUS_SCSI_CHECK_CONDITION)
        hexBufDump(sense, sense_returned, "SenseInfo");
    return status;
}

HBA_STATUS QUOREX_SendReadCapacity(HBA_HANDLE handle, HBA_WWN port_wwn, HBA_UINT64 fcp_lun,
                                   void *response, HBA_UINT32 response_size, void *sense,
                                   HBA_UINT32 sense_size) {
    HBA_UINT32 sense_returned;
    return scsi_command(handle, response, response_size, sense, sense_size, &sense_returned,
                        [&](int i, HBA_UINT32 *rsize, HBA_UINT32 *ssize) {
                            return mpxSendReadCapacity(i, port_wwn, fcp_lun, response, rsize, sense,
                                                       ssize);
                        });
}

} // extern "C"
