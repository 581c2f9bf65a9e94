// Entry points called by the CIM server and the provider registry behind
// them. Compiled unchanged into every provider plug-in.
#include "ProviderEntry.h"

#include <pthread.h>
#include <strings.h>

#include <exception>
#include <map>
#include <string>

#include "Logger.h"

using namespace CmpiCpp;

namespace {

pthread_mutex_t g_registryMutex = PTHREAD_MUTEX_INITIALIZER;

// Releases the registry mutex on every way out, exceptions included.
class RegistryLock {
  public:
    RegistryLock() { pthread_mutex_lock(&g_registryMutex); }
    ~RegistryLock() { pthread_mutex_unlock(&g_registryMutex); }
    RegistryLock(const RegistryLock &) = delete;
    RegistryLock &operator=(const RegistryLock &) = delete;
};

// The creator accepts a name whatever its letter case (the binding's name
// equality), so the registry orders names the same way: otherwise "zklfan"
// and "ZKLFan" would each build a provider of their own.
struct NameLess {
    bool operator()(const std::string &a, const std::string &b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

template <class Interface>
Interface *providerInterface(const char *exportName, const CMPIBroker *broker,
                             const CMPIContext *context, const char *providerName) {
    // A server that passes no name gets nothing: there is no provider to
    // look up, and the name would otherwise reach std::string.
    if (providerName == nullptr)
        return nullptr;
    Logger log(providerName);
    try {
        CmpiProvider *provider = lookupProvider(broker, context, providerName);
        if (provider == nullptr)
            return nullptr;
        return dynamic_cast<Interface *>(provider);
    } catch (const CmpiStatus &status) {
        log.error("%s: %s constructor threw CmpiStatus exception: %s", exportName, providerName,
                  status.str().c_str());
    } catch (const std::exception &e) {
        log.error("%s: %s constructor threw std::exception: %s", exportName, providerName,
                  e.what());
    } catch (...) {
        log.error("%s: %s constructor threw unknown exception", exportName, providerName);
    }
    return nullptr;
}

} // namespace

CmpiProvider *lookupProvider(const CMPIBroker *broker, const CMPIContext *context,
                             const char *providerName) {
    // Entries are only ever added; the registry does not own the providers
    // (the binding's reference count does).
    static std::map<std::string, CmpiProvider *, NameLess> registry;
    CmpiProvider *provider = nullptr;
    {
        RegistryLock lock;
        auto found = registry.find(providerName);
        if (found != registry.end()) {
            provider = found->second;
        } else {
            provider = createProvider(broker, context, providerName);
            if (provider != nullptr)
                registry.emplace(providerName, provider);
        }
    }
    if (provider != nullptr)
        provider->incRefcount();
    return provider;
}

extern "C" {

// The status out-argument of the generic factory convention is never
// written: a NULL table tells the server everything.
__attribute__((visibility("default"))) CMPIInstanceMI *
_Generic_Create_InstanceMI(const CMPIBroker *broker, const CMPIContext *context,
                           const char *providerName, CMPIStatus *) {
    auto *p = providerInterface<CmpiInstanceProvider>("_Generic_Create_InstanceMI", broker, context,
                                                      providerName);
    return p != nullptr ? p->getInstanceMI() : nullptr;
}

__attribute__((visibility("default"))) CMPIAssociationMI *
_Generic_Create_AssociationMI(const CMPIBroker *broker, const CMPIContext *context,
                              const char *providerName, CMPIStatus *) {
    auto *p = providerInterface<CmpiAssociationProvider>("_Generic_Create_AssociationMI", broker,
                                                         context, providerName);
    return p != nullptr ? p->getAssociationMI() : nullptr;
}

__attribute__((visibility("default"))) CMPIMethodMI *
_Generic_Create_MethodMI(const CMPIBroker *broker, const CMPIContext *context,
                         const char *providerName, CMPIStatus *) {
    auto *p = providerInterface<CmpiMethodProvider>("_Generic_Create_MethodMI", broker, context,
                                                    providerName);
    return p != nullptr ? p->getMethodMI() : nullptr;
}

__attribute__((visibility("default"))) CMPIIndicationMI *
_Generic_Create_IndicationMI(const CMPIBroker *broker, const CMPIContext *context,
                             const char *providerName, CMPIStatus *) {
    auto *p = providerInterface<CmpiIndicationProvider>("_Generic_Create_IndicationMI", broker,
                                                        context, providerName);
    return p != nullptr ? p->getIndicationMI() : nullptr;
}
}
