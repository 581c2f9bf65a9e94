/*
 * Copies the built-in alert rows of one indication class into memory at construction and then
 * finds them by event id with a linear scan. The machine name selects a variant of the tables, and
 * the class name selects the rows within it. If uname fails or the class is unknown, a single
 * placeholder record is stored instead. There is no lock, so make() must not run while another
 * thread is in getRecord().
 */
#include "IndicationDB.h"

#include <cstring>
#include <sys/utsname.h>

#include "catalog/CatalogTables.h"

namespace ZKL {

IndDBRec::IndDBRec()
    : indicationClass("NONE"), id(0), perceivedSeverity(0), eventCategory(0), auxCode(0),
      alertType(0), probableCause(0) {}

IndDBRec::IndDBRec(const std::string &indicationClass_, int id_, const std::string &providerName_,
                   const std::string &eventID_, int perceivedSeverity_,
                   const std::string &description_, const std::string &summary_,
                   unsigned int eventCategory_, unsigned int auxCode_, const std::string &auxText_,
                   unsigned short alertType_, const std::string &auxText2_,
                   const std::string &auxText3_, unsigned short probableCause_,
                   const std::string &probableCauseDescription_,
                   const std::string &recommendedActions_)
    : indicationClass(indicationClass_), id(id_), providerName(providerName_), eventID(eventID_),
      perceivedSeverity(perceivedSeverity_), description(description_), summary(summary_),
      eventCategory(eventCategory_), auxCode(auxCode_), auxText(auxText_), alertType(alertType_),
      auxText2(auxText2_), auxText3(auxText3_), probableCause(probableCause_),
      probableCauseDescription(probableCauseDescription_), recommendedActions(recommendedActions_) {
}

namespace {

// What an unknown class, or a machine whose name cannot be read, gets.
IndDBRec emptyRecord() {
    // Not the same as a default IndDBRec: severity is 2, alert type 5, and the provider and event
    // texts are "NONE". Its id is 0, so getRecord(0) finds it while other ids report NOT_FOUND.
    return IndDBRec("NONE", 0, "NONE", "NONE", 2, "", "", 0, 0, "", 5, "", "", 0, "", "");
}

} // namespace

IndicationDB::IndicationDB(Logger &logger, const std::string &indicationClass) {
    _logger = logger;
    _logger.appendLogSource(":");
    _logger.appendLogSource("IndicationDB");
    _logger.info("cxtor()");

    struct utsname names;
    if (uname(&names) != 0) {
        _logger.info("making empty DB for failed uname");
        make(emptyRecord());
        return;
    }

    // Exact, case-sensitive match of the whole machine name.
    const bool quellmark = std::strcmp(names.machine, "ia64") == 0;
    if (quellmark)
        _logger.info("making DB for quellmark");
    else
        _logger.info("making DB for non-quellmark");

    const catalog::Variant &variant =
        quellmark ? catalog::quellmarkVariant() : catalog::generalVariant();
    for (size_t c = 0; c < variant.count; ++c) {
        const catalog::ClassRows &cls = variant.classes[c];
        // The whole name must match, including case.
        if (indicationClass != cls.className)
            continue;
        // The row count is known, so reserving avoids moving these string-heavy records while the
        // vector grows.
        _records.reserve(cls.count);
        for (size_t r = 0; r < cls.count; ++r) {
            const catalog::Row &row = cls.rows[r];
            // The arguments are positional and many neighbours share a type, so their order must
            // follow the IndDBRec constructor; a swapped pair could compile unnoticed.
            make(IndDBRec(indicationClass, row.id, row.providerName, row.eventID,
                          row.perceivedSeverity, row.description, row.summary, row.eventCategory,
                          row.auxCode, row.auxText, row.alertType, row.auxText2, row.auxText3,
                          row.probableCause, row.probableCauseDescription, row.recommendedActions));
        }
        // Leaves before the placeholder is added. The first class entry with the name is the one
        // used, and if it had no rows the catalogue would stay empty.
        return;
    }

    _logger.info("making empty DB for unrecognized provider name %s", indicationClass.c_str());
    make(emptyRecord());
}

IndicationDB::~IndicationDB() {
    _logger.info("dxtor()");
}

// Returns the first match in insertion order. FOUND is 0, so callers must compare with the
// constant and not test the result as a boolean.
int IndicationDB::getRecord(int eventId, IndDBRec &record) const {
    _logger.info("getRecord for event %d", eventId);
    for (const IndDBRec &candidate : _records) {
        if (candidate.id == eventId) {
            _logger.info("Found record");
            record = candidate;
            return FOUND;
        }
    }
    _logger.info("No record found.");
    return NOT_FOUND;
}

// Appends without checking the id: a record whose id is already present stays hidden behind the
// earlier one in getRecord().
void IndicationDB::make(const IndDBRec &record) {
    _records.push_back(record);
}

} // namespace ZKL
