/*
 * Presents a managed instance that names the fan provider along with the namespace, poll interval
 * and stagger for its worker method. getInstance() builds on getPath(), so key and property carry
 * the same ProviderName. Both build a new object on each call through the broker held by ZKLUtil,
 * which has to be set beforehand.
 */
#include "ZKL_AutoStartFan.h"

#include "FanConstants.h"
#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

const std::string ZKL_AutoStartFan::className("ZKL_AutoStartFan");

ZKL_AutoStartFan::ZKL_AutoStartFan(Logger &logger, const std::string &nameSpace)
    : _nameSpace(nameSpace), _logger(logger) {
    _logger.appendLogSource(":");
    _logger.appendLogSource(className);
    _logger.info("cxtor()");
    // Kept from construction for ProviderStartedHostname, whereas getPath() asks for the host name
    // again on each call.
    _startedHostName = ZKLUtil::getHostName();
}

ZKL_AutoStartFan::~ZKL_AutoStartFan() {
    _logger.info("dxtor()");
}

CmpiObjectPath ZKL_AutoStartFan::getPath() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiObjectPath path = makeCmpiObjectPath(broker, CmpiName(_nameSpace), CmpiName(className));
    path.setHost(ZKLUtil::getHostName());
    path.addKey("ProviderName", fanProviderName);
    return path;
}

CmpiInstance ZKL_AutoStartFan::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    inst.addProperty("ProviderName", fanProviderName);
    inst.addProperty("WorkerMethodNameSpace", _nameSpace);
    inst.addProperty("WorkerPollInterval", static_cast<unsigned short>(30));
    inst.addProperty("WorkerPollIntervalStagger", static_cast<unsigned short>(4));
    inst.addProperty("ProviderStartedHostname", _startedHostName);
    return inst;
}

CmpiName ZKL_AutoStartFan::getClassName() {
    return CmpiName(className);
}

} // namespace ZKL
