/*
 * Describes the host's operating system and ties it to the computer system through two
 * associations. The path joins the computer system's identity with the operating system's name,
 * and getInstance() builds on that path with fixed health values and fields from the stored
 * record. The associations hold no data here: they pass the same two objects to the base class
 * under different role names. Record getters return 0 on success.
 */
#include "ZKL_OperatingSystem.h"

#include "ZKLCommon.h"
#include "ZKLUtil.h"

using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

const std::string ZKL_OperatingSystem::CLASS_NAME("ZKL_OperatingSystem");
const std::string ZKL_RunningOS::CLASS_NAME("ZKL_RunningOS");
const std::string ZKL_InstalledOS::CLASS_NAME("ZKL_InstalledOS");

// A failed read and an unlisted kind both give 0, so callers can't tell them apart. The kind is
// compared as a plain int taken through enumValue().
unsigned short cimOSType(ComputerSystemMRADataObject &record) {
    operatingSystemEnum type = OS_TYPE_UNKNOWN;
    if (record.getOSType(type) != 0)
        return 0;
    const int number = enumValue(type);
    if (number == OS_TYPE_VMWARE_ESXI)
        return 39;
    if (number == OS_TYPE_LINUX)
        return 36;
    return 0;
}

ZKL_OperatingSystem::ZKL_OperatingSystem(Logger &logger, const std::string &nameSpace,
                                         const ComputerSystemMRADataObject &record)
    : _namespace(nameSpace), _log(logger), _record(record) {
    _log.appendLogSource(":");
    _log.appendLogSource(CLASS_NAME);
    _log.info("cxtor()");
}

ZKL_OperatingSystem::~ZKL_OperatingSystem() {
    _log.info("dxtor()");
}

CmpiName ZKL_OperatingSystem::getClassName() {
    return CmpiName(CLASS_NAME);
}

CmpiObjectPath ZKL_OperatingSystem::getPath() {
    CmpiObjectPath path = baseServerPath(_namespace, CLASS_NAME);
    path.addKey("CreationClassName", CLASS_NAME);
    // The leading :: picks the name at global scope; inside this namespace the plain name is that
    // of a class.
    path.addKey("CSCreationClassName", ::ZKL_ComputerSystem);
    // Uses the same host name call as the Name key of ZKL_ComputerSystem, so that both paths name
    // the same host.
    path.addKey("CSName", ZKLUtil::getHostName());
    std::string name;
    // The key must have a value even when the name can't be read, so a placeholder stands in.
    // getInstance() sets no Name or ElementName in that case, so "undefined" comes from the path
    // alone.
    if (_record.getHostOSName(name) != 0)
        name = "undefined";
    path.addKey("Name", name);
    return path;
}

CmpiInstance ZKL_OperatingSystem::getInstance() {
    CmpiCpp::CmpiBroker broker = baseServerBroker();
    CmpiInstance instance = CmpiCpp::makeCmpiInstance(broker, getPath());
    ComputerSystemMRADataObject &r = _record;
    instance.addProperty("CSName", ZKLUtil::getHostName());
    instance.addProperty("CreationClassName", CLASS_NAME);
    std::string name;
    if (r.getHostOSName(name) == 0) {
        instance.addProperty("Name", name);
        instance.addProperty("ElementName", name);
    }
    instance.addProperty("CSCreationClassName", ::ZKL_ComputerSystem);
    // Set on each call, unlike the fields below that depend on a successful read: an unknown kind
    // shows up as 0 and not as a gap.
    instance.addProperty("OSType", cimOSType(r));
    instance.addProperty("EnabledState", static_cast<unsigned short>(2));
    instance.addProperty("RequestedState", static_cast<unsigned short>(0));
    instance.addProperty("Status", "OK");
    instance.addProperty("HealthState", static_cast<unsigned short>(5));
    instance.addProperty("PrimaryStatus", static_cast<unsigned short>(1));
    instance.addProperty("OperationalStatus", uint16Array(2));
    instance.addProperty("StatusDescriptions",
                         stringArray("Operating System is operating properly"));
    addIfRead(instance, "Description", r, &ComputerSystemMRADataObject::getHostOSDescription);
    addIfRead(instance, "Version", r, &ComputerSystemMRADataObject::getHostOSVersion);
    addIfRead(instance, "Caption", r, &ComputerSystemMRADataObject::getHostOSCaption);
    // The zero is just a start value: it isn't published when the read fails, so clients never see
    // it as a boot time in that case.
    long bootTime = 0;
    if (r.getLastBootUpTime(bootTime) == 0)
        instance.addProperty("LastBootUpTime", CmpiCpp::makeCmpiDateTime(broker, bootTime));
    addIfRead(instance, "OtherTypeDescription", r,
              &ComputerSystemMRADataObject::getOtherTypeDescription);
    // Taken from the clock at each request, while the record's fields stay as they were when this
    // object got its record.
    instance.addProperty("LocalDateTime", CmpiCpp::makeCurrentDateTime(broker));
    return instance;
}

ZKL_RunningOS::ZKL_RunningOS(Logger &logger, const std::string &nameSpace, CmpiManagedInstance *os,
                             CmpiManagedInstance *system)
    : BaseServerInstanceLink(logger, nameSpace, CLASS_NAME, "Antecedent", os, "Dependent", system) {
}

// Takes the same objects in the same order as ZKL_RunningOS; only the role names differ. Swapping
// os and system would still compile, since both have the same pointer type, but would reverse the
// link.
ZKL_InstalledOS::ZKL_InstalledOS(Logger &logger, const std::string &nameSpace,
                                 CmpiManagedInstance *os, CmpiManagedInstance *system)
    : BaseServerInstanceLink(logger, nameSpace, CLASS_NAME, "PartComponent", os, "GroupComponent",
                             system) {}

} // namespace ZKL
