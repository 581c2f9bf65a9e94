/*
 * Supplies the defaults of the managed-object base classes: a new object starts visible, and a
 * class that does not override invokeMethod() answers a method call by throwing a status, leaving
 * the result untouched.
 */
#include "CmpiManagedInstance.h"

namespace ZKL {

CmpiManagedInstance::CmpiManagedInstance() : _visible(true) {}

CmpiManagedInstance::~CmpiManagedInstance() {}

void CmpiManagedInstance::invokeMethod(const CmpiCpp::CmpiName &, const CmpiCpp::CmpiArgs &,
                                       CmpiCpp::CmpiMethodResult &) {
    throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND);
}

CmpiManagedInstanceAssociation::CmpiManagedInstanceAssociation() {}

CmpiManagedInstanceAssociation::~CmpiManagedInstanceAssociation() {}

CmpiManagedInstanceMultiAssociation::CmpiManagedInstanceMultiAssociation() {}

CmpiManagedInstanceMultiAssociation::~CmpiManagedInstanceMultiAssociation() {}

} // namespace ZKL
