// The fan plug-in's concrete provider: builds the whole fan model once, at
// construction, answers every read from it and runs a worker pass on
// "PerformWork".
#pragma once

#include <pthread.h>

#include <atomic>

#include "CmpiCpp.h"
#include "CollectionProvider.h"
#include "FanMRA.h"
#include "Logger.h"

namespace ZKL {

class ZKLFanProvider : public CollectionProvider {
  public:
    ZKLFanProvider(const CmpiCpp::CmpiBroker &broker, Logger &logger);
    ~ZKLFanProvider() override;

    void activateFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                        const std::string &className, const CmpiCpp::CmpiObjectPath &path,
                        bool firstActivation) override;
    void enableIndications(const CmpiCpp::CmpiContext &context) override;
    void disableIndications(const CmpiCpp::CmpiContext &context) override;
    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &method, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;

  private:
    void _cmpiManagedInstanceFactory();
    int _backgroundWorker(const CmpiCpp::CmpiContext &context);
    void _add(CmpiManagedInstance *instance, bool visible = true);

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
