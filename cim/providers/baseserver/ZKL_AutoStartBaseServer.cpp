/*
 * Supplies the path and properties of the autostart record, which is keyed by the provider's name.
 * Path and instance are built anew on each call, and getInstance() starts from getPath(), so the
 * key and the ProviderName property come from the same constant.
 */
#include "ZKL_AutoStartBaseServer.h"

#include "BaseServerAssociation.h"
#include "BaseServerConstants.h"
#include "ZKLUtil.h"

using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

const std::string ZKL_AutoStartBaseServer::CLASS_NAME("ZKL_AutoStartBaseServer");

ZKL_AutoStartBaseServer::ZKL_AutoStartBaseServer(Logger &logger, const std::string &nameSpace)
    : _namespace(nameSpace), _log(logger) {
    _log.appendLogSource(":");
    _log.appendLogSource(CLASS_NAME);
    _log.info("cxtor()");
    // Read once here and repeated in each answer, so ProviderStartedHostname keeps the name the
    // host had when this object was built, even if the host is renamed later.
    _startedHostName = ZKLUtil::getHostName();
}

ZKL_AutoStartBaseServer::~ZKL_AutoStartBaseServer() {
    _log.info("dxtor()");
}

CmpiName ZKL_AutoStartBaseServer::getClassName() {
    return CmpiName(CLASS_NAME);
}

CmpiObjectPath ZKL_AutoStartBaseServer::getPath() {
    CmpiObjectPath path = baseServerPath(_namespace, CLASS_NAME);
    path.addKey("ProviderName", BASESERVER_PROVIDER_NAME);
    return path;
}

CmpiInstance ZKL_AutoStartBaseServer::getInstance() {
    CmpiInstance instance = CmpiCpp::makeCmpiInstance(baseServerBroker(), getPath());
    instance.addProperty("ProviderName", BASESERVER_PROVIDER_NAME);
    instance.addProperty("WorkerMethodNameSpace", _namespace);
    instance.addProperty("WorkerPollInterval", static_cast<unsigned short>(30));
    instance.addProperty("WorkerPollIntervalStagger", static_cast<unsigned short>(0));
    instance.addProperty("ProviderStartedHostname", _startedHostName);
    return instance;
}

} // namespace ZKL
