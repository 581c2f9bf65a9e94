// The fan plug-in's autostart record: which provider this is, where its
// worker method lives, and how often (and with which stagger) to call it.
#pragma once

#include <string>

#include "CmpiCpp.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"

namespace ZKL {

class ZKL_AutoStartFan : public CmpiManagedInstance {
  public:
    static const std::string className;
    ZKL_AutoStartFan(Logger &logger, const std::string &nameSpace);
    ~ZKL_AutoStartFan() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    std::string _nameSpace;
    Logger _logger;
    std::string _startedHostName;
};

} // namespace ZKL
