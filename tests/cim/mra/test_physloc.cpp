// The location library: keys, texts and location information.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "ZKLPhysloc.h"

namespace {

using ZKL::ZKLPhysloc;

// Takes the fields in the order in which the text form prints them. Each is narrowed to one byte,
// so arguments must stay within 0 to 255 to keep their value.
physloc_t make(unsigned kind, unsigned zone, unsigned pos, unsigned bay, unsigned enc) {
    physloc_t l;
    l.kind = static_cast<unsigned char>(kind);
    l.zone = static_cast<unsigned char>(zone);
    l.position = static_cast<unsigned char>(pos);
    l.bay = static_cast<unsigned char>(bay);
    l.enclosure = static_cast<unsigned char>(enc);
    return l;
}

TEST(Physloc, UniqueIdIsStableAndUniquePerClassAndIndex) {
    std::set<std::string> seen;
    for (const char *cls : {"ZKL_Fan", "ZKL_FanModule", "ZKL_FanSlot"})
        for (int i = 1; i <= 50; ++i) {
            std::string id = ZKLPhysloc::physlocToUniqueID(cls, BMC_physloc_NULL, i);
            // The same input is converted twice, since the id has to be reproducible for an object
            // to be found again.
            EXPECT_EQ(id, ZKLPhysloc::physlocToUniqueID(cls, BMC_physloc_NULL, i));
            // insert() reports false for a value already in the set, so a collision among the 150
            // ids made here fails with the id in the message.
            EXPECT_TRUE(seen.insert(id).second) << id;
        }
    EXPECT_EQ(ZKLPhysloc::physlocToUniqueID("ZKL_Fan", BMC_physloc_NULL, 3), "VRN:ZKL_Fan-3");
    // 1 and 11 must not collide with 11 and 1 of a located object.
    EXPECT_NE(ZKLPhysloc::physlocToUniqueID("ZKL_Fan", make(2, 1, 1, 0, 0), 1),
              ZKLPhysloc::physlocToUniqueID("ZKL_Fan", make(2, 1, 1, 0, 0), 11));
}

TEST(Physloc, TextFitsThePublishedSize) {
    static_assert(BMC_PHYSLOC_STR_SIZE <= 24, "callers give a 24-byte buffer");
    char buf[32];
    // Filled with a marker so that a write beyond the promised size can be seen. The buffer is
    // larger than that size, which keeps the check itself within bounds.
    std::memset(buf, 'x', sizeof buf);
    // The longest text has five numbers of three digits and four colons: 15 + 4 = 19 characters,
    // or 20 bytes with the terminating zero.
    physloc_t widest = make(255, 255, 255, 255, 255);
    int n = BMC_physloc_to_str(&widest, buf);
    EXPECT_EQ(std::string(buf), "255:255:255:255:255");
    // The return value counts the characters without the terminating zero, hence the added one.
    EXPECT_EQ(n + 1, BMC_PHYSLOC_STR_SIZE);
    EXPECT_EQ(buf[BMC_PHYSLOC_STR_SIZE], 'x') << "nothing written past the size";
    BMC_physloc_to_str(&BMC_physloc_NULL, buf);
    EXPECT_STREQ(buf, "0:0:0:0:0");
}

// The two vectors run in parallel: desc[i] tells what info[i] holds. In the rows below 2 goes with
// the kind, 3 with the zone, 4 with the position, 5 with the bay and 6 with the enclosure.
struct InfoCase {
    physloc_t loc;
    const char *hw;
    std::vector<std::string> info;
    std::vector<unsigned short> desc;
};

void PrintTo(const InfoCase &c, std::ostream *os) {
    *os << c.hw;
}

class PhyslocInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(PhyslocInfo, TextsAndVectorsMatch) {
    const InfoCase &c = GetParam();
    EXPECT_EQ(ZKLPhysloc::physlocToHWLocation(c.loc), c.hw);
    // Both vectors start with leftovers, so the test also shows that old content is replaced and
    // not appended to.
    std::vector<std::string> info{"stale"};
    std::vector<unsigned short> desc{99};
    ASSERT_EQ(ZKLPhysloc::createLocationInfoVectors(c.loc, &info, &desc), 0);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(desc, c.desc);
}

// Zero fields are left out of both the text and the vectors. The empty location gives "Unknown"
// and two empty vectors, yet still counts as success.
INSTANTIATE_TEST_SUITE_P(
    Locations, PhyslocInfo,
    ::testing::Values(
        InfoCase{BMC_physloc_NULL, "Unknown", {}, {}},
        InfoCase{make(1, 0, 3, 0, 0), "System Board Position 3", {"System Board", "3"}, {2, 4}},
        InfoCase{
            make(2, 1, 5, 0, 0), "Chassis Zone 1 Position 5", {"Chassis", "1", "5"}, {2, 3, 4}},
        InfoCase{make(6, 0, 2, 4, 7),
                 "Enclosure Enclosure 7 Bay 4 Position 2",
                 {"Enclosure", "7", "4", "2"},
                 {2, 6, 5, 4}}));

TEST(Physloc, UnknownKindCannotBeDescribed) {
    std::vector<std::string> info;
    std::vector<unsigned short> desc;
    // A kind outside the known range is an error for the vectors, whereas the text conversion has
    // no error result and falls back to "Unknown".
    EXPECT_NE(ZKLPhysloc::createLocationInfoVectors(make(200, 0, 1, 0, 0), &info, &desc), 0);
    EXPECT_EQ(ZKLPhysloc::physlocToHWLocation(make(200, 0, 1, 0, 0)), "Unknown");
    // The location here is valid, so the failure can only come from the null output pointer.
    EXPECT_NE(ZKLPhysloc::createLocationInfoVectors(make(1, 0, 1, 0, 0), nullptr, &desc), 0);
}

} // namespace
