// Standard object paths, method arguments and instance ids.
#include <gtest/gtest.h>

#include <unistd.h>

#include "TestBroker.h"
#include "ZKLUtil.h"

namespace {

using ZKL::ZKLUtil;

// Builds standard object paths, arguments and arrays through a test broker and compares them with
// literal expectations. ZKLUtil holds the broker as shared state, so SetUp installs the fixture's
// own and TearDown puts a null one in its place before the fixture's members are destroyed. Paths
// are flattened to name and value pairs by keys, which lets one comparison cover names, values,
// count and order.
class Paths : public ::testing::Test {
  protected:
    void SetUp() override { ZKLUtil::setBroker(CmpiCpp::CmpiBroker(broker.cmpi())); }
    void TearDown() override { ZKLUtil::setBroker(CmpiCpp::CmpiBroker(nullptr)); }

    static std::vector<std::pair<std::string, std::string>> keys(const CmpiCpp::CmpiObjectPath &p) {
        std::vector<std::pair<std::string, std::string>> out;
        for (unsigned i = 0; i < p.getKeyCount(); ++i) {
            CmpiCpp::CmpiName name;
            // getKeyAt returns the value and fills in name through its second parameter.
            CmpiCpp::CmpiData v = p.getKeyAt(i, name);
            out.emplace_back(name.str(), v.str());
        }
        return out;
    }

    // Members are destroyed in reverse order, so scope ends while the broker still exists.
    simbroker::TestBroker broker;
    simbroker::CallScope scope;
    std::string host = ZKLUtil::getHostName();
};

TEST_F(Paths, BrokerIsTheLastOneSet) {
    EXPECT_EQ(ZKLUtil::getBroker(), broker.cmpi());
    simbroker::TestBroker other;
    // The second call replaces the first broker; nothing is stacked or restored.
    ZKLUtil::setBroker(CmpiCpp::CmpiBroker(other.cmpi()));
    EXPECT_EQ(ZKLUtil::getBroker(), other.cmpi());
}

TEST_F(Paths, StandardPaths) {
    CmpiCpp::CmpiObjectPath cs = ZKLUtil::getComputerSystemPath();
    EXPECT_EQ(cs.getNameSpace().str(), "root/vrn");
    EXPECT_EQ(cs.getClassName().str(), "ZKL_ComputerSystem");
    EXPECT_EQ(cs.getHost().str(), host);
    EXPECT_EQ(keys(cs), (std::vector<std::pair<std::string, std::string>>{
                            {"CreationClassName", "ZKL_ComputerSystem"}, {"Name", host}}));

    CmpiCpp::CmpiObjectPath chassis = ZKLUtil::getChassisPath();
    EXPECT_EQ(chassis.getClassName().str(), "ZKL_ComputerSystemChassis");
    EXPECT_EQ(chassis.getHost().str(), host);
    EXPECT_EQ(keys(chassis),
              (std::vector<std::pair<std::string, std::string>>{
                  {"CreationClassName", "ZKL_ComputerSystemChassis"}, {"Tag", "1"}}));

    // The second number is written in hexadecimal, 0x1a as 1a, but the third in decimal: 12 stays
    // 12, where hexadecimal would give 0c.
    CmpiCpp::CmpiObjectPath pci = ZKLUtil::getPCIDevicePath(0, 0x1a, 12, 3);
    EXPECT_EQ(pci.getClassName().str(), "ZKL_PCIDevice");
    EXPECT_EQ(keys(pci), (std::vector<std::pair<std::string, std::string>>{
                             {"CreationClassName", "ZKL_PCIDevice"},
                             {"SystemCreationClassName", "ZKL_ComputerSystem"},
                             {"SystemName", host},
                             {"DeviceID", "VRN:ZKL_PCIDevice:0000:1a:12.3"}}));
    EXPECT_EQ(ZKLUtil::getScopedConformingProfileName(), "Base Server");
}

TEST_F(Paths, MethodArguments) {
    CmpiCpp::CmpiBroker b(broker.cmpi());
    CmpiCpp::CmpiArgs args = CmpiCpp::makeCmpiArgs(b);
    args.addArg("Status", static_cast<unsigned short>(3));
    // The u suffix stores EventID as a 32-bit value. Asking for it as uint16 below must fail
    // although 101 would fit, because the type has to match exactly.
    args.addArg("EventID", 101u);

    EXPECT_EQ(static_cast<unsigned short>(ZKLUtil::getArg(args, "Status", CMPI_uint16)), 3);
    struct {
        const char *name;
        unsigned short type;
        std::string msg;
    } failures[] = {
        {"Missing", CMPI_uint16, "Argument 'Missing' not present"},
        {"EventID", CMPI_uint16,
         "Argument 'EventID' has bad type " + CmpiCpp::CmpiData::typeToString(CMPI_uint32) +
             ", expecting " + CmpiCpp::CmpiData::typeToString(CMPI_uint16)},
    };
    for (const auto &f : failures) {
        try {
            ZKLUtil::getArg(args, f.name, f.type);
            // Reached only when getArg does not throw. ADD_FAILURE records the miss without ending
            // the test, so the remaining rows still run.
            ADD_FAILURE() << f.name;
        } catch (const CmpiCpp::CmpiStatus &e) {
            EXPECT_EQ(e.getRC(), CMPI_RC_ERR_INVALID_PARAMETER);
            EXPECT_EQ(e.getMsg(), f.msg);
        }
    }
}

TEST_F(Paths, InstanceIds) {
    CmpiCpp::CmpiBroker b(broker.cmpi());
    // Makes a new path without keys on each call, so every case adds just the keys it needs.
    auto path = [&] { return CmpiCpp::makeCmpiObjectPath(b, "root/vrn", "ZKL_FanCollection"); };
    CmpiCpp::CmpiObjectPath good = path();
    good.addKey("InstanceID", "VRN:ZKL_FanCollection-1");
    // The later check on good relies on this copy having its own keys: adding Other here must
    // leave good with only InstanceID.
    CmpiCpp::CmpiObjectPath twoKeys = good;
    twoKeys.addKey("Other", "x");
    CmpiCpp::CmpiObjectPath otherKey = path();
    otherKey.addKey("Name", "x");
    CmpiCpp::CmpiObjectPath numeric = path();
    numeric.addKey("InstanceID", 5u);

    std::string id = "unchanged";
    EXPECT_TRUE(ZKLUtil::getInstanceID(good, id));
    EXPECT_EQ(id, "VRN:ZKL_FanCollection-1");
    CmpiCpp::CmpiObjectPath noKeys = path();
    // The four rejected shapes are an extra key, a wrong key name, a value that is not a string,
    // and no key. The marker is reset each time to show that a rejected path leaves the output
    // untouched.
    for (const CmpiCpp::CmpiObjectPath *p : {&twoKeys, &otherKey, &numeric, &noKeys}) {
        id = "unchanged";
        EXPECT_FALSE(ZKLUtil::getInstanceID(*p, id));
        EXPECT_EQ(id, "unchanged");
    }
}

TEST_F(Paths, TextAsUint8Array) {
    // The last byte lies above the ASCII range and must come back as 0xff, not altered by a signed
    // char.
    CmpiCpp::CmpiArray a = ZKLUtil::stringToUint8Array(std::string("AB\xff", 3));
    ASSERT_EQ(a.getSize(), 3u);
    EXPECT_EQ(a.getElementType(), CMPI_uint8);
    EXPECT_EQ(a.getElementAt(0).getUint8(), 'A');
    EXPECT_EQ(a.getElementAt(2).getUint8(), 0xff);
    // Empty text gives an array with no elements, not an error.
    EXPECT_EQ(ZKLUtil::stringToUint8Array("").getSize(), 0u);
}

} // namespace
