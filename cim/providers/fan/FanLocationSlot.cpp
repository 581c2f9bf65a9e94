// Where a fan sits: its location, and the slot its module plugs into.
#include "FanDevices.h"

#include <vector>

#include "ZKLPhysloc.h"
#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

// Builds two CIM instances for one fan: the place where it sits and the slot that takes its
// module. Both get their keys from the FanDevice helpers, and getInstance starts from getPath and
// then repeats the key values as properties, so a change to a key has to be made in both methods.
// The location depends on the physical location read from the fan data, while the slot uses it
// just for its number.
const std::string ZKL_FanLocation::className("ZKL_FanLocation");
const std::string ZKL_FanSlot::className("ZKL_FanSlot");

ZKL_FanLocation::ZKL_FanLocation(Logger &logger, const std::string &nameSpace, int index,
                                 FanMRADataObject &fanData)
    : FanDevice(logger, nameSpace, index, fanData, className), _fanData(fanData) {
    _logger.info("cxtor()");
}

ZKL_FanLocation::~ZKL_FanLocation() {
    _logger.info("dxtor()");
}

// Used for the key in getPath and for the property in getInstance, which keeps the two texts the
// same.
std::string ZKL_FanLocation::_positionText() {
    // A failed read leaves the empty location, so the text stays the same
    // from call to call.
    physloc_t loc = BMC_physloc_NULL;
    _fanData.getPhysLoc(loc);
    char buffer[24] = {0};
    static_assert(sizeof(buffer) >= BMC_PHYSLOC_STR_SIZE, "position text must fit");
    BMC_physloc_to_str(&loc, buffer);
    // The last byte is forced to zero so that the conversion to std::string on return stops inside
    // the buffer, whatever the call wrote.
    buffer[sizeof(buffer) - 1] = '\0';
    return buffer;
}

CmpiObjectPath ZKL_FanLocation::getPath() {
    CmpiObjectPath path = _newPath(className);
    path.addKey("PhysicalPosition", _positionText());
    path.addKey("Name", _uniqueKey(className));
    return path;
}

CmpiInstance ZKL_FanLocation::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    const std::string fan = fanName(_fanData);
    const std::string location = fanLocationText(_fanData);
    const std::string name = fan + " at " + location;
    inst.addProperty("PhysicalPosition", _positionText());
    inst.addProperty("Name", _uniqueKey(className));
    inst.addProperty("Caption", name);
    inst.addProperty("ElementName", name);
    inst.addProperty("ElementLocationTag", location);
    inst.addProperty("ElementLocationTagDesc", static_cast<unsigned short>(0));
    inst.addProperty("Description", "The location of the fan " + fan +
                                        ". Please refer to fan position " + location +
                                        " printed on the system.");
    // The result of the read is not checked: after a failed read the vectors are built from the
    // empty location, as in _positionText.
    physloc_t loc = BMC_physloc_NULL;
    _fanData.getPhysLoc(loc);
    std::vector<std::string> strings;
    std::vector<unsigned short> numbers;
    // The two arrays are read in pairs, entry i of LocationInfoDesc describing entry i of
    // LocationInformation. When the helper reports a failure the method throws, so the caller gets
    // no instance at all instead of one with shifted pairs.
    if (ZKLPhysloc::createLocationInfoVectors(loc, &strings, &numbers) != 0) {
        _logger.error("lengths do not match for indexed arrays LocationInfo and LocationInfoDesc.");
        throw CmpiStatus(
            static_cast<CMPIrc>(100),
            "lengths do not match for index arrays LocationInfo and LocationInfoDesc.");
    }
    CmpiArray desc = makeCmpiArray(broker, static_cast<unsigned>(numbers.size()), CMPI_uint16);
    CmpiArray info = makeCmpiArray(broker, static_cast<unsigned>(strings.size()), CMPI_string);
    for (unsigned i = 0; i < strings.size(); ++i)
        info.setElementAt(i, strings[i]);
    for (unsigned i = 0; i < numbers.size(); ++i)
        desc.setElementAt(i, numbers[i]);
    inst.addProperty("LocationInformation", info);
    inst.addProperty("LocationInfoDesc", desc);
    return inst;
}

CmpiName ZKL_FanLocation::getClassName() {
    return CmpiName(className);
}

// Visibility is decided afresh on each call. A failed status read keeps the location visible; it
// is hidden only when the read succeeds and says the fan is not present.
void ZKL_FanLocation::manageDynamic(bool &visible) {
    _logger.info("manageDynamic()");
    visible = true;
    fanStatusEnum status = FAN_STATUS_UNKNOWN;
    if (_fanData.getFanStatus(status) == 0 && status == FAN_STATUS_NOT_PRESENT)
        visible = false;
}

ZKL_FanSlot::ZKL_FanSlot(Logger &logger, const std::string &nameSpace, int index,
                         FanMRADataObject &fanData)
    : FanDevice(logger, nameSpace, index, fanData, className), _fanData(fanData) {
    _logger.info("cxtor()");
}

ZKL_FanSlot::~ZKL_FanSlot() {
    _logger.info("dxtor()");
}

CmpiObjectPath ZKL_FanSlot::getPath() {
    CmpiObjectPath path = _newPath(className);
    path.addKey("CreationClassName", className);
    path.addKey("Tag", _uniqueKey(className));
    return path;
}

CmpiInstance ZKL_FanSlot::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    const std::string name = fanDisplayName(_fanData);
    physloc_t loc = BMC_physloc_NULL;
    // The position is preferred because it comes from the hardware location. When that read fails,
    // the low 16 bits of the index stand in: index 3 gives 3, and index 65537 would give 1.
    const unsigned short number = _fanData.getPhysLoc(loc) == 0
                                      ? static_cast<unsigned short>(loc.position)
                                      : static_cast<unsigned short>(_index & 0xFFFF);
    inst.addProperty("CreationClassName", className);
    inst.addProperty("Number", number);
    inst.addProperty("Tag", _uniqueKey(className));
    inst.addProperty("Name", name);
    inst.addProperty("Description", name);
    inst.addProperty("Caption", name);
    inst.addProperty("ElementName", name);
    // Health and status are constants here and do not follow the fan, so a slot that holds a
    // failed fan still reports that it is operating properly.
    inst.addProperty("HealthState", static_cast<unsigned short>(5));
    inst.addProperty("Status", "OK");
    addStatusOK(inst, "Fan slot is operating properly");
    inst.addProperty("ConnectorLayout", static_cast<unsigned short>(6));
    return inst;
}

CmpiName ZKL_FanSlot::getClassName() {
    return CmpiName(className);
}

} // namespace ZKL
