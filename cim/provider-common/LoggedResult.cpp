/*
 * Puts a log line in front of each value a provider delivers, then hands the value to the caller's
 * result and counts it. The order is the same in the three wrappers: log, forward, count. A
 * delivery that the inner result rejects by throwing is therefore visible in the log but missing
 * from size(). The method result needs an overload for each value type, and a macro generates most
 * of those in pairs.
 */
#include "LoggedResult.h"

using CmpiCpp::CmpiName;

// Keeps the address of the caller's result without owning it, so that result must outlive the
// wrapper.
LoggedInstanceResult::LoggedInstanceResult(Logger &log, CmpiCpp::CmpiInstanceResult &inner)
    : _log(log), _inner(&inner), _count(0) {}

LoggedInstanceResult::~LoggedInstanceResult() {}

namespace {
// The text of an instance's path for a log line; a log line never fails the
// delivery it tells of.
std::string pathText(const CmpiCpp::CmpiInstance &instance) {
    // Reading the path can throw a CmpiStatus; it is turned into text here so that the instance is
    // still delivered. Other exception types are not caught.
    try {
        return instance.getPath().str();
    } catch (const CmpiCpp::CmpiStatus &status) {
        return "<no path: " + status.str() + ">";
    }
}
} // namespace

// The path alone stands for the instance in the log; its properties are not written out.
void LoggedInstanceResult::deliver(const CmpiCpp::CmpiInstance &instance) {
    _log.info("deliver(%s)", pathText(instance).c_str());
    _inner->deliver(instance);
    ++_count;
}

LoggedObjectPathResult::LoggedObjectPathResult(Logger &log, CmpiCpp::CmpiObjectPathResult &inner)
    : _log(log), _inner(&inner), _count(0) {}

LoggedObjectPathResult::~LoggedObjectPathResult() {}

// The path is already at hand, so its text is taken directly, without the fallback that pathText
// gives instances.
void LoggedObjectPathResult::deliver(const CmpiCpp::CmpiObjectPath &path) {
    _log.info("deliver(%s)", path.str().c_str());
    _inner->deliver(path);
    ++_count;
}

LoggedMethodResult::LoggedMethodResult(Logger &log, CmpiCpp::CmpiMethodResult &inner)
    : _log(log), _inner(&inner), _count(0) {}

LoggedMethodResult::~LoggedMethodResult() {}

// CmpiData carries its type at run time, so the tag is looked up instead of being fixed as in the
// macro below. An array gets " array" after the type name within the brackets.
void LoggedMethodResult::deliver(const CmpiCpp::CmpiData &value) {
    _log.info("deliver([%s%s]%s)", CmpiCpp::CmpiData::typeToString(value.getType()).c_str(),
              value.isArray() ? " array" : "", value.str().c_str());
    _inner->deliver(value);
    ++_count;
}

// The named form puts the name and an equals sign before the type tag, which tells an output
// argument from the return value in the log.
void LoggedMethodResult::deliver(const CmpiName &name, const CmpiCpp::CmpiData &value) {
    _log.info("deliver(%s=[%s%s]%s)", name.str().c_str(),
              CmpiCpp::CmpiData::typeToString(value.getType()).c_str(),
              value.isArray() ? " array" : "", value.str().c_str());
    _inner->deliver(name, value);
    ++_count;
}

// One value type: the unnamed delivery (the method's return value) and the
// named one (an output argument), each logged with the type's tag.
#define LOGGED_DELIVER(PARAM, TAG, FORMAT, ARG)                                                    \
    void LoggedMethodResult::deliver(PARAM value) {                                                \
        _log.info("deliver([" TAG "]" FORMAT ")", ARG);                                            \
        _inner->deliver(value);                                                                    \
        ++_count;                                                                                  \
    }                                                                                              \
    void LoggedMethodResult::deliver(const CmpiName &name, PARAM value) {                          \
        _log.info("deliver(%s=[" TAG "]" FORMAT ")", name.str().c_str(), ARG);                     \
        _inner->deliver(name, value);                                                              \
        ++_count;                                                                                  \
    }

// TAG and FORMAT are literals joined into one format string: delivering the unsigned char 200 logs
// deliver([uint8]200). ARG is pasted as text and refers to the parameter called value. The casts
// match each argument to its format, and a null const char * is logged as (null) but forwarded as
// null.
LOGGED_DELIVER(unsigned char, "uint8", "%u", static_cast<unsigned>(value))
LOGGED_DELIVER(signed char, "sint8", "%i", static_cast<int>(value))
LOGGED_DELIVER(unsigned short, "uint16", "%u", static_cast<unsigned>(value))
LOGGED_DELIVER(short, "sint16", "%i", static_cast<int>(value))
LOGGED_DELIVER(unsigned int, "uint32", "%u", value)
LOGGED_DELIVER(int, "sint32", "%i", value)
LOGGED_DELIVER(unsigned long long, "uint64", "%llu", value)
LOGGED_DELIVER(long long, "sint64", "%lli", value)
LOGGED_DELIVER(float, "real32", "%f", static_cast<double>(value))
LOGGED_DELIVER(double, "real64", "%f", value)
LOGGED_DELIVER(bool, "bool", "%d", value ? 1 : 0)
LOGGED_DELIVER(const char *, "char*", "%s", value != nullptr ? value : "(null)")
LOGGED_DELIVER(const std::string &, "string", "%s", value.c_str())
LOGGED_DELIVER(const CmpiCpp::CmpiObjectPath &, "obj", "%s", value.str().c_str())

#undef LOGGED_DELIVER
