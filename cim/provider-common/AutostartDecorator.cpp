/*
 * Stands in for a CMPI provider and puts off creating it until a request needs it. Reads that
 * match the autostart record are answered from that record and leave the provider unstarted. The
 * other requests pass through one of the _as...Provider helpers, which create the provider on
 * first use and return it as the interface the call needs. The unload and cleanup calls use the
 * provider if it exists but do not create it. The provider pointer is the shared state: it is
 * written once, under the mutex, and read atomically elsewhere.
 */
#include "AutostartDecorator.h"

#include "AutoMutex.h"
#include "ZKLUtil.h"

using CmpiCpp::CmpiContext;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

// Keeps the factory for later without calling it. The object takes ownership of autostart, which
// the destructor deletes, so the caller must not free it or hand it to a second decorator.
AutostartDecorator::AutostartDecorator(const CmpiCpp::CmpiBroker &broker, Logger &logger,
                                       CmpiManagedInstance *autostart, ProviderFactory factory)
    : _broker(broker), _log(logger), _autostart(autostart), _factory(factory), _provider(nullptr) {
    // Stored through a static call, so it is shared beyond this object; getBroker below reads it
    // back from there.
    ZKLUtil::setBroker(_broker);
    pthread_mutex_init(&_mutex, nullptr);
}

// No request may still be running here, as the mutex and both objects go away. If nothing started
// the provider, its pointer is null and the delete does nothing.
AutostartDecorator::~AutostartDecorator() {
    pthread_mutex_destroy(&_mutex);
    delete _autostart;
    delete _provider.load();
}

// Returns with _provider set or throws. When two first requests arrive together, one creates the
// provider while the other waits for the mutex, finds the pointer set and returns.
void AutostartDecorator::_startProvider() {
    AutoMutex lock(&_mutex);
    if (_provider.load() != nullptr)
        return;
    // Runs with the mutex held, and the mutex is a default, non-recursive one: a factory that sent
    // a request back through this object on the same thread would block on itself.
    CmpiCpp::CmpiProvider *provider = _factory(_broker, _log);
    // _provider stays null on this path, so a failed start is not remembered and the next request
    // calls the factory again. The throw releases the mutex through the AutoMutex.
    if (provider == nullptr) {
        _log.error("Unable to start provider");
        throw CmpiCpp::CmpiStatus(CMPI_RC_ERROR_SYSTEM, "Unable to start provider");
    }
    // Stored only once the factory has finished. unloadOK and cleanup read the pointer without the
    // mutex, and so see either null or a complete provider.
    _provider.store(provider);
}

// The mutex is already free when this returns, so it guards the start alone; forwarded requests
// can run in the provider at the same time, and the provider has to do its own locking.
CmpiCpp::CmpiInstanceProvider *AutostartDecorator::_asInstanceProvider() {
    _startProvider();
    return asInstanceProvider(_provider.load());
}

CmpiCpp::CmpiMethodProvider *AutostartDecorator::_asMethodProvider() {
    _startProvider();
    return asMethodProvider(_provider.load());
}

CmpiCpp::CmpiAssociationProvider *AutostartDecorator::_asAssociationProvider() {
    _startProvider();
    return asAssociationProvider(_provider.load());
}

CmpiCpp::CmpiIndicationProvider *AutostartDecorator::_asIndicationProvider() {
    _startProvider();
    return asIndicationProvider(_provider.load());
}

// The record's class is compared by name only, whatever the namespace.
void AutostartDecorator::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                           CmpiCpp::CmpiObjectPathResult &result) {
    // Answering here keeps an enumeration of the record's class from starting the provider, which
    // is not asked for further instances of that class.
    if (path.getClassName() == _autostart->getClassName()) {
        result.deliver(_autostart->getPath());
        return;
    }
    _asInstanceProvider()->enumInstanceNames(context, path, result);
}

// The property list goes to the provider only; the record is delivered as it stands, whatever
// properties were asked for.
void AutostartDecorator::enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                       const char **properties,
                                       CmpiCpp::CmpiInstanceResult &result) {
    if (path.getClassName() == _autostart->getClassName()) {
        result.deliver(_autostart->getInstance());
        return;
    }
    _asInstanceProvider()->enumInstances(context, path, properties, result);
}

// The record is found whatever host the client named.
void AutostartDecorator::getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                     const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    // The host is replaced in a copy, so a request that does not match is forwarded with the path
    // as the client sent it.
    CmpiObjectPath local(path);
    local.setHost(ZKLUtil::getHostName());
    // Compares paths, where the enumerations compare just the class name. A path of the record's
    // class that is not equal to the record's goes on to the provider and starts it.
    if (local == _autostart->getPath()) {
        result.deliver(_autostart->getInstance());
        return;
    }
    _asInstanceProvider()->getInstance(context, path, properties, result);
}

// Changes are not checked against the record: creating, modifying or deleting goes to the provider
// even for the record's class, and starts it if need be.
void AutostartDecorator::createInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                        const CmpiCpp::CmpiInstance &instance,
                                        CmpiCpp::CmpiObjectPathResult &result) {
    _asInstanceProvider()->createInstance(context, path, instance, result);
}

void AutostartDecorator::modifyInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                        const CmpiCpp::CmpiInstance &instance,
                                        const char **properties) {
    _asInstanceProvider()->modifyInstance(context, path, instance, properties);
}

void AutostartDecorator::deleteInstance(const CmpiContext &context, const CmpiObjectPath &path) {
    _asInstanceProvider()->deleteInstance(context, path);
}

// The query is not examined here, so the record is not added to the results; they are whatever the
// provider delivers.
void AutostartDecorator::execQuery(const CmpiContext &context, const CmpiObjectPath &path,
                                   const std::string &query, const std::string &language,
                                   CmpiCpp::CmpiObjectPathResult &result) {
    _asInstanceProvider()->execQuery(context, path, query, language, result);
}

const CMPIBroker *AutostartDecorator::getBroker() {
    return ZKLUtil::getBroker();
}

// Before the start there is no provider to ask: ready to unload, nothing to
// clean up.
int AutostartDecorator::unloadOK(const CmpiContext &context) {
    // Loaded once into a local, so that the test and the call use the same pointer.
    CmpiCpp::CmpiProvider *provider = _provider.load();
    return provider != nullptr ? provider->unloadOK(context) : 0;
}

// The provider object outlives this call; it is deleted in the destructor, not here.
void AutostartDecorator::cleanup(const CmpiContext &context, bool terminating) {
    CmpiCpp::CmpiProvider *provider = _provider.load();
    if (provider != nullptr)
        provider->cleanup(context, terminating);
}

// A method call on any class starts the provider. If the start fails, the CmpiStatus thrown by
// _startProvider leaves through here, and result receives nothing.
void AutostartDecorator::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path,
                                      const CmpiName &method, const CmpiCpp::CmpiArgs &in,
                                      CmpiCpp::CmpiMethodResult &result) {
    _asMethodProvider()->invokeMethod(context, path, method, in, result);
}

// The four association calls do not look at the record, so following an association from it also
// starts the provider.
void AutostartDecorator::associators(const CmpiContext &context, const CmpiObjectPath &path,
                                     const CmpiName &assocClass, const CmpiName &resultClass,
                                     const CmpiName &role, const CmpiName &resultRole,
                                     const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _asAssociationProvider()->associators(context, path, assocClass, resultClass, role, resultRole,
                                          properties, result);
}

void AutostartDecorator::associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                         const CmpiName &assocClass, const CmpiName &resultClass,
                                         const CmpiName &role, const CmpiName &resultRole,
                                         CmpiCpp::CmpiObjectPathResult &result) {
    _asAssociationProvider()->associatorNames(context, path, assocClass, resultClass, role,
                                              resultRole, result);
}

void AutostartDecorator::references(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiName &resultClass, const CmpiName &role,
                                    const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _asAssociationProvider()->references(context, path, resultClass, role, properties, result);
}

void AutostartDecorator::referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                        const CmpiName &resultClass, const CmpiName &role,
                                        CmpiCpp::CmpiObjectPathResult &result) {
    _asAssociationProvider()->referenceNames(context, path, resultClass, role, result);
}

// Filter calls start the provider too: a client that merely subscribes, without reading an
// instance, is enough to create it.
void AutostartDecorator::authorizeFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                         const std::string &className, const CmpiObjectPath &path,
                                         const std::string &owner) {
    _asIndicationProvider()->authorizeFilter(context, filter, className, path, owner);
}

void AutostartDecorator::mustPoll(const CmpiContext &context, const CMPISelectExp *filter,
                                  const std::string &className, const CmpiObjectPath &path) {
    _asIndicationProvider()->mustPoll(context, filter, className, path);
}

void AutostartDecorator::activateFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                        const std::string &className, const CmpiObjectPath &path,
                                        bool firstActivation) {
    _asIndicationProvider()->activateFilter(context, filter, className, path, firstActivation);
}

// Unlike cleanup, this goes through the starting path, so a provider that does not exist yet is
// created just to receive the call. disableIndications behaves the same way.
void AutostartDecorator::deactivateFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                          const std::string &className, const CmpiObjectPath &path,
                                          bool lastActivation) {
    _asIndicationProvider()->deactivateFilter(context, filter, className, path, lastActivation);
}

// Being told to enable indications counts as a first use, so it can be the call that creates the
// provider.
void AutostartDecorator::enableIndications(const CmpiContext &context) {
    _asIndicationProvider()->enableIndications(context);
}

void AutostartDecorator::disableIndications(const CmpiContext &context) {
    _asIndicationProvider()->disableIndications(context);
}

} // namespace ZKL
