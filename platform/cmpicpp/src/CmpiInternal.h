// Helpers shared by the binding's units (not installed, not exported).
#ifndef ZKL_CMPIINTERNAL_H
#define ZKL_CMPIINTERNAL_H

#include "CmpiValues.h"

#include <cstddef>
#include <cstring>

namespace CmpiCpp {
namespace detail {

inline CMPIStatus okStatus() {
    CMPIStatus st;
    st.rc = CMPI_RC_OK;
    st.msg = nullptr;
    return st;
}

inline void check(const CMPIStatus &st) {
    if (st.rc != CMPI_RC_OK)
        throw CmpiStatus(st);
}

// The text of a broker string; "" for none.
std::string text(const CMPIString *s);

// The raw broker with its encapsulated-data table, or code 60.
const CMPIBroker *needBroker(const CmpiBroker &broker);
// The broker the binding saw last (for status messages of providers that
// report no broker of their own); null before any.
void noteBroker(const CMPIBroker *broker);
const CMPIBroker *lastBroker();
// The broker for objects a value class makes itself (fresh copies, string
// elements), or code 6.
const CMPIBroker *factoryBroker();

// The function table of an object a server handed over. Some servers pass
// objects rebuilt inside their message buffers, at addresses not aligned for
// the type (a method's input arguments), so the member is read bytewise;
// the binding's own clones, which it uses from then on, are aligned.
template <class T> auto tableOf(const T *object) -> decltype(object->ft) {
    decltype(object->ft) ft;
    std::memcpy(&ft, reinterpret_cast<const char *>(object) + offsetof(T, ft), sizeof ft);
    return ft;
}

// A clone the caller owns (nullptr stays nullptr).
template <class T> T *cloneOf(const T *object) {
    if (object == nullptr)
        return nullptr;
    const auto *ft = tableOf(object);
    if (ft == nullptr || ft->clone == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "object cannot be cloned");
    CMPIStatus st = okStatus();
    T *copy = ft->clone(object, &st);
    check(st);
    if (copy == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "clone failed");
    return copy;
}

template <class T> void releaseOf(T *object) noexcept {
    if (object != nullptr && object->ft != nullptr && object->ft->release != nullptr)
        object->ft->release(object);
}

// What a broker factory made, checked: released and thrown on a failure.
template <class T> T *fresh(T *made, const CMPIStatus &st) {
    if (st.rc != CMPI_RC_OK) {
        releaseOf(made);
        check(st);
    }
    if (made == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "broker returned no object");
    return made;
}

// Objects made by the broker's factories live only until the end of the
// current server call; the binding keeps a clone and gives the original back.
template <class T> T *adopt(T *fresh) {
    if (fresh == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "broker returned no object");
    T *copy;
    try {
        copy = cloneOf(fresh);
    } catch (...) {
        releaseOf(fresh);
        throw;
    }
    releaseOf(fresh);
    return copy;
}

// Every object the binding holds is a clone, and some servers keep a clone
// as one compact block whose string and array areas they cannot grow: a
// change there reads and writes past the block, which shows up later as
// lost values or a crash. So a change never touches the held clone: the
// content is copied into a new object from the broker's factory, the change
// is made there, and a clone of the result replaces the old one.
CMPIObjectPath *freshCopy(const CMPIObjectPath *from);
CMPIInstance *freshCopy(const CMPIInstance *from);
CMPIArgs *freshCopy(const CMPIArgs *from);

// Runs `fill` on an object the caller owns; releases it if `fill` throws.
template <class T, class Fill> T *filled(T *owned, Fill fill) {
    try {
        fill(owned);
    } catch (...) {
        releaseOf(owned);
        throw;
    }
    return owned;
}

template <class T, class Change> void changeFresh(Handle<T> &held, Change change) {
    held.adopt(adopt(filled(freshCopy(held.get()), change)));
}

// Whether a getter's answer means "no such entry".
inline bool absent(const CMPIStatus &st, const CMPIData &d) {
    return st.rc == CMPI_RC_ERR_NOT_FOUND || st.rc == CMPI_RC_ERR_NO_SUCH_PROPERTY ||
           (st.rc == CMPI_RC_OK && (d.state & CMPI_notFound) != 0);
}

// Wraps an object the binding already owns, without cloning it again.
struct Own {
    static CmpiObjectPath path(CMPIObjectPath *p) {
        CmpiObjectPath w;
        w._path.adopt(p);
        return w;
    }
    static CmpiInstance instance(CMPIInstance *p) {
        CmpiInstance w;
        w._instance.adopt(p);
        return w;
    }
    static CmpiArray array(CMPIArray *p) {
        CmpiArray w;
        w._array.adopt(p);
        return w;
    }
    static CmpiDateTime dateTime(CMPIDateTime *p) {
        CmpiDateTime w;
        w._dateTime.adopt(p);
        return w;
    }
    static CmpiArgs args(CMPIArgs *p) {
        CmpiArgs w;
        w._args.adopt(p);
        return w;
    }
};

// A C++ value as the standard passes it: union member and type code.
struct Typed {
    CMPIValue value;
    CMPIType type;
    bool null;
    // The value argument of addKey, setProperty, setElementAt, addArg and
    // returnData: for CMPI_chars the argument is the char* itself, for every
    // other type a pointer to the union holding the value.
    const CMPIValue *ptr() const {
        if (null)
            return nullptr;
        if (type == CMPI_chars)
            return reinterpret_cast<const CMPIValue *>(value.chars);
        return &value;
    }
};

Typed typed(bool v);
Typed typed(unsigned char v);
Typed typed(signed char v);
Typed typed(unsigned short v);
Typed typed(short v);
Typed typed(unsigned int v);
Typed typed(int v);
Typed typed(unsigned long long v);
Typed typed(long long v);
Typed typed(float v);
Typed typed(double v);
Typed typed(const char *v); // chars; null for nullptr
Typed typed(const CmpiObjectPath &v);
Typed typed(const CmpiArray &v);
Typed typed(const CmpiDateTime &v);
Typed typed(const CmpiInstance &v);
Typed typed(const CmpiData &v);

// Shared by the value classes' units.
CMPIValue zeroValue();
bool isIntegerType(CMPIType t);
// The integer of a value known to be of an integer type, split into sign
// and magnitude so that every signed and unsigned value compares.
void integerOf(const CMPIData &d, bool &negative, unsigned long long &magnitude);
bool isStringType(CMPIType t);
// Key values compare by value across string and integer types.
bool keyValueEqual(const CmpiData &a, const CmpiData &b);
std::string quoted(const std::string &s);
// A key value as an object path writes it.
std::string keyText(const CmpiData &d);

template <class T> void needHandle(const T *p, const char *what) {
    if (p == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, std::string(what) + " without an object");
}

// The named, counted and indexed getters of paths (keys), instances
// (properties), argument lists and contexts share one shape.
template <class T>
CmpiData namedEntry(const T *object, CMPIData (*get)(const T *, const char *, CMPIStatus *),
                    const CmpiName &name, CMPIrc absentRc, const char *what) {
    if (object == nullptr)
        throw CmpiStatus(absentRc, std::string("no ") + what + " " + name.str());
    CMPIStatus st = okStatus();
    CMPIData d = get(object, name.c_str(), &st);
    if (absent(st, d))
        throw CmpiStatus(absentRc, std::string("no ") + what + " " + name.str());
    check(st);
    return CmpiData(d);
}

template <class T>
unsigned int entryCount(const T *object, CMPICount (*count)(const T *, CMPIStatus *)) {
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
    CMPIStatus st = okStatus();
    CMPIString *n = nullptr;
    CMPIData d = at(object, index, &n, &st);
    check(st);
    name = CmpiName(text(n));
    return CmpiData(d);
}

} // namespace detail
} // namespace CmpiCpp

#endif
