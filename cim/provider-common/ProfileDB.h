// The registered-profile table: the compiled-in catalogue of the management
// profiles the family's providers implement, and the object paths a
// profile-registration provider needs.
#pragma once

#include <string>
#include <vector>

#include "CmpiCpp.h"
#include "Logger.h"
#include "ZKLExport.h"

namespace ZKL {

// Namespace of the registered-profile instances.
extern ZKL_COMMON_API const std::string PRPNameSpace;

class ZKL_COMMON_API PRPDBRec {
  public:
    PRPDBRec();
    // Id lists end at their first 0, name lists at their first null entry.
    PRPDBRec(int id, int registeredOrganization, const std::string &otherRegisteredOrganization,
             const std::string &registeredName, const std::string &registeredVersion,
             const char **classNames, const char **nameSpaces, const int *referencedIds,
             const int *extendedIds);
    PRPDBRec(const PRPDBRec &) = default;
    PRPDBRec &operator=(const PRPDBRec &) = default;
    ~PRPDBRec() = default;

    int id;
    int registeredOrganization;
    std::string otherRegisteredOrganization;
    std::string registeredName;
    std::string registeredVersion;
    std::vector<int> referencedIds;
    std::vector<int> extendedIds;
    std::vector<std::string> classNames;
    std::vector<std::string> nameSpaces;
};

class ZKL_COMMON_API ProfileDB {
  public:
    explicit ProfileDB(Logger &log);
    ~ProfileDB();

    // Appends the whole catalogue (without emptying the table first).
    int initialize();
    unsigned int getNumRecords();
    // 0 and the record, or 4 (record untouched) past the end.
    int getRecord(unsigned int index, PRPDBRec &record);
    void make(const PRPDBRec &record);

    // Path of the first matching profile's instance; an empty version
    // matches any. An empty path when nothing matches.
    CmpiCpp::CmpiObjectPath getECTPpath(int registeredOrganization,
                                        const std::string &otherRegisteredOrganization,
                                        const std::string &registeredName,
                                        const std::string &registeredVersion);
    CmpiCpp::CmpiObjectPath getScopedPathToComputerSystem();
    CmpiCpp::CmpiObjectPath getScopedPathToFCHBAComputerSystem();

  private:
    std::vector<PRPDBRec> _records;
    Logger _log;
};

} // namespace ZKL

// A list without entries (its address is passed).
extern ZKL_COMMON_API const char *emptyString;

// Class-name and namespace lists of the catalogue, each ended by a null entry.
#define ZKL_PRP_NAME_LISTS(stem)                                                                   \
    extern ZKL_COMMON_API const char *stem##ClassNames[];                                          \
    extern ZKL_COMMON_API const char *stem##NameSpaces[];
ZKL_PRP_NAME_LISTS(dmtfSWInv)
ZKL_PRP_NAME_LISTS(dmtfEthPort)
ZKL_PRP_NAME_LISTS(dmtfIPInterface)
ZKL_PRP_NAME_LISTS(dmtfOS)
ZKL_PRP_NAME_LISTS(dmtfPCIDevice)
ZKL_PRP_NAME_LISTS(sniaArray)
ZKL_PRP_NAME_LISTS(sniaHHRC)
ZKL_PRP_NAME_LISTS(qzCPUConStat)
ZKL_PRP_NAME_LISTS(qzCS)
ZKL_PRP_NAME_LISTS(qzFan)
ZKL_PRP_NAME_LISTS(qzPowerSupply)
ZKL_PRP_NAME_LISTS(qzMemory)
ZKL_PRP_NAME_LISTS(qzCPU)
ZKL_PRP_NAME_LISTS(qzPhysFan)
ZKL_PRP_NAME_LISTS(qzPhysCPU)
ZKL_PRP_NAME_LISTS(qzPhysMemory)
ZKL_PRP_NAME_LISTS(qzPhysPowerSupply)
ZKL_PRP_NAME_LISTS(qzPhysCS)
ZKL_PRP_NAME_LISTS(qzSensor)
ZKL_PRP_NAME_LISTS(qzRecordLog)
ZKL_PRP_NAME_LISTS(qzSWInv)
ZKL_PRP_NAME_LISTS(qzEthernetTeaming)
ZKL_PRP_NAME_LISTS(qzBladeLite)
ZKL_PRP_NAME_LISTS(qzMPLite)
ZKL_PRP_NAME_LISTS(qzFCHBA)
ZKL_PRP_NAME_LISTS(qzStorageEnc)
ZKL_PRP_NAME_LISTS(qzJQ)
ZKL_PRP_NAME_LISTS(qzSAS)
#undef ZKL_PRP_NAME_LISTS
