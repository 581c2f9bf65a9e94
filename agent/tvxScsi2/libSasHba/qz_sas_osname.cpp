/* OS device names of an HBA's logical and physical drives: the host's SCSI
 * generic devices are matched to them by SCSI address through the driver's
 * host-information request and the CSMI location request. */
#include <fcntl.h>
#include <scsi/sg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "qz_sas_lowlevel.h"
#include "saslog.h"
#include "sasioctl.h"

// Returns a block of the fixed location size that the caller must release with SasFreeMemory. When
// the allocation fails the result is NULL and *pulSize is not written, so callers test the pointer
// before they use the size.
CSMI_SAS_GET_LOCATION_BUFFER *CsmiGetLocationBuffer(uint32_t *pulSize) {
    void *buffer = NULL;
    if (SasGetMemory(CSMI_SAS_LOCATION_BUFFER_SIZE, &buffer) != 0)
        return NULL;
    if (pulSize)
        *pulSize = CSMI_SAS_LOCATION_BUFFER_SIZE;
    return static_cast<CSMI_SAS_GET_LOCATION_BUFFER *>(buffer);
}

// The address goes into the same buffer that receives the answer. The checks give a missing buffer
// 1, and a missing HBA or a size that cannot hold the fixed head -1; otherwise the driver
// wrapper's own code is returned. Callers here accept only 0.
int CsmiGetLocation(SAS_LL_HBA *pHba, uint8_t bHost, uint8_t bPath, uint8_t bTarget, uint8_t bLun,
                    CSMI_SAS_GET_LOCATION_BUFFER *pLocation, uint32_t ulSize) {
    if (!pLocation)
        return 1;
    if (!pHba || ulSize < CSMI_SAS_LOCATION_HEAD_SIZE)
        return -1;
    pLocation->bHostIndex = bHost;
    pLocation->bPathId = bPath;
    pLocation->bTargetId = bTarget;
    pLocation->bLun = bLun;
    pLocation->bLengthOfLocationIdentifier = CSMI_SAS_LOCATION_IDENTIFIER_SIZE;
    return CsmiSasGetLocation(pHba->hHBA, ulSize, pLocation);
}

namespace {

bool sameAddress(const SAS_LL_PHYDRV *d, const CSMI_SAS_LOCATION_IDENTIFIER &id) {
    return memcmp(d->bSASAddress, id.bSASAddress, sizeof d->bSASAddress) == 0;
}

/* Members and spares of a logical drive that answer to an identifier take
 * its bay, unless they sit in an enclosure bay of their own. */
bool matchLogicalDrive(SAS_LL_HBA *pHba, const TVX_SAS_LOGICAL &ld,
                       const CSMI_SAS_LOCATION_IDENTIFIER &id) {
    bool member = false;
    const SAS_DRV_LIST *lists[] = {&ld.DiskIds, &ld.SpareIds};
    for (const SAS_DRV_LIST *list : lists) {
        // The stated entry count is cut to the array's capacity, so a larger number cannot index
        // past drives[].
        uint32_t n = list->NumEntries < SAS_DRV_LIST_MAX ? list->NumEntries : SAS_DRV_LIST_MAX;
        for (uint32_t j = 0; j < n; j++) {
            SAS_LL_PHYDRV *d = FindPhyDrv(pHba->pPhyDrvHead, list->drives[j]);
            if (!d || !sameAddress(d, id))
                continue;
            // Only a hit in DiskIds makes the logical drive match. A spare that answers still
            // receives the bay below, but does not tie the device to this logical drive.
            if (list == &ld.DiskIds)
                member = true;
            if (!(d->Position.Index & SAS_POSITION_BOX_BIT) &&
                (id.bLocationFlags & CSMI_SAS_LOCATE_BAY_IDENTIFIER_VALID))
                d->BayId = id.bBayIdentifier;
        }
    }
    return member;
}

} // namespace

SAS_LL_LOGDRV *FindMatchingLocation(SAS_LL_HBA *pHba, uint8_t bHost, uint8_t bPath, uint8_t bTarget,
                                    uint8_t bLun, CSMI_SAS_GET_LOCATION_BUFFER *pLocation,
                                    uint32_t ulSize) {
    if (!pHba || !pLocation)
        return NULL;
    // One buffer serves each device that SasGetLogicalDriveMapping probes, so the previous
    // device's identifiers are wiped before the next request.
    memset(pLocation, 0, ulSize);
    if (CsmiGetLocation(pHba, bHost, bPath, bTarget, bLun, pLocation, ulSize) != 0)
        return NULL;
    uint32_t count = pLocation->bNumberOfLocationIdentifiers; /* cut to the block by the wrapper */
    if (count == 0)
        return NULL;
    for (SAS_LL_LOGDRV *ld = pHba->pLogDrvHead; ld; ld = ld->pNext) {
        bool matched = false;
        // The loop runs on after a match because matchLogicalDrive also records bays: stopping
        // early would leave members named by later identifiers without theirs.
        for (uint32_t i = 0; i < count; i++) {
            const CSMI_SAS_LOCATION_IDENTIFIER &id = pLocation->Location[i];
            if ((id.bLocationFlags & CSMI_SAS_LOCATE_SAS_ADDRESS_VALID) &&
                matchLogicalDrive(pHba, ld->Data, id))
                matched = true;
        }
        // The first logical drive in list order with a matching member wins, and the drives after
        // it are not examined.
        if (matched)
            return ld;
    }
    return NULL;
}

/* A physical drive named by the only identifier of a location answer. */
typedef char OS_NAME[sizeof(((TVX_SAS_PHYSICAL *)0)->OsName)];

// Fallback for a device that matched no logical drive. It asks for the location again in a buffer
// of its own and accepts the answer only if it holds exactly one identifier with a valid SAS
// address; several identifiers would not single out one drive.
static void mapPhysicalDrive(SAS_LL_HBA *pHba, const struct sg_scsi_id &id, const OS_NAME &name) {
    uint32_t size = 0;
    CSMI_SAS_GET_LOCATION_BUFFER *location = CsmiGetLocationBuffer(&size);
    if (!location)
        return;
    if (CsmiGetLocation(pHba, static_cast<uint8_t>(id.host_no), static_cast<uint8_t>(id.channel),
                        static_cast<uint8_t>(id.scsi_id), static_cast<uint8_t>(id.lun), location,
                        size) == 0 &&
        location->bNumberOfLocationIdentifiers == 1 &&
        (location->Location[0].bLocationFlags & CSMI_SAS_LOCATE_SAS_ADDRESS_VALID)) {
        const CSMI_SAS_LOCATION_IDENTIFIER &loc = location->Location[0];
        SAS_LL_PHYDRV *d = FindPhyDrvBySasAddress(pHba->pPhyDrvHead, loc.bSASAddress);
        if (d) {
            if (loc.bLocationFlags & CSMI_SAS_LOCATE_BAY_IDENTIFIER_VALID)
                d->BayId = loc.bBayIdentifier;
            memcpy(d->Data.OsName, name, sizeof d->Data.OsName);
        }
    }
    SasFreeMemory(location);
}

void SasGetLogicalDriveMapping(SAS_LL_HBA *pHba) {
    if (!pHba || !pHba->hHBA)
        return;
    // The handle is also the descriptor for the host-information request, whose host number later
    // tells this HBA's devices from those of other SCSI hosts.
    int fd = static_cast<LX_SAS_HANDLE *>(pHba->hHBA)->LxHandle;
    qz_host_info_t info;
    memset(&info, 0, sizeof info);
    info.iocnum = static_cast<uint32_t>(SasResolveIoc(fd));
    if (ioctl(fd, MPT_HOST_INFO_IOCTL, &info) != 0)
        return;
    // Names are cleared only once the host number is known, so a failed request above returns with
    // the physical drives' earlier names intact.
    ClearLogicalDriveMapping(pHba);
    /* Drives that were not interrogated in this pass (missing ones) lose their
     * name too: only a device that maps now names a drive. */
    for (SAS_LL_PHYDRV *d = pHba->pPhyDrvHead; d; d = d->pNext)
        d->Data.OsName[0] = '\0';
    uint32_t size = 0;
    CSMI_SAS_GET_LOCATION_BUFFER *location = CsmiGetLocationBuffer(&size);
    if (!location)
        return;
    for (int n = 0; n < SAS_SG_DEVICE_COUNT; n++) {
        OS_NAME name;
        // The mask holds the number to three digits at most, so the longest name is "/dev/sg255",
        // ten characters and the NUL.
        snprintf(name, sizeof name, "/dev/sg%u", static_cast<unsigned>(n) & 0xFFu);
        int sg = open(name, O_RDONLY);
        // A node that does not open is skipped rather than ending the scan, since numbers can have
        // gaps.
        if (sg < 0)
            continue;
        struct sg_scsi_id id;
        memset(&id, 0, sizeof id);
        // SCSI types 0 and 1 are disks and tapes. Other types, such as enclosures, and devices on
        // another host get no location request.
        if (ioctl(sg, SG_GET_SCSI_ID, &id) == 0 && id.host_no == info.host_no &&
            (id.scsi_type == 0 || id.scsi_type == 1)) {
            // Logical drives are tried first: a member disk's SAS address also belongs to a
            // physical drive, and trying that first would give the volume's device name to the
            // disk.
            SAS_LL_LOGDRV *ld = FindMatchingLocation(
                pHba, static_cast<uint8_t>(id.host_no), static_cast<uint8_t>(id.channel),
                static_cast<uint8_t>(id.scsi_id), static_cast<uint8_t>(id.lun), location, size);
            if (ld)
                memcpy(ld->Data.OsName, name, sizeof ld->Data.OsName);
            else
                mapPhysicalDrive(pHba, id, name);
        }
        close(sg);
    }
    SasFreeMemory(location);
}
