/*
 * Runs is_ukr4 and openMP against the fake channel, which records what is opened, held and
 * written. answer_with offers the devices and installs a responder that queues one answer frame on
 * the descriptor it is handed; a test then narrows the offer, holds devices or adds a fault before
 * it probes. The fixture resets the shared channel before and after each test.
 */
#include <gtest/gtest.h>

#include "fake_channel.h"
#include "mp_probe.h"

namespace {

/* The probe against the fake channel. */
class Probe : public ::testing::Test {
  protected:
    void SetUp() override { fake::channel().reset(); }
    void TearDown() override { fake::channel().reset(); }

    /* Offers devices 0..15 and answers a status request with the given bytes. */
    void answer_with(uint32_t hw, uint8_t app, uint16_t hdr_cmd = 0x8002) {
        for (int i = 0; i <= 15; i++)
            fake::channel().offered.insert(i);
        fake::channel().responder = [=](int fd, const fake::Frame &) {
            // The default command 0x8002 is the request's 2 with the top bit set.
            fake::Frame a = fake::header(0xDEAD, hdr_cmd, 100);
            fake::put32(a, 30, hw);
            a[71] = app;
            fake::channel().push(fd, a);
        };
    }
};

struct ProbeCase {
    uint32_t hw;
    uint8_t app;
    int expected;
};

class ProbeAnswer : public Probe, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeAnswer, DecidesByRevisionAndApplication) {
    answer_with(GetParam().hw, GetParam().app);
    EXPECT_EQ(is_ukr4(), GetParam().expected);

    auto &c = fake::channel();
    ASSERT_EQ(c.written.size(), 1u);
    const fake::Frame &req = c.written[0].second;
    ASSERT_EQ(req.size(), 8u);
    // The first word is the request's own length, 8 bytes.
    EXPECT_EQ(fake::le16(req, 0), 8);
    EXPECT_EQ(fake::le16(req, 2), 0xDEAD);
    EXPECT_EQ(fake::le16(req, 4), 2);
    EXPECT_EQ(fake::le16(req, 6), 0);
    EXPECT_TRUE(c.held.empty()) << "the probe releases its device";
}

// Both values decide: 3 with 4 fails on the revision, 5 with 3 on the application. 0xFFFFFFFF must
// count as a high revision, not as -1.
INSTANTIATE_TEST_SUITE_P(Table, ProbeAnswer,
                         ::testing::Values(ProbeCase{3, 4, 0}, ProbeCase{4, 4, 1},
                                           ProbeCase{5, 3, 0}, ProbeCase{0xFFFFFFFF, 4, 1},
                                           ProbeCase{0, 0, 0}));

TEST_F(Probe, NoDeviceGivesZero) {
    EXPECT_EQ(openMP(), -1);
    EXPECT_EQ(is_ukr4(), 0);
    EXPECT_TRUE(fake::channel().written.empty());
}

TEST_F(Probe, OpensLowestFreeDevice) {
    answer_with(4, 4);
    fake::channel().held = {0, 1};
    EXPECT_EQ(is_ukr4(), 1);
    ASSERT_EQ(fake::channel().opened.size(), 1u);
    EXPECT_EQ(fake::channel().opened[0], 2);
    EXPECT_EQ(fake::channel().written[0].first, 2);
}

TEST_F(Probe, OnlyIndexesUpToFifteen) {
    answer_with(4, 4);
    // Replaces the offer made by answer_with, so no index up to 15 is left.
    fake::channel().offered = {16, 23};
    EXPECT_EQ(openMP(), -1);
}

TEST_F(Probe, WriteFailureGivesZero) {
    answer_with(4, 4);
    fake::channel().faults.push_back({EIO, 0});
    EXPECT_EQ(is_ukr4(), 0);
    // The device must be released on the failure path too.
    EXPECT_TRUE(fake::channel().held.empty());
}

TEST_F(Probe, MissingAnswerGivesZero) {
    answer_with(4, 4);
    fake::channel().responder = nullptr; // the read finds no frame
    EXPECT_EQ(is_ukr4(), 0);
}

} // namespace
