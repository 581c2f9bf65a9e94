// The physical package of one fan.
#include "FanDevices.h"

#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

// Presents one fan as a physical package whose health follows the fan's status. manageDynamic
// reads the status and keeps it in _status, and getInstance reports from that stored value, so an
// instance shows the last successful pass. Name, type and hot-plug ability are asked of the data
// object in each getInstance call instead.
const std::string ZKL_FanModule::className("ZKL_FanModule");

// The status starts at 1, which is what getInstance reports until manageDynamic has read a real
// one.
ZKL_FanModule::ZKL_FanModule(Logger &logger, const std::string &nameSpace, int index,
                             FanMRADataObject &fanData)
    : FanDevice(logger, nameSpace, index, fanData, className), _firstPass(true), _status(1),
      _fanData(fanData) {
    _logger.info("cxtor()");
}

ZKL_FanModule::~ZKL_FanModule() {
    _logger.info("dxtor()");
}

CmpiObjectPath ZKL_FanModule::getPath() {
    CmpiObjectPath path = _newPath(className);
    path.addKey("CreationClassName", className);
    path.addKey("Tag", _uniqueKey(className));
    return path;
}

CmpiInstance ZKL_FanModule::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    const std::string name = fanDisplayName(_fanData);
    const FanStatusText &status = fanStatusText(_status.load());
    inst.addProperty("CreationClassName", className);
    inst.addProperty("Tag", _uniqueKey(className));
    inst.addProperty("Name", name);
    inst.addProperty("Caption", name);
    inst.addProperty("ElementName", name);
    addFanStatusProperties(inst, status);
    inst.addProperty("Description",
                     name + " provides cooling for " + fanTypeText(_fanData) + status.description);
    inst.addProperty("PackageType", static_cast<unsigned short>(7));
    bool hotPluggable = false;
    // Stays 0 when the hot-plug query fails, which keeps an unknown answer apart from 4 for
    // hot-pluggable and 3 for not.
    unsigned short removal = 0;
    if (_fanData.fanHotPluggable(hotPluggable) == 0)
        removal = hotPluggable ? 4 : 3;
    inst.addProperty("RemovalConditions", removal);
    return inst;
}

CmpiName ZKL_FanModule::getClassName() {
    return CmpiName(className);
}

// A failed read returns early with the module visible, the old status kept and _firstPass
// unchanged.
void ZKL_FanModule::manageDynamic(bool &visible) {
    _logger.info("manageDynamic()");
    visible = true;
    fanStatusEnum status = FAN_STATUS_UNKNOWN;
    if (_fanData.getFanStatus(status) != 0)
        return;
    _logger.info("old status: %d", _status.load());
    _logger.info("new status: %d", static_cast<int>(status));
    if (status == FAN_STATUS_NOT_PRESENT)
        visible = false;
    if (status != _status.load())
        _status.store(status);
    _firstPass.store(false);
}

} // namespace ZKL
