// Recording result objects and small helpers for the framework's unit tests.
#pragma once

#include <CmpiCpp.h>
#include <Logger.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fwtest {

// Keeps every delivered instance; throws CmpiStatus 1 at delivery number
// `failAt` (1-based) when set.
class Instances : public CmpiCpp::CmpiInstanceResult {
  public:
    void deliver(const CmpiCpp::CmpiInstance &instance) override {
        // The counter goes up before the comparison, so a refused delivery counts in `attempts`
        // but leaves `items` alone. With failAt 2 and three deliveries, the first and third are
        // stored and the second throws, giving attempts 3 and two items. A failAt of 0 never
        // matches, as the first comparison already sees 1.
        if (++attempts == failAt)
            throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_FAILED, "result refused");
        items.push_back(instance);
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto &i : items)
            out.push_back(i.getPath().str());
        return out;
    }
    std::vector<CmpiCpp::CmpiInstance> items;
    int attempts = 0;
    int failAt = 0;
};

// Counts and refuses like Instances, but keeps the object paths themselves.
class Paths : public CmpiCpp::CmpiObjectPathResult {
  public:
    void deliver(const CmpiCpp::CmpiObjectPath &path) override {
        if (++attempts == failAt)
            throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_FAILED, "result refused");
        items.push_back(path);
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto &p : items)
            out.push_back(p.str());
        return out;
    }
    std::vector<CmpiCpp::CmpiObjectPath> items;
    int attempts = 0;
    int failAt = 0;
};

// Records each delivery of a method result as "name=value" text ("" name
// for the return value).
class MethodValues : public CmpiCpp::CmpiMethodResult {
  public:
// Expands to the unnamed and the named overload for one value type. TEXT is an expression over the
// parameter `value`, so a value 5 is stored as "=5" or, under the name Count, as "Count=5". A
// `const char *` value must not be null, because std::string is built from it.
#define FWTEST_RECORD(PARAM, TEXT)                                                                 \
    void deliver(PARAM value) override {                                                           \
        items.push_back("=" + std::string(TEXT));                                                  \
    }                                                                                              \
    void deliver(const CmpiCpp::CmpiName &name, PARAM value) override {                            \
        items.push_back(name.str() + "=" + std::string(TEXT));                                     \
    }
    // Character types are recorded as numbers ('A' as 65) and floating-point values with six
    // decimals (1.5 as "1.500000"). bool has its own words, since std::to_string would give 1 or
    // 0.
    FWTEST_RECORD(const CmpiCpp::CmpiData &, value.str())
    FWTEST_RECORD(unsigned char, std::to_string(value))
    FWTEST_RECORD(signed char, std::to_string(value))
    FWTEST_RECORD(unsigned short, std::to_string(value))
    FWTEST_RECORD(short, std::to_string(value))
    FWTEST_RECORD(unsigned int, std::to_string(value))
    FWTEST_RECORD(int, std::to_string(value))
    FWTEST_RECORD(unsigned long long, std::to_string(value))
    FWTEST_RECORD(long long, std::to_string(value))
    FWTEST_RECORD(float, std::to_string(value))
    FWTEST_RECORD(double, std::to_string(value))
    FWTEST_RECORD(bool, value ? "true" : "false")
    FWTEST_RECORD(const char *, value)
    FWTEST_RECORD(const std::string &, value)
    FWTEST_RECORD(const CmpiCpp::CmpiObjectPath &, value.str())
#undef FWTEST_RECORD
    std::vector<std::string> items;
};

// Expects `call` to throw a CmpiStatus with code `rc` (and `msg`, unless
// null); returns the status text.
template <class F> std::string expectStatus(CMPIrc rc, const char *msg, F &&call) {
    try {
        // Only CmpiStatus is caught below; an exception of another type leaves this function and
        // reaches the caller.
        call();
        // Marks the test as failed without stopping it, so control goes on to return the empty
        // string.
        ADD_FAILURE() << "no CmpiStatus thrown, expected " << rc;
    } catch (const CmpiCpp::CmpiStatus &s) {
        EXPECT_EQ(s.getRC(), rc) << s.str();
        if (msg != nullptr) {
            EXPECT_EQ(s.getMsg(), msg);
        }
        return s.str();
    }
    return std::string();
}

// The texts a capture recorded from sources that end with `suffix`.
inline std::vector<std::string> textsFrom(const LogCapture &capture, const std::string &suffix) {
    // The length test must come before the subtraction, which would otherwise wrap around and make
    // compare() throw std::out_of_range. For the source "src/Foo.cpp" and suffix "Foo.cpp", the
    // comparison starts at 11 - 7 = 4. An empty suffix matches every record.
    std::vector<std::string> out;
    for (const LogRecord &r : capture.records())
        if (r.source.size() >= suffix.size() &&
            r.source.compare(r.source.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(r.text);
    return out;
}

} // namespace fwtest
