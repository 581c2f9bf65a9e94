// Managed instances for the framework's tests and sample plug-ins: plain
// elements with keys, one-to-one links and one-to-many links. Every object
// can count its calls and be told to fail.
#pragma once

#include <CmpiManagedInstance.h>
#include <ZKLUtil.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sample {

inline CmpiCpp::CmpiBroker broker() {
    return CmpiCpp::CmpiBroker(ZKL::ZKLUtil::getBroker());
}

typedef std::vector<std::pair<std::string, std::string>> Keys;

// A path with string keys in the given order; `host` "" leaves it out,
// nullptr uses the local host name as getPath() must.
inline CmpiCpp::CmpiObjectPath path(const std::string &ns, const std::string &cls, const Keys &keys,
                                    const char *host = nullptr) {
    CmpiCpp::CmpiObjectPath p = CmpiCpp::makeCmpiObjectPath(broker(), ns, cls);
    std::string h = host != nullptr ? host : ZKL::ZKLUtil::getHostName();
    if (!h.empty())
        p.setHost(h);
    for (const auto &k : keys)
        p.addKey(k.first, k.second);
    return p;
}

// What a test can observe of, and make happen in, one object.
struct Probe {
    std::atomic<int> pathCalls{0};
    std::atomic<int> instanceCalls{0};
    std::atomic<int> destroyed{0};
    bool failInstance = false; // getInstance throws CmpiStatus 1 "broken"
    // Runs inside getInstance (for example a request back into the
    // collection).
    std::function<void()> onInstance;
};

template <class Base> class Probed : public Base {
  public:
    explicit Probed(Probe *probe) : _probe(probe) {}
    ~Probed() override {
        if (_probe != nullptr)
            ++_probe->destroyed;
    }

  protected:
    void countPath() {
        if (_probe != nullptr)
            ++_probe->pathCalls;
    }
    void beforeInstance() {
        if (_probe == nullptr)
            return;
        ++_probe->instanceCalls;
        if (_probe->onInstance)
            _probe->onInstance();
        if (_probe->failInstance)
            throw CmpiCpp::CmpiStatus(CMPI_RC_ERR_FAILED, "broken");
    }

  private:
    Probe *_probe;
};

// An element with string keys; its instance holds the keys and a Caption.
class Element : public Probed<ZKL::CmpiManagedInstance> {
  public:
    Element(const std::string &ns, const std::string &cls, const Keys &keys, Probe *probe = nullptr)
        : Probed(probe), _ns(ns), _cls(cls), _keys(keys) {}

    CmpiCpp::CmpiObjectPath getPath() override {
        countPath();
        return path(_ns, _cls, _keys);
    }
    CmpiCpp::CmpiInstance getInstance() override {
        beforeInstance();
        CmpiCpp::CmpiInstance inst = CmpiCpp::makeCmpiInstance(broker(), path(_ns, _cls, _keys));
        for (const auto &k : _keys)
            inst.addProperty(k.first, k.second);
        inst.addProperty("Caption", _cls + " " + (_keys.empty() ? "" : _keys.back().second));
        return inst;
    }
    CmpiCpp::CmpiName getClassName() override { return _cls; }

  private:
    std::string _ns, _cls;
    Keys _keys;
};

// A one-to-one association: its keys are references to the two ends, which
// are kept exactly as given (a far end may be written in another key order,
// letter case or without host).
class Link : public Probed<ZKL::CmpiManagedInstanceAssociation> {
  public:
    Link(const std::string &ns, const std::string &cls, const std::string &roleA,
         const CmpiCpp::CmpiObjectPath &a, const std::string &roleB,
         const CmpiCpp::CmpiObjectPath &b, Probe *probe = nullptr)
        : Probed(probe), _ns(ns), _cls(cls), _roleA(roleA), _roleB(roleB), _a(a), _b(b) {}

    CmpiCpp::CmpiObjectPath getPath() override {
        countPath();
        CmpiCpp::CmpiObjectPath p = path(_ns, _cls, {});
        p.addKey(_roleA, _a);
        p.addKey(_roleB, _b);
        return p;
    }
    CmpiCpp::CmpiInstance getInstance() override {
        beforeInstance();
        CmpiCpp::CmpiInstance inst = CmpiCpp::makeCmpiInstance(broker(), getPath());
        inst.addProperty(_roleA, _a);
        inst.addProperty(_roleB, _b);
        return inst;
    }
    CmpiCpp::CmpiName getClassName() override { return _cls; }
    CmpiCpp::CmpiObjectPath getAssociatedPath(const CmpiCpp::CmpiObjectPath &end) override {
        if (end == _a)
            return _b;
        if (end == _b)
            return _a;
        return CmpiCpp::makeCmpiObjectPath(broker());
    }

  private:
    std::string _ns, _cls, _roleA, _roleB;
    CmpiCpp::CmpiObjectPath _a, _b;
};

// A one-to-many association: one owner, several members.
class MultiLink : public Probed<ZKL::CmpiManagedInstanceMultiAssociation> {
  public:
    MultiLink(const std::string &ns, const std::string &cls, const CmpiCpp::CmpiObjectPath &owner,
              const std::vector<CmpiCpp::CmpiObjectPath> &members, Probe *probe = nullptr)
        : Probed(probe), _ns(ns), _cls(cls), _owner(owner), _members(members) {}

    CmpiCpp::CmpiObjectPath getPath() override {
        countPath();
        CmpiCpp::CmpiObjectPath p = path(_ns, _cls, {});
        p.addKey("Owner", _owner);
        return p;
    }
    CmpiCpp::CmpiInstance getInstance() override {
        beforeInstance();
        CmpiCpp::CmpiInstance inst = CmpiCpp::makeCmpiInstance(broker(), getPath());
        inst.addProperty("Owner", _owner);
        inst.addProperty("Members", static_cast<unsigned int>(_members.size()));
        return inst;
    }
    CmpiCpp::CmpiName getClassName() override { return _cls; }
    std::vector<CmpiCpp::CmpiObjectPath>
    getAssociatedPaths(const CmpiCpp::CmpiObjectPath &end) override {
        if (end == _owner)
            return _members;
        for (const auto &m : _members)
            if (end == m)
                return {_owner};
        return {};
    }

  private:
    std::string _ns, _cls;
    CmpiCpp::CmpiObjectPath _owner;
    std::vector<CmpiCpp::CmpiObjectPath> _members;
};

} // namespace sample
