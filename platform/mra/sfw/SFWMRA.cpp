/*
 * Walks the "firmware" records of the profile's sfw.ini and reads their fields. getFirstData and
 * getNextData hand the data object's binding to the Cursor, which fills it in; the getters then
 * read through that binding, so before a successful load they return MRA_UNAVAILABLE.
 */
#include "SFWMRA.h"

#include "MRAStore.h"

namespace {
const char *const kLib = "sfw";
const char *const kFile = "sfw.ini";
} // namespace

SFWMRA::SFWMRA(Logger &) : _cursor(new zkl_mra::Cursor(kLib, kFile, "firmware")) {}
// Defined here because the header only declares Cursor, and unique_ptr needs the complete type to
// delete it.
SFWMRA::~SFWMRA() = default;

int SFWMRA::getFirstData(SFWMRADataObject *data) {
    return data == nullptr ? MRA_UNAVAILABLE : _cursor->first(data->_record);
}

int SFWMRA::getNextData(SFWMRADataObject *data) {
    return data == nullptr ? MRA_UNAVAILABLE : _cursor->next(data->_record);
}

SFWMRA *sfwMRAFactory(Logger &log) {
    if (!zkl_mra::factoryAvailable(kLib, kFile, "sfwMRAFactory"))
        return nullptr;
    return new SFWMRA(log);
}

SFWMRADataObject::SFWMRADataObject(Logger &) {}
SFWMRADataObject::~SFWMRADataObject() = default;

// Getter and field share one name: SFW_GETTER(SFWActive, bool) defines getSFWActive, which reads
// the field SFWActive, and Type selects the read overload.
#define SFW_GETTER(Name, Type)                                                                     \
    int SFWMRADataObject::get##Name(Type &out) {                                                   \
        return zkl_mra::read(_record, "get" #Name, #Name, out);                                    \
    }

SFW_GETTER(SFWCaption, std::string)
SFW_GETTER(SFWElementName, std::string)
SFW_GETTER(SFWVersion, std::string)
SFW_GETTER(SFWIdentityInfo, std::string)
SFW_GETTER(SFWReleaseDate, long)
SFW_GETTER(SFWActive, bool)
#undef SFW_GETTER
