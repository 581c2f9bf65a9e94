// SAN-diagnostics events: codes and sizes, decoding with its length checks
// into detail records, the registration list and the two driver commands.
#include "support.h"

#include <cstdlib>

using namespace fctest;

namespace {

// One recorded callback. The detail words are copied out, and has_detail keeps a missing detail
// record apart from an empty one.
struct Call {
    uint32_t board, category, subcategory;
    mbz_wwn_t port;
    void *user;
    uint32_t total;
    bool has_detail;
    std::vector<uint32_t> detail;
};

// The callback is a plain function without captures, so it reports through this global. SetUp
// empties it for each test, and loops over several events have to clear it themselves.
std::vector<Call> g_calls;

void record(uint32_t board, mbz_wwn_t port, uint32_t category, uint32_t subcategory, void *user,
            mbz_sd_info_t *info) {
    Call c{board, category, subcategory, port, user, info->total_size, info->second != nullptr, {}};
    if (info->second) {
        EXPECT_EQ(0u, info->second->detail->zero);
        // Of the total, 12 bytes are counted even without a detail record; the record adds 8 more
        // and its leading zero word 4. A total of 40 therefore means (40 - 24) / 4 = 4 words.
        // Without the check on second, a total of 12 would wrap around here.
        uint32_t words = (info->total_size - 12 - 8 - 4) / 4;
        c.detail.assign(info->second->detail->words, info->second->detail->words + words);
    }
    g_calls.push_back(c);
}

// A registration (malloc'd, as the removal frees it) with an event in its buffer.
mbz_sd_event_t *registration(uint32_t category, uint32_t subcategory,
                             const std::vector<uint32_t> &payload) {
    auto *r = static_cast<mbz_sd_event_t *>(calloc(1, sizeof(mbz_sd_event_t)));
    r->category = category;
    r->subcategory = subcategory;
    // The driver uses its own category codes, so they are looked up here; decoding compares them
    // with the codes in the payload.
    EXPECT_EQ(0, mbz_sd_validate_category(category, subcategory, &r->driver_category,
                                          &r->driver_subcategory));
    r->callback = record;
    // The registration serves as its own user pointer, so a test can check that the callback got
    // the right one.
    r->user = r;
    // The payload starts 8 bytes into the buffer, and the length counts those 8 bytes as well.
    r->data_length = static_cast<uint32_t>(8 + payload.size() * 4);
    r->data = static_cast<uint8_t *>(calloc(1, r->data_length));
    if (!payload.empty())
        memcpy(r->data + 8, payload.data(), payload.size() * 4);
    return r;
}

// Each word carries its own index, so word 3 is 0x103 and a detail record shows which payload
// words it was built from. The first two words are then replaced by the codes, so bytes must be at
// least 8.
std::vector<uint32_t> payload(uint32_t driver_category, uint32_t sub, uint32_t bytes) {
    std::vector<uint32_t> p(bytes / 4);
    for (size_t i = 0; i < p.size(); i++)
        p[i] = 0x100 + static_cast<uint32_t>(i);
    p[0] = driver_category;
    p[1] = sub;
    return p;
}

class SanDiag : public Mbz {
  protected:
    void SetUp() override {
        Mbz::SetUp();
        g_calls.clear();
    }
    void TearDown() override {
        // The head moves on before its entry is freed, as next could not be read afterwards. This
        // also clears up after a test that stopped early, so its entries do not reach the next
        // test.
        while (mbz_sd_event_t *r = mbz_events_list_head) {
            mbz_events_list_head = r->next;
            free(r->data);
            free(r->aux);
            free(r);
        }
        Mbz::TearDown();
    }
};

} // namespace

TEST(SanDiagCodes, CategoriesSizesAndErrors) {
    uint32_t cat = 0, sub = 0;
    EXPECT_EQ(0, mbz_sd_validate_category(2, 1, &cat, &sub));
    EXPECT_EQ(256u, cat);
    EXPECT_EQ(1u, sub);
    // Clearing cat first proves that the next call writes it: an unknown subcategory returns 7 but
    // still fills in the driver's category. An unknown category returns 6.
    cat = 0;
    EXPECT_EQ(7, mbz_sd_validate_category(2, 8, &cat, &sub));
    EXPECT_EQ(256u, cat);
    EXPECT_EQ(7, mbz_sd_validate_category(4, 3, &cat, &sub));
    EXPECT_EQ(6, mbz_sd_validate_category(32, 1, &cat, &sub));
    struct Size {
        uint32_t category, subcategory, bytes;
    };
    // A size of 0 stands for a pair without a known event, such as 4/3, 16/2 or 3/1.
    for (const Size &s : {Size{1, 1, 24}, Size{1, 8, 36}, Size{1, 16, 32}, Size{2, 4, 36},
                          Size{4, 4, 32}, Size{4, 3, 0}, Size{4, 32, 28}, Size{4, 64, 36},
                          Size{8, 1, 8}, Size{16, 1, 8}, Size{16, 2, 0}, Size{3, 1, 0}})
        EXPECT_EQ(s.bytes, sd_get_event_size(s.category, s.subcategory))
            << s.category << "/" << s.subcategory;
    struct Err {
        int err, code;
    };
    for (const Err &e :
         {Err{ENOENT, 4}, Err{EIO, 2}, Err{E2BIG, 8}, Err{ENOMEM, 12}, Err{EBUSY, 19},
          Err{ENOTDIR, 13}, Err{EINVAL, 2}, Err{ENOTTY, 20}, Err{EPERM, 1}})
        EXPECT_EQ(e.code, get_sd_error_code(e.err)) << e.err;
    // This is a plain TEST without the fixture, so it loads no scenario and probes no board before
    // these calls.
    EXPECT_EQ(16, MBZ_SD_RegisterForEvent(0));
    EXPECT_EQ(16, MBZ_SD_Get_Granularity(0, nullptr));
}

TEST_F(SanDiag, DecodingBuildsTheDetailRecord) {
    struct Case {
        uint32_t category, subcategory, driver, bytes, total;
        std::vector<uint32_t> words; // payload word numbers in the detail
    };
    // The total is 12 bytes without a detail record and 24 plus 4 for each word with one: 1/2 has
    // two words and 24 + 8 = 32. Category 4 reorders its words, so 4/2 delivers payload words 3, 4
    // and 2 in that order.
    for (const Case &c :
         {Case{1, 1, 128, 24, 40, {2, 3, 4, 5}}, Case{1, 2, 128, 24, 32, {2, 3}},
          Case{1, 8, 128, 36, 44, {2, 3, 6, 7, 8}}, Case{1, 16, 128, 32, 40, {2, 3, 6, 7}},
          Case{2, 1, 256, 24, 12, {}}, Case{2, 4, 256, 36, 44, {2, 3, 6, 7, 8}},
          Case{4, 2, 512, 28, 36, {3, 4, 2}}, Case{4, 32, 512, 28, 12, {}},
          Case{4, 64, 512, 36, 44, {3, 4, 2, 7, 8}}, Case{8, 1, 1024, 8, 12, {}},
          Case{16, 1, 2048, 8, 12, {}}}) {
        SCOPED_TRACE(std::to_string(c.category) + "/" + std::to_string(c.subcategory));
        g_calls.clear();
        mbz_sd_event_t *r =
            registration(c.category, c.subcategory, payload(c.driver, c.subcategory, c.bytes));
        r->board = 1;
        memset(r->port, 0x42, 8);
        InvokeSDCallback(r);
        ASSERT_EQ(1u, g_calls.size());
        const Call &call = g_calls[0];
        EXPECT_EQ(1u, call.board);
        EXPECT_EQ(c.category, call.category);
        EXPECT_EQ(c.subcategory, call.subcategory);
        EXPECT_EQ(0x42, call.port.wwn[7]);
        EXPECT_EQ(r, call.user);
        EXPECT_EQ(c.total, call.total);
        EXPECT_EQ(!c.words.empty(), call.has_detail);
        std::vector<uint32_t> expect;
        for (uint32_t w : c.words)
            expect.push_back(0x100 + w);
        EXPECT_EQ(expect, call.detail);
        EXPECT_EQ(1u, r->occurrences);
        // This registration was never linked into the list, so TearDown would not find it and the
        // test frees it.
        free(r->data);
        free(r);
    }
    // SCSI 4 adds payload bytes 28-31, each widened
    g_calls.clear();
    std::vector<uint32_t> p = payload(512, 4, 32);
    // Word 7 covers bytes 28 to 31. On a little-endian host they are 11, 22, 33 and 44 in memory,
    // and each becomes a word of its own: three words and four more give 24 + 7 * 4 = 52 bytes.
    p[7] = 0x44332211;
    mbz_sd_event_t *r = registration(4, 4, p);
    InvokeSDCallback(r);
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(52u, g_calls[0].total);
    // The outer parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<uint32_t>{0x103, 0x104, 0x102, 0x11, 0x22, 0x33, 0x44}),
              g_calls[0].detail);
    free(r->data);
    free(r);
}

TEST_F(SanDiag, EventsThatDoNotMatchCallNothing) {
    // wrong length: the category's message on standard error
    mbz_sd_event_t *r = registration(4, 4, payload(512, 4, 28));
    testing::internal::CaptureStderr();
    InvokeSDCallback(r);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("mbz_sd_decode_scsi - invalid length 28 passed for FC_REG_SCSI_EVENT\n", err);
    EXPECT_TRUE(g_calls.empty());
    // A rejected event must not be counted either, so occurrences follows the callbacks and not
    // the arrivals.
    EXPECT_EQ(0u, r->occurrences);
    free(r->data);
    free(r);
    // another category in the payload, another subcategory, a short buffer
    for (const std::vector<uint32_t> &p :
         {payload(256, 1, 24), payload(128, 2, 24), payload(128, 1, 8)}) {
        // A 1/1 registration expects driver category 128, subcategory 1 and 24 bytes; each payload
        // breaks one of these and keeps the other two.
        r = registration(1, 1, p);
        InvokeSDCallback(r);
        EXPECT_TRUE(g_calls.empty());
        free(r->data);
        free(r);
    }
}

TEST_F(SanDiag, ListingAndRemoval) {
    mbz_wwn_t port0;
    memcpy(port0.wwn, "\x10\x00\x00\x00\xc9\x00\x00\x01", 8); // port 0 of board index 0
    EXPECT_EQ(14, MBZ_SD_unRegisterForEvent(0, port0, 1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, mbz_sd_show_events());
    EXPECT_EQ("No events registered\n", testing::internal::GetCapturedStdout());

    mbz_sd_event_t *a = registration(8, 1, payload(1024, 1, 8));
    a->handle = 7;
    a->board = 0; // all-zero port name: port 0's name stands for it
    // The extra buffer has to come from malloc because it is released with free, by TearDown if
    // the entry is still listed.
    a->aux = malloc(16);
    mbz_sd_event_t *b = registration(2, 4, payload(256, 4, 36));
    b->handle = 9;
    b->board = 1;
    memcpy(b->port, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    b->occurrences = 3;
    // The two entries are linked by hand in both directions, since removal has to repair the head
    // as well as the prev pointer of the entry that follows.
    a->next = b;
    b->prev = a;
    mbz_events_list_head = a;
    testing::internal::CaptureStdout();
    mbz_sd_show_events();
    EXPECT_EQ(
        "Handle 7 Board 0 Port 00:00:00:00:00:00:00:00 Category 8 Subcategory 1 occurences 0\n"
        "Handle 9 Board 1 Port 01:02:03:04:05:06:07:08 Category 2 Subcategory 4 occurences 3\n",
        testing::internal::GetCapturedStdout());

    mbz_wwn_t other;
    memset(other.wwn, 0x77, 8);
    // Handle 7 exists, so the 3 comes from the board number alone. An unknown handle gives 14, and
    // a known handle with the wrong board or port gives 4.
    EXPECT_EQ(3, MBZ_SD_unRegisterForEvent(2, port0, 7)); // no such board
    EXPECT_EQ(14, MBZ_SD_unRegisterForEvent(0, port0, 8));
    EXPECT_EQ(4, MBZ_SD_unRegisterForEvent(1, port0, 7)); // not its board
    EXPECT_EQ(4, MBZ_SD_unRegisterForEvent(0, other, 7)); // not port 0's name
    EXPECT_EQ(4, MBZ_SD_unRegisterForEvent(1, port0, 9));
    // The entry's port name is all zeros, so port 0's name must be fetched from the driver for the
    // comparison. When that fails the result is 3 and the entry stays listed, as the successful
    // removal right after shows.
    fcsim::fail(0, 301, EIO);
    EXPECT_EQ(3, MBZ_SD_unRegisterForEvent(0, port0, 7));
    EXPECT_EQ(0, MBZ_SD_unRegisterForEvent(0, port0, 7));
    EXPECT_EQ(b, mbz_events_list_head);
    // The second entry is now the first, so its back pointer must no longer refer to the freed
    // one.
    EXPECT_EQ(nullptr, b->prev);
    mbz_wwn_t bport;
    memcpy(bport.wwn, b->port, 8);
    EXPECT_EQ(0, MBZ_SD_unRegisterForEvent(1, bport, 9));
    EXPECT_EQ(nullptr, mbz_events_list_head);
}

TEST_F(SanDiag, DriverCommandsForInjectionAndTests) {
    mbz_wwn_t name;
    memcpy(name.wwn, "\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8", 8);
    EXPECT_EQ(0, sd_event_inject(1, 5, name, 6));
    const fcsim::Entry e = requests(2).at(0);
    // Board index 1 is board 3 for the driver. The port name travels as the 8 input bytes, and the
    // two numbers as arg4 and arg5.
    EXPECT_EQ(3, e.board);
    EXPECT_EQ(5u, e.arg4);
    EXPECT_EQ(6u, e.arg5);
    EXPECT_EQ(std::vector<uint8_t>(name.wwn, name.wwn + 8), e.input);
    EXPECT_EQ(0, sd_test_set(0, 9));
    EXPECT_EQ(9u, requests(3).at(0).arg4);
    fcsim::fail(0, 3, EIO);
    EXPECT_EQ(1, sd_test_set(0, 9));
}
