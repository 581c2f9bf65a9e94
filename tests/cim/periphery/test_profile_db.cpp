// The registered-profile table: catalogue contents, lookups and paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Logger.h"
#include "MRAControl.h"
#include "ProfileDB.h"
#include "TestBroker.h"
#include "ZKLUtil.h"

namespace {

using ZKL::ProfileDB;
using ZKL::PRPDBRec;
using ZKL::ZKLUtil;

typedef std::vector<std::pair<std::string, std::string>> Keys;

// Flattens a path's keys to name and value strings in index order. Comparing the result with a
// Keys literal therefore checks the order and the number of keys as well as their content; a path
// without keys gives an empty list.
Keys keys(const CmpiCpp::CmpiObjectPath &p) {
    Keys out;
    for (unsigned i = 0; i < p.getKeyCount(); ++i) {
        CmpiCpp::CmpiName name;
        // The value is returned while the name comes back through the second argument, so this
        // call has to precede name.str().
        CmpiCpp::CmpiData v = p.getKeyAt(i, name);
        out.emplace_back(name.str(), v.str());
    }
    return out;
}

// The members are built before SetUp runs, so host is computed before the test broker is handed to
// ZKLUtil. The broker is set through a static call and outlasts a single test unless TearDown
// replaces it.
class Profiles : public ::testing::Test {
  protected:
    void SetUp() override { ZKLUtil::setBroker(CmpiCpp::CmpiBroker(broker.cmpi())); }
    // Runs while the broker member still exists, so the null broker is in place before that member
    // is destroyed.
    void TearDown() override { ZKLUtil::setBroker(CmpiCpp::CmpiBroker(nullptr)); }

    simbroker::TestBroker broker;
    simbroker::CallScope scope;
    Logger log{"test"};
    std::string host = ZKLUtil::getHostName();
};

TEST_F(Profiles, NewTableIsEmpty) {
    ProfileDB db(log);
    EXPECT_EQ(db.getNumRecords(), 0u);
    PRPDBRec r;
    // A marker value: the failed read below must return 4 and leave the caller's record untouched.
    r.id = 77;
    EXPECT_EQ(db.getRecord(0, r), 4);
    EXPECT_EQ(r.id, 77);
}

TEST_F(Profiles, CatalogueRecords) {
    ProfileDB db(log);
    EXPECT_EQ(db.initialize(), 0);
    ASSERT_EQ(db.getNumRecords(), 45u);
    PRPDBRec r;
    ASSERT_EQ(db.getRecord(0, r), 0);
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.registeredName, "Software Inventory");
    EXPECT_EQ(r.classNames.size(), 10u);
    EXPECT_EQ(r.nameSpaces, std::vector<std::string>(10, "root/vrn"));
    EXPECT_EQ(r.classNames[3], "ZKL_FCHBAFirmwareIdentitiBIOS");
    ASSERT_EQ(db.getRecord(44, r), 0);
    EXPECT_EQ(r.registeredName, "QZ SAS HBA");
    EXPECT_EQ(r.id, 45);
    // Index 45 equals the record count, one past the last valid index 44. The id is still 45
    // afterwards because r keeps what the previous read stored.
    EXPECT_EQ(db.getRecord(45, r), 4);
    EXPECT_EQ(r.id, 45);

    // Every record is numbered by its position; organisation 1 carries the
    // maker's name, the others none.
    for (unsigned i = 0; i < 45; ++i) {
        ASSERT_EQ(db.getRecord(i, r), 0);
        EXPECT_EQ(r.id, static_cast<int>(i + 1));
        EXPECT_EQ(r.otherRegisteredOrganization, r.registeredOrganization == 1 ? "QZ WBEM TC" : "");
    }
}

TEST_F(Profiles, RecordFields) {
    ProfileDB db(log);
    db.initialize();
    struct Case {
        // Ids start at 1 and getRecord counts from 0, so case 26 reads index 25.
        unsigned id;
        int org;
        const char *name;
        const char *version;
        // Both lists hold ids of other records, and their order matters to the comparison: record
        // 22 lists 2, 15, 16 before 1. Record 44 references 43 and extends 22.
        std::vector<int> referenced, extended;
        std::vector<std::string> classes;
        // Only the number of namespaces is compared. It need not equal the number of classes:
        // record 37 has one class and no namespace.
        size_t nameSpaces;
    };
    const Case cases[] = {
        {2, 2, "Physical Asset", "1.0.0", {}, {}, {}, 0},
        {14, 2, "Base Server", "1.0.0", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {}, {}, 0},
        {22,
         11,
         "Host Hardware RAID Controller",
         "1.1.0",
         {2, 15, 16, 1, 17, 18, 19, 20, 21},
         {},
         {},
         0},
        {24, 11, "FC HBA", "1.3.0", {23}, {}, {}, 0},
        {26, 1, "QZ Base Server", "2.0.0", {25}, {14}, {"ZKL_ComputerSystem"}, 1},
        {37, 1, "QZ Record Log", "1.1.0", {}, {8}, {"ZKL_DVQRecordLog"}, 0},
        {38,
         1,
         "QZ Software Inventory",
         "2.0.0",
         {},
         {1},
         {"ZKL_ZKLSoftwareIdentity", "ZKL_SystemFirmware", "ZKL_PowerControllerFirmware",
          "ZKL_SASEnclosureFirmware", "ZKL_JQEnclosureFirmware", "ZKL_JQFirmware"},
         6},
        {39, 1, "QZ Profile Registration", "2.0.0", {}, {7}, {}, 0},
        {43,
         1,
         "QZ Storage Enclosure",
         "1.0.2",
         {},
         {},
         {"ZKL_JQStorageEnclosure", "ZKL_SASStorageEnclosure"},
         2},
        {44, 1, "QZ Ravelin", "2.0.0", {43}, {22}, {"ZKL_JQArraySystem"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        PRPDBRec r;
        ASSERT_EQ(db.getRecord(c.id - 1, r), 0);
        EXPECT_EQ(r.registeredOrganization, c.org);
        EXPECT_EQ(r.registeredName, c.name);
        EXPECT_EQ(r.registeredVersion, c.version);
        EXPECT_EQ(r.referencedIds, c.referenced);
        EXPECT_EQ(r.extendedIds, c.extended);
        EXPECT_EQ(r.classNames, c.classes);
        EXPECT_EQ(r.nameSpaces.size(), c.nameSpaces);
    }
}

// The arrays carry no length; a null pointer ends the string lists and a 0 ends the id lists. "C"
// and 7 stand behind the terminators and must not be picked up.
TEST_F(Profiles, RecordConstructorStopsAtTerminators) {
    const char *classes[] = {"A", "B", nullptr, "C"};
    const char *spaces[] = {"ns", nullptr};
    const int refs[] = {5, 6, 0, 7};
    // The null pointer given for the last list is accepted and yields no extended ids.
    PRPDBRec r(9, 1, "other", "name", "1.2.3", classes, spaces, refs, nullptr);
    EXPECT_EQ(r.classNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(r.nameSpaces, (std::vector<std::string>{"ns"}));
    EXPECT_EQ(r.referencedIds, (std::vector<int>{5, 6}));
    EXPECT_TRUE(r.extendedIds.empty());
    // refs + 2 points straight at the 0, so the list ends before its first element although 7
    // follows.
    PRPDBRec empty(1, 2, "", "n", "v", &emptyString, &emptyString, refs + 2, refs + 2);
    EXPECT_TRUE(empty.classNames.empty() && empty.nameSpaces.empty() &&
                empty.referencedIds.empty());
    EXPECT_EQ(qzRecordLogNameSpaces[0], nullptr);
    EXPECT_STREQ(qzFanClassNames[0], "ZKL_Fan");
    EXPECT_STREQ(qzFanNameSpaces[0], "root/vrn");
    EXPECT_EQ(qzFanClassNames[1], nullptr);
}

TEST_F(Profiles, Lookups) {
    ProfileDB db(log);
    db.initialize();
    db.initialize(); // a second copy: lookups still find the first
    // initialize() appends to the table instead of replacing it: 45 + 45 = 90.
    EXPECT_EQ(db.getNumRecords(), 90u);
    struct Case {
        int org;
        const char *other;
        const char *name;
        const char *version;
        const char *id; // nullptr: no match
    };
    // An empty version matches whatever version the record has, while a given one must be equal,
    // so Fan "1.1.0" finds nothing. The other fields have no such wildcard: "fan" fails on letter
    // case, and QZ Ravelin under organisation 1 fails when the other organisation is left empty.
    const Case cases[] = {
        {2, "", "Fan", "", "VRN:3"},
        {2, "", "Fan", "1.0.0", "VRN:3"},
        {2, "", "Fan", "1.1.0", nullptr},
        {2, "", "fan", "", nullptr},
        {1, "QZ WBEM TC", "QZ Ravelin", "", "VRN:44"},
        {1, "", "QZ Ravelin", "", nullptr},
        {2, "QZ WBEM TC", "QZ Ravelin", "", nullptr},
        {11, "", "FC HBA", "1.3.0", "VRN:24"},
        {1, "QZ WBEM TC", "QZ FC HBA", "1.0.5", "VRN:42"},
        {2, "", "Software Inventory", "1.0.0", "VRN:1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CmpiCpp::CmpiObjectPath p = db.getECTPpath(c.org, c.other, c.name, c.version);
        // A failed lookup still returns a path object, recognisable by its empty class name and
        // lack of keys.
        if (!c.id) {
            EXPECT_EQ(p.getKeyCount(), 0u);
            EXPECT_EQ(p.getClassName().str(), "");
            continue;
        }
        EXPECT_EQ(p.getNameSpace().str(), "interop");
        EXPECT_EQ(p.getClassName().str(), "ZKL_RegisteredProfile");
        EXPECT_EQ(p.getHost().str(), host);
        EXPECT_EQ(keys(p), (Keys{{"InstanceID", c.id}}));
    }
}

TEST_F(Profiles, ScopedComputerSystemPaths) {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zkl-prp-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    {
        // The profile lives in this inner block so that it is destroyed before its directory is
        // removed.
        auto profile = zkl_mra_control::MRAProfile::copyOf(
            std::string(ZKL_TEST_SOURCE_DIR) + "/sim/hosts/default/cim", dir);
        profile.activate();
        ProfileDB db(log);
        // The table was never initialised here: the scoped paths do not depend on its records.
        CmpiCpp::CmpiObjectPath cs = db.getScopedPathToComputerSystem();
        EXPECT_EQ(cs.getNameSpace().str(), "root/vrn");
        EXPECT_EQ(cs.getClassName().str(), "ZKL_ComputerSystem");
        EXPECT_EQ(cs.getHost().str(), host);
        EXPECT_EQ(keys(cs), (Keys{{"CreationClassName", "ZKL_ComputerSystem"}, {"Name", host}}));
        EXPECT_EQ(keys(cs), keys(ZKLUtil::getComputerSystemPath()));

        CmpiCpp::CmpiObjectPath fc = db.getScopedPathToFCHBAComputerSystem();
        EXPECT_EQ(fc.getClassName().str(), "ZKL_FCHBAComputerSystem");
        EXPECT_EQ(fc.getHost().str(), host);
        EXPECT_EQ(keys(fc), (Keys{{"CreationClassName", "ZKL_FCHBAComputerSystem"},
                                  {"Name", "36353830-3030-4D32-3233-303430334A34"}}));
        // Once the UUID query fails, the path still has both keys but Name, at index 1, is empty.
        // The earlier call on the same db returned a value, so the UUID is not remembered between
        // calls.
        profile.fail("computersystem.ini", "system", "getSystemUUID");
        EXPECT_EQ(keys(db.getScopedPathToFCHBAComputerSystem())[1].second, "");
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    // The environment belongs to the process, so a value left here would reach later tests after
    // the directory is gone.
    unsetenv("ZKL_MRA_DIR");
}

TEST_F(Profiles, LogSourceAndDestructorLine) {
    // Declared outside the block so that it is still capturing when db is destroyed.
    LogCapture capture;
    {
        ProfileDB db(log);
        EXPECT_TRUE(capture.records().empty());
    }
    // Taken after the block has ended; the single record expected comes from the destructor, since
    // construction logged nothing.
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].source, "test:ProfileDB");
    EXPECT_EQ(records[0].text, "dxtor()");
    // The ":ProfileDB" suffix appears only in the table's own log source; the logger passed in
    // keeps its name.
    EXPECT_EQ(log.getLogSource(), "test");
}

} // namespace
