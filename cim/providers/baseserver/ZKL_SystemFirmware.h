// The system firmware images (ZKL_SystemFirmware) and their two
// associations with the computer system (ZKL_SystemElementFirmwareIdentity,
// ZKL_SystemInstalledFirmwareIdentity), which hold both ends as paths.
#pragma once

#include <string>

#include "BaseServerAssociation.h"
#include "CmpiManagedInstance.h"
#include "Logger.h"
#include "SFWMRA.h"

namespace ZKL {

class ZKL_SystemFirmware : public CmpiManagedInstance {
  public:
    static const std::string CLASS_NAME;

    // `ordinal` is the record's 1-based position in the source's order.
    ZKL_SystemFirmware(Logger &logger, const std::string &nameSpace, const SFWMRADataObject &record,
                       const int &ordinal);
    ~ZKL_SystemFirmware() override;

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    std::string _instanceID() const;

    std::string _namespace;
    Logger _log;
    SFWMRADataObject _record;
    int _ordinal;
};

// Antecedent = firmware, Dependent = computer system; adds the upgrade
// condition and the element software status.
class ZKL_SystemElementFirmwareIdentity : public BaseServerPathLink {
  public:
    static const std::string CLASS_NAME;
    ZKL_SystemElementFirmwareIdentity(Logger &logger, const std::string &nameSpace,
                                      const SFWMRADataObject &record,
                                      const CmpiCpp::CmpiObjectPath &systemPath,
                                      const CmpiCpp::CmpiObjectPath &firmwarePath);
    CmpiCpp::CmpiInstance getInstance() override;

  protected:
    void addEnds(CmpiCpp::CmpiObjectPath &path) override;
    void addEnds(CmpiCpp::CmpiInstance &instance) override;

  private:
    SFWMRADataObject _record;
};

// System = computer system, InstalledSoftware = firmware.
class ZKL_SystemInstalledFirmwareIdentity : public BaseServerPathLink {
  public:
    static const std::string CLASS_NAME;
    ZKL_SystemInstalledFirmwareIdentity(Logger &logger, const std::string &nameSpace,
                                        const CmpiCpp::CmpiObjectPath &systemPath,
                                        const CmpiCpp::CmpiObjectPath &firmwarePath);

  protected:
    void addEnds(CmpiCpp::CmpiObjectPath &path) override;
    void addEnds(CmpiCpp::CmpiInstance &instance) override;
};

} // namespace ZKL
