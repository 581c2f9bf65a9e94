#include "FanMRA.h"

#include <cstdlib>

#include "MRAStore.h"

namespace {

const char *const kLib = "fan";
const char *const kFile = "fan.ini";

// A location field is written as BMC_physloc_to_str writes it:
// "kind:zone:position:bay:enclosure".
bool parsePhysloc(const std::string &text, physloc_t &out) {
    unsigned char parts[5];
    const char *p = text.c_str();
    for (int i = 0; i < 5; ++i) {
        char *end = nullptr;
        if (*p < '0' || *p > '9')
            return false;
        unsigned long v = std::strtoul(p, &end, 10);
        if (v > 255 || (i < 4 && *end != ':') || (i == 4 && *end != '\0'))
            return false;
        parts[i] = static_cast<unsigned char>(v);
        p = end + (i < 4 ? 1 : 0);
    }
    physloc_t loc;
    loc.kind = parts[0];
    loc.zone = parts[1];
    loc.position = parts[2];
    loc.bay = parts[3];
    loc.enclosure = parts[4];
    out = loc;
    return true;
}

} // namespace

AbstractMRADataObject::~AbstractMRADataObject() = default;
FanMRA::~FanMRA() = default;
FanRedundancyMRA::~FanRedundancyMRA() = default;

FanMRA *fanMRAFactory(Logger &) {
    if (!zkl_mra::factoryAvailable(kLib, kFile, "fanMRAFactory"))
        return nullptr;
    return new zkl_mra::WalkingSource<FanMRA, FanMRADataObject>(kLib, kFile, "fan");
}

FanRedundancyMRA *fanRedundancyMRAFactory(Logger &) {
    if (!zkl_mra::factoryAvailable(kLib, kFile, "fanRedundancyMRAFactory"))
        return nullptr;
    return new zkl_mra::WalkingSource<FanRedundancyMRA, FanMRARedundancyDataObject>(kLib, kFile,
                                                                                    "group");
}

FanMRADataObject::FanMRADataObject(Logger &) {}
FanMRADataObject::~FanMRADataObject() = default;

std::string FanMRADataObject::getRecordId() const {
    return _record.bound ? _record.id : std::string();
}

int FanMRADataObject::getFanStatus(fanStatusEnum &out) {
    return zkl_mra::readEnum(_record, "getFanStatus", "FanStatus", out);
}

int FanMRADataObject::getFanType(fanTypeEnum &out) {
    return zkl_mra::readEnum(_record, "getFanType", "FanType", out);
}

int FanMRADataObject::getFanName(std::string &out) {
    return zkl_mra::read(_record, "getFanName", "FanName", out);
}

int FanMRADataObject::getPhysLoc(physloc_t &out) {
    std::string text;
    physloc_t loc;
    if (zkl_mra::readRaw(_record, "getPhysLoc", "PhysLoc", text) != 0 || !parsePhysloc(text, loc)) {
        out = BMC_physloc_NULL;
        return MRA_UNAVAILABLE;
    }
    out = loc;
    return MRA_OK;
}

int FanMRADataObject::getFanSpeed(int &out) {
    return zkl_mra::read(_record, "getFanSpeed", "FanSpeed", out);
}

int FanMRADataObject::getFanPercentSpeed(float &out) {
    return zkl_mra::read(_record, "getFanPercentSpeed", "FanPercentSpeed", out);
}

int FanMRADataObject::fanSupportsVariableSpeed(bool &out) {
    return zkl_mra::read(_record, "fanSupportsVariableSpeed", "fanSupportsVariableSpeed", out);
}

int FanMRADataObject::fanHotPluggable(bool &out) {
    return zkl_mra::read(_record, "fanHotPluggable", "fanHotPluggable", out);
}

int FanMRADataObject::getFanRedundancyGroupId(int &out) {
    return zkl_mra::read(_record, "getFanRedundancyGroupId", "FanRedundancyGroupId", out);
}

FanMRARedundancyDataObject::FanMRARedundancyDataObject(Logger &) {}
FanMRARedundancyDataObject::~FanMRARedundancyDataObject() = default;

std::string FanMRARedundancyDataObject::getRecordId() const {
    return _record.bound ? _record.id : std::string();
}

int FanMRARedundancyDataObject::getFanRedundancyGroupId(int &out) {
    return zkl_mra::read(_record, "getFanRedundancyGroupId", "FanRedundancyGroupId", out);
}

int FanMRARedundancyDataObject::getFanRedundancyState(fanRedundancyStateEnum &out) {
    return zkl_mra::readEnum(_record, "getFanRedundancyState", "FanRedundancyState", out);
}

int FanMRARedundancyDataObject::getFanMinRequiredForRedundancyToRun(int &out) {
    return zkl_mra::read(_record, "getFanMinRequiredForRedundancyToRun",
                         "FanMinRequiredForRedundancyToRun", out);
}

int FanMRARedundancyDataObject::getFanMaxSupportedForRedundancy(int &out) {
    return zkl_mra::read(_record, "getFanMaxSupportedForRedundancy", "FanMaxSupportedForRedundancy",
                         out);
}
