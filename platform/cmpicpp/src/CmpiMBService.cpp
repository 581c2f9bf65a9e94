/*
 * Passes C++ calls up to the CMPI broker through its function table. Each operation takes the same
 * path: _ft() checks the broker, the wanted entry is tested for null, the C function is called
 * with the wrapped handles, and a bad status becomes a CmpiStatus exception before a result is
 * used. Enumerating operations end in wrap(), which turns a missing enumeration into an empty one,
 * while getInstance reports a missing instance as an error.
 */
#include "CmpiMBService.h"

#include "CmpiInternal.h"

namespace CmpiCpp {

using namespace detail;

namespace {

// An absent filter travels as NULL, as the standard has it.
const char *filterOf(const CmpiName &name) {
    // The pointer still belongs to the name, so it may be used only while that name lives; here
    // that covers the broker call.
    return name.empty() ? nullptr : name.c_str();
}

// A broker table may leave entries null. Calling one would crash, so an operation ends here
// instead, with a message such as "broker has no associators".
[[noreturn]] void noEntry(const char *entry) {
    throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, std::string("broker has no ") + entry);
}

CmpiEnumeration wrap(CMPIEnumeration *en, const CMPIStatus &st) {
    // The status comes first: after an error, en must not be wrapped as a result.
    check(st);
    return en != nullptr ? CmpiEnumeration(en) : CmpiEnumeration();
}

} // namespace

CmpiMBService::CmpiMBService(const CMPIBroker *broker, Logger &logger)
    : _broker(broker), _logger(logger) {
    // Also tells the shared helpers about this broker, as guarded() in CmpiProvider.cpp does
    // before each provider operation.
    noteBroker(broker);
}

// Runs at each call: a null broker, or one without a function table, ends in
// CMPI_RC_ERR_INVALID_HANDLE before anything is read through it.
const CMPIBrokerFT *CmpiMBService::_ft() const {
    const CMPIBroker *b = _broker.toCMPI();
    if (b == nullptr || b->bft == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "no broker");
    return b->bft;
}

CmpiInstance CmpiMBService::getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                        const char **properties) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->getInstance == nullptr)
        noEntry("getInstance");
    CMPIStatus st = okStatus();
    CMPIInstance *inst =
        ft->getInstance(_broker.toCMPI(), context.toCMPI(), path.toCMPI(), properties, &st);
    check(st);
    // An OK status does not promise an object. The null becomes CMPI_RC_ERR_NOT_FOUND here, so
    // callers need not test the returned instance for one.
    if (inst == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "no instance " + path.str());
    return CmpiInstance(inst);
}

CmpiEnumeration CmpiMBService::enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                             const char **properties) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->enumerateInstances == nullptr)
        noEntry("enumerateInstances");
    CMPIStatus st = okStatus();
    CMPIEnumeration *en =
        ft->enumerateInstances(_broker.toCMPI(), context.toCMPI(), path.toCMPI(), properties, &st);
    return wrap(en, st);
}

CmpiEnumeration CmpiMBService::enumInstanceNames(const CmpiContext &context,
                                                 const CmpiObjectPath &path) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->enumerateInstanceNames == nullptr)
        noEntry("enumerateInstanceNames");
    CMPIStatus st = okStatus();
    CMPIEnumeration *en =
        ft->enumerateInstanceNames(_broker.toCMPI(), context.toCMPI(), path.toCMPI(), &st);
    return wrap(en, st);
}

// The four filters share one type, so a swapped pair would compile and select other objects. Their
// order is association class, result class, role, result role; an empty resultClass reaches the
// broker as NULL.
CmpiEnumeration CmpiMBService::associators(const CmpiContext &context, const CmpiObjectPath &path,
                                           const CmpiName &assocClass, const CmpiName &resultClass,
                                           const CmpiName &role, const CmpiName &resultRole,
                                           const char **properties) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->associators == nullptr)
        noEntry("associators");
    CMPIStatus st = okStatus();
    CMPIEnumeration *en = ft->associators(_broker.toCMPI(), context.toCMPI(), path.toCMPI(),
                                          filterOf(assocClass), filterOf(resultClass),
                                          filterOf(role), filterOf(resultRole), properties, &st);
    return wrap(en, st);
}

CmpiEnumeration CmpiMBService::associatorNames(const CmpiContext &context,
                                               const CmpiObjectPath &path,
                                               const CmpiName &assocClass,
                                               const CmpiName &resultClass, const CmpiName &role,
                                               const CmpiName &resultRole) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->associatorNames == nullptr)
        noEntry("associatorNames");
    CMPIStatus st = okStatus();
    CMPIEnumeration *en =
        ft->associatorNames(_broker.toCMPI(), context.toCMPI(), path.toCMPI(), filterOf(assocClass),
                            filterOf(resultClass), filterOf(role), filterOf(resultRole), &st);
    return wrap(en, st);
}

CmpiEnumeration CmpiMBService::references(const CmpiContext &context, const CmpiObjectPath &path,
                                          const CmpiName &resultClass, const CmpiName &role,
                                          const char **properties) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->references == nullptr)
        noEntry("references");
    CMPIStatus st = okStatus();
    CMPIEnumeration *en = ft->references(_broker.toCMPI(), context.toCMPI(), path.toCMPI(),
                                         filterOf(resultClass), filterOf(role), properties, &st);
    return wrap(en, st);
}

CmpiEnumeration CmpiMBService::referenceNames(const CmpiContext &context,
                                              const CmpiObjectPath &path,
                                              const CmpiName &resultClass, const CmpiName &role) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->referenceNames == nullptr)
        noEntry("referenceNames");
    CMPIStatus st = okStatus();
    CMPIEnumeration *en = ft->referenceNames(_broker.toCMPI(), context.toCMPI(), path.toCMPI(),
                                             filterOf(resultClass), filterOf(role), &st);
    return wrap(en, st);
}

CmpiData CmpiMBService::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path,
                                     const CmpiName &method, const CmpiArgs &in, CmpiArgs &out) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->invokeMethod == nullptr)
        noEntry("invokeMethod");
    CMPIStatus st = okStatus();
    // The method's return value comes back by value, its output arguments through the list behind
    // out. d is wrapped only after check, since a failed call gives no usable value.
    CMPIData d = ft->invokeMethod(_broker.toCMPI(), context.toCMPI(), path.toCMPI(), method.c_str(),
                                  in.toCMPI(), out.toCMPI(), &st);
    check(st);
    return CmpiData(d);
}

void CmpiMBService::deliverIndication(const CmpiContext &context, const CmpiName &nameSpace,
                                      const CmpiInstance &indication) {
    const CMPIBrokerFT *ft = _ft();
    if (ft->deliverIndication == nullptr)
        noEntry("deliverIndication");
    if (indication.toCMPI() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "indication without an object");
    // This entry returns its status instead of filling st, so the result goes straight into check.
    check(ft->deliverIndication(_broker.toCMPI(), context.toCMPI(), nameSpace.c_str(),
                                indication.toCMPI()));
}

} // namespace CmpiCpp
