// The shared mechanics of the fan associations and the twelve classes'
// role names and written order.
#include "FanAssociations.h"

#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

// The role pointers are kept as they are and the class name is held by reference, so both must
// outlive the object; the string literals and static className members passed by the macro below
// do. An End built from a path only points to the caller's path, which is why the body copies it.
FanAssociation::FanAssociation(Logger &logger, const std::string &nameSpace,
                               const std::string &className, const char *firstRole, End first,
                               const char *secondRole, End second)
    : _nameSpace(nameSpace), _logger(logger),
      _className(className), _first{firstRole, first.instance, nullptr}, _second{secondRole,
                                                                                 second.instance,
                                                                                 nullptr} {
    _logger.appendLogSource(":");
    _logger.appendLogSource(className);
    _logger.info("cxtor()");
    // The destructor does not run when a constructor throws, so a failed second copy would leak
    // the first. Both pointers start as null, which makes the delete valid whichever copy failed.
    try {
        if (first.system != nullptr)
            _first.system = new CmpiObjectPath(*first.system);
        if (second.system != nullptr)
            _second.system = new CmpiObjectPath(*second.system);
    } catch (...) {
        delete _first.system;
        throw;
    }
}

FanAssociation::~FanAssociation() {
    _logger.info("dxtor()");
    // Only the copied paths are freed; for an instance end the pointer is null and delete does
    // nothing. The managed instances themselves belong to someone else.
    delete _first.system;
    delete _second.system;
}

// An end has either a copied path or an instance. The instance is asked anew on each call, so it
// must be non-null and must still exist whenever the association is used.
CmpiObjectPath FanAssociation::HeldEnd::path() const {
    return system != nullptr ? CmpiObjectPath(*system) : instance->getPath();
}

CmpiObjectPath FanAssociation::getPath() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiObjectPath path = makeCmpiObjectPath(broker, CmpiName(_nameSpace), CmpiName(_className));
    path.setHost(ZKLUtil::getHostName());
    path.addKey(_first.role, _first.path());
    path.addKey(_second.role, _second.path());
    return path;
}

// The ends appear twice, as keys through getPath and as properties here, under the same role
// names. Both come from HeldEnd::path, so a change to one place needs the same change in the
// other.
CmpiInstance FanAssociation::getInstance() {
    CmpiBroker broker(ZKLUtil::getBroker());
    CmpiInstance inst = makeCmpiInstance(broker, getPath());
    inst.addProperty(_first.role, _first.path());
    inst.addProperty(_second.role, _second.path());
    return inst;
}

CmpiName FanAssociation::getClassName() {
    return CmpiName(_className);
}

// Returns the end opposite to the given one: for ZKL_FanInSlot, the module's path yields the
// slot's path and the reverse. A path that matches neither end yields an empty object path, not an
// exception, so callers have to check for that.
CmpiObjectPath FanAssociation::getAssociatedPath(const CmpiObjectPath &path) {
    if (path == _first.path())
        return _second.path();
    if (path == _second.path())
        return _first.path();
    return makeCmpiObjectPath(CmpiBroker(ZKLUtil::getBroker()));
}

// NAME(first, second) -> written roles and ends.
#define ZKL_FAN_ASSOCIATION_DEF(NAME, FIRST_TYPE, SECOND_TYPE, ROLE_A, END_A, ROLE_B, END_B)       \
    const std::string NAME::className(#NAME);                                                      \
    NAME::NAME(Logger &logger, const std::string &nameSpace, FIRST_TYPE first, SECOND_TYPE second) \
        : FanAssociation(logger, nameSpace, className, ROLE_A, End(END_A), ROLE_B, End(END_B)) {}

// In each entry, first and second name the constructor's parameters, while the order of the role
// pairs decides what is written first. ZKL_SystemPhysicalFan, for example, takes the module and
// then the system path, but writes the system as "GroupComponent" before the module as
// "PartComponent". Swapping an end without its role would reverse the association's meaning.
ZKL_FAN_ASSOCIATION_DEF(ZKL_RealizesFan, ZKL_Fan *, ZKL_FanModule *, "Dependent", first,
                        "Antecedent", second)
ZKL_FAN_ASSOCIATION_DEF(ZKL_SystemPhysicalFan, ZKL_FanModule *, const CmpiObjectPath &,
                        "GroupComponent", second, "PartComponent", first)
ZKL_FAN_ASSOCIATION_DEF(ZKL_SystemFan, ZKL_Fan *, const CmpiObjectPath &, "GroupComponent", second,
                        "PartComponent", first)
ZKL_FAN_ASSOCIATION_DEF(ZKL_HostedFanRedundancySet, ZKL_FanRedundancySet *, const CmpiObjectPath &,
                        "OwningElement", second, "OwnedElement", first)
ZKL_FAN_ASSOCIATION_DEF(ZKL_MemberOfFanRedundancy, ZKL_Fan *, ZKL_FanRedundancySet *, "Member",
                        first, "Collection", second)
ZKL_FAN_ASSOCIATION_DEF(ZKL_HostedFanCollection, ZKL_FanCollection *, const CmpiObjectPath &,
                        "Antecedent", second, "Dependent", first)
ZKL_FAN_ASSOCIATION_DEF(ZKL_MemberOfFanCollection, ZKL_Fan *, ZKL_FanCollection *, "Member", first,
                        "Collection", second)
ZKL_FAN_ASSOCIATION_DEF(ZKL_FanElementLocation, ZKL_FanLocation *, ZKL_FanModule *,
                        "PhysicalLocation", first, "Element", second)
ZKL_FAN_ASSOCIATION_DEF(ZKL_FanInSlot, ZKL_FanModule *, ZKL_FanSlot *, "Dependent", first,
                        "Antecedent", second)
ZKL_FAN_ASSOCIATION_DEF(ZKL_SystemFanSlot, ZKL_FanSlot *, const CmpiObjectPath &, "GroupComponent",
                        second, "PartComponent", first)
ZKL_FAN_ASSOCIATION_DEF(ZKL_AssociatedFanSensor, ZKL_Fan *, ZKL_FanSpeedSensor *, "Antecedent",
                        second, "Dependent", first)
ZKL_FAN_ASSOCIATION_DEF(ZKL_SystemFanSensor, ZKL_FanSpeedSensor *, const CmpiObjectPath &,
                        "GroupComponent", second, "PartComponent", first)

} // namespace ZKL
