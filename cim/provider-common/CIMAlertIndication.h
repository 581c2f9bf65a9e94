// The alert level of the indication builder: texts and codes of an alert,
// each with a default and a setter.
#pragma once

#include <string>

#include "CIMIndication.h"

namespace ZKL {

class ZKL_COMMON_API CIMAlertIndication : public CIMIndication {
public:
    CIMAlertIndication(Logger& logger, const std::string& className,
                       const std::string& nameSpace, int perceivedSeverity);
    ~CIMAlertIndication() override;

    void setDescription(const std::string& value) { _description = value; }
    void setEventID(const std::string& value) { _eventID = value; }
    void setAlertType(int value) { _alertType = value; }
    void setProviderName(const std::string& value) { _providerName = value; }
    void setRecommendedActions(const std::string& value) { _recommendedActions = value; }
    void setSystemCreationClassName(const std::string& value) {
        _systemCreationClassName = value;
    }
    void setAlertingManagedElement(const std::string& value) { _alertingManagedElement = value; }
    void setAlertingElementFormat(int value) { _alertingElementFormat = value; }

    // Description, EventID, EventTime, AlertType, ProviderName,
    // RecommendedActions, SystemName, SystemCreationClassName,
    // AlertingManagedElement, AlertingElementFormat.
    void addProperties(CmpiCpp::CmpiInstance& instance) override;
    // The indication and alert levels only.
    CmpiCpp::CmpiInstance getInstance() override;

protected:
    std::string _description;
    std::string _eventID;
    int _alertType;
    std::string _providerName;
    std::string _recommendedActions;
    std::string _systemCreationClassName;
    std::string _alertingManagedElement;
    int _alertingElementFormat;
};

} // namespace ZKL
