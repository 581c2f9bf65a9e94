// The managed-instance model: one object per CIM instance a provider serves,
// and the two kinds of association objects that can name their far ends.
#pragma once

#include <atomic>
#include <vector>

#include "CmpiCpp.h"
#include "ZKLExport.h"

namespace ZKL {

class ZKL_COMMON_API CmpiManagedInstance {
  public:
    CmpiManagedInstance();
    virtual ~CmpiManagedInstance();

    // The complete path: namespace, class, every key and the local host name.
    virtual CmpiCpp::CmpiObjectPath getPath() = 0;
    // The complete instance, built anew on every call.
    virtual CmpiCpp::CmpiInstance getInstance() = 0;
    // Classes without CIM methods answer every call with code 17.
    virtual void invokeMethod(const CmpiCpp::CmpiName &method, const CmpiCpp::CmpiArgs &in,
                              CmpiCpp::CmpiMethodResult &result);
    virtual CmpiCpp::CmpiName getClassName() = 0;

    // A worker pass hides and shows objects while other threads scan the
    // collection, so the flag is atomic.
    bool visible() const { return _visible.load(); }
    void setVisible(bool visible) { _visible.store(visible); }

  private:
    CmpiManagedInstance(const CmpiManagedInstance &) = delete;
    CmpiManagedInstance &operator=(const CmpiManagedInstance &) = delete;

    std::atomic<bool> _visible;
};

// An association with one object at each end.
class ZKL_COMMON_API CmpiManagedInstanceAssociation : public CmpiManagedInstance {
  public:
    CmpiManagedInstanceAssociation();
    virtual ~CmpiManagedInstanceAssociation();

    // The other end when `path` is one end (host included), otherwise an
    // empty path.
    virtual CmpiCpp::CmpiObjectPath getAssociatedPath(const CmpiCpp::CmpiObjectPath &path) = 0;
};

// An association with one object at one end and several at the other.
class ZKL_COMMON_API CmpiManagedInstanceMultiAssociation : public CmpiManagedInstance {
  public:
    CmpiManagedInstanceMultiAssociation();
    virtual ~CmpiManagedInstanceMultiAssociation();

    // The other ends, in a fixed order, when `path` is an end; otherwise
    // none.
    virtual std::vector<CmpiCpp::CmpiObjectPath>
    getAssociatedPaths(const CmpiCpp::CmpiObjectPath &path) = 0;
};

} // namespace ZKL
