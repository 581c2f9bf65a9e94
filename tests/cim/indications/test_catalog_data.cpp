// The catalogue's compiled-in rows, record by record for a sample of every
// catalogue: texts byte for byte (trailing and doubled blanks included) and
// every code, on both server lines where they differ.
#include <gtest/gtest.h>

#include "IndicationDB.h"
#include "Logger.h"
#include "MachineName.h"

namespace {

using ZKL::IndDBRec;
using ZKL::IndicationDB;

// One row names a lookup (machine, class, id) and the values it must return. The rows are
// brace-initialized by position, so the order of these members is part of the table's format. It
// differs from the IndDBRec constructor, which takes description before summary and puts the
// category, codes and auxiliary text after both.
struct Expected {
    // Selects the variant for this row. Where both lines word a record differently, the table can
    // hold it twice, as with drive id 6, whose action ends in two full stops under G and one under
    // Q.
    const char *machine;
    const char *cls;
    // The key passed to getRecord. It is unique only within a class: id 201 appears below for the
    // power supply, base server, Ethernet and configuration log classes, with different records.
    int id;
    // The provider is a property of the record, not of the class. ZKL_BaseServerIndication alone
    // has rows with "QZ WBEM", "QZ Test", "QZ Recovery" and "QZ POST".
    const char *providerName;
    // Text that need not equal the id: drive id 6 has "206", base server id 202 has "1" and
    // configuration log id 201 has "20". Copy it from the record and do not derive it from the id.
    const char *eventID;
    // The rows run from 2 to 6. The test events show the scale at work: the informational one
    // (101) has 2 and the critical one (103) has 6.
    int severity;
    // Follows the single record as well, so it cannot be filled in per class: fan ids 1, 6 and 9
    // have 23, but the fan heart beat, id 100, has 1.
    unsigned int category;
    // Zero in all but two rows: Ethernet id 4 has 12 and Ethernet id 14 has 1.
    unsigned int auxCode;
    // An unused text is written as "" and never as a null pointer, because comparing a std::string
    // with a null const char pointer is undefined. Only the consolidated status rows have text
    // here.
    const char *auxText;
    // Varies inside a class too: for ZKL_MPIndication, ids 2, 3 and 100 have 7, while id 7 has 5.
    unsigned short alertType;
    unsigned short cause;
    // Stands before description here, the reverse of the IndDBRec constructor. Both are plain
    // strings, so a swapped pair compiles and shows up only as two failed comparisons.
    const char *summary;
    // Several descriptions end in a blank, such as "A fan has been removed. Fan ". That blank is
    // part of the stored text, and trimming it in the table makes the row fail.
    const char *description;
    // Records that look alike still need their own text. On the ia64 line the cause for power
    // supply id 201 reads "caused by one activation", and for Ethernet id 201 "caused by
    // activation".
    const char *causeText;
    const char *action;
};

// Short names keep the rows narrow. G can be any name but the exact "ia64", since all others
// select the general line; Q must be exactly that.
const char *const G = "x86_64";
const char *const Q = "ia64";

// Long texts are split into adjacent literals, which the language joins with nothing in between.
// The blank between two words must therefore sit inside one of the pieces, and rewrapping a text
// must neither drop nor double it. A class needs a row under a machine whose variant has it: the
// MCA and SEL logs appear only under Q, the SAS and installer classes only under G.
const Expected kRows[] = {
    // fan and base server
    {G, "ZKL_FanIndication", 1, "QZ Cooling", "1", 2, 23, 0, "", 5, 1, "Fan removed",
     "A fan has been removed. Fan ", "Fan Removed",
     "Check the system fan configuration.  Verify that this fan was removed intentionally"},
    {G, "ZKL_FanIndication", 6, "QZ Cooling", "6", 4, 23, 0, "", 5, 88, "Cooling redundancy lost",
     "Cooling redundancy has been lost. Cooling Redundancy Set ",
     "Cooling Redundancy has been Lost",
     "Check the fan configuration and check the status of the cooling redundancy.  Ensure the "
     "system is being cooled adequately.  Add or replace fans if necessary."},
    {G, "ZKL_FanIndication", 9, "QZ Cooling", "9", 4, 23, 0, "", 5, 1, "Fan degraded.",
     "A fan has degraded. Fan ", "Fan Degraded",
     "Please check the degraded fan and replace if necessary."},
    {Q, "ZKL_FanIndication", 100, "QZ Cooling", "100", 2, 1, 0, "", 5, 1,
     "Fan Heart Beat indication Id:", "Fan Heart Beat test indication", "Fan Heart Beat",
     "No action is recommended"},
    {G, "ZKL_BaseServerIndication", 1, "QZ WBEM", "1", 2, 1, 0, "", 5, 1,
     "WBEM Providers started indication Id:", "QZ Management WBEM Providers have started.",
     "WBEM Providers Started", "No action is recommended"},
    {G, "ZKL_BaseServerIndication", 101, "QZ Test", "1", 2, 1, 0, "", 5, 1, "Test Event Id: ",
     "This is an Informational Test Event. ", "Test Indication", "No action is recommended"},
    {Q, "ZKL_BaseServerIndication", 101, "QZ Test", "1", 2, 1, 0, "", 5, 1, "Test Event Id: ",
     "This is an Informational Test Event", "Test Indication", "No action is recommended"},
    {Q, "ZKL_BaseServerIndication", 103, "QZ Test", "3", 6, 1, 0, "", 5, 1, "Test Event Id: ",
     "This is a Critical Test Event", "Test Indication", "No action is recommended"},
    {G, "ZKL_BaseServerIndication", 201, "QZ Recovery", "2", 5, 23, 0, "", 5, 51,
     "Thermal reboot occurred", "The system has rebooted from thermal shutdown event",
     "Thermal Reboot Occurred",
     "Replace any failed or removed fans.  Insure the air flow into; out of; and within the "
     "system chassis is not obstructed."},
    {G, "ZKL_BaseServerIndication", 202, "QZ POST", "1", 5, 4, 0, "", 5, 8, "POST errors occurred",
     "Power-On-Self-Test errors occurred during the last system startup", "POST Errors Occurred",
     "Determine the nature of the POST error and take corrective action."},
    // power supply, processor, memory, sensor
    {Q, "ZKL_PowerSupplyIndication", 201, "QZ Consolidated Status", "1", 2, 1, 0,
     "Consolidated Status Policy Changed", 7, 1,
     "Consolidated Status Collection operational status policy has changed.",
     "QZ_GroupSystemSpecificCollection operational status policy has been modified to monitor "
     "operational status from a different set of managed elements.",
     "This group status policy change is caused by one activation or deactivation of State "
     "Propagation Filtering for existing managed elements in QZ_GroupSystemSpecificCollection",
     "Inspect members of collection to discover whether each managed element status is included "
     "in collection operational status."},
    {G, "ZKL_PowerSupplyIndication", 9, "QZ Power", "9", 5, 16, 0, "", 5, 89,
     "Power supply failed - input power lost",
     "A power supply has failed - input power lost. Power Supply ",
     "Power Supply failed due to input power loss",
     "Check the input power being supplied to the failed power supply and reconnect power."},
    {G, "ZKL_CPUIndication", 3, "QZ Processor", "3", 4, 2, 0, "", 5, 1,
     "CPU Predictive failure detected", "CPU Predictive Failure Notification",
     "CPU Predictive failure detected", "Replace the failing processor."},
    {G, "ZKL_MemoryIndication", 2, "QZ Memory", "2", 5, 3, 0, "", 5, 1, "Memory board error",
     "A memory board has an error. ", "Memory Board Error",
     "Check the memory configuration and replace the memory board and memory modules as "
     "necessary. "},
    {G, "ZKL_SensorIndication", 1, "QZ Temperature", "1", 5, 23, 0, "", 5, 51,
     "Temperature threshhold exceeded detected",
     "A temperature sensor has detected that the temperature has exceeded the normal operating "
     "range. Temperature Sensor ",
     "Temperature threshold exceeded detected",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {Q, "ZKL_SensorIndication", 100, "QZ Sensor", "100", 2, 1, 0, "", 5, 1,
     "Sensor Heart Beat indication Id:", "Sensor Heart Beat test indication", "Sensor Heart Beat",
     "No action is recommended"},
    // array controller
    {G, "ZKL_RavelinIndication", 10, "QZ Ravelin", "10", 2, 6, 0, "", 5, 35,
     "Controller cache status temporarily disabled",
     "A Ravelin controller Cache status has changed to Temporarily Disabled.  This may be caused "
     "by a rebuild or configuration change. Normal operation will return after background "
     "operations have completed.",
     "Array Controller Cache Status Changed to Temporarily Disabled", "No action is recommended"},
    {Q, "ZKL_RavelinCntlrIndication", 2, "QZ Ravelin", "2", 5, 6, 0, "", 5, 24,
     "Controller status Error", "A Ravelin controller status has changed Error",
     "Array Controller Status Changed to Error", "Check controller status and run diagnostics."},
    {G, "ZKL_RavelinStorageVolumeIndication", 1, "QZ Ravelin", "101", 2, 6, 0, "", 5, 1,
     "Logical drive status OK", "A logical drive status has changed from non-OK state to OK",
     "Logical Drive Status Changed to OK", "No action is recommended"},
    {G, "ZKL_RavelinDiskDriveIndication", 6, "QZ Ravelin", "206", 5, 6, 0, "", 5, 86,
     "Physical drive in Predictive Failure  state",
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out",
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data.."},
    {Q, "ZKL_RavelinDiskDriveIndication", 6, "QZ Ravelin", "206", 5, 6, 0, "", 5, 86,
     "Physical drive in Predictive Failure  state",
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out",
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data."},
    {Q, "ZKL_RavelinDiskDriveIndication", 11, "QZ Ravelin", "211", 2, 6, 0, "", 5, 86,
     "Physical drive in Predictive Failure  state",
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out 56 Day Threshold",
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data."},
    // storage enclosure and SAS
    {G, "ZKL_RavelinStorageEnclosureIndication", 1, "QZ Ravelin", "301", 3, 17, 0, "", 5, 89,
     "Power Supply status Non-Redundant",
     "A Storage Enclosure Power Subsystem status has changed to non-redundant.",
     "Redundant Power Supply Status Changed to Non-Redundant",
     "Check status of all enclosure power supplies. Ensure that power supplies have not failed. "
     "Add or replace power supplies as necessary."},
    {Q, "ZKL_RavelinStorageEnclosureTempIndication", 8, "QZ Ravelin", "308", 3, 24, 0, "", 5, 51,
     "Temperature sensor status Warning Condition",
     "A Storage Enclosure Temperature sensor status has changed to Warning Condition. This "
     "indicates the enclosure temperature is above normal, otherwise enclosure is still operating "
     "normally.",
     "Temperature Status Changed to Warning Condition",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {G, "ZKL_SASIndication", 2, "QZ SAS HBA", "2", 5, 11, 0, "", 5, 2, "HBA status Error",
     "A SAS/SATA HBA status has changed to Error.", "HBA Status Changed to Error",
     "Replace the HBA"},
    {G, "ZKL_SASIndication", 305, "QZ SAS", "305", 3, 24, 0, "", 5, 94, "Fan status Degraded",
     "A Storage Enclosure Fan status has changed to Degraded. An enclosure has detected there may "
     "a problem with one or more of the fans.",
     "Fan Degraded",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {G, "ZKL_SASIndication", 402, "QZ SAS", "402", 3, 29, 0, "", 5, 62,
     "Physical drive status authentication failure",
     "A physical drive status has changed to Error due to authentication failure",
     "Physical drive status has changed to authentication failure ",
     "Replace the failed or removed physical drives."},
    // Ethernet
    {G, "ZKL_EthernetIndication", 2, "QZ Ethernet", "2", 6, 9, 0, "", 2, 7,
     "The Network interface has lost connectivity.",
     "If the Network Interface is a Ethernet Port, the Ethernet Port has transitioned from OK to "
     "Error.",
     "Network Interface Lost Connectivity",
     "View the Ethernet Port status in QZ Systems Lumivex Manager (KXB).  View the System Event "
     "Log for additional information."},
    {Q, "ZKL_EthernetIndication", 2, "QZ Ethernet", "2", 6, 9, 0, "", 2, 7,
     "Network interface lost connectivity",
     "A network interface has failed. An Ethernet adapter's status changed from OK to Error, or "
     "an Ethernet team's status changed to Error from another state.",
     "Network Interface Lost Connectivity",
     "Check the network cables, switches, and hubs for the cause of the failure."},
    {Q, "ZKL_EthernetIndication", 3, "QZ Ethernet", "3", 2, 9, 0, "", 2, 1,
     "Network connectivity restored",
     "A failed network interface was restored. An Ethernet port's status changed from an Error "
     "state to a non-Error state.",
     "Network Connectivity now Restored", "No action is recommended."},
    {G, "ZKL_EthernetIndication", 14, "QZ Ethernet", "14", 2, 9, 1, "", 2, 1,
     "Provider cannot access data source",
     "The event provider encountered a non-fatal error. Some information may not be available.",
     "Provider Cannot Access Data Source",
     "Isolated instances of this event are not a cause for concern. If continued instances of "
     "this event occur, contact QZ Support."},
    {G, "ZKL_EthernetIndication", 4, "QZ Ethernet", "4", 3, 9, 12, "", 2, 88,
     "Ethernet team's redundancy decreased",
     "An Ethernet team's redundancy has decreased. A team member has changed to failed or "
     "degraded state.",
     "Ethernet Team Redundancy Decreased",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {Q, "ZKL_EthernetIndication", 201, "QZ Consolidated Status", "1", 2, 1, 0,
     "Consolidated Status Policy Changed", 7, 1,
     "Consolidated Status Collection operational status policy has changed.",
     "QZ_GroupSystemSpecificCollection operational status policy has been modified to monitor "
     "operational status from a different set of managed elements.",
     "This group status policy change is caused by activation or deactivation of State "
     "Propagation Filtering for existing managed elements in QZ_GroupSystemSpecificCollection",
     "Inspect members of collection to discover whether each managed element status is included "
     "in collection operational status."},
    // management processor, record logs, installer
    {G, "ZKL_MPIndication", 100, "QZ MP", "100", 2, 1, 0, "", 7, 1, "MP Heart Beat indication Id:",
     "MP Heart Beat test indication", "MP Heart Beat", "No action is recommended"},
    {G, "ZKL_MPIndication", 2, "QZ Consolidated Status", "2", 2, 1, 0,
     "Consolidated Status Changed", 7, 1,
     "Consolidated Status Collection operational status has transitioned to OK.",
     "Consolidated Status Collection operational status has transitioned to OK or participating "
     "members in the QZ_GroupSystemSpeciticCollection have transitioned to OK.",
     "Operational Status of participating members in this collection have transitioned to OK "
     "from Degraded or Error state. These Operational Status changes could have also affected the "
     "QZ_GroupSystemSpecificCollections operational status.",
     "None"},
    {Q, "ZKL_MPIndication", 2, "QZ Consolidated Status", "2", 2, 1, 0,
     "Consolidated Class Status Changed", 7, 1,
     "Consolidated Status Collection operational status has transitioned to OK.",
     "Consolidated Status Collection operational status has transitioned to OK or participating "
     "members in the QZ_GroupSystemSpeciticCollection have transitioned to OK.",
     "Operational Status of participating members in this collection have transitioned to OK "
     "from Degraded or Error state. These Operational Status changes could have also affected the "
     "QZ_GroupSystemSpecificCollection operational status.",
     "None"},
    {Q, "ZKL_MPIndication", 3, "QZ Consolidated Status", "3", 3, 1, 0,
     "Consolidated Status Changed", 7, 1,
     "Consolidated Status Collection operational status has transitioned to Degraded.",
     "Consolidated Status Collection operational status has transitioned to Degraded or "
     "participating members in the QZ_GroupSystemSpeciticCollection are now Degraded  or Failed.",
     "Operational Status of participating members in this collection have transitioned to "
     "Degraded or Error state. These Operational Status changes could have also affected the "
     "QZ_GroupSystemSpecificCollection operational status",
     "Inspect the members of the collection to indict degraded or failing collection members."},
    {G, "ZKL_MPIndication", 7, "QZ MP", "7", 3, 1, 0, "", 5, 1,
     "Remote Lumivex/ Kestrelgate Interface Error.",
     "The host OS has detected an error in the Remote Lumivex/ Kestrelgate interface.  The "
     "firmware is not responding.",
     "Remote Lumivex/ Kestrelgate Interface Error",
     "Detected uKR interface error. Refer to uKR log."},
    {Q, "ZKL_MCARecordLogIndication", 1, "QZ MCA Record Log", "201", 2, 6, 0, "", 5, 1, "<Summary>",
     "<Description>", "<Probable Cause>", "<Recommended Action>"},
    {Q, "ZKL_SELRecordLogIndication", 1, "QZ SEL Record Log", "201", 2, 6, 0, "", 5, 1, "<Summary>",
     "<Description>", "<Probable Cause>", "<Recommended Action>"},
    {G, "ZKL_ConfigRecordLogIndication", 201, "QZ Configuration Record Log", "20", 2, 6, 0, "", 5,
     1, "Record added to the Configuration Record Log.",
     "Record added to the Configuration Record Log", "Record Added", "No action is recommended"},
    {G, "ZKL_QWInstallerIndication", 100, "QZ QW Installer", "100", 2, 1, 0, "", 5, 1,
     "QW Installer Heart Beat indication Id:", "QW Installer Heart Beat test indication",
     "QW Installer Heart Beat", "No action is recommended"},
};

TEST(CatalogueData, SampleRecordsMatchFieldForField) {
    for (const Expected &e : kRows) {
        // The machine name has to be set before the catalogue is built, because the constructor
        // chooses the variant. Each row therefore builds its own catalogue instead of sharing one
        // per class.
        machine_name::Scope m(e.machine);
        Logger log("test");
        IndicationDB db(log, e.cls);
        IndDBRec r;
        // All rows run through the same checks, so a failure's source position does not tell which
        // row it was. The trace adds, for example, "ia64 ZKL_FanIndication 100" to each failure in
        // this pass of the loop.
        SCOPED_TRACE(std::string(e.machine) + " " + e.cls + " " + std::to_string(e.id));
        // A missing record ends the whole test, since comparing a default record would only
        // produce a string of misleading failures. The field checks below use EXPECT, so one run
        // reports every wrong field of a row and goes on to the next.
        ASSERT_EQ(db.getRecord(e.id, r), 0);
        EXPECT_EQ(r.indicationClass, e.cls);
        EXPECT_EQ(r.id, e.id);
        EXPECT_EQ(r.providerName, e.providerName);
        EXPECT_EQ(r.eventID, e.eventID);
        EXPECT_EQ(r.perceivedSeverity, e.severity);
        EXPECT_EQ(r.eventCategory, e.category);
        EXPECT_EQ(r.auxCode, e.auxCode);
        EXPECT_EQ(r.auxText, e.auxText);
        EXPECT_EQ(r.alertType, e.alertType);
        EXPECT_EQ(r.probableCause, e.cause);
        EXPECT_EQ(r.summary, e.summary);
        EXPECT_EQ(r.description, e.description);
        EXPECT_EQ(r.probableCauseDescription, e.causeText);
        EXPECT_EQ(r.recommendedActions, e.action);
        // These two have no column in Expected because they are empty in every sampled row. A
        // record that fills one of them needs a new column and a value in each row.
        EXPECT_EQ(r.auxText2, "");
        EXPECT_EQ(r.auxText3, "");
    }
}

// Records the two server lines share are the same in every field, except
// the few whose texts the lines word differently.
TEST(CatalogueData, SharedRecordsAgreeBetweenServerLines) {
    // The list holds exceptions by class and id. A single changed character is enough to belong
    // here: base server id 101 ends in "Event. " on the general line and in "Event" on the other,
    // and Ethernet id 2 has another summary altogether.
    struct Differs {
        const char *cls;
        int id;
    } differing[] = {
        {"ZKL_BaseServerIndication", 101}, {"ZKL_BaseServerIndication", 102},
        {"ZKL_BaseServerIndication", 103}, {"ZKL_RavelinDiskDriveIndication", 6},
        {"ZKL_EthernetIndication", 2},     {"ZKL_EthernetIndication", 3},
        {"ZKL_MPIndication", 2},           {"ZKL_MPIndication", 3},
    };
    // Only classes with records on both lines are listed. The MCA and SEL logs exist on ia64
    // alone, and the SAS and installer classes on the general line alone, so they have nothing to
    // compare.
    const char *classes[] = {"ZKL_FanIndication",
                             "ZKL_PowerSupplyIndication",
                             "ZKL_BaseServerIndication",
                             "ZKL_CPUIndication",
                             "ZKL_MemoryIndication",
                             "ZKL_RavelinIndication",
                             "ZKL_RavelinCntlrIndication",
                             "ZKL_RavelinStorageVolumeIndication",
                             "ZKL_RavelinDiskDriveIndication",
                             "ZKL_RavelinStorageEnclosureIndication",
                             "ZKL_RavelinStorageEnclosureTempIndication",
                             "ZKL_SensorIndication",
                             "ZKL_ConfigRecordLogIndication",
                             "ZKL_EthernetIndication",
                             "ZKL_MPIndication"};
    int shared = 0, differ = 0;
    for (const char *cls : classes) {
        // Starting at 1 leaves out the empty record's id 0. The upper end is enough because the
        // highest id shared by both lines is 201; a shared record above 300 would go unnoticed
        // until this limit is raised.
        for (int id = 1; id <= 300; ++id) {
            // Fresh records for each id keep values from an earlier lookup out of the comparison,
            // since a miss leaves the caller's record as it was.
            IndDBRec g, q;
            int rg, rq;
            {
                machine_name::Scope m("x86_64");
                Logger log("test");
                // The catalogue is a temporary that is gone after this statement. The result stays
                // usable because getRecord fills g, which belongs to the loop body and outlives
                // the block.
                rg = IndicationDB(log, cls).getRecord(id, g);
            }
            {
                machine_name::Scope m("ia64");
                Logger log("test");
                rq = IndicationDB(log, cls).getRecord(id, q);
            }
            // Only ids found on both lines count. Fan id 1 returns 0 on the general line and 4 on
            // ia64 and is skipped, as are drive ids 8 to 11, which only ia64 has; fan id 100 is
            // found on both and goes on.
            if (rg != 0 || rq != 0)
                continue;
            ++shared;
            bool expectDiffer = false;
            for (const Differs &d : differing)
                expectDiffer |= (std::string(d.cls) == cls && d.id == id);
            // The class and id are left out, as both lookups use the same ones. A field added to
            // IndDBRec must be added here too, or a difference in it passes unseen.
            bool same = g.providerName == q.providerName && g.eventID == q.eventID &&
                        g.perceivedSeverity == q.perceivedSeverity &&
                        g.description == q.description && g.summary == q.summary &&
                        g.eventCategory == q.eventCategory && g.auxCode == q.auxCode &&
                        g.auxText == q.auxText && g.alertType == q.alertType &&
                        g.probableCause == q.probableCause &&
                        g.probableCauseDescription == q.probableCauseDescription &&
                        g.recommendedActions == q.recommendedActions;
            // The check works in both directions. An unlisted record that differs fails, and so
            // does a listed one whose texts have become equal: for MP id 2 expectDiffer is true,
            // so same must be false. Aligning the wording of a record therefore means removing its
            // entry from the list.
            EXPECT_EQ(same, !expectDiffer) << cls << " " << id;
            differ += expectDiffer;
        }
    }
    // Each entry of differing must have been met once. An entry with a mistyped class or an id
    // that one line lacks never matches a shared record, and the count falls below 8.
    EXPECT_EQ(differ, 8);
    // Guards against a loop that skips too much and passes with nothing compared. In the order of
    // classes the shared records are 1 + 2 + 5 + 1 + 1 + 7 + 2 + 3 + 7 + 6 + 3 + 1 + 2 + 17 + 8 =
    // 66.
    EXPECT_EQ(shared, 66);
}

// Codes that hold across whole catalogues.
TEST(CatalogueData, FanAndBaseServerPatterns) {
    // No Scope is set in this test, yet fan ids 1 to 10 and base server ids 200 to 204 exist only
    // on the general line, so the machine name must not be "ia64" here.
    Logger log("test");
    IndicationDB fan(log, "ZKL_FanIndication");
    // The list skips 7, which the fan catalogue does not have, and 100, the heart beat, whose
    // category is 1 and whose description ends in neither of the two phrases.
    for (int id : {1, 2, 3, 4, 5, 6, 8, 9, 10}) {
        IndDBRec r;
        ASSERT_EQ(fan.getRecord(id, r), 0);
        EXPECT_EQ(r.eventID, std::to_string(id));
        EXPECT_EQ(r.eventCategory, 23u);
        EXPECT_EQ(r.alertType, 5);
        const std::string &d = r.description;
        // The length is tested first because d.size() - 4 is unsigned: for a shorter text it would
        // wrap to a huge position and compare would throw std::out_of_range. The numbers 4 and 23
        // are the lengths of the two phrases with their final blank, and must change with them.
        bool fanEnd = d.size() >= 4 && d.compare(d.size() - 4, 4, "Fan ") == 0;
        bool setEnd =
            d.size() >= 23 && d.compare(d.size() - 23, 23, "Cooling Redundancy Set ") == 0;
        // Ids 5, 6, 8 and 10 concern the cooling redundancy set, the others a single fan. Id 6
        // ends in "Cooling Redundancy Set " and id 9 in "Fan ", so each description names the kind
        // of thing it is about.
        EXPECT_TRUE((id == 5 || id == 6 || id == 8 || id == 10) ? setEnd : fanEnd) << id;
    }
    IndicationDB server(log, "ZKL_BaseServerIndication");
    // None of these ids has a row in kRows, so this adds to the sample without repeating it. Only
    // the fields that vary between these records are checked: 200, 203 and 204 share provider and
    // severity and differ in event id, while test event 102 has severity 3, between the 2 of 101
    // and the 6 of 103.
    struct {
        int id;
        const char *provider;
        const char *eventID;
        int severity;
    } cases[] = {{200, "QZ Recovery", "1", 5},
                 {203, "QZ Recovery", "3", 5},
                 {204, "QZ Recovery", "4", 5},
                 {100, "QZ Server", "100", 2},
                 {102, "QZ Test", "2", 3}};
    for (const auto &c : cases) {
        IndDBRec r;
        ASSERT_EQ(server.getRecord(c.id, r), 0);
        EXPECT_EQ(r.providerName, c.provider);
        EXPECT_EQ(r.eventID, c.eventID);
        EXPECT_EQ(r.perceivedSeverity, c.severity);
    }
}

} // namespace
