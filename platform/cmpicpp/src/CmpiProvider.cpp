/*
 * Puts CMPI function tables in front of C++ provider objects, so that a server's C calls become
 * method calls and exceptions become status codes. Each provider gets a ProviderTables block whose
 * handles lead the table functions back to it; call() enters through a Visit, casts to the wanted
 * interface and runs the operation under guarded(). Results travel through the result wrappers,
 * closed with done() after the provider method returns. Clean-ups count the tables down; the one
 * that reaches zero retires the provider, and the last Visit to leave deletes it, while the block
 * stays.
 */
#include "CmpiProvider.h"

#include "CmpiInternal.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace CmpiCpp {

using namespace detail;

// ---------------------------------------------------------------- results

CmpiResult::CmpiResult() : _result(nullptr) {}
// The result object stays the server's: the wrapper keeps the bare pointer and its destructor
// releases nothing.
CmpiResult::CmpiResult(const CMPIResult *result) : _result(result) {}
CmpiResult::~CmpiResult() {}

// Unlike deliver, this accepts a wrapper without a server object and does nothing then. A bad
// status from returnDone is thrown, so it becomes the status of the whole operation.
void CmpiResult::done() {
    if (_result != nullptr && _result->ft != nullptr && _result->ft->returnDone != nullptr)
        check(_result->ft->returnDone(_result));
}

CmpiInstanceResult::CmpiInstanceResult() {}
CmpiInstanceResult::CmpiInstanceResult(const CMPIResult *result) : CmpiResult(result) {}
CmpiInstanceResult::~CmpiInstanceResult() {}

// Both ends are checked before the call: no server result is CMPI_RC_ERR_FAILED, an instance
// without an object is CMPI_RC_ERR_INVALID_PARAMETER. May be called once for each instance of an
// enumeration; done() closes the series.
void CmpiInstanceResult::deliver(const CmpiInstance &instance) {
    if (_result == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "result without a server object");
    if (instance.toCMPI() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "instance without an object");
    check(_result->ft->returnInstance(_result, instance.toCMPI()));
}

CmpiObjectPathResult::CmpiObjectPathResult() {}
CmpiObjectPathResult::CmpiObjectPathResult(const CMPIResult *result) : CmpiResult(result) {}
CmpiObjectPathResult::~CmpiObjectPathResult() {}

void CmpiObjectPathResult::deliver(const CmpiObjectPath &path) {
    if (_result == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "result without a server object");
    if (path.toCMPI() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "object path without an object");
    check(_result->ft->returnObjectPath(_result, path.toCMPI()));
}

CmpiMethodResult::CmpiMethodResult() : _out(nullptr) {}
// Holds two targets: the return value goes to the result, named values go to the output argument
// list. Either may be null, and only a delivery to that one then fails.
CmpiMethodResult::CmpiMethodResult(const CMPIResult *result, CMPIArgs *out)
    : CmpiResult(result), _out(out) {}
CmpiMethodResult::~CmpiMethodResult() {}

// Target of the deliver overloads without a name. value points into the caller's Typed, which
// lives until this call has returned.
void CmpiMethodResult::_return(const CMPIValue *value, CMPIType type) {
    if (_result == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "result without a server object");
    check(_result->ft->returnData(_result, value, type));
}

// Target of the deliver overloads with a name. It needs only _out, so output arguments can be
// delivered before or after the return value.
void CmpiMethodResult::_named(const CmpiName &name, const CMPIValue *value, CMPIType type) {
    if (_out == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "no output argument list");
    check(_out->ft->addArg(_out, name.c_str(), value, type));
}

// The fifteen value types, each unnamed (the return value) and named (an
// output argument).
#define CMPICPP_DELIVER(PARAM)                                                                     \
    void CmpiMethodResult::deliver(PARAM value) {                                                  \
        Typed t = typed(value);                                                                    \
        _return(t.ptr(), t.type);                                                                  \
    }                                                                                              \
    void CmpiMethodResult::deliver(const CmpiName &name, PARAM value) {                            \
        Typed t = typed(value);                                                                    \
        _named(name, t.ptr(), t.type);                                                             \
    }

// Each line makes two overloads, one for the return value and one for a named output argument.
// typed() picks the CMPI type code from the C++ type, so the argument's static type decides what
// the server sees: deliver(1) and deliver(1u) are sent through different overloads.
CMPICPP_DELIVER(const CmpiData &)
CMPICPP_DELIVER(unsigned char)
CMPICPP_DELIVER(signed char)
CMPICPP_DELIVER(unsigned short)
CMPICPP_DELIVER(short)
CMPICPP_DELIVER(unsigned int)
CMPICPP_DELIVER(int)
CMPICPP_DELIVER(unsigned long long)
CMPICPP_DELIVER(long long)
CMPICPP_DELIVER(float)
CMPICPP_DELIVER(double)
CMPICPP_DELIVER(bool)
CMPICPP_DELIVER(const char *)
CMPICPP_DELIVER(const CmpiObjectPath &)
#undef CMPICPP_DELIVER

void CmpiMethodResult::deliver(const std::string &value) {
    deliver(value.c_str());
}
void CmpiMethodResult::deliver(const CmpiName &name, const std::string &value) {
    deliver(name, value.c_str());
}

// -------------------------------------------------------------- providers

namespace detail {

// The four tables a server may hold, each with this block as its handle,
// and what says whether the provider behind them still lives. Never freed:
// a server may call a table after the provider's last clean-up. The blocks
// are carved from pages of their own, not from the heap: they stay when
// the library is unloaded, and nothing refers to them then, which a leak
// checker would take for lost memory.
struct ProviderTables {
    // Only the provider pointer is set here; newTables fills in the handles and function tables
    // before the block is handed to the provider.
    explicit ProviderTables(CmpiProvider *p) : provider(p) {}

    CMPIInstanceMI instance;
    CMPIMethodMI method;
    CMPIAssociationMI association;
    CMPIIndicationMI indication;
    std::mutex lock; // guards the three below
    // null once the provider is deleted
    CmpiProvider *provider;
    // set by the clean-up that brought the count to zero: no call enters
    // any more, and the last one to leave deletes the provider
    bool retired = false;
    // calls inside the provider now
    unsigned calls = 0;
};

} // namespace detail

namespace {
// Declared early because the constructors need it, while its body needs the function tables
// defined further down.
ProviderTables *newTables(CmpiProvider *provider);
}

// The count starts at zero and has to be raised with incRefcount for each table handed out, since
// clean-ups count it down again.
CmpiProvider::CmpiProvider() : _tables(newTables(this)), _broker(nullptr), _refcount(0) {}
CmpiProvider::CmpiProvider(const CmpiBroker &broker)
    : _tables(newTables(this)), _broker(broker.toCMPI()), _refcount(0) {
    noteBroker(_broker);
}
CmpiProvider::~CmpiProvider() {
    // An owner that deletes the provider itself leaves the server's tables
    // without it.
    std::lock_guard<std::mutex> held(_tables->lock);
    // When the last Visit deletes the provider, it has cleared this pointer already and nothing
    // changes here. Otherwise later server calls find null and are turned away instead of reaching
    // a dead object.
    if (_tables->provider == this)
        _tables->provider = nullptr;
}
// Zero lets the unloading go on. cleanupOf reads 1 as "do not unload now" and 2 as "never unload";
// an override answers with one of these.
int CmpiProvider::unloadOK(const CmpiContext &) {
    return 0;
}
// Hook for an override to release its resources. It runs once, after the last table is counted
// down and before the provider is deleted.
void CmpiProvider::cleanup(const CmpiContext &, bool) {}
const CMPIBroker *CmpiProvider::getBroker() {
    return _broker;
}
void CmpiProvider::incRefcount() {
    ++_refcount;
}
// Returns the new count. countDown calls it under the tables' lock and takes exactly zero as the
// end: with two tables handed out, the clean-ups see 1 and then 0.
int CmpiProvider::decRefcount() {
    return --_refcount;
}

namespace {

// The interface defaults end here, so a provider overrides just the operations it has; guarded()
// turns the exception into CMPI_RC_ERR_NOT_SUPPORTED for the server.
[[noreturn]] void unsupported(const char *operation) {
    throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, std::string(operation) + " not supported");
}

} // namespace

// -------------------------------------------------- the MI table functions

namespace {

// A status without a message needs no broker and no memory, so it is the last resort when building
// a fuller one fails.
CMPIStatus plain(CMPIrc rc) {
    CMPIStatus st;
    st.rc = rc;
    st.msg = nullptr;
    return st;
}

// The status for the server, with the message made through the provider's
// broker. Never throws.
CMPIStatus toServer(CmpiProvider *provider, const CmpiStatus &status) noexcept {
    const CMPIBroker *broker = nullptr;
    try {
        broker = provider->getBroker();
    } catch (...) {
    }
    // A provider built without a broker has none to give, so the one noted last makes the message.
    if (broker == nullptr)
        broker = lastBroker();
    try {
        return status.toCMPI(broker);
    } catch (...) {
        // The message is lost here, but the server still gets the right return code.
        return plain(status.getRC());
    }
}

// Building the CmpiStatus can itself run out of memory, as its text is being made. The outer catch
// then answers with the bare code, which keeps the noexcept promise.
CMPIStatus failed(CmpiProvider *provider, const char *what) noexcept {
    try {
        return toServer(provider, CmpiStatus(CMPI_RC_ERR_FAILED, what));
    } catch (...) {
        return plain(CMPI_RC_ERR_FAILED);
    }
}

// Runs one provider operation; nothing escapes into the server.
template <class F> CMPIStatus guarded(CmpiProvider *provider, F &&operation) noexcept {
    // The handlers run from special to general. std::bad_alloc is a std::exception, so it has to
    // come first to get its own text, and the last handler takes thrown values of other types. An
    // exception that got past them would end the process, as the function is noexcept.
    try {
        // the broker a change to a held object copies it with
        noteBroker(provider->getBroker());
        operation();
        return plain(CMPI_RC_OK);
    } catch (const CmpiStatus &status) {
        return toServer(provider, status);
    } catch (const std::bad_alloc &) {
        return failed(provider, "out of memory");
    } catch (const std::exception &e) {
        return failed(provider, e.what());
    } catch (...) {
        return failed(provider, "unknown exception");
    }
}

// One server call inside the provider behind a table: the provider is not
// deleted before the call has left. No provider (gone, or its last
// clean-up begun) leaves provider() null.
class Visit {
  public:
    explicit Visit(ProviderTables *tables) : _tables(tables), _provider(nullptr) {
        if (_tables == nullptr)
            return;
        std::lock_guard<std::mutex> held(_tables->lock);
        // The test and the count share one lock. Without that, the last clean-up could retire and
        // delete the provider between the two, and this call would go on with a dead pointer.
        if (_tables->provider != nullptr && !_tables->retired) {
            _provider = _tables->provider;
            ++_tables->calls;
        }
    }
    ~Visit() {
        // A visit that never got in has not been counted, so it must not count down.
        if (_provider == nullptr)
            return;
        CmpiProvider *last = nullptr;
        {
            std::lock_guard<std::mutex> held(_tables->lock);
            // Example: a clean-up retires the provider while another call is inside, so calls is
            // 2. The clean-up leaves and makes it 1, which deletes nothing; the other call makes
            // it 0 and takes the provider. A null pointer means that its owner has deleted it
            // already.
            if (--_tables->calls == 0 && _tables->retired && _tables->provider != nullptr) {
                last = _tables->provider;
                _tables->provider = nullptr;
            }
        }
        // Done after the lock is released, because ~CmpiProvider takes the same lock and
        // std::mutex must not be locked twice by one thread. For all but the last visit the
        // pointer is null and delete does nothing.
        delete last;
    }
    // A copy would count down a second time for one entry and could free the provider under a
    // running call.
    Visit(const Visit &) = delete;
    Visit &operator=(const Visit &) = delete;

    CmpiProvider *provider() const { return _provider; }

    // Counts one table down; true for the clean-up that reaches zero, which
    // stops every further call from entering. A clean-up more than the
    // hand-outs finds the provider retired and never gets here.
    bool countDown() {
        // Needs a visit that got in, as _provider is used without a test. The lock keeps two
        // clean-ups on different tables from counting at the same time.
        std::lock_guard<std::mutex> held(_tables->lock);
        if (_provider->decRefcount() != 0)
            return false;
        // Only marks the provider. This visit is still counted in calls, so the object stays alive
        // for the cleanup() call that follows.
        _tables->retired = true;
        return true;
    }

  private:
    ProviderTables *_tables;
    CmpiProvider *_provider;
};

// hdl was set from a ProviderTables pointer in newTables, so the cast back from void is exact. The
// same block is found from whichever of the four tables the server passes.
template <class MI> ProviderTables *tablesOf(MI *mi) {
    return mi != nullptr ? static_cast<ProviderTables *>(mi->hdl) : nullptr;
}

// Shared by the four tables' clean-up entries. The order is: enter, ask the provider unless the
// server is terminating, count down, and run cleanup() only for the last table. The Visit is
// destroyed after the returned status is made, and that is when the provider may be deleted.
template <class MI>
CMPIStatus cleanupOf(MI *mi, const CMPIContext *ctx, CMPIBoolean terminating) noexcept {
    ProviderTables *tables = tablesOf(mi);
    if (tables == nullptr)
        return plain(CMPI_RC_ERR_INVALID_HANDLE);
    Visit visit(tables);
    CmpiProvider *provider = visit.provider();
    // Cleaned up already: nothing left to do.
    if (provider == nullptr)
        return plain(CMPI_RC_OK);
    // A terminating server does not ask, since the provider cannot refuse then.
    if (!terminating) {
        int answer = 0;
        CMPIStatus st = guarded(provider, [&] { answer = provider->unloadOK(CmpiContext(ctx)); });
        // An exception from unloadOK stops the clean-up before the count is touched, so the
        // provider stays usable and the server can try again.
        if (st.rc != CMPI_RC_OK)
            return st;
        if (answer == 1)
            return plain(CMPI_RC_DO_NOT_UNLOAD);
        if (answer == 2)
            return plain(CMPI_RC_NEVER_UNLOAD);
    }
    // Other tables are still handed out, so the provider goes on working and this clean-up is
    // complete.
    if (!visit.countDown())
        return plain(CMPI_RC_OK);
    // A failure in cleanup() is reported, but the provider is already retired and is deleted all
    // the same.
    return guarded(provider, [&] { provider->cleanup(CmpiContext(ctx), terminating != 0); });
}

// Building a std::string from a null pointer is undefined, so optional C strings pass through here
// before they reach a std::string parameter.
const char *orEmpty(const char *s) {
    return s != nullptr ? s : "";
}

// The provider behind a table of interface P, then one guarded operation.
template <class P, class MI, class F> CMPIStatus call(MI *mi, F &&operation) noexcept {
    // Declared before the operation runs and destroyed after it, which keeps the provider alive
    // throughout, even if the last clean-up arrives meanwhile.
    Visit visit(tablesOf(mi));
    // One answer covers three cases: no block, a provider that is gone or retired, and a provider
    // that does not implement P. dynamic_cast gives null for a null pointer as well as for a wrong
    // type.
    P *p = dynamic_cast<P *>(visit.provider());
    if (p == nullptr)
        return plain(CMPI_RC_ERR_INVALID_HANDLE);
    return guarded(p, [&] { operation(*p); });
}

// --- instance

CMPIStatus instCleanup(CMPIInstanceMI *mi, const CMPIContext *ctx, CMPIBoolean terminating) {
    return cleanupOf(mi, ctx, terminating);
}

// Pattern for the entries below: wrap the C handles, call the provider, then close the result. If
// the provider throws, done() is skipped and the server gets the error status alone.
CMPIStatus instEnumNames(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                         const CMPIObjectPath *op) {
    return call<CmpiInstanceProvider>(mi, [&](CmpiInstanceProvider &p) {
        CmpiObjectPath path(op);
        CmpiObjectPathResult result(rslt);
        p.enumInstanceNames(CmpiContext(ctx), path, result);
        result.done();
    });
}

CMPIStatus instEnum(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                    const CMPIObjectPath *op, const char **properties) {
    return call<CmpiInstanceProvider>(mi, [&](CmpiInstanceProvider &p) {
        CmpiObjectPath path(op);
        CmpiInstanceResult result(rslt);
        p.enumInstances(CmpiContext(ctx), path, properties, result);
        result.done();
    });
}

CMPIStatus instGet(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                   const CMPIObjectPath *op, const char **properties) {
    return call<CmpiInstanceProvider>(mi, [&](CmpiInstanceProvider &p) {
        CmpiObjectPath path(op);
        CmpiInstanceResult result(rslt);
        p.getInstance(CmpiContext(ctx), path, properties, result);
        result.done();
    });
}

// The provider answers with the path of the new instance, so the result takes object paths
// although the input is an instance.
CMPIStatus instCreate(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                      const CMPIObjectPath *op, const CMPIInstance *inst) {
    return call<CmpiInstanceProvider>(mi, [&](CmpiInstanceProvider &p) {
        CmpiObjectPath path(op);
        CmpiInstance instance(inst);
        CmpiObjectPathResult result(rslt);
        p.createInstance(CmpiContext(ctx), path, instance, result);
        result.done();
    });
}

CMPIStatus instModify(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                      const CMPIObjectPath *op, const CMPIInstance *inst, const char **properties) {
    return call<CmpiInstanceProvider>(mi, [&](CmpiInstanceProvider &p) {
        CmpiObjectPath path(op);
        CmpiInstance instance(inst);
        p.modifyInstance(CmpiContext(ctx), path, instance, properties);
        // Modifying returns no data, so the provider is given no result. It still has to be closed
        // for the server, which the plain base wrapper can do.
        CmpiResult(rslt).done();
    });
}

CMPIStatus instDelete(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                      const CMPIObjectPath *op) {
    return call<CmpiInstanceProvider>(mi, [&](CmpiInstanceProvider &p) {
        CmpiObjectPath path(op);
        p.deleteInstance(CmpiContext(ctx), path);
        CmpiResult(rslt).done();
    });
}

CMPIStatus instQuery(CMPIInstanceMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                     const CMPIObjectPath *op, const char *query, const char *lang) {
    return call<CmpiInstanceProvider>(mi, [&](CmpiInstanceProvider &p) {
        CmpiObjectPath path(op);
        CmpiObjectPathResult result(rslt);
        // Query and language may be null from the server; the provider then sees empty strings.
        p.execQuery(CmpiContext(ctx), path, orEmpty(query), orEmpty(lang), result);
        result.done();
    });
}

// Filled by position, so the order must be that of the members of CMPIInstanceMIFT. The compiler
// does not catch every swap: instEnum and instGet have the same signature, and so do instEnumNames
// and instDelete.
const CMPIInstanceMIFT instanceTable = {
    CMPICurrentVersion, CMPICurrentVersion, "ZKLCmpiCpp", instCleanup,
    instEnumNames,      instEnum,           instGet,      instCreate,
    instModify,         instDelete,         instQuery,
};

// --- method

CMPIStatus methCleanup(CMPIMethodMI *mi, const CMPIContext *ctx, CMPIBoolean terminating) {
    return cleanupOf(mi, ctx, terminating);
}

CMPIStatus methInvoke(CMPIMethodMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                      const CMPIObjectPath *op, const char *method, const CMPIArgs *in,
                      CMPIArgs *out) {
    return call<CmpiMethodProvider>(mi, [&](CmpiMethodProvider &p) {
        CmpiObjectPath path(op);
        CmpiArgs args(in);
        // Joins both ways out in one object: the provider delivers its return value to rslt and
        // its named output arguments to out.
        CmpiMethodResult result(rslt, out);
        p.invokeMethod(CmpiContext(ctx), path, CmpiName(method), args, result);
        result.done();
    });
}

const CMPIMethodMIFT methodTable = {
    CMPICurrentVersion, CMPICurrentVersion, "ZKLCmpiCpp", methCleanup, methInvoke,
};

// --- association

CMPIStatus assocCleanup(CMPIAssociationMI *mi, const CMPIContext *ctx, CMPIBoolean terminating) {
    return cleanupOf(mi, ctx, terminating);
}

// The four filters are all C strings, so only their position tells them apart: association class,
// result class, role, result role. That order is kept when they are passed on.
CMPIStatus assocAssociators(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                            const CMPIObjectPath *op, const char *assocClass,
                            const char *resultClass, const char *role, const char *resultRole,
                            const char **properties) {
    return call<CmpiAssociationProvider>(mi, [&](CmpiAssociationProvider &p) {
        CmpiObjectPath path(op);
        CmpiInstanceResult result(rslt);
        p.associators(CmpiContext(ctx), path, CmpiName(assocClass), CmpiName(resultClass),
                      CmpiName(role), CmpiName(resultRole), properties, result);
        result.done();
    });
}

CMPIStatus assocAssociatorNames(CMPIAssociationMI *mi, const CMPIContext *ctx,
                                const CMPIResult *rslt, const CMPIObjectPath *op,
                                const char *assocClass, const char *resultClass, const char *role,
                                const char *resultRole) {
    return call<CmpiAssociationProvider>(mi, [&](CmpiAssociationProvider &p) {
        CmpiObjectPath path(op);
        CmpiObjectPathResult result(rslt);
        p.associatorNames(CmpiContext(ctx), path, CmpiName(assocClass), CmpiName(resultClass),
                          CmpiName(role), CmpiName(resultRole), result);
        result.done();
    });
}

// Takes one class and one role, where associators takes two of each; resultClass comes first here
// as well.
CMPIStatus assocReferences(CMPIAssociationMI *mi, const CMPIContext *ctx, const CMPIResult *rslt,
                           const CMPIObjectPath *op, const char *resultClass, const char *role,
                           const char **properties) {
    return call<CmpiAssociationProvider>(mi, [&](CmpiAssociationProvider &p) {
        CmpiObjectPath path(op);
        CmpiInstanceResult result(rslt);
        p.references(CmpiContext(ctx), path, CmpiName(resultClass), CmpiName(role), properties,
                     result);
        result.done();
    });
}

CMPIStatus assocReferenceNames(CMPIAssociationMI *mi, const CMPIContext *ctx,
                               const CMPIResult *rslt, const CMPIObjectPath *op,
                               const char *resultClass, const char *role) {
    return call<CmpiAssociationProvider>(mi, [&](CmpiAssociationProvider &p) {
        CmpiObjectPath path(op);
        CmpiObjectPathResult result(rslt);
        p.referenceNames(CmpiContext(ctx), path, CmpiName(resultClass), CmpiName(role), result);
        result.done();
    });
}

// Filled by position like instanceTable: instances before names, associators before references.
const CMPIAssociationMIFT associationTable = {
    CMPICurrentVersion, CMPICurrentVersion,   "ZKLCmpiCpp",    assocCleanup,
    assocAssociators,   assocAssociatorNames, assocReferences, assocReferenceNames,
};

// --- indication

CMPIStatus indCleanup(CMPIIndicationMI *mi, const CMPIContext *ctx, CMPIBoolean terminating) {
    return cleanupOf(mi, ctx, terminating);
}

// There is no result object: the status is the whole answer. Returning normally accepts the filter
// with CMPI_RC_OK, and throwing a CmpiStatus refuses it with that code.
CMPIStatus indAuthorize(CMPIIndicationMI *mi, const CMPIContext *ctx, const CMPISelectExp *filter,
                        const char *className, const CMPIObjectPath *op, const char *owner) {
    return call<CmpiIndicationProvider>(mi, [&](CmpiIndicationProvider &p) {
        CmpiObjectPath path(op);
        p.authorizeFilter(CmpiContext(ctx), filter, orEmpty(className), path, orEmpty(owner));
    });
}

// The answer is again carried by the status alone, so a provider that does not want polling has to
// throw.
CMPIStatus indMustPoll(CMPIIndicationMI *mi, const CMPIContext *ctx, const CMPISelectExp *filter,
                       const char *className, const CMPIObjectPath *op) {
    return call<CmpiIndicationProvider>(mi, [&](CmpiIndicationProvider &p) {
        CmpiObjectPath path(op);
        p.mustPoll(CmpiContext(ctx), filter, orEmpty(className), path);
    });
}

CMPIStatus indActivate(CMPIIndicationMI *mi, const CMPIContext *ctx, const CMPISelectExp *filter,
                       const char *className, const CMPIObjectPath *op, CMPIBoolean first) {
    return call<CmpiIndicationProvider>(mi, [&](CmpiIndicationProvider &p) {
        CmpiObjectPath path(op);
        // CMPIBoolean is an integer type; comparing with zero makes a proper bool of whatever
        // nonzero value the server sends.
        p.activateFilter(CmpiContext(ctx), filter, orEmpty(className), path, first != 0);
    });
}

CMPIStatus indDeactivate(CMPIIndicationMI *mi, const CMPIContext *ctx, const CMPISelectExp *filter,
                         const char *className, const CMPIObjectPath *op, CMPIBoolean last) {
    return call<CmpiIndicationProvider>(mi, [&](CmpiIndicationProvider &p) {
        CmpiObjectPath path(op);
        p.deactivateFilter(CmpiContext(ctx), filter, orEmpty(className), path, last != 0);
    });
}

CMPIStatus indEnable(CMPIIndicationMI *mi, const CMPIContext *ctx) {
    return call<CmpiIndicationProvider>(
        mi, [&](CmpiIndicationProvider &p) { p.enableIndications(CmpiContext(ctx)); });
}

CMPIStatus indDisable(CMPIIndicationMI *mi, const CMPIContext *ctx) {
    return call<CmpiIndicationProvider>(
        mi, [&](CmpiIndicationProvider &p) { p.disableIndications(CmpiContext(ctx)); });
}

// Filled by position; indActivate and indDeactivate have the same signature, as do indEnable and
// indDisable, so a swapped pair would still compile.
const CMPIIndicationMIFT indicationTable = {
    CMPICurrentVersion, CMPICurrentVersion, "ZKLCmpiCpp",  indCleanup, indAuthorize,
    indMustPoll,        indActivate,        indDeactivate, indEnable,  indDisable,
};

std::mutex g_blockLock; // guards the pages below
// Start of the free part of the newest page, with g_blockRoom the bytes left behind it. Both start
// empty, so the first provider maps the first page.
char *g_blockNext = nullptr;
std::size_t g_blockRoom = 0;

// Room for one more block.
void *permanentBlock() {
    std::lock_guard<std::mutex> held(g_blockLock);
    constexpr std::size_t kPage = 64 * 1024;
    // Rounds the size up to a multiple of the alignment, so that each block carved after another
    // is aligned too. With an alignment of 8, a size of 300 would become 304.
    constexpr std::size_t kSize = (sizeof(ProviderTables) + alignof(ProviderTables) - 1) /
                                  alignof(ProviderTables) * alignof(ProviderTables);
    // A rest too small for a block is given up when a new page is mapped; a block never spans two
    // pages. Nothing is unmapped.
    if (g_blockRoom < kSize) {
        void *page =
            mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, not with null. The exception leaves the provider's
        // constructor, and the page variables keep their old values.
        if (page == MAP_FAILED)
            throw std::bad_alloc();
        g_blockNext = static_cast<char *>(page);
        g_blockRoom = kPage;
    }
    void *block = g_blockNext;
    g_blockNext += kSize;
    g_blockRoom -= kSize;
    return block;
}

ProviderTables *newTables(CmpiProvider *provider) {
    // Built in place in memory that is never given back, so no delete may be applied to it and its
    // destructor does not run.
    ProviderTables *t = new (permanentBlock()) ProviderTables(provider);
    // The handle is the block itself and not the provider: the block outlives the provider, so a
    // late call can still look up whether one is there.
    t->instance.hdl = t;
    t->instance.ft = &instanceTable;
    t->method.hdl = t;
    t->method.ft = &methodTable;
    t->association.hdl = t;
    t->association.ft = &associationTable;
    t->indication.hdl = t;
    t->indication.ft = &indicationTable;
    return t;
}

} // namespace

// ------------------------------------------------ the interface defaults

CmpiInstanceProvider::CmpiInstanceProvider() {}
// Points into the permanent block, so the server may keep the pointer after the provider is
// deleted. It does not raise the count; whoever hands it out has to do that.
CMPIInstanceMI *CmpiInstanceProvider::getInstanceMI() {
    return &_tables->instance;
}
CmpiInstanceProvider::~CmpiInstanceProvider() {}
// This and the defaults below throw, so an operation that is not overridden fails with its name in
// the message instead of returning an empty result.
void CmpiInstanceProvider::enumInstanceNames(const CmpiContext &, const CmpiObjectPath &,
                                             CmpiObjectPathResult &) {
    unsupported("enumInstanceNames");
}
void CmpiInstanceProvider::enumInstances(const CmpiContext &, const CmpiObjectPath &, const char **,
                                         CmpiInstanceResult &) {
    unsupported("enumInstances");
}
void CmpiInstanceProvider::getInstance(const CmpiContext &, const CmpiObjectPath &, const char **,
                                       CmpiInstanceResult &) {
    unsupported("getInstance");
}
void CmpiInstanceProvider::createInstance(const CmpiContext &, const CmpiObjectPath &,
                                          const CmpiInstance &, CmpiObjectPathResult &) {
    unsupported("createInstance");
}
void CmpiInstanceProvider::modifyInstance(const CmpiContext &, const CmpiObjectPath &,
                                          const CmpiInstance &, const char **) {
    unsupported("modifyInstance");
}
void CmpiInstanceProvider::deleteInstance(const CmpiContext &, const CmpiObjectPath &) {
    unsupported("deleteInstance");
}
void CmpiInstanceProvider::execQuery(const CmpiContext &, const CmpiObjectPath &,
                                     const std::string &, const std::string &,
                                     CmpiObjectPathResult &) {
    unsupported("execQuery");
}

CmpiMethodProvider::CmpiMethodProvider() {}
CMPIMethodMI *CmpiMethodProvider::getMethodMI() {
    return &_tables->method;
}
CmpiMethodProvider::~CmpiMethodProvider() {}
// Replaces the whole method dispatch: an override gets the method name and has to tell the methods
// apart itself.
void CmpiMethodProvider::invokeMethod(const CmpiContext &, const CmpiObjectPath &, const CmpiName &,
                                      const CmpiArgs &, CmpiMethodResult &) {
    unsupported("invokeMethod");
}

CmpiAssociationProvider::CmpiAssociationProvider() {}
CMPIAssociationMI *CmpiAssociationProvider::getAssociationMI() {
    return &_tables->association;
}
CmpiAssociationProvider::~CmpiAssociationProvider() {}
void CmpiAssociationProvider::associators(const CmpiContext &, const CmpiObjectPath &,
                                          const CmpiName &, const CmpiName &, const CmpiName &,
                                          const CmpiName &, const char **, CmpiInstanceResult &) {
    unsupported("associators");
}
void CmpiAssociationProvider::associatorNames(const CmpiContext &, const CmpiObjectPath &,
                                              const CmpiName &, const CmpiName &, const CmpiName &,
                                              const CmpiName &, CmpiObjectPathResult &) {
    unsupported("associatorNames");
}
void CmpiAssociationProvider::references(const CmpiContext &, const CmpiObjectPath &,
                                         const CmpiName &, const CmpiName &, const char **,
                                         CmpiInstanceResult &) {
    unsupported("references");
}
void CmpiAssociationProvider::referenceNames(const CmpiContext &, const CmpiObjectPath &,
                                             const CmpiName &, const CmpiName &,
                                             CmpiObjectPathResult &) {
    unsupported("referenceNames");
}

CmpiIndicationProvider::CmpiIndicationProvider() {}
CMPIIndicationMI *CmpiIndicationProvider::getIndicationMI() {
    return &_tables->indication;
}
CmpiIndicationProvider::~CmpiIndicationProvider() {}
// Returning without an exception means CMPI_RC_OK for the server, so a provider that wants to
// refuse filters has to override this.
void CmpiIndicationProvider::authorizeFilter(const CmpiContext &, const CMPISelectExp *,
                                             const std::string &, const CmpiObjectPath &,
                                             const std::string &) {}
// Throws, unlike its neighbours, because a normal return would tell the server to poll.
void CmpiIndicationProvider::mustPoll(const CmpiContext &, const CMPISelectExp *,
                                      const std::string &, const CmpiObjectPath &) {
    unsupported("mustPoll");
}
// Empty rather than unsupported: a provider that keeps no state for each filter can leave this and
// the three hooks below alone, and the server still gets CMPI_RC_OK.
void CmpiIndicationProvider::activateFilter(const CmpiContext &, const CMPISelectExp *,
                                            const std::string &, const CmpiObjectPath &, bool) {}
void CmpiIndicationProvider::deactivateFilter(const CmpiContext &, const CMPISelectExp *,
                                              const std::string &, const CmpiObjectPath &, bool) {}
void CmpiIndicationProvider::enableIndications(const CmpiContext &) {}
void CmpiIndicationProvider::disableIndications(const CmpiContext &) {}

} // namespace CmpiCpp
