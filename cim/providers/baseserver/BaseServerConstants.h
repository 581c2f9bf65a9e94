// Constants of the base-server plug-in.
#pragma once

#include <string>

namespace ZKL {

// The plug-in's own provider name; the creator accepts no other.
extern const std::string BASESERVER_PROVIDER_NAME;
// Namespace of every class this plug-in serves.
extern const std::string BASESERVER_NAMESPACE;
// Version of the provider software, logged at start and published by the
// software identity.
extern const std::string BASESERVER_PROVIDER_VERSION;

} // namespace ZKL
