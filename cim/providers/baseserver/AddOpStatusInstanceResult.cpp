/*
 * Two decorators sit between a provider and the result object that it delivers instances to. Each
 * one compares the class name of a delivered instance with the single class it handles and
 * forwards everything else untouched. For a match it builds a new instance from the delivered one,
 * adds its own properties and hands that to the wrapped result, so one call in always makes one
 * call out. The values to add are fixed at construction, and both classes share the rebuilding
 * step and the broker lookup.
 */
#include "AddOpStatusInstanceResult.h"

#include "OperationalStatus.h"
#include "ZKLCommon.h"
#include "ZKLUtil.h"

using CmpiCpp::CmpiArray;
using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;

namespace ZKL {

namespace {

// Ends in a blank because the status text is appended directly after it.
const char SUBSYSTEM_SENTENCE[] = "One or more of the subsystems that make up this computer "
                                  "system have an Operational status value of ";

// Fetches the broker anew on each call, so nothing here holds on to one between deliveries.
CmpiCpp::CmpiBroker broker() {
    return CmpiCpp::CmpiBroker(ZKLUtil::getBroker());
}

// Does no range check of its own: index must be below the array's size. deliver() ensures this
// with its size test for element 0 and with its loop bound.
operationalStatus statusAt(const CmpiArray &array, unsigned index) {
    return opstatusFromUint16(static_cast<unsigned short>(array.getElementAt(index)));
}

// A new instance on the delivered one's path holding its properties. The
// properties are added to this one, never to a copy of the delivered
// instance: a copy is a clone, and a CIM server may keep only one array
// area per clone, losing the arrays it holds when another one is added.
CmpiInstance rebuilt(const CmpiInstance &delivered) {
    CmpiInstance fresh = CmpiCpp::makeCmpiInstance(broker(), delivered.getPath());
    const unsigned count = delivered.getPropertyCount();
    for (unsigned i = 0; i < count; ++i) {
        CmpiName name;
        CmpiCpp::CmpiData value = delivered.getPropertyAt(i, name);
        // A property whose value is null is not carried over, so the new instance has no value set
        // for it by this loop.
        if (!value.isNull())
            fresh.addProperty(name, value);
    }
    return fresh;
}

} // namespace

// The wrapped result is held by reference and not owned, so it has to outlive this object.
AddOpStatusInstanceResult::AddOpStatusInstanceResult(CmpiCpp::CmpiInstanceResult &wrapped,
                                                     const CmpiArray &status,
                                                     const CmpiArray &classNames,
                                                     long timeOfLastStateChange)
    : _wrapped(wrapped), _status(status), _classNames(classNames),
      _timeOfLastStateChange(timeOfLastStateChange) {}

AddOpStatusInstanceResult::~AddOpStatusInstanceResult() {}

// Derives descriptions, health and status text from the status array, then forwards the completed
// instance. The array is only read, so the same values apply to each matching instance.
void AddOpStatusInstanceResult::deliver(const CmpiInstance &delivered) {
    if (delivered.getClassName() != CmpiName(::ZKL_ComputerSystem)) {
        _wrapped.deliver(delivered);
        return;
    }
    CmpiInstance instance = rebuilt(delivered);
    const unsigned size = _status.getSize();
    // An empty array has no element 0 to read, so the roll-up then counts as unknown.
    const operationalStatus s0 = size > 0 ? statusAt(_status, 0) : OPSTATUS_UNKNOWN;

    // Has the same length as the status array, so description i always belongs to status i.
    CmpiArray descriptions = CmpiCpp::makeCmpiArray(broker(), size, CMPI_string);
    for (unsigned i = 0; i < size; ++i) {
        std::string text = opstatusToString(statusAt(_status, i));
        // Only the roll-up gets the sentence, and only when it is not OK. With the statuses Error,
        // OK, Error, element 0 becomes the sentence followed by the text for Error, while elements
        // 1 and 2 keep their plain texts.
        if (i == 0 && s0 != OPSTATUS_OK)
            text = SUBSYSTEM_SENTENCE + text;
        descriptions.setElementAt(i, text);
    }
    unsigned short health = 0;
    std::string status = "OK";
    // With fewer than two elements there is no posted status beside the roll-up, so HealthState
    // stays 0 and Status stays "OK" whatever element 0 holds. From two on, the roll-up decides
    // both. Any value other than OK and the two error values, including unknown, gives "Degraded".
    if (size >= 2) {
        health = ZKLUtil::opstatusToHealthState(s0);
        if (s0 == OPSTATUS_OK)
            status = "OK";
        else if (s0 == OPSTATUS_ERROR || s0 == OPSTATUS_NON_RECOVERABLE_ERROR)
            status = "Error";
        else
            status = "Degraded";
    }
    instance.addProperty("OperationalStatus", _status);
    instance.addProperty("OperationalStatusClassNames", _classNames);
    instance.addProperty("StatusDescriptions", descriptions);
    instance.addProperty("HealthState", health);
    instance.addProperty("Status", status);
    instance.addProperty("TimeOfLastStateChange",
                         CmpiCpp::makeCmpiDateTime(broker(), _timeOfLastStateChange));
    _wrapped.deliver(instance);
}

// Both strings are copied into members, but the wrapped result is only referenced and has to
// outlive this object.
AddCaptionInstanceResult::AddCaptionInstanceResult(CmpiCpp::CmpiInstanceResult &wrapped,
                                                   const std::string &caption,
                                                   const std::string &lastBootUpTime)
    : _wrapped(wrapped), _caption(caption), _lastBootUpTime(lastBootUpTime) {}

AddCaptionInstanceResult::~AddCaptionInstanceResult() {}

// Works like the computer system form, except that each added property is optional.
void AddCaptionInstanceResult::deliver(const CmpiInstance &delivered) {
    if (delivered.getClassName() != CmpiName("ZKL_OperatingSystem")) {
        _wrapped.deliver(delivered);
        return;
    }
    CmpiInstance instance = rebuilt(delivered);
    // An empty string means there is nothing to add. A caption that the delivered instance already
    // had then stays, because rebuilt() has copied it; the boot time below follows the same rule.
    if (!_caption.empty())
        instance.addProperty("Caption", _caption);
    if (!_lastBootUpTime.empty())
        instance.addProperty("LastBootUpTime",
                             CmpiCpp::makeCmpiDateTime(broker(), _lastBootUpTime));
    _wrapped.deliver(instance);
}

} // namespace ZKL
