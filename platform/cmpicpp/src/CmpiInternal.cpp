// Helpers shared by the value classes: broker notes, the held-object handle,
// fresh copies and the typed values the setters pass.
#include "CmpiInternal.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace CmpiCpp {

using namespace detail;

std::string detail::text(const CMPIString *s) {
    if (s == nullptr || s->ft == nullptr || s->ft->getCharPtr == nullptr)
        return std::string();
    const char *p = s->ft->getCharPtr(s, nullptr);
    return p != nullptr ? std::string(p) : std::string();
}

namespace {
// Atomic so that threads can store and load it without a data race. The pointer is borrowed and
// never released here.
std::atomic<const CMPIBroker *> g_lastBroker{nullptr};
}

void detail::noteBroker(const CMPIBroker *broker) {
    // A null never replaces a broker already noted, so once set the note stays set.
    if (broker != nullptr)
        g_lastBroker.store(broker);
}

const CMPIBroker *detail::lastBroker() {
    return g_lastBroker.load();
}

const CMPIBroker *detail::needBroker(const CmpiBroker &broker) {
    const CMPIBroker *b = broker.toCMPI();
    if (b == nullptr || b->eft == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "no broker");
    // Noting the broker here is what lets factoryBroker find one later, when a value is changed
    // without a broker argument.
    noteBroker(b);
    return b;
}

namespace detail {

CMPIValue zeroValue() {
    CMPIValue v;
    // Clears the whole union, so that the bytes beside a small member such as uint8 are defined
    // too.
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
    // Any type not listed above is read as sint64, so callers test isIntegerType first.
    default:
        s = d.value.sint64;
        break;
    }
    negative = s < 0;
    // Negating in unsigned arithmetic avoids signed overflow: -5 gives 5, and the lowest sint64
    // gives 9223372036854775808, which a long long cannot hold.
    magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(s) : static_cast<unsigned long long>(s);
}

bool isStringType(CMPIType t) {
    return t == CMPI_string || t == CMPI_chars;
}

bool keyValueEqual(const CmpiData &a, const CmpiData &b) {
    // Two nulls are equal whatever their types; a null never equals a value.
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
        // A uint8 5 equals a sint64 5, while sint64 -1 (negative, 1) differs from uint64
        // 18446744073709551615 (not negative), although both have the same bits.
        return na == nb && ma == mb;
    }
    // Only strings and integers compare across types: a real32 1.5 and a real64 1.5 are unequal.
    if (ta != tb)
        return false;
    switch (ta) {
    case CMPI_boolean:
        // Reduced to true or false first, so that different nonzero bytes count as equal.
        return (a.toCMPI().value.boolean != 0) == (b.toCMPI().value.boolean != 0);
    case CMPI_ref:
        return a.getObjectPath() == b.getObjectPath();
    case CMPI_real32:
        return a.toCMPI().value.real32 == b.toCMPI().value.real32;
    case CMPI_real64:
        return a.toCMPI().value.real64 == b.toCMPI().value.real64;
    case CMPI_dateTime:
        return a.getDateTime().str() == b.getDateTime().str();
    default:
        return a.str() == b.str();
    }
}

std::string quoted(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        // Quotes and backslashes get a backslash in front, so a"b becomes "a\"b" and the closing
        // quote stays unambiguous.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string keyText(const CmpiData &d) {
    // Written without quotes, which tells it apart from a string key holding the text NULL.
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

} // namespace detail

// ---------------------------------------------------------------- Handle

template <class T> detail::Handle<T>::Handle(const T *object) : _p(cloneOf(object)) {}
// Copying clones, so two handles made this way never share an object and each destructor releases
// its own.
template <class T> detail::Handle<T>::Handle(const Handle &other) : _p(cloneOf(other._p)) {}
template <class T> detail::Handle<T> &detail::Handle<T>::operator=(const Handle &other) {
    if (this != &other) {
        // The clone is made before the old object is released: if cloning throws, this handle
        // keeps what it had.
        T *copy = cloneOf(other._p);
        releaseOf(_p);
        _p = copy;
    }
    return *this;
}
template <class T> detail::Handle<T> &detail::Handle<T>::operator=(Handle &&other) noexcept {
    // Without this test a self-move would release the object and then lose the pointer.
    if (this != &other) {
        releaseOf(_p);
        _p = other._p;
        other._p = nullptr;
    }
    return *this;
}
template <class T> detail::Handle<T>::~Handle() {
    releaseOf(_p);
}
// Takes ownership without cloning, so the caller must not release the object afterwards. Passing
// the pointer already held would leave the handle with a released object.
template <class T> void detail::Handle<T>::adopt(T *owned) {
    releaseOf(_p);
    _p = owned;
}

// The member bodies are in this unit, so other units link against these instantiations; a handle
// for a further type needs its own line here.
template class detail::Handle<CMPIObjectPath>;
template class detail::Handle<CMPIInstance>;
template class detail::Handle<CMPIArray>;
template class detail::Handle<CMPIDateTime>;
template class detail::Handle<CMPIArgs>;
template class detail::Handle<CMPIEnumeration>;

// ------------------------------------------------------------ fresh copies

const CMPIBroker *detail::factoryBroker() {
    const CMPIBroker *b = lastBroker();
    if (b == nullptr || b->eft == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "no broker to make an object with");
    return b;
}

namespace {

// The value argument that sets what a getter answered (null stays null).
const CMPIValue *setterValue(const CMPIData &d) {
    if ((d.state & CMPI_nullValue) != 0)
        return nullptr;
    // A chars argument is the text pointer itself. For other types the result points into d, which
    // must outlive the setter call.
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
        // Reset in each round, so that the not-found status of a skipped entry cannot carry over
        // to the next.
        st = okStatus();
        CMPIData d = at(from, i, &name, &st);
        // An entry without a value (an empty key slot) is nothing to copy.
        if (absent(st, d))
            continue;
        // Comes after the absent test, since a not-found status would throw here and end the copy.
        check(st);
        const std::string key = text(name);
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

CMPIObjectPath *detail::freshCopy(const CMPIObjectPath *from) {
    const CMPIBroker *b = factoryBroker();
    // The parts are read before the new path exists, so a getter that throws leaves nothing to
    // release.
    const std::string ns = pathPart(from, from->ft->getNameSpace);
    const std::string cls = pathPart(from, from->ft->getClassName);
    const std::string host = pathPart(from, from->ft->getHostname);
    CMPIStatus st = okStatus();
    CMPIObjectPath *p = fresh(b->eft->newObjectPath(b, ns.c_str(), cls.c_str(), &st), st);
    return filled(p, [&](CMPIObjectPath *to) {
        // The factory takes only namespace and class, so a host name has to be added separately.
        if (!host.empty())
            check(to->ft->setHostname(to, host.c_str()));
        copyEntries(from, from->ft->getKeyCount, from->ft->getKeyAt, to, to->ft->addKey);
    });
}

CMPIInstance *detail::freshCopy(const CMPIInstance *from) {
    const CMPIBroker *b = factoryBroker();
    CMPIStatus st = okStatus();
    // The path may be internal to the instance: it is not ours to release.
    const CMPIObjectPath *path = from->ft->getObjectPath(from, &st);
    check(st);
    if (path == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_FAILED, "instance without a path");
    CMPIInstance *inst = b->eft->newInstance(b, path, &st);
    return filled(fresh(inst, st), [&](CMPIInstance *to) {
        copyEntries(from, from->ft->getPropertyCount, from->ft->getPropertyAt, to,
                    to->ft->setProperty);
    });
}

CMPIArgs *detail::freshCopy(const CMPIArgs *from) {
    const CMPIBroker *b = factoryBroker();
    CMPIStatus st = okStatus();
    // The status goes to fresh by reference, so it sees what newArgs wrote whichever argument is
    // evaluated first.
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
// The C++ type alone picks the code: an unsigned char is sent as the number uint8, not as a
// character.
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
    t.value.boolean = v ? 1 : 0;
    return t;
}
Typed detail::typed(const char *v) {
    // A null pointer sets the null flag, so ptr() passes no value while the type stays chars.
    Typed t{zeroValue(), CMPI_chars, v == nullptr};
    // The text is borrowed, not copied, and must outlive the Typed.
    t.value.chars = const_cast<char *>(v);
    return t;
}
Typed detail::typed(const CmpiObjectPath &v) {
    needHandle(v.toCMPI(), "reference");
    Typed t{zeroValue(), CMPI_ref, false};
    t.value.ref = v.toCMPI();
    return t;
}
Typed detail::typed(const CmpiArray &v) {
    needHandle(v.toCMPI(), "array");
    // The array flag is combined with the element type, so uint16 elements give CMPI_uint16 |
    // CMPI_ARRAY.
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
    // Only the pointer is stored: v keeps ownership and must live until the setter has run.
    t.value.inst = v.toCMPI();
    return t;
}
Typed detail::typed(const CmpiData &v) {
    // Copies the union as it is, so strings or objects it points at still belong to their present
    // owner.
    Typed t{v.toCMPI().value, v.getType(), v.isNull()};
    return t;
}

} // namespace CmpiCpp
