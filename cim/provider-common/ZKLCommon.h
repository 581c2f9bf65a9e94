// The framework's named constants. Each unit that includes this header holds
// its own copy, built when its library is loaded.
//
// Inside namespace ZKL, where a managed-instance class may carry the same
// name as a class-name constant, write the constant as ::ZKL_ComputerSystem.
#pragma once

#include <string>

// Class of the computer system (its CreationClassName, the target of
// status posts).
static const std::string ZKL_ComputerSystem("ZKL_ComputerSystem");
// Computer system of a Fibre Channel adapter.
static const std::string ZKL_FCHBAComputerSystem("ZKL_FCHBAComputerSystem");
static const std::string ZKL_PCIDevice("ZKL_PCIDevice");
static const std::string ZKL_ComputerSystemChassis("ZKL_ComputerSystemChassis");
// The CIM method that runs a provider's periodic worker pass.
static const std::string PerformWork("PerformWork");
// Directory of the text data store.
static const std::string ZKL_DataStoreDir("/etc/cim/");
// Organisation named by the registered-profile table.
static const std::string ZKL_OrganizationName("QZ WBEM TC");
static const std::string ZKL_EmptyString("");
// The CIM namespace of every class of the family.
static const std::string ZKL_NameSpace("root/vrn");
static const std::string ZKL_RegisteredProfile("ZKL_RegisteredProfile");
