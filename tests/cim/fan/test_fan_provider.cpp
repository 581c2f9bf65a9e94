// The fan plug-in through the test broker: the model built from the host
// profiles, the instances' properties, associations, and worker passes that
// follow changes of the records made while the provider runs.
#include "FanTestSupport.h"

#include <ZKLUtil.h>

#include <algorithm>
#include <set>

using namespace fantest;

namespace {

// Compared with SystemName, the autostart record's ProviderStartedHostname and the Name key of the
// computer system, so those expectations hold on whatever machine the tests run.
const std::string HOST = ZKL::ZKLUtil::getHostName();

// The profile name goes to start() and also becomes the suffix of the test's name, so it has to be
// unique among the cases and made of letters, digits and underscores. A class left out of counts
// is not checked: the blade case names just four.
struct ModelCase {
    const char *profile;
    std::map<std::string, size_t> counts;
};

class FanModel : public FanTest, public ::testing::WithParamInterface<ModelCase> {};

// Uses EXPECT so that one wrong class does not hide the others; the class name is printed with
// each mismatch.
TEST_P(FanModel, EveryClassHasItsInstances) {
    start(GetParam().profile);
    load();
    for (const auto &c : GetParam().counts)
        EXPECT_EQ(count(c.first), c.second) << c.first;
}

// The per-fan classes follow the six fan records and the per-group classes the two groups, so
// ZKL_MemberOfFanRedundancy comes to 2 x 3 = 6. The collection and its hosting association exist
// once for all fans together. The autostart record does not depend on the fans and is there on the
// blade too.
INSTANTIATE_TEST_SUITE_P(Profiles, FanModel,
                         ::testing::Values(
                             // Six fans in two redundant groups of three.
                             ModelCase{"default",
                                       {{"ZKL_Fan", 6},
                                        {"ZKL_FanModule", 6},
                                        {"ZKL_FanSpeedSensor", 6},
                                        {"ZKL_FanLocation", 6},
                                        {"ZKL_FanSlot", 6},
                                        {"ZKL_FanRedundancySet", 2},
                                        {"ZKL_FanCollection", 1},
                                        {"ZKL_RealizesFan", 6},
                                        {"ZKL_SystemPhysicalFan", 6},
                                        {"ZKL_SystemFan", 6},
                                        {"ZKL_HostedFanRedundancySet", 2},
                                        {"ZKL_MemberOfFanRedundancy", 6},
                                        {"ZKL_HostedFanCollection", 1},
                                        {"ZKL_MemberOfFanCollection", 6},
                                        {"ZKL_FanElementLocation", 6},
                                        {"ZKL_FanInSlot", 6},
                                        {"ZKL_SystemFanSlot", 6},
                                        {"ZKL_AssociatedFanSensor", 6},
                                        {"ZKL_SystemFanSensor", 6},
                                        {"ZKL_AutoStartFan", 1}}},
                             // A blade has no fans of its own: nothing at all.
                             ModelCase{"blade",
                                       {{"ZKL_Fan", 0},
                                        {"ZKL_FanCollection", 0},
                                        {"ZKL_HostedFanCollection", 0},
                                        {"ZKL_AutoStartFan", 1}}}),
                         [](const ::testing::TestParamInfo<ModelCase> &info) {
                             return std::string(info.param.profile);
                         });

// Status 4 marks a fan as absent. Fan 2 has it from the start, so this covers visibility as
// decided while the model is built; the worker tests cover a fan that goes away later.
TEST_F(FanTest, AnAbsentFanIsHiddenWithItsAssociationsButKeepsItsSlot) {
    start();
    // Replaces the profile's records after start() and before load(), so the model is built from
    // these two fans and one group and never sees the six default fans.
    profile->write("fan.ini", "[fan 1]\nFanName = Fan 1\nFanStatus = 1\nFanType = 2\n"
                              "PhysLoc = 2:1:1:0:0\nFanSpeed = 5000\nFanRedundancyGroupId = 1\n"
                              "[fan 2]\nFanName = Fan 2\nFanStatus = 4\nFanType = 2\n"
                              "PhysLoc = 2:1:2:0:0\nFanSpeed = 5000\nFanRedundancyGroupId = 1\n"
                              "[group 1]\nFanRedundancyGroupId = 1\nFanRedundancyState = 1\n");
    load();
    // Whatever has fan 2 or its module, sensor or location at one end drops to 1. The slot and its
    // link to the system stay at 2, because an empty slot is still there. The redundancy set, the
    // collection and their hosting associations are 1 because they do not belong to a single fan.
    const std::map<std::string, size_t> expected = {{"ZKL_Fan", 1},
                                                    {"ZKL_FanModule", 1},
                                                    {"ZKL_FanSpeedSensor", 1},
                                                    {"ZKL_FanLocation", 1},
                                                    {"ZKL_FanSlot", 2},
                                                    {"ZKL_SystemFanSlot", 2},
                                                    {"ZKL_RealizesFan", 1},
                                                    {"ZKL_SystemPhysicalFan", 1},
                                                    {"ZKL_SystemFan", 1},
                                                    {"ZKL_FanInSlot", 1},
                                                    {"ZKL_FanElementLocation", 1},
                                                    {"ZKL_AssociatedFanSensor", 1},
                                                    {"ZKL_SystemFanSensor", 1},
                                                    {"ZKL_MemberOfFanRedundancy", 1},
                                                    {"ZKL_MemberOfFanCollection", 1},
                                                    {"ZKL_FanRedundancySet", 1},
                                                    {"ZKL_HostedFanRedundancySet", 1},
                                                    {"ZKL_FanCollection", 1},
                                                    {"ZKL_HostedFanCollection", 1}};
    for (const auto &c : expected)
        EXPECT_EQ(count(c.first), c.second) << c.first;
}

// The fan itself stays visible without a reading; just its sensor and the two associations that
// end at the sensor go from 6 to 5.
TEST_F(FanTest, SensorWithoutAnyReadingIsHiddenForGood) {
    start();
    // Both fields have to go: the sensor falls back to FanPercentSpeed when FanSpeed is missing,
    // so removing one of them would leave it with a reading.
    profile->remove("fan.ini", "fan 1", "FanSpeed");
    profile->remove("fan.ini", "fan 1", "FanPercentSpeed");
    load();
    EXPECT_EQ(count("ZKL_Fan"), 6u);
    EXPECT_EQ(count("ZKL_FanSpeedSensor"), 5u);
    EXPECT_EQ(count("ZKL_AssociatedFanSensor"), 5u);
    EXPECT_EQ(count("ZKL_SystemFanSensor"), 5u);
    // Readable again: the sensor stays hidden, it is never refreshed.
    setFan(1, "FanSpeed", "4000");
    // The pass is run before counting again because passes are what carry changed records over to
    // visibility. Without it an unchanged count would prove nothing.
    ASSERT_TRUE(work().ok());
    EXPECT_EQ(count("ZKL_FanSpeedSensor"), 5u);
    EXPECT_EQ(count("ZKL_SystemFanSensor"), 5u);
}

TEST_F(FanTest, FanModuleAndSensorProperties) {
    start();
    // The fraction is dropped, not rounded: 45.9 has to come out as 45 in CurrentSpeed below.
    setFan(1, "FanPercentSpeed", "45.9");
    // Type 1 is shown in two ways: as 22 in the FanType property and as the word Processor in the
    // description.
    setFan(1, "FanType", "1");
    load();
    // Instances come in the order of the fan records, so index 0 is fan 1. Reading a missing
    // property with [] yields an empty string, which then fails the comparison instead of stopping
    // the test.
    Props fan = instances("ZKL_Fan")[0];
    // The two speeds have different sources: DesiredSpeed is the record's FanSpeed, while
    // CurrentSpeed is taken from FanPercentSpeed when that is present, with 1 as its units.
    EXPECT_EQ(fan["DesiredSpeed"], "5400");
    EXPECT_EQ(fan["CurrentSpeed"], "45");
    EXPECT_EQ(fan["CurrentSpeedUnits"], "1");
    EXPECT_EQ(fan["FanType"], "22");
    EXPECT_EQ(fan["HealthState"], "5");
    EXPECT_EQ(fan["OperationalStatus"], "{2}");
    EXPECT_EQ(fan["SystemCreationClassName"], "ZKL_ComputerSystem");
    EXPECT_EQ(fan["SystemName"], HOST);
    EXPECT_EQ(fan["VariableSpeed"], "true");
    // The text in front of " provides" is the fan's name and location, which is left to the Name
    // check below. If the word were missing, substr would throw and the test would fail.
    EXPECT_EQ(fan["Description"].substr(fan["Description"].find(" provides")),
              " provides cooling for Processor. Fan is operating properly");
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(fan["Name"].rfind("Fan 1 at ", 0), 0u) << fan["Name"];

    Props module = instances("ZKL_FanModule")[0];
    EXPECT_EQ(module["RemovalConditions"], "4");
    EXPECT_EQ(module["PackageType"], "7");
    EXPECT_EQ(module["Status"], "OK");
    // Module and sensor build their names from the fan's name, so they are compared with what the
    // fan reported and not with a literal.
    EXPECT_EQ(module["Name"], fan["Name"]);

    Props sensor = instances("ZKL_FanSpeedSensor")[0];
    // The same record gives 5400 here and 45 on the fan, since the sensor prefers FanSpeed where
    // the fan prefers the percentage.
    EXPECT_EQ(sensor["CurrentReading"], "5400");
    EXPECT_EQ(sensor["BaseUnits"], "19");
    EXPECT_EQ(sensor["Name"], "Fan speed sensor for " + fan["Name"]);
    EXPECT_EQ(sensor["PossibleStates"], "{Normal}");

    Props slot = instances("ZKL_FanSlot")[0];
    // The slot number comes from the third part of the location, 1 in 2:1:1:0:0.
    EXPECT_EQ(slot["Number"], "1");
    EXPECT_EQ(slot["ConnectorLayout"], "6");
    Props location = instances("ZKL_FanLocation")[0];
    EXPECT_EQ(location["PhysicalPosition"], "2:1:1:0:0");
}

// The first two fields are written to the record and the others are what the fan and its sensor
// then show. Use empty strings and not null pointers, because the test reads the first character
// to choose between setting and removing a field.
struct ReadingCase {
    const char *speed;                              // "" removes the field
    const char *percent;                            // "" removes the field
    const char *fanCurrent, *fanUnits, *fanDesired; // "" means absent
    const char *sensorReading, *sensorUnits;
};

class FanReadings : public FanTest, public ::testing::WithParamInterface<ReadingCase> {};

// Works on fan 2, the second instance in each list. The record is changed before load(), so the
// readings already have their final form when the model is built.
TEST_P(FanReadings, FanPrefersPercentSensorPrefersSpeed) {
    const ReadingCase &c = GetParam();
    start();
    for (auto kv :
         {std::make_pair("FanSpeed", c.speed), std::make_pair("FanPercentSpeed", c.percent)}) {
        if (*kv.second)
            setFan(2, kv.first, kv.second);
        else
            profile->remove("fan.ini", "fan 2", kv.first);
    }
    load();
    Props fan = instances("ZKL_Fan")[1];
    // Asks count() first because [] would add the missing property to the map. A property that is
    // left out compares as an empty string, which is how the table writes it.
    auto value = [](Props &p, const char *name) {
        return p.count(name) ? p[name] : std::string("");
    };
    EXPECT_EQ(value(fan, "CurrentSpeed"), c.fanCurrent);
    EXPECT_EQ(value(fan, "CurrentSpeedUnits"), c.fanUnits);
    EXPECT_EQ(value(fan, "DesiredSpeed"), c.fanDesired);
    std::vector<Props> sensors = instances("ZKL_FanSpeedSensor");
    // Must come before the lookup by index: with fan 2's sensor hidden the list holds five
    // entries, and sensors[1] would be the sensor of fan 3.
    if (*c.sensorReading == '\0') {
        EXPECT_EQ(sensors.size(), 5u); // created hidden
        return;
    }
    Props sensor = sensors[1];
    EXPECT_EQ(value(sensor, "CurrentReading"), c.sensorReading);
    EXPECT_EQ(value(sensor, "BaseUnits"), c.sensorUnits);
}

// Row one has both readings: the fan shows 45 with units 1, the sensor 5400 with units 19. Row two
// has just 62.7: both show 62, the sensor with units 65, and DesiredSpeed is absent because it
// comes from FanSpeed alone. Row three has just 4800, which both show, the fan now with units 0.
// Row four has nothing: the fan's speed properties are left out and its sensor is hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, FanReadings,
    ::testing::Values(ReadingCase{"5400", "45.9", "45", "1", "5400", "5400", "19"},
                      ReadingCase{"", "62.7", "62", "1", "", "62", "65"},
                      ReadingCase{"4800", "", "4800", "0", "4800", "4800", "19"},
                      ReadingCase{"", "", "", "", "", "", ""}));

// The sets come in the order of the group records. Group 1 has three fans, which gives
// MaxNumberSupported 3 and MinNumberNeeded 2.
TEST_F(FanTest, RedundancySetAndCollectionProperties) {
    start();
    load();
    std::vector<Props> sets = instances("ZKL_FanRedundancySet");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]["ElementName"], "Cooling Redundancy Set 1");
    EXPECT_EQ(sets[1]["ElementName"], "Cooling Redundancy Set 2");
    EXPECT_EQ(sets[0]["MinNumberNeeded"], "2");
    EXPECT_EQ(sets[0]["MaxNumberSupported"], "3");
    EXPECT_EQ(sets[0]["TypeOfSet"], "{3}");
    EXPECT_EQ(sets[0]["RedundancyStatus"], "2");
    // The two sets have the same class and differ in little else, so clients depend on InstanceID
    // to tell them apart.
    EXPECT_NE(sets[0]["InstanceID"], sets[1]["InstanceID"]);
    Props collection = instances("ZKL_FanCollection")[0];
    EXPECT_EQ(collection["GroupOperationalStatus"], "{2}");
    EXPECT_EQ(collection["GroupStatusDescriptions"], "{Fans are operating properly}");
    EXPECT_EQ(collection["ElementName"], "Cooling Collection");
}

// Class paths that carry an empty slot for each key of the class (a server
// may make them so): every class answers as before, and so do the autostart
// record's get and the worker method.
TEST_F(FanTest, ClassPathsWithEmptyKeySlots) {
    start();
    load();
    // Declared after load() and before the first request, so each path made from here on carries
    // the empty key slots.
    declareFanKeys(*server);
    // The autostart class is in neither array and has to be added by hand.
    std::vector<std::string> classes(std::begin(DEVICE_CLASSES), std::end(DEVICE_CLASSES));
    classes.insert(classes.end(), std::begin(ASSOCIATION_CLASSES), std::end(ASSOCIATION_CLASSES));
    classes.push_back("ZKL_AutoStartFan");
    for (const std::string &cls : classes) {
        simbroker::Reply names = server->enumInstanceNames(path("root/vrn:" + cls));
        ASSERT_TRUE(names.ok()) << cls << ": " << names.msg;
        simbroker::Reply all = enumerate(cls);
        ASSERT_TRUE(all.ok()) << cls << ": " << all.msg;
        // Names and full instances are separate requests to the provider, and both must apply the
        // same visibility, so their numbers have to agree.
        EXPECT_EQ(all.items.size(), names.items.size()) << cls;
        // An empty list would let the loop below pass without checking a single instance.
        EXPECT_FALSE(names.items.empty()) << cls;
        // Each name the provider hands out is given back to it, which shows that the keys it wrote
        // are enough to find the instance again.
        for (const simbroker::Value &v : names.items) {
            simbroker::Reply one = server->getInstance(v.data().value.ref);
            EXPECT_TRUE(one.ok()) << simbroker::pathText(v.data().value.ref) << ": " << one.msg;
        }
    }
    simbroker::Reply record =
        server->getInstance(path("root/vrn:ZKL_AutoStartFan.ProviderName=\"ZKLFan\""));
    ASSERT_TRUE(record.ok()) << record.msg;
    EXPECT_EQ(record.items.size(), 1u);
    simbroker::Reply worked = work();
    EXPECT_TRUE(worked.ok()) << worked.msg;
}

TEST_F(FanTest, AutostartRecordIsServedWithoutBuildingTheModel) {
    start();
    // Set before load() so that a data source opened while the plug-in is being loaded would be
    // logged as well.
    setenv("ZKL_MRA_CALL_LOG", (dir + "/calls.log").c_str(), 1);
    load();
    std::vector<Props> records = instances("ZKL_AutoStartFan");
    // Cleared before the ASSERT, which leaves the test on failure and would otherwise pass the
    // variable on to the tests that follow in this process.
    unsetenv("ZKL_MRA_CALL_LOG");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["ProviderName"], "ZKLFan");
    EXPECT_EQ(records[0]["WorkerMethodNameSpace"], "root/vrn");
    EXPECT_EQ(records[0]["WorkerPollInterval"], "30");
    EXPECT_EQ(records[0]["WorkerPollIntervalStagger"], "4");
    EXPECT_EQ(records[0]["ProviderStartedHostname"], HOST);
    // The five properties compared above are the whole record; one more would fail here.
    EXPECT_EQ(records[0].size(), 5u);
    // No fan source was opened.
    FILE *f = fopen((dir + "/calls.log").c_str(), "r");
    // No file means that nothing was logged, which is the good case. If there is one, each line in
    // it is reported as a failure of its own, so the output names the sources that were used.
    if (f != nullptr) {
        char line[256];
        while (fgets(line, sizeof line, f) != nullptr)
            ADD_FAILURE() << "data source used: " << line;
        fclose(f);
    }
}

TEST_F(FanTest, AssociationsNameBothEndsInTheirWrittenOrder) {
    start();
    load();
    // The expected property order of one association class. The order differs by class: Dependent
    // is first in ZKL_RealizesFan but second in ZKL_AssociatedFanSensor.
    struct Order {
        const char *cls, *first, *second;
    } orders[] = {{"ZKL_RealizesFan", "Dependent", "Antecedent"},
                  {"ZKL_FanInSlot", "Dependent", "Antecedent"},
                  {"ZKL_AssociatedFanSensor", "Antecedent", "Dependent"},
                  {"ZKL_SystemFan", "GroupComponent", "PartComponent"},
                  {"ZKL_HostedFanCollection", "Antecedent", "Dependent"},
                  {"ZKL_HostedFanRedundancySet", "OwningElement", "OwnedElement"},
                  {"ZKL_FanElementLocation", "PhysicalLocation", "Element"},
                  {"ZKL_MemberOfFanRedundancy", "Member", "Collection"}};
    for (const Order &o : orders) {
        simbroker::Reply r = enumerate(o.cls);
        ASSERT_FALSE(r.items.empty()) << o.cls;
        // Compares the whole list, so an extra property fails as well as a swapped pair.
        EXPECT_EQ(propertyNames(r.items[0]), (std::vector<std::string>{o.first, o.second}))
            << o.cls;
        // The keys carry the same references as the properties.
        Props p = props(r.items[0]);
        // For ZKL_RealizesFan the text has the form
        // ZKL_RealizesFan.Dependent=<...>,Antecedent=<...>, with a complete object path between
        // the angle brackets.
        const std::string path = pathText(r.items[0]);
        EXPECT_NE(path.find(std::string(o.first) + "=<" + p[o.first] + ">"), std::string::npos)
            << path;
        // A reference carries keys of its own, so the bare property name could match inside it.
        // The leading dot ties the first name to the start of the key list, and the ">," ties the
        // second to the end of the first reference.
        EXPECT_LT(path.find(std::string(".") + o.first + "="),
                  path.find(std::string(">,") + o.second + "="))
            << path;
    }
    // The system ends are the computer system and the chassis.
    Props physical = props(enumerate("ZKL_SystemPhysicalFan").items[0]);
    // The physical association leads to the chassis, while the logical ones lead to the computer
    // system, which is recognised below by the host name in its Name key.
    EXPECT_NE(physical["GroupComponent"].find("ZKL_ComputerSystemChassis"), std::string::npos);
    Props hosted = props(enumerate("ZKL_HostedFanCollection").items[0]);
    EXPECT_NE(hosted["Antecedent"].find("Name=\"" + HOST + "\""), std::string::npos);
}

TEST_F(FanTest, AssociatorsOfAFan) {
    start();
    load();
    // Index 3 is fan 4. Its path is kept as text and parsed again for each request below.
    const std::string fan = pathText(enumerate("ZKL_Fan").items[3]);
    simbroker::Reply r = server->associatorNames(path(fan), nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(r.ok()) << r.msg;
    // A multiset, so that a class returned twice is noticed and not merged.
    std::multiset<std::string> classes;
    for (const simbroker::Value &v : r.items) {
        std::string p = pathText(v);
        // Cuts out what lies between the first colon and the first dot:
        // root/vrn:ZKL_FanModule.CreationClassName=... gives ZKL_FanModule.
        classes.insert(p.substr(p.find(':') + 1, p.find('.') - p.find(':') - 1));
    }
    EXPECT_EQ(classes, (std::multiset<std::string>{"ZKL_FanModule", "ZKL_ComputerSystem",
                                                   "ZKL_FanRedundancySet", "ZKL_FanCollection",
                                                   "ZKL_FanSpeedSensor"}));
    // Fan 4 is in the second group.
    simbroker::Reply sets =
        server->associators(path(fan), "ZKL_MemberOfFanRedundancy", nullptr, nullptr, nullptr);
    ASSERT_EQ(sets.items.size(), 1u);
    EXPECT_EQ(props(sets.items[0])["ElementName"], "Cooling Redundancy Set 2");
    // One reference for each of the five objects found above. Slot, location and chassis are
    // missing from both answers because they are associated with the module and not with the fan.
    simbroker::Reply refs = server->referenceNames(path(fan), nullptr, nullptr);
    EXPECT_EQ(refs.items.size(), 5u);
    // Role filters are refused.
    EXPECT_EQ(server->referenceNames(path(fan), nullptr, "Member").rc, 7);
}

TEST_F(FanTest, MissingInstanceAndUnknownMethod) {
    start();
    load();
    simbroker::Reply r = server->getInstance(
        path("root/vrn:ZKL_FanSlot.CreationClassName=\"ZKL_FanSlot\",Tag=\"nothing\""));
    EXPECT_EQ(r.rc, CMPI_RC_ERR_NOT_FOUND) << r.msg;
    // An unknown method does not fail the request: the status is OK and the return value 1 tells
    // the caller, where PerformWork returns 0. The return value is the first item of the reply.
    simbroker::Reply m = server->invokeMethod(path("root/vrn:ZKL_Fan"), "Reset", {});
    ASSERT_TRUE(m.ok()) << m.msg;
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(CmpiCpp::CmpiData(m.items[0].data()).str(), "1");
    // PerformWork answers 0 whatever class it is invoked on, the autostart
    // record's included.
    for (const char *target :
         {"root/vrn:ZKL_Fan", "root/vrn:ZKL_AutoStartFan", "root/vrn:ZKL_FanCollection"}) {
        simbroker::Reply w = work(target);
        ASSERT_TRUE(w.ok()) << target << ": " << w.msg;
        EXPECT_EQ(CmpiCpp::CmpiData(w.items[0].data()).str(), "0") << target;
    }
}

TEST_F(FanTest, LocationInformationThatCannotBeBuiltFailsTheInstanceOnly) {
    start();
    // Fan 2 differs from the default records in the first part of its location, which is 9 here
    // where the other tests use 2.
    setFan(2, "PhysLoc", "9:1:2:0:0");
    load();
    // Names are built from the keys alone, so all six are still listed although one of the
    // instances cannot be made.
    EXPECT_EQ(server->enumInstanceNames(path("root/vrn:ZKL_FanLocation")).items.size(), 6u);
    LogCapture capture;
    simbroker::Reply r = enumerate("ZKL_FanLocation");
    EXPECT_EQ(r.rc, 100);
    // The reply says "index arrays" and the log entry below "indexed arrays". Both texts are
    // compared word for word, so keep the difference when editing either.
    EXPECT_EQ(r.msg, "lengths do not match for index arrays LocationInfo and LocationInfoDesc.");
    EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR,
                                 "lengths do not match for indexed arrays LocationInfo and "
                                 "LocationInfoDesc."));
}

} // namespace

namespace {

// A change to the record of fan 1 and what one property of one of its
// objects then shows ("<absent>" when left out).
struct GetterCase {
    const char *name;
    const char *key;   // field changed (or "fail" for failing getters)
    const char *value; // "" removes the field
    const char *cls;
    const char *property;
    const char *expected;
};

class RecordFallbacks : public FanTest, public ::testing::WithParamInterface<GetterCase> {};

// The record is changed after load() but before instances are first asked for. The request has to
// succeed whatever the getter does; a getter that fails costs a property its value or the property
// itself.
TEST_P(RecordFallbacks, AFailingGetterNeverFailsTheRequest) {
    const GetterCase &c = GetParam();
    start();
    load();
    if (*c.value)
        setFan(1, c.key, c.value);
    else
        profile->remove("fan.ini", "fan 1", c.key);
    std::vector<Props> all = instances(c.cls);
    ASSERT_FALSE(all.empty());
    Props p = all[0];
    // "<absent>" keeps a property that was left out apart from one that is present but empty.
    EXPECT_EQ(p.count(c.property) ? p[c.property] : "<absent>", c.expected);
}

// The slot number shows the fallback best: location 2:1:5:0:0 gives 5, its third part, and when
// the location cannot be read the fan's own index 1 is used. An unreadable name leaves a gap in
// the text, hence "fan ." and the two spaces in "for  at". An unreadable type or hot-plug flag
// becomes 0, while an unreadable variable speed flag leaves the property out.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFallbacks,
    ::testing::Values(
        GetterCase{
            "TypeAboveFive", "FanType", "7", "ZKL_FanModule", "Description",
            "Fan 1 at Chassis Zone 1 Position 1 provides cooling for Unknown. Fan is operating "
            "properly"},
        GetterCase{"TypeUnreadable", "FanType", "", "ZKL_Fan", "FanType", "0"},
        GetterCase{"NotHotPluggable", "fanHotPluggable", "false", "ZKL_FanModule",
                   "RemovalConditions", "3"},
        GetterCase{"HotPlugUnreadable", "fanHotPluggable", "", "ZKL_FanModule", "RemovalConditions",
                   "0"},
        GetterCase{"VariableSpeedUnreadable", "fanSupportsVariableSpeed", "", "ZKL_Fan",
                   "VariableSpeed", "<absent>"},
        GetterCase{"NameUnreadable", "fail", "getFanName", "ZKL_FanLocation", "Description",
                   "The location of the fan . Please refer to fan position Chassis Zone 1 "
                   "Position 1 printed on the system."},
        GetterCase{"NameUnreadableSensor", "fail", "getFanName", "ZKL_FanSpeedSensor",
                   "ElementName", "Fan speed sensor for  at Chassis Zone 1 Position 1"},
        GetterCase{"PositionFromLocation", "PhysLoc", "2:1:5:0:0", "ZKL_FanSlot", "Number", "5"},
        GetterCase{"PositionFromIndex", "fail", "getPhysLoc", "ZKL_FanSlot", "Number", "1"},
        GetterCase{"NoChangeYet", "FanType", "2", "ZKL_Fan", "TimeOfLastStateChange",
                   "00000000000000.000000:000"}),
    [](const ::testing::TestParamInfo<GetterCase> &info) { return std::string(info.param.name); });

// An unreadable status is not taken for an absent fan: the module hidden by status 4 comes back,
// but with unknown state. The record still says 4 at that point; it is the getter that fails.
TEST_F(FanTest, ModuleHiddenAtFourShowsUnknownWhenTheReadFails) {
    start();
    load();
    setFan(1, "FanStatus", "4");
    ASSERT_TRUE(work().ok());
    EXPECT_EQ(count("ZKL_FanModule"), 5u);
    profile->fail("fan.ini", "fan 1", "getFanStatus");
    ASSERT_TRUE(work().ok());
    std::vector<Props> modules = instances("ZKL_FanModule");
    ASSERT_EQ(modules.size(), 6u);
    EXPECT_EQ(modules[0]["Status"], "Unknown");
    EXPECT_EQ(modules[0]["HealthState"], "0");
    EXPECT_EQ(modules[0]["StatusDescriptions"], "{Fan status is unknown}");
    // The location decides afresh: visible while the read fails.
    EXPECT_EQ(count("ZKL_FanLocation"), 6u);
}

TEST_F(FanTest, OnlyRedundancyRecords) {
    start();
    profile->removeRecord("fan.ini", "fan 1");
    for (int n = 2; n <= 6; ++n)
        profile->removeRecord("fan.ini", "fan " + std::to_string(n));
    // Opened before load() so that the error logged while the model is built falls within the
    // capture.
    LogCapture capture;
    load();
    EXPECT_EQ(count("ZKL_Fan"), 0u);
    EXPECT_EQ(count("ZKL_FanRedundancySet"), 2u);
    EXPECT_EQ(count("ZKL_HostedFanRedundancySet"), 2u);
    // The sets come from the group records and exist without fans, but a membership needs a fan at
    // its other end.
    EXPECT_EQ(count("ZKL_MemberOfFanRedundancy"), 0u);
    EXPECT_EQ(count("ZKL_FanCollection"), 1u);
    EXPECT_EQ(count("ZKL_HostedFanCollection"), 1u);
    EXPECT_TRUE(capture.contains(Logger::LEVEL_ERROR, "failed to _fanMRA::getFirstData()"));
}

TEST_F(FanTest, UnreadableGroupIdsJoinNoSet) {
    start();
    // Two ways for an id to be unreadable: here the getter fails, in the next line the field is
    // missing. Of group 1 just fans 1 and 3 are left to join, which gives the 2 memberships below;
    // the collection takes all six fans whatever their group.
    profile->fail("fan.ini", "fan 2", "getFanRedundancyGroupId");
    profile->remove("fan.ini", "group 2", "FanRedundancyGroupId");
    load();
    // Fan 2 is in no set; group 2 has no id, so no fan joins it and its
    // label takes its set number.
    EXPECT_EQ(count("ZKL_MemberOfFanRedundancy"), 2u);
    std::vector<Props> sets = instances("ZKL_FanRedundancySet");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1]["ElementName"], "Cooling Redundancy Set 2");
    EXPECT_EQ(count("ZKL_MemberOfFanCollection"), 6u);
}

TEST_F(FanTest, AWalkErrorEndsTheEnumerationAndKeepsWhatWasBuilt) {
    start();
    // The error is met on the third record, so fans 1 and 2 are kept and fans 3 to 6 are never
    // reached.
    profile->set("fan.ini", "fan 3", "rc", "7");
    LogCapture capture;
    load();
    EXPECT_EQ(count("ZKL_Fan"), 2u);
    EXPECT_EQ(capture.count("failed to _fanMRA::getNextData()"), 1u);
    // The group records are walked separately and are not affected. Both remaining fans are in
    // group 1, so the second set has no members.
    EXPECT_EQ(count("ZKL_FanRedundancySet"), 2u);
    EXPECT_EQ(count("ZKL_MemberOfFanRedundancy"), 2u);
}

TEST_F(FanTest, NoFanSourceAtAll) {
    start();
    // Takes away both sources, fans and redundancy. With the redundancy records left, the sets and
    // the collection would still be built.
    profile->fail("fan.ini", "source", "fanMRAFactory fanRedundancyMRAFactory");
    load();
    for (const char *c : DEVICE_CLASSES)
        EXPECT_EQ(count(c), 0u) << c;
    simbroker::Reply w = work();
    ASSERT_TRUE(w.ok()) << w.msg;
    EXPECT_TRUE(posts().empty()); // no collection, nothing to post
}

} // namespace

namespace {

// Fan 2 is absent, yet the full list of objects is expected for it too: hidden objects are
// constructed like the others and only left out of answers.
TEST_F(FanTest, TheModelIsBuiltInItsFixedOrder) {
    start();
    profile->write("fan.ini", "[fan 1]\nFanName = Fan 1\nFanStatus = 1\nPhysLoc = 2:1:1:0:0\n"
                              "FanSpeed = 5000\nFanRedundancyGroupId = 1\n"
                              "[fan 2]\nFanName = Fan 2\nFanStatus = 4\nPhysLoc = 2:1:2:0:0\n"
                              "FanSpeed = 5000\nFanRedundancyGroupId = 1\n"
                              "[group 1]\nFanRedundancyGroupId = 1\nFanRedundancyState = 1\n");
    load();
    // Opened after load(), since the model is not built by loading but by the request that
    // follows.
    LogCapture capture;
    ASSERT_TRUE(enumerate("ZKL_Fan").ok());
    std::vector<std::string> built;
    // The source of a log entry is the provider name, a colon and the class. Seven characters are
    // cut off, so "ZKLFan:ZKL_Fan" becomes "ZKL_Fan".
    for (const LogRecord &r : capture.records())
        if (r.text == "cxtor()" && r.source.rfind("ZKLFan:ZKL_", 0) == 0)
            built.push_back(r.source.substr(7));
    // The five objects of a fan come first and the eight associations after them, so that both
    // ends exist when an association is made.
    const std::vector<std::string> perFan = {"ZKL_FanModule",       "ZKL_FanLocation",
                                             "ZKL_FanSlot",         "ZKL_Fan",
                                             "ZKL_FanSpeedSensor",  "ZKL_AssociatedFanSensor",
                                             "ZKL_SystemFanSensor", "ZKL_RealizesFan",
                                             "ZKL_FanInSlot",       "ZKL_FanElementLocation",
                                             "ZKL_SystemFan",       "ZKL_SystemPhysicalFan",
                                             "ZKL_SystemFanSlot"};
    // The autostart record comes with the stack, before the model.
    std::vector<std::string> expected = {"ZKL_AutoStartFan"};
    expected.insert(expected.end(), perFan.begin(), perFan.end());
    expected.insert(expected.end(), perFan.begin(), perFan.end());
    // Follows when all fans are done, since memberships refer to them: the set with its two
    // members, then the collection with its two.
    for (const char *c :
         {"ZKL_FanRedundancySet", "ZKL_HostedFanRedundancySet", "ZKL_MemberOfFanRedundancy",
          "ZKL_MemberOfFanRedundancy", "ZKL_FanCollection", "ZKL_HostedFanCollection",
          "ZKL_MemberOfFanCollection", "ZKL_MemberOfFanCollection"})
        expected.push_back(c);
    EXPECT_EQ(built, expected);
    // 2 fans x 13 objects + 4 for the group + 4 for the collection = 34, and the autostart record.
    EXPECT_EQ(built.size(), 1u + 34u);
}

} // namespace
