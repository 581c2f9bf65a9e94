// Power supply, processor, memory and temperature sensor alerts.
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

const Row kPowerSupplyGeneral[12] = {
    {1, "QZ Power", "1", 2, "A power supply has been removed. Power Supply ",
     "Power supply removed", 16, 0, "", 5, "", "", 1, "Power Supply Removed",
     "Check the system power supply configuration.  Verify that this power supply was removed "
     "intentionally"},
    {2, "QZ Power", "2", 2, "A power supply has been inserted. Power Supply ",
     "Power supply inserted", 16, 0, "", 5, "", "", 1, "Power Supply has been inserted",
     "No action is recommended."},
    {3, "QZ Power", "3", 5, "A power supply has failed. Power Supply ", "Power supply failed", 16,
     0, "", 5, "", "", 89, "Power Supply Failed",
     "Please check the failed power supply and replace if necessary."},
    {4, "QZ Power", "4", 2, "A power supply has been repaired. Power Supply ",
     "Power supply repaired", 16, 0, "", 5, "", "", 1, "Power Supply Repaired",
     "No action is recommended."},
    {5, "QZ Power", "5", 2,
     "A fault tolerant power supply is no longer providing power for a power redundancy set. Power "
     "Redundancy Set ",
     "Power redundancy reduced", 16, 0, "", 5, "", "", 88, "Power Redundancy has been Reduced",
     "No action is recommended."},
    {6, "QZ Power", "6", 4, "Power redundancy has been lost. Power Redundancy Set ",
     "Power redundancy lost", 16, 0, "", 5, "", "", 88, "Power Redundancy has been Lost",
     "Check the power supply configuration and check the status of the power redundancy.  Ensure "
     "the system is being powered adequately.  Add or replace power supplies if necessary."},
    {8, "QZ Power", "8", 2,
     "Power redundancy for the system has been restored. Power Redundancy Set ",
     "Power redundancy restored", 16, 0, "", 5, "", "", 1, "Power Redundancy has been Restored",
     "No action is recommended."},
    {9, "QZ Power", "9", 5, "A power supply has failed - input power lost. Power Supply ",
     "Power supply failed - input power lost", 16, 0, "", 5, "", "", 89,
     "Power Supply failed due to input power loss",
     "Check the input power being supplied to the failed power supply and reconnect power."},
    {20, "QZ Power", "20", 4, "A power supply has degraded. Power Supply ",
     "Power supply degraded.", 16, 0, "", 5, "", "", 1, "Power Supply Degraded",
     "Please check the degraded power supply and replace if necessary."},
    {21, "QZ Power", "21", 5, "Power redundancy set has failed. Power Redundancy Set ",
     "Power redundancy set failed", 16, 0, "", 5, "", "", 88, "Power Redundancy Set has Failed",
     "Check the power supply configuration and check the status of the power redundancy.  Ensure "
     "the system is being powered adequately.  Add or replace power supplies if necessary."},
    {100, "QZ Power", "100", 2, "Power Supply Heart Beat test indication",
     "Power Supply Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Power Supply Heart Beat",
     "No action is recommended"},
    {201, "QZ Consolidated Status", "1", 2,
     "QZ_GroupSystemSpecificCollection operational status policy has been modified to monitor "
     "operational status from a different set of managed elements.",
     "Consolidated Status Collection operational status policy has changed.", 1, 0,
     "Consolidated Status Policy Changed", 7, "", "", 1,
     "This group status policy change is caused by one activation or deactivation of State "
     "Propagation Filtering for existing managed elements in QZ_GroupSystemSpecificCollection",
     "Inspect members of collection to discover whether each managed element status is included in "
     "collection operational status."},
};

// Repeats the last two rows of kPowerSupplyGeneral, the heartbeat and the consolidated status
// change, and leaves out the events about the supplies themselves. Row 201 is close to the row
// with that id in the Ethernet tables but not equal to it: the cause description here says "one
// activation or deactivation", and there the word "one" is absent. Treat the two as separate
// texts. Its eventID is "1", which in the general table also belongs to the removed power supply,
// so providerName is needed to tell those two apart.
const Row kPowerSupplyQuellmark[2] = {
    {100, "QZ Power", "100", 2, "Power Supply Heart Beat test indication",
     "Power Supply Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Power Supply Heart Beat",
     "No action is recommended"},
    {201, "QZ Consolidated Status", "1", 2,
     "QZ_GroupSystemSpecificCollection operational status policy has been modified to monitor "
     "operational status from a different set of managed elements.",
     "Consolidated Status Collection operational status policy has changed.", 1, 0,
     "Consolidated Status Policy Changed", 7, "", "", 1,
     "This group status policy change is caused by one activation or deactivation of State "
     "Propagation Filtering for existing managed elements in QZ_GroupSystemSpecificCollection",
     "Inspect members of collection to discover whether each managed element status is included in "
     "collection operational status."},
};

// The three processor events have probableCause 1, the same number as the heartbeat, so that field
// cannot tell a failed processor from a test message. Severity and category can: ids 1 to 3 have 4
// and 2, the heartbeat has 2 and 1. Ids 1 and 2 use one sentence for description, summary and
// cause description, while id 3 words its description differently from the other two, so the three
// fields must stay separate.
const Row kCPUGeneral[4] = {
    {1, "QZ Processor", "1", 4, "CPU Failed Power on Self Test (POST)",
     "CPU Failed Power on Self Test (POST)", 2, 0, "", 5, "", "", 1,
     "CPU Failed Power on Self Test (POST)", "Replace the failed processor."},
    {2, "QZ Processor", "2", 4, "CPU has been disabled by BIOS or EFI",
     "CPU has been disabled by BIOS or EFI", 2, 0, "", 5, "", "", 1,
     "CPU has been disabled by BIOS or EFI", "Enable processor via BIOS or EFI"},
    {3, "QZ Processor", "3", 4, "CPU Predictive Failure Notification",
     "CPU Predictive failure detected", 2, 0, "", 5, "", "", 1, "CPU Predictive failure detected",
     "Replace the failing processor."},
    {100, "QZ Processor", "100", 2, "CPU Heart Beat test indication",
     "CPU Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "CPU Heart Beat",
     "No action is recommended"},
};

// The heartbeat row again, equal to the one that ends kCPUGeneral. The class is still listed for
// this line, so looking up its name succeeds even though ids 1 to 3 are not in the table: finding
// the class does not promise finding the row.
const Row kCPUQuellmark[1] = {
    {100, "QZ Processor", "100", 2, "CPU Heart Beat test indication",
     "CPU Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "CPU Heart Beat",
     "No action is recommended"},
};

// Ids 3 and 4 form a pair, degraded and fully operational again, and the numbers follow the state:
// severity 5 with cause 88 becomes severity 2 with cause 1. Cause 88 is also the one used for
// reduced or lost redundancy in the fan and power supply tables. Ids 1 and 2 report module and
// board errors at severity 5 but with cause 1, so a cause of 1 does not by itself mean recovery.
// Their recommended actions end in a blank and that of id 3 does not, a difference that an edit
// must keep.
const Row kMemoryGeneral[5] = {
    {1, "QZ Memory", "1", 5, "A memory module has failed or is predicted to fail.",
     "Memory module has failed or is predicted to fail", 3, 0, "", 5, "", "", 1,
     "Memory Module Failed or Predicted to Fail",
     "Check the memory configuration and replace memory as necessary. "},
    {2, "QZ Memory", "2", 5, "A memory board has an error. ", "Memory board error", 3, 0, "", 5, "",
     "", 1, "Memory Board Error",
     "Check the memory configuration and replace the memory board and memory modules as "
     "necessary. "},
    {3, "QZ Memory", "3", 5,
     "The Mnemoward (MNW) system is operating with degraded redundancy. The targeted configuration "
     "has degraded or is operating with memory modules that have failed or predicted to fail.",
     "Mnemoward degraded", 3, 0, "", 5, "", "", 88, "Mnemoward Degraded",
     "Check the Mnemoward configuration and replace the memory board and memory modules as "
     "necessary."},
    {4, "QZ Memory", "4", 2,
     "The Mnemoward (MNW) system is operating normally in the targeted configuration. If "
     "redundancy was previously degraded, redundancy has been restored.",
     "Mnemoward redundancy is fully operational", 3, 0, "", 5, "", "", 1,
     "Mnemoward now Fully Operational", "No action is recommended"},
    {100, "QZ Memory", "100", 2, "Memory Heart Beat test indication",
     "Memory Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Memory Heart Beat",
     "No action is recommended"},
};

// Equal to the last row of kMemoryGeneral and kept as its own copy, so edit both together. The
// module, board and redundancy events, ids 1 to 4, have no row here.
const Row kMemoryQuellmark[1] = {
    {100, "QZ Memory", "100", 2, "Memory Heart Beat test indication",
     "Memory Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Memory Heart Beat",
     "No action is recommended"},
};

// Two provider names share this class: the temperature events come from "QZ Temperature" and the
// heartbeat from "QZ Sensor", so a filter on one name misses part of the table. Ids 1 and 2 are
// the two halves of one condition. The return to normal has a cause of its own, 52 after 51,
// unlike the repaired and restored rows for power supplies and memory, which use cause 1. Code
// that recognises recovery by cause 1 would therefore miss id 2. The thermal reboot row of the
// base server class uses the same category 23 and cause 51 as id 1.
const Row kSensorGeneral[3] = {
    {1, "QZ Temperature", "1", 5,
     "A temperature sensor has detected that the temperature has exceeded the normal operating "
     "range. Temperature Sensor ",
     "Temperature threshhold exceeded detected", 23, 0, "", 5, "", "", 51,
     "Temperature threshold exceeded detected",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {2, "QZ Temperature", "2", 2,
     "A temperature sensor has detected that the temperature has returned to the normal operating "
     "range. Temperature Sensor ",
     "Threshold exceeded condition has recovered", 23, 0, "", 5, "", "", 52,
     "Threshold exceeded condition has recovered", "No action is recommended"},
    {100, "QZ Sensor", "100", 2, "Sensor Heart Beat test indication",
     "Sensor Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Sensor Heart Beat",
     "No action is recommended"},
};

// Only the "QZ Sensor" heartbeat, equal to the general one, so the provider name "QZ Temperature"
// does not occur in this table. An over-temperature event, id 1, and its recovery, id 2, find no
// row here.
const Row kSensorQuellmark[1] = {
    {100, "QZ Sensor", "100", 2, "Sensor Heart Beat test indication",
     "Sensor Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Sensor Heart Beat",
     "No action is recommended"},
};

} // namespace catalog
} // namespace ZKL
