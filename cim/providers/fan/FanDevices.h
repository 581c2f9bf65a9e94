// The five classes built from one fan record: the fan module, the fan, its
// speed sensor, its location and its slot. Each holds its own copy of the
// record's data object and reads every value live from it.
#pragma once

#include <atomic>
#include <ctime>
#include <string>

#include "CmpiCpp.h"
#include "CmpiManagedInstance.h"
#include "FanMRA.h"
#include "Logger.h"

namespace ZKL {

// What the five classes share: namespace, logger, record index and the data
// object. Adds no virtual operation of its own.
class FanDevice : public CmpiManagedInstance {
  protected:
    FanDevice(Logger &logger, const std::string &nameSpace, int index, FanMRADataObject &fanData,
              const std::string &className);
    ~FanDevice() override;

    // A path of the class in the namespace, host set, no keys yet.
    CmpiCpp::CmpiObjectPath _newPath(const std::string &className);
    // physlocToUniqueID over the empty location and the record index.
    std::string _uniqueKey(const std::string &className);

    std::string _nameSpace;
    Logger _logger;
    int _index;
};

// Texts read from a record: the fan name ("" when unreadable), the location
// text, the display name (fan name, " at ", location text) and the fan-type
// text of a description ("Unknown. " when unreadable).
std::string fanName(FanMRADataObject &data);
std::string fanLocationText(FanMRADataObject &data);
std::string fanDisplayName(FanMRADataObject &data);
std::string fanTypeText(FanMRADataObject &data);
// FanType of the fan: 22, 11, 9, 6, 31, or 0.
unsigned short fanTypeValue(FanMRADataObject &data);

// The status rendering shared by module and fan, by stored status.
struct FanStatusText {
    unsigned short healthState;
    const char *status;
    unsigned short operationalStatus;
    const char *description;
};
const FanStatusText &fanStatusText(int status);
// Adds HealthState, Status, OperationalStatus and StatusDescriptions.
void addFanStatusProperties(CmpiCpp::CmpiInstance &instance, const FanStatusText &text);
// Adds OperationalStatus {2} and StatusDescriptions {text}: the always-OK
// classes.
void addStatusOK(CmpiCpp::CmpiInstance &instance, const char *description);

class ZKL_FanModule : public FanDevice {
  public:
    static const std::string className;
    ZKL_FanModule(Logger &logger, const std::string &nameSpace, int index,
                  FanMRADataObject &fanData);
    ~ZKL_FanModule() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;
    // Refreshes the stored status; visible is false while it reads 4.
    void manageDynamic(bool &visible);
    int getStatus() const { return _status.load(); }

  private:
    std::atomic<bool> _firstPass;
    std::atomic<int> _status;
    FanMRADataObject _fanData;
};

class ZKL_Fan : public FanDevice {
  public:
    static const std::string className;
    // groupId is -1 unless the record's redundancy group id can be read.
    ZKL_Fan(Logger &logger, const std::string &nameSpace, int index, FanMRADataObject &fanData,
            int &groupId);
    ~ZKL_Fan() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;
    // Refreshes the stored status and raises the fan alerts of a change.
    void manageDynamic(bool &visible, bool sendAlerts, const CmpiCpp::CmpiContext &context);
    int getStatus() const { return _status.load(); }
    bool isRemovedWhileFailed() const { return _removedWhileFailed.load(); }
    // The group id as read now, 0 when it cannot be read.
    int getRedundancyGroupId();

  private:
    std::atomic<bool> _firstPass;
    std::atomic<int> _status;
    std::atomic<bool> _removedWhileFailed;
    std::atomic<time_t> _timeOfLastStateChange;
    FanMRADataObject _fanData;
};

class ZKL_FanSpeedSensor : public FanDevice {
  public:
    static const std::string className;
    ZKL_FanSpeedSensor(Logger &logger, const std::string &nameSpace, int index,
                       FanMRADataObject &fanData);
    ~ZKL_FanSpeedSensor() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    FanMRADataObject _fanData;
};

class ZKL_FanLocation : public FanDevice {
  public:
    static const std::string className;
    ZKL_FanLocation(Logger &logger, const std::string &nameSpace, int index,
                    FanMRADataObject &fanData);
    ~ZKL_FanLocation() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;
    // visible is false while the status reads 4; nothing is kept.
    void manageDynamic(bool &visible);

  private:
    std::string _positionText();
    FanMRADataObject _fanData;
};

class ZKL_FanSlot : public FanDevice {
  public:
    static const std::string className;
    ZKL_FanSlot(Logger &logger, const std::string &nameSpace, int index, FanMRADataObject &fanData);
    ~ZKL_FanSlot() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;

  private:
    FanMRADataObject _fanData;
};

} // namespace ZKL
