#include "CmpiInternal.h"

namespace CmpiCpp {

using namespace detail;

CmpiEnumeration::CmpiEnumeration() {}
CmpiEnumeration::CmpiEnumeration(const CMPIEnumeration *enumeration) : _enumeration(enumeration) {}

bool CmpiEnumeration::hasNext() const {
    if (_enumeration.get() == nullptr)
        return false;
    CMPIStatus st = okStatus();
    CMPIBoolean r = _enumeration.get()->ft->hasNext(_enumeration.get(), &st);
    check(st);
    return r != 0;
}

CmpiData CmpiEnumeration::getNext() {
    if (!hasNext())
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "no more elements");
    CMPIStatus st = okStatus();
    CMPIData d = _enumeration.get()->ft->getNext(_enumeration.get(), &st);
    check(st);
    // Some servers flag every instance or reference of an up-call's answer
    // null beside a valid pointer: an element that points at an object is a
    // value.
    if ((d.type == CMPI_instance && d.value.inst != nullptr) ||
        (d.type == CMPI_ref && d.value.ref != nullptr))
        d.state &= static_cast<CMPIValueState>(~(CMPI_nullValue | CMPI_notFound));
    return CmpiData(d);
}

} // namespace CmpiCpp
