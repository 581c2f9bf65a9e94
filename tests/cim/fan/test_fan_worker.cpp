// Worker passes over records changed while the provider runs: fan and
// redundancy alerts, visibility carried over to the associations, the
// collection's roll-up and the status posted to the computer system.
#include "FanTestSupport.h"

#include <ZKLUtil.h>

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace fantest;

namespace {

// Subscribing is left to each test, because the provider behaves differently with and without a
// subscription and some tests need both in turn.
class FanWorker : public FanTest {
  protected:
    // Replaces the inherited SetUp without calling it. Each test calls start() itself, with the
    // profile it needs.
    void SetUp() override {}
    // A failed ASSERT leaves this helper but not the test that called it, so the missing
    // subscription then shows up there as missing events.
    void subscribe() {
        simbroker::Reply r = server->subscribe("root/vrn", "ZKL_FanIndication");
        ASSERT_TRUE(r.ok()) << r.msg;
    }
    // One pass; the events it raised.
    std::vector<int> pass() {
        // Cleared first, so that events() and a later indications() hold the alerts of this pass
        // alone.
        server->clearIndications();
        simbroker::Reply r = work();
        // Has to be EXPECT: ASSERT returns without a value and does not compile in a function that
        // returns one.
        EXPECT_TRUE(r.ok()) << r.msg;
        return events();
    }
};

TEST_F(FanWorker, WithoutSubscriptionStatesFollowButNoAlertIsSent) {
    start();
    load();
    // Changed before the pass, which compares the record with the state it last took over. Status
    // 3 is a failed fan: health state 20 on the fan and Error on its module.
    setFan(2, "FanStatus", "3");
    EXPECT_EQ(pass(), std::vector<int>{});
    EXPECT_EQ(instances("ZKL_Fan")[1]["HealthState"], "20");
    EXPECT_EQ(instances("ZKL_FanModule")[1]["Status"], "Error");
    // A failed fan of a redundant group degrades the collection.
    EXPECT_EQ(posts(), std::vector<std::string>{"ZKL_FanCollection=3"});
    EXPECT_EQ(instances("ZKL_FanCollection")[0]["GroupStatusDescriptions"], "{Fans are degraded}");
    // The change was taken over: subscribing later does not replay it.
    subscribe();
    EXPECT_EQ(pass(), std::vector<int>{});
}

// Takes fan 2, a member of group 1, through OK, failed, absent and OK again, with one pass for
// each status.
TEST_F(FanWorker, AFanThatFailsIsRemovedAndComesBack) {
    start();
    load();
    subscribe();
    EXPECT_EQ(pass(), std::vector<int>{});
    // The collection's status is posted by a quiet pass as well, not just after a change.
    EXPECT_EQ(posts(), std::vector<std::string>{"ZKL_FanCollection=2"});

    setFan(2, "FanStatus", "3");
    EXPECT_EQ(pass(), std::vector<int>{3});
    Props alert = indications()[0];
    EXPECT_EQ(alert["TrapID"], "6036");
    EXPECT_EQ(alert["tvxHoTrapFlags"], "16");
    EXPECT_EQ(alert["tvxHeFltTolFanChassis"], "0");
    EXPECT_EQ(alert["tvxHeFltTolFanIndex"], "2");
    // The trap number 6036 ends the first entry. The last two entries end in 0.2, the chassis and
    // fan index also given as separate properties above.
    EXPECT_EQ(alert["IndicationOIDs"], "{1.3.6.1.4.1.232.0.6036,,,1.3.6.1.4.1.232.6.2.6.7.1.1.0.2,"
                                       "1.3.6.1.4.1.232.6.2.6.7.1.2.0.2}");
    // The text ends with the fan's number.
    EXPECT_EQ(alert["Description"].back(), '2');
    EXPECT_NE(alert["AlertingManagedElement"].find("ZKL_Fan"), std::string::npos);
    EXPECT_EQ(alert["AlertingElementFormat"], "2");

    setFan(2, "FanStatus", "4");
    EXPECT_EQ(pass(), std::vector<int>{1});
    // The sensor stays at 6 together with its link to the system, since a fan removed while
    // running does not hide it. ZKL_AssociatedFanSensor still drops to 5 because its other end,
    // the fan, is hidden. A fan that is absent when the model is built has its sensor hidden as
    // well.
    const std::map<std::string, size_t> removed = {{"ZKL_Fan", 5},
                                                   {"ZKL_FanModule", 5},
                                                   {"ZKL_FanLocation", 5},
                                                   {"ZKL_FanSlot", 6},
                                                   {"ZKL_FanSpeedSensor", 6},
                                                   {"ZKL_RealizesFan", 5},
                                                   {"ZKL_SystemFan", 5},
                                                   {"ZKL_AssociatedFanSensor", 5},
                                                   {"ZKL_MemberOfFanRedundancy", 5},
                                                   {"ZKL_MemberOfFanCollection", 5},
                                                   {"ZKL_FanInSlot", 5},
                                                   {"ZKL_SystemPhysicalFan", 5},
                                                   {"ZKL_FanElementLocation", 5},
                                                   {"ZKL_SystemFanSlot", 6},
                                                   {"ZKL_SystemFanSensor", 6},
                                                   {"ZKL_HostedFanCollection", 1}};
    for (const auto &c : removed)
        EXPECT_EQ(count(c.first), c.second) << c.first;
    // Removed while failed: still counted as degraded.
    EXPECT_EQ(posts().back(), "ZKL_FanCollection=3");

    setFan(2, "FanStatus", "1");
    // Just the insertion is reported. Although the fan had failed before it was taken out, coming
    // back as OK does not count as a repair.
    EXPECT_EQ(pass(), std::vector<int>{2});
    // Only the class names of the map are used again; its numbers belong to the removed state.
    for (const auto &c : removed)
        EXPECT_EQ(count(c.first), c.first == "ZKL_HostedFanCollection" ? 1u : 6u) << c.first;
    EXPECT_EQ(posts().back(), "ZKL_FanCollection=2");
}

// statuses and events must have the same length, as the test indexes events with the position in
// statuses.
struct FanSequence {
    const char *name;
    std::vector<const char *> statuses;   // one per pass
    std::vector<std::vector<int>> events; // per pass
};

class FanAlerts : public FanWorker, public ::testing::WithParamInterface<FanSequence> {};

TEST_P(FanAlerts, EachChangeRaisesItsEvents) {
    start();
    // A stand-alone fan, so that every event is delivered.
    profile->remove("fan.ini", "fan 1", "FanRedundancyGroupId");
    load();
    subscribe();
    const FanSequence &s = GetParam();
    for (size_t i = 0; i < s.statuses.size(); ++i) {
        // A pass sees just the status that is in the record when it runs, so each status gets its
        // own pass and none is skipped.
        setFan(1, "FanStatus", s.statuses[i]);
        EXPECT_EQ(pass(), s.events[i]) << "pass " << i << " status " << s.statuses[i];
    }
}

// BackDegraded shows two events from one pass: status 2 after 4 raises 2 for the insertion and 9
// for the degraded state. Repaired goes 2, 1, 1 and gives 9, then 4, then nothing, because the
// third pass finds no change. A fan that is already absent at its first read raises no removal,
// but its return is still reported with 2.
INSTANTIATE_TEST_SUITE_P(
    Sequences, FanAlerts,
    ::testing::Values(FanSequence{"FailedAtFirstRead", {"3"}, {{3}}},
                      FanSequence{"AbsentAtFirstReadOnlyHides", {"4", "4"}, {{}, {}}},
                      FanSequence{"BackDegraded", {"1", "4", "2"}, {{}, {1}, {2, 9}}},
                      FanSequence{"Repaired", {"2", "1", "1"}, {{9}, {4}, {}}},
                      FanSequence{"BackStraightToOk", {"4", "1"}, {{}, {2}}}),
    [](const ::testing::TestParamInfo<FanSequence> &info) { return std::string(info.param.name); });

// initial is the state the provider starts with, while states are set one per pass after that.
// lastPost is compared once, after the last pass.
struct SetSequence {
    const char *name;
    const char *initial;
    std::vector<const char *> states;
    std::vector<std::vector<int>> events;
    const char *lastPost;
};

class RedundancyAlerts : public FanWorker, public ::testing::WithParamInterface<SetSequence> {};

TEST_P(RedundancyAlerts, EachChangeRaisesItsEvents) {
    const SetSequence &s = GetParam();
    start();
    // Has to be in the record before load(). Lost and BootedNonRedundantStays both have state 3 in
    // their first pass and differ only in this value: the first raises 6, the second nothing.
    setGroup(1, "FanRedundancyState", s.initial);
    load();
    subscribe();
    for (size_t i = 0; i < s.states.size(); ++i) {
        setGroup(1, "FanRedundancyState", s.states[i]);
        EXPECT_EQ(pass(), s.events[i]) << "pass " << i << " state " << s.states[i];
    }
    EXPECT_EQ(posts().back(), s.lastPost);
}

// LostThenReduced raises two events in its second pass, 8 for leaving state 3 and 5 for reaching
// state 2. ReducedThenBack and FailedThenBack raise nothing on their return to 1; only leaving
// state 3 is announced. In LostTwice the second pass raises no event, yet the post moves from 2 to
// 3, so the roll-up does not depend on an event being sent.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RedundancyAlerts,
    ::testing::Values(
        SetSequence{"ReducedThenBack", "1", {"2", "1"}, {{5}, {}}, "ZKL_FanCollection=2"},
        // The first roll-up does not count a lost set; the next does.
        SetSequence{"Lost", "1", {"3"}, {{6}}, "ZKL_FanCollection=2"},
        SetSequence{"LostTwice", "1", {"3", "3"}, {{6}, {}}, "ZKL_FanCollection=3"},
        SetSequence{"LostThenReduced", "1", {"3", "2"}, {{6}, {8, 5}}, "ZKL_FanCollection=3"},
        SetSequence{"FailedThenBack", "1", {"4", "1"}, {{10}, {}}, "ZKL_FanCollection=2"},
        SetSequence{"FailedAtStart", "4", {"4"}, {{10}}, "ZKL_FanCollection=6"},
        SetSequence{"ReducedAtStart", "2", {"2"}, {{5}}, "ZKL_FanCollection=3"},
        // Booted non-redundant: silent and not counted while it stays so;
        // once it has recovered, losing redundancy again counts.
        SetSequence{
            "BootedNonRedundant", "3", {"3", "1", "3"}, {{}, {8}, {6}}, "ZKL_FanCollection=3"},
        SetSequence{"BootedNonRedundantStays", "3", {"3", "3"}, {{}, {}}, "ZKL_FanCollection=2"}),
    [](const ::testing::TestParamInfo<SetSequence> &info) { return std::string(info.param.name); });

// The profile has fan 3 failed from the start and outside a group, so no other fan makes up for
// it: the collection is posted as 6, where a failed fan in a redundant group gives 3.
TEST_F(FanWorker, AFailedStandAloneFanFailsTheCollection) {
    start("rack-fanfail");
    load();
    subscribe();
    std::vector<int> got = pass();
    // Must be an ASSERT, as the next line takes the first alert without looking whether there is
    // one.
    ASSERT_EQ(got, std::vector<int>{3});
    Props alert = indications()[0];
    EXPECT_EQ(alert["TrapID"], "6020");
    EXPECT_EQ(alert["tvxHeFltTolFanChassis"], "1");
    // Absence is checked with count(), since [] would return an empty string for a missing
    // property and add it to the map. The entry for the index in the list below is -1 to match.
    EXPECT_EQ(alert.count("tvxHeFltTolFanIndex"), 0u);
    EXPECT_EQ(alert["IndicationOIDs"], "{1.3.6.1.4.1.232.0.6020,,,1.3.6.1.4.1.232.6.2.6.2,-1}");
    EXPECT_EQ(posts(), std::vector<std::string>{"ZKL_FanCollection=6"});
    Props collection = instances("ZKL_FanCollection")[0];
    EXPECT_EQ(collection["GroupOperationalStatus"], "{6}");
    EXPECT_EQ(collection["Description"],
              "This is a collection of all devices including fans that provide cooling. Fans "
              "have failed");
    // Repaired outside a group: trap 6022.
    setFan(3, "FanStatus", "1");
    ASSERT_EQ(pass(), std::vector<int>{4});
    EXPECT_EQ(indications()[0]["TrapID"], "6022");
    // The repair trap carries neither chassis nor index, so both entries are -1.
    EXPECT_EQ(indications()[0]["IndicationOIDs"], "{1.3.6.1.4.1.232.0.6022,,,-1,-1}");
}

// An empty fanType makes the type getter fail, and an empty chassis or index means that the alert
// does not have the property.
struct TrapCase {
    const char *name;
    const char *fanType;
    bool grouped;
    std::vector<const char *> statuses; // of fan 2, one per pass
    int event;                          // of the last alert
    const char *trap, *flags, *chassis, *index, *oids;
};

class FanTraps : public FanWorker, public ::testing::WithParamInterface<TrapCase> {};

// The earlier statuses just bring the fan into the state from which the last change starts. Since
// pass() clears the alerts each time, those read after the loop are from the last pass.
TEST_P(FanTraps, TheLastAlertCarriesItsTrap) {
    const TrapCase &c = GetParam();
    start();
    if (*c.fanType)
        setFan(2, "FanType", c.fanType);
    else
        profile->fail("fan.ini", "fan 2", "getFanType"); // taken as a chassis fan
    if (!c.grouped)
        profile->remove("fan.ini", "fan 2", "FanRedundancyGroupId");
    load();
    subscribe();
    for (const char *status : c.statuses) {
        setFan(2, "FanStatus", status);
        pass();
    }
    std::vector<Props> alerts = indications();
    ASSERT_FALSE(alerts.empty());
    // The last alert of the pass is the one compared, since a pass can raise more than one.
    Props a = alerts.back();
    EXPECT_EQ(a["EventID"], std::to_string(c.event));
    EXPECT_EQ(a["TrapID"], c.trap);
    EXPECT_EQ(a["tvxHoTrapFlags"], c.flags);
    EXPECT_EQ(a["sysName"], ZKL::ZKLUtil::getHostName());
    EXPECT_EQ(a.count("tvxHeFltTolFanChassis") ? a["tvxHeFltTolFanChassis"] : "", c.chassis);
    EXPECT_EQ(a.count("tvxHeFltTolFanIndex") ? a["tvxHeFltTolFanIndex"] : "", c.index);
    EXPECT_EQ(a["IndicationOIDs"], c.oids);
}

// Macros and not constants, because the rows below join them to string literals, which the
// compiler does only with other literals. Both end in 0.2, the chassis and index that the Removed
// and Inserted rows expect.
#define FAN_A "1.3.6.1.4.1.232.6.2.6.7.1.1.0.2"
#define FAN_B "1.3.6.1.4.1.232.6.2.6.7.1.2.0.2"
// For a failure outside a group the type picks the trap: 6023 for type 1 and 6020 for an
// unreadable type. Removal and insertion carry chassis 0 and the fan index whether the fan is
// grouped or not, as the last two rows show, while failures and repairs outside a group have no
// index.
INSTANTIATE_TEST_SUITE_P(
    Rows, FanTraps,
    ::testing::Values(TrapCase{"ProcessorFanFailed",
                               "1",
                               false,
                               {"3"},
                               3,
                               "6023",
                               "16",
                               "1",
                               "",
                               "{1.3.6.1.4.1.232.0.6023,,,1.3.6.1.4.1.232.6.2.6.2,-1}"},
                      TrapCase{"TypeUnreadable",
                               "",
                               false,
                               {"3"},
                               3,
                               "6020",
                               "16",
                               "1",
                               "",
                               "{1.3.6.1.4.1.232.0.6020,,,1.3.6.1.4.1.232.6.2.6.2,-1}"},
                      TrapCase{"ProcessorFanRepaired",
                               "1",
                               false,
                               {"3", "1"},
                               4,
                               "6024",
                               "8",
                               "",
                               "",
                               "{1.3.6.1.4.1.232.0.6024,,,-1,-1}"},
                      TrapCase{"Removed",
                               "2",
                               true,
                               {"1", "4"},
                               1,
                               "6039",
                               "12",
                               "0",
                               "2",
                               "{1.3.6.1.4.1.232.0.6039,,," FAN_A "," FAN_B "}"},
                      TrapCase{"Inserted",
                               "3",
                               false,
                               {"4", "1"},
                               2,
                               "6038",
                               "8",
                               "0",
                               "2",
                               "{1.3.6.1.4.1.232.0.6038,,," FAN_A "," FAN_B "}"}),
    [](const ::testing::TestParamInfo<TrapCase> &info) { return std::string(info.param.name); });

// Group 2 is used so that its number can be seen in the alert: the chassis entry ends in 0.2. A
// set has no fan index, so that property is absent and the last entry is -1.
TEST_F(FanWorker, RedundancyLostCarriesItsTrap) {
    start();
    load();
    subscribe();
    setGroup(2, "FanRedundancyState", "3");
    ASSERT_EQ(pass(), std::vector<int>{6});
    Props a = indications()[0];
    EXPECT_EQ(a["TrapID"], "6037");
    EXPECT_EQ(a["tvxHoTrapFlags"], "12");
    EXPECT_EQ(a["tvxHeFltTolFanChassis"], "0");
    EXPECT_EQ(a.count("tvxHeFltTolFanIndex"), 0u);
    EXPECT_EQ(a["IndicationOIDs"], "{1.3.6.1.4.1.232.0.6037,,,1.3.6.1.4.1.232.6.2.6.7.1.1.0.2,-1}");
    EXPECT_NE(a["AlertingManagedElement"].find("ZKL_FanRedundancySet"), std::string::npos);
}

// A missing trap alone does not stop an alert: the degraded event 9 reaches the subscriber with -1
// as its first entry and no TrapID. The repair that follows is the one that is not delivered.
TEST_F(FanWorker, RepairInAGroupIsBuiltButNotDelivered) {
    start();
    load();
    subscribe();
    setFan(1, "FanStatus", "2");
    EXPECT_EQ(pass(), std::vector<int>{9});
    EXPECT_EQ(indications()[0]["IndicationOIDs"].rfind("{-1,", 0), 0u);
    EXPECT_EQ(indications()[0].count("TrapID"), 0u);
    setFan(1, "FanStatus", "1");
    EXPECT_EQ(pass(), std::vector<int>{});
}

TEST_F(FanWorker, UnsubscribingStopsAlertsAndRefusedDeliveryIsOnlyLogged) {
    start();
    load();
    subscribe();
    // Makes the server refuse the delivery itself while the subscription stays in place, so the
    // provider still raises the alert and gets an error back.
    server->addFailure("root/vrn", "ZKL_FanIndication", "deliverIndication", CMPI_RC_ERR_FAILED,
                       "no consumer");
    setFan(1, "FanStatus", "3");
    {
        // Limited to this block, so that just the messages of the refused delivery are looked at.
        LogCapture capture;
        // pass() also checks that the worker method answered OK, so a refused delivery must not
        // turn into an error of the pass.
        EXPECT_EQ(pass(), std::vector<int>{});
        bool logged = false;
        for (const std::string &t : capture.texts(Logger::LEVEL_ERROR))
            logged = logged || t.rfind("indication send failure: ", 0) == 0;
        EXPECT_TRUE(logged);
    }
    EXPECT_EQ(posts().size(), 1u); // the pass went on to the post
    ASSERT_TRUE(server->unsubscribe("root/vrn", "ZKL_FanIndication").ok());
    setFan(1, "FanStatus", "1");
    // A failing fan is a change that raises event 3 for a subscriber; a repair in a group, as in
    // the line before, would send nothing in either case.
    setFan(2, "FanStatus", "3");
    EXPECT_EQ(pass(), std::vector<int>{});
}

// Thread 0 changes records and runs the passes. Of the five readers, the odd ones ask for the
// collection's members and the even ones for the fans.
TEST_F(FanWorker, PassesAndReadsFromManyThreads) {
    start();
    load();
    subscribe();
    // One scheduler runs the passes while other server threads read.
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 15; ++i) {
                if (t == 0) {
                    // Steps come in pairs: i = 0 and 1 set fans 1 and 2 to OK, i = 2 and 3 set
                    // both to absent, and so on. The last step, i = 14, leaves fan 1 absent.
                    setFan(1 + i % 2, "FanStatus", (i / 2) % 2 ? "4" : "1");
                    EXPECT_TRUE(work().ok());
                } else {
                    simbroker::Reply r = server->enumInstances(
                        path(t % 2 ? "root/vrn:ZKL_MemberOfFanCollection" : "root/vrn:ZKL_Fan"));
                    EXPECT_TRUE(r.ok()) << r.msg;
                    // Just fans 1 and 2 ever go away, so a reader finds at least 6 - 2 = 4
                    // instances at whatever moment it asks.
                    EXPECT_GE(r.items.size(), 4u);
                }
            }
        });
    for (auto &t : threads)
        t.join();
    // With both fans back to OK, a last pass shows everything again.
    setFan(1, "FanStatus", "1");
    setFan(2, "FanStatus", "1");
    ASSERT_TRUE(work().ok());
    EXPECT_EQ(count("ZKL_Fan"), 6u);
    EXPECT_EQ(count("ZKL_MemberOfFanCollection"), 6u);
}

TEST_F(FanWorker, TwoPassesAtOnceRaiseEachAlertOnce) {
    start();
    load();
    subscribe();
    // Lets the provider take over the initial state, so that the rounds below start from a known
    // one.
    pass();
    // Two server threads calling PerformWork together: the second pass waits
    // for the first and finds the change taken over.
    // failed, removed, back in: one alert each (a repair in a group sends none)
    const char *const status[] = {"3", "4", "1"};
    // Event per status, by position: round 0 sets 3 and expects 3, round 1 sets 4 and expects 1,
    // round 2 sets 1 and expects 2, then it starts over.
    const int event[] = {3, 1, 2};
    for (int round = 0; round < 30; ++round) {
        setFan(2, "FanStatus", status[round % 3]);
        // Done here once for both threads. pass() is not used because it clears the alerts when it
        // starts, and the later caller could wipe out what the earlier one had raised.
        server->clearIndications();
        std::thread other([this] { EXPECT_TRUE(work().ok()); });
        EXPECT_TRUE(work().ok());
        other.join();
        // Read after the join, when both passes are over. The exact list catches an alert raised
        // twice as well as one lost.
        EXPECT_EQ(events(), std::vector<int>{event[round % 3]}) << "round " << round;
    }
}

TEST_F(FanWorker, ReadersSeeTheRollUpOfAWholePass) {
    start();
    load();
    // The failed fan makes the right answer differ from the value a fresh roll-up would begin
    // with, so a half-finished one can be recognised.
    setFan(2, "FanStatus", "3");
    ASSERT_TRUE(work().ok());
    // While passes run, each reader sees the roll-up of the last complete
    // pass, never one started from "operating properly".
    std::atomic<bool> done(false);
    std::thread passes([&] {
        for (int i = 0; i < 200; ++i)
            EXPECT_TRUE(work().ok());
        // Set after the last pass, so the reader below keeps asking for as long as passes are
        // running.
        done = true;
    });
    int reads = 0;
    // The second condition makes sure of one read even when the passes end before this thread gets
    // to run.
    while (!done || reads == 0) {
        EXPECT_EQ(instances("ZKL_FanCollection")[0]["GroupStatusDescriptions"],
                  "{Fans are degraded}");
        ++reads;
    }
    passes.join();
}

TEST_F(FanWorker, AFailingStatusPostIsIgnored) {
    start();
    load();
    // The post is a method call on the computer system; its failure must leave the worker method's
    // own return value at 0.
    server->addFailure("root/vrn", "ZKL_ComputerSystem", "PostStatus", CMPI_RC_ERR_FAILED,
                       "base server away");
    simbroker::Reply r = work();
    ASSERT_TRUE(r.ok()) << r.msg;
    EXPECT_EQ(CmpiCpp::CmpiData(r.items[0].data()).str(), "0");
}

// Subscriptions come and go while worker passes raise alerts: no filter
// deactivation or disable runs while one of the plug-in's deliveries is in
// progress (a server may free the filter that a delivery is walking).
TEST_F(FanWorker, DeactivationsWaitForDeliveriesInProgress) {
    start();
    load();
    subscribe();
    EXPECT_EQ(pass(), std::vector<int>{});
    // Stretches each delivery so that a deactivation has a real chance of falling into it.
    server->setDeliveryDelay(20);
    std::atomic<bool> stop(false);
    std::atomic<int> passesDone(0);
    std::thread passes([&] {
        // The cap ends the thread even if stop is never set. work() is called directly because
        // pass() would clear the alerts that the main thread waits for.
        for (int i = 0; i < 400 && !stop; ++i) {
            // Every other pass finds the fan failed and raises an alert; the repair in between
            // sends none but makes the next failure a change again.
            setFan(2, "FanStatus", i % 2 == 0 ? "3" : "1");
            EXPECT_TRUE(work().ok());
            ++passesDone;
        }
    });
    // cycles go on until some passes ran between them, however slow the
    // machine, so that deliveries and deactivations did meet
    for (int i = 0; i < 40 || (passesDone < 5 && i < 4000); ++i) {
        EXPECT_TRUE(server->unsubscribe("root/vrn", "ZKL_FanIndication").ok());
        EXPECT_TRUE(server->subscribe("root/vrn", "ZKL_FanIndication").ok());
        usleep(7000);
    }
    // a delivery that a deactivation waited for finds no subscription; the
    // passes deliver again once the subscription stays
    for (int i = 0; i < 2000 && server->indications().empty(); ++i)
        usleep(5000);
    // The thread is stopped and joined before the checks, so that no delivery is running while the
    // results are read.
    stop = true;
    passes.join();
    // Shows that alerts did go out, without which the count of zero below would mean little.
    EXPECT_FALSE(server->indications().empty());
    EXPECT_EQ(server->deactivationsDuringDelivery(), 0u);
}

} // namespace
