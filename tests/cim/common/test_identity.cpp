// Server system id and system UUID through the data-access libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Logger.h"
#include "MRAControl.h"
#include "ZKLUtil.h"

namespace {

using ZKL::ZKLUtil;

// Checks the server system id and system UUID lookups against a temporary copy of a host profile,
// whose values and injected failures the tests change between calls. SetUp copies and activates
// the profile and names a call log; calls then counts log entries, which is how a fresh library
// read is told from a cached answer. The system id is kept for the whole process once found, so
// its steps form one ordered test, while the UUID is read again each time.
class Identity : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zkl-common-XXXXXX";
        // mkdtemp replaces the X's in place, so tmpl has to be a writable array and dir takes the
        // name afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        profile.reset(new zkl_mra_control::MRAProfile(zkl_mra_control::MRAProfile::copyOf(
            std::string(ZKL_TEST_SOURCE_DIR) + "/sim/hosts/default/cim", dir)));
        profile->activate();
        setenv("ZKL_MRA_CALL_LOG", (dir + "/calls.log").c_str(), 1);
    }
    void TearDown() override {
        // The copied profile and the call log both live under dir, so one removal covers them.
        std::system(("rm -rf '" + dir + "'").c_str());
        unsetenv("ZKL_MRA_DIR");
        unsetenv("ZKL_MRA_CALL_LOG");
    }
    // Counts occurrences of the text anywhere in the log, not whole lines. A log that doesn't
    // exist yet reads as empty text and gives 0.
    size_t calls(const std::string &line) {
        std::ifstream in(dir + "/calls.log");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t n = 0;
        for (size_t p = text.find(line); p != std::string::npos; p = text.find(line, p + 1))
            ++n;
        return n;
    }
    // Each thread writes only its own element of ids, which is sized beforehand and never grows,
    // so no lock is needed. All threads are joined before the vector is returned.
    std::vector<std::string> concurrently(int threads) {
        std::vector<std::string> ids(threads);
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back([&ids, i] {
                Logger log("identity");
                ids[i] = ZKLUtil::getServerSystemId(log);
            });
        for (auto &t : workers)
            t.join();
        return ids;
    }

    std::string dir;
    std::unique_ptr<zkl_mra_control::MRAProfile> profile;
};

// One test: the cache is process-wide and is filled only once.
TEST_F(Identity, ServerSystemIdIsScannedUntilFoundThenKept) {
    Logger log("identity");
    {
        LogCapture capture;
        // A failed scan must not be cached, or the later steps could never find an id.
        profile->fail("smbios.ini", "source", "scan");
        EXPECT_EQ(ZKLUtil::getServerSystemId(log), "");
        EXPECT_TRUE(capture.contains(Logger::LEVEL_INFO,
                                     "serverSystemIdString is empty.  Scanning from SmBios...."));
    }
    profile->fail("smbios.ini", "source", "");
    profile->removeRecord("smbios.ini", "serverSystemId");
    EXPECT_EQ(ZKLUtil::getServerSystemId(log), "") << "no record: stays empty";

    profile->set("smbios.ini", "serverSystemId", "ServerSystemId", "QZ-R360G7-CZJ3040J4D");
    // Earlier steps may have logged the same entry, so only the difference counts: eight threads
    // together may add exactly one.
    size_t before = calls("smbios scan -> 0");
    for (const auto &id : concurrently(8))
        EXPECT_EQ(id, "QZ-R360G7-CZJ3040J4D");
    EXPECT_EQ(calls("smbios scan -> 0"), before + 1) << "concurrent first calls scan once";

    LogCapture capture;
    profile->set("smbios.ini", "serverSystemId", "ServerSystemId", "changed");
    EXPECT_EQ(ZKLUtil::getServerSystemId(log), "QZ-R360G7-CZJ3040J4D");
    EXPECT_TRUE(capture.contains(Logger::LEVEL_INFO,
                                 "serverSystemIdstring already set. Skipped SmBios Scan."));
}

TEST_F(Identity, SystemUuidIsReadOnEveryCall) {
    Logger log("identity");
    EXPECT_EQ(ZKLUtil::getSystemUUID(log), "36353830-3030-4D32-3233-303430334A34");
    EXPECT_EQ(calls("computersystem getFirstData flag=true"), 1u);
    profile->set("computersystem.ini", "system", "SystemUUID",
                 "00000000-1111-2222-3333-444455556666");
    EXPECT_EQ(ZKLUtil::getSystemUUID(log), "00000000-1111-2222-3333-444455556666");

    // One stage fails at a time, and the previous failure is lifted before the next is set, so
    // each empty result has a single cause.
    profile->set("computersystem.ini", "source", "getFirstData", "5");
    EXPECT_EQ(ZKLUtil::getSystemUUID(log), "");
    profile->remove("computersystem.ini", "source", "getFirstData");
    profile->fail("computersystem.ini", "source", "computerSystemMRAFactory");
    EXPECT_EQ(ZKLUtil::getSystemUUID(log), "");
    profile->fail("computersystem.ini", "source", "");
    profile->fail("computersystem.ini", "system", "getSystemUUID");
    EXPECT_EQ(ZKLUtil::getSystemUUID(log), "");
}

TEST(HostName, IsTheSystemsName) {
    // The buffer is zeroed and one byte longer than the length passed, so the name stays
    // terminated even if it is cut short.
    char expected[256] = {0};
    ASSERT_EQ(gethostname(expected, 255), 0);
    EXPECT_EQ(ZKLUtil::getHostName(), expected);
}

} // namespace
