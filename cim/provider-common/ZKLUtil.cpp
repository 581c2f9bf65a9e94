/*
 * Holds the process-wide broker pointer and builds on it the object paths, byte arrays and status
 * upcall that providers need, next to helpers for SMBIOS identity, version strings, switch files
 * and severity numbers. A provider calls setBroker first; the path builders and stringToUint8Array
 * wrap whatever pointer is stored at that moment. Apart from the broker, the one value kept
 * between calls is the server system id, guarded by its own mutex. Argument errors go to the
 * caller as CmpiStatus, while lookups of optional data answer with false or an empty string.
 */
#include "ZKLUtil.h"

#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ComputerSystemMRA.h"
#include "SmBios.h"
#include "ZKLCommon.h"

namespace ZKL {

// Constant initialisation puts the null in place before any static constructor runs, so getBroker
// has a defined answer even while libraries are still loading.
std::atomic<const CMPIBroker *> ZKLUtil::_broker{nullptr};

namespace {

// For all three switches only the file's existence, type and owner count; the contents are never
// read.
const char *const kPerfmonSwitch = "/tmp/ZKLPerfmon";
const char *const kHeartbeatSwitch = "/tmp/ZKL.heartbeats";
const char *const kTestSwitch = "/tmp/ZKL.test";

// The server system id, filled by the first successful scan. Concurrent
// first calls scan one after the other, never into the string at once.
pthread_mutex_t serverSystemIdMutex = PTHREAD_MUTEX_INITIALIZER;
std::string serverSystemIdString;

// Reads the shared pointer afresh at each use, so a later setBroker takes effect at once. Before
// the first one it would wrap null, which is why postStatus tests the raw pointer itself instead
// of calling this.
CmpiCpp::CmpiBroker broker() {
    return CmpiCpp::CmpiBroker(ZKLUtil::getBroker());
}

} // namespace

void ZKLUtil::setBroker(const CmpiCpp::CmpiBroker &broker) {
    _broker.store(broker.toCMPI());
}

const CMPIBroker *ZKLUtil::getBroker() {
    return _broker.load();
}

std::string ZKLUtil::getHostName() {
    // gethostname need not terminate a name that fills the buffer.
    char name[256] = {0};
    // The length passed is one less than the buffer, so the last byte stays free for the
    // terminator.
    if (gethostname(name, 255) != 0)
        return "Host Name Not Defined!";
    name[255] = '\0';
    return name;
}

// The host name serves twice, as the host part of the path and as the Name key. Since it is read
// on each call, renaming the host changes the key of paths built afterwards.
CmpiCpp::CmpiObjectPath ZKLUtil::getComputerSystemPath() {
    CmpiCpp::CmpiObjectPath path =
        CmpiCpp::makeCmpiObjectPath(broker(), ZKL_NameSpace, ZKL_ComputerSystem);
    path.setHost(getHostName());
    path.addKey("CreationClassName", ZKL_ComputerSystem);
    path.addKey("Name", getHostName());
    return path;
}

CmpiCpp::CmpiObjectPath ZKLUtil::getChassisPath() {
    CmpiCpp::CmpiObjectPath path =
        CmpiCpp::makeCmpiObjectPath(broker(), ZKL_NameSpace, ZKL_ComputerSystemChassis);
    path.setHost(getHostName());
    path.addKey("CreationClassName", ZKL_ComputerSystemChassis);
    path.addKey("Tag", "1");
    return path;
}

CmpiCpp::CmpiObjectPath ZKLUtil::getPCIDevicePath(int segment, int bus, int device, int function) {
    CmpiCpp::CmpiObjectPath path =
        CmpiCpp::makeCmpiObjectPath(broker(), ZKL_NameSpace, ZKL_PCIDevice);
    path.setHost(getHostName());
    path.addKey("CreationClassName", ZKL_PCIDevice);
    path.addKey("SystemCreationClassName", ZKL_ComputerSystem);
    path.addKey("SystemName", getHostName());
    char location[64];
    // Segment and bus are written in hexadecimal, device and function in decimal: segment 0, bus
    // 26, device 31, function 0 gives "0000:1a:31.0" and the key "VRN:ZKL_PCIDevice:0000:1a:31.0".
    // The key is compared as text, so padding and number base are part of the device's identity.
    // Even extreme 32-bit values need only 41 characters.
    std::snprintf(location, sizeof location, "%04x:%02x:%02d.%d", static_cast<unsigned>(segment),
                  static_cast<unsigned>(bus), device, function);
    path.addKey("DeviceID", "VRN:" + ZKL_PCIDevice + ":" + location);
    return path;
}

std::string ZKLUtil::getScopedConformingProfileName() {
    return "Base Server";
}

std::string ZKLUtil::getServerSystemId(Logger &log) {
    pthread_mutex_lock(&serverSystemIdMutex);
    // An empty string means "not known yet". A failed scan or an absent record leaves it empty, so
    // the next call scans again.
    if (serverSystemIdString.empty()) {
        log.info("serverSystemIdString is empty.  Scanning from SmBios....");
        SmBios reader(log);
        if (reader.scan() == 0) {
            const VRNServerSystemIdRecord *rec = reader.getVRNServerSystemId();
            if (rec != nullptr)
                serverSystemIdString = rec->serverSystemId;
        }
    } else {
        log.info("serverSystemIdstring already set. Skipped SmBios Scan.");
    }
    // The copy is made while the mutex is still held, because another thread could otherwise be
    // filling the string during the read.
    std::string id = serverSystemIdString;
    pthread_mutex_unlock(&serverSystemIdMutex);
    return id;
}

std::string ZKLUtil::getSystemUUID(Logger &log) {
    std::string uuid;
    ComputerSystemMRADataObject data(log);
    std::unique_ptr<ComputerSystemMRA> source(computerSystemMRAFactory(log));
    // Neither a null factory result nor a failing read is reported to the caller; both leave the
    // UUID empty.
    if (source && source->getFirstData(true, &data) == 0)
        data.getSystemUUID(uuid);
    return uuid;
}

CmpiCpp::CmpiData ZKLUtil::getArg(const CmpiCpp::CmpiArgs &args, const CmpiCpp::CmpiName &name,
                                  unsigned short type) {
    CmpiCpp::CmpiData value;
    try {
        value = args.getArg(name.str());
    } catch (const CmpiCpp::CmpiStatus &) {
        throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER,
                                  "Argument '" + name.str() + "' not present");
    }
    // The types must be equal and nothing is converted: a CMPI_uint16 argument is refused where
    // CMPI_uint32 is asked for.
    if (value.getType() != type)
        throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER,
                                  "Argument '" + name.str() + "' has bad type " +
                                      CmpiCpp::CmpiData::typeToString(value.getType()) +
                                      ", expecting " + CmpiCpp::CmpiData::typeToString(type));
    return value;
}

bool ZKLUtil::getInstanceID(const CmpiCpp::CmpiObjectPath &path, std::string &id) {
    // An extra key makes the path fail even when InstanceID is among them. On every false return
    // `id` keeps its old value.
    if (path.getKeyCount() != 1)
        return false;
    CmpiCpp::CmpiData key;
    try {
        key = path.getKey("InstanceID");
    } catch (const CmpiCpp::CmpiStatus &status) {
        if (status.getRC() == CMPI_RC_ERR_NO_SUCH_PROPERTY)
            return false;
        throw;
    }
    if (key.isNull() || key.isArray() || key.getType() != CMPI_string)
        return false;
    id = static_cast<std::string>(key);
    return true;
}

// One element per byte with no terminating zero, so empty text gives an array of length 0. The
// cast to unsigned char keeps bytes above 127 positive: 0xC3 is stored as 195.
CmpiCpp::CmpiArray ZKLUtil::stringToUint8Array(const std::string &text) {
    CmpiCpp::CmpiArray array =
        CmpiCpp::makeCmpiArray(broker(), static_cast<unsigned>(text.size()), CMPI_uint8);
    for (size_t i = 0; i < text.size(); ++i)
        array.setElementAt(static_cast<unsigned>(i), static_cast<unsigned char>(text[i]));
    return array;
}

bool ZKLUtil::stringVersionGetPart(const std::string &version, unsigned short &value, int part) {
    value = 65535;
    if (part < 0)
        return false;
    std::vector<std::string> fields;
    std::vector<char> copy(version.begin(), version.end());
    copy.push_back('\0');
    char *save = nullptr;
    // strtok_r skips empty fields, so "2..5" has two parts and part 1 is 5. It also never yields
    // an empty token, which makes reading fields[0][0] below valid.
    for (char *f = strtok_r(copy.data(), ".", &save); f != nullptr;
         f = strtok_r(nullptr, ".", &save))
        fields.emplace_back(f);
    // A leading "T" or "F" tags the version and is no number: as a field of
    // its own ("T.2.10") it is not counted, glued to the first number
    // ("T2.10.5") it is dropped from that field. "TT" is no tag.
    if (!fields.empty() && (fields[0][0] == 'T' || fields[0][0] == 'F')) {
        // The tag stays in the list and the index moves past it: in "T.2.10" part 0 becomes index
        // 1, giving 2, and part 1 gives 10.
        if (fields[0].size() == 1)
            ++part;
        else if (fields[0][1] >= '0' && fields[0][1] <= '9')
            fields[0].erase(0, 1);
    }
    if (static_cast<size_t>(part) >= fields.size())
        return false;
    errno = 0;
    // Conversion stops at the first non-digit, so "10b3" gives 10 and a field without leading
    // digits gives 0. Only the low 16 bits are kept: 65537 becomes 1. A number too large for long
    // leaves 65535, yet the result is true because the part exists.
    long number = std::strtol(fields[part].c_str(), nullptr, 10);
    if (errno == 0)
        value = static_cast<unsigned short>(number & 0xFFFF);
    return true;
}

bool ZKLUtil::stringVersionToMajor(const std::string &version, unsigned short &value) {
    return stringVersionGetPart(version, value, 0);
}

bool ZKLUtil::stringVersionToMinor(const std::string &version, unsigned short &value) {
    return stringVersionGetPart(version, value, 1);
}

bool ZKLUtil::stringVersionToRevision(const std::string &version, unsigned short &value) {
    return stringVersionGetPart(version, value, 2);
}

bool ZKLUtil::stringVersionToBuild(const std::string &version, unsigned short &value) {
    return stringVersionGetPart(version, value, 3);
}

// Checks characters only, not their order or number, so an empty string passes and so does "..T".
bool ZKLUtil::validateVersion(const std::string &version) {
    for (char c : version)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'T' || c == 'F' || c == 'b'))
            return false;
    return true;
}

bool ZKLUtil::FileExistsAsRootPerms(const char *path) {
    // lstat, so that a link any user may plant in /tmp cannot borrow the
    // ownership of a root file it points at.
    struct stat st;
    if (path == nullptr || lstat(path, &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_uid == 0;
}

// The file is looked up at each call and left in place, so the switch can be turned on or off
// while the process runs. The heartbeat switch works the same way.
bool ZKLUtil::PerfmonEnabled() {
    return FileExistsAsRootPerms(kPerfmonSwitch);
}

bool ZKLUtil::HeartBeatIndicationsEnabled() {
    return FileExistsAsRootPerms(kHeartbeatSwitch);
}

bool ZKLUtil::TestIndicationsEnabled() {
    // The answer has to be taken before the unlink, since the lookup would find nothing
    // afterwards.
    bool enabled = FileExistsAsRootPerms(kTestSwitch);
    unlink(kTestSwitch);
    return enabled;
}

void ZKLUtil::postStatus(Logger &log, const CmpiCpp::CmpiContext &context,
                         const CmpiCpp::CmpiInstance &collection) {
    operationalStatus status = OPSTATUS_UNKNOWN;
    try {
        CmpiCpp::CmpiData value = collection.getProperty("GroupOperationalStatus");
        if (!value.isArray()) {
            log.error("Bad type for GroupOperationalStatus in ZKLUtil::postStatus()");
            return;
        }
        CmpiCpp::CmpiArray values = value;
        if (values.getSize() == 0) {
            log.error("No elements in GroupOperationalStatus in ZKLUtil::postStatus()");
            return;
        }
        status = opstatusFromUint16(static_cast<unsigned short>(values.getElementAt(0)));
    } catch (const CmpiCpp::CmpiStatus &e) {
        if (e.getRC() != CMPI_RC_ERR_NOT_FOUND)
            throw;
        log.error("GroupOperationalStatus not found in collection in ZKLUtil::postStatus()");
        return;
    }

    const CMPIBroker *raw = getBroker();
    if (raw == nullptr) {
        log.error("no broker for the PostStatus upcall in ZKLUtil::postStatus()");
        return;
    }
    // The target names the class without any keys, so PostStatus is addressed to
    // ZKL_ComputerSystem as a class and not to one instance.
    CmpiCpp::CmpiObjectPath target =
        CmpiCpp::makeCmpiObjectPath(CmpiCpp::CmpiBroker(raw), ZKL_NameSpace, ZKL_ComputerSystem);

    CMPIArgs *in = raw->eft->newArgs(raw, nullptr);
    CMPIArgs *out = raw->eft->newArgs(raw, nullptr);
    if (in == nullptr || out == nullptr) {
        log.error("cannot create the arguments of PostStatus in ZKLUtil::postStatus()");
        return;
    }
    CmpiCpp::CmpiArgs input(in);
    input.addArg("ClassName", collection.getClassName().str());
    input.addArg("Status", static_cast<unsigned short>(status));

    CMPIStatus rc = {CMPI_RC_OK, nullptr};
    // The upcall's return value and output arguments are not read; only `rc` decides whether a
    // failure is logged.
    raw->bft->invokeMethod(raw, context.toCMPI(), target.toCMPI(), "PostStatus", input.toCMPI(),
                           out, &rc);
    if (rc.rc != CMPI_RC_OK)
        log.info("ignoring exception thrown in invokeMethod() upcall in ZKLUtil::postStatus(): %s",
                 CmpiCpp::CmpiStatus(rc).str().c_str());
}

// The two scales are ordered differently, so a level can't be cast: QZLOG_MAJOR is 1 but maps to
// 5. Critical and fatal both become 6, while QZLOG_NONE, QZLOG_DEBUG and unlisted values become 0.
unsigned short ZKLUtil::qzLogToCIMSeverity(qzlogAlertLevel level) {
    switch (level) {
    case QZLOG_MINOR:
        return 4;
    case QZLOG_MAJOR:
        return 5;
    case QZLOG_INFORMATIONAL:
        return 2;
    case QZLOG_WARNING:
        return 3;
    case QZLOG_CRITICAL:
        return 6;
    case QZLOG_FATAL:
        return 6;
    default:
        return 0;
    }
}

} // namespace ZKL
