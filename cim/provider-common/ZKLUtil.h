// The utility statics every provider component and plug-in calls: the
// process-wide broker, host name, standard object paths, feature switch
// files, argument and key accessors, version parsing, the status post to the
// base-server provider and the status mappings.
#pragma once

#include <atomic>
#include <string>

#include "CmpiCpp.h"
#include "Logger.h"
#include "OperationalStatus.h"
#include "ZKLExport.h"

namespace ZKL {

// Log alert levels, as the platform's alert log numbers them.
enum qzlogAlertLevel {
    QZLOG_MINOR = 0,
    QZLOG_MAJOR = 1,
    QZLOG_INFORMATIONAL = 2,
    QZLOG_WARNING = 3,
    QZLOG_NONE = 4,
    QZLOG_CRITICAL = 5,
    QZLOG_DEBUG = 6,
    QZLOG_FATAL = 7,
};

class ZKL_COMMON_API ZKLUtil {
  public:
    // The broker of the CIM server, shared by the whole process. Provider
    // objects of several threads set it, so it is kept atomically.
    static std::atomic<const CMPIBroker *> _broker;

    static void setBroker(const CmpiCpp::CmpiBroker &broker);
    // Null before the first setBroker.
    static const CMPIBroker *getBroker();

    // gethostname, or "Host Name Not Defined!" when that fails; never cached.
    static std::string getHostName();
    static CmpiCpp::CmpiObjectPath getComputerSystemPath();
    static CmpiCpp::CmpiObjectPath getChassisPath();
    static CmpiCpp::CmpiObjectPath getPCIDevicePath(int segment, int bus, int device, int function);
    static std::string getScopedConformingProfileName();

    // The server system id from the SMBIOS table, scanned once successfully
    // and then kept; empty when the table has none.
    static std::string getServerSystemId(Logger &log);
    // The system UUID from the computer-system record, read on every call.
    static std::string getSystemUUID(Logger &log);

    // The named method argument, which must have the CMPI type `type`;
    // CmpiStatus 4 otherwise.
    static CmpiCpp::CmpiData getArg(const CmpiCpp::CmpiArgs &args, const CmpiCpp::CmpiName &name,
                                    unsigned short type);
    // True with `id` set when the path's only key is the string InstanceID.
    static bool getInstanceID(const CmpiCpp::CmpiObjectPath &path, std::string &id);
    static CmpiCpp::CmpiArray stringToUint8Array(const std::string &text);

    // Dot-separated version parts; a leading one-letter "T" or "F" part is
    // not counted. False (value 65535) when the part does not exist.
    static bool stringVersionGetPart(const std::string &version, unsigned short &value, int part);
    static bool stringVersionToMajor(const std::string &version, unsigned short &value);
    static bool stringVersionToMinor(const std::string &version, unsigned short &value);
    static bool stringVersionToRevision(const std::string &version, unsigned short &value);
    static bool stringVersionToBuild(const std::string &version, unsigned short &value);
    // Only digits, '.', 'T', 'F' and 'b'.
    static bool validateVersion(const std::string &version);

    // A switch file counts only as a regular file owned by root; a symbolic
    // link (whoever owns its target) does not.
    static bool FileExistsAsRootPerms(const char *path);
    static bool PerfmonEnabled();
    static bool HeartBeatIndicationsEnabled();
    // Fires at most once per file: /tmp/ZKL.test is removed at every call.
    static bool TestIndicationsEnabled();

    // Posts the first GroupOperationalStatus value of a collection instance
    // to the computer system ("PostStatus" on ZKL_ComputerSystem). Missing,
    // non-array or empty values and a failing upcall are only logged.
    static void postStatus(Logger &log, const CmpiCpp::CmpiContext &context,
                           const CmpiCpp::CmpiInstance &collection);

    static unsigned short opstatusToHealthState(operationalStatus status);
    // CIM PerceivedSeverity of a log alert level.
    static unsigned short qzLogToCIMSeverity(qzlogAlertLevel level);
};

} // namespace ZKL
