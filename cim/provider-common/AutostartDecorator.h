// The middle provider layer: serves the plug-in's autostart record itself,
// so that reading it never builds the provider, and builds the layer below
// once, under its own mutex, on the first other request.
#pragma once

#include <pthread.h>

#include <atomic>

#include "CmpiCpp.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"
#include "ProviderFactory.h"
#include "ZKLExport.h"

namespace ZKL {

class ZKL_COMMON_API AutostartDecorator : public CmpiCpp::CmpiInstanceProvider,
                                          public CmpiCpp::CmpiMethodProvider,
                                          public CmpiCpp::CmpiAssociationProvider,
                                          public CmpiCpp::CmpiIndicationProvider {
  public:
    // Takes ownership of the record; publishes the broker process-wide.
    AutostartDecorator(const CmpiCpp::CmpiBroker &broker, Logger &logger,
                       CmpiManagedInstance *autostart, ProviderFactory factory);
    virtual ~AutostartDecorator();

    ZKL_PROVIDER_LAYER_OPERATIONS

  private:
    // Builds the layer below unless it exists; CmpiStatus 100 "Unable to
    // start provider" when the factory gives nothing (the next request tries
    // again).
    void _startProvider();
    CmpiCpp::CmpiInstanceProvider *_asInstanceProvider();
    CmpiCpp::CmpiMethodProvider *_asMethodProvider();
    CmpiCpp::CmpiAssociationProvider *_asAssociationProvider();
    CmpiCpp::CmpiIndicationProvider *_asIndicationProvider();

    CmpiCpp::CmpiBroker _broker;
    Logger _log;
    CmpiManagedInstance *_autostart;
    ProviderFactory _factory;
    pthread_mutex_t _mutex;
    // Set once under the mutex; unloadOK and cleanup read it without.
    std::atomic<CmpiCpp::CmpiProvider *> _provider;
};

} // namespace ZKL
