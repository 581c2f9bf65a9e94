// Fan and redundancy alerts with the properties that let a consumer forward
// them as SNMP traps.
#include "FanIndication.h"

#include <atomic>

#include "IndicationDB.h"
#include "QZAlertIndication.h"
#include "ZKLCommon.h"
#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

namespace {
// Turns a fan or redundancy event number into one delivered alert. sendIndication looks the event
// up in the catalogue held by its object, fills a QZAlertIndication from the record, then takes
// the trap numbers from trapFor and adds them to the instance just before delivery. Each object
// creates and deletes its own catalogue access, while the delivery broker is shared by all objects
// and stays null until setPluginBroker stores one.
const std::string FAN_INDICATION_CLASS("ZKL_FanIndication");
// Both prefixes end in a dot because trapFor appends the fan number as the last component: number
// 3 turns this one into an OID ending in 7.1.1.0.3.
const std::string FAN_INDEX_OID("1.3.6.1.4.1.232.6.2.6.7.1.1.0.");
const std::string FAN_PRESENT_OID("1.3.6.1.4.1.232.6.2.6.7.1.2.0.");

// The trap a fan event maps to: 0 for none.
struct Trap {
    int id = 0;
    int flags = 0;
    bool chassis = false; // tvxHeFltTolFanChassis present
    int chassisValue = 0;
    bool index = false; // tvxHeFltTolFanIndex present
    std::string oid3, oid4;
    bool send = true;
};

// Depends on its arguments alone. An event without a case, such as 5 or 8 from a redundancy set,
// keeps id 0 and send true, so its alert still goes out, only without trap properties.
Trap trapFor(int event, int number, unsigned short fanType, bool inGroup) {
    const std::string a = FAN_INDEX_OID + std::to_string(number);
    const std::string b = FAN_PRESENT_OID + std::to_string(number);
    Trap t;
    switch (event) {
    case 1:
    case 2:
        t.id = event == 1 ? 6039 : 6038;
        t.flags = event == 1 ? 12 : 8;
        t.chassis = t.index = true;
        t.oid3 = a;
        t.oid4 = b;
        break;
    case 3:
        t.flags = 16;
        t.chassis = true;
        // A grouped fan is named by index and by OIDs that carry its number. A fan outside a group
        // gets a trap chosen by its type, chassis value 1 and a fixed OID without the number.
        if (inGroup) {
            t.id = 6036;
            t.index = true;
            t.oid3 = a;
            t.oid4 = b;
        } else {
            t.id = fanType == 1 ? 6023 : 6020;
            t.chassisValue = 1;
            t.oid3 = "1.3.6.1.4.1.232.6.2.6.2";
            t.oid4 = "-1";
        }
        break;
    case 4:
        // Event 4 of a grouped fan is dropped: sendIndication sees send false and returns before
        // delivery, although the alert is already built by then.
        if (inGroup) {
            t.send = false;
            break;
        }
        t.id = fanType == 1 ? 6024 : 6022;
        t.flags = 8;
        t.oid3 = t.oid4 = "-1";
        break;
    // Both events share one trap. The index flag stays false, so the number appears in oid3 but
    // not as a property of its own.
    case 6:
    case 10:
        t.id = 6037;
        t.flags = 12;
        t.chassis = true;
        t.oid3 = a;
        t.oid4 = "-1";
        break;
    default:
        break;
    }
    return t;
}
} // namespace

namespace {
// Atomic because the store and the load in sendIndication may happen on different threads.
std::atomic<const CMPIBroker *> g_pluginBroker{nullptr};
} // namespace

void FanIndication::setPluginBroker(const CMPIBroker *broker) {
    g_pluginBroker.store(broker);
}

FanIndication::FanIndication(Logger &logger, const std::string &nameSpace)
    : _nameSpace(nameSpace), _logger(logger), _db(nullptr) {
    _logger.appendLogSource(":");
    _logger.appendLogSource(FAN_INDICATION_CLASS);
    _logger.info("cxtor");
    _logger.info("Creating Fan Indication DB");
    _db = new IndicationDB(_logger, FAN_INDICATION_CLASS);
}

FanIndication::~FanIndication() {
    _logger.info("dxtor");
    // Copying is deleted in the class, so this pointer has one owner and is freed once.
    delete _db;
}

void FanIndication::sendIndication(int eventId, int number, unsigned short fanType, bool inGroup,
                                   const std::string &alertingElement, const CmpiContext &context) {
    IndDBRec record;
    if (_db->getRecord(eventId, record) != 0) {
        _logger.info("No DB record for EventID: %d", eventId);
        return;
    }
    _logger.info("Send fan indication: %d", eventId);
    QZAlertIndication alert(_logger, FAN_INDICATION_CLASS, _nameSpace, record.perceivedSeverity);
    std::string summary = record.summary;
    std::string description = record.description;
    // Event 100 carries the alert's own id in its summary and names no alerting element. For other
    // events the number is joined to the catalogue description without a separator, so that text
    // has to end where the number belongs.
    if (eventId == 100) {
        summary += std::to_string(static_cast<unsigned int>(alert.getId()));
    } else {
        description += std::to_string(number);
        alert.setAlertingManagedElement(alertingElement);
        alert.setAlertingElementFormat(2);
    }
    alert.setDescription(description);
    alert.setEventID(record.eventID);
    alert.setAlertType(record.alertType);
    alert.setProviderName(record.providerName);
    alert.setRecommendedActions(record.recommendedActions);
    alert.setSystemCreationClassName(::ZKL_ComputerSystem);
    alert.setSummary(summary);
    alert.setEventCategory(static_cast<int>(record.eventCategory));
    alert.setProbableCause(record.probableCause);
    alert.setProbableCauseDescription(record.probableCauseDescription);
    alert.setNetworkIPAddress(context);

    CmpiInstance instance = alert.getInstance();
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiArray oids = makeCmpiArray(broker, 5, CMPI_string);
    const Trap trap = trapFor(eventId, number, fanType, inGroup);
    if (!trap.send)
        return;
    if (trap.id != 0) {
        instance.addProperty("TrapID", trap.id);
        instance.addProperty("tvxHoTrapFlags", trap.flags);
        instance.addProperty("sysName", ZKLUtil::getHostName());
        if (trap.chassis)
            instance.addProperty("tvxHeFltTolFanChassis", trap.chassisValue);
        if (trap.index)
            instance.addProperty("tvxHeFltTolFanIndex", number);
        oids.setElementAt(0, QZAlertIndication::trapOid(trap.id));
        oids.setElementAt(1, "");
        oids.setElementAt(2, "");
        oids.setElementAt(3, trap.oid3);
        oids.setElementAt(4, trap.oid4);
    } else {
        oids.setElementAt(0, "-1");
    }
    instance.addProperty("IndicationOIDs", oids);
    // Loaded at send time, so a broker stored after this object was constructed is still picked
    // up.
    alert.setDeliveryBroker(g_pluginBroker.load());
    alert.deliver(context, instance);
}

} // namespace ZKL
