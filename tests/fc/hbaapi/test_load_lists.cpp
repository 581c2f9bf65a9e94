// Flash and RAM load lists, program texts, wake-up parameters and
// configuration images against the model's adapter memory and regions.
#include "adapter_support.h"

#include <cstring>

using namespace adtest;

namespace {

// Runs the library's flash and RAM list walks, image deletion, wake-up updates and configuration
// loads against a simulated adapter. The helpers write entries and images into its memory as
// 32-bit words, the library call reads or changes them, and the test compares the returned record,
// the stored region or the logged requests. Lists are circular: the last entry links back to the
// head, and a head that links to itself is an empty list. Wake-up words live in store region 4 and
// are rewritten as a whole, so an update has to read them first.
constexpr uint32_t kHead = QX_FLASH_LIST_HEAD;

// A flash entry at `at` whose image at `image` carries the description text
// (stored as the adapter holds it: words in host order of the big-endian text).
void flashEntry(uint32_t at, uint32_t next, uint32_t image, uint32_t id, uint32_t word,
                const char *text) {
    // The walk uses the link at offset 0, the image address at 8 and the two program words at 16
    // and 20; no test here compares 0x11 and 0x33.
    const uint32_t words[6] = {next, 0x11, image, 0x33, id, word};
    for (int i = 0; i < 6; i++)
        fcsim::setMemoryWord(kBoard, at + 4 * i, words[i]);
    // link address 0x100 at image + 28; description pointer at image+48+8
    fcsim::setMemoryWord(kBoard, image + 28, 0x100);
    // The pointer is relative to the link address: 0x141 - 0x100 = 0x41, and without its low bits
    // 0x40. Added to image + 48 this is where the text is stored below, 0x20070 for an image at
    // 0x20000.
    fcsim::setMemoryWord(kBoard, image + 48 + 8, 0x100 + 0x40 + 1); // low bits ignored
    std::vector<uint8_t> t(24, 0);
    // A text of 24 characters fills the field and leaves no terminator, which one test needs.
    memcpy(t.data(), text, strnlen(text, 24));
    // Programs whose id has 3 in its top byte keep their text in plain byte order; the others have
    // it stored as swapped words.
    fcsim::setMemoryBytes(kBoard, image + 48 + 0x40, (id >> 24) == 3 ? t : hostOrder(t));
}

// Links the head to 0x1000, then 0x1100, then back to the head, with a program of type 2 followed
// by one of type 3.
void twoEntryList() {
    fcsim::setMemoryWord(kBoard, kHead, 0x1000);
    flashEntry(0x1000, 0x1100, 0x20000, 0x02002102, 7, "Functional 2.1\nrest");
    flashEntry(0x1100, kHead, 0x30000, 0x03001003, 8, "Boot image");
}

TEST_F(Adapter, FlashListWalk) {
    twoEntryList();
    quorex_load_list_t list;
    // A mark in the caller's part of the record, which the walk must not clear when it resets the
    // count.
    list.caller_words[0] = 0xC0FFEE;
    ASSERT_EQ(0, ReadFlashLoadList(kBoard, &list));
    ASSERT_EQ(2u, list.count);
    EXPECT_EQ(0xC0FFEEu, list.caller_words[0]);
    EXPECT_EQ(0x1100u, list.entry[0].next);
    EXPECT_EQ(0x20000u, list.entry[0].image_address);
    EXPECT_EQ(0x02002102u, list.entry[0].program_id);
    // The description ends at the newline, so "rest" is dropped.
    EXPECT_STREQ("Functional 2.1", list.entry[0].description);
    EXPECT_STREQ("Boot image", list.entry[1].description);
}

TEST_F(Adapter, EmptyAndLoopingLists) {
    fcsim::setMemoryWord(kBoard, kHead, kHead);
    quorex_load_list_t list;
    EXPECT_EQ(1, ReadFlashLoadList(kBoard, &list));
    EXPECT_EQ(0u, list.count);
    EXPECT_EQ(1, DeleteImageType(kBoard, 2));
    quorex_boot_report_t report;
    EXPECT_EQ(2, IsBootBiosEnabled(kBoard, &report));
    // an entry that points to itself: the walk stops when the record is full
    fcsim::setMemoryWord(kBoard, kHead, 0x1000);
    flashEntry(0x1000, 0x1000, 0x20000, 0, 0, "");
    EXPECT_EQ(0, ReadFlashLoadList(kBoard, &list));
    EXPECT_EQ(unsigned(QX_LOAD_LIST_MAX), list.count);
    EXPECT_STREQ("<Available>", list.entry[0].description);
}

TEST_F(Adapter, RamListTakesWordsSevenAndEight) {
    fcsim::setMemoryWord(kBoard, QX_RAM_LIST_HEAD, 0x2000);
    // A RAM entry has its program words at indexes 7 and 8, not 4 and 5 as in flash. Reading it
    // with the flash layout would give 4 and 5 here.
    const uint32_t words[9] = {QX_RAM_LIST_HEAD, 1, 0x40000, 3, 4, 5, 6, 0x09000000, 0x99};
    for (int i = 0; i < 9; i++)
        fcsim::setMemoryWord(kBoard, 0x2000 + 4 * i, words[i]);
    quorex_load_list_t list;
    ASSERT_EQ(0, ReadRamLoadList(kBoard, &list));
    ASSERT_EQ(1u, list.count);
    EXPECT_EQ(0x09000000u, list.entry[0].program_id);
    EXPECT_EQ(0x99u, list.entry[0].program_word);
    EXPECT_STREQ("<Unknown>", list.entry[0].description);
}

TEST_F(Adapter, DescriptionWithoutEndIsEmpty) {
    fcsim::setMemoryWord(kBoard, kHead, 0x1000);
    // The 24 letters fill the whole field with neither newline nor terminator, and the result is
    // an empty text instead of a cut one.
    flashEntry(0x1000, kHead, 0x20000, 0x02000102, 0, "ABCDEFGHIJKLMNOPQRSTUVWX");
    quorex_load_list_t list;
    ASSERT_EQ(0, ReadFlashLoadList(kBoard, &list));
    EXPECT_STREQ("", list.entry[0].description);
}

TEST(ProgramTexts, TypeAndVersion) {
    // The first byte picks the type, and for 3 the second byte refines it. The version comes from
    // the last two: in 0x21 0x1C the low digit 1 is the major number, the high digit 2 follows the
    // point, the lowest two bits of 0x1C give 0, the next two give 3 for the letter x, and the top
    // four give 1, hence "1.20x1". The letters for 0 to 3 are n, a, b and x, and x with number 0
    // prints no suffix, as in "1.20".
    struct {
        uint8_t id[4];
        const char *type, *version;
    } cases[] = {
        {{3, 0x12, 0x21, 0x0A}, "Fcode Firmware", "1.22b0"},
        {{3, 0x13, 0x21, 0x0C}, "Universal Firmware", "1.20"},
        {{3, 0x10, 0x21, 0x1C}, "Boot Bios Firmware", "1.20x1"},
        {{10, 0, 0x21, 0x30}, "Unknown Program Type", "1.20n3"},
        {{2, 0, 0x00, 0x04}, "Functional Firmware", "0.00a0"},
        {{0, 0, 0, 0}, "Unused Space", "0.00n0"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "Unused Space", "15.153x15"},
    };
    for (const auto &c : cases) {
        char text[32];
        EXPECT_EQ(0, GetProgramTypeString(c.id, text));
        EXPECT_STREQ(c.type, text);
        EXPECT_EQ(0, GetVersionString(c.id, text));
        EXPECT_STREQ(c.version, text);
    }
}

TEST_F(Adapter, DeleteImageTypeRemovesEveryImageOfThatType) {
    twoEntryList();
    ASSERT_EQ(0, DeleteImageType(kBoard, 2));
    auto ops = fcsim::flashOps(kBoard);
    // One entry of the list has 2 in the top byte of its id, so a second operation would mean that
    // the boot image was deleted too.
    ASSERT_EQ(1u, ops.size());
    EXPECT_EQ(29, ops[0].command);
    EXPECT_EQ(1u, ops[0].w1);
    EXPECT_EQ(0x02002102u, ops[0].w2);
    EXPECT_EQ(7u, ops[0].w3);
}

// Pads to the region's 60 bytes, which is 15 words; the caller must not pass more, since the copy
// has no bound of its own.
std::vector<uint8_t> wakeupRegion(const std::vector<uint32_t> &words) {
    std::vector<uint8_t> r(60, 0);
    memcpy(r.data(), words.data(), words.size() * 4);
    return r;
}

TEST_F(Adapter, WakeupUpdatesKeepTheOtherWords) {
    std::vector<uint32_t> w;
    // Each word gets its own value, so one that moves or is lost shows in the comparison.
    for (uint32_t i = 0; i < 15; i++)
        w.push_back(0x100 + i);
    fcsim::setStoreRegion(kBoard, 4, wakeupRegion(w));
    const uint32_t type4[2] = {0x04001104, 1};
    EXPECT_EQ(QX_E_NO_WAKEUP_SLOT, UpdateWakeupParms(kBoard, type4));
    EXPECT_EQ(0u, fcsim::flashOps(kBoard).size());

    // A type 6 program goes into words 5 and 6; the other 13 must come back unchanged.
    const uint32_t type6[2] = {0x06002106, 0xABC};
    ASSERT_EQ(0, UpdateWakeupParms(kBoard, type6));
    std::vector<uint32_t> expect = w;
    expect[5] = type6[0];
    expect[6] = type6[1];
    EXPECT_EQ(wakeupRegion(expect), fcsim::storeRegion(kBoard, 4));
    auto sent = mailboxes(27).back();
    EXPECT_EQ(32u * 4, sent.arg2);
    EXPECT_EQ(16u, sent.out_size);
    // The upper half is the length 0x3C = 60 and the lower half the region number 4.
    EXPECT_EQ(0x003C0004u, inWord(sent, 2));
    EXPECT_EQ(60u, inWord(sent, 4));

    // Clears the boot pair in words 3 and 4 and leaves the type 6 pair, so that image still counts
    // as a wake-up image.
    ASSERT_EQ(0, DisableBootBios(kBoard));
    expect[3] = expect[4] = 0;
    EXPECT_EQ(wakeupRegion(expect), fcsim::storeRegion(kBoard, 4));
    EXPECT_EQ(1, IsWakeupImage(kBoard, type6));
    const uint32_t other[2] = {0x06002206, 0};
    EXPECT_EQ(0, IsWakeupImage(kBoard, other));

    // a region that cannot be read is never written
    fcsim::clearLog();
    // Makes the read fail once; writing after it would replace the region with words that were
    // never read.
    fcsim::failMailbox(kBoard, 23, 0x55, 1);
    EXPECT_EQ(QX_E_MAILBOX, DisableBootBios(kBoard));
    EXPECT_EQ(0u, mailboxes(27).size());
}

TEST_F(Adapter, BootBiosReport) {
    twoEntryList();
    std::vector<uint32_t> w(15, 0);
    // Word 4 stays 0 although the list entry has 8 there, so the match goes by the id word, and
    // the 8 in the report comes from the list.
    w[3] = 0x03001003;
    fcsim::setStoreRegion(kBoard, 4, wakeupRegion(w));
    quorex_boot_report_t report;
    ASSERT_EQ(1, IsBootBiosEnabled(kBoard, &report));
    EXPECT_EQ(1u, report.enabled);
    EXPECT_EQ(0u, report.disabled);
    EXPECT_EQ(0x03001003u, report.image[0].program_id);
    EXPECT_EQ(8u, report.image[0].program_word);
    EXPECT_EQ(1, report.image[0].enabled);
}

TEST_F(Adapter, ConfigurationImages) {
    // The region number is checked before the file is opened: the same path gives the open error
    // once the region is accepted.
    EXPECT_EQ(QX_E_REGION_TYPE + 8, LoadConfigImage(kBoard, "/tmp/none", 8));
    EXPECT_EQ(QX_E_OPEN, LoadConfigImage(kBoard, "/tmp/none", 16));
    std::string shortFile = writeFile("cfg/short.bin", std::vector<uint8_t>(10, 1));
    EXPECT_EQ(QX_E_FILE + 2, LoadConfigImage(kBoard, shortFile.c_str(), 15));
    // A short file must leave the region as it was, so nothing may be sent before the data is
    // complete.
    EXPECT_EQ(0u, mailboxes(27).size());
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 80; i++)
        bytes.push_back(static_cast<uint8_t>(i));
    std::string file = writeFile("cfg/region.bin", bytes);
    // Region 5 takes 68 of the file's 80 bytes and the rest is ignored.
    ASSERT_EQ(0, LoadConfigImage(kBoard, file.c_str(), 5));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 68),
              fcsim::storeRegion(kBoard, 5));
    auto sent = mailboxes(27).back();
    // 68 bytes are 17 words, sent behind 5 leading words: 22 * 4 = 88 bytes.
    EXPECT_EQ((5u + 17) * 4, sent.arg2);
    EXPECT_EQ(68u, inWord(sent, 4));
    EXPECT_EQ(17u, requests(108).back().arg1);
}

} // namespace
