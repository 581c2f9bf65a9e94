// The status post to the computer system, through the test broker, which
// stands in for the base-server provider's "PostStatus" method.
#include <gtest/gtest.h>

#include <memory>

#include "Logger.h"
#include "TestBroker.h"
#include "ZKLUtil.h"

namespace {

using ZKL::ZKLUtil;

class PostStatus : public ::testing::Test {
  protected:
    void SetUp() override {
        broker.addStandinMethod("root/vrn", "ZKL_ComputerSystem", "PostStatus", simbroker::Value());
        ZKLUtil::setBroker(CmpiCpp::CmpiBroker(broker.cmpi()));
    }
    void TearDown() override { ZKLUtil::setBroker(CmpiCpp::CmpiBroker(nullptr)); }

    // A fan collection instance whose GroupOperationalStatus is `statuses`.
    CmpiCpp::CmpiInstance collection(const std::vector<unsigned short> &statuses) {
        CmpiCpp::CmpiBroker b(broker.cmpi());
        CmpiCpp::CmpiInstance inst = CmpiCpp::makeCmpiInstance(
            b, CmpiCpp::makeCmpiObjectPath(b, "root/vrn", "ZKL_FanCollection"));
        // An empty list still gives a property holding an array of zero elements, which differs
        // from a property that is absent; the tests rely on both forms.
        CmpiCpp::CmpiArray array = CmpiCpp::makeCmpiArray(b, statuses.size(), CMPI_uint16);
        for (size_t i = 0; i < statuses.size(); ++i)
            array.setElementAt(i, statuses[i]);
        inst.addProperty("GroupOperationalStatus", array);
        return inst;
    }

    // The context wraps null because no incoming provider request surrounds the test.
    void post(const CmpiCpp::CmpiInstance &inst) {
        ZKLUtil::postStatus(log, CmpiCpp::CmpiContext(nullptr), inst);
    }

    simbroker::TestBroker broker;
    simbroker::CallScope scope;
    Logger log{"poststatus"};
};

TEST_F(PostStatus, SendsTheFirstStatusWithTheCollectionsClass) {
    // Only the first element is sent, so {6, 3, 2} posts 6. The value 19 lies outside the known
    // statuses and goes out as 0, while 18, the highest known one, passes unchanged.
    struct {
        std::vector<unsigned short> statuses;
        unsigned short sent;
    } cases[] = {
        {{3, 2}, 3}, {{2}, 2}, {{6, 3, 2}, 6}, {{19}, 0}, {{0}, 0}, {{18}, 18},
    };
    for (const auto &c : cases) {
        // The broker keeps its records across rows, so each row is measured from the count before
        // its own post.
        size_t before = broker.calls().size();
        post(collection(c.statuses));
        // This is a copy of the records, which keeps the reference call valid for the rest of the
        // row.
        auto calls = broker.calls();
        ASSERT_EQ(calls.size(), before + 1);
        const simbroker::CallRecord &call = calls.back();
        EXPECT_EQ(call.target, "stand-in");
        EXPECT_EQ(call.method, "PostStatus");
        EXPECT_EQ(call.path, "root/vrn:ZKL_ComputerSystem") << "class path: no host, no keys";
        ASSERT_EQ(call.args.size(), 2u);
        EXPECT_EQ(call.args[0].first, "ClassName");
        EXPECT_EQ(call.args[0].second.data().type, CMPI_string);
        EXPECT_EQ(simbroker::dataText(call.args[0].second.data()), "\"ZKL_FanCollection\"");
        EXPECT_EQ(call.args[1].first, "Status");
        // The value is a union, so reading its uint16 member means something only if the type
        // matches.
        EXPECT_EQ(call.args[1].second.data().type, CMPI_uint16);
        EXPECT_EQ(call.args[1].second.data().value.uint16, c.sent);
    }
}

TEST_F(PostStatus, SendsNothingWithoutAUsableStatus) {
    CmpiCpp::CmpiBroker b(broker.cmpi());
    CmpiCpp::CmpiInstance missing = CmpiCpp::makeCmpiInstance(
        b, CmpiCpp::makeCmpiObjectPath(b, "root/vrn", "ZKL_FanCollection"));
    CmpiCpp::CmpiInstance scalar = missing;
    // Added to the copy alone: missing has to stay without the property for the first row.
    scalar.addProperty("GroupOperationalStatus", static_cast<unsigned short>(2));

    struct {
        CmpiCpp::CmpiInstance inst;
        const char *line;
    } cases[] = {
        {missing, "GroupOperationalStatus not found in collection in ZKLUtil::postStatus()"},
        {scalar, "Bad type for GroupOperationalStatus in ZKLUtil::postStatus()"},
        {collection({}), "No elements in GroupOperationalStatus in ZKLUtil::postStatus()"},
    };
    for (const auto &c : cases) {
        LogCapture capture;
        post(c.inst);
        EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, c.line)) << c.line;
        // Counts records of every level, so no other line may go with the error.
        EXPECT_EQ(capture.records().size(), 1u);
    }
    EXPECT_TRUE(broker.calls().empty());
}

TEST_F(PostStatus, AFailingUpcallIsLoggedAndIgnored) {
    broker.addFailure("root/vrn", "ZKL_ComputerSystem", "PostStatus", CMPI_RC_ERR_FAILED,
                      "base server gone");
    LogCapture capture;
    // The failure registered above for the same class and method must not escape post. It is
    // logged at info level, not as an error.
    EXPECT_NO_THROW(post(collection({3, 2})));
    std::string expected = "ignoring exception thrown in invokeMethod() upcall in "
                           "ZKLUtil::postStatus(): " +
                           CmpiCpp::CmpiStatus(CMPI_RC_ERR_FAILED, "base server gone").str();
    EXPECT_TRUE(capture.contains(Logger::LEVEL_INFO, expected)) << expected;
}

TEST_F(PostStatus, OtherErrorsReadingThePropertyReachTheCaller) {
    // Statuses given as texts cannot be read as numbers: code 13.
    CmpiCpp::CmpiBroker b(broker.cmpi());
    CmpiCpp::CmpiInstance inst = collection({});
    CmpiCpp::CmpiArray texts = CmpiCpp::makeCmpiArray(b, 1, CMPI_string);
    texts.setElementAt(0, "OK");
    // Sets the property a second time under the same name. The expected type mismatch depends on
    // this string array being read in place of the empty one.
    inst.addProperty("GroupOperationalStatus", texts);
    try {
        post(inst);
        // FAIL returns from the test, so the check after the try block runs only when the
        // exception was thrown.
        FAIL() << "expected a CmpiStatus";
    } catch (const CmpiCpp::CmpiStatus &e) {
        EXPECT_EQ(e.getRC(), CMPI_RC_ERR_TYPE_MISMATCH);
    }
    EXPECT_TRUE(broker.calls().empty());
}

// A broker whose argument-list factory fails.
CMPIArgs *failingNewArgs(const CMPIBroker *, CMPIStatus *rc) {
    // A caller may pass no status pointer; the null result reports the failure in either case.
    if (rc != nullptr)
        rc->rc = CMPI_RC_ERR_FAILED;
    return nullptr;
}

TEST_F(PostStatus, AFailedArgumentListIsNotUsed) {
    // The function table is copied before one entry is replaced, so the fixture's broker keeps its
    // working factory. Both copies are locals and must outlive every use of the failing broker.
    CMPIBrokerEncFT eft = *broker.cmpi()->eft;
    eft.newArgs = failingNewArgs;
    CMPIBroker failing = *broker.cmpi();
    failing.eft = &eft;
    // Built through the fixture's broker, so the only failure left is the one inside the post
    // itself.
    CmpiCpp::CmpiInstance inst = collection({3});
    ZKLUtil::setBroker(CmpiCpp::CmpiBroker(&failing));
    LogCapture capture;
    EXPECT_NO_THROW(post(inst));
    EXPECT_TRUE(broker.calls().empty());
    EXPECT_EQ(capture.texts(Logger::LEVEL_ERROR).size(), 1u);

    // Drops the pointer to the local failing broker and also covers a post made with no broker
    // set.
    ZKLUtil::setBroker(CmpiCpp::CmpiBroker(nullptr));
    EXPECT_NO_THROW(post(inst)) << "no broker yet: nothing to call";
    EXPECT_TRUE(broker.calls().empty());
}

} // namespace
