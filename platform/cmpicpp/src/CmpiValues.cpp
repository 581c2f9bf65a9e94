/*
 * Wraps the C objects of a CMPI broker in C++ values that own what they hold. Getters call through
 * an object's function table, check the status and return CmpiData, which clones the payload;
 * setters first turn a C++ value into a Typed (union, type code, null flag) and pass that to the C
 * setter. Failures leave as a thrown CmpiStatus. The make functions take a broker, which is also
 * remembered process-wide because copying an object entry by entry needs a factory and the object
 * itself carries none.
 */
#include "CmpiValues.h"

#include "CmpiInternal.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace CmpiCpp {

using namespace detail;

// Copies the characters into a std::string, so the result does not depend on the life of the
// CMPIString. A null string, a missing function table and a null character pointer all read as
// empty text.
std::string detail::text(const CMPIString *s) {
    if (s == nullptr || s->ft == nullptr || s->ft->getCharPtr == nullptr)
        return std::string();
    const char *p = s->ft->getCharPtr(s, nullptr);
    return p != nullptr ? std::string(p) : std::string();
}

namespace {
// The broker noted last, shared by all threads; a plain pointer that is not owned here. The atomic
// makes the pointer swap itself free of data races, but says nothing about how long the broker
// lives.
std::atomic<const CMPIBroker *> g_lastBroker{nullptr};
}

void detail::noteBroker(const CMPIBroker *broker) {
    // A null broker is ignored so that it cannot wipe out a usable one noted earlier.
    if (broker != nullptr)
        g_lastBroker.store(broker);
}

const CMPIBroker *detail::lastBroker() {
    return g_lastBroker.load();
}

// Entry check of the make functions and classPathIsA. It guarantees a non-null function table to
// the caller and, as a side effect, notes the broker, which is what lets factoryBroker find one
// later.
const CMPIBroker *detail::needBroker(const CmpiBroker &broker) {
    const CMPIBroker *b = broker.toCMPI();
    if (b == nullptr || b->eft == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "no broker");
    noteBroker(b);
    return b;
}

namespace {

// Stops a wrapper that holds no C object before its null pointer is passed on as a value. The text
// in what starts the message, as in "reference without an object".
template <class T> void needHandle(const T *p, const char *what) {
    if (p == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, std::string(what) + " without an object");
}

CMPIValue zeroValue() {
    CMPIValue v;
    // Clears the whole union, not just one member, so that a later read through a wider or pointer
    // member finds zero bytes instead of leftovers.
    memset(&v, 0, sizeof v);
    return v;
}

bool isIntegerType(CMPIType t) {
    switch (t) {
    case CMPI_uint8:
    case CMPI_uint16:
    case CMPI_uint32:
    case CMPI_uint64:
    case CMPI_sint8:
    case CMPI_sint16:
    case CMPI_sint32:
    case CMPI_sint64:
    // A char16 counts as an integer here, so a char16 key of 65 equals a uint8 key of 65.
    case CMPI_char16:
        return true;
    default:
        return false;
    }
}

// The integer of a value known to be of an integer type, split into sign
// and magnitude so that every signed and unsigned value compares.
void integerOf(const CMPIData &d, bool &negative, unsigned long long &magnitude) {
    long long s = 0;
    negative = false;
    switch (d.type) {
    case CMPI_uint8:
        magnitude = d.value.uint8;
        return;
    case CMPI_uint16:
        magnitude = d.value.uint16;
        return;
    case CMPI_char16:
        magnitude = d.value.char16;
        return;
    case CMPI_uint32:
        magnitude = d.value.uint32;
        return;
    case CMPI_uint64:
        magnitude = d.value.uint64;
        return;
    case CMPI_sint8:
        s = d.value.sint8;
        break;
    case CMPI_sint16:
        s = d.value.sint16;
        break;
    case CMPI_sint32:
        s = d.value.sint32;
        break;
    // Reached for CMPI_sint64, since callers test isIntegerType first. With another type this
    // branch would read a union member that was not set.
    default:
        s = d.value.sint64;
        break;
    }
    negative = s < 0;
    // The subtraction is done unsigned: -5 converts to 2^64 - 5, and 0 minus that wraps to 5.
    // Negating the signed value instead would overflow for the smallest long long, whose magnitude
    // of 2^63 fits only the unsigned type.
    magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(s) : static_cast<unsigned long long>(s);
}

bool isStringType(CMPIType t) {
    return t == CMPI_string || t == CMPI_chars;
}

// Decides whether two key values mean the same, not whether they are stored the same. Strings
// match chars and integers match across widths, because a key may come back from another source in
// a different type; CmpiObjectPath::operator== relies on this.
bool keyValueEqual(const CmpiData &a, const CmpiData &b) {
    // Null equals null whatever the two types are, and differs from every real value. Settling
    // this first also keeps the conversions below from throwing on a null.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    CMPIType ta = a.getType(), tb = b.getType();
    if (isStringType(ta) && isStringType(tb))
        return static_cast<std::string>(a) == static_cast<std::string>(b);
    if (isIntegerType(ta) && isIntegerType(tb)) {
        bool na, nb;
        unsigned long long ma, mb;
        integerOf(a.toCMPI(), na, ma);
        integerOf(b.toCMPI(), nb, mb);
        // Comparing the sign apart from the magnitude keeps sint32 -1 (negative, 1) different from
        // uint32 4294967295 (positive, 4294967295), while uint8 5 equals sint64 5.
        return na == nb && ma == mb;
    }
    if (ta != tb)
        return false;
    switch (ta) {
    case CMPI_boolean:
        // Any non-zero byte is true, so 1 and 255 compare equal once both are reduced to a bool.
        return (a.toCMPI().value.boolean != 0) == (b.toCMPI().value.boolean != 0);
    case CMPI_ref:
        // Reference keys compare as paths, which comes back here for the keys of the referenced
        // path.
        return a.getObjectPath() == b.getObjectPath();
    case CMPI_real32:
        return a.toCMPI().value.real32 == b.toCMPI().value.real32;
    case CMPI_real64:
        return a.toCMPI().value.real64 == b.toCMPI().value.real64;
    case CMPI_dateTime:
        return a.getDateTime().str() == b.getDateTime().str();
    default:
        // The remaining types compare by printed form. For types that str() does not print by
        // content this is just the type name in brackets, so two such values compare equal.
        return a.str() == b.str();
    }
}

std::string quoted(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        // Quotes and backslashes get a backslash in front, so the closing quote can be told from
        // one in the text: a"b\c becomes "a\"b\\c".
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Renders one key value for CmpiObjectPath::str(). Text and datetimes are quoted, a referenced
// path stands in angle brackets so its own commas and equals signs stay apart from the outer ones,
// and numbers and booleans stay bare.
std::string keyText(const CmpiData &d) {
    if (d.isNull())
        return "NULL";
    CMPIType t = d.getType();
    if (isStringType(t))
        return quoted(static_cast<std::string>(d));
    if (t == CMPI_ref)
        return "<" + d.getObjectPath().str() + ">";
    if (t == CMPI_dateTime)
        return quoted(d.str());
    return d.str();
}

// The named, counted and indexed getters of paths (keys), instances
// (properties), argument lists and contexts share one shape.
template <class T>
CmpiData namedEntry(const T *object, CMPIData (*get)(const T *, const char *, CMPIStatus *),
                    const CmpiName &name, CMPIrc absentRc, const char *what) {
    // Callers pass a null getter together with a null object, so this test must come before the
    // call through get. An empty wrapper thus answers like an object that lacks the entry.
    if (object == nullptr)
        throw CmpiStatus(absentRc, std::string("no ") + what + " " + name.str());
    CMPIStatus st = okStatus();
    CMPIData d = get(object, name.c_str(), &st);
    // Absence is tested before check(st), so the caller sees absentRc and the entry's name instead
    // of the code the C getter gave. Other failures go on to check.
    if (absent(st, d))
        throw CmpiStatus(absentRc, std::string("no ") + what + " " + name.str());
    check(st);
    return CmpiData(d);
}

template <class T>
unsigned int entryCount(const T *object, CMPICount (*count)(const T *, CMPIStatus *)) {
    // A wrapper without an object counts as empty, and here too the count pointer is null and must
    // not be called.
    if (object == nullptr)
        return 0;
    CMPIStatus st = okStatus();
    CMPICount n = count(object, &st);
    check(st);
    return n;
}

template <class T>
CmpiData entryAt(const T *object, CMPIData (*at)(const T *, CMPICount, CMPIString **, CMPIStatus *),
                 unsigned int index, CmpiName &name, CMPIrc absentRc, const char *what) {
    if (object == nullptr)
        throw CmpiStatus(absentRc, std::string("no ") + what + " at " + std::to_string(index));
    // The index is not compared with the count here; an index past the end shows up through the
    // status the C getter sets.
    CMPIStatus st = okStatus();
    CMPIString *n = nullptr;
    CMPIData d = at(object, index, &n, &st);
    check(st);
    // The name is assigned after check, so the caller's variable keeps its old content when the
    // call fails.
    name = CmpiName(text(n));
    return CmpiData(d);
}

} // namespace

// ---------------------------------------------------------------- Handle

template <class T> detail::Handle<T>::Handle(const T *object) : _p(cloneOf(object)) {}
// Copying a handle clones the C object, so two handles do not share one and each destructor
// releases its own.
template <class T> detail::Handle<T>::Handle(const Handle &other) : _p(cloneOf(other._p)) {}
template <class T> detail::Handle<T> &detail::Handle<T>::operator=(const Handle &other) {
    if (this != &other) {
        // The clone is made before the old object is released. If cloning throws, this handle
        // still holds what it held before.
        T *copy = cloneOf(other._p);
        releaseOf(_p);
        _p = copy;
    }
    return *this;
}
template <class T> detail::Handle<T> &detail::Handle<T>::operator=(Handle &&other) noexcept {
    if (this != &other) {
        releaseOf(_p);
        _p = other._p;
        // The source must give up its pointer, or both destructors would release the same object.
        other._p = nullptr;
    }
    return *this;
}
template <class T> detail::Handle<T>::~Handle() {
    releaseOf(_p);
}
// Takes over an object the caller already owns, with no clone. The caller must not release it
// afterwards, and it must not be the object this handle already holds, since that one is released
// first.
template <class T> void detail::Handle<T>::adopt(T *owned) {
    releaseOf(_p);
    _p = owned;
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations listed here. A handle for a further C type needs its own line.
template class detail::Handle<CMPIObjectPath>;
template class detail::Handle<CMPIInstance>;
template class detail::Handle<CMPIArray>;
template class detail::Handle<CMPIDateTime>;
template class detail::Handle<CMPIArgs>;
template class detail::Handle<CMPIEnumeration>;

// ------------------------------------------------------------ fresh copies

namespace {

// Copying has no broker argument, so the one noted last serves as factory. If no broker has been
// noted yet, for example by a make function, the copy fails with CMPI_RC_ERR_INVALID_HANDLE.
const CMPIBroker *factoryBroker() {
    const CMPIBroker *b = lastBroker();
    if (b == nullptr || b->eft == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "no broker to copy an object with");
    return b;
}

// Accepts the result of a factory call together with its status. An object returned along with an
// error is released before check raises that error, and a null result under an OK status is turned
// into CMPI_RC_ERR_FAILED, so callers get a non-null object.
template <class T> T *fresh(T *made, const CMPIStatus &st) {
    if (st.rc != CMPI_RC_OK) {
        releaseOf(made);
        check(st);
    }
    if (made == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "broker returned no object");
    return made;
}

// The value argument that sets what a getter answered (null stays null).
const CMPIValue *setterValue(const CMPIData &d) {
    if ((d.state & CMPI_nullValue) != 0)
        return nullptr;
    // For CMPI_chars the setter's value argument is the character pointer itself, not the address
    // of the union that holds it. Passing &d.value would make the pointer's own bytes be read as
    // text.
    if (d.type == CMPI_chars)
        return reinterpret_cast<const CMPIValue *>(d.value.chars);
    return &d.value;
}

// Copies every entry that `at` reads from `from` with `put` into `to`.
template <class From, class To, class Put>
void copyEntries(const From *from, CMPICount (*count)(const From *, CMPIStatus *),
                 CMPIData (*at)(const From *, CMPICount, CMPIString **, CMPIStatus *), To *to,
                 Put put) {
    CMPIStatus st = okStatus();
    CMPICount n = count(from, &st);
    check(st);
    for (CMPICount i = 0; i < n; ++i) {
        CMPIString *name = nullptr;
        CMPIData d = at(from, i, &name, &st);
        check(st);
        // The name is copied out of its CMPIString before put is called, so the key passed on does
        // not depend on that string.
        const std::string key = text(name);
        // A null entry is written with a null value pointer but its real type, so a null uint32
        // stays a null uint32 in the copy.
        check(put(to, key.c_str(), setterValue(d), d.type));
    }
}

std::string pathPart(const CMPIObjectPath *p,
                     CMPIString *(*get)(const CMPIObjectPath *, CMPIStatus *)) {
    CMPIStatus st = okStatus();
    CMPIString *s = get(p, &st);
    check(st);
    return text(s);
}

} // namespace

// Builds a new path through the broker and refills it piece by piece: namespace and class through
// the factory, then the host, then the keys.
CMPIObjectPath *detail::freshCopy(const CMPIObjectPath *from) {
    const CMPIBroker *b = factoryBroker();
    // The text parts are read before the new path exists, so a failing read has nothing to
    // release.
    const std::string ns = pathPart(from, from->ft->getNameSpace);
    const std::string cls = pathPart(from, from->ft->getClassName);
    const std::string host = pathPart(from, from->ft->getHostname);
    CMPIStatus st = okStatus();
    CMPIObjectPath *p = fresh(b->eft->newObjectPath(b, ns.c_str(), cls.c_str(), &st), st);
    return filled(p, [&](CMPIObjectPath *to) {
        // An empty host is left unset instead of being written as an empty string.
        if (!host.empty())
            check(to->ft->setHostname(to, host.c_str()));
        copyEntries(from, from->ft->getKeyCount, from->ft->getKeyAt, to, to->ft->addKey);
    });
}

CMPIInstance *detail::freshCopy(const CMPIInstance *from) {
    const CMPIBroker *b = factoryBroker();
    CMPIStatus st = okStatus();
    // The new instance needs a path to be created from, and this one is owned here, as fresh hands
    // it over to be released below.
    CMPIObjectPath *path = fresh(from->ft->getObjectPath(from, &st), st);
    CMPIInstance *inst = b->eft->newInstance(b, path, &st);
    // Released before the status of newInstance is looked at, because fresh may throw and would
    // then leave the path behind.
    releaseOf(path);
    return filled(fresh(inst, st), [&](CMPIInstance *to) {
        copyEntries(from, from->ft->getPropertyCount, from->ft->getPropertyAt, to,
                    to->ft->setProperty);
    });
}

// An argument list has no name or path of its own, so an empty list from the broker plus the
// copied entries is the whole copy.
CMPIArgs *detail::freshCopy(const CMPIArgs *from) {
    const CMPIBroker *b = factoryBroker();
    CMPIStatus st = okStatus();
    return filled(fresh(b->eft->newArgs(b, &st), st), [&](CMPIArgs *to) {
        copyEntries(from, from->ft->getArgCount, from->ft->getArgAt, to, to->ft->addArg);
    });
}

// ----------------------------------------------------------------- typed

#define CMPICPP_TYPED(CTYPE, MEMBER, CODE)                                                         \
    Typed detail::typed(CTYPE v) {                                                                 \
        Typed t{zeroValue(), CODE, false};                                                         \
        t.value.MEMBER = v;                                                                        \
        return t;                                                                                  \
    }
// One overload per C++ number type, so overload resolution picks the union member and type code
// that belong together. There is none for long or unsigned long; callers holding those widen to
// the long long types first.
CMPICPP_TYPED(unsigned char, uint8, CMPI_uint8)
CMPICPP_TYPED(signed char, sint8, CMPI_sint8)
CMPICPP_TYPED(unsigned short, uint16, CMPI_uint16)
CMPICPP_TYPED(short, sint16, CMPI_sint16)
CMPICPP_TYPED(unsigned int, uint32, CMPI_uint32)
CMPICPP_TYPED(int, sint32, CMPI_sint32)
CMPICPP_TYPED(unsigned long long, uint64, CMPI_uint64)
CMPICPP_TYPED(long long, sint64, CMPI_sint64)
CMPICPP_TYPED(float, real32, CMPI_real32)
CMPICPP_TYPED(double, real64, CMPI_real64)
#undef CMPICPP_TYPED

Typed detail::typed(bool v) {
    Typed t{zeroValue(), CMPI_boolean, false};
    // Stored as exactly 1 or 0, the form in which C code expects a CMPIBoolean.
    t.value.boolean = v ? 1 : 0;
    return t;
}
Typed detail::typed(const char *v) {
    // A null pointer becomes a null value of type chars, not an error. Otherwise the pointer is
    // stored and the text is not copied, so the characters must outlive the Typed.
    Typed t{zeroValue(), CMPI_chars, v == nullptr};
    t.value.chars = const_cast<char *>(v);
    return t;
}
Typed detail::typed(const CmpiObjectPath &v) {
    // A reference without an object is refused, not turned into null. The Typed then holds the C
    // pointer with no clone made here, so the wrapper has to live until the setter has run.
    needHandle(v.toCMPI(), "reference");
    Typed t{zeroValue(), CMPI_ref, false};
    t.value.ref = v.toCMPI();
    return t;
}
Typed detail::typed(const CmpiArray &v) {
    needHandle(v.toCMPI(), "array");
    // getElementType answers without the array flag, so it is put back here: an array of uint8 is
    // passed as CMPI_uint8 | CMPI_ARRAY.
    Typed t{zeroValue(), static_cast<CMPIType>(v.getElementType() | CMPI_ARRAY), false};
    t.value.array = v.toCMPI();
    return t;
}
Typed detail::typed(const CmpiDateTime &v) {
    needHandle(v.toCMPI(), "datetime");
    Typed t{zeroValue(), CMPI_dateTime, false};
    t.value.dateTime = v.toCMPI();
    return t;
}
Typed detail::typed(const CmpiInstance &v) {
    needHandle(v.toCMPI(), "instance");
    Typed t{zeroValue(), CMPI_instance, false};
    t.value.inst = v.toCMPI();
    return t;
}
Typed detail::typed(const CmpiData &v) {
    // Keeps the type even when the value is null, so typed nulls survive. Pointers inside the
    // union still belong to v, including the text of a chars value.
    Typed t{v.toCMPI().value, v.getType(), v.isNull()};
    return t;
}

// ------------------------------------------------------------ CmpiStatus

CmpiStatus::CmpiStatus() : _rc(CMPI_RC_OK) {}
// An int is accepted as it is, so codes of other origin can travel in a status; rcToString then
// falls back to the number.
CmpiStatus::CmpiStatus(int rc) : _rc(static_cast<CMPIrc>(rc)) {}
CmpiStatus::CmpiStatus(int rc, const std::string &msg) : _rc(static_cast<CMPIrc>(rc)), _msg(msg) {}
CmpiStatus::CmpiStatus(const CMPIStatus &status) : _rc(status.rc), _msg(text(status.msg)) {}

std::string CmpiStatus::rcToString(int rc) {
    switch (rc) {
    case CMPI_RC_OK:
        return "CMPI_RC_OK";
    case CMPI_RC_ERR_FAILED:
        return "CMPI_RC_ERR_FAILED";
    case CMPI_RC_ERR_ACCESS_DENIED:
        return "CMPI_RC_ERR_ACCESS_DENIED";
    case CMPI_RC_ERR_INVALID_NAMESPACE:
        return "CMPI_RC_ERR_INVALID_NAMESPACE";
    case CMPI_RC_ERR_INVALID_PARAMETER:
        return "CMPI_RC_ERR_INVALID_PARAMETER";
    case CMPI_RC_ERR_INVALID_CLASS:
        return "CMPI_RC_ERR_INVALID_CLASS";
    case CMPI_RC_ERR_NOT_FOUND:
        return "CMPI_RC_ERR_NOT_FOUND";
    case CMPI_RC_ERR_NOT_SUPPORTED:
        return "CMPI_RC_ERR_NOT_SUPPORTED";
    case CMPI_RC_ERR_CLASS_HAS_CHILDREN:
        return "CMPI_RC_ERR_CLASS_HAS_CHILDREN";
    case CMPI_RC_ERR_CLASS_HAS_INSTANCES:
        return "CMPI_RC_ERR_CLASS_HAS_INSTANCES";
    case CMPI_RC_ERR_INVALID_SUPERCLASS:
        return "CMPI_RC_ERR_INVALID_SUPERCLASS";
    case CMPI_RC_ERR_ALREADY_EXISTS:
        return "CMPI_RC_ERR_ALREADY_EXISTS";
    case CMPI_RC_ERR_NO_SUCH_PROPERTY:
        return "CMPI_RC_ERR_NO_SUCH_PROPERTY";
    case CMPI_RC_ERR_TYPE_MISMATCH:
        return "CMPI_RC_ERR_TYPE_MISMATCH";
    case CMPI_RC_ERR_QUERY_LANGUAGE_NOT_SUPPORTED:
        return "CMPI_RC_ERR_QUERY_LANGUAGE_NOT_SUPPORTED";
    case CMPI_RC_ERR_INVALID_QUERY:
        return "CMPI_RC_ERR_INVALID_QUERY";
    case CMPI_RC_ERR_METHOD_NOT_AVAILABLE:
        return "CMPI_RC_ERR_METHOD_NOT_AVAILABLE";
    case CMPI_RC_ERR_METHOD_NOT_FOUND:
        return "CMPI_RC_ERR_METHOD_NOT_FOUND";
    case CMPI_RC_DO_NOT_UNLOAD:
        return "CMPI_RC_DO_NOT_UNLOAD";
    case CMPI_RC_NEVER_UNLOAD:
        return "CMPI_RC_NEVER_UNLOAD";
    case CMPI_RC_ERR_INVALID_HANDLE:
        return "CMPI_RC_ERR_INVALID_HANDLE";
    case CMPI_RC_ERR_INVALID_DATA_TYPE:
        return "CMPI_RC_ERR_INVALID_DATA_TYPE";
    case CMPI_RC_ERROR_SYSTEM:
        return "CMPI_RC_ERROR_SYSTEM";
    case CMPI_RC_ERROR:
        return "CMPI_RC_ERROR";
    default:
        // Codes with no name of their own are shown by number, so 77 reads "CMPI_RC_77".
        return "CMPI_RC_" + std::to_string(rc);
    }
}

std::string CmpiStatus::str() const {
    // Name and number are both printed, so the code can be looked up either way; an unnamed 77
    // gives "CMPI_RC_77 (77)".
    std::string s = rcToString(_rc) + " (" + std::to_string(static_cast<int>(_rc)) + ")";
    if (!_msg.empty())
        s += ": " + _msg;
    return s;
}

CMPIStatus CmpiStatus::toCMPI(const CMPIBroker *broker) const {
    CMPIStatus st;
    st.rc = _rc;
    st.msg = nullptr;
    // The code goes back in every case. The message goes along only if there is text and a broker
    // able to create a CMPIString; otherwise msg is null, which C callers must expect.
    if (!_msg.empty() && broker != nullptr && broker->eft != nullptr &&
        broker->eft->newString != nullptr)
        st.msg = broker->eft->newString(broker, _msg.c_str(), nullptr);
    return st;
}

// -------------------------------------------------------------- CmpiName

bool CmpiName::equal(const std::string &a, const std::string &b) {
    // Names match without regard to case, so "Name" equals "NAME". The length test settles most
    // unequal pairs cheaply and also tells apart strings that differ only after an embedded zero
    // byte, where strcasecmp stops.
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

int CmpiName::compare(const std::string &a, const std::string &b) {
    // Only the sign of the result has a meaning: below zero a sorts before b, ignoring case.
    return strcasecmp(a.c_str(), b.c_str());
}

// ----------------------------------------------------------- CmpiContext

CmpiData CmpiContext::getEntry(const CmpiName &name) const {
    const CMPIContext *c = _context;
    // A context without a function table or without getEntry is treated like no context at all, so
    // the caller gets CMPI_RC_ERR_NOT_FOUND instead of a call through a null pointer.
    if (c != nullptr && (c->ft == nullptr || c->ft->getEntry == nullptr))
        c = nullptr;
    return namedEntry(c, c != nullptr ? c->ft->getEntry : nullptr, name, CMPI_RC_ERR_NOT_FOUND,
                      "context entry");
}

// -------------------------------------------------------------- CmpiData

CmpiData::CmpiData() {
    // This is the null form that a moved-from or released value returns to as well: null type,
    // null state, zeroed union. A value in this form owns nothing.
    _data.type = CMPI_null;
    _data.state = CMPI_nullValue;
    _data.value = zeroValue();
}

// Delegating to the default constructor first gives _copyFrom a valid null value to work on. It
// also means the destructor runs if _copyFrom throws.
CmpiData::CmpiData(const CMPIData &data) : CmpiData() {
    _copyFrom(data);
}

CmpiData::CmpiData(const CmpiData &other) : CmpiData() {
    _copyFrom(other._data);
}

CmpiData::CmpiData(CmpiData &&other) noexcept
    : _data(other._data), _chars(std::move(other._chars)) {
    // A short string may keep its characters inside the std::string object, so moving _chars can
    // change their address. The union pointer has to be aimed at this object's buffer again or it
    // would point into the source.
    if (_data.type == CMPI_chars && !(_data.state & CMPI_nullValue))
        _data.value.chars = &_chars[0];
    // The C object now belongs to this value. Turning the source into a null value keeps its
    // destructor from releasing that object too.
    other._data.type = CMPI_null;
    other._data.state = CMPI_nullValue;
    other._data.value = zeroValue();
}

CmpiData &CmpiData::operator=(const CmpiData &other) {
    if (this != &other) {
        // All cloning happens in the temporary. If it throws, this value is unchanged; after that
        // the move cannot fail.
        CmpiData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CmpiData &CmpiData::operator=(CmpiData &&other) noexcept {
    if (this != &other) {
        // The old payload goes first, since the next line overwrites the only pointer to it.
        _release();
        _data = other._data;
        _chars = std::move(other._chars);
        if (_data.type == CMPI_chars && !(_data.state & CMPI_nullValue))
            _data.value.chars = &_chars[0];
        other._data.type = CMPI_null;
        other._data.state = CMPI_nullValue;
        other._data.value = zeroValue();
    }
    return *this;
}

CmpiData::~CmpiData() {
    _release();
}

// Takes a deep copy of a C value. It expects an object that owns nothing, because the old union is
// overwritten without being released. Each type cloned here needs its matching case in _release,
// or its clone is not given back.
void CmpiData::_copyFrom(const CMPIData &d) {
    _data.type = d.type;
    _data.state = d.state;
    // The union is cleared before cloning. If a clone throws, the destructor then meets a null
    // pointer and not the source's object, which it must not release.
    _data.value = zeroValue();
    if (d.state & (CMPI_nullValue | CMPI_notFound)) {
        // A not-found value is marked null as well, because _release and the move operations look
        // at the null bit alone when they decide whether there is a payload.
        _data.state |= CMPI_nullValue;
        return;
    }
    bool missing = false;
    // The array flag is tested before the switch: the type of an array combines it with the
    // element type, so it would match none of the plain cases and fall to the default.
    if (d.type & CMPI_ARRAY) {
        _data.value.array = cloneOf(d.value.array);
        missing = _data.value.array == nullptr;
    } else {
        switch (d.type) {
        case CMPI_instance:
            _data.value.inst = cloneOf(d.value.inst);
            missing = _data.value.inst == nullptr;
            break;
        case CMPI_ref:
            _data.value.ref = cloneOf(d.value.ref);
            missing = _data.value.ref == nullptr;
            break;
        case CMPI_args:
            _data.value.args = cloneOf(d.value.args);
            missing = _data.value.args == nullptr;
            break;
        case CMPI_enumeration:
            _data.value.Enum = cloneOf(d.value.Enum);
            missing = _data.value.Enum == nullptr;
            break;
        case CMPI_string:
            _data.value.string = cloneOf(d.value.string);
            missing = _data.value.string == nullptr;
            break;
        case CMPI_dateTime:
            _data.value.dateTime = cloneOf(d.value.dateTime);
            missing = _data.value.dateTime == nullptr;
            break;
        case CMPI_filter:
            _data.value.filter = cloneOf(d.value.filter);
            missing = _data.value.filter == nullptr;
            break;
        case CMPI_chars:
            if (d.value.chars == nullptr) {
                missing = true;
            } else {
                // The text is copied into _chars and the union points at that copy, so a chars
                // value is owned by the std::string and needs no release call.
                _chars = d.value.chars;
                _data.value.chars = &_chars[0];
            }
            break;
        case CMPI_null:
            missing = true;
            break;
        default:
            // Numbers and booleans are complete in the union. Pointer types without a case of
            // their own also end here, with the pointer copied and the target still owned
            // elsewhere.
            _data.value = d.value;
            break;
        }
    }
    // A null pointer, or a clone that yields none, makes the value null while keeping its type.
    // Getters then report a null value instead of wrapping a null pointer.
    if (missing)
        _data.state |= CMPI_nullValue;
}

// Gives back what _copyFrom cloned and returns to the null form, so calling it twice does no harm.
// A null value skips the release calls, as it has no payload.
void CmpiData::_release() {
    if (!(_data.state & CMPI_nullValue)) {
        if (_data.type & CMPI_ARRAY) {
            releaseOf(_data.value.array);
        } else {
            switch (_data.type) {
            case CMPI_instance:
                releaseOf(_data.value.inst);
                break;
            case CMPI_ref:
                releaseOf(_data.value.ref);
                break;
            case CMPI_args:
                releaseOf(_data.value.args);
                break;
            case CMPI_enumeration:
                releaseOf(_data.value.Enum);
                break;
            case CMPI_string:
                releaseOf(_data.value.string);
                break;
            case CMPI_dateTime:
                releaseOf(_data.value.dateTime);
                break;
            case CMPI_filter:
                releaseOf(_data.value.filter);
                break;
            default:
                break;
            }
        }
    }
    _chars.clear();
    _data.type = CMPI_null;
    _data.state = CMPI_nullValue;
    _data.value = zeroValue();
}

bool CmpiData::isNull() const {
    // The state is a set of bits, so it is masked, not compared for equality: a null that carries
    // a further flag still counts as null.
    return _data.type == CMPI_null || (_data.state & (CMPI_nullValue | CMPI_notFound)) != 0;
}

// Common gate of the typed getters. The type must match exactly, with no widening, so getUint32 on
// a uint16 value throws. The type is tested before null: a null uint16 read as uint32 reports
// CMPI_RC_ERR_TYPE_MISMATCH, and read as uint16 reports CMPI_RC_ERR_INVALID_DATA_TYPE.
void CmpiData::_need(CMPIType type) const {
    if (_data.type != type)
        throw CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH,
                         "value is " + typeToString(_data.type) +
                             ((_data.type & CMPI_ARRAY) ? " array" : "") + ", not " +
                             typeToString(type));
    if (isNull())
        throw CmpiStatus(CMPI_RC_ERR_INVALID_DATA_TYPE, "value is null");
}

std::string CmpiData::typeToString(CMPIType type) {
    // The array flag is dropped, so an array of uint8 gives "uint8"; a caller that cares about the
    // difference adds the word itself, as _need does.
    switch (type & ~CMPI_ARRAY) {
    case CMPI_null:
        return "null";
    case CMPI_boolean:
        return "boolean";
    case CMPI_char16:
        return "char16";
    case CMPI_real32:
        return "real32";
    case CMPI_real64:
        return "real64";
    case CMPI_uint8:
        return "uint8";
    case CMPI_uint16:
        return "uint16";
    case CMPI_uint32:
        return "uint32";
    case CMPI_uint64:
        return "uint64";
    case CMPI_sint8:
        return "sint8";
    case CMPI_sint16:
        return "sint16";
    case CMPI_sint32:
        return "sint32";
    case CMPI_sint64:
        return "sint64";
    case CMPI_instance:
        return "instance";
    case CMPI_ref:
        return "ref";
    case CMPI_args:
        return "args";
    case CMPI_class:
        return "class";
    case CMPI_filter:
        return "filter";
    case CMPI_enumeration:
        return "enumeration";
    case CMPI_string:
        return "string";
    case CMPI_chars:
        return "chars";
    case CMPI_dateTime:
        return "datetime";
    case CMPI_ptr:
        return "ptr";
    case CMPI_charsptr:
        return "charsptr";
    default:
        return "type" + std::to_string(type & ~CMPI_ARRAY);
    }
}

// Text for display, not for parsing back: strings appear unquoted, and a null and the string
// "(null)" look alike. keyText adds the quoting where a path needs it.
std::string CmpiData::str() const {
    if (isNull())
        return "(null)";
    char buf[64];
    // Arrays print by element, as in {1,2,3}. An element that cannot be read shows as "(error)"
    // and the rest still print, and null elements show as "(null)".
    if (isArray()) {
        const CMPIArray *a = _data.value.array;
        std::string out = "{";
        CMPICount n = a->ft->getSize(a, nullptr);
        for (CMPICount i = 0; i < n; ++i) {
            if (i > 0)
                out += ",";
            CMPIStatus st = okStatus();
            CMPIData e = a->ft->getElementAt(a, i, &st);
            out += st.rc == CMPI_RC_OK ? CmpiData(e).str() : std::string("(error)");
        }
        return out + "}";
    }
    const CMPIValue &v = _data.value;
    switch (_data.type) {
    case CMPI_boolean:
        return v.boolean ? "true" : "false";
    case CMPI_char16:
        // Printed as its number, so the letter A gives 65.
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
        // %g keeps six significant digits, so 3.14159265 prints as 3.14159. The longest such
        // output is far shorter than the 64 bytes of buf.
        snprintf(buf, sizeof buf, "%g", static_cast<double>(v.real32));
        return buf;
    case CMPI_real64:
        snprintf(buf, sizeof buf, "%g", v.real64);
        return buf;
    case CMPI_string:
        return text(v.string);
    case CMPI_chars:
        return _chars;
    case CMPI_dateTime:
        return getDateTime().str();
    case CMPI_ref:
        return getObjectPath().str();
    case CMPI_instance:
        return "instance of " + getInstance().getPath().str();
    default:
        return "[" + typeToString(_data.type) + "]";
    }
}

// Both string types convert, each from its own storage: chars from _chars, string from the
// CMPIString. Numbers are not formatted here; a uint32 throws a type mismatch, and str() is the
// call that accepts them.
CmpiData::operator std::string() const {
    if (_data.type == CMPI_chars) {
        if (isNull())
            throw CmpiStatus(CMPI_RC_ERR_INVALID_DATA_TYPE, "value is null");
        return _chars;
    }
    _need(CMPI_string);
    return text(_data.value.string);
}

CmpiData::operator unsigned short() const {
    return getUint16();
}
// Conversions are as strict as the getters behind them: assigning a uint16 value to an unsigned
// int picks this operator and throws instead of widening.
CmpiData::operator unsigned int() const {
    return getUint32();
}
CmpiData::operator CmpiArray() const {
    return getArray();
}
CmpiData::operator CmpiInstance() const {
    return getInstance();
}
CmpiData::operator CmpiObjectPath() const {
    return getObjectPath();
}
CmpiData::operator CmpiDateTime() const {
    return getDateTime();
}

bool CmpiData::getBoolean() const {
    _need(CMPI_boolean);
    return _data.value.boolean != 0;
}
unsigned short CmpiData::getChar16() const {
    _need(CMPI_char16);
    return _data.value.char16;
}
unsigned char CmpiData::getUint8() const {
    _need(CMPI_uint8);
    return _data.value.uint8;
}
unsigned short CmpiData::getUint16() const {
    _need(CMPI_uint16);
    return _data.value.uint16;
}
unsigned int CmpiData::getUint32() const {
    _need(CMPI_uint32);
    return _data.value.uint32;
}
unsigned long long CmpiData::getUint64() const {
    _need(CMPI_uint64);
    return _data.value.uint64;
}
signed char CmpiData::getSint8() const {
    _need(CMPI_sint8);
    return _data.value.sint8;
}
short CmpiData::getSint16() const {
    _need(CMPI_sint16);
    return _data.value.sint16;
}
int CmpiData::getSint32() const {
    _need(CMPI_sint32);
    return _data.value.sint32;
}
long long CmpiData::getSint64() const {
    _need(CMPI_sint64);
    return _data.value.sint64;
}
float CmpiData::getReal32() const {
    _need(CMPI_real32);
    return _data.value.real32;
}
double CmpiData::getReal64() const {
    _need(CMPI_real64);
    return _data.value.real64;
}

// Cannot use _need, because arrays of different element types have different type codes; the flag
// alone decides here. The result holds its own clone, so changing its elements does not alter this
// value.
CmpiArray CmpiData::getArray() const {
    if (!isArray())
        throw CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH,
                         "value is " + typeToString(_data.type) + ", not an array");
    if (isNull())
        throw CmpiStatus(CMPI_RC_ERR_INVALID_DATA_TYPE, "value is null");
    return CmpiArray(_data.value.array);
}

// The wrapper clones the instance on construction, so the result can outlive this value.
CmpiInstance CmpiData::getInstance() const {
    _need(CMPI_instance);
    return CmpiInstance(_data.value.inst);
}

CmpiObjectPath CmpiData::getObjectPath() const {
    _need(CMPI_ref);
    return CmpiObjectPath(_data.value.ref);
}

CmpiDateTime CmpiData::getDateTime() const {
    _need(CMPI_dateTime);
    return CmpiDateTime(_data.value.dateTime);
}

CmpiArgs CmpiData::getArgs() const {
    _need(CMPI_args);
    return CmpiArgs(_data.value.args);
}

// -------------------------------------------------------- CmpiObjectPath

CmpiObjectPath::CmpiObjectPath() {}
CmpiObjectPath::CmpiObjectPath(const CMPIObjectPath *path) : _path(path) {}

// Guard for the setters: a default-constructed path has no C object to change, and the setters do
// not create one.
CMPIObjectPath *CmpiObjectPath::_writable() const {
    if (_path.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "object path without an object");
    return _path.get();
}

void CmpiObjectPath::_addKey(const CmpiName &name, const Typed &value) {
    _writable();
    // The change is made through the pointer changeFresh hands to the lambda, so write to p there
    // and not to _path.
    changeFresh(_path, [&](CMPIObjectPath *p) {
        check(p->ft->addKey(p, name.c_str(), value.ptr(), value.type));
    });
}

// Each value type forwards to the one setter with its union member and code.
#define CMPICPP_ADDKEY(PARAM)                                                                      \
    void CmpiObjectPath::addKey(const CmpiName &name, PARAM value) {                               \
        _addKey(name, typed(value));                                                               \
    }
// The const char * overload matters: without it a string literal would convert to bool in
// preference to std::string, and the key would be stored as true.
CMPICPP_ADDKEY(const char *)
CMPICPP_ADDKEY(const CmpiObjectPath &)
CMPICPP_ADDKEY(bool)
CMPICPP_ADDKEY(int)
CMPICPP_ADDKEY(unsigned short)
CMPICPP_ADDKEY(unsigned int)
CMPICPP_ADDKEY(unsigned long long)
CMPICPP_ADDKEY(const CmpiData &)
#undef CMPICPP_ADDKEY
void CmpiObjectPath::addKey(const CmpiName &name, const std::string &value) {
    // Passed on as a C string, so the key value ends at the first zero byte in the text.
    addKey(name, value.c_str());
}

namespace {
using PathGetter = CMPIString *(*)(const CMPIObjectPath *, CMPIStatus *);

CmpiName pathText(const CMPIObjectPath *p, PathGetter get) {
    // A path without an object reads as an empty name. The getter is null in that case as well, so
    // this return has to come before the call.
    if (p == nullptr)
        return CmpiName();
    CMPIStatus st = okStatus();
    CMPIString *s = get(p, &st);
    check(st);
    return CmpiName(text(s));
}
} // namespace

void CmpiObjectPath::setHost(const CmpiName &host) {
    // Called for its check alone: a path without an object must be refused before changeFresh is
    // reached.
    _writable();
    changeFresh(_path, [&](CMPIObjectPath *p) { check(p->ft->setHostname(p, host.c_str())); });
}
void CmpiObjectPath::setNameSpace(const CmpiName &nameSpace) {
    _writable();
    changeFresh(_path, [&](CMPIObjectPath *p) { check(p->ft->setNameSpace(p, nameSpace.c_str())); });
}
void CmpiObjectPath::setClassName(const CmpiName &className) {
    _writable();
    changeFresh(_path, [&](CMPIObjectPath *p) { check(p->ft->setClassName(p, className.c_str())); });
}
CmpiName CmpiObjectPath::getHost() const {
    const CMPIObjectPath *p = _path.get();
    return pathText(p, p != nullptr ? p->ft->getHostname : nullptr);
}
CmpiName CmpiObjectPath::getNameSpace() const {
    const CMPIObjectPath *p = _path.get();
    return pathText(p, p != nullptr ? p->ft->getNameSpace : nullptr);
}
CmpiName CmpiObjectPath::getClassName() const {
    const CMPIObjectPath *p = _path.get();
    return pathText(p, p != nullptr ? p->ft->getClassName : nullptr);
}

CmpiData CmpiObjectPath::getKey(const CmpiName &name) const {
    const CMPIObjectPath *p = _path.get();
    // A missing key is reported as CMPI_RC_ERR_NO_SUCH_PROPERTY, also when the path has no object.
    return namedEntry(p, p != nullptr ? p->ft->getKey : nullptr, name, CMPI_RC_ERR_NO_SUCH_PROPERTY,
                      "key");
}

unsigned int CmpiObjectPath::getKeyCount() const {
    const CMPIObjectPath *p = _path.get();
    return entryCount(p, p != nullptr ? p->ft->getKeyCount : nullptr);
}

CmpiData CmpiObjectPath::getKeyAt(unsigned int index, CmpiName &name) const {
    const CMPIObjectPath *p = _path.get();
    return entryAt(p, p != nullptr ? p->ft->getKeyAt : nullptr, index, name,
                   CMPI_RC_ERR_NO_SUCH_PROPERTY, "key");
}

bool CmpiObjectPath::empty() const {
    // Host and namespace do not count: a path with a namespace but neither class nor keys is still
    // empty.
    return _path.get() == nullptr || (getClassName().empty() && getKeyCount() == 0);
}

bool CmpiObjectPath::operator==(const CmpiObjectPath &other) const {
    // A path without an object can equal one that has an object, provided that both are empty and
    // the second has no host or namespace, since the missing object reads as empty names.
    if (_path.get() == nullptr || other._path.get() == nullptr)
        return empty() && other.empty() && getHost() == other.getHost() &&
               getNameSpace() == other.getNameSpace();
    if (getHost() != other.getHost() || getNameSpace() != other.getNameSpace() ||
        getClassName() != other.getClassName())
        return false;
    unsigned int n = getKeyCount();
    if (n != other.getKeyCount())
        return false;
    // Keys are matched by name, not by position, so A=1,B=2 equals B=2,A=1: A is found at j = 1,
    // then B at j = 0. With equal counts, finding each of this path's keys in the other is taken
    // as enough. The cost grows with the square of the key count.
    for (unsigned int i = 0; i < n; ++i) {
        CmpiName name;
        CmpiData mine = getKeyAt(i, name);
        bool matched = false;
        for (unsigned int j = 0; j < n && !matched; ++j) {
            CmpiName otherName;
            CmpiData theirs = other.getKeyAt(j, otherName);
            if (otherName == name) {
                // Values go through keyValueEqual, so a key stored as uint8 on one side and uint32
                // on the other can still match.
                if (!keyValueEqual(mine, theirs))
                    return false;
                matched = true;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

bool CmpiObjectPath::classPathIsA(const CmpiBroker &broker, const CmpiName &className) const {
    // The broker is checked before the path, so a missing broker throws even for a path without an
    // object, which otherwise belongs to no class and gives false.
    const CMPIBroker *b = needBroker(broker);
    if (_path.get() == nullptr)
        return false;
    if (b->eft->classPathIsA == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, "broker cannot test classes");
    CMPIStatus st = okStatus();
    CMPIBoolean r = b->eft->classPathIsA(b, _path.get(), className.c_str(), &st);
    check(st);
    return r != 0;
}

// Builds the form //host/namespace:Class.key=value,key=value and leaves out absent parts with
// their separators. Namespace root/x, class C, keys Name "a" and Id 5 and no host give
// root/x:C.Name="a",Id=5.
std::string CmpiObjectPath::str() const {
    if (_path.get() == nullptr)
        return std::string();
    std::string out;
    std::string host = getHost().str();
    if (!host.empty())
        out += "//" + host + "/";
    std::string ns = getNameSpace().str();
    if (!ns.empty())
        out += ns + ":";
    out += getClassName().str();
    unsigned int n = getKeyCount();
    for (unsigned int i = 0; i < n; ++i) {
        CmpiName name;
        CmpiData value = getKeyAt(i, name);
        out += i == 0 ? "." : ",";
        out += name.str() + "=" + keyText(value);
    }
    return out;
}

CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker) {
    return makeCmpiObjectPath(broker, CmpiName(), CmpiName());
}

CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker, const CmpiName &nameSpace,
                                  const CmpiName &className) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIObjectPath *p = b->eft->newObjectPath(b, nameSpace.c_str(), className.c_str(), &st);
    // An object that came back together with an error is released first, because check does not
    // return for a failed status.
    if (st.rc != CMPI_RC_OK) {
        releaseOf(p);
        check(st);
    }
    return Own::path(adopt(p));
}

CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker, const CmpiName &nameSpace,
                                  const CmpiName &className, const CmpiName &host) {
    CmpiObjectPath path = makeCmpiObjectPath(broker, nameSpace, className);
    // The factory call takes no host, so it is set afterwards. If that throws, the local path
    // releases the new object.
    path.setHost(host);
    return path;
}

// ---------------------------------------------------------- CmpiInstance

CmpiInstance::CmpiInstance() {}
CmpiInstance::CmpiInstance(const CMPIInstance *instance) : _instance(instance) {}

void CmpiInstance::_set(const CmpiName &name, const Typed &value) {
    CMPIInstance *inst = _instance.get();
    if (inst == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "instance without an object");
    // As with paths, the property is set on the object given to the lambda. The name fresh there
    // is a parameter and hides the helper function fresh.
    changeFresh(_instance, [&](CMPIInstance *fresh) {
        check(fresh->ft->setProperty(fresh, name.c_str(), value.ptr(), value.type));
    });
}

#define CMPICPP_ADDPROPERTY(PARAM)                                                                 \
    void CmpiInstance::addProperty(const CmpiName &name, PARAM value) {                            \
        _set(name, typed(value));                                                                  \
    }
CMPICPP_ADDPROPERTY(const char *)
CMPICPP_ADDPROPERTY(bool)
CMPICPP_ADDPROPERTY(int)
CMPICPP_ADDPROPERTY(unsigned int)
CMPICPP_ADDPROPERTY(unsigned short)
CMPICPP_ADDPROPERTY(unsigned char)
CMPICPP_ADDPROPERTY(short)
CMPICPP_ADDPROPERTY(signed char)
CMPICPP_ADDPROPERTY(long long)
CMPICPP_ADDPROPERTY(unsigned long long)
CMPICPP_ADDPROPERTY(float)
CMPICPP_ADDPROPERTY(double)
CMPICPP_ADDPROPERTY(const CmpiArray &)
CMPICPP_ADDPROPERTY(const CmpiDateTime &)
CMPICPP_ADDPROPERTY(const CmpiObjectPath &)
CMPICPP_ADDPROPERTY(const CmpiInstance &)
CMPICPP_ADDPROPERTY(const CmpiData &)
#undef CMPICPP_ADDPROPERTY
void CmpiInstance::addProperty(const CmpiName &name, const std::string &value) {
    addProperty(name, value.c_str());
}
void CmpiInstance::addProperty(const CmpiName &name, long value) {
    // The typed overloads have none for long, and a plain call would be ambiguous between them.
    // long long holds every long, so nothing is lost.
    addProperty(name, static_cast<long long>(value));
}
void CmpiInstance::addProperty(const CmpiName &name, unsigned long value) {
    addProperty(name, static_cast<unsigned long long>(value));
}

CmpiData CmpiInstance::getProperty(const CmpiName &name) const {
    const CMPIInstance *i = _instance.get();
    // A missing property gives CMPI_RC_ERR_NOT_FOUND, whereas missing keys and arguments give
    // CMPI_RC_ERR_NO_SUCH_PROPERTY. Code that catches one kind has to expect the right code.
    return namedEntry(i, i != nullptr ? i->ft->getProperty : nullptr, name, CMPI_RC_ERR_NOT_FOUND,
                      "property");
}

unsigned int CmpiInstance::getPropertyCount() const {
    const CMPIInstance *i = _instance.get();
    return entryCount(i, i != nullptr ? i->ft->getPropertyCount : nullptr);
}

CmpiData CmpiInstance::getPropertyAt(unsigned int index, CmpiName &name) const {
    const CMPIInstance *i = _instance.get();
    return entryAt(i, i != nullptr ? i->ft->getPropertyAt : nullptr, index, name,
                   CMPI_RC_ERR_NOT_FOUND, "property");
}

// An instance without an object answers with a path without an object instead of throwing, which
// is why getClassName gives an empty name for it. The returned path is a clone, so editing it does
// not touch the instance; setPath is the way to do that.
CmpiObjectPath CmpiInstance::getPath() const {
    if (_instance.get() == nullptr)
        return CmpiObjectPath();
    CMPIStatus st = okStatus();
    CMPIObjectPath *p = _instance.get()->ft->getObjectPath(_instance.get(), &st);
    check(st);
    return CmpiObjectPath(p);
}

void CmpiInstance::setPath(const CmpiObjectPath &path) {
    if (_instance.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "instance without an object");
    needHandle(path.toCMPI(), "instance path");
    changeFresh(_instance, [&](CMPIInstance *fresh) {
        check(fresh->ft->setObjectPath(fresh, path.toCMPI()));
    });
}

CmpiName CmpiInstance::getClassName() const {
    return getPath().getClassName();
}

CmpiInstance makeCmpiInstance(const CmpiBroker &broker, const CmpiObjectPath &path) {
    const CMPIBroker *b = needBroker(broker);
    // The broker needs a real path to make an instance from, so a default-constructed one is
    // refused here with CMPI_RC_ERR_INVALID_PARAMETER.
    needHandle(path.toCMPI(), "instance path");
    CMPIStatus st = okStatus();
    CMPIInstance *inst = b->eft->newInstance(b, path.toCMPI(), &st);
    if (st.rc != CMPI_RC_OK) {
        releaseOf(inst);
        check(st);
    }
    return Own::instance(adopt(inst));
}

// ------------------------------------------------------------- CmpiArray

CmpiArray::CmpiArray() {}
CmpiArray::CmpiArray(const CMPIArray *array) : _array(array) {}

unsigned int CmpiArray::getSize() const {
    if (_array.get() == nullptr)
        return 0;
    CMPIStatus st = okStatus();
    CMPICount n = _array.get()->ft->getSize(_array.get(), &st);
    check(st);
    return n;
}

CMPIType CmpiArray::getElementType() const {
    if (_array.get() == nullptr)
        return CMPI_null;
    CMPIStatus st = okStatus();
    CMPIType t = _array.get()->ft->getSimpleType(_array.get(), &st);
    check(st);
    // The flag is masked out so that the result can be compared directly with plain type codes, as
    // the element setters do.
    return static_cast<CMPIType>(t & ~CMPI_ARRAY);
}

CmpiData CmpiArray::getElementAt(unsigned int index) const {
    // Also covers an array without an object: its size is 0, so every index is out of range and
    // the handle is not null below this point.
    if (index >= getSize())
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY,
                         "array index " + std::to_string(index) + " out of range");
    CMPIStatus st = okStatus();
    CMPIData d = _array.get()->ft->getElementAt(_array.get(), index, &st);
    check(st);
    return CmpiData(d);
}

// Final step of the element setters. It writes straight into the held array, without changeFresh,
// and value must point to data that fits type.
void CmpiArray::_set(unsigned int index, const CMPIValue *value, CMPIType type) {
    if (_array.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "array without an object");
    if (index >= getSize())
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY,
                         "array index " + std::to_string(index) + " out of range");
    check(_array.get()->ft->setElementAt(_array.get(), index, value, type));
}

namespace {
CmpiStatus mismatch(const char *what, CMPIType elementType) {
    return CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH, std::string(what) + " into an array of " +
                                                     CmpiData::typeToString(elementType));
}
} // namespace

// Splits the work by sign. Negative values are checked here against the lower limit of the element
// type; the rest go to _setUnsigned, which knows the upper limits. For a sint8 array, -129 fails
// here and 200 fails there against 0x7F.
void CmpiArray::_setSigned(unsigned int index, long long value) {
    if (value < 0) {
        CMPIType t = getElementType();
        CMPIValue v = zeroValue();
        switch (t) {
        case CMPI_sint8:
            if (value < std::numeric_limits<signed char>::min())
                throw mismatch("value out of range", t);
            v.sint8 = static_cast<signed char>(value);
            break;
        case CMPI_sint16:
            if (value < std::numeric_limits<short>::min())
                throw mismatch("value out of range", t);
            v.sint16 = static_cast<short>(value);
            break;
        case CMPI_sint32:
            if (value < std::numeric_limits<int>::min())
                throw mismatch("value out of range", t);
            v.sint32 = static_cast<int>(value);
            break;
        case CMPI_sint64:
            // No range test is needed, as a negative long long fits sint64 by definition.
            v.sint64 = value;
            break;
        case CMPI_real32:
        case CMPI_real64:
            _setReal(index, static_cast<double>(value));
            return;
        default:
            // Unsigned and char16 elements end here, so -1 is refused and does not wrap to 255 in
            // a uint8 array.
            throw mismatch("negative number", t);
        }
        _set(index, &v, t);
        return;
    }
    _setUnsigned(index, static_cast<unsigned long long>(value));
}

void CmpiArray::_setUnsigned(unsigned int index, unsigned long long value) {
    CMPIType t = getElementType();
    CMPIValue v = zeroValue();
    // Must run before the narrowing cast, which would quietly drop high bits: 300 cast to unsigned
    // char is 44, but fits(0xFF) throws first.
    auto fits = [&](unsigned long long max) {
        if (value > max)
            throw mismatch("value out of range", t);
    };
    switch (t) {
    case CMPI_uint8:
        fits(0xFF);
        v.uint8 = static_cast<unsigned char>(value);
        break;
    case CMPI_uint16:
        fits(0xFFFF);
        v.uint16 = static_cast<unsigned short>(value);
        break;
    case CMPI_char16:
        fits(0xFFFF);
        v.char16 = static_cast<unsigned short>(value);
        break;
    case CMPI_uint32:
        fits(0xFFFFFFFFULL);
        v.uint32 = static_cast<unsigned int>(value);
        break;
    case CMPI_uint64:
        v.uint64 = value;
        break;
    case CMPI_sint8:
        fits(0x7F);
        v.sint8 = static_cast<signed char>(value);
        break;
    case CMPI_sint16:
        fits(0x7FFF);
        v.sint16 = static_cast<short>(value);
        break;
    case CMPI_sint32:
        fits(0x7FFFFFFFULL);
        v.sint32 = static_cast<int>(value);
        break;
    case CMPI_sint64:
        fits(0x7FFFFFFFFFFFFFFFULL);
        v.sint64 = static_cast<long long>(value);
        break;
    case CMPI_real32:
    case CMPI_real64:
        // Integers may go into real arrays, rounded to the nearest value where they have too many
        // digits for the element type.
        _setReal(index, static_cast<double>(value));
        return;
    default:
        // An array without an object lands here too, since its element type is CMPI_null. It
        // therefore reports a type mismatch, before _set could report the missing object.
        throw mismatch("number", t);
    }
    _set(index, &v, t);
}

void CmpiArray::_setReal(unsigned int index, double value) {
    CMPIType t = getElementType();
    CMPIValue v = zeroValue();
    if (t == CMPI_real32)
        v.real32 = static_cast<float>(value);
    else if (t == CMPI_real64)
        v.real64 = value;
    else
        throw mismatch("real number", t);
    _set(index, &v, t);
}

void CmpiArray::setElementAt(unsigned int index, const char *value) {
    CMPIType t = getElementType();
    // Text goes into string and chars arrays alike and is handed to the setter as CMPI_chars in
    // both cases. A null pointer sets a null element.
    if (t != CMPI_string && t != CMPI_chars)
        throw mismatch("text", t);
    Typed v = typed(value);
    _set(index, v.ptr(), v.type);
}
void CmpiArray::setElementAt(unsigned int index, const std::string &value) {
    setElementAt(index, value.c_str());
}
void CmpiArray::setElementAt(unsigned int index, bool value) {
    CMPIType t = getElementType();
    // Booleans and numbers do not mix: true is refused by a uint8 array, just as 1 is by a boolean
    // array.
    if (t != CMPI_boolean)
        throw mismatch("boolean", t);
    Typed v = typed(value);
    _set(index, v.ptr(), v.type);
}
void CmpiArray::setElementAt(unsigned int index, unsigned char value) {
    _setUnsigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, signed char value) {
    _setSigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, unsigned short value) {
    _setUnsigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, short value) {
    _setSigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, unsigned int value) {
    _setUnsigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, int value) {
    _setSigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, unsigned long value) {
    _setUnsigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, long value) {
    _setSigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, unsigned long long value) {
    _setUnsigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, long long value) {
    _setSigned(index, value);
}
void CmpiArray::setElementAt(unsigned int index, float value) {
    _setReal(index, value);
}
void CmpiArray::setElementAt(unsigned int index, double value) {
    _setReal(index, value);
}
void CmpiArray::_setEncapsulated(unsigned int index, const Typed &value) {
    CMPIType t = getElementType();
    // Object elements need the exact element type; there is no conversion. A path into a datetime
    // array fails with "ref into an array of datetime".
    if (t != value.type)
        throw mismatch(CmpiData::typeToString(value.type).c_str(), t);
    _set(index, value.ptr(), value.type);
}
void CmpiArray::setElementAt(unsigned int index, const CmpiObjectPath &value) {
    _setEncapsulated(index, typed(value));
}
void CmpiArray::setElementAt(unsigned int index, const CmpiDateTime &value) {
    _setEncapsulated(index, typed(value));
}
void CmpiArray::setElementAt(unsigned int index, const CmpiInstance &value) {
    _setEncapsulated(index, typed(value));
}
void CmpiArray::setElementAt(unsigned int index, const CmpiData &value) {
    // No element type is compared here, unlike in the typed overloads. The stored type goes to the
    // C setter as it is, and the outcome depends on the status it returns.
    Typed t = typed(value);
    _set(index, t.ptr(), t.type);
}

CmpiArray makeCmpiArray(const CmpiBroker &broker, unsigned int size, CMPIType type) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    // The factory expects the element type, so the flag is removed: CMPI_uint32 and CMPI_uint32 |
    // CMPI_ARRAY both give an array of uint32.
    CMPIArray *a = b->eft->newArray(b, size, static_cast<CMPIType>(type & ~CMPI_ARRAY), &st);
    if (st.rc != CMPI_RC_OK) {
        releaseOf(a);
        check(st);
    }
    return Own::array(adopt(a));
}

// ---------------------------------------------------------- CmpiDateTime

CmpiDateTime::CmpiDateTime() {}
CmpiDateTime::CmpiDateTime(const CMPIDateTime *dateTime) : _dateTime(dateTime) {}

unsigned long long CmpiDateTime::getBinary() const {
    if (_dateTime.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "datetime without an object");
    CMPIStatus st = okStatus();
    CMPIUint64 v = _dateTime.get()->ft->getBinaryFormat(_dateTime.get(), &st);
    check(st);
    return v;
}

time_t CmpiDateTime::getTimeT() const {
    // The binary form counts microseconds. Division drops the fraction, so 1500000 gives 1. For an
    // interval the result is a length in seconds, not a point in time.
    return static_cast<time_t>(getBinary() / 1000000ULL);
}

bool CmpiDateTime::isInterval() const {
    if (_dateTime.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "datetime without an object");
    CMPIStatus st = okStatus();
    CMPIBoolean v = _dateTime.get()->ft->isInterval(_dateTime.get(), &st);
    check(st);
    return v != 0;
}

std::string CmpiDateTime::str() const {
    if (_dateTime.get() == nullptr)
        return std::string();
    CMPIStatus st = okStatus();
    CMPIString *s = _dateTime.get()->ft->getStringFormat(_dateTime.get(), &st);
    check(st);
    return text(s);
}

namespace {
// Common end of the datetime factories. A null result under an OK status is reported as
// CMPI_RC_ERR_INVALID_PARAMETER, so the caller does not receive a wrapper without an object.
CmpiDateTime ownDateTime(CMPIDateTime *fresh, const CMPIStatus &st) {
    if (st.rc != CMPI_RC_OK) {
        releaseOf(fresh);
        check(st);
    }
    if (fresh == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "no datetime made");
    return Own::dateTime(adopt(fresh));
}
} // namespace

CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, time_t seconds) {
    // Time is passed on unsigned, so -1 would turn into a huge value far in the future. Valid
    // seconds are scaled to microseconds: 10 becomes 10000000.
    if (seconds < 0)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "time before the epoch");
    return makeCmpiDateTime(broker, static_cast<unsigned long long>(seconds) * 1000000ULL, false);
}

CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, const std::string &text) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    // Inside this function the parameter text hides the helper of the same name.
    CMPIDateTime *d = b->eft->newDateTimeFromChars(b, text.c_str(), &st);
    return ownDateTime(d, st);
}

CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, unsigned long long value, bool interval) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIDateTime *d = b->eft->newDateTimeFromBinary(b, value, interval ? 1 : 0, &st);
    return ownDateTime(d, st);
}

CmpiDateTime makeCurrentDateTime(const CmpiBroker &broker) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIDateTime *d = b->eft->newDateTime(b, &st);
    return ownDateTime(d, st);
}

// -------------------------------------------------------------- CmpiArgs

CmpiArgs::CmpiArgs() {}
CmpiArgs::CmpiArgs(const CMPIArgs *args) : _args(args) {}

void CmpiArgs::_add(const CmpiName &name, const Typed &value) {
    CMPIArgs *args = _args.get();
    // A default-constructed list cannot take arguments; one that can comes from makeCmpiArgs or
    // wraps an existing CMPIArgs.
    if (args == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "argument list without an object");
    changeFresh(_args, [&](CMPIArgs *fresh) {
        check(fresh->ft->addArg(fresh, name.c_str(), value.ptr(), value.type));
    });
}

void CmpiArgs::addArg(const CmpiName &name, const std::string &value) {
    addArg(name, value.c_str());
}
#define CMPICPP_ADDARG(PARAM)                                                                      \
    void CmpiArgs::addArg(const CmpiName &name, PARAM value) {                                     \
        _add(name, typed(value));                                                                  \
    }
// As with keys, the const char * overload keeps string literals from being taken as bool.
CMPICPP_ADDARG(const char *)
CMPICPP_ADDARG(bool)
CMPICPP_ADDARG(unsigned char)
CMPICPP_ADDARG(unsigned short)
CMPICPP_ADDARG(unsigned int)
CMPICPP_ADDARG(int)
CMPICPP_ADDARG(unsigned long long)
CMPICPP_ADDARG(long long)
CMPICPP_ADDARG(const CmpiObjectPath &)
CMPICPP_ADDARG(const CmpiArray &)
CMPICPP_ADDARG(const CmpiDateTime &)
CMPICPP_ADDARG(const CmpiInstance &)
CMPICPP_ADDARG(const CmpiData &)
#undef CMPICPP_ADDARG

CmpiData CmpiArgs::getArg(const CmpiName &name) const {
    const CMPIArgs *a = _args.get();
    return namedEntry(a, a != nullptr ? a->ft->getArg : nullptr, name, CMPI_RC_ERR_NO_SUCH_PROPERTY,
                      "argument");
}

unsigned int CmpiArgs::getArgCount() const {
    const CMPIArgs *a = _args.get();
    return entryCount(a, a != nullptr ? a->ft->getArgCount : nullptr);
}

CmpiData CmpiArgs::getArgAt(unsigned int index, CmpiName &name) const {
    const CMPIArgs *a = _args.get();
    return entryAt(a, a != nullptr ? a->ft->getArgAt : nullptr, index, name,
                   CMPI_RC_ERR_NO_SUCH_PROPERTY, "argument");
}

std::pair<CmpiName, CmpiData> CmpiArgs::getArgAt(unsigned int index) const {
    CmpiName name;
    CmpiData value = getArgAt(index, name);
    // The pair holds its own copy of the value, so a string or object argument is cloned once more
    // than with the two-argument form.
    return std::make_pair(name, value);
}

CmpiArgs makeCmpiArgs(const CmpiBroker &broker) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIArgs *a = b->eft->newArgs(b, &st);
    if (st.rc != CMPI_RC_OK) {
        releaseOf(a);
        check(st);
    }
    return Own::args(adopt(a));
}

// ------------------------------------------------------- CmpiEnumeration

CmpiEnumeration::CmpiEnumeration() {}
CmpiEnumeration::CmpiEnumeration(const CMPIEnumeration *enumeration) : _enumeration(enumeration) {}

bool CmpiEnumeration::hasNext() const {
    // An enumeration without an object is simply at its end, so loops over it run zero times.
    if (_enumeration.get() == nullptr)
        return false;
    CMPIStatus st = okStatus();
    CMPIBoolean r = _enumeration.get()->ft->hasNext(_enumeration.get(), &st);
    check(st);
    return r != 0;
}

CmpiData CmpiEnumeration::getNext() {
    // Asking first turns reading past the end into CMPI_RC_ERR_NOT_FOUND and also rules out a null
    // handle for the call below. The call then moves the enumeration on, so each element is
    // delivered once; the returned CmpiData holds its own copy.
    if (!hasNext())
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "no more elements");
    CMPIStatus st = okStatus();
    CMPIData d = _enumeration.get()->ft->getNext(_enumeration.get(), &st);
    check(st);
    return CmpiData(d);
}

} // namespace CmpiCpp
