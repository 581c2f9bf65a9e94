// The base server's autostart record (ZKL_AutoStartBaseServer): tells an
// outside scheduler to call "PerformWork" of provider ZKLBaseServer every 30
// units without stagger. Served by the autostart layer without starting the
// provider.
#pragma once

#include <string>

#include "CmpiManagedInstance.h"
#include "Logger.h"

namespace ZKL {

class ZKL_AutoStartBaseServer : public CmpiManagedInstance {
  public:
    static const std::string CLASS_NAME;

    ZKL_AutoStartBaseServer(Logger &logger, const std::string &nameSpace);
    ~ZKL_AutoStartBaseServer() override;

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    std::string _namespace;
    Logger _log;
    std::string _startedHostName;
};

} // namespace ZKL
