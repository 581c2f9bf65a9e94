/*
 * Wraps a CMPI object path for reading, changing, comparing and printing. Setters refuse a wrapper
 * without an object and hand the change to changeFresh, while the host, namespace and class
 * getters read such a wrapper as empty names. Counting, indexing, comparing and printing keys all
 * go through eachKey, so they agree on which slots are keys. The factory functions at the end ask
 * the broker for a new path and hand it to the wrapper.
 */
#include "CmpiInternal.h"

#include <utility>
#include <vector>

namespace CmpiCpp {

using namespace detail;

CmpiObjectPath::CmpiObjectPath() {}
CmpiObjectPath::CmpiObjectPath(const CMPIObjectPath *path) : _path(path) {}

// Setters call this for its exception alone: it stops a change to a wrapper without an object
// before changeFresh is reached.
CMPIObjectPath *CmpiObjectPath::_writable() const {
    if (_path.get() == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_INVALID_HANDLE, "object path without an object");
    return _path.get();
}

void CmpiObjectPath::_addKey(const CmpiName &name, const Typed &value) {
    _writable();
    // The change is made on the pointer changeFresh passes in, not on _path.get(), as the two need
    // not be the same object.
    changeFresh(_path, [&](CMPIObjectPath *p) {
        check(p->ft->addKey(p, name.c_str(), value.ptr(), value.type));
    });
}

// Each value type forwards to the one setter with its union member and code.
#define CMPICPP_ADDKEY(PARAM)                                                                      \
    void CmpiObjectPath::addKey(const CmpiName &name, PARAM value) {                               \
        _addKey(name, typed(value));                                                               \
    }
CMPICPP_ADDKEY(const char *)
CMPICPP_ADDKEY(const CmpiObjectPath &)
CMPICPP_ADDKEY(bool)
CMPICPP_ADDKEY(int)
CMPICPP_ADDKEY(unsigned short)
CMPICPP_ADDKEY(unsigned int)
CMPICPP_ADDKEY(unsigned long long)
CMPICPP_ADDKEY(const CmpiData &)
#undef CMPICPP_ADDKEY
void CmpiObjectPath::addKey(const CmpiName &name, const std::string &value) {
    addKey(name, value.c_str());
}

namespace {
using PathGetter = CMPIString *(*)(const CMPIObjectPath *, CMPIStatus *);

CmpiName pathText(const CMPIObjectPath *p, PathGetter get) {
    // Comes before get is used: for a null path the callers below pass a null getter too.
    if (p == nullptr)
        return CmpiName();
    CMPIStatus st = okStatus();
    CMPIString *s = get(p, &st);
    check(st);
    return CmpiName(text(s));
}
} // namespace

void CmpiObjectPath::setHost(const CmpiName &host) {
    _writable();
    changeFresh(_path, [&](CMPIObjectPath *p) { check(p->ft->setHostname(p, host.c_str())); });
}
void CmpiObjectPath::setNameSpace(const CmpiName &nameSpace) {
    _writable();
    changeFresh(_path,
                [&](CMPIObjectPath *p) { check(p->ft->setNameSpace(p, nameSpace.c_str())); });
}
void CmpiObjectPath::setClassName(const CmpiName &className) {
    _writable();
    changeFresh(_path,
                [&](CMPIObjectPath *p) { check(p->ft->setClassName(p, className.c_str())); });
}
CmpiName CmpiObjectPath::getHost() const {
    const CMPIObjectPath *p = _path.get();
    return pathText(p, p != nullptr ? p->ft->getHostname : nullptr);
}
CmpiName CmpiObjectPath::getNameSpace() const {
    const CMPIObjectPath *p = _path.get();
    return pathText(p, p != nullptr ? p->ft->getNameSpace : nullptr);
}
CmpiName CmpiObjectPath::getClassName() const {
    const CMPIObjectPath *p = _path.get();
    return pathText(p, p != nullptr ? p->ft->getClassName : nullptr);
}

namespace {
// Visits the keys that hold a value, in the path's order, until `visit`
// returns false. Some servers give a path one slot per key its class
// declares, empty until set, counted by getKeyCount and answered by getKeyAt
// with "no such property": such a slot is no key.
template <class Visit> void eachKey(const CMPIObjectPath *p, Visit visit) {
    if (p == nullptr)
        return;
    CMPIStatus st = okStatus();
    CMPICount n = p->ft->getKeyCount(p, &st);
    check(st);
    for (CMPICount i = 0; i < n; ++i) {
        // Reset for each slot, so that a "no such property" left by an empty one is not read as
        // the answer for the next.
        st = okStatus();
        CMPIString *name = nullptr;
        CMPIData d = p->ft->getKeyAt(p, i, &name, &st);
        // Must come before check, which would turn an empty slot into an exception and end the
        // walk.
        if (absent(st, d))
            continue;
        check(st);
        if (!visit(CmpiName(text(name)), d))
            return;
    }
}
std::vector<std::pair<CmpiName, CmpiData>> keysOf(const CMPIObjectPath *p) {
    std::vector<std::pair<CmpiName, CmpiData>> out;
    eachKey(p, [&](const CmpiName &name, const CMPIData &d) {
        out.emplace_back(name, CmpiData(d));
        return true;
    });
    return out;
}
} // namespace

CmpiData CmpiObjectPath::getKey(const CmpiName &name) const {
    const CMPIObjectPath *p = _path.get();
    return namedEntry(p, p != nullptr ? p->ft->getKey : nullptr, name, CMPI_RC_ERR_NO_SUCH_PROPERTY,
                      "key");
}

unsigned int CmpiObjectPath::getKeyCount() const {
    unsigned int n = 0;
    // Counts what eachKey visits: with slots A set, B empty and C set the answer is 2, even if the
    // server counts 3.
    eachKey(_path.get(), [&](const CmpiName &, const CMPIData &) {
        ++n;
        return true;
    });
    return n;
}

// The index counts keys, not slots: with A set, B empty and C set, index 1 passes A (i is 0),
// matches C (i is 1) and stops the walk. name is written only on a match, so it keeps its value
// when the index is out of range and the method throws. Each call walks from the start.
CmpiData CmpiObjectPath::getKeyAt(unsigned int index, CmpiName &name) const {
    unsigned int i = 0;
    bool found = false;
    CmpiData value;
    eachKey(_path.get(), [&](const CmpiName &n, const CMPIData &d) {
        if (i++ != index)
            return true;
        name = n;
        value = CmpiData(d);
        found = true;
        return false;
    });
    if (!found)
        throw CmpiStatus(CMPI_RC_ERR_NO_SUCH_PROPERTY, "no key at " + std::to_string(index));
    return value;
}

// Host and namespace do not count here, so a path that holds only a namespace is empty.
bool CmpiObjectPath::empty() const {
    return _path.get() == nullptr || (getClassName().empty() && getKeyCount() == 0);
}

bool CmpiObjectPath::operator==(const CmpiObjectPath &other) const {
    // With no object on one side there are no keys to compare, so the paths are equal only when
    // both are empty() and agree on host and namespace.
    if (_path.get() == nullptr || other._path.get() == nullptr)
        return empty() && other.empty() && getHost() == other.getHost() &&
               getNameSpace() == other.getNameSpace();
    if (getHost() != other.getHost() || getNameSpace() != other.getNameSpace() ||
        getClassName() != other.getClassName())
        return false;
    std::vector<std::pair<CmpiName, CmpiData>> mine = keysOf(_path.get()),
                                               theirs = keysOf(other._path.get());
    if (mine.size() != theirs.size())
        return false;
    // The sizes are equal here, and each of my keys is looked up by name, so order does not
    // matter: A=1,B=2 equals B=2,A=1. A name found with another value settles the answer at once.
    for (const auto &key : mine) {
        bool matched = false;
        for (const auto &their : theirs) {
            if (their.first == key.first) {
                if (!keyValueEqual(key.second, their.second))
                    return false;
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

bool CmpiObjectPath::classPathIsA(const CmpiBroker &broker, const CmpiName &className) const {
    const CMPIBroker *b = needBroker(broker);
    if (_path.get() == nullptr)
        return false;
    if (b->eft->classPathIsA == nullptr)
        throw CmpiStatus(CMPI_RC_ERR_NOT_SUPPORTED, "broker cannot test classes");
    CMPIStatus st = okStatus();
    CMPIBoolean r = b->eft->classPathIsA(b, _path.get(), className.c_str(), &st);
    check(st);
    return r != 0;
}

// Builds //host/namespace:class.key=value,key=value and leaves out an empty host or namespace with
// its punctuation. Host h, namespace n and class C with keys A and B start as "//h/n:C.A=", each
// value written by keyText.
std::string CmpiObjectPath::str() const {
    if (_path.get() == nullptr)
        return std::string();
    // A log text: what cannot be read is shown as such, never thrown.
    std::string out;
    try {
        std::string host = getHost().str();
        if (!host.empty())
            out += "//" + host + "/";
        std::string ns = getNameSpace().str();
        if (!ns.empty())
            out += ns + ":";
        out += getClassName().str();
        bool first = true;
        eachKey(_path.get(), [&](const CmpiName &name, const CMPIData &d) {
            out += first ? "." : ",";
            first = false;
            out += name.str() + "=" + keyText(CmpiData(d));
            return true;
        });
    } catch (const CmpiStatus &status) {
        // out is declared outside the try, so the parts read before the failure stay in front of
        // this note.
        out += "<unreadable: " + status.str() + ">";
    }
    return out;
}

CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker) {
    return makeCmpiObjectPath(broker, CmpiName(), CmpiName());
}

CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker, const CmpiName &nameSpace,
                                  const CmpiName &className) {
    const CMPIBroker *b = needBroker(broker);
    CMPIStatus st = okStatus();
    CMPIObjectPath *p = b->eft->newObjectPath(b, nameSpace.c_str(), className.c_str(), &st);
    // A pointer may come along with an error, so it is released before check throws. Only a path
    // made with an OK status is adopted.
    if (st.rc != CMPI_RC_OK) {
        releaseOf(p);
        check(st);
    }
    return Own::path(adopt(p));
}

CmpiObjectPath makeCmpiObjectPath(const CmpiBroker &broker, const CmpiName &nameSpace,
                                  const CmpiName &className, const CmpiName &host) {
    CmpiObjectPath path = makeCmpiObjectPath(broker, nameSpace, className);
    path.setHost(host);
    return path;
}

} // namespace CmpiCpp
