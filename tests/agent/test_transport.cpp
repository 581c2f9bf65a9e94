/*
 * Drives the transport's open, send, receive and close functions, and the frame builders and
 * length checks below them, against a fake channel instead of real device files. A test says which
 * devices exist and how the processor answers, calls the transport, then checks the return value,
 * errno, the library's empty packet flag and the frames the channel recorded. The channel is one
 * object shared by the whole program, so the fixture resets it before and after each test. Opening
 * already writes a HELLO frame; open_default clears the record afterwards, so that the frames a
 * test counts are those of its own calls.
 */
#include <gtest/gtest.h>

#include "fake_channel.h"
#include "snmpQZUKRDomain.h"

namespace {

using fake::Frame;

/* A processor that answers HELLO and GOODBYE at once. */
void answer_hellos(int fd, const Frame &f) {
    // The size test comes first because le16 reads bytes 4 and 5 of the frame. HELLO and GOODBYE
    // share command 0x93, and the answer is the same command with the top bit set.
    if (f.size() >= 12 && fake::le16(f, 4) == 0x93) {
        Frame a = fake::header(0, 0x8093, 12);
        fake::channel().push(fd, a);
    }
}

// Builds an AgentX PDU whose payload length word, at bytes 16 to 19, is given apart from the real
// length, so that a test can make the two disagree. Flag 0x10 marks network byte order: 8 is then
// written as 0 0 0 8, otherwise as 8 0 0 0.
Frame agentx_pdu(uint8_t type, size_t len, uint32_t payload_word, bool network_order = false) {
    Frame p(len, 0);
    p[0] = 1;
    p[1] = type;
    p[2] = network_order ? 0x10 : 0;
    // The pattern makes a shifted or partial copy show up in a comparison. It starts at 4 to keep
    // the version, type and flag bytes.
    for (size_t i = 4; i < len; i++)
        p[i] = (uint8_t)(i * 7);
    // A shorter PDU ends before or inside the length word, so writing the word would run past the
    // vector.
    if (len >= 20) {
        for (int b = 0; b < 4; b++)
            p[16 + b] = (uint8_t)(payload_word >> (network_order ? 24 - 8 * b : 8 * b));
    }
    return p;
}
// The honest form: 40 bytes announce a payload of 20. Below 20 bytes the subtraction wraps round,
// but the word is then not written.
Frame agentx_pdu(uint8_t type, size_t len) {
    return agentx_pdu(type, len, (uint32_t)(len - 20));
}

/* A data frame from the processor: header, error word, length word, PDU. */
Frame data_frame(uint16_t seq, uint16_t cmd, uint32_t err, uint32_t len_word, const Frame &body) {
    // The size in the header follows the real body, while len_word is stored as given, so a frame
    // can claim more or less than it carries.
    Frame f = fake::header(seq, cmd, 16 + body.size());
    fake::put32(f, 8, err);
    fake::put32(f, 12, len_word);
    std::copy(body.begin(), body.end(), f.begin() + 16);
    return f;
}

// Owns the transport in t, which stays null until a test opens one. Sending and receiving tests
// call open_default first.
class Transport : public ::testing::Test {
  protected:
    netsnmp_transport *t = nullptr;

    void SetUp() override {
        fake::channel().reset();
        fake::channel().responder = answer_hellos;
    }
    // Closing comes before the reset because it still writes a GOODBYE to the channel. A test may
    // have closed the transport already; a second close only returns -1.
    void TearDown() override {
        if (t) {
            netsnmp_ukr_close(t);
            netsnmp_transport_free(t);
        }
        fake::channel().reset();
    }

    // Both ends are included: offer(0, 23) makes 24 devices.
    void offer(int from, int to) {
        for (int i = from; i <= to; i++)
            fake::channel().offered.insert(i);
    }

    /* Opens a transport on device 23 and forgets the HELLO frame. */
    void open_default() {
        offer(0, 23);
        t = netsnmp_ukr_transport(nullptr, 0, nullptr);
        ASSERT_NE(t, nullptr);
        fake::channel().written.clear();
    }

    // Drops the device number that the channel keeps with each written frame, and keeps the order
    // of writing.
    std::vector<Frame> frames() const {
        std::vector<Frame> out;
        for (auto &w : fake::channel().written)
            out.push_back(w.second);
        return out;
    }

    netsnmp_ukr_data *data() const { return (netsnmp_ukr_data *)t->data; }

    /* A whole AgentX PDU of len bytes (len >= 20): its header's payload
     * length (little-endian, flags 0) says len - 20. */
    static Frame pdu(uint8_t type, size_t len) { return agentx_pdu(type, len); }

    // Clears the empty packet flag first, so that what empty_flag reports afterwards was set by
    // this one receive.
    int recv_into(std::vector<uint8_t> &buf) {
        t->flags &= ~NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
        return netsnmp_ukr_recv(t, buf.data(), (int)buf.size(), nullptr, nullptr);
    }
    bool empty_flag() const { return t->flags & NETSNMP_TRANSPORT_FLAG_EMPTY_PKT; }
};

// Whole frames are compared, which pins the offsets and the little-endian order: size at byte 0,
// sequence at 2, command at 4, operation at 8. The struct is used twice without clearing, so
// GOODBYE must overwrite the 2 that HELLO left at byte 10.
TEST(Frames, HelloAndGoodbye) {
    pkt_0093 p;
    qzukr_build_hello(&p, QZUKR_OP_HELLO);
    const uint8_t hello[12] = {12, 0, 0, 0, 0x93, 0, 0, 0, 1, 0, 2, 0};
    EXPECT_EQ(memcmp(&p, hello, 12), 0);
    qzukr_build_hello(&p, QZUKR_OP_GOODBYE);
    const uint8_t bye[12] = {12, 0, 0, 0, 0x93, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(memcmp(&p, bye, 12), 0);
}

// The result is the frame size, 16 bytes of header plus 5 of body. The struct starts
// uninitialised, so the zero after the body has to come from the builder.
TEST(Frames, DataFrameLayout) {
    pkt_0094 p;
    const uint8_t body[5] = {1, 13, 0x10, 0, 0xAB};
    EXPECT_EQ(qzukr_build_data(&p, body, 5, 0x1234), 21);
    const uint8_t head[16] = {21, 0, 0x34, 0x12, 0x94, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(memcmp(&p, head, 16), 0);
    EXPECT_EQ(memcmp(p.agentx_req, body, 5), 0);
    EXPECT_EQ(p.agentx_req[5], 0);
}

// Type 18 is the AgentX Response. It goes out as 0x8094, an answer, and the other 255 types as the
// request 0x94.
TEST(Frames, ResponseCommandOnlyForType18) {
    pkt_0094 p;
    for (int type = 0; type < 256; type++) {
        uint8_t body[20] = {1, (uint8_t)type};
        qzukr_build_data(&p, body, sizeof body, 1);
        EXPECT_EQ(p.hdr.cmd, type == 18 ? 0x8094 : 0x94) << type;
    }
    uint8_t one[1] = {18}; // too short to have a type field
    qzukr_build_data(&p, one, 1, 1);
    EXPECT_EQ(p.hdr.cmd, 0x94);
}

// The length word that a frame of frame_len bytes claims, and the PDU length accepted for it; -1
// means refused.
struct LenCase {
    int frame_len;
    uint32_t len_word;
    int expected;
};

class DataLen : public ::testing::TestWithParam<LenCase> {};

// Only the length word is set in the struct; how many bytes arrived is known from frame_len alone.
TEST_P(DataLen, BoundByWhatArrived) {
    pkt_8094 p;
    memset(&p, 0, sizeof p);
    p.agentx_resp_len = GetParam().len_word;
    EXPECT_EQ(qzukr_data_pdu_len(&p, GetParam().frame_len), GetParam().expected);
}

// A frame of 36 bytes has room for 36 - 16 = 20, so 20 and 19 pass and 21 does not. Below 16 bytes
// the header itself is cut. A larger frame does not raise the limit of 1472, and 0xFFFFFFFF must
// not slip through as a negative number.
INSTANTIATE_TEST_SUITE_P(Table, DataLen,
                         ::testing::Values(LenCase{36, 20, 20}, LenCase{36, 21, -1},
                                           LenCase{36, 19, 19}, LenCase{16, 0, 0},
                                           LenCase{15, 0, -1}, LenCase{8, 0, -1},
                                           LenCase{1488, 1472, 1472}, LenCase{1488, 1473, -1},
                                           LenCase{4096, 1472, 1472}, LenCase{4096, 2000, -1},
                                           LenCase{100, 0xFFFFFFFF, -1}));

// 21 bytes leave 5 for the text and 20 leave only 4. A full 1472 is cut to 1471, since the
// terminating zero needs the last byte of the field.
TEST(TextLen, BoundToFrameAndNul) {
    pkt_0095 p;
    memset(&p, 0, sizeof p);
    p.size = 5;
    EXPECT_EQ(qzukr_text_len(&p, 21), 5);
    EXPECT_EQ(qzukr_text_len(&p, 20), -1);
    p.size = 1472;
    EXPECT_EQ(qzukr_text_len(&p, 1488), 1471);
    p.size = 0xFFFF;
    EXPECT_EQ(qzukr_text_len(&p, 4096), -1);
}

/* Device search: (offered range, held set) -> device opened or -1. */
struct SearchCase {
    int lo, hi;
    std::set<int> held;
    int expected;
};

// Transport is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DeviceSearch : public Transport, public ::testing::WithParamInterface<SearchCase> {};

// The devices in the held set cannot be opened. When none is found, no HELLO may have been written
// either; otherwise the first frame must have gone to the device the transport reports.
TEST_P(DeviceSearch, HighestFreeBelowTheFirstPresent) {
    offer(GetParam().lo, GetParam().hi);
    fake::channel().held = GetParam().held;
    t = netsnmp_ukr_transport(nullptr, 0, nullptr);
    if (GetParam().expected < 0) {
        EXPECT_EQ(t, nullptr);
        EXPECT_TRUE(fake::channel().written.empty());
        return;
    }
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(data()->idx, GetParam().expected);
    ASSERT_FALSE(fake::channel().written.empty());
    EXPECT_EQ(fake::channel().written[0].first, GetParam().expected);
}

// With 0 to 7 offered and 7 held the search steps down to 6. Devices 0 to 6 or 8 to 14 alone give
// nothing although they are free: a search begins at 23, 15 or 7, and needs one of these to be
// present.
INSTANTIATE_TEST_SUITE_P(Table, DeviceSearch,
                         ::testing::Values(SearchCase{0, 23, {}, 23}, SearchCase{0, 7, {7}, 6},
                                           SearchCase{0, 15, {15, 14}, 13},
                                           SearchCase{0, 6, {}, -1}, SearchCase{8, 14, {}, -1},
                                           SearchCase{0, 23, {23, 22, 21}, 20},
                                           SearchCase{7, 7, {7}, -1}, SearchCase{7, 7, {}, 7}));

// The address, its length and the tag are ignored by the open call. The size limit of 1472 is the
// frame limit of 1488 less the 16 header bytes.
TEST_F(Transport, OpenedTransportRecord) {
    offer(0, 23);
    t = netsnmp_ukr_transport("ignored", 7, "ignored");
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->sock, 0);
    EXPECT_EQ(t->flags, (unsigned)NETSNMP_TRANSPORT_FLAG_STREAM);
    EXPECT_EQ(t->msgMaxSize, 1472u);
    EXPECT_EQ(t->domain_length, 9);
    const oid expected[] = {1, 3, 6, 1, 2, 1, 100, 1, 101};
    EXPECT_EQ(memcmp(t->domain, expected, sizeof expected), 0);
    EXPECT_EQ(t->data_length, 8);
    EXPECT_EQ(data()->from_ukr_seq, 0);
    EXPECT_EQ(data()->to_ukr_seq, 0);
    EXPECT_EQ(t->local, nullptr);
    EXPECT_EQ(t->remote, nullptr);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(frames()[0], Frame({12, 0, 0, 0, 0x93, 0, 0, 0, 1, 0, 2, 0}));

    // The caller owns the returned text and frees it. It ends in the number of the opened device,
    // 23.
    char *addr = netsnmp_ukr_fmtaddr(t, nullptr, 0);
    EXPECT_STREQ(addr, "QZUKR:/vmfs/devices/char/vmkdriver/qzukr-d0ccb23");
    free(addr);
}

// Error word 7 in the HELLO answer fails the open, but the processor is still told GOODBYE and the
// device is released, so the held set ends empty.
TEST_F(Transport, HelloErrorClosesWithGoodbye) {
    offer(0, 23);
    fake::channel().responder = [](int fd, const Frame &f) {
        Frame a = fake::header(0, 0x8093, 12);
        if (fake::le16(f, 8) == QZUKR_OP_HELLO)
            fake::put32(a, 8, 7);
        fake::channel().push(fd, a);
    };
    t = netsnmp_ukr_transport(nullptr, 0, nullptr);
    EXPECT_EQ(t, nullptr);
    auto w = frames();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(fake::le16(w[1], 8), QZUKR_OP_GOODBYE);
    EXPECT_TRUE(fake::channel().held.empty());
}

// The answer has sequence 5 where HELLO used 0. An error in it fails the open all the same; it is
// not skipped as an old answer without an error would be.
TEST_F(Transport, StaleHelloAnswerWithErrorFails) {
    offer(0, 23);
    fake::channel().responder = [](int fd, const Frame &f) {
        Frame a = fake::header(fake::le16(f, 8) == QZUKR_OP_HELLO ? 5 : 0, 0x8093, 12);
        if (fake::le16(f, 8) == QZUKR_OP_HELLO)
            fake::put32(a, 8, 3);
        fake::channel().push(fd, a);
    };
    EXPECT_EQ(netsnmp_ukr_transport(nullptr, 0, nullptr), nullptr);
}

// Ten bytes end in the middle of the error word at bytes 8 to 11, so the answer cannot count as
// success.
TEST_F(Transport, ShortHelloAnswerFails) {
    offer(0, 23);
    fake::channel().responder = [](int fd, const Frame &) {
        fake::channel().push(fd, fake::header(0, 0x8093, 10));
    };
    EXPECT_EQ(netsnmp_ukr_transport(nullptr, 0, nullptr), nullptr);
}

// Both answers are queued before the first read. The one with sequence 5 is passed over and the
// one with sequence 0 completes the open.
TEST_F(Transport, StaleAnswerSkippedThenAnswered) {
    offer(0, 23);
    fake::channel().responder = [](int fd, const Frame &) {
        fake::channel().push(fd, fake::header(5, 0x8093, 12));
        fake::channel().push(fd, fake::header(0, 0x8093, 12));
    };
    t = netsnmp_ukr_transport(nullptr, 0, nullptr);
    EXPECT_NE(t, nullptr);
}

// 1472 bytes make a frame of 1488, the largest allowed. The refused calls write nothing and use up
// no sequence number, so the ping after them gets 2.
TEST_F(Transport, SendLimitsAndSequence) {
    open_default();
    Frame big = pdu(5, 1472);
    EXPECT_EQ(netsnmp_ukr_send(t, big.data(), 1472, nullptr, nullptr), 1488);
    errno = 0;
    Frame bigger = pdu(5, 1473);
    EXPECT_EQ(netsnmp_ukr_send(t, bigger.data(), 1473, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_EQ(netsnmp_ukr_send(t, nullptr, 10, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
    Frame ping = pdu(13, 20);
    EXPECT_EQ(netsnmp_ukr_send(t, ping.data(), 20, nullptr, nullptr), 36);

    auto w = frames();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].size(), 1488u);
    EXPECT_EQ(fake::le16(w[0], 0), 1488);
    EXPECT_EQ(fake::le16(w[0], 2), 1);
    EXPECT_EQ(fake::le32(w[0], 12), 1472u);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), w[0].begin() + 16));
    EXPECT_EQ(fake::le16(w[1], 2), 2);
    EXPECT_EQ(fake::le16(w[1], 4), 0x94);
}

// The 16-bit sequence goes from 0xFFFE to 0xFFFF, 0 and 1. Sending also clears the last received
// sequence, here 77.
TEST_F(Transport, SequenceWrapsAndClearsReceivedSeq) {
    open_default();
    data()->from_ukr_seq = 0xFFFE;
    data()->to_ukr_seq = 77;
    Frame p = pdu(18, 24);
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(netsnmp_ukr_send(t, p.data(), 24, nullptr, nullptr), 40);
    auto w = frames();
    EXPECT_EQ(fake::le16(w[0], 2), 0xFFFF);
    EXPECT_EQ(fake::le16(w[1], 2), 0);
    EXPECT_EQ(fake::le16(w[2], 2), 1);
    EXPECT_EQ(fake::le16(w[0], 4), 0x8094);
    EXPECT_EQ(data()->to_ukr_seq, 0);
}

// Each entry in faults is used up by one write: an errno to fail with, or a count of bytes to
// accept.
TEST_F(Transport, SendWriteFaults) {
    open_default();
    Frame p = pdu(12, 30);
    auto &c = fake::channel();

    c.faults = {{EBUSY, 0}, {EBUSY, 0}, {EBUSY, 0}};
    EXPECT_EQ(netsnmp_ukr_send(t, p.data(), 30, nullptr, nullptr), 46);
    EXPECT_EQ(frames().size(), 4u); // three busy tries and the one that went through

    // Only 20 of the 46 bytes are taken. A partial frame is not continued; the send fails with
    // ECOMM.
    c.faults = {{0, 20}};
    errno = 0;
    EXPECT_EQ(netsnmp_ukr_send(t, p.data(), 30, nullptr, nullptr), -1);
    EXPECT_EQ(errno, ECOMM);

    c.faults = {{EIO, 0}};
    EXPECT_EQ(netsnmp_ukr_send(t, p.data(), 30, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EIO);

    // The real descriptor is put back afterwards, so that TearDown can close it.
    int sock = t->sock;
    t->sock = -1;
    EXPECT_EQ(netsnmp_ukr_send(t, p.data(), 30, nullptr, nullptr), -1);
    t->sock = sock;
    EXPECT_EQ(netsnmp_ukr_send(nullptr, p.data(), 30, nullptr, nullptr), -1);
}

// PDUs arrive as requests and as answers, and both are passed on without the frame header. The
// filler 0xEE shows that nothing is written past the PDU, and the frame's sequence 9 is
// remembered.
TEST_F(Transport, ReceiveData) {
    open_default();
    std::vector<uint8_t> buf(2048, 0xEE);
    Frame body = pdu(5, 40);
    for (uint16_t cmd : {0x94, 0x8094}) {
        fake::channel().push(t->sock, data_frame(9, cmd, 0, 40, body));
        EXPECT_EQ(recv_into(buf), 40);
        EXPECT_FALSE(empty_flag());
        EXPECT_TRUE(std::equal(body.begin(), body.end(), buf.begin()));
        EXPECT_EQ(buf[40], 0xEE); // nothing beyond the PDU
        EXPECT_EQ(data()->to_ukr_seq, 9);
    }
}

// A nonzero error word is handed to the caller as errno, with -1 as the result.
TEST_F(Transport, ReceiveErrorWord) {
    open_default();
    std::vector<uint8_t> buf(2048);
    fake::channel().push(t->sock, data_frame(3, 0x94, 0x2A, 0, {}));
    EXPECT_EQ(recv_into(buf), -1);
    EXPECT_EQ(errno, 0x2A);
}

/* Frames that carry nothing for the library: (frame, expected result, empty flag). */
struct IgnoredCase {
    const char *what;
    Frame frame;
    int result;
    bool empty;
};

class ReceiveDispatch : public Transport, public ::testing::WithParamInterface<IgnoredCase> {};

// Result 0 needs the empty packet flag beside it, because without the flag the library takes 0 for
// a closed connection. The filler in buf shows that a dropped frame left no bytes behind.
TEST_P(ReceiveDispatch, Result) {
    open_default();
    std::vector<uint8_t> buf(2048, 0xEE);
    fake::channel().push(t->sock, GetParam().frame);
    EXPECT_EQ(recv_into(buf), GetParam().result);
    EXPECT_EQ(empty_flag(), GetParam().empty);
    if (GetParam().result <= 0) {
        EXPECT_EQ(buf[0], 0xEE) << "nothing copied";
    }
    EXPECT_TRUE(frames().empty()) << "no answer sent";
}

// A frame of honest size whose length word says something else than its body.
Frame lying(uint32_t len_word, size_t body) {
    return data_frame(1, 0x94, 0, len_word, Frame(body, 0x33));
}

// Damaged frames and late answers give 0 with the flag, so the session goes on; unexpected
// commands give -1. The PDU of 40 bytes with payload 8 accounts for only 20 + 8 = 28 bytes, and a
// payload word of 0xFFFFFFF0 plus 20 would wrap in 32 bits to 4.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveDispatch,
    ::testing::Values(
        IgnoredCase{"hello answer", fake::header(0, 0x8093, 12), 0, true},
        IgnoredCase{"text ack", fake::header(2, 0x8095, 16), 0, true},
        IgnoredCase{"unknown command", fake::header(1, 0x1234, 16), -1, false},
        IgnoredCase{"status answer", fake::header(1, 0x8002, 100), -1, false},
        IgnoredCase{"three bytes", Frame{3, 0, 1}, 0, true},
        IgnoredCase{"PDU shorter than its AgentX header",
                    data_frame(1, 0x8094, 0, 10, Frame{1, 18, 0x10, 0, 0, 0, 0, 7, 0, 0}), 0, true},
        IgnoredCase{"AgentX payload beyond the PDU",
                    data_frame(1, 0x94, 0, 20, agentx_pdu(13, 20, 0xFFFFFFF0)), 0, true},
        IgnoredCase{"AgentX payload short of the PDU",
                    data_frame(1, 0x94, 0, 40, agentx_pdu(13, 40, 8)), 0, true},
        IgnoredCase{"network order payload beyond the PDU",
                    data_frame(1, 0x94, 0, 20, agentx_pdu(13, 20, 0xFFFFFFF0, true)), 0, true},
        IgnoredCase{"length word beyond frame", lying(1000, 24), 0, true},
        IgnoredCase{"length word beyond buffer", lying(1473, 1472), 0, true},
        IgnoredCase{"length word huge", lying(0xFFFFFFFF, 100), 0, true},
        IgnoredCase{"data header cut", Frame{10, 0, 1, 0, 0x94, 0, 0, 0, 0, 0}, 0, true},
        IgnoredCase{"empty PDU", lying(0, 0), 0, true}),
    [](const ::testing::TestParamInfo<IgnoredCase> &i) {
        // Test names may hold only letters, digits and underscores, so "three bytes" becomes
        // three_bytes.
        std::string s = i.param.what;
        for (auto &ch : s)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return s;
    });

// Flag 0x10 makes the payload word big-endian. Read in the other order, 8 would be 0x08000000 and
// the PDU would be dropped.
TEST_F(Transport, ReceiveNetworkOrderPdu) {
    open_default();
    Frame body = agentx_pdu(18, 28, 8, true);
    fake::channel().push(t->sock, data_frame(2, 0x8094, 0, 28, body));
    std::vector<uint8_t> buf(2048, 0xEE);
    EXPECT_EQ(recv_into(buf), 28);
    EXPECT_TRUE(std::equal(body.begin(), body.end(), buf.begin()));
}

/* Frames too short for their words, read from a buffer the driver left full
 * of other bytes: only the bytes that arrived decide. */
struct ShortCase {
    const char *what;
    Frame frame;
    int result;
};

class ShortFrame : public Transport, public ::testing::WithParamInterface<ShortCase> {};

// The channel leaves 0xA5 in the bytes that did not arrive. Taken for an error word they would
// turn up in errno, so errno has to stay 0.
TEST_P(ShortFrame, JudgedByWhatArrived) {
    open_default();
    fake::channel().stale_fill = 0xA5;
    std::vector<uint8_t> buf(2048, 0xEE);
    fake::channel().push(t->sock, GetParam().frame);
    errno = 0;
    EXPECT_EQ(recv_into(buf), GetParam().result);
    EXPECT_EQ(empty_flag(), GetParam().result == 0);
    EXPECT_EQ(errno, 0) << "no error word arrived";
    EXPECT_EQ(buf[0], 0xEE) << "nothing copied";
    EXPECT_TRUE(frames().empty()) << "no answer sent";
}

// The error word lies at bytes 8 to 11 and the length word at 12 to 15. A data frame of 8 bytes
// lacks both and one of 12 lacks the length.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortFrame,
    ::testing::Values(ShortCase{"one_byte", Frame{1}, 0},
                      ShortCase{"header_cut", Frame{6, 0, 1, 0, 0x94, 0}, 0},
                      ShortCase{"data_header_only", fake::header(1, 0x94, 8), 0},
                      ShortCase{"data_without_length", fake::header(1, 0x94, 12), 0},
                      ShortCase{"text_header_cut", fake::header(1, 0x95, 10), 0},
                      ShortCase{"late_hello_answer", fake::header(1, 0x8093, 8), 0},
                      ShortCase{"unknown_command", fake::header(1, 0x1234, 8), -1}),
    [](const ::testing::TestParamInfo<ShortCase> &i) { return std::string(i.param.what); });

// The frame is cut to 1488 bytes, which still hold the whole PDU of 1472. None of the 0x55 bytes
// behind it may reach the buffer.
TEST_F(Transport, ReceiveOversizedFrameIsCut) {
    open_default();
    Frame body = pdu(5, 1472);
    Frame f = data_frame(4, 0x94, 0, 1472, body);
    f.resize(4000, 0x55); // the driver hands over more than a frame can hold
    fake::channel().push(t->sock, f);
    std::vector<uint8_t> buf(4096, 0xEE);
    EXPECT_EQ(recv_into(buf), 1472);
    EXPECT_EQ(buf[1472], 0xEE);
}

// The copy stops at the size of the caller's buffer, and the result is the 60 bytes copied, not
// the 100 received.
TEST_F(Transport, ReceiveIntoSmallLibraryBuffer) {
    open_default();
    Frame body = pdu(5, 100);
    fake::channel().push(t->sock, data_frame(4, 0x94, 0, 100, body));
    std::vector<uint8_t> buf(60, 0xEE);
    EXPECT_EQ(recv_into(buf), 60);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), body.begin()));
}

TEST_F(Transport, ReceiveNothingOrDropped) {
    open_default();
    std::vector<uint8_t> buf(100);
    EXPECT_EQ(recv_into(buf), 0); // no frame: EAGAIN
    EXPECT_TRUE(empty_flag());
    fake::channel().drop(t->sock);
    EXPECT_EQ(recv_into(buf), 0);
    EXPECT_FALSE(empty_flag()); // the library takes it as a closed connection
    int sock = t->sock;
    t->sock = -1;
    EXPECT_EQ(recv_into(buf), -1);
    t->sock = sock;
}

// The size is given apart from the text so that it can lie. It shares bytes 8 to 11 with the code,
// where a data frame has its error word.
Frame text_frame(uint16_t seq, uint16_t size, const std::string &text) {
    Frame f = fake::header(seq, 0x95, 16 + text.size());
    fake::put16(f, 8, size);
    fake::put16(f, 10, 3);
    fake::put32(f, 12, 0x11);
    std::copy(text.begin(), text.end(), f.begin() + 16);
    return f;
}

// The acknowledgement is 16 bytes long, carries the text's sequence plus one, 8, and command
// 0x8095.
TEST_F(Transport, TextMessageAcknowledged) {
    open_default();
    std::vector<uint8_t> buf(100, 0xEE);
    // size 5 and code 3 fill the error word's place: the error rule does not apply to texts
    fake::channel().push(t->sock, text_frame(7, 5, "hello"));
    EXPECT_EQ(recv_into(buf), 0);
    EXPECT_TRUE(empty_flag());
    auto w = frames();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], Frame({16, 0, 8, 0, 0x95, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The sequence 0xFFFF plus one wraps to 0. Two busy writes and the one that succeeds make three
// recorded frames.
TEST_F(Transport, TextAckSeqWrapsAndRetriesBusy) {
    open_default();
    std::vector<uint8_t> buf(100);
    fake::channel().faults = {{EBUSY, 0}, {EBUSY, 0}};
    fake::channel().push(t->sock, text_frame(0xFFFF, 2, "ok"));
    EXPECT_EQ(recv_into(buf), 0);
    auto w = frames();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(fake::le16(w[2], 2), 0);
}

// A claimed size of 500 with 5 bytes of text is dropped without an acknowledgement.
TEST_F(Transport, BadTextIgnored) {
    open_default();
    std::vector<uint8_t> buf(100);
    fake::channel().push(t->sock, text_frame(7, 500, "short")); // size beyond the frame
    EXPECT_EQ(recv_into(buf), 0);
    EXPECT_TRUE(empty_flag());
    EXPECT_TRUE(frames().empty());
}

// The text loses its last byte to the terminating zero but is still acknowledged.
TEST_F(Transport, LongTextCutForItsNul) {
    open_default();
    std::vector<uint8_t> buf(100);
    fake::channel().push(t->sock, text_frame(1, 1472, std::string(1472, 'x')));
    EXPECT_EQ(recv_into(buf), 0);
    ASSERT_EQ(frames().size(), 1u);
    EXPECT_EQ(fake::le16(frames()[0], 2), 2);
}

// The first close sets the descriptor to -1, which is how the second one knows to send nothing and
// return -1.
TEST_F(Transport, CloseSaysGoodbyeOnce) {
    open_default();
    EXPECT_EQ(netsnmp_ukr_close(t), 0);
    EXPECT_EQ(t->sock, -1);
    auto w = frames();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], Frame({12, 0, 0, 0, 0x93, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(netsnmp_ukr_close(t), -1);
    EXPECT_EQ(frames().size(), 1u);
    EXPECT_TRUE(fake::channel().held.empty());
}

// With the record zeroed there is no device number to print, so only the scheme name comes back,
// again for the caller to free.
TEST_F(Transport, FmtaddrWithoutPrivateRecord) {
    netsnmp_transport bare;
    memset(&bare, 0, sizeof bare);
    char *s = netsnmp_ukr_fmtaddr(&bare, nullptr, 0);
    EXPECT_STREQ(s, "QZUKR");
    free(s);
    EXPECT_EQ(netsnmp_ukr_accept(&bare), 0);
}

// The prefix of the address picks this transport even though the default domain passed in is udp.
TEST_F(Transport, RegistryCreatesFromAgentxAddress) {
    offer(0, 23);
    netsnmp_ukr_ctor();
    netsnmp_ukr_ctor(); // a second registration changes nothing
    const oid dom[] = {1, 3, 6, 1, 2, 1, 100, 1, 101};
    EXPECT_EQ(netsnmp_tdomain_support(dom, 9, nullptr, nullptr), 1);
    t = netsnmp_tdomain_transport("qzukr:", 0, "udp");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(data()->idx, 23);
    EXPECT_EQ(t->f_send, netsnmp_ukr_send);
    EXPECT_EQ(t->f_recv, netsnmp_ukr_recv);
}

} // namespace
