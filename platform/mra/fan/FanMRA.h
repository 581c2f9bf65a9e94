// libZKLFanMRA: the fans and the fan redundancy groups of the server.
#pragma once

#include <string>

#include "ZKLMRACommon.h"
#include "ZKLPhysloc.h"

// The values are written out because code built against this header keeps the numbers; give a new
// state a new number and leave the existing ones alone.
enum fanStatusEnum {
    FAN_STATUS_UNKNOWN = 0,
    FAN_STATUS_OK = 1,
    FAN_STATUS_DEGRADED = 2,
    FAN_STATUS_FAILED = 3,
    FAN_STATUS_NOT_PRESENT = 4,
};

enum fanTypeEnum {
    FAN_TYPE_UNKNOWN = 0,
    FAN_TYPE_PROCESSOR = 1,
    FAN_TYPE_CHASSIS = 2,
    FAN_TYPE_POWER_SUPPLY_BAYS = 3,
    FAN_TYPE_MEMORY_BOARD = 4,
    FAN_TYPE_SOFTWARE_DEFINED = 5,
};

enum fanRedundancyStateEnum {
    FAN_REDUNDANCY_UNKNOWN = 0,
    FAN_REDUNDANCY_REDUNDANT = 1,
    FAN_REDUNDANCY_REDUCED = 2,
    FAN_REDUNDANCY_LOST = 3,
    FAN_REDUNDANCY_FAILED = 4,
};

// Base of both data objects. It holds nothing but the record binding, so copying an object copies
// which record it points at, not the values of that record.
class ZKL_MRA_EXPORT AbstractMRADataObject {
  public:
    virtual ~AbstractMRADataObject();
    // The id of the record this object was loaded with ("" before a load).
    virtual std::string getRecordId() const = 0;

  protected:
    // Lets the walking sources write _record directly when they load a record. The template is
    // declared ahead in ZKLMRACommon.h, so this public header does not need the internal store
    // header.
    template <typename, typename> friend class zkl_mra::WalkingSource;
    // Construction and copying are protected so that one kind of data object cannot be assigned to
    // another through base references.
    AbstractMRADataObject() = default;
    AbstractMRADataObject(const AbstractMRADataObject &) = default;
    AbstractMRADataObject &operator=(const AbstractMRADataObject &) = default;
    MRARecordBinding _record;
};

// A fan. A copy stays bound to its fan: every getter reads the fan's
// current state.
class ZKL_MRA_EXPORT FanMRADataObject : public AbstractMRADataObject {
  public:
    explicit FanMRADataObject(Logger &log);
    ~FanMRADataObject() override;
    FanMRADataObject(const FanMRADataObject &) = default;
    FanMRADataObject &operator=(const FanMRADataObject &) = default;
    std::string getRecordId() const override;

    // The return value carries the status and `out` the result, so check for 0 before using `out`.
    int getFanStatus(fanStatusEnum &out);
    int getFanType(fanTypeEnum &out);
    int getFanName(std::string &out);
    int getPhysLoc(physloc_t &out); // BMC_physloc_NULL is left in `out` on failure
    int getFanSpeed(int &out);      // revolutions per minute
    int getFanPercentSpeed(float &out);
    int fanSupportsVariableSpeed(bool &out);
    int fanHotPluggable(bool &out);
    int getFanRedundancyGroupId(int &out);
};

class ZKL_MRA_EXPORT FanMRARedundancyDataObject : public AbstractMRADataObject {
  public:
    explicit FanMRARedundancyDataObject(Logger &log);
    ~FanMRARedundancyDataObject() override;
    FanMRARedundancyDataObject(const FanMRARedundancyDataObject &) = default;
    FanMRARedundancyDataObject &operator=(const FanMRARedundancyDataObject &) = default;
    std::string getRecordId() const override;

    // FanMRADataObject has a getter of the same name and type; comparing the two results matches a
    // fan with its group.
    int getFanRedundancyGroupId(int &out);
    int getFanRedundancyState(fanRedundancyStateEnum &out);
    int getFanMinRequiredForRedundancyToRun(int &out);
    int getFanMaxSupportedForRedundancy(int &out);
};

// The signatures fit the WalkingSource template, which derives from such an interface. There the
// flag is ignored and a null `data` gives MRA_UNAVAILABLE.
class ZKL_MRA_EXPORT FanMRA {
  public:
    // Virtual because the factory returns this base type, and deleting through it must reach the
    // concrete class.
    virtual ~FanMRA();
    virtual int getFirstData(bool flag, FanMRADataObject *data) = 0;
    virtual int getNextData(bool flag, FanMRADataObject *data) = 0;
};

class ZKL_MRA_EXPORT FanRedundancyMRA {
  public:
    virtual ~FanRedundancyMRA();
    virtual int getFirstData(bool flag, FanMRARedundancyDataObject *data) = 0;
    virtual int getNextData(bool flag, FanMRARedundancyDataObject *data) = 0;
};

// Check the result for null: a profile can make the factory fail by naming it under "fail" in the
// [source] section.
ZKL_MRA_EXPORT FanMRA *fanMRAFactory(Logger &log);
ZKL_MRA_EXPORT FanRedundancyMRA *fanRedundancyMRAFactory(Logger &log);
