/*
 * Gives typed access to the properties and the path of a CMPI instance. Every addProperty overload
 * ends in _set, which like setPath works through changeFresh: the change is made on a fresh copy
 * that replaces the held object only once all steps succeed, so an exception leaves the old
 * content in place. Each such change therefore copies all properties again. Reads go straight to
 * the held object.
 */
#include "CmpiInternal.h"

namespace CmpiCpp {

using namespace detail;

CmpiInstance::CmpiInstance() {}
CmpiInstance::CmpiInstance(const CMPIInstance *instance) : _instance(instance) {}

void CmpiInstance::_set(const CmpiName &name, const Typed &value) {
    CMPIInstance *inst = _instance.get();
    if (inst == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "instance without an object");
    changeFresh(_instance, [&](CMPIInstance *fresh) {
        // A failing status throws out of the lambda, upon which changeFresh releases the half-made
        // copy.
        check(fresh->ft->setProperty(fresh, name.c_str(), value.ptr(), value.type));
    });
}

#define CMPICPP_ADDPROPERTY(PARAM)                                                                 \
    void CmpiInstance::addProperty(const CmpiName &name, PARAM value) {                            \
        _set(name, typed(value));                                                                  \
    }
CMPICPP_ADDPROPERTY(const char *)
CMPICPP_ADDPROPERTY(bool)
CMPICPP_ADDPROPERTY(int)
CMPICPP_ADDPROPERTY(unsigned int)
CMPICPP_ADDPROPERTY(unsigned short)
CMPICPP_ADDPROPERTY(unsigned char)
CMPICPP_ADDPROPERTY(short)
CMPICPP_ADDPROPERTY(signed char)
CMPICPP_ADDPROPERTY(long long)
CMPICPP_ADDPROPERTY(unsigned long long)
CMPICPP_ADDPROPERTY(float)
CMPICPP_ADDPROPERTY(double)
CMPICPP_ADDPROPERTY(const CmpiArray &)
CMPICPP_ADDPROPERTY(const CmpiDateTime &)
CMPICPP_ADDPROPERTY(const CmpiObjectPath &)
CMPICPP_ADDPROPERTY(const CmpiInstance &)
CMPICPP_ADDPROPERTY(const CmpiData &)
#undef CMPICPP_ADDPROPERTY
void CmpiInstance::addProperty(const CmpiName &name, const std::string &value) {
    addProperty(name, value.c_str());
}
void CmpiInstance::addProperty(const CmpiName &name, long value) {
    // The width of long differs between platforms; widening it makes the property a sint64
    // everywhere.
    addProperty(name, static_cast<long long>(value));
}
void CmpiInstance::addProperty(const CmpiName &name, unsigned long value) {
    addProperty(name, static_cast<unsigned long long>(value));
}

CmpiData CmpiInstance::getProperty(const CmpiName &name) const {
    const CMPIInstance *i = _instance.get();
    // The getter is picked under a null test because reading i->ft comes before namedEntry's own
    // check; that helper throws for a null object without calling the getter.
    return namedEntry(i, i != nullptr ? i->ft->getProperty : nullptr, name, CMPI_RC_ERR_NOT_FOUND,
                      "property");
}

unsigned int CmpiInstance::getPropertyCount() const {
    const CMPIInstance *i = _instance.get();
    return entryCount(i, i != nullptr ? i->ft->getPropertyCount : nullptr);
}

CmpiData CmpiInstance::getPropertyAt(unsigned int index, CmpiName &name) const {
    const CMPIInstance *i = _instance.get();
    return entryAt(i, i != nullptr ? i->ft->getPropertyAt : nullptr, index, name,
                   CMPI_RC_ERR_NOT_FOUND, "property");
}

CmpiObjectPath CmpiInstance::getPath() const {
    // An empty wrapper answers an empty path, not an exception, and getClassName builds on this.
    if (_instance.get() == nullptr)
        return CmpiObjectPath();
    CMPIStatus st = okStatus();
    CMPIObjectPath *p = _instance.get()->ft->getObjectPath(_instance.get(), &st);
    check(st);
    return CmpiObjectPath(p);
}

void CmpiInstance::setPath(const CmpiObjectPath &path) {
    if (_instance.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "instance without an object");
    needHandle(path.toCMPI(), "instance path");
    changeFresh(_instance, [&](CMPIInstance *fresh) {
        // The fresh copy was created with the old path and already holds the properties, so only
        // the path changes here.
        check(fresh->ft->setObjectPath(fresh, path.toCMPI()));
    });
}

CmpiName CmpiInstance::getClassName() const {
    return getPath().getClassName();
}

CmpiInstance makeCmpiInstance(const CmpiBroker &broker, const CmpiObjectPath &path) {
    const CMPIBroker *b = needBroker(broker);
    needHandle(path.toCMPI(), "instance path");
    CMPIStatus st = okStatus();
    CMPIInstance *inst = b->eft->newInstance(b, path.toCMPI(), &st);
    if (st.rc != CMPI_RC_OK) {
        // The object has to go back before check throws. A null result with an OK status is left
        // to adopt, which throws for it.
        releaseOf(inst);
        check(st);
    }
    return Own::instance(adopt(inst));
}

} // namespace CmpiCpp
