// A provider's store of managed instances and the engine that answers the
// CIM reads (getInstance, the two enumerations, references, associators and
// their name forms) by scanning the held objects in insertion order.
#pragma once

#include <pthread.h>

#include <functional>
#include <vector>

#include "CmpiCpp.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"
#include "ZKLExport.h"

namespace ZKL {

class ZKL_COMMON_API CmpiManagedInstanceCollection {
  public:
    explicit CmpiManagedInstanceCollection(Logger &log);
    // Deletes every held object, hidden ones too.
    virtual ~CmpiManagedInstanceCollection();

    // Takes ownership; true (false only for a null pointer, which is not
    // taken).
    bool createInstance(CmpiManagedInstance *instance);
    // Deletes the first object with that path; false when none has it.
    bool deleteInstance(const CmpiCpp::CmpiObjectPath &path);
    // Deletes every object.
    void clear();
    // Deletes the hidden objects; the visible ones keep their order.
    void cleanup();
    // Without a lock, for a provider walking its own objects; hidden objects
    // are returned too, null past the end.
    CmpiManagedInstance *getManagedInstance(unsigned index);
    CmpiManagedInstance *getManagedInstance(const CmpiCpp::CmpiObjectPath &path);
    // Hidden objects included; no lock.
    unsigned size();

    bool getInstance(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                     const CmpiCpp::CmpiObjectPath &path, const char **properties);
    int enumInstances(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                      const CmpiCpp::CmpiObjectPath &path, const char **properties);
    int enumInstanceNames(CmpiCpp::CmpiObjectPathResult &result,
                          const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path);
    int references(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                   const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &resultClass,
                   const CmpiCpp::CmpiName &role, const char **properties);
    int referenceNames(CmpiCpp::CmpiObjectPathResult &result, const CmpiCpp::CmpiContext &context,
                       const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &resultClass,
                       const CmpiCpp::CmpiName &role);
    int associators(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                    const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &assocClass,
                    const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,
                    const CmpiCpp::CmpiName &resultRole, const char **properties);
    int associatorNames(CmpiCpp::CmpiObjectPathResult &result, const CmpiCpp::CmpiContext &context,
                        const CmpiCpp::CmpiObjectPath &path, const CmpiCpp::CmpiName &assocClass,
                        const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,
                        const CmpiCpp::CmpiName &resultRole);

  private:
    CmpiManagedInstanceCollection(const CmpiManagedInstanceCollection &) = delete;
    CmpiManagedInstanceCollection &operator=(const CmpiManagedInstanceCollection &) = delete;

    class ScanLock;

    // Index of the first object (hidden ones included) whose path equals
    // `path`, or -1; the caller holds the mutex.
    int _findIndex(const CmpiCpp::CmpiObjectPath &path);
    // The far ends of one object for the association operations; `single`
    // keeps at most one (references need only to know that there is one).
    std::vector<CmpiCpp::CmpiObjectPath>
    _farEnds(CmpiManagedInstance *object, const CmpiCpp::CmpiObjectPath &hostPath, bool single);
    // Called for every non-empty far end of a visible object; returns how
    // many results it delivered.
    using FarEndVisitor =
        std::function<int(CmpiManagedInstance *object, const CmpiCpp::CmpiObjectPath &farEnd)>;
    // One association scan: refuses the filters that are set (empty names
    // and null properties are not filters), holds the scan lock while it
    // walks the visible objects, and logs the count under `operation`.
    int _scan(const char *operation, const CmpiCpp::CmpiObjectPath &path,
              const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole,
              const char **properties, bool single, const FarEndVisitor &visit);
    // The associators() answer for one far end: the held object, or the
    // broker's answer for one held elsewhere; returns 0 or 1.
    int _deliverFarEnd(CmpiCpp::CmpiInstanceResult &result, const CmpiCpp::CmpiContext &context,
                       const CmpiCpp::CmpiObjectPath &objectPath,
                       const CmpiCpp::CmpiObjectPath &farEnd, const CmpiCpp::CmpiName &resultClass,
                       const char **properties);
    void _refused(const char *warning, const char *message);
    void _logCount(const char *operation, int count);

    pthread_mutex_t _mutex;
    std::vector<CmpiManagedInstance *> _instances;
    Logger _log;
};

} // namespace ZKL
