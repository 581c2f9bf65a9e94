// A redundancy group of fans, and the collection of all cooling devices
// whose roll-up gives the fans' status.
#pragma once

#include <atomic>
#include <string>

#include "CmpiCpp.h"
#include "CmpiManagedInstance.h"
#include "FanMRA.h"
#include "Logger.h"

namespace ZKL {

class ZKL_FanRedundancySet : public CmpiManagedInstance {
  public:
    static const std::string className;
    ZKL_FanRedundancySet(Logger &logger, const std::string &nameSpace, int number,
                         FanMRARedundancyDataObject &data);
    ~ZKL_FanRedundancySet() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

    // Takes over the group's current state, raising the redundancy alerts
    // of a change when sendAlerts is set.
    void manageDynamic(bool sendAlerts, const CmpiCpp::CmpiContext &context);

    int getState() const { return _state.load(); }
    bool notYetRolledUp() const { return _notYetRolledUp.load(); }
    bool bootedNonRedundant() const { return _bootedNonRedundant.load(); }
    void clearNotYetRolledUp() { _notYetRolledUp.store(false); }

  private:
    // The group id, or the set number when it cannot be read.
    int _keyNumber();

    std::string _nameSpace;
    Logger _logger;
    int _number;
    std::atomic<int> _state;
    std::atomic<bool> _notYetRolledUp;
    std::atomic<bool> _bootedNonRedundant;
    FanMRARedundancyDataObject _data;
};

class ZKL_FanCollection : public CmpiManagedInstance {
  public:
    static const std::string className;
    ZKL_FanCollection(Logger &logger, const std::string &nameSpace);
    ~ZKL_FanCollection() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

    // One roll-up step: the status `cur` after the contribution of one
    // instance of the model. A roll-up starts from 0 and runs over the whole
    // model apart from the group status, which readers see unchanged until
    // publishGroupStatus hands them the result.
    int manageDynamic(int cur, const CmpiManagedInstance *instance);
    void publishGroupStatus(int status);

  private:
    std::string _nameSpace;
    Logger _logger;
    int _number;
    std::atomic<int> _groupStatus;
    bool _firstRollUp; // written only by the worker passes, one at a time
};

} // namespace ZKL
