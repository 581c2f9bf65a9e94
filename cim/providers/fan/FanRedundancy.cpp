// Redundancy sets follow their group's state and raise the redundancy
// alerts; the collection rolls fans and sets up into one status.
#include "FanRedundancy.h"

#include <memory>

#include "FanConstants.h"
#include "FanDevices.h"
#include "FanIndication.h"
#include "ZKLPhysloc.h"
#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

// Tracks the state of each redundancy group and condenses the cooling model into one status.
// ZKL_FanRedundancySet::manageDynamic reads the group's state, sends the alerts for a change and
// then stores the state. A roll-up passes the model's instances one by one to
// ZKL_FanCollection::manageDynamic, feeding each result into the next call, and publishGroupStatus
// makes the final value visible to getInstance. The collection looks at the sets' stored state and
// flags, so a set refreshed after the roll-up counts only in the next one.
const std::string ZKL_FanRedundancySet::className("ZKL_FanRedundancySet");
const std::string ZKL_FanCollection::className("ZKL_FanCollection");

// A group that is already LOST at construction is taken over as the known state and flagged. The
// first manageDynamic then sees no change and sends no lost alert, and the roll-up ignores the
// condition. Any other state is left for manageDynamic to pick up, with 1 as the state to compare
// against.
ZKL_FanRedundancySet::ZKL_FanRedundancySet(Logger &logger, const std::string &nameSpace, int number,
                                           FanMRARedundancyDataObject &data)
    : _nameSpace(nameSpace), _logger(logger), _number(number), _state(1), _notYetRolledUp(true),
      _bootedNonRedundant(false), _data(data) {
    _logger.appendLogSource(":");
    _logger.appendLogSource(className);
    _logger.info("cxtor()");
    fanRedundancyStateEnum state = FAN_REDUNDANCY_UNKNOWN;
    if (_data.getFanRedundancyState(state) == 0 && state == FAN_REDUNDANCY_LOST) {
        _bootedNonRedundant.store(true);
        _state.store(FAN_REDUNDANCY_LOST);
    }
}

ZKL_FanRedundancySet::~ZKL_FanRedundancySet() {
    _logger.info("dxtor()");
}

// getPath and getInstance both go through here, so they build the InstanceID the same way. Alerts
// carry _number as their number, which can differ from the group id.
int ZKL_FanRedundancySet::_keyNumber() {
    int id = 0;
    return _data.getFanRedundancyGroupId(id) == 0 ? id : _number;
}

void ZKL_FanRedundancySet::manageDynamic(bool sendAlerts, const CmpiContext &context) {
    _logger.info("manageDynamic()");
    // When this read fails, state and flags stay as they are and no alert is sent, so the next
    // good read is compared with the last known state.
    fanRedundancyStateEnum read = FAN_REDUNDANCY_UNKNOWN;
    if (_data.getFanRedundancyState(read) != 0)
        return;
    const int oldState = _state.load();
    const int newState = read;
    _logger.info("old status %d", oldState);
    _logger.info("new status %d", newState);
    _logger.info("_bootedNonRedundant start %d", _bootedNonRedundant.load() ? 1 : 0);
    // The flag survives only while every successful read since construction has said LOST. Leaving
    // LOST clears it, and so does entering LOST from another state, because that loss happened
    // while running.
    if (newState != FAN_REDUNDANCY_LOST) {
        _logger.info("setting bootedNonRedundant to false, no longer non-red");
        _bootedNonRedundant.store(false);
    } else if (oldState != newState) {
        _logger.info("setting bootedNonRedundant to false, changed to non-redun");
        _bootedNonRedundant.store(false);
    }
    if (oldState != newState) {
        _logger.info("Creating FanIndication object");
        std::unique_ptr<FanIndication> sender(new FanIndication(_logger, fanNameSpace));
        _logger.info("Done creating FanIndication object");
        // The type 2 and the group flag have no effect on the trap here, since trapFor ignores
        // both for events 5, 6, 8 and 10.
        auto send = [&](int event) {
            sender->sendIndication(event, _number, 2, true, getPath().str(), context);
        };
        // The checks are independent, so one change can send two alerts: LOST to REDUCED sends 8
        // and then 5. LOST to FAILED sends only 10, as a failed set is not a restored one.
        if (oldState == FAN_REDUNDANCY_LOST && newState != FAN_REDUNDANCY_FAILED && sendAlerts) {
            _logger.info("Send fan redundancy restored indication.");
            send(8);
        }
        if (newState == FAN_REDUNDANCY_REDUCED && sendAlerts) {
            _logger.info("Send fan redundancy reduced indication.");
            send(5);
        }
        if (newState == FAN_REDUNDANCY_LOST && sendAlerts) {
            _logger.info("Send fan redundancy lost indication.");
            send(6);
        }
        if (newState == FAN_REDUNDANCY_FAILED) {
            _logger.info("send redundancy set failed indication");
            if (sendAlerts) {
                _logger.info("Send fan redundancy set failed indication.");
                send(10);
            }
        }
    }
    _logger.info("_bootedNonRedundant end %d", _bootedNonRedundant.load() ? 1 : 0);
    // Stored even when sendAlerts is false, so a change seen while alerts are off is not announced
    // later. The store comes after the alerts, so readers see the old state until they have been
    // sent.
    _state.store(newState);
}

CmpiObjectPath ZKL_FanRedundancySet::getPath() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiObjectPath path = makeCmpiObjectPath(broker, CmpiName(_nameSpace), CmpiName(className));
    path.setHost(ZKLUtil::getHostName());
    const int n = _keyNumber();
    path.addKey("InstanceID", ZKLPhysloc::physlocToUniqueID(className, BMC_physloc_NULL, n));
    return path;
}

CmpiInstance ZKL_FanRedundancySet::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    const int n = _keyNumber();
    const std::string label = "Cooling Redundancy Set " + std::to_string(n);
    inst.addProperty("InstanceID", ZKLPhysloc::physlocToUniqueID(className, BMC_physloc_NULL, n));
    inst.addProperty("Caption", label);
    inst.addProperty("ElementName", label);
    inst.addProperty("Description",
                     label + " is a collection of fault tolerant fans that provide redundant "
                             "cooling.");
    // Each limit is added only if its own read succeeds, so a value that cannot be read is absent
    // from the instance rather than shown as 0.
    int value = 0;
    if (_data.getFanMinRequiredForRedundancyToRun(value) == 0)
        inst.addProperty("MinNumberNeeded", static_cast<unsigned int>(value));
    if (_data.getFanMaxSupportedForRedundancy(value) == 0)
        inst.addProperty("MaxNumberSupported", static_cast<unsigned int>(value));
    inst.addProperty("LoadBalanceAlgorithm", static_cast<unsigned short>(0));
    CmpiArray type = makeCmpiArray(broker, 1, CMPI_uint16);
    type.setElementAt(0, static_cast<unsigned short>(3));
    inst.addProperty("TypeOfSet", type);
    // Reports the state stored by the last pass. The property's numbers lie one above the group's:
    // state 1 becomes 2 and state 4 becomes 5, while anything outside 1 to 4 becomes 0.
    const int state = _state.load();
    const unsigned short status = state >= 1 && state <= 4 ? static_cast<unsigned short>(state + 1)
                                                           : static_cast<unsigned short>(0);
    inst.addProperty("RedundancyStatus", status);
    return inst;
}

CmpiName ZKL_FanRedundancySet::getClassName() {
    return CmpiName(className);
}

ZKL_FanCollection::ZKL_FanCollection(Logger &logger, const std::string &nameSpace)
    : _nameSpace(nameSpace), _logger(logger), _number(1), _groupStatus(0), _firstRollUp(true) {
    _logger.appendLogSource(":");
    _logger.appendLogSource(className);
    _logger.info("cxtor()");
}

ZKL_FanCollection::~ZKL_FanCollection() {
    _logger.info("dxtor()");
}

// The status runs from 0 for good through 2 for degraded to 3 for failed, and no step lowers it.
// An instance that is neither a fan nor a redundancy set returns cur unchanged.
int ZKL_FanCollection::manageDynamic(int cur, const CmpiManagedInstance *instance) {
    _logger.info("manageDynamic()");
    // The accessors read the objects' data live, which is not const.
    CmpiManagedInstance *object = const_cast<CmpiManagedInstance *>(instance);
    if (auto *fan = dynamic_cast<ZKL_Fan *>(object)) {
        const int g = fan->getRedundancyGroupId();
        const int s = fan->getStatus();
        // A visible fan outside any group counts in full: FAILED gives 3 whatever came before,
        // while DEGRADED only lifts 0 to 2. A hidden fan outside a group adds nothing.
        if (fan->visible() && g <= 0) {
            if (s == FAN_STATUS_DEGRADED && cur == 0)
                cur = 2;
            else if (s == FAN_STATUS_FAILED)
                cur = 3;
        } else if (g > 0) {
            // A grouped fan never raises the status above 2, even when it has failed, because the
            // set's own state decides whether the group as a whole has failed. An absent one
            // counts only if it was removed while failed.
            if ((s == FAN_STATUS_DEGRADED || s == FAN_STATUS_FAILED) && cur == 0)
                cur = 2;
            else if (s == FAN_STATUS_NOT_PRESENT && cur == 0 && fan->isRemovedWhileFailed())
                cur = 2;
            _logger.info("status returned by worst fan in set: %d", cur);
        }
    } else if (auto *set = dynamic_cast<ZKL_FanRedundancySet *>(object)) {
        const int t = set->getState();
        // A LOST set is passed over in its first roll-up and for as long as it is flagged as lost
        // since construction; it also leaves an earlier 3 in place. A FAILED set gives 3 with no
        // such exceptions.
        if (t == FAN_REDUNDANCY_REDUCED && cur == 0)
            cur = 2;
        else if (t == FAN_REDUNDANCY_LOST &&
                 !(set->notYetRolledUp() || set->bootedNonRedundant() || cur == 3))
            cur = 2;
        else if (t == FAN_REDUNDANCY_FAILED)
            cur = 3;
        // Cleared only after the checks above have used it, and for any state, so the exemption
        // covers exactly one roll-up.
        set->clearNotYetRolledUp();
    }
    return cur;
}

// The comparison has to come before the store. The first call only records its status, since there
// is no earlier roll-up to compare with.
void ZKL_FanCollection::publishGroupStatus(int status) {
    if (status != _groupStatus.load() && !_firstRollUp)
        _logger.info("send collection state change indication");
    _firstRollUp = false;
    _groupStatus.store(status);
}

CmpiObjectPath ZKL_FanCollection::getPath() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiObjectPath path = makeCmpiObjectPath(broker, CmpiName(_nameSpace), CmpiName(className));
    path.setHost(ZKLUtil::getHostName());
    path.addKey("InstanceID", ZKLPhysloc::physlocToUniqueID(className, BMC_physloc_NULL, _number));
    return path;
}

CmpiInstance ZKL_FanCollection::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    // These defaults cover a status other than 0, 2 or 3. The status starts at 0, so the
    // collection reports properly working fans until the first roll-up is published.
    unsigned short op = 0;
    const char *text = "Unknown status for fans";
    switch (_groupStatus.load()) {
    case 0:
        op = 2;
        text = "Fans are operating properly";
        break;
    case 2:
        op = 3;
        text = "Fans are degraded";
        break;
    case 3:
        op = 6;
        text = "Fans have failed";
        break;
    }
    inst.addProperty("InstanceID",
                     ZKLPhysloc::physlocToUniqueID(className, BMC_physloc_NULL, _number));
    inst.addProperty("Caption", "Cooling Collection");
    inst.addProperty("ElementName", "Cooling Collection");
    CmpiArray status = makeCmpiArray(broker, 1, CMPI_uint16);
    status.setElementAt(0, op);
    inst.addProperty("GroupOperationalStatus", status);
    CmpiArray desc = makeCmpiArray(broker, 1, CMPI_string);
    desc.setElementAt(0, text);
    inst.addProperty("GroupStatusDescriptions", desc);
    inst.addProperty("Description", std::string("This is a collection of all devices including "
                                                "fans that provide cooling. ") +
                                        text);
    return inst;
}

CmpiName ZKL_FanCollection::getClassName() {
    return CmpiName(className);
}

} // namespace ZKL
