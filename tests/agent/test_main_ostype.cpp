/*
 * Checks how init_osType turns the uname() answer into three global host flags, and beside that
 * stop_server and the sizes of the status arrays. The uname() defined here answers from g_sysname,
 * g_release and g_uname_fails, so a test fills these, calls init_osType and reads the flags. Flags
 * and settings outlive a test, so each one sets what it depends on first.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <sys/utsname.h>

#include <string>

#include "agent_globals.h"

/* uname() answer for init_osType; the test binary's own definition wins. */
static std::string g_sysname, g_release;
static bool g_uname_fails;

extern "C" int uname(struct utsname *buf) noexcept {
    if (g_uname_fails) {
        errno = EFAULT;
        return -1;
    }
    memset(buf, 0, sizeof *buf);
    // The cleared buffer and the size less one keep the copied text terminated.
    strncpy(buf->sysname, g_sysname.c_str(), sizeof buf->sysname - 1);
    strncpy(buf->release, g_release.c_str(), sizeof buf->release - 1);
    return 0;
}

namespace {

struct OsCase {
    const char *sysname;
    const char *release;
    int hypervisor, classic, esxi5;
};

class OsType : public ::testing::TestWithParam<OsCase> {};

TEST_P(OsType, FlagsFromUname) {
    isVMwareHypervisor = isVMwareClassic = isVMwareESXi_5 = 0;
    g_uname_fails = false;
    g_sysname = GetParam().sysname;
    g_release = GetParam().release;
    init_osType();
    EXPECT_EQ(isVMwareHypervisor, GetParam().hypervisor);
    EXPECT_EQ(isVMwareClassic, GetParam().classic);
    EXPECT_EQ(isVMwareESXi_5, GetParam().esxi5);
}

// "2.6.18-ESX-5.0" is classic but not ESXi 5: a 5 further back in the release does not count.
INSTANTIATE_TEST_SUITE_P(
    Table, OsType,
    ::testing::Values(OsCase{"VMkernel", "5.5.0", 1, 0, 1}, OsCase{"VMkernel", "4.1.0", 1, 0, 0},
                      OsCase{"VMkernel", "2.6.18-ESX-5.0", 1, 1, 0},
                      OsCase{"VMkernXY", "5.1.0", 1, 0, 1}, // only six characters compared
                      OsCase{"VMker", "5.1.0", 0, 0, 0}, OsCase{"Linux", "2.6.18-194.ESX", 0, 1, 0},
                      OsCase{"Linux", "5.10.0", 0, 0, 0}, OsCase{"Linux", "6.1.0", 0, 0, 0}));

TEST(OsTypeFlags, ClassicAndHypervisorAreClearedEachCallButEsxi5Sticks) {
    g_uname_fails = false;
    g_sysname = "VMkernel";
    g_release = "5.0.0";
    init_osType();
    ASSERT_EQ(isVMwareESXi_5, 1);
    g_uname_fails = true;
    // Preset to 1 so that the clearing shows even though uname() fails.
    isVMwareClassic = 1;
    init_osType();
    EXPECT_EQ(isVMwareHypervisor, 0);
    EXPECT_EQ(isVMwareClassic, 0);
    EXPECT_EQ(isVMwareESXi_5, 1);
    g_uname_fails = false;
    isVMwareESXi_5 = 0;
}

TEST(StopServer, ClearsRunningFlag) {
    oxu_running = 1;
    stop_server(SIGTERM);
    EXPECT_EQ(oxu_running, 0);
}

TEST(StatusArrays, Sizes) {
    EXPECT_EQ(sizeof tvxHostMibStatusArray, 80u);
    EXPECT_EQ(sizeof tvxHostMibHealthStatusArray, 64u);
    EXPECT_STREQ(OXUVERSION, "9.1.0-12");
}

} // namespace
