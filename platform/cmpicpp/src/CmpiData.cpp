/*
 * Holds one CMPI value with its type and state, and owns the objects it clones. Copies go through
 * _copyFrom, which clones, and _release gives the clones back; moves hand the pointers over and
 * leave the source null. Text of type CMPI_chars lives in _chars, and the chars pointer in _data
 * must point into that string whenever the value is not null. The typed getters accept the exact
 * type alone and throw a CmpiStatus otherwise, while str renders values of differing types, null
 * included, as text.
 */
#include "CmpiInternal.h"

#include <cstdio>

namespace CmpiCpp {

using namespace detail;

CmpiData::CmpiData() {
    _data.type = CMPI_null;
    _data.state = CMPI_nullValue;
    _data.value = zeroValue();
}

// Delegating to the default constructor gives a valid null value to start from. The object then
// counts as constructed, so its destructor runs even if _copyFrom throws.
CmpiData::CmpiData(const CMPIData &data) : CmpiData() {
    _copyFrom(data);
}

CmpiData::CmpiData(const CmpiData &other) : CmpiData() {
    _copyFrom(other._data);
}

CmpiData::CmpiData(CmpiData &&other) noexcept
    : _data(other._data), _chars(std::move(other._chars)) {
    // A short text may sit inside the std::string object itself, so moving _chars can change its
    // address. Without this line the pointer could still lead into other.
    if (_data.type == CMPI_chars && !(_data.state & CMPI_nullValue))
        _data.value.chars = &_chars[0];
    // Both objects hold the same pointers at this point; unless the source becomes null, its
    // destructor would release the object a second time.
    other._data.type = CMPI_null;
    other._data.state = CMPI_nullValue;
    other._data.value = zeroValue();
}

CmpiData &CmpiData::operator=(const CmpiData &other) {
    if (this != &other) {
        // The copy is finished before the old value is touched, so if cloning throws, this object
        // keeps what it had.
        CmpiData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CmpiData &CmpiData::operator=(CmpiData &&other) noexcept {
    // On a self-move, _release would discard the value before it could be taken over.
    if (this != &other) {
        // Must come before _data is overwritten, which would lose the pointer to the old clone.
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

// Fills a value that holds nothing yet: it does not release earlier contents, so callers have to
// start from the null state.
void CmpiData::_copyFrom(const CMPIData &d) {
    _data.type = d.type;
    _data.state = d.state;
    _data.value = zeroValue();
    // The value of a null or not-found datum is not read, as it need not hold anything valid. A
    // state of CMPI_notFound alone gains the null flag as well, so _release skips it; the type is
    // kept.
    if (d.state & (CMPI_nullValue | CMPI_notFound)) {
        _data.state |= CMPI_nullValue;
        return;
    }
    // Notes that a pointer was null or its clone came back null. The null flag is then added at
    // the end, so the getters throw instead of following a null pointer.
    bool missing = false;
    // Tested before the switch because an array's type is the element type plus this flag: an
    // array of strings would not match CMPI_string below.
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
                _chars = d.value.chars;
                // Taken after the assignment, which may move the string's buffer.
                _data.value.chars = &_chars[0];
            }
            break;
        case CMPI_null:
            missing = true;
            break;
        default:
            // Numbers, booleans and char16 sit in the union itself, so copying the union copies
            // them whole.
            _data.value = d.value;
            break;
        }
    }
    if (missing)
        _data.state |= CMPI_nullValue;
}

// The cases must mirror those that clone in _copyFrom: a type cloned there but absent here would
// leak, and one released here without a clone would give up an object this value does not own.
// CMPI_chars needs no case, since _chars holds the text.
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
    // Returning to the null state makes a second call find nothing to release.
    _chars.clear();
    _data.type = CMPI_null;
    _data.state = CMPI_nullValue;
    _data.value = zeroValue();
}

bool CmpiData::isNull() const {
    return _data.type == CMPI_null || (_data.state & (CMPI_nullValue | CMPI_notFound)) != 0;
}

void CmpiData::_need(CMPIType type) const {
    // The type is compared before the null test, so a null uint32 read as uint16 reports the
    // mismatch and not the null. An array does not pass for its element type either, because its
    // type carries the array flag.
    if (_data.type != type)
        throw CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH,
                         "value is " + typeToString(_data.type) +
                             ((_data.type & CMPI_ARRAY) ? " array" : "") + ", not " +
                             typeToString(type));
    if (isNull())
        throw CmpiStatus(CMPI_RC_ERR_INVALID_DATA_TYPE, "value is null");
}

std::string CmpiData::typeToString(CMPIType type) {
    // The flag is masked off, so an array gets the name of its element type; _need adds the word
    // "array" itself.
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

// Does not throw for a null value but answers "(null)". Arrays recurse element by element, so 1,
// null, 3 gives "{1,(null),3}".
std::string CmpiData::str() const {
    if (isNull())
        return "(null)";
    char buf[64];
    if (isArray()) {
        const CMPIArray *a = _data.value.array;
        std::string out = "{";
        CMPICount n = a->ft->getSize(a, nullptr);
        for (CMPICount i = 0; i < n; ++i) {
            if (i > 0)
                out += ",";
            CMPIStatus st = okStatus();
            CMPIData e = a->ft->getElementAt(a, i, &st);
            // The element is wrapped in a temporary CmpiData, which holds its own clone for the
            // length of this statement. One that can't be read shows as "(error)" and the loop
            // goes on.
            out += st.rc == CMPI_RC_OK ? CmpiData(e).str() : std::string("(error)");
        }
        return out + "}";
    }
    const CMPIValue &v = _data.value;
    switch (_data.type) {
    case CMPI_boolean:
        return v.boolean ? "true" : "false";
    case CMPI_char16:
        // to_string works on the promoted integer, so the character A comes out as 65; the 8-bit
        // types below also print as numbers.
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
        // %g keeps six significant digits: 1234567 comes out as 1.23457e+06, so the text is for
        // display and may not restore the value.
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

CmpiData::operator std::string() const {
    // Handled apart because _need accepts a single type and both text types convert here. A null
    // throws for either one, unlike in str.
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
// The operators inherit the strictness of the getters: a uint16 value does not widen, so
// converting it to unsigned int throws.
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

CmpiArray CmpiData::getArray() const {
    // _need compares with one exact type, while an array's type varies with its elements, so the
    // two checks are written out here in the same order.
    if (!isArray())
        throw CmpiStatus(CMPI_RC_ERR_TYPE_MISMATCH,
                         "value is " + typeToString(_data.type) + ", not an array");
    if (isNull())
        throw CmpiStatus(CMPI_RC_ERR_INVALID_DATA_TYPE, "value is null");
    return CmpiArray(_data.value.array);
}

CmpiInstance CmpiData::getInstance() const {
    _need(CMPI_instance);
    // Past _need the pointer is not null, since _copyFrom flags a missing object as a null value;
    // the same holds for the object getters below.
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

} // namespace CmpiCpp
