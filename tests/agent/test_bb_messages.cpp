/* Health-recorder requests byte by byte, against the in-process channel. */
#include <gtest/gtest.h>

#include "fake_channel.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "bb/bb_log.h"
#include "bb/bb_vmware.h"

namespace {

using fake::Frame;

/* The library's log lines, through its logging callback. */
std::vector<std::string> &logged() {
    // Function-local static, built on first use and shared by reference between the logging
    // callback and the tests that count lines.
    static std::vector<std::string> lines;
    return lines;
}

int capture_log(int, int, void *message, void *) {
    // The text is copied into a std::string here, so nothing depends on the library's message
    // buffer after the callback returns.
    logged().push_back(((struct snmp_log_message *)message)->msg);
    return 0;
}

// The callback stays registered for the life of the process, hence the once-only guard: a second
// registration would record each line twice and upset the tests that expect exactly one. The list
// is emptied on every call.
void capture_logs() {
    static bool registered = false;
    if (!registered) {
        snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, capture_log, NULL);
        snmp_enable_calllog();
        registered = true;
    }
    logged().clear();
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
size_t lines_with(const char *text) {
    size_t n = 0;
    for (const std::string &l : logged())
        n += l.find(text) != std::string::npos;
    return n;
}

/* A recorder that answers every request with rcode and handle. */
struct Answers {
    // rcode goes to offset 8 and handle to offset 12 of the answer. length is the size of the
    // whole frame, so a test can make an answer end in the middle of either word.
    int32_t rcode = 0;
    int32_t handle = 0;
    size_t length = 1008;
};

Answers &answers() {
    static Answers a;
    return a;
}

// Default responder, run with each request the fake channel receives. It copies the request's
// sequence number from offset 2 into the answer, because an answer with another number would be
// dropped.
void answer_all(int fd, const Frame &req) {
    Frame a =
        fake::header(fake::le16(req, 2), 0x8000, answers().length < 12 ? 12 : answers().length);
    fake::put32(a, 8, (uint32_t)answers().rcode);
    fake::put32(a, 12, (uint32_t)answers().handle);
    // Cut or extended last, after the words are in place. Length 10 keeps only half of rcode
    // (bytes 8 to 11); length 14 keeps rcode whole but only half of the handle (bytes 12 to 15).
    a.resize(answers().length);
    fake::channel().push(fd, a);
}

class BbMessages : public ::testing::Test {
  protected:
    // Each test starts with devices 0 to 15 on offer, the default answers, and bb_fd at -1 so that
    // its first request has to search for a channel. answers() and bb_fd outlive a test, so
    // leftovers would otherwise leak into the next one.
    void SetUp() override {
        fake::channel().reset();
        for (int i = 0; i < 16; i++)
            fake::channel().offered.insert(i);
        fake::channel().responder = answer_all;
        answers() = Answers();
        bb_fd = -1;
    }
    void TearDown() override {
        fake::channel().reset();
        bb_fd = -1;
    }

    // Needs at least one written frame. It refers into the channel's own record, so copy the frame
    // if it must outlast another request.
    const Frame &last() const { return fake::channel().written.back().second; }
    // Reads up to a NUL or max bytes. The offset is not checked against the frame size, so off +
    // max has to lie inside the frame; the log bodies end at 32 + 962 = 994 of 1008.
    static std::string text(const Frame &f, size_t off, size_t max) {
        std::string s;
        for (size_t i = off; i < off + max && f[i]; i++)
            s += (char)f[i];
        return s;
    }
    /* Common header of a black-box request. */
    static void expect_header(const Frame &f, size_t size, uint16_t pktsz, int subtype) {
        // A wrong size leaves this helper before the offsets below are read; the calling test
        // still goes on. The sequence number at offset 2 is left out because it changes with each
        // request.
        ASSERT_EQ(f.size(), size);
        EXPECT_EQ(fake::le16(f, 0), pktsz);
        EXPECT_EQ(fake::le16(f, 4), 0);
        EXPECT_EQ(fake::le16(f, 6), 0x11);
        EXPECT_EQ(fake::le32(f, 8), 2u);
        EXPECT_EQ(fake::le32(f, 12), (uint32_t)subtype);
    }
};

// The name fills 32 bytes from offset 16, so the numeric arguments start at 48 and follow in call
// order, one word each.
TEST_F(BbMessages, RegistrationLayoutAndHandle) {
    answers().handle = 7;
    int handle = -1;
    ASSERT_EQ(bb_register("OXU", 33, 0x2000000, 962, &handle), 0);
    EXPECT_EQ(handle, 7);
    const Frame &f = last();
    expect_header(f, 1008, 0, 1);
    EXPECT_EQ(text(f, 16, 32), "OXU");
    EXPECT_EQ(fake::le32(f, 48), 33u);
    EXPECT_EQ(fake::le32(f, 52), 0x2000000u);
    EXPECT_EQ(fake::le32(f, 56), 962u);
    EXPECT_EQ(fake::le32(f, 60), 0u);
    // The rest of the frame must be zero. ASSERT stops at the first stray byte instead of
    // reporting up to 944 of them.
    for (size_t i = 64; i < f.size(); i++)
        ASSERT_EQ(f[i], 0) << "byte " << i;
}

// The answer does carry a handle, 9, but with a nonzero rcode the caller gets that rcode back and
// its variable stays as it was.
TEST_F(BbMessages, RegistrationRefusedLeavesHandle) {
    answers().rcode = 5;
    answers().handle = 9;
    int handle = -1;
    EXPECT_EQ(bb_register("OXU", 33, 0, 962, &handle), 5);
    EXPECT_EQ(handle, -1);
}

// Unlike the 1008-byte requests, this one states its own size in the header. The 32-byte name at
// offset 20 ends exactly at byte 52. The recorder's rcode comes back unchanged.
TEST_F(BbMessages, ClassAllocationIs52Bytes) {
    answers().rcode = 41;
    EXPECT_EQ(bb_class_allocate("OXU"), 41);
    const Frame &f = last();
    expect_header(f, 52, 52, 13);
    EXPECT_EQ(fake::le32(f, 16), 0u);
    EXPECT_EQ(text(f, 20, 32), "OXU");
}

TEST_F(BbMessages, NamesAreCutTo31Characters) {
    std::string longName(40, 'n');
    bb_class_allocate(longName.c_str());
    // A copy, since the registration below writes another frame.
    Frame alloc = last();
    EXPECT_EQ(text(alloc, 20, 32), std::string(31, 'n'));
    // Byte 51 is the last of the frame, so the terminating NUL has to fit inside the 32-byte name
    // field.
    EXPECT_EQ(alloc[20 + 31], 0);
    int h;
    bb_register(longName.c_str(), 1, 0, 962, &h);
    EXPECT_EQ(text(last(), 16, 32), std::string(31, 'n'));
    EXPECT_EQ(last()[16 + 31], 0);
}

// One counter serves the different request kinds. The casts to uint16_t keep the comparison right
// when the counter wraps from 65535 to 0.
TEST_F(BbMessages, ConsecutiveRequestsCarryConsecutiveSequence) {
    bb_code_set(3, 1);
    uint16_t first = fake::le16(last(), 2);
    bb_class_allocate("OXU");
    EXPECT_EQ(fake::le16(last(), 2), (uint16_t)(first + 1));
    bb_unregister(3);
    EXPECT_EQ(fake::le16(last(), 2), (uint16_t)(first + 2));
}

/* An answer whose sequence number is not the request's is a late one, to an
 * earlier request: it is dropped, never taken for this request's answer. */
TEST_F(BbMessages, AnswersAreMatchedToRequestsBySequence) {
    auto answer = [](uint16_t seq, int32_t rcode) {
        Frame a = fake::header(seq, 0x8000, 1008);
        fake::put32(a, 8, (uint32_t)rcode);
        return a;
    };
    fake::channel().responder = [&](int fd, const Frame &req) {
        uint16_t seq = fake::le16(req, 2);
        // Both strays report 0 while the real answer reports 5, so accepting either stray would
        // show up as a wrong return value.
        fake::channel().push(fd, answer((uint16_t)(seq - 1), 0)); /* late, "success" */
        fake::channel().push(fd, answer((uint16_t)(seq - 2), 0));
        fake::channel().push(fd, answer(seq, 5));
    };
    EXPECT_EQ(bb_code_set(1, 2), 5);
    EXPECT_EQ(bb_class_allocate("OXU"), 5);

    /* only late answers: the request fails */
    fake::channel().responder = [&](int fd, const Frame &req) {
        fake::channel().push(fd, answer((uint16_t)(fake::le16(req, 2) + 7), 0));
    };
    EXPECT_EQ(bb_code_set(1, 2), -1);
    /* a flood of them is read only so far */
    fake::channel().responder = [&](int fd, const Frame &req) {
        // Twenty strays, numbered seq + 100 to seq + 119, come before the matching answer. The
        // result is still -1, so reading has to stop before the 21st frame is reached.
        uint16_t seq = fake::le16(req, 2);
        for (int i = 0; i < 20; i++)
            fake::channel().push(fd, answer((uint16_t)(seq + 100 + i), 0));
        fake::channel().push(fd, answer(seq, 0));
    };
    EXPECT_EQ(bb_code_set(1, 2), -1);
}

TEST_F(BbMessages, BodiesOfEachRequestKind) {
    struct Row {
        const char *what;
        std::function<int()> send;
        int subtype;
        std::vector<std::pair<size_t, uint32_t>> words; /* offset, value */
    };
    // The two records carry different flags, so the checks below can tell the first from the
    // second in the request body.
    BLACKBOX_DESCRIPTOR_RECORD rec[2];
    memset(rec, 0, sizeof rec);
    rec[0].flags = 0x84;
    rec[1].flags = 0x8C;
    const uint32_t filter[3] = {0xA1, 0xB2, 0xC3};
    // The lambdas refer to rec and filter, which therefore have to outlive this table. In the
    // filter row, offsets 28 and 36 hold the first and third words, four bytes apart per entry.
    const Row rows[] = {
        {"unregister", [] { return bb_unregister(12); }, 2, {{16, 12}}},
        {"code",
         [] { return bb_code_set(12, 13); },
         3,
         {{16, 12}, {20, 2}, {24, 0}, {28, 13}, {32, 0}}},
        {"describe class",
         [&] { return bb_descriptor_class(12, 96, rec); },
         4,
         {{16, 12}, {20, 1}, {24, 96}}},
        {"describe code",
         [&] { return bb_descriptor_code(12, 96, rec); },
         4,
         {{16, 12}, {20, 2}, {24, 96}}},
        {"describe field",
         [&] { return bb_descriptor_field(12, 192, rec); },
         4,
         {{16, 12}, {20, 3}, {24, 192}}},
        {"filter",
         [&] { return bb_filter(12, 0, 3, filter); },
         5,
         {{16, 12}, {20, 0}, {24, 3}, {28, 0xA1}, {36, 0xC3}}},
        {"log", [] { return bb_log(12, "abc", 3); }, 6, {{16, 12}, {20, 3}, {24, 0}, {28, 0}}},
        {"log array", [] { return bb_log_array(12, "abc", 3); }, 7, {{16, 12}, {20, 3}}},
        {"log instance",
         [] { return bb_log_instance(12, 4, "abc", 3); },
         9,
         {{16, 12}, {20, 3}, {24, 4}}},
        {"log static", [] { return bb_log_static(12, "abc", 3); }, 11, {{16, 12}, {20, 3}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.send(), 0);
        const Frame &f = last();
        expect_header(f, 1008, 0, r.subtype);
        for (auto &w : r.words)
            EXPECT_EQ(fake::le32(f, w.first), w.second) << "offset " << w.first;
        // Descriptor records start at offset 28, after their byte length at 24. A length of 192
        // means two records of 96 bytes, the second starting at 124.
        if (r.subtype == 4) {
            EXPECT_EQ(f[28], 0x84);
            if (fake::le32(f, 24) == 192) {
                EXPECT_EQ(f[28 + 96], 0x8C);
            }
        }
        // The four log kinds differ in their header words, yet their data starts at offset 32 in
        // each.
        if (r.subtype >= 6) {
            EXPECT_EQ(text(f, 32, 962), "abc");
        }
    }
}

// 962 bytes is the largest blob: its last byte lands at 32 + 961 = 993. For descriptors, 1008 - 28
// leaves 980 bytes, so ten records (960) fit and eleven (1056) do not.
TEST_F(BbMessages, BlobBoundOf962Bytes) {
    std::vector<char> data(963, 'x');
    ASSERT_EQ(bb_log(1, data.data(), 962), 0);
    EXPECT_EQ(fake::le32(last(), 20), 962u);
    EXPECT_EQ(last()[32 + 961], 'x');
    // Taken before the refused calls, to show that a bad length or a null pointer is caught before
    // anything reaches the channel.
    size_t writes = fake::channel().written.size();
    EXPECT_EQ(bb_log(1, data.data(), 963), -1);
    EXPECT_EQ(bb_log(1, nullptr, 3), -1);
    std::vector<BLACKBOX_DESCRIPTOR_RECORD> many(11);
    EXPECT_EQ(bb_descriptor_field(1, 11 * 96, many.data()), -1); /* more than a request holds */
    EXPECT_EQ(fake::channel().written.size(), writes) << "nothing written for refused requests";
    EXPECT_EQ(bb_descriptor_field(1, 10 * 96, many.data()), 0);
}

// With every device held, the request fails and bb_fd stays at -1, so the next request searches
// again and finds 9, the one just released.
TEST_F(BbMessages, AllChannelsBusyFailsAndSearchesAgain) {
    for (int i = 0; i < 16; i++)
        fake::channel().held.insert(i);
    EXPECT_EQ(bb_code_set(1, 1), -1);
    EXPECT_EQ(bb_fd, -1);
    EXPECT_TRUE(fake::channel().written.empty());
    fake::channel().held.erase(9);
    EXPECT_EQ(bb_code_set(1, 1), 0);
    ASSERT_EQ(fake::channel().opened.size(), 1u);
    EXPECT_EQ(fake::channel().opened[0], 9);
    EXPECT_NE(bb_fd, -1);
    EXPECT_EQ(bb_code_set(1, 2), 0);
    EXPECT_EQ(fake::channel().opened.size(), 1u) << "the channel stays open";
}

// These failures, unlike the EPIPE and ENODEV cases of LostChannelIsOpenedAgain, do not mean the
// device is gone, so four failed requests still share a single open.
TEST_F(BbMessages, FailedWriteOrReadGivesMinusOne) {
    fake::channel().faults.push_back({EIO, 0});
    EXPECT_EQ(bb_code_set(1, 1), -1);
    fake::channel().faults.push_back({0, 100}); /* short write */
    EXPECT_EQ(bb_code_set(1, 1), -1);
    fake::channel().responder = nullptr; /* no answer at all */
    EXPECT_EQ(bb_code_set(1, 1), -1);
    EXPECT_EQ(bb_class_allocate("OXU"), -1);
    EXPECT_EQ(fake::channel().opened.size(), 1u)
        << "a failed request leaves a working channel open";
    EXPECT_NE(bb_fd, -1);
}

/* The device behind the channel goes away and comes back: each case ends
 * with records going out again on a channel opened anew, one log line for
 * the loss and one for the new channel, and no request sent twice. */
TEST_F(BbMessages, LostChannelIsOpenedAgain) {
    capture_logs();
    auto &c = fake::channel();
    auto seqs = [&] {
        std::vector<uint16_t> out;
        for (auto &w : c.written)
            out.push_back(fake::le16(w.second, 2));
        return out;
    };
    ASSERT_EQ(bb_code_set(1, 1), 0);
    uint16_t first = fake::le16(last(), 2);
    // Drops the line for the first opening, so that the counts below cover only the loss and the
    // new channel.
    logged().clear();

    /* gone when written to, back at once: the request goes out on the new
     * channel, in its turn */
    c.faults.push_back({EPIPE, 0});
    EXPECT_EQ(bb_code_set(1, 2), 0);
    EXPECT_EQ(c.opened.size(), 2u);
    // The failed write is recorded too, so three frames are expected: the first request, the lost
    // attempt, and its repeat under the same sequence number.
    EXPECT_EQ(seqs(), (std::vector<uint16_t>{first, (uint16_t)(first + 1), (uint16_t)(first + 1)}));
    EXPECT_EQ(fake::le32(last(), 28), 2u);
    EXPECT_EQ(lines_with("Lost QZ uKR channel"), 1u);
    EXPECT_EQ(lines_with("Opened QZ uKR"), 1u);

    /* gone while the answer is awaited: the recorder may have the request,
     * so it is not sent again; the next request opens a new channel */
    logged().clear();
    c.written.clear();
    c.responder = [](int fd, const Frame &) { fake::channel().drop(fd); };
    EXPECT_EQ(bb_code_set(1, 3), -1);
    EXPECT_EQ(bb_fd, -1);
    EXPECT_EQ(c.written.size(), 1u);
    c.responder = answer_all;
    EXPECT_EQ(bb_code_set(1, 4), 0);
    EXPECT_EQ(c.opened.size(), 3u);
    // One frame each for codes 3 and 4; a third would mean the unanswered request had been sent
    // again.
    EXPECT_EQ(c.written.size(), 2u);
    EXPECT_EQ(lines_with("Lost QZ uKR channel"), 1u);
    EXPECT_EQ(lines_with("Opened QZ uKR"), 1u);

    /* withdrawn for a while: requests fail without a line each, and resume
     * once a device is offered again */
    logged().clear();
    std::set<int> offered = c.offered;
    c.offered.clear();
    c.faults.push_back({ENODEV, 0});
    // Code 5 meets ENODEV and logs the loss. Codes 6 to 8 find no device on offer and fail
    // silently, which leaves one line in total.
    for (unsigned code = 5; code < 9; code++)
        EXPECT_EQ(bb_code_set(1, code), -1);
    EXPECT_EQ(bb_fd, -1);
    EXPECT_EQ(logged().size(), 1u);
    EXPECT_EQ(lines_with("Lost QZ uKR channel"), 1u);
    c.offered = offered;
    EXPECT_EQ(bb_code_set(1, 9), 0);
    EXPECT_EQ(fake::le32(last(), 28), 9u);
    EXPECT_EQ(logged().size(), 2u);
    EXPECT_EQ(lines_with("Opened QZ uKR"), 1u);
    EXPECT_EQ(bb_code_set(1, 10), 0);
    // Four opens in all: the first, then one after each of the three losses.
    EXPECT_EQ(c.opened.size(), 4u) << "the new channel stays open";
}

TEST_F(BbMessages, OversizedAndShortAnswers) {
    /* the driver may hand back more than the 1008 bytes of an answer */
    answers().length = 4096;
    answers().rcode = 0;
    answers().handle = 3;
    int handle = -1;
    EXPECT_EQ(bb_register("OXU", 1, 0, 962, &handle), 0);
    EXPECT_EQ(handle, 3);
    EXPECT_EQ(bb_class_allocate("OXU"), 0);
    /* an answer too short for its rcode is no success */
    answers().length = 10;
    EXPECT_EQ(bb_code_set(1, 1), -1);
    /* a registration answer without its handle word is no registration */
    answers().length = 14;
    // Set back to -1 because the registration above stored 3; otherwise an untouched variable
    // could not be told from a stored handle.
    handle = -1;
    EXPECT_EQ(bb_register("OXU", 1, 0, 962, &handle), -1);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(bb_code_set(1, 1), 0) << "other answers need only the rcode";
    answers().length = 10;
    EXPECT_EQ(bb_class_allocate("OXU"), -1);
}

} // namespace
