// Support of the drive interrogation and topology tests: one HBA node on a
// simulated controller, and the part of a poll pass that the walk needs
// (start-of-pass marks, the walk, the sweep of unseen drives, the location
// texts).
#ifndef QZ_TEST_SAS_WALK_SUPPORT_H
#define QZ_TEST_SAS_WALK_SUPPORT_H

#include <string.h>

#include <string>
#include <vector>

#include "sas_test_support.h"
#include "tvxScsi2/libSasHba/sasdisc.h"
#include "tvxScsi2/libSasHba/sasdrive.h"

namespace sastest {

class WalkedHba {
  public:
    explicit WalkedHba(uint8_t model = 5) {
        mapper_array_cnt = 0;
        iocNum.HbaIndex = 0;
        memset(&hba, 0, sizeof hba);
        EXPECT_EQ(OpenSasHandle(0, &hba.hHBA), 0);
        hba.Data.Model = model;
        strcpy(hba.Data.HWLocation, "Slot 2");
    }
    ~WalkedHba() {
        FreePhysDrvList(hba.pPhyDrvHead);
        FreeExpanderList(hba.pExpanderHead);
        FreeTapeDrvList(hba.pTapeDrvHead);
        CloseSasHandle(hba.hHBA);
    }
    WalkedHba(const WalkedHba &) = delete;
    WalkedHba &operator=(const WalkedHba &) = delete;

    // One pass: marks cleared, the walk, unseen drives aged, location texts.
    void pass() {
        ClearPhyDrvStatus(&hba);
        ClearExpanderStatus(&hba);
        SetTapeDrivesOffline(&hba);
        ProcessPhyInfo(&hba);
        SAS_LL_PHYDRV *d = hba.pPhyDrvHead;
        while (d) {
            SAS_LL_PHYDRV *next = d->pNext;
            if (d->Status == 0)
                TestAndRemoveDrive(&hba, d);
            d = next;
        }
        UpdatePhyDrvLocationInfo(&hba);
    }

    std::vector<SAS_LL_PHYDRV *> drives() const {
        std::vector<SAS_LL_PHYDRV *> out;
        for (SAS_LL_PHYDRV *d = hba.pPhyDrvHead; d; d = d->pNext)
            out.push_back(d);
        return out;
    }
    SAS_LL_PHYDRV *drive(const char *address) const {
        for (SAS_LL_PHYDRV *d : drives())
            if (strcasecmp(d->Data.szSASAddress, address) == 0)
                return d;
        return nullptr;
    }
    std::vector<SAS_LL_EXPANDER *> expanders() const {
        std::vector<SAS_LL_EXPANDER *> out;
        for (SAS_LL_EXPANDER *e = hba.pExpanderHead; e; e = e->pNext)
            out.push_back(e);
        return out;
    }

    SAS_LL_HBA hba;
};

// CDBs of the SSP requests in the log, in order, as hex words.
inline std::vector<std::vector<uint8_t>> sentCdbs(const char *address = nullptr) {
    std::vector<std::vector<uint8_t>> out;
    uint8_t want[8];
    if (address)
        sassim::parseSasAddress(address, want);
    for (const sassim::Entry &e : sassim::log()) {
        if (e.code != CC_CSMI_SAS_SSP_PASSTHRU || e.sent.size() < 60)
            continue;
        if (address && memcmp(e.sent.data() + 24, want, 8) != 0)
            continue;
        size_t len = e.sent[40] > 16 ? 16 : e.sent[40];
        out.emplace_back(e.sent.begin() + 44, e.sent.begin() + 44 + len);
    }
    return out;
}

inline bool sentOpcode(uint8_t opcode, const char *address = nullptr) {
    for (const auto &cdb : sentCdbs(address))
        if (!cdb.empty() && cdb[0] == opcode)
            return true;
    return false;
}

} // namespace sastest

#endif
