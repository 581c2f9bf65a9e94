// The timing layer. This binary defines gettimeofday itself so that the
// times the layer reads can be scripted: calls from libZKLCommon take the
// next scripted time while there is one, every other caller the clock.
#include "FrameworkTestSupport.h"
#include "ScriptedProvider.h"

#include <PerfmonDecorator.h>
#include <TestBroker.h>
#include <ZKLUtil.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

using namespace CmpiCpp;
using fwtest::expectStatus;
using fwtest::Script;

namespace {

// Guards g_times, which is touched by the clock function below, by times() and by TearDown.
std::mutex g_timesLock;
// First in, first out. A timed operation takes two entries, its start and then its end.
std::deque<timeval> g_times;

// Finds the shared object that holds the caller's address and matches its file name. An address
// that dladdr cannot place counts as outside the framework and gets the real clock.
bool fromFramework(void *caller) {
    Dl_info info;
    return dladdr(caller, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libZKLCommon") != nullptr;
}

} // namespace

// Has to stand outside the unnamed namespace, which would give it internal linkage and hide it
// from the library. The signature and __THROW follow the glibc declaration.
extern "C" int gettimeofday(struct timeval *__restrict tv, void *__restrict) __THROW {
    // The return address must be taken in this function itself; inside fromFramework it would
    // point back into this binary.
    if (fromFramework(__builtin_return_address(0))) {
        std::lock_guard<std::mutex> g(g_timesLock);
        if (!g_times.empty()) {
            *tv = g_times.front();
            g_times.pop_front();
            return 0;
        }
    }
    // Reads the clock through clock_gettime, because a call to gettimeofday would come straight
    // back here.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tv->tv_sec = now.tv_sec;
    tv->tv_usec = now.tv_nsec / 1000;
    return 0;
}

namespace {

Script g_script;
// The log source of the logger that the decorator handed to the factory, kept so that a test can
// check it after construction.
std::string g_belowSource;
bool g_throw = false;
bool g_instanceOnly = false;

CmpiProvider *factory(const CmpiBroker &, Logger &logger) {
    g_belowSource = logger.getLogSource();
    if (g_throw)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "cannot build");
    if (g_instanceOnly)
        return new fwtest::InstanceOnlyProvider;
    return new fwtest::ScriptedProvider(g_script);
}

// Scripts the next start and end times, in seconds and microseconds.
void times(long s1, long us1, long s2, long us2) {
    std::lock_guard<std::mutex> g(g_timesLock);
    g_times.push_back(timeval{s1, us1});
    g_times.push_back(timeval{s2, us2});
}

class PerfmonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZKL::ZKLUtil::setBroker(CmpiBroker(server.cmpi()));
        g_script.reset();
        g_throw = g_instanceOnly = false;
    }
    void TearDown() override {
        // Entries left over would be taken by the next test, so they are reported and then removed
        // to keep one failure from spreading.
        std::lock_guard<std::mutex> g(g_timesLock);
        EXPECT_TRUE(g_times.empty()) << "scripted times left over";
        g_times.clear();
    }
    std::vector<std::string> timing() { return fwtest::textsFrom(capture, "plugin:perfmon"); }

    simbroker::CallScope scope;
    simbroker::TestBroker server;
    LogCapture capture;
    Logger log{"plugin"};
    CmpiContext context;
};

// Seconds and hundredths, a borrow from the seconds when the microseconds
// run backwards, the rest of the hundredths dropped.
TEST_F(PerfmonTest, Arithmetic) {
    // The constructor is timed too and takes the first pair, so its times must be queued before
    // the layer is built. 5000 microseconds are half a hundredth and show as 0.00s.
    times(10, 0, 10, 5000);
    ZKL::PerfmonDecorator layer(CmpiBroker(server.cmpi()), log, factory);
    // First row: 3 - 1 is 2 seconds and 100000 - 900000 is -800000, so one second is borrowed,
    // leaving 1 second and 200000 microseconds, or 1.20s. In the fourth, 999999 microseconds are
    // cut to 0.99s, not rounded up to 1.00s.
    const struct {
        long s1, us1, s2, us2;
        const char *text;
    } cases[] = {
        {1, 900000, 3, 100000, "getInstance completed in 1.20s"},
        {1, 200000, 3, 700000, "getInstance completed in 2.50s"},
        {7, 0, 7, 5000, "getInstance completed in 0.00s"},
        {7, 0, 7, 999999, "getInstance completed in 0.99s"},
        {100, 990000, 101, 0, "getInstance completed in 0.01s"},
    };
    for (const auto &c : cases) {
        times(c.s1, c.us1, c.s2, c.us2);
        fwtest::Instances out;
        layer.getInstance(context, fwtest::scriptedPath(1), nullptr, out);
    }
    std::vector<std::string> expected{"constructor completed in 0.00s"};
    for (const auto &c : cases)
        expected.push_back(c.text);
    EXPECT_EQ(timing(), expected);
}

// Every operation writes one line under its own name, failures included, and
// passes results and exceptions through unchanged; the layer below logs
// without ":perfmon".
TEST_F(PerfmonTest, EveryOperationIsTimed) {
    capture.clear();
    // Held by pointer so that the test can destroy the layer itself and still read the
    // destructor's line. No times are scripted here, so durations vary and just the start of each
    // line is compared.
    std::unique_ptr<ZKL::PerfmonDecorator> layer(
        new ZKL::PerfmonDecorator(CmpiBroker(server.cmpi()), log, factory));
    EXPECT_EQ(g_belowSource, "plugin");
    EXPECT_EQ(layer->getBroker(), server.cmpi());
    CmpiObjectPath p = fwtest::scriptedPath(1);
    CmpiInstance inst = makeCmpiInstance(CmpiBroker(server.cmpi()), p);
    fwtest::Instances instances;
    fwtest::Paths paths;
    fwtest::MethodValues values;
    // With one delivery per call the totals below follow from the calls: four operations return
    // instances, five return paths and one returns a method value.
    g_script.deliveries = 1;
    g_script.unloadAnswer = 1;
    layer->enumInstanceNames(context, p, paths);
    layer->enumInstances(context, p, nullptr, instances);
    layer->getInstance(context, p, nullptr, instances);
    layer->createInstance(context, p, inst, paths);
    layer->modifyInstance(context, p, inst, nullptr);
    layer->deleteInstance(context, p);
    layer->execQuery(context, p, "q", "WQL", paths);
    EXPECT_EQ(layer->unloadOK(context), 1);
    layer->cleanup(context, false);
    layer->invokeMethod(context, p, "Reset", makeCmpiArgs(CmpiBroker(server.cmpi())), values);
    layer->associators(context, p, "", "", "", "", nullptr, instances);
    layer->associatorNames(context, p, "", "", "", "", paths);
    layer->references(context, p, "", "", nullptr, instances);
    layer->referenceNames(context, p, "", "", paths);
    layer->authorizeFilter(context, nullptr, "Sample_Alert", p, "admin");
    layer->mustPoll(context, nullptr, "Sample_Alert", p);
    layer->activateFilter(context, nullptr, "Sample_Alert", p, true);
    layer->deactivateFilter(context, nullptr, "Sample_Alert", p, true);
    layer->enableIndications(context);
    layer->disableIndications(context);
    EXPECT_EQ(instances.items.size(), 4u);
    EXPECT_EQ(paths.items.size(), 5u);
    EXPECT_EQ(values.items.size(), 1u);

    g_script.failure = Script::STATUS;
    expectStatus(CMPI_RC_ERR_NOT_FOUND, "gone away",
                 [&] { layer->getInstance(context, p, nullptr, instances); });
    g_script.failure = Script::OTHER;
    EXPECT_THROW(layer->cleanup(context, true), std::runtime_error);
    // Must come before timing() is read, as "destructor" is the last name expected.
    layer.reset();

    std::vector<std::string> names{
        "constructor",        "enumInstanceNames", "enumInstances",    "getInstance",
        "createInstance",     "modifyInstance",    "deleteInstance",   "execQuery",
        "unloadOK",           "cleanup",           "invokeMethod",     "associators",
        "associatorNames",    "references",        "referenceNames",   "authorizeFilter",
        "mustPoll",           "activateFilter",    "deactivateFilter", "enableIndications",
        "disableIndications", "getInstance",       "cleanup",          "destructor"};
    std::vector<std::string> lines = timing();
    // An assertion rather than an expectation, because the loop below indexes both lists by the
    // same counter.
    ASSERT_EQ(lines.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(lines[i].rfind(names[i] + " completed in ", 0), 0u) << lines[i];
    // Equal totals mean that nothing was logged under any other source during the whole run.
    EXPECT_EQ(capture.records().size(), lines.size());
}

TEST_F(PerfmonTest, FailuresOfConstructionAndInterfaces) {
    g_throw = true;
    // From 5.0 to 6.25 seconds gives 1.25s. The line is expected although the factory throws and
    // no layer comes into being.
    times(5, 0, 6, 250000);
    expectStatus(CMPI_RC_ERR_FAILED, "cannot build",
                 [&] { ZKL::PerfmonDecorator layer(CmpiBroker(server.cmpi()), log, factory); });
    EXPECT_EQ(timing(), std::vector<std::string>{"constructor completed in 1.25s"});

    g_throw = false;
    g_instanceOnly = true;
    ZKL::PerfmonDecorator layer(CmpiBroker(server.cmpi()), log, factory);
    // Drops the constructor's line, so the one line counted below belongs to associatorNames,
    // which is timed even though the interface is missing.
    capture.clear();
    fwtest::Paths paths;
    expectStatus(CMPI_RC_ERROR_SYSTEM, "Not an association provider", [&] {
        layer.associatorNames(context, fwtest::scriptedPath(1), "", "", "", "", paths);
    });
    ASSERT_EQ(timing().size(), 1u);
    EXPECT_EQ(timing()[0].rfind("associatorNames completed in ", 0), 0u);
}

} // namespace
