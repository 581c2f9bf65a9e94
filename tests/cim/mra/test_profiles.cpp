// The simulated hosts as a provider walks them: what each profile reports.
#include <memory>
#include <vector>

#include "BladeMRA.h"
#include "ComputerSystemMRA.h"
#include "FanMRA.h"
#include "MPMRA.h"
#include "MRATestSupport.h"
#include "SFWMRA.h"
#include "SmBios.h"

namespace {

// Holds plain integers so that the results can be compared directly with the numbers in the
// profile table.
struct FanSummary {
    int status;
    int group; // -1 when the fan is in no group
};

// Walks the fans the way the fan provider builds its model.
std::vector<FanSummary> walkFans(Logger &log) {
    std::unique_ptr<FanMRA> src(fanMRAFactory(log));
    EXPECT_NE(src, nullptr);
    std::vector<FanSummary> out;
    // EXPECT_NE records a failure but does not stop, so this check is what prevents a null
    // dereference. The ASSERT forms cannot be used in a function that returns a value.
    if (!src)
        return out;
    // One object serves the whole walk; every step loads the next record into it, so the values
    // are copied out before moving on.
    FanMRADataObject fan(log);
    int rc = src->getFirstData(false, &fan);
    while (rc == 0) {
        fanStatusEnum status = FAN_STATUS_UNKNOWN;
        EXPECT_EQ(fan.getFanStatus(status), 0);
        int group = -1;
        // The result is ignored deliberately: a fan in no group makes the getter fail and leaves
        // -1 in place, which is the value the table expects.
        fan.getFanRedundancyGroupId(group);
        out.push_back({status, group});
        rc = src->getNextData(false, &fan);
    }
    // The loop stops on any non-zero code, so this separates a normal end from a walk that broke
    // off with an error.
    EXPECT_EQ(rc, MRA_NO_MORE_DATA);
    return out;
}

std::vector<int> walkGroupStates(Logger &log) {
    std::unique_ptr<FanRedundancyMRA> src(fanRedundancyMRAFactory(log));
    EXPECT_NE(src, nullptr);
    std::vector<int> out;
    if (!src)
        return out;
    FanMRARedundancyDataObject group(log);
    // Each step overwrites the same group object. A profile without groups yields an empty vector,
    // since the first step already returns non-zero.
    for (int rc = src->getFirstData(false, &group); rc == 0; rc = src->getNextData(false, &group)) {
        fanRedundancyStateEnum state = FAN_REDUNDANCY_UNKNOWN;
        EXPECT_EQ(group.getFanRedundancyState(state), 0);
        out.push_back(state);
    }
    return out;
}

// One row holds everything expected of a host. The vectors for fan statuses and fan groups are
// parallel and follow the order of the walk, so both have one entry per fan.
struct ProfileCase {
    const char *profile;
    std::vector<int> fanStatuses;
    std::vector<int> fanGroups;
    std::vector<int> groupStates;
    bool blade;
    int chassisType;
    int shutdownCause;
    bool postErrors;
    int locationLedState; // state of the first UID LED record (type 1 or 4)
};

void PrintTo(const ProfileCase &c, std::ostream *os) {
    *os << c.profile;
}

// Takes the private profile copy from the fixture and the expected row from gtest. The fixture is
// the only one of the two bases that derives from Test.
class Profiles : public ProfileTest, public ::testing::WithParamInterface<ProfileCase> {};

// Reads one host through each library in turn and compares it with its row. Nothing is modified,
// so the sections do not depend on each other beyond the profile chosen at the start.
TEST_P(Profiles, ReportTheirServer) {
    const ProfileCase &c = GetParam();
    useProfile(c.profile);

    // The fan list is split into two vectors so that a mismatch is printed as a plain list of
    // numbers.
    std::vector<int> statuses, groups;
    for (const auto &f : walkFans(log)) {
        statuses.push_back(f.status);
        groups.push_back(f.group);
    }
    EXPECT_EQ(statuses, c.fanStatuses);
    EXPECT_EQ(groups, c.fanGroups);
    EXPECT_EQ(walkGroupStates(log), c.groupStates);

    std::unique_ptr<BladeMRA> blade(BladeMRAFactory(log));
    ASSERT_NE(blade, nullptr);
    BladeMRADataObject bladeData(log);
    ASSERT_EQ(blade->getFirstData(&bladeData), 0);
    EXPECT_EQ(bladeData.isBlade(), c.blade);
    std::string bay;
    // The bay getter has to succeed exactly when the host is a blade; on a rack server it must
    // fail and not return an empty bay.
    EXPECT_EQ(bladeData.getBladeBay(bay) == 0, c.blade);

    std::unique_ptr<ComputerSystemMRA> cs(computerSystemMRAFactory(log));
    ASSERT_NE(cs, nullptr);
    ComputerSystemMRADataObject sys(log);
    ASSERT_EQ(cs->getFirstData(false, &sys), 0);
    int type = 0;
    EXPECT_EQ(sys.getChassisType(type), 0);
    EXPECT_EQ(type, c.chassisType);
    // The return codes of this getter and the next few are ignored, so a field that a profile does
    // not provide keeps its starting value and is compared as such.
    shutdownCauseEnum cause = SHUTDOWN_CAUSE_NONE;
    sys.getShutdownCause(cause);
    EXPECT_EQ(cause, c.shutdownCause);
    bool post = false;
    sys.getPostErrOccurred(post);
    EXPECT_EQ(post, c.postErrors);
    std::vector<unsigned char> codes;
    std::vector<std::string> messages;
    sys.getPostErrorCodes(codes);
    sys.getPostErrorMessages(messages);
    // Codes and messages describe the same errors, so there must be equally many of both, and none
    // at all when no POST error occurred.
    EXPECT_EQ(codes.size(), messages.size());
    EXPECT_EQ(!codes.empty(), c.postErrors);

    std::unique_ptr<ComputerSystemLedMRA> leds(computerSystemLedMRAFactory(log));
    ASSERT_NE(leds, nullptr);
    ComputerSystemMRALedDataObject led(log);
    // -1 means no matching LED was found yet, and it also ends the loop as soon as one is. Later
    // matches are therefore ignored.
    int state = -1;
    for (int rc = leds->getFirstData(false, &led); rc == 0 && state < 0;
         rc = leds->getNextData(false, &led)) {
        computerSystemLedTypeEnum t;
        computerSystemLedStateEnum s;
        // The order matters: the type and state variables have no starting value and may be read
        // only after their getters returned 0.
        if (led.getComputerSystemLedType(t) == 0 && (t == 1 || t == 4) &&
            led.getComputerSystemLedState(s) == 0)
            state = s;
    }
    EXPECT_EQ(state, c.locationLedState);

    std::unique_ptr<SFWMRA> sfw(sfwMRAFactory(log));
    ASSERT_NE(sfw, nullptr);
    SFWMRADataObject rom(log);
    int active = 0, count = 0;
    for (int rc = sfw->getFirstData(&rom); rc == 0; rc = sfw->getNextData(&rom)) {
        bool a = false;
        ASSERT_EQ(rom.getSFWActive(a), 0);
        // The bool adds 0 or 1, so this counts the active images. Every profile must have two
        // images with exactly one of them active.
        active += a;
        ++count;
    }
    EXPECT_EQ(count, 2);
    EXPECT_EQ(active, 1);

    SmBios reader(log);
    ASSERT_EQ(reader.scan(), 0);
    ASSERT_NE(reader.getVRNServerSystemId(), nullptr);
    // The pointer belongs to the reader and is used while the reader is still in scope.
    EXPECT_FALSE(reader.getVRNServerSystemId()->serverSystemId.empty());
}

// The numbers after the blade flag are chassis type, shutdown cause, POST errors and LED state.
// For "rack-fanfail" this reads as type 17, cause 3, errors present and LED state 2.
INSTANTIATE_TEST_SUITE_P(
    Hosts, Profiles,
    ::testing::Values(
        // a 2U rack server: six fans in two redundant zones
        ProfileCase{
            "default", {1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 2, 2}, {1, 1}, false, 17, 0, false, 2},
        // a 1U rack server with stand-alone fans, fan 3 failed, after a fan-failure reboot
        ProfileCase{"rack-fanfail", {1, 1, 3, 1}, {-1, -1, -1, -1}, {}, false, 17, 3, true, 2},
        // a blade: no fans of its own
        ProfileCase{"blade", {}, {}, {}, true, 28, 0, false, 3}),
    [](const ::testing::TestParamInfo<ProfileCase> &i) { return testName(i.param.profile); });

TEST_F(ProfileTest, BladeEnclosureFieldsAreAllPresent) {
    useProfile("blade");
    std::unique_ptr<BladeMRA> blade(BladeMRAFactory(log));
    BladeMRADataObject d(log);
    ASSERT_EQ(blade->getFirstData(&d), 0);
    std::string v;
    // The getters share one signature, so they can be called through member pointers in a loop.
    // Adding a field with the same signature takes one more entry.
    for (auto getter : {&BladeMRADataObject::getEnclosureName, &BladeMRADataObject::getRackName,
                        &BladeMRADataObject::getRackUUID, &BladeMRADataObject::getBladeName,
                        &BladeMRADataObject::getBladeBay}) {
        // Cleared in every round; otherwise the text from the previous getter would hide one that
        // writes nothing.
        v.clear();
        EXPECT_EQ((d.*getter)(v), 0);
        EXPECT_FALSE(v.empty());
    }
}

TEST_F(ProfileTest, HostNameReachesTheManagementProcessor) {
    useProfile("default");
    std::unique_ptr<MPMRA> mp(mpMRAFactory(log));
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->setHostName("esx-r360-01.example.net"), 0);
    // The return code alone would not show that the name arrived. The call log records the
    // operation, its argument and the result, which makes the argument visible.
    EXPECT_NE(callLog().find("mp setHostName esx-r360-01.example.net -> 0"), std::string::npos);

    // The failure is injected while the object is already in use, and the next call has to notice
    // it without a new factory call.
    profile().fail("mp.ini", "source", "setHostName");
    EXPECT_NE(mp->setHostName("other"), 0);
}

} // namespace
