// The host's chassis (ZKL_ComputerSystemChassis) and the package association
// that ties it to the computer system (ZKL_ComputerSystemPackage).
#pragma once

#include <string>

#include "BaseServerAssociation.h"
#include "ComputerSystemMRA.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"

namespace ZKL {

// Built from one record, with a constant tag as key: two objects of this class in the same
// namespace have the same path, so a model should hold one.
class ZKL_ComputerSystemChassis : public CmpiManagedInstance {
  public:
    static const std::string CLASS_NAME;

    ZKL_ComputerSystemChassis(Logger &logger, const std::string &nameSpace,
                              const ComputerSystemMRADataObject &record);
    ~ZKL_ComputerSystemChassis() override;

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    std::string _namespace;
    Logger _log;
    // Held by value, so the caller's object need not outlive this one. It isn't const because
    // getInstance() passes it on by non-const reference.
    ComputerSystemMRADataObject _record;
};

// Antecedent = chassis, Dependent = computer system; adds PlatformGUID.
class ZKL_ComputerSystemPackage : public BaseServerInstanceLink {
  public:
    static const std::string CLASS_NAME;

    ZKL_ComputerSystemPackage(Logger &logger, const std::string &nameSpace,
                              CmpiManagedInstance *chassis, CmpiManagedInstance *system,
                              const ComputerSystemMRADataObject &record);

    // Adds PlatformGUID to the base class's instance, and leaves it out when the UUID can't be
    // read.
    CmpiCpp::CmpiInstance getInstance() override;

  private:
    // Read just for the system UUID.
    ComputerSystemMRADataObject _record;
};

} // namespace ZKL
