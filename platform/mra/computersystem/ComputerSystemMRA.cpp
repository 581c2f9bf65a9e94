#include "ComputerSystemMRA.h"

#include "MRAStore.h"

namespace {
const char *const kLib = "computersystem";
const char *const kFile = "computersystem.ini";
} // namespace

// The computer-system record is the "system" section; the LEDs are the
// "led" sections of the same file.
class ComputerSystemMRAImpl : public ComputerSystemMRA {
  public:
    int getFirstData(bool flag, ComputerSystemMRADataObject *data) override {
        if (data == nullptr)
            return MRA_UNAVAILABLE;
        zkl_mra::Cursor cursor(kLib, kFile, "system");
        zkl_mra::callLog(kLib, std::string("getFirstData flag=") + (flag ? "true" : "false"));
        return cursor.first(data->_record);
    }

    int getSolutionData(ComputerSystemMRADataObject *data) override {
        // The solution fields are read live; refreshing only checks that the
        // record is still there.
        int rc = MRA_UNAVAILABLE;
        zkl_mra::RecordFile file;
        if (data != nullptr && data->_record.bound && zkl_mra::load(kFile, file) &&
            !zkl_mra::sourceFails(file, "getSolutionData") &&
            file.find(data->_record.type, data->_record.id) != nullptr)
            rc = MRA_OK;
        zkl_mra::callLog(kLib, "getSolutionData -> " + std::to_string(rc));
        return rc;
    }
};

ComputerSystemMRA::~ComputerSystemMRA() = default;
ComputerSystemLedMRA::~ComputerSystemLedMRA() = default;

ComputerSystemMRA *computerSystemMRAFactory(Logger &) {
    if (!zkl_mra::factoryAvailable(kLib, kFile, "computerSystemMRAFactory"))
        return nullptr;
    return new ComputerSystemMRAImpl;
}

ComputerSystemLedMRA *computerSystemLedMRAFactory(Logger &) {
    if (!zkl_mra::factoryAvailable(kLib, kFile, "computerSystemLedMRAFactory"))
        return nullptr;
    return new zkl_mra::WalkingSource<ComputerSystemLedMRA, ComputerSystemMRALedDataObject>(
        kLib, kFile, "led");
}

ComputerSystemMRADataObject::ComputerSystemMRADataObject(Logger &) {}
ComputerSystemMRADataObject::~ComputerSystemMRADataObject() = default;

// Each getter reads the field of its own name (without "get").
#define CS_GETTER(Name, Type)                                                                      \
    int ComputerSystemMRADataObject::get##Name(Type &out) {                                        \
        return zkl_mra::read(_record, "get" #Name, #Name, out);                                    \
    }

CS_GETTER(SystemUUID, std::string)
CS_GETTER(SystemSerialNumber, std::string)
CS_GETTER(SystemVirtualSerialNumber, std::string)
CS_GETTER(SystemVirtualUUID, std::string)
CS_GETTER(SystemProductID, std::string)
CS_GETTER(SystemProductName, std::string)
CS_GETTER(SolutionName, std::string)
CS_GETTER(HostOSName, std::string)
CS_GETTER(HostOSVersion, std::string)
CS_GETTER(HostOSDescription, std::string)
CS_GETTER(OtherTypeDescription, std::string)
CS_GETTER(BiosReleaseDate, std::string)
CS_GETTER(PrimaryOwnerName, std::string)
CS_GETTER(PrimaryOwnerContact, std::string)
CS_GETTER(PrimaryOwnerPager, std::string)
CS_GETTER(SecondaryOwnerName, std::string)
CS_GETTER(SecondaryOwnerContact, std::string)
CS_GETTER(SecondaryOwnerPager, std::string)
CS_GETTER(SystemAssetTag, std::string)
CS_GETTER(SystemCorrelatableId, std::string)
CS_GETTER(SystemHWVersion, std::string)
CS_GETTER(SystemMACAddress, std::string)
CS_GETTER(Manufacturer, std::string)
CS_GETTER(ChassisType, int)
CS_GETTER(IncludedInSolution, bool)
CS_GETTER(PostErrOccurred, bool)
CS_GETTER(PostErrorCodes, std::vector<unsigned char>)
CS_GETTER(PostErrorMessages, std::vector<std::string>)
#undef CS_GETTER

int ComputerSystemMRADataObject::getChassisType(std::string &out) {
    return zkl_mra::read(_record, "getChassisType", "ChassisTypeDescription", out);
}

int ComputerSystemMRADataObject::canSystemBeReset(bool &out) {
    return zkl_mra::read(_record, "canSystemBeReset", "canSystemBeReset", out);
}

int ComputerSystemMRADataObject::getOSType(operatingSystemEnum &out) {
    return zkl_mra::readEnum(_record, "getOSType", "OSType", out);
}

int ComputerSystemMRADataObject::getShutdownCause(shutdownCauseEnum &out) {
    return zkl_mra::readEnum(_record, "getShutdownCause", "ShutdownCause", out);
}

int ComputerSystemMRADataObject::getTPMStatus(TPMStatusEnum &out) {
    return zkl_mra::readEnum(_record, "getTPMStatus", "TPMStatus", out);
}

int ComputerSystemMRADataObject::getHostOSCaption(std::string &out) {
    if (!_captionSet)
        return zkl_mra::read(_record, "getHostOSCaption", "HostOSCaption", out);
    if (zkl_mra::injectedFailure(_record, "getHostOSCaption"))
        return MRA_UNAVAILABLE;
    out = _caption;
    return MRA_OK;
}

int ComputerSystemMRADataObject::getLastBootUpTime(long &out) {
    if (!_bootTimeSet)
        return zkl_mra::read(_record, "getLastBootUpTime", "LastBootUpTime", out);
    if (zkl_mra::injectedFailure(_record, "getLastBootUpTime"))
        return MRA_UNAVAILABLE;
    out = _bootTime;
    return MRA_OK;
}

void ComputerSystemMRADataObject::setHostOSCaption(const std::string &caption) {
    _caption = caption;
    _captionSet = true;
}

void ComputerSystemMRADataObject::setLastBootUpTime(long seconds) {
    _bootTime = seconds;
    _bootTimeSet = true;
}

ComputerSystemMRALedDataObject::ComputerSystemMRALedDataObject(Logger &) {}
ComputerSystemMRALedDataObject::~ComputerSystemMRALedDataObject() = default;

int ComputerSystemMRALedDataObject::getComputerSystemLedType(computerSystemLedTypeEnum &out) {
    return zkl_mra::readEnum(_record, "getComputerSystemLedType", "ComputerSystemLedType", out);
}

int ComputerSystemMRALedDataObject::getComputerSystemLedState(computerSystemLedStateEnum &out) {
    return zkl_mra::readEnum(_record, "getComputerSystemLedState", "ComputerSystemLedState", out);
}
