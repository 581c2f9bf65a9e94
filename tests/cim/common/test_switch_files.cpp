// The feature switch files in /tmp. This binary runs with a private /tmp
// (see CMakeLists.txt), so it owns the fixed paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "ZKLUtil.h"

namespace {

using ZKL::ZKLUtil;

enum class Kind { RootOwned, OtherOwned, LinkToRootFile, Directory, Missing };

void make(const char* path, Kind kind)
{
    unlink(path);
    rmdir(path);
    switch (kind) {
    case Kind::RootOwned:
    case Kind::OtherOwned: {
        int fd = open(path, O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        if (kind == Kind::OtherOwned) {
            ASSERT_EQ(chown(path, 65534, 65534), 0);
        }
        break;
    }
    case Kind::LinkToRootFile:
        ASSERT_EQ(symlink("/etc/passwd", path), 0); // root's file, anyone's link
        break;
    case Kind::Directory:
        ASSERT_EQ(mkdir(path, 0755), 0);
        break;
    case Kind::Missing:
        break;
    }
}

struct SwitchCase {
    const char* path;
    std::function<bool()> check;
};

class SwitchFiles : public ::testing::TestWithParam<SwitchCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(geteuid(), 0u) << "the switch files are tested as root";
    }
};

TEST_P(SwitchFiles, OnlyARootOwnedRegularFileSwitchesOn)
{
    const SwitchCase& c = GetParam();
    const std::pair<Kind, bool> table[] = {
        {Kind::RootOwned, true},  {Kind::OtherOwned, false}, {Kind::LinkToRootFile, false},
        {Kind::Directory, false}, {Kind::Missing, false},
    };
    for (const auto& row : table) {
        make(c.path, row.first);
        EXPECT_EQ(ZKLUtil::FileExistsAsRootPerms(c.path), row.second) << static_cast<int>(row.first);
        EXPECT_EQ(c.check(), row.second) << static_cast<int>(row.first);
        // A persistent switch stays as it is.
        struct stat st;
        EXPECT_EQ(lstat(c.path, &st) == 0, row.first != Kind::Missing);
    }
    unlink(c.path);
    rmdir(c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Persistent, SwitchFiles,
    ::testing::Values(SwitchCase{"/tmp/ZKLPerfmon", [] { return ZKLUtil::PerfmonEnabled(); }},
                      SwitchCase{"/tmp/ZKL.heartbeats",
                                 [] { return ZKLUtil::HeartBeatIndicationsEnabled(); }}),
    [](const ::testing::TestParamInfo<SwitchCase>& i) { return i.index == 0 ? "Perfmon" : "Heartbeats"; });

TEST(TestSwitch, FiresOnceForARootFile)
{
    make("/tmp/ZKL.test", Kind::RootOwned);
    EXPECT_TRUE(ZKLUtil::TestIndicationsEnabled());
    struct stat st;
    EXPECT_NE(lstat("/tmp/ZKL.test", &st), 0) << "removed when seen";
    EXPECT_FALSE(ZKLUtil::TestIndicationsEnabled());
}

TEST(TestSwitch, OtherFilesAreRemovedWithoutFiring)
{
    for (Kind k : {Kind::OtherOwned, Kind::LinkToRootFile}) {
        make("/tmp/ZKL.test", k);
        EXPECT_FALSE(ZKLUtil::TestIndicationsEnabled());
        struct stat st;
        EXPECT_NE(lstat("/tmp/ZKL.test", &st), 0);
    }
    // The link is removed, not what it points at.
    struct stat st;
    EXPECT_EQ(stat("/etc/passwd", &st), 0);
    EXPECT_FALSE(ZKLUtil::TestIndicationsEnabled()); // missing
}

} // namespace
