// What every provider layer shares: the factory that builds the layer below
// and the casts from the provider's virtual base to its four interfaces.
#pragma once

#include "CmpiCpp.h"
#include "Logger.h"
#include "ZKLExport.h"

// Builds the provider object of the layer below; the caller owns the result
// and deletes it through the virtual destructor. May throw CmpiStatus.
typedef CmpiCpp::CmpiProvider *(*ProviderFactory)(const CmpiCpp::CmpiBroker &broker,
                                                  Logger &logger);

namespace ZKL {

// The same object as the interface named; a null pointer or an object
// without that interface throws CmpiStatus 100 ("Not an instance provider"
// and so on).
ZKL_COMMON_API CmpiCpp::CmpiInstanceProvider *asInstanceProvider(CmpiCpp::CmpiProvider *provider);
// Gives access to invokeMethod() on a layer known only as a CmpiProvider; failure carries the text
// "Not a method provider". The result is another view of the object passed in, not a new one:
// ownership stays where it was, and the pointer is good only as long as that object lives. Because
// the interface is a separate base within the object, its address may differ from the argument's,
// so do not compare the two as raw addresses or replace the call with a reinterpret_cast.
ZKL_COMMON_API CmpiCpp::CmpiMethodProvider *asMethodProvider(CmpiCpp::CmpiProvider *provider);
// Leads to the four association operations of CMPI: associators, associatorNames, references and
// referenceNames. An object lacking the interface is reported as "Not an association provider".
// The check happens at run time on each call, against the real type of the object, so a provider
// that implements only instances compiles fine as a lower layer and fails when an association
// request first reaches this cast. A caller must therefore be ready for the CmpiStatus exception
// at that point and not just when the layer is built.
ZKL_COMMON_API CmpiCpp::CmpiAssociationProvider *
asAssociationProvider(CmpiCpp::CmpiProvider *provider);
// Leads to the indication operations of CMPI, from authorizeFilter to disableIndications. The
// failure text is "Not an indication provider". There is no null return to test for: either the
// pointer is usable or CmpiStatus has been thrown, so code after the call can use the result
// directly. As with the other casts, the caller must not delete the result in addition to the
// provider, since both refer to one object.
ZKL_COMMON_API CmpiCpp::CmpiIndicationProvider *
asIndicationProvider(CmpiCpp::CmpiProvider *provider);

} // namespace ZKL

// The 23 operations of every provider layer, in the slot order of the
// layer's own table (the destructor first, declared by each class).
#define ZKL_PROVIDER_LAYER_OPERATIONS                                                              \
    void enumInstanceNames(const CmpiCpp::CmpiContext &context,                                    \
                           const CmpiCpp::CmpiObjectPath &path,                                    \
                           CmpiCpp::CmpiObjectPathResult &result) override;                        \
    void enumInstances(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,   \
                       const char **properties, CmpiCpp::CmpiInstanceResult &result) override;     \
    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,     \
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;       \
    void createInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,  \
                        const CmpiCpp::CmpiInstance &instance,                                     \
                        CmpiCpp::CmpiObjectPathResult &result) override;                           \
    void modifyInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,  \
                        const CmpiCpp::CmpiInstance &instance, const char **properties) override;  \
    void deleteInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path)  \
        override;                                                                                  \
    void execQuery(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,       \
                   const std::string &query, const std::string &language,                          \
                   CmpiCpp::CmpiObjectPathResult &result) override;                                \
    const CMPIBroker *getBroker() override;                                                        \
    int unloadOK(const CmpiCpp::CmpiContext &context) override;                                    \
    void cleanup(const CmpiCpp::CmpiContext &context, bool terminating) override;                  \
    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,    \
                      const CmpiCpp::CmpiName &method, const CmpiCpp::CmpiArgs &in,                \
                      CmpiCpp::CmpiMethodResult &result) override;                                 \
    void associators(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,     \
                     const CmpiCpp::CmpiName &assocClass, const CmpiCpp::CmpiName &resultClass,    \
                     const CmpiCpp::CmpiName &role, const CmpiCpp::CmpiName &resultRole,           \
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;       \
    void associatorNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path, \
                         const CmpiCpp::CmpiName &assocClass,                                      \
                         const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,      \
                         const CmpiCpp::CmpiName &resultRole,                                      \
                         CmpiCpp::CmpiObjectPathResult &result) override;                          \
    void references(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,      \
                    const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,           \
                    const char **properties, CmpiCpp::CmpiInstanceResult &result) override;        \
    void referenceNames(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,  \
                        const CmpiCpp::CmpiName &resultClass, const CmpiCpp::CmpiName &role,       \
                        CmpiCpp::CmpiObjectPathResult &result) override;                           \
    void authorizeFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,         \
                         const std::string &className, const CmpiCpp::CmpiObjectPath &path,        \
                         const std::string &owner) override;                                       \
    void mustPoll(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,                \
                  const std::string &className, const CmpiCpp::CmpiObjectPath &path) override;     \
    void activateFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,          \
                        const std::string &className, const CmpiCpp::CmpiObjectPath &path,         \
                        bool firstActivation) override;                                            \
    void deactivateFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,        \
                          const std::string &className, const CmpiCpp::CmpiObjectPath &path,       \
                          bool lastActivation) override;                                           \
    void enableIndications(const CmpiCpp::CmpiContext &context) override;                          \
    void disableIndications(const CmpiCpp::CmpiContext &context) override;
