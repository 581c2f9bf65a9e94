/*
 * Turns an event number into a delivered alert. sendIndication reads the event's catalogue record,
 * fills a QZAlertIndication from it, takes the CIM instance from that alert and adds the POST
 * error and trap properties before delivery. The catalogue belongs to the sender object and lives
 * as long as it does, while the delivery broker is shared by all senders and has to be set through
 * setPluginBroker before the first alert.
 */
#include "BaseServerIndication.h"

#include <atomic>

#include "IndicationDB.h"
#include "QZAlertIndication.h"
#include "ZKLCommon.h"
#include "ZKLUtil.h"

using CmpiCpp::CmpiArray;
using CmpiCpp::CmpiInstance;

namespace ZKL {

const std::string BaseServerIndication::INDICATION_CLASS("ZKL_BaseServerIndication");

namespace {

const int TRAP_FLAGS = 8;

// The events whose Summary carries the alert's sequence number.
bool numberedSummary(int eventId) {
    // With sequence number 17, the summary of event 101 gets 17 appended, while that of event 200
    // is sent as the catalogue has it.
    return eventId == 1 || eventId == 2 || (eventId >= 100 && eventId <= 103);
}

// The SNMP trap an event maps to, or 0.
int trapOf(int eventId) {
    switch (eventId) {
    case 200:
        return 6025;
    case 201:
        return 6026;
    case 202:
        return 6027;
    // Events 203 and 204, which the worker pass can send for shutdown causes, end here and go out
    // without trap properties.
    default:
        return 0;
    }
}

} // namespace

namespace {
std::atomic<const CMPIBroker *> g_pluginBroker{nullptr};
} // namespace

void BaseServerIndication::setPluginBroker(const CMPIBroker *broker) {
    // Stored by the provider's constructor and loaded at each send; the atomic keeps that handover
    // well defined across threads.
    g_pluginBroker.store(broker);
}

BaseServerIndication::BaseServerIndication(Logger &logger, const std::string &nameSpace)
    : _namespace(nameSpace), _log(logger), _catalogue(nullptr) {
    _log.appendLogSource(":");
    _log.appendLogSource(INDICATION_CLASS);
    _log.info("cxtor");
    _log.info("Creating BaseServer Indication DB");
    // Created after the log source is extended, so the catalogue receives the logger with the
    // class name already appended.
    _catalogue = new IndicationDB(_log, INDICATION_CLASS);
}

BaseServerIndication::~BaseServerIndication() {
    _log.info("dxtor");
    delete _catalogue;
}

void BaseServerIndication::sendIndication(int eventId, const std::string &alertingManagedElement,
                                          const std::vector<unsigned char> &postErrorCodes,
                                          const std::vector<std::string> &postErrorMessages,
                                          const CmpiCpp::CmpiContext &context) {
    IndDBRec record;
    // An event the catalogue does not know is logged and dropped; the caller gets no error.
    if (_catalogue->getRecord(eventId, record) != 0) {
        _log.info("No DB record for EventID: %d", eventId);
        return;
    }
    _log.info("Send base server indication: %d", eventId);
    QZAlertIndication alert(_log, INDICATION_CLASS, _namespace, record.perceivedSeverity);

    std::string summary = record.summary;
    if (numberedSummary(eventId))
        summary += std::to_string(alert.getId());

    alert.setAlertingManagedElement(alertingManagedElement);
    alert.setAlertingElementFormat(2);
    alert.setDescription(record.description);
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

    // Taken only after every setter has run, since the properties added from here on go to this
    // instance and it is what deliver receives.
    CmpiInstance instance = alert.getInstance();
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());

    if (eventId == 202 && !postErrorCodes.empty()) {
        const unsigned n = static_cast<unsigned>(postErrorCodes.size());
        // Each code fills two neighbouring slots, the code at 2*i and its message at 2*i+1, in
        // three parallel arrays. Two codes need four slots; a second code of 0x1F puts the text 31
        // in slot 2 and its message in slot 3.
        CmpiArray names = CmpiCpp::makeCmpiArray(broker, 2 * n, CMPI_string);
        CmpiArray types = CmpiCpp::makeCmpiArray(broker, 2 * n, CMPI_uint16);
        CmpiArray values = CmpiCpp::makeCmpiArray(broker, 2 * n, CMPI_string);
        for (unsigned i = 0; i < n; ++i) {
            names.setElementAt(2 * i, "POST Error Code");
            names.setElementAt(2 * i + 1, "POST Error String");
            types.setElementAt(2 * i, static_cast<unsigned short>(3));
            types.setElementAt(2 * i + 1, static_cast<unsigned short>(1));
            values.setElementAt(2 * i, std::to_string(static_cast<unsigned>(postErrorCodes[i])));
            values.setElementAt(2 * i + 1,
                                i < postErrorMessages.size() ? postErrorMessages[i] : "");
        }
        instance.addProperty("VariableNames", names);
        instance.addProperty("VariableTypes", types);
        instance.addProperty("VariableValues", values);
    }

    CmpiArray oids = CmpiCpp::makeCmpiArray(broker, 3, CMPI_string);
    const int trap = trapOf(eventId);
    if (trap != 0) {
        // Event 200 maps to trap 6025, so slot 0 holds the OID built for 6025 and TrapID holds the
        // bare number.
        oids.setElementAt(0, QZAlertIndication::trapOid(trap));
        oids.setElementAt(1, "");
        oids.setElementAt(2, "");
        instance.addProperty("TrapID", trap);
        instance.addProperty("sysName", ZKLUtil::getHostName());
        instance.addProperty("tvxHoTrapFlags", TRAP_FLAGS);
    } else {
        // Without a trap only slot 0 is written, and TrapID, sysName and tvxHoTrapFlags stay off
        // the instance.
        oids.setElementAt(0, "-1");
    }
    instance.addProperty("IndicationOIDs", oids);

    _log.info("Sending indication %d", eventId);
    alert.setDeliveryBroker(g_pluginBroker.load());
    alert.deliver(context, instance);
}

} // namespace ZKL
