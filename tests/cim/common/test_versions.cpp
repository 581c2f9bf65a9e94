// Version-string parsing and validation.
#include <gtest/gtest.h>

#include "ZKLUtil.h"

namespace {

using ZKL::ZKLUtil;

// Checks how version texts are split into numbered parts, which part each named helper reads, and
// which texts are accepted as valid. Parts count from 0, after a leading one-letter tag is dropped
// and empty fields are skipped. A part that is not there gives false and also sets the output to
// 65535, so the tests check the result and the value together.
struct PartCase {
    const char *version;
    int part;
    bool found;
    unsigned short value;
};

TEST(Versions, Parts) {
    // The value alone cannot show a missing part: an out-of-range number is found and also gives
    // 65535. 70000 keeps its low 16 bits instead, giving 4464.
    const PartCase cases[] = {
        {"T2.10.5", 0, true, 2},
        {"T2.10.5", 1, true, 10},
        {"T2.10.5", 2, true, 5},
        {"T2.10.5", 3, false, 65535},
        {"F2.10", 1, true, 10},
        {"F2.10", 0, true, 2},
        {"T.2.10.5", 0, true, 2}, // the tag as a field of its own
        {"T.2.10.5", 2, true, 5},
        {"2.10", 0, true, 2},
        {"2.10", 1, true, 10},
        {"2.10", 2, false, 65535},
        {"TT.3", 0, true, 0}, // a two-letter tag is a part (no digits: 0)
        {"TT.3", 1, true, 3},
        {"T", 0, false, 65535}, // only the tag
        {"2..7", 1, true, 7},   // empty fields are skipped
        {"..", 0, false, 65535},
        {"", 0, false, 65535},
        {"2.10", -1, false, 65535},
        {"3b4.1", 0, true, 3}, // trailing non-digits ignored
        {"70000.1", 0, true, 70000 & 0xFFFF},
        {"99999999999999999999.1", 0, true, 65535}, // out of range: kept at 65535
        {"1.2.3.4", 3, true, 4},
    };
    for (const auto &c : cases) {
        // No row expects 1, so a call that left the output unwritten would be noticed.
        unsigned short value = 1;
        EXPECT_EQ(ZKLUtil::stringVersionGetPart(c.version, value, c.part), c.found)
            << c.version << " part " << c.part;
        EXPECT_EQ(value, c.value) << c.version << " part " << c.part;
    }
}

TEST(Versions, NamedParts) {
    unsigned short v = 0;
    EXPECT_TRUE(ZKLUtil::stringVersionToMajor("T2.10.5", v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(ZKLUtil::stringVersionToMinor("F2.10", v));
    EXPECT_EQ(v, 10);
    EXPECT_FALSE(ZKLUtil::stringVersionToRevision("2.10", v));
    // The 10 from the previous call must be overwritten even though the part is missing.
    EXPECT_EQ(v, 65535);
    EXPECT_TRUE(ZKLUtil::stringVersionToBuild("03.01.10.7", v));
    EXPECT_EQ(v, 7);
}

TEST(Versions, Validation) {
    // The accepted rows use digits, dots, capital T or F and a lower-case b. Case matters, as t2
    // is refused, and empty text is valid.
    struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"", true},      {"2.0b3", true}, {"T2.10.5", true}, {"F1.0", true}, {"03.01.10", true},
        {"2.0a", false}, {"2.0 ", false}, {"v2", false},     {"2,0", false}, {"t2", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZKLUtil::validateVersion(c.text), c.valid) << '"' << c.text << '"';
}

} // namespace
