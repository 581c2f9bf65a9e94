// The sample provider stack (logging, autostart and, when switched on,
// timing layers over a provider with a managed-instance collection) in two
// plug-ins, driven through the test broker as a CIM server drives them.
#include "FrameworkTestSupport.h"
#include "StackControl.h"

#include <CmpiCpp.h>
#include <TestBroker.h>
#include <ZKLUtil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

using namespace CmpiCpp;

namespace {
// Points at the control of the running test; null before the first SetUp and after each TearDown.
StackControl *g_control = nullptr;
}

// The unmangled name and default visibility let a shared object loaded into this process find the
// function by name. It stands outside the unnamed namespace for the same reason.
extern "C" __attribute__((visibility("default"))) StackControl *zkl_stack_control() {
    return g_control;
}

namespace {

const std::string HOST = ZKL::ZKLUtil::getHostName();

// Without a host the path starts at the namespace, as in root/vrn:Stack_Widget...; with host "h"
// it starts with //h/root/vrn:Stack_Widget.
std::string widget(const std::string &name, const std::string &host = "") {
    return (host.empty() ? "" : "//" + host + "/") +
           "root/vrn:Stack_Widget.CreationClassName=\"Stack_Widget\",Name=\"" + name + "\"";
}

class StackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fresh control for each test, so the factory and build counters start over. It is in
        // place before the server reads its first configuration line.
        control.reset(new StackControl);
        g_control = control.get();
        std::string error;
        // The plug-in directory macro has to be a string literal, since it is joined with its
        // neighbours at compile time. The parentheses mark the association entry as one string
        // spread over two source lines.
        const char *lines[] = {
            "plugin ZKLStackSample " STACK_PLUGIN_DIR "/libZKLStackSample.so",
            "plugin ZKLStackPeer " STACK_PLUGIN_DIR "/libZKLStackPeer.so",
            "instance ZKLStackSample root/vrn Stack_AutoStartSample Stack_Widget Stack_Group",
            ("association ZKLStackSample root/vrn Stack_WidgetPeer Stack_WidgetInSlot "
             "Stack_GroupMember"),
            "instance ZKLStackPeer root/vrn Stack_AutoStartPeer Stack_Slot",
            "superclass Stack_Widget Stack_Element",
            "superclass Stack_Slot Stack_Element",
        };
        for (const char *line : lines)
            ASSERT_TRUE(server->configLine(line, "", error)) << error;
    }
    void TearDown() override {
        // The server goes first, so that whatever the plug-ins do while they are taken down still
        // finds the control.
        server.reset();
        g_control = nullptr;
    }

    // Uses an expectation because the ASSERT macros need a function returning void. After a failed
    // parse the failure is recorded and the caller gets the null pointer.
    CMPIObjectPath *path(const std::string &text) {
        std::string error;
        CMPIObjectPath *p = server->parsePath(text, error);
        EXPECT_NE(p, nullptr) << error;
        return p;
    }
    // The paths of the instances or paths of a reply, in order.
    static std::vector<std::string> paths(const simbroker::Reply &reply) {
        std::vector<std::string> out;
        for (const simbroker::Value &v : reply.items) {
            const CMPIData &d = v.data();
            // An instance is reduced to its path; every other item is taken to be a reference, so
            // replies holding plain values must not be passed in.
            if (d.type == CMPI_instance)
                out.push_back(CmpiInstance(d.value.inst).getPath().str());
            else
                out.push_back(CmpiObjectPath(d.value.ref).str());
        }
        return out;
    }
    std::vector<std::string> lines(const std::string &source) {
        return fwtest::textsFrom(capture, source);
    }

    simbroker::CallScope scope;
    std::unique_ptr<StackControl> control;
    LogCapture capture;
    std::unique_ptr<simbroker::TestBroker> server{new simbroker::TestBroker};
};

TEST_F(StackTest, AutostartRecordIsServedWithoutBuildingTheProvider) {
    simbroker::Reply all = server->enumInstances(path("root/vrn:Stack_AutoStartSample"));
    ASSERT_TRUE(all.ok()) << all.msg;
    ASSERT_EQ(all.items.size(), 1u);
    CmpiInstance record(all.items[0].data().value.inst);
    EXPECT_EQ(static_cast<std::string>(record.getProperty("ProviderName")), "ZKLStackSample");
    EXPECT_EQ(static_cast<unsigned short>(record.getProperty("WorkerPollIntervalStagger")), 4);
    std::string recordPath = record.getPath().str();
    EXPECT_EQ(recordPath,
              "//" + HOST + "/root/vrn:Stack_AutoStartSample.ProviderName=\"ZKLStackSample\"");

    // A foreign host in the requested path does not matter: the same record comes back, with this
    // machine's host in its path.
    simbroker::Reply one = server->getInstance(
        path("//other-host/root/vrn:Stack_AutoStartSample.ProviderName=\"ZKLStackSample\""));
    ASSERT_TRUE(one.ok()) << one.msg;
    EXPECT_EQ(paths(one), std::vector<std::string>{recordPath});
    EXPECT_EQ(control->factoryCalls, 0);
    // The constructor lines appear once for two requests, so the second was served by the same
    // logging layer, and the factory count of 0 shows that the provider beneath was not asked for.
    EXPECT_EQ(lines("ZKLStackSample"),
              (std::vector<std::string>{
                  "provider cxtor()", "returned from provider cxtor()",
                  "enumInstances(root/vrn:Stack_AutoStartSample)", "deliver(" + recordPath + ")",
                  "returned 1 object from enumInstances()",
                  "getInstance(//other-host/root/vrn:Stack_AutoStartSample.ProviderName="
                  "\"ZKLStackSample\")",
                  "deliver(" + recordPath + ")", "returned 1 object from getInstance()"}));

    // PerformWork on the record's path starts the provider, which shows its
    // hidden widget.
    simbroker::Reply work = server->invokeMethod(path(recordPath), "PerformWork", {});
    ASSERT_TRUE(work.ok()) << work.msg;
    EXPECT_EQ(control->built, 1);
    // A plain enumeration gives two widgets, as the tests below expect, so a third one shows that
    // PerformWork reached the provider.
    EXPECT_EQ(paths(server->enumInstanceNames(path("root/vrn:Stack_Widget"))).size(), 3u);
    EXPECT_EQ(control->factoryCalls, 1);
}

TEST_F(StackTest, ConcurrentFirstRequestsBuildTheProviderOnce) {
    control->latched = true;
    const int threads = 6;
    // Sized in advance, so every thread writes its own element and no lock is needed.
    std::vector<simbroker::Reply> replies(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            // The fixture's scope belongs to the main thread, so each worker opens one of its own
            // for the objects it handles.
            simbroker::CallScope mine;
            std::string error;
            CMPIObjectPath *cls = server->parsePath("root/vrn:Stack_Widget", error);
            replies[i] = server->enumInstanceNames(cls);
        });
    // Release has to follow the wait, and both have to come before the joins: a worker still held
    // by the latch would block join for good.
    control->waitEntered();
    control->release();
    for (auto &t : workers)
        t.join();
    EXPECT_EQ(control->factoryCalls, 1);
    EXPECT_EQ(control->built, 1);
    for (const auto &r : replies) {
        EXPECT_TRUE(r.ok()) << r.msg;
        EXPECT_EQ(paths(r), (std::vector<std::string>{widget("W1", HOST), widget("W2", HOST)}));
    }
    EXPECT_EQ(capture.count("cxtor()"), 2u); // the collection's and the provider's
}

TEST_F(StackTest, NullFactoryFailsEachRequestUntilItRecovers) {
    control->nullFactory = true;
    std::string failure =
        "enumInstance() exception: " + CmpiStatus(100, "Unable to start provider").str();
    for (int i = 0; i < 2; ++i) {
        simbroker::Reply r = server->enumInstances(path("root/vrn:Stack_Widget"));
        EXPECT_EQ(r.rc, CMPI_RC_ERROR_SYSTEM);
        EXPECT_EQ(r.msg, "Unable to start provider");
    }
    // The message and the full exception line are both found twice, so each failed request wrote
    // the text once and no other line repeats it.
    EXPECT_EQ(capture.count("Unable to start provider"), 2u);
    EXPECT_EQ(capture.count(failure), 2u);
    EXPECT_TRUE(server->enumInstances(path("root/vrn:Stack_AutoStartSample")).ok());

    control->nullFactory = false;
    simbroker::Reply r = server->enumInstances(path("root/vrn:Stack_Widget"));
    ASSERT_TRUE(r.ok()) << r.msg;
    EXPECT_EQ(r.items.size(), 2u);
    // Two failed requests and the one that succeeded. A failure is not remembered, and the request
    // for the autostart record in between did not call the factory.
    EXPECT_EQ(control->factoryCalls, 3);
    EXPECT_EQ(control->built, 1);
}

// Far ends held by the provider are answered locally, also when written in
// another key order and letter case without host; the peer's slot comes by
// upcall; a far end whose upcall fails (a missing slot, or a widget of this
// provider that it does not hold, whose upcall comes back into the scanning
// provider) is dropped, and nothing hangs.
TEST_F(StackTest, AssociationsRoundTrip) {
    simbroker::Reply r =
        server->associators(path(widget("W1", "client-host")), nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(r.ok()) << r.msg;
    std::string g1 = "//" + HOST + "/root/vrn:Stack_Group.Name=\"G1\"";
    std::string s1 = "//" + HOST + "/root/vrn:Stack_Slot.Tag=\"S1\"";
    // W2 and G1 are local and S1 is the one upcall out of three that succeeds, which gives the
    // three objects of the closing log line.
    EXPECT_EQ(paths(r), (std::vector<std::string>{widget("W2", HOST), s1, g1}));
    std::vector<std::string> collection = lines("ZKLStackSample:CmpiManagedInstanceCollection");
    auto upcalls = std::count_if(collection.begin(), collection.end(), [](const std::string &l) {
        return l.find("Performing Upcall") != std::string::npos;
    });
    EXPECT_EQ(upcalls, 3); // S1, S9 and W9; never W2
    EXPECT_EQ(std::count(collection.begin(), collection.end(), "upcall failed!"), 2);
    EXPECT_TRUE(capture.contains("returned 3 objects from associators()"));
    EXPECT_EQ(control->built, 2); // the peer was started by the upcall

    // Stack_Element is configured as the superclass of Stack_Widget, so the result class filter
    // must let subclasses through. W3 is listed here though a plain enumeration leaves it out.
    simbroker::Reply names =
        server->associatorNames(path(g1), nullptr, "Stack_Element", nullptr, nullptr);
    EXPECT_EQ(paths(names), (std::vector<std::string>{widget("W1", HOST), widget("W2", HOST),
                                                      widget("W3", HOST)}));

    simbroker::Reply refs = server->referenceNames(path(widget("W1")), nullptr, nullptr);
    ASSERT_TRUE(refs.ok()) << refs.msg;
    std::vector<std::string> classes;
    for (const std::string &p : paths(refs))
        classes.push_back(p.substr(p.find(':') + 1, p.find('.') - p.find(':') - 1));
    // Five references against three associated objects: the links whose far ends could not be
    // fetched still count here, since only associators drops them.
    EXPECT_EQ(classes, (std::vector<std::string>{"Stack_WidgetPeer", "Stack_WidgetPeer",
                                                 "Stack_WidgetInSlot", "Stack_WidgetInSlot",
                                                 "Stack_GroupMember"}));
    // A single reference, although the same group has three widgets at its far end.
    EXPECT_EQ(server->references(path(g1), nullptr, nullptr).items.size(), 1u);

    // A role filter is refused with an error instead of being ignored, which would return objects
    // that the caller had meant to leave out.
    simbroker::Reply refused =
        server->associators(path(widget("W1")), nullptr, nullptr, "Antecedent", nullptr);
    EXPECT_EQ(refused.rc, CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_EQ(refused.msg, "role filters not supported");
}

} // namespace
