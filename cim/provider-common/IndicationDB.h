// The alert catalogue of one indication class: fixed alert definitions,
// compiled into the library, looked up by numeric event id. The records
// depend on the server line (the uname machine name) the library runs on.
#pragma once

#include <string>
#include <vector>

#include "Logger.h"
#include "ZKLExport.h"

namespace ZKL {

// One alert definition. A plain value: copies are independent.
class ZKL_COMMON_API IndDBRec {
  public:
    // The default record: class "NONE", id 0, empty texts, numbers 0.
    IndDBRec();
    IndDBRec(const std::string &indicationClass, int id, const std::string &providerName,
             const std::string &eventID, int perceivedSeverity, const std::string &description,
             const std::string &summary, unsigned int eventCategory, unsigned int auxCode,
             const std::string &auxText, unsigned short alertType, const std::string &auxText2,
             const std::string &auxText3, unsigned short probableCause,
             const std::string &probableCauseDescription, const std::string &recommendedActions);
    IndDBRec(const IndDBRec &other) = default;
    IndDBRec &operator=(const IndDBRec &other) = default;
    ~IndDBRec() = default;

    std::string indicationClass;
    int id;
    std::string providerName;
    std::string eventID; // not always the decimal form of id
    int perceivedSeverity;
    std::string description;
    std::string summary;
    unsigned int eventCategory;
    unsigned int auxCode;
    std::string auxText;
    unsigned short alertType;
    std::string auxText2;
    std::string auxText3;
    unsigned short probableCause;
    std::string probableCauseDescription;
    std::string recommendedActions;
};

class ZKL_COMMON_API IndicationDB {
  public:
    // Builds the records of `indicationClass` for this machine's server
    // line; an unknown class or a failing uname gives only the empty record.
    IndicationDB(Logger &logger, const std::string &indicationClass);
    ~IndicationDB();

    // 0 with the record copied into `record`, or 4 with `record` untouched.
    int getRecord(int eventId, IndDBRec &record) const;
    void make(const IndDBRec &record);

    // Return codes of getRecord.
    static const int FOUND = 0;
    static const int NOT_FOUND = 4;

  private:
    std::vector<IndDBRec> _records;
    Logger _logger;
};

} // namespace ZKL
