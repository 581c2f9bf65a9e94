// What the fan device classes share: construction, paths and keys, texts
// and the status rendering.
#include "FanDevices.h"

#include "FanConstants.h"
#include "ZKLPhysloc.h"
#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

const std::string fanProviderName("ZKLFan");
const std::string fanNameSpace("root/vrn");

// The record parameter is unnamed because nothing is read from it here. The class name is appended
// to the logger before a derived constructor's body runs, so messages logged there already carry
// it.
FanDevice::FanDevice(Logger &logger, const std::string &nameSpace, int index, FanMRADataObject &,
                     const std::string &className)
    : _nameSpace(nameSpace), _logger(logger), _index(index) {
    _logger.appendLogSource(":");
    _logger.appendLogSource(className);
}

FanDevice::~FanDevice() {}

CmpiObjectPath FanDevice::_newPath(const std::string &className) {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiObjectPath path = makeCmpiObjectPath(broker, CmpiName(_nameSpace), CmpiName(className));
    path.setHost(ZKLUtil::getHostName());
    return path;
}

// Since the location passed is always the empty one, only the class name and the index tell keys
// apart. The index must therefore be unique among the objects of a class and stay the same for a
// given fan.
std::string FanDevice::_uniqueKey(const std::string &className) {
    return ZKLPhysloc::physlocToUniqueID(className, BMC_physloc_NULL, _index);
}

std::string fanName(FanMRADataObject &data) {
    std::string name;
    if (data.getFanName(name) != 0)
        return "";
    return name;
}

std::string fanLocationText(FanMRADataObject &data) {
    // A failed read leaves the empty location in place, which the location
    // library renders like any other.
    physloc_t loc = BMC_physloc_NULL;
    data.getPhysLoc(loc);
    return ZKLPhysloc::physlocToHWLocation(loc);
}

// An unreadable name does not suppress the rest: the result then starts with " at " followed by
// the location text.
std::string fanDisplayName(FanMRADataObject &data) {
    return fanName(data) + " at " + fanLocationText(data);
}

namespace {
struct TypeRow {
    const char *text;
    unsigned short fanType;
};
// The row number is the fan type value, so the order must follow the enumeration: type 3 gives
// "Power Supply Bays. " and 9. The trailing stop and space are needed by the descriptions that
// append more text.
const TypeRow TYPE_ROWS[] = {{"Unknown. ", 0},      {"Processor. ", 22},
                             {"Chassis. ", 11},     {"Power Supply Bays. ", 9},
                             {"Memory Board. ", 6}, {"Software Defined. ", 31}};
const TypeRow &typeRow(FanMRADataObject &data) {
    fanTypeEnum type = FAN_TYPE_UNKNOWN;
    // A failed read and any type outside 1 to 5 fall back to row 0, which also keeps the index
    // inside the table.
    if (data.getFanType(type) != 0 || type < 1 || type > 5)
        return TYPE_ROWS[0];
    return TYPE_ROWS[type];
}

// Indexed by status: 2 gives health state 10, "Degraded" and operational status 3. Row 0 also
// covers values without a row of their own, such as 4, the reading for an absent fan.
const FanStatusText STATUS_ROWS[] = {
    {0, "Unknown", 0, "Fan status is unknown"},
    {5, "OK", 2, "Fan is operating properly"},
    {10, "Degraded", 3, "Fan is degraded"},
    {20, "Error", 6, "Fan has failed"},
};
} // namespace

std::string fanTypeText(FanMRADataObject &data) {
    return typeRow(data).text;
}
unsigned short fanTypeValue(FanMRADataObject &data) {
    return typeRow(data).fanType;
}

// The reference points into a static table, so callers may keep it without copying.
const FanStatusText &fanStatusText(int status) {
    return status >= 1 && status <= 3 ? STATUS_ROWS[status] : STATUS_ROWS[0];
}

// Both arrays have a single element, and the description at index 0 explains the operational
// status at index 0.
void addFanStatusProperties(CmpiInstance &instance, const FanStatusText &text) {
    CmpiBroker broker(ZKLUtil::getBroker());
    instance.addProperty("HealthState", text.healthState);
    instance.addProperty("Status", text.status);
    CmpiArray op = makeCmpiArray(broker, 1, CMPI_uint16);
    op.setElementAt(0, text.operationalStatus);
    instance.addProperty("OperationalStatus", op);
    CmpiArray desc = makeCmpiArray(broker, 1, CMPI_string);
    desc.setElementAt(0, text.description);
    instance.addProperty("StatusDescriptions", desc);
}

void addStatusOK(CmpiInstance &instance, const char *description) {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiArray op = makeCmpiArray(broker, 1, CMPI_uint16);
    // The cast matches the element type the array was created with; a plain 2 would be an int.
    op.setElementAt(0, static_cast<unsigned short>(2));
    instance.addProperty("OperationalStatus", op);
    CmpiArray desc = makeCmpiArray(broker, 1, CMPI_string);
    desc.setElementAt(0, description);
    instance.addProperty("StatusDescriptions", desc);
}

} // namespace ZKL
