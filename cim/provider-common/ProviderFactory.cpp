/*
 * Converts a generic provider pointer into one of its four interfaces or throws. The public
 * functions differ only in target type and message; castTo() does the work.
 */
#include "ProviderFactory.h"

namespace ZKL {

namespace {

template <class Interface> Interface *castTo(CmpiCpp::CmpiProvider *provider, const char *message) {
    // dynamic_cast is required because a static_cast cannot go down from a virtual base. It also
    // turns a null input into null, so one test covers both failures.
    Interface *result = dynamic_cast<Interface *>(provider);
    if (result == nullptr)
        throw CmpiCpp::CmpiStatus(CMPI_RC_ERROR_SYSTEM, message);
    return result;
}

} // namespace

CmpiCpp::CmpiInstanceProvider *asInstanceProvider(CmpiCpp::CmpiProvider *provider) {
    return castTo<CmpiCpp::CmpiInstanceProvider>(provider, "Not an instance provider");
}

CmpiCpp::CmpiMethodProvider *asMethodProvider(CmpiCpp::CmpiProvider *provider) {
    return castTo<CmpiCpp::CmpiMethodProvider>(provider, "Not a method provider");
}

CmpiCpp::CmpiAssociationProvider *asAssociationProvider(CmpiCpp::CmpiProvider *provider) {
    return castTo<CmpiCpp::CmpiAssociationProvider>(provider, "Not an association provider");
}

CmpiCpp::CmpiIndicationProvider *asIndicationProvider(CmpiCpp::CmpiProvider *provider) {
    return castTo<CmpiCpp::CmpiIndicationProvider>(provider, "Not an indication provider");
}

} // namespace ZKL
