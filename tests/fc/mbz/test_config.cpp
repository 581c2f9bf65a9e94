// Configuration regions: the driver's region commands on the SLI-4 board
// (index 1, driver board 3), dump and update mailboxes on the other (index
// 0, driver board 0), the region-22/23 images and the FCoE settings.
#include "support.h"

using namespace fctest;
using mbz::loadU32;

namespace {

// These two indexes are the positions the probe hands out, so they go to library calls, while
// fcsim calls take the driver numbers: a failure for kSli4 is set with fcsim::fail(3, ...), not
// fail(1, ...).
const int kMbx = 0;  // library index of the mailbox-path board (driver board 0)
const int kSli4 = 1; // library index of the SLI-4 board (driver board 3)

// Gives two lowercase digits per byte with no separators, the form the region lines of a scenario
// take; b has room for the two digits and the terminator.
std::string hex(const std::vector<uint8_t> &v) {
    std::string s;
    char b[3];
    for (uint8_t c : v) {
        snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

// The records chain by length: each has a 4-byte header whose second byte counts the data words
// after it. A0 at byte 8 has 2 words, so A1 starts at 8 + 4 + 8 = 20; A1 has 0x50 = 80 words, so
// A2 starts at 20 + 4 + 320 = 344, which is where tail is copied. Changing a count moves every
// record behind it.
std::vector<uint8_t> defaultRegion23() {
    std::vector<uint8_t> r(1024, 0);
    const uint8_t head[] = {0x52, 0x47, 0x32, 0x33, 1, 0, 0, 0, 0xA0, 2,    1, 1,
                            0x0E, 0xFC, 0,    0,    0, 0, 0, 0, 0xA1, 0x50, 0, 0};
    const uint8_t tail[] = {0xA2, 2, 0x20, 0, 1, 0, 1, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
    memcpy(r.data(), head, sizeof head);
    memcpy(r.data() + 344, tail, sizeof tail);
    return r;
}

class Config : public Mbz {
  protected:
    // The two-board scenario with lines added to driver board 0 and 3.
    void with(const std::string &board0, const std::string &board3) {
        // The 8 is the length of "board 0\n", so the new lines land directly under the board's
        // heading. Board 3 is searched for after the first insertion because that insertion shifts
        // its position.
        std::string text = scenarioText("two_boards.scn");
        text.insert(text.find("board 0\n") + 8, board0);
        text.insert(text.find("board 3\n") + 8, board3);
        load(text);
        // A failed assertion here leaves only this helper, not the calling test. The log is
        // cleared after the probe so that a test counts just its own requests.
        ASSERT_EQ(2, probe());
        fcsim::clearLog();
    }
};

} // namespace

// Result 2 stands for a wrong type or the wrong kind of board, 3 for a refused region and 7 for a
// length above the region's size, such as 600 for the 512 bytes of region 22. A refused call must
// not reach the driver, which the empty list of 153 requests shows.
TEST_F(Config, UpdateThroughTheDriverChecksTypeModeRegionAndLength) {
    std::vector<uint8_t> image(1024, 0xA5);
    struct Case {
        int board;
        uint8_t type;
        uint32_t region, length;
        int result;
        bool sent;
    };
    for (const Case &c : {Case{kSli4, 3, 22, 512, 2, false}, Case{kMbx, 2, 22, 512, 2, false},
                          Case{kSli4, 2, 11, 10, 3, false}, Case{kSli4, 2, 22, 600, 7, false},
                          Case{kSli4, 2, 22, 512, 0, true}, Case{kSli4, 2, 30, 12, 0, true}}) {
        SCOPED_TRACE("region " + std::to_string(c.region) + " length " + std::to_string(c.length));
        fcsim::clearLog();
        // The 77 can't be mistaken for a result, so reading 0 after an accepted update proves that
        // the call stored the status.
        uint32_t status = 77;
        EXPECT_EQ(c.result, MBZ_IssueUpdateCfgMBox(c.board, c.type, c.region, image.data(),
                                                   c.length, &status));
        std::vector<fcsim::Entry> sent = requests(153);
        ASSERT_EQ(c.sent ? 1u : 0u, sent.size());
        if (c.sent) {
            EXPECT_EQ(0u, status);
            EXPECT_EQ(c.region, sent[0].arg4);
            EXPECT_EQ(c.length, sent[0].arg5);
            EXPECT_EQ(c.length, sent[0].out_size);
            EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + c.length),
                      fcsim::region(3, c.region));
        }
    }
    // a short image goes out zero-filled to the region's size, never read past
    std::vector<uint8_t> shortImage(100, 0x11);
    uint32_t status = 1;
    EXPECT_EQ(0, MBZ_IssueUpdateCfgMBox(kSli4, 2, 22, shortImage.data(), 100, &status));
    std::vector<uint8_t> expect(512, 0);
    memset(expect.data(), 0x11, 100);
    EXPECT_EQ(expect, fcsim::region(3, 22));
    // The same call succeeded with a full region just before, so the 1 comes from the driver's
    // failure and not from an argument check.
    fcsim::fail(3, 153, EIO);
    EXPECT_EQ(1, MBZ_IssueUpdateCfgMBox(kSli4, 2, 22, image.data(), 512, &status));
}

// Each byte of region 30 equals its own offset, so a copy from start must read start + i at
// position i. The length is capacity on the way in and bytes copied on the way out.
TEST_F(Config, DumpThroughTheDriverCopiesFromTheStartWithinTheLength) {
    with("", "region 30 000102030405060708090a0b\nregion 9 00\n");
    uint8_t out[64];
    struct Case {
        uint32_t region, start, length;
        int result;
        uint32_t got;
    };
    // Region 30 holds 12 bytes: start 4 leaves 8, a length of 3 cuts that to 3, and start 20 is
    // past the end yet succeeds with 0 bytes. The absent region 22 gives 4 and sets the length to
    // 0, while the refused region 11 gives 3 and leaves it at 64.
    for (const Case &c : {Case{30, 0, 64, 0, 12}, Case{30, 4, 64, 0, 8}, Case{30, 4, 3, 0, 3},
                          Case{30, 20, 64, 0, 0}, Case{22, 0, 64, 4, 0}, Case{11, 0, 64, 3, 64},
                          Case{30, 0, 0, 7, 0}}) {
        SCOPED_TRACE("region " + std::to_string(c.region) + " start " + std::to_string(c.start));
        memset(out, 0xEE, sizeof out);
        uint32_t length = c.length;
        EXPECT_EQ(c.result, MBZ_IssueDumpMBox(kSli4, 2, 0, c.region, c.start, out, &length));
        EXPECT_EQ(c.got, length);
        if (c.result == 0) {
            for (uint32_t i = 0; i < c.got; i++)
                EXPECT_EQ(c.start + i, out[i]);
            // The byte just after the copied part must keep its filler, which catches a copy that
            // runs too far.
            EXPECT_EQ(0xEE, out[c.got]);
        }
    }
    uint32_t length = 8;
    EXPECT_EQ(4, MBZ_IssueDumpMBox(kSli4, 2, 0, 30, 0, nullptr, &length));
    EXPECT_EQ(2, MBZ_IssueDumpMBox(kSli4, 1, 0, 30, 0, out, &length));
    EXPECT_EQ(2, MBZ_IssueDumpMBox(kMbx, 2, 0, 30, 0, out, &length));
    fcsim::clearLog();
    // The length is an output as well, so it is set again before the next successful call.
    length = 8;
    ASSERT_EQ(0, MBZ_IssueDumpMBox(kSli4, 2, 5, 30, 0, out, &length));
    // The region travels in arg4 and the third argument, 5, in arg5. The driver is asked for all
    // 12 bytes although the caller has room for 8, so start and length are applied by the library
    // to the answer.
    const fcsim::Entry e = requests(152).at(0);
    EXPECT_EQ(30u, e.arg4);
    EXPECT_EQ(5u, e.arg5);
    EXPECT_EQ(12u, e.out_size);
}

TEST_F(Config, FcoeParametersFallBackToTheDefaultAndRoundTrip) {
    // version 2 is not an image this library reads: the default stands in
    std::vector<uint8_t> v2 = defaultRegion23();
    // Byte 4 is the image version; signature and records stay intact, so the version alone makes
    // the library turn to the default.
    v2[4] = 2;
    with("", "region 23 " + hex(v2) + "\n");
    mbz_fcoe_params_t p;
    // The filler makes fields that the call fails to write stand out, since several expected
    // values are 0.
    memset(&p, 0xEE, sizeof p);
    ASSERT_EQ(0, MBZ_FCoEGetParams(kSli4, &p));
    EXPECT_EQ(1, p.version);
    EXPECT_EQ(0x0E, p.fc_map[0]);
    EXPECT_EQ(0xFC, p.fc_map[1]);
    EXPECT_EQ(0x00, p.fc_map[2]);
    EXPECT_EQ(1, p.vlan_valid);
    EXPECT_EQ(0, p.vlan_id);

    mbz_fcoe_params_t set = {};
    set.fc_map[0] = 0x0E;
    set.fc_map[1] = 0xFD;
    set.fc_map[2] = 0x01;
    set.vlan_valid = 1;
    set.vlan_id = 0x1234; // 12 bits kept
    ASSERT_EQ(0, MBZ_FCoESetParams(kSli4, &set));
    // The set starts from the default as well, so the stored image has version 1 again and differs
    // from the default only in the record at byte 8. There byte 11 is the VLAN flag, bytes 12 to
    // 14 are the map and 16 to 17 the id, low byte first: 0x1234 & 0xFFF = 0x234 is stored as 34
    // 02.
    std::vector<uint8_t> expect = defaultRegion23();
    const uint8_t rec[] = {0xA0, 2, 1, 1, 0x0E, 0xFD, 0x01, 0, 0x34, 0x02, 0, 0};
    memcpy(expect.data() + 8, rec, sizeof rec);
    EXPECT_EQ(expect, fcsim::region(3, 23));
    ASSERT_EQ(0, MBZ_FCoEGetParams(kSli4, &p));
    EXPECT_EQ(0x234, p.vlan_id);
    EXPECT_EQ(0xFD, p.fc_map[1]);

    // The id in set is still 0x1234, so the zero word at byte 16 shows that the flag decides and
    // the caller's id is ignored.
    set.vlan_valid = 0; // an invalid VLAN is stored as flags 0, id 0
    ASSERT_EQ(0, MBZ_FCoESetParams(kSli4, &set));
    std::vector<uint8_t> now = fcsim::region(3, 23);
    EXPECT_EQ(0, now[11]);
    EXPECT_EQ(0u, loadU32(now.data() + 16));

    // FCoE settings need the SLI-4 board, persistent link down the other kind
    EXPECT_EQ(2, MBZ_FCoESetParams(kMbx, &set));
    EXPECT_EQ(2, MBZ_FCoEGetParams(kMbx, &p));
    uint16_t on = 0;
    EXPECT_EQ(2, MBZ_SetPersistLinkDown(kSli4, 1));
    EXPECT_EQ(2, MBZ_GetPersistLinkDown(kSli4, &on));
}

// An FCoE-parameters record without its two data words: the next record
// starts right after its header, so a set that wrote the words anyway would
// overwrite the FCF connect list. Both directions refuse it alike.
TEST_F(Config, FcoeParametersRecordWithoutItsWords) {
    // With 0 data words in A0, A1 begins at 8 + 4 = 12 instead of 20 and its entries at 16. Its
    // 320 bytes end at 336, so the tail sits 8 bytes lower than in the default image.
    std::vector<uint8_t> r(1024, 0);
    const uint8_t head[] = {0x52, 0x47, 0x32, 0x33, 1,    0,   0, 0,    0xA0,
                            0,    1,    1,    0xA1, 0x50, 0,   0, 0x01, 0x00,
                            0x07, 0x00, 0x11, 0x11, 0x11, 0x11}; // one valid connect entry
    const uint8_t tail[] = {0xA2, 2, 0x20, 0, 1, 0, 1, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
    memcpy(r.data(), head, sizeof head);
    memcpy(r.data() + 336, tail, sizeof tail);
    with("", "region 23 " + hex(r) + "\n");

    mbz_fcoe_params_t set = {};
    set.fc_map[0] = 0x0E;
    set.fc_map[1] = 0xFC;
    set.vlan_valid = 1;
    set.vlan_id = 5;
    EXPECT_EQ(7, MBZ_FCoESetParams(kSli4, &set));
    // The refusal has to come before the write: no update request goes out and the stored region
    // stays byte for byte the same.
    EXPECT_TRUE(requests(153).empty());
    EXPECT_EQ(r, fcsim::region(3, 23));
    mbz_fcoe_params_t got;
    EXPECT_EQ(7, MBZ_FCoEGetParams(kSli4, &got));

    mbz_fcf_connect_list_t list;
    memset(&list, 0, sizeof list);
    // On input count is the capacity in entries, on return the number found. Finding the entry
    // with value 7 shows that the search follows the record lengths rather than fixed offsets.
    list.count = 16;
    ASSERT_EQ(0, MBZ_FCoEGetFCFConnectList(kSli4, &list));
    EXPECT_EQ(1, list.count);
    EXPECT_EQ(7, list.entries[0].value);
}

TEST_F(Config, PersistentLinkDownThroughMailboxes) {
    // Starting from 7 proves that the 0 was stored by the call, which succeeds even though the
    // board has no region 23 yet.
    uint16_t on = 7;
    ASSERT_EQ(0, MBZ_GetPersistLinkDown(kMbx, &on)); // region absent: the default
    EXPECT_EQ(0, on);
    fcsim::clearLog();
    ASSERT_EQ(0, MBZ_SetPersistLinkDown(kMbx, 1));
    std::vector<uint8_t> expect = defaultRegion23();
    expect[344 + 6] = 0; // kind 1 entry: link value 0 means on
    EXPECT_EQ(expect, fcsim::region(0, 23));
    // the write is one update-configuration mailbox carrying the whole image
    int updates = 0;
    // Other mailboxes may share command 103, so byte 1, the mailbox code, picks out the updates.
    // The size check comes first because the word at byte 16 is read below.
    for (const fcsim::Entry &e : requests(103)) {
        ASSERT_GE(e.input.size(), 20u);
        if (e.input[1] != 0x1B)
            continue;
        updates++;
        EXPECT_EQ(0x32, e.input[4]);
        // This word packs the region into its low half and the byte count into its high half: 23
        // and 1024 make 0x04000017.
        EXPECT_EQ(23u, loadU32(&e.input[8]) & 0xFFFF);
        EXPECT_EQ(1024u, loadU32(&e.input[8]) >> 16);
        EXPECT_EQ(1024u, loadU32(&e.input[16]));
        EXPECT_EQ(1024u + 9, e.extra.size());
    }
    EXPECT_EQ(1, updates);
    // reading 1024 bytes takes two dump mailboxes of 128 words
    fcsim::clearLog();
    ASSERT_EQ(0, MBZ_GetPersistLinkDown(kMbx, &on));
    EXPECT_EQ(1, on);
    std::vector<uint32_t> offsets;
    for (const fcsim::Entry &e : requests(103))
        if (e.input[1] == 0x17) {
            // The high half of the same word is the byte offset for a dump. 128 words are 512
            // bytes, so offsets 0 and 512 cover the 1024-byte image once, in that order.
            offsets.push_back(loadU32(&e.input[8]) >> 16);
            EXPECT_EQ(128u, loadU32(&e.input[16]));
        }
    EXPECT_EQ((std::vector<uint32_t>{0, 512}), offsets);
    // Switching off puts byte 350 back to 1, so the whole image equals the default again.
    ASSERT_EQ(0, MBZ_SetPersistLinkDown(kMbx, 0));
    EXPECT_EQ(defaultRegion23(), fcsim::region(0, 23));
}

TEST_F(Config, FcfConnectListLimitsAndCopies) {
    mbz_fcf_connect_list_t list = {};
    // One more than the 16 entries the record can hold. The limit is reported in max even though
    // the call fails, so a caller can learn it from the refusal.
    list.count = 17;
    EXPECT_EQ(7, MBZ_FCoESetFCFConnectList(kSli4, &list));
    EXPECT_EQ(16, list.max);
    bool present = true;
    fcsim::region(3, 23, &present);
    EXPECT_FALSE(present); // nothing written

    list.count = 3;
    for (int i = 0; i < 3; i++) {
        // For i = 2 the flags go in as 0xFF44 and are stored as 5: bit 2 is kept, bits 6 and 8 to
        // 15 are dropped, and the library sets bit 0 itself.
        list.entries[i].flags =
            static_cast<uint16_t>(0xFF00 | (i << 1) | 0x40); // bits beyond 1-5 dropped
        list.entries[i].value = static_cast<uint16_t>(0x100 + i);
        for (int j = 0; j < 4; j++)
            list.entries[i].values[j] = 0x1000u * (i + 1) + j;
    }
    ASSERT_EQ(0, MBZ_FCoESetFCFConnectList(kSli4, &list));
    std::vector<uint8_t> r = fcsim::region(3, 23);
    ASSERT_EQ(1024u, r.size());
    for (int i = 0; i < 3; i++) {
        // Entries start at 24, after the A1 header at 20, and take 20 bytes each: flags, value and
        // four words. The last of those words is at e + 16.
        const uint8_t *e = r.data() + 24 + 20 * i;
        EXPECT_EQ(1u | (i << 1), static_cast<uint32_t>(e[0] | e[1] << 8)) << i;
        EXPECT_EQ(0x100u + i, static_cast<uint32_t>(e[2] | e[3] << 8));
        EXPECT_EQ(0x1000u * (i + 1) + 3, loadU32(e + 16));
    }
    EXPECT_EQ(0, r[24 + 60]); // entry 4 stays empty

    mbz_fcf_connect_list_t got;
    memset(&got, 0xEE, sizeof got);
    // Too small a capacity still copies the entries that fit and reports the full number, 3, so
    // the caller can retry with enough room. The result is 7 to show that the list is incomplete.
    got.count = 2;
    EXPECT_EQ(7, MBZ_FCoEGetFCFConnectList(kSli4, &got));
    EXPECT_EQ(3, got.count);
    EXPECT_EQ(16, got.max);
    EXPECT_EQ(3, got.entries[1].flags);
    EXPECT_EQ(0x101, got.entries[1].value);
    EXPECT_EQ(0x2002u, got.entries[1].values[2]);
    EXPECT_EQ(0xEEEE, got.entries[2].flags); // beyond the capacity: untouched
    got.count = 16;
    EXPECT_EQ(0, MBZ_FCoEGetFCFConnectList(kSli4, &got));
    EXPECT_EQ(3, got.count);
    EXPECT_EQ(2, MBZ_FCoEGetFCFConnectList(kMbx, &got));
}

TEST_F(Config, Region22DefaultsEntriesAndDamage) {
    // 504 is the 512-byte region without its 8-byte header. It holds 31 whole entries of 16 bytes,
    // 31 * 16 = 496, and the 8 bytes left over are copied too.
    uint8_t buffer[504];
    uint32_t count = 0;
    EXPECT_EQ(4, MBZ_GetRegion22(kSli4, buffer, &count)); // absent region: the read's code
    uint8_t entries[2][16];
    memset(entries[0], 0x31, 16);
    memset(entries[1], 0x32, 16);
    for (int board : {kSli4, kMbx}) {
        SCOPED_TRACE(board);
        int driver = board == kSli4 ? 3 : 0;
        // On the SLI-4 board the region was absent a moment ago, so a set has to build a complete
        // image and not just patch an existing one.
        ASSERT_EQ(0, MBZ_SetRegion22(board, entries, 2));
        std::vector<uint8_t> r = fcsim::region(driver, 22);
        ASSERT_EQ(512u, r.size());
        // "RG22" read as a little-endian word. The entries follow at bytes 8 and 24, and the zero
        // at 40 shows that nothing was written for a third.
        EXPECT_EQ(0x32324752u, loadU32(r.data()));
        EXPECT_EQ(1, r[4]);
        EXPECT_EQ(0x31, r[8]);
        EXPECT_EQ(0x32, r[24 + 15]);
        EXPECT_EQ(0, r[40]);
        memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(0, MBZ_GetRegion22(board, buffer, &count));
        // The count is the number of slots in the region, not the 2 entries that were set.
        EXPECT_EQ(31u, count);
        EXPECT_EQ(0, memcmp(buffer, r.data() + 8, 504));
    }
    // The array holds only two entries, so the count of 32 has to be refused before any entry is
    // read.
    EXPECT_EQ(7, MBZ_SetRegion22(kSli4, entries, 32));

    std::vector<uint8_t> damaged(512, 0);
    memcpy(damaged.data(), "RG21", 4);
    with("region 22 " + hex(damaged) + "\n", "");
    // A present region with the wrong signature gives 0xFFFE, which keeps damage apart from the 4
    // for an absent region.
    EXPECT_EQ(0xFFFE, MBZ_GetRegion22(kMbx, buffer, &count));
    // a set repairs it: the default is written first, then the entries
    ASSERT_EQ(0, MBZ_SetRegion22(kMbx, entries, 1));
    EXPECT_EQ(0x32324752u, loadU32(fcsim::region(0, 22).data()));
}

TEST_F(Config, DefaultImagesAndRegion14) {
    ASSERT_EQ(0, MBZ_InitR23(kMbx));
    EXPECT_EQ(defaultRegion23(), fcsim::region(0, 23));
    ASSERT_EQ(0, MBZ_InitR23(kSli4));
    EXPECT_EQ(defaultRegion23(), fcsim::region(3, 23));
    ASSERT_EQ(0, MBZ_InitR22(kSli4));
    std::vector<uint8_t> r22(512, 0);
    // Five bytes are the signature and version 1, without the literal's terminator; the other
    // bytes of the empty image are 0.
    memcpy(r22.data(), "RG22\x01", 5);
    EXPECT_EQ(r22, fcsim::region(3, 22));

    std::vector<uint8_t> r14(1000, 0x14);
    EXPECT_EQ(2, MBZ_SetRegion14(kMbx, r14.data()));
    ASSERT_EQ(0, MBZ_SetRegion14(kSli4, r14.data()));
    EXPECT_EQ(r14, fcsim::region(3, 14));
    // This failure hits command 113, not the write, and comes back as 22, the code runcmd gives
    // for a failed request; a failing 153 in a region update gives 1.
    fcsim::fail(3, 113, EIO);
    EXPECT_EQ(22, MBZ_SetRegion14(kSli4, r14.data()));
}

TEST_F(Config, FcfListWalksTheDriverIndexes) {
    // three answers, the second not a valid FCF record
    with("", "fcf 4=a1a2a3a4 8=b1b2b3b4 12=c1c2c3c4 16=d1d2 18=01 20=e1e2e3e4 24=f1f2f3f4 28=0102 "
             "30=03 31=01 "
             "36=5a 547=5b 548=11121314 552=21222324\n"
             "fcf 20=99\n"
             "fcf 20=77 31=02\n");
    // The entries follow the list header in one block. Room for three is allocated while count
    // first claims one, so a write beyond the claimed capacity shows up in the filler instead of
    // running out of the block.
    std::vector<uint8_t> area(sizeof(mbz_fcf_list_t) + 3 * sizeof(mbz_fcf_entry_t), 0xEE);
    mbz_fcf_list_t *list = reinterpret_cast<mbz_fcf_list_t *>(area.data());
    mbz_fcf_entry_t *entries =
        reinterpret_cast<mbz_fcf_entry_t *>(area.data() + sizeof(mbz_fcf_list_t));
    list->count = 1;
    EXPECT_EQ(7, MBZ_FCoEGetFCFList(kSli4, list));
    // Three answers are read, two are kept and one fits. The count goes on past the capacity, so
    // result 7 comes with the number of entries needed.
    EXPECT_EQ(2, list->count);
    EXPECT_EQ(3, list->driver_count);
    // The entry is a rearranged answer, not a straight copy: w0 comes from byte 20, w8 from 548,
    // w16 from 12, h20 from 16 and w540 from 4. Multi-byte fields are little-endian, so e1e2e3e4
    // reads as 0xe4e3e2e1.
    const mbz_fcf_entry_t &e = entries[0];
    EXPECT_EQ(0xe4e3e2e1u, e.w0);
    EXPECT_EQ(0xf4f3f2f1u, e.w4);
    EXPECT_EQ(0x14131211u, e.w8);
    EXPECT_EQ(0x24232221u, e.w12);
    EXPECT_EQ(0xc4c3c2c1u, e.w16);
    EXPECT_EQ(0xd2d1, e.h20);
    EXPECT_EQ(1, e.flag22);
    EXPECT_EQ(0x5a, e.data[0]);
    EXPECT_EQ(0x5b, e.data[511]);
    EXPECT_EQ(0x0201, e.h536);
    EXPECT_EQ(3, e.b538);
    EXPECT_EQ(0xa4a3a2a1u, e.w540);
    EXPECT_EQ(0xb4b3b2b1u, e.w548);
    EXPECT_EQ(0, e.unused544[0]);
    EXPECT_EQ(0xEE, area[sizeof(mbz_fcf_list_t) + sizeof(mbz_fcf_entry_t)]); // no room: untouched
    std::vector<fcsim::Entry> asked = requests(147);
    ASSERT_EQ(3u, asked.size());
    // The walk opens with 0xFFFF and goes on with 1 and 2. Each request asks for 556 bytes, just
    // enough for the last field set above, 4 bytes at 552.
    EXPECT_EQ(0xFFFFu, asked[0].arg4);
    EXPECT_EQ(1u, asked[1].arg4);
    EXPECT_EQ(2u, asked[2].arg4);
    EXPECT_EQ(556u, asked[0].arg5);

    // The capacity must be set again because the last call overwrote count. The third answer now
    // lands in entries[1], so the skipped one leaves no gap.
    list->count = 3;
    EXPECT_EQ(0, MBZ_FCoEGetFCFList(kSli4, list));
    EXPECT_EQ(2, list->count);
    EXPECT_EQ(0x77u, entries[1].w0);
    EXPECT_EQ(2, MBZ_FCoEGetFCFList(kMbx, list));
}
