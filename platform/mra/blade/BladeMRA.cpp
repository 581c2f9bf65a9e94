#include "BladeMRA.h"

#include "MRAStore.h"

namespace {
const char *const kLib = "blade";
const char *const kFile = "blade.ini";
} // namespace

BladeMRA::BladeMRA(Logger &) {}
BladeMRA::~BladeMRA() = default;

int BladeMRA::getFirstData(BladeMRADataObject *data) {
    if (data == nullptr)
        return MRA_UNAVAILABLE;
    zkl_mra::Cursor cursor(kLib, kFile, "blade");
    return cursor.first(data->_record);
}

BladeMRA *BladeMRAFactory(Logger &log) {
    if (!zkl_mra::factoryAvailable(kLib, kFile, "BladeMRAFactory"))
        return nullptr;
    return new BladeMRA(log);
}

BladeMRADataObject::BladeMRADataObject(Logger &) {}
BladeMRADataObject::~BladeMRADataObject() = default;

bool BladeMRADataObject::isBlade() {
    bool blade = false;
    return zkl_mra::read(_record, "isBlade", "isBlade", blade) == 0 && blade;
}

#define BLADE_GETTER(Name)                                                                         \
    int BladeMRADataObject::get##Name(std::string &out) {                                          \
        return zkl_mra::read(_record, "get" #Name, #Name, out);                                    \
    }

BLADE_GETTER(EnclosureName)
BLADE_GETTER(RackName)
BLADE_GETTER(RackUUID)
BLADE_GETTER(BladeName)
BLADE_GETTER(BladeBay)
#undef BLADE_GETTER
