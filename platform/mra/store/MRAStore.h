// Reading the host profile's record files, and the controls tests use to
// change records and inject failures. Internal to the data-access libraries.
//
// The profile directory is $ZKL_MRA_DIR, or /opt/qz/mra when that is unset.
// Each library reads one file there, made of sections:
//
//   # comment
//   [source]                      controls for the whole library
//   fail = fanMRAFactory getFanSpeed   operations that fail (factories give
//                                 null, getters a non-zero result)
//   getFirstData = 5              result of that operation instead of a load
//   getNextData = 5
//   [fan 1]                       one record: kind "fan", id "1"
//   FanName = Fan 1               one field; a getter fails when it is missing
//   rc = 7                        loading this record gives 7 (and loads nothing)
//   fail = getFanStatus           getters of this record that fail
//
// A key may repeat; list getters read every occurrence in order. Files are
// read afresh on every call, so a test that replaces a file (write, then
// rename) is seen by the next call of any getter.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ZKLMRACommon.h"

namespace zkl_mra {

struct Section {
    std::string type;
    std::string id;
    std::vector<std::pair<std::string, std::string>> entries;

    const std::string *find(const std::string &key) const;
    std::vector<std::string> findAll(const std::string &key) const;
    bool lists(const std::string &key, const std::string &word) const;
};

struct RecordFile {
    std::vector<Section> sections;

    const Section *find(const std::string &type, const std::string &id) const;
    const Section *source() const { return find("source", ""); }
    std::vector<const Section *> ofType(const std::string &type) const;
    Section &obtain(const std::string &type, const std::string &id);
};

std::string dataDir();
std::string pathOf(const std::string &file);

RecordFile parse(const std::string &text);
std::string format(const RecordFile &file);
// Reads a profile file; false when it is missing or unreadable.
bool load(const std::string &file, RecordFile &out);
bool loadPath(const std::string &path, RecordFile &out);
// Replaces a file atomically (temporary file, then rename), so that readers
// see either the old or the new records.
bool storePath(const std::string &path, const RecordFile &in);

// Appends "<lib> <text>" to the file named by $ZKL_MRA_CALL_LOG, if set.
void callLog(const char *lib, const std::string &text);

// True when the library's [source] section makes `op` fail.
bool sourceFails(const RecordFile &file, const std::string &op);
// A factory gives a source unless the file is missing or the factory fails.
bool factoryAvailable(const char *lib, const std::string &file, const char *factory);

// Walks the records of one kind for a source; sections are taken in file
// order when getFirstData runs.
class Cursor {
  public:
    Cursor(const char *lib, std::string file, std::string type)
        : _lib(lib), _file(std::move(file)), _type(std::move(type)) {}
    int first(MRARecordBinding &into) { return step("getFirstData", into); }
    int next(MRARecordBinding &into) { return step("getNextData", into); }

  private:
    int step(const char *op, MRARecordBinding &into);
    int loadAt(const RecordFile &file, MRARecordBinding &into);
    const char *_lib;
    std::string _file;
    std::string _type;
    std::vector<std::string> _ids;
    size_t _pos = 0;
};

// Field readers behind every getter: 0 and `out` set when the record still
// exists, the getter is not made to fail and the field is present and well
// formed; 1 otherwise, with `out` untouched.
int read(const MRARecordBinding &rec, const char *getter, const char *key, std::string &out);
int read(const MRARecordBinding &rec, const char *getter, const char *key, int &out);
int read(const MRARecordBinding &rec, const char *getter, const char *key, long &out);
int read(const MRARecordBinding &rec, const char *getter, const char *key, float &out);
int read(const MRARecordBinding &rec, const char *getter, const char *key, bool &out);
int read(const MRARecordBinding &rec, const char *getter, const char *key,
         std::vector<std::string> &out);
int read(const MRARecordBinding &rec, const char *getter, const char *key,
         std::vector<unsigned char> &out);

// True when the library or the bound record makes `getter` fail.
bool injectedFailure(const MRARecordBinding &rec, const char *getter);

// The raw field text of a record (for fields with a format of their own).
int readRaw(const MRARecordBinding &rec, const char *getter, const char *key, std::string &out);

// The data sources that walk one kind of record: getFirstData and
// getNextData (with the flag, which the stand-ins do not need) load the
// next record into the caller's data object.
template <typename Interface, typename Data> class WalkingSource : public Interface {
  public:
    WalkingSource(const char *lib, const char *file, const char *type) : _cursor(lib, file, type) {}
    int getFirstData(bool, Data *data) override {
        return data == nullptr ? MRA_UNAVAILABLE : _cursor.first(data->_record);
    }
    int getNextData(bool, Data *data) override {
        return data == nullptr ? MRA_UNAVAILABLE : _cursor.next(data->_record);
    }

  private:
    Cursor _cursor;
};

template <typename E>
int readEnum(const MRARecordBinding &rec, const char *getter, const char *key, E &out) {
    int v = 0;
    int rc = read(rec, getter, key, v);
    if (rc == 0)
        out = static_cast<E>(v);
    return rc;
}

} // namespace zkl_mra
