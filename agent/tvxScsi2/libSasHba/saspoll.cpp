/* The HBA list and the poll pass. */
#include "saspoll.h"

#include <stdio.h>
#include <string.h>

#include "agent_globals.h"
#include "collector.h"
#include "qz_sas_lowlevel.h"
#include "sasdisc.h"
#include "saslog.h"
#include "sasioctl.h"

namespace {

/* A controller string field is not trusted to be terminated. */
template <size_t N, size_t M> void copyField(char (&dest)[N], const uint8_t (&src)[M]) {
    // One byte of dest is kept for the terminator: four characters without a NUL going into a
    // char[3] copy two.
    size_t n = 0;
    while (n < M && n + 1 < N && src[n])
        n++;
    memcpy(dest, src, n);
    dest[n] = '\0';
}

/* "%u.%u.%u.%u"; a number too long for the field is cut. */
void formatVersion(char *dest, size_t size, unsigned a, unsigned b, unsigned c, unsigned d) {
    // The masks bound each number to five digits, so the longest text is 4 * 5 digits, three dots
    // and the NUL: exactly 24 bytes.
    char text[24]; /* four 16-bit numbers */
    snprintf(text, sizeof text, "%u.%u.%u.%u", a & 0xFFFFu, b & 0xFFFFu, c & 0xFFFFu, d & 0xFFFFu);
    size_t n = strnlen(text, size - 1);
    memcpy(dest, text, n);
    dest[n] = '\0';
}

} // namespace

uint8_t SasModelFromBoardId(uint32_t ulBoardId) {
    // Matched on the whole 32-bit id, and several boards may share a model: 0x1312103C and
    // 0x3228103C both give 3.
    static const struct {
        uint32_t board;
        uint8_t model;
    } models[] = {
        {0x1312103C, 3},  {0x132C103C, 3},  {0x170D103C, 3},  {0x3228103C, 3},  {0x1704103C, 4},
        {0x3229103C, 5},  {0x322B103C, 6},  {0x322D103C, 7},  {0x3371103C, 8},  {0x00441590, 9},
        {0x00421590, 10}, {0x00461590, 11}, {0x00411590, 12}, {0x00431590, 13},
    };
    for (const auto &m : models)
        if (m.board == ulBoardId)
            return m.model;
    return 2;
}

uint8_t SasHbaStatusFromController(uint32_t ulStatus) {
    return ulStatus == 1 ? 2 : (ulStatus == 2 ? 3 : 1);
}

int CreateSasLists(SAS_LL_HEAD *pSasList, int sasHostCount) {
    if (!pSasList)
        return -1;
    // Only a head whose version is still 0.0 is stamped, so a repeated call leaves the pass number
    // alone.
    if (pSasList->bCommonCodeMajorVersion == 0 && pSasList->bCommonCodeMinorVersion == 0) {
        pSasList->bCommonCodeMajorVersion = SAS_COMMON_CODE_MAJOR;
        pSasList->bCommonCodeMinorVersion = SAS_COMMON_CODE_MINOR;
        pSasList->bCommonCodePassNumber = 0;
    }
    return CreateSasHbaList(pSasList, sasHostCount);
}

// Builds a new list from the enumeration and moves HBAs already known into it, so they keep their
// handle and the drives collected so far. The result is the code of the last enumeration step, or
// of a failed allocation.
int CreateSasHbaList(SAS_LL_HEAD *pSasList, int sasHostCount) {
    if (!pSasList)
        return -1;
    SAS_LL_HBA *fresh = NULL;
    int rc;
    for (;;) {
        // Cleared on each round because a handle left NULL is what ends the loop.
        SAS_HANDLE handle = NULL;
        uint32_t index = 0;
        rc = SasGetNextHba(NULL, &handle, &index, sasHostCount);
        if (!handle)
            break;
        // Taking the HBA off the old list also protects it from the FreeSasList call below.
        SAS_LL_HBA *hba = RemoveHbaByIndex(&pSasList->pHead, index);
        if (hba) {
            CloseSasHandle(handle); /* the known HBA keeps its own handle */
        } else {
            rc = SasGetMemory(sizeof *hba, reinterpret_cast<void **>(&hba));
            if (rc != 0) {
                // No HBA owns the handle yet, so it has to be closed here.
                CloseSasHandle(handle);
                break;
            }
            hba->hHBA = handle;
            hba->Data.Index = index;
        }
        hba->ulHbaDisableFlags = pSasList->ulDisableFlags;
        fresh = InsertHba(fresh, hba);
    }
    // Must come before the new head is stored, otherwise it would free the list just built. What
    // is left on the old list was not met in this enumeration.
    FreeSasList(pSasList);
    pSasList->pHead = fresh;
    return rc;
}

// Polls the HBAs one after another and keeps the worst overall condition for the head. The table
// loaders call it with the SAS mutex held, since it changes the lists in place.
int UpdateSasData(SAS_LL_HEAD *pSasList) {
    if (!pSasList)
        return 0;
    uint8_t overall = SAS_CONDITION_OTHER;
    for (SAS_LL_HBA *hba = pSasList->pHead; hba; hba = hba->pNext) {
        UpdateSasHbaData(hba);
        // The head's flag is raised only after the loop, so with a head starting at 0 an HBA
        // receives the 1 on the second pass.
        hba->bAgentStart = pSasList->bAgentStart;
        hba->ulPollTime = pSasList->PollTime;
        overall = WorseCondition(overall, hba->Data.OverallCondition);
    }
    pSasList->bOverallCondition = overall;
    pSasList->bAgentStart = 1;
    return 0;
}

uint8_t SasRollUpHbaCondition(const SAS_LL_HBA *pHba) {
    // The lowest starting point: an HBA with empty lists ends up with the controller's own
    // condition.
    uint8_t worst = SAS_CONDITION_OTHER;
    for (const SAS_LL_LOGDRV *l = pHba->pLogDrvHead; l; l = l->pNext)
        worst = WorseCondition(worst, l->Data.Condition);
    for (const SAS_LL_PHYDRV *d = pHba->pPhyDrvHead; d; d = d->pNext) {
        uint8_t condition = d->Data.Condition;
        switch (d->Data.MemberLogDrv) {
        case SAS_SPARE_DRIVE:
            /* a failed spare leaves the set unprotected: degraded, not failed */
            worst = WorseCondition(worst, condition == SAS_CONDITION_FAILED ? SAS_CONDITION_DEGRADED
                                                                            : condition);
            break;
        case SAS_MEMBER_OF_LOGDRV:
            /* its logical drive speaks for it, unless it is merely degraded itself */
            if (condition == SAS_CONDITION_DEGRADED)
                worst = WorseCondition(worst, condition);
            break;
        default:
            worst = WorseCondition(worst, condition);
            break;
        }
    }
    for (const SAS_LL_TAPE_DRV *t = pHba->pTapeDrvHead; t; t = t->pNext)
        worst = WorseCondition(worst, t->Data.Condition);
    for (const SAS_LL_BOX *b = pHba->pBoxHead; b; b = b->pNext)
        worst = WorseCondition(worst, b->SsBox.RegStorSys.tvxSSboxCondition);
    return WorseCondition(worst, pHba->Data.Condition);
}

// The order matters: UpdateHba resets the marks and fills in the model and location that later
// steps read, ProcessPhyInfo walks the drives, and CreateSasLogDrvList then adds what the sets
// name and sweeps the rest.
void UpdateSasHbaData(SAS_LL_HBA *pHba) {
    if (!pHba)
        return;
    pHba->Data.OverallCondition = SAS_CONDITION_OTHER;
    UpdateHba(pHba);
    ProcessPhyInfo(pHba);
    CreateSasLogDrvList(pHba);
    // Combined with the value already there instead of overwriting it, so a condition raised
    // during the pass is kept.
    pHba->Data.OverallCondition =
        WorseCondition(pHba->Data.OverallCondition, SasRollUpHbaCondition(pHba));
}

// The return value is that of the driver information request alone. A controller that does not
// answer shows up only as Status 3.
int UpdateHba(SAS_LL_HBA *pHba) {
    if (!pHba)
        return -1;
    TVX_SAS_HBA &data = pHba->Data;
    data.Condition = SAS_CONDITION_OTHER;
    data.Status = 1;

    CSMI_SAS_CNTLR_CONFIG_BUFFER config;
    memset(&config, 0, sizeof config);
    if (CsmiSasGetControllerConfig(pHba->hHBA, &config) == 0) {
        const CSMI_SAS_CNTLR_CONFIG &c = config.Configuration;
        data.Model = SasModelFromBoardId(c.uBoardID);
        formatVersion(data.FirmwareVersion, sizeof data.FirmwareVersion, c.usMajorRevision,
                      c.usMinorRevision, c.usBuildRevision, c.usReleaseRevision);
        formatVersion(data.BIOSVersion, sizeof data.BIOSVersion, c.usBIOSMajorRevision,
                      c.usBIOSMinorRevision, c.usBIOSBuildRevision, c.usBIOSReleaseRevision);
        copyField(data.SerialNumber, c.szSerialNumber);
        GetHBASlot(pHba, &config);
        CSMI_SAS_CNTLR_STATUS_BUFFER status;
        memset(&status, 0, sizeof status);
        if (CsmiSasGetControllerStatus(pHba->hHBA, &status) == 0)
            data.Status = SasHbaStatusFromController(status.Status.uStatus);
    } else {
        /* A controller that answered at start-up and no longer answers is
         * failed, not "other": its drives can no longer be seen. */
        data.Status = 3;
    }
    // Slot 255 means an empty location; slot 3 gives "Slot 3". UpdateLogDrvData copies this text
    // into each logical drive.
    if (data.Slot == 255)
        data.HWLocation[0] = '\0';
    else
        snprintf(data.HWLocation, sizeof data.HWLocation, "Slot %d", data.Slot);
    // The status is used directly as a condition, so both must stay on the same scale, where 3 is
    // worse than 2.
    data.Condition = WorseCondition(data.Condition, data.Status);

    CSMI_SAS_DRIVER_INFO_BUFFER driver;
    memset(&driver, 0, sizeof driver);
    int rc = CsmiSasGetDriverInfo(pHba->hHBA, &driver);
    if (rc == 0) {
        const CSMI_SAS_DRIVER_INFO &d = driver.Information;
        copyField(data.driverName, d.szName);
        copyField(data.driverDesc, d.szDescription);
        snprintf(data.driverVersion, sizeof data.driverVersion, "%d.%02d.%02d.%02d",
                 d.usMajorRevision, d.usMinorRevision, d.usBuildRevision, d.usReleaseRevision);
        // Needs driverName and driverVersion, so it follows the copies above.
        get_sas_driver_date(pHba);
    }

    // Last pass's marks are reset before the walk sets them again, even when the controller did
    // not answer.
    ClearExpanderStatus(pHba);
    ClearBoxExplored(pHba);
    ClearPhyDrvStatus(pHba);
    SetTapeDrivesOffline(pHba);
    return rc;
}

void get_sas_driver_date(SAS_LL_HBA *pHba) {
    if (!pHba)
        return;
    FILE *f = fopen(vibListFile, "r");
    if (!f)
        return;
    // Neither word is contained in the other, so a line for one driver does not match a search for
    // the other.
    const char *word = strncmp(pHba->Data.driverName, "mpt2", 4) == 0 ? "mpt2sas" : "mptsas";
    char line[1025];
    while (fgets(line, sizeof line, f)) {
        if (!strstr(line, word) || !strstr(line, pHba->Data.driverVersion))
            continue;
        // One byte more than the 80 characters each conversion may store.
        char a[81], b[81], c[81], d[81];
        const char *date = NULL;
        if (isVMwareESXi_5) {
            // The fourth column is skipped and does not count, so four results mean the date was
            // read from the fifth column. In the other layout it is the third.
            if (sscanf(line, "%80s %80s %80s %*80s %80s", a, b, c, d) == 4)
                date = d;
        } else if (sscanf(line, "%80s %80s %80s", a, b, c) == 3) {
            date = c;
        }
        if (date)
            snprintf(pHba->Data.driverDate, sizeof pHba->Data.driverDate, "%s", date);
        // The first line with both driver and version settles the search; if its columns cannot be
        // read, driverDate keeps its value.
        break;
    }
    fclose(f);
}
