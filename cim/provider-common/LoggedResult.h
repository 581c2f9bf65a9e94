// Result wrappers of the logging layer: each delivery is logged, passed to
// the caller's result and counted. A wrapper lives on the stack of one
// operation and never outlives it.
#pragma once

#include "CmpiCpp.h"
#include "Logger.h"
#include "ZKLExport.h"

// Stands in for the caller's instance result during one operation. The layer below sees only the
// base interface and cannot tell that it is being logged.
class ZKL_COMMON_API LoggedInstanceResult : public CmpiCpp::CmpiInstanceResult {
  public:
    LoggedInstanceResult(Logger &log, CmpiCpp::CmpiInstanceResult &inner);
    virtual ~LoggedInstanceResult();
    void deliver(const CmpiCpp::CmpiInstance &instance) override;
    // Deliveries that reached the caller's result.
    int size() const { return _count; }

  private:
    // The wrapper's own Logger object, initialised from the one passed in.
    Logger _log;
    // Not owned: the destructor leaves it alone. It is set from a reference and never reassigned.
    CmpiCpp::CmpiInstanceResult *_inner;
    // Raised only after the inner deliver has returned, so a throwing delivery is left out.
    int _count;
};

// The same wrapper for operations that deliver object paths, such as enumInstanceNames and
// createInstance.
class ZKL_COMMON_API LoggedObjectPathResult : public CmpiCpp::CmpiObjectPathResult {
  public:
    LoggedObjectPathResult(Logger &log, CmpiCpp::CmpiObjectPathResult &inner);
    virtual ~LoggedObjectPathResult();
    void deliver(const CmpiCpp::CmpiObjectPath &path) override;
    int size() const { return _count; }

  private:
    Logger _log;
    CmpiCpp::CmpiObjectPathResult *_inner;
    int _count;
};

// Wraps the result of a method call, where unnamed deliveries carry the return value and named
// ones the output arguments.
class ZKL_COMMON_API LoggedMethodResult : public CmpiCpp::CmpiMethodResult {
  public:
    LoggedMethodResult(Logger &log, CmpiCpp::CmpiMethodResult &inner);
    virtual ~LoggedMethodResult();

    // The overload picked decides the logged type tag. The const char * form matters especially:
    // without it a string literal would convert to bool in preference to std::string.
    void deliver(const CmpiCpp::CmpiData &value) override;
    void deliver(unsigned char value) override;
    void deliver(signed char value) override;
    void deliver(unsigned short value) override;
    void deliver(short value) override;
    void deliver(unsigned int value) override;
    void deliver(int value) override;
    void deliver(unsigned long long value) override;
    void deliver(long long value) override;
    void deliver(float value) override;
    void deliver(double value) override;
    void deliver(bool value) override;
    void deliver(const char *value) override;
    void deliver(const std::string &value) override;
    void deliver(const CmpiCpp::CmpiObjectPath &value) override;

    // Named counterparts of the overloads above. A new value type needs both forms, since the
    // macro in the source file defines them together.
    void deliver(const CmpiCpp::CmpiName &name, const CmpiCpp::CmpiData &value) override;
    void deliver(const CmpiCpp::CmpiName &name, unsigned char value) override;
    void deliver(const CmpiCpp::CmpiName &name, signed char value) override;
    void deliver(const CmpiCpp::CmpiName &name, unsigned short value) override;
    void deliver(const CmpiCpp::CmpiName &name, short value) override;
    void deliver(const CmpiCpp::CmpiName &name, unsigned int value) override;
    void deliver(const CmpiCpp::CmpiName &name, int value) override;
    void deliver(const CmpiCpp::CmpiName &name, unsigned long long value) override;
    void deliver(const CmpiCpp::CmpiName &name, long long value) override;
    void deliver(const CmpiCpp::CmpiName &name, float value) override;
    void deliver(const CmpiCpp::CmpiName &name, double value) override;
    void deliver(const CmpiCpp::CmpiName &name, bool value) override;
    void deliver(const CmpiCpp::CmpiName &name, const char *value) override;
    void deliver(const CmpiCpp::CmpiName &name, const std::string &value) override;
    void deliver(const CmpiCpp::CmpiName &name, const CmpiCpp::CmpiObjectPath &value) override;

    // Counts named and unnamed deliveries together: a return value and two output arguments give
    // 3.
    int size() const { return _count; }

  private:
    Logger _log;
    CmpiCpp::CmpiMethodResult *_inner;
    int _count;
};
