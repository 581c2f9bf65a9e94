// The family's concrete alert indication: the alert properties of the
// provider family, optional hardware texts and temperature variables, the
// system's network addresses, and (at build time) the computer system's
// identity and blade location.
#pragma once

#include <string>
#include <vector>

#include "CIMAlertIndication.h"

namespace ZKL {

class ZKL_COMMON_API QZAlertIndication : public CIMAlertIndication {
  public:
    QZAlertIndication(Logger &logger, const std::string &className, const std::string &nameSpace,
                      int perceivedSeverity);
    ~QZAlertIndication() override;

    void setSummary(const std::string &value) { _summary = value; }
    void setEventCategory(int value) { _eventCategory = value; }
    void setEventSubCategory(int value) { _eventSubCategory = value; }
    void setProbableCause(int value) { _probableCause = value; }
    void setProbableCauseDescription(const std::string &value) {
        _probableCauseDescription = value;
    }
    // Kept, but no property is built from it.
    void setOtherEventCategory(const std::string &value) { _otherEventCategory = value; }
    // Kept; ProviderVersion always carries this library's version.
    void setProviderVersion(const std::string &value) { _providerVersion = value; }
    void setHWLogicalLocation(const std::string &value) { _hwLogicalLocation = value; }
    void setHWFirmwareVersion(const std::string &value) { _hwFirmwareVersion = value; }
    void setHWManufacturer(const std::string &value) { _hwManufacturer = value; }
    void setHWSerialNumber(const std::string &value) { _hwSerialNumber = value; }
    void setDeviceModel(const std::string &value) { _deviceModel = value; }
    void setHWPhysicalLocation(const std::string &value) { _hwPhysicalLocation = value; }
    void setDeviceControllerLogicalLocation(const std::string &value) {
        _deviceControllerLogicalLocation = value;
    }
    // Marks the threshold variables present for the rest of the object's life.
    void setTemperatureVariables(float critical, float fatal);

    // Replaces the address list with the system's IPv4 and IPv6 addresses,
    // read by an upcall within the request `context` belongs to. A failing
    // enumeration is logged and leaves the list empty.
    void setNetworkIPAddress(const CmpiCpp::CmpiContext &context);

    void addProperties(CmpiCpp::CmpiInstance &instance) override;
    // All three levels.
    CmpiCpp::CmpiInstance getInstance() override;

  protected:
    std::string _summary;
    int _eventCategory;
    std::string _otherEventCategory;
    int _eventSubCategory;
    int _probableCause;
    std::string _probableCauseDescription;
    std::string _providerVersion;
    bool _hasTemperatureVariables;
    float _upperThresholdCritical;
    float _upperThresholdFatal;
    std::vector<std::string> _networkAddresses;
    std::string _hwLogicalLocation;
    std::string _hwFirmwareVersion;
    std::string _hwManufacturer;
    std::string _hwSerialNumber;
    std::string _deviceModel;
    std::string _hwPhysicalLocation;
    std::string _deviceControllerLogicalLocation;
    int _impactedDomain;

  private:
    void _addComputerSystemProperties(CmpiCpp::CmpiInstance &instance);
    void _addBladeProperties(CmpiCpp::CmpiInstance &instance);
};

} // namespace ZKL
