// Storage enclosure (power, fans, temperature) and SAS adapter alerts.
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

const Row kRavelinStorageEnclosureGeneral[6] = {
    {1, "QZ Ravelin", "301", 3,
     "A Storage Enclosure Power Subsystem status has changed to non-redundant.",
     "Power Supply status Non-Redundant", 17, 0, "", 5, "", "", 89,
     "Redundant Power Supply Status Changed to Non-Redundant",
     "Check status of all enclosure power supplies. Ensure that power supplies have not failed. "
     "Add or replace power supplies as necessary."},
    {2, "QZ Ravelin", "302", 2,
     "A Storage Enclosure Power Subsystem status has changed to Fully Redundant.",
     "Redundant Power Supply status OK", 17, 0, "", 5, "", "", 1,
     "Redundant Power Supply Status Changed to OK", "No action is recommended."},
    {3, "QZ Ravelin", "303", 3,
     "A Storage Enclosure Power Subsystem status has changed to Degraded Redundancy.",
     "Redundant Power Supply status Redundant Degraded", 17, 0, "", 5, "", "", 89,
     "Redundant Power Supply Degraded",
     "Check status of all enclosure power supplies. Ensure that power supplies have not failed. "
     "Add or replace power supplies as necessary."},
    {4, "QZ Ravelin", "304", 2,
     "A Storage Enclosure Fan status has changed from a non-OK state to OK.", "Fan Status OK", 24,
     0, "", 5, "", "", 1, "Fan Status Changed to OK", "No action is recommended."},
    {5, "QZ Ravelin", "305", 3,
     "A Storage Enclosure Fan status has changed to Degraded. An enclosure has detected there may "
     "be a problem with one or more of the fans.",
     "Fan status Degraded", 24, 0, "", 5, "", "", 94, "Fan Degraded",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {6, "QZ Ravelin", "306", 5,
     "A Storage Enclosure Fan status has changed to Failure. An enclosure has detected a failure "
     "in the fan subsystem and there is insufficient fan capability to ensure normal operation.",
     "Fan status Error", 24, 0, "", 5, "", "", 94, "Fan Failure",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
};

// Continues the numbering of kRavelinStorageEnclosureGeneral, which ends at id 6, so the two
// arrays together cover ids 1 to 9 without overlap. In both, eventID is 300 plus id written as
// text: id 7 gives "307" and id 9 gives "309". Position is not id, since element 0 holds id 7.
// Severity rises with the state, 2 for OK, 3 for Warning and 5 for Critical. eventCategory 24 is
// shared with the fan rows, so it can't separate the two kinds; for the non-OK states
// probableCause can, with 51 here and 94 for fans.
const Row kRavelinStorageEnclosureTempGeneral[3] = {
    {7, "QZ Ravelin", "307", 2,
     "A Storage Enclosure Temperature sensor status has changed to from non-OK to OK.",
     "Temperature sensor status OK", 24, 0, "", 5, "", "", 1, "Temperature Status Changed to OK",
     "No action is recommended."},
    {8, "QZ Ravelin", "308", 3,
     "A Storage Enclosure Temperature sensor status has changed to Warning Condition. This "
     "indicates the enclosure temperature is above normal, otherwise enclosure is still operating "
     "normally.",
     "Temperature sensor status Warning Condition", 24, 0, "", 5, "", "", 51,
     "Temperature Status Changed to Warning Condition",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {9, "QZ Ravelin", "309", 5,
     "A Storage Enclosure Temperature sensor status has changed to Critical. An enclosure "
     "temperature is reaching the maximum allowed temperature for normal operation. A shutdown is "
     "imminent. Action is required before loss of data occurs.",
     "Temperature sensor status Critical", 24, 0, "", 5, "", "", 51,
     "Temperature Status Changed to Critical",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
};

// Here id and eventID carry the same number, 301 and "301", whereas the Ravelin tables pair id 1
// with "301". The numbers run in blocks with gaps: 1 to 2 for the HBA, 101 to 103 for logical
// drives, 201 to 204 for physical drives, 301 to 309 for the enclosure, and 401 to 402 for drive
// wear-out and authentication. A row must therefore be found by its number, not by position.
// Events 301 to 309 also exist for "QZ Ravelin", some with different wording, so eventID needs
// providerName beside it. The probable cause texts of 401 and 402 end in a blank.
const Row kSASGeneral[20] = {
    {1, "QZ SAS", "1", 2, "A SAS/SATA HBA status has changed from non-OK to OK.", "HBA status OK",
     11, 0, "", 5, "", "", 1, "HBA Status Changed to OK", "No action is recommended"},
    {2, "QZ SAS HBA", "2", 5, "A SAS/SATA HBA status has changed to Error.", "HBA status Error", 11,
     0, "", 5, "", "", 2, "HBA Status Changed to Error", "Replace the HBA"},
    {101, "QZ SAS", "101", 2, "A logical drive status has changed from non-OK to OK.",
     "Logical Drive status OK", 6, 0, "", 5, "", "", 1, "Logical Drive Status Changed to OK",
     "No action is recommended"},
    {102, "QZ SAS", "102", 5, "A logical drive status has changed to Error.",
     "Logical drive status Error", 6, 0, "", 5, "", "", 86, "Logical Drive Status Changed to Error",
     "Check for failed or removed physical drives."},
    {103, "QZ SAS", "103", 3,
     "A logical drive is in a degraded state. Device is still servicing I/O, but redundancy may be "
     "degraded or lost.",
     "Logical drive degraded state", 6, 0, "", 5, "", "", 86,
     "Logical Drive State Changed to Degraded",
     "Check status of physical drives. Degraded status may be caused by failed or missing physical "
     "drives, or a data recovery operation on one or more physical drives."},
    {201, "QZ SAS", "201", 2, "A physical drive status has changed from non-OK to OK.",
     "Physical Drive Status is now OK", 6, 0, "", 5, "", "", 1,
     "Physical Drive Status Changed to OK", "No action is recommended."},
    {202, "QZ SAS", "202", 5, "A physical drive status has changed to Error.",
     "Physical drive status Error", 6, 0, "", 5, "", "", 86,
     "Physical Drive Status Changed to Error", "Check for failed or removed physical drives."},
    {203, "QZ SAS", "203", 2,
     "A physical drive status has changed to Rebuilding. Data is now being rebuilt onto this drive "
     "from the RAID set.",
     "Physical drive rebuilding", 6, 0, "", 5, "", "", 1, "Physical Drive Rebuilding",
     "No action is recommended."},
    {204, "QZ SAS", "204", 5, "A physical drive status has changed to Predictive Failure.",
     "Physical drive predictive failure", 6, 0, "", 5, "", "", 86,
     "Physical Drive Predictive Failure", "Replace drive immediately to avoid loss of data."},
    {301, "QZ SAS", "301", 3,
     "A Storage Enclosure Power Subsystem status has changed to non-redundant.",
     "Power Supply status Non-Redundant", 17, 0, "", 5, "", "", 89,
     "Redundant Power Supply Status Changed to Non-Redundant",
     "Check status of all enclosure power supplies. Ensure that power supplies have not failed. "
     "Add or replace power supplies as necessary."},
    {302, "QZ SAS", "302", 2, "A Storage Enclosure Power Supply has changed to Fully Redundant.",
     "Redundant power supply status OK", 17, 0, "", 5, "", "", 1,
     "Redundant Power Supply Status Changed to OK", "No action is recommended."},
    {303, "QZ SAS", "303", 3,
     "A Storage Enclosure Power Supply status has changed to Degraded Redundancy.",
     "Power supply status Redundant Degraded", 17, 0, "", 5, "", "", 89,
     "Redundant Power Supply Degraded",
     "Check status of all enclosure power supplies. Ensure that power supplies have not failed. "
     "Add or replace power supplies as necessary."},
    {304, "QZ SAS", "304", 2,
     "A Storage Enclosure Fan status has changed from a non-OK state to OK.", "Fan status OK", 24,
     0, "", 5, "", "", 1, "Fan Status Changed to OK", "No action is recommended."},
    {305, "QZ SAS", "305", 3,
     "A Storage Enclosure Fan status has changed to Degraded. An enclosure has detected there may "
     "a problem with one or more of the fans.",
     "Fan status Degraded", 24, 0, "", 5, "", "", 94, "Fan Degraded",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {306, "QZ SAS", "306", 5,
     "A Storage Enclosure Fan Status changed to Failure. An enclosure has detected a failure in "
     "the fan subsystem and there is insufficient fan capability to ensure normal operation.",
     "Fan status Error", 24, 0, "", 5, "", "", 94, "Fan Failure",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {307, "QZ SAS", "307", 2,
     "A Storage Enclosure Temperature sensor Status changed from non-OK to OK.",
     "Temperature sensor status OK", 24, 0, "", 5, "", "", 1, "Temperature Status Changed to OK",
     "No action is recommended."},
    {308, "QZ SAS", "308", 3,
     "A Storage Enclosure Temperature sensor Status changed to Warning Condition. This indicates "
     "the enclosure temperature is above normal, otherwise enclosure is still operating normally.",
     "Temperature sensor status Warning Condition", 24, 0, "", 5, "", "", 51,
     "Temperature Status Changed to Warning Condition",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {309, "QZ SAS", "309", 5,
     "A Storage Enclosure Temperature sensor status has changed to Critical. An enclosure "
     "temperature is reaching the maximum allowed temperature for normal operation. A shutdown is "
     "imminent. Action is required before loss of data occurs.",
     "Temperature sensor status Critical", 24, 0, "", 5, "", "", 51,
     "Temperature Status Changed to Critical",
     "Ensure that the system is adequately ventilated. Check for proper room temperature and "
     "internal/external airflow. Add or repair fans and air baffling if necessary."},
    {401, "QZ SAS", "401", 5,
     "The Physical drive status has changed to Predictive Failure due to Solid State drive wear "
     "out",
     "Physical drive in Predictive Failure  state", 24, 0, "", 5, "", "", 51,
     "Physical drive status has changed to Predictive Failure ",
     "Replace drive immediately to avoid loss of data."},
    {402, "QZ SAS", "402", 3,
     "A physical drive status has changed to Error due to authentication failure",
     "Physical drive status authentication failure", 29, 0, "", 5, "", "", 62,
     "Physical drive status has changed to authentication failure ",
     "Replace the failed or removed physical drives."},
};

} // namespace catalog
} // namespace ZKL
