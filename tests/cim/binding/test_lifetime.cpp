// The test broker's lifetime rule: what its factories and getters make
// during a request, and what a request hands a provider, goes when the
// request ends; clones live until their owner releases them. Keeping such an
// object past its request is caught: freed under the address sanitizer (a
// reported use after free), poisoned otherwise (the next use aborts).
#include <Objects.h>
#include <TestBroker.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using simbroker::Reply;
using simbroker::TestBroker;

namespace {

const char *const kCaught = "used after it was released|heap-use-after-free";

enum class Keep { FactoryInstance, ClonedInstance, RequestPath, GetterString, ClonedThenReleased };

Keep g_mode;
const CMPIBroker *g_mb = nullptr;
CMPIInstance *g_instance = nullptr;
CMPIObjectPath *g_path = nullptr;
CMPIString *g_string = nullptr;

CMPIStatus make(CMPIrc rc) {
    CMPIStatus st = {rc, nullptr};
    return st;
}

CMPIStatus cleanup(CMPIInstanceMI *, const CMPIContext *, CMPIBoolean) {
    return make(CMPI_RC_OK);
}

// Answers one instance and keeps, as a careless provider would, what the
// mode names.
CMPIStatus enumInstances(CMPIInstanceMI *, const CMPIContext *, const CMPIResult *r,
                         const CMPIObjectPath *op, const char **) {
    CMPIInstance *made = g_mb->eft->newInstance(g_mb, op, nullptr);
    switch (g_mode) {
    case Keep::FactoryInstance:
        g_instance = made;
        break;
    case Keep::ClonedInstance:
    case Keep::ClonedThenReleased:
        g_instance = made->ft->clone(made, nullptr);
        break;
    case Keep::RequestPath:
        g_path = const_cast<CMPIObjectPath *>(op);
        break;
    case Keep::GetterString:
        g_string = op->ft->getClassName(op, nullptr);
        break;
    }
    CMPIStatus st = r->ft->returnInstance(r, made);
    if (st.rc != CMPI_RC_OK)
        return st;
    return r->ft->returnDone(r);
}

const CMPIInstanceMIFT instanceFT = {CMPICurrentVersion,
                                     CMPICurrentVersion,
                                     "lifetime",
                                     cleanup,
                                     nullptr,
                                     enumInstances,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
CMPIInstanceMI g_mi = {nullptr, &instanceFT};

CMPIInstanceMI *factory(const CMPIBroker *mb, const CMPIContext *, const char *, CMPIStatus *) {
    g_mb = mb;
    return &g_mi;
}

class LifetimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_instance = nullptr;
        g_path = nullptr;
        g_string = nullptr;
        std::string error;
        TestBroker::Factories f;
        f.instance = factory;
        ASSERT_TRUE(server.addProvider("Keeper", f, error)) << error;
        ASSERT_TRUE(server.configLine("instance Keeper root/t T_Kept", "", error)) << error;
    }

    // One enumeration, as a client makes it, in the given mode.
    void request(Keep mode) {
        g_mode = mode;
        Reply reply;
        {
            simbroker::CallScope scope; // the client's own objects
            std::string error;
            CMPIObjectPath *cls = server.parsePath("root/t:T_Kept", error);
            ASSERT_NE(cls, nullptr) << error;
            reply = server.enumInstances(cls);
        }
        ASSERT_EQ(reply.rc, CMPI_RC_OK) << reply.msg;
        ASSERT_EQ(reply.items.size(), 1u); // the delivered instance was copied out in time
    }

    TestBroker server;
};

// A factory result, an object the request handed the provider, and a
// getter's result, each kept past the request and used.
TEST_F(LifetimeTest, AnObjectKeptPastItsRequestIsCaught) {
    request(Keep::FactoryInstance);
    ASSERT_NE(g_instance, nullptr);
    EXPECT_DEATH(g_instance->ft->getPropertyCount(g_instance, nullptr), kCaught);
    request(Keep::RequestPath);
    ASSERT_NE(g_path, nullptr);
    EXPECT_DEATH(g_path->ft->getKeyCount(g_path, nullptr), kCaught);
    request(Keep::GetterString);
    ASSERT_NE(g_string, nullptr);
    EXPECT_DEATH(g_string->ft->getCharPtr(g_string, nullptr), kCaught);
}

TEST_F(LifetimeTest, ACloneLivesUntilItsOwnerReleasesIt) {
    request(Keep::ClonedInstance);
    ASSERT_NE(g_instance, nullptr);
    CMPIStatus st = {CMPI_RC_ERR_FAILED, nullptr};
    EXPECT_EQ(g_instance->ft->getPropertyCount(g_instance, &st), 0u);
    EXPECT_EQ(st.rc, CMPI_RC_OK);
    g_instance->ft->release(g_instance);
    request(Keep::ClonedThenReleased);
    CMPIInstance *released = g_instance;
    released->ft->release(released);
    EXPECT_DEATH(released->ft->getPropertyCount(released, nullptr), kCaught);
}

// A dead object handed back to the broker is caught there too.
TEST_F(LifetimeTest, ADeadObjectHandedToTheBrokerIsCaught) {
    request(Keep::FactoryInstance);
    const CMPIBroker *mb = server.cmpi();
    EXPECT_DEATH(
        {
            simbroker::CallScope scope;
            CMPIObjectPath *p = mb->eft->newObjectPath(mb, "root/t", "T_Kept", nullptr);
            CMPIValue v;
            v.inst = g_instance;
            p->ft->addKey(p, "Held", &v, CMPI_instance);
        },
        kCaught);
}

// A provider's own thread: what it makes between attachThread and
// detachThread goes at detach.
TEST_F(LifetimeTest, AnAttachedThreadsObjectsGoAtDetach) {
    const CMPIBroker *mb = server.cmpi();
    CMPIString *made = nullptr;
    CMPIString *kept = nullptr;
    std::thread worker([&] {
        CMPIContext *own = nullptr;
        {
            simbroker::CallScope request; // the request that starts the thread
            own = mb->bft->prepareAttachThread(mb, &simbroker::newContext("root/t")->c);
        }
        ASSERT_NE(own, nullptr); // outlives the request until detach
        ASSERT_EQ(mb->bft->attachThread(mb, own).rc, CMPI_RC_OK);
        made = mb->eft->newString(mb, "inside", nullptr);
        kept = made->ft->clone(made, nullptr);
        EXPECT_STREQ(made->ft->getCharPtr(made, nullptr), "inside");
        ASSERT_EQ(mb->bft->detachThread(mb, own).rc, CMPI_RC_OK);
    });
    worker.join();
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(kept->ft->getCharPtr(kept, nullptr), "inside");
    kept->ft->release(kept);
    EXPECT_DEATH(made->ft->getCharPtr(made, nullptr), kCaught);
}

// The extended-error and message-file entries are NULL, as a server may
// leave them; callers must look before they call.
TEST(BrokerTables, OptionalEntriesStayNull) {
    TestBroker server;
    const CMPIBrokerEncFT *eft = server.cmpi()->eft;
    EXPECT_EQ(eft->newCMPIError, nullptr);
    EXPECT_EQ(eft->openMessageFile, nullptr);
    EXPECT_EQ(eft->closeMessageFile, nullptr);
    EXPECT_EQ(eft->getMessage2, nullptr);
}

} // namespace
