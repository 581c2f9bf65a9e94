/*
 * Translates operational status values into text, a health number and a roll-up class by looking
 * them up in one table. Functions that take a status check it against the table size first, so an
 * out-of-range value gets a fallback instead of a read past the end. Rolling up compares ranks,
 * because the numeric order of the values is not their order of severity.
 */
#include "OperationalStatus.h"

#include "ZKLUtil.h"

namespace ZKL {

namespace {

struct StatusInfo {
    const char *text;
    unsigned short health;
    operationalStatus rollupClass; // what the value counts as when rolled up
};

// Indexed by the enum's numeric value, so the rows must stay in enum order from 0 to 18.
const StatusInfo kStatus[] = {
    {"Unknown", 0, OPSTATUS_UNKNOWN},
    {"Other", 0, OPSTATUS_OTHER},
    {"OK", 5, OPSTATUS_OK},
    {"Degraded", 10, OPSTATUS_DEGRADED},
    {"Stressed", 10, OPSTATUS_DEGRADED},
    {"Predicted failure", 20, OPSTATUS_ERROR},
    {"Error", 20, OPSTATUS_ERROR},
    {"Non-recoverable error", 30, OPSTATUS_NON_RECOVERABLE_ERROR},
    {"Starting", 5, OPSTATUS_OTHER},
    {"Stopping", 5, OPSTATUS_OTHER},
    {"Stopped", 10, OPSTATUS_STOPPED},
    {"In service", 10, OPSTATUS_STOPPED},
    {"No contact", 0, OPSTATUS_UNKNOWN},
    {"Lost communication", 30, OPSTATUS_NON_RECOVERABLE_ERROR},
    {"Aborted", 20, OPSTATUS_ERROR},
    {"Dormant", 5, OPSTATUS_OTHER},
    {"Supporting entity in error", 20, OPSTATUS_ERROR},
    {"Complete", 5, OPSTATUS_OK},
    {"Power mode", 5, OPSTATUS_OTHER},
};
const unsigned kStatusCount = sizeof kStatus / sizeof kStatus[0];

// Rank of a rolled-up class: Other < Unknown < OK < Stopped < Degraded <
// Error < Non-recoverable error; -1 for values that are not a class.
int rank(operationalStatus s) {
    switch (s) {
    case OPSTATUS_OTHER:
        return 0;
    case OPSTATUS_UNKNOWN:
        return 1;
    case OPSTATUS_OK:
        return 2;
    case OPSTATUS_STOPPED:
        return 3;
    case OPSTATUS_DEGRADED:
        return 4;
    case OPSTATUS_ERROR:
        return 5;
    case OPSTATUS_NON_RECOVERABLE_ERROR:
        return 6;
    default:
        return -1;
    }
}

} // namespace

operationalStatus opstatusFromUint16(unsigned short value) {
    return value >= 1 && value < kStatusCount ? static_cast<operationalStatus>(value)
                                              : OPSTATUS_UNKNOWN;
}

// Takes the class of next, then keeps whichever ranks higher; a tie keeps current. From OK,
// Stressed counts as Degraded (rank 4 over 2) and wins, while Starting counts as Other (rank 0)
// and leaves OK. An out-of-range next counts as OK.
operationalStatus updateWorst(operationalStatus current, operationalStatus next) {
    unsigned n = static_cast<unsigned>(next);
    operationalStatus cls = n < kStatusCount ? kStatus[n].rollupClass : OPSTATUS_OK;
    int r = rank(current);
    if (r < 0)
        return cls; // a current value that is not a class is replaced
    return rank(cls) > r ? cls : current;
}

std::string opstatusToString(operationalStatus status) {
    unsigned s = static_cast<unsigned>(status);
    if (s < kStatusCount)
        return kStatus[s].text;
    // The number is kept in the text, so 42 gives "Unknown operationalStatus value 42".
    return "Unknown operationalStatus value " + std::to_string(static_cast<int>(status));
}

unsigned short ZKLUtil::opstatusToHealthState(operationalStatus status) {
    unsigned s = static_cast<unsigned>(status);
    return s < kStatusCount ? kStatus[s].health : 0;
}

} // namespace ZKL
