// Instance results that complete an instance on its way to the CIM server:
// the computer system receives the status roll-up of the provider, the
// operating system (in the second form) its caption and boot time. Instances
// of other classes pass unchanged.
#pragma once

#include <string>

#include "CmpiCpp.h"

namespace ZKL {

class AddOpStatusInstanceResult : public CmpiCpp::CmpiInstanceResult {
  public:
    // Element 0 of `status` is the rolled-up status, the others the posted
    // ones; element i of `classNames` names element i of `status`.
    AddOpStatusInstanceResult(CmpiCpp::CmpiInstanceResult &wrapped,
                              const CmpiCpp::CmpiArray &status,
                              const CmpiCpp::CmpiArray &classNames, long timeOfLastStateChange);
    ~AddOpStatusInstanceResult() override;

    void deliver(const CmpiCpp::CmpiInstance &instance) override;

  private:
    CmpiCpp::CmpiInstanceResult &_wrapped;
    CmpiCpp::CmpiArray _status;
    CmpiCpp::CmpiArray _classNames;
    long _timeOfLastStateChange;
};

class AddCaptionInstanceResult : public CmpiCpp::CmpiInstanceResult {
  public:
    AddCaptionInstanceResult(CmpiCpp::CmpiInstanceResult &wrapped, const std::string &caption,
                             const std::string &lastBootUpTime);
    ~AddCaptionInstanceResult() override;

    void deliver(const CmpiCpp::CmpiInstance &instance) override;

  private:
    CmpiCpp::CmpiInstanceResult &_wrapped;
    std::string _caption;
    std::string _lastBootUpTime;
};

} // namespace ZKL
