// The identity of the provider software itself (ZKL_ZKLSoftwareIdentity) and
// its installation on the computer system (ZKL_ZKLInstalledSoftwareIdentity).
#pragma once

#include <string>

#include "BaseServerAssociation.h"
#include "ComputerSystemMRA.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"

namespace ZKL {

class ZKL_ZKLSoftwareIdentity : public CmpiManagedInstance {
  public:
    static const std::string CLASS_NAME;

    ZKL_ZKLSoftwareIdentity(Logger &logger, const std::string &nameSpace,
                            const ComputerSystemMRADataObject &record);
    ~ZKL_ZKLSoftwareIdentity() override;

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    std::string _instanceID() const;

    std::string _namespace;
    Logger _log;
    ComputerSystemMRADataObject _record;
};

// InstalledSoftware = software identity, System = computer system.
class ZKL_ZKLInstalledSoftwareIdentity : public BaseServerInstanceLink {
  public:
    static const std::string CLASS_NAME;
    ZKL_ZKLInstalledSoftwareIdentity(Logger &logger, const std::string &nameSpace,
                                     CmpiManagedInstance *identity, CmpiManagedInstance *system);
};

} // namespace ZKL
