/*
 * Walks the SAS topology below an HBA and brings its lists of drives, expanders and boxes up to
 * date. ProcessPhyInfo starts with the HBA's own phys and sends each through ProcessPhyDevice,
 * which sorts devices by attached type and INQUIRY data and queues expanders. ProcessExpanders
 * then drains that queue, and each discovered phy may add drives, boxes or further expanders.
 * Status fields on the shared nodes show what this pass has handled. UpdatePhyDrvLocationInfo
 * turns the recorded positions and bays into text, so it belongs after the walk.
 */
#include "sasdisc.h"

#include <stdio.h>
#include <string.h>

#include "sas_answers.h"
#include "sas_rules.h"
#include "sasdrive.h"
#include "sasioctl.h"

namespace {

const uint8_t kSmpRequestFrame = 0x40;

/* One SMP request to (phy, port, address); the response and its byte count
 * (bounded by the wrapper to the response field) come back in *ppBuf, which
 * the caller frees. */
int smp_request(SAS_LL_HBA *pHba, uint8_t phy, uint8_t port, const uint8_t *address,
                uint8_t function, uint32_t requestLength, uint8_t discoverPhy,
                CSMI_SAS_SMP_PASSTHRU_BUFFER **ppBuf) {
    *ppBuf = NULL;
    CSMI_SAS_SMP_PASSTHRU_BUFFER *pBuf = NULL;
    if (SasGetMemory(sizeof *pBuf, (void **)&pBuf) != 0)
        return -1;
    CSMI_SAS_SMP_PASSTHRU &p = pBuf->Parameters;
    p.bPhyIdentifier = phy;
    p.bPortIdentifier = port;
    p.bConnectionRate = 0;
    memcpy(p.bDestinationSASAddress, address, 8);
    p.uRequestLength = requestLength;
    p.Request.bFrameType = kSmpRequestFrame;
    p.Request.bFunction = function;
    // The phy number is byte 9 of a DISCOVER request, and the array begins after the 4-byte
    // request header, hence 9 - 4.
    if (function == SMP_DISCOVER)
        p.Request.bAdditionalRequestBytes[9 - 4] = discoverPhy;
    int rc = CsmiSasSmpPassThru(pHba->hHBA, pBuf);
    // On failure the buffer is released here and *ppBuf stays NULL, so a caller frees it only
    // after a return of 0.
    if (rc != 0) {
        SasFreeMemory(pBuf);
        return rc;
    }
    *ppBuf = pBuf;
    return 0;
}

// The result points into pBuf and is valid only until that buffer is freed. The count is cut to
// the response field whatever the driver reported.
const uint8_t *response_bytes(const CSMI_SAS_SMP_PASSTHRU_BUFFER *pBuf, size_t *pCount) {
    size_t n = pBuf->Parameters.uResponseBytes;
    if (n > sizeof pBuf->Parameters.Response)
        n = sizeof pBuf->Parameters.Response;
    *pCount = n;
    return (const uint8_t *)&pBuf->Parameters.Response;
}

unsigned expander_count(const SAS_LL_HBA *pHba) {
    unsigned n = 0;
    for (const SAS_LL_EXPANDER *e = pHba->pExpanderHead; e; e = e->pNext)
        n++;
    return n;
}

/* A new expander node reached at pPosition; NULL once the HBA holds the
 * most it keeps or the node cannot be allocated. */
void add_expander(SAS_LL_HBA *pHba, uint8_t phy, uint8_t rate, uint8_t target,
                  const uint8_t *address, const POSITION *pPosition, uint8_t boxIndex) {
    if (expander_count(pHba) >= SAS_MAX_EXPANDERS)
        return;
    SAS_LL_EXPANDER *pNew = NULL;
    if (SasGetMemory(sizeof *pNew, (void **)&pNew) != 0)
        return;
    pNew->bPhyIdentifier = phy;
    pNew->bPortIdentifier = 0;
    pNew->bNegotiatedLinkRate = rate;
    pNew->bTargetPortProtocol = target;
    memcpy(pNew->bSASAddress, address, 8);
    pNew->Position = *pPosition;
    // Status 0 queues the node: ProcessExpanders looks for it and sets it to 1 when it takes the
    // node up.
    pNew->Status = 0;
    // The counter is raised before use, so counting from 0 the first expander gets 1. Index 0 in a
    // position stands for the HBA itself.
    pNew->Index = ++pHba->NextIndex;
    pNew->BoxIndex = boxIndex;
    InsertExpander(&pHba->pExpanderHead, pNew);
}

/* The drive recorded at an empty place: missing, unless the walk has met
 * it elsewhere in this pass (a drive moved to another phy keeps its
 * recorded place and is found by identity). */
void age_unseen(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pKnown) {
    if (pKnown != NULL && pKnown->Status == 0)
        TestAndRemoveDrive(pHba, pKnown);
}

} // namespace

// Reads standard INQUIRY data into *pInquiry. The structure is zeroed first, so fields that a
// short answer does not reach, and the whole of it after a failure, read as 0.
int CsmiGetIdentifyInfo(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, BUS_INQUIRY_DATA *pInquiry) {
    memset(pInquiry, 0, sizeof *pInquiry);
    SAS_TARGET target;
    SasTargetOfEntity(pPhy, &target);
    uint8_t cdb[16];
    size_t cdbLength = sas_cdb_inquiry(cdb, SAS_INQUIRY_STANDARD, SAS_INQUIRY_LENGTH);
    uint8_t data[SAS_INQUIRY_LENGTH];
    size_t got = 0;
    int rc = SasScsiRead(pHba, &target, cdb, cdbLength, SAS_INQUIRY_LENGTH, data, &got);
    if (rc != 0)
        return rc;
    // Fewer than five bytes do not even include the additional-length byte of the INQUIRY header,
    // so such an answer counts as a failure.
    if (got < 5)
        return -1;
    memcpy(pInquiry, data, got < sizeof *pInquiry ? got : sizeof *pInquiry);
    SasDropPartialIdentity(pInquiry, got);
    return 0;
}

int CsmiSmpReportGeneral(SAS_LL_HBA *pHba, SAS_LL_EXPANDER *pExpander) {
    CSMI_SAS_SMP_PASSTHRU_BUFFER *pBuf;
    int rc = smp_request(pHba, pExpander->bPhyIdentifier, pExpander->bPortIdentifier,
                         pExpander->bSASAddress, SMP_REPORT_GENERAL, 4, 0, &pBuf);
    if (rc != 0)
        return rc;
    size_t n;
    const uint8_t *resp = response_bytes(pBuf, &n);
    unsigned phys = 0;
    rc = smp_decode_report_general(resp, n, &phys);
    // NumberOfPhys changes only after a complete answer; ProcessExpanders reads it only when this
    // method returns 0.
    if (rc == 0)
        pExpander->NumberOfPhys = (uint8_t)phys;
    SasFreeMemory(pBuf);
    return rc;
}

// pInfo may be NULL, in which case the call only tests whether the expander gives a full identity.
int CsmiSmpReportManufacturerInformation(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy,
                                         SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION *pInfo) {
    CSMI_SAS_SMP_PASSTHRU_BUFFER *pBuf;
    int rc = smp_request(pHba, pPhy->Identify.bPhyIdentifier, pPhy->bPortIdentifier,
                         pPhy->Attached.bSASAddress, SMP_REPORT_MANUFACTURER_INFO, 4, 0, &pBuf);
    if (rc != 0)
        return rc;
    size_t n;
    const uint8_t *resp = response_bytes(pBuf, &n);
    /* the identity ends with the revision at response bytes 36-39 */
    if (n < 40) {
        rc = -1;
    } else if (pInfo != NULL) {
        // The 4-byte SMP header is left out: a 40-byte response yields at most 36 bytes, and what
        // it does not fill stays zero.
        size_t copy = n - 4 < sizeof *pInfo ? n - 4 : sizeof *pInfo;
        memset(pInfo, 0, sizeof *pInfo);
        memcpy(pInfo, resp + 4, copy);
    }
    SasFreeMemory(pBuf);
    return rc;
}

// Asks an expander about one of its phys and files what is attached there. Empty phys, known
// expanders and unsupported targets all return 0; failed requests and short answers return a
// nonzero code.
int CsmiSmpDiscover(SAS_LL_HBA *pHba, SAS_LL_EXPANDER *pExpander, uint8_t PhyIndex) {
    CSMI_SAS_SMP_PASSTHRU_BUFFER *pBuf;
    int rc = smp_request(pHba, pExpander->bPhyIdentifier, pExpander->bPortIdentifier,
                         pExpander->bSASAddress, SMP_DISCOVER, 12, PhyIndex, &pBuf);
    if (rc != 0)
        return rc;
    size_t n;
    const uint8_t *resp = response_bytes(pBuf, &n);
    smp_discover_answer a;
    rc = smp_decode_discover(resp, n, &a);
    // The decoder has copied its fields into a, so the buffer can go before the many returns
    // below.
    SasFreeMemory(pBuf);
    if (rc != 0)
        return rc;
    // A phy whose attached address is this expander's own leads to nothing new.
    if (memcmp(a.attached_sas_address, pExpander->bSASAddress, 8) == 0)
        return 0;

    POSITION position = {pExpander->Index, PhyIndex};
    // Types 2 and 3 are expanders. The lookup by address keeps the link back to a parent, or a
    // second link, from queuing the same expander again, which would keep the walk going round.
    if (a.attached_type >= 2) {
        if (FindExpanderBySasAddress(pHba->pExpanderHead, a.attached_sas_address) == NULL)
            add_expander(pHba, pExpander->bPhyIdentifier, 0, a.attached_target,
                         a.attached_sas_address, &position, pExpander->BoxIndex);
        return 0;
    }
    if (a.attached_type != 1)
        return 0;

    // The answer is recast as an HBA phy entry, so that ProcessPhyDevice and ProcessBox serve
    // devices behind expanders too.
    CSMI_SAS_PHY_ENTITY entity;
    memset(&entity, 0, sizeof entity);
    memcpy(entity.Identify.bSASAddress, a.phy_sas_address, 8);
    // The phy number is that of the HBA phy through which the expander is reached, handed down
    // from parent to child. The expander's own phy number is kept only in position.
    entity.Identify.bPhyIdentifier = pExpander->bPhyIdentifier;
    entity.bPortIdentifier = 0;
    entity.bNegotiatedLinkRate = 0;
    entity.Attached.bDeviceType = CSMI_SAS_END_DEVICE;
    entity.Attached.bTargetPortProtocol = a.attached_target;
    memcpy(entity.Attached.bSASAddress, a.attached_sas_address, 8);

    // A device on a virtual phy is treated as an enclosure at once, without an INQUIRY.
    if (a.virtual_phy) {
        ProcessBox(pHba, &entity, &position);
        return 0;
    }
    SAS_LL_PHYDRV *pKnown = FindPhyDrvBySasAddress(pHba->pPhyDrvHead, a.attached_sas_address);
    // Status 1 marks a drive already handled, so a second path to it does not move it from the
    // place found first.
    if (pKnown != NULL && pKnown->Status == 1)
        return 0;
    if (!(a.attached_target & (CSMI_SAS_PROTOCOL_SATA | CSMI_SAS_PROTOCOL_SSP)))
        return 0;
    // This must precede ProcessPhyDevice, which looks the drive up by position. Without it a moved
    // drive would not be found at its new place.
    if (pKnown != NULL)
        pKnown->Position = position;
    ProcessPhyDevice(pHba, &entity, &position, 1);
    return 0;
}

int ProcessExpanders(SAS_LL_HBA *pHba) {
    int rc = 0;
    for (;;) {
        // Each round starts again at the head, because discovering phys may have inserted new
        // expanders anywhere in the list.
        SAS_LL_EXPANDER *e = pHba->pExpanderHead;
        while (e != NULL && e->Status != 0)
            e = e->pNext;
        if (e == NULL)
            return rc;
        // Marked before it is queried, so an expander that fails to answer is not picked again
        // without end.
        e->Status = 1;
        if ((e->bTargetPortProtocol & CSMI_SAS_PROTOCOL_SMP) &&
            CsmiSmpReportGeneral(pHba, e) == 0) {
            unsigned phys = e->NumberOfPhys;
            for (unsigned p = 0; p < phys; p++)
                rc = CsmiSmpDiscover(pHba, e, (uint8_t)p);
        }
    }
}

void ProcessPhyDevice(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition,
                      int BehindExpander) {
    SAS_LL_PHYDRV *pKnown = FindPhyDrvByPosition(pHba->pPhyDrvHead, pPosition);
    switch (pPhy->Attached.bDeviceType) {
    case CSMI_SAS_END_DEVICE: {
        BUS_INQUIRY_DATA inquiry;
        // A device that does not answer INQUIRY is treated like an empty phy: the drive recorded
        // at this place is aged.
        if (CsmiGetIdentifyInfo(pHba, pPhy, &inquiry) != 0) {
            age_unseen(pHba, pKnown);
            return;
        }
        switch (inquiry.bPeripheralDeviceType & 0x1F) {
        case SAS_PDT_DISK:
            ProcessDiskDriveInfo(pKnown, pHba, pPhy, pPosition, &inquiry, BehindExpander);
            break;
        case SAS_PDT_TAPE:
            if (!(pHba->ulHbaDisableFlags & SAS_DISABLE_TAPES))
                ProcessTapeDriveInfo(pHba, pPhy, pPosition, &inquiry);
            break;
        case SAS_PDT_ENCLOSURE:
            ProcessBox(pHba, pPhy, pPosition);
            break;
        default:
            break;
        }
        return;
    }
    case CSMI_SAS_EDGE_EXPANDER_DEVICE:
    case CSMI_SAS_FANOUT_EXPANDER_DEVICE:
        // An expander is only queued here; its phys are read later by ProcessExpanders. Its box
        // index starts at 0, and expanders found behind it inherit that value.
        if (FindExpanderBySasAddress(pHba->pExpanderHead, pPhy->Attached.bSASAddress) == NULL)
            add_expander(pHba, pPhy->Identify.bPhyIdentifier, pPhy->bNegotiatedLinkRate,
                         pPhy->Attached.bTargetPortProtocol, pPhy->Attached.bSASAddress, pPosition,
                         0);
        return;
    default:
        age_unseen(pHba, pKnown);
        return;
    }
}

void ProcessPhyInfo(SAS_LL_HBA *pHba) {
    CSMI_SAS_PHY_INFO_BUFFER *pInfo = NULL;
    if (SasGetMemory(sizeof *pInfo, (void **)&pInfo) != 0)
        return;
    if (CsmiSasGetPhyInfo(pHba->hHBA, pInfo) != 0) {
        SasFreeMemory(pInfo);
        return;
    }
    // Entries in use may be scattered through the array, so the scan counts those it handles and
    // stops at the reported number or the array's end.
    unsigned wanted = pInfo->Information.bNumberOfPhys, handled = 0;
    for (unsigned i = 0; i < CSMI_SAS_MAX_PHYS && handled < wanted; i++) {
        CSMI_SAS_PHY_ENTITY *pPhy = &pInfo->Information.Phy[i];
        if (pPhy->Identify.bDeviceType == CSMI_SAS_NO_DEVICE_ATTACHED)
            continue;
        handled++;
        pPhy->bPortIdentifier = 0xFF;
        // Index 0 marks a place directly on the HBA; behind an expander the expander's own index
        // stands here.
        POSITION position = {0, pPhy->Identify.bPhyIdentifier};
        ProcessPhyDevice(pHba, pPhy, &position, 0);
    }
    SasFreeMemory(pInfo);
    // Expanders follow once the direct phys are done, when the queue holds those attached to the
    // HBA.
    ProcessExpanders(pHba);
}

// The caller supplies at least three bytes, for a two-character connector name and its NUL, and
// gets the same pointer back.
char *GetPortId(uint8_t bHbaModel, uint32_t ulPhyId, char *pszPortId) {
    const char *name = sas_connector_name(bHbaModel, ulPhyId);
    pszPortId[0] = name[0];
    pszPortId[1] = name[1];
    pszPortId[2] = '\0';
    return pszPortId;
}

void UpdatePhyDrvLocationInfo(SAS_LL_HBA *pHba) {
    for (SAS_LL_PHYDRV *d = pHba->pPhyDrvHead; d != NULL; d = d->pNext) {
        char *text = d->Data.LocationString;
        const size_t size = sizeof d->Data.LocationString;
        POSITION pos = d->Position;
        if (d->bGhost) {
            snprintf(text, size, "Unknown (%lu)", (unsigned long)d->Data.Index);
            continue;
        }
        // With the box bit set, the low byte of the index names the enclosure and PhyId holds the
        // bay. If that box is not in the list, the port form below is used.
        SAS_LL_BOX *pBox = (pos.Index & SAS_POSITION_BOX_BIT)
                               ? FindBoxByIndex(pHba->pBoxHead, (uint8_t)(pos.Index & 0xFF))
                               : NULL;
        if (pBox != NULL) {
            d->BayId = (uint8_t)(pos.PhyId & 0xFF);
            // Bay 0 means no bay is known, and the text is then left as it was.
            if (d->BayId != 0)
                snprintf(text, size, "%s Bay %d", pBox->SsBox.RegStorSys.tvxSSboxLocationString,
                         d->BayId);
            continue;
        }
        char port[3], prefix[16];
        snprintf(prefix, sizeof prefix, "Port %s", GetPortId(pHba->Data.Model, pos.PhyId, port));
        // For model 9, phy 5 and bay 3 the text is "Port 2I Bay 3". Without a bay the device form
        // only fills an empty string, so an earlier location is kept.
        if (d->BayId != 0)
            snprintf(text, size, "%s Bay %d", prefix, d->BayId);
        else if (text[0] == '\0')
            snprintf(text, size, "%s Device %lu", prefix, (unsigned long)pos.PhyId);
    }
}
