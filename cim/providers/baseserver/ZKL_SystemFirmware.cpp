/*
 * Publishes one firmware record as a software identity and links it to the computer system in two
 * ways. The firmware's identity rests on an ordinal given at construction, which goes into both
 * the path and the InstanceID property. The link classes work from finished paths, not from
 * objects, and each supplies its role names through a pair of addEnds() methods, one for the path
 * and one for the instance. The element link also reads the record, to report whether the firmware
 * is active.
 */
#include "ZKL_SystemFirmware.h"

#include "ZKLUtil.h"

using CmpiCpp::CmpiArray;
using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

const std::string ZKL_SystemFirmware::CLASS_NAME("ZKL_SystemFirmware");
const std::string
    ZKL_SystemElementFirmwareIdentity::CLASS_NAME("ZKL_SystemElementFirmwareIdentity");
const std::string
    ZKL_SystemInstalledFirmwareIdentity::CLASS_NAME("ZKL_SystemInstalledFirmwareIdentity");

ZKL_SystemFirmware::ZKL_SystemFirmware(Logger &logger, const std::string &nameSpace,
                                       const SFWMRADataObject &record, const int &ordinal)
    : _namespace(nameSpace), _log(logger), _record(record), _ordinal(ordinal) {
    _log.appendLogSource(":");
    _log.appendLogSource(CLASS_NAME);
    _log.info("cxtor()");
}

ZKL_SystemFirmware::~ZKL_SystemFirmware() {
    _log.info("dxtor()");
}

CmpiName ZKL_SystemFirmware::getClassName() {
    return CmpiName(CLASS_NAME);
}

// Ordinal 3 gives "VRN:ZKL_SystemFirmware:3". The ordinal is the one part that varies, so two
// firmware records in a namespace need different ordinals or their paths collide. It should also
// stay the same for a given record, since clients may keep the path.
std::string ZKL_SystemFirmware::_instanceID() const {
    return "VRN:" + CLASS_NAME + ":" + std::to_string(_ordinal);
}

CmpiObjectPath ZKL_SystemFirmware::getPath() {
    _log.info("getPath()");
    CmpiObjectPath path = baseServerPath(_namespace, CLASS_NAME);
    path.addKey("InstanceID", _instanceID());
    return path;
}

CmpiInstance ZKL_SystemFirmware::getInstance() {
    _log.info("getInstance()");
    CmpiCpp::CmpiBroker broker = baseServerBroker();
    CmpiInstance instance = CmpiCpp::makeCmpiInstance(broker, getPath());
    instance.addProperty("InstanceID", _instanceID());
    instance.addProperty("HealthState", static_cast<unsigned short>(5));
    instance.addProperty("Manufacturer", "QZ");
    instance.addProperty("IsEntity", true);
    instance.addProperty("Classifications", uint16Array(11));
    instance.addProperty("ClassificationDescriptions", stringArray("System Firmware"));
    instance.addProperty("OperationalStatus", uint16Array(2));
    instance.addProperty("StatusDescriptions", stringArray("System Firmware Status: OK"));
    // This string is reused by the three text getters below. Each use is guarded by that getter's
    // own result, so a failed read doesn't publish the text of the one before.
    std::string text;
    if (_record.getSFWCaption(text) == 0)
        instance.addProperty("Caption", text);
    if (_record.getSFWElementName(text) == 0) {
        instance.addProperty("Name", text);
        instance.addProperty("ElementName", text);
        instance.addProperty("Description", text);
    }
    std::string version;
    // VersionString is published as read, whatever its form. The numeric parts need a version that
    // passes validateVersion(), and each is left out by itself if its conversion fails.
    if (_record.getSFWVersion(version) == 0) {
        instance.addProperty("VersionString", version);
        if (ZKLUtil::validateVersion(version)) {
            unsigned short value = 0;
            if (ZKLUtil::stringVersionToMajor(version, value))
                instance.addProperty("MajorVersion", value);
            if (ZKLUtil::stringVersionToMinor(version, value))
                instance.addProperty("MinorVersion", value);
        }
    }
    // Value and type are parallel arrays of one element, so they are set together or not at all.
    if (_record.getSFWIdentityInfo(text) == 0) {
        instance.addProperty("IdentityInfoValue", stringArray(text));
        instance.addProperty("IdentityInfoType", stringArray("CIM:SoftwareFamily"));
    }
    long released = 0;
    if (_record.getSFWReleaseDate(released) == 0)
        instance.addProperty("ReleaseDate", CmpiCpp::makeCmpiDateTime(broker, released));
    return instance;
}

ZKL_SystemElementFirmwareIdentity::ZKL_SystemElementFirmwareIdentity(
    Logger &logger, const std::string &nameSpace, const SFWMRADataObject &record,
    const CmpiObjectPath &systemPath, const CmpiObjectPath &firmwarePath)
    : BaseServerPathLink(logger, nameSpace, CLASS_NAME, systemPath, firmwarePath), _record(record) {
}

// The firmware is the Antecedent and the system the Dependent. The overload for the instance below
// must use the same names and ends, or the link's properties would contradict its path.
void ZKL_SystemElementFirmwareIdentity::addEnds(CmpiObjectPath &path) {
    path.addKey("Antecedent", _firmwarePath);
    path.addKey("Dependent", _systemPath);
}

void ZKL_SystemElementFirmwareIdentity::addEnds(CmpiInstance &instance) {
    instance.addProperty("Antecedent", _firmwarePath);
    instance.addProperty("Dependent", _systemPath);
}

CmpiInstance ZKL_SystemElementFirmwareIdentity::getInstance() {
    CmpiInstance instance = BaseServerPathLink::getInstance();
    instance.addProperty("UpgradeCondition", static_cast<unsigned short>(3));
    // Starts as true, and the result of the read is checked first, so a failed read counts as
    // active. Only a successful read of false makes the firmware inactive.
    bool active = true;
    bool inactive = _record.getSFWActive(active) == 0 && !active;
    // The first element is always 6 and the second depends on the record: active or unreadable
    // gives {6, 2}, inactive gives {6, 4}.
    CmpiArray status = CmpiCpp::makeCmpiArray(baseServerBroker(), 2, CMPI_uint16);
    status.setElementAt(0, static_cast<unsigned short>(6));
    status.setElementAt(1, static_cast<unsigned short>(inactive ? 4 : 2));
    instance.addProperty("ElementSoftwareStatus", status);
    return instance;
}

// Takes no record, unlike the element link: this association just states which firmware path
// belongs to which system path.
ZKL_SystemInstalledFirmwareIdentity::ZKL_SystemInstalledFirmwareIdentity(
    Logger &logger, const std::string &nameSpace, const CmpiObjectPath &systemPath,
    const CmpiObjectPath &firmwarePath)
    : BaseServerPathLink(logger, nameSpace, CLASS_NAME, systemPath, firmwarePath) {}

// The same two paths as in the element link, under other role names. Both overloads have to stay
// in step here too.
void ZKL_SystemInstalledFirmwareIdentity::addEnds(CmpiObjectPath &path) {
    path.addKey("System", _systemPath);
    path.addKey("InstalledSoftware", _firmwarePath);
}

void ZKL_SystemInstalledFirmwareIdentity::addEnds(CmpiInstance &instance) {
    instance.addProperty("System", _systemPath);
    instance.addProperty("InstalledSoftware", _firmwarePath);
}

} // namespace ZKL
