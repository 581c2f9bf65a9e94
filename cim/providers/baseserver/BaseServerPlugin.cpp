// The base-server plug-in's creator and the factories of its provider
// stack: logging layer, autostart layer with the autostart record, the
// timing layer when its switch file is present, and the provider itself.
#include "AutostartDecorator.h"
#include "BaseServerConstants.h"
#include "LoggedProvider.h"
#include "PerfmonDecorator.h"
#include "ProviderEntry.h"
#include "ZKLBaseServerProvider.h"
#include "ZKLUtil.h"
#include "ZKL_AutoStartBaseServer.h"

using CmpiCpp::CmpiBroker;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiProvider;

namespace {

CmpiProvider *createConcreteProvider(const CmpiBroker &broker, Logger &logger) {
    return new ZKL::ZKLBaseServerProvider(broker, logger);
}

CmpiProvider *createPerfmonProvider(const CmpiBroker &broker, Logger &logger) {
    return new ZKL::PerfmonDecorator(broker, logger, createConcreteProvider);
}

CmpiProvider *createDecoratedProvider(const CmpiBroker &broker, Logger &logger) {
    ZKL::CmpiManagedInstance *record =
        new ZKL::ZKL_AutoStartBaseServer(logger, ZKL::BASESERVER_NAMESPACE);
    ProviderFactory below =
        ZKL::ZKLUtil::PerfmonEnabled() ? createPerfmonProvider : createConcreteProvider;
    try {
        return new ZKL::AutostartDecorator(broker, logger, record, below);
    } catch (...) {
        delete record;
        throw;
    }
}

} // namespace

CmpiProvider *createProvider(const CMPIBroker *broker, const CMPIContext *,
                             const char *providerName) {
    if (CmpiName(ZKL::BASESERVER_PROVIDER_NAME) != CmpiName(providerName))
        return nullptr;
    static Logger creatorLogger(providerName);
    return new ZKL::LoggedProvider(CmpiBroker(broker), creatorLogger, createDecoratedProvider);
}
