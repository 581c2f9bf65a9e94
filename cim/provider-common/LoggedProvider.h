// The outermost provider layer: logs every request with its arguments, logs
// and counts every delivery, logs the number of objects returned and every
// CmpiStatus on its way to the CIM server, and forwards everything to the
// layer below, which it builds at once and owns.
#pragma once

#include "CmpiCpp.h"
#include "Logger.h"
#include "ProviderFactory.h"
#include "ZKLExport.h"

namespace ZKL {

class ZKL_COMMON_API LoggedProvider : public CmpiCpp::CmpiInstanceProvider,
                                      public CmpiCpp::CmpiMethodProvider,
                                      public CmpiCpp::CmpiAssociationProvider,
                                      public CmpiCpp::CmpiIndicationProvider {
  public:
    // The factory is called with these broker and logger arguments; a
    // CmpiStatus it throws is logged and passed on.
    LoggedProvider(const CmpiCpp::CmpiBroker &broker, Logger &logger, ProviderFactory factory);
    virtual ~LoggedProvider();

    ZKL_PROVIDER_LAYER_OPERATIONS

  private:
    Logger _log;
    CmpiCpp::CmpiProvider *_provider;
};

} // namespace ZKL
