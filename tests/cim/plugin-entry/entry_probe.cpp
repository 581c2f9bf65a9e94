// A plug-in built from the shared entry unit and a scripted creator, for the
// entry unit's tests. Its provider has no indication interface, so that the
// unit's answer to a missing interface can be seen.
#include "EntryProbeControl.h"
#include "ProviderEntry.h"

#include <dlfcn.h>

#include <stdexcept>

using namespace CmpiCpp;

namespace {

EntryProbeControl *control() {
    auto fn =
        reinterpret_cast<EntryProbeControl *(*)()>(dlsym(RTLD_DEFAULT, "zkl_entry_probe_control"));
    return fn != nullptr ? fn() : nullptr;
}

class ProbeProvider : public CmpiInstanceProvider,
                      public CmpiMethodProvider,
                      public CmpiAssociationProvider {
  public:
    explicit ProbeProvider(const CmpiBroker &broker) : CmpiProvider(broker) {}
    int unloadOK(const CmpiContext &) override { return 2; }
};

} // namespace

CmpiProvider *createProvider(const CMPIBroker *broker, const CMPIContext *, const char *name) {
    EntryProbeControl *c = control();
    if (c != nullptr)
        ++c->calls;
    if (CmpiName("ZKLEntryProbe") != CmpiName(name))
        return nullptr;
    if (c != nullptr) {
        switch (c->throwNext.exchange(EntryProbeControl::NONE)) {
        case EntryProbeControl::STATUS:
            throw CmpiStatus(CMPI_RC_ERR_FAILED, "probe refused");
        case EntryProbeControl::STD:
            throw std::runtime_error("probe ran out");
        case EntryProbeControl::OTHER:
            throw 42;
        default:
            break;
        }
    }
    ProbeProvider *p = new ProbeProvider(CmpiBroker(broker));
    if (c != nullptr) {
        ++c->creations;
        c->provider = static_cast<CmpiProvider *>(p);
    }
    return p;
}
