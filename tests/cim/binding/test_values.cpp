// The binding's value classes over the test broker's encapsulated types.
#include <CmpiCpp.h>
#include <TestBroker.h>

#include <gtest/gtest.h>

#include <ctime>

using namespace CmpiCpp;

namespace {

// Builds paths, instances, arrays, dates, arguments and statuses through a simulated broker and
// reads them back, then checks when a provider's function tables end the provider. The ValuesTest
// cases share a fixture that makes a fresh server for each test, and they use expectStatus for
// calls that must fail. The ThunkTest cases work without the fixture. In the first of them the
// server calls countingInstance and countingMethod, which hand out tables of the one object in
// g_counting, while g_counter records its clean-ups and deletion. That test resets both globals
// before it starts the server.
class ValuesTest : public ::testing::Test {
  protected:
    // The order of these members matters. The broker wrapper is built from the server, so the
    // server must come first, and destruction runs the other way round.
    simbroker::CallScope scope;
    simbroker::TestBroker server;
    CmpiBroker broker{server.cmpi()};

    // The host goes into the path twice, as its host part and as the Name key, so system("node2")
    // differs from system() in both.
    CmpiObjectPath system(const std::string &host = "node1") {
        CmpiObjectPath p = makeCmpiObjectPath(broker, "root/vrn", "ZKL_ComputerSystem", host);
        p.addKey("CreationClassName", "ZKL_ComputerSystem");
        p.addKey("Name", host);
        return p;
    }
};

// Expects `call` to throw a CmpiStatus with code `rc`.
template <class F> void expectStatus(CMPIrc rc, F &&call) {
    try {
        call();
        // Reached only if the call returned normally. The failure is recorded without ending the
        // test, so later checks still run. An exception of another type passes through and is
        // reported by GoogleTest.
        ADD_FAILURE() << "no CmpiStatus thrown, expected " << rc;
    } catch (const CmpiStatus &s) {
        EXPECT_EQ(s.getRC(), rc) << s.str();
    }
}

TEST_F(ValuesTest, PathTextAndParts) {
    CmpiObjectPath p = system();
    EXPECT_EQ(p.str(),
              "//node1/root/vrn:ZKL_ComputerSystem.CreationClassName=\"ZKL_ComputerSystem\","
              "Name=\"node1\"");
    EXPECT_EQ(p.getKeyCount(), 2u);
    // Keys are found whatever the letter case of the name: the key was added as Name.
    EXPECT_EQ(p.getKey("name").getType(), CMPI_string);
    EXPECT_EQ(static_cast<std::string>(p.getKey("Name")), "node1");
    // A missing key gives this code, while a missing instance property gives
    // CMPI_RC_ERR_NOT_FOUND; callers have to tell the two apart.
    expectStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, [&] { p.getKey("Tag"); });
    EXPECT_FALSE(p.empty());
    EXPECT_TRUE(makeCmpiObjectPath(broker).empty());
    EXPECT_TRUE(CmpiObjectPath().empty());

    CmpiObjectPath package = makeCmpiObjectPath(broker, "root/vrn", "ZKL_ComputerSystemPackage");
    package.addKey("Dependent", p);
    package.addKey("Count", 3);
    // A reference prints as the inner path in angle brackets and a number without quotes. This
    // path has no host, so the leading slashes are absent too.
    EXPECT_EQ(package.str(),
              "root/vrn:ZKL_ComputerSystemPackage.Dependent=<" + p.str() + ">,Count=3");
    EXPECT_EQ(package.getKey("Dependent").getType(), CMPI_ref);
}

// Equality ignores key order and the letter case of names, not of values.
TEST_F(ValuesTest, PathEquality) {
    CmpiObjectPath a = system();
    CmpiObjectPath reordered =
        makeCmpiObjectPath(broker, "ROOT/VRN", "zkl_computersystem", "NODE1");
    // The keys come in the opposite order and their names in other letter cases, but the values
    // are spelled exactly as in system().
    reordered.addKey("name", "node1");
    reordered.addKey("CREATIONCLASSNAME", "ZKL_ComputerSystem");
    EXPECT_TRUE(a == reordered);
    EXPECT_TRUE(reordered == a);

    CmpiObjectPath otherValue = system();
    // Only the case of a key value changes here, and that is enough to make the paths differ,
    // although the host NODE1 above equalled node1.
    otherValue.addKey("Name", "NODE1");
    EXPECT_TRUE(a != otherValue);
    EXPECT_TRUE(a != system("node2"));
    CmpiObjectPath noHost = system();
    // An empty host is not a wildcard: it does not match a path that names one.
    noHost.setHost("");
    EXPECT_TRUE(a != noHost);
    CmpiObjectPath extra = system();
    // All keys of a are also in extra with equal values, yet the paths differ, so one more key on
    // either side counts.
    extra.addKey("Tag", "1");
    EXPECT_TRUE(a != extra);

    // Integer keys compare by number whatever their width; strings never
    // equal numbers.
    CmpiObjectPath n1 = makeCmpiObjectPath(broker, "root/vrn", "X");
    n1.addKey("Id", 5);
    CmpiObjectPath n2 = makeCmpiObjectPath(broker, "root/vrn", "X");
    n2.addKey("Id", 5ULL);
    CmpiObjectPath n3 = makeCmpiObjectPath(broker, "root/vrn", "X");
    n3.addKey("Id", "5");
    EXPECT_TRUE(n1 == n2);
    EXPECT_TRUE(n1 != n3);

    // References compare as paths, recursively.
    CmpiObjectPath r1 = makeCmpiObjectPath(broker, "root/vrn", "Assoc");
    r1.addKey("Dependent", a);
    CmpiObjectPath r2 = makeCmpiObjectPath(broker, "root/vrn", "Assoc");
    // The inner paths differ in key order and name case only, so this match shows that the same
    // loose rules hold inside a reference.
    r2.addKey("dependent", reordered);
    EXPECT_TRUE(r1 == r2);
    EXPECT_TRUE(makeCmpiObjectPath(broker) == CmpiObjectPath());
}

TEST_F(ValuesTest, CopiesAreIndependent) {
    CmpiObjectPath a = system();
    CmpiObjectPath b = a;
    b.setHost("elsewhere");
    b.addKey("Name", "x");
    EXPECT_EQ(a.getHost(), CmpiName("node1"));
    EXPECT_EQ(static_cast<std::string>(a.getKey("Name")), "node1");

    CmpiInstance i = makeCmpiInstance(broker, a);
    i.addProperty("Caption", "one");
    CmpiInstance j = i;
    j.addProperty("Caption", "two");
    EXPECT_EQ(static_cast<std::string>(i.getProperty("Caption")), "one");
    // The data is taken out before j is overwritten, so reading it below fails if it merely points
    // into the instance.
    CmpiData d = j.getProperty("Caption");
    j = CmpiInstance();
    EXPECT_EQ(static_cast<std::string>(d), "two"); // the data holds its own copy
}

TEST_F(ValuesTest, InstanceProperties) {
    CmpiInstance i = makeCmpiInstance(broker, system());
    EXPECT_EQ(i.getClassName(), CmpiName("ZKL_ComputerSystem"));
    EXPECT_TRUE(i.getPath() == system());
    i.addProperty("Caption", std::string("first"));
    i.addProperty("Status", static_cast<unsigned short>(2));
    // The second Caption takes the place of the first: the count stays 2, and index 0 still holds
    // Caption, now with the new value.
    i.addProperty("Caption", "second"); // replaced in place
    EXPECT_EQ(i.getPropertyCount(), 2u);
    // getPropertyAt returns the value and writes the property's name into this variable.
    CmpiName name;
    EXPECT_EQ(static_cast<std::string>(i.getPropertyAt(0, name)), "second");
    EXPECT_EQ(name, CmpiName("Caption"));
    EXPECT_EQ(static_cast<unsigned short>(i.getProperty("status")), 2);
    expectStatus(CMPI_RC_ERR_NOT_FOUND, [&] { i.getProperty("Missing"); });
    // The cast picks the const char * overload. A null value still makes a property: getProperty
    // finds it and isNull() is true, whereas an unknown name throws.
    i.addProperty("Nothing", static_cast<const char *>(nullptr));
    EXPECT_TRUE(i.getProperty("Nothing").isNull());
}

TEST_F(ValuesTest, DataConversionsCheckTypes) {
    CmpiInstance i = makeCmpiInstance(broker, system());
    i.addProperty("Status", static_cast<unsigned short>(2));
    i.addProperty("Text", "abc");
    i.addProperty("Nothing", static_cast<const char *>(nullptr));
    CmpiData status = i.getProperty("Status");
    expectStatus(CMPI_RC_ERR_TYPE_MISMATCH, [&] { (void)static_cast<std::string>(status); });
    // Even a widening that would lose nothing is refused: a uint16 can be read as an unsigned
    // short but not as an unsigned int.
    expectStatus(CMPI_RC_ERR_TYPE_MISMATCH, [&] { (void)static_cast<unsigned int>(status); });
    expectStatus(CMPI_RC_ERR_TYPE_MISMATCH, [&] { (void)static_cast<CmpiArray>(status); });
    // A null value has its own code, so a caller can tell an absent value from one of the wrong
    // type.
    expectStatus(CMPI_RC_ERR_INVALID_DATA_TYPE,
                 [&] { (void)static_cast<std::string>(i.getProperty("Nothing")); });
    // str() works for any type and for null, unlike the conversions above, which makes it fit for
    // messages.
    EXPECT_EQ(status.str(), "2");
    EXPECT_EQ(i.getProperty("Text").str(), "abc");
    EXPECT_EQ(CmpiData::typeToString(CMPI_uint16), "uint16");
    EXPECT_EQ(CmpiData::typeToString(CMPI_stringA), "string");
    EXPECT_EQ(CmpiData().str(), "(null)");
}

TEST_F(ValuesTest, ArraysConvertNumbersToTheirElementType) {
    CmpiArray a = makeCmpiArray(broker, 3, CMPI_uint16);
    EXPECT_EQ(a.getElementType(), CMPI_uint16);
    // An int is accepted because 3 fits; it is stored as uint16, as the type check further down
    // shows.
    a.setElementAt(0, 3);
    a.setElementAt(1, static_cast<unsigned short>(65535));
    // The value is checked against the element type before it is stored: 70000 is above the uint16
    // limit of 65535, and -1 is below 0. Neither is cut down to fit.
    expectStatus(CMPI_RC_ERR_TYPE_MISMATCH, [&] { a.setElementAt(2, 70000); });
    expectStatus(CMPI_RC_ERR_TYPE_MISMATCH, [&] { a.setElementAt(2, -1); });
    expectStatus(CMPI_RC_ERR_TYPE_MISMATCH, [&] { a.setElementAt(2, "text"); });
    // The array has 3 elements, so 0 to 2 are valid and 3 is the first index refused, for writing
    // and reading alike.
    expectStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, [&] { a.setElementAt(3, 1); });
    expectStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, [&] { a.getElementAt(3); });
    // The three refused writes to index 2 have left it untouched, so it is still null.
    EXPECT_TRUE(a.getElementAt(2).isNull()); // never set
    EXPECT_EQ(a.getElementAt(0).getType(), CMPI_uint16);

    CmpiInstance i = makeCmpiInstance(broker, system());
    i.addProperty("OperationalStatus", a);
    CmpiData d = i.getProperty("OperationalStatus");
    EXPECT_TRUE(d.isArray());
    EXPECT_EQ(d.getType(), CMPI_uint16A);
    EXPECT_EQ(d.str(), "{3,65535,(null)}");
    CmpiArray back = d;
    EXPECT_EQ(back.getSize(), 3u);

    // The type may be given with or without the array flag; getElementType returns it without the
    // flag in both cases.
    CmpiArray bytes = makeCmpiArray(broker, 1, CMPI_uint8 | CMPI_ARRAY);
    bytes.setElementAt(0, static_cast<unsigned char>(0x41));
    EXPECT_EQ(bytes.getElementType(), CMPI_uint8);
    CmpiArray texts = makeCmpiArray(broker, 1, CMPI_string);
    texts.setElementAt(0, std::string("x"));
    // Numbers are not turned into text, just as text is not turned into numbers.
    expectStatus(CMPI_RC_ERR_TYPE_MISMATCH, [&] { texts.setElementAt(0, 1u); });
}

TEST_F(ValuesTest, DateTimes) {
    // 86400 seconds are one day and 3661 are 1 hour, 1 minute and 1 second, which gives 2 January
    // 1970, 01:01:01 UTC.
    CmpiDateTime day = makeCmpiDateTime(broker, static_cast<time_t>(86400 + 3661));
    EXPECT_EQ(day.getTimeT(), 86400 + 3661);
    EXPECT_FALSE(day.isInterval());
    EXPECT_EQ(day.str(), "19700102010101.000000+000");
    EXPECT_EQ(makeCmpiDateTime(broker, day.str()).getTimeT(), day.getTimeT());
    // The suffix is the offset from UTC in minutes: 02:01:01 at +060 is 01:01:01 UTC, the same
    // moment as day.
    EXPECT_EQ(makeCmpiDateTime(broker, std::string("19700102020101.000000+060")).getTimeT(),
              day.getTimeT());
    CmpiDateTime zero = makeCmpiDateTime(broker, 0ULL, true);
    EXPECT_TRUE(zero.isInterval());
    // An interval has a colon where a point in time has the sign of its UTC offset.
    EXPECT_EQ(zero.str(), "00000000000000.000000:000");
    expectStatus(CMPI_RC_ERR_INVALID_PARAMETER,
                 [&] { makeCmpiDateTime(broker, std::string("yesterday")); });
    expectStatus(CMPI_RC_ERR_INVALID_PARAMETER,
                 [&] { makeCmpiDateTime(broker, static_cast<time_t>(-1)); });
    // The clock is read before the call, so the result cannot be earlier unless the clock is set
    // back. The 5 seconds leave room for a slow machine.
    time_t now = time(nullptr);
    time_t got = makeCurrentDateTime(broker).getTimeT();
    EXPECT_LE(now, got);
    EXPECT_LE(got, now + 5);
}

TEST_F(ValuesTest, ArgumentLists) {
    CmpiArgs args = makeCmpiArgs(broker);
    args.addArg("ClassName", std::string("ZKL_FanCollection"));
    args.addArg("Status", static_cast<unsigned short>(3));
    EXPECT_EQ(args.getArgCount(), 2u);
    std::pair<CmpiName, CmpiData> second = args.getArgAt(1);
    EXPECT_EQ(second.first, CmpiName("Status"));
    EXPECT_EQ(second.second.getType(), CMPI_uint16);
    EXPECT_EQ(static_cast<std::string>(args.getArg("classname")), "ZKL_FanCollection");
    expectStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, [&] { args.getArg("EventID"); });
    // A default-constructed list has no broker object behind it, so adding to it throws instead of
    // being ignored.
    expectStatus(CMPI_RC_ERR_INVALID_HANDLE, [&] { CmpiArgs().addArg("X", 1); });
    // Building from the raw handle makes a copy: the argument added to it does not show up in
    // args, which still has 2.
    CmpiArgs copy(args.toCMPI());
    copy.addArg("Extra", true);
    EXPECT_EQ(args.getArgCount(), 2u);
}

TEST_F(ValuesTest, StatusesAndNames) {
    CmpiStatus s(CMPI_RC_ERR_NOT_FOUND, "gone");
    EXPECT_EQ(s.str(), "CMPI_RC_ERR_NOT_FOUND (6): gone");
    // Without a message the colon is left out as well.
    EXPECT_EQ(CmpiStatus(17).str(), "CMPI_RC_ERR_METHOD_NOT_FOUND (17)");
    // The C status carries its message as a broker string, which is why a broker is needed to make
    // one.
    CMPIStatus raw = s.toCMPI(server.cmpi());
    CmpiStatus back(raw);
    EXPECT_EQ(back.getRC(), CMPI_RC_ERR_NOT_FOUND);
    EXPECT_EQ(back.getMsg(), "gone");

    EXPECT_TRUE(CmpiName("PerformWork") == CmpiName("performwork"));
    EXPECT_TRUE(CmpiName("PerformWork") != CmpiName("PerformWorks"));
    EXPECT_TRUE(CmpiName(static_cast<const char *>(nullptr)).empty());
    expectStatus(CMPI_RC_ERR_INVALID_HANDLE, [] { makeCmpiObjectPath(CmpiBroker(), "a", "b"); });
}

TEST_F(ValuesTest, ClassPathIsAFollowsTheSchema) {
    server.setSuperclass("ZKL_Fan", "CIM_Fan");
    server.setSuperclass("CIM_Fan", "CIM_CoolingDevice");
    CmpiObjectPath fan = makeCmpiObjectPath(broker, "root/vrn", "ZKL_Fan");
    // The match goes up two levels, from ZKL_Fan over CIM_Fan to CIM_CoolingDevice, and ignores
    // case. A class also counts as its own kind, as the next check shows.
    EXPECT_TRUE(fan.classPathIsA(broker, "cim_coolingdevice"));
    EXPECT_TRUE(fan.classPathIsA(broker, "ZKL_Fan"));
    EXPECT_FALSE(fan.classPathIsA(broker, "CIM_Sensor"));
}

// ---------------------------------------------------------------- thunks

// A provider built into the test: reports its unloadOK answer and its end.
struct Counter {
    int cleanups = 0;
    int deleted = 0;
    // The answer unloadOK will give: 1 means not now and 2 means never.
    int unload = 0;
};
// Kept outside the provider because its destructor still writes here, and the test reads the
// counts after the object is gone.
Counter g_counter;

class CountingProvider : public CmpiInstanceProvider, public CmpiMethodProvider {
  public:
    explicit CountingProvider(const CMPIBroker *broker) : CmpiProvider(CmpiBroker(broker)) {}
    ~CountingProvider() override { ++g_counter.deleted; }
    int unloadOK(const CmpiContext &) override { return g_counter.unload; }
    void cleanup(const CmpiContext &, bool) override { ++g_counter.cleanups; }
    void enumInstances(const CmpiContext &, const CmpiObjectPath &, const char **,
                       CmpiInstanceResult &) override {
        // The caller is a C function table, so the binding has to catch this and return it as a
        // status with the same code and message.
        throw CmpiStatus(CMPI_RC_ERR_ACCESS_DENIED, "not for you");
    }
};

CountingProvider *g_counting = nullptr;

CMPIInstanceMI *countingInstance(const CMPIBroker *broker, const CMPIContext *, const char *,
                                 CMPIStatus *) {
    // Whichever factory the server calls first creates the object and the other reuses it, so both
    // tables belong to one provider.
    if (g_counting == nullptr)
        g_counting = new CountingProvider(broker);
    // One reference for each table handed out. Without it, the clean-up of one table would delete
    // the provider while the other still used it.
    g_counting->incRefcount();
    return g_counting->getInstanceMI();
}
CMPIMethodMI *countingMethod(const CMPIBroker *broker, const CMPIContext *, const char *,
                             CMPIStatus *) {
    if (g_counting == nullptr)
        g_counting = new CountingProvider(broker);
    g_counting->incRefcount();
    return g_counting->getMethodMI();
}

TEST(ThunkTest, CleanupAsksUnloadOKAndDeletesAfterTheLastTable) {
    g_counter = Counter();
    g_counting = nullptr;
    simbroker::CallScope scope;
    simbroker::TestBroker server;
    std::string error;
    simbroker::TestBroker::Factories f;
    f.instance = countingInstance;
    f.method = countingMethod;
    ASSERT_TRUE(server.addProvider("Counting", f, error));
    ASSERT_TRUE(server.configLine("instance Counting root/t T_Thing", "", error));
    CMPIObjectPath *op = server.parsePath("root/t:T_Thing", error);

    simbroker::Reply r = server.enumInstances(op);
    EXPECT_EQ(r.rc, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(r.msg, "not for you");
    // CountingProvider does not override invokeMethod. The call also makes the server load the
    // method table, which brings the reference count to 2.
    r = server.invokeMethod(op, "Anything", {});
    EXPECT_EQ(r.rc, CMPI_RC_ERR_NOT_SUPPORTED); // the binding's default
    ASSERT_NE(g_counting, nullptr);
    EXPECT_EQ(g_counting->getRefcount(), 2);

    // A cleanup that is not terminating asks first; "not now" and "never"
    // keep the provider.
    CMPIInstanceMI *mi = g_counting->getInstanceMI();
    simbroker::CallScope call;
    // With a terminating argument of 0 the provider's answer decides, and each refusal has its own
    // return code. Neither call runs cleanup() or gives back a reference.
    g_counter.unload = 1;
    EXPECT_EQ(mi->ft->cleanup(mi, nullptr, 0).rc, CMPI_RC_DO_NOT_UNLOAD);
    g_counter.unload = 2;
    EXPECT_EQ(mi->ft->cleanup(mi, nullptr, 0).rc, CMPI_RC_NEVER_UNLOAD);
    EXPECT_EQ(g_counter.deleted, 0);

    // The answer is still 2 for never, but a terminating clean-up does not heed it. Two tables end
    // here, yet cleanup() runs once and the object is deleted once.
    server.unloadAll(); // both tables cleaned up, terminating
    EXPECT_EQ(g_counter.cleanups, 1);
    EXPECT_EQ(g_counter.deleted, 1);
}

TEST(ThunkTest, NullHandlesAreRefused) {
    CMPIInstanceMI mi;
    mi.hdl = nullptr;
    CountingProvider probe(nullptr); // any provider: its table functions are the binding's
    // Only the function table is borrowed. The handle in mi stays null, so the thunk has no
    // provider to reach and must return an error without following it.
    mi.ft = probe.getInstanceMI()->ft;
    EXPECT_EQ(mi.ft->enumerateInstances(&mi, nullptr, nullptr, nullptr, nullptr).rc,
              CMPI_RC_ERR_INVALID_HANDLE);
    EXPECT_GE(probe.getInstanceMI()->ft->ftVersion, 100);
    g_counter.deleted = 0;
}

} // namespace
