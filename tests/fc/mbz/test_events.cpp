// The event service: registration and its limits, delivery through the
// polling thread to each board's client thread, callbacks outside the
// library's locks, unregistration and shutdown without leaked threads.
#include "support.h"

#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

using namespace fctest;

namespace {

int threadCount() {
    int n = 0;
    DIR *d = opendir("/proc/self/task");
    if (!d)
        return -1;
    while (dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

// A joined thread can stay listed for a moment while the kernel reaps it:
// wait (bounded) for the count to come back.
// A loaded machine may take a while to end a thread: wait up to 30 s.
bool threadsBackTo(int n) {
    for (int i = 0; i < 30000; i++) {
        if (threadCount() == n)
            return true;
        usleep(1000);
    }
    return false;
}

struct Seen {
    uint32_t board;
    std::vector<uint8_t> data;
    uint32_t length;
    bool slot_free; // the slot mutex could be taken from the callback
    bool reg_free;  // registering and unregistering worked from the callback
};

std::mutex g_mutex;
std::condition_variable g_cond;
std::vector<Seen> g_seen;

void noop(uint32_t, void *, uint32_t) {}

// Type-2 callback: records the event and proves it runs outside the locks.
void recordEvent(uint32_t board, void *buffer, uint32_t length) {
    Seen s{board,
           std::vector<uint8_t>(static_cast<uint8_t *>(buffer),
                                static_cast<uint8_t *>(buffer) + length),
           length, false, false};
    // Taking the slot mutex (which the polling thread may hold for a moment)
    // would never return if this thread held it.
    pthread_mutex_t *m = nullptr;
    if (GetEventList(2, 0, 0, static_cast<int>(board), nullptr, &m, nullptr) == 0 &&
        pthread_mutex_lock(m) == 0) {
        s.slot_free = true;
        pthread_mutex_unlock(m);
    }
    mbz_event_handle_t h = MBZ_RegisterForEvent(
        static_cast<int>(board), 16, 0, 4, reinterpret_cast<mbz_event_callback_t>(noop), nullptr);
    s.reg_free = h > 1 && MBZ_unRegisterForEvent(static_cast<int>(board), h) == 1;
    std::lock_guard<std::mutex> g(g_mutex);
    g_seen.push_back(s);
    g_cond.notify_all();
}

bool waitSeen(size_t n, int seconds = 30) {
    std::unique_lock<std::mutex> g(g_mutex);
    // A bound against a hang, not a timing expectation.
    return g_cond.wait_for(g, std::chrono::seconds(seconds), [&] { return g_seen.size() >= n; });
}

mbz_event_callback_t cb(void (*f)(uint32_t, void *, uint32_t)) {
    return reinterpret_cast<mbz_event_callback_t>(f);
}

class Events : public Mbz {
  protected:
    void SetUp() override {
        Mbz::SetUp();
        std::lock_guard<std::mutex> g(g_mutex);
        g_seen.clear();
    }
    void TearDown() override {
        for (int b = 0; b < 2; b++)
            MBZ_unRegisterForEvent(b, 0);
        Mbz::TearDown();
    }
};

} // namespace

TEST_F(Events, RegistrationSizesAndDriverConfirmation) {
    mbz_event_handle_t h = MBZ_RegisterForEvent(0, 1, 0, 10, cb(noop), nullptr);
    ASSERT_GT(h, 1u);
    ASSERT_NE(nullptr, mbz::registrationAt(0, 0));
    EXPECT_EQ(168u, mbz::registrationAt(0, 0)->size);
    EXPECT_TRUE(requests(117).empty());

    h = MBZ_RegisterForEvent(0, 32, 0, 100, cb(noop), nullptr);
    ASSERT_GT(h, 1u);
    EXPECT_EQ(12u, mbz::registrationAt(0, 1)->size);
    EXPECT_EQ(1u, requests(117).size());
    EXPECT_EQ(1u, mbz::slotClientCount(0, 0));

    // the driver refuses: nothing of the registration stays
    fcsim::fail(0, 117, EIO);
    EXPECT_EQ(1u, MBZ_RegisterForEvent(0, 32, 0, 0, cb(noop), nullptr));
    EXPECT_EQ(2, mbz::registrationCount(0));
    EXPECT_EQ(1u, mbz::slotClientCount(0, 0));

    // type 8 has no slot of its own without a category
    testing::internal::CaptureStdout();
    EXPECT_EQ(1u, MBZ_RegisterForEvent(0, 8, 0, 16, cb(noop), nullptr));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("GetEventList:0 FC_REG_SANDIAGS_EVENT category x0 not implemented\n"))
        << out;
    EXPECT_NE(std::string::npos,
              out.find("*** AddEventClientListEntry() - GetEventList() call failed."))
        << out;
    EXPECT_EQ(2, mbz::registrationCount(0));
}

TEST_F(Events, AllBoardsRegistrationAndItsRemoval) {
    int before = threadCount();
    mbz_event_handle_t h = MBZ_RegisterForEvent(0, 0x80 | 2, 7, 64, cb(noop), nullptr);
    ASSERT_GT(h, 1u);
    EXPECT_EQ(before + 2, threadCount());
    ASSERT_EQ(1, mbz::registrationCount(0));
    ASSERT_EQ(1, mbz::registrationCount(1));
    const mbz_reg_event_t *first = mbz::registrationAt(0, 0), *second = mbz::registrationAt(1, 0);
    EXPECT_EQ(2u, first->type);
    EXPECT_EQ(0u, first->parent);
    EXPECT_EQ(h, static_cast<mbz_event_handle_t>(first->thread));
    EXPECT_EQ(h, second->parent);
    EXPECT_EQ(7u, second->word);

    mbz_event_handle_t other = MBZ_RegisterForEvent(1, 2, 0, 8, cb(noop), nullptr);
    ASSERT_GT(other, 1u);
    EXPECT_EQ(1, MBZ_unRegisterForEvent(1, h)); // the board argument does not matter
    EXPECT_EQ(0, mbz::registrationCount(0));
    ASSERT_EQ(1, mbz::registrationCount(1));
    EXPECT_EQ(other,
              static_cast<mbz_event_handle_t>(mbz::registrationAt(1, 0)->thread)); // compacted
    EXPECT_EQ(1u, mbz::slotClientCount(1, 2));
    EXPECT_EQ(0, MBZ_unRegisterForEvent(0, h));
    EXPECT_EQ(1, MBZ_unRegisterForEvent(1, other));
    EXPECT_TRUE(threadsBackTo(before)); // every client thread joined
    EXPECT_EQ(0u, mbz::slotClientCount(1, 2));
}

TEST_F(Events, TableLimitAndTheCtForms) {
    std::vector<mbz_event_handle_t> handles;
    for (int i = 0; i < MBZ_EVENT_SLOTS; i++)
        handles.push_back(MBZ_RegisterForEvent(0, 2, 0, 8, cb(noop), nullptr));
    for (mbz_event_handle_t h : handles)
        ASSERT_GT(h, 1u);
    EXPECT_EQ(0u, MBZ_RegisterForEvent(0, 2, 0, 8, cb(noop), nullptr));
    EXPECT_EQ(22, mbz::registrationCount(0));
    EXPECT_EQ(22u, mbz::slotClientCount(0, 2));
    uint32_t status = 0;
    EXPECT_EQ(0u, RegisterForCTEvents(0, 0x1234, nullptr, nullptr, &status));
    EXPECT_EQ(252u, status);
    EXPECT_EQ(0u, mbz::slotClientCount(0, 3));

    // removing one from the middle keeps every other registration in place
    EXPECT_EQ(1, MBZ_unRegisterForEvent(0, handles[5]));
    EXPECT_EQ(21, mbz::registrationCount(0));
    EXPECT_EQ(handles[6], static_cast<mbz_event_handle_t>(mbz::registrationAt(0, 5)->thread));

    mbz_event_handle_t ct = RegisterForCTEvents(1, 0x0102, nullptr, nullptr, &status);
    ASSERT_GT(ct, 1u);
    EXPECT_EQ(65536u, mbz::registrationAt(1, 0)->size);
    EXPECT_EQ(0x0102u, mbz::registrationAt(1, 0)->word);
    mbz_event_handle_t nobody = 12345;
    EXPECT_EQ(250, unRegisterForCTEvent(1, &nobody));
    EXPECT_EQ(0, unRegisterForCTEvent(1, &ct));

    EXPECT_EQ(1, MBZ_unRegisterForEvent(0, 0));
    EXPECT_EQ(0, mbz::registrationCount(0));
    EXPECT_EQ(0u, mbz::slotClientCount(0, 2));
}

TEST_F(Events, PollingDelayAdapts) {
    uint32_t d = 500000;
    for (int i = 0; i < 8; i++)
        d = mbz::nextPollDelay(d, true);
    EXPECT_EQ(1953u, d);
    d = mbz::nextPollDelay(d, true);
    EXPECT_EQ(1000u, d);
    EXPECT_EQ(2000u, mbz::nextPollDelay(d, false));
    EXPECT_EQ(500000u, mbz::nextPollDelay(400000, false));
    EXPECT_EQ(500000u, mbz::nextPollDelay(500000, false));
}

TEST_F(Events, PollingThreadDeliversToEachBoardsClientThread) {
    int before = threadCount();
    // board 0 copies at most 100 bytes of an event; board 1 up to 8192
    mbz_event_handle_t h0 = MBZ_RegisterForEvent(0, 2, 0, 100, cb(recordEvent), nullptr);
    mbz_event_handle_t h1 = MBZ_RegisterForEvent(1, 2, 0, 8192, cb(recordEvent), nullptr);
    ASSERT_GT(h0, 1u);
    ASSERT_GT(h1, 1u);
    std::vector<uint8_t> small(40), large(4096);
    for (size_t i = 0; i < large.size(); i++)
        large[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < small.size(); i++)
        small[i] = static_cast<uint8_t>(0xA0 + i);
    fcsim::postEvent(0, 2, 0, 0, 1, small);
    fcsim::postEvent(0, 2, 0, 0, 2, {});    // no data: no callback
    fcsim::postEvent(0, 4, 0, 0, 3, small); // nobody registered for it
    fcsim::postEvent(0, 2, 0, 0, 4, large); // larger than the registration's buffer
    fcsim::postEvent(3, 2, 0, 0, 5, large); // larger than the poll buffer: EFBIG first

    pthread_t poller;
    ASSERT_EQ(0, pthread_create(&poller, nullptr, EventHandler, nullptr));
    ASSERT_TRUE(waitSeen(3));
    EXPECT_EQ(0, StopEventHandler());
    void *status = reinterpret_cast<void *>(1);
    ASSERT_EQ(0, pthread_join(poller, &status));
    EXPECT_EQ(nullptr, status);

    std::vector<Seen> seen;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        seen = g_seen;
    }
    ASSERT_EQ(3u, seen.size());
    std::vector<Seen> board0, board1;
    for (const Seen &s : seen) {
        EXPECT_TRUE(s.slot_free);
        EXPECT_TRUE(s.reg_free);
        (s.board == 0 ? board0 : board1).push_back(s);
    }
    ASSERT_EQ(2u, board0.size());
    EXPECT_EQ(small, board0[0].data);
    EXPECT_EQ(100u, board0[1].length);
    EXPECT_EQ(std::vector<uint8_t>(large.begin(), large.begin() + 100), board0[1].data);
    ASSERT_EQ(1u, board1.size());
    EXPECT_EQ(large, board1[0].data);

    // the poll answered EFBIG is made again at once with a buffer of the size the driver asked for
    std::vector<fcsim::Entry> polls = requests(132);
    size_t big = 0;
    while (big < polls.size() && polls[big].err != EFBIG)
        big++;
    ASSERT_LT(big + 1, polls.size());
    EXPECT_EQ(1024u, polls[big].out_size);
    EXPECT_EQ(polls[big].board, polls[big + 1].board);
    EXPECT_EQ(4096u, polls[big + 1].out_size);
    EXPECT_EQ(0, polls[big + 1].err);
    EXPECT_EQ(4096u, polls.back().out_size); // and keeps it
    EXPECT_EQ(0u, fcsim::pendingEvents(0));
    EXPECT_EQ(1u, requests(131, 0).size());
    EXPECT_EQ(1u, requests(131, 3).size());
    EXPECT_EQ(1u, requests(138, 0).size());
    EXPECT_EQ(1u, requests(138, 3).size());
    EXPECT_FALSE(fcsim::delivering(0));

    // a second polling thread can start after the stop
    fcsim::clearLog();
    ASSERT_EQ(0, pthread_create(&poller, nullptr, EventHandler, nullptr));
    EXPECT_EQ(0, StopEventHandler());
    ASSERT_EQ(0, pthread_join(poller, &status));
    EXPECT_EQ(nullptr, status);
    EXPECT_EQ(1u, requests(138, 0).size());

    EXPECT_EQ(1, MBZ_unRegisterForEvent(0, 0));
    EXPECT_EQ(1, MBZ_unRegisterForEvent(1, 0));
    EXPECT_TRUE(threadsBackTo(before));
}

// Registrations that could never deliver: no board at the index, or a
// buffer of 0 bytes. Nothing of them stays: no entry, no client, no thread.
TEST_F(Events, RegistrationsThatCannotDeliverAreRefused) {
    struct Case {
        const char *name;
        int board;
        uint32_t type, size;
        mbz_event_handle_t result;
        int slot;
    };
    const Case cases[] = {
        {"index 2, no board there", 2, 2, 16, 0, 2},
        {"index 5, no board there", 5, 16, 16, 0, 4},
        {"index 31, no board there", 31, 4, 64, 0, 3},
        {"index -1", -1, 2, 16, 0, 2},
        {"type 2, size 0", 0, 2, 0, 1, 2},
        {"type 4, size 0", 1, 4, 0, 1, 3},
        {"type 16, size 0", 0, 16, 0, 1, 4},
        {"every board, size 0", 0, 0x80 | 2, 0, 1, 2},
    };
    int before = threadCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, MBZ_RegisterForEvent(c.board, c.type, 0, c.size, cb(noop), nullptr));
        for (int b = 0; b < MBZ_MAX_BOARDS; b++) {
            EXPECT_EQ(0, mbz::registrationCount(b)) << "board " << b;
            EXPECT_EQ(0u, mbz::slotClientCount(b, c.slot)) << "board " << b;
        }
        EXPECT_EQ(before, threadCount());
    }
    // the CT form reports a registration that covers no board like a full table
    uint32_t status = 0;
    EXPECT_EQ(0u, RegisterForCTEvents(2, 0x1234, nullptr, nullptr, &status));
    EXPECT_EQ(252u, status);
    // a forced buffer size is never 0
    EXPECT_GT(MBZ_RegisterForEvent(0, 1, 0, 0, cb(noop), nullptr), 1u);
    EXPECT_EQ(168u, mbz::registrationAt(0, 0)->size);
}

TEST_F(Events, ProbeEndsEveryRegistration) {
    int before = threadCount();
    ASSERT_GT(MBZ_RegisterForEvent(0, 0x82, 0, 16, cb(noop), nullptr), 1u);
    fcsim::postEvent(0, 2, 0, 0, 0, {1, 2, 3});
    ASSERT_EQ(2, probe());
    EXPECT_EQ(0, mbz::registrationCount(0));
    EXPECT_EQ(0, mbz::registrationCount(1));
    EXPECT_TRUE(threadsBackTo(before));
    EXPECT_EQ(2, GetEventsCount());
    EXPECT_EQ(2, GetMissedEventsCount());
}

TEST(MbzExports, EventAndRegionFamiliesAreExported) {
    void *lib = dlopen(MBZ_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    for (const char *name : {"MBZ_RegisterForEvent",
                             "RegisterForEvent",
                             "RegisterForCTEvents",
                             "MBZ_unRegisterForEvent",
                             "unRegisterForEvent",
                             "unRegisterForCTEvent",
                             "EventHandler",
                             "StopEventHandler",
                             "GetEventsCount",
                             "GetMissedEventsCount",
                             "InitEventClientList",
                             "GetEventList",
                             "AddEventClientListEntry",
                             "RemoveEventClientListEntry",
                             "RemoveEventFromClientList",
                             "WaitForEvent",
                             "InvokeCallback",
                             "ValidateRegistration",
                             "EventClient_Visor",
                             "EventHandler_Cancel",
                             "MutexUnlock_Cancel",
                             "EventClient_Cancel",
                             "removeRegEvent",
                             "unRegOnId",
                             "unRegOnChild",
                             "MBZ_SD_RegisterForEvent",
                             "MBZ_SD_unRegisterForEvent",
                             "mbz_sd_validate_category",
                             "sd_get_event_size",
                             "get_sd_error_code",
                             "InvokeSDCallback",
                             "mbz_sd_show_events",
                             "sd_event_inject",
                             "sd_test_set",
                             "mbz_events_list_head",
                             "MBZ_IssueUpdateCfgMBox",
                             "MBZ_IssueDumpMBox",
                             "MBZ_SetRegion14",
                             "MBZ_InitR22",
                             "MBZ_InitR23",
                             "MBZ_SetRegion22",
                             "MBZ_GetRegion22",
                             "MBZ_SetPersistLinkDown",
                             "MBZ_GetPersistLinkDown",
                             "MBZ_FCoESetParams",
                             "MBZ_FCoEGetParams",
                             "MBZ_FCoESetFCFConnectList",
                             "MBZ_FCoEGetFCFConnectList",
                             "MBZ_FCoEGetFCFList"})
        EXPECT_NE(nullptr, dlsym(lib, name)) << name;
    for (const char *name :
         {"mbz_RegEvent", "mbz_RegEventCnt", "mbz_regevent_mutex", "event_client_list",
          "regionSize", "readRegion23", "stop_event_handler_mutex"})
        EXPECT_EQ(nullptr, dlsym(lib, name)) << name;
    dlclose(lib);
}

namespace {

std::vector<int> g_self_results;
std::vector<uint32_t> g_witnessed; // boards whose witness registration saw an event

// CT callback that removes its own registration (user = its handle).
void unregisterSelf(uint32_t board, uint32_t, void *, uint32_t, uint32_t, void *user) {
    int rc =
        MBZ_unRegisterForEvent(static_cast<int>(board), *static_cast<mbz_event_handle_t *>(user));
    std::lock_guard<std::mutex> g(g_mutex);
    g_self_results.push_back(rc);
    g_seen.push_back(Seen{board, {}, 0, true, true});
    g_cond.notify_all();
}

void witness(uint32_t board, uint32_t, void *, uint32_t, uint32_t, void *) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_witnessed.push_back(board);
    g_cond.notify_all();
}

void subject32(uint32_t board, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_seen.push_back(Seen{board, {}, 0, true, true});
    g_cond.notify_all();
}

void witness32(uint32_t board, uint32_t, uint32_t) {
    witness(board, 0, nullptr, 0, 0, nullptr);
}

mbz_event_callback_t cb32(void (*f)(uint32_t, uint32_t, uint32_t)) {
    return reinterpret_cast<mbz_event_callback_t>(f);
}

void clearSeen() {
    std::lock_guard<std::mutex> g(g_mutex);
    g_self_results.clear();
    g_seen.clear();
    g_witnessed.clear();
}

bool waitWitnessed(size_t n) {
    std::unique_lock<std::mutex> g(g_mutex);
    return g_cond.wait_for(g, std::chrono::seconds(30), [&] { return g_witnessed.size() >= n; });
}

// The polling thread for the length of a test.
class Poller {
  public:
    Poller() { started_ = pthread_create(&thread_, nullptr, EventHandler, nullptr) == 0; }
    ~Poller() {
        if (started_)
            join();
    }
    bool started() const { return started_; }
    void *join() {
        StopEventHandler();
        void *status = reinterpret_cast<void *>(2);
        pthread_join(thread_, &status);
        started_ = false;
        return status;
    }

  private:
    pthread_t thread_;
    bool started_ = false;
};

} // namespace

// A callback removing its own registration: the other boards' parts go at
// once, its own part when the callback has returned; the call reports the
// whole removal, and no callback follows it.
TEST_F(Events, ACallbackRemovesItsOwnRegistration) {
    struct Case {
        const char *name;
        uint32_t type;
        int event_board; // driver board the event comes from
        uint32_t library_board;
    };
    for (const Case &c :
         {Case{"single board", MBZ_EVENT_CT, 0, 0}, Case{"all boards, first part", 0x80 | 4, 0, 0},
          Case{"all boards, second part", 0x80 | 4, 3, 1}}) {
        SCOPED_TRACE(c.name);
        clearSeen();
        Poller poller;
        ASSERT_TRUE(poller.started());
        int before = threadCount();
        static mbz_event_handle_t handle;
        handle = MBZ_RegisterForEvent(
            0, c.type, 0x0FC, 64, reinterpret_cast<mbz_event_callback_t>(unregisterSelf), &handle);
        ASSERT_GT(handle, 1u);
        fcsim::postEvent(c.event_board, 4, 0, 0, 0x20FC, {1, 2, 3, 4});
        ASSERT_TRUE(waitSeen(1));
        EXPECT_TRUE(threadsBackTo(before)); // every client thread of it ended, its own too
        EXPECT_EQ(std::vector<int>{1}, g_self_results);
        for (int b = 0; b < 2; b++) {
            EXPECT_EQ(0, mbz::registrationCount(b));
            EXPECT_EQ(0u, mbz::slotClientCount(b, 3));
        }
        EXPECT_EQ(0, MBZ_unRegisterForEvent(0, handle)); // nothing is left to remove

        // events after the removal reach only a new registration
        uint32_t status = 0;
        mbz_event_handle_t w = RegisterForCTEvents(static_cast<int>(c.library_board), 0x0FC,
                                                   witness, nullptr, &status);
        ASSERT_GT(w, 1u);
        fcsim::postEvent(c.event_board, 4, 0, 0, 0x20FC, {5, 6});
        ASSERT_TRUE(waitWitnessed(1));
        EXPECT_EQ(nullptr, poller.join());
        EXPECT_EQ(1u, g_seen.size());
        EXPECT_EQ(1, MBZ_unRegisterForEvent(0, w));
    }
}

// An all-boards registration that fails on a later board leaves nothing on
// the boards before it: no registration, no client thread, no callback.
TEST_F(Events, FailedAllBoardsRegistrationUndoesTheEarlierBoards) {
    struct Case {
        const char *name;
        bool fill_board1; // else the driver refuses the confirmation on board 1
        mbz_event_handle_t result;
    };
    for (const Case &c :
         {Case{"driver refuses on board 1", false, 1}, Case{"board 1 table full", true, 0}}) {
        SCOPED_TRACE(c.name);
        clearSeen();
        if (c.fill_board1)
            for (int i = 0; i < MBZ_EVENT_SLOTS; i++)
                ASSERT_GT(MBZ_RegisterForEvent(1, 2, 0, 8, cb(noop), nullptr), 1u);
        else
            fcsim::fail(3, 117, EIO);
        int before = threadCount();
        EXPECT_EQ(c.result, MBZ_RegisterForEvent(0, 0x80 | 32, 0, 0, cb32(subject32), nullptr));
        EXPECT_TRUE(threadsBackTo(before));
        EXPECT_EQ(0, mbz::registrationCount(0));
        EXPECT_EQ(0u, mbz::slotClientCount(0, 0));
        EXPECT_EQ(c.fill_board1 ? MBZ_EVENT_SLOTS : 0, mbz::registrationCount(1));

        // an event on board 0 reaches only the registration made afterwards
        mbz_event_handle_t w = MBZ_RegisterForEvent(0, 32, 0, 0, cb32(witness32), nullptr);
        ASSERT_GT(w, 1u);
        Poller poller;
        ASSERT_TRUE(poller.started());
        fcsim::postEvent(0, 32, 0, 0, 0, std::vector<uint8_t>(12, 1));
        ASSERT_TRUE(waitWitnessed(1));
        EXPECT_EQ(nullptr, poller.join());
        EXPECT_TRUE(g_seen.empty());
        EXPECT_EQ(1, MBZ_unRegisterForEvent(0, w));
        MBZ_unRegisterForEvent(1, 0);
    }
}

// A board that is gone (every poll ENODEV) is dropped after the limit; the
// other boards keep their events.
TEST_F(Events, GoneBoardDoesNotStopTheOthers) {
    ASSERT_GT(MBZ_RegisterForEvent(0, 2, 0, 16, cb(recordEvent), nullptr), 1u);
    fcsim::fail(3, 132, ENODEV, -1);
    Poller poller;
    ASSERT_TRUE(poller.started());
    testing::internal::CaptureStderr();
    // One event at a time keeps the passes coming until board 3 is given up
    // (how many passes one event takes depends on the scheduling).
    size_t events = 0;
    auto deliverOne = [&] {
        fcsim::postEvent(0, 2, 0, 0, static_cast<uint32_t>(events), {static_cast<uint8_t>(events)});
        events++;
        return waitSeen(events);
    };
    while (requests(132, 3).size() < 31 && events < 5000)
        ASSERT_TRUE(deliverOne()) << "event " << events;
    for (int i = 0; i < 5; i++) // the healthy board is still served
        ASSERT_TRUE(deliverOne()) << "event " << events;
    EXPECT_EQ(nullptr, poller.join());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(31u, requests(132, 3).size());
    EXPECT_NE(std::string::npos, err.find("EventHandler: board 1 is gone")) << err;
    EXPECT_EQ(1u, requests(138, 0).size());
    EXPECT_TRUE(requests(138, 3).empty());
    for (size_t i = 0; i < events; i++)
        EXPECT_EQ(std::vector<uint8_t>{static_cast<uint8_t>(i)}, g_seen[i].data);
}

// Idle passes wait up to half a second each, and a start retry a second:
// these run with the slow tests.
class EventsSlow : public Events {};

TEST_F(EventsSlow, PollingThreadEndsWhenEveryBoardIsGone) {
    fcsim::fail(-1, 132, ENODEV, -1);
    pthread_t poller;
    ASSERT_EQ(0, pthread_create(&poller, nullptr, EventHandler, nullptr));
    void *status = nullptr;
    ASSERT_EQ(0, pthread_join(poller, &status));
    EXPECT_EQ(reinterpret_cast<void *>(1), status);
    EXPECT_EQ(31u, requests(132, 0).size());
    EXPECT_EQ(31u, requests(132, 3).size());
}

namespace {

// Board index 1 (driver board 3) refuses to start delivery with err every
// time: after its tries it is left out and board 0 keeps its events.
void boardRefusingTheStartIsLeftOut(int err) {
    ASSERT_GT(MBZ_RegisterForEvent(0, 2, 0, 16, cb(recordEvent), nullptr), 1u);
    fcsim::fail(3, 131, err, -1);
    fcsim::postEvent(0, 2, 0, 0, 1, {9});
    Poller poller;
    ASSERT_TRUE(poller.started());
    ASSERT_TRUE(waitSeen(1, 120)); // after the 31 tries of about a second each
    fcsim::postEvent(0, 2, 0, 0, 2, {10});
    ASSERT_TRUE(waitSeen(2));
    EXPECT_EQ(nullptr, poller.join());
    EXPECT_EQ(31u, requests(131, 3).size());
    EXPECT_TRUE(requests(132, 3).empty());
    EXPECT_TRUE(requests(138, 3).empty());
    EXPECT_EQ(1u, requests(138, 0).size());
    EXPECT_EQ(std::vector<uint8_t>{9}, g_seen.at(0).data);
    EXPECT_EQ(std::vector<uint8_t>{10}, g_seen.at(1).data);
}

} // namespace

TEST_F(EventsSlow, BoardGoneAtTheStartIsLeftOut) {
    boardRefusingTheStartIsLeftOut(ENODEV);
}

TEST_F(EventsSlow, BoardFailingAtTheStartIsLeftOut) {
    boardRefusingTheStartIsLeftOut(EIO);
}

TEST_F(EventsSlow, PollingThreadEndsWhenNoBoardStarts) {
    fcsim::fail(-1, 131, EIO, -1);
    pthread_t poller;
    ASSERT_EQ(0, pthread_create(&poller, nullptr, EventHandler, nullptr));
    void *status = nullptr;
    ASSERT_EQ(0, pthread_join(poller, &status));
    EXPECT_EQ(reinterpret_cast<void *>(1), status);
    EXPECT_EQ(31u, requests(131, 0).size());
    EXPECT_EQ(31u, requests(131, 3).size());
    EXPECT_TRUE(requests(132).empty());
}

// A start that fails once is tried again a second later, whatever the
// failure; the boards are then served as usual.
TEST_F(Events, StartRetriesABoardThatIsNotThereYet) {
    for (int err : {ENODEV, EIO}) {
        SCOPED_TRACE(err);
        fcsim::clearLog();
        fcsim::fail(0, 131, err);
        pthread_t poller;
        ASSERT_EQ(0, pthread_create(&poller, nullptr, EventHandler, nullptr));
        StopEventHandler();
        void *status = reinterpret_cast<void *>(1);
        ASSERT_EQ(0, pthread_join(poller, &status));
        EXPECT_EQ(nullptr, status);
        EXPECT_EQ(2u, requests(131, 0).size());
        EXPECT_EQ(1u, requests(131, 3).size());
    }
}

TEST_F(Events, ClientListBuildingBlocks) {
    mbz_event_client_t *entry = nullptr;
    pthread_mutex_t *m = nullptr;
    pthread_cond_t *c = nullptr;
    ASSERT_EQ(0, AddEventClientListEntry(1, 16, 0, 0, &entry, &m, &c));
    EXPECT_EQ(1u, mbz::slotClientCount(1, 4));
    EXPECT_EQ(1, RemoveEventFromClientList(entry)); // empty queue
    EXPECT_EQ(0, RemoveEventClientListEntry(1, 16, 0, 0, pthread_self()));
    EXPECT_EQ(1, RemoveEventClientListEntry(1, 16, 0, 0, pthread_self()));
    // an entry that belongs to a registration goes only with it
    ASSERT_GT(MBZ_RegisterForEvent(1, 16, 0, 4, cb(noop), nullptr), 1u);
    EXPECT_EQ(1, RemoveEventClientListEntry(1, 16, 0, 0, pthread_self()));
    EXPECT_EQ(1u, mbz::slotClientCount(1, 4));
    mbz_event_client_t **head = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, GetEventList(8, 512, 3, 1, &head, &m, &c));
    EXPECT_EQ(nullptr, head);
    EXPECT_EQ(1, GetEventList(64, 0, 0, 1, &head, &m, &c));
    EXPECT_EQ("GetEventList:1 FC_REG_SANDIAGS_EVENT subcategory x3 not implemented\n"
              "GetEventList:1 EVENT x40 not implemented\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, GetEventList(8, 2048, 1, 1, &head, &m, &c));
}
