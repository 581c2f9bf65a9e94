// The logical fan: keeps the last status it saw and raises the fan alerts.
#include "FanDevices.h"

#include <memory>

#include "FanConstants.h"
#include "FanIndication.h"
#include "ZKLCommon.h"
#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

const std::string ZKL_Fan::className("ZKL_Fan");

// The stored status starts at 1, which fanStatusText renders as "OK", so the fan is shown that way
// until manageDynamic reads something else. The first successful read is also compared against
// this 1.
ZKL_Fan::ZKL_Fan(Logger &logger, const std::string &nameSpace, int index, FanMRADataObject &fanData,
                 int &groupId)
    : FanDevice(logger, nameSpace, index, fanData, className), _firstPass(true), _status(1),
      _removedWhileFailed(false), _timeOfLastStateChange(0), _fanData(fanData) {
    _logger.info("cxtor()");
    // Here -1 tells the caller that no group id was readable, while getRedundancyGroupId answers 0
    // in the same situation. Callers must not treat the two results alike.
    groupId = -1;
    int id = 0;
    if (_fanData.getFanRedundancyGroupId(id) == 0)
        groupId = id;
}

ZKL_Fan::~ZKL_Fan() {
    _logger.info("dxtor()");
}

CmpiObjectPath ZKL_Fan::getPath() {
    CmpiObjectPath path = _newPath(className);
    path.addKey("CreationClassName", className);
    path.addKey("SystemCreationClassName", ::ZKL_ComputerSystem);
    path.addKey("SystemName", ZKLUtil::getHostName());
    path.addKey("DeviceID", _uniqueKey(className));
    return path;
}

CmpiInstance ZKL_Fan::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    const std::string name = fanDisplayName(_fanData);
    // The status is loaded once and the resulting row is used for every status property and the
    // description, so one instance stays consistent even if manageDynamic stores a new status
    // meanwhile.
    const FanStatusText &status = fanStatusText(_status.load());
    inst.addProperty("DeviceID", _uniqueKey(className));
    inst.addProperty("CreationClassName", className);
    inst.addProperty("SystemCreationClassName", ::ZKL_ComputerSystem);
    inst.addProperty("SystemName", ZKLUtil::getHostName());
    inst.addProperty("Name", name);
    inst.addProperty("Caption", name);
    inst.addProperty("ElementName", name);
    inst.addProperty("ActiveCooling", true);
    inst.addProperty("EnabledState", static_cast<unsigned short>(5));
    inst.addProperty("RequestedState", static_cast<unsigned short>(12));
    inst.addProperty("EnabledDefault", static_cast<unsigned short>(2));
    inst.addProperty("FanType", fanTypeValue(_fanData));
    addFanStatusProperties(inst, status);
    // The type text already ends in a full stop and a space, so it closes the first sentence: "...
    // provides cooling for Processor. Fan is operating properly".
    inst.addProperty("Description",
                     name + " provides cooling for " + fanTypeText(_fanData) + status.description);
    const time_t changed = _timeOfLastStateChange.load();
    // Zero is the initial value and means that no status change has been recorded yet, so it is
    // not written as a real point in time.
    if (changed == 0)
        inst.addProperty("TimeOfLastStateChange", makeCmpiDateTime(broker, 0ull, true));
    else
        inst.addProperty("TimeOfLastStateChange", makeCmpiDateTime(broker, changed));
    bool variable = false;
    if (_fanData.fanSupportsVariableSpeed(variable) == 0)
        inst.addProperty("VariableSpeed", variable);
    int rpm = 0;
    if (_fanData.getFanSpeed(rpm) == 0) {
        // A negative reading cannot be a speed; it is shown as 0 rather
        // than wrapped to a huge unsigned value.
        const unsigned long long speed = rpm > 0 ? static_cast<unsigned long long>(rpm) : 0;
        inst.addProperty("DesiredSpeed", speed);
        inst.addProperty("CurrentSpeed", speed);
        inst.addProperty("CurrentSpeedUnits", static_cast<unsigned short>(0));
    }
    // This must stay after the rpm block, because both give CurrentSpeed and its units. With 3000
    // rpm and 42.7 percent readable, DesiredSpeed is 3000, while the later values for CurrentSpeed
    // and its units are 42 and 1.
    float percent = 0;
    if (_fanData.getFanPercentSpeed(percent) == 0) {
        // Cut toward zero; below zero (or not a number) shows 0, and a value
        // beyond the 64-bit range the largest one.
        unsigned long long current = 0;
        // The float literal rounds to 2 to the power 64, so this test catches every value too
        // large for the cast below, whose result would otherwise be undefined. A NaN fails both
        // comparisons and leaves 0.
        if (percent >= 18446744073709551615.0f)
            current = 18446744073709551615ull;
        else if (percent > 0)
            current = static_cast<unsigned long long>(percent);
        inst.addProperty("CurrentSpeed", current);
        inst.addProperty("CurrentSpeedUnits", static_cast<unsigned short>(1));
    }
    return inst;
}

CmpiName ZKL_Fan::getClassName() {
    return CmpiName(className);
}

int ZKL_Fan::getRedundancyGroupId() {
    int id = 0;
    if (_fanData.getFanRedundancyGroupId(id) != 0)
        return 0;
    return id;
}

// Compares a fresh reading with the stored status, sends the alerts that the change calls for,
// then stores the new status. If the read fails, the fan stays visible and no stored state
// changes, including the first-pass flag.
void ZKL_Fan::manageDynamic(bool &visible, bool sendAlerts, const CmpiContext &context) {
    _logger.info("manageDynamic()");
    visible = true;
    fanStatusEnum read = FAN_STATUS_UNKNOWN;
    if (_fanData.getFanStatus(read) != 0)
        return; // the stored 1 stands while nothing was read
    const int oldStatus = _status.load();
    const int newStatus = read;
    _logger.info("old status: %d", oldStatus);
    _logger.info("new status: %d", newStatus);
    if (newStatus == FAN_STATUS_NOT_PRESENT) {
        visible = false;
        // Set only on the step from failed to not present. Later passes that still find the fan
        // absent leave it set, and any other status that is read clears it.
        if (oldStatus == FAN_STATUS_FAILED)
            _removedWhileFailed.store(true);
    } else {
        _removedWhileFailed.store(false);
    }
    if (newStatus != oldStatus) {
        _logger.info("Creating FanIndication object");
        std::unique_ptr<FanIndication> sender(new FanIndication(_logger, fanNameSpace));
        _logger.info("Done creating FanIndication object");
        if (sendAlerts) {
            const bool first = _firstPass.load();
            struct Alert {
                bool when;
                int event;
                const char *text;
            } alerts[] = {
                {newStatus == FAN_STATUS_NOT_PRESENT && !first, 1, "Send fan removed indication"},
                {oldStatus == FAN_STATUS_NOT_PRESENT, 2, "Send fan inserted indication"},
                {newStatus == FAN_STATUS_FAILED, 3, "Send fan failed indication"},
                {newStatus == FAN_STATUS_DEGRADED, 9, "Send fan degraded indication"},
                {newStatus == FAN_STATUS_OK && oldStatus != FAN_STATUS_NOT_PRESENT, 4,
                 "Send fan repaired indication"},
            };
            for (const Alert &a : alerts) {
                if (!a.when)
                    continue;
                _logger.info("%s", a.text);
                fanTypeEnum type = FAN_TYPE_CHASSIS;
                // The fallback is assigned again because a failed read may have altered the
                // variable.
                if (_fanData.getFanType(type) != 0)
                    type = FAN_TYPE_CHASSIS;
                int group = 0;
                const bool inGroup = _fanData.getFanRedundancyGroupId(group) == 0;
                sender->sendIndication(a.event, _index, static_cast<unsigned short>(type), inGroup,
                                       getPath().str(), context);
            }
        }
        // Stored after sending, so getStatus still returns the old status while alerts go out. The
        // time is taken even when alerts are switched off, since it records the change and not the
        // sending.
        _status.store(newStatus);
        _timeOfLastStateChange.store(time(nullptr));
    }
    _firstPass.store(false);
}

} // namespace ZKL
