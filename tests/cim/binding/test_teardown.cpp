// How servers really end a provider: the tables cleaned up twice (a
// provider process told to stop twice runs its stop twice, on two threads
// at once), and the last clean-up while a request thread is still inside
// the provider. The provider's cleanup() runs once, the object goes once,
// and no table touches it afterwards.
#include <CmpiCpp.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

using namespace CmpiCpp;

namespace {

struct Ends {
    std::mutex lock;
    std::condition_variable changed;
    int cleanups = 0;
    int deleted = 0;
    // a request inside the provider waits while this is set
    bool holdRequests = false;
    bool requestInside = false;
    int deletedWhileInside = 0;
};
Ends *g_ends = nullptr;

// What a deleted provider leaves: its memory filled with garbage and kept,
// so that any later use through a table crashes at once, in every tree.
std::vector<void *> g_graves;

class Stopped : public CmpiInstanceProvider, public CmpiMethodProvider {
  public:
    Stopped() {}
    ~Stopped() override {
        std::lock_guard<std::mutex> held(g_ends->lock);
        ++g_ends->deleted;
        if (g_ends->requestInside)
            ++g_ends->deletedWhileInside;
    }
    static void operator delete(void *p, std::size_t size) {
        std::memset(p, 0xa5, size);
        g_graves.push_back(p);
    }
    void cleanup(const CmpiContext &, bool) override {
        std::lock_guard<std::mutex> held(g_ends->lock);
        ++g_ends->cleanups;
    }
    void enumInstances(const CmpiContext &, const CmpiObjectPath &, const char **,
                       CmpiInstanceResult &) override {
        std::unique_lock<std::mutex> held(g_ends->lock);
        g_ends->requestInside = true;
        g_ends->changed.notify_all();
        g_ends->changed.wait(held, [] { return !g_ends->holdRequests; });
        g_ends->requestInside = false;
    }
};

class TeardownTest : public ::testing::Test {
  protected:
    void SetUp() override { g_ends = &ends; }
    void TearDown() override {
        for (void *p : g_graves)
            ::operator delete(p);
        g_graves.clear();
        g_ends = nullptr;
    }

    // A provider handed out as the server's instance and method tables.
    void handOut() {
        Stopped *p = new Stopped;
        p->incRefcount();
        instance = p->getInstanceMI();
        p->incRefcount();
        method = p->getMethodMI();
    }
    // What a stopping server does: every table cleaned up, terminating.
    void stop() {
        EXPECT_EQ(instance->ft->cleanup(instance, nullptr, 1).rc, CMPI_RC_OK);
        EXPECT_EQ(method->ft->cleanup(method, nullptr, 1).rc, CMPI_RC_OK);
    }
    CMPIrc request() {
        return instance->ft->enumerateInstances(instance, nullptr, nullptr, nullptr, nullptr).rc;
    }

    Ends ends;
    CMPIInstanceMI *instance = nullptr;
    CMPIMethodMI *method = nullptr;
};

TEST_F(TeardownTest, AStopRepeatedAfterTheProviderWentTouchesNothing) {
    handOut();
    stop();
    EXPECT_EQ(ends.cleanups, 1);
    EXPECT_EQ(ends.deleted, 1);
    stop();
    EXPECT_EQ(method->ft->cleanup(method, nullptr, 0).rc, CMPI_RC_OK);
    EXPECT_EQ(request(), CMPI_RC_ERR_INVALID_HANDLE);
    EXPECT_EQ(ends.cleanups, 1);
    EXPECT_EQ(ends.deleted, 1);
}

TEST_F(TeardownTest, TwoStopsAtOnceEndTheProviderOnce) {
    for (int round = 0; round < 200; ++round) {
        handOut();
        std::thread other([this] { stop(); });
        stop();
        other.join();
    }
    EXPECT_EQ(ends.cleanups, 200);
    EXPECT_EQ(ends.deleted, 200);
}

TEST_F(TeardownTest, TheLastCallInsideOutlivesTheLastCleanup) {
    handOut();
    ends.holdRequests = true;
    CMPIrc inside = CMPI_RC_ERR_FAILED;
    std::thread call([&] { inside = request(); });
    {
        std::unique_lock<std::mutex> held(ends.lock);
        ends.changed.wait(held, [&] { return ends.requestInside; });
    }
    stop();
    EXPECT_EQ(ends.cleanups, 1);
    // cleaned up: no new call gets in, while the one inside goes on
    EXPECT_EQ(request(), CMPI_RC_ERR_INVALID_HANDLE);
    {
        std::lock_guard<std::mutex> held(ends.lock);
        EXPECT_EQ(ends.deleted, 0);
        ends.holdRequests = false;
        ends.changed.notify_all();
    }
    call.join();
    EXPECT_EQ(inside, CMPI_RC_OK);
    EXPECT_EQ(ends.deletedWhileInside, 0);
    EXPECT_EQ(ends.deleted, 1);
}

} // namespace
