/*
 * Builds the CIM instance that describes the provider package itself, and the association that
 * ties it to the computer system. Path and instance draw their key from one helper, so they cannot
 * disagree. Most properties are constants; the version numbers come from
 * BASESERVER_PROVIDER_VERSION, and the computer-system record held here serves only to work out
 * TargetOSTypes. The association has no logic of its own: it passes its class name, role names and
 * the two managed instances to its base class.
 */
#include "ZKL_ZKLSoftwareIdentity.h"

#include "BaseServerConstants.h"
#include "ZKLUtil.h"
#include "ZKL_OperatingSystem.h"

using CmpiCpp::CmpiArray;
using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

const std::string ZKL_ZKLSoftwareIdentity::CLASS_NAME("ZKL_ZKLSoftwareIdentity");
const std::string ZKL_ZKLInstalledSoftwareIdentity::CLASS_NAME("ZKL_ZKLInstalledSoftwareIdentity");

namespace {

const char SOFTWARE_NAME[] = "qz-zkl";
const char CAPTION[] = "QZ Lumivex Management WBEM Providers";
const char DESCRIPTION[] =
    "QZ Lumivex Management WBEM Providers is based on a set of industry standard technologies "
    "for accessing management information in an enterprise environment.  Provides an operating "
    "system interface through which instrumented components provide information and "
    "notifications.  \n\nThe QZ Lumivex Management WBEM Providers extend CIM to make Tessaran "
    "and Quellmark specific management data and events available to system administrators, "
    "enabling administrative tasks to be automated.";

CmpiArray stringPair(const char *first, const char *second) {
    CmpiArray array = CmpiCpp::makeCmpiArray(baseServerBroker(), 2, CMPI_string);
    array.setElementAt(0, first);
    array.setElementAt(1, second);
    return array;
}

} // namespace

ZKL_ZKLSoftwareIdentity::ZKL_ZKLSoftwareIdentity(Logger &logger, const std::string &nameSpace,
                                                 const ComputerSystemMRADataObject &record)
    : _namespace(nameSpace), _log(logger), _record(record) {
    _log.appendLogSource(":");
    _log.appendLogSource(CLASS_NAME);
    _log.info("cxtor()");
}

ZKL_ZKLSoftwareIdentity::~ZKL_ZKLSoftwareIdentity() {
    _log.info("dxtor()");
}

CmpiName ZKL_ZKLSoftwareIdentity::getClassName() {
    return CmpiName(CLASS_NAME);
}

// Gives "VRN:ZKL_ZKLSoftwareIdentity-1". Nothing from the record goes into it, so two objects of
// this class in one namespace have the same key and stand for the same CIM instance.
std::string ZKL_ZKLSoftwareIdentity::_instanceID() const {
    return "VRN:" + CLASS_NAME + "-1";
}

CmpiObjectPath ZKL_ZKLSoftwareIdentity::getPath() {
    CmpiObjectPath path = baseServerPath(_namespace, CLASS_NAME);
    path.addKey("InstanceID", _instanceID());
    return path;
}

CmpiInstance ZKL_ZKLSoftwareIdentity::getInstance() {
    CmpiInstance instance = CmpiCpp::makeCmpiInstance(baseServerBroker(), getPath());
    instance.addProperty("InstanceID", _instanceID());
    instance.addProperty("Name", SOFTWARE_NAME);
    instance.addProperty("ElementName", SOFTWARE_NAME);
    instance.addProperty("Caption", CAPTION);
    instance.addProperty("Description", DESCRIPTION);
    const std::string &version = BASESERVER_PROVIDER_VERSION;
    instance.addProperty("VersionString", version);
    // The numeric parts are added only if the whole string validates, and then each only if its
    // own conversion succeeds. A part that cannot be read is left out instead of being shown as 0.
    // The three conversions share one variable, which is read only after a success, so a number
    // left from an earlier part is not published under the wrong name.
    if (ZKLUtil::validateVersion(version)) {
        unsigned short value = 0;
        if (ZKLUtil::stringVersionToMajor(version, value))
            instance.addProperty("MajorVersion", value);
        if (ZKLUtil::stringVersionToMinor(version, value))
            instance.addProperty("MinorVersion", value);
        if (ZKLUtil::stringVersionToRevision(version, value))
            instance.addProperty("RevisionNumber", value);
    }
    instance.addProperty("IsEntity", true);
    instance.addProperty("Manufacturer", "Brannock-Tiller Company");
    instance.addProperty("Classifications", uint16Array(5));
    instance.addProperty("Status", "OK");
    // The cast gives the property a 16-bit unsigned type; a bare 5 would be passed as an int.
    instance.addProperty("HealthState", static_cast<unsigned short>(5));
    instance.addProperty("OperationalStatus", uint16Array(2));
    instance.addProperty("StatusDescriptions", stringArray("ZKL is installed properly"));
    instance.addProperty("TargetOSTypes", uint16Array(cimOSType(_record)));
    // These two arrays are read in parallel: element 0 of the types, "CIM:SoftwareFamily",
    // qualifies "VRN:qz-zkl", and element 1, "VRN:SoftwareCategory", qualifies "System
    // Management". Reordering one means reordering the other.
    instance.addProperty("IdentityInfoValue", stringPair("VRN:qz-zkl", "System Management"));
    instance.addProperty("IdentityInfoType",
                         stringPair("CIM:SoftwareFamily", "VRN:SoftwareCategory"));
    return instance;
}

ZKL_ZKLInstalledSoftwareIdentity::ZKL_ZKLInstalledSoftwareIdentity(Logger &logger,
                                                                   const std::string &nameSpace,
                                                                   CmpiManagedInstance *identity,
                                                                   CmpiManagedInstance *system)
    : BaseServerInstanceLink(logger, nameSpace, CLASS_NAME, "InstalledSoftware", identity, "System",
                             system) {}

} // namespace ZKL
