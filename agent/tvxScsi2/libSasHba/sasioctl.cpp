/* The CSMI request wrappers. The driver learns the block's size only from
 * Length, and what it writes back into the block is not trusted further than
 * the block reaches: every count it reports is cut to what the block holds. */
#include "sasioctl.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// Sends CSMI requests to the SAS driver and bounds the counts that come back. Each wrapper chooses
// a control code and goes through issue, which fills the common header: issueFixed serves blocks
// of constant size, issueListing those with a caller-sized list, and passThrough those followed by
// data. Results other than zero from the driver call are handed on; the SSP and SMP wrappers add
// -2 for a request that was delivered but failed at the device or connection.
const uint32_t kHeaderSize = sizeof(IOCTL_HEADER);

// Length excludes the header, so a block smaller than the header is refused before the subtraction
// can wrap. ReturnCode is cleared so that a value from an earlier use of the block does not
// remain.
int issue(SAS_HANDLE Handle, uint32_t ControlCode, IOCTL_HEADER *pHeader, uint32_t ulBlockSize) {
    if (!pHeader || ulBlockSize < kHeaderSize)
        return -1;
    pHeader->Timeout = CSMI_SAS_TIMEOUT;
    pHeader->ReturnCode = 0;
    pHeader->Length = ulBlockSize - kHeaderSize;
    return SasDeviceIoControl(Handle, ControlCode, pHeader);
}

// The size comes from the block's type, and a null buffer is passed on as a null header, which
// issue turns into -1.
template <typename Block> int issueFixed(SAS_HANDLE Handle, uint32_t ControlCode, Block *pBuffer) {
    return issue(Handle, ControlCode, pBuffer ? &pBuffer->IoctlHeader : nullptr, sizeof(Block));
}

// The cast loses nothing: it happens only when limit is below value, so limit fits the field's
// type. A one-byte count of 200 with limit 32 becomes 32.
template <typename T> void cutTo(T &value, uint64_t limit) {
    if (value > limit)
        value = static_cast<T>(limit);
}

/* A block of the caller's size: a fixed head, then a list of entries whose
 * count the driver reports; the count is cut to the entries the block holds. */
template <typename Block, typename CountOf>
int issueListing(SAS_HANDLE Handle, uint32_t ControlCode, Block *pBuffer, uint32_t ulSize,
                 uint32_t ulHeadSize, size_t ulEntrySize, CountOf countOf) {
    // Besides null, this rejects a size below the head, which would make the subtraction further
    // down wrap to a huge limit.
    if (!pBuffer || ulSize < ulHeadSize)
        return -1;
    int rc = issue(Handle, ControlCode, &pBuffer->IoctlHeader, ulSize);
    // Applied after a failed request too, as the caller may still look at the count. With 100
    // bytes, a 20-byte head and 16-byte entries, at most 5 remain.
    cutTo(countOf(*pBuffer), (ulSize - ulHeadSize) / ulEntrySize);
    return rc;
}

} // namespace

int CsmiSasGetDriverInfo(SAS_HANDLE Handle, CSMI_SAS_DRIVER_INFO_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_DRIVER_INFO, pBuffer);
}

int CsmiSasGetControllerConfig(SAS_HANDLE Handle, CSMI_SAS_CNTLR_CONFIG_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_CNTLR_CONFIG, pBuffer);
}

int CsmiSasGetControllerStatus(SAS_HANDLE Handle, CSMI_SAS_CNTLR_STATUS_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_CNTLR_STATUS, pBuffer);
}

int CsmiSasGetRaidInfo(SAS_HANDLE Handle, CSMI_SAS_RAID_INFO_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_RAID_INFO, pBuffer);
}

// ulSize is the whole block, header included. The lambda returns a reference, so the cut changes
// the drive count inside the caller's block.
int CsmiSasGetRaidConfig(SAS_HANDLE Handle, uint32_t ulSize, CSMI_SAS_RAID_CONFIG_BUFFER *pBuffer) {
    return issueListing(
        Handle, CC_CSMI_SAS_GET_RAID_CONFIG, pBuffer, ulSize, CSMI_SAS_RAID_CONFIG_HEAD_SIZE,
        sizeof(CSMI_SAS_RAID_DRIVES),
        [](CSMI_SAS_RAID_CONFIG_BUFFER & b) -> auto & { return b.Configuration.bDriveCount; });
}

int CsmiSasGetPhyInfo(SAS_HANDLE Handle, CSMI_SAS_PHY_INFO_BUFFER *pBuffer) {
    int rc = issueFixed(Handle, CC_CSMI_SAS_GET_PHY_INFO, pBuffer);
    // Callers can loop up to this count without passing the maximum number of phys, whether or not
    // the request succeeded.
    if (pBuffer)
        cutTo(pBuffer->Information.bNumberOfPhys, CSMI_SAS_MAX_PHYS);
    return rc;
}

int CsmiSasSmpPassThru(SAS_HANDLE Handle, CSMI_SAS_SMP_PASSTHRU_BUFFER *pBuffer) {
    int rc = issueFixed(Handle, CC_CSMI_SAS_SMP_PASSTHRU, pBuffer);
    if (!pBuffer)
        return rc;
    CSMI_SAS_SMP_PASSTHRU &p = pBuffer->Parameters;
    cutTo(p.uResponseBytes, sizeof(p.Response));
    // The driver call can succeed while the connection or the SMP function fails; only then is the
    // result -2. A driver error keeps its own code.
    if (rc == 0 && (p.bConnectionStatus != 0 || p.Response.bFunctionResult != 0))
        return -2;
    return rc;
}

/* A pass-through block holds the data length the caller gave it; the driver
 * may rewrite the field, so the caller's value is kept and bounds the
 * data bytes reported. */
template <typename Block> int passThrough(SAS_HANDLE Handle, uint32_t ControlCode, Block *pBuffer) {
    if (!pBuffer)
        return -1;
    const uint32_t ulDataLength = pBuffer->Parameters.uDataLength;
    // Without this check the block size below could wrap to a small number, and the driver would
    // be told a length unrelated to the data.
    if (ulDataLength > UINT32_MAX - sizeof(Block))
        return -1;
    int rc = issue(Handle, ControlCode, &pBuffer->IoctlHeader,
                   static_cast<uint32_t>(sizeof(Block) + ulDataLength));
    // Restored on failure as well, so the block can be reused with the length the caller set.
    pBuffer->Parameters.uDataLength = ulDataLength;
    cutTo(pBuffer->Status.uDataBytes, ulDataLength);
    return rc;
}

int CsmiSasSspPassThru(SAS_HANDLE Handle, CSMI_SAS_SSP_PASSTHRU_BUFFER *pBuffer) {
    int rc = passThrough(Handle, CC_CSMI_SAS_SSP_PASSTHRU, pBuffer);
    // A zero result implies a non-null buffer, since passThrough returns -1 for null. Any nonzero
    // SCSI status, check condition included, becomes -2.
    if (rc == 0 && (pBuffer->Status.bConnectionStatus != 0 || pBuffer->Status.bStatus != 0))
        return -2;
    return rc;
}

// Unlike the SSP wrapper, this does not look at the connection status; a zero result says only
// that the driver call succeeded.
int CsmiSasStpPassThru(SAS_HANDLE Handle, CSMI_SAS_STP_PASSTHRU_BUFFER *pBuffer) {
    return passThrough(Handle, CC_CSMI_SAS_STP_PASSTHRU, pBuffer);
}

int CsmiSasGetSataSignature(SAS_HANDLE Handle, CSMI_SAS_SATA_SIGNATURE_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_SATA_SIGNATURE, pBuffer);
}

int CsmiSasGetScsiAddress(SAS_HANDLE Handle, CSMI_SAS_GET_SCSI_ADDRESS_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_SCSI_ADDRESS, pBuffer);
}

int CsmiSasGetDeviceAddress(SAS_HANDLE Handle, CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_DEVICE_ADDRESS, pBuffer);
}

int CsmiSasGetConnectorInfo(SAS_HANDLE Handle, CSMI_SAS_CONNECTOR_INFO_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_CONNECTOR_INFO, pBuffer);
}

// As with the RAID configuration, the caller sizes the block and the identifier count is cut to
// the entries that fit.
int CsmiSasGetLocation(SAS_HANDLE Handle, uint32_t ulSize, CSMI_SAS_GET_LOCATION_BUFFER *pBuffer) {
    return issueListing(
        Handle, CC_CSMI_SAS_GET_LOCATION, pBuffer, ulSize, CSMI_SAS_LOCATION_HEAD_SIZE,
        sizeof(CSMI_SAS_LOCATION_IDENTIFIER),
        [](CSMI_SAS_GET_LOCATION_BUFFER & b) -> auto & { return b.bNumberOfLocationIdentifiers; });
}

int CsmiSasGetQuillFrameInfo(SAS_HANDLE Handle, CSMI_SAS_QUILL_FRAME_INFO_BUFFER *pBuffer) {
    return issueFixed(Handle, CC_CSMI_SAS_GET_QUILL_FRAME_INFO, pBuffer);
}

int CsmiSasReadI2C(SAS_HANDLE Handle, CSMI_SAS_I2C_TRANSFER_BUFFER *pBuffer) {
    int rc = issueFixed(Handle, CC_CSMI_SAS_READ_I2C, pBuffer);
    // Keeps the reported transfer length within the block's fixed data array, even when the read
    // failed.
    if (pBuffer)
        cutTo(pBuffer->I2cDataBuffer.uTransferLength, sizeof(pBuffer->I2cDataBuffer.bDataBuffer));
    return rc;
}
