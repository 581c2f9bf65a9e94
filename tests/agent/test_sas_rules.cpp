/* The fixed rules of the SAS drive records, as tables of cases. */
#include <gtest/gtest.h>

#include <string.h>

#include "tvxScsi2/libSasHba/sas_rules.h"

namespace {

// One drive size and the capacity expected for it. The block count needs 64 bits, as large drives
// exceed 32, while the result is a 32-bit number of MiB.
struct CapacityCase {
    uint64_t blocks;
    uint32_t block_size;
    uint32_t mib;
};

// The blocks are divided by the whole number of blocks in a MiB, rounding down twice: 585937500 /
// 2048 gives 286102. A block size of 0 or above 1 MiB leaves no usable divisor and gives 0. A
// quotient too large for 32 bits is held at the maximum.
TEST(SasRules, Capacity) {
    const CapacityCase cases[] = {
        {585937500, 512, 286102},       // 300 GB
        {7814037168ull, 512, 3815447},  // 4 TB: only READ CAPACITY(16) gives these blocks
        {0x100000000ull, 512, 2097152}, // exactly 2 TiB
        {976754646, 4096, 3815447},     // 4 TB with 4 KiB blocks
        {2048, 520, 1},                 // 1 MiB / 520 = 2016 blocks per MiB
        {1000, 0, 0},
        {1000, 1048577, 0},
        {3, 1048576, 3},
        {0xFFFFFFFFFFFFFFFFull, 1048576, 0xFFFFFFFFu}, // never wraps
        {0, 512, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sas_capacity_mib(c.blocks, c.block_size), c.mib)
            << c.blocks << " x " << c.block_size;
}

// A speed gets its own code only when it lies less than 100 rpm from 7200, 10000 or 15000. The
// limits themselves are outside: 7101 and 7299 give 2, but 7100 and 7300 give 1, as does every
// speed between the bands.
TEST(SasRules, SpeedBands) {
    const struct {
        unsigned rpm;
        uint8_t code;
    } cases[] = {{0, 1},     {1, 1},     {5400, 1},  {7100, 1},  {7101, 2},  {7200, 2},  {7299, 2},
                 {7300, 1},  {9900, 1},  {9901, 3},  {10000, 3}, {10099, 3}, {10100, 1}, {14900, 1},
                 {14901, 4}, {15000, 4}, {15099, 4}, {15100, 1}, {65535, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(sas_speed_code(c.rpm), c.code) << c.rpm;
}

// With 0x5D as the first byte, the result is the high four bits of the second plus 3: 0x62 gives 6
// + 3 = 9 and 0xFF gives 15 + 3 = 18. Another first byte gives 2, whatever follows it.
TEST(SasRules, SmartQualifier) {
    const struct {
        uint8_t asc, ascq, pf;
    } cases[] = {{0x00, 0x00, 2}, {0x5D, 0x00, 3}, {0x5D, 0x0F, 3},  {0x5D, 0x10, 4},
                 {0x5D, 0x1F, 4}, {0x5D, 0x62, 9}, {0x5D, 0xFF, 18}, {0x0B, 0x01, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(sas_predictive_failure(c.asc, c.ascq), c.pf) << (int)c.asc << "/" << (int)c.ascq;
}

// The count is the list length divided by the size of one entry: 8 bytes for formats 4 and 5, 4
// bytes for 0 and 6. A partial entry is dropped, so 7 bytes of format 5 give 0. The other formats
// listed give 0 at any length.
TEST(SasRules, GrownDefectFormats) {
    const struct {
        unsigned length, format;
        uint32_t count;
    } cases[] = {{24, 5, 3}, {16, 4, 2}, {8, 0, 2}, {8, 6, 2}, {24, 1, 0},       {24, 2, 0},
                 {24, 3, 0}, {24, 7, 0}, {0, 5, 0}, {7, 5, 0}, {65535, 5, 8191}, {65535, 0, 16383}};
    for (const auto &c : cases)
        EXPECT_EQ(sas_grown_defect_count(c.length, c.format), c.count)
            << c.length << " bytes format " << c.format;
}

// The used share is in hundredths of a percent, and the result is hours * 10000 / used - hours:
// 10000 hours at 2500 give 40000 - 10000 = 30000. Without hours or without wear there is no rate
// to project, so the answer is unknown and not 0.
TEST(SasRules, EstimatedHoursLeft) {
    const struct {
        uint32_t hours, used, left;
    } cases[] = {
        {10000, 5000, 10000},
        {10000, 2500, 30000},
        {20000, 9600, 833}, // 20000 / 0.96 - 20000 = 833.3
        {1, 1, 9999},
        {65534, 1, 655274466}, // the largest the log can report
        {10000, 10000, 0},
        {10000, 20000, 0}, // used up beyond 100 %: nothing left, not negative
        {0, 5000, SAS_UNKNOWN_VALUE},
        {10000, 0, SAS_UNKNOWN_VALUE},
        {SAS_UNKNOWN_VALUE, 5000, SAS_UNKNOWN_VALUE},
        {10000, SAS_UNKNOWN_VALUE, SAS_UNKNOWN_VALUE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sas_ssd_hours_remaining(c.hours, c.used), c.left) << c.hours << "/" << c.used;
}

// Below 9500 used, the hours left decide: 1367 gives 3 and 1368 gives 2, while an unknown value
// does not count as short. From 9500 the result is 4, from 9800 it is 5. Status 6 needs both 10000
// used and the smart flag. The invalid flag turns the status into 1 but leaves worn_out as it was
// found.
TEST(SasRules, WearThresholds) {
    const struct {
        uint32_t hours, used, left;
        int smart, invalid;
        uint8_t wear;
        int worn_out;
    } cases[] = {
        {10000, 5000, 10000, 0, 0, 2, 0},
        {10000, 5000, 1367, 0, 0, 3, 0},
        {10000, 5000, 1368, 0, 0, 2, 0},
        {0, 5000, SAS_UNKNOWN_VALUE, 0, 0, 2, 0},
        {10000, 0, SAS_UNKNOWN_VALUE, 0, 0, 2, 0},
        {10000, 9499, 527, 0, 0, 3, 0},
        {10000, 9500, 526, 0, 0, 4, 0},
        {10000, 9799, 205, 0, 0, 4, 0},
        {10000, 9800, 204, 0, 0, 5, 0},
        {10000, 10000, 0, 0, 0, 5, 0},
        {10000, 10000, 0, 1, 0, 6, 1},
        {10000, 9999, 1, 1, 0, 5, 0},
        {10000, 10000, 0, 1, 1, 1, 1},
        {SAS_UNKNOWN_VALUE, SAS_UNKNOWN_VALUE, SAS_UNKNOWN_VALUE, 0, 1, 1, 0},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so that a 1 from an earlier case cannot pass for a result of this
        // one.
        int worn_out = 0;
        EXPECT_EQ(sas_ssd_wear_status(c.hours, c.used, c.left, c.smart, c.invalid, &worn_out),
                  c.wear)
            << c.hours << "/" << c.used << "/" << c.left;
        EXPECT_EQ(worn_out, c.worn_out) << c.hours << "/" << c.used;
    }
}

// The position in the array is the status. The last two entries, 14 and 15, lie beyond the known
// statuses and fall back to 1, as does 255.
TEST(SasRules, StatusAndCondition) {
    const uint8_t condition[] = {1, 1, 2, 3, 4, 4, 4, 4, 4, 4, 3, 4, 3, 4, 1, 1};
    for (unsigned s = 0; s < sizeof condition; s++)
        EXPECT_EQ(sas_drive_condition((uint8_t)s), condition[s]) << s;
    EXPECT_EQ(sas_drive_condition(255), 1);
}

// A predicted failure, pf of 3 or more, lifts status 1 or 2 to 3 but leaves 4 and 10 alone. An
// auth of 3 goes before that and gives 12, even over 4 and 10; only status 5 stands against it.
TEST(SasRules, FinishStatus) {
    const struct {
        uint8_t status, pf, auth, result;
    } cases[] = {
        {2, 2, 4, 2},   {2, 3, 4, 3},  {1, 4, 0, 3}, {1, 1, 0, 1}, {4, 4, 0, 4},
        {2, 2, 3, 12},  {2, 4, 3, 12}, {5, 2, 3, 5}, {5, 4, 3, 5}, {10, 2, 3, 12},
        {10, 4, 2, 10}, {4, 2, 3, 12}, {2, 1, 1, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sas_finish_drive_status(c.status, c.pf, c.auth), c.result)
            << (int)c.status << " pf " << (int)c.pf << " auth " << (int)c.auth;
}

// A drive goes in two steps. The first pass without it moves the status to its missing twin, 2 to
// 6 for example, and the next pass finds 6 and reports it gone. Statuses 0 and 1 are kept as they
// are, and unknown ones such as 200 count as gone.
TEST(SasRules, UnseenDrives) {
    const struct {
        uint8_t status;
        sas_unseen_action action;
        uint8_t after;
    } cases[] = {
        {0, SAS_UNSEEN_KEEP, 0},      {1, SAS_UNSEEN_KEEP, 1},      {2, SAS_UNSEEN_MISSING, 6},
        {3, SAS_UNSEEN_MISSING, 7},   {4, SAS_UNSEEN_MISSING, 8},   {5, SAS_UNSEEN_MISSING, 9},
        {10, SAS_UNSEEN_MISSING, 11}, {12, SAS_UNSEEN_MISSING, 13}, {6, SAS_UNSEEN_GONE, 6},
        {9, SAS_UNSEEN_GONE, 9},      {11, SAS_UNSEEN_GONE, 11},    {13, SAS_UNSEEN_GONE, 13},
        {14, SAS_UNSEEN_GONE, 14},    {200, SAS_UNSEEN_GONE, 200},
    };
    for (const auto &c : cases) {
        uint8_t s = c.status;
        EXPECT_EQ(sas_unseen_drive(&s), c.action) << (int)c.status;
        EXPECT_EQ(s, c.after) << (int)c.status;
    }
}

// t is the poll time in seconds and r the passes still to wait; a pass is the hourly one when r is
// 0 after the call.
TEST(SasRules, HourlyCountdown) {
    uint32_t t = 0, r = 7;
    sas_hourly_countdown(&t, &r);
    EXPECT_EQ(r, 0u); // no poll time: every pass is hourly

    t = 300, r = 0;
    sas_hourly_countdown(&t, &r);
    EXPECT_EQ(r, 11u); // reloaded: 12 passes of 300 s make the hour
    int hourly = 0;
    // From 11, r reaches 0 on the 11th call, is reloaded on the 12th and reaches 0 again on the
    // 23rd, so 24 passes hold exactly two hourly ones.
    for (int pass = 0; pass < 24; pass++) {
        sas_hourly_countdown(&t, &r);
        hourly += r == 0;
    }
    EXPECT_EQ(hourly, 2);

    // A poll time above an hour is written back as 3600. One pass then fills the hour, so r stays
    // at 0.
    t = 7200, r = 0;
    sas_hourly_countdown(&t, &r);
    EXPECT_EQ(t, 3600u);
    EXPECT_EQ(r, 0u);
}

// Phys 0 to 3 belong to the low connector and those from 4 up to the high one. The internal flag
// is an answer of its own: model 4 has no name for its high phys, yet they count as internal.
TEST(SasRules, ConnectorNamesAndInternalPorts) {
    const struct {
        uint8_t model;
        const char *low, *high;
        int internal_low, internal_high;
    } cases[] = {
        {0, "??", "??", 0, 0},  {2, "??", "??", 0, 0},  {3, "2I", "1I", 1, 1},
        {4, "1I", "??", 1, 1},  {5, "2I", "1E", 1, 0},  {6, "1I", "??", 1, 1},
        {7, "1E", "2E", 0, 0},  {8, "2E", "1E", 0, 0},  {9, "1I", "2I", 1, 1},
        {10, "2E", "1E", 0, 0}, {11, "1I", "2I", 1, 1}, {12, "1I", "2I", 1, 1},
        {13, "1E", "2I", 1, 0}, {14, "??", "??", 0, 0}, {255, "??", "??", 0, 0},
    };
    for (const auto &c : cases) {
        for (unsigned phy : {0u, 3u})
            EXPECT_STREQ(sas_connector_name(c.model, phy), c.low) << (int)c.model << "/" << phy;
        for (unsigned phy : {4u, 7u, 31u})
            EXPECT_STREQ(sas_connector_name(c.model, phy), c.high) << (int)c.model << "/" << phy;
        EXPECT_EQ(sas_is_internal_port(c.model, 2), c.internal_low) << (int)c.model;
        EXPECT_EQ(sas_is_internal_port(c.model, 5), c.internal_high) << (int)c.model;
    }
}

} // namespace
