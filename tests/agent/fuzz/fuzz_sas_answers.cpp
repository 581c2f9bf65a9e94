// Every decoder of the SAS devices' answers over the same bytes: whatever a
// device or a broken driver returns, nothing beyond it is read.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "tvxScsi2/libSasHba/sas_answers.h"
#include "tvxScsi2/libSasHba/sas_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // an exact-size copy, so that any read past the answer is caught
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t *d = bytes.data();
    char text[41], model[41], revision[9];
    sas_inquiry_identity(d, size, model, revision);
    sas_inquiry_device_type(d, size);
    sas_decode_unit_serial(d, size, text, sizeof text);
    uint32_t lba32, bs;
    uint64_t lba64;
    if (sas_decode_read_capacity10(d, size, &lba32, &bs) == 0)
        sas_capacity_mib((uint64_t)lba32 + 1, bs);
    if (sas_decode_read_capacity16(d, size, &lba64, &bs) == 0)
        sas_capacity_mib(lba64 + 1, bs);
    unsigned rpm, length, format;
    if (sas_decode_rotation_rate(d, size, &rpm) == 0)
        sas_speed_code(rpm);
    int dexcpt;
    sas_decode_dexcpt(d, size, &dexcpt);
    uint8_t asc, ascq;
    if (sas_decode_exceptions_log(d, size, &asc, &ascq) == 0)
        sas_predictive_failure(asc, ascq);
    for (unsigned page = 0; page < 64; page++)
        sas_log_page_listed(d, size, (uint8_t)page);
    if (sas_decode_defect_header(d, size, &length, &format) == 0)
        sas_grown_defect_count(length, format);
    sas_workload w;
    if (sas_decode_workload_log(d, size, &w) == SAS_WORKLOAD_OK) {
        int worn = 0;
        uint32_t left = sas_ssd_hours_remaining(w.power_on_hours, w.endurance_used);
        sas_ssd_wear_status(w.power_on_hours, w.endurance_used, left, w.smart_trip, 0, &worn);
    }
    ata_data_word(d, size, 217);
    ata_data_word(d, size, ATA_LOG_WORKLOAD);
    unsigned phys;
    smp_decode_report_general(d, size, &phys);
    smp_discover_answer a;
    smp_decode_discover(d, size, &a);
    return 0;
}
