// Parsed record files are kept between reads; every kind of change to a file
// must still reach the next read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "MRAStore.h"

namespace {

class StoreCache : public ::testing::Test {
  protected:
    void SetUp() override {
        char dir[] = "/tmp/mra-cache-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        _dir = dir;
        _path = _dir + "/fan.ini";
    }
    void TearDown() override {
        std::remove(_path.c_str());
        std::remove((_path + ".new").c_str());
        rmdir(_dir.c_str());
    }

    // Writes the file in place and gives it a modification time (a file
    // changed within the last second is never taken from the cache).
    void writeInPlace(const std::string &speed, time_t mtime) {
        std::ofstream(_path, std::ios::in | std::ios::out | std::ios::trunc)
            << "[fan 1]\nFanSpeed = " << speed << "\n";
        setTime(_path, mtime);
    }
    static void setTime(const std::string &path, time_t mtime) {
        timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::string speed() {
        zkl_mra::RecordFile f;
        if (!zkl_mra::loadPath(_path, f))
            return "<missing>";
        const zkl_mra::Section *s = f.find("fan", "1");
        const std::string *v = s ? s->find("FanSpeed") : nullptr;
        return v ? *v : "<none>";
    }

    std::string _dir, _path;
};

TEST_F(StoreCache, EveryChangeReachesTheNextRead) {
    const time_t past = time(nullptr) - 100;
    writeInPlace("1000", past);
    EXPECT_EQ(speed(), "1000");
    EXPECT_EQ(speed(), "1000"); // from the cache

    // same size, in place, other time stamp
    writeInPlace("2000", past + 1);
    EXPECT_EQ(speed(), "2000");

    // same size and time stamp, but a new file renamed over it
    { std::ofstream(_path + ".new") << "[fan 1]\nFanSpeed = 3000\n"; }
    setTime(_path + ".new", past + 1);
    ASSERT_EQ(std::rename((_path + ".new").c_str(), _path.c_str()), 0);
    EXPECT_EQ(speed(), "3000");

    // two in-place edits of one size within one time stamp, just now
    const time_t now = time(nullptr);
    writeInPlace("4000", now);
    EXPECT_EQ(speed(), "4000");
    writeInPlace("5000", now);
    EXPECT_EQ(speed(), "5000");

    std::remove(_path.c_str());
    EXPECT_EQ(speed(), "<missing>");
}

} // namespace
