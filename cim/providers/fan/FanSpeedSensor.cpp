// The tachometer of one fan; always reported as working.
#include "FanDevices.h"

#include "ZKLCommon.h"
#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

// Describes the speed sensor of one fan together with its current reading. Health, status and
// state texts are constants, so a speed that cannot be read shows only through the absence of
// CurrentReading and BaseUnits. getInstance asks for the speed in percent first and in revolutions
// per minute second, and both write the same two properties.
const std::string ZKL_FanSpeedSensor::className("ZKL_FanSpeedSensor");

ZKL_FanSpeedSensor::ZKL_FanSpeedSensor(Logger &logger, const std::string &nameSpace, int index,
                                       FanMRADataObject &fanData)
    : FanDevice(logger, nameSpace, index, fanData, className), _fanData(fanData) {
    _logger.info("cxtor()");
}

ZKL_FanSpeedSensor::~ZKL_FanSpeedSensor() {
    _logger.info("dxtor()");
}

// getInstance sets these four keys again as properties from the same sources, so a change to one
// has to be made in both methods. The class name passed to _uniqueKey sets the DeviceID apart from
// the keys of the fan's other objects.
CmpiObjectPath ZKL_FanSpeedSensor::getPath() {
    CmpiObjectPath path = _newPath(className);
    path.addKey("CreationClassName", className);
    path.addKey("SystemCreationClassName", ::ZKL_ComputerSystem);
    path.addKey("SystemName", ZKLUtil::getHostName());
    path.addKey("DeviceID", _uniqueKey(className));
    return path;
}

CmpiInstance ZKL_FanSpeedSensor::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    const std::string fan = fanName(_fanData);
    const std::string location = fanLocationText(_fanData);
    const std::string name = "Fan speed sensor for " + fan + " at " + location;
    inst.addProperty("DeviceID", _uniqueKey(className));
    inst.addProperty("CreationClassName", className);
    inst.addProperty("SystemCreationClassName", ::ZKL_ComputerSystem);
    inst.addProperty("SystemName", ZKLUtil::getHostName());
    inst.addProperty("Name", name);
    inst.addProperty("Caption", name);
    inst.addProperty("ElementName", name);
    inst.addProperty("EnabledState", static_cast<unsigned short>(5));
    inst.addProperty("RequestedState", static_cast<unsigned short>(12));
    inst.addProperty("EnabledDefault", static_cast<unsigned short>(2));
    inst.addProperty("HealthState", static_cast<unsigned short>(5));
    inst.addProperty("Status", "OK");
    addStatusOK(inst, "Fan speed sensor is operating properly");
    inst.addProperty("Description", fan + " detects fan speed. Located at " + location + "." +
                                        " Fan speed sensor is operating properly");
    CmpiArray states = makeCmpiArray(broker, 1, CMPI_string);
    states.setElementAt(0, "Normal");
    inst.addProperty("PossibleStates", states);
    inst.addProperty("CurrentState", "Normal");
    inst.addProperty("SensorType", static_cast<unsigned short>(5));
    inst.addProperty("RateUnits", static_cast<unsigned short>(0));
    // The modifier is a power of ten, so 0 means that CurrentReading is given in BaseUnits without
    // scaling.
    inst.addProperty("UnitModifier", 0);
    float percent = 0;
    if (_fanData.getFanPercentSpeed(percent) == 0) {
        // Cut toward zero; a reading outside the property's range (or not a
        // number) cannot be converted and is shown at the nearest bound.
        int reading = 0;
        // As a float this bound rounds up to 2147483648, so the test catches every value too large
        // for int; the next smaller float, 2147483520, still converts. A value of 42.7 becomes 42.
        // Not-a-number fails all three comparisons, the last one because it is unequal to itself,
        // and leaves the reading at 0.
        if (percent >= 2147483647.0f)
            reading = 2147483647;
        else if (percent <= -2147483648.0f)
            reading = -2147483647 - 1;
        else if (percent == percent)
            reading = static_cast<int>(percent);
        inst.addProperty("CurrentReading", reading);
        inst.addProperty("BaseUnits", static_cast<unsigned short>(65));
    }
    // Reading and unit are written as a pair, 65 going with percent and 19 with revolutions. If
    // this read fails, whatever the percent step wrote stays in place.
    int rpm = 0;
    if (_fanData.getFanSpeed(rpm) == 0) {
        inst.addProperty("CurrentReading", rpm);
        inst.addProperty("BaseUnits", static_cast<unsigned short>(19));
    }
    return inst;
}

CmpiName ZKL_FanSpeedSensor::getClassName() {
    return CmpiName(className);
}

} // namespace ZKL
