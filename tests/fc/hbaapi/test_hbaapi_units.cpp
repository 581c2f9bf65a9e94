// Units of libquorexhbaapi that need no adapter driver: the entry table,
// names and handles over a hand-filled cache, and the small helpers.
#include "quorexhbaapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises the HBA API library's own bookkeeping: its function table, text and byte helpers,
// adapter names, and the checks on handles, indexes and sizes that come before any adapter work.
// The cache tests share the globals AdapterNum and sniaAdapters, which this fixture clears before
// and after each test and which two_adapters() fills by hand. A handle is the cache index plus
// one, so handle 1 stands for entry 0, and most refusals are told apart by status 6 or 4. The load
// test runs the real load and expects it to find no adapter.
class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    // Clears the entries as well as the count, because an open flag or a name left in an entry
    // above AdapterNum could still change the result of a later test.
    static void reset() {
        AdapterNum = 0;
        memset(sniaAdapters, 0, sizeof sniaAdapters);
    }

    // Two adapters as a load would leave them, adapter 0 open.
    static void two_adapters() {
        AdapterNum = 2;
        for (int i = 0; i < 2; i++) {
            strcpy(sniaAdapters[i].attributes.Model, "M1");
            // With two ports, indexes 0 and 1 are in range and 2 is the first one beyond, which
            // the port index test relies on.
            sniaAdapters[i].attributes.NumberOfPorts = 2;
            // The library's own function builds the names, so the cache holds "Quorex-M1-1" and
            // "Quorex-M1-2", the texts that the lookup tests pass in.
            createAdapterName(i, sniaAdapters[i].attributes.Model, sniaAdapters[i].name);
        }
        // Entry 1 is closed just because reset() zeroed it; this helper does not clear the flag
        // itself, so it has to run on a freshly reset cache.
        sniaAdapters[0].open = 1;
    }
};

TEST(EntryTable, EverySlotInTheStandardsOrder) {
    HBA_ENTRYPOINTS t;
    // Zeroing first makes a slot that HBA_RegisterLibrary leaves out show up as null instead of as
    // leftover stack content.
    memset(&t, 0, sizeof t);
    ASSERT_EQ(HBA_RegisterLibrary(&t), 0u);
    const void *expected[] = {
        reinterpret_cast<const void *>(QUOREX_GetVersion),
        reinterpret_cast<const void *>(QUOREXHBA_LoadLibrary),
        reinterpret_cast<const void *>(QUOREXHBA_FreeLibrary),
        reinterpret_cast<const void *>(QUOREX_GetNumberOfAdapters),
        reinterpret_cast<const void *>(QUOREX_GetAdapterName),
        reinterpret_cast<const void *>(QUOREX_OpenAdapter),
        reinterpret_cast<const void *>(QUOREX_CloseAdapter),
        reinterpret_cast<const void *>(QUOREX_GetAdapterAttributes),
        reinterpret_cast<const void *>(QUOREX_GetAdapterPortAttributes),
        reinterpret_cast<const void *>(QUOREX_GetPortStatistics),
        reinterpret_cast<const void *>(QUOREX_GetDiscoveredPortAttributes),
        reinterpret_cast<const void *>(QUOREX_GetPortAttributesByWWN),
        reinterpret_cast<const void *>(QUOREX_SendCTPassThru),
        reinterpret_cast<const void *>(QUOREX_RefreshInformation),
        reinterpret_cast<const void *>(QUOREX_ResetStatistics),
        reinterpret_cast<const void *>(QUOREX_GetFcpTargetMapping),
        reinterpret_cast<const void *>(QUOREX_GetFcpPersistentBinding),
        reinterpret_cast<const void *>(QUOREX_GetEventBuffer),
        reinterpret_cast<const void *>(QUOREX_SetRNIDMgmtInfo),
        reinterpret_cast<const void *>(QUOREX_GetRNIDMgmtInfo),
        reinterpret_cast<const void *>(QUOREX_SendRNID),
        reinterpret_cast<const void *>(QUOREX_SendScsiInquiry),
        reinterpret_cast<const void *>(QUOREX_SendReportLUNs),
        reinterpret_cast<const void *>(QUOREX_SendReadCapacity),
    };
    // The loop below walks the table as a plain array, so its size must be that of the 24 pointers
    // in expected; a different size would leave slots unchecked or read past the end.
    static_assert(sizeof t == sizeof expected, "the version-1 table has 24 slots");
    // Comparing by position and not by member name is what catches two entries that were stored in
    // each other's place.
    const void *const *slots = reinterpret_cast<const void *const *>(&t);
    for (size_t i = 0; i < 24; i++)
        EXPECT_EQ(slots[i], expected[i]) << "slot " << i + 1;
    EXPECT_EQ(QUOREX_GetVersion(), 1u);
}

TEST(Helpers, Itoa) {
    const struct {
        unsigned int value;
        const char *text;
    } cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {256, "256"}, {4294967295u, "4294967295"}};
    for (const auto &c : cases) {
        char text[16];
        // With the buffer full of x, a missing terminator shows as extra characters after the
        // digits.
        memset(text, 'x', sizeof text);
        // The cases cover the single digit 0, which a loop that stops at zero would turn into an
        // empty text, the digit order in 10 and 256, and the largest 32-bit value with its ten
        // digits.
        snia_itoa(c.value, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(Helpers, ReverseBytes) {
    const unsigned char src[4] = {0, 1, 2, 3};
    unsigned char dst[4];
    ReverseInteger(src, dst, 4);
    EXPECT_EQ(0, memcmp(dst, "\x03\x02\x01\x00", 4));
    unsigned char in_place[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    // Source and destination are the same buffer here, so both bytes of a pair must be picked up
    // before either is written.
    reverseBytes(in_place, in_place, 4);
    EXPECT_EQ(0, memcmp(in_place, "\xDD\xCC\xBB\xAA", 4));
    // The count is taken modulo 256: 260 reverses four bytes.
    unsigned char big[8] = {1, 2, 3, 4, 9, 9, 9, 9};
    // 260 - 256 = 4, so four bytes are read from src, which holds no more than that; the full
    // count would run past both arrays.
    ReverseInteger(src, big, 260);
    // The four trailing 9s show that nothing after the fourth byte was written.
    EXPECT_EQ(0, memcmp(big, "\x03\x02\x01\x00\x09\x09\x09\x09", 8));
}

TEST(Helpers, SkipWhiteSpace) {
    // Blanks and tabs are skipped, the empty text must stop at its terminator, and a newline does
    // not count as white space.
    char a[] = " \t  word rest", b[] = "", c[] = "\nx";
    EXPECT_STREQ(skipWhiteSpace(a), "word rest");
    EXPECT_STREQ(skipWhiteSpace(b), "");
    EXPECT_STREQ(skipWhiteSpace(c), "\nx");
}

TEST(Helpers, HexDumpTwentyToALine) {
    // One byte more than a line holds, so the last one, 0xE0 + 20 = 0xF4, moves to a second line.
    // The values are all above 0x7F, where a sign-extended byte would print as ffffffe0 instead of
    // e0.
    unsigned char bytes[21];
    for (int i = 0; i < 21; i++)
        bytes[i] = static_cast<unsigned char>(0xE0 + i);
    testing::internal::CaptureStdout();
    hexBufDump(bytes, 21, "SenseInfo");
    std::string out = testing::internal::GetCapturedStdout();
    std::string want = "SenseInfo:\n";
    for (int i = 0; i < 20; i++) {
        char b[4];
        snprintf(b, sizeof b, "%02x ", 0xE0 + i);
        want += b;
    }
    // The line break comes after the twentieth byte and its blank, so each line of the dump ends
    // in a blank.
    want += "\nf4 \n";
    EXPECT_EQ(out, want);
    testing::internal::CaptureStdout();
    // A null title drops the heading line and leaves the bytes alone.
    hexBufDump(bytes, 2, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "e0 e1 \n");
}

TEST(Names, MakerModelAndIndex) {
    char name[QUOREX_NAME_SIZE];
    // The name ends in the index plus one: index 0 gives -1 and index 11 gives -12.
    createAdapterName(0, "M1", name);
    EXPECT_STREQ(name, "Quorex-M1-1");
    createAdapterName(1, "M1", name);
    EXPECT_STREQ(name, "Quorex-M1-2");
    // An empty model keeps both hyphens, so the name has two in a row.
    createAdapterName(11, "", name);
    EXPECT_STREQ(name, "Quorex--12");
}

// A full 256-byte model would make a 267-byte name; the common library
// keeps names in 256-byte buffers. The model is cut, the index kept.
TEST(Names, LongModelFitsTheCommonLibrarysBuffer) {
    char model[sizeof(HBA_ADAPTERATTRIBUTES::Model)];
    memset(model, 'L', sizeof model); // not even terminated
    char a[QUOREX_NAME_SIZE], b[QUOREX_NAME_SIZE];
    // Index 99 becomes the three-digit number 100. "Quorex-" takes 7 characters and "-100" takes
    // 4, so 244 of the 256 model characters fit: 7 + 244 + 4 = 255, plus the terminator.
    createAdapterName(99, model, a);
    createAdapterName(100, model, b);
    EXPECT_EQ(strlen(a), 255u);
    EXPECT_EQ(strlen(b), 255u);
    // The suffix starts at 255 - 4 = 251, which shows that the model was cut and not the number
    // that keeps the two names apart.
    EXPECT_EQ(std::string(a).rfind("-100"), 251u);
    EXPECT_EQ(std::string(b).rfind("-101"), 251u);
    EXPECT_EQ(std::string(a, 8), "Quorex-L");
}

TEST_F(CacheTest, HandlesNameOpenAdapters) {
    two_adapters();
    // The 99 is an index that no case expects, so it shows up if verifyHandle leaves the output
    // unwritten.
    unsigned int index = 99;
    // The lower 16 bits minus one give the index, which is stored even when the handle is refused.
    // 0x00050001 gives 1 - 1 = 0, while 0x00010000 has a lower half of 0 and wraps to 0xFFFFFFFF.
    const struct {
        HBA_HANDLE handle;
        HBA_STATUS status;
        unsigned int index;
    } cases[] = {
        {1, 0, 0},           // adapter 0, open
        {0x00050001u, 0, 0}, // the common library's index in the upper half
        {0xFFFF0001u, 0, 0},
        {2, 6, 1}, // adapter 1 is closed
        {0, 6, 0xFFFFFFFFu},
        {3, 6, 2}, // one above AdapterNum
        {0x00010000u, 6, 0xFFFFFFFFu},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(verifyHandle(c.handle, &index), c.status) << std::hex << c.handle;
        EXPECT_EQ(index, c.index) << std::hex << c.handle;
    }
}

TEST_F(CacheTest, GetAdapterNameBounds) {
    two_adapters();
    char name[256];
    EXPECT_EQ(QUOREX_GetAdapterName(1, name), 0u);
    EXPECT_STREQ(name, "Quorex-M1-2");
    // The index equals AdapterNum, the first value out of range.
    EXPECT_EQ(QUOREX_GetAdapterName(2, name), 6u);
    // As a signed number this would be below 2 and pass the bound, so the comparison has to be
    // unsigned.
    EXPECT_EQ(QUOREX_GetAdapterName(static_cast<HBA_UINT32>(-1), name), 6u);
    // A cache name filling its field still reaches the caller terminated in 256 bytes.
    memset(sniaAdapters[0].name, 'N', sizeof sniaAdapters[0].name);
    // Four bytes more than the 256 a caller must provide; the 0x5A at offset 256 shows whether the
    // copy went one byte too far.
    char guarded[260];
    memset(guarded, 0x5A, sizeof guarded);
    EXPECT_EQ(QUOREX_GetAdapterName(0, guarded), 0u);
    EXPECT_EQ(strlen(guarded), 255u);
    EXPECT_EQ(guarded[256], 0x5A);
}

TEST_F(CacheTest, OpenAndClose) {
    two_adapters();
    // Both adapters start closed, so the flags checked further down were set by QUOREX_OpenAdapter
    // and not by the helper.
    sniaAdapters[0].open = 0;
    char n0[] = "Quorex-M1-1", n1[] = "Quorex-M1-2", none[] = "Quorex-M2-1", empty[] = "";
    EXPECT_EQ(QUOREX_OpenAdapter(n1), 2u);
    EXPECT_EQ(QUOREX_OpenAdapter(n1), 2u); // again: the same handle
    EXPECT_EQ(QUOREX_OpenAdapter(n0), 1u);
    // An unknown name and a null pointer both give 0, which no adapter has as its handle.
    EXPECT_EQ(QUOREX_OpenAdapter(none), 0u);
    EXPECT_EQ(QUOREX_OpenAdapter(nullptr), 0u);
    // The empty name is the first unused entry's: a handle nothing accepts.
    HBA_HANDLE h = QUOREX_OpenAdapter(empty);
    EXPECT_EQ(h, 3u);
    HBA_ADAPTERATTRIBUTES a;
    // Handle 3 means index 2, which is not below AdapterNum, so the query refuses it.
    EXPECT_EQ(QUOREX_GetAdapterAttributes(h, &a), 6u);
    // Adapter 1 was opened twice, yet one close clears its flag: opens are not counted.
    TVXFC_CloseAdapter(2);
    EXPECT_EQ(sniaAdapters[1].open, 0);
    EXPECT_EQ(sniaAdapters[0].open, 1);
    QUOREX_CloseAdapter(7); // invalid: nothing happens
    EXPECT_EQ(sniaAdapters[0].open, 1);
}

// Every status-returning entry answers 6 for an invalid handle before it
// touches anything; the entries without a result just return.
TEST_F(CacheTest, InvalidHandlesAnswerSix) {
    two_adapters();
    // The records stay unset because a refused handle must come back before anything reads them.
    HBA_ADAPTERATTRIBUTES a;
    HBA_PORTATTRIBUTES p;
    HBA_PORTSTATISTICS s;
    HBA_FCPTARGETMAPPING m;
    HBA_FCPBINDING b;
    HBA_EVENTINFO e;
    HBA_UINT32 count = 1, size = 16;
    HBA_MGMTINFO info;
    HBA_WWN w;
    memset(&w, 0, sizeof w);
    unsigned char buf[64];
    TVXFC_AdapterAttributes2 x;
    // In order: index wrapping below zero, a closed adapter, one past the last, a zero lower half,
    // and a lower half of 0xFFFF.
    for (HBA_HANDLE h : {0u, 2u, 3u, 0x00010000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(QUOREX_GetAdapterAttributes(h, &a), 6u);
        EXPECT_EQ(QUOREX_GetAdapterPortAttributes(h, 0, &p), 6u);
        EXPECT_EQ(QUOREX_GetPortStatistics(h, 0, &s), 6u);
        EXPECT_EQ(QUOREX_GetDiscoveredPortAttributes(h, 0, 0, &p), 6u);
        EXPECT_EQ(QUOREX_GetPortAttributesByIndex(h, 0, 0, &p), 6u);
        EXPECT_EQ(QUOREX_GetPortAttributesByWWN(h, w, &p), 6u);
        EXPECT_EQ(QUOREX_SendCTPassThru(h, buf, 16, buf, sizeof buf), 6u);
        EXPECT_EQ(QUOREX_GetFcpTargetMapping(h, &m), 6u);
        EXPECT_EQ(QUOREX_GetFcpPersistentBinding(h, &b), 6u);
        EXPECT_EQ(QUOREX_GetEventBuffer(h, &e, &count), 6u);
        EXPECT_EQ(QUOREX_SetRNIDMgmtInfo(h, &info), 6u);
        EXPECT_EQ(QUOREX_GetRNIDMgmtInfo(h, &info), 6u);
        EXPECT_EQ(QUOREX_SendRNID(h, w, NODE_WWN, buf, &size), 6u);
        EXPECT_EQ(QUOREX_SendScsiInquiry(h, w, 0, 0, 0, buf, 36, buf, 18), 6u);
        EXPECT_EQ(QUOREX_SendReportLUNs(h, w, buf, sizeof buf, buf, 18), 6u);
        EXPECT_EQ(QUOREX_SendReadCapacity(h, w, 0, buf, 8, buf, 18), 6u);
        EXPECT_EQ(TVXFC_GetAdapterAttributes2(h, &x), 6u);
        EXPECT_EQ(TVXFC_GetAdapterAttributes(h, &x), 6u);
        EXPECT_EQ(TVXFC_GetAdapterPortAttributes(h, 0, &p), 6u);
        EXPECT_EQ(TVXFC_SendScsiCommand(h, w, buf, buf, 8, buf), 6u);
        EXPECT_EQ(TVXFC_SendScsiCommandEx(h, w, buf, buf, 8, buf, 1), 6u);
        // These three return nothing, so the check on the open flag after the loop stands in for a
        // result.
        QUOREX_RefreshInformation(h);
        QUOREX_ResetStatistics(h, 0);
        QUOREX_CloseAdapter(h);
    }
    EXPECT_EQ(sniaAdapters[0].open, 1);
}

TEST_F(CacheTest, PortIndexBeyondTheAdaptersPorts) {
    two_adapters();
    HBA_PORTATTRIBUTES p;
    HBA_PORTSTATISTICS s;
    // The handle is open, so the 6 must come from the port index; a bad handle would give the same
    // number and hide a missing check.
    EXPECT_EQ(QUOREX_GetAdapterPortAttributes(1 /* open */, 2, &p), 6u);
    EXPECT_EQ(QUOREX_GetPortStatistics(1, 2, &s), 6u);
    EXPECT_EQ(QUOREX_GetDiscoveredPortAttributes(1, 2, 0, &p), 6u);
    EXPECT_EQ(QUOREX_GetPortAttributesByIndex(1, 0xFFFFFFFFu, 0, &p), 6u);
}

// The SCSI inquiry allocation length is one byte: larger responses are refused.
TEST_F(CacheTest, InquiryLongerThanItsAllocationLength) {
    two_adapters();
    HBA_WWN w;
    memset(&w, 0, sizeof w);
    unsigned char rsp[300], sense[18];
    memset(rsp, 0x11, sizeof rsp);
    // 256 is the smallest length that does not fit in one byte; cut to eight bits it would become
    // 0. The buffer really holds 300 bytes, so the refusal is about the length field and not about
    // room.
    EXPECT_EQ(QUOREX_SendScsiInquiry(1, w, 0, 0, 0, rsp, 256, sense, sizeof sense), 4u);
    EXPECT_EQ(rsp[0], 0x11); // nothing touched
}

TEST(Load, SystemWithoutTheDriver) {
    // No "nrvqmbz" line in this machine's /proc/devices.
    EXPECT_EQ(QUOREXHBA_LoadLibrary(), 0u);
    EXPECT_EQ(QUOREX_GetNumberOfAdapters(), 0u);
    // This load answers 1 where QUOREXHBA_LoadLibrary answers 0 for the same system, so the two
    // results cannot be tested alike.
    EXPECT_EQ(TVXFC_LoadLibrary(), 1);
    EXPECT_EQ(TVXFC_FreeLibrary(), 0);
    EXPECT_EQ(QUOREXHBA_FreeLibrary(), 0u);
}

TEST(Layout, ExtendedRecord) {
    // PciDomain is the last byte: 2198 + 1 = 2199. The odd size leaves no room for tail padding,
    // so a change in packing or a new member breaks this check.
    EXPECT_EQ(sizeof(TVXFC_AdapterAttributes2), 2199u);
    EXPECT_EQ(offsetof(TVXFC_AdapterAttributes2, PciSubsystemIds), 2192u);
    EXPECT_EQ(offsetof(TVXFC_AdapterAttributes2, PciDomain), 2198u);
}

} // namespace
