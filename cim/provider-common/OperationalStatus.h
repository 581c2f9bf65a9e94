// CIM OperationalStatus values and the roll-up of several into the worst.
#pragma once

#include <string>

#include "ZKLExport.h"

namespace ZKL {

enum operationalStatus {
    OPSTATUS_UNKNOWN = 0,
    OPSTATUS_OTHER = 1,
    OPSTATUS_OK = 2,
    OPSTATUS_DEGRADED = 3,
    OPSTATUS_STRESSED = 4,
    OPSTATUS_PREDICTIVE_FAILURE = 5,
    OPSTATUS_ERROR = 6,
    OPSTATUS_NON_RECOVERABLE_ERROR = 7,
    OPSTATUS_STARTING = 8,
    OPSTATUS_STOPPING = 9,
    OPSTATUS_STOPPED = 10,
    OPSTATUS_IN_SERVICE = 11,
    OPSTATUS_NO_CONTACT = 12,
    OPSTATUS_LOST_COMMUNICATION = 13,
    OPSTATUS_ABORTED = 14,
    OPSTATUS_DORMANT = 15,
    OPSTATUS_SUPPORTING_ENTITY_IN_ERROR = 16,
    OPSTATUS_COMPLETED = 17,
    OPSTATUS_POWER_MODE = 18,
};

// The same value for 1 to 18, Unknown (0) for anything else.
ZKL_COMMON_API operationalStatus opstatusFromUint16(unsigned short value);

// One roll-up step: the worse of `current` and the class of `next`. A fold
// that starts from OK yields one of 0, 1, 2, 3, 6, 7 or 10.
ZKL_COMMON_API operationalStatus updateWorst(operationalStatus current, operationalStatus next);

ZKL_COMMON_API std::string opstatusToString(operationalStatus status);

// The CIM HealthState of a status is ZKLUtil::opstatusToHealthState.

} // namespace ZKL
