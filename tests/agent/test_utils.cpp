/*
 * Checks the string trimming, the time stamp, the shell call and the uptime helper by calling each
 * directly and judging its result.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "utils.h"

namespace {

struct CleanCase {
    std::string in;
    std::string out;
};

class CleanStr : public ::testing::TestWithParam<CleanCase> {};

// cleanStr works in place, so each input is copied into a writable, zero-terminated buffer.
TEST_P(CleanStr, Trims) {
    std::string buf = GetParam().in;
    std::vector<char> s(buf.begin(), buf.end());
    s.push_back('\0');
    cleanStr(s.data());
    EXPECT_EQ(std::string(s.data()), GetParam().out);
}

// Trailing bytes outside '!' to '}' are cut, so "a~" loses its tilde. The first character stays
// whatever it is: three spaces leave one.
INSTANTIATE_TEST_SUITE_P(Table, CleanStr,
                         ::testing::Values(CleanCase{"abc \r\n", "abc"}, CleanCase{"a~", "a"},
                                           CleanCase{"   ", " "}, CleanCase{"x", "x"},
                                           CleanCase{"", ""}, CleanCase{" \t", " "},
                                           CleanCase{"ab}\x7f\x80\xff", "ab}"},
                                           CleanCase{"a!", "a!"}, CleanCase{"\n\n", "\n"},
                                           CleanCase{"a b c  ", "a b c"}));

/* "%F %T:<usec>" with the microseconds as a plain decimal. */
static bool is_stamp(const std::string &s) {
    int y, mo, d, h, mi, sec, n = 0;
    unsigned usec;
    // The %n conversion is not counted in the result, so a full match is 7; n then shows whether
    // text was left over.
    if (sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d:%u%n", &y, &mo, &d, &h, &mi, &sec, &usec, &n) !=
        7)
        return false;
    // The date and time take 19 characters and the colon one, so the microseconds start at 20.
    // Leading zeros are refused.
    std::string tail = s.substr(20);
    bool plain = !tail.empty() && (tail == "0" || tail[0] != '0');
    return n == (int)s.size() && s[4] == '-' && s[10] == ' ' && s[19] == ':' && usec < 1000000 &&
           plain;
}

TEST(GetTime, FormatAndSharedBuffer) {
    char *first = _getTime();
    std::string copy = first;
    EXPECT_TRUE(is_stamp(copy)) << copy;
    char *second = _getTime();
    EXPECT_EQ(first, second); // one static buffer, overwritten by every call
    EXPECT_TRUE(is_stamp(second)) << second;
}

TEST(SystemCmd, ReturnsShellStatus) {
    EXPECT_EQ(oxu_systemCmd("exit 0"), 0);
    // The result is the raw wait status, not the exit code.
    int st = oxu_systemCmd("exit 3");
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3);
}

TEST(Uptime, Positive) {
    EXPECT_GT(_get_kern_uptime(), 0);
}

} // namespace
