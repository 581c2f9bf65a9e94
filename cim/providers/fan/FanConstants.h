// Names the fan plug-in's units share.
#pragma once

#include <string>

namespace ZKL {

// The plug-in's own provider name and the namespace of all its classes.
extern const std::string fanProviderName;
extern const std::string fanNameSpace;

} // namespace ZKL
