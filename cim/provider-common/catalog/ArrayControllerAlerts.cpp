// Array controller alerts: battery and cache, controller, logical drives,
// physical drives.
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

const Row kRavelinGeneral[7] = {
    {6, "QZ Ravelin", "6", 2, "A Ravelin controller Battery status has changed from non-OK to OK",
     "Controller battery status OK", 6, 0, "", 5, "", "", 1,
     "Controller Battery Status Changed to OK", "No action is recommended"},
    {7, "QZ Ravelin", "7", 3,
     "A Ravelin controller Battery status has changed to Not Fully Charged",
     "Controller Battery Status set to Not Fully Charged", 6, 0, "", 5, "", "", 99,
     "Controller Battery Status Changed to Not Fully Charged",
     "Check battery operation, allow time for the battery to be fully charged."},
    {8, "QZ Ravelin", "8", 5, "A Ravelin controller battery status has changed to Failed",
     "Controller Battery status Failed", 6, 0, "", 5, "", "", 92,
     "Controller Battery Status Changed to Failed",
     "Check battery connection and replace if necessary."},
    {9, "QZ Ravelin", "9", 2, "A Ravelin controller Cache status has changed from non-OK to OK",
     "Controller cache status OK", 6, 0, "", 5, "", "", 1, "Controller Cache Status Changed to OK",
     "No action is recommended"},
    {10, "QZ Ravelin", "10", 2,
     "A Ravelin controller Cache status has changed to Temporarily Disabled.  This may be caused "
     "by a rebuild or configuration change. Normal operation will return after background "
     "operations have completed.",
     "Controller cache status temporarily disabled", 6, 0, "", 5, "", "", 35,
     "Array Controller Cache Status Changed to Temporarily Disabled", "No action is recommended"},
    {11, "QZ Ravelin", "11", 3,
     "A Ravelin controller Cache status has changed to Permanently Disabled. The controller has "
     "detected a problem with the cache and has disabled the cache permanently.",
     "Array controller cache status permanently disabled", 6, 0, "", 5, "", "", 35,
     "Array Controller Cache Status Changed to Temporarily Disabled",
     "Check the cache controller error code and run diagnostics."},
    {100, "QZ Ravelin", "100", 2, "Ravelin Heart Beat test indication",
     "Ravelin Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "Ravelin Heart Beat",
     "No action is recommended"},
};

// The number in the first column is unique only within its own table. Here ids 1 and 2 match event
// IDs "1" and "2", but the drive tables below start again at id 1 with event IDs "101" and "201",
// so an id means nothing without its table. The event IDs used here stay clear of 6 to 11 and 100
// in the table above. Id and event ID are separate fields, one a number and one text, and nothing
// derives one from the other. Severities 2 and 5 are what qzLogToCIMSeverity returns for
// informational and major: recovery is informational, an error is major.
const Row kRavelinCntlrGeneral[2] = {
    {1, "QZ Ravelin", "1", 2, "A Ravelin controller status has changed from non-OK state to OK",
     "Controller status OK", 6, 0, "", 5, "", "", 1, "Array Controller Status Changed to OK",
     "No action is recommended"},
    {2, "QZ Ravelin", "2", 5, "A Ravelin controller status has changed Error",
     "Controller status Error", 6, 0, "", 5, "", "", 24, "Array Controller Status Changed to Error",
     "Check controller status and run diagnostics."},
};

// Event IDs are the row id plus 100, so row 3 is event "103"; a new row should continue both
// sequences. Rows are not sorted by severity: error (5) comes before degraded (3). Those two also
// share probable cause 86, so a receiver tells them apart by event ID, severity or text, not by
// cause. The bound in brackets must grow with the list: a surplus row does not compile, but a
// bound larger than the list compiles and leaves an empty row at the end. Long texts are adjacent
// literals joined without a separator, so each piece keeps its own trailing blank.
const Row kRavelinStorageVolumeGeneral[3] = {
    {1, "QZ Ravelin", "101", 2, "A logical drive status has changed from non-OK state to OK",
     "Logical drive status OK", 6, 0, "", 5, "", "", 1, "Logical Drive Status Changed to OK",
     "No action is recommended"},
    {2, "QZ Ravelin", "102", 5, "A logical drive status has changed Error",
     "Logical drive status error", 6, 0, "", 5, "", "", 86, "Logical Drive Status Changed to Error",
     "Check for failed or removed physical drives"},
    {3, "QZ Ravelin", "103", 3,
     "A logical drive is in a degraded state. Device is still servicing I/O but redundancy may be "
     "degraded or lost.",
     "Logical drive in degraded state", 6, 0, "", 5, "", "", 86,
     "Logical Drive Status Changed to Degraded",
     "Check status of physical drives. Degraded status may be caused by failed or missing physical "
     "drives, or a data recovery operation on one or more physical drives."},
};

// Event IDs are the row id plus 200, so row 4 is event "204". Predictive failure has two rows with
// the same severity 5 and cause 86: row 4 is the general case and row 6 the one caused by solid
// state wear, and choosing between them decides which description is sent. Rebuilding (row 3)
// carries severity 2 and cause 1, exactly like the OK row, so those two fields alone do not show
// that a drive has returned to OK. This table ends at id 7; the wear threshold events 208 to 211
// exist only in the table below.
const Row kRavelinDiskDriveGeneral[7] = {
    {1, "QZ Ravelin", "201", 2, "A physical drive status has changed from non-OK state to OK",
     "Physical drive status OK", 6, 0, "", 5, "", "", 1, "Physical Drive Status Changed to OK",
     "No action is recommended"},
    {2, "QZ Ravelin", "202", 5, "A physical drive status has changed to Error",
     "Physical drive status error", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to Error", "Check for failed or removed physical drives"},
    {3, "QZ Ravelin", "203", 2,
     "A physical drive status has changed to Rebuilding. Data is now being rebuilt onto this drive "
     "from the RAID set.",
     "Physical drive is now rebuilding.", 6, 0, "", 5, "", "", 1,
     "Physical Drive Status Changed to Rebuilding", "No action is recommended."},
    {4, "QZ Ravelin", "204", 5, "A physical drive status has changed to Predictive Failure.",
     "Physical drive status Predictive Failure.", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to Predictive Failure",
     "Replace drive immediately to avoid loss of data."},
    {5, "QZ Ravelin", "205", 2,
     "A physical drive has changed to degraded state. Device is still servicing I/O but redundancy "
     "may be degraded or lost.",
     "Physical drive in degraded state", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to Degraded",
     "Check status of physical drive paths. Degraded status may be caused by failed or missing "
     "paths to a drive."},
    {6, "QZ Ravelin", "206", 5,
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out",
     "Physical drive in Predictive Failure  state", 6, 0, "", 5, "", "", 86,
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data.."},
    {7, "QZ Ravelin", "207", 3,
     "The physical drive was not able to be authenticated and could not be validated to be a "
     "genuine QZ hard drive. The array controller will no longer control the drive LEDs.",
     "Physical drive status warning", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to warning",
     "Please replace the hard drive with a genuine QZ hard drive"},
};

// Rows 1 to 7 carry the same event IDs as the table above, and their fields match except that the
// recommended action in row 6 ends in one full stop here and two there. A change to a shared event
// therefore has to be made in both tables, and an event ID from 201 to 207 does not reveal which
// table it came from. Rows 8 to 11 are extra. Rows 9, 10 and 11 agree in severity, summary, cause
// and action; only the ids and the description separate the 2 percent, 5 percent and 56 day
// thresholds. Row 6 shares their summary but has severity 5 instead of 2.
const Row kRavelinDiskDriveQuellmark[11] = {
    {1, "QZ Ravelin", "201", 2, "A physical drive status has changed from non-OK state to OK",
     "Physical drive status OK", 6, 0, "", 5, "", "", 1, "Physical Drive Status Changed to OK",
     "No action is recommended"},
    {2, "QZ Ravelin", "202", 5, "A physical drive status has changed to Error",
     "Physical drive status error", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to Error", "Check for failed or removed physical drives"},
    {3, "QZ Ravelin", "203", 2,
     "A physical drive status has changed to Rebuilding. Data is now being rebuilt onto this drive "
     "from the RAID set.",
     "Physical drive is now rebuilding.", 6, 0, "", 5, "", "", 1,
     "Physical Drive Status Changed to Rebuilding", "No action is recommended."},
    {4, "QZ Ravelin", "204", 5, "A physical drive status has changed to Predictive Failure.",
     "Physical drive status Predictive Failure.", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to Predictive Failure",
     "Replace drive immediately to avoid loss of data."},
    {5, "QZ Ravelin", "205", 2,
     "A physical drive has changed to degraded state. Device is still servicing I/O but redundancy "
     "may be degraded or lost.",
     "Physical drive in degraded state", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to Degraded",
     "Check status of physical drive paths. Degraded status may be caused by failed or missing "
     "paths to a drive."},
    {6, "QZ Ravelin", "206", 5,
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out",
     "Physical drive in Predictive Failure  state", 6, 0, "", 5, "", "", 86,
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data."},
    {7, "QZ Ravelin", "207", 3,
     "The physical drive was not able to be authenticated and could not be validated to be a "
     "genuine QZ hard drive. The array controller will no longer control the drive LEDs.",
     "Physical drive status warning", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to warning",
     "Please replace the hard drive with a genuine QZ hard drive"},
    {8, "QZ Ravelin", "208", 2, "A physical drive SSD status has changed from non-OK state to OK",
     "Physical drive SSD status OK", 6, 0, "", 5, "", "", 86, "Physical Drive Status Changed to OK",
     "No action is recommended"},
    {9, "QZ Ravelin", "209", 2,
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out 2 Percent Threshold",
     "Physical drive in Predictive Failure  state", 6, 0, "", 5, "", "", 86,
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data."},
    {10, "QZ Ravelin", "210", 2,
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out 5 Percent Threshold",
     "Physical drive in Predictive Failure  state", 6, 0, "", 5, "", "", 86,
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data."},
    {11, "QZ Ravelin", "211", 2,
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out 56 Day Threshold",
     "Physical drive in Predictive Failure  state", 6, 0, "", 5, "", "", 86,
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data."},
};

} // namespace catalog
} // namespace ZKL
