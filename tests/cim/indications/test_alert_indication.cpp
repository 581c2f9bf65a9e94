// The alert-indication builder: a built alert's every property, in order
// and with its CIM type, as the test broker's indication recorder receives
// it; defaults, optional properties, the data-source cases, the network
// address upcall and the process-wide sequence number.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdlib>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CmpiMBService.h"
#include "Logger.h"
#include "MRAControl.h"
#include "QZAlertIndication.h"
#include "TestBroker.h"
#include "ZKLUtil.h"

namespace {

using ZKL::CIMAlertIndication;
using ZKL::QZAlertIndication;
using ZKL::ZKLUtil;
using zkl_mra_control::MRAProfile;

// The two virtual texts are empty on purpose: an alert built from this data leaves both properties
// out. OSType 1 is sent as 39, and the BIOS release date is what arrives as SystemFirmwareVersion.
const char *kComputerSystem = "[system]\n"
                              "SystemUUID = 34313131-3131-4D32-3233-303531304B37\n"
                              "SystemSerialNumber = CZJ3051K07\n"
                              "SystemVirtualSerialNumber =\n"
                              "SystemVirtualUUID =\n"
                              "SystemProductID = 641016-B21\n"
                              "SystemProductName = QZ Server B460 G7\n"
                              "SolutionName = Enclosure QZ-ENC-07\n"
                              "HostOSVersion = 5.5.0 build-1331820\n"
                              "OSType = 1\n"
                              "BiosReleaseDate = 07/02/2013\n";
// With isBlade true the alert gains the enclosure, rack and blade properties and its
// ImpactedDomain is 3. With the rack server text below, these are absent and ImpactedDomain is 4.
const char *kBlade = "[blade]\n"
                     "isBlade = true\n"
                     "EnclosureName = QZ-ENC-07\n"
                     "RackName = Rack 12\n"
                     "RackUUID = 09A1C3E2-5F6B-4D7E-8A90-1B2C3D4E5F60\n"
                     "BladeName = esx-blade-04\n"
                     "BladeBay = 4\n";
const char *kRackServer = "[blade]\nisBlade = false\n";

// One property as the recorder holds it: name, type name, value text.
struct Prop {
    std::string name;
    std::string type;
    std::string value;
    // Compares the type name as well as the text, so a number sent as uint32 instead of uint16
    // fails even though both print alike.
    bool operator==(const Prop &o) const {
        return name == o.name && type == o.type && value == o.value;
    }
};
// Lets googletest print a readable property when two lists differ, instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Prop &p) {
    return os << p.name << " " << p.type << " " << p.value;
}

std::string hostName() {
    // The zeroed buffer and the length of one byte less keep the name terminated even when
    // gethostname fills the whole length it is given.
    char buf[256] = {0};
    gethostname(buf, sizeof buf - 1);
    return buf;
}

class AlertIndication : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal. The assertion is fatal: if no directory can be made, the
        // rest of the set-up and the test body are skipped.
        char tmpl[] = "/tmp/zkl-ind-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        profile.reset(new MRAProfile(dir));
        // The default machine is a rack server. Tests that need a blade or a failing source
        // rewrite these files before they build their alert.
        profile->write("computersystem.ini", kComputerSystem);
        profile->write("blade.ini", kRackServer);
        profile->activate();
        // The network address upcall takes no broker argument, so the builder has to find one
        // through ZKLUtil. This setting is process-wide, which is why TearDown replaces it.
        ZKLUtil::setBroker(CmpiCpp::CmpiBroker(broker.cmpi()));
    }
    void TearDown() override {
        // The fixture's broker is destroyed after TearDown, so ZKLUtil is given a null broker
        // first and does not keep a pointer to it into the next test.
        ZKLUtil::setBroker(CmpiCpp::CmpiBroker(nullptr));
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    void addEndpoint(const std::string &name, unsigned short type, const char *v4, const char *v6,
                     bool withType = true) {
        addEndpointTo(broker, name, type, v4, v6, withType);
    }

    static void addEndpointTo(simbroker::TestBroker &broker, const std::string &name,
                              unsigned short type, const char *v4, const char *v6,
                              bool withType = true) {
        // Static, with the broker passed in, so that the cases in NetworkAddressCases can fill a
        // broker other than the fixture's. A null address, or withType false, leaves the property
        // off the instance altogether rather than adding it with an empty value; several error
        // cases depend on that difference.
        CmpiCpp::CmpiBroker b(broker.cmpi());
        CmpiCpp::CmpiObjectPath p =
            CmpiCpp::makeCmpiObjectPath(b, "root/vrn", "QZ_IPProtocolEndpoint");
        p.addKey("Name", name);
        CmpiCpp::CmpiInstance i = CmpiCpp::makeCmpiInstance(b, p);
        i.addProperty("Name", name);
        if (withType)
            i.addProperty("ProtocolIFType", type);
        if (v4)
            i.addProperty("IPv4Address", v4);
        if (v6)
            i.addProperty("IPv6Address", v6);
        broker.addStandinInstance(i.toCMPI());
    }

    // Delivers the instance through the broker and reads it back from the
    // indication recorder.
    CmpiCpp::CmpiInstance deliver(const CmpiCpp::CmpiInstance &instance) {
        // The record count is taken before delivery because a test may deliver more than once on
        // one broker. Exactly one new record must appear, and the last one is then the instance
        // just sent. Tests that check the full property list go through here, so they see what a
        // receiver sees and not merely what the builder returned.
        CmpiCpp::CmpiMBService service(broker.cmpi(), log);
        size_t before = broker.indications().size();
        service.deliverIndication(CmpiCpp::CmpiContext(nullptr), "root/vrn", instance);
        std::vector<simbroker::IndicationRecord> recorded = broker.indications();
        EXPECT_EQ(recorded.size(), before + 1);
        EXPECT_EQ(recorded.back().nameSpace, "root/vrn");
        return CmpiCpp::CmpiInstance(recorded.back().instance.data().value.inst);
    }

    static std::vector<Prop> props(const CmpiCpp::CmpiInstance &instance) {
        std::vector<Prop> out;
        for (unsigned int i = 0; i < instance.getPropertyCount(); ++i) {
            CmpiCpp::CmpiName name;
            CmpiCpp::CmpiData d = instance.getPropertyAt(i, name);
            // Times differ from run to run, so a datetime is replaced by "*". Its name, type and
            // place in the list are still compared.
            std::string value = d.getType() == CMPI_dateTime ? "*" : d.str();
            out.push_back({name.str(), simbroker::typeName(d.getType()), value});
        }
        return out;
    }

    // For tests about which properties are present and in what order, where the values do not
    // matter.
    static std::vector<std::string> names(const CmpiCpp::CmpiInstance &instance) {
        std::vector<std::string> out;
        for (const Prop &p : props(instance))
            out.push_back(p.name);
        return out;
    }

    // An array reads as its elements in braces, so a one-element array holding VSN-77 gives
    // "{VSN-77}" and a plain string gives the bare text.
    static std::string value(const CmpiCpp::CmpiInstance &instance, const char *name) {
        return instance.getProperty(name).str();
    }

    // Members are destroyed in reverse order, so the broker outlives the call scope, the logger
    // and the profile declared after it. The logger's source text is compared in
    // DefaultsWithoutDataSources and has to match there.
    simbroker::TestBroker broker;
    simbroker::CallScope scope;
    Logger log{"ZKLFan:FanIndication"};
    std::string dir;
    std::unique_ptr<MRAProfile> profile;
};

// The thirteen properties of the indication and alert levels, for an
// object left at its defaults.
std::vector<Prop> defaultUpperLevels(const std::string &cls, unsigned int id, int severity) {
    // The order counts, since the lists are compared element by element. For class
    // ZKL_FanIndication and id 7 the identifier is "ZKL:ZKL_FanIndication:7". Not every default is
    // "unknown": SystemName is the host's name, RecommendedActions is an array holding "none", and
    // AlertingManagedElement is present with an empty text.
    return {
        {"IndicationIdentifier", "string", "ZKL:" + cls + ":" + std::to_string(id)},
        {"PerceivedSeverity", "uint16", std::to_string(severity)},
        {"IndicationTime", "datetime", "*"},
        {"Description", "string", "unknown"},
        {"EventID", "string", "0"},
        {"EventTime", "datetime", "*"},
        {"AlertType", "uint16", "1"},
        {"ProviderName", "string", "unknown"},
        {"RecommendedActions", "string[]", "{none}"},
        {"SystemName", "string", hostName()},
        {"SystemCreationClassName", "string", "unknown"},
        {"AlertingManagedElement", "string", ""},
        {"AlertingElementFormat", "uint16", "0"},
    };
}

TEST_F(AlertIndication, EveryPropertyOfAFullAlertOnABlade) {
    // Replaces the rack server data from SetUp before the alert is built, so that the enclosure,
    // rack and blade properties appear.
    profile->write("blade.ini", kBlade);
    // The protocol type decides which address is taken: 4096 gives the IPv4 address and 4097 the
    // IPv6 one. The loop endpoint has type 1 and is skipped although it carries both. The
    // remaining three arrive in the order they were added here, with the IPv6 address in the
    // middle.
    addEndpoint("vmk0", 4096, "192.168.10.21", nullptr);
    addEndpoint("vmk0-v6", 4097, nullptr, "fe80::21b:78ff:fe70:4408");
    addEndpoint("loop", 1, "127.0.0.1", "::1");
    addEndpoint("vmk1", 4096, "10.0.0.5", nullptr);

    QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", 5);
    ind.setAlertingManagedElement("//esx/root/vrn:ZKL_Fan.DeviceID=\"1\"");
    ind.setAlertingElementFormat(2);
    ind.setDescription("A fan has failed. Fan 1");
    ind.setEventID("3");
    ind.setAlertType(5);
    ind.setProviderName("QZ Cooling");
    ind.setRecommendedActions("Please check the failed fan and replace if necessary.");
    ind.setSystemCreationClassName("ZKL_ComputerSystem");
    ind.setSummary("Fan failed");
    ind.setEventCategory(23);
    ind.setEventSubCategory(7);
    ind.setProbableCause(94);
    ind.setProbableCauseDescription("Fan Failed");
    // This value does not reach the instance: the expected ProviderVersion below stays "03.00.00".
    // The other event category set on the next line has no property in the expected list either.
    ind.setProviderVersion("9.9.9");
    ind.setOtherEventCategory("other");
    // One call yields three parallel arrays: the threshold names, their types and their values as
    // text. Here 95 and 37.5 become "{95,37.5}", the critical threshold first.
    ind.setTemperatureVariables(95, 37.5f);
    ind.setHWLogicalLocation("Fan 1");
    ind.setHWFirmwareVersion("1.02");
    ind.setHWManufacturer("QZ");
    ind.setHWSerialNumber("SN123");
    ind.setDeviceModel("Fan model 3");
    ind.setHWPhysicalLocation("System board, bay 1");
    ind.setDeviceControllerLogicalLocation("Controller 0");
    // Has to come before getInstance(), because the addresses are gathered by this call and the
    // instance is built from what it stored.
    ind.setNetworkIPAddress(CmpiCpp::CmpiContext(nullptr));

    CmpiCpp::CmpiInstance got = deliver(ind.getInstance());
    CmpiCpp::CmpiObjectPath path = got.getPath();
    // The path names host, namespace and class but has no keys, so the alert is told apart by its
    // IndicationIdentifier property and not by its path.
    EXPECT_EQ(path.str(), "//" + hostName() + "/root/vrn:ZKL_FanIndication");
    EXPECT_EQ(path.getKeyCount(), 0u);

    // The first thirteen entries are the indication and alert levels, the rest the QZ level.
    // HWFirmwareVersion and HWSerialNumber are arrays of two whose second element is empty, hence
    // the trailing comma. The virtual serial number and UUID are missing because their source
    // texts are empty. BladeBay is sent as a string although it holds a number.
    std::vector<Prop> expected = {
        {"IndicationIdentifier", "string", "ZKL:ZKL_FanIndication:" + std::to_string(ind.getId())},
        {"PerceivedSeverity", "uint16", "5"},
        {"IndicationTime", "datetime", "*"},
        {"Description", "string", "A fan has failed. Fan 1"},
        {"EventID", "string", "3"},
        {"EventTime", "datetime", "*"},
        {"AlertType", "uint16", "5"},
        {"ProviderName", "string", "QZ Cooling"},
        {"RecommendedActions", "string[]",
         "{Please check the failed fan and replace if necessary.}"},
        {"SystemName", "string", hostName()},
        {"SystemCreationClassName", "string", "ZKL_ComputerSystem"},
        {"AlertingManagedElement", "string", "//esx/root/vrn:ZKL_Fan.DeviceID=\"1\""},
        {"AlertingElementFormat", "uint16", "2"},
        {"Summary", "string", "Fan failed"},
        {"EventCategory", "uint32", "23"},
        {"ProbableCause", "uint16", "94"},
        {"ProbableCauseDescription", "string", "Fan Failed"},
        {"ProviderVersion", "string", "03.00.00"},
        {"EventSubCategory", "uint32", "7"},
        {"NetworkAddresses", "string[]", "{192.168.10.21,fe80::21b:78ff:fe70:4408,10.0.0.5}"},
        {"VariableNames", "string[]", "{UpperThresholdCritical,UpperThresholdFatal}"},
        {"VariableTypes", "uint16[]", "{9,9}"},
        {"VariableValues", "string[]", "{95,37.5}"},
        {"HWLogicalLocation", "string[]", "{Fan 1}"},
        {"HWPhysicalLocation", "string", "System board, bay 1"},
        {"HWFirmwareVersion", "string[]", "{1.02,}"},
        {"HWManufacturer", "string", "QZ"},
        {"HWSerialNumber", "string[]", "{SN123,}"},
        {"DeviceModel", "string", "Fan model 3"},
        {"DeviceControllerLogicalLocation", "string[]", "{Controller 0}"},
        {"OSType", "uint16", "39"},
        {"OSVersion", "string", "5.5.0 build-1331820"},
        {"SystemFirmwareVersion", "string[]", "{07/02/2013}"},
        {"SystemSerialNumber", "string", "CZJ3051K07"},
        {"SystemProductID", "string", "641016-B21"},
        {"SystemModel", "string", "QZ Server B460 G7"},
        {"SystemGUID", "string", "34313131-3131-4D32-3233-303531304B37"},
        {"SolutionProductModel", "string", "Enclosure QZ-ENC-07"},
        {"EnclosureName", "string", "QZ-ENC-07"},
        {"RackName", "string", "Rack 12"},
        {"RackUUID", "string", "09A1C3E2-5F6B-4D7E-8A90-1B2C3D4E5F60"},
        {"BladeName", "string", "esx-blade-04"},
        {"BladeBay", "string", "4"},
        {"ImpactedDomain", "uint16", "3"},
    };
    EXPECT_EQ(props(got), expected);
}

TEST_F(AlertIndication, DefaultsWithoutDataSources) {
    // Both factories fail, so neither system nor blade data can be had. The alert must still be
    // built and delivered, with nineteen properties: the thirteen upper ones and the six below.
    // Properties whose setters were not called, such as EventSubCategory or VariableNames, are
    // left out rather than sent with a default.
    profile->fail("computersystem.ini", "source", "computerSystemMRAFactory");
    profile->fail("blade.ini", "source", "BladeMRAFactory");
    LogCapture capture;
    QZAlertIndication ind(log, "ZKL_BaseServerIndication", "root/vrn", 2);
    CmpiCpp::CmpiInstance got = deliver(ind.getInstance());

    std::vector<Prop> expected = defaultUpperLevels("ZKL_BaseServerIndication", ind.getId(), 2);
    std::vector<Prop> own = {
        {"Summary", "string", "unknown"},
        {"EventCategory", "uint32", "0"},
        {"ProbableCause", "uint16", "0"},
        {"ProbableCauseDescription", "string", "unknown"},
        {"ProviderVersion", "string", "03.00.00"},
        {"ImpactedDomain", "uint16", "4"},
    };
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(props(got), expected);

    // One error line for each failed source, the computer system before the blade. Comparing the
    // whole list also shows that nothing else was logged as an error.
    EXPECT_EQ(capture.texts(Logger::LEVEL_ERROR),
              (std::vector<std::string>{"failed to _computerSystemMRA::getFirstData()",
                                        "failed to _BladeMRA::getFirstData()"}));
    // Base constructors run before derived ones, so the three constructor lines come from the most
    // general level to the most specific. Later info lines are not compared here, only counted by
    // text below.
    std::vector<std::string> info = capture.texts(Logger::LEVEL_INFO);
    std::vector<std::string> head(info.begin(), info.begin() + 3);
    EXPECT_EQ(head, (std::vector<std::string>{"CIMIndication cxtor()", "CIMAlertIndication cxtor()",
                                              "QZAlertIndication cxtor()"}));
    // One getInstance() call passes through each of the three levels once; a count of 2 would mean
    // a level added its properties twice.
    for (const char *line : {"CIMIndication.addProperties()", "CIMAlertIndication.addProperties()",
                             "QZAlertIndication.addProperties()"})
        EXPECT_EQ(capture.count(line), 1u) << line;
    for (const LogRecord &r : capture.records())
        EXPECT_EQ(r.source, "ZKLFan:FanIndication") << "the builder keeps the caller's source";
}

TEST_F(AlertIndication, UnfilledRecordsLeaveTheirPropertiesOutSilently) {
    // The sources exist here but getFirstData is made to give 5, so their records count as
    // unfilled. Full system and blade data follow in the files, so a builder that used an unfilled
    // record would show extra properties.
    profile->write("computersystem.ini",
                   std::string("[source]\ngetFirstData = 5\n") + kComputerSystem);
    profile->write("blade.ini", std::string("[source]\ngetFirstData = 5\n") + kBlade);
    LogCapture capture;
    QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", 2);
    std::vector<std::string> got = names(deliver(ind.getInstance()));
    // Thirteen upper properties and six of the QZ level make nineteen. ProviderVersion at index 17
    // is followed directly by ImpactedDomain at 18, which shows that no system or blade property
    // came between them. Unlike a failed factory, this case logs no error.
    ASSERT_EQ(got.size(), 19u);
    EXPECT_EQ(got[17], "ProviderVersion");
    EXPECT_EQ(got[18], "ImpactedDomain");
    EXPECT_TRUE(capture.texts(Logger::LEVEL_ERROR).empty());
}

TEST_F(AlertIndication, OperatingSystemTypeAndOptionalSystemTexts) {
    // Source values 1 and 2 map to 39 and 36; other values, and a failing getter, give 0. OSType
    // is therefore still sent when its getter fails, while the product ID further down is dropped
    // in that case.
    struct {
        const char *osType; // nullptr: the getter fails
        const char *expected;
    } cases[] = {{"1", "39"}, {"2", "36"}, {"3", "0"}, {"0", "0"}, {nullptr, "0"}};
    for (const auto &c : cases) {
        // Starts each round from the full text, so the OSType of one case does not carry over into
        // the next.
        profile->write("computersystem.ini", kComputerSystem);
        if (c.osType)
            profile->set("computersystem.ini", "system", "OSType", c.osType);
        else
            profile->fail("computersystem.ini", "system", "getOSType");
        QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", 2);
        CmpiCpp::CmpiInstance got = ind.getInstance();
        EXPECT_EQ(value(got, "OSType"), c.expected) << (c.osType ? c.osType : "failing");
        EXPECT_EQ(got.getProperty("OSType").getType(), CMPI_uint16);
    }

    // Virtual texts appear only when not empty; a failing getter leaves its
    // property out while the others stay.
    profile->write("computersystem.ini", kComputerSystem);
    profile->set("computersystem.ini", "system", "SystemVirtualSerialNumber", "VSN-77");
    profile->set("computersystem.ini", "system", "SystemVirtualUUID", "VUUID-88");
    // An empty SolutionName removes SolutionProductModel, and the failing getter on the next line
    // removes SystemProductID. Both are missing from the expected tail, while their neighbours
    // keep their order.
    profile->set("computersystem.ini", "system", "SolutionName", "");
    profile->fail("computersystem.ini", "system", "getSystemProductID");
    QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", 2);
    CmpiCpp::CmpiInstance got = ind.getInstance();
    std::vector<std::string> n = names(got);
    // Skips the thirteen upper properties and the five from Summary to ProviderVersion, 18 in
    // total, so the tail starts at the first property taken from the system data.
    std::vector<std::string> tail(n.begin() + 18, n.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"OSType", "OSVersion", "SystemFirmwareVersion",
                                              "SystemSerialNumber", "SystemVirtualSerialNumber",
                                              "SystemModel", "SystemGUID", "SystemVirtualUUID",
                                              "ImpactedDomain"}));
    EXPECT_EQ(value(got, "SystemVirtualSerialNumber"), "{VSN-77}");
    EXPECT_EQ(value(got, "SystemVirtualUUID"), "{VUUID-88}");
    EXPECT_EQ(value(got, "ImpactedDomain"), "4");
}

TEST_F(AlertIndication, NumbersAreSentAsTheirLow16Or32Bits) {
    // The setters take wider or negative numbers and the instance keeps the low bits. For 16 bits,
    // -1 becomes 65535, 65536 + 5 becomes 5, and 70000 becomes 70000 - 65536 = 4464. For 32 bits,
    // -1 becomes 4294967295 and -2 becomes 4294967294.
    QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", -1);
    ind.setAlertType(65536 + 5);
    ind.setAlertingElementFormat(-1);
    ind.setProbableCause(70000);
    ind.setEventCategory(-1);
    ind.setEventSubCategory(-2);
    CmpiCpp::CmpiInstance got = ind.getInstance();
    EXPECT_EQ(value(got, "PerceivedSeverity"), "65535");
    EXPECT_EQ(value(got, "AlertType"), "5");
    EXPECT_EQ(value(got, "AlertingElementFormat"), "65535");
    EXPECT_EQ(value(got, "ProbableCause"), "4464");
    EXPECT_EQ(value(got, "EventCategory"), "4294967295");
    EXPECT_EQ(value(got, "EventSubCategory"), "4294967294");
    EXPECT_EQ(got.getProperty("EventSubCategory").getType(), CMPI_uint32);
}

TEST_F(AlertIndication, TemperatureValuesWithSixSignificantDigits) {
    // Six significant digits, without trailing zeros: 0.1234567 rounds to 0.123457 and 123456.7 to
    // 123457, losing its fraction. 1500000 needs seven digits before the point, so it switches to
    // the exponent form 1.5e+06.
    struct {
        float critical, fatal;
        const char *text;
    } cases[] = {
        {95, 100, "{95,100}"},
        {37.5f, 0.1234567f, "{37.5,0.123457}"},
        {1500000.0f, 0, "{1.5e+06,0}"},
        {-12.25f, 123456.7f, "{-12.25,123457}"},
    };
    for (const auto &c : cases) {
        QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", 2);
        ind.setTemperatureVariables(c.critical, c.fatal);
        CmpiCpp::CmpiInstance got = ind.getInstance();
        EXPECT_EQ(value(got, "VariableValues"), c.text);
        EXPECT_EQ(value(got, "VariableTypes"), "{9,9}");
    }
}

TEST_F(AlertIndication, NetworkAddressCases) {
    struct Case {
        // Printed with each failed check, since the cases share one loop and a line number alone
        // would not tell which one failed.
        const char *what;
        std::function<void(simbroker::TestBroker &)> setUp;
        const char *addresses; // nullptr: property absent
        const char *errorLine;
    };
    // When addresses is null the property must be absent, and errorLine then tells a quiet absence
    // from a logged one. Having no usable endpoint is quiet; an exception during the read is
    // logged once. The IPv4 endpoint without an IPv4 address counts as an error, and its IPv6
    // address is not used instead.
    Case cases[] = {
        {"no endpoint class instance",
         [](simbroker::TestBroker &b) {
             // Makes the class known to the broker without adding an instance, so the enumeration
             // has nothing to return and no error is logged.
             b.setSuperclass("QZ_IPProtocolEndpoint", "CIM_IPProtocolEndpoint");
         },
         nullptr, nullptr},
        {"only other protocol types",
         [](simbroker::TestBroker &b) {
             // Both endpoints carry addresses, but types 1 and 4098 are neither of the two
             // accepted types, so they are passed over without an error.
             addEndpointTo(b, "a", 1, "127.0.0.1", nullptr);
             addEndpointTo(b, "b", 4098, "10.1.1.1", "::2");
         },
         nullptr, nullptr},
        {"an endpoint without a type fails the whole enumeration",
         [](simbroker::TestBroker &b) {
             addEndpointTo(b, "a", 4096, "10.0.0.1", nullptr);
             addEndpointTo(b, "b", 0, "10.0.0.2", nullptr, false);
         },
         nullptr, "setNetworkIPAddress: caught CmpiStatus exception: "},
        {"an IPv4 endpoint without an address",
         [](simbroker::TestBroker &b) { addEndpointTo(b, "a", 4096, nullptr, "::5"); }, nullptr,
         "setNetworkIPAddress: caught CmpiStatus exception: "},
        {"a failing upcall",
         [](simbroker::TestBroker &b) {
             // A usable endpoint is present, so the missing property can only come from the
             // refused enumeration.
             addEndpointTo(b, "a", 4096, "10.0.0.1", nullptr);
             b.addFailure("root/vrn", "QZ_IPProtocolEndpoint", "enumInstances", CMPI_RC_ERR_FAILED,
                          "refused");
         },
         nullptr, "setNetworkIPAddress: caught CmpiStatus exception: "},
        {"IPv6 then IPv4, in enumeration order",
         [](simbroker::TestBroker &b) {
             addEndpointTo(b, "a", 4097, "10.9.9.9", "fe80::1");
             addEndpointTo(b, "b", 4096, "10.0.0.1", "fe80::2");
         },
         "{fe80::1,10.0.0.1}", nullptr},
    };
    for (Case &c : cases) {
        // A new broker for each case keeps endpoints and planned failures from leaking into the
        // next one. ZKLUtil must be pointed at it before the upcall, or the alert would read the
        // fixture's broker or that of the previous round.
        simbroker::TestBroker fresh;
        ZKLUtil::setBroker(CmpiCpp::CmpiBroker(fresh.cmpi()));
        c.setUp(fresh);
        LogCapture capture;
        QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", 2);
        ind.setNetworkIPAddress(CmpiCpp::CmpiContext(nullptr));
        CmpiCpp::CmpiInstance got = ind.getInstance();
        std::vector<std::string> errors = capture.texts(Logger::LEVEL_ERROR);
        if (c.addresses) {
            EXPECT_EQ(value(got, "NetworkAddresses"), c.addresses) << c.what;
            EXPECT_TRUE(errors.empty()) << c.what;
        } else {
            std::vector<std::string> n = names(got);
            EXPECT_EQ(std::count(n.begin(), n.end(), "NetworkAddresses"), 0) << c.what;
            if (c.errorLine) {
                ASSERT_EQ(errors.size(), 1u) << c.what;
                // rfind from position 0 tests whether the line starts with the expected text; what
                // follows comes from the caught status and is left open. The size check above is
                // fatal because errors[0] needs at least one entry.
                EXPECT_EQ(errors[0].rfind(c.errorLine, 0), 0u) << errors[0];
            } else {
                EXPECT_TRUE(errors.empty()) << c.what;
            }
        }
    }
}

TEST_F(AlertIndication, ASecondAddressReadReplacesTheFirst) {
    addEndpoint("a", 4096, "10.0.0.1", nullptr);
    QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", 2);
    ind.setNetworkIPAddress(CmpiCpp::CmpiContext(nullptr));
    ind.setNetworkIPAddress(CmpiCpp::CmpiContext(nullptr));
    EXPECT_EQ(value(ind.getInstance(), "NetworkAddresses"), "{10.0.0.1}");

    // A failing read drops what an earlier one gathered.
    broker.addFailure("root/vrn", "QZ_IPProtocolEndpoint", "enumInstances", CMPI_RC_ERR_FAILED,
                      "refused");
    ind.setNetworkIPAddress(CmpiCpp::CmpiContext(nullptr));
    // The endpoint is still in the broker and was read twice before, so a stale list would show up
    // here as 10.0.0.1.
    std::vector<std::string> n = names(ind.getInstance());
    EXPECT_EQ(std::count(n.begin(), n.end(), "NetworkAddresses"), 0);
}

TEST_F(AlertIndication, SequenceNumbersArePerProcessAndOnePerObject) {
    unsigned int first;
    {
        // This object is gone before the next is built, which shows that its number is not handed
        // out again. Later numbers are compared relative to it, because other tests in the same
        // process may have used some already.
        QZAlertIndication a(log, "ZKL_FanIndication", "root/vrn", 2);
        first = a.getId();
    }
    CIMAlertIndication b(log, "ZKL_BaseServerIndication", "root/vrn", 2);
    QZAlertIndication c(log, "ZKL_FanIndication", "root/vrn", 2);
    // Both classes draw from one counter, and a QZAlertIndication takes one number although its
    // base constructors run too. If the first object got 41, these get 42 and 43.
    EXPECT_EQ(b.getId(), first + 1);
    EXPECT_EQ(c.getId(), first + 2);

    // The number belongs to the object and not to the instance, so building two instances gives
    // the same identifier and uses up no further number.
    CmpiCpp::CmpiInstance one = c.getInstance();
    CmpiCpp::CmpiInstance two = c.getInstance();
    EXPECT_EQ(value(one, "IndicationIdentifier"),
              "ZKL:ZKL_FanIndication:" + std::to_string(first + 2));
    EXPECT_EQ(value(one, "IndicationIdentifier"), value(two, "IndicationIdentifier"));
    EXPECT_EQ(one.getPath(), two.getPath());
    EXPECT_EQ(value(b.getInstance(), "IndicationIdentifier"),
              "ZKL:ZKL_BaseServerIndication:" + std::to_string(first + 1));
}

TEST_F(AlertIndication, ConcurrentConstructionNeverSharesANumber) {
    const int threads = 8, perThread = 500;
    // Sized for all threads before any starts, so the outer vector does not move while they run.
    // Each thread appends to its own inner vector, which is why no lock is needed here.
    std::vector<std::vector<unsigned int>> ids(threads);
    std::vector<std::thread> workers;
    Logger quiet("quiet");
    LogCapture capture; // keeps the many constructor lines off the output
    // The thread number is captured by value because t changes as the loop goes on; a reference
    // could make two threads write to the same vector.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                CIMAlertIndication ind(quiet, "ZKL_FanIndication", "root/vrn", 2);
                ids[t].push_back(ind.getId());
            }
        });
    for (std::thread &w : workers)
        w.join();
    // A set drops duplicates, so a size of 8 * 500 = 4000 proves that the numbers are distinct.
    // With that known, a distance of 3999 between the largest and the smallest proves that none
    // was skipped either.
    std::set<unsigned int> all;
    for (const auto &v : ids)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(threads * perThread));
    EXPECT_EQ(*all.rbegin() - *all.begin(), static_cast<unsigned int>(threads * perThread - 1));
}

TEST_F(AlertIndication, TheAlertLevelInstanceHoldsOnlyTheUpperLevels) {
    QZAlertIndication ind(log, "ZKL_FanIndication", "root/vrn", 3);
    ind.setSummary("not sent by this level");
    // The qualified name bypasses virtual dispatch and runs the alert level's own version on a QZ
    // object. The summary set above belongs to the QZ level, so the result is just the thirteen
    // upper properties, still with this object's number and severity.
    CmpiCpp::CmpiInstance got = ind.CIMAlertIndication::getInstance();
    EXPECT_EQ(props(got), defaultUpperLevels("ZKL_FanIndication", ind.getId(), 3));
}

} // namespace
