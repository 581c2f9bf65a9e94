#include "MPMRA.h"

#include "MRAStore.h"

namespace {

const char *const kLib = "mp";
const char *const kFile = "mp.ini";

// The simulated processor accepts the name unless the profile makes the call
// fail; what it was given shows in the call log ($ZKL_MRA_CALL_LOG).
class MPMRAImpl : public MPMRA {
  public:
    int setHostName(const std::string &name) override {
        zkl_mra::RecordFile file;
        int rc = zkl_mra::load(kFile, file) && !zkl_mra::sourceFails(file, "setHostName") ? 0 : 1;
        zkl_mra::callLog(kLib, "setHostName " + name + " -> " + std::to_string(rc));
        return rc;
    }
};

} // namespace

MPMRA::~MPMRA() = default;

MPMRA *mpMRAFactory(Logger &) {
    if (!zkl_mra::factoryAvailable(kLib, kFile, "mpMRAFactory"))
        return nullptr;
    return new MPMRAImpl;
}
