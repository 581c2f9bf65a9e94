// The binding against a broker that takes every liberty the standard gives a
// server: class paths that carry an empty slot for each key the class
// declares, array elements checked against the array's type, and getters
// that hand out objects internal to the object asked.
#include <CmpiCpp.h>
#include <CmpiMBService.h>
#include <Logger.h>
#include <Objects.h>
#include <TestBroker.h>

#include <gtest/gtest.h>

#include <string>

using namespace CmpiCpp;

namespace {

class StrictServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.declareKeys(
            "ZKL_Fan", {"SystemCreationClassName", "SystemName", "CreationClassName", "DeviceID"});
        server.declareKeys("ZKL_AutoStartFan", {"ProviderName"});
    }
    simbroker::CallScope scope;
    simbroker::TestBroker server;
    const CMPIBroker *mb = server.cmpi();
    CmpiBroker broker{mb};
};

// A path made from a class starts with every key slot empty: the raw table
// shows the slots, the binding shows only the keys that were set.
TEST_F(StrictServerTest, EmptyKeySlotsAreNoKeys) {
    CMPIObjectPath *raw = mb->eft->newObjectPath(mb, "root/vrn", "ZKL_Fan", nullptr);
    ASSERT_EQ(raw->ft->getKeyCount(raw, nullptr), 4u);
    CMPIStatus st;
    raw->ft->getKeyAt(raw, 0, nullptr, &st);
    EXPECT_EQ(st.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);

    CmpiObjectPath path = makeCmpiObjectPath(broker, "root/vrn", "ZKL_Fan");
    EXPECT_EQ(path.getKeyCount(), 0u);
    EXPECT_EQ(path.str(), "root/vrn:ZKL_Fan");
    path.setHost("esx1");
    path.addKey("DeviceID", "fan-1");
    path.addKey("CreationClassName", "ZKL_Fan");
    EXPECT_EQ(path.getKeyCount(), 2u);
    EXPECT_EQ(path.str(),
              "//esx1/root/vrn:ZKL_Fan.CreationClassName=\"ZKL_Fan\",DeviceID=\"fan-1\"")
        << "keys in the class's slot order";
    CmpiName name;
    EXPECT_EQ(static_cast<std::string>(path.getKeyAt(1, name)), "fan-1");
    EXPECT_EQ(name.str(), "DeviceID");
    EXPECT_EQ(static_cast<std::string>(path.getKey("DeviceID")), "fan-1");
    EXPECT_THROW(path.getKey("SystemName"), CmpiStatus);

    // The same path built where the class declares no keys compares equal.
    simbroker::TestBroker plain;
    CmpiObjectPath other = makeCmpiObjectPath(CmpiBroker(plain.cmpi()), "root/vrn", "ZKL_Fan");
    other.setHost("esx1");
    other.addKey("CreationClassName", "ZKL_Fan");
    other.addKey("DeviceID", "fan-1");
    EXPECT_TRUE(path == other);
    EXPECT_TRUE(other == path);
}

TEST_F(StrictServerTest, ChangesCopyOnlyTheKeysThatWereSet) {
    CmpiObjectPath path = makeCmpiObjectPath(broker, "root/vrn", "ZKL_AutoStartFan");
    path.setHost("esx1");
    path.setNameSpace("root/vrn");
    path.addKey("ProviderName", "ZKLFan");
    CmpiInstance inst = makeCmpiInstance(broker, path);
    inst.addProperty("ProviderName", "ZKLFan");
    EXPECT_EQ(inst.getPath().str(), "//esx1/root/vrn:ZKL_AutoStartFan.ProviderName=\"ZKLFan\"");

    CmpiObjectPath bare = makeCmpiObjectPath(broker, "root/vrn", "ZKL_AutoStartFan");
    CmpiInstance early = makeCmpiInstance(broker, bare);
    early.addProperty("Caption", "set before any key");
    early.setPath(path);
    EXPECT_EQ(early.getPath().getKeyCount(), 1u);
}

} // namespace

namespace {

std::string elementText(const CmpiArray &a, unsigned i) {
    CMPIData d = a.toCMPI()->ft->getElementAt(a.toCMPI(), i, nullptr);
    if (d.state & CMPI_nullValue)
        return "<null>";
    if (d.type != CMPI_string)
        return "<type " + std::to_string(d.type) + ">";
    return d.value.string->ft->getCharPtr(d.value.string, nullptr);
}

// Every way of setting a text into a string array passes a CMPIString.
TEST_F(StrictServerTest, StringArrayElementsAreStrings) {
    CmpiArray a = makeCmpiArray(broker, 5, CMPI_string);
    a.setElementAt(0, "first");
    a.setElementAt(1, std::string("second"));
    CMPIData raw;
    raw.type = CMPI_chars;
    raw.state = CMPI_goodValue;
    raw.value.chars = const_cast<char *>("relayed");
    a.setElementAt(2, CmpiData(raw));
    a.setElementAt(3, CmpiData(a.getElementAt(0)));
    a.setElementAt(4, static_cast<const char *>(nullptr));
    EXPECT_EQ(elementText(a, 0), "first");
    EXPECT_EQ(elementText(a, 1), "second");
    EXPECT_EQ(elementText(a, 2), "relayed");
    EXPECT_EQ(elementText(a, 3), "first");
    EXPECT_EQ(elementText(a, 4), "<null>");
}

} // namespace

namespace {

// A server that flags the elements of an up-call enumeration null beside a
// valid instance or reference (a fault seen in a real one): an element with
// a pointer is still read as the value it points at.
TEST_F(StrictServerTest, UpcallElementsFlaggedNullWithAnObjectAreValues) {
    std::string error;
    ASSERT_TRUE(server.configLine(
        "standin-instance root/cimv2:Hv_Identity.InstanceID=\"esx\" ElementName=\"ESX 8\"", "",
        error))
        << error;
    server.setNullFlaggedUpcallElements(true);
    Logger log("test");
    CmpiCpp::CmpiMBService service(mb, log);
    CmpiContext context(&simbroker::newContext("root/vrn")->c);
    CmpiObjectPath cls = makeCmpiObjectPath(broker, "root/cimv2", "Hv_Identity");

    CmpiEnumeration instances = service.enumInstances(context, cls, nullptr);
    ASSERT_TRUE(instances.hasNext());
    CmpiData first = instances.getNext();
    EXPECT_FALSE(first.isNull());
    CmpiInstance inst = first;
    EXPECT_EQ(inst.getProperty("ElementName").str(), "ESX 8");

    CmpiEnumeration names = service.enumInstanceNames(context, cls);
    ASSERT_TRUE(names.hasNext());
    CmpiData name = names.getNext();
    EXPECT_FALSE(name.isNull());
    EXPECT_EQ(name.getObjectPath().str(), "root/cimv2:Hv_Identity.InstanceID=\"esx\"");
}

} // namespace

namespace {

const char *const kInternalReleased = "internal to another was released";

// What the standard lets a getter return as part of the object asked is
// such a part here: its release aborts.
TEST_F(StrictServerTest, GettersHandOutInternalObjects) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CMPIObjectPath *p = mb->eft->newObjectPath(mb, "root/vrn", "ZKL_AutoStartFan", nullptr);
    CMPIValue name;
    name.string = mb->eft->newString(mb, "ZKLFan", nullptr);
    ASSERT_EQ(p->ft->addKey(p, "ProviderName", &name, CMPI_string).rc, CMPI_RC_OK);
    CMPIInstance *i = mb->eft->newInstance(mb, p, nullptr);
    ASSERT_EQ(i->ft->setProperty(i, "ProviderName", &name, CMPI_string).rc, CMPI_RC_OK);
    CMPIArray *a = mb->eft->newArray(mb, 1, CMPI_string, nullptr);
    ASSERT_EQ(a->ft->setElementAt(a, 0, &name, CMPI_string).rc, CMPI_RC_OK);

    EXPECT_DEATH(
        {
            CMPIObjectPath *own = i->ft->getObjectPath(i, nullptr);
            own->ft->release(own);
        },
        kInternalReleased);
    EXPECT_DEATH(
        {
            CMPIString *cls = p->ft->getClassName(p, nullptr);
            cls->ft->release(cls);
        },
        kInternalReleased);
    EXPECT_DEATH(
        {
            CMPIString *key = nullptr;
            p->ft->getKeyAt(p, 0, &key, nullptr);
            key->ft->release(key);
        },
        kInternalReleased);
    EXPECT_DEATH(
        {
            CMPIData d = i->ft->getProperty(i, "ProviderName", nullptr);
            d.value.string->ft->release(d.value.string);
        },
        kInternalReleased);
    EXPECT_DEATH(
        {
            CMPIData d = a->ft->getElementAt(a, 0, nullptr);
            d.value.string->ft->release(d.value.string);
        },
        kInternalReleased);
    // Factory results and clones are the MI's to release.
    CMPIObjectPath *own = i->ft->getObjectPath(i, nullptr);
    CMPIObjectPath *copy = own->ft->clone(own, nullptr);
    EXPECT_EQ(copy->ft->release(copy).rc, CMPI_RC_OK);
    EXPECT_EQ(a->ft->release(a).rc, CMPI_RC_OK);
}

// The binding reads through every getter and changes objects through fresh
// copies without releasing what it does not own.
TEST_F(StrictServerTest, TheBindingReleasesOnlyWhatItOwns) {
    CmpiObjectPath path = makeCmpiObjectPath(broker, "root/vrn", "ZKL_AutoStartFan");
    path.setHost("esx1");
    path.addKey("ProviderName", "ZKLFan");
    CmpiInstance inst = makeCmpiInstance(broker, path);
    CmpiArray texts = makeCmpiArray(broker, 1, CMPI_string);
    texts.setElementAt(0, "one");
    inst.addProperty("ProviderName", "ZKLFan");
    inst.addProperty("Names", texts);
    inst.addProperty("Interval", static_cast<unsigned short>(30));
    inst.addProperty("Started", makeCmpiDateTime(broker, static_cast<time_t>(86400)));
    inst.addProperty("Self", path);
    inst.setPath(path);
    CmpiName name;
    EXPECT_EQ(inst.getPath().str(), path.str());
    EXPECT_EQ(inst.getClassName().str(), "ZKL_AutoStartFan");
    EXPECT_EQ(inst.getPropertyAt(0, name).str(), "ZKLFan");
    CmpiArray names = inst.getProperty("Names");
    EXPECT_EQ(names.getElementAt(0).str(), "one");
    EXPECT_EQ(inst.getProperty("Started").getDateTime().getTimeT(), 86400);
    EXPECT_EQ(inst.getProperty("Self").getObjectPath(), path);
    CmpiArgs args = makeCmpiArgs(broker);
    args.addArg("ClassName", std::string("ZKL_Fan"));
    args.addArg("Status", static_cast<unsigned short>(2));
    EXPECT_EQ(args.getArg("ClassName").str(), "ZKL_Fan");
    EXPECT_EQ(args.getArgAt(1, name).str(), "2");
    EXPECT_EQ(name.str(), "Status");
    CmpiInstance copy = inst;
    copy.addProperty("Caption", "changed copy");
    EXPECT_THROW(inst.getProperty("Caption"), CmpiStatus);
    EXPECT_EQ(copy.getProperty("Interval").str(), "30");
}

} // namespace
