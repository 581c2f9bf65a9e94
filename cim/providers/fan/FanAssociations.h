// The twelve association classes of the fan model. Each joins two ends,
// written under two role names in a fixed order: an end is either a managed
// instance of the same collection (not owned, only its path is read) or an
// owned copy of the computer-system or chassis path.
#pragma once

#include <string>

#include "CmpiCpp.h"
#include "CmpiManagedInstance.h"
#include "FanDevices.h"
#include "FanRedundancy.h"
#include "Logger.h"

namespace ZKL {

class FanAssociation : public CmpiManagedInstanceAssociation {
  public:
    ~FanAssociation() override;
    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;
    CmpiCpp::CmpiObjectPath getAssociatedPath(const CmpiCpp::CmpiObjectPath &path) override;

  protected:
    // One end: an instance, or a system path copied at construction.
    struct End {
        End(CmpiManagedInstance *object) : instance(object), system(nullptr) {}
        End(const CmpiCpp::CmpiObjectPath &path) : instance(nullptr), system(&path) {}
        CmpiManagedInstance *instance;
        const CmpiCpp::CmpiObjectPath *system;
    };
    // Ends in written order.
    FanAssociation(Logger &logger, const std::string &nameSpace, const std::string &className,
                   const char *firstRole, End first, const char *secondRole, End second);

  private:
    struct HeldEnd {
        const char *role;
        CmpiManagedInstance *instance;
        CmpiCpp::CmpiObjectPath *system; // owned
        CmpiCpp::CmpiObjectPath path() const;
    };

    std::string _nameSpace;
    Logger _logger;
    const std::string &_className;
    HeldEnd _first;
    HeldEnd _second;
};

#define ZKL_FAN_ASSOCIATION(NAME, FIRST_TYPE, SECOND_TYPE)                                         \
    class NAME : public FanAssociation {                                                           \
      public:                                                                                      \
        static const std::string className;                                                        \
        NAME(Logger &logger, const std::string &nameSpace, FIRST_TYPE first, SECOND_TYPE second);  \
    };

// Constructor ends in the order the model building hands them over.
ZKL_FAN_ASSOCIATION(ZKL_RealizesFan, ZKL_Fan *, ZKL_FanModule *)
ZKL_FAN_ASSOCIATION(ZKL_SystemPhysicalFan, ZKL_FanModule *, const CmpiCpp::CmpiObjectPath &)
ZKL_FAN_ASSOCIATION(ZKL_SystemFan, ZKL_Fan *, const CmpiCpp::CmpiObjectPath &)
ZKL_FAN_ASSOCIATION(ZKL_HostedFanRedundancySet, ZKL_FanRedundancySet *,
                    const CmpiCpp::CmpiObjectPath &)
ZKL_FAN_ASSOCIATION(ZKL_MemberOfFanRedundancy, ZKL_Fan *, ZKL_FanRedundancySet *)
ZKL_FAN_ASSOCIATION(ZKL_HostedFanCollection, ZKL_FanCollection *, const CmpiCpp::CmpiObjectPath &)
ZKL_FAN_ASSOCIATION(ZKL_MemberOfFanCollection, ZKL_Fan *, ZKL_FanCollection *)
ZKL_FAN_ASSOCIATION(ZKL_FanElementLocation, ZKL_FanLocation *, ZKL_FanModule *)
ZKL_FAN_ASSOCIATION(ZKL_FanInSlot, ZKL_FanModule *, ZKL_FanSlot *)
ZKL_FAN_ASSOCIATION(ZKL_SystemFanSlot, ZKL_FanSlot *, const CmpiCpp::CmpiObjectPath &)
ZKL_FAN_ASSOCIATION(ZKL_AssociatedFanSensor, ZKL_Fan *, ZKL_FanSpeedSensor *)
ZKL_FAN_ASSOCIATION(ZKL_SystemFanSensor, ZKL_FanSpeedSensor *, const CmpiCpp::CmpiObjectPath &)

#undef ZKL_FAN_ASSOCIATION

} // namespace ZKL
