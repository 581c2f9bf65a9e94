/*
 * Asks the disks and tape drives of one HBA about themselves with SCSI and ATA commands sent
 * through the CSMI pass-through calls, and keeps the answers in one record per drive. A disk
 * enters at ProcessDiskDriveInfo, which finds or creates its record, stores the model and hands
 * over to UpdatePhyDrvData; that runs the questions in a fixed order and derives Status, then
 * Condition, at the end. A zero or empty field in the record means "ask again", so many answers
 * are cached between passes. The countdown phyDrvPollsRemaining holds back the defect list and the
 * workload log until it reaches zero. Tapes go through ProcessTapeDriveInfo, which reads their
 * identity when the record is created.
 */
#include "sasdrive.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "sas_answers.h"
#include "sas_rules.h"
#include "sasioctl.h"

namespace {

/* Data lengths of the questions. */
const uint32_t kSerialLength = 255;
// Must stay within 255: mode_page_question casts it to the single allocation length byte of MODE
// SENSE(6).
const uint32_t kModePageLength = 255;
// Also sizes Answer::data, so a SCSI question longer than this is refused by scsi_question unless
// the constant grows with it.
const uint32_t kExceptionsLogLength = 1204;
const uint32_t kSupportedPagesLength = 252;
const uint32_t kWorkloadLogLength = 128;
const uint32_t kDefectDataLength = 255;
const uint32_t kCapacity16Length = 32;
const uint32_t kAtaSectorLength = 512;
const uint32_t kCarrierRegisterLength = 16;

// UpdatePhyDrvData copies a buffer of this size whole into SerialNumber, so that field must hold
// at least 41 bytes: 40 characters and the NUL.
const uint8_t kDriveSerialSize = 41;
const uint8_t kTapeSerialSize = 65;

const uint8_t kWorkloadLogPage = 0x36;
const uint8_t kSolidStateMediaPage = 0x11;

/* A question whose answer is read into a local buffer: the CDB, the data
 * length to ask for, and what came. */
struct Answer {
    uint8_t data[kExceptionsLogLength];
    size_t received = 0;
};

// The length check comes before anything is sent, because SasScsiRead writes up to length bytes
// into answer.data and cannot know how large that buffer is.
int scsi_question(SAS_LL_HBA *pHba, const SAS_TARGET &target, const uint8_t *cdb, size_t cdbLength,
                  uint32_t length, Answer &answer) {
    if (length > sizeof answer.data)
        return -1;
    return SasScsiRead(pHba, &target, cdb, cdbLength, length, answer.data, &answer.received);
}

int drive_question(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv, const uint8_t *cdb, size_t cdbLength,
                   uint32_t length, Answer &answer) {
    SAS_TARGET target;
    SasTargetOfDrive(pPhyDrv, &target);
    return scsi_question(pHba, target, cdb, cdbLength, length, answer);
}

int mode_page_question(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv, uint8_t page, Answer &answer) {
    uint8_t cdb[16];
    size_t cdbLength = sas_cdb_mode_sense6(cdb, page, (uint8_t)kModePageLength);
    return drive_question(pHba, pPhyDrv, cdb, cdbLength, kModePageLength, answer);
}

int log_page_question(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv, uint8_t page, uint32_t length,
                      Answer &answer) {
    uint8_t cdb[16];
    size_t cdbLength = sas_cdb_log_sense(cdb, page, (uint16_t)length);
    return drive_question(pHba, pPhyDrv, cdb, cdbLength, length, answer);
}

// Clears pOut first, so after a failed or short answer the bytes that did not come read as zero
// and not as leftovers. A nonzero return means pOut holds no identity.
int inquiry_question(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, int page,
                     BUS_INQUIRY_DATA *pOut) {
    memset(pOut, 0, sizeof *pOut);
    SAS_TARGET target;
    SasTargetOfEntity(pPhy, &target);
    uint8_t cdb[16];
    size_t cdbLength = sas_cdb_inquiry(cdb, page, SAS_INQUIRY_LENGTH);
    Answer a;
    int rc = scsi_question(pHba, target, cdb, cdbLength, SAS_INQUIRY_LENGTH, a);
    if (rc != 0)
        return rc;
    /* an answer without even its header tells nothing */
    if (a.received < 5)
        return -1;
    memcpy(pOut, a.data, a.received < sizeof *pOut ? a.received : sizeof *pOut);
    SasDropPartialIdentity(pOut, a.received);
    return 0;
}

// Sets the wear status and the three wear values together, so that an estimate cannot outlive the
// numbers it was computed from. The media type is left alone; callers set it themselves.
void set_ssd_unknown(TVX_SAS_PHYSICAL &d) {
    d.phyDrvSSDWearStatus = 1;
    d.phyDrvPowerOnHours = SAS_UNKNOWN_VALUE;
    d.phyDrvSSDPercentEnduranceUsed = SAS_UNKNOWN_VALUE;
    d.phyDrvSSDEstHoursRemaining = SAS_UNKNOWN_VALUE;
}

// In UpdatePhyDrvData this runs after the speed question, so 5 replaces whatever that step stored.
// Being nonzero, it also keeps the speed question from being repeated on later passes.
void set_solid_state(TVX_SAS_PHYSICAL &d) {
    d.phyDrvMediaType = 3;
    d.RotationalSpeed = 5;
}

/* Copies n bytes of a fixed-size identity field, trailing blanks removed. */
void copy_trimmed(char *dst, size_t size, const uint8_t *src, size_t n) {
    // Leaves room for the NUL: 8 vendor bytes into a 9-byte buffer copy 8, while a smaller buffer
    // would cut the text instead of overrunning.
    size_t k = n < size - 1 ? n : size - 1;
    memcpy(dst, src, k);
    dst[k] = '\0';
    RemoveTrailingBlanks(dst);
}

// Shared by the SCSI and the ATA path, which differ in how they fetch the log but not in its
// layout. On a decode failure the record is left untouched and the caller resets the values. A
// trip sets phyDrvWLLSmart; a log without one does not clear it here.
int workload_log_result(TVX_SAS_PHYSICAL &d, const uint8_t *data, size_t received) {
    sas_workload w;
    int rc = sas_decode_workload_log(data, received, &w);
    if (rc != SAS_WORKLOAD_OK)
        return rc;
    d.phyDrvPowerOnHours = w.power_on_hours;
    d.phyDrvSSDPercentEnduranceUsed = w.endurance_used;
    if (w.smart_trip)
        d.phyDrvWLLSmart = 1;
    return 0;
}

/* Phy, port, negotiated rate and destination of a pass-through request. */
template <typename Params> void address_request(Params &p, const SAS_TARGET *pTarget) {
    p.bPhyIdentifier = pTarget->bPhyIdentifier;
    p.bPortIdentifier = pTarget->bPortIdentifier;
    p.bConnectionRate = 0;
    memcpy(p.bDestinationSASAddress, pTarget->bSASAddress, 8);
}

/* The data a pass-through brought, as many bytes as the controller reports
 * and never more than were asked for. */
template <typename Block>
size_t take_data(const Block *pBuf, size_t offset, uint32_t ulDataLength, uint8_t *pData) {
    // The count reported by the controller is capped before the copy, since pData holds just
    // ulDataLength bytes. A report of 600 for a 512-byte request copies 512.
    size_t got = pBuf->Status.uDataBytes;
    if (got > ulDataLength)
        got = ulDataLength;
    memcpy(pData, (const uint8_t *)pBuf + offset, got);
    return got;
}

} // namespace

void SasDropPartialIdentity(BUS_INQUIRY_DATA *pInquiry, size_t received) {
    /* vendor, product and revision end at byte 36: cut short, they are no
     * identity (the vendor's first byte NUL means none) */
    if (received < offsetof(BUS_INQUIRY_DATA, bVendorSpecific))
        memset(pInquiry->bVendorId, 0,
               offsetof(BUS_INQUIRY_DATA, bVendorSpecific) - offsetof(BUS_INQUIRY_DATA, bVendorId));
}

// The record keeps no port number, so the port is given as 0xFF, the CSMI value for "ignore the
// port". Phy and address come from the record, which is why UpdatePhyDrvData stores both before it
// asks the drive anything.
void SasTargetOfDrive(const SAS_LL_PHYDRV *pPhyDrv, SAS_TARGET *pTarget) {
    pTarget->bPhyIdentifier = pPhyDrv->Data.bPhyIdentifier;
    pTarget->bPortIdentifier = 0xFF;
    memcpy(pTarget->bSASAddress, pPhyDrv->bSASAddress, 8);
}

// For questions asked before a drive record exists, such as the serial number used to look one up.
// The address is that of the attached device, while the phy number is that of the phy it hangs on.
void SasTargetOfEntity(const CSMI_SAS_PHY_ENTITY *pPhy, SAS_TARGET *pTarget) {
    pTarget->bPhyIdentifier = pPhy->Identify.bPhyIdentifier;
    pTarget->bPortIdentifier = pPhy->bPortIdentifier;
    memcpy(pTarget->bSASAddress, pPhy->Attached.bSASAddress, 8);
}

// Reads through one heap block that holds the header and the data, and frees it on every path
// after the allocation. pData must have room for ulDataLength bytes. *pReceived stays 0 unless the
// call succeeds, and may be less than was asked, so decoders are given it along with the data.
int SasScsiRead(SAS_LL_HBA *pHba, const SAS_TARGET *pTarget, const uint8_t *pCdb, size_t cdbLength,
                uint32_t ulDataLength, uint8_t *pData, size_t *pReceived) {
    *pReceived = 0;
    if (cdbLength > 16)
        return -1;
    CSMI_SAS_SSP_PASSTHRU_BUFFER *pBuf = NULL;
    if (SasGetMemory((uint32_t)CSMI_SAS_SSP_BLOCK_SIZE(ulDataLength), (void **)&pBuf) != 0)
        return -1;
    CSMI_SAS_SSP_PASSTHRU &p = pBuf->Parameters;
    address_request(p, pTarget);
    p.bCDBLength = (uint8_t)cdbLength;
    memcpy(p.bCDB, pCdb, cdbLength);
    p.uFlags = CSMI_SAS_SSP_READ;
    p.uDataLength = ulDataLength;
    int rc = CsmiSasSspPassThru(pHba->hHBA, pBuf);
    if (rc == 0)
        *pReceived = take_data(pBuf, CSMI_SAS_SSP_DATA_OFFSET, ulDataLength, pData);
    SasFreeMemory(pBuf);
    return rc;
}

int SasAtaRead(SAS_LL_HBA *pHba, const SAS_TARGET *pTarget, const uint8_t fis[20],
               uint32_t ulDataLength, uint8_t *pData, size_t *pReceived) {
    *pReceived = 0;
    CSMI_SAS_STP_PASSTHRU_BUFFER *pBuf = NULL;
    if (SasGetMemory((uint32_t)CSMI_SAS_STP_BLOCK_SIZE(ulDataLength), (void **)&pBuf) != 0)
        return -1;
    CSMI_SAS_STP_PASSTHRU &p = pBuf->Parameters;
    address_request(p, pTarget);
    memcpy(p.bCommandFIS, fis, 20);
    // Both commands sent through here, IDENTIFY DEVICE and READ LOG EXT, transfer their data by
    // PIO; a DMA command would need another flag.
    p.uFlags = CSMI_SAS_STP_READ | CSMI_SAS_STP_PIO;
    p.uDataLength = ulDataLength;
    int rc = CsmiSasStpPassThru(pHba->hHBA, pBuf);
    /* The wrapper looks at no status; a command the device aborted (ERR in
     * the status register) or a refused connection must not pass for data. */
    if (rc == 0 && (pBuf->Status.bConnectionStatus != 0 || (pBuf->Status.bStatusFIS[2] & 0x01)))
        rc = -2;
    if (rc == 0)
        *pReceived = take_data(pBuf, CSMI_SAS_STP_DATA_OFFSET, ulDataLength, pData);
    SasFreeMemory(pBuf);
    return rc;
}

// Asks for the unit serial number page (0x80). The whole output buffer is cleared first, because
// callers copy all of it into the record and not just the text.
int CsmiGetSerialNumber(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, char *pSerialNumber,
                        uint32_t ulSnSize) {
    memset(pSerialNumber, 0, ulSnSize);
    SAS_TARGET target;
    SasTargetOfEntity(pPhy, &target);
    uint8_t cdb[16];
    size_t cdbLength = sas_cdb_inquiry(cdb, 0x80, kSerialLength);
    Answer a;
    int rc = scsi_question(pHba, target, cdb, cdbLength, kSerialLength, a);
    if (rc != 0)
        return rc;
    return sas_decode_unit_serial(a.data, a.received, pSerialNumber, ulSnSize);
}

int CsmiGetTalvexInquiry(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, BUS_INQUIRY_DATA *pInquiry) {
    return inquiry_question(pHba, pPhy, 0xCC, pInquiry);
}

// Fills block size, block count and MiB capacity. The drive reports its last block address, so the
// count is one more: last address 2097151 with 512-byte blocks gives 2097152 blocks, or 1024 MiB.
int CsmiGetCapacity(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    uint8_t cdb[16];
    Answer a;
    uint32_t last32 = 0, blockSize = 0;
    uint64_t blocks = 0;
    size_t cdbLength = sas_cdb_read_capacity10(cdb);
    int rc = drive_question(pHba, pPhyDrv, cdb, cdbLength, 8, a);
    if (rc == 0 && sas_decode_read_capacity10(a.data, a.received, &last32, &blockSize) != 0)
        rc = -1;
    if (rc == 0 && last32 == SAS_RC10_SATURATED) {
        /* 2 TiB or more: only the 16-byte command can tell the size */
        uint64_t last64 = 0;
        cdbLength = sas_cdb_read_capacity16(cdb, kCapacity16Length);
        rc = drive_question(pHba, pPhyDrv, cdb, cdbLength, kCapacity16Length, a);
        // A last address of UINT64_MAX is refused because adding one would wrap the block count to
        // zero.
        if (rc == 0 && (sas_decode_read_capacity16(a.data, a.received, &last64, &blockSize) != 0 ||
                        last64 == UINT64_MAX))
            rc = -1;
        blocks = last64 + 1;
    } else {
        blocks = (uint64_t)last32 + 1;
    }
    // Zero in Capacity makes UpdatePhyDrvData ask again on the next pass and give the drive status
    // 5 on this one, unless the missing model already gave it 4.
    if (rc != 0) {
        d.NumOfBlocks = 0;
        d.Capacity = 0;
        d.BlockSize = 0;
        return rc;
    }
    d.BlockSize = blockSize;
    // The 32-bit count saturates while Capacity is computed from the full 64-bit one: 6000000000
    // blocks are stored as 4294967295, yet the capacity is not cut.
    d.NumOfBlocks = blocks > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)blocks;
    d.Capacity = sas_capacity_mib(blocks, blockSize);
    return 0;
}

// Reads the rotation rate from the rigid disk geometry page (0x04). A failure stores 1 and not 0,
// so UpdatePhyDrvData does not repeat the question until the drive at this record changes or it
// comes back as a ghost.
int CsmiGetDriveSpeed(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    Answer a;
    int rc = mode_page_question(pHba, pPhyDrv, 0x04, a);
    unsigned rpm = 0;
    if (rc == 0 && sas_decode_rotation_rate(a.data, a.received, &rpm) == 0)
        pPhyDrv->Data.RotationalSpeed = sas_speed_code(rpm);
    else
        pPhyDrv->Data.RotationalSpeed = 1;
    return rc;
}

// Takes the DEXCPT bit of the informational exceptions page (0x1C): set means the drive has
// reporting disabled and gives 2, clear gives 3, no usable answer gives 1. GetCsmiSmartStatus asks
// this while the field is 0, so each of the three results is kept.
int CsmiIsSmartSupported(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    Answer a;
    int rc = mode_page_question(pHba, pPhyDrv, 0x1C, a);
    int dexcpt = 0;
    if (rc == 0 && sas_decode_dexcpt(a.data, a.received, &dexcpt) == 0)
        pPhyDrv->Data.phyDrvSmartSupported = dexcpt ? 2 : 3;
    else
        pPhyDrv->Data.phyDrvSmartSupported = 1;
    return rc;
}

int GetCsmiSmartStatus(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    int rc = 0;
    if (d.phyDrvSmartSupported == 0)
        rc = CsmiIsSmartSupported(pHba, pPhyDrv);
    // Only a drive with reporting enabled (3) is asked for its exceptions log. For the rest
    // PredictiveFailure becomes 1, the same value a failed log read gives.
    if (d.phyDrvSmartSupported != 3) {
        d.PredictiveFailure = 1;
        return rc;
    }
    Answer a;
    rc = log_page_question(pHba, pPhyDrv, 0x2F, kExceptionsLogLength, a);
    uint8_t asc = 0, ascq = 0;
    if (rc == 0 && sas_decode_exceptions_log(a.data, a.received, &asc, &ascq) == 0)
        d.PredictiveFailure = sas_predictive_failure(asc, ascq);
    else
        d.PredictiveFailure = 1;
    return rc;
}

// The count is derived from the list length in the answer's header and not by walking the entries,
// so 255 bytes are enough even for a longer list. On failure the earlier UsedReallocs stays.
int CsmiGetUsedReallocs(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    uint8_t cdb[16];
    Answer a;
    size_t cdbLength = sas_cdb_read_grown_defects(cdb, 4);
    int rc = drive_question(pHba, pPhyDrv, cdb, cdbLength, kDefectDataLength, a);
    unsigned length = 0, format = 0;
    if (rc == 0 && sas_decode_defect_header(a.data, a.received, &length, &format) != 0)
        rc = -1;
    if (rc == 0)
        pPhyDrv->Data.UsedReallocs = sas_grown_defect_count(length, format);
    return rc;
}

// Decides from the list of supported log pages, without reading the pages themselves. The solid
// state media page (0x11) listed means media type 3, otherwise 2; page 0x36 decides whether the
// workload log may be read.
int CsmiCheckSasPhyDrvSSDSupport(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    Answer a;
    int rc = log_page_question(pHba, pPhyDrv, 0x00, kSupportedPagesLength, a);
    // Page 0x00 is looked up just to see whether the list can be parsed: a negative result is an
    // unreadable answer, which must not be taken for "page not listed" and turn the drive into a
    // rotating one.
    if (rc == 0 && sas_log_page_listed(a.data, a.received, 0x00) < 0)
        rc = -1;
    if (rc != 0)
        return rc;
    if (sas_log_page_listed(a.data, a.received, kSolidStateMediaPage) == 1)
        set_solid_state(d);
    else
        d.phyDrvMediaType = 2;
    d.phyDrvSupportsWorkLoadLogPage =
        sas_log_page_listed(a.data, a.received, kWorkloadLogPage) == 1 ? 1 : 0;
    return 0;
}

int CsmiCheckSataPhyDrvSSDSupport(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    SAS_TARGET target;
    SasTargetOfDrive(pPhyDrv, &target);
    uint8_t fis[20];
    uint8_t data[kAtaSectorLength];
    size_t got = 0;
    ata_fis_identify(fis);
    int rc = SasAtaRead(pHba, &target, fis, kAtaSectorLength, data, &got);
    // Word 217 of the IDENTIFY data is the nominal rotation rate, where 1 means non-rotating: 7200
    // leads to media type 2, 1 to media type 3. A negative result means the word did not arrive
    // and fails the check.
    long rotation = rc == 0 ? ata_data_word(data, got, 217) : -1;
    if (rc == 0 && rotation < 0)
        rc = -1;
    if (rc != 0)
        return rc;
    d.phyDrvSupportsWorkLoadLogPage = 0;
    if (rotation != 1) {
        d.phyDrvMediaType = 2;
        d.RotationalSpeed = 1;
        return 0;
    }
    set_solid_state(d);
    // In the log directory, word 0 is the version and word n the number of pages of log n, so a
    // nonzero word at the workload log's address means it can be read. A failure here still
    // returns 0: the media type is known and the support flag simply stays 0.
    ata_fis_read_log_ext(fis, ATA_LOG_DIRECTORY, 1);
    if (SasAtaRead(pHba, &target, fis, kAtaSectorLength, data, &got) == 0 &&
        ata_data_word(data, got, 0) > 0 && ata_data_word(data, got, ATA_LOG_WORKLOAD) > 0)
        d.phyDrvSupportsWorkLoadLogPage = 1;
    return 0;
}

int CsmiGetSasPhyDrvWorkloadLoggingInfo(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    Answer a;
    int rc = log_page_question(pHba, pPhyDrv, kWorkloadLogPage, kWorkloadLogLength, a);
    if (rc != 0)
        return rc;
    return workload_log_result(pPhyDrv->Data, a.data, a.received);
}

int CsmiGetSataPhyDrvWorkloadLoggingInfo(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    SAS_TARGET target;
    SasTargetOfDrive(pPhyDrv, &target);
    uint8_t fis[20];
    /* one log page is a whole 512-byte sector: the buffer takes all of it */
    uint8_t data[kAtaSectorLength];
    size_t got = 0;
    ata_fis_read_log_ext(fis, ATA_LOG_WORKLOAD, 1);
    int rc = SasAtaRead(pHba, &target, fis, kAtaSectorLength, data, &got);
    if (rc != 0)
        return rc;
    // Cuts the 512-byte sector to the 128 bytes the SCSI path asks for, so the decoder sees the
    // same extent from both and does not read the padding behind the log.
    return workload_log_result(pPhyDrv->Data, data,
                               got < kWorkloadLogLength ? got : kWorkloadLogLength);
}

// Works in stages: find the media type and log support, read the workload log if it is due, then
// check the numbers, estimate the hours left and rate the wear. Each early exit either resets the
// wear values or, between due passes, keeps those of the last read.
int CsmiUpdateSSDData(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    int rc;
    if (d.bDrvType == SAS_DRV_TYPE_SAS) {
        rc = CsmiCheckSasPhyDrvSSDSupport(pHba, pPhyDrv);
    } else if (d.bDrvType == SAS_DRV_TYPE_SATA) {
        rc = CsmiCheckSataPhyDrvSSDSupport(pHba, pPhyDrv);
    } else {
        d.phyDrvMediaType = 1;
        d.phyDrvSupportsWorkLoadLogPage = 0;
        rc = 0;
    }
    if (rc != 0) {
        d.phyDrvMediaType = 1;
        set_ssd_unknown(d);
        return rc;
    }
    if (d.phyDrvMediaType != 3 || !d.phyDrvSupportsWorkLoadLogPage) {
        set_ssd_unknown(d);
        return 0;
    }
    if (d.phyDrvPollsRemaining != 0)
        return 0;
    rc = d.bDrvType == SAS_DRV_TYPE_SAS ? CsmiGetSasPhyDrvWorkloadLoggingInfo(pHba, pPhyDrv)
                                        : CsmiGetSataPhyDrvWorkloadLoggingInfo(pHba, pPhyDrv);
    /* A log of an older layout cannot be read: like a failed read, the wear
     * and the three values become unknown (no stale values are kept). */
    if (rc != 0) {
        set_ssd_unknown(d);
        return rc;
    }
    // Hours of 0xFFFF or an endurance above 0x7FFF mark the log as invalid, and both values are
    // dropped even if one looks usable: 1000 hours with 0x8000 become two unknowns. This must
    // precede the estimate, which is computed from them.
    if (d.phyDrvPowerOnHours == 0xFFFF || d.phyDrvSSDPercentEnduranceUsed > 0x7FFF) {
        d.phyDrvPowerOnHours = SAS_UNKNOWN_VALUE;
        d.phyDrvSSDPercentEnduranceUsed = SAS_UNKNOWN_VALUE;
        d.phyDrvWorkLoadLogInvalid = 1;
    }
    d.phyDrvSSDEstHoursRemaining =
        sas_ssd_hours_remaining(d.phyDrvPowerOnHours, d.phyDrvSSDPercentEnduranceUsed);
    UpdateSSDWearStatus(pPhyDrv);
    return 0;
}

// Needs the estimate of hours left to be up to date. A worn-out drive gets status 10 here, before
// UpdatePhyDrvData lets a missing model or capacity override it and derives the final status.
void UpdateSSDWearStatus(SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    int wornOut = 0;
    d.phyDrvSSDWearStatus = sas_ssd_wear_status(
        d.phyDrvPowerOnHours, d.phyDrvSSDPercentEnduranceUsed, d.phyDrvSSDEstHoursRemaining,
        d.phyDrvWLLSmart, d.phyDrvWorkLoadLogInvalid, &wornOut);
    if (wornOut)
        d.Status = 10;
}

// For carriers behind an expander the authentication status is taken as it stands, and the
// versions are read when it is 4. They are zeroed first, so a carrier that is not authenticated or
// does not answer shows no old versions.
int CsmiGetExpndrAttchdQuillFrameData(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    d.phyDrvQuillFrameAppFWVersion = 0;
    d.phyDrvQuillFrameBootldrFwVersion = 0;
    if (d.phyDrvAuthenticationStatus != 4)
        return 0;
    uint8_t cdb[16];
    Answer a;
    size_t cdbLength = sas_cdb_carrier_registers(cdb, pPhyDrv->BayId, kCarrierRegisterLength);
    int rc = drive_question(pHba, pPhyDrv, cdb, cdbLength, kCarrierRegisterLength, a);
    // The boot loader version is byte 12, so at least 13 bytes must have come before the answer is
    // used.
    if (rc == 0 && a.received >= 13) {
        d.phyDrvQuillFrameAppFWVersion = a.data[2];
        d.phyDrvQuillFrameBootldrFwVersion = a.data[12];
    }
    return rc;
}

int CsmiGetDirectAttachedQuillFrameData(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    CSMI_SAS_QUILL_FRAME_INFO_BUFFER *pInfo = NULL;
    if (SasGetMemory(sizeof *pInfo, (void **)&pInfo) != 0) {
        d.phyDrvAuthenticationStatus = 1;
        d.phyDrvQuillFrameAppFWVersion = d.phyDrvQuillFrameBootldrFwVersion = 0;
        return -1;
    }
    pInfo->bI2cDeviceHandle = d.phyDrvQuillFrameI2CHandle;
    int rc = CsmiSasGetQuillFrameInfo(pHba->hHBA, pInfo);
    if (rc != 0 || pInfo->QuillFrameInfo.bDevicePresent == 0) {
        d.phyDrvAuthenticationStatus = 1;
    } else {
        // Translates the controller's codes to the record's: 0x01 becomes 4, 0xFF becomes 3 and
        // 0x00 becomes 2. Another code keeps the status already stored.
        switch (pInfo->QuillFrameInfo.bAuthenticationStatus) {
        case 0x01:
            d.phyDrvAuthenticationStatus = 4;
            break;
        case 0xFF:
            d.phyDrvAuthenticationStatus = 3;
            break;
        case 0x00:
            d.phyDrvAuthenticationStatus = 2;
            break;
        default:
            break;
        }
    }
    SasFreeMemory(pInfo);

    uint8_t app = 0, boot = 0;
    CSMI_SAS_I2C_TRANSFER_BUFFER *pI2c = NULL;
    // The versions are read over I2C for status 4 alone. The transfer length is both what is asked
    // and, after the call, what is checked; if it is short or the read fails, app and boot stay 0.
    // The return value still tells how the authentication query went.
    if (d.phyDrvAuthenticationStatus == 4 && SasGetMemory(sizeof *pI2c, (void **)&pI2c) == 0) {
        pI2c->bI2cDeviceHandle = d.phyDrvQuillFrameI2CHandle;
        pI2c->I2cDataBuffer.uOffset = 0;
        pI2c->I2cDataBuffer.uTransferLength = 13;
        if (CsmiSasReadI2C(pHba->hHBA, pI2c) == 0 && pI2c->I2cDataBuffer.uTransferLength >= 13) {
            app = pI2c->I2cDataBuffer.bDataBuffer[2];
            boot = pI2c->I2cDataBuffer.bDataBuffer[12];
        }
        SasFreeMemory(pI2c);
    }
    d.phyDrvQuillFrameAppFWVersion = app;
    d.phyDrvQuillFrameBootldrFwVersion = boot;
    return rc;
}

int CsmiGetQuillFrameAuthenticationStatus(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    /* behind an enclosure the enclosure pass tells the carrier's state */
    if (pPhyDrv->Data.phyDrvBehindExpander)
        return CsmiGetExpndrAttchdQuillFrameData(pHba, pPhyDrv);
    return CsmiGetDirectAttachedQuillFrameData(pHba, pPhyDrv);
}

// The poll time belongs to the HBA and the countdown to the drive, and the helper may change both,
// so both are written back. It must run before the defect and workload log steps of the same pass,
// since they act when the countdown is 0.
void UpdateHBAPollCycles(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    uint32_t pollTime = pHba->ulPollTime;
    uint32_t remaining = pPhyDrv->Data.phyDrvPollsRemaining;
    sas_hourly_countdown(&pollTime, &remaining);
    pHba->ulPollTime = pollTime;
    pPhyDrv->Data.phyDrvPollsRemaining = remaining;
}

void FinishPhyDrvStatus(SAS_LL_PHYDRV *pPhyDrv) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    d.Status = sas_finish_drive_status(d.Status, d.PredictiveFailure, d.phyDrvAuthenticationStatus);
}

void SetPhyDrvCondition(SAS_LL_PHYDRV *pPhyDrv) {
    pPhyDrv->Data.Condition = sas_drive_condition(pPhyDrv->Data.Status);
}

// For a drive that did not show up in the pass. Until sas_unseen_drive calls it gone, it stays
// listed with the status that helper returns. A gone drive that belongs to a logical drive keeps
// its record; otherwise it is unlinked and freed, so the caller must fetch the next list entry
// beforehand and not touch pPhyDrv afterwards.
void TestAndRemoveDrive(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv) {
    uint8_t status = pPhyDrv->Data.Status;
    if (sas_unseen_drive(&status) != SAS_UNSEEN_GONE) {
        pPhyDrv->Data.Status = status;
        SetPhyDrvCondition(pPhyDrv);
        pPhyDrv->Status = 1;
        return;
    }
    if (pPhyDrv->Data.MemberLogDrv == SAS_NOT_IN_LOGDRV &&
        RemovePhyDrv(&pHba->pPhyDrvHead, pPhyDrv) != NULL)
        SasFreeMemory(pPhyDrv);
}

void GetDriveName(SAS_LL_HBA *, SAS_LL_PHYDRV *pPhyDrv) {
    pPhyDrv->Data.OsName[0] = '\0';
}

int IsInternalPort(uint8_t bHbaModel, uint8_t bPhyIdentifier) {
    return sas_is_internal_port(bHbaModel, bPhyIdentifier);
}

void ProcessPhyDrvIdentifyInfo(SAS_LL_PHYDRV *pPhyDrv, BUS_INQUIRY_DATA *pInquiryData) {
    sas_inquiry_identity((const uint8_t *)pInquiryData, sizeof *pInquiryData, pPhyDrv->Data.Model,
                         pPhyDrv->Data.FWRev);
}

// The order matters: identity and address first, then the questions, which use them, then the
// status. Failures of single questions show up in the fields and in Status, not in the return
// value, which is 0.
int UpdatePhyDrvData(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv, CSMI_SAS_PHY_ENTITY *pPhy) {
    TVX_SAS_PHYSICAL &d = pPhyDrv->Data;
    d.Status = 2;
    // Another address, or a drive returning as a ghost, may be a different disk in the same
    // record. Clearing these three fields makes the steps below ask again; the comparison has to
    // come before the new address is stored.
    if (memcmp(pPhyDrv->bSASAddress, pPhy->Attached.bSASAddress, 8) != 0 || pPhyDrv->bGhost) {
        d.SerialNumber[0] = '\0';
        d.Capacity = 0;
        d.RotationalSpeed = 0;
    }
    memcpy(pPhyDrv->bSASAddress, pPhy->Attached.bSASAddress, 8);
    HexArrayToString(d.szSASAddress, pPhyDrv->bSASAddress, 8);
    d.MemberLogDrv = SAS_NOT_IN_LOGDRV;
    d.Placement = 1;
    d.HotPlug = 3;
    d.bPhyIdentifier = pPhy->Identify.bPhyIdentifier;
    snprintf(d.HWLocation, sizeof d.HWLocation, "%s", pHba->Data.HWLocation);

    uint8_t target = pPhy->Attached.bTargetPortProtocol;
    // SATA is tested first, so a target that announces both protocols is treated as SATA.
    d.bDrvType = (target & CSMI_SAS_PROTOCOL_SATA)  ? SAS_DRV_TYPE_SATA
                 : (target & CSMI_SAS_PROTOCOL_SSP) ? SAS_DRV_TYPE_SAS
                                                    : SAS_DRV_TYPE_OTHER;
    bool sata = d.bDrvType == SAS_DRV_TYPE_SATA;

    // Serial number and capacity are cached for SAS drives but asked on every pass for SATA. If
    // the serial question fails, the previous text stays.
    if (d.SerialNumber[0] == '\0' || sata) {
        char serial[kDriveSerialSize];
        if (CsmiGetSerialNumber(pHba, pPhy, serial, sizeof serial) == 0)
            memcpy(d.SerialNumber, serial, sizeof serial);
    }
    if (d.Capacity == 0 || sata)
        CsmiGetCapacity(pHba, pPhyDrv);
    if (d.RotationalSpeed == 0) {
        if (sata)
            d.RotationalSpeed = 1;
        else
            CsmiGetDriveSpeed(pHba, pPhyDrv);
    }
    if (!(pHba->ulHbaDisableFlags & SAS_DISABLE_SMART))
        GetCsmiSmartStatus(pHba, pPhyDrv);
    UpdateHBAPollCycles(pHba, pPhyDrv);
    if (!sata && !(pHba->ulHbaDisableFlags & SAS_DISABLE_REALLOCS) && d.phyDrvPollsRemaining == 0)
        CsmiGetUsedReallocs(pHba, pPhyDrv);
    GetDriveName(pHba, pPhyDrv);
    if (sas_known_hba_model(pHba->Data.Model)) {
        d.HotPlug = 2;
        d.Placement = IsInternalPort(pHba->Data.Model, pPhy->Identify.bPhyIdentifier) ? 2 : 3;
    }
    CsmiUpdateSSDData(pHba, pPhyDrv);
    CsmiGetQuillFrameAuthenticationStatus(pHba, pPhyDrv);
    // The model was stored by ProcessPhyDrvIdentifyInfo before this call. A missing model (4) wins
    // over a missing capacity (5), and both replace a worn-out status set by the SSD step.
    if (d.Model[0] == '\0')
        d.Status = 4;
    else if (d.Capacity == 0)
        d.Status = 5;
    // Combines the status so far with the predictive failure and the carrier's authentication, so
    // it must follow those steps; Condition is then derived from the finished Status.
    FinishPhyDrvStatus(pPhyDrv);
    SetPhyDrvCondition(pPhyDrv);
    return 0;
}

// pPhyDrv may be NULL, in which case the drive is looked up by SAS address and serial number. If
// the serial cannot be read, the lookup is skipped and a new record is made, while the error is
// still returned. pPosition and BehindExpander are used for new records alone.
int ProcessDiskDriveInfo(SAS_LL_PHYDRV *pPhyDrv, SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy,
                         POSITION *pPosition, BUS_INQUIRY_DATA *pInquiryData, int BehindExpander) {
    int result = 0;
    if (pPhyDrv == NULL) {
        char serial[kDriveSerialSize];
        result = CsmiGetSerialNumber(pHba, pPhy, serial, sizeof serial);
        if (result == 0)
            pPhyDrv = FindPhyDrvByName(pHba->pPhyDrvHead, pPhy->Attached.bSASAddress, serial,
                                       sizeof serial);
    }
    if (pPhyDrv == NULL) {
        int rc = SasGetMemory(sizeof *pPhyDrv, (void **)&pPhyDrv);
        if (rc != 0)
            return rc;
        pPhyDrv->Data.HbaIndex = pHba->Data.Index;
        pPhyDrv->Position = *pPosition;
        // The counter is raised before use: NextIndex 4 gives the new drive index 5 and leaves the
        // counter at 5.
        pPhyDrv->Data.Index = ++pHba->NextIndex;
        pPhyDrv->Data.OldStatus = 2;
        pPhyDrv->Data.phyDrvBehindExpander = BehindExpander ? 1 : 0;
        pHba->pPhyDrvHead = InsertPhyDrv(pHba->pPhyDrvHead, pPhyDrv);
    }
    ProcessPhyDrvIdentifyInfo(pPhyDrv, pInquiryData);
    UpdatePhyDrvData(pHba, pPhyDrv, pPhy);
    // Cleared after UpdatePhyDrvData, which reads the ghost mark to decide whether cached values
    // must be asked anew.
    pPhyDrv->bGhost = 0;
    pPhyDrv->Status = 1;
    return result;
}

// A tape is recognised by its phy, not by address or serial: phy 3 has index 4. When a record with
// that index exists, no command is sent and just its status fields are refreshed.
int ProcessTapeDriveInfo(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition,
                         BUS_INQUIRY_DATA *pInquiryData) {
    if (pHba->ulHbaDisableFlags & SAS_DISABLE_TAPES)
        return 0;
    uint32_t index = pPosition->PhyId + 1;
    SAS_LL_TAPE_DRV *pTape = FindTapeDrvByIndex(pHba->pTapeDrvHead, index);
    int rc = 0;
    if (pTape == NULL) {
        rc = SasGetMemory(sizeof *pTape, (void **)&pTape);
        if (rc != 0)
            return rc;
        TVX_SAS_TAPE_DRV &t = pTape->Data;
        t.HbaIndex = pHba->Data.Index;
        t.Index = index;
        snprintf(t.HWLocation, sizeof t.HWLocation, "%s", pHba->Data.HWLocation);
        snprintf(t.LocationString, sizeof t.LocationString, "Device %lu", (unsigned long)index);
        HexArrayToString(t.szSASAddress, pPhy->Attached.bSASAddress, 8);

        const BUS_INQUIRY_DATA *pIdentity = pInquiryData;
        BUS_INQUIRY_DATA vendorPage;
        /* byte 41: the drive offers the vendor page with its own identity */
        if ((pInquiryData->bVendorSpecific[41 - 36] & 0x0F) == 0x0C &&
            CsmiGetTalvexInquiry(pHba, pPhy, &vendorPage) == 0) {
            char vendor[9];
            copy_trimmed(vendor, sizeof vendor, vendorPage.bVendorId, 8);
            // The vendor page replaces the standard identity only if its own vendor text matches
            // one of the two names, compared without regard to case after the trailing blanks are
            // gone. Otherwise pIdentity keeps pointing at the standard data.
            if (strcasecmp(vendor, "TALVEX") == 0 || strcasecmp(vendor, "QZ") == 0)
                pIdentity = &vendorPage;
        }
        char vendor[9], product[17];
        copy_trimmed(vendor, sizeof vendor, pIdentity->bVendorId, 8);
        copy_trimmed(product, sizeof product, pIdentity->bProductId, 16);
        snprintf(t.Name, sizeof t.Name, "%s %s", vendor, product);
        RemoveTrailingBlanks(t.Name);
        memcpy(t.FWRev, pIdentity->bProductRevision, 4);
        t.FWRev[4] = '\0';
        if (t.SerialNumber[0] == '\0') {
            char serial[kTapeSerialSize];
            if (CsmiGetSerialNumber(pHba, pPhy, serial, sizeof serial) == 0)
                memcpy(t.SerialNumber, serial, sizeof serial);
        }
        pHba->pTapeDrvHead = InsertTapeDrv(pHba->pTapeDrvHead, pTape);
    }
    pTape->Data.Status = 2;
    pTape->Data.Condition = 2;
    pTape->DataStatus = 1;
    return rc;
}
