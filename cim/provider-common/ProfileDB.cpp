/*
 * Turns a constant table of management profiles into searchable records and builds CIM object
 * paths from them. The null-terminated name lists feed the rows of kCatalogue; initialize() walks
 * the rows, numbers them from 1 and hands each to make(), which appends a copy to _records. The id
 * lists in the rows point at other rows by that number, so row order is part of the data. The
 * lookups see an empty table until initialize() or make() has run. The two scoped-path methods do
 * not touch the table and work without it.
 */
#include "ProfileDB.h"

#include "ZKLCommon.h"
#include "ZKLUtil.h"

// Stays null: its address serves as a list whose first entry is already the terminator. Giving it
// a value would make every row that uses NONE read past this single variable.
const char *emptyString = nullptr;

// Namespace shared by the lists below. The macro is undefined after the last list so that it
// cannot leak into the rest of the file.
#define VRN "root/vrn"
// The final nullptr is the only length information a list has; without it the copy loops in
// PRPDBRec would run off the end of the array.
const char *dmtfSWInvClassNames[] = {"ZKL_BladeEnclosureFW",
                                     "ZKL_EthernetPortControllerSoftwareIdentity",
                                     "ZKL_EthernetPortControllerFirmwareIdentity",
                                     "ZKL_FCHBAFirmwareIdentitiBIOS",
                                     "ZKL_FCHBAFirmwareIdentityFW",
                                     "ZKL_FCHBASoftwareIdentityDrv",
                                     "ZKL_MPFirmware",
                                     "ZKL_SASDiskDriveFirmware",
                                     "ZKL_SASFirmware",
                                     "ZKL_JQDiskDriveFirmware",
                                     nullptr};
// Ten namespaces for the ten classes above. When a class is added to a list, add its namespace
// too: apart from the record log, each pair here has equal counts.
const char *dmtfSWInvNameSpaces[] = {VRN, VRN, VRN, VRN, VRN, VRN, VRN, VRN, VRN, VRN, nullptr};
const char *dmtfEthPortClassNames[] = {"ZKL_EthernetPort", nullptr};
const char *dmtfEthPortNameSpaces[] = {VRN, nullptr};
const char *dmtfIPInterfaceClassNames[] = {"ZKL_IPProtocolEndpoint", nullptr};
const char *dmtfIPInterfaceNameSpaces[] = {VRN, nullptr};
const char *dmtfOSClassNames[] = {"ZKL_OperatingSystem", nullptr};
const char *dmtfOSNameSpaces[] = {VRN, nullptr};
const char *dmtfPCIDeviceClassNames[] = {"ZKL_PCIDevice", nullptr};
const char *dmtfPCIDeviceNameSpaces[] = {VRN, nullptr};
const char *sniaArrayClassNames[] = {"ZKL_JQArraySystem", "ZKL_SASArraySystem", nullptr};
const char *sniaArrayNameSpaces[] = {VRN, VRN, nullptr};
const char *sniaHHRCClassNames[] = {"ZKL_JQPortController", "ZKL_SASPortController", nullptr};
const char *sniaHHRCNameSpaces[] = {VRN, VRN, nullptr};
const char *qzCPUConStatClassNames[] = {"ZKL_ProcessorCollection", nullptr};
const char *qzCPUConStatNameSpaces[] = {VRN, nullptr};
const char *qzCSClassNames[] = {"ZKL_ComputerSystem", nullptr};
const char *qzCSNameSpaces[] = {VRN, nullptr};
const char *qzFanClassNames[] = {"ZKL_Fan", nullptr};
const char *qzFanNameSpaces[] = {VRN, nullptr};
const char *qzPowerSupplyClassNames[] = {"ZKL_PowerSupply", nullptr};
const char *qzPowerSupplyNameSpaces[] = {VRN, nullptr};
const char *qzMemoryClassNames[] = {"ZKL_Memory", nullptr};
const char *qzMemoryNameSpaces[] = {VRN, nullptr};
const char *qzCPUClassNames[] = {"ZKL_Processor", nullptr};
const char *qzCPUNameSpaces[] = {VRN, nullptr};
const char *qzPhysFanClassNames[] = {"ZKL_FanModule", nullptr};
const char *qzPhysFanNameSpaces[] = {VRN, nullptr};
const char *qzPhysCPUClassNames[] = {"ZKL_ProcessorChip", nullptr};
const char *qzPhysCPUNameSpaces[] = {VRN, nullptr};
const char *qzPhysMemoryClassNames[] = {"ZKL_MemoryModule", nullptr};
const char *qzPhysMemoryNameSpaces[] = {VRN, nullptr};
const char *qzPhysPowerSupplyClassNames[] = {"ZKL_PowerSupplyModule", nullptr};
const char *qzPhysPowerSupplyNameSpaces[] = {VRN, nullptr};
const char *qzPhysCSClassNames[] = {"ZKL_ComputerSystemChassis", nullptr};
const char *qzPhysCSNameSpaces[] = {VRN, nullptr};
const char *qzSensorClassNames[] = {"ZKL_NumericSensor", nullptr};
const char *qzSensorNameSpaces[] = {VRN, nullptr};
// The record log's class is listed without a namespace; outside users of the
// list rely on its shape as it is.
const char *qzRecordLogClassNames[] = {"ZKL_DVQRecordLog", nullptr};
// Starts with its terminator, so the record gets one class name and no namespace. Code that walks
// both vectors of a record by one index has to check the size of each.
const char *qzRecordLogNameSpaces[] = {nullptr};
const char *qzSWInvClassNames[] = {"ZKL_ZKLSoftwareIdentity",
                                   "ZKL_SystemFirmware",
                                   "ZKL_PowerControllerFirmware",
                                   "ZKL_SASEnclosureFirmware",
                                   "ZKL_JQEnclosureFirmware",
                                   "ZKL_JQFirmware",
                                   nullptr};
// Six entries, matching the six classes above.
const char *qzSWInvNameSpaces[] = {VRN, VRN, VRN, VRN, VRN, VRN, nullptr};
const char *qzEthernetTeamingClassNames[] = {"ZKL_EthernetPort", nullptr};
const char *qzEthernetTeamingNameSpaces[] = {VRN, nullptr};
const char *qzBladeLiteClassNames[] = {"ZKL_BladeEnclosureCS", nullptr};
const char *qzBladeLiteNameSpaces[] = {VRN, nullptr};
const char *qzMPLiteClassNames[] = {"ZKL_ManagementProcessor", nullptr};
const char *qzMPLiteNameSpaces[] = {VRN, nullptr};
const char *qzFCHBAClassNames[] = {"ZKL_FCHBAComputerSystem", nullptr};
const char *qzFCHBANameSpaces[] = {VRN, nullptr};
const char *qzStorageEncClassNames[] = {"ZKL_JQStorageEnclosure", "ZKL_SASStorageEnclosure",
                                        nullptr};
const char *qzStorageEncNameSpaces[] = {VRN, VRN, nullptr};
const char *qzJQClassNames[] = {"ZKL_JQArraySystem", nullptr};
const char *qzJQNameSpaces[] = {VRN, nullptr};
const char *qzSASClassNames[] = {"ZKL_SASArraySystem", nullptr};
const char *qzSASNameSpaces[] = {VRN, nullptr};
#undef VRN

namespace ZKL {

// A const at namespace scope would normally be private to this file; the extern declaration in the
// header gives it external linkage, so that include must stay.
const std::string PRPNameSpace("interop");

namespace {

// Organization numbers stored in the records and compared by getECTPpath(). Only kOther makes
// initialize() fill in ZKL_OrganizationName as well.
const int kDMTF = 2;
const int kSNIA = 11;
const int kOther = 1;

// Zero ends an id list, which works because the ids handed out by initialize() start at 1. Here it
// comes first, so nothing is copied.
const int kNoIds[] = {0};
// The numbers are profile ids, meaning catalogue positions counted from 1: these are the thirteen
// rows ahead of "Base Server", which is itself number 14. Inserting or moving a row shifts the ids
// after it and requires changing these lists.
const int kBaseServerRefs[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0};
// Order is kept when the list is copied, so the record holds 2, 15, 16, 1 and then 17 to 21.
const int kHHRCRefs[] = {2, 15, 16, 1, 17, 18, 19, 20, 21, 0};
// The number in the name repeats the id in the list; for example, 23 is "FC Initiator Port",
// referenced by "FC HBA" at 24. Renumbering means changing both.
const int kRef23[] = {23, 0};
const int kRef25[] = {25, 0};
const int kRef26[] = {26, 0};
const int kRef43[] = {43, 0};
// The kExt lists name the generic profile that a QZ profile extends: kExt3 points at "Fan" and is
// used by "QZ Fan".
const int kExt1[] = {1, 0};
const int kExt2[] = {2, 0};
const int kExt3[] = {3, 0};
const int kExt4[] = {4, 0};
const int kExt5[] = {5, 0};
const int kExt6[] = {6, 0};
const int kExt7[] = {7, 0};
const int kExt8[] = {8, 0};
const int kExt11[] = {11, 0};
const int kExt14[] = {14, 0};
const int kExt22[] = {22, 0};
const int kExt24[] = {24, 0};

// One row of constant data. It holds bare pointers to the static arrays above and owns nothing;
// strings and vectors come into being only when a PRPDBRec is built from it.
struct CatalogueRow {
    int organization;
    const char *name;
    const char *version;
    // This and the next field have the same type and are filled by position, so swapping them in a
    // row compiles without a warning and exchanges references with extensions.
    const int *referenced;
    const int *extended;
    // Must point at a list, even an empty one, that ends in a null entry; the same holds for
    // nameSpaces.
    const char **classNames;
    const char **nameSpaces;
};

// Expands to two initializers, the class list and the namespace list, both of them empty.
#define NONE &emptyString, &emptyString
// Pastes the stem into both array names, so LISTS(qzFan) becomes qzFanClassNames, qzFanNameSpaces
// and the pair cannot be mixed up between profiles.
#define LISTS(stem) stem##ClassNames, stem##NameSpaces
// Row i describes profile i + 1.
const CatalogueRow kCatalogue[] = {
    {kDMTF, "Software Inventory", "1.0.0", kNoIds, kNoIds, LISTS(dmtfSWInv)},
    {kDMTF, "Physical Asset", "1.0.0", kNoIds, kNoIds, NONE},
    {kDMTF, "Fan", "1.0.0", kNoIds, kNoIds, NONE},
    {kDMTF, "Power Supply", "1.1.0", kNoIds, kNoIds, NONE},
    {kDMTF, "System Memory", "1.0.0", kNoIds, kNoIds, NONE},
    {kDMTF, "CPU", "1.0.0", kNoIds, kNoIds, NONE},
    {kDMTF, "Profile Registration", "1.0.0", kNoIds, kNoIds, NONE},
    {kDMTF, "Record Log", "1.0.0", kNoIds, kNoIds, NONE},
    {kDMTF, "Ethernet Port", "1.1.0", kNoIds, kNoIds, LISTS(dmtfEthPort)},
    {kDMTF, "IP Interface", "1.0.1", kNoIds, kNoIds, LISTS(dmtfIPInterface)},
    {kDMTF, "Sensors", "1.0.1", kNoIds, kNoIds, NONE},
    {kDMTF, "OS Status", "1.0.0", kNoIds, kNoIds, LISTS(dmtfOS)},
    {kDMTF, "PCI Device", "1.0.0", kNoIds, kNoIds, LISTS(dmtfPCIDevice)},
    {kDMTF, "Base Server", "1.0.0", kBaseServerRefs, kNoIds, NONE},
    {kSNIA, "Block Services", "1.3.0", kNoIds, kNoIds, NONE},
    {kSNIA, "Disk Drive Lite", "1.3.0", kNoIds, kNoIds, NONE},
    {kSNIA, "Extent Composition", "1.2.0", kNoIds, kNoIds, NONE},
    {kSNIA, "Disk Sparing", "1.3.0", kNoIds, kNoIds, NONE},
    {kSNIA, "Generic Initiator Ports", "1.3.0", kNoIds, kNoIds, NONE},
    {kSNIA, "DA Target Ports", "1.3.0", kNoIds, kNoIds, NONE},
    {kSNIA, "Indication", "1.3.0", kNoIds, kNoIds, NONE},
    {kSNIA, "Host Hardware RAID Controller", "1.1.0", kHHRCRefs, kNoIds, NONE},
    {kSNIA, "FC Initiator Port", "1.3.0", kNoIds, kNoIds, NONE},
    {kSNIA, "FC HBA", "1.3.0", kRef23, kNoIds, NONE},
    {kOther, "QZ CPU Consolidated Status", "1.0.0", kNoIds, kNoIds, LISTS(qzCPUConStat)},
    {kOther, "QZ Base Server", "2.0.0", kRef25, kExt14, LISTS(qzCS)},
    {kOther, "QZ Fan", "1.3.0", kNoIds, kExt3, LISTS(qzFan)},
    {kOther, "QZ Power Supply", "1.3.0", kNoIds, kExt4, LISTS(qzPowerSupply)},
    {kOther, "QZ Memory", "1.0.0", kNoIds, kExt5, LISTS(qzMemory)},
    {kOther, "QZ CPU", "1.1.0", kNoIds, kExt6, LISTS(qzCPU)},
    {kOther, "QZ Fan Physical Asset", "1.1.0", kNoIds, kExt2, LISTS(qzPhysFan)},
    {kOther, "QZ CPU Physical Asset", "1.0.0", kNoIds, kExt2, LISTS(qzPhysCPU)},
    {kOther, "QZ Memory Physical Asset", "1.0.0", kNoIds, kExt2, LISTS(qzPhysMemory)},
    {kOther, "QZ Power Supply Physical Asset", "1.0.2", kNoIds, kExt2, LISTS(qzPhysPowerSupply)},
    {kOther, "QZ Base Server Physical Asset", "1.4.0", kNoIds, kExt2, LISTS(qzPhysCS)},
    {kOther, "QZ Sensors", "1.2.0", kNoIds, kExt11, LISTS(qzSensor)},
    {kOther, "QZ Record Log", "1.1.0", kNoIds, kExt8, LISTS(qzRecordLog)},
    {kOther, "QZ Software Inventory", "2.0.0", kNoIds, kExt1, LISTS(qzSWInv)},
    {kOther, "QZ Profile Registration", "2.0.0", kNoIds, kExt7, NONE},
    {kOther, "QZ Corvane Lite", "2.1.0", kRef26, kNoIds, LISTS(qzBladeLite)},
    {kOther, "QZ Management Processor Lite", "2.1.1", kRef26, kNoIds, LISTS(qzMPLite)},
    {kOther, "QZ FC HBA", "1.0.5", kNoIds, kExt24, LISTS(qzFCHBA)},
    {kOther, "QZ Storage Enclosure", "1.0.2", kNoIds, kNoIds, LISTS(qzStorageEnc)},
    {kOther, "QZ Ravelin", "2.0.0", kRef43, kExt22, LISTS(qzJQ)},
    {kOther, "QZ SAS HBA", "2.0.0", kRef43, kExt22, LISTS(qzSAS)},
};
#undef LISTS
#undef NONE

// Wraps the broker anew on each call instead of caching it, so a path is built with whatever
// ZKLUtil::getBroker() returns at that moment.
CmpiCpp::CmpiBroker broker() {
    return CmpiCpp::CmpiBroker(ZKLUtil::getBroker());
}

// Builds the path of a system instance from its two keys. The class name is used twice, as the
// class of the path and as the CreationClassName key, so the two always agree.
CmpiCpp::CmpiObjectPath scopedPath(const std::string &className, const std::string &name) {
    CmpiCpp::CmpiObjectPath path = CmpiCpp::makeCmpiObjectPath(broker(), ZKL_NameSpace, className);
    path.setHost(ZKLUtil::getHostName());
    path.addKey("CreationClassName", className);
    path.addKey("Name", name);
    return path;
}

} // namespace

// An empty record to pass to getRecord(). Its id 0 is never given to a catalogue row.
PRPDBRec::PRPDBRec() : id(0), registeredOrganization(0) {}

// Copies everything into strings and vectors, so the record does not depend on the arrays
// afterwards. The lists come names first and ids last, the reverse of CatalogueRow.
PRPDBRec::PRPDBRec(int id_, int registeredOrganization_,
                   const std::string &otherRegisteredOrganization_,
                   const std::string &registeredName_, const std::string &registeredVersion_,
                   const char **classNames_, const char **nameSpaces_, const int *referencedIds_,
                   const int *extendedIds_)
    : id(id_), registeredOrganization(registeredOrganization_),
      otherRegisteredOrganization(otherRegisteredOrganization_), registeredName(registeredName_),
      registeredVersion(registeredVersion_) {
    // A null pointer is accepted and leaves the vector empty, just like a list that starts with
    // its terminator.
    for (const int *p = referencedIds_; p && *p != 0; ++p)
        referencedIds.push_back(*p);
    for (const int *p = extendedIds_; p && *p != 0; ++p)
        extendedIds.push_back(*p);
    // Tests the pointer first and then the entry, so both a null list and a null first entry give
    // no names.
    for (const char **p = classNames_; p && *p; ++p)
        classNames.emplace_back(*p);
    for (const char **p = nameSpaces_; p && *p; ++p)
        nameSpaces.emplace_back(*p);
}

// The source suffix is added to the member, not to the caller's argument. The table is still empty
// after construction.
ProfileDB::ProfileDB(Logger &log) : _log(log) {
    _log.appendLogSource(":");
    _log.appendLogSource("ProfileDB");
}

ProfileDB::~ProfileDB() {
    _log.info("dxtor()");
}

// Numbers restart at 1 on each call, so a second call would append the same 45 profiles with the
// same ids again. Call it once per object.
int ProfileDB::initialize() {
    int id = 1;
    for (const CatalogueRow &row : kCatalogue) {
        // DMTF and SNIA rows get ZKL_EmptyString here. getECTPpath() compares this field exactly,
        // so a caller looking for such a profile has to pass the same text.
        const std::string &other =
            row.organization == kOther ? ZKL_OrganizationName : ZKL_EmptyString;
        // The id follows the row position: "QZ Base Server" is the 26th row and becomes id 26,
        // which is what kRef26 relies on. The arguments are reordered here to suit the
        // constructor.
        make(PRPDBRec(id++, row.organization, other, row.name, row.version, row.classNames,
                      row.nameSpaces, row.referenced, row.extended));
    }
    return 0;
}

unsigned int ProfileDB::getNumRecords() {
    return static_cast<unsigned int>(_records.size());
}

// The index counts from 0 while ids count from 1, so after one initialize() index 0 holds id 1 and
// 44 is the last valid index. The caller receives a copy, which later additions to the table
// cannot invalidate.
int ProfileDB::getRecord(unsigned int index, PRPDBRec &record) {
    if (index >= _records.size())
        return 4;
    record = _records[index];
    return 0;
}

// Appends without checking for an id or name that is already present. Position matters, because
// getECTPpath() stops at the first match.
void ProfileDB::make(const PRPDBRec &record) {
    _records.push_back(record);
}

// Scans the records in order and compares text exactly, including case. For organization 2, the
// empty organization text of its rows, "Fan" and version "1.0.0", it reaches the third record and
// returns a path with InstanceID "VRN:3"; version "2.0.0" would find nothing.
CmpiCpp::CmpiObjectPath ProfileDB::getECTPpath(int registeredOrganization,
                                               const std::string &otherRegisteredOrganization,
                                               const std::string &registeredName,
                                               const std::string &registeredVersion) {
    for (const PRPDBRec &r : _records) {
        // The version counts only if the caller gave one; the other three fields must always be
        // equal.
        if (r.registeredOrganization != registeredOrganization ||
            r.otherRegisteredOrganization != otherRegisteredOrganization ||
            r.registeredName != registeredName ||
            (!registeredVersion.empty() && r.registeredVersion != registeredVersion))
            continue;
        CmpiCpp::CmpiObjectPath path =
            CmpiCpp::makeCmpiObjectPath(broker(), PRPNameSpace, ZKL_RegisteredProfile);
        path.setHost(ZKLUtil::getHostName());
        // Uses the id stored in the record, not its position, so a record added through make() is
        // addressed by the id it was given.
        path.addKey("InstanceID", "VRN:" + std::to_string(r.id));
        return path;
    }
    // A miss is not reported by an exception, so the caller has to recognise a path built without
    // class or keys.
    return CmpiCpp::makeCmpiObjectPath(broker());
}

// The host name serves both as the host of the path and as its Name key.
CmpiCpp::CmpiObjectPath ProfileDB::getScopedPathToComputerSystem() {
    return scopedPath(::ZKL_ComputerSystem, ZKLUtil::getHostName());
}

// Here the Name key is the system UUID, while the host part is still the host name.
CmpiCpp::CmpiObjectPath ProfileDB::getScopedPathToFCHBAComputerSystem() {
    return scopedPath(::ZKL_FCHBAComputerSystem, ZKLUtil::getSystemUUID(_log));
}

} // namespace ZKL
