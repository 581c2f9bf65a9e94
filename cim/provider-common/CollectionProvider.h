// The provider base of a plug-in whose objects live in one instance
// collection: the reads are answered by the collection, the filter calls
// that only need the model are stubs. A plug-in adds its factory, worker,
// methods and indication switches.
#pragma once

#include "CmpiCpp.h"
#include "CmpiManagedInstanceCollection.h"
#include "Logger.h"
#include "ZKLExport.h"

namespace ZKL {

class ZKL_COMMON_API CollectionProvider : public CmpiCpp::CmpiInstanceProvider,
                                          public CmpiCpp::CmpiAssociationProvider,
                                          public CmpiCpp::CmpiIndicationProvider,
                                          public CmpiCpp::CmpiMethodProvider {
  public:
    explicit CollectionProvider(Logger &logger);
    ~CollectionProvider() override;

    // getInstance answers "not found" (code 6) for a path the collection
    // does not hold.
    void enumInstanceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                           CmpiCpp::CmpiObjectPathResult &result) override;
    void enumInstances(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                       const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void associators(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const CmpiCpp::CmpiName &assocClass, const CmpiCpp::CmpiName &resultClass,
                     const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void associatorNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                         const CmpiCpp::CmpiName &assocClass, const CmpiCpp::CmpiName &resultClass,
                         const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole,
                         CmpiCpp::CmpiObjectPathResult &result) override;
    void references(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                    const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,
                    const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void referenceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                        const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,
                        CmpiCpp::CmpiObjectPathResult &result) override;

    // Accepted without a check; polling is not needed.
    void authorizeFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                         const std::string &className, const CmpiCpp::CmpiObjectPath &path,
                         const std::string &owner) override;
    void mustPoll(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                  const std::string &className, const CmpiCpp::CmpiObjectPath &path) override;
    // Waits for an alert delivery in progress; builds no model.
    void deactivateFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                          const std::string &className, const CmpiCpp::CmpiObjectPath &path,
                          bool lastActivation) override;

    // Never unloaded (2): the worker passes keep state between requests.
    int unloadOK(const CmpiCpp::CmpiContext &context) override;
    void cleanup(const CmpiCpp::CmpiContext &context, bool terminating) override;
    const CMPIBroker *getBroker() override;

  protected:
    // Runs before every read and filter call above but deactivateFilter:
    // the place to build the model on first use. Default: nothing.
    virtual void prepare(const CmpiCpp::CmpiContext &context);

    Logger _logger;
    CmpiManagedInstanceCollection _instances;
};

} // namespace ZKL
