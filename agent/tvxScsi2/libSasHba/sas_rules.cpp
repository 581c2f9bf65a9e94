/*
 * Turns raw drive readings and model numbers into the codes, counts and names kept in the drive
 * records. The functions work on their arguments and constant tables alone, so they hold no state
 * between calls. Their results chain: the remaining hours feed the wear status, the
 * predictive-failure code feeds the final drive status, and a drive status, aged or not, can be
 * graded into a condition.
 */
#include "sas_rules.h"

uint32_t sas_capacity_mib(uint64_t blocks, uint32_t block_size) {
    const uint32_t mib = 1048576;
    if (block_size == 0 || block_size > mib)
        return 0;
    // Dividing by blocks per MiB avoids a product that could overflow 64 bits. At 512 bytes there
    // are 2048 blocks per MiB, so 1,000,000 blocks give 488, rounded down.
    uint64_t capacity = blocks / (mib / block_size);
    return capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)capacity;
}

uint8_t sas_speed_code(unsigned rpm) {
    // Each band reaches 99 rpm to either side of the nominal speed, so 7200 accepts 7101 to 7299.
    if (rpm >= 7101 && rpm <= 7299)
        return 2;
    if (rpm >= 9901 && rpm <= 10099)
        return 3;
    if (rpm >= 14901 && rpm <= 15099)
        return 4;
    return 1;
}

uint8_t sas_predictive_failure(uint8_t asc, uint8_t ascq) {
    /* 0x5D: failure prediction threshold exceeded; the qualifier's high
     * nibble tells the class of the prediction */
    return asc == 0x5D ? (uint8_t)(ascq / 16 + 3) : 2;
}

uint32_t sas_grown_defect_count(unsigned list_length, unsigned format) {
    switch (format) {
    case 0:
    // Formats 0 and 6 use four bytes an entry, 4 and 5 use eight: 80 bytes are 20 or 10 defects.
    // Other formats count as none.
    case 6:
        return list_length / 4;
    case 4:
    case 5:
        return list_length / 8;
    default:
        return 0;
    }
}

uint32_t sas_ssd_hours_remaining(uint32_t power_on_hours, uint32_t endurance_used) {
    if (power_on_hours == 0 || power_on_hours == SAS_UNKNOWN_VALUE || endurance_used == 0 ||
        endurance_used == SAS_UNKNOWN_VALUE)
        return SAS_UNKNOWN_VALUE;
    double hours = power_on_hours;
    // Assumes wear goes on at the same pace: 1000 hours for 2500 (25 %) suggest 4000 in all, so
    // 3000 are left.
    double left = hours / (endurance_used / 10000.0) - hours;
    /* past 100 % the formula turns negative: nothing is left */
    if (left <= 0.0)
        return 0;
    // The largest value is reserved for "unknown", so a huge estimate stops one below it.
    return left >= 4294967295.0 ? SAS_UNKNOWN_VALUE - 1 : (uint32_t)left;
}

uint8_t sas_ssd_wear_status(uint32_t power_on_hours, uint32_t endurance_used,
                            uint32_t hours_remaining, int smart_trip, int log_invalid,
                            int *worn_out) {
    // The tests run from weak to strong and each later one overrides the earlier. Unknown
    // remaining hours are the largest value and so start at 2.
    uint8_t wear = hours_remaining < 1368 ? 3 : 2;
    if (power_on_hours == 0 || endurance_used == 0)
        wear = 2;
    if (endurance_used > 9499)
        wear = 4;
    if (endurance_used > 9799)
        wear = 5;
    if (endurance_used > 9999 && smart_trip) {
        wear = 6;
        *worn_out = 1;
    }
    if (log_invalid)
        wear = 1;
    return wear;
}

uint8_t sas_drive_condition(uint8_t status) {
    switch (status) {
    case 2:
        return 2;
    case 3:
    case 10:
    case 12:
        return 3;
    // Each missing status that sas_unseen_drive assigns (6 to 9, 11 and 13) falls in this group.
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 13:
        return 4;
    default:
        return 1;
    }
}

uint8_t sas_finish_drive_status(uint8_t status, uint8_t predictive_failure,
                                uint8_t authentication) {
    uint8_t entry = status;
    if ((status == 1 || status == 2) && predictive_failure > 2)
        status = 3;
    // Authentication is judged last and overrides a predicted failure: status 2 with both becomes
    // 3 and then 12.
    if (entry != 5 && authentication == 3)
        status = 12;
    return status;
}

enum sas_unseen_action sas_unseen_drive(uint8_t *status) {
    // Status 2 becomes 6 on the first unseen pass; on the next, 6 reaches the default and the
    // drive is reported gone.
    switch (*status) {
    case 0:
    case 1:
        return SAS_UNSEEN_KEEP;
    case 2:
    case 3:
    case 4:
    case 5:
        *status = (uint8_t)(*status + 4);
        return SAS_UNSEEN_MISSING;
    case 10:
    case 12:
        *status = (uint8_t)(*status + 1);
        return SAS_UNSEEN_MISSING;
    default:
        return SAS_UNSEEN_GONE;
    }
}

void sas_hourly_countdown(uint32_t *poll_time, uint32_t *polls_remaining) {
    if (*poll_time == 0) {
        *polls_remaining = 0;
        return;
    }
    // A poll time of 300 s loads 11. Eleven calls count it down to 0 and the twelfth reloads it,
    // which makes one hour.
    if (*polls_remaining != 0) {
        (*polls_remaining)--;
        return;
    }
    if (*poll_time > 3600) {
        *poll_time = 3600;
        *polls_remaining = 0;
        return;
    }
    *polls_remaining = 3600 / *poll_time - 1;
}

int sas_known_hba_model(uint8_t hba_model) {
    return hba_model >= 3 && hba_model <= 13;
}

const char *sas_connector_name(uint8_t hba_model, unsigned phy) {
    struct names {
        const char *low, *high; /* phys 0-3, phys 4 and up */
    };
    static const names by_model[] = {
        /* 3 */ {"2I", "1I"},  /* 4 */ {"1I", "??"},  /* 5 */ {"2I", "1E"},
        /* 6 */ {"1I", "??"},  /* 7 */ {"1E", "2E"},  /* 8 */ {"2E", "1E"},
        /* 9 */ {"1I", "2I"},  /* 10 */ {"2E", "1E"}, /* 11 */ {"1I", "2I"},
        /* 12 */ {"1I", "2I"}, /* 13 */ {"1E", "2I"},
    };
    // The table starts at model 3, so this check must come before the index is formed.
    if (!sas_known_hba_model(hba_model))
        return "??";
    const names &n = by_model[hba_model - 3];
    return phy < 4 ? n.low : n.high;
}

int sas_is_internal_port(uint8_t hba_model, unsigned phy) {
    switch (hba_model) {
    case 3:
    case 4:
    case 6:
    case 9:
    case 11:
    case 12:
        return 1;
    case 5:
    case 13:
        return phy < 4;
    default:
        return 0;
    }
}
