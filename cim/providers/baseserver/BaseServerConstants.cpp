/*
 * Defines the provider name, namespace and version that the plug-in's code shares.
 */
#include "BaseServerConstants.h"

namespace ZKL {

const std::string BASESERVER_PROVIDER_NAME("ZKLBaseServer");
const std::string BASESERVER_NAMESPACE("root/vrn");
const std::string BASESERVER_PROVIDER_VERSION("03.01.10");

} // namespace ZKL
