// The host computer system (CIM class ZKL_ComputerSystem): keys, identity,
// owners and fixed state values. The status roll-up is added at delivery
// time by AddOpStatusInstanceResult, not here.
#pragma once

#include <string>

#include "ComputerSystemMRA.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"

namespace ZKL {

class ZKL_ComputerSystem : public CmpiManagedInstance {
  public:
    static const std::string CLASS_NAME;

    // The data source is borrowed (the provider owns it); null skips the
    // solution fields.
    ZKL_ComputerSystem(Logger &logger, const std::string &nameSpace,
                       const ComputerSystemMRADataObject &record, ComputerSystemMRA *source);
    ~ZKL_ComputerSystem() override;

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    void _addLocationIndicator(CmpiCpp::CmpiInstance &instance,
                               ComputerSystemMRALedDataObject &led);

    std::string _namespace;
    Logger _log;
    ComputerSystemMRADataObject _record;
    ComputerSystemMRA *_source;
};

} // namespace ZKL
