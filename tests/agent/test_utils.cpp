#include <gtest/gtest.h>

#include <string>

#include "fake_channel.h"
#include "utils.h"

namespace {

struct CleanCase {
    std::string in;
    std::string out;
};

class CleanStr : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanStr, Trims)
{
    std::string buf = GetParam().in;
    std::vector<char> s(buf.begin(), buf.end());
    s.push_back('\0');
    cleanStr(s.data());
    EXPECT_EQ(std::string(s.data()), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CleanStr,
    ::testing::Values(CleanCase{"abc \r\n", "abc"}, CleanCase{"a~", "a"}, CleanCase{"   ", " "},
                      CleanCase{"x", "x"}, CleanCase{"", ""}, CleanCase{" \t", " "},
                      CleanCase{"ab}\x7f\x80\xff", "ab}"}, CleanCase{"a!", "a!"},
                      CleanCase{"\n\n", "\n"}, CleanCase{"a b c  ", "a b c"}));

/* "%F %T:<usec>" with the microseconds as a plain decimal. */
static bool is_stamp(const std::string &s)
{
    int y, mo, d, h, mi, sec, n = 0;
    unsigned usec;
    if (sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d:%u%n", &y, &mo, &d, &h, &mi, &sec, &usec, &n) != 7)
        return false;
    std::string tail = s.substr(20);
    bool plain = !tail.empty() && (tail == "0" || tail[0] != '0');
    return n == (int)s.size() && s[4] == '-' && s[10] == ' ' && s[19] == ':' && usec < 1000000 &&
           plain;
}

TEST(GetTime, FormatAndSharedBuffer)
{
    char *first = _getTime();
    std::string copy = first;
    EXPECT_TRUE(is_stamp(copy)) << copy;
    char *second = _getTime();
    EXPECT_EQ(first, second); // one static buffer, overwritten by every call
    EXPECT_TRUE(is_stamp(second)) << second;
}

TEST(SystemCmd, ReturnsShellStatus)
{
    EXPECT_EQ(oxu_systemCmd("exit 0"), 0);
    int st = oxu_systemCmd("exit 3");
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3);
}

TEST(Uptime, Positive) { EXPECT_GT(_get_kern_uptime(), 0); }

/* The probe against the fake channel. */
class Probe : public ::testing::Test {
protected:
    void SetUp() override { fake::channel().reset(); }
    void TearDown() override { fake::channel().reset(); }

    /* Offers devices 0..15 and answers a status request with the given bytes. */
    void answer_with(uint32_t hw, uint8_t app, uint16_t hdr_cmd = 0x8002)
    {
        for (int i = 0; i <= 15; i++)
            fake::channel().offered.insert(i);
        fake::channel().responder = [=](int fd, const fake::Frame &) {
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

TEST_P(ProbeAnswer, DecidesByRevisionAndApplication)
{
    answer_with(GetParam().hw, GetParam().app);
    EXPECT_EQ(is_ukr4(), GetParam().expected);

    auto &c = fake::channel();
    ASSERT_EQ(c.written.size(), 1u);
    const fake::Frame &req = c.written[0].second;
    ASSERT_EQ(req.size(), 8u);
    EXPECT_EQ(fake::le16(req, 0), 8);
    EXPECT_EQ(fake::le16(req, 2), 0xDEAD);
    EXPECT_EQ(fake::le16(req, 4), 2);
    EXPECT_EQ(fake::le16(req, 6), 0);
    EXPECT_TRUE(c.held.empty()) << "the probe releases its device";
}

INSTANTIATE_TEST_SUITE_P(Table, ProbeAnswer,
                         ::testing::Values(ProbeCase{3, 4, 0}, ProbeCase{4, 4, 1},
                                           ProbeCase{5, 3, 0}, ProbeCase{0xFFFFFFFF, 4, 1},
                                           ProbeCase{0, 0, 0}));

TEST_F(Probe, NoDeviceGivesZero)
{
    EXPECT_EQ(openMP(), -1);
    EXPECT_EQ(is_ukr4(), 0);
    EXPECT_TRUE(fake::channel().written.empty());
}

TEST_F(Probe, OpensLowestFreeDevice)
{
    answer_with(4, 4);
    fake::channel().held = {0, 1};
    EXPECT_EQ(is_ukr4(), 1);
    ASSERT_EQ(fake::channel().opened.size(), 1u);
    EXPECT_EQ(fake::channel().opened[0], 2);
    EXPECT_EQ(fake::channel().written[0].first, 2);
}

TEST_F(Probe, OnlyIndexesUpToFifteen)
{
    answer_with(4, 4);
    fake::channel().offered = {16, 23};
    EXPECT_EQ(openMP(), -1);
}

TEST_F(Probe, WriteFailureGivesZero)
{
    answer_with(4, 4);
    fake::channel().faults.push_back({EIO, 0});
    EXPECT_EQ(is_ukr4(), 0);
    EXPECT_TRUE(fake::channel().held.empty());
}

TEST_F(Probe, MissingAnswerGivesZero)
{
    answer_with(4, 4);
    fake::channel().responder = nullptr; // the read finds no frame
    EXPECT_EQ(is_ukr4(), 0);
}

TEST(QzukrRead, CopiesAtMostTheScratchBuffer)
{
    fake::channel().reset();
    fake::channel().offered.insert(0);
    int fd = openMP();
    ASSERT_GE(fd, 0);
    fake::Frame f = fake::header(1, 0x94, 20);
    f[19] = 0x5A;
    fake::channel().push(fd, f);
    std::vector<unsigned char> out(5000, 0xEE);
    EXPECT_EQ(qzukr_read(fd, out.data(), 5000), 20);
    EXPECT_EQ(out[19], 0x5A);
    EXPECT_EQ(out[20], 0); // rest of the zeroed scratch buffer
    EXPECT_EQ(out[4095], 0);
    EXPECT_EQ(out[4096], 0xEE); // never more than the scratch buffer
    closeMP(fd);
    fake::channel().reset();
}

} // namespace
