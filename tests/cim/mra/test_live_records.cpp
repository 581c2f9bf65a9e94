// Records change under the data objects a provider keeps, and every call can
// be made to fail.
#include <functional>
#include <memory>

#include "BladeMRA.h"
#include "ComputerSystemMRA.h"
#include "FanMRA.h"
#include "MPMRA.h"
#include "MRATestSupport.h"
#include "SFWMRA.h"
#include "SmBios.h"

namespace {

// Loads fan `n` (1-based) into `out` as the model builder does.
void loadFan(Logger &log, int n, FanMRADataObject &out) {
    // The ASSERTs return from this helper and not from the calling test, which is why the output
    // is an argument and the function returns void.
    std::unique_ptr<FanMRA> src(fanMRAFactory(log));
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(src->getFirstData(false, &out), 0);
    // Fan 1 comes from getFirstData, so n - 1 further steps are needed: n = 2 makes one
    // getNextData call and n = 1 makes none.
    for (int i = 1; i < n; ++i)
        ASSERT_EQ(src->getNextData(false, &out), 0);
}

// The library object made in loadFan is already destroyed when the getters run. Three data
// objects, one loaded, one copy-constructed and one assigned, must all see edits made to the
// record after they were filled.
TEST_F(ProfileTest, CopiesOfAFanReadItsCurrentStateAfterTheSourceIsGone) {
    useProfile("default");
    FanMRADataObject loaded(log);
    loadFan(log, 2, loaded);
    FanMRADataObject copy(loaded); // what a managed instance keeps
    FanMRADataObject assigned(log);
    assigned = loaded;

    // The starting value differs from the expected one, so a getter that returned 0 without
    // writing its output would be noticed.
    fanStatusEnum status = FAN_STATUS_UNKNOWN;
    ASSERT_EQ(copy.getFanStatus(status), 0);
    EXPECT_EQ(status, FAN_STATUS_OK);

    profile().set("fan.ini", "fan 2", "FanStatus", "3");
    profile().set("fan.ini", "fan 2", "FanSpeed", "0");
    // A copy that had frozen the values at load time would still give FAN_STATUS_OK here. Each of
    // the three objects has to go back to the record.
    for (FanMRADataObject *d : {&loaded, &copy, &assigned}) {
        ASSERT_EQ(d->getFanStatus(status), 0);
        EXPECT_EQ(status, FAN_STATUS_FAILED);
        // Zero is a valid speed for a failed fan, so the variable starts at -1 to tell a real 0
        // from an untouched output.
        int rpm = -1;
        ASSERT_EQ(d->getFanSpeed(rpm), 0);
        EXPECT_EQ(rpm, 0);
    }
    // Other fans are untouched.
    FanMRADataObject first(log);
    loadFan(log, 1, first);
    ASSERT_EQ(first.getFanStatus(status), 0);
    EXPECT_EQ(status, FAN_STATUS_OK);

    // A fan pulled from the platform's records: its getters fail, then
    // report again once it is back.
    std::string name;
    // The copy itself is kept while its record disappears. A getter must then return non-zero
    // instead of the last value it saw.
    profile().removeRecord("fan.ini", "fan 2");
    EXPECT_NE(copy.getFanStatus(status), 0);
    EXPECT_NE(copy.getFanName(name), 0);
    // Setting one key on the removed record creates it again. The same object finds it without a
    // new walk, because it looks the record up by its identity on each read.
    profile().set("fan.ini", "fan 2", "FanStatus", "4");
    ASSERT_EQ(copy.getFanStatus(status), 0);
    EXPECT_EQ(status, FAN_STATUS_NOT_PRESENT);
}

// The same rule as for fans, applied to redundancy groups: a copy taken from the walk stays usable
// and current once the source has been deleted.
TEST_F(ProfileTest, RedundancyStateIsReadLive) {
    useProfile("default");
    std::unique_ptr<FanRedundancyMRA> src(fanRedundancyMRAFactory(log));
    FanMRARedundancyDataObject group(log);
    ASSERT_EQ(src->getFirstData(false, &group), 0);
    // The second step of the walk lands on group 2, the record edited below; the id check confirms
    // this before any state is changed.
    ASSERT_EQ(src->getNextData(false, &group), 0);
    FanMRARedundancyDataObject kept(group);
    // Deleting the source before the first getter call proves that the copy does not depend on it.
    src.reset();

    int id = 0;
    ASSERT_EQ(kept.getFanRedundancyGroupId(id), 0);
    EXPECT_EQ(id, 2);
    // The group starts in state 1 in this profile, so with 1 placed last every round changes the
    // value. A stale read would fail in each of the four rounds.
    for (int state : {2, 3, 4, 1}) {
        profile().set("fan.ini", "group 2", "FanRedundancyState", std::to_string(state));
        fanRedundancyStateEnum now = FAN_REDUNDANCY_UNKNOWN;
        ASSERT_EQ(kept.getFanRedundancyState(now), 0);
        EXPECT_EQ(now, state);
    }
}

// Covers three ways a number can be unavailable: the object was never loaded, the key is gone, or
// the text is not a number. In each case the getter returns non-zero and does not touch the
// caller's variable.
TEST_F(ProfileTest, UnloadedOrMissingFieldsFailAndLeaveTheOutputAlone) {
    useProfile("default");
    FanMRADataObject empty(log);
    // 77 is an arbitrary marker that is carried through all three failing reads, so a partial
    // write by any of them would show.
    int rpm = 77;
    EXPECT_NE(empty.getFanSpeed(rpm), 0); // never loaded
    EXPECT_EQ(rpm, 77);
    // An object that was never loaded has an empty record id, while a loaded one has the number
    // from its section name, such as "1" for "fan 1".
    EXPECT_EQ(empty.getRecordId(), "");

    FanMRADataObject fan(log);
    loadFan(log, 1, fan);
    EXPECT_EQ(fan.getRecordId(), "1");
    profile().remove("fan.ini", "fan 1", "FanSpeed");
    EXPECT_NE(fan.getFanSpeed(rpm), 0);
    EXPECT_EQ(rpm, 77);
    profile().set("fan.ini", "fan 1", "FanSpeed", "fast"); // not a number
    EXPECT_NE(fan.getFanSpeed(rpm), 0);
    EXPECT_EQ(rpm, 77);

    // A failed location read leaves the empty location in the output.
    physloc_t loc;
    // A non-zero position is put in first, so the zero expected below can only come from the
    // failed read clearing the structure. This differs from the numeric getters, which leave their
    // output as it was.
    loc.position = 9;
    // The third number, 300, does not fit the one-byte position field. The read must fail and not
    // wrap to 44.
    profile().set("fan.ini", "fan 1", "PhysLoc", "2:1:300:0:0");
    EXPECT_NE(fan.getPhysLoc(loc), 0);
    EXPECT_EQ(loc.position, 0);
    // The text lists kind, zone, position, bay and enclosure in that order, so this is kind 3,
    // position 5 and bay 2.
    profile().set("fan.ini", "fan 1", "PhysLoc", "3:0:5:2:0");
    ASSERT_EQ(fan.getPhysLoc(loc), 0);
    EXPECT_EQ(loc.kind, PHYSLOC_KIND_POWER_SUPPLY_BAY);
    // Reads the third byte of the raw structure and not the named field. This pins the layout:
    // position has to stay at byte offset 2, after kind and zone.
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(&loc)[2], 5);
    EXPECT_EQ(loc.bay, 2);
}

// One injected failure per row: the record or the library named fails the
// operation, and nothing else.
struct FailCase {
    const char *file;
    const char *record; // "source" for the library-wide list
    const char *op;
    std::function<int(Logger &)> call; // non-zero when the operation failed
};

// Gives -1 when the fan cannot be reached at all, and otherwise the getter's own result. The test
// demands a value above zero after an injection, so a broken setup cannot pass as the expected
// failure.
int fanGetter(Logger &log, const std::function<int(FanMRADataObject &)> &g) {
    FanMRADataObject fan(log);
    std::unique_ptr<FanMRA> src(fanMRAFactory(log));
    if (!src || src->getFirstData(false, &fan) != 0)
        return -1;
    // The getter runs while the library object is still alive, on the first fan, which is why the
    // rows that use this helper name "fan 1".
    return g(fan);
}

// Same contract as fanGetter: -1 for a failed setup, otherwise what the getter returned. The
// loaded object refers to the "system" record.
int systemGetter(Logger &log, const std::function<int(ComputerSystemMRADataObject &)> &g) {
    ComputerSystemMRADataObject sys(log);
    std::unique_ptr<ComputerSystemMRA> src(computerSystemMRAFactory(log));
    if (!src || src->getFirstData(false, &sys) != 0)
        return -1;
    return g(sys);
}

// gtest finds this function by argument-dependent lookup and uses it to print the parameter.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const FailCase &c, std::ostream *os) {
    *os << c.record << " " << c.op;
}

class Failures : public ProfileTest, public ::testing::WithParamInterface<FailCase> {};

// Each row runs its call three times: before the injection, with it, and after it is cleared. The
// first run shows that the failure comes from the injection, and the last that no failure is
// remembered between calls.
TEST_P(Failures, InjectedFailureIsReported) {
    const FailCase &c = GetParam();
    useProfile("default");
    ASSERT_EQ(c.call(log), 0) << "works before the injection";
    profile().fail(c.file, c.record, c.op);
    // Strictly above zero, because the row helpers use -1 for a setup that did not get as far as
    // the call under test.
    EXPECT_GT(c.call(log), 0);
    // An empty operation name clears the injected failure for this record.
    profile().fail(c.file, c.record, "");
    EXPECT_EQ(c.call(log), 0) << "works again afterwards";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Failures,
    ::testing::Values(
        FailCase{"fan.ini", "source", "fanMRAFactory",
                 [](Logger &l) {
                     std::unique_ptr<FanMRA> s(fanMRAFactory(l));
                     // Factories report failure with a null pointer, so these rows translate null
                     // into 1 and anything else into 0 to fit the common form.
                     return s ? 0 : 1;
                 }},
        FailCase{"fan.ini", "source", "fanRedundancyMRAFactory",
                 [](Logger &l) {
                     std::unique_ptr<FanRedundancyMRA> s(fanRedundancyMRAFactory(l));
                     return s ? 0 : 1;
                 }},
        FailCase{"computersystem.ini", "source", "computerSystemMRAFactory",
                 [](Logger &l) {
                     std::unique_ptr<ComputerSystemMRA> s(computerSystemMRAFactory(l));
                     return s ? 0 : 1;
                 }},
        FailCase{"computersystem.ini", "source", "computerSystemLedMRAFactory",
                 [](Logger &l) {
                     std::unique_ptr<ComputerSystemLedMRA> s(computerSystemLedMRAFactory(l));
                     return s ? 0 : 1;
                 }},
        FailCase{"blade.ini", "source", "BladeMRAFactory",
                 [](Logger &l) {
                     BladeMRA *s = BladeMRAFactory(l);
                     delete s;
                     return s ? 0 : 1;
                 }},
        FailCase{"sfw.ini", "source", "sfwMRAFactory",
                 [](Logger &l) {
                     SFWMRA *s = sfwMRAFactory(l);
                     delete s;
                     return s ? 0 : 1;
                 }},
        FailCase{"mp.ini", "source", "mpMRAFactory",
                 [](Logger &l) {
                     std::unique_ptr<MPMRA> s(mpMRAFactory(l));
                     return s ? 0 : 1;
                 }},
        FailCase{"smbios.ini", "source", "scan",
                 [](Logger &l) {
                     SmBios r(l);
                     // The constructor has no result to check; scan() is the first call that can
                     // report a failure, and its code is passed on unchanged.
                     return r.scan();
                 }},
        FailCase{"fan.ini", "fan 1", "getFanStatus",
                 [](Logger &l) {
                     return fanGetter(l, [](FanMRADataObject &f) {
                         fanStatusEnum s;
                         return f.getFanStatus(s);
                     });
                 }},
        FailCase{"fan.ini", "source", "getFanPercentSpeed",
                 [](Logger &l) {
                     // This row injects through "source" although the getter belongs to a fan. The
                     // library-wide list therefore has to reach the getters of data objects as
                     // well as the calls on the library object.
                     return fanGetter(l, [](FanMRADataObject &f) {
                         float p;
                         return f.getFanPercentSpeed(p);
                     });
                 }},
        FailCase{"fan.ini", "fan 1", "getPhysLoc",
                 [](Logger &l) {
                     return fanGetter(l, [](FanMRADataObject &f) {
                         // The structure is left unset on purpose: just the return code matters in
                         // these rows, and the output is discarded.
                         physloc_t p;
                         return f.getPhysLoc(p);
                     });
                 }},
        FailCase{"computersystem.ini", "system", "getSystemUUID",
                 [](Logger &l) {
                     return systemGetter(l, [](ComputerSystemMRADataObject &s) {
                         std::string u;
                         return s.getSystemUUID(u);
                     });
                 }},
        FailCase{"computersystem.ini", "system", "canSystemBeReset",
                 [](Logger &l) {
                     return systemGetter(l, [](ComputerSystemMRADataObject &s) {
                         bool b;
                         return s.canSystemBeReset(b);
                     });
                 }},
        FailCase{"computersystem.ini", "system", "getChassisType",
                 [](Logger &l) {
                     return systemGetter(l, [](ComputerSystemMRADataObject &s) {
                         int t;
                         return s.getChassisType(t);
                     });
                 }},
        FailCase{"computersystem.ini", "source", "getSolutionData",
                 [](Logger &l) {
                     ComputerSystemMRADataObject sys(l);
                     std::unique_ptr<ComputerSystemMRA> src(computerSystemMRAFactory(l));
                     // The object must be loaded before the solution data can be asked for. A
                     // failed load gives -1, which keeps it apart from a failure of
                     // getSolutionData itself.
                     return src->getFirstData(false, &sys) == 0 ? src->getSolutionData(&sys) : -1;
                 }},
        FailCase{"mp.ini", "source", "setHostName",
                 [](Logger &l) {
                     std::unique_ptr<MPMRA> s(mpMRAFactory(l));
                     // The host name is irrelevant here; the row checks the return code alone.
                     return s->setHostName("h");
                 }},
        FailCase{"sfw.ini", "firmware 1", "getSFWVersion",
                 [](Logger &l) {
                     SFWMRADataObject d(l);
                     std::unique_ptr<SFWMRA> s(sfwMRAFactory(l));
                     std::string v;
                     return s->getFirstData(&d) == 0 ? d.getSFWVersion(v) : -1;
                 }}),
    [](const ::testing::TestParamInfo<FailCase> &i) {
        // Record and operation together make the name unique within the suite, which gtest
        // requires. The first row becomes "source_fanMRAFactory".
        return testName(std::string(i.param.record) + "_" + i.param.op);
    });

// Besides named failures, a record file can dictate the exact code a walk step returns. This lets
// a test tell an arbitrary error code from the normal end of the walk.
TEST_F(ProfileTest, WalkResultsCanBeForced) {
    useProfile("default");
    FanMRADataObject fan(log);
    std::unique_ptr<FanMRA> src(fanMRAFactory(log));

    // The key carries the name of the method and its value is the code to return, so 5 must come
    // back unchanged.
    profile().set("fan.ini", "source", "getFirstData", "5");
    EXPECT_EQ(src->getFirstData(false, &fan), 5);
    EXPECT_NE(fan.getRecordId(), "1") << "a failed load loads nothing";
    // The forced code stays in effect until the key is removed; the walk below needs getFirstData
    // to work again.
    profile().remove("fan.ini", "source", "getFirstData");

    // Record 3 cannot be loaded: the walk reports its code there.
    profile().set("fan.ini", "fan 3", "rc", "9");
    ASSERT_EQ(src->getFirstData(false, &fan), 0);
    ASSERT_EQ(src->getNextData(false, &fan), 0);
    EXPECT_EQ(src->getNextData(false, &fan), 9);
    // The failed step leaves the object on the last record it loaded, so the caller still holds
    // fan 2 and not a half-filled fan 3.
    EXPECT_EQ(fan.getRecordId(), "2");

    // The forced code for the whole library now replaces the 9 that record 3 gave in the step
    // before.
    profile().set("fan.ini", "source", "getNextData", "7");
    EXPECT_EQ(src->getNextData(false, &fan), 7);
}

// A host without fans still has a fan library: the factory succeeds and the very first step
// reports the end. A missing library, by contrast, gives a null factory result.
TEST_F(ProfileTest, WalksEndWithNoMoreData) {
    useProfile("blade");
    FanMRADataObject fan(log);
    std::unique_ptr<FanMRA> src(fanMRAFactory(log));
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->getFirstData(false, &fan), MRA_NO_MORE_DATA);
    // Asking for the next record after an empty start is allowed and reports the end again.
    EXPECT_EQ(src->getNextData(false, &fan), MRA_NO_MORE_DATA);

    SFWMRADataObject rom(log);
    std::unique_ptr<SFWMRA> sfw(sfwMRAFactory(log));
    ASSERT_EQ(sfw->getFirstData(&rom), 0);
    ASSERT_EQ(sfw->getNextData(&rom), 0);
    EXPECT_EQ(sfw->getNextData(&rom), MRA_NO_MORE_DATA);
    // Stepping past the end repeatedly keeps giving the same code; the walk does not wrap round to
    // the first image.
    EXPECT_EQ(sfw->getNextData(&rom), MRA_NO_MORE_DATA);
}

// With no record files to read, the factories return null, which callers have to check before
// starting a walk.
TEST_F(ProfileTest, MissingProfileGivesNoSources) {
    useProfile("default");
    // Points the library at a directory that does not exist inside the private copy. It follows
    // useProfile so that it has the last word, and TearDown unsets the variable.
    setenv("ZKL_MRA_DIR", (_dir + "/absent").c_str(), 1);
    EXPECT_EQ(std::unique_ptr<FanMRA>(fanMRAFactory(log)), nullptr);
    EXPECT_EQ(std::unique_ptr<ComputerSystemMRA>(computerSystemMRAFactory(log)), nullptr);
    EXPECT_EQ(BladeMRAFactory(log), nullptr);
    // The reader can be constructed without any data. The failure appears in scan(), and the
    // record pointer stays null afterwards.
    SmBios reader(log);
    EXPECT_NE(reader.scan(), 0);
    EXPECT_EQ(reader.getVRNServerSystemId(), nullptr);
}

// An absent optional record is not a scan error. Success from scan() therefore does not promise a
// record, and callers must test the pointer separately.
TEST_F(ProfileTest, SmBiosWithoutServerSystemIdRecord) {
    useProfile("default");
    profile().removeRecord("smbios.ini", "serverSystemId");
    SmBios reader(log);
    EXPECT_EQ(reader.scan(), 0);
    EXPECT_EQ(reader.getVRNServerSystemId(), nullptr);
}

TEST_F(ProfileTest, CallerSetValuesSurviveTheLoadAndCopies) {
    useProfile("default");
    ComputerSystemMRADataObject sys(log);
    // The setters run before the load on purpose: getFirstData fills the same object and must not
    // overwrite what the caller has put there.
    sys.setHostOSCaption("VMware ESXi 5.5.0 Update 1");
    sys.setLastBootUpTime(1400000000);
    std::unique_ptr<ComputerSystemMRA> src(computerSystemMRAFactory(log));
    ASSERT_EQ(src->getFirstData(false, &sys), 0);
    // The source is dropped before the copy is made, so the values can come from nowhere but the
    // data object.
    src.reset();

    ComputerSystemMRADataObject copy(sys);
    std::string caption;
    long boot = 0;
    ASSERT_EQ(copy.getHostOSCaption(caption), 0);
    EXPECT_EQ(caption, "VMware ESXi 5.5.0 Update 1");
    ASSERT_EQ(copy.getLastBootUpTime(boot), 0);
    EXPECT_EQ(boot, 1400000000);

    // Without the setters the platform's own values are given.
    ComputerSystemMRADataObject plain(log);
    // A second, untouched object shows the fallback: with no caller value, the boot time is the
    // one given by the profile.
    src.reset(computerSystemMRAFactory(log));
    ASSERT_EQ(src->getFirstData(true, &plain), 0);
    ASSERT_EQ(plain.getLastBootUpTime(boot), 0);
    EXPECT_EQ(boot, 1385986512);

    // An injected failure takes priority even over a caption the caller set, so the copy that
    // answered a moment ago now fails.
    profile().fail("computersystem.ini", "system", "getHostOSCaption");
    EXPECT_NE(copy.getHostOSCaption(caption), 0);
}

// The record is edited after the system was loaded, and the getters must give the edited values
// once the solution data has been fetched.
TEST_F(ProfileTest, SolutionFieldsFollowTheRecord) {
    useProfile("blade");
    ComputerSystemMRADataObject sys(log);
    std::unique_ptr<ComputerSystemMRA> src(computerSystemMRAFactory(log));
    ASSERT_EQ(src->getFirstData(false, &sys), 0);
    // An empty value is different from a missing key: the getter succeeds and delivers an empty
    // string.
    profile().set("computersystem.ini", "system", "SolutionName", "");
    profile().set("computersystem.ini", "system", "IncludedInSolution", "false");
    src->getSolutionData(&sys);
    // Both outputs start with the opposite of what is expected, so a getter that succeeds without
    // writing would be caught.
    std::string name = "x";
    bool included = true;
    ASSERT_EQ(sys.getSolutionName(name), 0);
    EXPECT_EQ(name, "");
    ASSERT_EQ(sys.getIncludedInSolution(included), 0);
    EXPECT_FALSE(included);
}

// Feeds a hand-written file through the normal load path, so the reading rules are checked by what
// the getters return and not by looking at the parser.
TEST_F(ProfileTest, RecordFilesKeepOrderCommentsAndRepeatedKeys) {
    useProfile("default");
    // Replaces the whole file. Only the first equals sign splits a line, so "first = one" survives
    // as a value. Blanks around keys and values are trimmed while those inside a value stay, and
    // comment lines may stand between entries.
    profile().write("computersystem.ini", "# leading comment\n"
                                          "[system]\n"
                                          "  HostOSName   =  VMware ESXi  \n"
                                          "PostErrorMessages = first = one\n"
                                          "# comment inside\n"
                                          "PostErrorMessages = second\n"
                                          "PostErrorCodes = 1, 200 255\n");
    ComputerSystemMRADataObject sys(log);
    std::unique_ptr<ComputerSystemMRA> src(computerSystemMRAFactory(log));
    ASSERT_EQ(src->getFirstData(false, &sys), 0);
    std::string os;
    ASSERT_EQ(sys.getHostOSName(os), 0);
    EXPECT_EQ(os, "VMware ESXi");
    std::vector<std::string> messages;
    ASSERT_EQ(sys.getPostErrorMessages(messages), 0);
    // A repeated key adds a value instead of replacing the earlier one, and the file order is
    // kept.
    EXPECT_EQ(messages, (std::vector<std::string>{"first = one", "second"}));
    std::vector<unsigned char> codes;
    ASSERT_EQ(sys.getPostErrorCodes(codes), 0);
    // Commas and blanks both separate numbers, even mixed in one line, and 255 is the largest
    // value that fits a byte.
    EXPECT_EQ(codes, (std::vector<unsigned char>{1, 200, 255}));
    // 256 is one too many for a byte. The whole read fails, and the valid 1 in front of it is not
    // delivered either.
    profile().set("computersystem.ini", "system", "PostErrorCodes", "1 256");
    // Emptied first, so the three codes from the previous read cannot be mistaken for output of
    // the failing one.
    codes.clear();
    EXPECT_NE(sys.getPostErrorCodes(codes), 0);
    EXPECT_TRUE(codes.empty());
}

} // namespace
