// Result objects and provider interfaces of the CMPI class binding.
//
// A provider class derives from the interfaces it serves (with CmpiProvider
// as a virtual base) and hands the CIM server the tables of getInstanceMI(),
// getMethodMI(), getAssociationMI() and getIndicationMI(). The binding's
// table functions turn each server call into the virtual operation: the
// server's objects are wrapped (cloned) for the call, a CmpiStatus thrown by
// the provider becomes the returned status, and any other exception a failed
// status (code 1); nothing escapes into the server.
//
// Reference count: each hand-out of a table counts once (incRefcount()).
// The server's cleanup of a table lowers the count; at zero the provider's
// cleanup() runs and the object is deleted. A cleanup that is not
// terminating first asks unloadOK(): 1 answers "do not unload" (code 50),
// 2 "never unload" (code 51), and nothing is counted down.
//
// Servers do not keep to the rules of cleanup: one stopping a provider
// process may clean up its tables twice, from two threads, while request
// threads are still inside the provider. So the tables a server holds are
// not part of the provider object: they live in a block that is never
// freed, and once the provider is gone every call through them answers
// CMPI_RC_ERR_INVALID_HANDLE without touching it. A clean-up that finds the
// count at zero already does nothing, and the object is deleted only when
// the last call that was inside it has left.
#ifndef ZKL_CMPIPROVIDER_H
#define ZKL_CMPIPROVIDER_H

#include "CmpiValues.h"

#include <atomic>

namespace CmpiCpp {

namespace detail {
struct ProviderTables;
}

// Base of the result objects handed to a provider operation.
class CMPICPP_API CmpiResult {
  public:
    CmpiResult();
    explicit CmpiResult(const CMPIResult *result);
    virtual ~CmpiResult();
    const CMPIResult *toCMPI() const { return _result; }
    // Tells the server that the operation delivered everything.
    void done();

  protected:
    const CMPIResult *_result;

  private:
    CmpiResult(const CmpiResult &) = delete;
    CmpiResult &operator=(const CmpiResult &) = delete;
};

class CMPICPP_API CmpiInstanceResult : public CmpiResult {
  public:
    CmpiInstanceResult();
    explicit CmpiInstanceResult(const CMPIResult *result);
    virtual ~CmpiInstanceResult();
    virtual void deliver(const CmpiInstance &instance);
};

class CMPICPP_API CmpiObjectPathResult : public CmpiResult {
  public:
    CmpiObjectPathResult();
    explicit CmpiObjectPathResult(const CMPIResult *result);
    virtual ~CmpiObjectPathResult();
    virtual void deliver(const CmpiObjectPath &path);
};

// The result of a method call: an unnamed delivery is the return value, a
// named one an output argument.
class CMPICPP_API CmpiMethodResult : public CmpiResult {
  public:
    CmpiMethodResult();
    CmpiMethodResult(const CMPIResult *result, CMPIArgs *out);
    virtual ~CmpiMethodResult();

    virtual void deliver(const CmpiData &value);
    virtual void deliver(unsigned char value);
    virtual void deliver(signed char value);
    virtual void deliver(unsigned short value);
    virtual void deliver(short value);
    virtual void deliver(unsigned int value);
    virtual void deliver(int value);
    virtual void deliver(unsigned long long value);
    virtual void deliver(long long value);
    virtual void deliver(float value);
    virtual void deliver(double value);
    virtual void deliver(bool value);
    virtual void deliver(const char *value);
    virtual void deliver(const std::string &value);
    virtual void deliver(const CmpiObjectPath &value);

    virtual void deliver(const CmpiName &name, const CmpiData &value);
    virtual void deliver(const CmpiName &name, unsigned char value);
    virtual void deliver(const CmpiName &name, signed char value);
    virtual void deliver(const CmpiName &name, unsigned short value);
    virtual void deliver(const CmpiName &name, short value);
    virtual void deliver(const CmpiName &name, unsigned int value);
    virtual void deliver(const CmpiName &name, int value);
    virtual void deliver(const CmpiName &name, unsigned long long value);
    virtual void deliver(const CmpiName &name, long long value);
    virtual void deliver(const CmpiName &name, float value);
    virtual void deliver(const CmpiName &name, double value);
    virtual void deliver(const CmpiName &name, bool value);
    virtual void deliver(const CmpiName &name, const char *value);
    virtual void deliver(const CmpiName &name, const std::string &value);
    virtual void deliver(const CmpiName &name, const CmpiObjectPath &value);

    CMPIArgs *getOutArgs() const { return _out; }

  private:
    void _return(const CMPIValue *value, CMPIType type);
    void _named(const CmpiName &name, const CMPIValue *value, CMPIType type);
    CMPIArgs *_out;
};

// The virtual base of every provider.
class CMPICPP_API CmpiProvider {
  public:
    CmpiProvider();
    explicit CmpiProvider(const CmpiBroker &broker);
    virtual ~CmpiProvider();

    // 0 ok to unload, 1 not now, 2 never. Default 0.
    virtual int unloadOK(const CmpiContext &context);
    // Called once, when the last table is cleaned up. Default: nothing.
    virtual void cleanup(const CmpiContext &context, bool terminating);
    // Default: the broker given to the constructor (null without one).
    virtual const CMPIBroker *getBroker();

    void incRefcount();
    // Lowers the count and returns the new value.
    int decRefcount();
    int getRefcount() const { return _refcount.load(); }

  protected:
    // The block of the tables handed to the server.
    detail::ProviderTables *const _tables;

  private:
    CmpiProvider(const CmpiProvider &) = delete;
    CmpiProvider &operator=(const CmpiProvider &) = delete;
    const CMPIBroker *_broker;
    std::atomic<int> _refcount;
};

// Operations not overridden throw code 7 (not supported).
class CMPICPP_API CmpiInstanceProvider : public virtual CmpiProvider {
  public:
    CmpiInstanceProvider();
    virtual ~CmpiInstanceProvider();

    virtual void enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                   CmpiObjectPathResult &result);
    virtual void enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                               const char **properties, CmpiInstanceResult &result);
    virtual void getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                             const char **properties, CmpiInstanceResult &result);
    virtual void createInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                const CmpiInstance &instance, CmpiObjectPathResult &result);
    virtual void modifyInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                const CmpiInstance &instance, const char **properties);
    virtual void deleteInstance(const CmpiContext &context, const CmpiObjectPath &path);
    virtual void execQuery(const CmpiContext &context, const CmpiObjectPath &path,
                           const std::string &query, const std::string &language,
                           CmpiObjectPathResult &result);

    CMPIInstanceMI *getInstanceMI();
};

class CMPICPP_API CmpiMethodProvider : public virtual CmpiProvider {
  public:
    CmpiMethodProvider();
    virtual ~CmpiMethodProvider();

    virtual void invokeMethod(const CmpiContext &context, const CmpiObjectPath &path,
                              const CmpiName &method, const CmpiArgs &in, CmpiMethodResult &result);

    CMPIMethodMI *getMethodMI();
};

class CMPICPP_API CmpiAssociationProvider : public virtual CmpiProvider {
  public:
    CmpiAssociationProvider();
    virtual ~CmpiAssociationProvider();

    virtual void associators(const CmpiContext &context, const CmpiObjectPath &path,
                             const CmpiName &assocClass, const CmpiName &resultClass,
                             const CmpiName &role, const CmpiName &resultRole,
                             const char **properties, CmpiInstanceResult &result);
    virtual void associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                 const CmpiName &assocClass, const CmpiName &resultClass,
                                 const CmpiName &role, const CmpiName &resultRole,
                                 CmpiObjectPathResult &result);
    virtual void references(const CmpiContext &context, const CmpiObjectPath &path,
                            const CmpiName &resultClass, const CmpiName &role,
                            const char **properties, CmpiInstanceResult &result);
    virtual void referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                const CmpiName &resultClass, const CmpiName &role,
                                CmpiObjectPathResult &result);

    CMPIAssociationMI *getAssociationMI();
};

// Defaults: the filter operations and enable/disable do nothing; mustPoll
// throws code 7 (no polling).
class CMPICPP_API CmpiIndicationProvider : public virtual CmpiProvider {
  public:
    CmpiIndicationProvider();
    virtual ~CmpiIndicationProvider();

    virtual void authorizeFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                 const std::string &className, const CmpiObjectPath &path,
                                 const std::string &owner);
    virtual void mustPoll(const CmpiContext &context, const CMPISelectExp *filter,
                          const std::string &className, const CmpiObjectPath &path);
    virtual void activateFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                const std::string &className, const CmpiObjectPath &path,
                                bool firstActivation);
    virtual void deactivateFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                  const std::string &className, const CmpiObjectPath &path,
                                  bool lastActivation);
    virtual void enableIndications(const CmpiContext &context);
    virtual void disableIndications(const CmpiContext &context);

    CMPIIndicationMI *getIndicationMI();
};

} // namespace CmpiCpp

#endif // ZKL_CMPIPROVIDER_H
