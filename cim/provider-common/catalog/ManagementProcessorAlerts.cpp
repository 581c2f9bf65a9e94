// Management processor, consolidated status, record-log and installer
// alerts.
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

const Row kMCARecordLogQuellmark[1] = {
    {1, "QZ MCA Record Log", "201", 2, "<Description>", "<Summary>", 6, 0, "", 5, "", "", 1,
     "<Probable Cause>", "<Recommended Action>"},
};

// Differs from kMCARecordLogQuellmark only in providerName, so a change to the shared fields has
// to be made in both rows. The texts in angle brackets are ordinary string literals: nothing in
// this table replaces "<Description>" or its neighbours, and whoever reads the row gets them with
// the brackets. id and eventID are separate values of different types. Here id is the integer 1
// while eventID is the string "201", so a lookup by one of them can't use the other in its place.
const Row kSELRecordLogQuellmark[1] = {
    {1, "QZ SEL Record Log", "201", 2, "<Description>", "<Summary>", 6, 0, "", 5, "", "", 1,
     "<Probable Cause>", "<Recommended Action>"},
};

// The bound is written out, so it has to change together with the rows: a third row under [2] does
// not compile, while a bound larger than the list would leave zero-initialized rows at the end
// that a loop over the array would still visit. The heart beat summary stops at "Id:", with no
// number stored after the colon. The two rows differ in eventCategory, 1 for the heart beat and 6
// for the added record. In the second row, description and summary differ only by the final full
// stop, so they are not one text used twice.
const Row kConfigRecordLogGeneral[2] = {
    {100, "QZ Configuration Record Log", "100", 2, "Config Record Log Heart Beat test indication",
     "Config Record Log Heart Beat indication Id:", 1, 0, "", 5, "", "", 1,
     "Config Record Log Heart Beat", "No action is recommended"},
    {201, "QZ Configuration Record Log", "20", 2, "Record added to the Configuration Record Log",
     "Record added to the Configuration Record Log.", 6, 0, "", 5, "", "", 1, "Record Added",
     "No action is recommended"},
};

// Two providers share this table: ids 1 to 4 belong to "QZ Consolidated Status", ids 100 and 5 to
// 7 to "QZ MP". Position is not a substitute for id, because element 0 holds id 100, which lies
// far outside the eight elements. Severity follows the new state: 2 for the change to OK (id 2), 3
// for Degraded (id 3), 5 for Error (id 4). Only ids 1 to 4 fill auxText. Adjacent literals join
// with nothing between them, so "monitor " needs its trailing blank before "operational", and a
// comma dropped between two texts would merge two fields into one.
const Row kMPGeneral[8] = {
    {100, "QZ MP", "100", 2, "MP Heart Beat test indication", "MP Heart Beat indication Id:", 1, 0,
     "", 7, "", "", 1, "MP Heart Beat", "No action is recommended"},
    {1, "QZ Consolidated Status", "1", 2,
     "QZ_GroupSystemSpecificCollection operational status policy has been modified to monitor "
     "operational status from a different set of managed elements.",
     "Consolidated Status Collection operational status policy has changed.", 1, 0,
     "Consolidated Status Policy Changed", 7, "", "", 1,
     "This group status policy change is caused by activation or deactivation of State Propagation "
     "Filtering for existing managed elements in QZ_GroupSystemSpecificCollection",
     "Inspect members of collection to discover whether each managed element status is included in "
     "collection operational status."},
    {2, "QZ Consolidated Status", "2", 2,
     "Consolidated Status Collection operational status has transitioned to OK or participating "
     "members in the QZ_GroupSystemSpeciticCollection have transitioned to OK.",
     "Consolidated Status Collection operational status has transitioned to OK.", 1, 0,
     "Consolidated Status Changed", 7, "", "", 1,
     "Operational Status of participating members in this collection have transitioned to OK from "
     "Degraded or Error state. These Operational Status changes could have also affected the "
     "QZ_GroupSystemSpecificCollections operational status.",
     "None"},
    {3, "QZ Consolidated Status", "3", 3,
     "Consolidated Status Collection operational status has transitioned to Degraded or "
     "participating members in the QZ_GroupSystemSpeciticCollection are now Degraded  or Failed.",
     "Consolidated Status Collection operational status has transitioned to Degraded.", 1, 0,
     "Consolidated Status Changed", 7, "", "", 1,
     "Operational Status of participating members in this collection have transitioned to Degraded "
     "or Error state. These Operational Status changes could have also affected the "
     "QZ_GroupSystemSpecificCollections operational status",
     "Inspect the members of the collection to indict degraded or failing collection members."},
    {4, "QZ Consolidated Status", "4", 5,
     "Consolidated Status Collection operational status has transitioned to error.",
     "Consolidated Status Collection operational status has transitioned to Error", 1, 0,
     "Consolidated Status Changed", 7, "", "", 1,
     "Operational Status of participating members in this collection have transitioned to Error "
     "state and caused operational status for the for the collection to transition to Error",
     "Inspect the members of the collection to indict failing collection member"},
    {5, "QZ MP", "5", 2,
     "The Remote Lumivex/ Kestrelgate firmware has detected unauthorized login attempts threshold "
     "has been reached.",
     "Remote Lumivex/ Kestrelgate Unauthorized Login Attempts Threshold Reached.", 1, 0, "", 5, "",
     "", 1, "Remote Lumivex/ Kestrelgate Unauthorized Login Attempts threshold reached",
     "Unauthorized login attempts are made to uKR. Refer to uKR log."},
    {6, "QZ MP", "6", 3,
     "The Remote Lumivex/ Kestrelgate firmware has detected a Remote Lumivex self test error.",
     "Remote Lumivex/ Kestrelgate Self Test Error.", 1, 0, "", 5, "", "", 1,
     "Remote Lumivex/ Kestrelgate Self Test Error",
     "uKR failed to complete self test. Refer to uKR log."},
    {7, "QZ MP", "7", 3,
     "The host OS has detected an error in the Remote Lumivex/ Kestrelgate interface.  The "
     "firmware is not responding.",
     "Remote Lumivex/ Kestrelgate Interface Error.", 1, 0, "", 5, "", "", 1,
     "Remote Lumivex/ Kestrelgate Interface Error",
     "Detected uKR interface error. Refer to uKR log."},
};

// Repeats kMPGeneral row for row, with the same ids, order, severities and codes, but it is a
// separate array, so an edit meant for both has to be made twice. Three texts differ and must
// survive any merging of the tables. For id 2, auxText reads "Consolidated Class Status Changed"
// instead of "Consolidated Status Changed". For ids 2 and 3, probableCauseDescription names
// "QZ_GroupSystemSpecificCollection operational status", where the other table has
// "QZ_GroupSystemSpecificCollections". Code that compares or filters on these strings therefore
// depends on which of the two tables supplied the row.
const Row kMPQuellmark[8] = {
    {100, "QZ MP", "100", 2, "MP Heart Beat test indication", "MP Heart Beat indication Id:", 1, 0,
     "", 7, "", "", 1, "MP Heart Beat", "No action is recommended"},
    {1, "QZ Consolidated Status", "1", 2,
     "QZ_GroupSystemSpecificCollection operational status policy has been modified to monitor "
     "operational status from a different set of managed elements.",
     "Consolidated Status Collection operational status policy has changed.", 1, 0,
     "Consolidated Status Policy Changed", 7, "", "", 1,
     "This group status policy change is caused by activation or deactivation of State Propagation "
     "Filtering for existing managed elements in QZ_GroupSystemSpecificCollection",
     "Inspect members of collection to discover whether each managed element status is included in "
     "collection operational status."},
    {2, "QZ Consolidated Status", "2", 2,
     "Consolidated Status Collection operational status has transitioned to OK or participating "
     "members in the QZ_GroupSystemSpeciticCollection have transitioned to OK.",
     "Consolidated Status Collection operational status has transitioned to OK.", 1, 0,
     "Consolidated Class Status Changed", 7, "", "", 1,
     "Operational Status of participating members in this collection have transitioned to OK from "
     "Degraded or Error state. These Operational Status changes could have also affected the "
     "QZ_GroupSystemSpecificCollection operational status.",
     "None"},
    {3, "QZ Consolidated Status", "3", 3,
     "Consolidated Status Collection operational status has transitioned to Degraded or "
     "participating members in the QZ_GroupSystemSpeciticCollection are now Degraded  or Failed.",
     "Consolidated Status Collection operational status has transitioned to Degraded.", 1, 0,
     "Consolidated Status Changed", 7, "", "", 1,
     "Operational Status of participating members in this collection have transitioned to Degraded "
     "or Error state. These Operational Status changes could have also affected the "
     "QZ_GroupSystemSpecificCollection operational status",
     "Inspect the members of the collection to indict degraded or failing collection members."},
    {4, "QZ Consolidated Status", "4", 5,
     "Consolidated Status Collection operational status has transitioned to error.",
     "Consolidated Status Collection operational status has transitioned to Error", 1, 0,
     "Consolidated Status Changed", 7, "", "", 1,
     "Operational Status of participating members in this collection have transitioned to Error "
     "state and caused operational status for the for the collection to transition to Error",
     "Inspect the members of the collection to indict failing collection member"},
    {5, "QZ MP", "5", 2,
     "The Remote Lumivex/ Kestrelgate firmware has detected unauthorized login attempts threshold "
     "has been reached.",
     "Remote Lumivex/ Kestrelgate Unauthorized Login Attempts Threshold Reached.", 1, 0, "", 5, "",
     "", 1, "Remote Lumivex/ Kestrelgate Unauthorized Login Attempts threshold reached",
     "Unauthorized login attempts are made to uKR. Refer to uKR log."},
    {6, "QZ MP", "6", 3,
     "The Remote Lumivex/ Kestrelgate firmware has detected a Remote Lumivex self test error.",
     "Remote Lumivex/ Kestrelgate Self Test Error.", 1, 0, "", 5, "", "", 1,
     "Remote Lumivex/ Kestrelgate Self Test Error",
     "uKR failed to complete self test. Refer to uKR log."},
    {7, "QZ MP", "7", 3,
     "The host OS has detected an error in the Remote Lumivex/ Kestrelgate interface.  The "
     "firmware is not responding.",
     "Remote Lumivex/ Kestrelgate Interface Error.", 1, 0, "", 5, "", "", 1,
     "Remote Lumivex/ Kestrelgate Interface Error",
     "Detected uKR interface error. Refer to uKR log."},
};

// Follows the pattern of the other heart beat rows: id 100, eventID "100", severity 2,
// eventCategory 1 and a summary that ends at "Id:". Its alertType is 5, as in the configuration
// record log, whereas the MP heart beat uses 7, so a row copied from the MP tables needs that
// field checked. Since id 100 also occurs in kConfigRecordLogGeneral, kMPGeneral and kMPQuellmark,
// id alone does not identify an alert across tables. It takes providerName as well, here "QZ QW
// Installer".
const Row kQWInstallerGeneral[1] = {
    {100, "QZ QW Installer", "100", 2, "QW Installer Heart Beat test indication",
     "QW Installer Heart Beat indication Id:", 1, 0, "", 5, "", "", 1, "QW Installer Heart Beat",
     "No action is recommended"},
};

} // namespace catalog
} // namespace ZKL
