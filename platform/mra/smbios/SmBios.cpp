/*
 * Reads the server system id from the profile's smbios.ini. scan fills a record that the reader
 * owns, and getVRNServerSystemId lends out a pointer to it.
 */
#include "SmBios.h"

#include "MRAStore.h"

namespace {
const char *const kLib = "smbios";
const char *const kFile = "smbios.ini";
} // namespace

SmBios::SmBios(Logger &) {}

SmBios::~SmBios() = default;

int SmBios::scan() {
    // Dropped first, so a failed scan leaves no old record; pointers handed out earlier dangle
    // from here on.
    _serverSystemId.reset();
    zkl_mra::RecordFile file;
    if (!zkl_mra::load(kFile, file) || zkl_mra::sourceFails(file, "scan")) {
        zkl_mra::callLog(kLib, "scan -> 1");
        return 1;
    }
    const zkl_mra::Section *rec = file.find("serverSystemId", "");
    const std::string *id = rec != nullptr ? rec->find("ServerSystemId") : nullptr;
    // A missing section or field is still a successful scan; the getter then returns null.
    if (id != nullptr) {
        _serverSystemId.reset(new VRNServerSystemIdRecord);
        _serverSystemId->type = 0xE3;
        _serverSystemId->handle = 0xE300;
        _serverSystemId->serverSystemId = *id;
    }
    zkl_mra::callLog(kLib, "scan -> 0");
    return 0;
}

const VRNServerSystemIdRecord *SmBios::getVRNServerSystemId() const {
    return _serverSystemId.get();
}
