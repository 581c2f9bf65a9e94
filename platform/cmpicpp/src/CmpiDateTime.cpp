/*
 * Wraps a broker datetime: the getters read through the held object's function table, and the free
 * functions at the end build new values from a broker. Each builder hands the raw result and its
 * status to ownDateTime, which turns a failure into an exception and otherwise swaps the broker's
 * object for a clone the wrapper owns. On an empty wrapper the getters throw, except str, which
 * answers an empty string.
 */
#include "CmpiInternal.h"

namespace CmpiCpp {

using namespace detail;

CmpiDateTime::CmpiDateTime() {}
CmpiDateTime::CmpiDateTime(const CMPIDateTime *dateTime) : _dateTime(dateTime) {}

unsigned long long CmpiDateTime::getBinary() const {
    if (_dateTime.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "datetime without an object");
    CMPIStatus st = okStatus();
    CMPIUint64 v = _dateTime.get()->ft->getBinaryFormat(_dateTime.get(), &st);
    check(st);
    return v;
}

time_t CmpiDateTime::getTimeT() const {
    // The binary form counts microseconds and the division drops the fraction, so 1999999 gives 1.
    return static_cast<time_t>(getBinary() / 1000000ULL);
}

bool CmpiDateTime::isInterval() const {
    if (_dateTime.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "datetime without an object");
    CMPIStatus st = okStatus();
    CMPIBoolean v = _dateTime.get()->ft->isInterval(_dateTime.get(), &st);
    check(st);
    return v != 0;
}

std::string CmpiDateTime::str() const {
    if (_dateTime.get() == nullptr)
        return std::string();
    CMPIStatus st = okStatus();
    CMPIString *s = _dateTime.get()->ft->getStringFormat(_dateTime.get(), &st);
    check(st);
    return text(s);
}

namespace {
CmpiDateTime ownDateTime(CMPIDateTime *fresh, const CMPIStatus &st) {
    if (st.rc != CMPI_RC_OK) {
        // Release comes first because check throws here and nothing after it would run.
        releaseOf(fresh);
        check(st);
    }
    if (fresh == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no datetime made");
    return Own::dateTime(adopt(fresh));
}
} // namespace

CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, time_t seconds) {
    // Must precede the cast below: -1 would wrap to a huge unsigned number instead of failing.
    if (seconds < 0)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "time before the epoch");
    return makeCmpiDateTime(broker, static_cast<unsigned long long>(seconds) * 1000000ULL, false);
}

CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, const std::string &text) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIDateTime *d = b->eft->newDateTimeFromChars(b, text.c_str(), &st);
    return ownDateTime(d, st);
}

CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, unsigned long long value, bool interval) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIDateTime *d = b->eft->newDateTimeFromBinary(b, value, interval ? 1 : 0, &st);
    return ownDateTime(d, st);
}

CmpiDateTime makeCurrentDateTime(const CmpiBroker &broker) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIDateTime *d = b->eft->newDateTime(b, &st);
    return ownDateTime(d, st);
}

} // namespace CmpiCpp
