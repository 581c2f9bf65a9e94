// The hypervisor operating system (ZKL_OperatingSystem) and its two
// associations with the computer system (ZKL_RunningOS, ZKL_InstalledOS).
#pragma once

#include <string>

#include "BaseServerAssociation.h"
#include "ComputerSystemMRA.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"

namespace ZKL {

class ZKL_OperatingSystem : public CmpiManagedInstance {
  public:
    static const std::string CLASS_NAME;

    ZKL_OperatingSystem(Logger &logger, const std::string &nameSpace,
                        const ComputerSystemMRADataObject &record);
    ~ZKL_OperatingSystem() override;

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    std::string _namespace;
    Logger _log;
    ComputerSystemMRADataObject _record;
};

// Antecedent = operating system, Dependent = computer system.
class ZKL_RunningOS : public BaseServerInstanceLink {
  public:
    static const std::string CLASS_NAME;
    ZKL_RunningOS(Logger &logger, const std::string &nameSpace, CmpiManagedInstance *os,
                  CmpiManagedInstance *system);
};

// PartComponent = operating system, GroupComponent = computer system.
class ZKL_InstalledOS : public BaseServerInstanceLink {
  public:
    static const std::string CLASS_NAME;
    ZKL_InstalledOS(Logger &logger, const std::string &nameSpace, CmpiManagedInstance *os,
                    CmpiManagedInstance *system);
};

// CIM OSType of the data library's operating-system kind: 39 for the
// hypervisor, 36 for Linux, 0 otherwise.
unsigned short cimOSType(ComputerSystemMRADataObject &record);

} // namespace ZKL
