/*
 * Reads and writes the elements of a CMPI array while keeping to the element type it was made
 * with. The setElementAt overloads pick a route by the kind of C++ value: integers go through
 * _setSigned or _setUnsigned, floating-point values through _setReal, wrapped objects through
 * _setEncapsulated. These ask the array for its type, convert or refuse the value, and finish in
 * _set, which checks handle and index before the function table is called. An integer of another
 * width than the element is therefore accepted as long as its value fits.
 */
#include "CmpiInternal.h"

#include <limits>

namespace CmpiCpp {

using namespace detail;

CmpiArray::CmpiArray() {}
CmpiArray::CmpiArray(const CMPIArray *array) : _array(array) {}

unsigned int CmpiArray::getSize() const {
    // A wrapper without an object counts as empty, so getElementAt refuses any index on it and
    // needs no null test of its own.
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
    // The type may come back with the array flag set; masking it leaves the plain element type
    // that the setters compare with.
    return static_cast<CMPIType>(t & ~CMPI_ARRAY);
}

CmpiData CmpiArray::getElementAt(unsigned int index) const {
    // An index equal to the size is already out: size 3 admits 0 to 2.
    if (index >= getSize())
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY,
                         "array index " + std::to_string(index) + " out of range");
    CMPIStatus st = okStatus();
    CMPIData d = _array.get()->ft->getElementAt(_array.get(), index, &st);
    check(st);
    return CmpiData(d);
}

// Last step of the setters; value may be null, which is how the text setter stores a null element.
// Setters that ask for the element type first get CMPI_null from a wrapper without an object and
// normally fail there with a type mismatch, so the handle test here serves callers that skip that
// question, such as the CmpiData overload.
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

// Negative values are checked here against the lower limits; zero and above go on to _setUnsigned,
// whose upper limits cover the signed types too. For a sint8 array, -128 is stored, -129 throws
// here, and 200 throws there because it exceeds 0x7F.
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
            v.sint64 = value;
            break;
        case CMPI_real32:
        case CMPI_real64:
            _setReal(index, static_cast<double>(value));
            // _setReal has already stored the element; going on to the _set below would overwrite
            // it with the zero still in v.
            return;
        // Unsigned, char16 and non-numeric elements have no form for a negative number, so -1 into
        // a uint8 array throws and does not wrap to 255.
        default:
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
    // Has to run before each narrowing cast, which would drop the high bits silently: 300 cast to
    // uint8 would become 44, but fits(0xFF) throws first.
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
        // The upper half of the unsigned range has no sint64 form: 2^63 is one above this limit
        // and is refused.
        fits(0x7FFFFFFFFFFFFFFFULL);
        v.sint64 = static_cast<long long>(value);
        break;
    case CMPI_real32:
    case CMPI_real64:
        // Integers above 2^53 may be rounded on the way to double, and a real32 element may round
        // from 2^24 on.
        _setReal(index, static_cast<double>(value));
        return;
    default:
        throw mismatch("number", t);
    }
    _set(index, &v, t);
}

// Takes real element types alone, so 1.0 into a sint32 array throws even though the number is
// whole. The opposite direction works, as the integer setters come here for real arrays.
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

// An element has the array's type, which a server may check: a string
// array takes a CMPIString made by the broker, an array of CMPI_chars the
// char* itself. A server may keep the CMPIString itself as the element, not
// a copy, so it is left to the broker, which reclaims it with the request.
void CmpiArray::setElementAt(unsigned int index, const char *value) {
    CMPIType t = getElementType();
    if (t == CMPI_chars) {
        Typed v = typed(value);
        _set(index, v.ptr(), v.type);
        return;
    }
    if (t != CMPI_string)
        throw mismatch("text", t);
    // A null pointer becomes a null element that still carries the string type, and no CMPIString
    // is made for it.
    if (value == nullptr) {
        _set(index, nullptr, CMPI_string);
        return;
    }
    // This method is handed no broker, so factoryBroker supplies the one that makes the string.
    const CMPIBroker *b = factoryBroker();
    CMPIStatus st = okStatus();
    filled(fresh(b->eft->newString(b, value, &st), st), [&](CMPIString *s) {
        CMPIValue v = zeroValue();
        v.string = s;
        _set(index, &v, CMPI_string);
    });
}
void CmpiArray::setElementAt(unsigned int index, const std::string &value) {
    setElementAt(index, value.c_str());
}
void CmpiArray::setElementAt(unsigned int index, bool value) {
    // Booleans are kept apart from numbers both ways: true into a uint8 array throws here, and the
    // integer 1 into a boolean array ends in the default case of _setUnsigned.
    CMPIType t = getElementType();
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
// The width of long depends on the platform; widening it to long long lets the same range checks
// serve for both sizes.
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
// Objects are not converted, so the types must be equal: an instance into an array of refs throws.
void CmpiArray::_setEncapsulated(unsigned int index, const Typed &value) {
    CMPIType t = getElementType();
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
    // A text goes in as a string of its own: the datum's CMPIString may be
    // one the datum releases, while the array may keep the object it gets.
    if (value.getType() == CMPI_chars || value.getType() == CMPI_string) {
        // isNull is asked first because the string conversion throws on a null datum. The
        // temporary string lives until the whole call has ended, so the pointer from c_str() stays
        // valid throughout.
        setElementAt(index, value.isNull() ? nullptr : static_cast<std::string>(value).c_str());
        return;
    }
    // The element type is not asked for here: the type found by typed goes to _set unchanged, so a
    // numeric datum gets none of the fitting that plain numbers get.
    Typed t = typed(value);
    _set(index, t.ptr(), t.type);
}

CmpiArray makeCmpiArray(const CmpiBroker &broker, unsigned int size, CMPIType type) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    // The array flag is stripped, so an array type and its element type ask for the same array.
    CMPIArray *a = b->eft->newArray(b, size, static_cast<CMPIType>(type & ~CMPI_ARRAY), &st);
    if (st.rc != CMPI_RC_OK) {
        releaseOf(a);
        check(st);
    }
    return Own::array(adopt(a));
}

} // namespace CmpiCpp
