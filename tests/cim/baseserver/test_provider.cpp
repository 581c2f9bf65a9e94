// The base-server provider object over the test broker: model build, the
// served classes, the status roll-up and the methods.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "AddOpStatusInstanceResult.h"
#include "Logger.h"
#include "MRAControl.h"
#include "TestBroker.h"
#include "ZKLBaseServerProvider.h"
#include "ZKLUtil.h"

using CmpiCpp::CmpiArgs;
using CmpiCpp::CmpiArray;
using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;
using CmpiCpp::CmpiStatus;

namespace {

// Takes the place of the server's result object: what a provider call delivers is kept in order,
// to be counted and indexed once the call has returned.
class Instances : public CmpiCpp::CmpiInstanceResult {
  public:
    void deliver(const CmpiInstance &instance) override { items.push_back(instance); }
    std::vector<CmpiInstance> items;
};

class Paths : public CmpiCpp::CmpiObjectPathResult {
  public:
    void deliver(const CmpiObjectPath &path) override { items.push_back(path); }
    std::vector<CmpiObjectPath> items;
};

// Overriding one deliver would hide the other overloads of the base class, hence the using
// declaration. Only unsigned return values are collected.
class Returned : public CmpiCpp::CmpiMethodResult {
  public:
    using CmpiCpp::CmpiMethodResult::deliver;
    void deliver(unsigned int value) override { values.push_back(value); }
    std::vector<unsigned int> values;
};

// The elements are read as 16-bit values and widened, so that a whole array can be compared with a
// plain list of numbers. An absent property throws here, so a test that expects absence uses has
// instead.
std::vector<unsigned> uint16s(const CmpiInstance &instance, const char *name) {
    CmpiArray array = instance.getProperty(name);
    std::vector<unsigned> out;
    for (unsigned i = 0; i < array.getSize(); ++i)
        out.push_back(static_cast<unsigned short>(array.getElementAt(i)));
    return out;
}

std::vector<std::string> strings(const CmpiInstance &instance, const char *name) {
    CmpiArray array = instance.getProperty(name);
    std::vector<std::string> out;
    for (unsigned i = 0; i < array.getSize(); ++i)
        out.push_back(array.getElementAt(i).str());
    return out;
}

// getProperty throws a CmpiStatus for a property the instance does not carry, and that exception
// is the only sign of absence. A property set to an empty text still counts as present.
bool has(const CmpiInstance &instance, const char *name) {
    try {
        instance.getProperty(name);
        return true;
    } catch (const CmpiStatus &) {
        return false;
    }
}

std::string text(const CmpiInstance &instance, const char *name) {
    return instance.getProperty(name).str();
}

// Ends in a space because the word for the rolled-up status, such as Degraded, follows directly.
const char SENTENCE[] = "One or more of the subsystems that make up this computer system have "
                        "an Operational status value of ";

// Gives each test its own broker, a private copy of a host profile and a provider that is made on
// first use. Tests change the profile or the broker before the request that is to see the change,
// and drop the provider when they need a fresh one.
class BaseServer : public ::testing::Test {
  protected:
    void SetUp() override { useProfile("default"); }

    // Copies the named host's files into a new directory, so that a test can edit or break records
    // without touching the source tree. It has to run before the provider reads its data.
    void useProfile(const char *name) {
        // mkdtemp writes the final name over the X characters, so the template must be a writable
        // array.
        char tmpl[] = "/tmp/zkl-bs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        profile.reset(new zkl_mra_control::MRAProfile(zkl_mra_control::MRAProfile::copyOf(
            std::string(ZKL_TEST_SOURCE_DIR) + "/sim/hosts/" + name + "/cim", dir)));
        profile->activate();
    }

    // The provider goes first, while its broker and profile still exist. The process-wide broker
    // is cleared because it would otherwise point to this test's broker after that is gone, and
    // the environment variable must not lead the next test to the deleted directory.
    void TearDown() override {
        provider.reset();
        ZKL::ZKLUtil::setBroker(CmpiCpp::CmpiBroker(nullptr));
        std::system(("rm -rf '" + dir + "'").c_str());
        unsetenv("ZKL_MRA_DIR");
    }

    // Adds an instance to the class in root/cimv2 from which the provider takes the operating
    // system's caption and boot time. The order of calls is the order in which the provider finds
    // them.
    void hypervisor(const std::string &id, const std::string &name, const std::string &started) {
        std::string error;
        ASSERT_TRUE(broker.configLine("standin-instance root/cimv2:"
                                      "VMware_HypervisorSoftwareIdentity.InstanceID=\"" +
                                          id + "\" ElementName=\"" + name +
                                          "\" LastStartTime=datetime:" + started,
                                      "", error))
            << error;
    }

    // Creates the provider only when it is first needed, so that a test can prepare files, profile
    // records and a log capture beforehand. After provider.reset() the next call here makes a new
    // one, with no posted statuses and no model. The creation is not locked; a test with several
    // threads calls it once before starting them.
    ZKL::ZKLBaseServerProvider &bs() {
        if (!provider)
            provider.reset(new ZKL::ZKLBaseServerProvider(CmpiCpp::CmpiBroker(broker.cmpi()), log));
        return *provider;
    }

    // A path with a class and no keys, as an enumeration or a method call takes it.
    CmpiObjectPath classPath(const char *cls) {
        return CmpiCpp::makeCmpiObjectPath(CmpiCpp::CmpiBroker(broker.cmpi()), "root/vrn", cls);
    }

    std::vector<CmpiInstance> enumerate(const char *cls) {
        Instances out;
        bs().enumInstances(context, classPath(cls), nullptr, out);
        return out.items;
    }

    // Fetches the computer system by its path rather than by enumeration. If nothing was
    // delivered, at(0) throws and ends the test instead of reading an element that is not there.
    CmpiInstance system() {
        Instances out;
        bs().getInstance(context, ZKL::ZKLUtil::getComputerSystemPath(), nullptr, out);
        EXPECT_EQ(out.items.size(), 1u);
        return out.items.at(0);
    }

    CmpiArgs args() { return CmpiCpp::makeCmpiArgs(CmpiCpp::CmpiBroker(broker.cmpi())); }

    // Returns the one value the method delivered. The 9999 stands for no value at all, so that a
    // comparison with the expected code fails. A method that refuses throws instead, which failure
    // is there to catch.
    unsigned invoke(const char *method, const CmpiArgs &in) {
        Returned out;
        bs().invokeMethod(context, classPath("ZKL_ComputerSystem"), method, in, out);
        EXPECT_EQ(out.values.size(), 1u);
        return out.values.empty() ? 9999 : out.values[0];
    }

    // For posts that must be accepted. The status is passed as a 16-bit value, since PostStatus
    // refuses other types.
    void post(const std::string &cls, unsigned short status) {
        CmpiArgs in = args();
        in.addArg("ClassName", cls);
        in.addArg("Status", status);
        EXPECT_EQ(invoke("PostStatus", in), 0u);
    }

    // The status code of a call that must fail.
    int failure(const char *method, const CmpiArgs &in, std::string *msg = nullptr) {
        // Gives 0 when the call did not throw, so a test that expects an error code fails on an
        // unexpected success. In that case msg is left as it was.
        try {
            invoke(method, in);
        } catch (const CmpiStatus &status) {
            if (msg != nullptr)
                *msg = status.getMsg();
            return status.getRC();
        }
        return 0;
    }

    // Members are destroyed in reverse order, so the provider, declared last, goes before the
    // profile, the log and the broker that it was given.
    simbroker::TestBroker broker;
    simbroker::CallScope scope;
    CmpiCpp::CmpiContext context{nullptr};
    Logger log{"ZKLBaseServer"};
    std::string dir;
    std::unique_ptr<zkl_mra_control::MRAProfile> profile;
    std::unique_ptr<ZKL::ZKLBaseServerProvider> provider;
};

// ---- status roll-up

struct RollUpCase {
    // Statuses are posted in this order. In the expected lists the first entry is the computer
    // system's own rolled-up status, and the rest are the posted ones sorted by class name; status
    // and classes run in parallel.
    std::vector<std::pair<std::string, unsigned short>> posts;
    std::vector<unsigned> status;
    std::vector<std::string> classes;
    unsigned health;
    const char *summary;
    std::string firstDescription;
};

// The worst posted status decides, but not by its number: 10 alone gives 3, Degraded, while 7
// gives 6, Error, even beside a 10. The values 0, 1 and 65535 leave the system at 2, OK. Health is
// 0 while nothing was posted, then 5, 10 or 20 for OK, Degraded and Error. Posting A twice keeps
// only the second value, so 7 followed by 2 ends as OK.
TEST_F(BaseServer, RollsPostedStatusesUpIntoTheComputerSystem) {
    const RollUpCase cases[] = {
        {{}, {2}, {"ZKL_ComputerSystem"}, 0, "OK", "OK"},
        {{{"ZKL_FanCollection", 3}},
         {3, 3},
         {"ZKL_ComputerSystem", "ZKL_FanCollection"},
         10,
         "Degraded",
         std::string(SENTENCE) + "Degraded"},
        {{{"A", 7}, {"A", 2}}, {2, 2}, {"ZKL_ComputerSystem", "A"}, 5, "OK", "OK"},
        {{{"B", 10}, {"A", 7}},
         {6, 7, 10},
         {"ZKL_ComputerSystem", "A", "B"},
         20,
         "Error",
         std::string(SENTENCE) + "Error"},
        {{{"A", 10}},
         {3, 10},
         {"ZKL_ComputerSystem", "A"},
         10,
         "Degraded",
         std::string(SENTENCE) + "Degraded"},
        {{{"A", 0}}, {2, 0}, {"ZKL_ComputerSystem", "A"}, 5, "OK", "OK"},
        {{{"A", 1}}, {2, 1}, {"ZKL_ComputerSystem", "A"}, 5, "OK", "OK"},
        {{{"A", 65535}}, {2, 65535}, {"ZKL_ComputerSystem", "A"}, 5, "OK", "OK"},
        {{{"A", 4}, {"B", 13}, {"C", 11}},
         {6, 4, 13, 11},
         {"ZKL_ComputerSystem", "A", "B", "C"},
         20,
         "Error",
         std::string(SENTENCE) + "Error"},
    };
    for (const RollUpCase &c : cases) {
        // Posted statuses live in the provider, so each case needs a new one.
        provider.reset();
        for (const auto &p : c.posts)
            post(p.first, p.second);
        // Fetching by path and enumerating must both carry the rolled-up status.
        for (const CmpiInstance &cs : {system(), enumerate("ZKL_ComputerSystem").at(0)}) {
            SCOPED_TRACE(c.status.size());
            EXPECT_EQ(uint16s(cs, "OperationalStatus"), c.status);
            EXPECT_EQ(strings(cs, "OperationalStatusClassNames"), c.classes);
            EXPECT_EQ(static_cast<unsigned short>(cs.getProperty("HealthState")), c.health);
            EXPECT_EQ(text(cs, "Status"), c.summary);
            std::vector<std::string> descriptions = strings(cs, "StatusDescriptions");
            ASSERT_EQ(descriptions.size(), c.status.size());
            EXPECT_EQ(descriptions[0], c.firstDescription);
            CmpiCpp::CmpiDateTime changed = cs.getProperty("TimeOfLastStateChange");
            // Here the property is a point in time with value 0. The same instance reached through
            // an association has a zero interval instead.
            EXPECT_FALSE(changed.isInterval());
            EXPECT_EQ(changed.getTimeT(), 0);
        }
    }
}

// The first text describes the rolled-up status and each later one its own posted value, in class
// name order: A with 7 is a non-recoverable error, B with 10 is stopped. C sorts last, so its
// unknown value is found at the back.
TEST_F(BaseServer, PostedStatusesHaveTheirOwnDescriptions) {
    post("A", 7);
    post("B", 10);
    EXPECT_EQ(strings(system(), "StatusDescriptions"),
              (std::vector<std::string>{std::string(SENTENCE) + "Error", "Non-recoverable error",
                                        "Stopped"}));
    post("C", 65535);
    EXPECT_EQ(strings(system(), "StatusDescriptions").back(), "Unknown");
}

// Each post logs itself and then the full table. The table is in class name order, so A comes
// before the collection that was posted earlier.
TEST_F(BaseServer, PostStatusLogsTheWholeMap) {
    LogCapture capture;
    post("ZKL_FanCollection", 3);
    EXPECT_TRUE(capture.contains("Received status update from ZKL_FanCollection -> 3"));
    EXPECT_TRUE(capture.contains("Group status now (ZKL_FanCollection, 3) "));
    post("A", 2);
    EXPECT_TRUE(capture.contains("Group status now (A, 2) (ZKL_FanCollection, 3) "));
}

// Code 4 is the CMPI code for an invalid parameter, and the message is just the name of the
// argument at fault. The third case gives both arguments but the status as a string, which is
// refused like a missing one.
TEST_F(BaseServer, PostStatusRefusesMissingOrMistypedArguments) {
    struct Case {
        bool className, status, statusAsString;
        const char *msg;
        const char *line;
    } cases[] = {
        {true, false, false, "Status", "Error fetching Status arg: "},
        {false, true, false, "ClassName", "Error fetching ClassName arg: "},
        {true, true, true, "Status", "Error fetching Status arg: "},
    };
    for (const Case &c : cases) {
        LogCapture capture;
        CmpiArgs in = args();
        if (c.className)
            in.addArg("ClassName", "X");
        if (c.status) {
            if (c.statusAsString)
                in.addArg("Status", "3");
            else
                in.addArg("Status", static_cast<unsigned short>(3));
        }
        std::string msg;
        EXPECT_EQ(failure("PostStatus", in, &msg), 4);
        EXPECT_EQ(msg, c.msg);
        bool logged = false;
        // Only the start of the line is compared, since what follows the colon is not fixed here.
        for (const std::string &t : capture.texts(Logger::LEVEL_ERROR))
            logged = logged || t.rfind(c.line, 0) == 0;
        EXPECT_TRUE(logged) << c.line;
    }
    // After all refusals only the system's own 2 is listed, so none of the attempts left an entry
    // behind.
    EXPECT_EQ(uint16s(system(), "OperationalStatus"), std::vector<unsigned>{2});
}

// Posted statuses are kept for good, so what one post may add is bounded: a
// class name no CIM class has is refused, and so is a new class once the
// table is full; each kind of refusal is logged once.
TEST_F(BaseServer, PostStatusBoundsNamesAndEntries) {
    LogCapture capture;
    // Posts a valid status under the given name, so that the name or the full table is the only
    // possible cause of a refusal.
    auto refusal = [&](const std::string &cls, std::string *msg) {
        CmpiArgs in = args();
        in.addArg("ClassName", cls);
        in.addArg("Status", static_cast<unsigned short>(3));
        return failure("PostStatus", in, msg);
    };
    // The longest permitted name is accepted, and one character more is refused.
    const std::string longest(ZKL::ZKLBaseServerProvider::MAX_STATUS_CLASS_NAME, 'C');
    post(longest, 2);
    std::string msg;
    EXPECT_EQ(refusal(longest + "C", &msg), 4);
    EXPECT_EQ(msg, "ClassName");
    EXPECT_EQ(refusal(std::string(1 << 20, 'X'), &msg), 4);
    // Counting starts at 1 because the longest name already takes one entry. The loop therefore
    // fills the table exactly, and the next new name is the first without room.
    for (size_t i = 1; i < ZKL::ZKLBaseServerProvider::MAX_STATUS_ENTRIES; ++i)
        post("ZKL_Class" + std::to_string(i), 2);
    EXPECT_EQ(refusal("ZKL_OneTooMany", &msg), 4);
    EXPECT_EQ(refusal("ZKL_TwoTooMany", &msg), 4);
    post("ZKL_Class1", 6); // a known class still updates
    std::vector<std::string> names = strings(system(), "OperationalStatusClassNames");
    // One more than the table holds, because the computer system lists itself first.
    EXPECT_EQ(names.size(), ZKL::ZKLBaseServerProvider::MAX_STATUS_ENTRIES + 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ZKL_OneTooMany"), 0);
    // Two names were too long and two found the table full, yet each kind may appear in the log
    // once. A search result is added as 0 or 1.
    size_t longLines = 0, fullLines = 0;
    for (const std::string &t : capture.texts(Logger::LEVEL_ERROR)) {
        longLines += t.find("class name longer than") != std::string::npos;
        fullLines += t.find("no room for the status of") != std::string::npos;
        EXPECT_LT(t.size(), 1000u) << "a refused name is not logged whole";
    }
    EXPECT_EQ(longLines, 1u);
    EXPECT_EQ(fullLines, 1u);
    // Each accepted post logs the whole table, so the two bounds together also limit the length of
    // that line.
    for (const std::string &t : capture.texts(Logger::LEVEL_INFO))
        EXPECT_LT(t.size(), 64 * 1024u);
}

// The plug-in itself in the broker: subscriptions come and go while worker
// passes send test alerts, and no filter deactivation or disable runs while
// one of its deliveries is in progress (a server may free the filter that a
// delivery is walking).
TEST_F(BaseServer, DeactivationsWaitForDeliveriesInProgress) {
    // A second broker that loads the plug-in as a library. The fixture's own broker and provider
    // take no part in this test.
    simbroker::TestBroker server;
    std::string error;
    for (const char *line :
         {"plugin ZKLBaseServer " BASE_PLUGIN, "instance ZKLBaseServer root/vrn ZKL_ComputerSystem",
          "indication ZKLBaseServer root/vrn ZKL_BaseServerIndication"})
        ASSERT_TRUE(server.configLine(line, "", error)) << error;
    simbroker::CallScope requests;
    std::string parseError;
    CMPIObjectPath *cs = server.parsePath("root/vrn:ZKL_ComputerSystem", parseError);
    ASSERT_NE(cs, nullptr) << parseError;
    ASSERT_TRUE(server.subscribe("root/vrn", "ZKL_BaseServerIndication").ok());
    // One pass is made before deliveries are slowed down and before the second thread starts.
    ASSERT_TRUE(server.invokeMethod(cs, "PerformWork", {}).ok());
    // Makes each delivery last longer, so that an unsubscribe is likely to arrive while one is in
    // progress.
    server.setDeliveryDelay(20);
    // Both are shared between the threads, so they are atomic: stop ends the worker early, and
    // passesDone tells the main loop that passes really ran.
    std::atomic<bool> stop(false);
    std::atomic<int> passesDone(0);
    std::thread passes([&] {
        simbroker::CallScope own;
        for (int i = 0; i < 400 && !stop; ++i) {
            CMPIValue v;
            v.uint32 = 101;
            // The answer is not checked, because the method turns a request down while an earlier
            // alert is still queued. The pass after it must succeed in either case.
            server.invokeMethod(cs, "SendTestIndication",
                                {{"EventID", simbroker::Value(&v, CMPI_uint32)}});
            EXPECT_TRUE(server.invokeMethod(cs, "PerformWork", {}).ok());
            ++passesDone;
        }
    });
    // cycles go on until some passes ran between them, however slow the
    // machine, so that deliveries and deactivations did meet
    for (int i = 0; i < 40 || (passesDone < 5 && i < 4000); ++i) {
        EXPECT_TRUE(server.unsubscribe("root/vrn", "ZKL_BaseServerIndication").ok());
        EXPECT_TRUE(server.subscribe("root/vrn", "ZKL_BaseServerIndication").ok());
        usleep(7000);
    }
    // a delivery that a deactivation waited for finds no subscription; the
    // passes deliver again once the subscription stays
    for (int i = 0; i < 2000 && server.indications().empty(); ++i)
        usleep(5000);
    stop = true;
    passes.join();
    // Without at least one delivery the zero expected below would prove nothing.
    EXPECT_FALSE(server.indications().empty());
    EXPECT_EQ(server.deactivationsDuringDelivery(), 0u);
    server.unloadAll();
}

// ---- methods

TEST_F(BaseServer, SendTestIndicationQueuesOneAlert) {
    // There is room for one waiting test alert. While 102 waits, further requests return 3,
    // whichever of the two argument names they use; once a pass has sent it the next request
    // returns 0 again.
    CmpiArgs in = args();
    in.addArg("EventID", 102u);
    EXPECT_EQ(invoke("SendTestIndication", in), 0u);
    EXPECT_EQ(invoke("SendTestIndication", in), 3u);
    CmpiArgs other = args();
    other.addArg("TestIndicationID", 101u);
    EXPECT_EQ(invoke("SendTestIndication", other), 3u);
    // A pass with alerts disabled keeps it queued.
    EXPECT_EQ(invoke("PerformWork", args()), 0u);
    EXPECT_EQ(invoke("SendTestIndication", other), 3u);
    // From here on a pass may deliver, so the next one sends the waiting alert and frees the
    // place.
    bs().enableIndications(context);
    EXPECT_EQ(invoke("PerformWork", args()), 0u);
    EXPECT_EQ(invoke("SendTestIndication", other), 0u);
}

// Exactly one argument is wanted, named EventID or TestIndicationID, with a value from 101 to 103;
// 100 and 104 are the nearest values outside. 0xFFFFFFFF must not pass as a negative number. The
// range message says EventID for either name, and a name that is neither is reported as a missing
// TestIndicationID.
TEST_F(BaseServer, SendTestIndicationRefusesBadArguments) {
    struct Arg {
        const char *name;
        int kind; // 0 uint32, 1 string
        unsigned value;
    };
    struct Case {
        std::vector<Arg> given;
        std::string msg;
    } cases[] = {
        {{}, ""},
        {{{"EventID", 0, 101}, {"TestIndicationID", 0, 101}}, ""},
        {{{"EventID", 0, 100}}, "Invalid value for EventID parameter in SendTestEvent()"},
        {{{"EventID", 0, 104}}, "Invalid value for EventID parameter in SendTestEvent()"},
        {{{"TestIndicationID", 0, 0xFFFFFFFFu}},
         "Invalid value for EventID parameter in SendTestEvent()"},
        {{{"Other", 0, 101}}, "TestIndicationID parameter not found in SendTestEvent()"},
        {{{"EventID", 1, 0}}, "Invalid type for EventID parameter in SendTestEvent()"},
        {{{"TestIndicationID", 1, 0}},
         "Invalid type for TestIndicationID parameter in SendTestEvent()"},
    };
    for (const Case &c : cases) {
        CmpiArgs in = args();
        for (const Arg &a : c.given) {
            if (a.kind == 0)
                in.addArg(a.name, a.value);
            else
                in.addArg(a.name, "101");
        }
        // Started afresh for each case, so that a line from an earlier refusal cannot satisfy the
        // check.
        LogCapture capture;
        std::string msg;
        EXPECT_EQ(failure("SendTestIndication", in, &msg), 4) << c.msg;
        EXPECT_EQ(msg, c.msg);
        // A wrong number of arguments gives the caller an empty message; the reason is found only
        // in the log.
        const char *line =
            c.msg.empty() ? "Incorrect number of arguments in SendTestEvent()" : c.msg.c_str();
        EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, line)) << line;
    }
    // The refused calls must not have taken the single place for a waiting alert, so a good
    // request still returns 0.
    CmpiArgs ok = args();
    ok.addArg("TestIndicationID", 101u);
    EXPECT_EQ(invoke("SendTestIndication", ok), 0u);
}

// Code 17 is CMPI's method not found. The class in the path makes no difference to it, as the
// second call shows.
TEST_F(BaseServer, UnknownMethodsAreNotFound) {
    EXPECT_EQ(failure("Reset", args()), 17);
    Returned out;
    try {
        bs().invokeMethod(context, classPath("ZKL_OperatingSystem"), "postStatusX", args(), out);
        // Reached only if the call did not throw; it ends the test as failed.
        FAIL();
    } catch (const CmpiStatus &s) {
        EXPECT_EQ(s.getRC(), 17);
    }
    // Method names compare without letter case.
    CmpiArgs in = args();
    in.addArg("ClassName", "A");
    in.addArg("Status", static_cast<unsigned short>(3));
    EXPECT_EQ(invoke("poststatus", in), 0u);
}

// A pass with alerts enabled deletes the switch file when it acts on it. While alerts are disabled
// the file must stay, or the request for a test alert would be lost.
TEST_F(BaseServer, TestSwitchFileIsLeftAloneWhileAlertsAreDisabled) {
    ASSERT_EQ(std::system("touch /tmp/ZKL.test"), 0);
    EXPECT_EQ(invoke("PerformWork", args()), 0u);
    struct stat st;
    EXPECT_EQ(lstat("/tmp/ZKL.test", &st), 0);
    bs().enableIndications(context);
    EXPECT_EQ(invoke("PerformWork", args()), 0u);
    EXPECT_NE(lstat("/tmp/ZKL.test", &st), 0);
}

// ---- model

TEST_F(BaseServer, ModelIsBuiltByTheFirstRequestThatNeedsIt) {
    // Making the provider logs the version but reads no system data. The factory line in the log
    // marks a build: it is absent after construction, appears with the first enumeration, and is
    // still there only once after eleven more classes were listed.
    LogCapture capture;
    bs();
    EXPECT_FALSE(capture.contains("_cmpiManagedInstanceFactory"));
    EXPECT_TRUE(capture.contains("ZKL Providers Version:03.01.10\n"));
    Paths names;
    bs().enumInstanceNames(context, classPath("ZKL_OperatingSystem"), names);
    EXPECT_EQ(names.items.size(), 1u);
    EXPECT_EQ(capture.count("_cmpiManagedInstanceFactory"), 1u);
    // The profile has two firmware records, so the firmware class and its two associations have
    // two instances each and the others one.
    struct {
        const char *cls;
        size_t count;
    } classes[] = {{"ZKL_ComputerSystem", 1},
                   {"ZKL_OperatingSystem", 1},
                   {"ZKL_RunningOS", 1},
                   {"ZKL_InstalledOS", 1},
                   {"ZKL_ComputerSystemChassis", 1},
                   {"ZKL_ComputerSystemPackage", 1},
                   {"ZKL_ZKLSoftwareIdentity", 1},
                   {"ZKL_ZKLInstalledSoftwareIdentity", 1},
                   {"ZKL_SystemFirmware", 2},
                   {"ZKL_SystemElementFirmwareIdentity", 2},
                   {"ZKL_SystemInstalledFirmwareIdentity", 2}};
    for (const auto &c : classes)
        EXPECT_EQ(enumerate(c.cls).size(), c.count) << c.cls;
    EXPECT_EQ(capture.count("_cmpiManagedInstanceFactory"), 1u);
}

// The alternate boot bank comes first in the list and is passed over because of its name. The
// start time of the chosen instance becomes the boot time: 20240101120000 with offset +000 is
// 1704110400 seconds since the epoch.
TEST_F(BaseServer, CaptionComesFromTheFirstHypervisorOutsideTheAlternateBank) {
    hypervisor("alt", "VMware ESXi 5.5.0 Alt Boot Bank", "20200101000000.000000+000");
    hypervisor("esx", "VMware ESXi 6.0.0", "20240101120000.000000+000");
    CmpiInstance os = enumerate("ZKL_OperatingSystem").at(0);
    EXPECT_EQ(text(os, "Caption"), "VMware ESXi 6.0.0");
    CmpiCpp::CmpiDateTime boot = os.getProperty("LastBootUpTime");
    EXPECT_EQ(boot.getTimeT(), 1704110400);
}

// Class paths that carry an empty slot for each key of the class (a server
// may make them so): every class answers, each instance by its path too,
// and a worker pass runs.
TEST_F(BaseServer, ClassPathsWithEmptyKeySlots) {
    // Key names by class. The two association classes for installed software and installed
    // firmware use System and InstalledSoftware, where others use Antecedent and Dependent.
    const std::vector<std::string> dependency = {"Antecedent", "Dependent"};
    const std::map<std::string, std::vector<std::string>> keys = {
        {"ZKL_AutoStartBaseServer", {"ProviderName"}},
        {"ZKL_ComputerSystem", {"CreationClassName", "Name"}},
        {"ZKL_ComputerSystemChassis", {"Tag", "CreationClassName"}},
        {"ZKL_OperatingSystem", {"CSCreationClassName", "CSName", "CreationClassName", "Name"}},
        {"ZKL_ZKLSoftwareIdentity", {"InstanceID"}},
        {"ZKL_SystemFirmware", {"InstanceID"}},
        {"ZKL_RunningOS", dependency},
        {"ZKL_InstalledOS", {"GroupComponent", "PartComponent"}},
        {"ZKL_ComputerSystemPackage", dependency},
        {"ZKL_ZKLInstalledSoftwareIdentity", {"System", "InstalledSoftware"}},
        {"ZKL_SystemElementFirmwareIdentity", dependency},
        {"ZKL_SystemInstalledFirmwareIdentity", {"System", "InstalledSoftware"}},
    };
    // The keys are declared before the provider exists, so each path it makes, its own ones
    // included, has the empty slots.
    for (const auto &k : keys)
        broker.declareKeys(k.first, k.second);
    hypervisor("esx", "VMware ESXi 5.5.0", "20240101120000.000000+000");
    for (const char *cls :
         {"ZKL_ComputerSystem", "ZKL_ComputerSystemChassis", "ZKL_OperatingSystem",
          "ZKL_ZKLSoftwareIdentity", "ZKL_SystemFirmware"}) {
        std::vector<CmpiInstance> all = enumerate(cls);
        EXPECT_FALSE(all.empty()) << cls;
        for (const CmpiInstance &i : all) {
            Instances one;
            // The path an enumeration hands out must lead back to exactly one instance, which
            // fails if an empty slot is taken for a key value.
            bs().getInstance(context, i.getPath(), nullptr, one);
            EXPECT_EQ(one.items.size(), 1u) << i.getPath().str();
        }
    }
    EXPECT_EQ(text(enumerate("ZKL_OperatingSystem").at(0), "Caption"), "VMware ESXi 5.5.0");
    EXPECT_EQ(invoke("PerformWork", args()), 0u);
}

// A server may hand the up-call's instances out flagged null beside a valid
// pointer: they are read all the same.
TEST_F(BaseServer, CaptionFromAnUpcallWhoseElementsAreFlaggedNull) {
    // Set before the first request, since the caption is looked up while the model is built.
    broker.setNullFlaggedUpcallElements(true);
    hypervisor("esx", "VMware ESXi 5.5.0", "20240101120000.000000+000");
    CmpiInstance os = enumerate("ZKL_OperatingSystem").at(0);
    EXPECT_EQ(text(os, "Caption"), "VMware ESXi 5.5.0");
    CmpiCpp::CmpiDateTime boot = os.getProperty("LastBootUpTime");
    EXPECT_EQ(boot.getTimeT(), 1704110400);
}

TEST_F(BaseServer, WithoutAHypervisorTheRecordKeepsItsBootTime) {
    hypervisor("alt", "Alt Boot Bank", "20200101000000.000000+000");
    CmpiInstance os = enumerate("ZKL_OperatingSystem").at(0);
    // The caption is the (empty) one the provider found; the boot time is
    // the platform's own.
    EXPECT_EQ(text(os, "Caption"), "");
    CmpiCpp::CmpiDateTime boot = os.getProperty("LastBootUpTime");
    EXPECT_EQ(boot.getTimeT(), 1385986512);
}

// Why the caption is empty is logged, once however often the query runs:
// an unknown hypervisor class, and a class with no usable instance.
TEST_F(BaseServer, AnEmptyCaptionSaysWhyOnce) {
    // With the system record failing, the model stays empty and each request builds it again. The
    // hypervisor query therefore runs twice below, yet only one warning is allowed.
    profile->set("computersystem.ini", "source", "getFirstData", "5"); // rebuilt per request
    {
        LogCapture capture;
        EXPECT_TRUE(enumerate("ZKL_OperatingSystem").empty());
        EXPECT_TRUE(enumerate("ZKL_OperatingSystem").empty());
        std::vector<std::string> warnings = capture.texts(Logger::LEVEL_WARN);
        // Must stop the test on a wrong count, because the next line reads element 0.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].find("no operating system caption from "
                                   "root/cimv2:VMware_HypervisorSoftwareIdentity: "
                                   "CMPI_RC_ERR_INVALID_CLASS"),
                  0u)
            << warnings[0];
    }
    // The second half uses a new provider and a readable system record. Its only hypervisor
    // instance is the alternate bank, so the class is known but nothing in it is usable, and the
    // warning gives that reason.
    provider.reset();
    profile->remove("computersystem.ini", "source", "getFirstData");
    hypervisor("alt", "VMware ESXi 5.5.0 Alt Boot Bank", "20200101000000.000000+000");
    LogCapture capture;
    EXPECT_EQ(text(enumerate("ZKL_OperatingSystem").at(0), "Caption"), "");
    EXPECT_EQ(capture.texts(Logger::LEVEL_WARN),
              std::vector<std::string>{"no operating system caption from "
                                       "root/cimv2:VMware_HypervisorSoftwareIdentity: no instance "
                                       "outside the alternate boot bank"});
}

// Both sources fail, so nothing is built and each of the two requests tries again, which gives two
// log lines of each kind. Once the system record can be read the next request succeeds, although
// the firmware source still fails.
TEST_F(BaseServer, EmptyModelIsBuiltAgainByTheNextRequest) {
    profile->set("computersystem.ini", "source", "getFirstData", "5");
    profile->fail("sfw.ini", "source", "sfwMRAFactory");
    LogCapture capture;
    EXPECT_TRUE(enumerate("ZKL_ComputerSystem").empty());
    EXPECT_TRUE(enumerate("ZKL_SystemFirmware").empty());
    EXPECT_EQ(capture.count("failed to _computerSystemMRA::getFirstData()"), 2u);
    EXPECT_EQ(capture.count("failed to create System Firmware MRA from factory!"), 2u);
    profile->remove("computersystem.ini", "source", "getFirstData");
    EXPECT_EQ(enumerate("ZKL_ComputerSystem").size(), 1u);
}

// Firmware does not depend on the system record. Its association to the computer system still
// resolves, because that system's path is made without the record.
TEST_F(BaseServer, FirmwareIsBuiltWithoutTheSystemRecord) {
    profile->fail("computersystem.ini", "source", "computerSystemMRAFactory");
    EXPECT_TRUE(enumerate("ZKL_OperatingSystem").empty());
    std::vector<CmpiInstance> firmware = enumerate("ZKL_SystemFirmware");
    ASSERT_EQ(firmware.size(), 2u);
    // The number at the end counts the firmware records from 1.
    EXPECT_EQ(text(firmware[0], "InstanceID"), "VRN:ZKL_SystemFirmware:1");
    EXPECT_EQ(text(firmware[1], "InstanceID"), "VRN:ZKL_SystemFirmware:2");
    Instances refs;
    bs().references(context, ZKL::ZKLUtil::getComputerSystemPath(),
                    "ZKL_SystemInstalledFirmwareIdentity", "", nullptr, refs);
    EXPECT_EQ(refs.items.size(), 2u);
}

TEST_F(BaseServer, ConcurrentFirstRequestsBuildTheModelOnce) {
    LogCapture capture;
    // Creates the provider before the threads start, since the fixture's lazy creation is not
    // meant for several threads at once.
    bs();
    const char *classes[] = {"ZKL_ComputerSystem", "ZKL_OperatingSystem", "ZKL_SystemFirmware",
                             "ZKL_ComputerSystem"};
    std::vector<std::thread> threads;
    std::vector<size_t> counts(8, 0);
    for (unsigned t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop variable moves on. Each thread
        // writes only its own element of counts, so no lock is needed.
        threads.emplace_back([&, t] {
            simbroker::CallScope own;
            for (int round = 0; round < 5; ++round) {
                // Even threads list a class, thread 4 for example classes[2], the firmware. Odd
                // threads post a status under a name of their own, so requests that need the model
                // run beside ones that change the status table.
                if (t % 2 == 0) {
                    Instances out;
                    bs().enumInstances(context, classPath(classes[t / 2]), nullptr, out);
                    counts[t] = out.items.size();
                } else {
                    CmpiArgs in = CmpiCpp::makeCmpiArgs(CmpiCpp::CmpiBroker(broker.cmpi()));
                    in.addArg("ClassName", "C" + std::to_string(t));
                    in.addArg("Status", static_cast<unsigned short>(t));
                    Returned result;
                    bs().invokeMethod(context, classPath("ZKL_ComputerSystem"), "PostStatus", in,
                                      result);
                    counts[t] = result.values.size();
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(capture.count("_cmpiManagedInstanceFactory"), 1u);
    // Thread 4 finds two firmware instances. The other listings find one, and each post returns a
    // single value.
    EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 1, 1, 2, 1, 1, 1}));
    // Statuses 1, 3, 5 and 7 posted: the worst is 7, reported as 6.
    EXPECT_EQ(uint16s(system(), "OperationalStatus"), (std::vector<unsigned>{6, 1, 3, 5, 7}));
}

// The three wrappers stand between the provider and the result and add properties on the way. An
// instance of another class must come through unchanged, and so must an operating system when
// there is no caption to add.
TEST_F(BaseServer, ResultWrappersTouchOnlyTheirOwnClass) {
    CmpiInstance os = enumerate("ZKL_OperatingSystem").at(0);
    // Comparing the number of properties also reveals an addition that the test does not name.
    const unsigned properties = os.getPropertyCount();
    CmpiCpp::CmpiBroker b(broker.cmpi());
    CmpiArray status = CmpiCpp::makeCmpiArray(b, 1, CMPI_uint16);
    status.setElementAt(0, static_cast<unsigned short>(2));
    CmpiArray names = CmpiCpp::makeCmpiArray(b, 1, CMPI_string);
    names.setElementAt(0, "ZKL_ComputerSystem");
    Instances plain;
    ZKL::AddOpStatusInstanceResult(plain, status, names, 0).deliver(os);
    ZKL::AddCaptionInstanceResult(plain, "", "").deliver(os);
    // The computer system has a Caption of its own, so the check is that its value was not
    // replaced.
    ZKL::AddCaptionInstanceResult(plain, "Caption X", "20240101120000.000000+000")
        .deliver(system());
    ASSERT_EQ(plain.items.size(), 3u);
    EXPECT_EQ(plain.items[0].getPropertyCount(), properties);
    EXPECT_FALSE(has(plain.items[0], "OperationalStatusClassNames"));
    EXPECT_EQ(plain.items[1].getPropertyCount(), properties);
    EXPECT_NE(text(plain.items[2], "Caption"), "Caption X");

    Instances captioned;
    ZKL::AddCaptionInstanceResult(captioned, "Caption X", "20240101120000.000000+000").deliver(os);
    EXPECT_EQ(text(captioned.items.at(0), "Caption"), "Caption X");
    CmpiCpp::CmpiDateTime boot = captioned.items[0].getProperty("LastBootUpTime");
    EXPECT_EQ(boot.getTimeT(), 1704110400);
}

TEST_F(BaseServer, UnknownPathsAreNotFound) {
    bs(); // sets the process-wide broker the standard paths are made with
    CmpiObjectPath other = ZKL::ZKLUtil::getComputerSystemPath();
    // Name is a key the path already has, so this gives the otherwise valid path a value that
    // matches no system.
    other.addKey("Name", "elsewhere");
    CmpiObjectPath firmware = classPath("ZKL_SystemFirmware");
    // The profile has two firmware records, which makes number 3 the first that does not exist.
    firmware.addKey("InstanceID", "VRN:ZKL_SystemFirmware:3");
    for (const CmpiObjectPath &path : {other, firmware}) {
        Instances out;
        try {
            // The lookup must throw and must not deliver anything before it does. The code alone
            // tells the reason; the message stays empty.
            bs().getInstance(context, path, nullptr, out);
            ADD_FAILURE() << path.str();
        } catch (const CmpiStatus &s) {
            EXPECT_EQ(s.getRC(), CMPI_RC_ERR_NOT_FOUND);
            EXPECT_EQ(s.getMsg(), "");
        }
        EXPECT_TRUE(out.items.empty());
    }
}

// ---- served classes

TEST_F(BaseServer, ComputerSystemThroughAnAssociationCarriesOnlyItsOwnProperties) {
    post("ZKL_FanCollection", 6);
    CmpiObjectPath os = enumerate("ZKL_OperatingSystem").at(0).getPath();
    Instances far;
    bs().associators(context, os, "ZKL_RunningOS", "", "", "", nullptr, far);
    ASSERT_EQ(far.items.size(), 1u);
    const CmpiInstance &cs = far.items[0];
    EXPECT_EQ(cs.getPath(), ZKL::ZKLUtil::getComputerSystemPath());
    EXPECT_FALSE(has(cs, "OperationalStatus"));
    EXPECT_FALSE(has(cs, "HealthState"));
    EXPECT_EQ(text(cs, "Status"), "OK");
    CmpiCpp::CmpiDateTime changed = cs.getProperty("TimeOfLastStateChange");
    // A zero interval is the value of the plain record; the direct request replaces it with a
    // point in time.
    EXPECT_TRUE(changed.isInterval());
    EXPECT_EQ(changed.getBinary(), 0u);
    EXPECT_EQ(uint16s(system(), "OperationalStatus"), (std::vector<unsigned>{6, 6}));
}

TEST_F(BaseServer, ComputerSystemIdentity) {
    // Makes the named reads fail, here two in one list. The product name and the owner's name must
    // then be absent, while the owner's contact, a separate read, is still there.
    profile->fail("computersystem.ini", "system", "getSystemProductName getPrimaryOwnerName");
    CmpiInstance cs = system();
    char host[256] = {};
    // One byte less than the buffer is offered, so the zero at the end remains even if a long name
    // is cut.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(text(cs, "Name"), host);
    EXPECT_EQ(text(cs, "NameFormat"), "DNSName");
    EXPECT_FALSE(has(cs, "PrimaryOwnerName"));
    EXPECT_EQ(text(cs, "PrimaryOwnerContact"), "dc-ops@example.net");
    EXPECT_FALSE(has(cs, "Model"));
    // The two arrays run in parallel, so the order counts. The model part of the third value is
    // empty because the product name could not be read, which leaves only the colon and the serial
    // number.
    EXPECT_EQ(strings(cs, "IdentifyingDescriptions"),
              (std::vector<std::string>{"CIM:GUID", "CIM:MAC", "CIM:Model:SerialNumber", "CIM:Tag",
                                        "CIM:CorrelatableID", "VRN:ProductID", "VRN:ZKLTarget"}));
    EXPECT_EQ(strings(cs, "OtherIdentifyingInfo"),
              (std::vector<std::string>{"36353830-3030-4D32-3233-303430334A34", "00:1B:78:5C:2E:40",
                                        ":CZJ3040J4D", "1", "36353830-3030-4D32-3233-303430334A34",
                                        "653200-B21", "x86-vmwarehost"}));
    EXPECT_EQ(static_cast<unsigned short>(cs.getProperty("ResetCapability")), 4);
    EXPECT_FALSE(cs.getProperty("IncludedInSolution").getBoolean());
    EXPECT_FALSE(has(cs, "SolutionName"));
}

// LEDs of type 1 and 4 can set the indicator, while types 2 and 3 alone leave it absent. Type 4 in
// state 3 gives 5, and type 1 in the unknown state 7 gives 0. A type 1 LED without a state leaves
// the property absent even if a good LED follows, but a LED without a type is passed over.
TEST_F(BaseServer, LocationIndicatorFollowsTheUnitIdentificationLeds) {
    struct Led {
        const char *type, *state;
    };
    struct Case {
        std::vector<Led> leds;
        int expected; // -1: absent
    } cases[] = {
        {{{"4", "2"}, {"1", "1"}, {"2", "3"}}, 2},
        {{{"4", "3"}}, 5},
        {{{"1", "7"}}, 0},
        {{{"2", "1"}, {"3", "1"}}, -1},
        {{{"1", "x"}, {"4", "1"}}, -1},
        {{{"x", "1"}, {"4", "1"}}, 2},
    };
    for (const Case &c : cases) {
        // The model is built once per provider, so each case needs a new one to see its own LEDs.
        provider.reset();
        // The LEDs that come with the profile are removed, or they would mix with those of the
        // case.
        for (const std::string &r : profile->records("computersystem.ini", "led"))
            profile->removeRecord("computersystem.ini", r);
        int n = 0;
        for (const Led &l : c.leds) {
            std::string rec = "led " + std::to_string(++n);
            // An x means that the field is left out of the record, which is not the same as a
            // value that cannot be used.
            if (std::string(l.type) != "x")
                profile->set("computersystem.ini", rec, "ComputerSystemLedType", l.type);
            if (std::string(l.state) != "x")
                profile->set("computersystem.ini", rec, "ComputerSystemLedState", l.state);
            profile->set("computersystem.ini", rec, "Present", "1");
        }
        CmpiInstance cs = system();
        if (c.expected < 0)
            EXPECT_FALSE(has(cs, "LocationIndicator")) << n;
        else
            EXPECT_EQ(static_cast<unsigned short>(cs.getProperty("LocationIndicator")), c.expected)
                << n;
    }
}

// The first half reads a complete record, the second a new provider whose product name and chassis
// type cannot be read.
TEST_F(BaseServer, ChassisAndPackage) {
    CmpiInstance chassis = enumerate("ZKL_ComputerSystemChassis").at(0);
    EXPECT_EQ(chassis.getPath(), ZKL::ZKLUtil::getChassisPath());
    EXPECT_EQ(text(chassis, "ElementName"), "QZ Server R360 G7");
    EXPECT_EQ(static_cast<unsigned short>(chassis.getProperty("ChassisPackageType")), 17);
    EXPECT_EQ(static_cast<unsigned short>(chassis.getProperty("RackMountable")), 1);
    EXPECT_FALSE(has(chassis, "VirtualSerialNumber"));
    EXPECT_EQ(static_cast<unsigned short>(chassis.getProperty("TPMModule")), 3);
    CmpiInstance package = enumerate("ZKL_ComputerSystemPackage").at(0);
    // The package association must point to the very chassis that the enumeration delivered.
    EXPECT_EQ(CmpiObjectPath(package.getProperty("Antecedent")), chassis.getPath());
    EXPECT_EQ(text(package, "PlatformGUID"), "36353830-3030-4D32-3233-303430334A34");

    provider.reset();
    profile->fail("computersystem.ini", "system", "getSystemProductName getChassisType");
    profile->set("computersystem.ini", "system", "SystemVirtualUUID", "V-1");
    chassis = enumerate("ZKL_ComputerSystemChassis").at(0);
    // Without a product name the class name is used as the element name, but Name itself is left
    // out. A missing chassis type likewise drops the package type, whereas RackMountable is still
    // given, as 2.
    EXPECT_EQ(text(chassis, "ElementName"), "ZKL_ComputerSystemChassis");
    EXPECT_FALSE(has(chassis, "Name"));
    EXPECT_FALSE(has(chassis, "ChassisPackageType"));
    EXPECT_EQ(static_cast<unsigned short>(chassis.getProperty("RackMountable")), 2);
    EXPECT_EQ(strings(chassis, "VirtualUUID"), std::vector<std::string>{"V-1"});
}

// Types 1 and 2 become 39 and 36; an unlisted type and a missing one both become 0. The software
// identity must show the same value, as it names the system it is made for.
TEST_F(BaseServer, OperatingSystemTypeAndKeys) {
    struct {
        const char *type;
        unsigned os;
    } cases[] = {{"1", 39}, {"2", 36}, {"3", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        provider.reset();
        if (c.type != nullptr)
            profile->set("computersystem.ini", "system", "OSType", c.type);
        else
            profile->remove("computersystem.ini", "system", "OSType");
        CmpiInstance os = enumerate("ZKL_OperatingSystem").at(0);
        EXPECT_EQ(static_cast<unsigned short>(os.getProperty("OSType")), c.os);
        CmpiInstance identity = enumerate("ZKL_ZKLSoftwareIdentity").at(0);
        EXPECT_EQ(uint16s(identity, "TargetOSTypes"), std::vector<unsigned>{c.os});
    }
    provider.reset();
    // A key cannot be left out of the path, so it gets the text undefined. The properties with the
    // same content can be absent, and are.
    profile->fail("computersystem.ini", "system", "getHostOSName");
    CmpiInstance os = enumerate("ZKL_OperatingSystem").at(0);
    EXPECT_EQ(os.getPath().getKey("Name").str(), "undefined");
    EXPECT_FALSE(has(os, "Name"));
    EXPECT_FALSE(has(os, "ElementName"));
}

// The version text keeps its leading zeros, while its three parts are also given as numbers:
// 03.01.10 becomes 3, 1 and 10.
TEST_F(BaseServer, SoftwareIdentity) {
    std::vector<CmpiInstance> found = enumerate("ZKL_ZKLSoftwareIdentity");
    ASSERT_EQ(found.size(), 1u);
    const CmpiInstance &id = found[0];
    EXPECT_EQ(text(id, "InstanceID"), "VRN:ZKL_ZKLSoftwareIdentity-1");
    EXPECT_EQ(text(id, "VersionString"), "03.01.10");
    EXPECT_EQ(static_cast<unsigned short>(id.getProperty("MajorVersion")), 3);
    EXPECT_EQ(static_cast<unsigned short>(id.getProperty("MinorVersion")), 1);
    EXPECT_EQ(static_cast<unsigned short>(id.getProperty("RevisionNumber")), 10);
    EXPECT_EQ(text(id, "Description").size(), 477u);
    Instances refs;
    bs().references(context, id.getPath(), "ZKL_ZKLInstalledSoftwareIdentity", "", nullptr, refs);
    ASSERT_EQ(refs.items.size(), 1u);
    EXPECT_EQ(CmpiObjectPath(refs.items[0].getProperty("System")),
              ZKL::ZKLUtil::getComputerSystemPath());
    CmpiName first;
    // Checks the order of the keys in the association's path, which puts the software before the
    // system.
    refs.items[0].getPath().getKeyAt(0, first);
    EXPECT_EQ(first.str(), "InstalledSoftware");
}

// The second version, 1.2a, is not purely numeric. Its text is passed on as it is and no version
// numbers are given, rather than numbers taken from a part of it.
TEST_F(BaseServer, FirmwareVersionsAndStatus) {
    profile->set("sfw.ini", "firmware 2", "SFWVersion", "1.2a");
    std::vector<CmpiInstance> firmware = enumerate("ZKL_SystemFirmware");
    ASSERT_EQ(firmware.size(), 2u);
    EXPECT_EQ(static_cast<unsigned short>(firmware[0].getProperty("MajorVersion")), 2);
    EXPECT_EQ(static_cast<unsigned short>(firmware[0].getProperty("MinorVersion")), 40);
    EXPECT_EQ(text(firmware[0], "Description"), "System ROM P67");
    EXPECT_EQ(text(firmware[1], "VersionString"), "1.2a");
    EXPECT_FALSE(has(firmware[1], "MajorVersion"));
    std::vector<CmpiInstance> element = enumerate("ZKL_SystemElementFirmwareIdentity");
    ASSERT_EQ(element.size(), 2u);
    // The two firmware records differ in the second status value, 2 for the first and 4 for the
    // second.
    EXPECT_EQ(uint16s(element[0], "ElementSoftwareStatus"), (std::vector<unsigned>{6, 2}));
    EXPECT_EQ(uint16s(element[1], "ElementSoftwareStatus"), (std::vector<unsigned>{6, 4}));
    EXPECT_EQ(static_cast<unsigned short>(element[1].getProperty("UpgradeCondition")), 3);
}

// Removing a filter, even when the call says it is the last one, does not switch alerts off: the
// next pass still creates one. Only disableIndications stops that.
TEST_F(BaseServer, IndicationSwitchesAndUnload) {
    EXPECT_EQ(bs().unloadOK(context), 2);
    bs().enableIndications(context);
    bs().deactivateFilter(context, nullptr, "ZKL_BaseServerIndication", classPath("X"), true);
    LogCapture capture;
    invoke("PerformWork", args());
    EXPECT_TRUE(capture.contains("Creating BaseServerIndication object"));
    bs().disableIndications(context);
    // Drops the lines of the first pass, which contain the text that must now be absent.
    capture.clear();
    invoke("PerformWork", args());
    EXPECT_FALSE(capture.contains("Creating BaseServerIndication object"));
}

// ---- alerts

class BaseServerAlerts : public BaseServer {
  protected:
    // Each test here picks its own profile, so the default one is not set up first.
    void SetUp() override {}

    // Event ids sent so far, in order, from the sender's log lines.
    static std::vector<int> sent(const LogCapture &capture) {
        // Reads the ids back from the log rather than from the delivered instances, which do not
        // have to carry the id. stoi reads the number that follows the prefix and ignores text
        // after it.
        std::vector<int> ids;
        const std::string prefix = "Send base server indication: ";
        for (const std::string &t : capture.texts())
            if (t.rfind(prefix, 0) == 0)
                ids.push_back(std::stoi(t.substr(prefix.size())));
        return ids;
    }

    // Gives the alert at this position in the order of delivery, counted from 0, and checks that
    // it was sent to the provider's namespace.
    CmpiInstance delivered(size_t index) {
        std::vector<simbroker::IndicationRecord> all = broker.indications();
        EXPECT_LT(index, all.size());
        EXPECT_EQ(all.at(index).nameSpace, "root/vrn");
        return CmpiInstance(all.at(index).instance.data().value.inst);
    }
};

TEST_F(BaseServerAlerts, FirstPassReportsTheBootFindingsOnce) {
    useProfile("rack-fanfail");
    // The file has to exist before the first call of bs(), because the provider looks for it while
    // it is constructed. It makes each pass send event 100.
    ASSERT_EQ(std::system("touch /tmp/ZKL.heartbeats"), 0);
    bs().enableIndications(context);
    std::system("rm -f /tmp/ZKL.heartbeats"); // read once, at construction
    LogCapture capture;
    EXPECT_EQ(invoke("PerformWork", args()), 0u);
    // The started alert comes first, then the heartbeat, then the findings of the last boot.
    // Deliveries have the same order, so the fan alert is at index 2 and the POST alert at index
    // 3.
    EXPECT_EQ(sent(capture), (std::vector<int>{1, 100, 203, 202}));
    ASSERT_EQ(broker.indications().size(), 4u);

    CmpiInstance started = delivered(0);
    EXPECT_EQ(started.getClassName().str(), "ZKL_BaseServerIndication");
    // The text ends in an id that differs between runs, so only the fixed part is compared, and
    // then that something follows it.
    EXPECT_EQ(text(started, "Summary").rfind("WBEM Providers started indication Id:", 0), 0u);
    EXPECT_GT(text(started, "Summary").size(),
              std::string("WBEM Providers started indication Id:").size());
    EXPECT_EQ(text(started, "SystemCreationClassName"), "ZKL_ComputerSystem");
    // An alert without a trap has -1 in the first OID and no TrapID at all.
    EXPECT_EQ(strings(started, "IndicationOIDs")[0], "-1");
    EXPECT_FALSE(has(started, "TrapID"));

    CmpiInstance fan = delivered(2);
    EXPECT_EQ(text(fan, "Summary"), "Fan failure reboot occurred");
    EXPECT_FALSE(has(fan, "TrapID"));

    CmpiInstance post = delivered(3);
    EXPECT_EQ(text(post, "Summary"), "POST errors occurred");
    // Each POST error adds two variables, its code and its text, so two errors give four entries.
    // The type array alternates in the same way, and the three arrays must keep the same order.
    EXPECT_EQ(strings(post, "VariableNames"),
              (std::vector<std::string>{"POST Error Code", "POST Error String", "POST Error Code",
                                        "POST Error String"}));
    EXPECT_EQ(uint16s(post, "VariableTypes"), (std::vector<unsigned>{3, 1, 3, 1}));
    EXPECT_EQ(strings(post, "VariableValues"),
              (std::vector<std::string>{"162", "162-System Fan 3 Not Present Or Failed", "161",
                                        "161-Fan Failure Detected During POST"}));
    EXPECT_EQ(post.getProperty("TrapID").getSint32(), 6027);
    EXPECT_EQ(post.getProperty("tvxHoTrapFlags").getSint32(), 8);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(text(post, "sysName"), host);
    // The first OID is the fixed prefix followed by the trap number, 6027; the array keeps its
    // length of three with empty texts.
    EXPECT_EQ(strings(post, "IndicationOIDs"),
              (std::vector<std::string>{"1.3.6.1.4.1.232.0.6027", "", ""}));

    // The second pass sends only the heartbeat, since the start and the boot findings were already
    // reported.
    capture.clear();
    EXPECT_EQ(invoke("PerformWork", args()), 0u);
    EXPECT_EQ(sent(capture), std::vector<int>{100});
}

TEST_F(BaseServerAlerts, TwoPassesAtOnceReportTheBootFindingsOnce) {
    useProfile("rack-fanfail");
    // The model is built here, so that the two threads below compete only for the reports and not
    // for the build.
    EXPECT_EQ(invoke("PerformWork", args()), 0u); // builds the model, sends nothing
    bs().enableIndications(context);
    // Two server threads calling PerformWork together: the second pass waits
    // for the first and finds everything reported.
    std::atomic<int> ready(0);
    auto pass = [&] {
        // Each thread counts itself in and spins until both are there, so that the two calls begin
        // as close together as possible.
        ++ready;
        while (ready < 2) {
        }
        EXPECT_EQ(invoke("PerformWork", args()), 0u);
    };
    std::thread other(pass);
    pass();
    other.join();
    ASSERT_EQ(broker.indications().size(), 3u); // started, fan-failure reboot, POST errors
    EXPECT_EQ(text(delivered(1), "Summary"), "Fan failure reboot occurred");
    EXPECT_EQ(text(delivered(2), "Summary"), "POST errors occurred");
}

// The profile has the codes 162 and 161. With a single message left, the second code still gets
// its pair of variables, the text being empty, so codes and texts do not slip against each other.
TEST_F(BaseServerAlerts, PostErrorCodeWithoutAMessageGetsAnEmptyText) {
    useProfile("rack-fanfail");
    profile->remove("computersystem.ini", "system", "PostErrorMessages");
    profile->add("computersystem.ini", "system", "PostErrorMessages", "only one");
    bs().enableIndications(context);
    invoke("PerformWork", args());
    ASSERT_EQ(broker.indications().size(), 3u);
    EXPECT_EQ(strings(delivered(2), "VariableValues"),
              (std::vector<std::string>{"162", "only one", "161", ""}));
}

// Causes 1 and 2 give events 200 and 201 with traps 6025 and 6026. Cause 4 gives event 204 without
// a trap, and causes 9 and 0 add nothing to the started alert.
TEST_F(BaseServerAlerts, ShutdownCausesMapToTheirEventsAndTraps) {
    struct {
        const char *cause;
        std::vector<int> events;
        int trap;
    } cases[] = {{"1", {1, 200}, 6025},
                 {"2", {1, 201}, 6026},
                 {"4", {1, 204}, 0},
                 {"9", {1}, 0},
                 {"0", {1}, 0}};
    useProfile("default");
    for (const auto &c : cases) {
        // A provider reports the boot findings once, so each cause needs a new one. The record of
        // alerts is cleared too, which keeps the alert of the cause at index 1.
        provider.reset();
        broker.clearIndications();
        profile->set("computersystem.ini", "system", "ShutdownCause", c.cause);
        bs().enableIndications(context);
        LogCapture capture;
        invoke("PerformWork", args());
        EXPECT_EQ(sent(capture), c.events) << c.cause;
        // Only the started alert was sent, so there is no second one to look at.
        if (c.events.size() < 2)
            continue;
        CmpiInstance alert = delivered(1);
        if (c.trap == 0) {
            EXPECT_FALSE(has(alert, "TrapID"));
            continue;
        }
        EXPECT_EQ(alert.getProperty("TrapID").getSint32(), c.trap);
        EXPECT_EQ(strings(alert, "IndicationOIDs")[0],
                  "1.3.6.1.4.1.232.0." + std::to_string(c.trap));
    }
}

// The switch file asks for test event 101 and the method for 103. Both wait until alerts are
// enabled, and one pass sends them after the started alert, the file's first.
TEST_F(BaseServerAlerts, TestAlertsFromTheMethodAndTheSwitchFile) {
    useProfile("default");
    CmpiArgs in = args();
    in.addArg("EventID", 103u);
    EXPECT_EQ(invoke("SendTestIndication", in), 0u);
    ASSERT_EQ(std::system("touch /tmp/ZKL.test"), 0);
    bs().enableIndications(context);
    LogCapture capture;
    invoke("PerformWork", args());
    EXPECT_EQ(sent(capture), (std::vector<int>{1, 101, 103}));
    CmpiInstance critical = delivered(2);
    EXPECT_EQ(static_cast<unsigned short>(critical.getProperty("PerceivedSeverity")), 6);
    EXPECT_EQ(text(critical, "Summary").rfind("Test Event Id: ", 0), 0u);
    capture.clear();
    // Both requests are used up by the pass that sent them, so the next one has nothing to send.
    invoke("PerformWork", args());
    EXPECT_TRUE(sent(capture).empty());
}

TEST_F(BaseServerAlerts, StopAlertAndRefusedDeliveries) {
    useProfile("default");
    bs().enableIndications(context);
    LogCapture capture;
    // The flag decides: with false no stop alert is attempted. With true the alert for event 2 is
    // tried, but there is no record for that id, so the attempt ends in a log line and nothing is
    // delivered.
    bs().cleanup(context, false);
    EXPECT_FALSE(capture.contains("cxtor"));
    bs().cleanup(context, true);
    EXPECT_TRUE(capture.contains("No DB record for EventID: 2"));
    EXPECT_TRUE(broker.indications().empty());

    // The broker refuses each delivery from here on. The pass still returns 0, because a refused
    // alert is only logged and must not make the worker call fail.
    broker.addFailure("root/vrn", "ZKL_BaseServerIndication", "deliverIndication",
                      CMPI_RC_ERR_FAILED, "refused");
    EXPECT_EQ(invoke("PerformWork", args()), 0u);
    bool logged = false;
    for (const std::string &t : capture.texts(Logger::LEVEL_ERROR))
        logged = logged || t.rfind("indication send failure: ", 0) == 0;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(broker.indications().empty());
}

} // namespace
