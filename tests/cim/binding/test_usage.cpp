// The binding's interface as the provider libraries use it: a layer that
// overrides all 23 provider operations, a method-result wrapper that
// overrides all 30 deliveries, and the conversions and factories of the
// managed-instance code. Compiling this file checks the signatures.
#include <CmpiCpp.h>
#include <Logger.h>
#include <TestBroker.h>

#include <gtest/gtest.h>

using namespace CmpiCpp;

namespace {

// Runs one provider object through a simulated broker and then tries the value conversions without
// any provider. A request enters by the table that instanceMI or methodMI returns; both get the
// same Layer from layer(), which takes a reference for each table. invokeMethod wraps the server's
// result in a CountingMethodResult, so a single call shows which types arrive and, through the log
// line, how many deliveries were made. The shared pointer g_layer has to be cleared once the
// server has unloaded its tables.
typedef CmpiProvider *(*ProviderFactory)(const CmpiBroker &, Logger &);

// Counts the deliveries and hands every one to the inner result.
class CountingMethodResult : public CmpiMethodResult {
  public:
    // Only a reference to the inner result is kept, so the wrapper must not outlive it.
    // invokeMethod keeps to this by making the wrapper a local of the call.
    explicit CountingMethodResult(CmpiMethodResult &inner) : _inner(inner) {}
    int count = 0;
// Each use writes two overrides, one for a return value and one for a named output argument, so 15
// uses give 30. The count goes up after the inner call, so a delivery that throws is not counted.
#define FORWARD(PARAM)                                                                             \
    void deliver(PARAM value) override {                                                           \
        _inner.deliver(value);                                                                     \
        ++count;                                                                                   \
    }                                                                                              \
    void deliver(const CmpiName &name, PARAM value) override {                                     \
        _inner.deliver(name, value);                                                               \
        ++count;                                                                                   \
    }
    // The list has to be complete, because declaring any deliver here hides the base overloads
    // from calls on this class. A missing type would not stop the calls from compiling: a short
    // would be promoted to int, and a string literal without the const char * form would turn into
    // a bool.
    FORWARD(const CmpiData &)
    FORWARD(unsigned char)
    FORWARD(signed char)
    FORWARD(unsigned short)
    FORWARD(short)
    FORWARD(unsigned int)
    FORWARD(int)
    FORWARD(unsigned long long)
    FORWARD(long long)
    FORWARD(float)
    FORWARD(double)
    FORWARD(bool)
    FORWARD(const char *)
    FORWARD(const std::string &)
    FORWARD(const CmpiObjectPath &)
#undef FORWARD
  private:
    CmpiMethodResult &_inner;
};

// A layer in the shape of the framework's: every operation overridden.
class Layer : public CmpiInstanceProvider,
              public CmpiMethodProvider,
              public CmpiAssociationProvider,
              public CmpiIndicationProvider {
  public:
    // CmpiProvider is a virtual base, so this most derived class must construct it itself; the
    // broker would not reach it through the four interfaces. The logger is stored by value in
    // _log.
    Layer(const CmpiBroker &broker, Logger &logger) : CmpiProvider(broker), _log(logger) {}
    ~Layer() override {}
    void enumInstanceNames(const CmpiContext &, const CmpiObjectPath &,
                           CmpiObjectPathResult &) override {}
    void enumInstances(const CmpiContext &, const CmpiObjectPath &, const char **,
                       CmpiInstanceResult &) override {}
    void getInstance(const CmpiContext &, const CmpiObjectPath &path, const char **,
                     CmpiInstanceResult &) override {
        // The exception does not reach the server as such. The binding turns it into the return
        // code and message that the test reads from the reply.
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, path.str());
    }
    void createInstance(const CmpiContext &, const CmpiObjectPath &, const CmpiInstance &,
                        CmpiObjectPathResult &) override {}
    void modifyInstance(const CmpiContext &, const CmpiObjectPath &, const CmpiInstance &,
                        const char **) override {}
    void deleteInstance(const CmpiContext &, const CmpiObjectPath &) override {}
    void execQuery(const CmpiContext &, const CmpiObjectPath &, const std::string &,
                   const std::string &, CmpiObjectPathResult &) override {}
    // The qualified name switches off virtual dispatch. A plain getBroker() would call this
    // override again without end.
    const CMPIBroker *getBroker() override { return CmpiProvider::getBroker(); }
    int unloadOK(const CmpiContext &) override { return 0; }
    void cleanup(const CmpiContext &, bool) override {}
    void invokeMethod(const CmpiContext &, const CmpiObjectPath &path, const CmpiName &method,
                      const CmpiArgs &in, CmpiMethodResult &result) override {
        CountingMethodResult counted(result);
        if (method == "AllKinds") {
            CmpiBroker broker(getBroker());
            // The argument is passed on as CmpiData, so its type comes from the caller: the test
            // sends a uint16 array and expects CMPI_uint16A first.
            counted.deliver(in.getArg("Input"));
            // The casts choose the overload and with it the CMPI type. A bare 1 would go out as an
            // int and arrive as CMPI_sint32 instead of CMPI_uint8.
            counted.deliver(static_cast<unsigned char>(1));
            counted.deliver(static_cast<signed char>(-1));
            counted.deliver(static_cast<unsigned short>(2));
            counted.deliver(static_cast<short>(-2));
            counted.deliver(3u);
            counted.deliver(-3);
            counted.deliver(4ULL);
            counted.deliver(-4LL);
            counted.deliver(0.5f);
            counted.deliver(0.25);
            counted.deliver(true);
            counted.deliver("chars");
            counted.deliver(std::string("string"));
            counted.deliver(path);
            // The form with a name fills an output argument instead of adding a returned item.
            // These two raise the count from 15 to 17.
            counted.deliver("Result", true);
            counted.deliver("Count", 7u);
        }
        // For any other method name nothing is delivered and the line reports 0.
        _log.info("delivered %d", counted.count);
    }
    void associators(const CmpiContext &, const CmpiObjectPath &, const CmpiName &,
                     const CmpiName &, const CmpiName &, const CmpiName &, const char **,
                     CmpiInstanceResult &) override {}
    void associatorNames(const CmpiContext &, const CmpiObjectPath &, const CmpiName &,
                         const CmpiName &, const CmpiName &, const CmpiName &,
                         CmpiObjectPathResult &) override {}
    void references(const CmpiContext &, const CmpiObjectPath &, const CmpiName &, const CmpiName &,
                    const char **, CmpiInstanceResult &) override {}
    void referenceNames(const CmpiContext &, const CmpiObjectPath &, const CmpiName &,
                        const CmpiName &, CmpiObjectPathResult &) override {}
    void authorizeFilter(const CmpiContext &, const CMPISelectExp *, const std::string &,
                         const CmpiObjectPath &, const std::string &) override {}
    void mustPoll(const CmpiContext &, const CMPISelectExp *, const std::string &,
                  const CmpiObjectPath &) override {}
    void activateFilter(const CmpiContext &, const CMPISelectExp *, const std::string &,
                        const CmpiObjectPath &, bool) override {}
    void deactivateFilter(const CmpiContext &, const CMPISelectExp *, const std::string &,
                          const CmpiObjectPath &, bool) override {}
    void enableIndications(const CmpiContext &) override {}
    void disableIndications(const CmpiContext &) override {}

  private:
    Logger _log;
};

// The signature has to match ProviderFactory exactly, as layer() calls it through a pointer of
// that type.
CmpiProvider *makeLayer(const CmpiBroker &broker, Logger &logger) {
    return new Layer(broker, logger);
}

Logger g_log("usage");
CmpiProvider *g_layer = nullptr;

// The first call builds the provider, and later calls ignore their broker argument. Every call
// adds a reference, which belongs to the table the caller is about to hand out and is given back
// by that table's clean-up.
CmpiProvider *layer(const CMPIBroker *broker) {
    if (g_layer == nullptr) {
        ProviderFactory factory = makeLayer;
        g_layer = factory(CmpiBroker(broker), g_log);
    }
    g_layer->incRefcount();
    return g_layer;
}
CMPIMethodMI *methodMI(const CMPIBroker *b, const CMPIContext *, const char *, CMPIStatus *) {
    // A dynamic_cast is required here: C++ does not allow a static_cast down from a virtual base.
    CmpiMethodProvider *p = dynamic_cast<CmpiMethodProvider *>(layer(b));
    return p != nullptr ? p->getMethodMI() : nullptr;
}
CMPIInstanceMI *instanceMI(const CMPIBroker *b, const CMPIContext *, const char *, CMPIStatus *) {
    CmpiInstanceProvider *p = dynamic_cast<CmpiInstanceProvider *>(layer(b));
    return p != nullptr ? p->getInstanceMI() : nullptr;
}

TEST(UsageTest, ThirtyDeliveriesReachTheServerWithTheirTypes) {
    simbroker::CallScope scope;
    simbroker::TestBroker server;
    std::string error;
    simbroker::TestBroker::Factories f;
    f.method = methodMI;
    f.instance = instanceMI;
    ASSERT_TRUE(server.addProvider("Usage", f, error));
    // This ties class U_Thing in namespace root/u to the provider, so that the requests on the
    // path below find it.
    ASSERT_TRUE(server.configLine("instance Usage root/u U_Thing", "", error));
    CMPIObjectPath *op = server.parsePath("root/u:U_Thing.Id=1", error);
    simbroker::Value input;
    ASSERT_TRUE(simbroker::TestBroker::parseTypedValue(server, "uint16[]:1,2", input, error));
    // The capture has to exist before the call, since the counted line is logged while
    // invokeMethod runs.
    LogCapture capture;
    simbroker::Reply r = server.invokeMethod(op, "AllKinds", {{"Input", input}});
    ASSERT_TRUE(r.ok()) << r.msg;
    // These stand in the order of the calls in invokeMethod. CMPI_string appears twice because the
    // const char * and the std::string delivery arrive as the same type.
    const CMPIType expected[] = {CMPI_uint16A, CMPI_uint8,   CMPI_sint8,  CMPI_uint16, CMPI_sint16,
                                 CMPI_uint32,  CMPI_sint32,  CMPI_uint64, CMPI_sint64, CMPI_real32,
                                 CMPI_real64,  CMPI_boolean, CMPI_string, CMPI_string, CMPI_ref};
    // This must be an ASSERT: with fewer items the loop below would read past the end.
    ASSERT_EQ(r.items.size(), 15u);
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(r.items[i].data().type, expected[i]) << i;
    ASSERT_EQ(r.outArgs.size(), 2u);
    EXPECT_EQ(r.outArgs[0].second.data().type, CMPI_boolean);
    EXPECT_EQ(r.outArgs[1].second.data().type, CMPI_uint32);
    EXPECT_TRUE(capture.contains("delivered 17"));

    // getInstance throws the path's text as its message, so this also shows that the message
    // arrives unchanged. The path has no host and therefore starts with the namespace.
    simbroker::Reply missing = server.getInstance(op);
    EXPECT_EQ(missing.rc, CMPI_RC_ERR_NOT_FOUND);
    EXPECT_EQ(missing.msg, "root/u:U_Thing.Id=1");
    // Unloading cleans up both tables and so gives back their references. The pointer is cleared
    // after that because the object may no longer be used through it.
    server.unloadAll();
    g_layer = nullptr;
}

// The call shapes of the managed-instance and alert code.
TEST(UsageTest, ConversionsAndFactoriesOfTheProviderCode) {
    simbroker::CallScope scope;
    simbroker::TestBroker server;
    CmpiBroker broker(server.cmpi());
    CmpiObjectPath path = makeCmpiObjectPath(broker, "root/vrn", "ZKL_Fan");
    path.setHost(std::string("node1"));
    path.addKey("CreationClassName", "ZKL_Fan");
    path.addKey("DeviceID", std::string("1"));
    CmpiInstance inst = makeCmpiInstance(broker, path);
    long bootTime = 1000;
    inst.addProperty("LastBootUpTime", makeCmpiDateTime(broker, bootTime));
    // The flag makes this an interval of length zero and not the first second of 1970.
    inst.addProperty("TimeOfLastStateChange", makeCmpiDateTime(broker, 0, true));
    inst.addProperty("Elapsed", bootTime);
    inst.addProperty("HealthState", static_cast<unsigned short>(5));
    CmpiArray status = makeCmpiArray(broker, 1, 144);
    status.setElementAt(0, static_cast<unsigned short>(2));
    inst.addProperty("GroupOperationalStatus", status);

    CmpiData d = inst.getProperty("GroupOperationalStatus");
    // The conversion to CmpiArray throws on data that is not an array, so the test stops here
    // first.
    ASSERT_TRUE(d.isArray());
    CmpiArray a = d;
    // The variable's type matters: conversions are exact, and a uint16 element read into an
    // unsigned int would throw a type mismatch.
    unsigned short first = a.getElementAt(0);
    EXPECT_EQ(first, 2);
    unsigned short health = inst.getProperty("HealthState");
    EXPECT_EQ(health, 5);
    std::string id = path.getKey("DeviceID");
    EXPECT_EQ(id, "1");
    // The value was added as a long, which the binding stores as a 64-bit signed integer.
    EXPECT_EQ(inst.getProperty("Elapsed").getType(), CMPI_sint64);
    EXPECT_EQ(inst.getProperty("LastBootUpTime").getDateTime().getTimeT(), 1000);
    EXPECT_TRUE(inst.getClassName() == "zkl_fan");
    EXPECT_TRUE(CmpiName("ZKLFan") == CmpiName(std::string("ZKLFan")));

    // Changing the copy leaves path alone. The instance took its path with host node1, and NODE1
    // still equals it because host names compare without regard to case.
    CmpiObjectPath request = path;
    request.setHost("NODE1");
    EXPECT_TRUE(request == inst.getPath());
    // typeToString gives the element type's name even for an array type, so the array mark has to
    // be added by hand.
    EXPECT_EQ(CmpiData::typeToString(d.getType()) + (d.isArray() ? " array" : ""), "uint16 array");
}

} // namespace
