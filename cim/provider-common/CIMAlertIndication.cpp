/*
 * Builds the alert level of an indication on top of the base class and sends finished instances
 * through the CIM server. A caller constructs the object, replaces defaults through the setters,
 * takes getInstance(), may add properties of its own, and hands the result to deliver().
 * Deliveries from different threads run one after another under a process-wide mutex.
 */
#include "CIMAlertIndication.h"

#include <ctime>

#include "ZKLUtil.h"

namespace ZKL {

namespace {
// Ends with a dot so that trapOid() can append the number directly: trap 5 gives
// 1.3.6.1.4.1.232.0.5.
const char TRAP_OID_PREFIX[] = "1.3.6.1.4.1.232.0.";
} // namespace

CIMAlertIndication::CIMAlertIndication(Logger &logger, const std::string &className,
                                       const std::string &nameSpace, int perceivedSeverity)
    : CIMIndication(logger, className, nameSpace, perceivedSeverity), _alertType(0),
      _alertingElementFormat(0) {
    _logger.info("CIMAlertIndication cxtor()");
    _description = "unknown";
    _eventID = "0";
    _alertType = 1;
    _providerName = "unknown";
    _recommendedActions = "none";
    _systemCreationClassName = "unknown";
    _alertingElementFormat = 0;
}

CIMAlertIndication::~CIMAlertIndication() {}

void CIMAlertIndication::addProperties(CmpiCpp::CmpiInstance &instance) {
    _logger.info("CIMAlertIndication.addProperties()");
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());
    instance.addProperty("Description", _description);
    instance.addProperty("EventID", _eventID);
    // The time of this call, not of construction, so an instance built later from the same object
    // carries a later time.
    instance.addProperty("EventTime", CmpiCpp::makeCmpiDateTime(broker, time(nullptr)));
    instance.addProperty("AlertType", static_cast<unsigned short>(_alertType));
    instance.addProperty("ProviderName", _providerName);
    // The property is an array of strings, so the single text is wrapped in an array of one
    // element.
    CmpiCpp::CmpiArray actions = CmpiCpp::makeCmpiArray(broker, 1, CMPI_string);
    actions.setElementAt(0, _recommendedActions);
    instance.addProperty("RecommendedActions", actions);
    instance.addProperty("SystemName", ZKLUtil::getHostName());
    instance.addProperty("SystemCreationClassName", _systemCreationClassName);
    instance.addProperty("AlertingManagedElement", _alertingManagedElement);
    instance.addProperty("AlertingElementFormat",
                         static_cast<unsigned short>(_alertingElementFormat));
}

CmpiCpp::CmpiInstance CIMAlertIndication::getInstance() {
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());
    CmpiCpp::CmpiInstance instance = CmpiCpp::makeCmpiInstance(broker, getPath());
    // Both calls are qualified and so bypass virtual dispatch: an addProperties() override in a
    // further subclass does not run here.
    CIMIndication::addProperties(instance);
    CIMAlertIndication::addProperties(instance);
    return instance;
}

std::string CIMAlertIndication::trapOid(int trapId) {
    return TRAP_OID_PREFIX + std::to_string(trapId);
}

std::mutex &CIMAlertIndication::deliveryLock() {
    static std::mutex *lock = new std::mutex; // lives as long as the process
    return *lock;
}

void CIMAlertIndication::deliver(const CmpiCpp::CmpiContext &context,
                                 const CmpiCpp::CmpiInstance &instance) {
    // Held until return, so it also covers the creation of the service and the logging of a
    // refusal. Only a CmpiStatus is caught below; another exception type would reach the caller,
    // with the mutex released on the way.
    std::lock_guard<std::mutex> serialised(deliveryLock());
    try {
        CmpiCpp::CmpiMBService service(
            _deliveryBroker != nullptr ? _deliveryBroker : ZKLUtil::getBroker(), _logger);
        service.deliverIndication(context, CmpiCpp::CmpiName(_nameSpace), instance);
    } catch (const CmpiCpp::CmpiStatus &status) {
        _logger.error("indication send failure: %s", status.str().c_str());
    }
}

} // namespace ZKL
