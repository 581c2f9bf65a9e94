// A small CIM server for tests: the CMPI broker tables with in-memory
// encapsulated types, a loader of provider plug-ins through their generic
// factory entry points, routing of requests and up-calls between loaded
// plug-ins and scripted stand-in classes, and recorders of delivered
// indications and of method calls.
//
// Memory follows the standard: objects the broker makes while a call runs
// (factory results, getter results, up-call results) live until that call
// ends unless released; clones live until released.
#ifndef ZKL_SIM_TESTBROKER_H
#define ZKL_SIM_TESTBROKER_H

#include <cmpidt.h>
#include <cmpift.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace simbroker {

// An owned CMPI value: encapsulated members are clones owned by the value.
class Value {
  public:
    Value();
    // Copies `value` of `type`; nullptr is a null value. For CMPI_chars
    // `value` is the char* itself and becomes a string.
    Value(const CMPIValue *value, CMPIType type);
    // A string value holding a copy of `text` (null for nullptr).
    static Value chars(const char *text) {
        return Value(reinterpret_cast<const CMPIValue *>(text), CMPI_chars);
    }
    Value(const Value &other);
    Value &operator=(const Value &other);
    ~Value();
    const CMPIData &data() const { return _d; }
    bool isNull() const { return (_d.state & CMPI_nullValue) != 0; }

  private:
    void _release();
    CMPIData _d;
};

typedef std::vector<std::pair<std::string, Value>> NamedValues;

// The answer to one request.
struct Reply {
    CMPIrc rc = CMPI_RC_OK;
    std::string msg;
    std::vector<Value> items; // instances, paths or (for methods) the return value
    NamedValues outArgs;      // a method's output arguments
    bool ok() const { return rc == CMPI_RC_OK; }
};

struct IndicationRecord {
    std::string nameSpace;
    Value instance;       // CMPI_instance
    std::string provider; // whose broker delivered it; "" for the broker's own
};

struct CallRecord {
    std::string path; // text of the target path
    std::string method;
    NamedValues args;
    std::string target; // provider name, or "stand-in"
    CMPIrc rc;
};

class TestBroker {
  public:
    TestBroker();
    ~TestBroker();
    TestBroker(const TestBroker &) = delete;
    TestBroker &operator=(const TestBroker &) = delete;

    // The broker's own table. Each provider is handed a table of its own
    // (same functions), so that the broker knows who delivers an indication.
    const CMPIBroker *cmpi() const { return &_broker; }

    // ---- configuration (see README for the line format)
    bool loadConfigFile(const std::string &path, std::string &error);
    bool configLine(const std::string &line, const std::string &baseDir, std::string &error);

    // Names a provider served by a plug-in library (loaded once per path).
    bool addPlugin(const std::string &provider, const std::string &library, std::string &error);
    // Names a provider built into the calling program (unit tests): the
    // four generic factories, any of them null.
    struct Factories {
        CMPIGenericInstanceMIFactory instance = nullptr;
        CMPIGenericAssociationMIFactory association = nullptr;
        CMPIGenericMethodMIFactory method = nullptr;
        CMPIGenericIndicationMIFactory indication = nullptr;
    };
    bool addProvider(const std::string &provider, const Factories &factories, std::string &error);
    enum Kind { INSTANCE, ASSOCIATION, INDICATION };
    bool registerClass(Kind kind, const std::string &provider, const std::string &nameSpace,
                       const std::string &className, std::string &error);
    void setSuperclass(const std::string &className, const std::string &superclass);
    // Names the keys a class declares (its superclasses' keys come first).
    // An object path the broker makes for such a class, by newObjectPath or
    // as the class path of an enumeration, carries one slot per key, empty
    // until set: counted by getKeyCount and answered by getKeyAt with
    // CMPI_RC_ERR_NO_SUCH_PROPERTY, as the standard allows.
    void declareKeys(const std::string &className, const std::vector<std::string> &keys);
    std::vector<std::string> classKeys(const std::string &className) const;
    bool isA(const std::string &className, const std::string &ancestor) const;
    // A stand-in instance, copied (its path gives namespace, class and keys).
    void addStandinInstance(const CMPIInstance *instance);
    // A stand-in method: answers with `returned` (may be null) and records.
    void addStandinMethod(const std::string &nameSpace, const std::string &className,
                          const std::string &method, const Value &returned);
    // Makes an operation on a class fail: operation is a request name
    // (getInstance, enumInstances, enumInstanceNames, associators, references,
    // associatorNames, referenceNames, deliverIndication) or a method name.
    void addFailure(const std::string &nameSpace, const std::string &className,
                    const std::string &operation, CMPIrc rc, const std::string &msg);
    // The plug-in libraries are opened RTLD_GLOBAL (the harsher case for
    // symbol clashes) unless this is set before loading.
    void setLocalLoading(bool local) { _localLoading = local; }
    // Imitates a server fault: the enumerations of up-calls hand out their
    // instance and reference elements with state CMPI_nullValue beside a
    // valid pointer.
    void setNullFlaggedUpcallElements(bool on) { _nullFlagged = on; }
    bool nullFlaggedUpcallElements() const { return _nullFlagged; }
    // Makes every delivery of an indication take this long, and counts the
    // deActivateFilter and disableIndications calls that a provider entered
    // and finished while one of its own deliveries was still in progress:
    // a server that frees a deactivated filter while a delivery walks its
    // filters needs the two kept apart.
    void setDeliveryDelay(unsigned milliseconds) { _deliveryDelayMs = milliseconds; }
    unsigned long deactivationsDuringDelivery() const { return _overlaps.load(); }

    // ---- requests, as a client of the server makes them
    Reply enumInstances(const CMPIObjectPath *classPath, const char **properties = nullptr);
    Reply enumInstanceNames(const CMPIObjectPath *classPath);
    Reply getInstance(const CMPIObjectPath *path, const char **properties = nullptr);
    Reply associators(const CMPIObjectPath *path, const char *assocClass, const char *resultClass,
                      const char *role, const char *resultRole, const char **properties = nullptr);
    Reply associatorNames(const CMPIObjectPath *path, const char *assocClass,
                          const char *resultClass, const char *role, const char *resultRole);
    Reply references(const CMPIObjectPath *path, const char *resultClass, const char *role,
                     const char **properties = nullptr);
    Reply referenceNames(const CMPIObjectPath *path, const char *resultClass, const char *role);
    Reply invokeMethod(const CMPIObjectPath *path, const std::string &method,
                       const NamedValues &in);
    // Subscribing to an indication class authorizes and activates a filter
    // on its providers (enabling indications with the first activation);
    // unsubscribing deactivates and, with the last, disables.
    Reply subscribe(const std::string &nameSpace, const std::string &className);
    Reply unsubscribe(const std::string &nameSpace, const std::string &className);

    std::vector<IndicationRecord> indications() const;
    void clearIndications();
    std::vector<CallRecord> calls() const;

    // Cleans up every table obtained (terminating) and closes the libraries.
    void unloadAll();

    // ---- helpers for the command line and tests
    // Builds a path from its text form (//host/ns:Class.Key="v",N=5,R=<path>);
    // the path lives until the current call (or the broker's root scope) ends.
    CMPIObjectPath *parsePath(const std::string &text, std::string &error);
    // A typed value from "type:text" (or a bare text as a string); arrays as
    // "type[]:a,b,c". Types: the standard's names (uint16, string, boolean,
    // datetime, ref ...).
    static bool parseTypedValue(TestBroker &broker, const std::string &text, Value &out,
                                std::string &error);

    // The broker handling up-calls from a CMPIBroker pointer.
    static TestBroker *from(const CMPIBroker *mb);

    struct Provider;
    struct Registration;

    // Internal routing, also behind the up-calls.
    CMPIStatus routeEnum(const CMPIContext *ctx, const CMPIObjectPath *op, const char **props,
                         bool names, CMPIResult *out);
    CMPIStatus routeGet(const CMPIContext *ctx, const CMPIObjectPath *op, const char **props,
                        CMPIResult *out);
    enum AssocOp { ASSOCIATORS, ASSOCIATOR_NAMES, REFERENCES, REFERENCE_NAMES };
    CMPIStatus routeAssoc(const CMPIContext *ctx, AssocOp which, const CMPIObjectPath *op,
                          const char *assocClass, const char *resultClass, const char *role,
                          const char *resultRole, const char **props, CMPIResult *out);
    CMPIStatus routeInvoke(const CMPIContext *ctx, const CMPIObjectPath *op, const char *method,
                           const CMPIArgs *in, CMPIArgs *out, CMPIResult *result);
    // An indication delivered through the broker handed to a provider is
    // that provider's: it is kept only while a subscription to its class is
    // active and the provider registered the class, as a server that
    // matches subscriptions per provider does; one delivered through
    // cmpi() is always kept.
    CMPIStatus routeIndication(const CMPIBroker *mb, const CMPIContext *ctx, const char *ns,
                               const CMPIInstance *ind);

  private:
    struct Library;
    struct StandinMethod;
    struct Failure;

    const Failure *_failure(const std::string &ns, const std::string &cls,
                            const std::string &op) const;
    bool _classKnown(const std::string &ns, const std::string &cls) const;
    Provider *_newProvider(const std::string &name, std::string &error);
    CMPIInstanceMI *_instanceMI(Provider &p, const CMPIContext *ctx, CMPIStatus &st);
    CMPIMethodMI *_methodMI(Provider &p, const CMPIContext *ctx, CMPIStatus &st);
    CMPIAssociationMI *_associationMI(Provider &p, const CMPIContext *ctx, CMPIStatus &st);
    CMPIIndicationMI *_indicationMI(Provider &p, const CMPIContext *ctx, CMPIStatus &st);
    void _recordCall(const CMPIObjectPath *op, const char *method, const CMPIArgs *in,
                     const std::string &target, CMPIrc rc);
    Reply _subscription(const std::string &ns, const std::string &cls, bool on);
    bool _subscribedFrom(const Provider &p, const std::string &ns, const std::string &cls) const;
    struct Span;
    void _noteDeactivation(const Span &span);

    CMPIBroker _broker;
    bool _localLoading = false;
    std::atomic<bool> _nullFlagged{false};
    std::atomic<unsigned> _deliveryDelayMs{0};
    std::atomic<unsigned long> _sequence{0}, _overlaps{0};
    struct Span {
        const Provider *provider;
        unsigned long from, to;
    };
    std::vector<Span> _deactivations; // under _lock
    mutable std::recursive_mutex _lock;
    std::vector<std::unique_ptr<Library>> _libraries;
    std::vector<std::unique_ptr<Provider>> _providers;
    std::vector<std::unique_ptr<Registration>> _registrations;
    std::map<std::string, std::string> _superclass;        // lower-case class -> superclass
    std::map<std::string, std::vector<std::string>> _keys; // lower-case class -> own keys
    std::vector<Value> _standinInstances;
    std::vector<std::unique_ptr<StandinMethod>> _standinMethods;
    std::vector<std::unique_ptr<Failure>> _failures;
    std::vector<IndicationRecord> _indications;
    std::vector<CallRecord> _calls;
    std::map<std::string, int> _activations; // lower-case ns:class -> count
};

// Objects made while a scope lives belong to it and go when it ends (one
// server call, or a piece of test code standing in for one).
class CallScope {
  public:
    CallScope();
    ~CallScope();
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

  private:
    void *_arena;
};

// Text forms used by the command line and by tests.
std::string typeName(CMPIType type); // "uint16", "string[]" ...
std::string dataText(const CMPIData &data);
std::string pathText(const CMPIObjectPath *path);
std::string dataJson(const CMPIData &data);
// {"path":"...","properties":{"Name":{"type":..,"code":..,"value":..}}}
std::string instanceJson(const CMPIInstance *instance);
std::string jsonString(const std::string &s);

} // namespace simbroker

#endif
