// The fan plug-in's concrete provider: builds the whole fan model once, at
// construction, answers every read from it and runs a worker pass on
// "PerformWork".
#pragma once

#include <pthread.h>

#include "CmpiCpp.h"
#include "CmpiManagedInstanceCollection.h"
#include "FanMRA.h"
#include "Logger.h"

namespace ZKL {

class ZKLFanProvider : public CmpiCpp::CmpiInstanceProvider,
                       public CmpiCpp::CmpiAssociationProvider,
                       public CmpiCpp::CmpiIndicationProvider,
                       public CmpiCpp::CmpiMethodProvider {
  public:
    ZKLFanProvider(const CmpiCpp::CmpiBroker &broker, Logger &logger);
    ~ZKLFanProvider() override;

    void enumInstanceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                           CmpiCpp::CmpiObjectPathResult &result) override;
    void enumInstances(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                       const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void cleanup(const CmpiCpp::CmpiContext &context, bool terminating) override;
    const CMPIBroker *getBroker() override;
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
    void authorizeFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                         const std::string &className, const CmpiCpp::CmpiObjectPath &path,
                         const std::string &owner) override;
    void mustPoll(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                  const std::string &className, const CmpiCpp::CmpiObjectPath &path) override;
    void activateFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                        const std::string &className, const CmpiCpp::CmpiObjectPath &path,
                        bool firstActivation) override;
    void deactivateFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                          const std::string &className, const CmpiCpp::CmpiObjectPath &path,
                          bool lastActivation) override;
    void enableIndications(const CmpiCpp::CmpiContext &context) override;
    void disableIndications(const CmpiCpp::CmpiContext &context) override;
    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &method, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;
    int unloadOK(const CmpiCpp::CmpiContext &context) override;

  private:
    void _cmpiManagedInstanceFactory();
    int _backgroundWorker(const CmpiCpp::CmpiContext &context);
    void _add(CmpiManagedInstance *instance, bool visible = true);

    Logger _logger;
    CmpiManagedInstanceCollection _instances;
    // Written by the indication operations, read by worker passes on other
    // server threads.
    std::atomic<bool> _indicationsEnabled;
    bool _heartbeatEnabled;
    FanMRA *_fanMRA;
    FanRedundancyMRA *_fanRedundancyMRA;
    // Held for a whole worker pass.
    pthread_mutex_t _workerMutex;
};

} // namespace ZKL
