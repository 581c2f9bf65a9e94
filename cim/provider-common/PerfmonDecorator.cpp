/*
 * Measures how long calls into the wrapped provider take and logs one line for each. The
 * operations hand their forwarding call to _timed, which reads the clock before and after and
 * leaves the wording to _logTimeTaken. Result objects are passed down unwrapped, so the time spent
 * delivering to the caller is part of the figure. Building and deleting the wrapped provider are
 * timed in the same way, while getBroker is answered directly from the stored broker.
 */
#include "PerfmonDecorator.h"

using CmpiCpp::CmpiContext;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

// Subtracts the two fields separately, then repairs the microseconds if they came out negative.
// From 10 s 900000 µs to 12 s 150000 µs gives 2 and -750000, which becomes 1 and 250000 and is
// logged as "1.25s".
void PerfmonDecorator::_logTimeTaken(const std::string &name, timeval *start, timeval *end) {
    long seconds = end->tv_sec - start->tv_sec;
    long micros = end->tv_usec - start->tv_usec;
    // Borrows one second so that the fraction lies between 0 and 999999; without this the printed
    // hundredths could be negative.
    if (micros < 0) {
        micros += 1000000;
        seconds -= 1;
    }
    // Dividing by 10000 leaves hundredths, cut off and not rounded: 19999 µs is shown as 0.01s.
    // The %02d keeps the leading zero, so 50000 µs reads .05 and not .5.
    _log.info("%s completed in %d.%02ds", name.c_str(), static_cast<int>(seconds),
              static_cast<int>(micros / 10000));
}

// A call that throws is timed and logged as completed, then passes on.
template <class Call> void PerfmonDecorator::_timed(const char *name, Call call) {
    // Both times are local to the call, so nested or overlapping calls do not disturb each other's
    // figures.
    timeval start, end;
    gettimeofday(&start, nullptr);
    try {
        call();
    } catch (...) {
        // Catches any exception type, not only CmpiStatus, so that the time is logged however the
        // call ends. The line is worded as for a normal return and does not show that the call
        // failed.
        gettimeofday(&end, nullptr);
        _logTimeTaken(name, &start, &end);
        throw;
    }
    // The end time is taken before the line is written, which keeps the cost of logging out of the
    // figure.
    gettimeofday(&end, nullptr);
    _logTimeTaken(name, &start, &end);
}

// Builds the wrapped provider under the timer. If the factory throws, the time is logged, the
// exception goes on to the creator, and the destructor does not run for this object.
PerfmonDecorator::PerfmonDecorator(const CmpiCpp::CmpiBroker &broker, Logger &logger,
                                   ProviderFactory factory)
    : _broker(broker), _log(logger), _provider(nullptr) {
    // Done before the first timed call, so the constructor's own line is already logged under the
    // extended source.
    _log.appendLogSource(":perfmon");
    _timed("constructor", [&] { _provider = factory(broker, logger); });
}

// Deletes the wrapped provider under the timer, so the figure covers the teardown of whatever
// layers it owns in turn.
PerfmonDecorator::~PerfmonDecorator() {
    _timed("destructor", [&] { delete _provider; });
}

// The cast to the instance interface happens inside the lambda and so falls within the measured
// time, as it does in the operations below.
void PerfmonDecorator::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                         CmpiCpp::CmpiObjectPathResult &result) {
    _timed("enumInstanceNames",
           [&] { asInstanceProvider(_provider)->enumInstanceNames(context, path, result); });
}

// One figure covers the whole enumeration, deliveries included; there is no time per instance.
void PerfmonDecorator::enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                     const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _timed("enumInstances", [&] {
        asInstanceProvider(_provider)->enumInstances(context, path, properties, result);
    });
}

void PerfmonDecorator::getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                   const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _timed("getInstance",
           [&] { asInstanceProvider(_provider)->getInstance(context, path, properties, result); });
}

void PerfmonDecorator::createInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                      const CmpiCpp::CmpiInstance &instance,
                                      CmpiCpp::CmpiObjectPathResult &result) {
    _timed("createInstance",
           [&] { asInstanceProvider(_provider)->createInstance(context, path, instance, result); });
}

// Success and failure pass through as the layer below gives them; the timer changes neither.
void PerfmonDecorator::modifyInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                      const CmpiCpp::CmpiInstance &instance,
                                      const char **properties) {
    _timed("modifyInstance", [&] {
        asInstanceProvider(_provider)->modifyInstance(context, path, instance, properties);
    });
}

void PerfmonDecorator::deleteInstance(const CmpiContext &context, const CmpiObjectPath &path) {
    _timed("deleteInstance", [&] { asInstanceProvider(_provider)->deleteInstance(context, path); });
}

void PerfmonDecorator::execQuery(const CmpiContext &context, const CmpiObjectPath &path,
                                 const std::string &query, const std::string &language,
                                 CmpiCpp::CmpiObjectPathResult &result) {
    _timed("execQuery", [&] {
        asInstanceProvider(_provider)->execQuery(context, path, query, language, result);
    });
}

// Uses the broker given at construction, so it neither calls the wrapped provider nor writes a
// line.
const CMPIBroker *PerfmonDecorator::getBroker() {
    return _broker.toCMPI();
}

// _timed returns nothing, so the answer comes out through the captured variable. If the call
// throws, no answer is returned.
int PerfmonDecorator::unloadOK(const CmpiContext &context) {
    int answer = 0;
    _timed("unloadOK", [&] { answer = _provider->unloadOK(context); });
    return answer;
}

// Times the request only; the wrapped provider is not deleted until the destructor.
void PerfmonDecorator::cleanup(const CmpiContext &context, bool terminating) {
    _timed("cleanup", [&] { _provider->cleanup(context, terminating); });
}

// The figure includes delivering the return value and the output arguments, since both go to the
// caller's result during the call.
void PerfmonDecorator::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiName &method, const CmpiCpp::CmpiArgs &in,
                                    CmpiCpp::CmpiMethodResult &result) {
    _timed("invokeMethod",
           [&] { asMethodProvider(_provider)->invokeMethod(context, path, method, in, result); });
}

// The line logged carries just the operation's name, so calls with different paths or filters look
// alike in the timing log.
void PerfmonDecorator::associators(const CmpiContext &context, const CmpiObjectPath &path,
                                   const CmpiName &assocClass, const CmpiName &resultClass,
                                   const CmpiName &role, const CmpiName &resultRole,
                                   const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _timed("associators", [&] {
        asAssociationProvider(_provider)->associators(context, path, assocClass, resultClass, role,
                                                      resultRole, properties, result);
    });
}

void PerfmonDecorator::associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                       const CmpiName &assocClass, const CmpiName &resultClass,
                                       const CmpiName &role, const CmpiName &resultRole,
                                       CmpiCpp::CmpiObjectPathResult &result) {
    _timed("associatorNames", [&] {
        asAssociationProvider(_provider)->associatorNames(context, path, assocClass, resultClass,
                                                          role, resultRole, result);
    });
}

void PerfmonDecorator::references(const CmpiContext &context, const CmpiObjectPath &path,
                                  const CmpiName &resultClass, const CmpiName &role,
                                  const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _timed("references", [&] {
        asAssociationProvider(_provider)->references(context, path, resultClass, role, properties,
                                                     result);
    });
}

void PerfmonDecorator::referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                      const CmpiName &resultClass, const CmpiName &role,
                                      CmpiCpp::CmpiObjectPathResult &result) {
    _timed("referenceNames", [&] {
        asAssociationProvider(_provider)->referenceNames(context, path, resultClass, role, result);
    });
}

// A refusal by exception is timed too and then reaches the caller unchanged.
void PerfmonDecorator::authorizeFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                       const std::string &className, const CmpiObjectPath &path,
                                       const std::string &owner) {
    _timed("authorizeFilter", [&] {
        asIndicationProvider(_provider)->authorizeFilter(context, filter, className, path, owner);
    });
}

void PerfmonDecorator::mustPoll(const CmpiContext &context, const CMPISelectExp *filter,
                                const std::string &className, const CmpiObjectPath &path) {
    _timed("mustPoll",
           [&] { asIndicationProvider(_provider)->mustPoll(context, filter, className, path); });
}

// Measures the activation call itself; work that the provider goes on to do after returning is not
// in the figure.
void PerfmonDecorator::activateFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                      const std::string &className, const CmpiObjectPath &path,
                                      bool firstActivation) {
    _timed("activateFilter", [&] {
        asIndicationProvider(_provider)->activateFilter(context, filter, className, path,
                                                        firstActivation);
    });
}

void PerfmonDecorator::deactivateFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                        const std::string &className, const CmpiObjectPath &path,
                                        bool lastActivation) {
    _timed("deactivateFilter", [&] {
        asIndicationProvider(_provider)->deactivateFilter(context, filter, className, path,
                                                          lastActivation);
    });
}

// Keeps no state of its own, so a repeated call is forwarded and timed again.
void PerfmonDecorator::enableIndications(const CmpiContext &context) {
    _timed("enableIndications",
           [&] { asIndicationProvider(_provider)->enableIndications(context); });
}

void PerfmonDecorator::disableIndications(const CmpiContext &context) {
    _timed("disableIndications",
           [&] { asIndicationProvider(_provider)->disableIndications(context); });
}

} // namespace ZKL
