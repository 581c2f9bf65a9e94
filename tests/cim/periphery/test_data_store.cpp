// The text data store, run with a private /etc/cim.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "DataStore.h"
#include "Logger.h"

namespace {

using ZKL::DataStore;
using ZKL::DataStoreError;

// The store writes to this fixed directory, so the tests have to run where it is private to them.
const std::string kDir = "/etc/cim";

// Binary mode keeps the carriage returns, which are part of the format the tests compare.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the text
// is on file before the next line runs.
void put(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        struct stat st;
        ASSERT_EQ(stat(kDir.c_str(), &st), 0) << "run under private_etc_cim.sh";
        // Every test starts from an empty directory. The second pattern matches hidden files but
        // not "." or "..". This deletes whatever is there, so the tests must not run against the
        // real directory of a host.
        std::system("rm -rf /etc/cim/* /etc/cim/.[!.]*");
    }
    // The factory hands over ownership; the smart pointer closes the store when the test ends or
    // throws.
    std::unique_ptr<DataStore> open(const std::string &name = "test") {
        return std::unique_ptr<DataStore>(ZKL::makeDataStore(name));
    }
    std::string file(const std::string &name = "test") { return slurp(kDir + "/" + name + ".txt"); }
};

TEST_F(Store, NewStoreCreatesEmptyFileWithStickyOwnerBits) {
    LogCapture capture;
    auto s = open("fresh");
    struct stat st;
    ASSERT_EQ(stat("/etc/cim/fresh.txt", &st), 0);
    // The mask strips the file type and keeps the permission and special bits: 01600 is the sticky
    // bit plus read and write for the owner.
    EXPECT_EQ(st.st_mode & 07777, 01600u);
    EXPECT_EQ(st.st_size, 0);
    // Asking an empty store is not an error: exists() gives false and fetchString() gives an empty
    // string.
    EXPECT_FALSE(s->exists("anything"));
    EXPECT_EQ(s->fetchString("anything"), "");
    EXPECT_TRUE(capture.contains(Logger::LEVEL_INFO, "_filename is /etc/cim/fresh.txt"));
    EXPECT_TRUE(capture.contains(Logger::LEVEL_INFO, "fopen() success!"));
    for (const auto &r : capture.records())
        EXPECT_EQ(r.source, "DataStore");
}

TEST_F(Store, ExistingFileKeepsModeAndContent) {
    put("/etc/cim/old.txt", "a 1\r\nb 2\r\n");
    // 0640 differs from the mode given to a new file, so a store that reset the mode on opening or
    // rewriting would be caught.
    chmod("/etc/cim/old.txt", 0640);
    auto s = open("old");
    EXPECT_EQ(s->fetchString("b"), "2");
    struct stat st;
    ASSERT_EQ(stat("/etc/cim/old.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A rewrite keeps the mode too.
    EXPECT_EQ(s->storeString("a", "9"), 0);
    ASSERT_EQ(stat("/etc/cim/old.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(Store, ReplaceKeepsPlaceAndOtherEntries) {
    auto s = open();
    EXPECT_EQ(s->storeString("colour", "red"), 0);
    EXPECT_EQ(s->storeString("size", "big"), 0);
    // Each entry is a key, one blank, the value and a CR LF pair. New keys are appended at the
    // end.
    EXPECT_EQ(file(), "colour red\r\nsize big\r\n");
    EXPECT_EQ(s->storeString("colour", "green"), 0);
    // "green" is longer than "red", so the entry cannot be overwritten in place without damaging
    // its neighbour. The rest of the file has to move.
    EXPECT_EQ(file(), "colour green\r\nsize big\r\n");
    EXPECT_EQ(s->fetchString("colour"), "green");
    EXPECT_EQ(s->fetchString("Colour"), "") << "keys are case-sensitive";
    EXPECT_EQ(s->fetchString("colou"), "") << "whole keys only";
    // No temporary files are left beside the store.
    EXPECT_EQ(std::system("test $(ls -A /etc/cim | wc -l) -eq 1"), 0);
}

// remove() returns false whether or not the key was there, so its result cannot be used to learn
// if something was deleted.
TEST_F(Store, RemoveKeepsOrderAndReportsFalse) {
    auto s = open();
    for (const char *k : {"a", "b", "c"})
        s->storeString(k, "v");
    EXPECT_FALSE(s->remove("b"));
    EXPECT_EQ(file(), "a v\r\nc v\r\n");
    EXPECT_FALSE(s->remove("absent"));
    EXPECT_EQ(file(), "a v\r\nc v\r\n");
    EXPECT_TRUE(s->exists("c"));
    // Appending after a removal checks that the new entry goes to the end of the shortened file,
    // with no gap or remains of the old text.
    s->storeString("d", "w");
    EXPECT_EQ(file(), "a v\r\nc v\r\nd w\r\n");
}

TEST_F(Store, HandEditedFile) {
    // Two entries for one key (the first wins; remove drops both), words
    // split by any white space, and no final line break.
    put("/etc/cim/test.txt", "k first\r\nx\t1\nk second\r\n  y 2");
    auto s = open();
    EXPECT_EQ(s->fetchString("k"), "first");
    EXPECT_EQ(s->fetchString("x"), "1");
    EXPECT_EQ(s->fetchString("y"), "2");
    // The file ends in "y 2" without a line break. Appended directly, the new entry would turn the
    // value into "2z", so a break has to be added first.
    EXPECT_EQ(s->storeString("z", "3"), 0);
    EXPECT_EQ(s->fetchString("y"), "2") << "the new entry must not run into the last one";
    EXPECT_EQ(s->fetchString("z"), "3");
    EXPECT_FALSE(s->remove("k"));
    // The rewrite also normalises the surviving entries: the tab and the leading blanks become the
    // standard form with one blank and CR LF.
    EXPECT_EQ(file(), "x 1\r\ny 2\r\nz 3\r\n");
}

// A key at the very end with no value still exists, so fetchString() gives the same empty string
// as for an absent key. Only exists() can tell the two apart.
TEST_F(Store, TrailingKeyWithoutValue) {
    put("/etc/cim/test.txt", "a 1\r\nlonely");
    auto s = open();
    EXPECT_TRUE(s->exists("lonely"));
    EXPECT_EQ(s->fetchString("lonely"), "");
    EXPECT_EQ(s->fetchString("a"), "1");
}

TEST_F(Store, TypedValues) {
    auto s = open();
    EXPECT_EQ(s->storeBool("on", true), 0);
    EXPECT_EQ(s->storeBool("off", false), 0);
    EXPECT_EQ(s->storeUint64("big", ULLONG_MAX), 0);
    EXPECT_EQ(s->storeTimeT("when", -42), 0);
    // Typed values are stored as ordinary decimal text, with booleans as 1 and 0.
    EXPECT_EQ(file(), "on 1\r\noff 0\r\nbig 18446744073709551615\r\nwhen -42\r\n");
    EXPECT_TRUE(s->fetchBool("on"));
    EXPECT_FALSE(s->fetchBool("off"));
    EXPECT_EQ(s->fetchUint64("big"), ULLONG_MAX);
    EXPECT_EQ(s->fetchTimeT("when"), -42);

    // Absent keys and texts that are no number.
    EXPECT_FALSE(s->fetchBool("none"));
    // Each type has its own result for a missing key: false, -1 for a time and 0 for an unsigned
    // number. A stored -1 or 0 cannot be told from an absent one by fetching.
    EXPECT_EQ(s->fetchTimeT("none"), -1);
    EXPECT_EQ(s->fetchUint64("none"), 0u);
    struct Case {
        const char *text;
        bool flag;
        long long time;
        unsigned long long number;
    };
    // Leading digits count and the rest is ignored, so "12abc" is 12. A flag is true only for the
    // number 1, which makes "1x" true and "2" false. A number too large for the type gives the
    // same result as no number, and a negative text gives 0 as an unsigned number instead of
    // wrapping round.
    const Case cases[] = {
        {"2", false, 2, 2},    {"12abc", false, 12, 12}, {"1x", true, 1, 1},
        {"abc", false, -1, 0}, {"-5", false, -5, 0},     {"99999999999999999999", false, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        s->storeString("v", c.text);
        EXPECT_EQ(s->fetchBool("v"), c.flag);
        EXPECT_EQ(s->fetchTimeT("v"), c.time);
        EXPECT_EQ(s->fetchUint64("v"), c.number);
    }
}

TEST_F(Store, EntriesOutliveTheStore) {
    // The temporary store is destroyed at the end of this statement, so the next line has to read
    // the value back from the file.
    open("keep")->storeString("k", "v");
    EXPECT_EQ(open("keep")->fetchString("k"), "v");
}

TEST_F(Store, RefusesWordsTheFormatCannotHold) {
    auto s = open();
    s->storeString("a", "1");
    // Words are separated by white space in the file, so a blank, tab or line break inside one
    // would be read back as two. Empty words, a zero byte and 1024 characters are refused as well.
    const std::string bad[] = {"",
                               "two words",
                               "line\r\nbreak",
                               "tab\there",
                               "nul" + std::string(1, '\0'),
                               std::string(1024, 'x')};
    for (const std::string &b : bad) {
        SCOPED_TRACE(b);
        // Each bad word is tried as a key, as the value of a new key and as the new value of an
        // existing key, because adding and replacing take different paths.
        EXPECT_THROW(s->storeString(b, "v"), DataStoreError);
        EXPECT_THROW(s->storeString("k", b), DataStoreError);
        EXPECT_THROW(s->storeString("a", b), DataStoreError);
    }
    // None of the refused calls may leave a trace; the old value of "a" is still there.
    EXPECT_EQ(file(), "a 1\r\n");
    // The longest word fits.
    std::string longest(1023, 'y');
    // 1023 characters is the limit for keys and values alike, one less than the refused 1024.
    EXPECT_EQ(s->storeString(longest, longest), 0);
    EXPECT_EQ(s->fetchString(longest), longest);
    try {
        s->storeString("k", "a b");
        FAIL();
    } catch (const DataStoreError &e) {
        EXPECT_EQ(e.message(), strerror(EINVAL));
    }
}

TEST_F(Store, RefusesNamesThatLeaveTheDirectory) {
    // The subdirectory really exists, so "sub/x" must be refused for its slash and not merely
    // because the path is missing.
    mkdir("/etc/cim/sub", 0700);
    for (const std::string name : {"", ".", "..", "../escape", "sub/x", "/tmp/x"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(open(name), DataStoreError);
    }
    // The explicit length keeps the zero byte in the name. Without it the string would end after
    // "a" and be a valid name.
    EXPECT_THROW(open(std::string("a\0b", 3)), DataStoreError);
    // Throwing is not enough: these checks make sure that no file was created outside the
    // directory before the error.
    EXPECT_EQ(access("/etc/escape.txt", F_OK), -1);
    EXPECT_EQ(access("/etc/cim/sub/x.txt", F_OK), -1);
    // Dots inside a name are harmless.
    EXPECT_NO_THROW(open("a.b"));
    EXPECT_NO_THROW(open("..x"));
}

TEST_F(Store, DoesNotFollowLinks) {
    put("/etc/cim/target", "secret data\r\n");
    ASSERT_EQ(symlink("/etc/cim/target", "/etc/cim/link.txt"), 0);
    // Opening for writing through a dangling link would normally create its target, which the
    // access check below rules out.
    ASSERT_EQ(symlink("/etc/cim/missing", "/etc/cim/dangling.txt"), 0);
    EXPECT_THROW(open("link"), DataStoreError);
    EXPECT_THROW(open("dangling"), DataStoreError);
    EXPECT_EQ(access("/etc/cim/missing", F_OK), -1);
    EXPECT_EQ(slurp("/etc/cim/target"), "secret data\r\n");

    // A link put in place while a store is open is replaced, not written
    // through.
    auto s = open();
    s->storeString("a", "1");
    ASSERT_EQ(unlink("/etc/cim/test.txt"), 0);
    ASSERT_EQ(symlink("/etc/cim/target", "/etc/cim/test.txt"), 0);
    // The store was opened on the old file, which is now gone. Writing the new content must put a
    // regular file at the path and leave the link's target unchanged.
    s->storeString("a", "2");
    EXPECT_EQ(slurp("/etc/cim/target"), "secret data\r\n");
    struct stat st;
    // lstat() looks at the entry itself; stat() would follow a link and report a regular file even
    // if the link were still there.
    ASSERT_EQ(lstat("/etc/cim/test.txt", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(file(), "a 2\r\n");
}

TEST_F(Store, RefusesADirectoryInPlaceOfTheFile) {
    mkdir("/etc/cim/dir.txt", 0700);
    EXPECT_THROW(open("dir"), DataStoreError);
}

TEST_F(Store, MissingDirectoryThrowsTheSystemText) {
    // Moving the whole directory away makes the open fail with ENOENT. It has to be moved back at
    // the end, since SetUp of the next test requires it.
    ASSERT_EQ(rename("/etc/cim", "/etc/cim.away"), 0);
    LogCapture capture;
    try {
        open("x");
        // ADD_FAILURE continues where FAIL would return, so the directory is still moved back if
        // no exception comes.
        ADD_FAILURE() << "no error";
    } catch (const DataStoreError &e) {
        EXPECT_EQ(e.message(), strerror(ENOENT));
    }
    EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, "first fopen() failed!"));
    ASSERT_EQ(rename("/etc/cim.away", "/etc/cim"), 0);
}

// Six threads write, replace and remove on one store object. Each uses its own keys, so the final
// content is predictable although the order of the operations is not.
TEST_F(Store, ConcurrentUseOfOneStore) {
    // The file position is shared by every operation on the store.
    auto s = open();
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&s, t] {
            for (int i = 0; i < 20; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                s->storeUint64(key, i);
                s->storeUint64(key, i + 100);
                // Keys with an odd number are removed again, so of the 120 keys written 60 must
                // remain, each with its second value.
                if (i % 2)
                    s->remove(key);
            }
        });
    // All threads must have finished before the checks, and they hold a reference to the local
    // store.
    for (auto &w : workers)
        w.join();
    for (int t = 0; t < 6; ++t) {
        for (int i = 0; i < 20; ++i) {
            std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(s->exists(key), i % 2 == 0) << key;
            if (i % 2 == 0) {
                EXPECT_EQ(s->fetchUint64(key), static_cast<unsigned long long>(i + 100)) << key;
            }
        }
    }
}

TEST_F(Store, LogLines) {
    auto s = open();
    // Created after the store is opened, so the lines logged by opening it are not part of the
    // comparison.
    LogCapture capture;
    s->storeString("a", "1");
    s->storeString("a", "2");
    s->fetchString("a");
    s->fetchString("b");
    s->exists("a");
    s->remove("a");
    const std::vector<std::string> expected = {
        "storeString():",   "private exists():", "storeString() appending new key in db!",
        "storeString():",   "private exists():", "storeString() replacing updated key in db!",
        "fetchString():",   "private exists():", "fetchString() found key in db!",
        "fetchString():",   "private exists():", "fetchString() did not find key in db!",
        "public exists():", "private exists():", "remove():"};
    // Compares the complete sequence, so an extra, missing or reordered line fails. Each store and
    // fetch logs its own name, the internal lookup and the outcome, while remove logs a single
    // line.
    EXPECT_EQ(capture.texts(), expected);
}

} // namespace
