// Up-calls to the CIM server through its broker, built for each use.
#ifndef ZKL_CMPIMBSERVICE_H
#define ZKL_CMPIMBSERVICE_H

#include "CmpiValues.h"

#include <Logger.h>

namespace CmpiCpp {

// Each operation is the broker up-call of that name; a failing call (or a
// broker without that entry) throws its status.
class CMPICPP_API CmpiMBService {
  public:
    CmpiMBService(const CMPIBroker *broker, Logger &logger);

    CmpiInstance getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                             const char **properties);
    CmpiEnumeration enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                  const char **properties);
    CmpiEnumeration enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path);
    CmpiEnumeration associators(const CmpiContext &context, const CmpiObjectPath &path,
                                const CmpiName &assocClass, const CmpiName &resultClass,
                                const CmpiName &role, const CmpiName &resultRole,
                                const char **properties);
    CmpiEnumeration associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiName &assocClass, const CmpiName &resultClass,
                                    const CmpiName &role, const CmpiName &resultRole);
    CmpiEnumeration references(const CmpiContext &context, const CmpiObjectPath &path,
                               const CmpiName &resultClass, const CmpiName &role,
                               const char **properties);
    CmpiEnumeration referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                   const CmpiName &resultClass, const CmpiName &role);
    // The method's return value; named outputs go into `out`.
    CmpiData invokeMethod(const CmpiContext &context, const CmpiObjectPath &path,
                          const CmpiName &method, const CmpiArgs &in, CmpiArgs &out);
    void deliverIndication(const CmpiContext &context, const CmpiName &nameSpace,
                           const CmpiInstance &indication);

  private:
    const CMPIBrokerFT *_ft() const;
    CmpiBroker _broker;
    Logger _logger;
};

} // namespace CmpiCpp

#endif // ZKL_CMPIMBSERVICE_H
