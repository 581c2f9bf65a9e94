// The broker's in-memory encapsulated types (internal to the test broker).
#ifndef ZKL_SIM_OBJECTS_H
#define ZKL_SIM_OBJECTS_H

#include "TestBroker.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace simbroker {

struct Arena;

// Every encapsulated object: its CMPI header points back here (hdl).
struct Obj {
    virtual ~Obj();
    // Points the header at deadHandle() and a table whose every entry
    // reports the use of a released object.
    virtual void poison() = 0;
    Arena *arena = nullptr;
    // Made by ft->clone. A server may keep a clone as one compact block
    // whose string and array areas it cannot grow, so that a change reads
    // and writes past the block; here a change to a cloned path, instance
    // or argument list is reported at once instead.
    bool cloned = false;
    // Handed out by a getter of another object that owns it (the standard
    // lets a getter return an object internal to the one asked, which the
    // MI must not release): a release through its table aborts.
    bool internal = false;
    // The internal objects this one owns, freed with it.
    std::vector<Obj *> parts;
};

// A string internal to `owner`: one per distinct text, freed with the owner.
CMPIString *partString(Obj *owner, const std::string &text);
// Marks the object behind one of our handles internal (or not).
void setInternal(const void *handle, bool on);

// The hdl of a released object kept for detection.
void *deadHandle();
// Reports the use of a released object and aborts.
[[noreturn]] void deadObjectUsed();
// Aborts with a report when `o` is a clone (see Obj::cloned).
void needUncloned(const Obj *o);

struct Arena {
    std::mutex lock;
    std::unordered_set<Obj *> objects;
    void track(Obj *o);
    void untrack(Obj *o);
    ~Arena();
};

// The arena of the innermost scope on this thread (the root arena outside).
Arena &currentArena();
void pushArena(Arena *a);
void popArena(Arena *a);

// Release of any of our objects: untrack and retire. A retired object is
// freed at once under the address sanitizer (a later use is reported as a
// use after free) and otherwise poisoned and kept a while, so that a later
// use through its function table aborts with a message.
void releaseObj(Obj *o);

struct StringObj : Obj {
    CMPIString c;
    std::string s;
    bool null = false; // made from a NULL char*: getCharPtr answers NULL
    explicit StringObj(const std::string &text);
    void poison() override;
};

struct ArrayObj : Obj {
    CMPIArray c;
    CMPIType element;
    std::vector<Value> items;
    // String elements as handed over: kept by their object, not copied,
    // until the array is next read (a server may hold the caller's object
    // itself), so an element released after it was set is a use after
    // release.
    std::vector<std::pair<size_t, const CMPIString *>> held;
    ArrayObj(CMPIType elementType, size_t size);
    // Copies the held elements into the items.
    void settle();
    void poison() override;
};

struct Entry {
    std::string name;
    Value value;
    // A key slot that a class path carries for every key its class
    // declares, empty until set: counted, but read as "no such property".
    bool unset = false;
};
typedef std::vector<Entry> Entries;
Entry *findEntry(Entries &entries, const char *name);
// Sets or replaces an entry, keeping its place.
void putEntry(Entries &entries, const char *name, const Value &v);
// Adds an empty slot for each name the entries do not hold yet.
void addKeySlots(Entries &entries, const std::vector<std::string> &names);
CMPIData notFoundData();

struct PathObj : Obj {
    CMPIObjectPath c;
    std::string ns, cls, host;
    Entries keys;
    PathObj();
    void poison() override;
};

struct InstObj : Obj {
    CMPIInstance c;
    PathObj *path; // owned, never in an arena
    Entries props;
    explicit InstObj(const PathObj *from);
    ~InstObj();
    void poison() override;
};

struct ArgsObj : Obj {
    CMPIArgs c;
    Entries args;
    ArgsObj();
    void poison() override;
};

struct DateTimeObj : Obj {
    CMPIDateTime c;
    uint64_t micros;
    bool interval;
    DateTimeObj(uint64_t m, bool i);
    void poison() override;
};

struct EnumObj : Obj {
    CMPIEnumeration c;
    std::vector<Value> items;
    size_t next = 0;
    // getNext flags instance and reference elements null beside their
    // valid pointer (TestBroker::setNullFlaggedUpcallElements).
    bool flagNull = false;
    EnumObj();
    void poison() override;
};

struct ContextObj : Obj {
    CMPIContext c;
    Entries entries;
    ContextObj();
    void poison() override;
};

struct ResultObj : Obj {
    CMPIResult c;
    std::vector<Value> items;
    bool done = false;
    // When set, deliveries pass on to this result instead of being kept,
    // and returnDone closes only this one.
    const CMPIResult *forward = nullptr;
    ResultObj();
    void poison() override;
};

// Our object behind a CMPI handle, or nullptr for a foreign or null one.
template <class O, class C> O *objOf(const C *handle, const void *ft) {
    if (handle != nullptr && handle->hdl == deadHandle())
        deadObjectUsed();
    if (handle == nullptr || handle->ft != ft || handle->hdl == nullptr)
        return nullptr;
    return static_cast<O *>(static_cast<Obj *>(handle->hdl));
}

extern const CMPIStringFT stringFT;
extern const CMPIArrayFT arrayFT;
extern const CMPIObjectPathFT pathFT;
extern const CMPIInstanceFT instanceFT;
extern const CMPIArgsFT argsFT;
extern const CMPIDateTimeFT dateTimeFT;
extern const CMPIEnumerationFT enumerationFT;
extern const CMPIContextFT contextFT;
extern const CMPIResultFT resultFT;

inline PathObj *pathOf(const CMPIObjectPath *p) {
    return objOf<PathObj>(p, &pathFT);
}
inline InstObj *instOf(const CMPIInstance *p) {
    return objOf<InstObj>(p, &instanceFT);
}
inline ArgsObj *argsOf(const CMPIArgs *p) {
    return objOf<ArgsObj>(p, &argsFT);
}
inline ContextObj *contextOf(const CMPIContext *p) {
    return objOf<ContextObj>(p, &contextFT);
}
inline ResultObj *resultOf(const CMPIResult *p) {
    return objOf<ResultObj>(p, &resultFT);
}

// New objects, tracked in the current arena.
CMPIString *newString(const std::string &text);
CMPIString *newNullString();
PathObj *newPath(const std::string &ns, const std::string &cls);
ContextObj *newContext(const std::string &ns);
ResultObj *newResult();
DateTimeObj *newDateTime(uint64_t micros, bool interval);

CMPIStatus status(CMPIrc rc, const std::string &msg = std::string());
void setRc(CMPIStatus *out, CMPIrc rc, const std::string &msg = std::string());
std::string stringOf(const CMPIString *s);
std::string statusText(const CMPIStatus &st);

// CIM names compare without letter case.
bool sameName(const std::string &a, const std::string &b);
std::string lower(const std::string &s);

// The CIM text forms of a date-time.
std::string dateTimeText(uint64_t micros, bool interval);
bool parseDateTime(const std::string &text, uint64_t &micros, bool &interval);

// Same namespace, class and keys (names without case, values by value);
// the host is left out, so a stand-in answers whatever host is asked for.
bool samePathIgnoringHost(const PathObj *a, const PathObj *b);
// The keys of a path that hold a value (empty slots left out).
std::vector<const Entry *> setKeys(const PathObj *p);

} // namespace simbroker

#endif
