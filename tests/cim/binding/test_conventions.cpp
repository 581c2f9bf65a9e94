// Values cross the C interface the way every CMPI broker passes them: for
// CMPI_chars the CMPIValue* argument is the char* itself; other types pass a
// pointer to the union member. First the test broker is held to that with
// plain C calls, then the binding is checked against the broker.
#include <CmpiCpp.h>
#include <Objects.h>
#include <TestBroker.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace CmpiCpp;

namespace {

const CMPIValue *chars(const char *text) {
    return reinterpret_cast<const CMPIValue *>(text);
}

// The text of a string datum, or a note of what it is instead.
std::string textOf(const CMPIData &d) {
    if (d.state & CMPI_nullValue)
        return "<null>";
    if (d.type != CMPI_string)
        return "<type " + std::to_string(d.type) + ">";
    return d.value.string->ft->getCharPtr(d.value.string, nullptr);
}

class ConventionsTest : public ::testing::Test {
  protected:
    simbroker::CallScope scope;
    simbroker::TestBroker server;
    const CMPIBroker *mb = server.cmpi();
    CmpiBroker broker{mb};
};

// Each setter of the standard taking a value and a type, called as C code
// does (CMAddKey(op, "Name", "text", CMPI_chars) and the like).
TEST_F(ConventionsTest, BrokerTakesCharsAsTheValueArgument) {
    CMPIObjectPath *p = mb->eft->newObjectPath(mb, "root/vrn", "ZKL_Fan", nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->ft->addKey(p, "Name", chars("fan-1"), CMPI_chars).rc, CMPI_RC_OK);
    EXPECT_EQ(textOf(p->ft->getKey(p, "Name", nullptr)), "fan-1");

    CMPIInstance *i = mb->eft->newInstance(mb, p, nullptr);
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(i->ft->setProperty(i, "Caption", chars("Fan 1"), CMPI_chars).rc, CMPI_RC_OK);
    EXPECT_EQ(textOf(i->ft->getProperty(i, "Caption", nullptr)), "Fan 1");
    ASSERT_EQ(i->ft->setProperty(i, "Gone", nullptr, CMPI_chars).rc, CMPI_RC_OK);
    EXPECT_EQ(textOf(i->ft->getProperty(i, "Gone", nullptr)), "<null>");

    CMPIArray *a = mb->eft->newArray(mb, 2, CMPI_string, nullptr);
    ASSERT_NE(a, nullptr);
    // An array's element has the array's type: a string array takes a
    // CMPIString, and a char* is refused.
    EXPECT_EQ(a->ft->setElementAt(a, 1, chars("second"), CMPI_chars).rc, CMPI_RC_ERR_TYPE_MISMATCH);
    CMPIValue element;
    memset(&element, 0, sizeof element);
    element.string = mb->eft->newString(mb, "second", nullptr);
    ASSERT_EQ(a->ft->setElementAt(a, 1, &element, CMPI_string).rc, CMPI_RC_OK);
    EXPECT_EQ(textOf(a->ft->getElementAt(a, 1, nullptr)), "second");

    CMPIArgs *args = mb->eft->newArgs(mb, nullptr);
    ASSERT_NE(args, nullptr);
    ASSERT_EQ(args->ft->addArg(args, "Message", chars("hello"), CMPI_chars).rc, CMPI_RC_OK);
    EXPECT_EQ(textOf(args->ft->getArg(args, "Message", nullptr)), "hello");

    CMPIContext *ctx = &simbroker::newContext("root/vrn")->c;
    EXPECT_EQ(textOf(ctx->ft->getEntry(ctx, CMPIInitNameSpace, nullptr)), "root/vrn");
    ASSERT_EQ(ctx->ft->addEntry(ctx, "Extra", chars("x"), CMPI_chars).rc, CMPI_RC_OK);
    EXPECT_EQ(textOf(ctx->ft->getEntry(ctx, "Extra", nullptr)), "x");

    simbroker::ResultObj *r = simbroker::newResult();
    ASSERT_EQ(r->c.ft->returnData(&r->c, chars("answer"), CMPI_chars).rc, CMPI_RC_OK);
    ASSERT_EQ(r->items.size(), 1u);
    EXPECT_EQ(textOf(r->items[0].data()), "answer");

    // Every other type passes a pointer to the union member.
    CMPIValue v;
    memset(&v, 0, sizeof v);
    v.uint16 = 7;
    ASSERT_EQ(i->ft->setProperty(i, "Status", &v, CMPI_uint16).rc, CMPI_RC_OK);
    CMPIData d = i->ft->getProperty(i, "Status", nullptr);
    EXPECT_EQ(d.type, CMPI_uint16);
    EXPECT_EQ(d.value.uint16, 7);
    v.string = mb->eft->newString(mb, "held", nullptr);
    ASSERT_EQ(i->ft->setProperty(i, "Held", &v, CMPI_string).rc, CMPI_RC_OK);
    EXPECT_EQ(textOf(i->ft->getProperty(i, "Held", nullptr)), "held");
}

// C code passes the address of a lone scalar (CMSetProperty(i, "On", &b,
// CMPI_boolean)): only that member may be read, not a whole union.
TEST_F(ConventionsTest, BrokerReadsOnlyTheMemberOfAScalar) {
    CMPIObjectPath *p = mb->eft->newObjectPath(mb, "root/vrn", "ZKL_Fan", nullptr);
    CMPIInstance *i = mb->eft->newInstance(mb, p, nullptr);
    ASSERT_NE(i, nullptr);
    // Heap copies, so that the address sanitizer sees a read past their end.
    std::unique_ptr<CMPIBoolean> on(new CMPIBoolean(1));
    std::unique_ptr<CMPIUint16> speed(new CMPIUint16(4200));
    std::unique_ptr<CMPISint8> offset(new CMPISint8(-3));
    ASSERT_EQ(
        i->ft->setProperty(i, "On", reinterpret_cast<const CMPIValue *>(on.get()), CMPI_boolean).rc,
        CMPI_RC_OK);
    ASSERT_EQ(
        i->ft
            ->setProperty(i, "Speed", reinterpret_cast<const CMPIValue *>(speed.get()), CMPI_uint16)
            .rc,
        CMPI_RC_OK);
    ASSERT_EQ(
        p->ft->addKey(p, "Offset", reinterpret_cast<const CMPIValue *>(offset.get()), CMPI_sint8)
            .rc,
        CMPI_RC_OK);
    EXPECT_EQ(i->ft->getProperty(i, "On", nullptr).value.boolean, 1);
    EXPECT_EQ(i->ft->getProperty(i, "Speed", nullptr).value.uint16, 4200);
    EXPECT_EQ(p->ft->getKey(p, "Offset", nullptr).value.sint8, -3);
}

// Without a message catalogue the default message comes back with its
// inserts, passed as the formatting macros pass them.
TEST_F(ConventionsTest, DefaultMessagesTakeTheirInserts) {
    CMPIStatus st = {CMPI_RC_ERR_FAILED, nullptr};
    CMPIString *m =
        mb->eft->getMessage(mb, "ZKL001", "Fan $0 at $1 rpm: $2, $3 ($4)", &st, 5, CMPI_chars,
                            "fan-1", CMPI_uint32, 4200UL, CMPI_sint32, -3L, CMPI_boolean, 1,
                            CMPI_string, mb->eft->newString(mb, "held", nullptr));
    EXPECT_EQ(st.rc, CMPI_RC_OK);
    EXPECT_STREQ(m->ft->getCharPtr(m, nullptr), "Fan fan-1 at 4200 rpm: -3, true (held)");
    m = mb->eft->getMessage(mb, "ZKL002", "no inserts $0", nullptr, 0);
    EXPECT_STREQ(m->ft->getCharPtr(m, nullptr), "no inserts $0");
}

// What the binding's setters and deliveries of text hand the broker reads
// back as that text.
TEST_F(ConventionsTest, BindingPassesCharsAsTheValueArgument) {
    CmpiObjectPath p = makeCmpiObjectPath(broker, "root/vrn", "ZKL_Fan");
    p.addKey("Name", "fan-1");
    p.addKey("Tag", std::string("t"));
    EXPECT_EQ(textOf(p.toCMPI()->ft->getKey(p.toCMPI(), "Name", nullptr)), "fan-1");
    EXPECT_EQ(textOf(p.toCMPI()->ft->getKey(p.toCMPI(), "Tag", nullptr)), "t");

    CmpiInstance i = makeCmpiInstance(broker, p);
    i.addProperty("Caption", "Fan 1");
    i.addProperty("Nothing", static_cast<const char *>(nullptr));
    CMPIInstance *ci = i.toCMPI();
    EXPECT_EQ(textOf(ci->ft->getProperty(ci, "Caption", nullptr)), "Fan 1");
    EXPECT_EQ(textOf(ci->ft->getProperty(ci, "Nothing", nullptr)), "<null>");

    CmpiArray a = makeCmpiArray(broker, 2, CMPI_string);
    a.setElementAt(0, "first");
    a.setElementAt(1, std::string("second"));
    EXPECT_EQ(textOf(a.toCMPI()->ft->getElementAt(a.toCMPI(), 0, nullptr)), "first");
    EXPECT_EQ(textOf(a.toCMPI()->ft->getElementAt(a.toCMPI(), 1, nullptr)), "second");

    CmpiArgs args = makeCmpiArgs(broker);
    args.addArg("Message", "hello");
    EXPECT_EQ(textOf(args.toCMPI()->ft->getArg(args.toCMPI(), "Message", nullptr)), "hello");

    // A datum read as CMPI_chars is passed on as chars too.
    CMPIValue raw;
    memset(&raw, 0, sizeof raw);
    raw.chars = const_cast<char *>("relayed");
    CMPIData chars;
    chars.type = CMPI_chars;
    chars.state = CMPI_goodValue;
    chars.value = raw;
    i.addProperty("Relayed", CmpiData(chars));
    ci = i.toCMPI(); // a change leaves the instance in a new object
    EXPECT_EQ(textOf(ci->ft->getProperty(ci, "Relayed", nullptr)), "relayed");

    simbroker::ResultObj *r = simbroker::newResult();
    CMPIArgs *out = mb->eft->newArgs(mb, nullptr);
    CmpiMethodResult result(&r->c, out);
    result.deliver("answer");
    result.deliver("Detail", "more");
    ASSERT_EQ(r->items.size(), 1u);
    EXPECT_EQ(textOf(r->items[0].data()), "answer");
    EXPECT_EQ(textOf(out->ft->getArg(out, "Detail", nullptr)), "more");
}

// A server may keep a clone as one compact block that it cannot grow; the
// test broker stops at any change to a clone, as plain C code shows.
TEST_F(ConventionsTest, BrokerStopsAtAChangeToAClone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *const caught = "a cloned CMPI object was changed";
    CMPIObjectPath *made = mb->eft->newObjectPath(mb, "root/vrn", "ZKL_Fan", nullptr);
    ASSERT_EQ(made->ft->addKey(made, "Name", chars("fan-1"), CMPI_chars).rc, CMPI_RC_OK);
    CMPIObjectPath *p = made->ft->clone(made, nullptr);
    CMPIInstance *i = mb->eft->newInstance(mb, made, nullptr);
    ASSERT_EQ(i->ft->setProperty(i, "Caption", chars("Fan 1"), CMPI_chars).rc, CMPI_RC_OK);
    i = i->ft->clone(i, nullptr);
    CMPIArgs *a = mb->eft->newArgs(mb, nullptr);
    ASSERT_EQ(a->ft->addArg(a, "Message", chars("hello"), CMPI_chars).rc, CMPI_RC_OK);
    a = a->ft->clone(a, nullptr);
    EXPECT_DEATH(p->ft->addKey(p, "Other", chars("x"), CMPI_chars), caught);
    EXPECT_DEATH(p->ft->setHostname(p, "host"), caught);
    EXPECT_DEATH(p->ft->setNameSpace(p, "root/other"), caught);
    EXPECT_DEATH(p->ft->setClassName(p, "ZKL_Other"), caught);
    EXPECT_DEATH(p->ft->setNameSpaceFromObjectPath(p, made), caught);
    EXPECT_DEATH(p->ft->setHostAndNameSpaceFromObjectPath(p, made), caught);
    EXPECT_DEATH(i->ft->setProperty(i, "Caption", chars("Fan 2"), CMPI_chars), caught);
    EXPECT_DEATH(i->ft->setObjectPath(i, made), caught);
    EXPECT_DEATH(a->ft->addArg(a, "Other", chars("x"), CMPI_chars), caught);
    // reading a clone, and changing what the factory made, stay fine
    EXPECT_EQ(textOf(i->ft->getProperty(i, "Caption", nullptr)), "Fan 1");
    EXPECT_EQ(made->ft->setHostname(made, "host").rc, CMPI_RC_OK);
    p->ft->release(p);
    i->ft->release(i);
    a->ft->release(a);
}

// The binding holds clones only, so each change goes to a new object with
// the same content; every earlier value survives the changes after it, and a
// copy changes apart from its original.
TEST_F(ConventionsTest, BindingChangesNoClone) {
    CmpiObjectPath ref = makeCmpiObjectPath(broker, "root/vrn", "ZKL_ComputerSystem");
    ref.addKey("Name", "vm");
    CmpiObjectPath p = makeCmpiObjectPath(broker, "root/vrn", "ZKL_Fan", "host1");
    p.addKey("DeviceID", "fan-1");
    p.addKey("Index", 3u);
    p.addKey("System", ref);
    p.setClassName("ZKL_FanModule");
    EXPECT_EQ(p.str(), "//host1/root/vrn:ZKL_FanModule.DeviceID=\"fan-1\",Index=3,"
                       "System=<root/vrn:ZKL_ComputerSystem.Name=\"vm\">");

    CmpiInstance i = makeCmpiInstance(broker, p);
    CmpiArray status = makeCmpiArray(broker, 2, CMPI_uint16);
    status.setElementAt(0, static_cast<unsigned short>(2));
    status.setElementAt(1, static_cast<unsigned short>(6));
    i.addProperty("OperationalStatus", status);
    i.addProperty("Caption", "Fan 1");
    i.addProperty("Nothing", static_cast<const char *>(nullptr));
    i.addProperty("Active", true);
    i.addProperty("Speed", 4200ull);
    i.addProperty("Changed", makeCmpiDateTime(broker, 0ull, true));
    i.addProperty("Owner", ref);
    CmpiArray names = makeCmpiArray(broker, 1, CMPI_string);
    names.setElementAt(0, "OK");
    i.addProperty("StatusDescriptions", names);
    CmpiInstance copy = i;
    copy.addProperty("Caption", "Fan 2");
    i.setPath(ref);

    EXPECT_EQ(static_cast<std::string>(copy.getProperty("Caption")), "Fan 2");
    EXPECT_EQ(static_cast<std::string>(i.getProperty("Caption")), "Fan 1");
    EXPECT_TRUE(i.getProperty("Nothing").isNull());
    EXPECT_TRUE(i.getProperty("Active").getBoolean());
    EXPECT_EQ(i.getProperty("Speed").getUint64(), 4200ull);
    EXPECT_TRUE(i.getProperty("Changed").getDateTime().isInterval());
    EXPECT_TRUE(i.getProperty("Owner").getObjectPath() == ref);
    CmpiArray back = i.getProperty("OperationalStatus").getArray();
    ASSERT_EQ(back.getSize(), 2u);
    EXPECT_EQ(back.getElementAt(1).getUint16(), 6);
    EXPECT_EQ(i.getProperty("StatusDescriptions").getArray().getSize(), 1u);
    EXPECT_EQ(i.getPropertyCount(), 8u);
    EXPECT_TRUE(i.getPath() == ref);
    EXPECT_TRUE(copy.getPath() == p);

    CmpiArgs args = makeCmpiArgs(broker);
    args.addArg("ClassName", "ZKL_FanCollection");
    args.addArg("Status", static_cast<unsigned short>(3));
    EXPECT_EQ(args.getArgCount(), 2u);
    EXPECT_EQ(static_cast<std::string>(args.getArg("ClassName")), "ZKL_FanCollection");
}

} // namespace
