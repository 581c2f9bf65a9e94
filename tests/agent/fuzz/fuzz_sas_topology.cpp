// Two poll passes of one HBA whose phy table, expanders (SMP) and devices
// (SCSI and ATA pass-through: INQUIRY, SES pages, drive questions) answer
// with the input's bytes through the simulated controller (fuzz_sas_sim.h).
// Whatever they answer, the passes end within the walk's own bounds and
// leave no enclosure in the registry once the HBA is freed.
#include "fuzz_sas_sim.h"
#include "tvxScsi2/libSasHba/saspoll.h"

namespace {

const char kScenario[] = "controller gen=1 ioc=0\n"
                         "board 0x322D103C\n"
                         "raid sets=0 maxdrives=4\n";

/* Per pass: every expander (at most 256) asked for each of its phys (at most
 * 255), and a few dozen requests per answer for what the answers found. */
const unsigned long kMaxRequests = 2 * (256ul * 256 + 64ul * fuzzsas::kMaxAnswers);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint32_t codes[] = {sassim::csmi::kPhyInfo, sassim::csmi::kSmpPassThru,
                              sassim::csmi::kSspPassThru, sassim::csmi::kStpPassThru};
    fuzzsas::setup(kScenario, codes, sizeof codes / sizeof codes[0]);
    SAS_LL_HBA *hba = fuzzsas::begin(data, size);
    if (!hba)
        return 0;
    for (int pass = 0; pass < 2; pass++) {
        fuzzsas::new_pass();
        UpdateSasHbaData(hba);
    }
    fuzzsas::end(hba, kMaxRequests);
    return 0;
}
