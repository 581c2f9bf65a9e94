#include "TestBroker.h"

#include "Objects.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace simbroker {

// ------------------------------------------------------------ structures

struct TestBroker::Library {
    // The path text is the identity of a library: addPlugin compares it as given, so two providers
    // naming the same path share one handle, which unloadAll closes once.
    std::string path;
    void *handle = nullptr;
};

// One named provider with its tables for up to four interfaces, each fetched on first need. It is
// held by unique_ptr, so registrations and routes can keep plain pointers to it while the provider
// list grows.
struct TestBroker::Provider {
    std::string name;
    // A copy of the broker's own header. All copies carry the same hdl, so TestBroker::from works
    // on each, while the address of the copy tells routeIndication which provider is calling.
    CMPIBroker broker; // handed to this provider alone
    Library *library = nullptr;
    Factories factories; // used when there is no library
    // These separate "not asked yet" from "asked and got nothing": a null table with its flag set
    // means the factory is not called again.
    bool triedInstance = false, triedMethod = false, triedAssociation = false,
         triedIndication = false;
    CMPIInstanceMI *instance = nullptr;
    CMPIMethodMI *method = nullptr;
    CMPIAssociationMI *association = nullptr;
    CMPIIndicationMI *indication = nullptr;
};

// Ties a provider to one class in one namespace for one kind of request. The provider pointer is
// borrowed from the provider list, so both lists are emptied together in unloadAll.
struct TestBroker::Registration {
    Kind kind;
    Provider *provider;
    std::string ns, cls;
};

// A canned method answer, used by routeInvoke when no provider is registered for exactly this
// class. A null value means that the call succeeds without returning anything.
struct TestBroker::StandinMethod {
    std::string ns, cls, method;
    Value returned;
};

// An error to answer instead of routing. The op is an operation name such as "getInstance", or the
// name of a method, and the class may be "*" to match whatever class is asked for.
struct TestBroker::Failure {
    std::string ns, cls, op;
    CMPIrc rc;
    std::string msg;
};

namespace {

CMPIStatus ok() {
    return status(CMPI_RC_OK);
}

// Gives an empty namespace for a null or foreign path, so a client request can still build its
// context; the route then rejects the path with a proper status.
std::string pathNs(const CMPIObjectPath *op) {
    PathObj *p = pathOf(op);
    return p != nullptr ? p->ns : std::string();
}

} // namespace

// ------------------------------------------------------- broker: up-calls

TestBroker *TestBroker::from(const CMPIBroker *mb) {
    // Reads the owner from hdl, so it accepts the broker's own header and any provider's copy of
    // it alike.
    return mb != nullptr ? static_cast<TestBroker *>(mb->hdl) : nullptr;
}

namespace {

// A thread of the provider's own works between attachThread and
// detachThread as one request does: what it makes there goes at detach.
// The context prepared for it is freed by detachThread.
thread_local std::vector<Arena *> t_attached;

CMPIContext *bPrepareAttach(const CMPIBroker *, const CMPIContext *ctx) {
    ContextObj *o = contextOf(ctx);
    if (o == nullptr)
        return nullptr;
    // The copy is put in no arena, because the new thread may use it after the request that
    // prepared it has ended and its scope is gone. A null or foreign context gives null.
    ContextObj *copy = new ContextObj;
    copy->entries = o->entries;
    return &copy->c;
}
// Opens an arena on the calling thread, so it must run on the new thread itself and not on the one
// that prepared the context. The context is only checked here; t_attached remembers the arena for
// the matching detach.
CMPIStatus bAttach(const CMPIBroker *, const CMPIContext *ctx) {
    if (contextOf(ctx) == nullptr)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "attachThread without a prepared context");
    Arena *a = new Arena;
    pushArena(a);
    t_attached.push_back(a);
    return ok();
}
// Undoes the latest attach of this thread. Without one, or with a foreign context, it changes
// nothing and reports an invalid parameter.
CMPIStatus bDetach(const CMPIBroker *, const CMPIContext *ctx) {
    ContextObj *o = contextOf(ctx);
    if (o == nullptr || t_attached.empty())
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "detachThread without attachThread");
    Arena *a = t_attached.back();
    t_attached.pop_back();
    // The arena has to leave the thread's scope stack before it is deleted, or currentArena would
    // go on handing out a freed one. The context lies outside that arena and is released on its
    // own.
    popArena(a);
    delete a;
    releaseObj(o);
    return ok();
}

CMPIStatus bDeliver(const CMPIBroker *mb, const CMPIContext *ctx, const char *ns,
                    const CMPIInstance *ind) {
    TestBroker *b = TestBroker::from(mb);
    if (b == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    // The handle is passed on as it came, not replaced by the broker's own header, because
    // routeIndication finds the sending provider by this address.
    return b->routeIndication(mb, ctx, ns, ind);
}

// Runs one routed request in a scope of its own and hands its results to
// the caller as an enumeration of the caller's scope.
template <class F> CMPIEnumeration *asEnumeration(const TestBroker *b, F &&route, CMPIStatus *rc) {
    // The caller's arena must be fetched before the inner scope opens, since from then on
    // currentArena answers with the inner one.
    Arena &outer = currentArena();
    // Left untracked until the request has succeeded: on failure it can then be deleted directly,
    // with no arena holding a pointer to it.
    EnumObj *e = new EnumObj;
    e->flagNull = b != nullptr && b->nullFlaggedUpcallElements();
    CMPIrc code;
    std::string msg;
    {
        CallScope inner;
        ResultObj *r = newResult();
        CMPIStatus st = route(&r->c);
        code = st.rc;
        // A status message made by the provider belongs to the inner scope, so its text is saved
        // as a plain string and made into a new message after that scope has closed.
        msg = statusText(st);
        // The result object goes with the inner scope. Swapping the vectors moves its values into
        // the enumeration, which outlives it.
        e->items.swap(r->items);
    }
    if (code != CMPI_RC_OK) {
        delete e;
        setRc(rc, code, msg);
        return nullptr;
    }
    outer.track(e);
    setRc(rc, CMPI_RC_OK);
    return &e->c;
}

CMPIEnumeration *bEnumNames(const CMPIBroker *mb, const CMPIContext *ctx, const CMPIObjectPath *op,
                            CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    // Names are asked for with the same route as full instances: the flag is true and there is no
    // property list, as a path has no properties to filter.
    return asEnumeration(
        b, [&](CMPIResult *r) { return b->routeEnum(ctx, op, nullptr, true, r); }, rc);
}

CMPIEnumeration *bEnum(const CMPIBroker *mb, const CMPIContext *ctx, const CMPIObjectPath *op,
                       const char **props, CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    return asEnumeration(
        b, [&](CMPIResult *r) { return b->routeEnum(ctx, op, props, false, r); }, rc);
}

// Takes the first non-null instance among the results and gives the caller a clone of it. The
// enumeration that held the original stays in the caller's scope until that ends. A provider that
// answers OK without delivering an instance is turned into a not-found error.
CMPIInstance *bGet(const CMPIBroker *mb, const CMPIContext *ctx, const CMPIObjectPath *op,
                   const char **props, CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    CMPIEnumeration *e = asEnumeration(
        b, [&](CMPIResult *r) { return b->routeGet(ctx, op, props, r); }, rc);
    if (e == nullptr)
        return nullptr;
    EnumObj *o = objOf<EnumObj>(e, &enumerationFT);
    for (Value &v : o->items) {
        if (v.data().type == CMPI_instance && !v.isNull()) {
            CMPIInstance *copy = v.data().value.inst->ft->clone(v.data().value.inst, nullptr);
            // the caller's own object, as a server's answer is
            instOf(copy)->cloned = false;
            // Ties the clone to the caller's scope, so a provider need not release what it got.
            currentArena().track(instOf(copy));
            return copy;
        }
    }
    setRc(rc, CMPI_RC_ERR_NOT_FOUND, "no instance " + pathText(op));
    return nullptr;
}

CMPIObjectPath *bCreate(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *,
                        const CMPIInstance *, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "createInstance not routed by this broker");
    return nullptr;
}
CMPIStatus bModify(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *,
                   const CMPIInstance *, const char **) {
    return status(CMPI_RC_ERR_NOT_SUPPORTED, "modifyInstance not routed by this broker");
}
CMPIStatus bDelete(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *) {
    return status(CMPI_RC_ERR_NOT_SUPPORTED, "deleteInstance not routed by this broker");
}
CMPIEnumeration *bQuery(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *,
                        const char *, const char *, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "queries not supported by this broker");
    return nullptr;
}

CMPIEnumeration *bAssociators(const CMPIBroker *mb, const CMPIContext *ctx,
                              const CMPIObjectPath *op, const char *assocClass,
                              const char *resultClass, const char *role, const char *resultRole,
                              const char **props, CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    return asEnumeration(
        b,
        [&](CMPIResult *r) {
            return b->routeAssoc(ctx, TestBroker::ASSOCIATORS, op, assocClass, resultClass, role,
                                 resultRole, props, r);
        },
        rc);
}
CMPIEnumeration *bAssociatorNames(const CMPIBroker *mb, const CMPIContext *ctx,
                                  const CMPIObjectPath *op, const char *assocClass,
                                  const char *resultClass, const char *role, const char *resultRole,
                                  CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    return asEnumeration(
        b,
        [&](CMPIResult *r) {
            return b->routeAssoc(ctx, TestBroker::ASSOCIATOR_NAMES, op, assocClass, resultClass,
                                 role, resultRole, nullptr, r);
        },
        rc);
}
CMPIEnumeration *bReferences(const CMPIBroker *mb, const CMPIContext *ctx, const CMPIObjectPath *op,
                             const char *resultClass, const char *role, const char **props,
                             CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    return asEnumeration(
        b,
        [&](CMPIResult *r) {
            // References have no association class or result role to filter by, so both are passed
            // as null and the result class takes the filter's part in routeAssoc.
            return b->routeAssoc(ctx, TestBroker::REFERENCES, op, nullptr, resultClass, role,
                                 nullptr, props, r);
        },
        rc);
}
CMPIEnumeration *bReferenceNames(const CMPIBroker *mb, const CMPIContext *ctx,
                                 const CMPIObjectPath *op, const char *resultClass,
                                 const char *role, CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    return asEnumeration(
        b,
        [&](CMPIResult *r) {
            return b->routeAssoc(ctx, TestBroker::REFERENCE_NAMES, op, nullptr, resultClass, role,
                                 nullptr, nullptr, r);
        },
        rc);
}

// Routes a method call in a scope of its own but lets the provider fill the caller's `out`
// directly. The return value is the first item delivered; later items are dropped. A call that
// succeeds without delivering one gives the not-found data together with an OK status.
CMPIData bInvoke(const CMPIBroker *mb, const CMPIContext *ctx, const CMPIObjectPath *op,
                 const char *method, const CMPIArgs *in, CMPIArgs *out, CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    Arena &outer = currentArena();
    CMPIData result = notFoundData();
    ArrayObj *holder = nullptr; // keeps the return value alive in the caller's scope
    CMPIrc code;
    std::string msg;
    {
        CallScope inner;
        ResultObj *r = newResult();
        CMPIStatus st = b->routeInvoke(ctx, op, method, in, out, &r->c);
        code = st.rc;
        msg = statusText(st);
        if (code == CMPI_RC_OK && !r->items.empty()) {
            // CMPIData may point at an object, and the result that holds it ends with this scope.
            // An array object of size 0 with the value pushed into it serves as its new owner.
            holder = new ArrayObj(r->items[0].data().type, 0);
            holder->items.push_back(r->items[0]);
        }
    }
    setRc(rc, code, msg);
    if (holder != nullptr) {
        // Tracking waits until the inner scope has closed and uses the arena saved at the start,
        // so the returned data stays valid as long as the caller's other objects.
        outer.track(holder);
        result = holder->items[0].data();
    }
    return result;
}

CMPIStatus bSetProperty(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *,
                        const char *, const CMPIValue *, CMPIType) {
    return status(CMPI_RC_ERR_NOT_SUPPORTED, "property requests not supported by this broker");
}
CMPIData bGetProperty(const CMPIBroker *, const CMPIContext *, const CMPIObjectPath *, const char *,
                      CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "property requests not supported by this broker");
    return notFoundData();
}

// The entries are positional and must follow the member order of CMPIBrokerFT. That order is not
// the order of the functions above: bGet comes directly after bEnumNames, and bEnum only after
// bQuery.
const CMPIBrokerFT brokerFT = {
    CMPI_MB_Class_1 | CMPI_MB_Supports_IndicationMI,
    CMPICurrentVersion,
    "ZKL test broker",
    bPrepareAttach,
    bAttach,
    bDetach,
    bDeliver,
    bEnumNames,
    bGet,
    bCreate,
    bModify,
    bDelete,
    bQuery,
    bEnum,
    bAssociators,
    bAssociatorNames,
    bReferences,
    bReferenceNames,
    bInvoke,
    bSetProperty,
    bGetProperty,
};

// ------------------------------------------------- broker: encapsulated

CMPIInstance *eNewInstance(const CMPIBroker *, const CMPIObjectPath *op, CMPIStatus *rc) {
    // The new instance takes its path from `op`, so a foreign path is refused: there would be no
    // PathObj to build from.
    PathObj *p = pathOf(op);
    if (p == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_PARAMETER, "instance needs a path of this broker");
        return nullptr;
    }
    InstObj *i = new InstObj(p);
    currentArena().track(i);
    setRc(rc, CMPI_RC_OK);
    return &i->c;
}
// A null namespace or class counts as empty text. The path starts with an empty slot for each key
// that the class and its ancestors declare, so key counts include keys that have not been set yet;
// a null broker handle leaves the slots out.
CMPIObjectPath *eNewPath(const CMPIBroker *mb, const char *ns, const char *cn, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_OK);
    PathObj *p = newPath(ns != nullptr ? ns : "", cn != nullptr ? cn : "");
    if (TestBroker *b = TestBroker::from(mb))
        addKeySlots(p->keys, b->classKeys(p->cls));
    return &p->c;
}
CMPIArgs *eNewArgs(const CMPIBroker *, CMPIStatus *rc) {
    ArgsObj *a = new ArgsObj;
    currentArena().track(a);
    setRc(rc, CMPI_RC_OK);
    return &a->c;
}
CMPIString *eNewString(const CMPIBroker *, const char *data, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_OK);
    return data != nullptr ? newString(data) : newNullString();
}
CMPIArray *eNewArray(const CMPIBroker *, CMPICount max, CMPIType type, CMPIStatus *rc) {
    // The size comes straight from the provider and is allocated at once, so more than a million
    // elements is answered with an error; exactly 1000000 still passes.
    if (max > 1000000) {
        setRc(rc, CMPI_RC_ERR_INVALID_PARAMETER, "array too large");
        return nullptr;
    }
    // Callers may pass either the element type or the array type, so the array bit is cleared:
    // CMPI_stringA and CMPI_string both give string elements. Plain char* elements are kept as
    // strings as well.
    CMPIType element = static_cast<CMPIType>(type & ~CMPI_ARRAY);
    if (element == CMPI_chars)
        element = CMPI_string;
    ArrayObj *a = new ArrayObj(element, max);
    currentArena().track(a);
    setRc(rc, CMPI_RC_OK);
    return &a->c;
}
// Microseconds since the Unix epoch: 5 seconds and 250 microseconds give 5000250. The
// multiplication is done in 64 bits because the product soon passes 32.
uint64_t nowMicros() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint64_t>(tv.tv_sec) * 1000000ULL + static_cast<uint64_t>(tv.tv_usec);
}
CMPIDateTime *eNewDateTime(const CMPIBroker *, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_OK);
    return &newDateTime(nowMicros(), false)->c;
}
CMPIDateTime *eNewDateTimeBin(const CMPIBroker *, CMPIUint64 bin, CMPIBoolean interval,
                              CMPIStatus *rc) {
    setRc(rc, CMPI_RC_OK);
    return &newDateTime(bin, interval != 0)->c;
}
CMPIDateTime *eNewDateTimeChars(const CMPIBroker *, const char *text, CMPIStatus *rc) {
    uint64_t micros;
    bool interval;
    // parseDateTime fills both values when it succeeds, and they have no value before that, so
    // they are read only after this test.
    if (text == nullptr || !parseDateTime(text, micros, interval)) {
        setRc(rc, CMPI_RC_ERR_INVALID_PARAMETER,
              std::string("not a CIM datetime: ") + (text != nullptr ? text : "(null)"));
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return &newDateTime(micros, interval)->c;
}
CMPISelectExp *eNewSelectExp(const CMPIBroker *, const char *, const char *, CMPIArray **,
                             CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "queries not supported by this broker");
    return nullptr;
}
CMPIBoolean eClassPathIsA(const CMPIBroker *mb, const CMPIObjectPath *op, const char *type,
                          CMPIStatus *rc) {
    TestBroker *b = TestBroker::from(mb);
    PathObj *p = pathOf(op);
    if (b == nullptr || p == nullptr || type == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_PARAMETER);
        return 0;
    }
    setRc(rc, CMPI_RC_OK);
    // The test includes the class itself, so a path of class A is also an A. Classes without a
    // declared superclass match only their own name.
    return b->isA(p->cls, type) ? 1 : 0;
}

// The type name of one of our objects, by its function table.
const char *objectType(const void *object) {
    // CMPI objects of all types begin with hdl and ft in this order, which is what lets an untyped
    // pointer be read this way. The pointer must therefore be null or refer to some CMPI object.
    struct Header {
        void *hdl;
        const void *ft;
    };
    if (object == nullptr)
        return nullptr;
    static const struct {
        const void *ft;
        const char *name;
    } types[] = {
        {&instanceFT, "CMPIInstance"},
        {&pathFT, "CMPIObjectPath"},
        {&argsFT, "CMPIArgs"},
        {&stringFT, "CMPIString"},
        {&arrayFT, "CMPIArray"},
        {&dateTimeFT, "CMPIDateTime"},
        {&enumerationFT, "CMPIEnumeration"},
        {&contextFT, "CMPIContext"},
        {&resultFT, "CMPIResult"},
    };
    // The address of the table decides the type, so an object with another maker's table is
    // unknown here even when it is, say, a CMPIString.
    const void *ft = static_cast<const Header *>(object)->ft;
    for (const auto &t : types)
        if (t.ft == ft)
            return t.name;
    return nullptr;
}

// Paths, strings and instances give their content: path text, the string itself and JSON. The
// other known types give just their type name.
CMPIString *eToString(const CMPIBroker *, const void *object, CMPIStatus *rc) {
    const char *t = objectType(object);
    if (t == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    if (strcmp(t, "CMPIObjectPath") == 0)
        return newString(pathText(static_cast<const CMPIObjectPath *>(object)));
    if (strcmp(t, "CMPIString") == 0)
        return newString(stringOf(static_cast<const CMPIString *>(object)));
    if (strcmp(t, "CMPIInstance") == 0) {
        // dataJson works on typed data, so the instance pointer is wrapped in a Value first. The
        // union is cleared beforehand so that its unused bytes are not left undefined.
        CMPIValue v;
        memset(&v, 0, sizeof v);
        v.inst = const_cast<CMPIInstance *>(static_cast<const CMPIInstance *>(object));
        Value val(&v, CMPI_instance);
        return newString(dataJson(val.data()));
    }
    return newString(t);
}
// Compares exact type names with case. An unknown object gives false with an invalid-handle
// status, while a null type name gives false with an OK status for a known object.
CMPIBoolean eIsOfType(const CMPIBroker *, const void *object, const char *type, CMPIStatus *rc) {
    const char *t = objectType(object);
    setRc(rc, t != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return t != nullptr && type != nullptr && strcmp(t, type) == 0 ? 1 : 0;
}
CMPIString *eGetType(const CMPIBroker *, const void *object, CMPIStatus *rc) {
    const char *t = objectType(object);
    if (t == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return newString(t);
}
// Message catalogues are not kept: the default message comes back with its
// placeholders $0 to $9 replaced by the inserts, which follow `count` as
// (type, value) pairs of the formatting macros' kinds.
CMPIString *eGetMessage(const CMPIBroker *, const char *, const char *defMsg, CMPIStatus *rc,
                        CMPICount count, ...) {
    std::vector<std::string> inserts;
    va_list args;
    va_start(args, count);
    // Stops at ten because a placeholder has a single digit. Each pass must take exactly one type
    // and one value off the list, or all later inserts would be read at the wrong place.
    for (CMPICount i = 0; i < count && i < 10; ++i) {
        int type = va_arg(args, int);
        switch (type) {
        case CMPI_sint32:
            inserts.push_back(std::to_string(va_arg(args, long)));
            break;
        case CMPI_uint32:
            inserts.push_back(std::to_string(va_arg(args, unsigned long)));
            break;
        case CMPI_sint64:
            inserts.push_back(std::to_string(va_arg(args, long long)));
            break;
        case CMPI_uint64:
            inserts.push_back(std::to_string(va_arg(args, unsigned long long)));
            break;
        case CMPI_real64: {
            char buf[64];
            // This format keeps six significant digits, so 0.1234567 is shown as 0.123457.
            snprintf(buf, sizeof buf, "%g", va_arg(args, double));
            inserts.push_back(buf);
            break;
        }
        case CMPI_boolean:
            inserts.push_back(va_arg(args, int) ? "true" : "false");
            break;
        case CMPI_chars: {
            const char *text = va_arg(args, const char *);
            inserts.push_back(text != nullptr ? text : "");
            break;
        }
        case CMPI_string:
            inserts.push_back(stringOf(va_arg(args, const CMPIString *)));
            break;
        default: // the rest cannot be read past: stop here
            // The break below leaves just the switch; setting the counter to the count is what
            // ends the loop. Inserts read up to here are still used.
            i = count;
            break;
        }
    }
    va_end(args);
    std::string out;
    for (const char *p = defMsg != nullptr ? defMsg : ""; *p != '\0'; ++p) {
        // A placeholder without an insert stays as it is. With the inserts "sda" and "3", "disk $0
        // has $1 of $2" becomes "disk sda has 3 of $2". Inserted text is not scanned again, so a
        // "$1" within an insert is left alone.
        if (p[0] == '$' && p[1] >= '0' && p[1] <= '9' &&
            static_cast<size_t>(p[1] - '0') < inserts.size()) {
            out += inserts[static_cast<size_t>(p[1] - '0')];
            ++p;
        } else {
            out += *p;
        }
    }
    setRc(rc, CMPI_RC_OK);
    return newString(out);
}
CMPIStatus eLogMessage(const CMPIBroker *, int severity, const char *id, const char *text,
                       const CMPIString *string) {
    // The plain text wins when both forms are given; the CMPIString is read only when `text` is
    // null.
    fprintf(stderr, "broker log %d [%s] %s\n", severity, id != nullptr ? id : "",
            text != nullptr ? text : stringOf(string).c_str());
    return ok();
}
CMPIStatus eTrace(const CMPIBroker *, int level, const char *component, const char *text,
                  const CMPIString *string) {
    fprintf(stderr, "broker trace %d [%s] %s\n", level, component != nullptr ? component : "",
            text != nullptr ? text : stringOf(string).c_str());
    return ok();
}

// The extended-error and message-file entries stay NULL, as a standard
// server may leave them.
const CMPIBrokerEncFT encFT = {
    CMPICurrentVersion,
    eNewInstance,
    eNewPath,
    eNewArgs,
    eNewString,
    eNewArray,
    eNewDateTime,
    eNewDateTimeBin,
    eNewDateTimeChars,
    eNewSelectExp,
    eClassPathIsA,
    eToString,
    eIsOfType,
    eGetType,
    eGetMessage,
    eLogMessage,
    eTrace,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---------------------------------------------------- broker: OS services

struct ThreadStart {
    void *(*start)(void *);
    void *parm;
};
char *xResolve(const char *filename) {
    if (filename == nullptr)
        return nullptr;
    // Builds the Linux file name of a library, so "abc" gives "libabc.so". The result comes from
    // strdup and is the caller's to free; it is not tied to a scope.
    std::string name = std::string("lib") + filename + ".so";
    return strdup(name.c_str());
}
// A joinable thread is returned as a heap-allocated pthread_t that xJoin frees. A detached one has
// nothing left to free, so the value 1 stands for "started" and keeps it apart from null, which
// means that creation failed.
CMPI_THREAD_TYPE xNewThread(CMPI_THREAD_RETURN (*start)(void *), void *parm, int detached) {
    pthread_t *t = new pthread_t;
    if (pthread_create(t, nullptr, start, parm) != 0) {
        delete t;
        return nullptr;
    }
    if (detached) {
        pthread_detach(*t);
        delete t;
        return reinterpret_cast<CMPI_THREAD_TYPE>(1);
    }
    return t;
}
// Accepts the handle of a joinable thread once, since it is deleted after the join. Null and the
// detached marker 1 are no pointers to a thread and give EINVAL.
int xJoin(CMPI_THREAD_TYPE thread, CMPI_THREAD_RETURN *retval) {
    pthread_t *t = static_cast<pthread_t *>(thread);
    if (t == nullptr || thread == reinterpret_cast<CMPI_THREAD_TYPE>(1))
        return EINVAL;
    int r = pthread_join(*t, retval);
    delete t;
    return r;
}
int xExit(CMPI_THREAD_RETURN value) {
    pthread_exit(value);
}
int xCancel(CMPI_THREAD_TYPE thread) {
    pthread_t *t = static_cast<pthread_t *>(thread);
    return t != nullptr ? pthread_cancel(*t) : EINVAL;
}
int xSleep(CMPIUint32 msec) {
    return usleep(static_cast<useconds_t>(msec) * 1000);
}
std::mutex g_onceLock;
// One process-wide lock guards all flags and is held while init runs, so a second thread with the
// same flag waits until the set-up is complete. As the lock is not recursive, init must not come
// back into this function.
int xOnce(int *once, void (*init)(void)) {
    std::lock_guard<std::mutex> g(g_onceLock);
    if (once != nullptr && *once == 0) {
        *once = 1;
        init();
    }
    return 0;
}
// The cleanup function runs at thread exit for a thread whose value under this key is not null, as
// with any pthread key.
int xNewKey(CMPI_THREAD_KEY_TYPE *key, void (*cleanup)(void *)) {
    return pthread_key_create(key, cleanup);
}
int xDelKey(CMPI_THREAD_KEY_TYPE key) {
    return pthread_key_delete(key);
}
void *xGetSpecific(CMPI_THREAD_KEY_TYPE key) {
    return pthread_getspecific(key);
}
int xSetSpecific(CMPI_THREAD_KEY_TYPE key, void *value) {
    return pthread_setspecific(key, value);
}
// The option argument is ignored and default attributes are used, so a thread must not lock a
// mutex that it already holds. The caller owns the result and gives it back through xDelMutex.
CMPI_MUTEX_TYPE xNewMutex(int) {
    pthread_mutex_t *m = new pthread_mutex_t;
    pthread_mutex_init(m, nullptr);
    return m;
}
void xDelMutex(CMPI_MUTEX_TYPE m) {
    pthread_mutex_destroy(static_cast<pthread_mutex_t *>(m));
    delete static_cast<pthread_mutex_t *>(m);
}
void xLock(CMPI_MUTEX_TYPE m) {
    pthread_mutex_lock(static_cast<pthread_mutex_t *>(m));
}
void xUnlock(CMPI_MUTEX_TYPE m) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t *>(m));
}
CMPI_COND_TYPE xNewCond(int) {
    pthread_cond_t *c = new pthread_cond_t;
    pthread_cond_init(c, nullptr);
    return c;
}
void xDelCond(CMPI_COND_TYPE c) {
    pthread_cond_destroy(static_cast<pthread_cond_t *>(c));
    delete static_cast<pthread_cond_t *>(c);
}
// The caller must hold `m`: the wait gives it up while sleeping and takes it again before
// returning. Wake-ups can be spurious, so the condition needs testing in a loop.
int xWait(CMPI_COND_TYPE c, CMPI_MUTEX_TYPE m) {
    return pthread_cond_wait(static_cast<pthread_cond_t *>(c), static_cast<pthread_mutex_t *>(m));
}
// `wait` is an absolute point in time, not a duration. Once it has passed, the call returns
// ETIMEDOUT with the mutex held again.
int xTimedWait(CMPI_COND_TYPE c, CMPI_MUTEX_TYPE m, struct timespec *wait) {
    return pthread_cond_timedwait(static_cast<pthread_cond_t *>(c),
                                  static_cast<pthread_mutex_t *>(m), wait);
}
int xSignal(CMPI_COND_TYPE c) {
    return pthread_cond_signal(static_cast<pthread_cond_t *>(c));
}

// Filled by position like the other tables: swapping two entries of the same signature, such as
// xLock and xUnlock, would compile without complaint.
const CMPIBrokerExtFT extFT = {
    CMPICurrentVersion,
    xResolve,
    xNewThread,
    xJoin,
    xExit,
    xCancel,
    xSleep,
    xOnce,
    xNewKey,
    xDelKey,
    xGetSpecific,
    xSetSpecific,
    xNewMutex,
    xDelMutex,
    xLock,
    xUnlock,
    xNewCond,
    xDelCond,
    xWait,
    xTimedWait,
    xSignal,
};

// ---------------------------------------------------- broker: memory

// mark opens a nested scope; release frees what was made since.
CMPIGcStat *mMark(const CMPIBroker *, CMPIStatus *rc) {
    // The arena's address doubles as the mark returned to the provider. It goes on this thread's
    // scope stack, so the mark has to be released on the same thread.
    Arena *a = new Arena;
    pushArena(a);
    setRc(rc, CMPI_RC_OK);
    return reinterpret_cast<CMPIGcStat *>(a);
}
CMPIStatus mRelease(const CMPIBroker *, const CMPIGcStat *gc) {
    Arena *a = reinterpret_cast<Arena *>(const_cast<CMPIGcStat *>(gc));
    // Marks must be released in reverse order of opening. Comparing addresses comes first and
    // nothing is read through the pointer, so an outer mark is turned down and its objects stay as
    // they were.
    if (a == nullptr || &currentArena() != a)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "not the innermost mark");
    // Popping precedes the delete so that the thread's current arena is the outer one again when
    // the objects of this one are freed.
    popArena(a);
    delete a;
    return ok();
}
// Raw memory of the memory functions is the caller's to free.
void *mMalloc(const CMPIBroker *, size_t size) {
    return malloc(size);
}
void *mCalloc(const CMPIBroker *, size_t n, size_t size) {
    return calloc(n, size);
}
void *mRealloc(const CMPIBroker *, void *p, size_t size) {
    return realloc(p, size);
}
char *mStrDup(const CMPIBroker *, const char *s) {
    return s != nullptr ? strdup(s) : nullptr;
}
void mFree(const CMPIBroker *, void *p) {
    free(p);
}
// Releases through the object's own table, so the same checks apply as when the provider calls
// release itself. Null handles and tables without a release entry are passed over.
template <class C> void freeHandle(C *h) {
    if (h != nullptr && h->ft != nullptr && h->ft->release != nullptr)
        h->ft->release(h);
}
void mFreeInstance(const CMPIBroker *, CMPIInstance *i) {
    freeHandle(i);
}
void mFreePath(const CMPIBroker *, CMPIObjectPath *p) {
    freeHandle(p);
}
void mFreeArgs(const CMPIBroker *, CMPIArgs *a) {
    freeHandle(a);
}
void mFreeString(const CMPIBroker *, CMPIString *s) {
    freeHandle(s);
}
void mFreeArray(const CMPIBroker *, CMPIArray *a) {
    freeHandle(a);
}
void mFreeDateTime(const CMPIBroker *, CMPIDateTime *d) {
    freeHandle(d);
}
void mFreeSelectExp(const CMPIBroker *, CMPISelectExp *s) {
    freeHandle(s);
}

const CMPIBrokerMemFT memFT = {
    CMPICurrentVersion, mMark,       mRelease,   mMalloc,       mCalloc,
    mRealloc,           mStrDup,     mFree,      mFreeInstance, mFreePath,
    mFreeArgs,          mFreeString, mFreeArray, mFreeDateTime, mFreeSelectExp,
};

} // namespace

// ---------------------------------------------------------------- broker

TestBroker::TestBroker() {
    // _newProvider copies this header for every provider, so it has to be complete before the
    // first provider is added.
    _broker.hdl = this;
    _broker.bft = &brokerFT;
    _broker.eft = &encFT;
    _broker.xft = &extFT;
    _broker.mft = &memFT;
}

TestBroker::~TestBroker() {
    unloadAll();
}

// Adds an empty provider, or returns null with `error` set when the name is taken. Names are
// compared with case, unlike CIM class names.
TestBroker::Provider *TestBroker::_newProvider(const std::string &name, std::string &error) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    for (auto &p : _providers)
        if (p->name == name) {
            error = "provider " + name + " named twice";
            return nullptr;
        }
    _providers.push_back(std::unique_ptr<Provider>(new Provider));
    _providers.back()->name = name;
    _providers.back()->broker = _broker;
    return _providers.back().get();
}

bool TestBroker::addPlugin(const std::string &provider, const std::string &library,
                           std::string &error) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    // The name is checked before loading, so a duplicate does not load a library in vain. As the
    // lock is held throughout, the _newProvider call at the end cannot then fail on the name, and
    // its result is used directly.
    for (auto &p : _providers)
        if (p->name == provider) {
            error = "provider " + provider + " named twice";
            return false;
        }
    Library *lib = nullptr;
    for (auto &l : _libraries)
        if (l->path == library)
            lib = l.get();
    if (lib == nullptr) {
        // Binding all symbols now makes an unresolved function show up here as a load error
        // instead of in the middle of a request. The local or global choice decides whether
        // libraries loaded later can see this one's symbols.
        void *h = dlopen(library.c_str(), RTLD_NOW | (_localLoading ? RTLD_LOCAL : RTLD_GLOBAL));
        if (h == nullptr) {
            const char *e = dlerror();
            error = "cannot load " + library + ": " + (e != nullptr ? e : "unknown error");
            return false;
        }
        _libraries.push_back(std::unique_ptr<Library>(new Library));
        lib = _libraries.back().get();
        lib->path = library;
        lib->handle = h;
    }
    _newProvider(provider, error)->library = lib;
    return true;
}

bool TestBroker::addProvider(const std::string &provider, const Factories &factories,
                             std::string &error) {
    Provider *p = _newProvider(provider, error);
    if (p != nullptr)
        p->factories = factories;
    return p != nullptr;
}

// The provider must have been added already. The same class may be registered more than once:
// enumerations ask each match, while routeGet and routeInvoke take the last one.
bool TestBroker::registerClass(Kind kind, const std::string &provider, const std::string &ns,
                               const std::string &cls, std::string &error) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    for (auto &p : _providers) {
        if (p->name == provider) {
            _registrations.push_back(
                std::unique_ptr<Registration>(new Registration{kind, p.get(), ns, cls}));
            return true;
        }
    }
    error = "unknown provider " + provider;
    return false;
}

void TestBroker::setSuperclass(const std::string &cls, const std::string &superclass) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    // Only the key is lowered for lookup; the superclass keeps its spelling. A class has one
    // superclass, and a second call replaces the first.
    _superclass[lower(cls)] = superclass;
}

void TestBroker::declareKeys(const std::string &cls, const std::vector<std::string> &keys) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    _keys[lower(cls)] = keys;
}

// Collects the keys declared along the superclass chain, base class first. If Base declares Id and
// Sub, below it, declares Slot, then Sub gives Id, Slot. A class without declared keys adds
// nothing but does not stop the climb.
std::vector<std::string> TestBroker::classKeys(const std::string &cls) const {
    std::lock_guard<std::recursive_mutex> g(_lock);
    std::vector<std::vector<std::string>> chain; // the class first
    std::string c = cls;
    // The limit of 64 steps ends the walk even if the declared superclasses form a loop.
    for (int depth = 0; depth < 64 && !c.empty(); ++depth) {
        auto own = _keys.find(lower(c));
        if (own != _keys.end())
            chain.push_back(own->second);
        auto up = _superclass.find(lower(c));
        if (up == _superclass.end())
            break;
        c = up->second;
    }
    std::vector<std::string> out;
    // The chain was gathered from the class upwards, so walking it backwards puts inherited keys
    // ahead of the class's own.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        out.insert(out.end(), it->begin(), it->end());
    return out;
}

// Climbs from `cls` upwards, so the order of the arguments matters: a subclass is an ancestor's
// kind, not the reverse. A class counts as its own ancestor, and an empty `cls` matches nothing.
bool TestBroker::isA(const std::string &cls, const std::string &ancestor) const {
    std::lock_guard<std::recursive_mutex> g(_lock);
    std::string c = cls;
    for (int depth = 0; depth < 64 && !c.empty(); ++depth) {
        if (sameName(c, ancestor))
            return true;
        auto it = _superclass.find(lower(c));
        if (it == _superclass.end())
            return false;
        c = it->second;
    }
    return false;
}

// Pass an instance of this broker: _classKnown and the routes reach its path through instOf and
// count on getting an object back.
void TestBroker::addStandinInstance(const CMPIInstance *instance) {
    CMPIValue v;
    memset(&v, 0, sizeof v);
    v.inst = const_cast<CMPIInstance *>(instance);
    std::lock_guard<std::recursive_mutex> g(_lock);
    _standinInstances.push_back(Value(&v, CMPI_instance));
}

void TestBroker::addStandinMethod(const std::string &ns, const std::string &cls,
                                  const std::string &method, const Value &returned) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    _standinMethods.push_back(
        std::unique_ptr<StandinMethod>(new StandinMethod{ns, cls, method, returned}));
}

void TestBroker::addFailure(const std::string &ns, const std::string &cls, const std::string &op,
                            CMPIrc rc, const std::string &msg) {
    std::lock_guard<std::recursive_mutex> g(_lock);
    _failures.push_back(std::unique_ptr<Failure>(new Failure{ns, cls, op, rc, msg}));
}

// The first entry that matches wins, so a specific failure must be added before a "*" one to take
// effect. Superclasses are not considered: a failure for a base class does not hit requests for
// its subclasses.
const TestBroker::Failure *TestBroker::_failure(const std::string &ns, const std::string &cls,
                                                const std::string &op) const {
    std::lock_guard<std::recursive_mutex> g(_lock);
    for (auto &f : _failures)
        if (sameName(f->ns, ns) && (f->cls == "*" || sameName(f->cls, cls)) && sameName(f->op, op))
            return f.get();
    return nullptr;
}

bool TestBroker::_classKnown(const std::string &ns, const std::string &cls) const {
    std::lock_guard<std::recursive_mutex> g(_lock);
    for (auto &r : _registrations)
        if (sameName(r->ns, ns) && isA(r->cls, cls))
            return true;
    for (const Value &v : _standinInstances) {
        InstObj *i = instOf(v.data().value.inst);
        if (sameName(i->path->ns, ns) && isA(i->path->cls, cls))
            return true;
    }
    for (auto &m : _standinMethods)
        if (sameName(m->ns, ns) && sameName(m->cls, cls))
            return true;
    if (_superclass.count(lower(cls)) != 0)
        return true;
    for (auto &s : _superclass)
        if (sameName(s.second, cls))
            return true;
    return false;
}

// Tables are asked for once per provider and interface, on first need.
#define ZKL_BROKER_MI(FN, TYPE, FIELD, TRIED, SYMBOL, FACTORY)                                     \
    TYPE *TestBroker::FN(Provider &p, const CMPIContext *ctx, CMPIStatus &st) {                    \
        std::lock_guard<std::recursive_mutex> g(_lock);                                            \
        if (!p.TRIED) {                                                                            \
            p.TRIED = true;                                                                        \
            FACTORY f = p.library != nullptr                                                       \
                            ? reinterpret_cast<FACTORY>(dlsym(p.library->handle, SYMBOL))          \
                            : p.factories.FIELD;                                                   \
            if (f != nullptr) {                                                                    \
                CMPIStatus rc = ok();                                                              \
                p.FIELD = f(&p.broker, ctx, p.name.c_str(), &rc);                                  \
            }                                                                                      \
        }                                                                                          \
        if (p.FIELD == nullptr)                                                                    \
            st = status(CMPI_RC_ERR_NOT_SUPPORTED, "provider " + p.name + " gave no " SYMBOL);     \
        return p.FIELD;                                                                            \
    }
// These four lines define the getters of the provider tables. The tried flag is set before the
// factory runs, so a failed factory is not asked twice. `st` is written only when there is no
// table and then says "not supported", whatever status the factory gave. The lock stays held
// during the factory call; being recursive, it lets the factory call back into the broker on the
// same thread.
ZKL_BROKER_MI(_instanceMI, CMPIInstanceMI, instance, triedInstance, "_Generic_Create_InstanceMI",
              CMPIGenericInstanceMIFactory)
ZKL_BROKER_MI(_methodMI, CMPIMethodMI, method, triedMethod, "_Generic_Create_MethodMI",
              CMPIGenericMethodMIFactory)
ZKL_BROKER_MI(_associationMI, CMPIAssociationMI, association, triedAssociation,
              "_Generic_Create_AssociationMI", CMPIGenericAssociationMIFactory)
ZKL_BROKER_MI(_indicationMI, CMPIIndicationMI, indication, triedIndication,
              "_Generic_Create_IndicationMI", CMPIGenericIndicationMIFactory)
#undef ZKL_BROKER_MI

void TestBroker::unloadAll() {
    std::lock_guard<std::recursive_mutex> g(_lock);
    {
        // The context and whatever the providers make during cleanup live in this scope, which
        // closes while the libraries are still loaded.
        CallScope scope;
        ContextObj *ctx = newContext("");
        for (auto &p : _providers) {
            // Only tables that were really created get a cleanup; an interface that was never
            // needed has none. The final argument, 1, tells the provider that the broker is
            // terminating.
            if (p->instance != nullptr)
                p->instance->ft->cleanup(p->instance, &ctx->c, 1);
            if (p->method != nullptr)
                p->method->ft->cleanup(p->method, &ctx->c, 1);
            if (p->association != nullptr)
                p->association->ft->cleanup(p->association, &ctx->c, 1);
            if (p->indication != nullptr)
                p->indication->ft->cleanup(p->indication, &ctx->c, 1);
        }
    }
    _providers.clear();
    _registrations.clear();
    // Closed last, because the function tables and the cleanup code just called lie inside these
    // libraries. With the lists empty afterwards, a second call finds nothing to do, which the
    // destructor relies on.
    for (auto &l : _libraries)
        if (l->handle != nullptr)
            dlclose(l->handle);
    _libraries.clear();
}

// ---------------------------------------------------------------- routing

namespace {

// A copy of the request path naming another class (for subclass providers).
CMPIObjectPath *withClass(const CMPIObjectPath *op, const std::string &cls) {
    // The request path must be one of this broker's, as routeEnum has checked before calling. Keys
    // and host are carried over; namespace and class are set by newPath.
    PathObj *copy = newPath(pathNs(op), cls);
    PathObj *src = pathOf(op);
    copy->host = src->host;
    copy->keys = src->keys;
    return &copy->c;
}

// Gathers the answers of several providers to one request into the
// caller's result: each provider gets a result of its own that passes its
// deliveries on, so one provider's returnDone cannot close the result for
// the next; the caller's result is closed once, by finish(). A provider's
// failure costs only its own answer: the request fails (with the first
// failure) only when every provider asked has failed.
class Fanout {
  public:
    explicit Fanout(CMPIResult *out) : _out(out) {}
    CMPIResult *next() {
        ResultObj *r = newResult();
        r->forward = _out;
        return &r->c;
    }
    void answered(const CMPIStatus &st) {
        // One success outweighs any number of failures: "not supported" followed by OK makes the
        // request succeed, and only the first failure is kept to report. If no provider was asked,
        // nothing has failed and finish() gives OK.
        if (st.rc == CMPI_RC_OK)
            _succeeded = true;
        else if (!_failed) {
            _failed = true;
            _failure = st;
        }
    }
    bool allFailed() const { return _failed && !_succeeded; }
    CMPIStatus finish() {
        _out->ft->returnDone(_out);
        return allFailed() ? _failure : ok();
    }

  private:
    CMPIResult *_out;
    bool _succeeded = false, _failed = false;
    CMPIStatus _failure = ok();
};

} // namespace

CMPIStatus TestBroker::routeEnum(const CMPIContext *ctx, const CMPIObjectPath *op,
                                 const char **props, bool names, CMPIResult *out) {
    PathObj *p = pathOf(op);
    if (p == nullptr)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "request path of another broker");
    if (const Failure *f = _failure(p->ns, p->cls, names ? "enumInstanceNames" : "enumInstances"))
        return status(f->rc, f->msg);
    if (!_classKnown(p->ns, p->cls))
        return status(CMPI_RC_ERR_INVALID_CLASS, "unknown class " + p->cls);
    // The targets are collected under the lock and called after it is released, so a slow provider
    // does not hold up other threads that need the broker's lists.
    std::vector<Registration *> targets;
    {
        std::lock_guard<std::recursive_mutex> g(_lock);
        for (auto &r : _registrations)
            if (r->kind == INSTANCE && sameName(r->ns, p->ns) && isA(r->cls, p->cls))
                targets.push_back(r.get());
    }
    Fanout fan(out);
    for (Registration *r : targets) {
        CMPIStatus st = ok();
        CMPIInstanceMI *mi = _instanceMI(*r->provider, ctx, st);
        if (mi != nullptr) {
            // A provider sees the class it was registered for, not the one asked for. If Base is
            // enumerated and a provider serves Sub, its path says Sub and has the key slots of
            // Sub.
            CMPIObjectPath *path = withClass(op, r->cls);
            addKeySlots(pathOf(path)->keys, classKeys(r->cls));
            st = names ? mi->ft->enumerateInstanceNames(mi, ctx, fan.next(), path)
                       : mi->ft->enumerateInstances(mi, ctx, fan.next(), path, props);
        }
        fan.answered(st);
    }
    if (fan.allFailed())
        return fan.finish();
    std::vector<Value> standins;
    {
        std::lock_guard<std::recursive_mutex> g(_lock);
        // Works on a copy so that the deliveries below need no lock.
        standins = _standinInstances;
    }
    for (const Value &v : standins) {
        InstObj *i = instOf(v.data().value.inst);
        if (!sameName(i->path->ns, p->ns) || !isA(i->path->cls, p->cls))
            continue;
        // Deliveries go straight to the caller's result and must come before finish(), whose
        // returnDone closes it.
        CMPIStatus st = names ? out->ft->returnObjectPath(out, &i->path->c)
                              : out->ft->returnInstance(out, &i->c);
        if (st.rc != CMPI_RC_OK)
            return st;
    }
    return fan.finish();
}

CMPIStatus TestBroker::routeGet(const CMPIContext *ctx, const CMPIObjectPath *op,
                                const char **props, CMPIResult *out) {
    PathObj *p = pathOf(op);
    if (p == nullptr)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "request path of another broker");
    if (const Failure *f = _failure(p->ns, p->cls, "getInstance"))
        return status(f->rc, f->msg);
    Registration *target = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(_lock);
        for (auto &r : _registrations)
            if (r->kind == INSTANCE && sameName(r->ns, p->ns) && sameName(r->cls, p->cls))
                target = r.get();
    }
    if (target != nullptr) {
        CMPIStatus st = ok();
        CMPIInstanceMI *mi = _instanceMI(*target->provider, ctx, st);
        if (mi == nullptr)
            return st;
        return mi->ft->getInstance(mi, ctx, out, op, props);
    }
    std::vector<Value> standins;
    {
        std::lock_guard<std::recursive_mutex> g(_lock);
        standins = _standinInstances;
    }
    for (const Value &v : standins) {
        InstObj *i = instOf(v.data().value.inst);
        if (samePathIgnoringHost(i->path, p))
            return out->ft->returnInstance(out, &i->c);
    }
    // The class is checked only after the search has failed, just to choose the error: an unknown
    // class gives "invalid class", a known one without this instance gives "not found".
    if (!_classKnown(p->ns, p->cls))
        return status(CMPI_RC_ERR_INVALID_CLASS, "unknown class " + p->cls);
    return status(CMPI_RC_ERR_NOT_FOUND, "no instance " + pathText(op));
}

// Serves all four association requests. An unknown class is not an error here: if no provider
// fits, the answer is empty and OK. The filters are passed on to the providers, which do the
// actual selection by role and result class.
CMPIStatus TestBroker::routeAssoc(const CMPIContext *ctx, AssocOp which, const CMPIObjectPath *op,
                                  const char *assocClass, const char *resultClass, const char *role,
                                  const char *resultRole, const char **props, CMPIResult *out) {
    // Indexed by the AssocOp value, so these names must stay in the order of that enumeration.
    // They are also the op names that addFailure expects.
    static const char *const names[] = {"associators", "associatorNames", "references",
                                        "referenceNames"};
    PathObj *p = pathOf(op);
    if (p == nullptr)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "request path of another broker");
    if (const Failure *f = _failure(p->ns, p->cls, names[which]))
        return status(f->rc, f->msg);
    // The association class filter is assocClass for associators and the
    // result class for references.
    const char *filter =
        (which == ASSOCIATORS || which == ASSOCIATOR_NAMES) ? assocClass : resultClass;
    std::vector<Provider *> targets;
    {
        std::lock_guard<std::recursive_mutex> g(_lock);
        for (auto &r : _registrations) {
            if (r->kind != ASSOCIATION || !sameName(r->ns, p->ns))
                continue;
            // A null or empty filter lets all association classes through; otherwise the
            // registered class must be the filter class or descend from it.
            if (filter != nullptr && *filter != '\0' && !isA(r->cls, filter))
                continue;
            // The request path is the same for all registrations, so a provider registered for two
            // fitting association classes is asked once. Asking twice would deliver its results
            // double.
            bool seen = false;
            for (Provider *t : targets)
                seen = seen || t == r->provider;
            if (!seen)
                targets.push_back(r->provider);
        }
    }
    Fanout fan(out);
    for (Provider *prov : targets) {
        CMPIStatus st = ok();
        CMPIAssociationMI *mi = _associationMI(*prov, ctx, st);
        if (mi == nullptr) {
            fan.answered(st);
            continue;
        }
        CMPIResult *each = fan.next();
        switch (which) {
        case ASSOCIATORS:
            st = mi->ft->associators(mi, ctx, each, op, assocClass, resultClass, role, resultRole,
                                     props);
            break;
        case ASSOCIATOR_NAMES:
            st = mi->ft->associatorNames(mi, ctx, each, op, assocClass, resultClass, role,
                                         resultRole);
            break;
        case REFERENCES:
            st = mi->ft->references(mi, ctx, each, op, resultClass, role, props);
            break;
        case REFERENCE_NAMES:
            st = mi->ft->referenceNames(mi, ctx, each, op, resultClass, role);
            break;
        }
        fan.answered(st);
    }
    return fan.finish();
}

// Keeps one method call for later inspection through calls(). Argument values are taken when this
// runs, which for a provider is after the call has returned; calls that the provider makes itself
// are therefore listed before the one that caused them.
void TestBroker::_recordCall(const CMPIObjectPath *op, const char *method, const CMPIArgs *in,
                             const std::string &target, CMPIrc rc) {
    CallRecord rec;
    rec.path = pathText(op);
    rec.method = method != nullptr ? method : "";
    if (ArgsObj *a = argsOf(in))
        for (const Entry &e : a->args)
            rec.args.push_back(std::make_pair(e.name, e.value));
    rec.target = target;
    rec.rc = rc;
    std::lock_guard<std::recursive_mutex> g(_lock);
    _calls.push_back(rec);
}

CMPIStatus TestBroker::routeInvoke(const CMPIContext *ctx, const CMPIObjectPath *op,
                                   const char *method, const CMPIArgs *in, CMPIArgs *outArgs,
                                   CMPIResult *result) {
    PathObj *p = pathOf(op);
    if (p == nullptr || method == nullptr)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "method call without path or name");
    if (const Failure *f = _failure(p->ns, p->cls, method)) {
        _recordCall(op, method, in, "failure", f->rc);
        return status(f->rc, f->msg);
    }
    Registration *target = nullptr;
    const StandinMethod *standin = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(_lock);
        for (auto &r : _registrations)
            if (r->kind == INSTANCE && sameName(r->ns, p->ns) && sameName(r->cls, p->cls))
                target = r.get();
        for (auto &m : _standinMethods)
            if (sameName(m->ns, p->ns) && sameName(m->cls, p->cls) && sameName(m->method, method))
                standin = m.get();
    }
    if (target != nullptr) {
        CMPIStatus st = ok();
        CMPIMethodMI *mi = _methodMI(*target->provider, ctx, st);
        // If the provider has no method table, `st` already holds the error, and the call is still
        // recorded under the provider's name.
        if (mi != nullptr)
            st = mi->ft->invokeMethod(mi, ctx, result, op, method, in, outArgs);
        _recordCall(op, method, in, target->provider->name, st.rc);
        return st;
    }
    if (standin != nullptr) {
        _recordCall(op, method, in, "stand-in", CMPI_RC_OK);
        const CMPIData &d = standin->returned.data();
        // A null value delivers nothing, so the caller sees success with an empty result instead
        // of a null item.
        if (!(d.state & CMPI_nullValue))
            return result->ft->returnData(result, &d.value, d.type);
        return ok();
    }
    // Separates a missing method on a known class from a class the broker has not heard of. The
    // failed attempt is recorded too, with "none" as its target.
    CMPIrc rc =
        _classKnown(p->ns, p->cls) ? CMPI_RC_ERR_METHOD_NOT_FOUND : CMPI_RC_ERR_INVALID_CLASS;
    _recordCall(op, method, in, "none", rc);
    return status(rc, std::string("no method ") + method + " of " + p->cls);
}

// Accepts an indication from a provider and keeps it if a subscription covers it. The class for
// both checks is read from the indication's own path, the namespace from the argument; a null
// namespace counts as empty.
CMPIStatus TestBroker::routeIndication(const CMPIBroker *mb, const CMPIContext *, const char *ns,
                                       const CMPIInstance *ind) {
    InstObj *i = instOf(ind);
    if (i == nullptr)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "indication is not an instance");
    std::string space = ns != nullptr ? ns : "";
    if (const Failure *f = _failure(space, i->path->cls, "deliverIndication"))
        return status(f->rc, f->msg);
    CMPIValue v;
    memset(&v, 0, sizeof v);
    v.inst = const_cast<CMPIInstance *>(ind);
    const Provider *from = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(_lock);
        for (auto &p : _providers)
            if (&p->broker == mb)
                from = p.get();
    }
    if (unsigned delay = _deliveryDelayMs.load()) {
        // Ticks taken around the sleep order this delivery against the deactivations. With began 5
        // and ended 8, a span from 6 to 7 counts as an overlap: the deactivation started and
        // returned while the delivery was still under way. A span from 4 to 6 does not, as it
        // began earlier.
        unsigned long began = ++_sequence;
        // Sleeps without the lock, so another thread can unsubscribe during the delay; otherwise
        // no span could fall inside it.
        usleep(static_cast<useconds_t>(delay) * 1000);
        unsigned long ended = ++_sequence;
        std::lock_guard<std::recursive_mutex> g(_lock);
        for (const Span &s : _deactivations)
            if (s.provider == from && s.from > began && s.to < ended)
                ++_overlaps;
    }
    std::lock_guard<std::recursive_mutex> g(_lock);
    // An indication that nobody subscribed to is logged and dropped, yet the provider gets OK. One
    // that comes from no known provider skips this check and is kept with an empty provider name.
    if (from != nullptr && !_subscribedFrom(*from, space, i->path->cls)) {
        fprintf(stderr, "broker: no matching subscription for %s from provider %s\n",
                i->path->cls.c_str(), from->name.c_str());
        return ok();
    }
    _indications.push_back(
        IndicationRecord{space, Value(&v, CMPI_instance), from != nullptr ? from->name : ""});
    return ok();
}

void TestBroker::_noteDeactivation(const Span &span) {
    // Spans are compared only by delayed deliveries, so without a delay there is no use in
    // collecting them.
    if (_deliveryDelayMs.load() == 0)
        return;
    std::lock_guard<std::recursive_mutex> g(_lock);
    _deactivations.push_back(span);
}

// Needs two things: the provider is registered for the indication's class or an ancestor in this
// namespace, and some active subscription names that class or an ancestor.
bool TestBroker::_subscribedFrom(const Provider &p, const std::string &ns,
                                 const std::string &cls) const {
    std::lock_guard<std::recursive_mutex> g(_lock);
    bool registered = false;
    for (auto &r : _registrations)
        registered = registered || (r->kind == INDICATION && r->provider == &p &&
                                    sameName(r->ns, ns) && isA(cls, r->cls));
    if (!registered)
        return false;
    for (auto &a : _activations) {
        // The key has the form "namespace:class" in lower case, as _subscription builds it. The
        // first colon splits it, so "root/test:base" gives "root/test" and "base"; a namespace
        // must not contain a colon itself.
        size_t colon = a.first.find(':');
        if (a.second > 0 && a.first.substr(0, colon) == lower(ns) &&
            isA(cls, a.first.substr(colon + 1)))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- requests

namespace {

// One client request in a call scope of its own; results copied out.
template <class F> Reply request(const std::string &ns, F &&route) {
    Reply reply;
    // The reply is declared ahead of the scope and filled with plain text and copied items,
    // because the context, the result and the provider's objects go when the scope closes.
    CallScope scope;
    ContextObj *ctx = newContext(ns);
    ResultObj *r = newResult();
    CMPIStatus st = route(&ctx->c, &r->c);
    reply.rc = st.rc;
    reply.msg = statusText(st);
    reply.items = r->items;
    return reply;
}

} // namespace

Reply TestBroker::enumInstances(const CMPIObjectPath *op, const char **props) {
    return request(pathNs(op), [&](const CMPIContext *c, CMPIResult *r) {
        return routeEnum(c, op, props, false, r);
    });
}
Reply TestBroker::enumInstanceNames(const CMPIObjectPath *op) {
    return request(pathNs(op), [&](const CMPIContext *c, CMPIResult *r) {
        return routeEnum(c, op, nullptr, true, r);
    });
}
Reply TestBroker::getInstance(const CMPIObjectPath *op, const char **props) {
    return request(pathNs(op),
                   [&](const CMPIContext *c, CMPIResult *r) { return routeGet(c, op, props, r); });
}
Reply TestBroker::associators(const CMPIObjectPath *op, const char *assocClass,
                              const char *resultClass, const char *role, const char *resultRole,
                              const char **props) {
    return request(pathNs(op), [&](const CMPIContext *c, CMPIResult *r) {
        return routeAssoc(c, ASSOCIATORS, op, assocClass, resultClass, role, resultRole, props, r);
    });
}
Reply TestBroker::associatorNames(const CMPIObjectPath *op, const char *assocClass,
                                  const char *resultClass, const char *role,
                                  const char *resultRole) {
    return request(pathNs(op), [&](const CMPIContext *c, CMPIResult *r) {
        return routeAssoc(c, ASSOCIATOR_NAMES, op, assocClass, resultClass, role, resultRole,
                          nullptr, r);
    });
}
Reply TestBroker::references(const CMPIObjectPath *op, const char *resultClass, const char *role,
                             const char **props) {
    return request(pathNs(op), [&](const CMPIContext *c, CMPIResult *r) {
        return routeAssoc(c, REFERENCES, op, nullptr, resultClass, role, nullptr, props, r);
    });
}
Reply TestBroker::referenceNames(const CMPIObjectPath *op, const char *resultClass,
                                 const char *role) {
    return request(pathNs(op), [&](const CMPIContext *c, CMPIResult *r) {
        return routeAssoc(c, REFERENCE_NAMES, op, nullptr, resultClass, role, nullptr, nullptr, r);
    });
}

// Does the same as request() but by hand, since it must also build the input arguments and read
// the output arguments back before the scope ends. If an input name occurs twice, the later value
// replaces the earlier.
Reply TestBroker::invokeMethod(const CMPIObjectPath *op, const std::string &method,
                               const NamedValues &in) {
    Reply reply;
    CallScope scope;
    ContextObj *ctx = newContext(pathNs(op));
    ResultObj *r = newResult();
    ArgsObj *inArgs = new ArgsObj;
    currentArena().track(inArgs);
    for (const auto &a : in)
        putEntry(inArgs->args, a.first.c_str(), a.second);
    ArgsObj *outArgs = new ArgsObj;
    currentArena().track(outArgs);
    CMPIStatus st = routeInvoke(&ctx->c, op, method.c_str(), &inArgs->c, &outArgs->c, &r->c);
    reply.rc = st.rc;
    reply.msg = statusText(st);
    reply.items = r->items;
    for (const Entry &e : outArgs->args)
        reply.outArgs.push_back(std::make_pair(e.name, e.value));
    return reply;
}

// Counts subscriptions per namespace and class, and tells the providers about the first and the
// last one. Two subscribes and two unsubscribes move the count 0, 1, 2, 1, 0: indications are
// enabled at the first step and disabled at the last.
Reply TestBroker::_subscription(const std::string &ns, const std::string &cls, bool on) {
    Reply reply;
    CallScope scope;
    ContextObj *ctx = newContext(ns);
    std::vector<Provider *> targets;
    int before, after;
    {
        std::lock_guard<std::recursive_mutex> g(_lock);
        for (auto &r : _registrations)
            if (r->kind == INDICATION && sameName(r->ns, ns) && isA(r->cls, cls))
                targets.push_back(r->provider);
        int &count = _activations[lower(ns + ":" + cls)];
        before = count;
        // An unsubscribe without a subscription leaves the count at 0. The count changes before
        // the providers are called, so an indication sent from within activateFilter already finds
        // its subscription, and one sent during the last deactivation no longer does.
        count = on ? count + 1 : (count > 0 ? count - 1 : 0);
        after = count;
    }
    if (targets.empty()) {
        reply.rc = CMPI_RC_ERR_NOT_SUPPORTED;
        reply.msg = "no indication provider for " + cls;
        return reply;
    }
    PathObj *path = newPath(ns, cls);
    for (Provider *p : targets) {
        CMPIStatus st = ok();
        CMPIIndicationMI *mi = _indicationMI(*p, &ctx->c, st);
        if (mi != nullptr && on) {
            // The calls build on each other: authorize, then activate, then enable, each made only
            // if the one before succeeded. The activation flag is 1 for the first subscription to
            // this class and 0 for further ones.
            st = mi->ft->authorizeFilter(mi, &ctx->c, nullptr, cls.c_str(), &path->c, "root");
            if (st.rc == CMPI_RC_OK)
                st = mi->ft->activateFilter(mi, &ctx->c, nullptr, cls.c_str(), &path->c,
                                            before == 0 ? 1 : 0);
            if (st.rc == CMPI_RC_OK && before == 0)
                st = mi->ft->enableIndications(mi, &ctx->c);
        } else if (mi != nullptr && before > 0) {
            // Tick numbers are taken directly before and after the call, so that routeIndication
            // can tell whether the deactivation ran within a delivery. The `before > 0` test keeps
            // a surplus unsubscribe from reaching the provider.
            Span span{p, ++_sequence, 0};
            st = mi->ft->deActivateFilter(mi, &ctx->c, nullptr, cls.c_str(), &path->c,
                                          after == 0 ? 1 : 0);
            span.to = ++_sequence;
            _noteDeactivation(span);
            if (st.rc == CMPI_RC_OK && after == 0) {
                // The span is reused with fresh ticks, so disabling is recorded as a second span
                // apart from the deactivation.
                span.from = ++_sequence;
                st = mi->ft->disableIndications(mi, &ctx->c);
                span.to = ++_sequence;
                _noteDeactivation(span);
            }
        }
        // The first provider that fails ends the request with its status, and the providers after
        // it are not called.
        if (st.rc != CMPI_RC_OK) {
            reply.rc = st.rc;
            reply.msg = statusText(st);
            return reply;
        }
    }
    return reply;
}

Reply TestBroker::subscribe(const std::string &ns, const std::string &cls) {
    return _subscription(ns, cls, true);
}
Reply TestBroker::unsubscribe(const std::string &ns, const std::string &cls) {
    return _subscription(ns, cls, false);
}

// Returns a copy made under the lock, so a caller can walk through it while providers in other
// threads go on delivering.
std::vector<IndicationRecord> TestBroker::indications() const {
    std::lock_guard<std::recursive_mutex> g(_lock);
    return _indications;
}
void TestBroker::clearIndications() {
    std::lock_guard<std::recursive_mutex> g(_lock);
    _indications.clear();
}
std::vector<CallRecord> TestBroker::calls() const {
    std::lock_guard<std::recursive_mutex> g(_lock);
    return _calls;
}

} // namespace simbroker
