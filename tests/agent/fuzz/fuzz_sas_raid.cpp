// The logical-drive step of two passes over one HBA whose RAID information
// and RAID configuration answers are the input's bytes, through the
// simulated controller (fuzz_sas_sim.h): members, spares and ghosts are
// matched against drives known by address and by serial, and the sets'
// drive counts, indexes and sizes are whatever the controller claims.
#include "fuzz_sas_sim.h"
#include "tvxScsi2/libSasHba/saslog.h"
#include "tvxScsi2/libSasHba/saspoll.h"

namespace {

const char kScenario[] = "controller gen=1 ioc=0\nhostno 4\n";

/* RAID information, up to 254 sets, the host information, 256 OS devices
 * (none opens) per pass. */
const unsigned long kMaxRequests = 2 * 300;

void addDrive(SAS_LL_HBA *hba, uint32_t index, uint8_t type, uint8_t last, const char *serial) {
    SAS_LL_PHYDRV *d = nullptr;
    if (SasGetMemory(sizeof *d, reinterpret_cast<void **>(&d)) != 0)
        return;
    d->Data.Index = index;
    d->Data.bDrvType = type;
    d->Data.Status = 2;
    d->Data.Condition = 2;
    d->Data.MemberLogDrv = SAS_NOT_IN_LOGDRV;
    d->bSASAddress[0] = 0x50;
    d->bSASAddress[7] = last;
    snprintf(d->Data.SerialNumber, sizeof d->Data.SerialNumber, "%s", serial);
    hba->pPhyDrvHead = InsertPhyDrv(hba->pPhyDrvHead, d);
    if (index > hba->NextIndex)
        hba->NextIndex = index;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t codes[] = {sassim::csmi::kRaidInfo, sassim::csmi::kRaidConfig};
    fuzzsas::setup(kScenario, codes, sizeof codes / sizeof codes[0]);
    SAS_LL_HBA *hba = fuzzsas::begin(data, size);
    if (!hba)
        return 0;
    addDrive(hba, 1, SAS_DRV_TYPE_SAS, 0xA1, "S1");
    addDrive(hba, 2, SAS_DRV_TYPE_SATA, 0xA2, "SATA2");
    addDrive(hba, 3, SAS_DRV_TYPE_SAS, 0x00, "ZERO3");
    for (int pass = 0; pass < 2; pass++) {
        fuzzsas::new_pass();
        for (SAS_LL_PHYDRV *d = hba->pPhyDrvHead; d; d = d->pNext)
            d->Status = d->Data.Index <= 3; /* the walk met the known drives */
        CreateSasLogDrvList(hba);
        hba->Data.OverallCondition = SasRollUpHbaCondition(hba);
    }
    fuzzsas::end(hba, kMaxRequests);
    return 0;
}
