/*
 * Owns a list of managed objects and answers CIM instance and association requests by walking it
 * under one mutex. Instance requests match on the path, or on class and namespace. The four
 * association requests share _scan(), which collects the far ends of visible associations and
 * passes them to a visitor that filters, delivers and returns the number delivered. associators()
 * may also fetch a far end from the broker when the list does not hold it. The mutex stays locked
 * during deliveries and upcalls, so neither may lead back into the collection on the same thread.
 */
#include "CmpiManagedInstanceCollection.h"

#include <cerrno>
#include <functional>
#include <string>

#include "ZKLUtil.h"

using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;
using CmpiCpp::CmpiStatus;

namespace ZKL {

namespace {

// The request path as the collection compares it: the host is always the
// local one, whatever the client sent.
CmpiObjectPath withLocalHost(const CmpiObjectPath &path) {
    // Managed objects report the local host in getPath(), so a client path with another host name,
    // or with none, would match nothing without this replacement.
    CmpiObjectPath copy(path);
    copy.setHost(ZKLUtil::getHostName());
    return copy;
}

// An empty filter passes; otherwise the class or one of its subclasses.
bool classPasses(const CmpiObjectPath &path, const CmpiName &filter) {
    if (filter.empty())
        return true;
    // The subclass test needs the class hierarchy and therefore goes through the broker; an empty
    // filter is settled above without it.
    return path.classPathIsA(CmpiCpp::CmpiBroker(ZKLUtil::getBroker()), CmpiName(filter.str()));
}

// classPasses for the result-class filter, logging a path it holds back.
bool resultClassPasses(const CmpiObjectPath &path, const CmpiName &filter, Logger &log) {
    if (classPasses(path, filter))
        return true;
    log.info("%s result class filter failed", path.getClassName().c_str());
    return false;
}

} // namespace

// Holds the collection's mutex for one scan or change. The mutex checks its
// owner: a request that comes back into the collection on the thread that is
// scanning it (an upcall the broker routed to this same provider) fails
// instead of waiting for itself forever.
class CmpiManagedInstanceCollection::ScanLock {
  public:
    ScanLock(pthread_mutex_t *mutex, const Logger &log) : _mutex(mutex), _held(false) {
        int rc = pthread_mutex_lock(_mutex);
        // The mutex is of the error-checking type set up in the collection's constructor, which
        // returns EDEADLK when its owner locks it again.
        if (rc == EDEADLK) {
            log.error("request re-entered a collection that this thread is scanning");
            // Throwing from the constructor means this object's destructor does not run, so the
            // lock held by the outer scan on this thread stays in place.
            throw CmpiStatus(CMPI_RC_ERR_FAILED,
                             "request re-entered a collection that this thread is scanning");
        }
        // Remembers whether this object took the lock, so that unlock() releases nothing it does
        // not own.
        _held = rc == 0;
    }
    ~ScanLock() { unlock(); }
    // May be called early, before the summary is logged or an exception is passed on; the
    // destructor's second call then finds _held false and does nothing.
    void unlock() {
        if (_held) {
            pthread_mutex_unlock(_mutex);
            _held = false;
        }
    }

  private:
    // A copy would carry the same _held flag and unlock the mutex a second time.
    ScanLock(const ScanLock &) = delete;
    ScanLock &operator=(const ScanLock &) = delete;
    pthread_mutex_t *_mutex;
    bool _held;
};

CmpiManagedInstanceCollection::CmpiManagedInstanceCollection(Logger &log) : _log(log) {
    _log.appendLogSource(":");
    _log.appendLogSource("CmpiManagedInstanceCollection");
    _log.info("cxtor()");
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // ScanLock depends on this type: with a normal mutex, a re-entering request would block on
    // itself instead of getting EDEADLK.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&_mutex, &attr);
    // The mutex keeps its settings after initialisation, so the attribute object can go at once.
    pthread_mutexattr_destroy(&attr);
}

CmpiManagedInstanceCollection::~CmpiManagedInstanceCollection() {
    _log.info("dxtor()");
    // The collection owns its objects and deletes them here. No lock is taken, so requests must
    // have ended before destruction.
    for (CmpiManagedInstance *instance : _instances)
        delete instance;
    _instances.clear();
    pthread_mutex_destroy(&_mutex);
}

// On true the collection has taken ownership and will delete the object. Paths are not checked for
// duplicates: with two objects of the same path, lookups find the one added first, while
// enumerations deliver both.
bool CmpiManagedInstanceCollection::createInstance(CmpiManagedInstance *instance) {
    // A null object would break every scan; it is not taken.
    if (instance == nullptr)
        return false;
    ScanLock lock(&_mutex, _log);
    _instances.push_back(instance);
    return true;
}

// Removes and deletes the first object whose path equals the given one. The path is compared as it
// stands, without the local-host replacement that requests get, so it must carry the host the
// object reports. Pointers obtained earlier for that object become invalid.
bool CmpiManagedInstanceCollection::deleteInstance(const CmpiObjectPath &path) {
    ScanLock lock(&_mutex, _log);
    int index = _findIndex(path);
    if (index < 0)
        return false;
    delete _instances[index];
    // Later objects move up one place, so the order of the rest is kept but their indexes change.
    _instances.erase(_instances.begin() + index);
    return true;
}

// Deletes hidden and visible objects alike; pointers handed out earlier by getManagedInstance()
// are invalid afterwards.
void CmpiManagedInstanceCollection::clear() {
    ScanLock lock(&_mutex, _log);
    for (CmpiManagedInstance *instance : _instances)
        delete instance;
    _instances.clear();
}

// Second half of removal by visibility: objects hidden through setVisible(false) stay in the list
// until this call deletes them. With A visible, B hidden and C visible, B is deleted and the list
// becomes A, C in the same order.
void CmpiManagedInstanceCollection::cleanup() {
    ScanLock lock(&_mutex, _log);
    std::vector<CmpiManagedInstance *> kept;
    for (CmpiManagedInstance *instance : _instances) {
        if (instance->visible())
            kept.push_back(instance);
        else
            delete instance;
    }
    _instances.swap(kept);
}

// Returns null for an index past the end, so a loop can stop on null. The object stays owned by
// the collection. No lock is taken here, so a caller walking by index must itself keep the list
// from changing meanwhile.
CmpiManagedInstance *CmpiManagedInstanceCollection::getManagedInstance(unsigned index) {
    return index < _instances.size() ? _instances[index] : nullptr;
}

// Looks the path up as given, host included, and finds hidden objects too, unlike the client
// requests below. Null means no match. The lock ends with the call, so the pointer is valid only
// until the object is deleted.
CmpiManagedInstance *CmpiManagedInstanceCollection::getManagedInstance(const CmpiObjectPath &path) {
    ScanLock lock(&_mutex, _log);
    try {
        int index = _findIndex(path);
        return index < 0 ? nullptr : _instances[index];
    } catch (...) {
        _log.error("getManagedInstance() exception");
        lock.unlock();
        throw;
    }
}

// Reads the count without the lock, under the same condition as access by index.
unsigned CmpiManagedInstanceCollection::size() {
    return static_cast<unsigned>(_instances.size());
}

// The caller must hold the lock, because the index is good only while the list is unchanged. The
// search builds a path per object until the first match, ignores visibility, and returns -1 when
// nothing matches.
int CmpiManagedInstanceCollection::_findIndex(const CmpiObjectPath &path) {
    for (size_t i = 0; i < _instances.size(); ++i)
        if (_instances[i]->getPath() == path)
            return static_cast<int>(i);
    return -1;
}

// Does not return: the first text goes to the log and the second to the client inside the thrown
// status, so callers need no return after it.
void CmpiManagedInstanceCollection::_refused(const char *warning, const char *message) {
    _log.warn("%s", warning);
    throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, message);
}

void CmpiManagedInstanceCollection::_logCount(const char *operation, int count) {
    if (count == 0)
        _log.info("%s nothing to deliver", operation);
    else
        _log.info("%s delivered: %d", operation, count);
}

// Finds what an object links to hostPath. An object that is no association gives an empty list. A
// plain association in the same namespace gives one entry, which is an empty path when hostPath is
// not one of its ends; _scan() drops that. With single set, a multi-association is cut to its
// first far end: one with three ends would otherwise be delivered three times by references().
std::vector<CmpiObjectPath> CmpiManagedInstanceCollection::_farEnds(CmpiManagedInstance *object,
                                                                    const CmpiObjectPath &hostPath,
                                                                    bool single) {
    std::vector<CmpiObjectPath> ends;
    if (auto *association = dynamic_cast<CmpiManagedInstanceAssociation *>(object)) {
        if (association->getPath().getNameSpace() == hostPath.getNameSpace())
            ends.push_back(association->getAssociatedPath(hostPath));
    } else if (auto *multi = dynamic_cast<CmpiManagedInstanceMultiAssociation *>(object)) {
        ends = multi->getAssociatedPaths(hostPath);
        if (single && ends.size() > 1)
            ends.resize(1);
    }
    return ends;
}

// Delivers at most one instance and reports by its return value whether there was one; a hidden
// object counts as not found. A property list is logged and then ignored, so the full instance
// goes out.
bool CmpiManagedInstanceCollection::getInstance(CmpiCpp::CmpiInstanceResult &result,
                                                const CmpiCpp::CmpiContext &,
                                                const CmpiObjectPath &path,
                                                const char **properties) {
    _log.info("getInstance() for path: %s", path.str().c_str());
    if (properties != nullptr)
        _log.warn("property filters not supported! No exception.");
    ScanLock lock(&_mutex, _log);
    try {
        CmpiObjectPath hostPath = withLocalHost(path);
        for (CmpiManagedInstance *object : _instances) {
            if (!object->visible())
                continue;
            CmpiObjectPath objectPath = object->getPath();
            if (hostPath == objectPath) {
                _log.info("deliver: %s", objectPath.str().c_str());
                result.deliver(object->getInstance());
                // Paths identify an object, so the scan stops at the first match; the ScanLock
                // destructor releases the mutex.
                return true;
            }
        }
    } catch (...) {
        _log.error("getInstance() exception:");
        lock.unlock();
        throw;
    }
    _log.warn("instance not found");
    return false;
}

// Matches the exact class name: objects of a subclass are not included. An empty result is no
// error and returns 0.
int CmpiManagedInstanceCollection::enumInstances(CmpiCpp::CmpiInstanceResult &result,
                                                 const CmpiCpp::CmpiContext &,
                                                 const CmpiObjectPath &path,
                                                 const char **properties) {
    CmpiName className = path.getClassName();
    _log.info("enumInstances() for class:%s", className.c_str());
    if (properties != nullptr)
        _log.warn("property filters not supported! No exception.");
    CmpiName nameSpace = path.getNameSpace();
    int count = 0;
    ScanLock lock(&_mutex, _log);
    try {
        for (CmpiManagedInstance *object : _instances) {
            // Visibility and class are tested first, which spares building a path for objects that
            // cannot match.
            if (!object->visible() || className != object->getClassName())
                continue;
            CmpiObjectPath objectPath = object->getPath();
            if (nameSpace != objectPath.getNameSpace())
                continue;
            _log.info("deliver: %s", objectPath.str().c_str());
            result.deliver(object->getInstance());
            ++count;
        }
    } catch (...) {
        _log.error("enumInstances() exception:");
        lock.unlock();
        throw;
    }
    // Released before the summary is logged, so other threads need not wait for that.
    lock.unlock();
    _logCount("enumInstances()", count);
    return count;
}

// Selects the same objects as enumInstances() but delivers the path already built for the
// namespace test, without building an instance.
int CmpiManagedInstanceCollection::enumInstanceNames(CmpiCpp::CmpiObjectPathResult &result,
                                                     const CmpiCpp::CmpiContext &,
                                                     const CmpiObjectPath &path) {
    CmpiName className = path.getClassName();
    _log.info("enumInstanceNames() for class: %s", className.c_str());
    CmpiName nameSpace = path.getNameSpace();
    int count = 0;
    ScanLock lock(&_mutex, _log);
    try {
        for (CmpiManagedInstance *object : _instances) {
            if (!object->visible() || className != object->getClassName())
                continue;
            CmpiObjectPath objectPath = object->getPath();
            if (nameSpace != objectPath.getNameSpace())
                continue;
            _log.info("deliver: %s", objectPath.str().c_str());
            result.deliver(objectPath);
            ++count;
        }
    } catch (...) {
        _log.error("enumInstanceNames() exception");
        lock.unlock();
        throw;
    }
    lock.unlock();
    _logCount("enumInstanceNames()", count);
    return count;
}

// Common body of the four association requests. The visitor gets the association object and one
// far end, and returns how many results it delivered, 0 or 1. If an association has three far ends
// and the visitor filters out one, the count grows by 2. An exception from a visitor ends the
// whole request.
int CmpiManagedInstanceCollection::_scan(const char *operation, const CmpiObjectPath &path,
                                         const CmpiName &role, const CmpiName &resultRole,
                                         const char **properties, bool single,
                                         const FarEndVisitor &visit) {
    // Unsupported filters are refused before the lock is taken and before anything is delivered,
    // so the client gets an error rather than a partial or unfiltered answer.
    if (!role.empty())
        _refused("role filter not supported", "role filters not supported");
    if (!resultRole.empty())
        _refused("resultRole filter not supported", "resultRole filters not supported");
    if (properties != nullptr)
        _refused("property filters not supported!", "property filters not supported");
    int count = 0;
    ScanLock lock(&_mutex, _log);
    try {
        // Association objects compare their ends with the host included, so the request path gets
        // the local host first.
        CmpiObjectPath hostPath = withLocalHost(path);
        for (CmpiManagedInstance *object : _instances) {
            if (!object->visible())
                continue;
            // The visitor runs while the lock is held, which keeps the object and the list valid
            // during delivery.
            for (const CmpiObjectPath &farEnd : _farEnds(object, hostPath, single))
                if (!farEnd.empty())
                    count += visit(object, farEnd);
        }
    } catch (...) {
        _log.error("%s exception:", operation);
        lock.unlock();
        throw;
    }
    lock.unlock();
    _logCount(operation, count);
    return count;
}

int CmpiManagedInstanceCollection::references(CmpiCpp::CmpiInstanceResult &result,
                                              const CmpiCpp::CmpiContext &,
                                              const CmpiObjectPath &path,
                                              const CmpiName &resultClass, const CmpiName &role,
                                              const char **properties) {
    // Passes single as true because the result is the association object itself, delivered once
    // however many far ends it has. The far end serves merely as proof that the path is one of its
    // ends.
    return _scan("references()", path, role, CmpiName(), properties, true,
                 [&](CmpiManagedInstance *object, const CmpiObjectPath &) {
                     // For references the result class restricts the association's own class, not
                     // that of the far end.
                     if (!resultClassPasses(object->getPath(), resultClass, _log))
                         return 0;
                     result.deliver(object->getInstance());
                     return 1;
                 });
}

int CmpiManagedInstanceCollection::referenceNames(CmpiCpp::CmpiObjectPathResult &result,
                                                  const CmpiCpp::CmpiContext &,
                                                  const CmpiObjectPath &path,
                                                  const CmpiName &resultClass,
                                                  const CmpiName &role) {
    // Has no property list or result role to check, hence the null and the empty name.
    return _scan("referenceNames()", path, role, CmpiName(), nullptr, true,
                 [&](CmpiManagedInstance *object, const CmpiObjectPath &) {
                     CmpiObjectPath objectPath = object->getPath();
                     if (!resultClassPasses(objectPath, resultClass, _log))
                         return 0;
                     result.deliver(objectPath);
                     return 1;
                 });
}

int CmpiManagedInstanceCollection::associators(
    CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
    const CmpiObjectPath &path, const CmpiName &assocClass, const CmpiName &resultClass,
    const CmpiName &role, const CmpiName &resultRole, const char **properties) {
    // Passes single as false so that each far end of a multi-association is visited and can be
    // delivered separately.
    return _scan("associators()", path, role, resultRole, properties, false,
                 [&](CmpiManagedInstance *object, const CmpiObjectPath &farEnd) {
                     CmpiObjectPath objectPath = object->getPath();
                     // Two filters on two objects: assocClass is tested here on the association,
                     // resultClass later on the far end. An association that fails the first is
                     // passed over without a log line.
                     if (!classPasses(objectPath, assocClass))
                         return 0;
                     return _deliverFarEnd(result, context, objectPath, farEnd, resultClass,
                                           properties);
                 });
}

// Runs inside the lock taken by _scan() and so calls _findIndex() directly; getManagedInstance()
// would lock again on the same thread and throw. Returns 1 if an instance was delivered, otherwise
// 0.
int CmpiManagedInstanceCollection::_deliverFarEnd(CmpiCpp::CmpiInstanceResult &result,
                                                  const CmpiCpp::CmpiContext &context,
                                                  const CmpiObjectPath &objectPath,
                                                  const CmpiObjectPath &farEnd,
                                                  const CmpiName &resultClass,
                                                  const char **properties) {
    // Far ends held here are always answered locally: an upcall for one
    // would come back into this collection. The far end is looked up with
    // the local host, as request paths are.
    int index = _findIndex(withLocalHost(farEnd));
    if (index >= 0) {
        CmpiManagedInstance *found = _instances[index];
        CmpiObjectPath foundPath = found->getPath();
        if (!resultClassPasses(foundPath, resultClass, _log))
            return 0;
        _log.info("deliver: %s", foundPath.str().c_str());
        result.deliver(found->getInstance());
        return 1;
    }
    _log.info("%s references path %s, not owned by this provider. Performing Upcall",
              objectPath.getClassName().c_str(), farEnd.str().c_str());
    // Declared outside the try block so that delivery can happen after it. A failed upcall then
    // costs just this far end, while an exception from the delivery itself still reaches _scan()
    // and ends the request.
    CmpiCpp::CmpiInstance fetched;
    bool passed = false;
    try {
        CmpiCpp::CmpiMBService service(ZKLUtil::getBroker(), _log);
        fetched = service.getInstance(context, farEnd, properties);
        _log.info("got instance via upcall");
        CmpiObjectPath fetchedPath = fetched.getPath();
        // Tests the class of the instance that came back, not the class named in the far-end path.
        passed = classPasses(fetchedPath, resultClass);
        if (passed)
            _log.info("deliver upcall instance: %s", fetchedPath.str().c_str());
        else
            _log.info("%s result class filter failed on upcall instance",
                      fetchedPath.getClassName().c_str());
    } catch (...) {
        _log.error("upcall failed!");
        // The failure is swallowed and counted as 0, so the scan goes on with the remaining far
        // ends.
        return 0;
    }
    if (!passed)
        return 0;
    result.deliver(fetched);
    return 1;
}

// Answers from the paths the associations supply, so a far end held elsewhere needs no upcall and
// is not checked for existence.
int CmpiManagedInstanceCollection::associatorNames(
    CmpiCpp::CmpiObjectPathResult &result, const CmpiCpp::CmpiContext &, const CmpiObjectPath &path,
    const CmpiName &assocClass, const CmpiName &resultClass, const CmpiName &role,
    const CmpiName &resultRole) {
    return _scan("associatorNames()", path, role, resultRole, nullptr, false,
                 [&](CmpiManagedInstance *object, const CmpiObjectPath &farEnd) {
                     if (!classPasses(object->getPath(), assocClass))
                         return 0;
                     // The result class is tested on the far end's path, since that path is what
                     // gets delivered.
                     if (!resultClassPasses(farEnd, resultClass, _log))
                         return 0;
                     _log.info("deliver: %s", farEnd.str().c_str());
                     result.deliver(farEnd);
                     return 1;
                 });
}

} // namespace ZKL
