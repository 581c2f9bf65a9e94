// Fan and base-server alerts: the two catalogues the plug-ins of this
// family build.
// Texts are sent as they stand: trailing blanks and doubled blanks belong
// to them.
#include "CatalogRows.h"

namespace ZKL {
namespace catalog {

// {id, providerName, eventID, perceivedSeverity,
//  description,
//  summary,
//  eventCategory, auxCode, auxText, alertType, auxText2, auxText3, probableCause,
//  probableCauseDescription,
//  recommendedActions}

const Row kFanGeneral[10] = {
    {1, "QZ Cooling", "1", 2, "A fan has been removed. Fan ", "Fan removed", 23, 0, "", 5, "", "",
     1, "Fan Removed",
     "Check the system fan configuration.  Verify that this fan was removed intentionally"},
    {2, "QZ Cooling", "2", 2, "A fan has been inserted. Fan ", "Fan inserted", 23, 0, "", 5, "", "",
     1, "Fan Inserted", "No action is recommended."},
    {3, "QZ Cooling", "3", 5, "A fan has failed. Fan ", "Fan failed", 23, 0, "", 5, "", "", 94,
     "Fan Failed", "Please check the failed fan and replace if necessary."},
    {4, "QZ Cooling", "4", 2, "A fan has been repaired. The fan is now operating properly. Fan ",
     "Fan repaired", 23, 0, "", 5, "", "", 1, "Fan Repaired", "No action is recommended."},
    {5, "QZ Cooling", "5", 2,
     "A fault tolerant fan is no longer providing cooling for a cooling redundancy set. Cooling "
     "Redundancy Set ",
     "Cooling redundancy reduced", 23, 0, "", 5, "", "", 88, "Cooling Redundancy has been Reduced",
     "No action is recommended."},
    {6, "QZ Cooling", "6", 4, "Cooling redundancy has been lost. Cooling Redundancy Set ",
     "Cooling redundancy lost", 23, 0, "", 5, "", "", 88, "Cooling Redundancy has been Lost",
     "Check the fan configuration and check the status of the cooling redundancy.  Ensure the "
     "system is being cooled adequately.  Add or replace fans if necessary."},
    {8, "QZ Cooling", "8", 2,
     "Cooling redundancy for the system has been restored. Cooling Redundancy Set ",
     "Cooling redundancy restored", 23, 0, "", 5, "", "", 1, "Cooling Redundancy has been Restored",
     "No action is recommended."},
    {9, "QZ Cooling", "9", 4, "A fan has degraded. Fan ", "Fan degraded.", 23, 0, "", 5, "", "", 1,
     "Fan Degraded", "Please check the degraded fan and replace if necessary."},
    {10, "QZ Cooling", "10", 5, "Cooling redundancy set has failed. Cooling Redundancy Set ",
     "Cooling redundancy set failed", 23, 0, "", 5, "", "", 88, "Cooling Redundancy Set has Failed",
     "Check the fan configuration and check the status of the cooling redundancy.  Ensure the "
     "system is being cooled adequately.  Add or replace fans if necessary."},
    {100, "QZ Cooling", "100", 2, "Fan Heart Beat test indication", "Fan Heart Beat indication Id:",
     1, 0, "", 5, "", "", 1, "Fan Heart Beat", "No action is recommended"},
};

// Only the heartbeat row, identical to the last row of kFanGeneral. A search of this table for a
// fan event such as id 3, fan failed, finds nothing, so code that walks the rows must cope with no
// match. The row is a second copy, not a reference, so a change to the heartbeat text has to be
// made in both tables. Its eventCategory is 1, where the general table's other fan rows have 23.
const Row kFanQuellmark[1] = {
    {100, "QZ Cooling", "100", 2, "Fan Heart Beat test indication", "Fan Heart Beat indication Id:",
     1, 0, "", 5, "", "", 1, "Fan Heart Beat", "No action is recommended"},
};

// Rows from several providers share this class, so id and eventID are numbered separately. The
// eventID "1" occurs four times, for ids 1, 101, 200 and 202, and only together with providerName
// does it pick one row. Nor can eventID be worked out from id: "QZ Recovery" uses ids 200, 201,
// 203 and 204 for events "1" to "4", with the "QZ POST" row at 202 between them. The reboot rows
// reuse numbers of the matching hardware alerts: 203 has category 23 and cause 94 like a failed
// fan, and 204 has 16 and 89 like a failed power supply.
const Row kBaseServerGeneral[10] = {
    {1, "QZ WBEM", "1", 2, "QZ Management WBEM Providers have started.",
     "WBEM Providers started indication Id:", 1, 0, "", 5, "", "", 1, "WBEM Providers Started",
     "No action is recommended"},
    {100, "QZ Server", "100", 2, "Base Server Heart Beat test indication",
     "Base Server Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Base Server Heart Beat",
     "No action is recommended"},
    {101, "QZ Test", "1", 2, "This is an Informational Test Event. ", "Test Event Id: ", 1, 0, "",
     5, "", "", 1, "Test Indication", "No action is recommended"},
    {102, "QZ Test", "2", 3, "This is a Warning Test Event. ", "Test Event Id: ", 1, 0, "", 5, "",
     "", 1, "Test Indication", "No action is recommended"},
    {103, "QZ Test", "3", 6, "This is a Critical Test Event. ", "Test Event Id: ", 1, 0, "", 5, "",
     "", 1, "Test Indication", "No action is recommended"},
    {200, "QZ Recovery", "1", 5, "The system has rebooted from an Sentrovel (SVL) event",
     "SVL reboot occurred", 16, 0, "", 5, "", "", 111, "SVL Reboot Occurred",
     "Determine the nature of the SVL event and take corrective action."},
    {201, "QZ Recovery", "2", 5, "The system has rebooted from thermal shutdown event",
     "Thermal reboot occurred", 23, 0, "", 5, "", "", 51, "Thermal Reboot Occurred",
     "Replace any failed or removed fans.  Insure the air flow into; out of; and within the system "
     "chassis is not obstructed."},
    {202, "QZ POST", "1", 5, "Power-On-Self-Test errors occurred during the last system startup",
     "POST errors occurred", 4, 0, "", 5, "", "", 8, "POST Errors Occurred",
     "Determine the nature of the POST error and take corrective action."},
    {203, "QZ Recovery", "3", 5, "The system has rebooted from fan failure shutdown event",
     "Fan failure reboot occurred", 23, 0, "", 5, "", "", 94, "Fan Failure Reboot Occurred",
     "Replace any failed or removed fans."},
    {204, "QZ Recovery", "4", 5, "The system has rebooted from VRM failure shutdown event",
     "VRM failure reboot occurred", 16, 0, "", 5, "", "", 89, "VRM Failure Reboot Occurred",
     "Replace any failed or removed power supplies."},
};

// Has the provider start, heartbeat and three test rows, but none of the reboot or POST rows 200
// to 204, so those ids have no match on this line. The first two rows equal the general ones. The
// test rows have the same numbers but different descriptions: here they end at "Test Event", while
// the general ones go on with a full stop and a blank. Their summaries keep the trailing blank in
// both tables. Copying the test rows from one table to the other would therefore change the text
// that is sent. The three differ in perceivedSeverity: 2, 3 and 6 for ids 101, 102 and 103.
const Row kBaseServerQuellmark[5] = {
    {1, "QZ WBEM", "1", 2, "QZ Management WBEM Providers have started.",
     "WBEM Providers started indication Id:", 1, 0, "", 5, "", "", 1, "WBEM Providers Started",
     "No action is recommended"},
    {100, "QZ Server", "100", 2, "Base Server Heart Beat test indication",
     "Base Server Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Base Server Heart Beat",
     "No action is recommended"},
    {101, "QZ Test", "1", 2, "This is an Informational Test Event", "Test Event Id: ", 1, 0, "", 5,
     "", "", 1, "Test Indication", "No action is recommended"},
    {102, "QZ Test", "2", 3, "This is a Warning Test Event", "Test Event Id: ", 1, 0, "", 5, "", "",
     1, "Test Indication", "No action is recommended"},
    {103, "QZ Test", "3", 6, "This is a Critical Test Event", "Test Event Id: ", 1, 0, "", 5, "",
     "", 1, "Test Indication", "No action is recommended"},
};

} // namespace catalog
} // namespace ZKL
