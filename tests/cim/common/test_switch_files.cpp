// The feature switch files in /tmp. This binary runs with a private /tmp
// (see CMakeLists.txt), so it owns the fixed paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <Logger.h>

#include "ZKLUtil.h"

namespace {

using ZKL::ZKLUtil;

// Places different kinds of file at the switch paths and checks that a feature is on only for a
// regular file owned by root. The same table runs over three persistent switches, which the check
// leaves in place, while the test-indication switch is removed as soon as it is seen. All tests
// use fixed paths, so each one first calls make, which clears the path and creates the kind asked
// for. Another test follows the info switch through to the lines written to a log file.
enum class Kind { RootOwned, OtherOwned, LinkToRootFile, Directory, Missing };

void make(const char *path, Kind kind) {
    // unlink removes files and links, rmdir an empty directory. At most one of them applies, and
    // the results are ignored because the path may already be free.
    unlink(path);
    rmdir(path);
    switch (kind) {
    case Kind::RootOwned:
    case Kind::OtherOwned: {
        int fd = open(path, O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        if (kind == Kind::OtherOwned) {
            // Only the owner and group now differ from the RootOwned case, so ownership alone must
            // turn the switch off.
            ASSERT_EQ(chown(path, 65534, 65534), 0);
        }
        break;
    }
    case Kind::LinkToRootFile:
        // A check that followed the link would find a regular file owned by root and wrongly
        // switch on.
        ASSERT_EQ(symlink("/etc/passwd", path), 0); // root's file, anyone's link
        break;
    case Kind::Directory:
        ASSERT_EQ(mkdir(path, 0755), 0);
        break;
    case Kind::Missing:
        break;
    }
}

// Both members must describe the same switch: the test creates files at path and expects check to
// react to them.
struct SwitchCase {
    const char *path;
    std::function<bool()> check;
};

class SwitchFiles : public ::testing::TestWithParam<SwitchCase> {
  protected:
    // Without root, the files made here would not belong to root and chown would fail, so the test
    // stops before its body.
    void SetUp() override { ASSERT_EQ(geteuid(), 0u) << "the switch files are tested as root"; }
};

TEST_P(SwitchFiles, OnlyARootOwnedRegularFileSwitchesOn) {
    const SwitchCase &c = GetParam();
    const std::pair<Kind, bool> table[] = {
        {Kind::RootOwned, true},  {Kind::OtherOwned, false}, {Kind::LinkToRootFile, false},
        {Kind::Directory, false}, {Kind::Missing, false},
    };
    for (const auto &row : table) {
        make(c.path, row.first);
        EXPECT_EQ(ZKLUtil::FileExistsAsRootPerms(c.path), row.second)
            << static_cast<int>(row.first);
        EXPECT_EQ(c.check(), row.second) << static_cast<int>(row.first);
        // A persistent switch stays as it is.
        struct stat st;
        // lstat looks at the link itself, so a link counts as present whatever it points to.
        EXPECT_EQ(lstat(c.path, &st) == 0, row.first != Kind::Missing);
    }
    unlink(c.path);
    rmdir(c.path);
}

std::string switchName(const ::testing::TestParamInfo<SwitchCase> &i) {
    // Indexed by position in the Values list below, so the order must match and each added case
    // needs a name here.
    static const char *const names[] = {"Perfmon", "Heartbeats", "LogInfo"};
    return names[i.index];
}

INSTANTIATE_TEST_SUITE_P(
    Persistent, SwitchFiles,
    ::testing::Values(SwitchCase{"/tmp/ZKLPerfmon", [] { return ZKLUtil::PerfmonEnabled(); }},
                      SwitchCase{"/tmp/ZKL.heartbeats",
                                 [] { return ZKLUtil::HeartBeatIndicationsEnabled(); }},
                      SwitchCase{"/tmp/ZKL.log_info", [] { return Logger::infoEnabled(); }}),
    switchName);

// Warnings and errors always reach the log; info lines only while the
// switch is on. A capture still records every line.
TEST(LogInfoSwitch, InfoLinesReachTheLogOnlyWhenAskedFor) {
    char path[] = "/tmp/zkl_levels_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the logger opens the file itself.
    close(fd);
    ASSERT_TRUE(Logger::setOutputFile(path));
    Logger log("ZKLFan");
    auto writeAll = [&](const char *when) {
        log.info("info %s", when);
        log.warn("warn %s", when);
        log.error("error %s", when);
    };
    make("/tmp/ZKL.log_info", Kind::Missing);
    {
        // With true, the capture lets lines through as well as recording them: "warn off" and
        // "error off" are expected in the file too.
        LogCapture capture(true);
        writeAll("off");
        EXPECT_EQ(capture.texts(), (std::vector<std::string>{"info off", "warn off", "error off"}));
    }
    make("/tmp/ZKL.log_info", Kind::OtherOwned);
    writeAll("planted");
    make("/tmp/ZKL.log_info", Kind::RootOwned);
    writeAll("on");
    unlink("/tmp/ZKL.log_info");
    writeAll("off again");
    // Moves the logger off the temporary file before it is read and deleted.
    Logger::setOutput(stderr);

    std::ifstream in(path);
    std::vector<std::string> written;
    for (std::string line; std::getline(in, line);) {
        size_t tail = line.find("[ZKLFan] ");
        ASSERT_NE(tail, std::string::npos) << line;
        // The marker "[ZKLFan] " is 9 characters long, so this keeps only the message and drops
        // whatever precedes it.
        written.push_back(line.substr(tail + 9));
    }
    unlink(path);
    EXPECT_EQ(written, (std::vector<std::string>{"warn off", "error off", "warn planted",
                                                 "error planted", "info on", "warn on", "error on",
                                                 "warn off again", "error off again"}));
}

TEST(TestSwitch, FiresOnceForARootFile) {
    make("/tmp/ZKL.test", Kind::RootOwned);
    EXPECT_TRUE(ZKLUtil::TestIndicationsEnabled());
    struct stat st;
    EXPECT_NE(lstat("/tmp/ZKL.test", &st), 0) << "removed when seen";
    // The first call consumed the file, so the same request does not fire twice.
    EXPECT_FALSE(ZKLUtil::TestIndicationsEnabled());
}

TEST(TestSwitch, OtherFilesAreRemovedWithoutFiring) {
    for (Kind k : {Kind::OtherOwned, Kind::LinkToRootFile}) {
        make("/tmp/ZKL.test", k);
        EXPECT_FALSE(ZKLUtil::TestIndicationsEnabled());
        struct stat st;
        // The file must go even though it did not fire, or it would stay in the way of a later
        // request.
        EXPECT_NE(lstat("/tmp/ZKL.test", &st), 0);
    }
    // The link is removed, not what it points at.
    struct stat st;
    EXPECT_EQ(stat("/etc/passwd", &st), 0);
    EXPECT_FALSE(ZKLUtil::TestIndicationsEnabled()); // missing
}

} // namespace
