// Requests that several providers answer together: association requests
// without an association class and enumerations of a parent class. Each
// provider closes its own result; the answers of all arrive in one reply.
#include <TestBroker.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using simbroker::Reply;
using simbroker::TestBroker;

namespace {

// Set by the factories, so it is in place before a provider function runs and answer() needs it to
// create objects.
const CMPIBroker *g_mb = nullptr;

CMPIStatus make(CMPIrc rc) {
    CMPIStatus st = {rc, nullptr};
    return st;
}

// Providers named "Bad..." fail without delivering; the others deliver one
// object keyed by their name and close their result, as providers do.
CMPIStatus answer(const char *name, const CMPIResult *r, bool instances) {
    // Returns before anything is delivered and without closing the result, so "BadFirst"
    // contributes a status and no object.
    if (strncmp(name, "Bad", 3) == 0)
        return make(CMPI_RC_ERR_ACCESS_DENIED);
    CMPIObjectPath *p = g_mb->eft->newObjectPath(g_mb, "root/t", "T_Thing", nullptr);
    // For CMPI_chars the value argument is the text pointer itself, hence the cast in place of the
    // address of a CMPIValue.
    p->ft->addKey(p, "Name", reinterpret_cast<const CMPIValue *>(name), CMPI_chars);
    CMPIStatus st;
    if (instances) {
        CMPIInstance *i = g_mb->eft->newInstance(g_mb, p, nullptr);
        st = r->ft->returnInstance(r, i);
    } else {
        st = r->ft->returnObjectPath(r, p);
    }
    // A refused delivery is passed on as the provider's own status, and the result is then not
    // closed.
    if (st.rc != CMPI_RC_OK)
        return st;
    // This closes the result for one provider while others may still have to answer the same
    // request, which is the situation these tests exercise.
    return r->ft->returnDone(r);
}

// Takes a void pointer so that it serves both kinds of table. An association MI is read here as an
// instance MI, which relies on hdl being the first member of both, as the initializers in the two
// factories show.
const char *nameOf(const void *mi) {
    return static_cast<const char *>(static_cast<const CMPIInstanceMI *>(mi)->hdl);
}

CMPIStatus cleanupI(CMPIInstanceMI *, const CMPIContext *, CMPIBoolean) {
    return make(CMPI_RC_OK);
}
CMPIStatus enumNames(CMPIInstanceMI *mi, const CMPIContext *, const CMPIResult *r,
                     const CMPIObjectPath *) {
    return answer(nameOf(mi), r, false);
}
CMPIStatus enumInsts(CMPIInstanceMI *mi, const CMPIContext *, const CMPIResult *r,
                     const CMPIObjectPath *, const char **) {
    return answer(nameOf(mi), r, true);
}
// Cleanup and the two enumerations are implemented. The null entries stand for get, create,
// modify, delete and query, so a test must not send those requests to these providers.
const CMPIInstanceMIFT instanceFT = {CMPICurrentVersion,
                                     CMPICurrentVersion,
                                     "fanout",
                                     cleanupI,
                                     enumNames,
                                     enumInsts,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};

CMPIStatus cleanupA(CMPIAssociationMI *, const CMPIContext *, CMPIBoolean) {
    return make(CMPI_RC_OK);
}
CMPIStatus assocs(CMPIAssociationMI *mi, const CMPIContext *, const CMPIResult *r,
                  const CMPIObjectPath *, const char *, const char *, const char *, const char *,
                  const char **) {
    return answer(nameOf(mi), r, true);
}
CMPIStatus assocNames(CMPIAssociationMI *mi, const CMPIContext *, const CMPIResult *r,
                      const CMPIObjectPath *, const char *, const char *, const char *,
                      const char *) {
    return answer(nameOf(mi), r, false);
}
CMPIStatus refs(CMPIAssociationMI *mi, const CMPIContext *, const CMPIResult *r,
                const CMPIObjectPath *, const char *, const char *, const char **) {
    return answer(nameOf(mi), r, true);
}
CMPIStatus refNames(CMPIAssociationMI *mi, const CMPIContext *, const CMPIResult *r,
                    const CMPIObjectPath *, const char *, const char *) {
    return answer(nameOf(mi), r, false);
}
const CMPIAssociationMIFT associationFT = {
    CMPICurrentVersion, CMPICurrentVersion, "fanout", cleanupA, assocs, assocNames, refs, refNames};

// The tables handed out, kept (at stable addresses) for the whole run.
std::deque<std::string> g_names;
// Adding at the end of a deque does not move its existing elements, so MI pointers already handed
// out stay good. The same holds for the names: a short string may keep its text inside the object,
// so moving it, as a growing vector would, could leave hdl dangling.
std::deque<CMPIInstanceMI> g_instanceMIs;
std::deque<CMPIAssociationMI> g_associationMIs;

// The parameterized cases each build their own TestBroker, so g_mb is replaced on every call and
// refers to the broker that most recently created a provider.
CMPIInstanceMI *instanceFactory(const CMPIBroker *mb, const CMPIContext *, const char *name,
                                CMPIStatus *) {
    g_mb = mb;
    g_names.push_back(name);
    // The name has to be stored first, because hdl points into the stored copy and not into the
    // caller's buffer.
    g_instanceMIs.push_back(
        CMPIInstanceMI{const_cast<char *>(g_names.back().c_str()), &instanceFT});
    return &g_instanceMIs.back();
}
CMPIAssociationMI *associationFactory(const CMPIBroker *mb, const CMPIContext *, const char *name,
                                      CMPIStatus *) {
    g_mb = mb;
    g_names.push_back(name);
    g_associationMIs.push_back(
        CMPIAssociationMI{const_cast<char *>(g_names.back().c_str()), &associationFT});
    return &g_associationMIs.back();
}

// Reduces a delivered value to its provider's name, whether it came as a path or as an instance.
// Anything else, or a key that is missing or not text, becomes "?", which no case expects, so the
// comparison fails with a readable value.
std::string keyOf(const simbroker::Value &v) {
    const CMPIData &d = v.data();
    const CMPIObjectPath *p = nullptr;
    if (d.type == CMPI_ref)
        p = d.value.ref;
    else if (d.type == CMPI_instance)
        p = d.value.inst->ft->getObjectPath(d.value.inst, nullptr);
    if (p == nullptr)
        return "?";
    CMPIData k = p->ft->getKey(p, "Name", nullptr);
    // answer() adds the key as CMPI_chars, but it reads back as CMPI_string, so that is the type
    // to test for.
    return k.type == CMPI_string ? k.value.string->ft->getCharPtr(k.value.string, nullptr) : "?";
}

// Names double as behaviour, since a "Bad" prefix makes a provider fail. answered is left empty in
// the cases that expect an error.
struct Case {
    std::vector<std::string> providers;
    CMPIrc rc;
    std::set<std::string> answered; // keys delivered, when rc is OK
};

// GoogleTest finds this function by argument-dependent lookup and uses it to show the parameter in
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const Case &c, std::ostream *os) {
    for (const std::string &p : c.providers)
        *os << p << ' ';
}

// Sets up one provider per name in the case. Their instance classes differ but share the parent
// T_Thing, and all of them serve T_Link, so both a parent enumeration and an association request
// concern every provider.
class FanoutTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.configLine("superclass T_Thing CIM_ManagedElement", "", error));
        int n = 0;
        for (const std::string &name : GetParam().providers) {
            TestBroker::Factories f;
            // Both factories are registered under one name, so a provider's instance and
            // association tables carry equal names and its answers have the same key on either
            // route.
            f.instance = instanceFactory;
            f.association = associationFactory;
            ASSERT_TRUE(server.addProvider(name, f, error)) << error;
            // Each serves a subclass of its own and one common association.
            std::string cls = "T_Thing" + std::to_string(++n);
            // The counter is raised before use, so the first provider gets T_Thing1 and the second
            // T_Thing2. Every case has at least one provider, so T_Thing1, which the test's object
            // path uses, is always declared.
            ASSERT_TRUE(server.configLine("superclass " + cls + " T_Thing", "", error));
            ASSERT_TRUE(server.configLine("instance " + name + " root/t " + cls, "", error))
                << error;
            ASSERT_TRUE(server.configLine("association " + name + " root/t T_Link", "", error))
                << error;
        }
        ASSERT_TRUE(server.configLine("superclass T_Link CIM_Dependency", "", error));
    }
    CMPIObjectPath *path(const std::string &text) {
        std::string error;
        CMPIObjectPath *p = server.parsePath(text, error);
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a pointer.
        EXPECT_NE(p, nullptr) << error;
        return p;
    }

    // Members are constructed in order of declaration and destroyed in reverse, so the scope is
    // there before the broker and outlives it.
    simbroker::CallScope scope;
    TestBroker server;
};

// All seven requests are sent while the array is being initialized, one after another against the
// same server, and the replies are checked afterwards.
TEST_P(FanoutTest, EveryProviderAnswersIntoOneReply) {
    // This class belongs to the first provider alone, yet the others are expected to answer too,
    // because the association requests go by who serves T_Link.
    CMPIObjectPath *object = path("root/t:T_Thing1.Name=\"x\"");
    // No provider is registered for T_Thing itself, so answers to the two enumerations have to
    // come from those serving its subclasses.
    CMPIObjectPath *parent = path("root/t:T_Thing");
    const struct {
        const char *what;
        Reply reply;
    } replies[] = {
        {"associators", server.associators(object, nullptr, nullptr, nullptr, nullptr)},
        {"associatorNames", server.associatorNames(object, nullptr, nullptr, nullptr, nullptr)},
        {"associators, empty class", server.associators(object, "", nullptr, nullptr, nullptr)},
        {"references", server.references(object, nullptr, nullptr)},
        {"referenceNames", server.referenceNames(object, nullptr, nullptr)},
        {"enumInstances", server.enumInstances(parent)},
        {"enumInstanceNames", server.enumInstanceNames(parent)},
    };
    for (const auto &r : replies) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.reply.rc, GetParam().rc) << r.reply.msg;
        // When failure is expected, the status is the whole check and the items are not compared.
        if (GetParam().rc != CMPI_RC_OK)
            continue;
        // A multiset keeps repeats: a provider whose answer arrived twice would give One, One,
        // which differs from the single One expected. Order does not matter.
        std::multiset<std::string> keys;
        for (const simbroker::Value &v : r.reply.items)
            keys.insert(keyOf(v));
        EXPECT_EQ(keys, std::multiset<std::string>(GetParam().answered.begin(),
                                                   GetParam().answered.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Providers, FanoutTest,
    ::testing::Values(Case{{"One"}, CMPI_RC_OK, {"One"}},
                      Case{{"One", "Two"}, CMPI_RC_OK, {"One", "Two"}},
                      Case{{"One", "Two", "Three"}, CMPI_RC_OK, {"One", "Two", "Three"}},
                      // a failure costs only the failing provider's answer
                      Case{{"BadFirst", "Two"}, CMPI_RC_OK, {"Two"}},
                      Case{{"One", "BadLast"}, CMPI_RC_OK, {"One"}},
                      // the request fails only when every provider failed
                      Case{{"BadOnly"}, CMPI_RC_ERR_ACCESS_DENIED, {}},
                      Case{{"BadA", "BadB"}, CMPI_RC_ERR_ACCESS_DENIED, {}}),
    [](const ::testing::TestParamInfo<Case> &info) {
        // The joined names, such as "OneTwo", become the test's suffix. GoogleTest requires these
        // to be unique and made of letters, digits or underscores, so new cases need provider
        // names that keep to that.
        std::string name;
        for (const std::string &p : info.param.providers)
            name += p;
        return name;
    });

TEST(FanoutUpcallTest, AProviderClosingItsResultLeavesTheNextOneOpen) {
    // Reached through the broker's up-call, the gathered answers come back
    // as one enumeration.
    simbroker::CallScope scope;
    TestBroker server;
    std::string error;
    for (const char *name : {"One", "Two"}) {
        TestBroker::Factories f;
        // Only the association side is registered, since the test makes no instance request.
        f.association = associationFactory;
        ASSERT_TRUE(server.addProvider(name, f, error)) << error;
        ASSERT_TRUE(
            server.configLine(std::string("association ") + name + " root/t T_Link", "", error));
    }
    ASSERT_TRUE(server.configLine("superclass T_Thing CIM_ManagedElement", "", error));
    CMPIObjectPath *object = server.parsePath("root/t:T_Thing.Name=\"x\"", error);
    ASSERT_NE(object, nullptr) << error;
    const CMPIBroker *mb = server.cmpi();
    // Starts out as a failure, so the check for OK below passes only if the call really wrote the
    // status.
    CMPIStatus st = make(CMPI_RC_ERR_FAILED);
    // The association class and the other filters are null, so nothing narrows the request to one
    // of the two providers.
    CMPIEnumeration *e =
        mb->bft->associatorNames(mb, nullptr, object, nullptr, nullptr, nullptr, nullptr, &st);
    ASSERT_EQ(st.rc, CMPI_RC_OK);
    ASSERT_NE(e, nullptr);
    std::set<std::string> keys;
    while (e->ft->hasNext(e, nullptr)) {
        CMPIData d = e->ft->getNext(e, nullptr);
        // The type is checked before the union's ref member is read, since for another type that
        // member would not hold a path.
        ASSERT_EQ(d.type, CMPI_ref);
        CMPIData k = d.value.ref->ft->getKey(d.value.ref, "Name", nullptr);
        keys.insert(k.value.string->ft->getCharPtr(k.value.string, nullptr));
    }
    // Had the first provider's returnDone closed the shared result, the second name would be
    // missing here.
    EXPECT_EQ(keys, (std::set<std::string>{"One", "Two"}));
}

} // namespace
