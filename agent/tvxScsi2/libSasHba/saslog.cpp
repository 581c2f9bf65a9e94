/* RAID sets of an HBA and the end-of-pass sweep of unseen drives. */
#include "saslog.h"

#include <string.h>

#include "qz_sas_lowlevel.h"
#include "sasdisc.h"
#include "sasdrive.h"
#include "sasenc.h"
#include "sasioctl.h"

// Brings an HBA's logical drive list in line with the RAID sets its controller reports, and ties
// each set to the physical drives it names. CreateSasLogDrvList drives the pass: it reads the
// number of sets, fetches one configuration after another into a single reused buffer and hands
// each to UpdateLogDrvData, which translates the controller's codes and finds or creates the
// drives. A drive named by a set gets Status 1, and the sweep acts on those still at 0, so it has
// to run after the sets. The ghost counter is shared by all sets of one pass and restarts with the
// next.
uint8_t SasRaidLevel(uint8_t bRaidType) {
    switch (bRaidType) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 8:
        return 7;
    default:
        return 1;
    }
}

// Both tables are indexed by the same code, so they must keep equal length. Code 2 gives status 4
// and condition 3; a code of 5 or more is outside the tables and gives 1 for both.
void SasLogDrvStatus(uint8_t bStatus, uint8_t *pStatus, uint8_t *pCondition) {
    static const uint8_t status[] = {2, 3, 4, 5, 6};
    static const uint8_t condition[] = {2, 3, 3, 4, 4};
    *pStatus = bStatus < 5 ? status[bStatus] : 1;
    *pCondition = bStatus < 5 ? condition[bStatus] : 1;
}

// Codes 0 and 1 share the result 2, so a drive being rebuilt (code 1) is told apart only by the
// set's RebuildingDisk.
uint8_t SasRaidDriveStatus(uint8_t bDriveStatus) {
    switch (bDriveStatus) {
    case 0:
    case 1:
        return 2;
    case 2:
        return 5;
    case 3:
        return 3;
    default:
        return 1;
    }
}

namespace {

/* Ghosts created in the current pass of the HBA being polled. */
unsigned ghostsThisPass;

/* A drive a set names but the walk did not find. */
SAS_LL_PHYDRV *newGhost(SAS_LL_HBA *pHba, const CSMI_SAS_RAID_DRIVES &entry) {
    SAS_LL_PHYDRV *d;
    // The cap is tested first, so nothing is allocated once it is reached. The caller gets NULL in
    // either case and cannot tell the two apart.
    if (ghostsThisPass >= SAS_MAX_NEW_GHOSTS_PER_PASS ||
        SasGetMemory(sizeof *d, reinterpret_cast<void **>(&d)) != 0)
        return NULL;
    ghostsThisPass++;
    TVX_SAS_PHYSICAL &r = d->Data;
    r.HbaIndex = pHba->Data.Index;
    // Raised before use: with NextIndex at 7 the ghost becomes drive 8 and NextIndex stays at 8.
    r.Index = ++pHba->NextIndex;
    d->bGhost = 1;
    // The controller's fields have a fixed width and need no terminator, so the NUL is added by
    // hand; each destination must be at least one byte longer than its source.
    memcpy(r.Model, entry.bModel, sizeof entry.bModel);
    r.Model[sizeof entry.bModel] = '\0';
    memcpy(r.FWRev, entry.bFirmware, sizeof entry.bFirmware);
    r.FWRev[sizeof entry.bFirmware] = '\0';
    RemoveLeadingBlanks(r.SerialNumber, sizeof r.SerialNumber,
                        reinterpret_cast<const char *>(entry.bSerialNumber),
                        sizeof entry.bSerialNumber);
    RemoveTrailingBlanks(r.SerialNumber);
    memcpy(d->bSASAddress, entry.bSASAddress, sizeof d->bSASAddress);
    HexArrayToString(r.szSASAddress, d->bSASAddress, sizeof d->bSASAddress);
    // 3 to 13 are the models SasModelFromBoardId gives for boards in its table; an unknown board
    // is model 2 and gets 1 here.
    r.HotPlug = pHba->Data.Model >= 3 && pHba->Data.Model <= 13 ? 2 : 1;
    r.Placement = 1;
    r.bDrvType = SAS_DRV_TYPE_OTHER;
    r.phyDrvMediaType = 1;
    r.phyDrvSSDWearStatus = 1;
    r.phyDrvPowerOnHours = r.phyDrvSSDPercentEnduranceUsed = r.phyDrvSSDEstHoursRemaining =
        0xFFFFFFFF;
    r.phyDrvAuthenticationStatus = 1;
    pHba->pPhyDrvHead = InsertPhyDrv(pHba->pPhyDrvHead, d);
    return d;
}

} // namespace

// Returns -1 for a null argument or when at least one named drive could not be found or created;
// the other entries are still processed. ulBufferSize is the allocated size of pRaidConfig and
// bounds how many entries are read.
int UpdateLogDrvData(SAS_LL_HBA *pHba, SAS_LL_LOGDRV *pLogDrv,
                     CSMI_SAS_RAID_CONFIG_BUFFER *pRaidConfig, uint32_t ulBufferSize) {
    if (!pHba || !pLogDrv || !pRaidConfig)
        return -1;
    const CSMI_SAS_RAID_CONFIG &set = pRaidConfig->Configuration;
    TVX_SAS_LOGICAL &ld = pLogDrv->Data;
    ld.RaidLevel = SasRaidLevel(set.bRaidType);
    ld.RebuildingPercent = 255;
    ld.Status = 1;
    ld.Condition = SAS_CONDITION_OTHER;
    ld.RebuildingDisk = 0xFFFFFFFF;
    ld.Capacity = set.uCapacity;
    ld.StripeSize = set.uStripeSize;
    memcpy(ld.HWLocation, pHba->Data.HWLocation, sizeof ld.HWLocation);
    // The id lists are rebuilt from empty on each call, so a drive that left the set does not
    // linger in them.
    memset(&ld.DiskIds, 0, sizeof ld.DiskIds);
    memset(&ld.SpareIds, 0, sizeof ld.SpareIds);

    int rc = 0;
    // The size test keeps the unsigned subtraction from wrapping. The drive count comes from the
    // controller, so it is cut to what the buffer holds: 9 announced with room for 4 reads 4.
    uint32_t room =
        ulBufferSize > CSMI_SAS_RAID_CONFIG_HEAD_SIZE
            ? (ulBufferSize - CSMI_SAS_RAID_CONFIG_HEAD_SIZE) / sizeof(CSMI_SAS_RAID_DRIVES)
            : 0;
    uint32_t count = set.bDriveCount < room ? set.bDriveCount : room;
    const CSMI_SAS_RAID_DRIVES *entries = set.Drives;
    for (uint32_t i = 0; i < count; i++) {
        const CSMI_SAS_RAID_DRIVES &entry = entries[i];
        SAS_LL_PHYDRV *d = FindPhyDrvByConfig(pHba->pPhyDrvHead, &entry);
        if (!d) {
            d = newGhost(pHba, entry);
            if (!d) {
                rc = -1;
                continue;
            }
        }
        d->Data.Status = SasRaidDriveStatus(entry.bDriveStatus);
        if (entry.bDriveStatus == 1)
            ld.RebuildingDisk = d->Data.Index;
        FinishPhyDrvStatus(d);
        SetPhyDrvCondition(d);
        // Only usage 2 goes to the spare list. Any other usage lands in DiskIds, even one that is
        // neither 1 nor 2 and is marked as not in a logical drive.
        if (entry.bDriveUsage == 2) {
            d->Data.MemberLogDrv = SAS_SPARE_DRIVE;
            InsertItemInList(&ld.SpareIds, SAS_DRV_LIST_MAX, d->Data.Index);
        } else {
            d->Data.MemberLogDrv =
                entry.bDriveUsage == 1 ? SAS_MEMBER_OF_LOGDRV : SAS_NOT_IN_LOGDRV;
            InsertItemInList(&ld.DiskIds, SAS_DRV_LIST_MAX, d->Data.Index);
        }
        // This is the seen mark the sweep tests, separate from the drive's health in Data.Status.
        d->Status = 1;
    }

    SasLogDrvStatus(set.bStatus, &ld.Status, &ld.Condition);
    if (set.bStatus == 2) {
        ld.RebuildingPercent = set.bInformation;
        // For set status 2 the first entry with drive status 1 decides RebuildingDisk, replacing
        // the last one noted in the loop above. The lookup can still fail when no ghost could be
        // made for that entry.
        for (uint32_t i = 0; i < count; i++) {
            if (entries[i].bDriveStatus != 1)
                continue;
            SAS_LL_PHYDRV *d = FindPhyDrvByConfig(pHba->pPhyDrvHead, &entries[i]);
            ld.RebuildingDisk = d ? d->Data.Index : 0xFFFFFFFF;
            break;
        }
    }
    return rc;
}

/* Drives the pass did not see: aged, or removed when no set keeps them. */
static void sweepUnseenDrives(SAS_LL_HBA *pHba) {
    SAS_LL_PHYDRV *d = pHba->pPhyDrvHead;
    while (d) {
        // Taken before the body, because d may be gone from the list and freed by the time the
        // loop moves on.
        SAS_LL_PHYDRV *next = d->pNext;
        if (d->Status == 0) {
            if (d->Data.MemberLogDrv == SAS_NOT_IN_LOGDRV)
                TestAndRemoveDrive(pHba, d);
            else if (RemovePhyDrv(&pHba->pPhyDrvHead, d))
                SasFreeMemory(d);
        }
        d = next;
    }
}

/* The logical drives with an index of at least `first`. */
static void removeLogDrvsFrom(SAS_LL_HBA *pHba, uint32_t first) {
    SAS_LL_LOGDRV *ld = pHba->pLogDrvHead;
    while (ld) {
        SAS_LL_LOGDRV *next = ld->pNext;
        if (ld->Data.Index >= first && RemoveLogDrv(&pHba->pLogDrvHead, ld))
            SasFreeMemory(ld);
        ld = next;
    }
}

// If the RAID information request fails, the logical drives and the unseen physical drives stay as
// they are, while the box sweep and the location update still run. A set that does not answer is
// not reported in the return value.
int CreateSasLogDrvList(SAS_LL_HBA *pHba) {
    if (!pHba)
        return -1;
    ClearPhyDriveMapping(pHba);
    ghostsThisPass = 0;
    int rc = 0;
    CSMI_SAS_RAID_CONFIG_BUFFER *config = NULL;
    CSMI_SAS_RAID_INFO_BUFFER info;
    memset(&info, 0, sizeof info);
    rc = CsmiSasGetRaidInfo(pHba->hHBA, &info);
    if (rc == 0) {
        /* Room for the drives a set can name: its count is one byte, and a
         * controller reporting no drives per set still gets a whole block
         * for the head it writes. */
        uint32_t perSet = info.Information.uMaxDrivesPerSet;
        if (perSet > SAS_MAX_DRIVES_PER_SET)
            perSet = SAS_MAX_DRIVES_PER_SET;
        uint32_t size = perSet * sizeof(CSMI_SAS_RAID_DRIVES) + CSMI_SAS_RAID_CONFIG_HEAD_SIZE;
        rc = SasGetMemory(size, reinterpret_cast<void **>(&config));
        if (rc == 0) {
            uint32_t remaining = info.Information.uNumRaidSets;
            // With few drives per set the buffer is smaller than the structure, so clearing the
            // full structure would write past its end.
            const uint32_t clear = size < sizeof *config ? size : sizeof *config;
            uint32_t k = 0;
            // Set indexes may have gaps, so an index that fails does not lower `remaining`. Two
            // sets at 0 and 3 are found by asking 0, 1, 2 and 3; they become logical drives 1 and
            // 4, and k ends at 4, so removal starts at 5.
            for (; k <= SAS_MAX_RAID_SET_INDEX && remaining != 0; k++) {
                SAS_LL_LOGDRV *ld = FindLogDrv(pHba->pLogDrvHead, static_cast<uint8_t>(k + 1));
                memset(config, 0, clear);
                // Must follow the memset, which would wipe the requested index.
                config->Configuration.uRaidSetIndex = k;
                if (CsmiSasGetRaidConfig(pHba->hHBA, size, config) != 0) {
                    if (ld && RemoveLogDrv(&pHba->pLogDrvHead, ld))
                        SasFreeMemory(ld);
                    continue;
                }
                if (!ld) {
                    rc = SasGetMemory(sizeof *ld, reinterpret_cast<void **>(&ld));
                    if (rc != 0)
                        break;
                    ld->Data.HbaIndex = pHba->Data.Index;
                    ld->Data.Index = k + 1;
                    pHba->pLogDrvHead = InsertLogDrv(pHba->pLogDrvHead, ld);
                }
                UpdateLogDrvData(pHba, ld, config, size);
                remaining--;
            }
            /* every set the controller reports has answered: a logical drive
             * beyond the last one asked is a set it no longer has */
            if (rc == 0)
                removeLogDrvsFrom(pHba, k + 1);
            sweepUnseenDrives(pHba);
            SasGetLogicalDriveMapping(pHba);
        }
    }
    SweepUnseenBoxes(pHba);
    SasFreeMemory(config);
    UpdatePhyDrvLocationInfo(pHba);
    return rc;
}
