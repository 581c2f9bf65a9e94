// libZKLComputerSystemMRA: the computer-system record and the system LEDs.
#pragma once

#include <string>
#include <vector>

#include "ZKLMRACommon.h"

class ComputerSystemMRAImpl;

enum operatingSystemEnum {
    OS_TYPE_UNKNOWN = 0,
    OS_TYPE_VMWARE_ESXI = 1,
    OS_TYPE_LINUX = 2,
    OS_TYPE_OTHER = 3,
};

enum shutdownCauseEnum {
    SHUTDOWN_CAUSE_NONE = 0,
    SHUTDOWN_CAUSE_SVL = 1,
    SHUTDOWN_CAUSE_THERMAL = 2,
    SHUTDOWN_CAUSE_FAN_FAILURE = 3,
    SHUTDOWN_CAUSE_VRM_FAILURE = 4,
};

enum TPMStatusEnum {
    TPM_STATUS_UNKNOWN = 0,
    TPM_STATUS_NOT_PRESENT = 1,
    TPM_STATUS_PRESENT_DISABLED = 2,
    TPM_STATUS_PRESENT_ENABLED = 3,
};

enum computerSystemLedTypeEnum {
    CS_LED_TYPE_UNKNOWN = 0,
    CS_LED_TYPE_UID = 1,
    CS_LED_TYPE_HEALTH = 2,
    CS_LED_TYPE_POWER = 3,
    CS_LED_TYPE_UID_REAR = 4,
};

enum computerSystemLedStateEnum {
    CS_LED_STATE_UNKNOWN = 0,
    CS_LED_STATE_ON = 1,
    CS_LED_STATE_OFF = 2,
    CS_LED_STATE_BLINKING = 3,
};

class ZKL_MRA_EXPORT ComputerSystemMRADataObject {
  public:
    explicit ComputerSystemMRADataObject(Logger &log);
    ~ComputerSystemMRADataObject();
    ComputerSystemMRADataObject(const ComputerSystemMRADataObject &) = default;
    ComputerSystemMRADataObject &operator=(const ComputerSystemMRADataObject &) = default;

    int getSystemUUID(std::string &out);
    int getSystemSerialNumber(std::string &out);
    int getSystemVirtualSerialNumber(std::string &out);
    int getSystemVirtualUUID(std::string &out);
    int getSystemProductID(std::string &out);
    int getSystemProductName(std::string &out);
    int getSolutionName(std::string &out);
    int getHostOSName(std::string &out);
    int getHostOSVersion(std::string &out);
    int getHostOSCaption(std::string &out);
    int getHostOSDescription(std::string &out);
    int getOtherTypeDescription(std::string &out);
    int getBiosReleaseDate(std::string &out);
    int getPrimaryOwnerName(std::string &out);
    int getPrimaryOwnerContact(std::string &out);
    int getPrimaryOwnerPager(std::string &out);
    int getSecondaryOwnerName(std::string &out);
    int getSecondaryOwnerContact(std::string &out);
    int getSecondaryOwnerPager(std::string &out);
    int getSystemAssetTag(std::string &out);
    int getSystemCorrelatableId(std::string &out);
    int getSystemHWVersion(std::string &out);
    int getSystemMACAddress(std::string &out);
    int getManufacturer(std::string &out);
    int getChassisType(std::string &out); // the chassis type text
    int getChassisType(int &out);         // the chassis type number

    int canSystemBeReset(bool &out);
    int getIncludedInSolution(bool &out);
    int getPostErrOccurred(bool &out);

    int getLastBootUpTime(long &out); // seconds since the epoch
    int getOSType(operatingSystemEnum &out);
    int getShutdownCause(shutdownCauseEnum &out);
    int getTPMStatus(TPMStatusEnum &out);
    int getPostErrorCodes(std::vector<unsigned char> &out);
    int getPostErrorMessages(std::vector<std::string> &out);

    // Values the caller knows better than the platform; the getters give
    // them back instead of the record's.
    void setHostOSCaption(const std::string &caption);
    void setLastBootUpTime(long seconds);

  private:
    friend class ComputerSystemMRAImpl;
    MRARecordBinding _record;
    bool _captionSet = false;
    std::string _caption;
    bool _bootTimeSet = false;
    long _bootTime = 0;
};

class ZKL_MRA_EXPORT ComputerSystemMRA {
  public:
    virtual ~ComputerSystemMRA();
    // Loads the computer-system record; 0 on success.
    virtual int getFirstData(bool flag, ComputerSystemMRADataObject *data) = 0;
    // Refreshes the solution fields of a data object loaded earlier.
    virtual int getSolutionData(ComputerSystemMRADataObject *data) = 0;
};

ZKL_MRA_EXPORT ComputerSystemMRA *computerSystemMRAFactory(Logger &log);

class ZKL_MRA_EXPORT ComputerSystemMRALedDataObject {
  public:
    explicit ComputerSystemMRALedDataObject(Logger &log);
    ~ComputerSystemMRALedDataObject();
    ComputerSystemMRALedDataObject(const ComputerSystemMRALedDataObject &) = default;
    ComputerSystemMRALedDataObject &operator=(const ComputerSystemMRALedDataObject &) = default;

    int getComputerSystemLedType(computerSystemLedTypeEnum &out);
    int getComputerSystemLedState(computerSystemLedStateEnum &out);

  private:
    template <typename, typename> friend class zkl_mra::WalkingSource;
    MRARecordBinding _record;
};

class ZKL_MRA_EXPORT ComputerSystemLedMRA {
  public:
    virtual ~ComputerSystemLedMRA();
    virtual int getFirstData(bool flag, ComputerSystemMRALedDataObject *data) = 0;
    virtual int getNextData(bool flag, ComputerSystemMRALedDataObject *data) = 0;
};

ZKL_MRA_EXPORT ComputerSystemLedMRA *computerSystemLedMRAFactory(Logger &log);
