/*
 * Passes CIM requests down to one wrapped provider and leaves a log trail around them. Apart from
 * getBroker, an operation first logs its arguments, then makes the call through logStatus, and
 * writes a closing line only if the call came back normally. Where the caller supplies a result
 * object, a wrapper from LoggedResult.h takes its place on the stack, so deliveries are logged
 * while the call is still running, and most closing lines report how many got through. The wrapped
 * provider is built by the factory in the constructor, used by the operations through the one
 * _provider pointer, and deleted in the destructor.
 */
#include "LoggedProvider.h"

#include "LoggedResult.h"

using CmpiCpp::CmpiContext;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;
using CmpiCpp::CmpiStatus;

namespace ZKL {

namespace {

// "object" for one, "objects" for any other count.
const char *plural(int count) {
    // Gives only the ending: a count of 1 makes "returned 1 object", while 0 and 2 make "0
    // objects" and "2 objects".
    return count == 1 ? "" : "s";
}

// Runs one forwarded call; a CmpiStatus is logged under the operation's name
// and passed on unchanged, anything else passes without a line.
template <class Call> void logStatus(const Logger &log, const char *name, Call call) {
    // The callable's own return value is dropped, so an operation with an answer, such as
    // unloadOK, stores it in a captured variable. The lambdas may capture by reference because
    // they run before logStatus returns.
    try {
        call();
    } catch (CmpiStatus &status) {
        // The status text goes in as an argument behind %s, so percent signs in it are not read as
        // format directives.
        log.info("%s() exception: %s", name, status.str().c_str());
        // A bare throw sends on the very object that was caught, with its dynamic type kept. It
        // also leaves the calling operation before its closing line, so a failed call shows the
        // exception line and no "returned" line.
        throw;
    }
}

} // namespace

// The factory gets the caller's logger, not the copy held in _log. If it throws, construction
// never completes and the destructor does not run; nothing is lost here, since _provider was not
// yet assigned.
LoggedProvider::LoggedProvider(const CmpiCpp::CmpiBroker &broker, Logger &logger,
                               ProviderFactory factory)
    : _log(logger), _provider(nullptr) {
    _log.info("provider cxtor()");
    try {
        _provider = factory(broker, logger);
    } catch (CmpiStatus &status) {
        _log.info("provider cxtor exception: %s", status.str().c_str());
        throw;
    }
    // Whatever the layer below logs while it is being built falls between this line and the
    // opening one.
    _log.info("returned from provider cxtor()");
}

// Ends the ownership that began in the constructor. The delete goes through a CmpiProvider
// pointer, so the derived destructor is reached by virtual dispatch, and what it logs lies between
// the two lines here.
LoggedProvider::~LoggedProvider() {
    _log.info("provider dxtor()");
    delete _provider;
    _log.info("returned from provider dxtor()");
}

// Shows the pattern shared by the operations that report a count: opening line, wrapper around the
// result, guarded call, closing line with the wrapper's size.
void LoggedProvider::enumInstanceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                       CmpiCpp::CmpiObjectPathResult &result) {
    // The temporary string from path.str() lives until the end of this statement, which is long
    // enough for the pointer passed to info().
    _log.info("enumInstanceNames(%s)", path.str().c_str());
    // Declared outside the lambda so that its count can still be read after the call.
    LoggedObjectPathResult logged(_log, result);
    // The cast to the instance interface is made inside the guarded call, so a CmpiStatus raised
    // by the cast would be logged like one from the operation itself.
    logStatus(_log, "enumInstanceNames",
              [&] { asInstanceProvider(_provider)->enumInstanceNames(context, path, logged); });
    _log.info("returned %d object%s from enumInstanceNames()", logged.size(),
              plural(logged.size()));
}

// The property list is handed down as it came and does not appear in the opening line, which shows
// the path alone.
void LoggedProvider::enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                   const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _log.info("enumInstances(%s)", path.str().c_str());
    LoggedInstanceResult logged(_log, result);
    logStatus(_log, "enumInstance", [&] {
        asInstanceProvider(_provider)->enumInstances(context, path, properties, logged);
    });
    _log.info("returned %d object%s from enumInstances()", logged.size(), plural(logged.size()));
}

// The number of deliveries is reported, not checked: if the layer below returns without
// delivering, the closing line says "returned 0 objects" and the caller sees a normal return.
void LoggedProvider::getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                 const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _log.info("getInstance(%s)", path.str().c_str());
    LoggedInstanceResult logged(_log, result);
    logStatus(_log, "getInstance", [&] {
        asInstanceProvider(_provider)->getInstance(context, path, properties, logged);
    });
    _log.info("returned %d object%s from getInstance()", logged.size(), plural(logged.size()));
}

// The opening line shows only the requested path, not the new instance's contents. The path that
// the layer below delivers is logged separately by the wrapper.
void LoggedProvider::createInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiCpp::CmpiInstance &instance,
                                    CmpiCpp::CmpiObjectPathResult &result) {
    _log.info("createInstance(%s)", path.str().c_str());
    LoggedObjectPathResult logged(_log, result);
    logStatus(_log, "createInstance", [&] {
        asInstanceProvider(_provider)->createInstance(context, path, instance, logged);
    });
    _log.info("returned %d object%s from createInstance()", logged.size(), plural(logged.size()));
}

// There is no result object to wrap, so a normal return is the only sign of success and an
// exception the only sign of failure. Neither the instance nor the property list is logged.
void LoggedProvider::modifyInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiCpp::CmpiInstance &instance,
                                    const char **properties) {
    _log.info("modifyInstance(%s)", path.str().c_str());
    logStatus(_log, "modifyInstance", [&] {
        asInstanceProvider(_provider)->modifyInstance(context, path, instance, properties);
    });
    _log.info("returned from modifyInstance()");
}

void LoggedProvider::deleteInstance(const CmpiContext &context, const CmpiObjectPath &path) {
    _log.info("deleteInstance(%s)", path.str().c_str());
    logStatus(_log, "deleteInstance",
              [&] { asInstanceProvider(_provider)->deleteInstance(context, path); });
    _log.info("returned from deleteInstance()");
}

// The query text and its language are passed down but not logged. Matches come back as object
// paths, hence the object path wrapper.
void LoggedProvider::execQuery(const CmpiContext &context, const CmpiObjectPath &path,
                               const std::string &query, const std::string &language,
                               CmpiCpp::CmpiObjectPathResult &result) {
    _log.info("execQuery(%s)", path.str().c_str());
    LoggedObjectPathResult logged(_log, result);
    logStatus(_log, "execQuery", [&] {
        asInstanceProvider(_provider)->execQuery(context, path, query, language, logged);
    });
    _log.info("returned %d object%s from execQuery()", logged.size(), plural(logged.size()));
}

// Answered by the layer below without any log line. It needs a non-null _provider, as the other
// forwarding methods do.
const CMPIBroker *LoggedProvider::getBroker() {
    return _provider->getBroker();
}

// The answer is returned to the caller unchanged; the text chosen for it serves the log only.
int LoggedProvider::unloadOK(const CmpiContext &context) {
    _log.info("unloadOK()");
    // Filled in by the lambda through its reference capture. If the call throws, the function is
    // left at once and this starting value is never returned.
    int answer = 0;
    logStatus(_log, "unloadOK", [&] { answer = _provider->unloadOK(context); });
    // An answer outside 0 to 2 gets an empty text: 5 would log nothing after the comma and still
    // be returned as 5.
    const char *text = answer == 0   ? "okToUnload"
                       : answer == 1 ? "doNotUnloadNow"
                       : answer == 2 ? "neverUnload"
                                     : "";
    _log.info("returned from unloadOK, %s", text);
    return answer;
}

// Only forwards the request. The wrapped provider stays allocated until this object's destructor
// deletes it.
void LoggedProvider::cleanup(const CmpiContext &context, bool terminating) {
    _log.info("cleanup(terminating=%d)", terminating ? 1 : 0);
    logStatus(_log, "cleanup", [&] { _provider->cleanup(context, terminating); });
    _log.info("returned from cleanup()");
}

// The opening line is built before logStatus is entered, so a CmpiStatus thrown while the
// arguments are read passes on without an exception line, and the method is not called.
void LoggedProvider::invokeMethod(const CmpiContext &context, const CmpiObjectPath &path,
                                  const CmpiName &method, const CmpiCpp::CmpiArgs &in,
                                  CmpiCpp::CmpiMethodResult &result) {
    // Argument values may hold percent signs: the line is composed here and
    // never used as a format.
    std::string line = "invokeMethod(path=" + path.str() + ", methodName=\"" + method.str() + "\"";
    unsigned int count = in.getArgCount();
    // Adds the input arguments in index order. For path P, method Start and one argument Force
    // whose text is 1, the line becomes invokeMethod(path=P, methodName="Start", Force=1).
    for (unsigned int i = 0; i < count; ++i) {
        std::pair<CmpiName, CmpiCpp::CmpiData> arg = in.getArgAt(i);
        line += ", " + arg.first.str() + "=" + arg.second.str();
    }
    line += ")";
    _log.info("%s", line.c_str());
    // Return value and output arguments are logged by this wrapper as they are delivered; its
    // count is not used in the closing line.
    LoggedMethodResult logged(_log, result);
    logStatus(_log, "invokeMethod", [&] {
        asMethodProvider(_provider)->invokeMethod(context, path, method, in, logged);
    });
    _log.info("returned from invokeMethod()");
}

// The four names narrow the association search and are logged as given; the property list is
// forwarded without being logged. Names and path are read again inside the lambda, so they must
// stay valid for the whole call.
void LoggedProvider::associators(const CmpiContext &context, const CmpiObjectPath &path,
                                 const CmpiName &assocClass, const CmpiName &resultClass,
                                 const CmpiName &role, const CmpiName &resultRole,
                                 const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _log.info("associators(path=%s, assocClass=%s, resultClass=%s, role=%s, resultRole=%s)",
              path.str().c_str(), assocClass.c_str(), resultClass.c_str(), role.c_str(),
              resultRole.c_str());
    LoggedInstanceResult logged(_log, result);
    logStatus(_log, "associators", [&] {
        asAssociationProvider(_provider)->associators(context, path, assocClass, resultClass, role,
                                                      resultRole, properties, logged);
    });
    _log.info("returned %d object%s from associators()", logged.size(), plural(logged.size()));
}

// Takes the same filters as associators but delivers object paths instead of instances, so there
// is no property list to forward.
void LoggedProvider::associatorNames(const CmpiContext &context, const CmpiObjectPath &path,
                                     const CmpiName &assocClass, const CmpiName &resultClass,
                                     const CmpiName &role, const CmpiName &resultRole,
                                     CmpiCpp::CmpiObjectPathResult &result) {
    _log.info("associatorNames(path=%s, assocClass=%s, resultClass=%s, role=%s, resultRole=%s)",
              path.str().c_str(), assocClass.c_str(), resultClass.c_str(), role.c_str(),
              resultRole.c_str());
    LoggedObjectPathResult logged(_log, result);
    logStatus(_log, "associatorNames", [&] {
        asAssociationProvider(_provider)->associatorNames(context, path, assocClass, resultClass,
                                                          role, resultRole, logged);
    });
    _log.info("returned %d object%s from associatorNames()", logged.size(), plural(logged.size()));
}

// Has one class filter and one role, against the two of each in associators. The property list is
// again left out of the log.
void LoggedProvider::references(const CmpiContext &context, const CmpiObjectPath &path,
                                const CmpiName &resultClass, const CmpiName &role,
                                const char **properties, CmpiCpp::CmpiInstanceResult &result) {
    _log.info("references(path=%s, resultClass=%s, role=%s)", path.str().c_str(),
              resultClass.c_str(), role.c_str());
    LoggedInstanceResult logged(_log, result);
    logStatus(_log, "references", [&] {
        asAssociationProvider(_provider)->references(context, path, resultClass, role, properties,
                                                     logged);
    });
    _log.info("returned %d object%s from references()", logged.size(), plural(logged.size()));
}

// The object path form of references: same filters, no property list, and the closing count tells
// how many paths reached the caller.
void LoggedProvider::referenceNames(const CmpiContext &context, const CmpiObjectPath &path,
                                    const CmpiName &resultClass, const CmpiName &role,
                                    CmpiCpp::CmpiObjectPathResult &result) {
    _log.info("referenceNames(path=%s, resultClass=%s, role=%s)", path.str().c_str(),
              resultClass.c_str(), role.c_str());
    LoggedObjectPathResult logged(_log, result);
    logStatus(_log, "referenceNames", [&] {
        asAssociationProvider(_provider)->referenceNames(context, path, resultClass, role, logged);
    });
    _log.info("returned %d object%s from referenceNames()", logged.size(), plural(logged.size()));
}

// The filter expression is forwarded as a raw pointer and not logged; the line carries class name,
// path and owner, the last under the label "user". With no return value, a refusal can reach the
// caller only as an exception.
void LoggedProvider::authorizeFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                     const std::string &className, const CmpiObjectPath &path,
                                     const std::string &owner) {
    _log.info("authorizeFilter(classname=\"%s\", path=%s, user=%s)", className.c_str(),
              path.str().c_str(), owner.c_str());
    logStatus(_log, "authorizeFilter", [&] {
        asIndicationProvider(_provider)->authorizeFilter(context, filter, className, path, owner);
    });
    _log.info("returned from authorizeFilter()");
}

// The method returns nothing, so the layer below can tell the caller something other than plain
// completion only by throwing, and a CmpiStatus thrown for that is logged as an exception.
void LoggedProvider::mustPoll(const CmpiContext &context, const CMPISelectExp *filter,
                              const std::string &className, const CmpiObjectPath &path) {
    _log.info("mustPoll(classname=\"%s\", path=%s)", className.c_str(), path.str().c_str());
    logStatus(_log, "mustPoll",
              [&] { asIndicationProvider(_provider)->mustPoll(context, filter, className, path); });
    _log.info("returned from mustPoll()");
}

// The flag is forwarded unchanged, and this layer keeps no record of which filters are active.
void LoggedProvider::activateFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                    const std::string &className, const CmpiObjectPath &path,
                                    bool firstActivation) {
    _log.info("activateFilter(classname=\"%s\", path=%s, last=%d)", className.c_str(),
              path.str().c_str(), firstActivation ? 1 : 0);
    logStatus(_log, "activateFilter", [&] {
        asIndicationProvider(_provider)->activateFilter(context, filter, className, path,
                                                        firstActivation);
    });
    _log.info("returned from activateFilter()");
}

// The flag comes from the caller and is not worked out here; it is logged as 1 or 0.
void LoggedProvider::deactivateFilter(const CmpiContext &context, const CMPISelectExp *filter,
                                      const std::string &className, const CmpiObjectPath &path,
                                      bool lastActivation) {
    _log.info("deactivateFilter(classname=\"%s\", path=%s, last=%d)", className.c_str(),
              path.str().c_str(), lastActivation ? 1 : 0);
    logStatus(_log, "deactivateFilter", [&] {
        asIndicationProvider(_provider)->deactivateFilter(context, filter, className, path,
                                                          lastActivation);
    });
    _log.info("returned from deactivateFilter()");
}

// Switches nothing in this class: no state is kept about whether indications are on, so repeated
// calls are all forwarded.
void LoggedProvider::enableIndications(const CmpiContext &context) {
    _log.info("enableIndications()");
    logStatus(_log, "enableIndications",
              [&] { asIndicationProvider(_provider)->enableIndications(context); });
    _log.info("returned from enableIndications()");
}

// Forwarded without checking that enableIndications came first; any such order is left to the
// caller and the layer below.
void LoggedProvider::disableIndications(const CmpiContext &context) {
    _log.info("disableIndications()");
    logStatus(_log, "disableIndications",
              [&] { asIndicationProvider(_provider)->disableIndications(context); });
    _log.info("returned from disableIndications()");
}

} // namespace ZKL
