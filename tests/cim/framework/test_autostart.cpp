// The autostart layer: the record is served without building the provider,
// every other request builds it once, a failed start is retried.
#include "FrameworkTestSupport.h"
#include "ScriptedProvider.h"

#include <AutostartDecorator.h>
#include <LoggedProvider.h>
#include <TestBroker.h>
#include <ZKLUtil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace CmpiCpp;
using fwtest::expectStatus;
using fwtest::Script;

namespace {

// Checks when the autostart layer builds the provider beneath it and what it answers on its own.
// The fixture puts the layer over a factory that counts its calls and then, depending on a mode,
// returns a scripted provider, returns nothing, throws or returns a provider with fewer
// interfaces. The scripted provider records each request in a shared script, so a test can compare
// what reached it with how often the factory ran. A latch can hold the factory while several
// threads arrive.
const char NS[] = "root/vrn";

Script g_script;
std::atomic<int> g_calls{0};
std::string g_loggerSource;
enum Mode { BUILD, NONE, THROW, INSTANCE_ONLY };
std::atomic<Mode> g_mode{BUILD};

// The latch a factory can wait on.
std::mutex g_latchLock;
std::condition_variable g_latchWake;
// Plain flags guarded by g_latchLock once threads run; SetUp() and the test body set them before
// any thread exists.
bool g_useLatch = false, g_entered = false, g_released = false;

CmpiProvider *factory(const CmpiBroker &, Logger &logger) {
    // Counted before the outcome is chosen, so failed starts are included in the number.
    ++g_calls;
    g_loggerSource = logger.getLogSource();
    {
        std::unique_lock<std::mutex> g(g_latchLock);
        if (g_useLatch) {
            g_entered = true;
            g_latchWake.notify_all();
            // Waiting gives up the mutex, which lets the test take it to see g_entered and set
            // g_released. The predicate also covers a release that came before the wait.
            g_latchWake.wait(g, [] { return g_released; });
        }
    }
    switch (g_mode.load()) {
    case NONE:
        return nullptr;
    case THROW:
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "cannot build");
    case INSTANCE_ONLY:
        return new fwtest::InstanceOnlyProvider;
    default:
        return new fwtest::ScriptedProvider(g_script);
    }
}

CmpiProvider *autostartFactory(const CmpiBroker &broker, Logger &logger);
CmpiProvider *autostartFactory(const CmpiBroker &broker, Logger &logger) {
    return new ZKL::AutostartDecorator(
        broker, logger, new sample::Element(NS, "Sample_AutoStart", {{"ProviderName", "Sample"}}),
        factory);
}

// Rebuilds the layer and resets the global script, counter, mode and latch before each test,
// because those globals outlive a fixture.
class AutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears the broker left by an earlier test, so that finding the server's broker
        // afterwards shows that building the layer stored it.
        ZKL::ZKLUtil::setBroker(CmpiBroker(nullptr));
        g_script.reset();
        g_calls = 0;
        g_mode = BUILD;
        g_useLatch = g_entered = g_released = false;
        layer.reset(new ZKL::AutostartDecorator(
            CmpiBroker(server.cmpi()), log,
            new sample::Element(NS, "Sample_AutoStart", {{"ProviderName", "Sample"}}, &record),
            factory));
    }
    CmpiObjectPath recordPath(const char *host = nullptr) {
        return sample::path(NS, "Sample_AutoStart", {{"ProviderName", "Sample"}}, host);
    }
    CmpiObjectPath classPath(const char *ns, const char *cls) {
        return makeCmpiObjectPath(CmpiBroker(server.cmpi()), ns, cls);
    }

    simbroker::CallScope scope;
    simbroker::TestBroker server;
    LogCapture capture;
    Logger log{"plugin"};
    sample::Probe record;
    // Declared after the broker, log and probe it is built with, so it is destroyed before them.
    std::unique_ptr<ZKL::AutostartDecorator> layer;
    CmpiContext context;
    fwtest::Instances instances;
    fwtest::Paths paths;
};

TEST_F(AutostartTest, ServesTheRecordWithoutStarting) {
    EXPECT_EQ(ZKL::ZKLUtil::getBroker(), server.cmpi());
    EXPECT_EQ(layer->getBroker(), server.cmpi());
    // The class is compared by name only, whatever the namespace.
    layer->enumInstances(context, classPath("root/elsewhere", "sample_autostart"), nullptr,
                         instances);
    layer->enumInstanceNames(context, classPath(NS, "Sample_AutoStart"), paths);
    // A foreign or empty host still names the record; only the keys decide.
    for (const char *host : {"another-host", ""})
        layer->getInstance(context, recordPath(host), nullptr, instances);
    // Three deliveries: one from the enumeration, which used another namespace and letter case,
    // and one for each host. All carry the record's own path, not the one in the request.
    EXPECT_EQ(instances.paths(), std::vector<std::string>(3, recordPath().str()));
    EXPECT_EQ(paths.paths(), std::vector<std::string>{recordPath().str()});
    // With no provider built, the layer answers 0 itself, and neither this call nor cleanup()
    // starts one.
    EXPECT_EQ(layer->unloadOK(context), 0);
    layer->cleanup(context, true);
    EXPECT_EQ(g_calls, 0);
    EXPECT_TRUE(g_script.calls.empty());
    EXPECT_TRUE(capture.texts().empty());
}

TEST_F(AutostartTest, OtherRequestsStartTheProviderOnce) {
    // Same class as the record but another key value, so the layer must pass the request down.
    CmpiObjectPath other =
        sample::path(NS, "Sample_AutoStart", {{"ProviderName", "Other"}}, "client-host");
    layer->getInstance(context, other, nullptr, instances);
    layer->enumInstances(context, classPath(NS, "Sample_Widget"), nullptr, instances);
    fwtest::MethodValues values;
    // A method on the record's own class goes to the provider too.
    layer->invokeMethod(context, recordPath(), "PerformWork",
                        makeCmpiArgs(CmpiBroker(server.cmpi())), values);
    layer->referenceNames(context, other, "", "", paths);
    layer->activateFilter(context, nullptr, "Sample_Alert", other, true);
    // A value other than the layer's own 0 shows that the answer comes from the provider once it
    // exists.
    g_script.unloadAnswer = 2;
    EXPECT_EQ(layer->unloadOK(context), 2);
    layer->cleanup(context, false);
    // Seven requests went down, but only the first one ran the factory.
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_loggerSource, "plugin");
    EXPECT_EQ(g_script.calls, (std::vector<std::string>{"getInstance", "enumInstances",
                                                        "invokeMethod", "referenceNames",
                                                        "activateFilter", "unloadOK", "cleanup"}));
}

// A factory without a result fails each request with 100 and is asked again
// by the next one; a throwing factory's status passes unchanged.
TEST_F(AutostartTest, FailedStartsAreRetried) {
    g_mode = NONE;
    for (int i = 0; i < 2; ++i)
        expectStatus(CMPI_RC_ERROR_SYSTEM, "Unable to start provider", [&] {
            layer->enumInstances(context, classPath(NS, "Sample_Widget"), nullptr, instances);
        });
    EXPECT_EQ(capture.count("Unable to start provider"), 2u);
    EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, "Unable to start provider"));
    // A failed start leaves no provider behind, so the layer still gives its own answer here.
    EXPECT_EQ(layer->unloadOK(context), 0);

    g_mode = THROW;
    capture.clear();
    expectStatus(CMPI_RC_ERR_FAILED, "cannot build", [&] { layer->enableIndications(context); });
    // A status thrown by the factory is not logged by this layer, unlike the missing result above.
    EXPECT_TRUE(capture.texts().empty());

    g_mode = BUILD;
    layer->enumInstances(context, classPath(NS, "Sample_Widget"), nullptr, instances);
    layer->enableIndications(context);
    // Two calls without a result, one that threw and one that succeeded make 4; the last request
    // reuses the provider.
    EXPECT_EQ(g_calls, 4);
    EXPECT_EQ(g_script.calls, (std::vector<std::string>{"enumInstances", "enableIndications"}));
}

TEST_F(AutostartTest, LayerBelowWithoutTheInterface) {
    g_mode = INSTANCE_ONLY;
    fwtest::MethodValues values;
    expectStatus(CMPI_RC_ERROR_SYSTEM, "Not a method provider", [&] {
        layer->invokeMethod(context, recordPath(), "PerformWork",
                            makeCmpiArgs(CmpiBroker(server.cmpi())), values);
    });
    expectStatus(CMPI_RC_ERROR_SYSTEM, "Not an indication provider",
                 [&] { layer->disableIndications(context); });
    // The factory succeeded and only the interface was missing, so the provider is kept and the
    // second request does not build another.
    EXPECT_EQ(g_calls, 1);
}

// Threads that arrive while the first start runs wait for it and use the
// provider it built.
TEST_F(AutostartTest, ConcurrentRequestsBuildOnce) {
    g_useLatch = true;
    const int threads = 8;
    std::atomic<int> answered{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            // Each worker opens its own call scope and collects into its own result; only the
            // layer and the context are shared.
            simbroker::CallScope threadScope;
            fwtest::Paths mine;
            layer->enumInstanceNames(context, classPath(NS, "Sample_Widget"), mine);
            ++answered;
        });
    {
        std::unique_lock<std::mutex> g(g_latchLock);
        // Once this returns, one worker is inside the factory, so no provider exists yet and no
        // request can have been answered.
        g_latchWake.wait(g, [] { return g_entered; });
        EXPECT_EQ(answered, 0);
        g_released = true;
        g_latchWake.notify_all();
    }
    for (auto &t : workers)
        t.join();
    EXPECT_EQ(answered, threads);
    EXPECT_EQ(g_calls, 1);
    // All eight requests reached the single provider, including those that had to wait.
    EXPECT_EQ(g_script.calls.size(), static_cast<size_t>(threads));
}

// Under the logging layer the record counts as one delivered object.
TEST_F(AutostartTest, UnderTheLoggingLayer) {
    ZKL::LoggedProvider top(CmpiBroker(server.cmpi()), log, autostartFactory);
    // Drops whatever building the layers logged, so the exact list below holds just this request.
    capture.clear();
    top.enumInstances(context, classPath(NS, "Sample_AutoStart"), nullptr, instances);
    EXPECT_EQ(
        fwtest::textsFrom(capture, "plugin"),
        (std::vector<std::string>{"enumInstances(" + classPath(NS, "Sample_AutoStart").str() + ")",
                                  "deliver(" + recordPath().str() + ")",
                                  "returned 1 object from enumInstances()"}));
    // The request passed through the logging layer and stopped at the autostart layer, so the
    // factory was not needed.
    EXPECT_EQ(g_calls, 0);
    capture.clear();
    EXPECT_EQ(top.unloadOK(context), 0);
    EXPECT_EQ(capture.texts().back(), "returned from unloadOK, okToUnload");
}

} // namespace
