/*
 * Describes the host's chassis and links it to the computer system. The chassis has a fixed tag as
 * its key, so its path doesn't depend on what the record could deliver; the record fills the
 * descriptive properties, and health and status are constants. The package link leaves its two
 * ends to the base class and adds the system's UUID to the instance built there. Both classes hold
 * a record of their own, and a getter result of 0 means the value was read.
 */
#include "ZKL_ComputerSystemChassis.h"

#include "ZKLUtil.h"

using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

const std::string ZKL_ComputerSystemChassis::CLASS_NAME("ZKL_ComputerSystemChassis");
const std::string ZKL_ComputerSystemPackage::CLASS_NAME("ZKL_ComputerSystemPackage");

namespace {

// One-element string array, only for a non-empty value.
void addArrayIfRead(CmpiInstance &instance, const char *name, ComputerSystemMRADataObject &record,
                    RecordText getter) {
    std::string value;
    if ((record.*getter)(value) == 0 && !value.empty())
        instance.addProperty(name, stringArray(value));
}

} // namespace

ZKL_ComputerSystemChassis::ZKL_ComputerSystemChassis(Logger &logger, const std::string &nameSpace,
                                                     const ComputerSystemMRADataObject &record)
    : _namespace(nameSpace), _log(logger), _record(record) {
    _log.appendLogSource(":");
    _log.appendLogSource(CLASS_NAME);
    _log.info("cxtor()");
}

ZKL_ComputerSystemChassis::~ZKL_ComputerSystemChassis() {
    _log.info("dxtor()");
}

CmpiName ZKL_ComputerSystemChassis::getClassName() {
    return CmpiName(CLASS_NAME);
}

CmpiObjectPath ZKL_ComputerSystemChassis::getPath() {
    CmpiObjectPath path = baseServerPath(_namespace, CLASS_NAME);
    path.addKey("CreationClassName", CLASS_NAME);
    // The tag is the constant "1", so there is one chassis path per namespace. ZKL_ComputerSystem
    // lists the same "1" under CIM:Tag, so the two must change together.
    path.addKey("Tag", "1");
    return path;
}

CmpiInstance ZKL_ComputerSystemChassis::getInstance() {
    CmpiInstance instance = CmpiCpp::makeCmpiInstance(baseServerBroker(), getPath());
    ComputerSystemMRADataObject &r = _record;
    const char *package = "Physical Package for this system";
    instance.addProperty("Caption", package);
    instance.addProperty("Description", package);
    std::string product;
    // Without a product name, ElementName falls back to the class name and Name is left out. A
    // successful read of an empty name counts as read, so ElementName is then empty.
    bool haveProduct = r.getSystemProductName(product) == 0;
    instance.addProperty("ElementName", haveProduct ? product : CLASS_NAME);
    if (haveProduct)
        instance.addProperty("Name", product);
    instance.addProperty("OperationalStatus", uint16Array(2));
    instance.addProperty("StatusDescriptions", stringArray("System is Functional"));
    instance.addProperty("Status", "OK");
    instance.addProperty("HealthState", static_cast<unsigned short>(5));
    instance.addProperty("Tag", "1");
    addIfRead(instance, "UserTracking", r, &ComputerSystemMRADataObject::getSystemAssetTag);
    instance.addProperty("CreationClassName", CLASS_NAME);
    addIfRead(instance, "Manufacturer", r, &ComputerSystemMRADataObject::getManufacturer);
    addIfRead(instance, "Model", r, &ComputerSystemMRADataObject::getSystemProductName);
    addIfRead(instance, "ProductID", r, &ComputerSystemMRADataObject::getSystemProductID);
    addIfRead(instance, "SerialNumber", r, &ComputerSystemMRADataObject::getSystemSerialNumber);
    addArrayIfRead(instance, "VirtualSerialNumber", r,
                   &ComputerSystemMRADataObject::getSystemVirtualSerialNumber);
    addArrayIfRead(instance, "VirtualUUID", r, &ComputerSystemMRADataObject::getSystemVirtualUUID);
    // The library's number goes out without a mapping, and a failed read leaves the property out
    // instead of reporting the unknown value set here.
    TPMStatusEnum tpm = TPM_STATUS_UNKNOWN;
    if (r.getTPMStatus(tpm) == 0)
        instance.addProperty("TPMModule", static_cast<unsigned short>(enumValue(tpm)));
    addIfRead(instance, "Version", r, &ComputerSystemMRADataObject::getSystemHWVersion);
    instance.addProperty("PoweredOn", true);
    instance.addProperty("RemovalConditions", static_cast<unsigned short>(2));
    instance.addProperty("PackageType", static_cast<unsigned short>(3));
    // getChassisType() is overloaded: an int argument asks for the number, a string argument for
    // its text. The two reads succeed or fail separately, so either property can appear without
    // the other.
    int chassisType = 0;
    bool haveType = r.getChassisType(chassisType) == 0;
    // The property is 16 bits wide, so only the low 16 bits of the int are kept: 17 stays 17,
    // while 70000 would become 4464.
    if (haveType)
        instance.addProperty("ChassisPackageType",
                             static_cast<unsigned short>(chassisType & 0xFFFF));
    std::string chassisText;
    if (r.getChassisType(chassisText) == 0)
        instance.addProperty("ChassisTypeDescription", chassisText);
    // Set even when the type could not be read: 17 gives 1, and any other type or a failed read
    // gives 2. haveType keeps the initial 0 from being taken for a real type.
    instance.addProperty("RackMountable",
                         static_cast<unsigned short>(haveType && chassisType == 17 ? 1 : 2));
    return instance;
}

// The order of the arguments fixes the roles: each role name is followed by the object that fills
// it. The pointers go to the base class, and just the record is kept here.
ZKL_ComputerSystemPackage::ZKL_ComputerSystemPackage(Logger &logger, const std::string &nameSpace,
                                                     CmpiManagedInstance *chassis,
                                                     CmpiManagedInstance *system,
                                                     const ComputerSystemMRADataObject &record)
    : BaseServerInstanceLink(logger, nameSpace, CLASS_NAME, "Antecedent", chassis, "Dependent",
                             system),
      _record(record) {}

// Extends the base class's instance. The UUID comes from the same getter that ZKL_ComputerSystem
// lists under CIM:GUID, so clients can match the two.
CmpiInstance ZKL_ComputerSystemPackage::getInstance() {
    CmpiInstance instance = BaseServerInstanceLink::getInstance();
    std::string uuid;
    if (_record.getSystemUUID(uuid) == 0)
        instance.addProperty("PlatformGUID", uuid);
    return instance;
}

} // namespace ZKL
