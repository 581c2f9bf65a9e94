/*
 * Turns one hardware record into the CIM instance that describes the host. The path is keyed by
 * class name and host name, and getInstance() starts from it, adds fixed state values and the
 * record's identity and owner fields, then refreshes the solution fields through the borrowed data
 * source, and last walks the LEDs for the location indicator. A getter that returns 0 has
 * succeeded. The data source is used on each getInstance() call, not just during construction, so
 * it must outlive this object.
 */
#include "ZKL_ComputerSystem.h"

#include "BaseServerAssociation.h"
#include "ZKLUtil.h"

using CmpiCpp::CmpiArray;
using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

const std::string ZKL_ComputerSystem::CLASS_NAME("ZKL_ComputerSystem");

namespace {

// The getter's text, or "" when it fails.
std::string textOf(ComputerSystemMRADataObject &record, RecordText getter) {
    std::string value;
    // A failed read returns a fresh empty string, so text that the getter may have left in value
    // is dropped.
    if ((record.*getter)(value) != 0)
        return std::string();
    return value;
}

// Maps the library's LED state number to the LocationIndicator value. This is a table and not an
// offset: 1 and 2 go up by one, but 3 becomes 5. Any other state gives 0, so an unlisted number is
// not passed through.
unsigned short locationIndicatorOf(int state) {
    switch (state) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 5;
    default:
        return 0;
    }
}

} // namespace

ZKL_ComputerSystem::ZKL_ComputerSystem(Logger &logger, const std::string &nameSpace,
                                       const ComputerSystemMRADataObject &record,
                                       ComputerSystemMRA *source)
    : _namespace(nameSpace), _log(logger), _record(record), _source(source) {
    _log.appendLogSource(":");
    _log.appendLogSource(CLASS_NAME);
    _log.info("cxtor()");
}

ZKL_ComputerSystem::~ZKL_ComputerSystem() {
    _log.info("dxtor()");
}

CmpiName ZKL_ComputerSystem::getClassName() {
    return CmpiName(CLASS_NAME);
}

// The host name is asked for on each call and not stored, so the Name key follows a rename of the
// host.
CmpiObjectPath ZKL_ComputerSystem::getPath() {
    CmpiObjectPath path = baseServerPath(_namespace, CLASS_NAME);
    path.addKey("CreationClassName", CLASS_NAME);
    path.addKey("Name", ZKLUtil::getHostName());
    return path;
}

CmpiInstance ZKL_ComputerSystem::getInstance() {
    ComputerSystemMRALedDataObject led(_log);
    CmpiCpp::CmpiBroker broker = baseServerBroker();
    CmpiInstance instance = CmpiCpp::makeCmpiInstance(broker, getPath());
    const std::string host = ZKLUtil::getHostName();
    // An alias and not a copy: the solution refresh further down writes to _record, and the reads
    // through r after it must see the new values.
    ComputerSystemMRADataObject &r = _record;

    instance.addProperty("CreationClassName", CLASS_NAME);
    instance.addProperty("Name", host);
    instance.addProperty("ElementName", host);
    instance.addProperty("NameFormat", "DNSName");
    addIfRead(instance, "PrimaryOwnerName", r, &ComputerSystemMRADataObject::getPrimaryOwnerName);
    addIfRead(instance, "PrimaryOwnerContact", r,
              &ComputerSystemMRADataObject::getPrimaryOwnerContact);
    addIfRead(instance, "PrimaryOwnerPager", r, &ComputerSystemMRADataObject::getPrimaryOwnerPager);
    addIfRead(instance, "SecondaryOwnerName", r,
              &ComputerSystemMRADataObject::getSecondaryOwnerName);
    addIfRead(instance, "SecondaryOwnerContact", r,
              &ComputerSystemMRADataObject::getSecondaryOwnerContact);
    addIfRead(instance, "SecondaryOwnerPager", r,
              &ComputerSystemMRADataObject::getSecondaryOwnerPager);
    instance.addProperty("Roles", stringArray("not set"));
    instance.addProperty("EnabledState", static_cast<unsigned short>(5));
    instance.addProperty("RequestedState", static_cast<unsigned short>(12));
    instance.addProperty("Status", "OK");
    instance.addProperty("Description", host);
    instance.addProperty("Caption", host);
    instance.addProperty("TimeOfLastStateChange", CmpiCpp::makeCmpiDateTime(broker, 0ULL, true));
    // The property is left out when the read fails, so false (3) can be told apart from not known.
    bool canReset = false;
    if (r.canSystemBeReset(canReset) == 0)
        instance.addProperty("ResetCapability", static_cast<unsigned short>(canReset ? 4 : 3));
    instance.addProperty("Dedicated", uint16Array(0));

    // The names here and the values in info are parallel lists: entry i of one describes entry i
    // of the other, so an entry must be added, moved or removed in both.
    const char *descriptions[7] = {
        "CIM:GUID",           "CIM:MAC",       "CIM:Model:SerialNumber", "CIM:Tag",
        "CIM:CorrelatableID", "VRN:ProductID", "VRN:ZKLTarget"};
    // A failed read leaves an empty string in its slot, so that later values don't shift under the
    // wrong name. The third entry joins model and serial with a colon: "A" and "42" give "A:42",
    // and two failed reads give ":". The fixed "1" under CIM:Tag equals the Tag key of
    // ZKL_ComputerSystemChassis.
    const std::string info[7] = {textOf(r, &ComputerSystemMRADataObject::getSystemUUID),
                                 textOf(r, &ComputerSystemMRADataObject::getSystemMACAddress),
                                 textOf(r, &ComputerSystemMRADataObject::getSystemProductName) +
                                     ":" +
                                     textOf(r, &ComputerSystemMRADataObject::getSystemSerialNumber),
                                 "1",
                                 textOf(r, &ComputerSystemMRADataObject::getSystemCorrelatableId),
                                 textOf(r, &ComputerSystemMRADataObject::getSystemProductID),
                                 "x86-vmwarehost"};
    // The array size, the loop bound and both lists share the count 7 and must change together.
    CmpiArray descriptionArray = CmpiCpp::makeCmpiArray(broker, 7, CMPI_string);
    CmpiArray infoArray = CmpiCpp::makeCmpiArray(broker, 7, CMPI_string);
    for (unsigned i = 0; i < 7; ++i) {
        descriptionArray.setElementAt(i, descriptions[i]);
        infoArray.setElementAt(i, info[i]);
    }
    instance.addProperty("IdentifyingDescriptions", descriptionArray);
    instance.addProperty("OtherIdentifyingInfo", infoArray);
    addIfRead(instance, "Model", r, &ComputerSystemMRADataObject::getSystemProductName);
    addIfRead(instance, "SerialNumber", r, &ComputerSystemMRADataObject::getSystemSerialNumber);
    addIfRead(instance, "IdentifyingNumber", r, &ComputerSystemMRADataObject::getSystemUUID);

    // The solution data is fetched again for each request, and it has to come before the two
    // getters below, which read what it stored in _record. An empty solution name is treated like
    // a failed read.
    if (_source != nullptr) {
        _source->getSolutionData(&_record);
        bool included = false;
        if (r.getIncludedInSolution(included) == 0)
            instance.addProperty("IncludedInSolution", included);
        std::string solution;
        if (r.getSolutionName(solution) == 0 && !solution.empty())
            instance.addProperty("SolutionName", solution);
    }

    _addLocationIndicator(instance, led);
    return instance;
}

// Walks the LEDs until the front unit-identification LED is found or the list ends. A rear LED met
// earlier sets a provisional value: rear in state 1 and then front in state 2 sets 2, then 3. If
// the front LED comes first, the loop stops before it sees the rear one. With neither present, the
// property isn't set.
void ZKL_ComputerSystem::_addLocationIndicator(CmpiInstance &instance,
                                               ComputerSystemMRALedDataObject &led) {
    // The object from the factory is owned by this method and must be deleted on each way out.
    // Without it the indicator is skipped, but the rest of the instance is still delivered.
    ComputerSystemLedMRA *leds = computerSystemLedMRAFactory(_log);
    if (leds == nullptr) {
        _log.error("failed to get computerSystemLedMRA from factory");
        return;
    }
    // The pointer is a raw one, so an exception from the reads or from addProperty would leak it
    // without this handler. It is passed on after the delete.
    try {
        int rc = leds->getFirstData(false, &led);
        // Any non-zero code ends the walk, whether the list is exhausted or a read failed.
        while (rc == 0) {
            computerSystemLedTypeEnum type = CS_LED_TYPE_UNKNOWN;
            computerSystemLedStateEnum state = CS_LED_STATE_UNKNOWN;
            bool typeRead = led.getComputerSystemLedType(type) == 0;
            bool stateRead = led.getComputerSystemLedState(state) == 0;
            const int typeNumber = enumValue(type);
            if (typeRead && stateRead &&
                (typeNumber == CS_LED_TYPE_UID || typeNumber == CS_LED_TYPE_UID_REAR))
                instance.addProperty("LocationIndicator", locationIndicatorOf(enumValue(state)));
            // The front unit-identification LED is the one that counts.
            if (typeRead && typeNumber == CS_LED_TYPE_UID)
                break;
            rc = leds->getNextData(false, &led);
        }
    } catch (...) {
        delete leds;
        throw;
    }
    delete leds;
}

} // namespace ZKL
