// Ethernet alerts: interfaces, teams and their members, the provider's own
// errors, heartbeat and consolidated status.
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

const Row kEthernetGeneral[17] = {
    {100, "QZ Ethernet", "100", 2, "Ethernet Heart Beat test indication",
     "Ethernet Heart Beat indication Id:", 1, 0, "", 2, "", "", 1, "Ethernet Heart Beat",
     "No action is recommended"},
    {2, "QZ Ethernet", "2", 6,
     "If the Network Interface is a Ethernet Port, the Ethernet Port has transitioned from OK to "
     "Error.",
     "The Network interface has lost connectivity.", 9, 0, "", 2, "", "", 7,
     "Network Interface Lost Connectivity",
     "View the Ethernet Port status in QZ Systems Lumivex Manager (KXB).  View the System Event "
     "Log for additional information."},
    {3, "QZ Ethernet", "3", 2,
     "If the Network Interface is an Ethernet Port, the Ethernet Port has transitioned from Error "
     "to OK.",
     "The interface network connectivity has been restored.", 9, 0, "", 2, "", "", 1,
     "Network Interface Connectivity Restored", "No action is recommended"},
    {1, "QZ Ethernet", "1", 5, "An Ethernet provider encountered an unrecoverable error.",
     "Event provider fatal error", 9, 1, "", 2, "", "", 47, "Event Provider Fatal Error",
     "Contact QZ Support."},
    {4, "QZ Ethernet", "4", 3,
     "An Ethernet team's redundancy has decreased. A team member has changed to failed or degraded "
     "state.",
     "Ethernet team's redundancy decreased", 9, 12, "", 2, "", "", 88,
     "Ethernet Team Redundancy Decreased",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {5, "QZ Ethernet", "5", 6,
     "An Ethernet team's redundancy status changed to Redundancy Lost. All members of an Ethernet "
     "team, except one, are failed.",
     "Ethernet team lost redundancy", 9, 12, "", 2, "", "", 88, "Ethernet Team Redundancy Lost",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {6, "QZ Ethernet", "6", 2,
     "An Ethernet team's redundancy has increased. A team member recovered from a failed or "
     "degraded state.",
     "Ethernet team redundancy increased", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Redundancy Increased", "No action is recommended."},
    {7, "QZ Ethernet", "7", 2,
     "A new team member has been added to an Ethernet team via the QZ Linkwright (LTK). This is an "
     "optional indication that can be disabled via the Ethernet Event Provider settings.",
     "Ethernet team member added to team", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Member Added to Team", "No action is recommended."},
    {8, "QZ Ethernet", "8", 2,
     "A team member was dropped from the team via the QZ Linkwright (LTK). This is an optional "
     "indication that can be disabled via the Ethernet Event Provider settings.",
     "Ethernet team member dropped from team", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Member Dropped from Team",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {9, "QZ Ethernet", "9", 2,
     "An Ethernet Team member's role has changed. This is an optional indication that can be "
     "disabled via the Ethernet Event Provider settings.",
     "Ethernet team member reported role change", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Member Reported Role Change",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {10, "QZ Ethernet", "10", 2,
     "An Ethernet team member's status has changed. This is an optional indication that can be "
     "disabled via the Ethernet Event Provider settings.",
     "Ethernet team member reported status change", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Member Status Change",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {11, "QZ Ethernet", "11", 2,
     "A new network interface is available. An Ethernet adapter has been added or an Ethernet team "
     "or VLAN has been created. This is an optional indication that can be disabled via the "
     "Ethernet Event Provider settings.",
     "New network interface available", 9, 12, "", 2, "", "", 1, "New Network Interface Available",
     "No action is recommended."},
    {12, "QZ Ethernet", "12", 3,
     "A network interface is no longer available. An Ethernet adapter was removed or an Ethernet "
     "team or VLAN was removed via the QZ Linkwright (LTK).",
     "Network interface no longer available", 9, 12, "", 2, "", "", 1,
     "Network Interface Unavailable",
     "Ensure the network interface was made unavailable intentionally."},
    {13, "QZ Ethernet", "13", 2,
     "The number of active adapters in an Ethernet team has changed. This is an optional "
     "indication that can be disabled via the Ethernet Event Provider settings.",
     "Ethernet team reported change in number of active members", 9, 12, "", 2, "", "", 1,
     "Ethernet Team reported change in number of active members",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {14, "QZ Ethernet", "14", 2,
     "The event provider encountered a non-fatal error. Some information may not be available.",
     "Provider cannot access data source", 9, 1, "", 2, "", "", 1,
     "Provider Cannot Access Data Source",
     "Isolated instances of this event are not a cause for concern. If continued instances of this "
     "event occur, contact QZ Support."},
    {15, "QZ Ethernet", "15", 2,
     "An Ethernet team's redundancy status changed to Fully Redundant. An Ethernet team member "
     "status changed from Error or Degraded to OK.",
     "Ethernet team redundancy Fully Redundant", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Redundancy Status Changed to Fully Redundant", "No action is recommended."},
    {201, "QZ Consolidated Status", "1", 2,
     "QZ_GroupSystemSpecificCollection operational status policy has been modified to monitor "
     "operational status from a different set of managed elements.",
     "Consolidated Status Collection operational status policy has changed.", 1, 0,
     "Consolidated Status Policy Changed", 7, "", "", 1,
     "This group status policy change is caused by activation or deactivation of State Propagation "
     "Filtering for existing managed elements in QZ_GroupSystemSpecificCollection",
     "Inspect members of collection to discover whether each managed element status is included in "
     "collection operational status."},
};

// Holds the same 17 ids as kEthernetGeneral, with the same numeric fields for each id, but ids 2
// and 3 carry their own wording, and id 1 comes before them instead of after. Index 1 is therefore
// id 1 here and id 2 in the general table, so match on id, not on position. Ids 1 and 201 both
// have eventID "1" and differ in providerName, so eventID alone does not identify a row. Row 201
// also stands apart with alertType 7 and a filled auxText. The other rows are duplicated, so a
// shared text change has to be made in both tables.
const Row kEthernetQuellmark[17] = {
    {100, "QZ Ethernet", "100", 2, "Ethernet Heart Beat test indication",
     "Ethernet Heart Beat indication Id:", 1, 0, "", 2, "", "", 1, "Ethernet Heart Beat",
     "No action is recommended"},
    {1, "QZ Ethernet", "1", 5, "An Ethernet provider encountered an unrecoverable error.",
     "Event provider fatal error", 9, 1, "", 2, "", "", 47, "Event Provider Fatal Error",
     "Contact QZ Support."},
    {2, "QZ Ethernet", "2", 6,
     "A network interface has failed. An Ethernet adapter's status changed from OK to Error, or an "
     "Ethernet team's status changed to Error from another state.",
     "Network interface lost connectivity", 9, 0, "", 2, "", "", 7,
     "Network Interface Lost Connectivity",
     "Check the network cables, switches, and hubs for the cause of the failure."},
    {3, "QZ Ethernet", "3", 2,
     "A failed network interface was restored. An Ethernet port's status changed from an Error "
     "state to a non-Error state.",
     "Network connectivity restored", 9, 0, "", 2, "", "", 1, "Network Connectivity now Restored",
     "No action is recommended."},
    {4, "QZ Ethernet", "4", 3,
     "An Ethernet team's redundancy has decreased. A team member has changed to failed or degraded "
     "state.",
     "Ethernet team's redundancy decreased", 9, 12, "", 2, "", "", 88,
     "Ethernet Team Redundancy Decreased",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {5, "QZ Ethernet", "5", 6,
     "An Ethernet team's redundancy status changed to Redundancy Lost. All members of an Ethernet "
     "team, except one, are failed.",
     "Ethernet team lost redundancy", 9, 12, "", 2, "", "", 88, "Ethernet Team Redundancy Lost",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {6, "QZ Ethernet", "6", 2,
     "An Ethernet team's redundancy has increased. A team member recovered from a failed or "
     "degraded state.",
     "Ethernet team redundancy increased", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Redundancy Increased", "No action is recommended."},
    {7, "QZ Ethernet", "7", 2,
     "A new team member has been added to an Ethernet team via the QZ Linkwright (LTK). This is an "
     "optional indication that can be disabled via the Ethernet Event Provider settings.",
     "Ethernet team member added to team", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Member Added to Team", "No action is recommended."},
    {8, "QZ Ethernet", "8", 2,
     "A team member was dropped from the team via the QZ Linkwright (LTK). This is an optional "
     "indication that can be disabled via the Ethernet Event Provider settings.",
     "Ethernet team member dropped from team", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Member Dropped from Team",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {9, "QZ Ethernet", "9", 2,
     "An Ethernet Team member's role has changed. This is an optional indication that can be "
     "disabled via the Ethernet Event Provider settings.",
     "Ethernet team member reported role change", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Member Reported Role Change",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {10, "QZ Ethernet", "10", 2,
     "An Ethernet team member's status has changed. This is an optional indication that can be "
     "disabled via the Ethernet Event Provider settings.",
     "Ethernet team member reported status change", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Member Status Change",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {11, "QZ Ethernet", "11", 2,
     "A new network interface is available. An Ethernet adapter has been added or an Ethernet team "
     "or VLAN has been created. This is an optional indication that can be disabled via the "
     "Ethernet Event Provider settings.",
     "New network interface available", 9, 12, "", 2, "", "", 1, "New Network Interface Available",
     "No action is recommended."},
    {12, "QZ Ethernet", "12", 3,
     "A network interface is no longer available. An Ethernet adapter was removed or an Ethernet "
     "team or VLAN was removed via the QZ Linkwright (LTK).",
     "Network interface no longer available", 9, 12, "", 2, "", "", 1,
     "Network Interface Unavailable",
     "Ensure the network interface was made unavailable intentionally."},
    {13, "QZ Ethernet", "13", 2,
     "The number of active adapters in an Ethernet team has changed. This is an optional "
     "indication that can be disabled via the Ethernet Event Provider settings.",
     "Ethernet team reported change in number of active members", 9, 12, "", 2, "", "", 1,
     "Ethernet Team reported change in number of active members",
     "Check the Ethernet Team and Ethernet Team Member status. View the System Event Log for "
     "additional information."},
    {14, "QZ Ethernet", "14", 2,
     "The event provider encountered a non-fatal error. Some information may not be available.",
     "Provider cannot access data source", 9, 1, "", 2, "", "", 1,
     "Provider Cannot Access Data Source",
     "Isolated instances of this event are not a cause for concern. If continued instances of this "
     "event occur, contact QZ Support."},
    {15, "QZ Ethernet", "15", 2,
     "An Ethernet team's redundancy status changed to Fully Redundant. An Ethernet team member "
     "status changed from Error or Degraded to OK.",
     "Ethernet team redundancy Fully Redundant", 9, 12, "", 2, "", "", 1,
     "Ethernet Team Redundancy Status Changed to Fully Redundant", "No action is recommended."},
    {201, "QZ Consolidated Status", "1", 2,
     "QZ_GroupSystemSpecificCollection operational status policy has been modified to monitor "
     "operational status from a different set of managed elements.",
     "Consolidated Status Collection operational status policy has changed.", 1, 0,
     "Consolidated Status Policy Changed", 7, "", "", 1,
     "This group status policy change is caused by activation or deactivation of State Propagation "
     "Filtering for existing managed elements in QZ_GroupSystemSpecificCollection",
     "Inspect members of collection to discover whether each managed element status is included in "
     "collection operational status."},
};

} // namespace catalog
} // namespace ZKL
