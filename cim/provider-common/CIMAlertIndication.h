// The alert level of the indication builder: texts and codes of an alert,
// each with a default and a setter.
#pragma once

#include <mutex>
#include <string>

#include "CIMIndication.h"

namespace ZKL {

class ZKL_COMMON_API CIMAlertIndication : public CIMIndication {
  public:
    CIMAlertIndication(Logger &logger, const std::string &className, const std::string &nameSpace,
                       int perceivedSeverity);
    ~CIMAlertIndication() override;

    void setDescription(const std::string &value) { _description = value; }
    void setEventID(const std::string &value) { _eventID = value; }
    void setAlertType(int value) { _alertType = value; }
    void setProviderName(const std::string &value) { _providerName = value; }
    void setRecommendedActions(const std::string &value) { _recommendedActions = value; }
    void setSystemCreationClassName(const std::string &value) { _systemCreationClassName = value; }
    void setAlertingManagedElement(const std::string &value) { _alertingManagedElement = value; }
    void setAlertingElementFormat(int value) { _alertingElementFormat = value; }

    // Description, EventID, EventTime, AlertType, ProviderName,
    // RecommendedActions, SystemName, SystemCreationClassName,
    // AlertingManagedElement, AlertingElementFormat.
    void addProperties(CmpiCpp::CmpiInstance &instance) override;
    // The indication and alert levels only.
    CmpiCpp::CmpiInstance getInstance() override;

    // The OID of the SNMP trap numbered `trapId`, the first IndicationOIDs
    // entry of an alert that maps to one.
    static std::string trapOid(int trapId);
    // Delivers `instance` (this alert's, with the sender's additions)
    // through the CIM server in this alert's namespace. A refusal is logged,
    // not thrown: an alert is never worth failing the request that raised it.
    void deliver(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiInstance &instance);
    // The broker that delivers: the one handed to the plug-in that raises the
    // alert, since a server may name the delivering provider by its broker
    // and match the alert only against that provider's subscriptions. Null
    // (the default) delivers through the process-wide broker.
    void setDeliveryBroker(const CMPIBroker *broker) { _deliveryBroker = broker; }
    // Held by every delivery, and by the plug-ins while the server
    // deactivates a filter or disables their indications: a server may free
    // a deactivated filter while a delivery on another thread walks its
    // filters, so the two never overlap.
    static std::mutex &deliveryLock();

  protected:
    std::string _description;
    std::string _eventID;
    int _alertType;
    std::string _providerName;
    std::string _recommendedActions;
    std::string _systemCreationClassName;
    std::string _alertingManagedElement;
    int _alertingElementFormat;
    const CMPIBroker *_deliveryBroker = nullptr;
};

} // namespace ZKL
