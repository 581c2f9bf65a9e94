/*
 * Answers CIM reads from one instance collection, after prepare() has given the derived class a
 * chance to fill it. Control runs from the request through prepare() to the collection, which
 * writes its matches straight into the caller's result object. The match counts it returns are
 * dropped, and only getInstance turns a miss into an error status. Filter authorisation and the
 * polling query stop after prepare(), while filter deactivation skips it and synchronises with
 * alert delivery instead.
 */
#include "CollectionProvider.h"

#include <mutex>

#include "CIMAlertIndication.h"
#include "ZKLUtil.h"

using CmpiCpp::CmpiContext;
using CmpiCpp::CmpiInstanceResult;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;
using CmpiCpp::CmpiObjectPathResult;

namespace ZKL {

CollectionProvider::CollectionProvider(Logger &logger) : _logger(logger), _instances(logger) {}

CollectionProvider::~CollectionProvider() {}

// An override runs again on each request, so it has to notice that its model is already built:
// createInstance() refuses only a null pointer, and a second build would leave duplicates. No lock
// is held here, so an override needs its own if requests can overlap.
void CollectionProvider::prepare(const CmpiContext &) {}

void CollectionProvider::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                           CmpiObjectPathResult &result) {
    // Has to precede the scan, or the first request after loading would be answered from a
    // collection not yet filled.
    prepare(context);
    _instances.enumInstanceNames(result, context, path);
}

void CollectionProvider::enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                       const char **properties, CmpiInstanceResult &result) {
    prepare(context);
    _instances.enumInstances(result, context, path, properties);
}

void CollectionProvider::getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                     const char **properties, CmpiInstanceResult &result) {
    prepare(context);
    // A lookup by path asks for one particular object, so a miss is an error here, while an
    // enumeration without matches is a valid empty answer.
    if (!_instances.getInstance(result, context, path, properties))
        throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
}

void CollectionProvider::associators(const CmpiContext &context, const CmpiObjectPath &path,
                                     const CmpiName &assocClass, const CmpiName &resultClass,
                                     const CmpiName &role, const CmpiName &resultRole,
                                     const char **properties, CmpiInstanceResult &result) {
    prepare(context);
    // The result moves to the front and the four names keep their order. They share one type, so
    // swapping two of them would still compile and filter on the wrong end.
    _instances.associators(result, context, path, assocClass, resultClass, role, resultRole,
                           properties);
}

void CollectionProvider::associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                         const CmpiName &assocClass, const CmpiName &resultClass,
                                         const CmpiName &role, const CmpiName &resultRole,
                                         CmpiObjectPathResult &result) {
    prepare(context);
    _instances.associatorNames(result, context, path, assocClass, resultClass, role, resultRole);
}

void CollectionProvider::references(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiName &resultClass, const CmpiName &role,
                                    const char **properties, CmpiInstanceResult &result) {
    prepare(context);
    _instances.references(result, context, path, resultClass, role, properties);
}

void CollectionProvider::referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                        const CmpiName &resultClass, const CmpiName &role,
                                        CmpiObjectPathResult &result) {
    prepare(context);
    _instances.referenceNames(result, context, path, resultClass, role);
}

void CollectionProvider::authorizeFilter(const CmpiContext &context, const CMPISelectExp *,
                                         const std::string &, const CmpiObjectPath &,
                                         const std::string &) {
    prepare(context);
}

void CollectionProvider::mustPoll(const CmpiContext &context, const CMPISelectExp *,
                                  const std::string &, const CmpiObjectPath &) {
    prepare(context);
}

// The guard is released as soon as it is taken, so this waits for a running delivery but does not
// hold off a later one. std::mutex is not recursive: a thread that already holds the delivery lock
// must not call this.
void CollectionProvider::deactivateFilter(const CmpiContext &, const CMPISelectExp *,
                                          const std::string &, const CmpiObjectPath &, bool) {
    // Needs no model: only waits for a delivery in progress (see deliveryLock).
    std::lock_guard<std::mutex> serialised(CIMAlertIndication::deliveryLock());
}

int CollectionProvider::unloadOK(const CmpiContext &) {
    return 2;
}

// Nothing is released here, because the held objects are deleted with the _instances member when
// the provider is destroyed.
void CollectionProvider::cleanup(const CmpiContext &, bool) {}

const CMPIBroker *CollectionProvider::getBroker() {
    return ZKLUtil::getBroker();
}

} // namespace ZKL
