/*
 * Assembles the CIM instance of a hardware alert. Values set beforehand on the object are combined
 * with system and blade data read while the instance is being built. setNetworkIPAddress() needs a
 * request context that getInstance() does not have, so it must run first if the alert is to carry
 * addresses. getInstance() then lets each class level add its properties, and this level finishes
 * with ImpactedDomain, which depends on the blade lookup. Optional data that is missing leaves its
 * property out and does not stop the alert.
 */
#include "QZAlertIndication.h"

#include <memory>
#include <sstream>

#include "BladeMRA.h"
#include "ComputerSystemMRA.h"
#include "ZKLUtil.h"

namespace ZKL {

namespace {

// Values of ProtocolIFType that decide which address property of an endpoint is read; endpoints of
// another type are skipped.
const unsigned short kProtocolIFTypeIPv4 = 4096;
const unsigned short kProtocolIFTypeIPv6 = 4097;
// The impacted domain of an alert of a rack server, and of a blade.
const int kImpactedDomainSystem = 4;
const int kImpactedDomainEnclosure = 3;

// Default stream formatting: six significant digits, as %g.
std::string numberText(float value) {
    // A whole number comes out without decimals: 85.0 gives "85" and 72.5 gives "72.5".
    std::ostringstream out;
    out << value;
    return out.str();
}

// The array is created at its final size, taken from the element count, and then filled by index.
// Properties with a single value also use it when they have to be published as an array.
CmpiCpp::CmpiArray stringArray(const CmpiCpp::CmpiBroker &broker,
                               std::initializer_list<std::string> elements) {
    CmpiCpp::CmpiArray array =
        CmpiCpp::makeCmpiArray(broker, static_cast<unsigned int>(elements.size()), CMPI_string);
    unsigned int index = 0;
    for (const std::string &element : elements)
        array.setElementAt(index++, element.c_str());
    return array;
}

} // namespace

// The "unknown" texts matter for the summary and the cause description, because addProperties()
// writes those two without testing whether they were set.
QZAlertIndication::QZAlertIndication(Logger &logger, const std::string &className,
                                     const std::string &nameSpace, int perceivedSeverity)
    : CIMAlertIndication(logger, className, nameSpace, perceivedSeverity), _eventCategory(0),
      _eventSubCategory(0), _probableCause(0), _hasTemperatureVariables(false),
      _upperThresholdCritical(0), _upperThresholdFatal(0), _impactedDomain(0) {
    _logger.info("QZAlertIndication cxtor()");
    _summary = "unknown";
    _probableCauseDescription = "unknown";
    _providerVersion = "unknown";
    // Assumes a rack server; _addBladeProperties() replaces this when the machine turns out to be
    // a blade.
    _impactedDomain = kImpactedDomainSystem;
}

QZAlertIndication::~QZAlertIndication() {}

// The flag records that thresholds were given, since 0 is a possible reading and could not mark
// them as missing. Both values are published together or not at all.
void QZAlertIndication::setTemperatureVariables(float critical, float fatal) {
    _hasTemperatureVariables = true;
    _upperThresholdCritical = critical;
    _upperThresholdFatal = fatal;
}

void QZAlertIndication::setNetworkIPAddress(const CmpiCpp::CmpiContext &context) {
    CmpiCpp::CmpiMBService service(ZKLUtil::getBroker(), _logger);
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());
    CmpiCpp::CmpiObjectPath path =
        CmpiCpp::makeCmpiObjectPath(broker, "root/vrn", "QZ_IPProtocolEndpoint");
    // Cleared before the query so that a repeated call replaces the earlier addresses instead of
    // adding to them.
    _networkAddresses.clear();
    try {
        // The null property list asks for the endpoints without restricting their properties.
        CmpiCpp::CmpiEnumeration endpoints = service.enumInstances(context, path, nullptr);
        while (endpoints.hasNext()) {
            CmpiCpp::CmpiInstance endpoint = endpoints.getNext();
            unsigned short type = endpoint.getProperty("ProtocolIFType");
            if (type == kProtocolIFTypeIPv4)
                _networkAddresses.push_back(endpoint.getProperty("IPv4Address").str());
            else if (type == kProtocolIFTypeIPv6)
                _networkAddresses.push_back(endpoint.getProperty("IPv6Address").str());
        }
    } catch (const CmpiCpp::CmpiStatus &status) {
        // A failure midway must not leave a partial list, so the addresses gathered so far are
        // dropped. The exception ends here and the alert can still go out, without
        // NetworkAddresses.
        _logger.error("%s: caught CmpiStatus exception: %s", "setNetworkIPAddress",
                      status.str().c_str());
        _networkAddresses.clear();
    } catch (...) {
        _logger.error("%s: caught unknown exception", "setNetworkIPAddress");
        _networkAddresses.clear();
    }
}

// Writes the fixed properties first and then those that have a value; an empty text or list means
// the property is omitted, not sent empty.
void QZAlertIndication::addProperties(CmpiCpp::CmpiInstance &instance) {
    _logger.info("QZAlertIndication.addProperties()");
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());

    instance.addProperty("Summary", _summary);
    instance.addProperty("EventCategory", static_cast<unsigned int>(_eventCategory));
    instance.addProperty("ProbableCause", static_cast<unsigned short>(_probableCause));
    instance.addProperty("ProbableCauseDescription", _probableCauseDescription);
    instance.addProperty("ProviderVersion", "03.00.00");
    // A subcategory of 0 counts as not set and is omitted, whereas EventCategory above is written
    // even when it is 0.
    if (_eventSubCategory != 0)
        instance.addProperty("EventSubCategory", static_cast<unsigned int>(_eventSubCategory));

    if (!_networkAddresses.empty()) {
        CmpiCpp::CmpiArray addresses = CmpiCpp::makeCmpiArray(
            broker, static_cast<unsigned int>(_networkAddresses.size()), CMPI_string);
        for (size_t i = 0; i < _networkAddresses.size(); ++i)
            addresses.setElementAt(static_cast<unsigned int>(i), _networkAddresses[i].c_str());
        instance.addProperty("NetworkAddresses", addresses);
    }

    if (_hasTemperatureVariables) {
        // Names, types and values are three parallel arrays: index 0 is the critical threshold and
        // index 1 the fatal one in each. With thresholds 85 and 90.5 the values are "85" and
        // "90.5". A further variable needs an entry in all three and a larger size for the types
        // array.
        instance.addProperty("VariableNames", stringArray(broker, {"UpperThresholdCritical",
                                                                   "UpperThresholdFatal"}));
        CmpiCpp::CmpiArray types = CmpiCpp::makeCmpiArray(broker, 2, CMPI_uint16);
        types.setElementAt(0, static_cast<unsigned short>(9));
        types.setElementAt(1, static_cast<unsigned short>(9));
        instance.addProperty("VariableTypes", types);
        instance.addProperty("VariableValues",
                             stringArray(broker, {numberText(_upperThresholdCritical),
                                                  numberText(_upperThresholdFatal)}));
    }

    if (!_hwLogicalLocation.empty())
        instance.addProperty("HWLogicalLocation", stringArray(broker, {_hwLogicalLocation}));
    if (!_hwPhysicalLocation.empty())
        instance.addProperty("HWPhysicalLocation", _hwPhysicalLocation);
    // Published as a two-element array, as is the serial number below, while the logical location
    // has one element.
    if (!_hwFirmwareVersion.empty())
        instance.addProperty("HWFirmwareVersion", stringArray(broker, {_hwFirmwareVersion, ""}));
    if (!_hwManufacturer.empty())
        instance.addProperty("HWManufacturer", _hwManufacturer);
    if (!_hwSerialNumber.empty())
        instance.addProperty("HWSerialNumber", stringArray(broker, {_hwSerialNumber, ""}));
    if (!_deviceModel.empty())
        instance.addProperty("DeviceModel", _deviceModel);
    if (!_deviceControllerLogicalLocation.empty())
        instance.addProperty("DeviceControllerLogicalLocation",
                             stringArray(broker, {_deviceControllerLogicalLocation}));

    _addComputerSystemProperties(instance);
    _addBladeProperties(instance);

    // Must stay after _addBladeProperties(), which may change the member; written earlier, a blade
    // would be reported with the system value 4.
    instance.addProperty("ImpactedDomain", static_cast<unsigned short>(_impactedDomain));
}

// Reads one system record and copies its values. Each getter returns 0 on success and is checked
// separately, so one unreadable value costs only its own property.
void QZAlertIndication::_addComputerSystemProperties(CmpiCpp::CmpiInstance &instance) {
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());
    ComputerSystemMRADataObject record(_logger);
    // The unique_ptr owns the factory's result and frees it on the early returns too.
    std::unique_ptr<ComputerSystemMRA> source(computerSystemMRAFactory(_logger));
    if (!source) {
        _logger.error("failed to _computerSystemMRA::getFirstData()");
        return;
    }
    // Without a record none of the system properties are added, OSType included.
    if (source->getFirstData(false, &record) != 0)
        return;

    // Once a record exists OSType is always written; it stays 0 if the type cannot be read or is
    // neither ESXi nor Linux.
    operatingSystemEnum osType = OS_TYPE_UNKNOWN;
    unsigned short cimOSType = 0;
    if (record.getOSType(osType) == 0) {
        if (osType == OS_TYPE_VMWARE_ESXI)
            cimOSType = 39;
        else if (osType == OS_TYPE_LINUX)
            cimOSType = 36;
    }
    instance.addProperty("OSType", cimOSType);

    // One string is reused for the getters below. It is read only after a getter reports success,
    // so a value left from an earlier call is not published under another name.
    std::string text;
    if (record.getHostOSVersion(text) == 0)
        instance.addProperty("OSVersion", text);
    if (record.getBiosReleaseDate(text) == 0)
        instance.addProperty("SystemFirmwareVersion", stringArray(broker, {text}));
    if (record.getSystemSerialNumber(text) == 0)
        instance.addProperty("SystemSerialNumber", text);
    // The virtual serial number must also be non-empty, unlike the plain one above, which is
    // written whenever it can be read. The virtual UUID follows the same rule.
    if (record.getSystemVirtualSerialNumber(text) == 0 && !text.empty())
        instance.addProperty("SystemVirtualSerialNumber", stringArray(broker, {text}));
    if (record.getSystemProductID(text) == 0)
        instance.addProperty("SystemProductID", text);
    if (record.getSystemProductName(text) == 0)
        instance.addProperty("SystemModel", text);
    if (record.getSystemUUID(text) == 0)
        instance.addProperty("SystemGUID", text);
    if (record.getSystemVirtualUUID(text) == 0 && !text.empty())
        instance.addProperty("SystemVirtualUUID", stringArray(broker, {text}));
    std::string solution;
    if (record.getSolutionName(solution) == 0 && !solution.empty())
        instance.addProperty("SolutionProductModel", solution);
}

void QZAlertIndication::_addBladeProperties(CmpiCpp::CmpiInstance &instance) {
    BladeMRADataObject record(_logger);
    std::unique_ptr<BladeMRA> source(BladeMRAFactory(_logger));
    if (!source) {
        _logger.error("failed to _BladeMRA::getFirstData()");
        return;
    }
    // A failed read and a machine that is not a blade end the same way: no enclosure properties,
    // and the impacted domain stays as it was.
    if (source->getFirstData(&record) != 0 || !record.isBlade())
        return;

    // Set before the names are read, so a blade is reported with domain 3 even if all the getters
    // below fail. The member keeps the value after this call.
    _impactedDomain = kImpactedDomainEnclosure;
    std::string text;
    if (record.getEnclosureName(text) == 0)
        instance.addProperty("EnclosureName", text);
    if (record.getRackName(text) == 0)
        instance.addProperty("RackName", text);
    if (record.getRackUUID(text) == 0)
        instance.addProperty("RackUUID", text);
    if (record.getBladeName(text) == 0)
        instance.addProperty("BladeName", text);
    if (record.getBladeBay(text) == 0)
        instance.addProperty("BladeBay", text);
}

// Builds a new instance on each call and reads the system and blade data afresh. The qualified
// calls run exactly these three versions, from general to specific; an override of addProperties()
// in a further subclass would not be reached from here, so such a class needs its own
// getInstance().
CmpiCpp::CmpiInstance QZAlertIndication::getInstance() {
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());
    CmpiCpp::CmpiInstance instance = CmpiCpp::makeCmpiInstance(broker, getPath());
    CIMIndication::addProperties(instance);
    CIMAlertIndication::addProperties(instance);
    QZAlertIndication::addProperties(instance);
    return instance;
}

} // namespace ZKL
