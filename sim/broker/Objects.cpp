/*
 * Implements the CMPI objects of the test broker and catches plugins that misuse them. Each object
 * puts itself into a handle with a function table; the table's functions turn the handle back into
 * the object and report an error if that gives null. Objects from the new... functions belong to
 * the thread's current arena, which retires them when it ends, while clones belong to whoever
 * asked for them. Values own internal clones that a plugin must not release. Retired objects get a
 * table that aborts, or are deleted at once under the address sanitizer. The last part compares
 * values and writes them as text or JSON.
 */
#include "Objects.h"

#include <strings.h>
#include <sys/time.h>
#include <time.h>

#include <cinttypes>
#include <cstdlib>
#include <deque>
#include <cstdio>
#include <cstring>

namespace simbroker {

// ---------------------------------------------------------------- arenas

void Arena::track(Obj *o) {
    // The set and o->arena change together under the lock. releaseObj reads o->arena to learn
    // whether an arena still has to forget the object.
    std::lock_guard<std::mutex> g(lock);
    o->arena = this;
    objects.insert(o);
}

// Has to run before the object is retired, or the arena would retire it a second time when it
// ends.
void Arena::untrack(Obj *o) {
    std::lock_guard<std::mutex> g(lock);
    objects.erase(o);
    o->arena = nullptr;
}

// ------------------------------------------------------ released objects

#if defined(__SANITIZE_ADDRESS__)
#define ZKL_BROKER_FREES_AT_ONCE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Under the address sanitizer memory is freed right away, so that the sanitizer itself reports a
// later use. The quarantine would keep the memory valid and hide it.
#define ZKL_BROKER_FREES_AT_ONCE 1
#endif
#endif

namespace {
// Only the address matters: it is a handle value that no live object can have.
char g_deadHandle;

#ifndef ZKL_BROKER_FREES_AT_ONCE
// Released objects kept poisoned, the oldest freed once there are more
// than this many.
const size_t kQuarantine = 1 << 16;
// One quarantine serves all threads, so both ends of the queue are touched only under this lock.
std::mutex g_quarantineLock;
std::deque<Obj *> &quarantine() {
    static std::deque<Obj *> *q = new std::deque<Obj *>; // lives as long as the process
    return *q;
}
#endif

// Ends an object's life. It must already be out of its arena and have no owner. In the quarantine
// build the memory stays readable until 65536 further objects have been retired, so a late call
// through an old handle reaches a function that aborts.
void retire(Obj *o) {
#ifdef ZKL_BROKER_FREES_AT_ONCE
    delete o;
#else
    // What it owns goes with it.
    o->poison();
    // Strings handed out by getters are parts of o, and a plugin may still hold them. They have to
    // report a late use just like o.
    for (Obj *p : o->parts)
        p->poison();
    Obj *oldest = nullptr;
    {
        std::lock_guard<std::mutex> g(g_quarantineLock);
        quarantine().push_back(o);
        if (quarantine().size() > kQuarantine) {
            oldest = quarantine().front();
            quarantine().pop_front();
        }
    }
    // Deleted after the lock is gone. The destructor may release values the object holds, which
    // retires them and takes the same lock again; with a plain mutex still held that would hang.
    delete oldest;
#endif
}

// A function of a released object's table: every one reports and aborts.
template <class F> struct Dead;
// Takes a function pointer type apart into result and arguments, so that each slot gets a function
// with exactly its own signature.
template <class R, class... A> struct Dead<R (*)(A...)> {
    // Has no return statement although R may not be void: deadObjectUsed aborts and control does
    // not come back.
    static R call(A...) { deadObjectUsed(); }
};
#define ZKL_DEAD(FT, MEMBER) Dead<decltype(FT::MEMBER)>::call

// The three slots each of these tables begins with: version, release and clone. Release is dead as
// well, so releasing twice aborts too.
#define ZKL_DEAD_COMMON(FT) CMPICurrentVersion, ZKL_DEAD(FT, release), ZKL_DEAD(FT, clone)
// These tables are filled by position. A slot added to a table type needs its dead entry here, or
// it stays null.
const CMPIStringFT deadStringFT = {ZKL_DEAD_COMMON(CMPIStringFT),
                                   ZKL_DEAD(CMPIStringFT, getCharPtr)};
const CMPIArrayFT deadArrayFT = {ZKL_DEAD_COMMON(CMPIArrayFT), ZKL_DEAD(CMPIArrayFT, getSize),
                                 ZKL_DEAD(CMPIArrayFT, getSimpleType),
                                 ZKL_DEAD(CMPIArrayFT, getElementAt),
                                 ZKL_DEAD(CMPIArrayFT, setElementAt)};
const CMPIObjectPathFT deadPathFT = {ZKL_DEAD_COMMON(CMPIObjectPathFT),
                                     ZKL_DEAD(CMPIObjectPathFT, setNameSpace),
                                     ZKL_DEAD(CMPIObjectPathFT, getNameSpace),
                                     ZKL_DEAD(CMPIObjectPathFT, setHostname),
                                     ZKL_DEAD(CMPIObjectPathFT, getHostname),
                                     ZKL_DEAD(CMPIObjectPathFT, setClassName),
                                     ZKL_DEAD(CMPIObjectPathFT, getClassName),
                                     ZKL_DEAD(CMPIObjectPathFT, addKey),
                                     ZKL_DEAD(CMPIObjectPathFT, getKey),
                                     ZKL_DEAD(CMPIObjectPathFT, getKeyAt),
                                     ZKL_DEAD(CMPIObjectPathFT, getKeyCount),
                                     ZKL_DEAD(CMPIObjectPathFT, setNameSpaceFromObjectPath),
                                     ZKL_DEAD(CMPIObjectPathFT, setHostAndNameSpaceFromObjectPath),
                                     ZKL_DEAD(CMPIObjectPathFT, getClassQualifier),
                                     ZKL_DEAD(CMPIObjectPathFT, getPropertyQualifier),
                                     ZKL_DEAD(CMPIObjectPathFT, getMethodQualifier),
                                     ZKL_DEAD(CMPIObjectPathFT, getParameterQualifier),
                                     ZKL_DEAD(CMPIObjectPathFT, toString)};
const CMPIInstanceFT deadInstanceFT = {ZKL_DEAD_COMMON(CMPIInstanceFT),
                                       ZKL_DEAD(CMPIInstanceFT, getProperty),
                                       ZKL_DEAD(CMPIInstanceFT, getPropertyAt),
                                       ZKL_DEAD(CMPIInstanceFT, getPropertyCount),
                                       ZKL_DEAD(CMPIInstanceFT, setProperty),
                                       ZKL_DEAD(CMPIInstanceFT, getObjectPath),
                                       ZKL_DEAD(CMPIInstanceFT, setPropertyFilter),
                                       ZKL_DEAD(CMPIInstanceFT, setObjectPath),
                                       ZKL_DEAD(CMPIInstanceFT, setPropertyWithOrigin)};
const CMPIArgsFT deadArgsFT = {ZKL_DEAD_COMMON(CMPIArgsFT), ZKL_DEAD(CMPIArgsFT, addArg),
                               ZKL_DEAD(CMPIArgsFT, getArg), ZKL_DEAD(CMPIArgsFT, getArgAt),
                               ZKL_DEAD(CMPIArgsFT, getArgCount)};
const CMPIDateTimeFT deadDateTimeFT = {
    ZKL_DEAD_COMMON(CMPIDateTimeFT), ZKL_DEAD(CMPIDateTimeFT, getBinaryFormat),
    ZKL_DEAD(CMPIDateTimeFT, getStringFormat), ZKL_DEAD(CMPIDateTimeFT, isInterval)};
const CMPIEnumerationFT deadEnumerationFT = {
    ZKL_DEAD_COMMON(CMPIEnumerationFT), ZKL_DEAD(CMPIEnumerationFT, getNext),
    ZKL_DEAD(CMPIEnumerationFT, hasNext), ZKL_DEAD(CMPIEnumerationFT, toArray)};
const CMPIContextFT deadContextFT = {
    ZKL_DEAD_COMMON(CMPIContextFT), ZKL_DEAD(CMPIContextFT, getEntry),
    ZKL_DEAD(CMPIContextFT, getEntryAt), ZKL_DEAD(CMPIContextFT, getEntryCount),
    ZKL_DEAD(CMPIContextFT, addEntry)};
const CMPIResultFT deadResultFT = {
    ZKL_DEAD_COMMON(CMPIResultFT),          ZKL_DEAD(CMPIResultFT, returnData),
    ZKL_DEAD(CMPIResultFT, returnInstance), ZKL_DEAD(CMPIResultFT, returnObjectPath),
    ZKL_DEAD(CMPIResultFT, returnDone),     ZKL_DEAD(CMPIResultFT, returnError)};
#undef ZKL_DEAD_COMMON
#undef ZKL_DEAD

// The table makes a call abort, and the handle lets setInternal see that there is no object behind
// it any more.
template <class C, class FT> void poisonHeader(C &c, const FT &dead) {
    c.hdl = deadHandle();
    c.ft = &dead;
}
} // namespace

void *deadHandle() {
    return &g_deadHandle;
}

// Aborts instead of returning an error, because a plugin could ignore the error. The process stops
// at the very call that used the old object.
void deadObjectUsed() {
    fprintf(stderr, "test broker: a CMPI object was used after it was released (made during a "
                    "request that has ended and not cloned, or released by its owner)\n");
    abort();
}

// Called before changes to paths, instances and arguments, whose clone functions set the flag.
// Clones of strings, arrays, datetimes, enumerations and contexts do not set it. A null object
// passes.
void needUncloned(const Obj *o) {
    if (o == nullptr || !o->cloned)
        return;
    fprintf(stderr, "test broker: a cloned CMPI object was changed (a server may keep a clone as "
                    "one compact block that cannot grow; change the object the factory made, or "
                    "a new one holding the same content)\n");
    abort();
}

// For the types whose only own handle is c. InstObj has a second one in its path and is written
// out below.
#define ZKL_POISON(OBJ, DEAD)                                                                      \
    void OBJ::poison() {                                                                           \
        poisonHeader(c, DEAD);                                                                     \
    }
ZKL_POISON(StringObj, deadStringFT)
ZKL_POISON(ArrayObj, deadArrayFT)
ZKL_POISON(PathObj, deadPathFT)
ZKL_POISON(ArgsObj, deadArgsFT)
ZKL_POISON(DateTimeObj, deadDateTimeFT)
ZKL_POISON(EnumObj, deadEnumerationFT)
ZKL_POISON(ContextObj, deadContextFT)
ZKL_POISON(ResultObj, deadResultFT)
#undef ZKL_POISON

void InstObj::poison() {
    // instPath hands out the instance's own path, so a plugin may hold that pointer as well. It
    // has to stop working together with the instance.
    poisonHeader(c, deadInstanceFT);
    path->poison();
}

// The set is swapped out first, so no lock is held while retire runs destructors. The back pointer
// is cleared because this arena is about to vanish.
Arena::~Arena() {
    std::unordered_set<Obj *> left;
    {
        std::lock_guard<std::mutex> g(lock);
        left.swap(objects);
    }
    for (Obj *o : left) {
        o->arena = nullptr;
        retire(o);
    }
}

namespace {
// Takes the objects made while no scope is open on the thread. It does not end, so they live until
// someone releases them.
Arena &rootArena() {
    static Arena *root = new Arena; // lives as long as the process
    return *root;
}
// A stack per thread, the innermost scope last. A new thread starts with an empty one and uses the
// root arena until it opens a scope itself.
thread_local std::vector<Arena *> t_arenas;
} // namespace

Arena &currentArena() {
    return t_arenas.empty() ? rootArena() : *t_arenas.back();
}
// The arena is not owned by the stack: whoever pushes it must keep it alive until it is popped.
void pushArena(Arena *a) {
    t_arenas.push_back(a);
}
// Does nothing unless a is on top. Scopes therefore have to end in the reverse order of their
// start on the same thread, as local objects do.
void popArena(Arena *a) {
    if (!t_arenas.empty() && t_arenas.back() == a)
        t_arenas.pop_back();
}

// Parts go by plain delete, without arena or quarantine, since they were never tracked.
Obj::~Obj() {
    for (Obj *p : parts)
        delete p;
}

// The single way out for objects a plugin releases. The internal test comes first, then the arena
// forgets the object, then it is retired. Null is ignored, so the release functions may pass on a
// failed handle lookup.
void releaseObj(Obj *o) {
    if (o == nullptr)
        return;
    // Internal are getter strings, the path of an instance and the members of values. Their owner
    // frees them later, so a release from outside would free them twice.
    if (o->internal) {
        fprintf(stderr, "test broker: a CMPI object internal to another was released (a "
                        "getter's result, which the object it came from owns)\n");
        abort();
    }
    if (o->arena != nullptr)
        o->arena->untrack(o);
    retire(o);
}

// Objects the thread makes from here on belong to this arena, unless an inner scope is opened.
CallScope::CallScope() : _arena(new Arena) {
    pushArena(static_cast<Arena *>(_arena));
}
// The arena leaves the stack before it is deleted, so that an object made during the cleanup
// cannot land in the arena that is being destroyed.
CallScope::~CallScope() {
    Arena *a = static_cast<Arena *>(_arena);
    popArena(a);
    delete a;
}

namespace {
// Shared by all owners. Getters on const handles add parts too, so two threads that only read the
// same object would otherwise change its list together.
std::mutex g_partsLock;
} // namespace

// Returns a string that lives as long as its owner. Equal text gives the same string again:
// reading a class name a hundred times adds one part. After a change of text a new part is added,
// and the string handed out before keeps the old text.
CMPIString *partString(Obj *owner, const std::string &text) {
    std::lock_guard<std::mutex> g(g_partsLock);
    for (Obj *p : owner->parts)
        if (StringObj *s = dynamic_cast<StringObj *>(p))
            if (s->s == text)
                return &s->c;
    StringObj *s = new StringObj(text);
    s->internal = true;
    owner->parts.push_back(s);
    return &s->c;
}

// Works on a handle of any type here, because each begins with the two pointers of Header. A
// retired object is skipped, since its hdl no longer points to an Obj.
void setInternal(const void *handle, bool on) {
    struct Header {
        void *hdl;
        const void *ft;
    };
    const Header *h = static_cast<const Header *>(handle);
    if (h != nullptr && h->hdl != nullptr && h->hdl != deadHandle())
        static_cast<Obj *>(h->hdl)->internal = on;
}

// Gives a new object to the current arena and passes it on. The clone functions leave this out,
// because their result has to outlive the request.
template <class O> O *tracked(O *o) {
    currentArena().track(o);
    return o;
}

// --------------------------------------------------------------- helpers

CMPIStatus status(CMPIrc rc, const std::string &msg) {
    // The message is a string of the current arena, so a status must be read before that arena
    // ends. An empty text gives a null msg.
    CMPIStatus st;
    st.rc = rc;
    st.msg = msg.empty() ? nullptr : newString(msg);
    return st;
}

// The status argument is optional in CMPI calls. Without one no message string is made either.
void setRc(CMPIStatus *out, CMPIrc rc, const std::string &msg) {
    if (out != nullptr)
        *out = status(rc, msg);
}

// A missing string, a handle without a table and a string whose characters are null all read as
// empty text. The call goes through the string's own table, so a released string still aborts.
std::string stringOf(const CMPIString *s) {
    if (s == nullptr || s->ft == nullptr || s->ft->getCharPtr == nullptr)
        return std::string();
    const char *p = s->ft->getCharPtr(s, nullptr);
    return p != nullptr ? p : "";
}

std::string statusText(const CMPIStatus &st) {
    return stringOf(st.msg);
}

// CIM names do not depend on case. The length is compared first because strcasecmp stops at an
// embedded zero byte.
bool sameName(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Changes only the letters A to Z, so the result does not depend on the locale and other bytes
// stay as they are.
std::string lower(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What the getters return beside an error code: no type, no value, and marked both not found and
// null.
CMPIData notFoundData() {
    CMPIData d;
    memset(&d, 0, sizeof d);
    d.type = CMPI_null;
    d.state = CMPI_notFound | CMPI_nullValue;
    return d;
}

// Gives the first match without regard to case, or null. It also finds key slots that have no
// value yet, so callers for paths must look at unset. The pointer holds only until the list grows.
Entry *findEntry(Entries &entries, const char *name) {
    if (name == nullptr)
        return nullptr;
    for (Entry &e : entries)
        if (sameName(e.name, name))
            return &e;
    return nullptr;
}

// Sets or replaces an entry, keeping its place.
void putEntry(Entries &entries, const char *name, const Value &v) {
    // A value put into an empty key slot makes the slot visible. The spelling of the name stays as
    // first entered.
    if (Entry *e = findEntry(entries, name)) {
        e->value = v;
        e->unset = false;
        return;
    }
    entries.push_back(Entry{name, v});
}

// Reserves places for declared keys that the path does not have yet. With A=1 present and the
// names a and B, only a slot for B is added.
void addKeySlots(Entries &entries, const std::vector<std::string> &names) {
    for (const std::string &n : names) {
        if (findEntry(entries, n.c_str()) != nullptr)
            continue;
        Entry slot{n, Value()};
        slot.unset = true;
        entries.push_back(slot);
    }
}

// Names come out as strings internal to the owner of the entries.
static CMPIData entryAt(Obj *owner, const Entries &entries, CMPICount index, CMPIString **name,
                        CMPIStatus *rc) {
    if (index >= entries.size()) {
        setRc(rc, CMPI_RC_ERR_NO_SUCH_PROPERTY, "index out of range");
        if (name != nullptr)
            *name = nullptr;
        return notFoundData();
    }
    // A slot without a value keeps its index. With A unset and B=2 the count is 2, index 0 gives
    // an error and index 1 gives B.
    if (entries[index].unset) {
        setRc(rc, CMPI_RC_ERR_NO_SUCH_PROPERTY, "key slot without a value");
        if (name != nullptr)
            *name = nullptr;
        return notFoundData();
    }
    // The name is made only if the caller asks for it, and it belongs to the owner, so the caller
    // does not release it.
    if (name != nullptr)
        *name = partString(owner, entries[index].name);
    setRc(rc, CMPI_RC_OK);
    return entries[index].value.data();
}

// ----------------------------------------------------------------- Value

static CMPIValue zero() {
    CMPIValue v;
    // Clears the whole union, so bytes beyond a short member are zero and not left to chance.
    memset(&v, 0, sizeof v);
    return v;
}

// A value's encapsulated member is internal to the value: the getters that
// hand out a property, key, argument, element or entry hand out the member.
template <class C> static C *cloneHandle(const C *h) {
    // Copies through the handle's own table and marks the copy as internal, so that a plugin
    // releasing what a getter gave it is caught. Null tells the caller that there is nothing to
    // hold.
    if (h == nullptr || h->ft == nullptr || h->ft->clone == nullptr)
        return nullptr;
    C *copy = h->ft->clone(h, nullptr);
    setInternal(copy, true);
    return copy;
}

template <class C> static void releaseHandle(C *h) {
    if (h != nullptr && h->ft != nullptr && h->ft->release != nullptr) {
        // The mark has to go first: releaseObj aborts on internal objects, and here it is the
        // owner that releases.
        setInternal(h, false);
        h->ft->release(h);
    }
}

// Clones the encapsulated member of a value of `type` (scalars copied).
static bool cloneMember(CMPIType type, const CMPIValue &from, CMPIValue &to) {
    to = zero();
    // The array bit is tested before the switch, because a type that carries it matches none of
    // the scalar cases. False means that no value could be taken over, and the caller then keeps a
    // null.
    if (type & CMPI_ARRAY)
        return (to.array = cloneHandle(from.array)) != nullptr;
    switch (type) {
    case CMPI_instance:
        return (to.inst = cloneHandle(from.inst)) != nullptr;
    case CMPI_ref:
        return (to.ref = cloneHandle(from.ref)) != nullptr;
    case CMPI_args:
        return (to.args = cloneHandle(from.args)) != nullptr;
    case CMPI_enumeration:
        return (to.Enum = cloneHandle(from.Enum)) != nullptr;
    case CMPI_string:
        return (to.string = cloneHandle(from.string)) != nullptr;
    case CMPI_dateTime:
        return (to.dateTime = cloneHandle(from.dateTime)) != nullptr;
    // Scalars: only the member of the type is read, for a caller may pass
    // the address of a lone CMPIBoolean or CMPIUint16 rather than a union.
    case CMPI_boolean:
        to.boolean = from.boolean;
        return true;
    case CMPI_char16:
        to.char16 = from.char16;
        return true;
    case CMPI_uint8:
        to.uint8 = from.uint8;
        return true;
    case CMPI_sint8:
        to.sint8 = from.sint8;
        return true;
    case CMPI_uint16:
        to.uint16 = from.uint16;
        return true;
    case CMPI_sint16:
        to.sint16 = from.sint16;
        return true;
    case CMPI_uint32:
        to.uint32 = from.uint32;
        return true;
    case CMPI_sint32:
        to.sint32 = from.sint32;
        return true;
    case CMPI_uint64:
        to.uint64 = from.uint64;
        return true;
    case CMPI_sint64:
        to.sint64 = from.sint64;
        return true;
    case CMPI_real32:
        to.real32 = from.real32;
        return true;
    case CMPI_real64:
        to.real64 = from.real64;
        return true;
    default:
        return false; // filters, classes, pointers: not kept by this broker
    }
}

// Starts as a null without a type. The other constructors begin from here, so _release finds a
// valid state even if nothing is filled in.
Value::Value() {
    memset(&_d, 0, sizeof _d);
    _d.type = CMPI_null;
    _d.state = CMPI_nullValue;
}

// Takes a private copy of what it is given, so the caller keeps its own object and may release it.
// Without a value the type is kept, which gives a typed null.
Value::Value(const CMPIValue *value, CMPIType type) : Value() {
    if (type == CMPI_chars) {
        // A CMPI_chars value argument is the char* itself, not a union.
        const char *text = reinterpret_cast<const char *>(value);
        // Stored as a CMPI_string, so readers do not have to know CMPI_chars. A null pointer
        // becomes a null string.
        _d.type = CMPI_string;
        if (text != nullptr) {
            // Belongs to this value and not to an arena; _release ends it.
            StringObj *s = new StringObj(text);
            s->internal = true;
            _d.value.string = &s->c;
            _d.state = CMPI_goodValue;
        }
        return;
    }
    _d.type = type;
    if (value == nullptr || type == CMPI_null)
        return;
    // If the member cannot be cloned, the value stays a null of the given type.
    if (cloneMember(type, *value, _d.value))
        _d.state = CMPI_goodValue;
}

Value::Value(const Value &other) : Value() {
    *this = other;
}

// A deep copy: the two values share no member afterwards.
Value &Value::operator=(const Value &other) {
    if (this == &other)
        return *this;
    CMPIData copy;
    memset(&copy, 0, sizeof copy);
    copy.type = other._d.type;
    copy.state = other._d.state;
    // A null has no member to clone. If cloning fails, the copy becomes null and does not point to
    // the other value's member.
    if (!(other._d.state & CMPI_nullValue) &&
        !cloneMember(other._d.type, other._d.value, copy.value))
        copy.state = CMPI_nullValue;
    // The old member goes only after the copy is complete, because other may lie inside it, for
    // instance as an element of the array held here.
    _release();
    _d = copy;
    return *this;
}

Value::~Value() {
    _release();
}

// The null flag says whether there is a member to give back. At the end the value is a plain null
// again, so a second call finds nothing to release.
void Value::_release() {
    if (!(_d.state & CMPI_nullValue)) {
        if (_d.type & CMPI_ARRAY) {
            releaseHandle(_d.value.array);
        } else {
            switch (_d.type) {
            case CMPI_instance:
                releaseHandle(_d.value.inst);
                break;
            case CMPI_ref:
                releaseHandle(_d.value.ref);
                break;
            case CMPI_args:
                releaseHandle(_d.value.args);
                break;
            case CMPI_enumeration:
                releaseHandle(_d.value.Enum);
                break;
            case CMPI_string:
                releaseHandle(_d.value.string);
                break;
            case CMPI_dateTime:
                releaseHandle(_d.value.dateTime);
                break;
            // Scalars own nothing and need only the reset below.
            default:
                break;
            }
        }
    }
    memset(&_d, 0, sizeof _d);
    _d.type = CMPI_null;
    _d.state = CMPI_nullValue;
}

// ---------------------------------------------------------------- String

static CMPIStatus strRelease(CMPIString *s) {
    releaseObj(objOf<StringObj>(s, &stringFT));
    return status(CMPI_RC_OK);
}
// The copy is in no arena, so the caller has to release it. The null mark goes along, so a clone
// of a null string is one too.
static CMPIString *strClone(const CMPIString *s, CMPIStatus *rc) {
    StringObj *o = objOf<StringObj>(s, &stringFT);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    StringObj *copy = new StringObj(o->s);
    copy->null = o->null;
    return &copy->c;
}
// A null string gives a null pointer with an OK status, so the status alone does not promise text.
// The characters belong to the string and end with it.
static const char *strChars(const CMPIString *s, CMPIStatus *rc) {
    StringObj *o = objOf<StringObj>(s, &stringFT);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return o->null ? nullptr : o->s.c_str();
}
// The slots are filled by position, as in the other tables below. Two functions with the same
// signature could be swapped without an error from the compiler.
const CMPIStringFT stringFT = {CMPICurrentVersion, strRelease, strClone, strChars};

StringObj::StringObj(const std::string &text) : s(text) {
    // Stored as a pointer to Obj because it is read back from void* as an Obj. The same type on
    // both sides keeps the pointer right whatever the layout of the class; the other constructors
    // do likewise.
    c.hdl = static_cast<Obj *>(this);
    c.ft = &stringFT;
}

CMPIString *newString(const std::string &text) {
    return &tracked(new StringObj(text))->c;
}

// A valid handle whose characters are null, which differs from a null handle and from an empty
// text.
CMPIString *newNullString() {
    StringObj *o = tracked(new StringObj(std::string()));
    o->null = true;
    return &o->c;
}

// ----------------------------------------------------------------- Array

static CMPIStatus arrRelease(CMPIArray *a) {
    releaseObj(objOf<ArrayObj>(a, &arrayFT));
    return status(CMPI_RC_OK);
}
static CMPIArray *arrClone(const CMPIArray *a, CMPIStatus *rc) {
    ArrayObj *o = objOf<ArrayObj>(a, &arrayFT);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    // Held strings are turned into values first. The copy takes over items only, and a string
    // still waiting in held would be missing from it.
    o->settle();
    ArrayObj *copy = new ArrayObj(o->element, 0);
    copy->items = o->items;
    setRc(rc, CMPI_RC_OK);
    return &copy->c;
}
// Counts the slots, whether they have a value or not. Held strings already have their slot, so
// nothing needs settling here.
static CMPICount arrSize(const CMPIArray *a, CMPIStatus *rc) {
    ArrayObj *o = objOf<ArrayObj>(a, &arrayFT);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr ? static_cast<CMPICount>(o->items.size()) : 0;
}
static CMPIType arrType(const CMPIArray *a, CMPIStatus *rc) {
    ArrayObj *o = objOf<ArrayObj>(a, &arrayFT);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr ? o->element : static_cast<CMPIType>(CMPI_null);
}
static CMPIData arrGet(const CMPIArray *a, CMPICount i, CMPIStatus *rc) {
    ArrayObj *o = objOf<ArrayObj>(a, &arrayFT);
    if (o == nullptr || i >= o->items.size()) {
        setRc(rc, o == nullptr ? CMPI_RC_ERR_INVALID_HANDLE : CMPI_RC_ERR_NO_SUCH_PROPERTY,
              "array index out of range");
        return notFoundData();
    }
    // A string set before may still wait in held, and its slot would read as null without this
    // step.
    o->settle();
    setRc(rc, CMPI_RC_OK);
    return o->items[i].data();
}
// Index and type are checked before anything changes, so a refused call leaves the array as it
// was. The array does not grow: the index must be below the size it was made with.
static CMPIStatus arrSet(CMPIArray *a, CMPICount i, const CMPIValue *v, CMPIType t) {
    ArrayObj *o = objOf<ArrayObj>(a, &arrayFT);
    if (o == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    if (i >= o->items.size())
        return status(CMPI_RC_ERR_NO_SUCH_PROPERTY, "array index out of range");
    // The element's type must be the array's: a string array takes a
    // CMPIString (CMPI_string), not a char* (CMPI_chars), as a server that
    // checks the type has it.
    if (t != o->element)
        return status(CMPI_RC_ERR_TYPE_MISMATCH,
                      "element of type " + typeName(t) + " in an array of " + typeName(o->element));
    // Forgets a string set earlier at this index. After set(0, s1) and set(0, s2) only s2 is held;
    // otherwise settle could bring the older one back.
    for (auto h = o->held.begin(); h != o->held.end(); ++h)
        if (h->first == i) {
            o->held.erase(h);
            break;
        }
    // A string is not cloned yet, only its pointer is kept, and the slot is null until settle. The
    // caller's string must therefore live until the array is next read or cloned; a released one
    // makes the clone in settle abort.
    if (t == CMPI_string && v != nullptr && v->string != nullptr) {
        o->items[i] = Value(nullptr, t);
        o->held.emplace_back(i, v->string);
    } else {
        o->items[i] = Value(v, t);
    }
    return status(CMPI_RC_OK);
}
const CMPIArrayFT arrayFT = {
    CMPICurrentVersion, arrRelease, arrClone, arrSize, arrType, arrGet, arrSet};

// The slots begin as typed nulls. A size of 0 is used where items are added directly afterwards.
ArrayObj::ArrayObj(CMPIType elementType, size_t size) : element(elementType) {
    c.hdl = static_cast<Obj *>(this);
    c.ft = &arrayFT;
    for (size_t i = 0; i < size; ++i)
        items.push_back(Value(nullptr, elementType));
}

// Clones the strings remembered by arrSet into their slots. It has to run before items is read or
// copied; once held is empty it costs nothing. The cast only satisfies the union's non-const
// member.
void ArrayObj::settle() {
    for (const auto &h : held) {
        CMPIValue v;
        memset(&v, 0, sizeof v);
        v.string = const_cast<CMPIString *>(h.second);
        items[h.first] = Value(&v, CMPI_string);
    }
    held.clear();
}

// ------------------------------------------------------------------ Path

static PathObj *copyPath(const PathObj *o) {
    // Copies text and keys, with slots that are still unset. The copy is untracked, and the
    // internal and cloned marks are not taken over, so the caller decides what the copy is.
    PathObj *copy = new PathObj;
    copy->ns = o->ns;
    copy->cls = o->cls;
    copy->host = o->host;
    copy->keys = o->keys;
    return copy;
}

static CMPIStatus opRelease(CMPIObjectPath *p) {
    releaseObj(pathOf(p));
    return status(CMPI_RC_OK);
}
static CMPIObjectPath *opClone(const CMPIObjectPath *p, CMPIStatus *rc) {
    PathObj *o = pathOf(p);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    PathObj *copy = copyPath(o);
    // From now on the setters abort on this copy. A plugin has to make its changes before it
    // clones.
    copy->cloned = true;
    return &copy->c;
}

// The text members (namespace, host, class) share one setter and getter.
typedef std::string PathObj::*PathText;
// The member pointer chooses which text is set. Null is stored as an empty text. Strings that
// getText handed out before are separate parts and do not change.
static CMPIStatus setText(CMPIObjectPath *p, PathText member, const char *v) {
    PathObj *o = pathOf(p);
    if (o == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    needUncloned(o);
    o->*member = v != nullptr ? v : "";
    return status(CMPI_RC_OK);
}
// The result is a part of the path: it lasts as long as the path, and releasing it aborts.
static CMPIString *getText(const CMPIObjectPath *p, PathText member, CMPIStatus *rc) {
    PathObj *o = pathOf(p);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return partString(o, o->*member);
}
static CMPIStatus opSetNs(CMPIObjectPath *p, const char *v) {
    return setText(p, &PathObj::ns, v);
}
static CMPIString *opGetNs(const CMPIObjectPath *p, CMPIStatus *rc) {
    return getText(p, &PathObj::ns, rc);
}
static CMPIStatus opSetHost(CMPIObjectPath *p, const char *v) {
    return setText(p, &PathObj::host, v);
}
static CMPIString *opGetHost(const CMPIObjectPath *p, CMPIStatus *rc) {
    return getText(p, &PathObj::host, rc);
}
static CMPIStatus opSetClass(CMPIObjectPath *p, const char *v) {
    return setText(p, &PathObj::cls, v);
}
static CMPIString *opGetClass(const CMPIObjectPath *p, CMPIStatus *rc) {
    return getText(p, &PathObj::cls, rc);
}
// A key that exists already gets the new value and keeps its place. The clone test comes first, so
// a cloned path aborts even when the name is bad.
static CMPIStatus opAddKey(CMPIObjectPath *p, const char *name, const CMPIValue *v, CMPIType t) {
    PathObj *o = pathOf(p);
    if (o == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    needUncloned(o);
    if (name == nullptr || *name == '\0')
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "key without a name");
    putEntry(o->keys, name, Value(v, t));
    return status(CMPI_RC_OK);
}
// A declared key without a value counts as missing and gives NOT_FOUND. Access by index reports
// the same slot as NO_SUCH_PROPERTY.
static CMPIData opGetKey(const CMPIObjectPath *p, const char *name, CMPIStatus *rc) {
    PathObj *o = pathOf(p);
    Entry *e = o != nullptr ? findEntry(o->keys, name) : nullptr;
    if (e == nullptr || e->unset) {
        setRc(rc, o == nullptr ? CMPI_RC_ERR_INVALID_HANDLE : CMPI_RC_ERR_NOT_FOUND, "no such key");
        return notFoundData();
    }
    setRc(rc, CMPI_RC_OK);
    CMPIData d = e->value.data();
    // The flag goes on the returned copy only, so the stored value does not carry it.
    d.state |= CMPI_keyValue;
    return d;
}
static CMPIData opGetKeyAt(const CMPIObjectPath *p, CMPICount i, CMPIString **name,
                           CMPIStatus *rc) {
    PathObj *o = pathOf(p);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return notFoundData();
    }
    CMPIData d = entryAt(o, o->keys, i, name, rc);
    // The key flag is left off the answer for a bad index or an empty slot, which would otherwise
    // look like a key.
    if (i < o->keys.size() && !o->keys[i].unset)
        d.state |= CMPI_keyValue;
    return d;
}
// Includes slots without a value, so a loop over the indexes must expect errors from single ones.
static CMPICount opKeyCount(const CMPIObjectPath *p, CMPIStatus *rc) {
    PathObj *o = pathOf(p);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr ? static_cast<CMPICount>(o->keys.size()) : 0;
}
// Copies the namespace alone; the next function takes the host too. The source is only read and
// may be a clone.
static CMPIStatus opNsFrom(CMPIObjectPath *p, const CMPIObjectPath *src) {
    PathObj *o = pathOf(p), *s = pathOf(src);
    if (o == nullptr || s == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    needUncloned(o);
    o->ns = s->ns;
    return status(CMPI_RC_OK);
}
static CMPIStatus opHostNsFrom(CMPIObjectPath *p, const CMPIObjectPath *src) {
    PathObj *o = pathOf(p), *s = pathOf(src);
    if (o == nullptr || s == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    needUncloned(o);
    o->ns = s->ns;
    o->host = s->host;
    return status(CMPI_RC_OK);
}
// This and the three qualifier getters after it refuse in the same way, since the broker has no
// class definitions to ask.
static CMPIData opClassQ(const CMPIObjectPath *, const char *, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "no qualifiers in this broker");
    return notFoundData();
}
static CMPIData opPropQ(const CMPIObjectPath *, const char *, const char *, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "no qualifiers in this broker");
    return notFoundData();
}
static CMPIData opMethQ(const CMPIObjectPath *, const char *, const char *, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "no qualifiers in this broker");
    return notFoundData();
}
static CMPIData opParamQ(const CMPIObjectPath *, const char *, const char *, const char *,
                         CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "no qualifiers in this broker");
    return notFoundData();
}
static CMPIString *opToString(const CMPIObjectPath *p, CMPIStatus *rc) {
    if (pathOf(p) == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    // Unlike the text getters this makes a string in the current arena. It does not depend on the
    // path, and the caller may release it early.
    return newString(pathText(p));
}
const CMPIObjectPathFT pathFT = {
    CMPICurrentVersion, opRelease,  opClone,  opSetNs,  opGetNs,    opSetHost,  opGetHost,
    opSetClass,         opGetClass, opAddKey, opGetKey, opGetKeyAt, opKeyCount, opNsFrom,
    opHostNsFrom,       opClassQ,   opPropQ,  opMethQ,  opParamQ,   opToString,
};

PathObj::PathObj() {
    c.hdl = static_cast<Obj *>(this);
    c.ft = &pathFT;
}

// Names are taken unchecked, empty ones too. The path ends with the current arena unless it is
// cloned.
PathObj *newPath(const std::string &ns, const std::string &cls) {
    PathObj *p = tracked(new PathObj);
    p->ns = ns;
    p->cls = cls;
    return p;
}

// -------------------------------------------------------------- Instance

static CMPIStatus instRelease(CMPIInstance *i) {
    releaseObj(instOf(i));
    return status(CMPI_RC_OK);
}
static CMPIInstance *instClone(const CMPIInstance *i, CMPIStatus *rc) {
    InstObj *o = instOf(i);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    // The constructor copies the path itself, so the clone and the original share nothing.
    InstObj *copy = new InstObj(o->path);
    copy->props = o->props;
    copy->cloned = true;
    setRc(rc, CMPI_RC_OK);
    return &copy->c;
}
// The member inside the returned data is still the instance's. It holds until the property is set
// again or the instance goes.
static CMPIData instGet(const CMPIInstance *i, const char *name, CMPIStatus *rc) {
    InstObj *o = instOf(i);
    Entry *e = o != nullptr ? findEntry(o->props, name) : nullptr;
    if (e == nullptr) {
        setRc(rc, o == nullptr ? CMPI_RC_ERR_INVALID_HANDLE : CMPI_RC_ERR_NO_SUCH_PROPERTY,
              "no such property");
        return notFoundData();
    }
    setRc(rc, CMPI_RC_OK);
    return e->value.data();
}
static CMPIData instGetAt(const CMPIInstance *i, CMPICount index, CMPIString **name,
                          CMPIStatus *rc) {
    InstObj *o = instOf(i);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return notFoundData();
    }
    return entryAt(o, o->props, index, name, rc);
}
static CMPICount instCount(const CMPIInstance *i, CMPIStatus *rc) {
    InstObj *o = instOf(i);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr ? static_cast<CMPICount>(o->props.size()) : 0;
}
// Adds or replaces. The interface passes a const handle, but the object behind it does change. The
// value is cloned, so the caller keeps its own.
static CMPIStatus instSet(const CMPIInstance *i, const char *name, const CMPIValue *v, CMPIType t) {
    InstObj *o = instOf(i);
    if (o == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    needUncloned(o);
    if (name == nullptr || *name == '\0')
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "property without a name");
    putEntry(o->props, name, Value(v, t));
    return status(CMPI_RC_OK);
}
// No copy is made: a change to this path changes the instance, and releasing it aborts because it
// is marked as internal.
static CMPIObjectPath *instPath(const CMPIInstance *i, CMPIStatus *rc) {
    InstObj *o = instOf(i);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return &o->path->c; // the instance's own
}
// The filter is accepted but has no effect, so the getters still show the properties left out by
// it.
static CMPIStatus instFilter(CMPIInstance *i, const char **, const char **) {
    return status(instOf(i) != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
}
static CMPIStatus instSetPath(CMPIInstance *i, const CMPIObjectPath *p) {
    InstObj *o = instOf(i);
    PathObj *src = pathOf(p);
    if (o == nullptr || src == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    needUncloned(o);
    // Copied before the old path is deleted, because p may be the instance's own path as returned
    // by instPath.
    PathObj *copy = copyPath(src);
    copy->internal = true;
    delete o->path;
    o->path = copy;
    return status(CMPI_RC_OK);
}
// The origin is dropped, as this broker keeps none. The rest is the same as setting a property.
static CMPIStatus instSetOrigin(const CMPIInstance *i, const char *name, const CMPIValue *v,
                                CMPIType t, const char *) {
    return instSet(i, name, v, t);
}
const CMPIInstanceFT instanceFT = {
    CMPICurrentVersion, instRelease, instClone,   instGet,       instGetAt, instCount, instSet,
    instPath,           instFilter,  instSetPath, instSetOrigin,
};

// Needs a non-null path and copies it, so the instance does not depend on the source. Marking the
// copy as internal makes a release by a plugin abort.
InstObj::InstObj(const PathObj *from) : path(copyPath(from)) {
    path->internal = true;
    c.hdl = static_cast<Obj *>(this);
    c.ft = &instanceFT;
}
// The path is in neither an arena nor the parts list, so it has to be freed here.
InstObj::~InstObj() {
    delete path;
}

// ------------------------------------------------------------------ Args

static CMPIStatus argsRelease(CMPIArgs *a) {
    releaseObj(argsOf(a));
    return status(CMPI_RC_OK);
}
static CMPIArgs *argsClone(const CMPIArgs *a, CMPIStatus *rc) {
    ArgsObj *o = argsOf(a);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    ArgsObj *copy = new ArgsObj;
    copy->args = o->args;
    // As with paths and instances, adding to a cloned argument list aborts.
    copy->cloned = true;
    setRc(rc, CMPI_RC_OK);
    return &copy->c;
}
// Used for input and output arguments alike: a second value under the same name replaces the first
// and keeps its position.
static CMPIStatus argsAdd(const CMPIArgs *a, const char *name, const CMPIValue *v, CMPIType t) {
    ArgsObj *o = argsOf(a);
    if (o == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    needUncloned(o);
    if (name == nullptr || *name == '\0')
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "argument without a name");
    putEntry(o->args, name, Value(v, t));
    return status(CMPI_RC_OK);
}
// A missing argument is NOT_FOUND, while a missing property of an instance is NO_SUCH_PROPERTY.
// Plugins can depend on the difference.
static CMPIData argsGet(const CMPIArgs *a, const char *name, CMPIStatus *rc) {
    ArgsObj *o = argsOf(a);
    Entry *e = o != nullptr ? findEntry(o->args, name) : nullptr;
    if (e == nullptr) {
        setRc(rc, o == nullptr ? CMPI_RC_ERR_INVALID_HANDLE : CMPI_RC_ERR_NOT_FOUND,
              "no such argument");
        return notFoundData();
    }
    setRc(rc, CMPI_RC_OK);
    return e->value.data();
}
static CMPIData argsGetAt(const CMPIArgs *a, CMPICount i, CMPIString **name, CMPIStatus *rc) {
    ArgsObj *o = argsOf(a);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return notFoundData();
    }
    return entryAt(o, o->args, i, name, rc);
}
static CMPICount argsCount(const CMPIArgs *a, CMPIStatus *rc) {
    ArgsObj *o = argsOf(a);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr ? static_cast<CMPICount>(o->args.size()) : 0;
}
const CMPIArgsFT argsFT = {CMPICurrentVersion, argsRelease, argsClone, argsAdd, argsGet,
                           argsGetAt,          argsCount};

ArgsObj::ArgsObj() {
    c.hdl = static_cast<Obj *>(this);
    c.ft = &argsFT;
}

// -------------------------------------------------------------- DateTime

static CMPIStatus dtRelease(CMPIDateTime *d) {
    releaseObj(objOf<DateTimeObj>(d, &dateTimeFT));
    return status(CMPI_RC_OK);
}
// Untracked like the other clones. There is no cloned mark because a datetime has no setter.
static CMPIDateTime *dtClone(const CMPIDateTime *d, CMPIStatus *rc) {
    DateTimeObj *o = objOf<DateTimeObj>(d, &dateTimeFT);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    return &(new DateTimeObj(o->micros, o->interval))->c;
}
// Microseconds since 1970 in UTC, or the length of an interval. A bad handle gives 0 too, so only
// the status tells it from the epoch.
static CMPIUint64 dtBinary(const CMPIDateTime *d, CMPIStatus *rc) {
    DateTimeObj *o = objOf<DateTimeObj>(d, &dateTimeFT);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr ? o->micros : 0;
}
static CMPIString *dtString(const CMPIDateTime *d, CMPIStatus *rc) {
    DateTimeObj *o = objOf<DateTimeObj>(d, &dateTimeFT);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    setRc(rc, CMPI_RC_OK);
    // The text is a part of the datetime, so asking again gives the same string.
    return partString(o, dateTimeText(o->micros, o->interval));
}
static CMPIBoolean dtInterval(const CMPIDateTime *d, CMPIStatus *rc) {
    DateTimeObj *o = objOf<DateTimeObj>(d, &dateTimeFT);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr && o->interval ? 1 : 0;
}
const CMPIDateTimeFT dateTimeFT = {CMPICurrentVersion, dtRelease, dtClone,
                                   dtBinary,           dtString,  dtInterval};

DateTimeObj::DateTimeObj(uint64_t m, bool i) : micros(m), interval(i) {
    c.hdl = static_cast<Obj *>(this);
    c.ft = &dateTimeFT;
}

DateTimeObj *newDateTime(uint64_t micros, bool interval) {
    return tracked(new DateTimeObj(micros, interval));
}

// Writes the 25-character CIM form that parseDateTime reads. An interval of 90061000005 has 90061
// seconds and 5 microseconds, which is 1 day, 1 hour, 1 minute and 1 second, so it becomes
// 00000001010101.000005:000.
std::string dateTimeText(uint64_t micros, bool interval) {
    char buf[96];
    uint64_t secs = micros / 1000000ULL;
    unsigned long us = static_cast<unsigned long>(micros % 1000000ULL);
    if (interval) {
        snprintf(buf, sizeof buf, "%08" PRIu64 "%02u%02u%02u.%06lu:000",
                 static_cast<uint64_t>(secs / 86400ULL), static_cast<unsigned>((secs / 3600) % 24),
                 static_cast<unsigned>((secs / 60) % 60), static_cast<unsigned>(secs % 60), us);
        return buf;
    }
    time_t t = static_cast<time_t>(secs);
    struct tm tm;
    // Points in time are written in UTC, hence the fixed +000. The value 0 gives
    // 19700101000000.000000+000.
    gmtime_r(&t, &tm);
    snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d.%06lu+000", tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, us);
    return buf;
}

// Does not check the length, so the caller must know that from + n lies within the text. The
// fields read here have at most 8 digits and cannot overflow.
static bool digits(const std::string &s, size_t from, size_t n, uint64_t &out) {
    out = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    return true;
}

bool parseDateTime(const std::string &text, uint64_t &micros, bool &interval) {
    // With the length fixed at 25 the positions used below all exist: 14 digits, the dot, 6 digits
    // of microseconds, the sign at 21 and 3 digits. Asterisks for unknown digits are refused by
    // digits().
    if (text.size() != 25 || text[14] != '.')
        return false;
    char sign = text[21];
    uint64_t us, off;
    if (!digits(text, 15, 6, us) || !digits(text, 22, 3, off))
        return false;
    // A colon in place of the sign marks an interval. The first 8 digits are then days, not a
    // date.
    if (sign == ':') {
        uint64_t d, h, m, s;
        if (!digits(text, 0, 8, d) || !digits(text, 8, 2, h) || !digits(text, 10, 2, m) ||
            !digits(text, 12, 2, s) || h > 23 || m > 59 || s > 59)
            return false;
        interval = true;
        // Folds days, hours, minutes and seconds into seconds. For 00000001010101.000005:000 that
        // is ((1*24+1)*60+1)*60+1 = 90061, so micros is 90061000005.
        micros = (((d * 24 + h) * 60 + m) * 60 + s) * 1000000ULL + us;
        return true;
    }
    if (sign != '+' && sign != '-')
        return false;
    uint64_t y, mo, d, h, mi, s;
    if (!digits(text, 0, 4, y) || !digits(text, 4, 2, mo) || !digits(text, 6, 2, d) ||
        !digits(text, 8, 2, h) || !digits(text, 10, 2, mi) || !digits(text, 12, 2, s) || mo < 1 ||
        mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1970)
        return false;
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    // struct tm counts years from 1900 and months from 0.
    tm.tm_year = static_cast<int>(y) - 1900;
    tm.tm_mon = static_cast<int>(mo) - 1;
    tm.tm_mday = static_cast<int>(d);
    tm.tm_hour = static_cast<int>(h);
    tm.tm_min = static_cast<int>(mi);
    tm.tm_sec = static_cast<int>(s);
    // timegm reads the fields as UTC; mktime would bring in the time zone of the machine.
    long long t = static_cast<long long>(timegm(&tm));
    // The text is local time with its offset from UTC in minutes.
    t += sign == '+' ? -static_cast<long long>(off) * 60 : static_cast<long long>(off) * 60;
    // micros is unsigned, so a time before 1970 is refused. 19700101010000.000000+060 is 3600 -
    // 3600 = 0 and passes, while midnight with +060 gives -3600 and fails.
    if (t < 0)
        return false;
    interval = false;
    micros = static_cast<uint64_t>(t) * 1000000ULL + us;
    return true;
}

// ----------------------------------------------------------- Enumeration

static CMPIStatus enRelease(CMPIEnumeration *e) {
    releaseObj(objOf<EnumObj>(e, &enumerationFT));
    return status(CMPI_RC_OK);
}
static CMPIEnumeration *enClone(const CMPIEnumeration *e, CMPIStatus *rc) {
    EnumObj *o = objOf<EnumObj>(e, &enumerationFT);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    EnumObj *copy = new EnumObj;
    copy->items = o->items;
    // The copy goes on from the position of the original, and from then on each has its own.
    copy->next = o->next;
    copy->flagNull = o->flagNull;
    setRc(rc, CMPI_RC_OK);
    return &copy->c;
}
// Moves the position even though the handle is const. The element stays in the enumeration and
// still belongs to it.
static CMPIData enNext(const CMPIEnumeration *e, CMPIStatus *rc) {
    EnumObj *o = objOf<EnumObj>(e, &enumerationFT);
    if (o == nullptr || o->next >= o->items.size()) {
        setRc(rc, o == nullptr ? CMPI_RC_ERR_INVALID_HANDLE : CMPI_RC_ERR_NOT_FOUND,
              "no more elements");
        return notFoundData();
    }
    setRc(rc, CMPI_RC_OK);
    CMPIData d = o->items[o->next++].data();
    // With flagNull set, instances and paths are marked null although their value is filled in.
    // The stored item keeps its own state.
    if (o->flagNull && (d.type == CMPI_instance || d.type == CMPI_ref))
        d.state |= CMPI_nullValue;
    return d;
}
static CMPIBoolean enHasNext(const CMPIEnumeration *e, CMPIStatus *rc) {
    EnumObj *o = objOf<EnumObj>(e, &enumerationFT);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr && o->next < o->items.size() ? 1 : 0;
}
static CMPIArray *enToArray(const CMPIEnumeration *e, CMPIStatus *rc) {
    EnumObj *o = objOf<EnumObj>(e, &enumerationFT);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    // The first element decides the type. An empty enumeration has nothing to go by and is treated
    // as one of instances.
    CMPIType t = o->items.empty() ? static_cast<CMPIType>(CMPI_instance) : o->items[0].data().type;
    ArrayObj *a = tracked(new ArrayObj(t, 0));
    // Takes over the whole list, also elements already delivered by enNext, and leaves the
    // position alone.
    a->items = o->items;
    setRc(rc, CMPI_RC_OK);
    return &a->c;
}
const CMPIEnumerationFT enumerationFT = {CMPICurrentVersion, enRelease, enClone, enNext,
                                         enHasNext,          enToArray};

EnumObj::EnumObj() {
    c.hdl = static_cast<Obj *>(this);
    c.ft = &enumerationFT;
}

// --------------------------------------------------------------- Context

static CMPIStatus ctxRelease(CMPIContext *c) {
    releaseObj(contextOf(c));
    return status(CMPI_RC_OK);
}
// Not marked as cloned, so entries can still be added to the copy, for example for a thread of its
// own.
static CMPIContext *ctxClone(const CMPIContext *c, CMPIStatus *rc) {
    ContextObj *o = contextOf(c);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return nullptr;
    }
    ContextObj *copy = new ContextObj;
    copy->entries = o->entries;
    setRc(rc, CMPI_RC_OK);
    return &copy->c;
}
static CMPIData ctxGet(const CMPIContext *c, const char *name, CMPIStatus *rc) {
    ContextObj *o = contextOf(c);
    Entry *e = o != nullptr ? findEntry(o->entries, name) : nullptr;
    if (e == nullptr) {
        setRc(rc, o == nullptr ? CMPI_RC_ERR_INVALID_HANDLE : CMPI_RC_ERR_NOT_FOUND,
              "no such entry");
        return notFoundData();
    }
    setRc(rc, CMPI_RC_OK);
    return e->value.data();
}
static CMPIData ctxGetAt(const CMPIContext *c, CMPICount i, CMPIString **name, CMPIStatus *rc) {
    ContextObj *o = contextOf(c);
    if (o == nullptr) {
        setRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
        return notFoundData();
    }
    return entryAt(o, o->entries, i, name, rc);
}
static CMPICount ctxCount(const CMPIContext *c, CMPIStatus *rc) {
    ContextObj *o = contextOf(c);
    setRc(rc, o != nullptr ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
    return o != nullptr ? static_cast<CMPICount>(o->entries.size()) : 0;
}
// The value is cloned, and an entry of the same name is replaced.
static CMPIStatus ctxAdd(const CMPIContext *c, const char *name, const CMPIValue *v, CMPIType t) {
    ContextObj *o = contextOf(c);
    if (o == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    if (name == nullptr || *name == '\0')
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "entry without a name");
    putEntry(o->entries, name, Value(v, t));
    return status(CMPI_RC_OK);
}
const CMPIContextFT contextFT = {CMPICurrentVersion, ctxRelease, ctxClone, ctxGet,
                                 ctxGetAt,           ctxCount,   ctxAdd};

ContextObj::ContextObj() {
    c.hdl = static_cast<Obj *>(this);
    c.ft = &contextFT;
}

// Gives a plugin the entries it can look up by name: invocation flags of 0, the initial namespace
// and the principal.
ContextObj *newContext(const std::string &ns) {
    ContextObj *c = tracked(new ContextObj);
    CMPIValue v = zero();
    v.uint32 = 0;
    putEntry(c->entries, CMPIInvocationFlags, Value(&v, CMPI_uint32));
    putEntry(c->entries, CMPIInitNameSpace, Value::chars(ns.c_str()));
    putEntry(c->entries, CMPIPrincipal, Value::chars("root"));
    return c;
}

// ---------------------------------------------------------------- Result

static CMPIStatus resRelease(CMPIResult *r) {
    releaseObj(resultOf(r));
    return status(CMPI_RC_OK);
}
static CMPIResult *resClone(const CMPIResult *, CMPIStatus *rc) {
    setRc(rc, CMPI_RC_ERR_NOT_SUPPORTED, "results cannot be cloned");
    return nullptr;
}
// The single place where delivered data arrives; resInstance and resPath come through here too.
// Nothing is accepted after returnDone.
static CMPIStatus resData(const CMPIResult *r, const CMPIValue *v, CMPIType t) {
    ResultObj *o = resultOf(r);
    if (o == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    if (o->done)
        return status(CMPI_RC_ERR_FAILED, "delivery after returnDone");
    // With forward set nothing is stored here. Instances and paths go to the other result's own
    // functions for them, and the rest, null values included, goes to returnData.
    if (const CMPIResult *f = o->forward) {
        if (v != nullptr && t == CMPI_instance)
            return f->ft->returnInstance(f, v->inst);
        if (v != nullptr && t == CMPI_ref)
            return f->ft->returnObjectPath(f, v->ref);
        return f->ft->returnData(f, v, t);
    }
    // Value clones the data, so a plugin may release its object right after delivering it.
    o->items.push_back(Value(v, t));
    return status(CMPI_RC_OK);
}
static CMPIStatus resInstance(const CMPIResult *r, const CMPIInstance *i) {
    // Checked before resData, as a handle of another kind could not be cloned and would end up as
    // a null item.
    if (instOf(i) == nullptr)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "not an instance of this broker");
    CMPIValue v = zero();
    v.inst = const_cast<CMPIInstance *>(i);
    return resData(r, &v, CMPI_instance);
}
static CMPIStatus resPath(const CMPIResult *r, const CMPIObjectPath *p) {
    if (pathOf(p) == nullptr)
        return status(CMPI_RC_ERR_INVALID_PARAMETER, "not a path of this broker");
    CMPIValue v = zero();
    v.ref = const_cast<CMPIObjectPath *>(p);
    return resData(r, &v, CMPI_ref);
}
// Marks this result only and tells nothing to the forward target. A second call is harmless.
static CMPIStatus resDone(const CMPIResult *r) {
    ResultObj *o = resultOf(r);
    if (o == nullptr)
        return status(CMPI_RC_ERR_INVALID_HANDLE);
    o->done = true;
    return status(CMPI_RC_OK);
}
static CMPIStatus resError(const CMPIResult *, const CMPIError *) {
    return status(CMPI_RC_ERR_NOT_SUPPORTED, "no extended errors in this broker");
}
const CMPIResultFT resultFT = {CMPICurrentVersion, resRelease, resClone, resData,
                               resInstance,        resPath,    resDone,  resError};

ResultObj::ResultObj() {
    c.hdl = static_cast<Obj *>(this);
    c.ft = &resultFT;
}

// Starts without a forward target set here; a caller that wants to pass data on sets it
// afterwards.
ResultObj *newResult() {
    return tracked(new ResultObj);
}

// ------------------------------------------------------------ comparison

static bool sameValue(const CMPIData &a, const CMPIData &b) {
    // Two nulls are equal whatever their types, and a null differs from each value that is set.
    bool an = (a.state & CMPI_nullValue) != 0, bn = (b.state & CMPI_nullValue) != 0;
    if (an || bn)
        return an && bn;
    // References are compared as paths, since their text would depend on the order of the keys and
    // the case of names. Here the host counts as well.
    if (a.type == CMPI_ref && b.type == CMPI_ref) {
        PathObj *pa = pathOf(a.value.ref), *pb = pathOf(b.value.ref);
        return pa != nullptr && pb != nullptr && samePathIgnoringHost(pa, pb) &&
               sameName(pa->host, pb->host);
    }
    // The rest is compared by text, so a uint8 of 5 equals a uint64 of 5. Strings are written in
    // quotes, so "5" does not equal the number 5.
    return dataText(a) == dataText(b);
}

// The pointers lead into the path's own list and hold only while its keys are not changed.
std::vector<const Entry *> setKeys(const PathObj *p) {
    std::vector<const Entry *> out;
    for (const Entry &k : p->keys)
        if (!k.unset)
            out.push_back(&k);
    return out;
}

// Keys may come in a different order, and slots without a value are left out on both sides.
// Namespace, class and key names are compared without case.
bool samePathIgnoringHost(const PathObj *a, const PathObj *b) {
    std::vector<const Entry *> ka = setKeys(a), kb = setKeys(b);
    if (!sameName(a->ns, b->ns) || !sameName(a->cls, b->cls) || ka.size() != kb.size())
        return false;
    // Looks for a partner for each key of a. Equal counts were checked above, so with distinct
    // names b cannot have a key left over.
    for (const Entry *k : ka) {
        bool found = false;
        for (const Entry *o : kb) {
            if (sameName(k->name, o->name)) {
                if (!sameValue(k->value.data(), o->value.data()))
                    return false;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// ------------------------------------------------------------ text forms

std::string typeName(CMPIType type) {
    static const struct {
        CMPIType code;
        const char *name;
    } names[] = {
        {CMPI_null, "null"},
        {CMPI_boolean, "boolean"},
        {CMPI_char16, "char16"},
        {CMPI_real32, "real32"},
        {CMPI_real64, "real64"},
        {CMPI_uint8, "uint8"},
        {CMPI_uint16, "uint16"},
        {CMPI_uint32, "uint32"},
        {CMPI_uint64, "uint64"},
        {CMPI_sint8, "sint8"},
        {CMPI_sint16, "sint16"},
        {CMPI_sint32, "sint32"},
        {CMPI_sint64, "sint64"},
        {CMPI_instance, "instance"},
        {CMPI_ref, "ref"},
        {CMPI_args, "args"},
        {CMPI_class, "class"},
        {CMPI_filter, "filter"},
        {CMPI_enumeration, "enumeration"},
        {CMPI_string, "string"},
        {CMPI_chars, "chars"},
        {CMPI_dateTime, "datetime"},
        {CMPI_ptr, "ptr"},
        {CMPI_charsptr, "charsptr"},
    };
    // The array bit is taken off for the lookup and comes back as [] at the end.
    CMPIType base = static_cast<CMPIType>(type & ~CMPI_ARRAY);
    // A type not in the table still gets a readable name made of its number, so messages can be
    // written for unknown types too.
    std::string out = "type" + std::to_string(base);
    for (const auto &n : names)
        if (n.code == base)
            out = n.name;
    return (type & CMPI_ARRAY) ? out + "[]" : out;
}

// Puts a backslash before quotes and backslashes, which unquote takes away again.
static std::string quote(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Expects a single value that is not null; dataText deals with nulls and arrays before it calls
// this.
static std::string scalarText(const CMPIData &d) {
    const CMPIValue &v = d.value;
    char buf[64];
    switch (d.type) {
    case CMPI_boolean:
        return v.boolean ? "true" : "false";
    case CMPI_char16:
        return std::to_string(v.char16);
    case CMPI_uint8:
        return std::to_string(v.uint8);
    case CMPI_uint16:
        return std::to_string(v.uint16);
    case CMPI_uint32:
        return std::to_string(v.uint32);
    case CMPI_uint64:
        return std::to_string(v.uint64);
    case CMPI_sint8:
        return std::to_string(v.sint8);
    case CMPI_sint16:
        return std::to_string(v.sint16);
    case CMPI_sint32:
        return std::to_string(v.sint32);
    case CMPI_sint64:
        return std::to_string(v.sint64);
    case CMPI_real32:
        // %g writes six significant digits, so 1234567 comes out as 1.23457e+06.
        snprintf(buf, sizeof buf, "%g", static_cast<double>(v.real32));
        return buf;
    case CMPI_real64:
        snprintf(buf, sizeof buf, "%g", v.real64);
        return buf;
    case CMPI_string:
        return quote(stringOf(v.string));
    case CMPI_dateTime: {
        DateTimeObj *o = objOf<DateTimeObj>(v.dateTime, &dateTimeFT);
        return o != nullptr ? dateTimeText(o->micros, o->interval) : "?";
    }
    case CMPI_ref:
        // The angle brackets let parsePath read the reference back, even when it has commas of its
        // own.
        return "<" + pathText(v.ref) + ">";
    case CMPI_instance: {
        InstObj *o = instOf(v.inst);
        return o != nullptr ? "instance of <" + pathText(&o->path->c) + ">" : "instance";
    }
    default:
        return "[" + typeName(d.type) + "]";
    }
}

std::string dataText(const CMPIData &d) {
    if (d.state & CMPI_nullValue)
        return "NULL";
    if (d.type & CMPI_ARRAY) {
        ArrayObj *a = objOf<ArrayObj>(d.value.array, &arrayFT);
        if (a == nullptr)
            return "{?}";
        // Strings set last may still be held and would show up as NULL.
        a->settle();
        std::string out = "{";
        for (size_t i = 0; i < a->items.size(); ++i)
            out += (i ? "," : "") + dataText(a->items[i].data());
        return out + "}";
    }
    return scalarText(d);
}

// Writes the form parsePath reads, such as //h/root:C.a=1,b="x". Host, namespace and keys are left
// out with their separators when empty, and so are keys without a value.
std::string pathText(const CMPIObjectPath *p) {
    PathObj *o = pathOf(p);
    if (o == nullptr)
        return std::string();
    std::string out;
    if (!o->host.empty())
        out += "//" + o->host + "/";
    if (!o->ns.empty())
        out += o->ns + ":";
    out += o->cls;
    std::vector<const Entry *> keys = setKeys(o);
    for (size_t i = 0; i < keys.size(); ++i)
        out += (i == 0 ? "." : ",") + keys[i]->name + "=" + dataText(keys[i]->value.data());
    return out;
}

std::string jsonString(const std::string &s) {
    std::string out = "\"";
    // Read as unsigned, so that bytes from 0x80 up are not taken for negative ones below 0x20.
    // They pass through unchanged, which keeps UTF-8 text whole.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Numbers and booleans go out bare, strings and paths as JSON strings and an instance as an
// object. Other types are given as a string with their text form, which keeps the output valid.
static std::string jsonScalar(const CMPIData &d) {
    switch (d.type) {
    case CMPI_boolean:
    case CMPI_char16:
    case CMPI_uint8:
    case CMPI_uint16:
    case CMPI_uint32:
    case CMPI_uint64:
    case CMPI_sint8:
    case CMPI_sint16:
    case CMPI_sint32:
    case CMPI_sint64:
    case CMPI_real32:
    case CMPI_real64:
        return scalarText(d);
    case CMPI_string:
        return jsonString(stringOf(d.value.string));
    case CMPI_ref:
        return jsonString(pathText(d.value.ref));
    case CMPI_instance:
        return instanceJson(d.value.inst);
    default:
        return jsonString(scalarText(d));
    }
}

// Goes back and forth with dataJson, so an instance held in a property is written out in full.
// Properties keep their order; a handle that is no instance becomes null.
std::string instanceJson(const CMPIInstance *inst) {
    InstObj *o = instOf(inst);
    if (o == nullptr)
        return "null";
    std::string out = "{\"path\":" + jsonString(pathText(&o->path->c)) + ",\"properties\":{";
    for (size_t i = 0; i < o->props.size(); ++i)
        out += (i ? "," : "") + jsonString(o->props[i].name) + ":" +
               dataJson(o->props[i].value.data());
    return out + "}}";
}

// {"type":"uint16","code":144,"value":2}; arrays carry a list of values.
std::string dataJson(const CMPIData &d) {
    // The code is the full type number, array bit included, so it tells an array from a scalar
    // just as the name with [] does.
    std::string out = "{\"type\":" + jsonString(typeName(d.type)) +
                      ",\"code\":" + std::to_string(d.type) + ",\"value\":";
    // A null keeps its type and code, so a typed null can be told from a missing property.
    if (d.state & CMPI_nullValue)
        return out + "null}";
    if (d.type & CMPI_ARRAY) {
        ArrayObj *a = objOf<ArrayObj>(d.value.array, &arrayFT);
        if (a != nullptr)
            a->settle();
        out += "[";
        for (size_t i = 0; a != nullptr && i < a->items.size(); ++i) {
            const CMPIData &e = a->items[i].data();
            // Elements carry no type of their own, as the array names it once. An unset element is
            // written as a bare null.
            out +=
                (i ? "," : "") + std::string((e.state & CMPI_nullValue) ? "null" : jsonScalar(e));
        }
        return out + "]}";
    }
    return out + jsonScalar(d) + "}";
}

} // namespace simbroker
