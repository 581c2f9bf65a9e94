// The fan plug-in's creator and the factories of its provider stack.
#include "AutostartDecorator.h"
#include "FanConstants.h"
#include "LoggedProvider.h"
#include "PerfmonDecorator.h"
#include "ProviderEntry.h"
#include "ZKLFanProvider.h"
#include "ZKLUtil.h"
#include "ZKL_AutoStartFan.h"

using namespace CmpiCpp;

namespace {

// Assembles the provider as a chain in which each outer layer is given a factory for the layer
// below it, not a finished object. createProvider returns a LoggedProvider that holds
// createDecoratedProvider; that one puts the autostart layer over either the performance layer or
// the fan provider itself.
CmpiProvider *createConcreteProvider(const CmpiBroker &broker, Logger &logger) {
    return new ZKL::ZKLFanProvider(broker, logger);
}

CmpiProvider *createPerfmonProvider(const CmpiBroker &broker, Logger &logger) {
    return new ZKL::PerfmonDecorator(broker, logger, createConcreteProvider);
}

CmpiProvider *createDecoratedProvider(const CmpiBroker &broker, Logger &logger) {
    ZKL::CmpiManagedInstance *record = new ZKL::ZKL_AutoStartFan(logger, ZKL::fanNameSpace);
    // The performance setting is read when this layer is created, so a later change does not alter
    // a stack that already exists.
    const ProviderFactory below =
        ZKL::ZKLUtil::PerfmonEnabled() ? createPerfmonProvider : createConcreteProvider;
    try {
        return new ZKL::AutostartDecorator(broker, logger, record, below);
    } catch (...) {
        delete record; // not yet owned by anyone
        throw;
    }
}

} // namespace

CmpiProvider *createProvider(const CMPIBroker *broker, const CMPIContext *,
                             const char *providerName) {
    if (CmpiName(ZKL::fanProviderName) != CmpiName(providerName))
        return nullptr;
    // Constructed once, on the first call with a matching name, and kept for later calls.
    static Logger creatorLogger(providerName);
    return new ZKL::LoggedProvider(CmpiBroker(broker), creatorLogger, createDecoratedProvider);
}
