// The logging layer: entry, delivery, success and exception lines of every
// operation, counts and plurals, the result wrappers and the casts.
#include "FrameworkTestSupport.h"
#include "ScriptedProvider.h"

#include <LoggedProvider.h>
#include <LoggedResult.h>
#include <TestBroker.h>
#include <ZKLUtil.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace CmpiCpp;
using fwtest::expectStatus;
using fwtest::Script;
using fwtest::scriptedPath;

namespace {

// The factory is passed as a plain function, so tests steer it and the provider it builds through
// these globals. SetUp puts them back before each test.
Script g_script;
// Counts the Counted providers alive, not those ever built: the factory adds one and the
// destructor takes one off. A return to 0 therefore proves that the layer deleted what the factory
// gave it.
int g_built = 0;
// Read when the factory runs, which is inside the LoggedProvider constructor, so a test has to set
// the mode before it calls make().
enum FactoryMode { SCRIPTED, INSTANCE_ONLY, THROW_STATUS, THROW_OTHER } g_mode = SCRIPTED;

struct Counted : fwtest::ScriptedProvider {
    Counted() : ScriptedProvider(g_script) {}
    ~Counted() override { --g_built; }
};

// Returns a raw pointer that the layer has to delete. The INSTANCE_ONLY provider is not counted in
// g_built, and the throwing modes leave before the increment.
CmpiProvider *factory(const CmpiBroker &, Logger &) {
    switch (g_mode) {
    case THROW_STATUS:
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, "no memory");
    case THROW_OTHER:
        throw std::runtime_error("bad");
    case INSTANCE_ONLY:
        return new fwtest::InstanceOnlyProvider;
    default:
        ++g_built;
        return new Counted;
    }
}

// Members are destroyed in reverse order, so the call scope outlives the server, the capture and
// the context. It has to stay first when members are added.
class LoggedProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test has a server of its own, so the global broker must be pointed at the new one;
        // otherwise it would still refer to the server of the test before.
        ZKL::ZKLUtil::setBroker(CmpiBroker(server.cmpi()));
        g_script.reset();
        g_mode = SCRIPTED;
        g_built = 0;
    }
    std::vector<std::string> lines() { return fwtest::textsFrom(capture, "plugin"); }
    // The capture is emptied after construction, so tests that use make() see the lines of the
    // operations they call without the two constructor lines.
    std::unique_ptr<ZKL::LoggedProvider> make() {
        auto p = std::make_unique<ZKL::LoggedProvider>(CmpiBroker(server.cmpi()), log, factory);
        capture.clear();
        return p;
    }

    simbroker::CallScope scope;
    simbroker::TestBroker server;
    LogCapture capture;
    Logger log{"plugin"};
    CmpiContext context;
};

// One sink for each kind of result, so that all rows of the operation table can share one call
// signature. A row fills at most the sink that its result letter names.
struct Results {
    fwtest::Instances instances;
    fwtest::Paths paths;
    fwtest::MethodValues values;
};

struct Operation {
    const char *name;      // the operation's name in its lines
    // Differs from name in one row: enumInstances reports its failures as "enumInstance()
    // exception: ...".
    const char *exception; // the name of its exception line
    char result;           // 'i' instances, 'p' paths, 'm' method values, 0 none
    std::string entry;
    std::function<void(ZKL::LoggedProvider &, const CmpiContext &, Results &)> call;
};

// The closures outlive this function, so they copy the path, the instance and the broker. A
// capture by reference would dangle as soon as the table is returned.
std::vector<Operation> operations(const CmpiBroker &broker) {
    CmpiObjectPath p = scriptedPath(7);
    std::string ps = p.str();
    CmpiInstance inst = makeCmpiInstance(broker, p);
    // Static storage lets the closure use the list without capturing it and keeps it alive after
    // the return. The null pointer ends the list.
    static const char *properties[] = {"Name", nullptr};
    return {
        {"enumInstanceNames", "enumInstanceNames", 'p', "enumInstanceNames(" + ps + ")",
         [p](auto &lp, auto &c, Results &r) { lp.enumInstanceNames(c, p, r.paths); }},
        {"enumInstances", "enumInstance", 'i', "enumInstances(" + ps + ")",
         [p](auto &lp, auto &c, Results &r) { lp.enumInstances(c, p, properties, r.instances); }},
        {"getInstance", "getInstance", 'i', "getInstance(" + ps + ")",
         [p](auto &lp, auto &c, Results &r) { lp.getInstance(c, p, nullptr, r.instances); }},
        {"createInstance", "createInstance", 'p', "createInstance(" + ps + ")",
         [p, inst](auto &lp, auto &c, Results &r) { lp.createInstance(c, p, inst, r.paths); }},
        {"modifyInstance", "modifyInstance", 0, "modifyInstance(" + ps + ")",
         [p, inst](auto &lp, auto &c, Results &) { lp.modifyInstance(c, p, inst, nullptr); }},
        {"deleteInstance", "deleteInstance", 0, "deleteInstance(" + ps + ")",
         [p](auto &lp, auto &c, Results &) { lp.deleteInstance(c, p); }},
        {"execQuery", "execQuery", 'p', "execQuery(" + ps + ")",
         [p](auto &lp, auto &c, Results &r) { lp.execQuery(c, p, "select *", "WQL", r.paths); }},
        {"cleanup", "cleanup", 0, "cleanup(terminating=1)",
         [](auto &lp, auto &c, Results &) { lp.cleanup(c, true); }},
        {"invokeMethod", "invokeMethod", 'm',
         "invokeMethod(path=" + ps + ", methodName=\"Reset\", Level=5, Note=100%s done)",
         [p, broker](auto &lp, auto &c, Results &r) {
             // The arguments are built anew on each call. The order of the addArg calls is the
             // order in which the entry line shows them: Level=5, then Note.
             CmpiArgs in = makeCmpiArgs(broker);
             in.addArg("Level", static_cast<unsigned short>(5));
             // The entry line must show "100%s done" as it stands, which would fail if logged text
             // were used as a format string.
             in.addArg("Note", std::string("100%s done"));
             lp.invokeMethod(c, p, "Reset", in, r.values);
         }},
        {"associators", "associators", 'i',
         "associators(path=" + ps +
             ", assocClass=Sample_Peer, resultClass=Sample_Widget, role=A, resultRole=B)",
         [p](auto &lp, auto &c, Results &r) {
             lp.associators(c, p, "Sample_Peer", "Sample_Widget", "A", "B", nullptr, r.instances);
         }},
        {"associatorNames", "associatorNames", 'p',
         "associatorNames(path=" + ps + ", assocClass=, resultClass=, role=, resultRole=)",
         [p](auto &lp, auto &c, Results &r) { lp.associatorNames(c, p, "", "", "", "", r.paths); }},
        {"references", "references", 'i',
         "references(path=" + ps + ", resultClass=Sample_Peer, role=)",
         [p](auto &lp, auto &c, Results &r) {
             lp.references(c, p, "Sample_Peer", "", nullptr, r.instances);
         }},
        {"referenceNames", "referenceNames", 'p',
         "referenceNames(path=" + ps + ", resultClass=, role=Dependent)",
         [p](auto &lp, auto &c, Results &r) { lp.referenceNames(c, p, "", "Dependent", r.paths); }},
        {"authorizeFilter", "authorizeFilter", 0,
         "authorizeFilter(classname=\"Sample_Alert\", path=" + ps + ", user=admin)",
         [p](auto &lp, auto &c, Results &) {
             lp.authorizeFilter(c, nullptr, "Sample_Alert", p, "admin");
         }},
        {"mustPoll", "mustPoll", 0, "mustPoll(classname=\"Sample_Alert\", path=" + ps + ")",
         [p](auto &lp, auto &c, Results &) { lp.mustPoll(c, nullptr, "Sample_Alert", p); }},
        {"activateFilter", "activateFilter", 0,
         "activateFilter(classname=\"Sample_Alert\", path=" + ps + ", last=1)",
         [p](auto &lp, auto &c, Results &) {
             lp.activateFilter(c, nullptr, "Sample_Alert", p, true);
         }},
        {"deactivateFilter", "deactivateFilter", 0,
         "deactivateFilter(classname=\"Sample_Alert\", path=" + ps + ", last=0)",
         [p](auto &lp, auto &c, Results &) {
             lp.deactivateFilter(c, nullptr, "Sample_Alert", p, false);
         }},
        {"enableIndications", "enableIndications", 0, "enableIndications()",
         [](auto &lp, auto &c, Results &) { lp.enableIndications(c); }},
        {"disableIndications", "disableIndications", 0, "disableIndications()",
         [](auto &lp, auto &c, Results &) { lp.disableIndications(c); }},
    };
}

// A kind other than 'i' or 'p' falls through to the method values, 0 included, so callers must
// leave out operations without a result.
size_t delivered(const Results &r, char kind) {
    return kind == 'i'   ? r.instances.items.size()
           : kind == 'p' ? r.paths.items.size()
                         : r.values.items.size();
}

// Entry line, one line per delivery, then the count with its plural.
TEST_F(LoggedProviderTest, LinesOfEverySuccessfulOperation) {
    // One layer serves all rows and counts, so a number carried over from one call to the next
    // would show up in the closing line.
    auto lp = make();
    for (const Operation &op : operations(CmpiBroker(server.cmpi()))) {
        // The three counts cover both forms of the noun: "0 objects", "1 object" and "2 objects".
        // Operations without a result run once, with n = 0.
        for (int n : {0, 1, 2}) {
            if (op.result == 0 && n > 0)
                continue;
            SCOPED_TRACE(std::string(op.name) + " delivering " + std::to_string(n));
            // The reset has to come before deliveries is set. It also empties the record of calls,
            // which is compared below with exactly one name.
            g_script.reset();
            g_script.deliveries = n;
            capture.clear();
            Results r;
            op.call(*lp, context, r);
            EXPECT_EQ(g_script.calls, std::vector<std::string>{op.name});
            std::vector<std::string> expected{op.entry};
            for (int i = 0; i < n; ++i)
                expected.push_back(op.result == 'm' ? "deliver([uint32]" + std::to_string(i) + ")"
                                                    : "deliver(" + scriptedPath(i).str() + ")");
            // invokeMethod closes with "returned from invokeMethod()" even when it delivered
            // values; the count appears for instances and paths alone. With n = 2,
            // enumInstanceNames ends in "returned 2 objects from enumInstanceNames()".
            if (op.result == 'm' || op.result == 0)
                expected.push_back(std::string("returned from ") + op.name + "()");
            else
                expected.push_back("returned " + std::to_string(n) + " object" +
                                   (n == 1 ? "" : "s") + " from " + op.name + "()");
            EXPECT_EQ(lines(), expected);
            if (op.result != 0) {
                // The log could be right while the results are lost, so this checks that the
                // deliveries went through the layer into the caller's own result.
                EXPECT_EQ(delivered(r, op.result), static_cast<size_t>(n));
            }
        }
    }
}

// A status from below is logged once with its text and reaches the caller
// unchanged; other exceptions pass without a line.
TEST_F(LoggedProviderTest, ExceptionsOfEveryOperation) {
    auto lp = make();
    for (const Operation &op : operations(CmpiBroker(server.cmpi()))) {
        SCOPED_TRACE(op.name);
        g_script.reset();
        g_script.failure = Script::STATUS;
        capture.clear();
        Results r;
        expectStatus(CMPI_RC_ERR_NOT_FOUND, "gone away", [&] { op.call(*lp, context, r); });
        // Whole lists are compared, so a "returned" line after a failure would break the test just
        // as a second exception line would.
        EXPECT_EQ(lines(),
                  (std::vector<std::string>{op.entry, std::string(op.exception) + "() exception: " +
                                                          fwtest::scriptedStatus().str()}));

        g_script.failure = Script::OTHER;
        capture.clear();
        EXPECT_THROW(op.call(*lp, context, r), std::runtime_error);
        EXPECT_EQ(lines(), std::vector<std::string>{op.entry});
    }
}

TEST_F(LoggedProviderTest, UnloadAnswers) {
    auto lp = make();
    // 5 is outside the three named answers. It still reaches the caller as 5, and the line then
    // ends right after the comma and space.
    const std::pair<int, const char *> answers[] = {
        {0, "okToUnload"}, {1, "doNotUnloadNow"}, {2, "neverUnload"}, {5, ""}};
    for (const auto &a : answers) {
        g_script.unloadAnswer = a.first;
        capture.clear();
        EXPECT_EQ(lp->unloadOK(context), a.first);
        EXPECT_EQ(lines(), (std::vector<std::string>{
                               "unloadOK()", std::string("returned from unloadOK, ") + a.second}));
    }
    g_script.failure = Script::STATUS;
    capture.clear();
    expectStatus(CMPI_RC_ERR_NOT_FOUND, "gone away", [&] { lp->unloadOK(context); });
    EXPECT_EQ(lines().back(), "unloadOK() exception: " + fwtest::scriptedStatus().str());

    capture.clear();
    EXPECT_EQ(lp->getBroker(), server.cmpi());
    EXPECT_TRUE(lines().empty());
}

TEST_F(LoggedProviderTest, LayerBelowWithoutTheInterface) {
    // Construction succeeds with a provider that lacks the other interfaces; the gap is noticed
    // when an operation that needs one of them is called.
    g_mode = INSTANCE_ONLY;
    auto lp = make();
    Results r;
    const struct {
        const char *message;
        std::function<void()> call;
        const char *exception;
    } cases[] = {
        {"Not a method provider",
         [&] {
             lp->invokeMethod(context, scriptedPath(1), "Reset",
                              makeCmpiArgs(CmpiBroker(server.cmpi())), r.values);
         },
         "invokeMethod"},
        {"Not an association provider",
         [&] { lp->referenceNames(context, scriptedPath(1), "", "", r.paths); }, "referenceNames"},
        {"Not an indication provider", [&] { lp->enableIndications(context); },
         "enableIndications"},
    };
    for (const auto &c : cases) {
        capture.clear();
        expectStatus(CMPI_RC_ERROR_SYSTEM, c.message, c.call);
        EXPECT_EQ(lines().back(), std::string(c.exception) + "() exception: " +
                                      CmpiStatus(CMPI_RC_ERROR_SYSTEM, c.message).str());
    }
    // The casts are called directly here: a null pointer must end in the same kind of status as a
    // provider without the interface.
    expectStatus(CMPI_RC_ERROR_SYSTEM, "Not an instance provider",
                 [] { ZKL::asInstanceProvider(nullptr); });
    expectStatus(CMPI_RC_ERROR_SYSTEM, "Not an association provider",
                 [] { ZKL::asAssociationProvider(nullptr); });
}

TEST_F(LoggedProviderTest, ConstructionAndDestruction) {
    {
        // The inner block ends the layer's life before the checks that follow it, so the
        // destructor's lines and the drop of g_built can be seen.
        ZKL::LoggedProvider lp(CmpiBroker(server.cmpi()), log, factory);
        EXPECT_EQ(g_built, 1);
        EXPECT_EQ(lines(),
                  (std::vector<std::string>{"provider cxtor()", "returned from provider cxtor()"}));
        capture.clear();
    }
    EXPECT_EQ(g_built, 0);
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"provider dxtor()", "returned from provider dxtor()"}));

    // When the factory throws, the layer's constructor does not finish, so its destructor does not
    // run and no "provider dxtor()" line may follow. The wording here is "cxtor exception: ",
    // without the parentheses that the operations' lines have.
    g_mode = THROW_STATUS;
    capture.clear();
    expectStatus(CMPI_RC_ERROR_SYSTEM, "no memory",
                 [&] { ZKL::LoggedProvider lp(CmpiBroker(server.cmpi()), log, factory); });
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"provider cxtor()",
                                        "provider cxtor exception: " +
                                            CmpiStatus(CMPI_RC_ERROR_SYSTEM, "no memory").str()}));
    g_mode = THROW_OTHER;
    capture.clear();
    EXPECT_THROW(ZKL::LoggedProvider(CmpiBroker(server.cmpi()), log, factory), std::runtime_error);
    EXPECT_EQ(lines(), std::vector<std::string>{"provider cxtor()"});
}

// Each wrapper logs a delivery, passes it on unchanged and counts it; a
// refused delivery is not counted.
TEST_F(LoggedProviderTest, MethodResultLines) {
    fwtest::MethodValues inner;
    LoggedMethodResult logged(log, inner);
    CmpiObjectPath p = scriptedPath(3);
    // Value-initialised, so the state field is zero, which is CMPI_goodValue; an unset state could
    // mark the value as null.
    CMPIData raw{};
    raw.type = CMPI_uint16;
    raw.value.uint16 = 7;
    CmpiData number(raw);
    CmpiArray array = makeCmpiArray(CmpiBroker(server.cmpi()), 2, CMPI_uint16);
    array.setElementAt(0, static_cast<unsigned short>(1));
    array.setElementAt(1, static_cast<unsigned short>(2));
    CMPIData rawArray{};
    rawArray.type = CMPI_uint16A;
    rawArray.value.array = array.toCMPI();
    CmpiData list(rawArray);
    // Each row covers two overloads: a null name calls deliver(value), any other calls
    // deliver(name, value).
    const struct {
        std::function<void(const CmpiName *)> call;
        std::string text; // the value part of the line
    } cases[] = {
        {[&](const CmpiName *n) { n ? logged.deliver(*n, number) : logged.deliver(number); },
         "[uint16]7"},
        {[&](const CmpiName *n) { n ? logged.deliver(*n, list) : logged.deliver(list); },
         "[uint16 array]" + list.str()},
        {[&](const CmpiName *n) {
             // The typed local selects the overload, since a bare 200 is an int and would be
             // logged as [sint32]. The 8-bit types must come out as numbers, not characters.
             unsigned char v = 200;
             n ? logged.deliver(*n, v) : logged.deliver(v);
         },
         "[uint8]200"},
        {[&](const CmpiName *n) {
             signed char v = -5;
             n ? logged.deliver(*n, v) : logged.deliver(v);
         },
         "[sint8]-5"},
        {[&](const CmpiName *n) {
             unsigned short v = 65535;
             n ? logged.deliver(*n, v) : logged.deliver(v);
         },
         "[uint16]65535"},
        {[&](const CmpiName *n) {
             short v = -2;
             n ? logged.deliver(*n, v) : logged.deliver(v);
         },
         "[sint16]-2"},
        {[&](const CmpiName *n) {
             // The u suffix keeps the literal a 32-bit unsigned int: 4000000000 is above the
             // signed maximum of 2147483647, so without it the type would be a wider one.
             n ? logged.deliver(*n, 4000000000u) : logged.deliver(4000000000u);
         },
         "[uint32]4000000000"},
        {[&](const CmpiName *n) { n ? logged.deliver(*n, -7) : logged.deliver(-7); }, "[sint32]-7"},
        {[&](const CmpiName *n) {
             unsigned long long v = 18446744073709551615ull;
             n ? logged.deliver(*n, v) : logged.deliver(v);
         },
         "[uint64]18446744073709551615"},
        {[&](const CmpiName *n) {
             long long v = -9;
             n ? logged.deliver(*n, v) : logged.deliver(v);
         },
         "[sint64]-9"},
        {[&](const CmpiName *n) { n ? logged.deliver(*n, 1.5f) : logged.deliver(1.5f); },
         "[real32]1.500000"},
        {[&](const CmpiName *n) { n ? logged.deliver(*n, 2.25) : logged.deliver(2.25); },
         "[real64]2.250000"},
        {[&](const CmpiName *n) { n ? logged.deliver(*n, true) : logged.deliver(true); },
         "[bool]1"},
        {[&](const CmpiName *n) {
             const char *v = "50%d";
             n ? logged.deliver(*n, v) : logged.deliver(v);
         },
         "[char*]50%d"},
        {[&](const CmpiName *n) {
             std::string v = "text %s";
             n ? logged.deliver(*n, v) : logged.deliver(v);
         },
         "[string]text %s"},
        {[&](const CmpiName *n) { n ? logged.deliver(*n, p) : logged.deliver(p); },
         "[obj]" + p.str()},
    };
    CmpiName result("Result");
    int count = 0;
    for (const auto &c : cases) {
        // The casts give both elements one type; the type of the braced list could not be deduced
        // from nullptr and &result.
        for (const CmpiName *name :
             {static_cast<const CmpiName *>(nullptr), static_cast<const CmpiName *>(&result)}) {
            capture.clear();
            c.call(name);
            ++count;
            EXPECT_EQ(lines(),
                      std::vector<std::string>{"deliver(" + (name ? std::string("Result=") : "") +
                                               c.text + ")"});
            EXPECT_EQ(logged.size(), count);
        }
    }
    // 16 rows with two calls each. Index 25 is 2 * 12 + 1, the named call of the bool row, and 28
    // is 2 * 14, the unnamed call of the std::string row. The inner result writes "true" where the
    // log line has 1.
    ASSERT_EQ(inner.items.size(), 32u);
    EXPECT_EQ(inner.items[25], "Result=true");
    EXPECT_EQ(inner.items[28], "=text %s");

    fwtest::Instances refusing;
    // The first delivery goes through and the second throws, so the count must stop at 1: it may
    // go up only after the inner result has accepted the item.
    refusing.failAt = 2;
    LoggedInstanceResult instances(log, refusing);
    CmpiInstance inst = makeCmpiInstance(CmpiBroker(server.cmpi()), p);
    instances.deliver(inst);
    expectStatus(CMPI_RC_ERR_FAILED, "result refused", [&] { instances.deliver(inst); });
    EXPECT_EQ(instances.size(), 1);
    EXPECT_EQ(refusing.items.size(), 1u);
}

// An instance whose path cannot be read is still delivered: the log line
// that names it never fails the delivery.
CMPIStatus fakeOk(CMPIInstance *) {
    return CMPIStatus{CMPI_RC_OK, nullptr};
}
// Returns the same pointer instead of a copy. That works because release does nothing, so no
// handle can free the instance, which lives on the test's stack.
CMPIInstance *fakeClone(const CMPIInstance *i, CMPIStatus *rc) {
    if (rc != nullptr)
        *rc = CMPIStatus{CMPI_RC_OK, nullptr};
    return const_cast<CMPIInstance *>(i);
}
CMPIObjectPath *noPath(const CMPIInstance *, CMPIStatus *rc) {
    if (rc != nullptr)
        *rc = CMPIStatus{CMPI_RC_ERR_FAILED, nullptr};
    return nullptr;
}

TEST_F(LoggedProviderTest, ALogLineNeverFailsTheDelivery) {
    CMPIInstanceFT table;
    // Entries not set below stay null and would crash if called. Code on the delivery path that
    // needs another instance function needs an entry here too.
    memset(&table, 0, sizeof table);
    table.ftVersion = CMPICurrentVersion;
    table.release = fakeOk;
    table.clone = fakeClone;
    table.getObjectPath = noPath;
    CMPIInstance pathless = {nullptr, &table};
    fwtest::Instances inner;
    LoggedInstanceResult logged(log, inner);
    logged.deliver(CmpiInstance(&pathless));
    EXPECT_EQ(logged.size(), 1);
    EXPECT_EQ(inner.items.size(), 1u);
}

} // namespace
