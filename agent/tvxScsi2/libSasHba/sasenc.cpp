/* Storage enclosures of an HBA. */
#include "sasenc.h"

#include <stdio.h>
#include <string.h>

#include "qz_sas_lowlevel.h"
#include "sasdisc.h"
#include "sasdrive.h"

namespace {

// Records the storage enclosures found behind an HBA and keeps their identity, health and bays
// current. ProcessBox finds or creates a record on the HBA's list, then exploreBox asks the device
// for INQUIRY data and branches: managed arrays give network addresses, other enclosure services
// devices go through ProcessSes, and the rest fall back to SMP manufacturer information.
// ProcessSes tallies the status page before it walks the bays, because the walk reads the slot
// codes the tally stored. Explored stops repeated visits and Status marks a box as seen;
// SweepUnseenBoxes runs after discovery and acts on boxes whose Status is still clear.
const char *const kTbmModels[] = {"ZMV7731ka", "ZMV7741ka", "ZMV7753ka"};

// SES and SCSI fields are big-endian: bytes 0x01, 0x02 give 258.
uint16_t be16(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

/* Bytes of a page that can be read: its own length, what came, the buffer. */
size_t pageLength(const uint8_t *page, size_t received) {
    // The length field sits in bytes 2 and 3, so with fewer than four bytes nothing of the page
    // can be used.
    if (received < 4)
        return 0;
    // The field counts the bytes after the four-byte header. A value of 252 means a 256-byte page;
    // if only 100 bytes came, the result is 100.
    size_t length = 4u + be16(page + 2);
    if (length > SES_PAGE_SIZE)
        length = SES_PAGE_SIZE;
    return length < received ? length : received;
}

/* Text of a management address, up to its NUL, at most its 24 bytes. */
void copyAddress(char *dest, size_t size, const TBM_NETWORK_SERVICE_DESCRIPTOR &d) {
    // The address field need not hold a NUL when all its bytes are used, so the scan stops at the
    // field's end, and one byte short of the destination to leave room for the terminator.
    size_t n = 0;
    while (n < sizeof d.bAddress && n + 1 < size && d.bAddress[n])
        n++;
    memcpy(dest, d.bAddress, n);
    dest[n] = '\0';
}

// For these models NewBox names the box after its port; for others it uses the bus index.
bool isConnectorModel(uint8_t model) {
    return model >= 3 && model <= 13;
}

/* An entity for a device found in an enclosure bay. */
void bayEntity(const CSMI_SAS_PHY_ENTITY &enclosure, const uint8_t *phy, CSMI_SAS_PHY_ENTITY *out) {
    // What is not set below stays zero, the port identifier included. The phy is the enclosure's
    // own, so requests to the bay's device leave through the same HBA phy.
    memset(out, 0, sizeof *out);
    out->Identify.bPhyIdentifier = enclosure.Identify.bPhyIdentifier;
    out->Attached.bDeviceType = static_cast<uint8_t>(phy[0] & 0x70);
    out->Attached.bTargetPortProtocol = phy[3];
    // In the 28-byte phy descriptor the device's own address starts at byte 12; the eight bytes
    // from 4 are the address it is attached to, which processBays tests for zero.
    memcpy(out->Attached.bSASAddress, phy + 12, 8);
}

unsigned boxCount(const SAS_LL_HBA *pHba) {
    unsigned n = 0;
    for (const SAS_LL_BOX *b = pHba->pBoxHead; b; b = b->pNext)
        n++;
    return n;
}

/* The next bus index after the last one handed out that no enclosure of the
 * HBA holds (1 to 255, then 1 again); 0 when every one is taken. */
uint8_t freeBusIndex(SAS_LL_HBA *pHba) {
    // The search resumes after the last index given, so a freed number is not reused at once.
    // After 254 comes 255, and 255 % 255 + 1 wraps to 1; zero is not produced and can therefore
    // mean failure.
    uint32_t next = pHba->NextBoxIndex;
    for (unsigned tries = 0; tries < 255; tries++) {
        next = next % 255 + 1;
        if (!FindBoxByIndex(pHba->pBoxHead, static_cast<uint8_t>(next))) {
            pHba->NextBoxIndex = next;
            return static_cast<uint8_t>(next);
        }
    }
    return 0;
}

/* Enclosures being explored now, each inside the bays of the one before. */
unsigned boxDepth;

} // namespace

// Resets the registry record to the values a box has before anything was read from it. NewBox
// calls this first, and exploreBox then overwrites what it learns, so a field whose query fails
// keeps its default.
void DefaultBox(SAS_LL_HBA *pHba, SAS_LL_BOX *pBox) {
    TVX_STORAGE_SYSTEM &s = pBox->SsBox.RegStorSys;
    s.tvxSSboxHostConnector[0] = s.tvxSSboxLocationString[0] = s.tvxSSboxVendor[0] =
        s.tvxSSboxModel[0] = '\0';
    s.tvxSSboxFWRev[0] = s.tvxSSboxSerialNumber[0] = s.tvxSSboxInitiatorSasAddress[0] = '\0';
    s.tvxSSboxTargetSasAddress[0] = s.tvxSSboxLocalManageIpAddress[0] =
        s.tvxSSboxPartnerManageIpAddress[0] = '\0';
    s.tvxSSboxTotalBays = 1;
    s.tvxSSboxConnectionType = 3;
    s.tvxSSboxBoardRevision = 0;
    s.tvxSSboxBackplaneSpeed = 1;
    s.tvxSSboxType = 1;
    s.tvxSSboxPlacement = 1;
    s.tvxSSboxBackPlaneVersion = 1;
    s.tvxSSboxDuplexOption = 1;
    // The copy takes the destination's size, so HWLocation must be at least as long.
    memcpy(s.tvxSSboxHardwareLocation, pHba->Data.HWLocation, sizeof s.tvxSSboxHardwareLocation);
    s.tvxSSboxCondition = SAS_CONDITION_OTHER;
    s.tvxSSboxFanStatus = 4;
    s.tvxSSboxFanTrapStatus = 2;
    s.tvxSSboxFanCondition = SAS_CONDITION_OTHER;
    s.tvxSSboxTempStatus = 5;
    s.tvxSSboxTempTrapStatus = 2;
    s.tvxSSboxTempCondition = SAS_CONDITION_OTHER;
    s.tvxSSboxSidePanelStatus = 1;
    s.tvxSSboxFtpsStatus = 5;
    s.tvxSSboxFtpsTrapStatus = 2;
    s.tvxSSboxFtpsCondition = SAS_CONDITION_OTHER;
    s.tvxSSboxConnectionStatus = 2;
    s.tvxSSboxTargetBasedManagement = 2;
    pBox->isTrapPending = 0;
}

SAS_LL_BOX *NewBox(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition) {
    /* one record per address found: the registry's capacity bounds an
     * HBA's list, and so leaves a bus index free */
    if (boxCount(pHba) >= STORAGE_LIST_MAX)
        return NULL;
    // The index is chosen before memory is taken, so running out of indexes leaves nothing to
    // free.
    const uint8_t busIndex = freeBusIndex(pHba);
    SAS_LL_BOX *box;
    if (busIndex == 0 || SasGetMemory(sizeof *box, reinterpret_cast<void **>(&box)) != 0)
        return NULL;
    DefaultBox(pHba, box);
    TVX_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
    s.tvxSSboxNewCntlrIndex = pHba->Data.Index;
    s.tvxSSboxBusIndex = busIndex;
    box->Position = *pPosition;
    memcpy(box->bSASAddress, pPhy->Attached.bSASAddress, sizeof box->bSASAddress);
    // The text form is made from the binary address that ProcessBox later searches by to recognise
    // the same box.
    HexArrayToString(box->szSASAddress, box->bSASAddress, sizeof box->bSASAddress);
    char prefix[32];
    if (isConnectorModel(pHba->Data.Model)) {
        GetPortId(pHba->Data.Model, pPhy->Identify.bPhyIdentifier, s.tvxSSboxHostConnector);
        snprintf(prefix, sizeof prefix, "Port %s", s.tvxSSboxHostConnector);
    } else {
        snprintf(prefix, sizeof prefix, "Index %d", s.tvxSSboxBusIndex);
    }
    // The number is looked up before the box joins the list, so the new record is not counted as
    // its own predecessor on the connector.
    s.tvxSSboxBoxOnConnector = FindNextBoxNumber(pHba->pBoxHead, s.tvxSSboxHostConnector);
    snprintf(s.tvxSSboxLocationString, sizeof s.tvxSSboxLocationString, "%s Box %u", prefix,
             s.tvxSSboxBoxOnConnector);
    // The result is ignored on purpose of keeping the record: a box whose serial number cannot be
    // read is still listed.
    CsmiGetSerialNumber(pHba, pPhy, s.tvxSSboxSerialNumber, sizeof s.tvxSSboxSerialNumber);
    pHba->pBoxHead = InsertBox(pHba->pBoxHead, box);
    return box;
}

// Copies the fixed-width fields of INQUIRY or SMP data, which carry no NUL: 8, 16 and 4 bytes,
// each terminated here. An empty vendor counts as no identity and leaves the earlier strings as
// they were.
void UpdateBoxModelRev(SAS_LL_BOX *pBox, const uint8_t *pVendorId, const uint8_t *pProductId,
                       const uint8_t *pProductRevision) {
    if (!pBox || !pVendorId || !pVendorId[0])
        return;
    TVX_STORAGE_SYSTEM &s = pBox->SsBox.RegStorSys;
    memcpy(s.tvxSSboxVendor, pVendorId, 8);
    s.tvxSSboxVendor[8] = '\0';
    memcpy(s.tvxSSboxModel, pProductId, 16);
    s.tvxSSboxModel[16] = '\0';
    memcpy(s.tvxSSboxFWRev, pProductRevision, 4);
    s.tvxSSboxFWRev[4] = '\0';
}

// Compares the first nine bytes only, so longer product names with the same start match as well.
// Each model string must have at least that many characters, or the comparison would read past it.
int CheckTBMSupported(const uint8_t *pProductId) {
    if (!pProductId)
        return 0;
    for (const char *model : kTbmModels)
        if (memcmp(pProductId, model, TBM_PRODUCT_PREFIX_LEN) == 0)
            return 1;
    return 0;
}

int CsmiGetTBMInquiry(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, TBM_INQUIRY_DATA *pTbm) {
    if (!pTbm)
        return -1;
    // Cleared before the request, so a failed one leaves both addresses as empty text.
    memset(pTbm, 0, sizeof *pTbm);
    SAS_TARGET target;
    SasTargetOfEntity(pPhy, &target);
    // INQUIRY with the vital product data bit set, page 0x85, and the structure's 60 bytes as
    // allocation length.
    const uint8_t cdb[6] = {0x12, 0x01, 0x85, 0x00, sizeof *pTbm, 0x00};
    size_t received = 0;
    return SasScsiRead(pHba, &target, cdb, sizeof cdb, sizeof *pTbm,
                       reinterpret_cast<uint8_t *>(pTbm), &received);
}

// Fetches one page through a temporary buffer. On failure pBuffer is untouched and the count is
// zero; on success wBufferSize bytes are copied whatever the count, so pBuffer must hold that
// many.
int SspReceiveDiagnosticPage(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, uint8_t PageCode,
                             uint8_t *pBuffer, uint16_t wBufferSize, size_t *pReceived) {
    *pReceived = 0;
    uint8_t *data;
    const uint32_t dataLength = wBufferSize + 6u;
    if (SasGetMemory(dataLength, reinterpret_cast<void **>(&data)) != 0)
        return -1;
    SAS_TARGET target;
    SasTargetOfEntity(pPhy, &target);
    // RECEIVE DIAGNOSTIC RESULTS with the page code valid bit. The allocation length goes high
    // byte first: 2048 becomes 0x08, 0x00.
    const uint8_t cdb[6] = {0x1C,
                            0x01,
                            PageCode,
                            static_cast<uint8_t>(wBufferSize >> 8),
                            static_cast<uint8_t>(wBufferSize & 0xFF),
                            0x00};
    size_t received = 0;
    int rc = SasScsiRead(pHba, &target, cdb, sizeof cdb, dataLength, data, &received);
    if (rc == 0) {
        memcpy(pBuffer, data, wBufferSize);
        *pReceived = received < wBufferSize ? received : wBufferSize;
    }
    SasFreeMemory(data);
    return rc;
}

int SspReceiveDiagnosticResults(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, uint8_t PageCode,
                                uint8_t *pBuffer, uint16_t wBufferSize) {
    size_t received;
    return SspReceiveDiagnosticPage(pHba, pPhy, PageCode, pBuffer, wBufferSize, &received);
}

// Translates a SES status code into a severity and widens the tally's range with it. The first
// index of the table follows the order of enum SesTally, as does the one in SesTallyResult, so all
// three must change together.
void SesTallyElement(enum SesTally kind, uint8_t code, SES_TALLY *pTally) {
    /* values by status code 1..7 */
    static const uint8_t values[3][8] = {
        {0, 3, 5, 4, 5, 5, 2, 2}, /* cooling */
        {0, 3, 5, 4, 5, 2, 2, 2}, /* temperature */
        {0, 2, 5, 4, 5, 3, 0, 0}, /* power supply: 6 and 7 only lower the best */
    };
    // Code 0 and codes above 7 say nothing about health and leave the tally as it was; the check
    // also bounds the table index.
    if (code == 0 || code > 7)
        return;
    // Returning here keeps the zero entries for 6 and 7 out of the tally. Lowering best to 1 still
    // records that a supply was reported, which SesTallyResult tells apart from an empty tally.
    if (kind == SES_TALLY_POWER_SUPPLY && code >= 6) {
        pTally->best = 1;
        return;
    }
    uint8_t v = values[kind][code];
    if (v < pTally->best)
        pTally->best = v;
    if (v > pTally->worst)
        pTally->worst = v;
}

// Picks a row from the worst value, with best separating total from partial failure. Two fan
// elements with codes 1 and 2 give values 3 and 5: worst 5, best 3, so row 1 yields status 5,
// condition 3. If both had code 2, row 0 would yield 3 and 4.
void SesTallyResult(enum SesTally kind, const SES_TALLY *pTally, uint8_t *pStatus,
                    uint8_t *pCondition) {
    /* rows: worst 5 with best 5, worst 5 otherwise, worst 4, 3, 2, 1 */
    static const uint8_t results[3][6][2] = {
        {{3, 4}, {5, 3}, {5, 3}, {2, 2}, {1, 1}, {4, 2}}, /* fan */
        {{4, 4}, {3, 3}, {3, 3}, {2, 2}, {1, 1}, {5, 2}}, /* temperature */
        {{4, 4}, {3, 3}, {3, 3}, {5, 2}, {2, 2}, {1, 1}}, /* power supply */
    };
    const uint8_t w = pTally->worst, b = pTally->best;
    int row;
    if (w >= 5)
        row = b >= 5 ? 0 : 1;
    else if (w == 4)
        row = 2;
    else if (w == 3)
        row = 3;
    else if (w == 2)
        row = 4;
    else
        row = 5;
    const uint8_t *r = results[kind][row];
    // Row 5 is reached both by an untouched tally and by supplies with only codes 6 or 7. Best is
    // still 5 only in the first case.
    if (kind == SES_TALLY_POWER_SUPPLY && row == 5 && b >= 5) {
        *pStatus = 5; /* nothing tallied */
        *pCondition = 2;
        return;
    }
    *pStatus = r[0];
    *pCondition = r[1];
}

// Walks two pages in step: the configuration page gives the type and count of each element group,
// the status page holds the elements in that order. Without usable pages the tallies stay at their
// start values, and the results are those of an empty tally.
void SesTallyPages(SAS_LL_BOX *pBox, const uint8_t *pConfig, size_t configLength,
                   const uint8_t *pStatus, size_t statusLength) {
    TVX_STORAGE_SYSTEM &s = pBox->SsBox.RegStorSys;
    SES_TALLY tally[3] = {{5, 1}, {5, 1}, {5, 1}};
    if (pConfig && pStatus && configLength > 11 && pConfig[10] != 0) {
        // The type headers follow the enclosure descriptor, whose remaining length is in byte 11:
        // a value of 36 puts the first header at byte 48.
        size_t header = 12u + pConfig[11];
        // The status elements start after the eight-byte page header. This offset runs on across
        // groups, and unhandled types must advance it too. A first group with count 4 takes five
        // elements, 20 bytes, so the next begins at 28.
        size_t element = 8;
        for (unsigned t = 0; t < pConfig[10] && header + 4 <= configLength; t++, header += 4) {
            const uint8_t type = pConfig[header];
            const unsigned count = pConfig[header + 1];
            /* the overall element, then each individual element */
            for (unsigned place = 0; place <= count && element + 4 <= statusLength;
                 place++, element += 4) {
                const uint8_t code = pStatus[element] & 0x0F;
                switch (type) {
                case SES_TYPE_COOLING:
                    SesTallyElement(SES_TALLY_FAN, code, &tally[SES_TALLY_FAN]);
                    break;
                case SES_TYPE_TEMPERATURE:
                    SesTallyElement(SES_TALLY_TEMPERATURE, code, &tally[SES_TALLY_TEMPERATURE]);
                    break;
                case SES_TYPE_POWER_SUPPLY:
                    SesTallyElement(SES_TALLY_POWER_SUPPLY, code, &tally[SES_TALLY_POWER_SUPPLY]);
                    break;
                case SES_TYPE_ARRAY_DEVICE_SLOT:
                    s.tvxSSboxTotalBays = static_cast<uint8_t>(count);
                    // The overall element (place 0) lands at index 1 and bay 1 at index 2, the
                    // layout processBays relies on. Bays beyond the array are dropped.
                    if (place + 1 < sizeof s.tvxSSboxArrayDeviceElementStatus)
                        s.tvxSSboxArrayDeviceElementStatus[place + 1] = code;
                    break;
                default:
                    break;
                }
            }
        }
    }
    SesTallyResult(SES_TALLY_POWER_SUPPLY, &tally[SES_TALLY_POWER_SUPPLY], &s.tvxSSboxFtpsStatus,
                   &s.tvxSSboxFtpsCondition);
    SesTallyResult(SES_TALLY_TEMPERATURE, &tally[SES_TALLY_TEMPERATURE], &s.tvxSSboxTempStatus,
                   &s.tvxSSboxTempCondition);
    SesTallyResult(SES_TALLY_FAN, &tally[SES_TALLY_FAN], &s.tvxSSboxFanStatus,
                   &s.tvxSSboxFanCondition);
}

/* The drives in the bays of the additional element status page. */
static void processBays(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, SAS_LL_BOX *pBox,
                        const uint8_t *page, size_t length) {
    TVX_STORAGE_SYSTEM &s = pBox->SsBox.RegStorSys;
    uint32_t slot = 0;
    // The two-byte descriptor head must be present before its length is read.
    for (size_t off = 8; off + 2 <= length;) {
        const uint8_t *d = page + off;
        const size_t dlen = 2u + d[1];
        if (off + dlen > length)
            break; /* a descriptor beyond the bytes received is not read */
        // Advancing before the checks lets the continue below move on to the next descriptor;
        // since dlen is at least 2, the loop makes progress even on a zero length.
        off += dlen;
        const bool eip = d[0] & 0x10;
        // The element index bit adds two bytes before the protocol-specific part. With it set the
        // phy count is at byte 4 and the phy descriptors start at byte 8, so a bay with one phy
        // takes 36 bytes.
        const size_t ps = eip ? 4 : 2;
        // The top two bits give the descriptor type; types other than zero do not describe device
        // slots and must not use up a slot number.
        if (ps + 2 > dlen || (d[ps + 1] & 0xC0))
            continue;
        // Counted before the phys are examined, so empty bays keep their number and later drives
        // are not shifted down.
        slot++;
        const unsigned phys = d[ps];
        size_t phy = ps + (eip ? 4 : 2);
        for (unsigned i = 0; i < phys && phy + 28 <= dlen; i++, phy += 28) {
            const uint8_t *p = d + phy;
            if (IsZeroSasAddress(p + 4))
                continue;
            POSITION position = {SAS_POSITION_BOX_BIT + s.tvxSSboxBusIndex, slot};
            CSMI_SAS_PHY_ENTITY entity;
            bayEntity(*pPhy, p, &entity);
            SAS_LL_PHYDRV *drive =
                FindPhyDrvBySasAddress(pHba->pPhyDrvHead, entity.Attached.bSASAddress);
            // A known drive gets its position and authentication status refreshed even if it was
            // already seen in this pass.
            if (drive) {
                drive->Position = position;
                if (s.tvxSSboxSupportsDriveAuthentication) {
                    /* bay n's status sits after the overall element, at n + 1 */
                    uint8_t code = slot + 1 < sizeof s.tvxSSboxArrayDeviceElementStatus
                                       ? s.tvxSSboxArrayDeviceElementStatus[slot + 1]
                                       : 0;
                    // Slot code 3 becomes status 3, code 1 becomes 4, and others, including a slot
                    // beyond the array, become 1.
                    drive->Data.phyDrvAuthenticationStatus = code == 3 ? 3 : (code == 1 ? 4 : 1);
                } else {
                    drive->Data.phyDrvAuthenticationStatus = 2;
                }
                // A drive with Status set was handled earlier in the pass, for instance through
                // another phy, and is not interrogated twice.
                if (drive->Status)
                    continue;
            }
            ProcessPhyDevice(pHba, &entity, &position, 1);
        }
    }
}

int ProcessSes(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, SAS_LL_BOX *pBox) {
    uint8_t *config, *status;
    if (SasGetMemory(SES_PAGE_SIZE, reinterpret_cast<void **>(&config)) != 0)
        return -1;
    if (SasGetMemory(SES_PAGE_SIZE, reinterpret_cast<void **>(&status)) != 0) {
        SasFreeMemory(config);
        return -1;
    }
    size_t configLength = 0, statusLength = 0;
    // If this page fails, nothing is tallied and the box keeps its previous health values.
    int rc = SspReceiveDiagnosticPage(pHba, pPhy, SES_PAGE_CONFIGURATION, config, SES_PAGE_SIZE,
                                      &configLength);
    if (rc == 0) {
        rc = SspReceiveDiagnosticPage(pHba, pPhy, SES_PAGE_ENCLOSURE_STATUS, status, SES_PAGE_SIZE,
                                      &statusLength);
        if (rc == 0)
            SesTallyPages(pBox, config, pageLength(config, configLength), status,
                          pageLength(status, statusLength));
        else
            SesTallyPages(pBox, NULL, 0, NULL, 0);
        // Asked for even when the status page failed, and its result becomes the return value. The
        // status buffer can be reused because the tally is finished with it.
        rc = SspReceiveDiagnosticPage(pHba, pPhy, SES_PAGE_ADDITIONAL_STATUS, status, SES_PAGE_SIZE,
                                      &statusLength);
        if (rc == 0) {
            size_t length = pageLength(status, statusLength);
            if (length > 8)
                processBays(pHba, pPhy, pBox, status, length);
        }
    }
    SasFreeMemory(config);
    SasFreeMemory(status);
    return rc;
}

static int exploreBox(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition,
                      SAS_LL_BOX *box);

/* An enclosure is explored once per pass: its bays may name itself or an
 * enclosure that names it back. */
int ProcessBox(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition) {
    if (!pHba || !pPhy || !pPosition)
        return -1;
    SAS_LL_BOX *box = FindBoxBySasAddress(pHba->pBoxHead, pPhy->Attached.bSASAddress);
    if (box && box->Explored)
        return 0;
    // The count covers nested calls in progress, not boxes found: the ninth level is refused, and
    // its box is neither created nor marked explored.
    if (boxDepth >= SAS_MAX_ENCLOSURE_DEPTH)
        return -1;
    boxDepth++;
    int rc = exploreBox(pHba, pPhy, pPosition, box);
    boxDepth--;
    return rc;
}

static int exploreBox(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition,
                      SAS_LL_BOX *box) {
    BUS_INQUIRY_DATA inquiry;
    int rc;
    if (!box) {
        rc = CsmiGetIdentifyInfo(pHba, pPhy, &inquiry);
        // The low five bits are the peripheral device type; 0x0D is an enclosure services device.
        if (rc == 0 && (inquiry.bPeripheralDeviceType & 0x1F) == 0x0D &&
            CheckTBMSupported(inquiry.bProductId)) {
            box = NewBox(pHba, pPhy, pPosition);
            if (!box)
                return -1;
            TVX_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
            // The value 3 in these two fields marks a connected managed array. The condition step
            // below and SweepUnseenBoxes both test for it.
            s.tvxSSboxConnectionStatus = 3;
            s.tvxSSboxTargetBasedManagement = 3;
            s.tvxSSboxTotalBays = 255;
            s.tvxSSboxFanStatus = s.tvxSSboxTempStatus = s.tvxSSboxFtpsStatus = 1;
            s.tvxSSboxCondition = SAS_CONDITION_OK;
            s.tvxSSboxSerialNumber[0] = '\0';
            if (pHba->bAgentStart == 1)
                box->isTrapPending = 1;
        } else {
            box = NewBox(pHba, pPhy, pPosition);
            if (!box)
                return -1;
        }
    }
    // Set before the bays are walked; otherwise a bay that names this enclosure would start
    // exploring it again.
    box->Explored = 1;
    TVX_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
    // Known boxes arrive here without inquiry data, so it is read for them and new ones alike.
    rc = CsmiGetIdentifyInfo(pHba, pPhy, &inquiry);
    if (rc == 0 && (inquiry.bPeripheralDeviceType & 0x1F) == 0x0D) {
        UpdateBoxModelRev(box, inquiry.bVendorId, inquiry.bProductId, inquiry.bProductRevision);
        RemoveTrailingBlanks(s.tvxSSboxVendor);
        RemoveTrailingBlanks(s.tvxSSboxModel);
        RemoveTrailingBlanks(s.tvxSSboxFWRev);
        if (CheckTBMSupported(inquiry.bProductId)) {
            TBM_INQUIRY_DATA tbm;
            rc = CsmiGetTBMInquiry(pHba, pPhy, &tbm);
            if (rc == 0) {
                copyAddress(s.tvxSSboxLocalManageIpAddress, sizeof s.tvxSSboxLocalManageIpAddress,
                            tbm.LocalManagIP);
                copyAddress(s.tvxSSboxPartnerManageIpAddress,
                            sizeof s.tvxSSboxPartnerManageIpAddress, tbm.PartnerManagIP);
                HexArrayToString(s.tvxSSboxInitiatorSasAddress, pPhy->Identify.bSASAddress, 8);
                HexArrayToString(s.tvxSSboxTargetSasAddress, pPhy->Attached.bSASAddress, 8);
            }
        } else {
            /* byte 54 of the standard inquiry data */
            s.tvxSSboxSupportsDriveAuthentication =
                (inquiry.bVendorSpecific[54 - 36] & 0x04) ? 1 : 0;
            // The authentication flag must be set by now, since the bay walk reads it for each
            // known drive.
            rc = ProcessSes(pHba, pPhy, box);
        }
    } else {
        SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION info;
        memset(&info, 0, sizeof info);
        rc = CsmiSmpReportManufacturerInformation(pHba, pPhy, &info);
        if (rc == 0)
            UpdateBoxModelRev(box, info.bVendorIdentification, info.bProductIdentification,
                              info.bProductRevisionLevel);
        s.tvxSSboxTotalBays = static_cast<uint8_t>((pPosition->PhyId & 0xFF) - 2);
    }
    // A managed array keeps the condition given at creation or by the sweep, because no SES
    // elements are tallied for it. For others the fan, temperature and power supply conditions are
    // combined.
    if (s.tvxSSboxTargetBasedManagement != 3) {
        uint8_t fan = s.tvxSSboxFanCondition ? s.tvxSSboxFanCondition : SAS_CONDITION_OTHER;
        s.tvxSSboxCondition =
            WorseCondition(WorseCondition(fan, s.tvxSSboxTempCondition), s.tvxSSboxFtpsCondition);
    }
    // Set even when a query failed: the box was present in this pass, and the sweep must not treat
    // it as gone.
    box->Status = 1;
    return rc;
}

void SweepUnseenBoxes(SAS_LL_HBA *pHba) {
    if (!pHba)
        return;
    SAS_LL_BOX *box = pHba->pBoxHead;
    while (box) {
        // Saved first because the box may be freed below.
        SAS_LL_BOX *next = box->pNext;
        TVX_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
        if (!box->Status) {
            if (s.tvxSSboxTargetBasedManagement == 3 && s.tvxSSboxConnectionStatus == 3) {
                // Leaving state 3 means that a second miss fails this test and takes the removal
                // branch.
                s.tvxSSboxConnectionStatus = 4;
                s.tvxSSboxCondition = SAS_CONDITION_FAILED;
                box->isTrapPending = 1;
            } else if (RemoveBox(&pHba->pBoxHead, box)) {
                // The registry instance is removed while the box's memory still exists, and only
                // after the box has left the list.
                BoxRemoveInstance(&box->SsBox);
                SasFreeMemory(box);
            }
        }
        box = next;
    }
}
