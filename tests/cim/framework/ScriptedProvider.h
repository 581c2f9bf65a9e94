// A provider for the bottom of a test stack: every operation records its
// name, then delivers the scripted number of objects or fails as scripted.
#pragma once

#include "SampleModel.h"

#include <CmpiCpp.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwtest {

// Lets a test dictate how a provider behaves and see afterwards which operations reached it. The
// test owns a Script and passes it by reference to ScriptedProvider, whose operations go through
// _step() to log their name and then throw if a failure is set. Operations with a result object go
// on to deliver `deliveries` generated values, paths or instances. The provider takes the mutex
// only to append to `calls` and reads the other fields without it, so set those before operations
// run on other threads.
struct Script {
    // Number of objects for each operation that has a result; 0 or less delivers nothing.
    int deliveries = 0;
    // STATUS raises a CmpiStatus and OTHER a std::runtime_error, so a test can drive both the
    // handling of a proper status and that of a foreign exception. The setting stays in force for
    // every later operation until it is changed.
    enum Failure { NONE, STATUS, OTHER } failure = NONE;
    // Returned by unloadOK(), but only while `failure` is NONE, as otherwise that call throws
    // first.
    int unloadAnswer = 0;
    std::vector<std::string> calls;
    std::mutex lock;

    // Clears the fields in place, because the mutex makes a Script impossible to assign or copy.
    // The caller must not hold `lock`, which is not recursive.
    void reset() {
        std::lock_guard<std::mutex> g(lock);
        deliveries = 0;
        failure = NONE;
        unloadAnswer = 0;
        calls.clear();
    }
};

// The status a scripted failure raises.
inline CmpiCpp::CmpiStatus scriptedStatus() {
    return CmpiCpp::CmpiStatus(CMPI_RC_ERR_NOT_FOUND, "gone away");
}

// The path depends on the index alone, so a test can rebuild what it expects: three deliveries
// give the names W0, W1 and W2. The host is the local host name, the default of sample::path().
inline CmpiCpp::CmpiObjectPath scriptedPath(int i) {
    return sample::path("root/vrn", "Sample_Widget", {{"Name", "W" + std::to_string(i)}});
}

// Serves all four provider interfaces from one object. Request arguments are ignored, so the
// answer depends on the script alone.
class ScriptedProvider : public CmpiCpp::CmpiInstanceProvider,
                         public CmpiCpp::CmpiMethodProvider,
                         public CmpiCpp::CmpiAssociationProvider,
                         public CmpiCpp::CmpiIndicationProvider {
  public:
    // Keeps a reference, so the Script must outlive the provider.
    explicit ScriptedProvider(Script &script) : _s(script) {}

    void enumInstanceNames(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                           CmpiCpp::CmpiObjectPathResult &result) override {
        _paths("enumInstanceNames", result);
    }
    void enumInstances(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &, const char **,
                       CmpiCpp::CmpiInstanceResult &result) override {
        _instances("enumInstances", result);
    }
    // Follows the same count as the enumerations: the requested path plays no part, and 0 or
    // several instances are possible.
    void getInstance(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &, const char **,
                     CmpiCpp::CmpiInstanceResult &result) override {
        _instances("getInstance", result);
    }
    // Answers with the generated paths, not with the path of the instance passed in.
    void createInstance(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                        const CmpiCpp::CmpiInstance &,
                        CmpiCpp::CmpiObjectPathResult &result) override {
        _paths("createInstance", result);
    }
    void modifyInstance(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                        const CmpiCpp::CmpiInstance &, const char **) override {
        _step("modifyInstance");
    }
    void deleteInstance(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &) override {
        _step("deleteInstance");
    }
    void execQuery(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                   const std::string &, const std::string &,
                   CmpiCpp::CmpiObjectPathResult &result) override {
        _paths("execQuery", result);
    }
    int unloadOK(const CmpiCpp::CmpiContext &) override {
        // Recorded and failed like other operations before the scripted answer is given.
        _step("unloadOK");
        return _s.unloadAnswer;
    }
    void cleanup(const CmpiCpp::CmpiContext &, bool) override { _step("cleanup"); }
    // Neither recorded nor subject to the scripted failure.
    const CMPIBroker *getBroker() override { return ZKL::ZKLUtil::getBroker(); }
    void invokeMethod(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                      const CmpiCpp::CmpiName &, const CmpiCpp::CmpiArgs &,
                      CmpiCpp::CmpiMethodResult &result) override {
        _step("invokeMethod");
        // Delivers the index as an unnamed value, so two deliveries appear in MethodValues as "=0"
        // and "=1". The cast picks the unsigned int overload.
        for (int i = 0; i < _s.deliveries; ++i)
            result.deliver(static_cast<unsigned int>(i));
    }
    void associators(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                     const CmpiCpp::CmpiName &, const CmpiCpp::CmpiName &,
                     const CmpiCpp::CmpiName &, const CmpiCpp::CmpiName &, const char **,
                     CmpiCpp::CmpiInstanceResult &result) override {
        _instances("associators", result);
    }
    void associatorNames(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                         const CmpiCpp::CmpiName &, const CmpiCpp::CmpiName &,
                         const CmpiCpp::CmpiName &, const CmpiCpp::CmpiName &,
                         CmpiCpp::CmpiObjectPathResult &result) override {
        _paths("associatorNames", result);
    }
    void references(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                    const CmpiCpp::CmpiName &, const CmpiCpp::CmpiName &, const char **,
                    CmpiCpp::CmpiInstanceResult &result) override {
        _instances("references", result);
    }
    void referenceNames(const CmpiCpp::CmpiContext &, const CmpiCpp::CmpiObjectPath &,
                        const CmpiCpp::CmpiName &, const CmpiCpp::CmpiName &,
                        CmpiCpp::CmpiObjectPathResult &result) override {
        _paths("referenceNames", result);
    }
    void authorizeFilter(const CmpiCpp::CmpiContext &, const CMPISelectExp *, const std::string &,
                         const CmpiCpp::CmpiObjectPath &, const std::string &) override {
        _step("authorizeFilter");
    }
    void mustPoll(const CmpiCpp::CmpiContext &, const CMPISelectExp *, const std::string &,
                  const CmpiCpp::CmpiObjectPath &) override {
        _step("mustPoll");
    }
    void activateFilter(const CmpiCpp::CmpiContext &, const CMPISelectExp *, const std::string &,
                        const CmpiCpp::CmpiObjectPath &, bool) override {
        _step("activateFilter");
    }
    void deactivateFilter(const CmpiCpp::CmpiContext &, const CMPISelectExp *, const std::string &,
                          const CmpiCpp::CmpiObjectPath &, bool) override {
        _step("deactivateFilter");
    }
    void enableIndications(const CmpiCpp::CmpiContext &) override { _step("enableIndications"); }
    void disableIndications(const CmpiCpp::CmpiContext &) override { _step("disableIndications"); }

  private:
    // Logs first and fails second, so `calls` also holds the operations that threw.
    void _step(const char *name) {
        {
            // The inner block releases the lock before anything is thrown or delivered, so a
            // result object may call back into the provider without deadlock.
            std::lock_guard<std::mutex> g(_s.lock);
            _s.calls.push_back(name);
        }
        if (_s.failure == Script::STATUS)
            throw scriptedStatus();
        if (_s.failure == Script::OTHER)
            throw std::runtime_error("not a status");
    }
    // A scripted failure comes before the first delivery and so never leaves partial output. An
    // exception from deliver() ends the loop and passes to the caller.
    void _paths(const char *name, CmpiCpp::CmpiObjectPathResult &result) {
        _step(name);
        for (int i = 0; i < _s.deliveries; ++i)
            result.deliver(scriptedPath(i));
    }
    void _instances(const char *name, CmpiCpp::CmpiInstanceResult &result) {
        _step(name);
        // Builds a fresh instance per delivery from the same path that _paths() would give for
        // this index.
        for (int i = 0; i < _s.deliveries; ++i)
            result.deliver(CmpiCpp::makeCmpiInstance(sample::broker(), scriptedPath(i)));
    }
    Script &_s;
};

// A provider below that serves instances only.
class InstanceOnlyProvider : public CmpiCpp::CmpiInstanceProvider {};

} // namespace fwtest
