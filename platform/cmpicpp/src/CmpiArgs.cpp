/*
 * Wraps a CMPI argument list so that named, typed values can be put in and read back through the
 * list's own function table. The addArg overloads here funnel into _add, while reads hand the
 * matching table entry to shared helpers. makeCmpiArgs asks a broker for a new list and turns a
 * failure into a thrown CmpiStatus.
 */
#include "CmpiInternal.h"

namespace CmpiCpp {

using namespace detail;

CmpiArgs::CmpiArgs() {}
CmpiArgs::CmpiArgs(const CMPIArgs *args) : _args(args) {}

// changeFresh hands the lambda the list to write to, so the call uses that pointer; args serves
// for the null test alone.
void CmpiArgs::_add(const CmpiName &name, const Typed &value) {
    CMPIArgs *args = _args.get();
    if (args == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "argument list without an object");
    changeFresh(_args, [&](CMPIArgs *fresh) {
        check(fresh->ft->addArg(fresh, name.c_str(), value.ptr(), value.type));
    });
}

void CmpiArgs::addArg(const CmpiName &name, const std::string &value) {
    addArg(name, value.c_str());
}
#define CMPICPP_ADDARG(PARAM)                                                                      \
    void CmpiArgs::addArg(const CmpiName &name, PARAM value) {                                     \
        _add(name, typed(value));                                                                  \
    }
CMPICPP_ADDARG(const char *)
CMPICPP_ADDARG(bool)
CMPICPP_ADDARG(unsigned char)
CMPICPP_ADDARG(unsigned short)
CMPICPP_ADDARG(unsigned int)
CMPICPP_ADDARG(int)
CMPICPP_ADDARG(unsigned long long)
CMPICPP_ADDARG(long long)
CMPICPP_ADDARG(const CmpiObjectPath &)
CMPICPP_ADDARG(const CmpiArray &)
CMPICPP_ADDARG(const CmpiDateTime &)
CMPICPP_ADDARG(const CmpiInstance &)
CMPICPP_ADDARG(const CmpiData &)
#undef CMPICPP_ADDARG

CmpiData CmpiArgs::getArg(const CmpiName &name) const {
    // The table is read just for a non-null handle; otherwise a null function pointer travels with
    // the null handle.
    const CMPIArgs *a = _args.get();
    return namedEntry(a, a != nullptr ? a->ft->getArg : nullptr, name, CMPI_RC_ERR_NO_SUCH_PROPERTY,
                      "argument");
}

unsigned int CmpiArgs::getArgCount() const {
    const CMPIArgs *a = _args.get();
    return entryCount(a, a != nullptr ? a->ft->getArgCount : nullptr);
}

CmpiData CmpiArgs::getArgAt(unsigned int index, CmpiName &name) const {
    const CMPIArgs *a = _args.get();
    return entryAt(a, a != nullptr ? a->ft->getArgAt : nullptr, index, name,
                   CMPI_RC_ERR_NO_SUCH_PROPERTY, "argument");
}

std::pair<CmpiName, CmpiData> CmpiArgs::getArgAt(unsigned int index) const {
    CmpiName name;
    // This call fills name as a side effect, so it has to run before the pair is built.
    CmpiData value = getArgAt(index, name);
    return std::make_pair(name, value);
}

CmpiArgs makeCmpiArgs(const CmpiBroker &broker) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIArgs *a = b->eft->newArgs(b, &st);
    if (st.rc != CMPI_RC_OK) {
        // Released before check throws, since nothing would hold the pointer afterwards.
        releaseOf(a);
        check(st);
    }
    return Own::args(adopt(a));
}

} // namespace CmpiCpp
