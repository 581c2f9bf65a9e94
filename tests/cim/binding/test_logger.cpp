// The logging library: sources per copy, literal arguments, whole lines
// under concurrency, the capture sink.
#include <Logger.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// All appends come before the first log call, so a source shared between copies would already show
// in the first record: it would read "ZKLFan:ZKL_Fan:perfmon" instead of "ZKLFan".
TEST(LoggerTest, EachCopyHasItsOwnSource) {
    LogCapture capture;
    Logger base("ZKLFan");
    Logger copy(base);
    copy.appendLogSource(":");
    copy.appendLogSource("ZKL_Fan");
    Logger assigned;
    assigned = copy;
    assigned.appendLogSource(":perfmon");
    base.info("one");
    copy.warn("two");
    assigned.error("three %d", 3);
    auto r = capture.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].source, "ZKLFan");
    EXPECT_EQ(r[0].level, Logger::LEVEL_INFO);
    EXPECT_EQ(r[1].source, "ZKLFan:ZKL_Fan");
    EXPECT_EQ(r[1].level, Logger::LEVEL_WARN);
    EXPECT_EQ(r[2].source, "ZKLFan:ZKL_Fan:perfmon");
    EXPECT_EQ(r[2].level, Logger::LEVEL_ERROR);
    EXPECT_EQ(r[2].text, "three 3");
    EXPECT_EQ(capture.texts(Logger::LEVEL_WARN), std::vector<std::string>{"two"});
}

TEST(LoggerTest, PercentInAnArgumentStaysLiteral) {
    LogCapture capture;
    Logger log("t");
    log.info("invokeMethod(%s)", "path=\"%s%d%n\"");
    // If the finished text were formatted a second time, each "%%" would shrink to "%" and 2000
    // characters would come back as 1000.
    log.info("%s", std::string(2000, '%').c_str()); // longer than the first buffer
    ASSERT_EQ(capture.records().size(), 2u);
    EXPECT_EQ(capture.texts()[0], "invokeMethod(path=\"%s%d%n\")");
    EXPECT_EQ(capture.texts()[1], std::string(2000, '%'));
}

TEST(LoggerTest, CapturesNest) {
    LogCapture outer;
    Logger log("t");
    {
        // The inner capture takes the line alone; its destructor at the closing brace hands
        // capturing back to the outer one.
        LogCapture inner;
        log.info("inside");
        EXPECT_TRUE(inner.contains("inside"));
    }
    log.info("outside");
    EXPECT_EQ(outer.texts(), std::vector<std::string>{"outside"});
}

const int kThreads = 16;
const int kLines = 400;

void writeLines(int thread) {
    Logger log("worker" + std::to_string(thread));
    for (int i = 0; i < kLines; ++i)
        log.warn("thread %d line %d %s", thread, i, std::string(100 + i % 50, 'x').c_str());
}

TEST(LoggerTest, ConcurrentLinesAreNeitherLostNorTorn) {
    {
        LogCapture capture;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(writeLines, t);
        for (auto &t : threads)
            t.join();
        auto r = capture.records();
        ASSERT_EQ(r.size(), static_cast<size_t>(kThreads * kLines));
        // Source, thread and line number make each text unique. With the total already 6400, a
        // smaller set would mean that one line came twice while another was lost.
        std::set<std::string> seen;
        for (const LogRecord &rec : r)
            seen.insert(rec.source + "/" + rec.text);
        EXPECT_EQ(seen.size(), r.size());
    }
    // The same through the output stream: every line whole.
    char path[] = "/tmp/zkl_logger_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp serves only to reserve a unique name; the logger opens the file itself by path.
    close(fd);
    ASSERT_TRUE(Logger::setOutputFile(path));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(writeLines, t);
    for (auto &t : threads)
        t.join();
    // Output leaves the file before it is read and unlinked.
    Logger::setOutput(stderr);
    std::ifstream in(path);
    std::string line;
    size_t count = 0;
    while (std::getline(in, line)) {
        // sscanf does not count %n among its fields, so ten fields alone do not prove the match
        // reached the end. tail stays -1 unless it did; otherwise it is the offset of the first x.
        int y, mo, d, h, mi, sec, us, worker, thread, index, tail = -1;
        int fields =
            sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%6d WARN [worker%d] thread %d line %d %n",
                   &y, &mo, &d, &h, &mi, &sec, &us, &worker, &thread, &index, &tail);
        ASSERT_EQ(fields, 10) << line;
        ASSERT_GE(tail, 0) << line;
        EXPECT_EQ(worker, thread);
        EXPECT_EQ(line.substr(static_cast<size_t>(tail)), std::string(100 + index % 50, 'x'));
        ++count;
    }
    EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
    unlink(path);
}

} // namespace
