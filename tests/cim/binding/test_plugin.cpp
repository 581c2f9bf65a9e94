// The sample plug-ins loaded by the test broker through their entry points.
#include <CmpiCpp.h>
#include <Logger.h>
#include <TestBroker.h>

#include <gtest/gtest.h>

#include <map>

using namespace CmpiCpp;
using simbroker::NamedValues;
using simbroker::Reply;
using simbroker::TestBroker;
using simbroker::Value;

namespace {

const std::string kDir = SAMPLE_PLUGIN_DIR;

// Loads both sample plug-ins into a fresh broker for each test and routes classes to them by
// configuration lines, which name the plug-ins as addPlugin registered them. Tests then send
// requests as a client would and inspect the Reply.
class PluginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One entry is one configuration line. The parenthesised pair of literals has no comma
        // between its halves and so forms a single line.
        const char *lines[] = {
            "superclass Sample_Widget CIM_ManagedElement",
            "instance SampleProvider root/sample Sample_Widget",
            "instance SamplePeer root/sample Sample_Peer",
            "association SampleProvider root/sample Sample_WidgetPeer",
            "indication SampleProvider root/sample Sample_Alert",
            ("standin-instance root/cimv2:VMware_HypervisorSoftwareIdentity.InstanceID=\"esx\" "
             "ElementName=\"Hypervisor 5.0\" LastStartTime=datetime:20240101120000.000000+000"),
        };
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // half-configured broker.
        ASSERT_TRUE(broker.addPlugin("SampleProvider", kDir + "/libZKLSampleProvider.so", error))
            << error;
        ASSERT_TRUE(broker.addPlugin("SamplePeer", kDir + "/libZKLSamplePeer.so", error)) << error;
        for (const char *line : lines)
            ASSERT_TRUE(broker.configLine(line, "", error)) << error;
    }

    // EXPECT is used because ASSERT needs a function returning void. A text that does not parse
    // therefore fails the test but still returns null to the caller.
    CMPIObjectPath *path(const std::string &text) {
        std::string error;
        CMPIObjectPath *p = broker.parsePath(text, error);
        EXPECT_NE(p, nullptr) << error;
        return p;
    }

    // The type check does not stop the test: on a mismatch the union is still read as an instance.
    static CmpiInstance instanceOf(const Value &v) {
        EXPECT_EQ(v.data().type, CMPI_instance);
        return CmpiInstance(v.data().value.inst);
    }

    // Holds the objects the test makes itself, such as the results of path(). Members are
    // destroyed in reverse order, so declaring it before the broker keeps it open until the broker
    // is gone.
    simbroker::CallScope scope;
    TestBroker broker;
};

const char *const kW1 = "root/sample:Sample_Widget.CreationClassName=\"Sample_Widget\",Name=\"w1\"";

TEST_F(PluginTest, EveryPropertyArrivesWithItsTypeCode) {
    Reply r = broker.enumInstances(path("root/sample:Sample_Widget"));
    ASSERT_TRUE(r.ok()) << r.msg;
    ASSERT_EQ(r.items.size(), 2u);
    CmpiInstance w = instanceOf(r.items[0]);
    // The codes are written as numbers, so the test checks the values that cross the plug-in
    // boundary and not just the names in a header. An array's code is its element's code plus
    // 8192: Levels is 144 + 8192 = 8336, Labels 5632 + 8192 = 13824.
    const std::map<std::string, CMPIType> expected = {
        {"CreationClassName", 5632},
        {"Name", 5632},
        {"Built", 5632},
        {"Flag", 2},
        {"Count", 224},
        {"Size", 160},
        {"Level", 144},
        {"Big", 176},
        {"Small", 128},
        {"Negative", 240},
        {"Ratio", 12},
        {"When", 6144},
        {"Elapsed", 6144},
        {"Levels", 8336},
        {"Labels", 13824},
        {"Partner", 4352},
    };
    // The loop below looks up expected names only; the count is what catches a surplus property.
    EXPECT_EQ(w.getPropertyCount(), expected.size());
    for (const auto &e : expected)
        EXPECT_EQ(w.getProperty(e.first).getType(), e.second) << e.first;

    // The values sit where a narrower or wrongly signed type would change them: 4000000000 is
    // above the signed 32-bit maximum of 2147483647, Big is 2^64 - 1, and -9000000000 needs more
    // than 32 bits.
    EXPECT_EQ(w.getProperty("Count").getSint32(), -7);
    EXPECT_EQ(w.getProperty("Size").getUint32(), 4000000000u);
    EXPECT_EQ(w.getProperty("Big").getUint64(), 18446744073709551615ULL);
    EXPECT_EQ(w.getProperty("Negative").getSint64(), -9000000000LL);
    EXPECT_EQ(w.getProperty("When").getDateTime().getTimeT(), 86400);
    // When and Elapsed share the type code 6144, so only isInterval tells a point in time from a
    // duration.
    EXPECT_TRUE(w.getProperty("Elapsed").getDateTime().isInterval());
    CmpiArray levels = w.getProperty("Levels");
    ASSERT_EQ(levels.getSize(), 2u);
    EXPECT_EQ(static_cast<unsigned short>(levels.getElementAt(1)), 6);
    CmpiArray labels = w.getProperty("Labels");
    EXPECT_EQ(static_cast<std::string>(labels.getElementAt(1)), "100%s done");
    EXPECT_EQ(w.getProperty("Partner").getObjectPath().getClassName(), CmpiName("Sample_Peer"));
}

TEST_F(PluginTest, GetInstanceMatchesKeysInAnyOrderAndCase) {
    Reply r = broker.getInstance(
        path("root/sample:Sample_Widget.name=\"w2\",creationclassname=\"Sample_Widget\""));
    ASSERT_TRUE(r.ok()) << r.msg;
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(static_cast<std::string>(instanceOf(r.items[0]).getProperty("Name")), "w2");

    // Case is ignored in key names but not in key values: "W2" does not find "w2".
    Reply missing = broker.getInstance(
        path("root/sample:Sample_Widget.CreationClassName=\"Sample_Widget\",Name=\"W2\""));
    EXPECT_EQ(missing.rc, CMPI_RC_ERR_NOT_FOUND);
    EXPECT_EQ(missing.msg, "no such Sample_Widget");
}

TEST_F(PluginTest, ParentClassReachesTheSubclassProvider) {
    // The superclass line in SetUp is what leads this request to the provider of Sample_Widget;
    // the two names are its two widgets.
    Reply names = broker.enumInstanceNames(path("root/sample:CIM_ManagedElement"));
    ASSERT_TRUE(names.ok()) << names.msg;
    EXPECT_EQ(names.items.size(), 2u);
    Reply unknown = broker.enumInstances(path("root/sample:Sample_Nothing"));
    EXPECT_EQ(unknown.rc, CMPI_RC_ERR_INVALID_CLASS);
}

TEST_F(PluginTest, AssociatorsUpcallTheOtherPlugin) {
    Reply a = broker.associators(path(kW1), nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(a.ok()) << a.msg;
    ASSERT_EQ(a.items.size(), 1u);
    CmpiInstance peer = instanceOf(a.items[0]);
    EXPECT_EQ(peer.getClassName(), CmpiName("Sample_Peer"));
    // The peer plug-in's own function answered, not the first plug-in's.
    EXPECT_EQ(static_cast<std::string>(peer.getProperty("Built")), "peer");

    // The second argument filters by association class. The matching name keeps the one peer here,
    // while "Other_Class" at the end gives an empty result; null means no filter.
    Reply an = broker.associatorNames(path(kW1), "Sample_WidgetPeer", nullptr, nullptr, nullptr);
    ASSERT_EQ(an.items.size(), 1u);
    EXPECT_EQ(an.items[0].data().type, CMPI_ref);

    Reply refs = broker.references(path(kW1), nullptr, nullptr);
    ASSERT_EQ(refs.items.size(), 1u);
    CmpiInstance link = instanceOf(refs.items[0]);
    EXPECT_EQ(link.getProperty("Antecedent").getType(), CMPI_ref);
    // The link's Dependent end must be the very path that associatorNames returned, so both calls
    // agree on the peer.
    EXPECT_EQ(link.getProperty("Dependent").getObjectPath(),
              CmpiObjectPath(an.items[0].data().value.ref));

    EXPECT_EQ(broker.referenceNames(path(kW1), nullptr, nullptr).items.size(), 1u);
    EXPECT_TRUE(
        broker.associators(path(kW1), "Other_Class", nullptr, nullptr, nullptr).items.empty());
}

TEST_F(PluginTest, MethodOutputsKeepTheirTypes) {
    std::string error;
    NamedValues in;
    for (const char *arg : {"uint16:7", "string:\"a b\"", "boolean:true", "sint64:-3"}) {
        Value v;
        ASSERT_TRUE(TestBroker::parseTypedValue(broker, arg, v, error)) << error;
        // The name is built before the push, so the arguments are called A0 to A3 in order.
        in.push_back(std::make_pair("A" + std::to_string(in.size()), v));
    }
    Reply r = broker.invokeMethod(path(kW1), "Echo", in);
    ASSERT_TRUE(r.ok()) << r.msg;
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].data().type, CMPI_uint32);
    // Echo returns the number of arguments it was given, here 4, and hands each back as an output.
    EXPECT_EQ(r.items[0].data().value.uint32, 4u);
    ASSERT_EQ(r.outArgs.size(), 4u);
    const CMPIType types[] = {CMPI_uint16, CMPI_string, CMPI_boolean, CMPI_sint64};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.outArgs[i].second.data().type, types[i]) << i;
    // The quotes in string:"a b" belong to the argument syntax and are not part of the value.
    EXPECT_EQ(CmpiData(r.outArgs[1].second.data()).str(), "a b");
}

// Both plug-ins answer the same method name. If the loader bound them to one shared definition,
// the two identities would be equal. AskPeer repeats the check across an up-call from the first
// plug-in into the second.
TEST_F(PluginTest, TwoPluginsKeepTheirOwnInternalSymbols) {
    Reply mine = broker.invokeMethod(path(kW1), "Identity", {});
    Reply peer = broker.invokeMethod(
        path("root/sample:Sample_Peer.CreationClassName=\"Sample_Peer\",Name=\"p1\""), "Identity",
        {});
    ASSERT_TRUE(mine.ok() && peer.ok());
    EXPECT_EQ(CmpiData(mine.items[0].data()).str(), "sample");
    EXPECT_EQ(CmpiData(peer.items[0].data()).str(), "peer");
    Reply ask = broker.invokeMethod(path(kW1), "AskPeer", {});
    ASSERT_TRUE(ask.ok()) << ask.msg;
    EXPECT_EQ(CmpiData(ask.outArgs.at(0).second.data()).str(), "peer");
}

// Each way out of a provider, with the status the server sees; the broker
// goes on serving afterwards.
TEST_F(PluginTest, ExceptionsBecomeStatuses) {
    struct Case {
        const char *kind;
        CMPIrc rc;
        const char *msg;
    } cases[] = {
        {"status", CMPI_RC_ERR_INVALID_PARAMETER, "bad thing"},
        {"badalloc", CMPI_RC_ERR_FAILED, "out of memory"},
        {"runtime", CMPI_RC_ERR_FAILED, "runtime trouble"},
        {"other", CMPI_RC_ERR_FAILED, "unknown exception"},
    };
    // Each round passes the same Code and Message, but only "status" is expected to return them: 4
    // arrives as CMPI_RC_ERR_INVALID_PARAMETER with "bad thing". The other kinds become
    // CMPI_RC_ERR_FAILED with a text of their own.
    for (const Case &c : cases) {
        std::string error;
        NamedValues in;
        Value v;
        ASSERT_TRUE(TestBroker::parseTypedValue(broker, std::string("string:") + c.kind, v, error));
        // The pair stores a copy, so v can be reused for the next argument.
        in.push_back(std::make_pair("Kind", v));
        ASSERT_TRUE(TestBroker::parseTypedValue(broker, "uint32:4", v, error));
        in.push_back(std::make_pair("Code", v));
        ASSERT_TRUE(TestBroker::parseTypedValue(broker, "string:bad thing", v, error));
        in.push_back(std::make_pair("Message", v));
        Reply r = broker.invokeMethod(path(kW1), "Throw", in);
        EXPECT_EQ(r.rc, c.rc) << c.kind;
        EXPECT_EQ(r.msg, c.msg) << c.kind;
        EXPECT_TRUE(r.items.empty());
        // Asked after every throw, so a provider left unusable is pinned to the kind that caused
        // it.
        EXPECT_EQ(broker.enumInstances(path("root/sample:Sample_Widget")).items.size(), 2u);
    }
    EXPECT_EQ(broker.invokeMethod(path(kW1), "NoSuchMethod", {}).rc, CMPI_RC_ERR_METHOD_NOT_FOUND);
}

TEST_F(PluginTest, IndicationsAreDeliveredOnceEnabled) {
    std::string error;
    Value text;
    ASSERT_TRUE(TestBroker::parseTypedValue(broker, "string:hot", text, error));
    NamedValues in{{"Text", text}};
    // Without a subscription the method itself fails and nothing is recorded, which is why exactly
    // one indication is expected after the second call.
    Reply before = broker.invokeMethod(path(kW1), "Alert", in);
    EXPECT_EQ(before.rc, CMPI_RC_ERR_FAILED);
    EXPECT_TRUE(broker.indications().empty());

    ASSERT_TRUE(broker.subscribe("root/sample", "Sample_Alert").ok());
    ASSERT_TRUE(broker.invokeMethod(path(kW1), "Alert", in).ok());
    auto recorded = broker.indications();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].nameSpace, "root/sample");
    CmpiInstance alert = instanceOf(recorded[0].instance);
    EXPECT_EQ(static_cast<std::string>(alert.getProperty("Message")), "hot");
    EXPECT_EQ(alert.getProperty("Severity").getType(), CMPI_uint16);
    EXPECT_EQ(alert.getProperty("IndicationTime").getType(), CMPI_dateTime);

    ASSERT_TRUE(broker.unsubscribe("root/sample", "Sample_Alert").ok());
    // Removing the only subscription brings back the state before it, and the same call fails
    // again.
    EXPECT_EQ(broker.invokeMethod(path(kW1), "Alert", in).rc, CMPI_RC_ERR_FAILED);
}

TEST_F(PluginTest, UpcallsReachStandinsAndTheirFailures) {
    Reply r = broker.invokeMethod(path(kW1), "Hypervisor", {});
    ASSERT_TRUE(r.ok()) << r.msg;
    EXPECT_EQ(r.items[0].data().value.uint32, 1u);
    EXPECT_EQ(CmpiData(r.outArgs.at(0).second.data()).str(), "Hypervisor 5.0");

    std::string error;
    // Added after a successful call, so the same method is seen both ways. The 1 and "refused"
    // given here travel from the up-call through the plug-in into the client's reply.
    ASSERT_TRUE(broker.configLine(
        "fail root/cimv2 VMware_HypervisorSoftwareIdentity enumInstances 1 \"refused\"", "",
        error));
    Reply failed = broker.invokeMethod(path(kW1), "Hypervisor", {});
    EXPECT_EQ(failed.rc, CMPI_RC_ERR_FAILED);
    EXPECT_EQ(failed.msg, "refused");
}

TEST_F(PluginTest, UnloadCleansUpEachProviderOnce) {
    // The capture must be open before unloadAll, since the cleanup is observed only through its
    // log lines.
    LogCapture capture;
    ASSERT_TRUE(broker.enumInstances(path("root/sample:Sample_Widget")).ok());
    // AskPeer brings the second plug-in into use, and associators uses the first in another role.
    // Two "dxtor()" lines thus mean one for each plug-in, not one for each role or request.
    ASSERT_TRUE(broker.invokeMethod(path(kW1), "AskPeer", {}).ok());
    ASSERT_TRUE(broker.associators(path(kW1), nullptr, nullptr, nullptr, nullptr).ok());
    broker.unloadAll();
    EXPECT_EQ(capture.count("dxtor()"), 2u);
    auto records = capture.records();
    ASSERT_FALSE(records.empty());
    // Nothing may be logged after the last cleanup.
    EXPECT_EQ(records.back().text, "dxtor()");
}

} // namespace
