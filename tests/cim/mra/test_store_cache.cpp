// Parsed record files are kept between reads; every kind of change to a file
// must still reach the next read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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

// A FIFO renamed onto the data file between the reader's look at the path
// and its open must not block the reader: the read fails and the next one
// sees the regular file again. The reads run in a child, so that a reader
// stuck for good fails the test instead of hanging it.
TEST_F(StoreCache, AFifoSwappedInNeverBlocksARead) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<bool> stop(false);
        std::thread swapper([&] {
            const std::string file = _path + ".new", fifo = _path + ".fifo";
            while (!stop) {
                std::ofstream(file, std::ios::trunc) << "[fan 1]\nFanSpeed = 1200\n";
                rename(file.c_str(), _path.c_str());
                mkfifo(fifo.c_str(), 0600);
                rename(fifo.c_str(), _path.c_str());
            }
        });
        for (int i = 0; i < 20000; ++i) {
            std::string s = speed();
            if (s != "1200" && s != "<missing>")
                _exit(2);
        }
        stop = true;
        swapper.join();
        _exit(0);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 600 && done == 0; ++waited) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0)
            usleep(50000);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "a read blocked on the FIFO";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a read gave another text";
    std::remove((_path + ".fifo").c_str());
}

} // namespace
