// The optional timing layer: measures building and deleting the layer below
// and every operation that passes through, one line each, and changes no
// argument, result or exception.
#pragma once

#include <sys/time.h>

#include <string>

#include "CmpiCpp.h"
#include "Logger.h"
#include "ProviderFactory.h"
#include "ZKLExport.h"

namespace ZKL {

class ZKL_COMMON_API PerfmonDecorator : public CmpiCpp::CmpiInstanceProvider,
                                        public CmpiCpp::CmpiMethodProvider,
                                        public CmpiCpp::CmpiAssociationProvider,
                                        public CmpiCpp::CmpiIndicationProvider {
  public:
    // The layer below is built at once with these broker and logger
    // arguments (so it does not log under ":perfmon").
    PerfmonDecorator(const CmpiCpp::CmpiBroker &broker, Logger &logger, ProviderFactory factory);
    virtual ~PerfmonDecorator();

    ZKL_PROVIDER_LAYER_OPERATIONS

  private:
    // "<name> completed in <seconds>.<hundredths>s"
    void _logTimeTaken(const std::string &name, timeval *start, timeval *end);
    template <class Call> void _timed(const char *name, Call call);

    CmpiCpp::CmpiBroker _broker;
    Logger _log;
    CmpiCpp::CmpiProvider *_provider;
};

} // namespace ZKL
