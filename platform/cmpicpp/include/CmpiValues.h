// The value classes of the CMPI class binding: status, names, broker and
// context handles, data values, object paths, instances, arrays, date-times,
// argument lists and enumerations.
//
// Every value class owns its own clone of the CMPI object it wraps: objects
// the broker hands over live only for one call, so a wrapper clones them, and
// copying a wrapper clones again (a copy is independent of the original).
// Every failure is thrown as a CmpiCpp::CmpiStatus by value.
#ifndef ZKL_CMPIVALUES_H
#define ZKL_CMPIVALUES_H

// The CMPI types keep default visibility even where a library compiles with
// hidden visibility: otherwise every template instantiated over them (the
// Handle<> members of the value classes) would be hidden as well and
// unresolvable from outside the binding.
#pragma GCC visibility push(default)
#include <cmpidt.h>
#include <cmpift.h>
#pragma GCC visibility pop

#include <ctime>
#include <string>
#include <utility>

#define CMPICPP_API __attribute__((visibility("default")))

namespace CmpiCpp {

namespace detail {
struct Own;
struct Typed;

// Owns one clone of a CMPI encapsulated object: copying clones again,
// destruction releases it.
template <class T> class CMPICPP_API Handle {
  public:
    Handle() : _p(nullptr) {}
    explicit Handle(const T *object);
    Handle(const Handle &other);
    Handle(Handle &&other) noexcept : _p(other._p) { other._p = nullptr; }
    Handle &operator=(const Handle &other);
    Handle &operator=(Handle &&other) noexcept;
    ~Handle();
    T *get() const { return _p; }
    // Takes over an object the caller already owns.
    void adopt(T *owned);

  private:
    T *_p;
};
} // namespace detail

class CmpiData;
class CmpiArray;
class CmpiInstance;
class CmpiObjectPath;
class CmpiDateTime;
class CmpiArgs;
class CmpiEnumeration;

// A CMPI return code with an optional message.
class CMPICPP_API CmpiStatus {
  public:
    CmpiStatus();
    explicit CmpiStatus(int rc);
    CmpiStatus(int rc, const std::string &msg);
    // Copies code and message text of a raw status.
    explicit CmpiStatus(const CMPIStatus &status);

    CMPIrc getRC() const { return _rc; }
    const std::string &getMsg() const { return _msg; }
    // "CMPI_RC_ERR_NOT_FOUND (6): message", or without ": message".
    std::string str() const;
    // The standard's name of a code, "CMPI_RC_ERR_FAILED"; "CMPI_RC_<n>" for
    // codes the standard does not name.
    static std::string rcToString(int rc);
    // The raw status, its message made through the broker (none when the
    // broker is null or cannot make one).
    CMPIStatus toCMPI(const CMPIBroker *broker) const;

  private:
    CMPIrc _rc;
    std::string _msg;
};

// A CIM name (class, namespace, property, method, host). Comparison ignores
// letter case, as CIM names do.
class CMPICPP_API CmpiName {
  public:
    CmpiName() {}
    CmpiName(const char *name) : _name(name != nullptr ? name : "") {}
    CmpiName(const std::string &name) : _name(name) {}

    const char *c_str() const { return _name.c_str(); }
    const std::string &str() const { return _name; }
    bool empty() const { return _name.empty(); }

    static bool equal(const std::string &a, const std::string &b);
    static int compare(const std::string &a, const std::string &b);

    friend bool operator==(const CmpiName &a, const CmpiName &b) { return equal(a._name, b._name); }
    friend bool operator!=(const CmpiName &a, const CmpiName &b) {
        return !equal(a._name, b._name);
    }
    friend bool operator<(const CmpiName &a, const CmpiName &b) {
        return compare(a._name, b._name) < 0;
    }

  private:
    std::string _name;
};

// The CIM server's broker, by value (the pointer is not owned).
class CMPICPP_API CmpiBroker {
  public:
    CmpiBroker(const CMPIBroker *broker = nullptr) : _broker(broker) {}
    const CMPIBroker *toCMPI() const { return _broker; }
    bool isNull() const { return _broker == nullptr; }

  private:
    const CMPIBroker *_broker;
};

// The context of one server call (not owned; valid for that call).
class CMPICPP_API CmpiContext {
  public:
    CmpiContext(const CMPIContext *context = nullptr) : _context(context) {}
    const CMPIContext *toCMPI() const { return _context; }
    // A context entry such as CMPIInitNameSpace; code 6 when absent.
    CmpiData getEntry(const CmpiName &name) const;

  private:
    const CMPIContext *_context;
};

// A typed CMPI value. Encapsulated values (strings, instances, paths, arrays,
// date-times ...) are held as owned clones.
class CMPICPP_API CmpiData {
  public:
    CmpiData();
    explicit CmpiData(const CMPIData &data);
    CmpiData(const CmpiData &other);
    CmpiData(CmpiData &&other) noexcept;
    CmpiData &operator=(const CmpiData &other);
    CmpiData &operator=(CmpiData &&other) noexcept;
    ~CmpiData();

    // The standard type code, the array flag included (uint16 array: 8336).
    CMPIType getType() const { return _data.type; }
    CMPIValueState getState() const { return _data.state; }
    bool isArray() const { return (_data.type & CMPI_ARRAY) != 0; }
    bool isNull() const;
    bool isKey() const { return (_data.state & CMPI_keyValue) != 0; }

    // The value as text: strings as they are, numbers in decimal, booleans
    // "true"/"false", paths as CmpiObjectPath::str(), arrays as "{a,b}",
    // a null value as "(null)".
    std::string str() const;
    // The name of a type code without its array flag: "uint16", "string".
    static std::string typeToString(CMPIType type);

    // Conversions. A value of another type throws code 13, a null value
    // code 61. std::string accepts string and chars values.
    operator std::string() const;
    operator unsigned short() const;
    operator unsigned int() const;
    operator CmpiArray() const;
    operator CmpiInstance() const;
    operator CmpiObjectPath() const;
    operator CmpiDateTime() const;

    // Explicit accessors for the other types, with the same checks.
    bool getBoolean() const;
    unsigned short getChar16() const;
    unsigned char getUint8() const;
    unsigned short getUint16() const;
    unsigned int getUint32() const;
    unsigned long long getUint64() const;
    signed char getSint8() const;
    short getSint16() const;
    int getSint32() const;
    long long getSint64() const;
    float getReal32() const;
    double getReal64() const;
    std::string getString() const { return static_cast<std::string>(*this); }
    CmpiArray getArray() const;
    CmpiInstance getInstance() const;
    CmpiObjectPath getObjectPath() const;
    CmpiDateTime getDateTime() const;
    CmpiArgs getArgs() const;

    // The raw value; encapsulated members point into this object.
    const CMPIData &toCMPI() const { return _data; }

  private:
    void _copyFrom(const CMPIData &data);
    void _release();
    void _need(CMPIType type) const;

    CMPIData _data;
    std::string _chars; // the text of a chars value
};

// An object path: namespace, class, host and keys.
class CMPICPP_API CmpiObjectPath {
  public:
    // A path without any object behind it: empty() is true, str() is "".
    CmpiObjectPath();
    // Wraps a clone of the given path (nullptr gives the same as above).
    explicit CmpiObjectPath(const CMPIObjectPath *path);
    CmpiObjectPath(const CmpiObjectPath &other) = default;
    CmpiObjectPath(CmpiObjectPath &&other) noexcept = default;
    CmpiObjectPath &operator=(const CmpiObjectPath &other) = default;
    CmpiObjectPath &operator=(CmpiObjectPath &&other) noexcept = default;
    ~CmpiObjectPath() = default;

    // Keys keep the order in which they were added; adding a key of a name
    // that is present replaces its value.
    void addKey(const CmpiName &name, const char *value);
    void addKey(const CmpiName &name, const std::string &value);
    void addKey(const CmpiName &name, const CmpiObjectPath &value);
    void addKey(const CmpiName &name, bool value);
    void addKey(const CmpiName &name, int value);
    void addKey(const CmpiName &name, unsigned short value);
    void addKey(const CmpiName &name, unsigned int value);
    void addKey(const CmpiName &name, unsigned long long value);
    void addKey(const CmpiName &name, const CmpiData &value);

    void setHost(const CmpiName &host);
    CmpiName getHost() const;
    void setNameSpace(const CmpiName &nameSpace);
    CmpiName getNameSpace() const;
    void setClassName(const CmpiName &className);
    CmpiName getClassName() const;

    // Code 12 when the path has no key of that name.
    CmpiData getKey(const CmpiName &name) const;
    unsigned int getKeyCount() const;
    CmpiData getKeyAt(unsigned int index, CmpiName &name) const;

    // True for a path with no class and no keys.
    bool empty() const;

    // Same host, namespace, class and keys. Names (host, namespace, class,
    // key names) compare without letter case and keys in any order; key
    // values compare by value (string values exactly, integers by number,
    // references as paths).
    bool operator==(const CmpiObjectPath &other) const;
    bool operator!=(const CmpiObjectPath &other) const { return !(*this == other); }

    // Whether the path's class is the given class or one of its subclasses,
    // as the broker knows the schema.
    bool classPathIsA(const CmpiBroker &broker, const CmpiName &className) const;

    // One text: //host/namespace:Class.Key="value",Number=5,Ref=<path>
    // (host part only with a host, key part only with keys).
    std::string str() const;

    CMPIObjectPath *toCMPI() const { return _path.get(); }

  private:
    friend struct detail::Own;
    void _addKey(const CmpiName &name, const detail::Typed &value);
    CMPIObjectPath *_writable() const;

    detail::Handle<CMPIObjectPath> _path;
};

CMPICPP_API CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker);
CMPICPP_API CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker, const CmpiName &nameSpace,
                                              const CmpiName &className);
CMPICPP_API CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker, const CmpiName &nameSpace,
                                              const CmpiName &className, const CmpiName &host);

// A CIM instance with its object path and properties.
class CMPICPP_API CmpiInstance {
  public:
    CmpiInstance();
    explicit CmpiInstance(const CMPIInstance *instance);
    CmpiInstance(const CmpiInstance &other) = default;
    CmpiInstance(CmpiInstance &&other) noexcept = default;
    CmpiInstance &operator=(const CmpiInstance &other) = default;
    CmpiInstance &operator=(CmpiInstance &&other) noexcept = default;
    ~CmpiInstance() = default;

    // Each overload sets the property with the type of its value: text
    // string (5632), bool boolean, int sint32, unsigned int uint32,
    // unsigned short uint16, unsigned char uint8, short sint16, signed char
    // sint8, long/long long sint64, unsigned long/unsigned long long uint64,
    // float real32, double real64, arrays their element type with the array
    // flag, date-times, references and embedded instances their own. Setting
    // a property again replaces its value.
    void addProperty(const CmpiName &name, const char *value);
    void addProperty(const CmpiName &name, const std::string &value);
    void addProperty(const CmpiName &name, bool value);
    void addProperty(const CmpiName &name, int value);
    void addProperty(const CmpiName &name, unsigned int value);
    void addProperty(const CmpiName &name, unsigned short value);
    void addProperty(const CmpiName &name, unsigned char value);
    void addProperty(const CmpiName &name, short value);
    void addProperty(const CmpiName &name, signed char value);
    void addProperty(const CmpiName &name, long value);
    void addProperty(const CmpiName &name, unsigned long value);
    void addProperty(const CmpiName &name, long long value);
    void addProperty(const CmpiName &name, unsigned long long value);
    void addProperty(const CmpiName &name, float value);
    void addProperty(const CmpiName &name, double value);
    void addProperty(const CmpiName &name, const CmpiArray &value);
    void addProperty(const CmpiName &name, const CmpiDateTime &value);
    void addProperty(const CmpiName &name, const CmpiObjectPath &value);
    void addProperty(const CmpiName &name, const CmpiInstance &value);
    void addProperty(const CmpiName &name, const CmpiData &value);

    // Code 6 when the instance has no property of that name.
    CmpiData getProperty(const CmpiName &name) const;
    unsigned int getPropertyCount() const;
    CmpiData getPropertyAt(unsigned int index, CmpiName &name) const;

    CmpiObjectPath getPath() const;
    void setPath(const CmpiObjectPath &path);
    CmpiName getClassName() const;

    CMPIInstance *toCMPI() const { return _instance.get(); }

  private:
    friend struct detail::Own;
    void _set(const CmpiName &name, const detail::Typed &value);
    detail::Handle<CMPIInstance> _instance;
};

CMPICPP_API CmpiInstance makeCmpiInstance(const CmpiBroker &broker, const CmpiObjectPath &path);

// An array of one element type.
class CMPICPP_API CmpiArray {
  public:
    CmpiArray();
    explicit CmpiArray(const CMPIArray *array);
    CmpiArray(const CmpiArray &other) = default;
    CmpiArray(CmpiArray &&other) noexcept = default;
    CmpiArray &operator=(const CmpiArray &other) = default;
    CmpiArray &operator=(CmpiArray &&other) noexcept = default;
    ~CmpiArray() = default;

    unsigned int getSize() const;
    // The element type code (without the array flag).
    CMPIType getElementType() const;
    CmpiData getElementAt(unsigned int index) const;

    // Numbers are converted to the array's element type when they fit
    // (otherwise code 13); texts need a string array, paths a reference
    // array and so on (otherwise code 13). Code 12 for an index past the end.
    void setElementAt(unsigned int index, const char *value);
    void setElementAt(unsigned int index, const std::string &value);
    void setElementAt(unsigned int index, bool value);
    void setElementAt(unsigned int index, unsigned char value);
    void setElementAt(unsigned int index, signed char value);
    void setElementAt(unsigned int index, unsigned short value);
    void setElementAt(unsigned int index, short value);
    void setElementAt(unsigned int index, unsigned int value);
    void setElementAt(unsigned int index, int value);
    void setElementAt(unsigned int index, unsigned long value);
    void setElementAt(unsigned int index, long value);
    void setElementAt(unsigned int index, unsigned long long value);
    void setElementAt(unsigned int index, long long value);
    void setElementAt(unsigned int index, float value);
    void setElementAt(unsigned int index, double value);
    void setElementAt(unsigned int index, const CmpiObjectPath &value);
    void setElementAt(unsigned int index, const CmpiDateTime &value);
    void setElementAt(unsigned int index, const CmpiInstance &value);
    void setElementAt(unsigned int index, const CmpiData &value);

    CMPIArray *toCMPI() const { return _array.get(); }

  private:
    friend struct detail::Own;
    void _set(unsigned int index, const CMPIValue *value, CMPIType type);
    void _setEncapsulated(unsigned int index, const detail::Typed &value);
    void _setSigned(unsigned int index, long long value);
    void _setUnsigned(unsigned int index, unsigned long long value);
    void _setReal(unsigned int index, double value);
    detail::Handle<CMPIArray> _array;
};

// `type` is the element type code (144 uint16, 5632 string ...); an array
// flag in it is ignored. Elements start without value.
CMPICPP_API CmpiArray makeCmpiArray(const CmpiBroker &broker, unsigned int size, CMPIType type);

// A CIM date-time: a point in time or an interval.
class CMPICPP_API CmpiDateTime {
  public:
    CmpiDateTime();
    explicit CmpiDateTime(const CMPIDateTime *dateTime);
    CmpiDateTime(const CmpiDateTime &other) = default;
    CmpiDateTime(CmpiDateTime &&other) noexcept = default;
    CmpiDateTime &operator=(const CmpiDateTime &other) = default;
    CmpiDateTime &operator=(CmpiDateTime &&other) noexcept = default;
    ~CmpiDateTime() = default;

    // Seconds since the epoch (of an interval: its length in seconds).
    time_t getTimeT() const;
    // Microseconds since the epoch, or the interval's length.
    unsigned long long getBinary() const;
    bool isInterval() const;
    // The CIM text form, "yyyymmddhhmmss.mmmmmmsutc" or
    // "ddddddddhhmmss.mmmmmm:000".
    std::string str() const;

    CMPIDateTime *toCMPI() const { return _dateTime.get(); }

  private:
    friend struct detail::Own;
    detail::Handle<CMPIDateTime> _dateTime;
};

// The point in time `seconds` after the epoch.
CMPICPP_API CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, time_t seconds);
// From the CIM text form; code 4 when the text is not one.
CMPICPP_API CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, const std::string &text);
// From a binary value in microseconds: a point in time since the epoch, or
// an interval of that length when `interval` is set.
CMPICPP_API CmpiDateTime makeCmpiDateTime(const CmpiBroker &broker, unsigned long long value,
                                          bool interval);
CMPICPP_API CmpiDateTime makeCurrentDateTime(const CmpiBroker &broker);

// A method argument list.
class CMPICPP_API CmpiArgs {
  public:
    CmpiArgs();
    // Wraps a clone of the given list (nullptr: no list; adding throws).
    explicit CmpiArgs(const CMPIArgs *args);
    CmpiArgs(const CmpiArgs &other) = default;
    CmpiArgs(CmpiArgs &&other) noexcept = default;
    CmpiArgs &operator=(const CmpiArgs &other) = default;
    CmpiArgs &operator=(CmpiArgs &&other) noexcept = default;
    ~CmpiArgs() = default;

    void addArg(const CmpiName &name, const std::string &value);
    void addArg(const CmpiName &name, const char *value);
    void addArg(const CmpiName &name, bool value);
    void addArg(const CmpiName &name, unsigned char value);
    void addArg(const CmpiName &name, unsigned short value);
    void addArg(const CmpiName &name, unsigned int value);
    void addArg(const CmpiName &name, int value);
    void addArg(const CmpiName &name, unsigned long long value);
    void addArg(const CmpiName &name, long long value);
    void addArg(const CmpiName &name, const CmpiObjectPath &value);
    void addArg(const CmpiName &name, const CmpiArray &value);
    void addArg(const CmpiName &name, const CmpiDateTime &value);
    void addArg(const CmpiName &name, const CmpiInstance &value);
    void addArg(const CmpiName &name, const CmpiData &value);

    // Code 12 when there is no argument of that name.
    CmpiData getArg(const CmpiName &name) const;
    unsigned int getArgCount() const;
    // Name and value of the argument at `index` (in the list's order).
    std::pair<CmpiName, CmpiData> getArgAt(unsigned int index) const;
    CmpiData getArgAt(unsigned int index, CmpiName &name) const;

    CMPIArgs *toCMPI() const { return _args.get(); }

  private:
    friend struct detail::Own;
    void _add(const CmpiName &name, const detail::Typed &value);
    detail::Handle<CMPIArgs> _args;
};

CMPICPP_API CmpiArgs makeCmpiArgs(const CmpiBroker &broker);

// The result list of an up-call, walked once.
class CMPICPP_API CmpiEnumeration {
  public:
    CmpiEnumeration();
    explicit CmpiEnumeration(const CMPIEnumeration *enumeration);
    CmpiEnumeration(const CmpiEnumeration &other) = default;
    CmpiEnumeration(CmpiEnumeration &&other) noexcept = default;
    CmpiEnumeration &operator=(const CmpiEnumeration &other) = default;
    CmpiEnumeration &operator=(CmpiEnumeration &&other) noexcept = default;
    ~CmpiEnumeration() = default;

    bool hasNext() const;
    // The next element (an instance or a path, as a CmpiData); code 6 past
    // the end.
    CmpiData getNext();

    CMPIEnumeration *toCMPI() const { return _enumeration.get(); }

  private:
    friend struct detail::Own;
    detail::Handle<CMPIEnumeration> _enumeration;
};

} // namespace CmpiCpp

#endif // ZKL_CMPIVALUES_H
