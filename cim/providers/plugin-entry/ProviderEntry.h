// The entry unit shared by the provider plug-ins. The unit itself holds the
// four generic factory entry points and the registry; each plug-in supplies
// createProvider, which accepts only the plug-in's own provider name and
// builds its provider stack.
#pragma once

#include "CmpiCpp.h"

// The plug-in creator: a new provider for the plug-in's own name, NULL for
// any other name. May throw; the registry stores nothing then.
CmpiCpp::CmpiProvider *createProvider(const CMPIBroker *broker, const CMPIContext *context,
                                      const char *providerName);

// One provider object per name, created on first use under the registry
// mutex; every non-NULL result has had its reference count raised once.
CmpiCpp::CmpiProvider *lookupProvider(const CMPIBroker *broker, const CMPIContext *context,
                                      const char *providerName);
