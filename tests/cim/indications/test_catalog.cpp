// The indication catalogue: variant choice by machine name, lookups by id,
// the empty catalogue and its log lines.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "IndicationDB.h"
#include "Logger.h"
#include "MachineName.h"

namespace {

using ZKL::IndDBRec;
using ZKL::IndicationDB;

// Every id a catalogue answers, found by scanning a range wider than any id.
std::vector<int> answeredIds(const std::string &cls) {
    // The catalogue is built afresh on each call and picks its variant from the machine name in
    // force at that moment, so callers set a machine_name::Scope first.
    Logger log("test");
    IndicationDB db(log, cls);
    std::vector<int> ids;
    // The ascending scan yields each id once and in order, so the result compares directly, as a
    // vector, with the ascending lists in kIndex. It starts below zero to show that negative ids
    // find nothing, and it takes in 0, the one id the empty catalogue answers.
    for (int id = -5; id <= 1000; ++id) {
        IndDBRec rec;
        if (db.getRecord(id, rec) == 0) {
            EXPECT_EQ(rec.id, id);
            ids.push_back(id);
        }
    }
    return ids;
}

// The general list holds the ids answered under any machine name other than "ia64", the quellmark
// list those answered under "ia64".
struct ClassIds {
    const char *cls;
    std::vector<int> general; // empty: the variant lacks the class
    std::vector<int> quellmark;
};

// Keep each list ascending and without repeats, or the vector comparison with answeredIds fails. A
// record added to a variant needs its id here and a higher total in the test below.
const ClassIds kIndex[] = {
    {"ZKL_FanIndication", {1, 2, 3, 4, 5, 6, 8, 9, 10, 100}, {100}},
    {"ZKL_PowerSupplyIndication", {1, 2, 3, 4, 5, 6, 8, 9, 20, 21, 100, 201}, {100, 201}},
    {"ZKL_BaseServerIndication",
     {1, 100, 101, 102, 103, 200, 201, 202, 203, 204},
     {1, 100, 101, 102, 103}},
    {"ZKL_CPUIndication", {1, 2, 3, 100}, {100}},
    {"ZKL_MemoryIndication", {1, 2, 3, 4, 100}, {100}},
    {"ZKL_RavelinIndication", {6, 7, 8, 9, 10, 11, 100}, {6, 7, 8, 9, 10, 11, 100}},
    {"ZKL_RavelinCntlrIndication", {1, 2}, {1, 2}},
    {"ZKL_RavelinStorageVolumeIndication", {1, 2, 3}, {1, 2, 3}},
    {"ZKL_RavelinDiskDriveIndication", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"ZKL_RavelinStorageEnclosureIndication", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    {"ZKL_RavelinStorageEnclosureTempIndication", {7, 8, 9}, {7, 8, 9}},
    {"ZKL_MCARecordLogIndication", {}, {1}},
    {"ZKL_SELRecordLogIndication", {}, {1}},
    {"ZKL_SensorIndication", {1, 2, 100}, {100}},
    {"ZKL_ConfigRecordLogIndication", {100, 201}, {100, 201}},
    {"ZKL_EthernetIndication",
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 100, 201},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 100, 201}},
    {"ZKL_SASIndication",
     {1,   2,   101, 102, 103, 201, 202, 203, 204, 301,
      302, 303, 304, 305, 306, 307, 308, 309, 401, 402},
     {}},
    {"ZKL_MPIndication", {1, 2, 3, 4, 5, 6, 7, 100}, {1, 2, 3, 4, 5, 6, 7, 100}},
    {"ZKL_QWInstallerIndication", {100}, {}},
};

// A class a variant lacks answers only 0, with the empty record.
std::vector<int> expectedIds(const std::vector<int> &ids) {
    return ids.empty() ? std::vector<int>{0} : ids;
}

TEST(Catalogue, EachClassAnswersExactlyItsIdsOnEachServerLine) {
    size_t general = 0, quellmark = 0;
    for (const ClassIds &c : kIndex) {
        {
            // The inner block ends this Scope before the next one is made, so the two machine
            // names never overlap.
            machine_name::Scope m("x86_64");
            EXPECT_EQ(answeredIds(c.cls), expectedIds(c.general)) << c.cls << " general";
        }
        {
            machine_name::Scope m("ia64");
            EXPECT_EQ(answeredIds(c.cls), expectedIds(c.quellmark)) << c.cls << " ia64";
        }
        // The totals add up the table's lists, not the answers. ZKL_SASIndication therefore adds
        // 20 to general and 0 to quellmark, although its ia64 catalogue still answers id 0.
        general += c.general.size();
        quellmark += c.quellmark.size();
    }
    EXPECT_EQ(general, 120u);
    EXPECT_EQ(quellmark, 72u);
}

TEST(Catalogue, RecordsCarryTheClassArgument) {
    for (const char *machine : {"x86_64", "ia64"}) {
        machine_name::Scope m(machine);
        for (const ClassIds &c : kIndex) {
            // The std::string makes this a comparison of characters; two const char pointers would
            // be compared by address.
            const std::vector<int> &ids = std::string(machine) == "ia64" ? c.quellmark : c.general;
            // A class the variant lacks has only the empty record, whose class is "NONE" and not
            // the name passed in, so the checks below would not hold for it.
            if (ids.empty())
                continue;
            Logger log("test");
            IndicationDB db(log, c.cls);
            for (int id : ids) {
                IndDBRec rec;
                ASSERT_EQ(db.getRecord(id, rec), 0) << c.cls << " " << id;
                EXPECT_EQ(rec.indicationClass, c.cls);
                EXPECT_FALSE(rec.providerName.empty());
                EXPECT_TRUE(rec.auxText2.empty());
                EXPECT_TRUE(rec.auxText3.empty());
                EXPECT_GE(rec.perceivedSeverity, 2);
                EXPECT_LE(rec.perceivedSeverity, 6);
            }
        }
    }
}

// The fan class tells the variants apart by count alone: 10 records on the general line, 1 on the
// other. The near misses cover a change of case, a trailing blank, one character too many, one too
// few and no name at all.
TEST(Catalogue, OnlyTheExactNameIa64SelectsTheQuellmarkLine) {
    struct {
        const char *machine;
        size_t fanRecords;
        const char *line;
    } cases[] = {
        {"ia64", 1, "making DB for quellmark"},       {"IA64", 10, "making DB for non-quellmark"},
        {"ia64 ", 10, "making DB for non-quellmark"}, {"ia645", 10, "making DB for non-quellmark"},
        {"ia6", 10, "making DB for non-quellmark"},   {"x86_64", 10, "making DB for non-quellmark"},
        {"", 10, "making DB for non-quellmark"},
    };
    for (const auto &c : cases) {
        machine_name::Scope m(c.machine);
        // The capture has to exist before answeredIds builds the catalogue, because the variant
        // line is logged during construction.
        LogCapture capture;
        EXPECT_EQ(answeredIds("ZKL_FanIndication").size(), c.fanRecords) << c.machine;
        EXPECT_TRUE(capture.contains(Logger::LEVEL_INFO, c.line)) << c.machine;
    }
}

// The "NONE" in providerName and eventID separates this stored record from a default IndDBRec,
// where both are empty. A lookup that returned 0 without filling the record would fail here.
void expectEmptyRecord(const IndDBRec &rec) {
    EXPECT_EQ(rec.indicationClass, "NONE");
    EXPECT_EQ(rec.id, 0);
    EXPECT_EQ(rec.providerName, "NONE");
    EXPECT_EQ(rec.eventID, "NONE");
    EXPECT_EQ(rec.perceivedSeverity, 2);
    EXPECT_EQ(rec.eventCategory, 0u);
    EXPECT_EQ(rec.auxCode, 0u);
    EXPECT_EQ(rec.alertType, 5);
    EXPECT_EQ(rec.probableCause, 0);
    for (const std::string *s :
         {&rec.description, &rec.summary, &rec.auxText, &rec.auxText2, &rec.auxText3,
          &rec.probableCauseDescription, &rec.recommendedActions})
        EXPECT_TRUE(s->empty());
}

TEST(Catalogue, UnknownNamesGiveTheEmptyCatalogue) {
    // Class names match exactly: another case, a blank at either end, a prefix or an extra letter
    // all lead to the empty catalogue, which answers 0 for id 0 and 4 for other ids.
    for (const char *name : {"zkl_fanindication", "ZKL_FanIndication ", "", "ZKL_Fan",
                             " ZKL_FanIndication", "ZKL_FanIndicationX"}) {
        LogCapture capture;
        Logger log("test");
        IndicationDB db(log, name);
        IndDBRec rec;
        ASSERT_EQ(db.getRecord(0, rec), 0) << '"' << name << '"';
        expectEmptyRecord(rec);
        IndDBRec other;
        EXPECT_EQ(db.getRecord(100, other), 4);
        EXPECT_EQ(db.getRecord(1, other), 4);
        EXPECT_TRUE(capture.contains(
            Logger::LEVEL_INFO,
            std::string("making empty DB for unrecognized provider name ") + name));
    }
}

TEST(Catalogue, AFailingUnameGivesTheEmptyCatalogueForAnyClass) {
    machine_name::Scope m("x86_64");
    // The failure must be armed before the constructor runs, since that is where the machine name
    // is read. The class name is a known one, so the empty catalogue can only come from the failed
    // call.
    machine_name::failNext(true);
    LogCapture capture;
    Logger log("test");
    IndicationDB db(log, "ZKL_FanIndication");
    IndDBRec rec;
    ASSERT_EQ(db.getRecord(0, rec), 0);
    expectEmptyRecord(rec);
    EXPECT_EQ(db.getRecord(1, rec), 4);
    EXPECT_TRUE(capture.contains(Logger::LEVEL_INFO, "making empty DB for failed uname"));
    EXPECT_FALSE(capture.contains("making DB for non-quellmark"));
}

TEST(Catalogue, AFailedLookupLeavesTheCallersRecordAlone) {
    Logger log("test");
    IndicationDB db(log, "ZKL_BaseServerIndication");
    IndDBRec rec;
    EXPECT_EQ(db.getRecord(2, rec), 4);
    // Id 0 is found only in the empty catalogue; one with real records returns 4 for it, as for
    // any missing id.
    EXPECT_EQ(db.getRecord(0, rec), 4);
    EXPECT_EQ(rec.indicationClass, "NONE");
    EXPECT_EQ(rec.id, 0);
    EXPECT_TRUE(rec.providerName.empty());
    EXPECT_TRUE(rec.eventID.empty());
    EXPECT_TRUE(rec.summary.empty());

    // The second half repeats the check with a filled record: after the miss on id 7, the values
    // from id 100 must still be there.
    ASSERT_EQ(db.getRecord(100, rec), 0);
    IndDBRec kept = rec;
    EXPECT_EQ(db.getRecord(7, rec), 4);
    EXPECT_EQ(rec.summary, kept.summary);
    EXPECT_EQ(rec.id, 100);
}

TEST(Catalogue, LookupIsByIdNeverByEventIdText) {
    Logger log("test");
    IndicationDB drives(log, "ZKL_RavelinDiskDriveIndication");
    IndDBRec rec;
    ASSERT_EQ(drives.getRecord(1, rec), 0);
    EXPECT_EQ(rec.eventID, "201");
    EXPECT_EQ(drives.getRecord(201, rec), 4);

    IndicationDB server(log, "ZKL_BaseServerIndication");
    // Four records share the event id "1", so eventID is no unique key within a class. Ids 200 and
    // 202 exist only on the general line, so this test needs a machine name other than "ia64".
    for (int id : {1, 101, 200, 202}) {
        ASSERT_EQ(server.getRecord(id, rec), 0);
        EXPECT_EQ(rec.eventID, "1") << id;
        EXPECT_EQ(rec.id, id);
    }
}

TEST(Catalogue, HandsOutCopies) {
    Logger log("test");
    IndicationDB db(log, "ZKL_FanIndication");
    IndDBRec first;
    ASSERT_EQ(db.getRecord(3, first), 0);
    // The stored text ends in a blank, so the edit gives "A fan has failed. Fan 7". The second
    // lookup must return the text without the 7, which shows that callers may complete their
    // record freely.
    first.description += "7";
    first.perceivedSeverity = 99;
    IndDBRec second;
    ASSERT_EQ(db.getRecord(3, second), 0);
    EXPECT_EQ(second.description, "A fan has failed. Fan ");
    EXPECT_EQ(second.perceivedSeverity, 5);
}

TEST(Catalogue, LogsUnderItsOwnSourceAndLeavesTheCallersLogger) {
    Logger log("ZKLFan:FanIndication");
    // The inner block destroys the catalogue before the texts are read; otherwise "dxtor()" would
    // be missing from the captured lines.
    LogCapture capture;
    {
        IndicationDB db(log, "ZKL_FanIndication");
        IndDBRec rec;
        db.getRecord(100, rec);
        db.getRecord(7, rec);
    }
    EXPECT_EQ(log.getLogSource(), "ZKLFan:FanIndication");
    std::vector<std::string> expected = {
        "cxtor()",      "making DB for non-quellmark", "getRecord for event 100",
        "Found record", "getRecord for event 7",       "No record found.",
        "dxtor()"};
    ASSERT_EQ(capture.texts(), expected);
    for (const LogRecord &r : capture.records()) {
        EXPECT_EQ(r.source, "ZKLFan:FanIndication:IndicationDB");
        EXPECT_EQ(r.level, Logger::LEVEL_INFO);
    }
}

TEST(Catalogue, DefaultAndSixteenArgumentRecords) {
    IndDBRec def;
    EXPECT_EQ(def.indicationClass, "NONE");
    EXPECT_EQ(def.id, 0);
    EXPECT_TRUE(def.providerName.empty() && def.eventID.empty() && def.description.empty() &&
                def.summary.empty() && def.auxText.empty() && def.auxText2.empty() &&
                def.auxText3.empty() && def.probableCauseDescription.empty() &&
                def.recommendedActions.empty());

    // Every argument has a different value, so two swapped fields show up. Note the order:
    // description comes before summary, and the category, auxiliary code and auxiliary text stand
    // before the alert type.
    IndDBRec r("C", 7, "P", "E", 3, "D", "S", 8, 9, "A", 10, "A2", "A3", 11, "PC", "RA");
    IndDBRec copy(r);
    IndDBRec assigned;
    assigned = r;
    for (const IndDBRec *x : {&r, &copy, &assigned}) {
        EXPECT_EQ(x->indicationClass, "C");
        EXPECT_EQ(x->id, 7);
        EXPECT_EQ(x->providerName, "P");
        EXPECT_EQ(x->eventID, "E");
        EXPECT_EQ(x->perceivedSeverity, 3);
        EXPECT_EQ(x->description, "D");
        EXPECT_EQ(x->summary, "S");
        EXPECT_EQ(x->eventCategory, 8u);
        EXPECT_EQ(x->auxCode, 9u);
        EXPECT_EQ(x->auxText, "A");
        EXPECT_EQ(x->alertType, 10);
        EXPECT_EQ(x->auxText2, "A2");
        EXPECT_EQ(x->auxText3, "A3");
        EXPECT_EQ(x->probableCause, 11);
        EXPECT_EQ(x->probableCauseDescription, "PC");
        EXPECT_EQ(x->recommendedActions, "RA");
    }
}

TEST(Catalogue, MakeAppendsAfterTheBuiltRecords) {
    Logger log("test");
    IndicationDB db(log, "ZKL_FanIndication");
    // Id 3 already exists among the built records and 55 does not. The duplicate is accepted but
    // stays hidden, because a lookup returns the earliest match: id 3 still gives "QZ Cooling",
    // while 55 gives "Y".
    db.make(IndDBRec("ZKL_FanIndication", 3, "X", "X", 2, "", "", 0, 0, "", 5, "", "", 0, "", ""));
    db.make(
        IndDBRec("ZKL_FanIndication", 55, "Y", "55", 2, "", "", 0, 0, "", 5, "", "", 0, "", ""));
    IndDBRec rec;
    ASSERT_EQ(db.getRecord(3, rec), 0);
    EXPECT_EQ(rec.providerName, "QZ Cooling") << "the first record with the id wins";
    ASSERT_EQ(db.getRecord(55, rec), 0);
    EXPECT_EQ(rec.providerName, "Y");
}

} // namespace
