// The two shapes of association the base-server model uses: one joining two
// managed instances of the provider's own collection, and one joining two
// object paths it keeps by value (the firmware associations, whose
// computer-system end is the standard path, not an instance).
#pragma once

#include <cstring>
#include <string>

#include "CmpiManagedInstance.h"
#include "ComputerSystemMRA.h"
#include "Logger.h"

namespace ZKL {

// Both ends are instances of the same collection; neither is owned. Keys and
// reference properties are written first end first; getAssociatedPath
// compares the first end first.
class BaseServerInstanceLink : public CmpiManagedInstanceAssociation {
  public:
    BaseServerInstanceLink(Logger &logger, const std::string &nameSpace,
                           const std::string &className, const char *firstRole,
                           CmpiManagedInstance *first, const char *secondRole,
                           CmpiManagedInstance *second);
    ~BaseServerInstanceLink() override;

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;
    CmpiCpp::CmpiObjectPath getAssociatedPath(const CmpiCpp::CmpiObjectPath &path) override;

  protected:
    std::string _namespace;
    Logger _log;

  private:
    const std::string &_className;
    const char *_firstRole;
    CmpiManagedInstance *_first;
    const char *_secondRole;
    CmpiManagedInstance *_second;
};

// Both ends are object paths copied at construction: the computer-system
// path and a firmware path. Every path, instance and far-end request writes
// its info line. getAssociatedPath compares the computer-system path first.
class BaseServerPathLink : public CmpiManagedInstanceAssociation {
  public:
    BaseServerPathLink(Logger &logger, const std::string &nameSpace, const std::string &className,
                       const CmpiCpp::CmpiObjectPath &systemPath,
                       const CmpiCpp::CmpiObjectPath &firmwarePath);
    ~BaseServerPathLink() override;

    CmpiCpp::CmpiObjectPath getPath() override;
    CmpiCpp::CmpiInstance getInstance() override;
    CmpiCpp::CmpiName getClassName() override;
    CmpiCpp::CmpiObjectPath getAssociatedPath(const CmpiCpp::CmpiObjectPath &path) override;

  protected:
    // The two references in the class's written order.
    virtual void addEnds(CmpiCpp::CmpiObjectPath &path) = 0;
    virtual void addEnds(CmpiCpp::CmpiInstance &instance) = 0;

    std::string _namespace;
    Logger _log;
    CmpiCpp::CmpiObjectPath _systemPath;
    CmpiCpp::CmpiObjectPath _firmwarePath;

  private:
    const std::string &_className;
};

// The process-wide broker, as every make call of the model takes it.
CmpiCpp::CmpiBroker baseServerBroker();
// A new path of the class in the namespace, host set to the local host name.
CmpiCpp::CmpiObjectPath baseServerPath(const std::string &nameSpace, const std::string &className);
// The number a data library stored in one of its enumerations. It may lie
// outside the enumerators, so it is read as the underlying int, never as an
// enumeration value.
template <class E> int enumValue(const E &value) {
    static_assert(sizeof(E) == sizeof(int), "enumerations of the data libraries are int-sized");
    int number = 0;
    std::memcpy(&number, &value, sizeof number);
    return number;
}

// A text getter of the computer-system record, and the rule every class of
// the model follows with it: the property only when the getter gives 0.
typedef int (ComputerSystemMRADataObject::*RecordText)(std::string &);
void addIfRead(CmpiCpp::CmpiInstance &instance, const char *name,
               ComputerSystemMRADataObject &record, RecordText getter);

// One-element arrays.
CmpiCpp::CmpiArray uint16Array(unsigned short value);
CmpiCpp::CmpiArray stringArray(const std::string &value);

} // namespace ZKL
