/*
 * Implements the two association kinds and the small helpers the model classes share. A link keeps
 * its class name and its two ends, and each request rebuilds the object path from them;
 * getInstance starts from getPath, so keys and reference properties come from the same ends.
 * BaseServerInstanceLink asks its end objects for their paths at each call, while
 * BaseServerPathLink compares and returns stored copies and leaves the writing of both references
 * to its subclasses.
 */
#include "BaseServerAssociation.h"

#include "ZKLUtil.h"

using CmpiCpp::CmpiArray;
using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;

namespace ZKL {

// Wraps the broker held by ZKLUtil anew at each call, so ZKLUtil::setBroker must have run first;
// the provider's constructor does that before it builds a model.
CmpiCpp::CmpiBroker baseServerBroker() {
    return CmpiCpp::CmpiBroker(ZKLUtil::getBroker());
}

CmpiObjectPath baseServerPath(const std::string &nameSpace, const std::string &className) {
    CmpiObjectPath path = CmpiCpp::makeCmpiObjectPath(baseServerBroker(), nameSpace, className);
    path.setHost(ZKLUtil::getHostName());
    return path;
}

CmpiArray uint16Array(unsigned short value) {
    CmpiArray array = CmpiCpp::makeCmpiArray(baseServerBroker(), 1, CMPI_uint16);
    array.setElementAt(0, value);
    return array;
}

CmpiArray stringArray(const std::string &value) {
    CmpiArray array = CmpiCpp::makeCmpiArray(baseServerBroker(), 1, CMPI_string);
    array.setElementAt(0, value);
    return array;
}

// An empty text read with result 0 is still written, so a missing property means a failed read and
// not an empty value.
void addIfRead(CmpiInstance &instance, const char *name, ComputerSystemMRADataObject &record,
               RecordText getter) {
    std::string value;
    if ((record.*getter)(value) == 0)
        instance.addProperty(name, value);
}

// The class name is kept by reference and the ends as bare pointers, so the string and both
// instances must outlive the link.
BaseServerInstanceLink::BaseServerInstanceLink(Logger &logger, const std::string &nameSpace,
                                               const std::string &className, const char *firstRole,
                                               CmpiManagedInstance *first, const char *secondRole,
                                               CmpiManagedInstance *second)
    : _namespace(nameSpace), _log(logger), _className(className), _firstRole(firstRole),
      _first(nullptr), _secondRole(secondRole), _second(nullptr) {
    _log.appendLogSource(":");
    _log.appendLogSource(className);
    _log.info("cxtor()");
    _first = first;
    _second = second;
}

BaseServerInstanceLink::~BaseServerInstanceLink() {
    _log.info("dxtor()");
}

CmpiObjectPath BaseServerInstanceLink::getPath() {
    CmpiObjectPath path = baseServerPath(_namespace, _className);
    path.addKey(_firstRole, _first->getPath());
    path.addKey(_secondRole, _second->getPath());
    return path;
}

CmpiInstance BaseServerInstanceLink::getInstance() {
    CmpiInstance instance = CmpiCpp::makeCmpiInstance(baseServerBroker(), getPath());
    instance.addProperty(_firstRole, _first->getPath());
    instance.addProperty(_secondRole, _second->getPath());
    return instance;
}

CmpiName BaseServerInstanceLink::getClassName() {
    return CmpiName(_className);
}

CmpiObjectPath BaseServerInstanceLink::getAssociatedPath(const CmpiObjectPath &path) {
    if (path == _first->getPath())
        return _second->getPath();
    if (path == _second->getPath())
        return _first->getPath();
    // A path that matches neither end yields a path made from the broker alone, with no namespace,
    // class or key given, rather than an exception.
    return CmpiCpp::makeCmpiObjectPath(baseServerBroker());
}

BaseServerPathLink::BaseServerPathLink(Logger &logger, const std::string &nameSpace,
                                       const std::string &className,
                                       const CmpiObjectPath &systemPath,
                                       const CmpiObjectPath &firmwarePath)
    : _namespace(nameSpace), _log(logger), _systemPath(systemPath), _firmwarePath(firmwarePath),
      _className(className) {
    _log.appendLogSource(":");
    _log.appendLogSource(className);
    _log.info("cxtor()");
}

BaseServerPathLink::~BaseServerPathLink() {
    _log.info("dxtor()");
}

CmpiObjectPath BaseServerPathLink::getPath() {
    _log.info("getPath()");
    CmpiObjectPath path = baseServerPath(_namespace, _className);
    // Calls the subclass's overload for object paths; getInstance uses the one for instances, so a
    // subclass has to keep the two in step.
    addEnds(path);
    return path;
}

CmpiInstance BaseServerPathLink::getInstance() {
    _log.info("getInstance()");
    // getPath logs as well, so one instance request writes getInstance() and then getPath().
    CmpiInstance instance = CmpiCpp::makeCmpiInstance(baseServerBroker(), getPath());
    addEnds(instance);
    return instance;
}

CmpiName BaseServerPathLink::getClassName() {
    return CmpiName(_className);
}

CmpiObjectPath BaseServerPathLink::getAssociatedPath(const CmpiObjectPath &path) {
    _log.info("getAssociatedPath()");
    if (path == _systemPath)
        return _firmwarePath;
    if (path == _firmwarePath)
        return _systemPath;
    return CmpiCpp::makeCmpiObjectPath(baseServerBroker());
}

} // namespace ZKL
