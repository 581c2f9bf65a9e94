/*
 * Serves the base-server model and sends its alerts. The first request or worker pass builds the
 * managed instances from the hypervisor, computer-system and firmware sources, and later ones
 * reuse the collection. Statuses posted by other classes are kept in a table and rolled up into
 * each computer-system answer. Building the model also records the shutdown cause and POST errors,
 * which a later worker pass turns into alerts once indications are enabled. Separate mutexes guard
 * the model, the status table, the pending test event and the worker pass.
 */
#include "ZKLBaseServerProvider.h"

#include <cstring>
#include <exception>
#include <new>

#include "AddOpStatusInstanceResult.h"
#include "AutoMutex.h"
#include "BaseServerAssociation.h"
#include "BaseServerConstants.h"
#include "BaseServerIndication.h"
#include "CIMAlertIndication.h"
#include "MPMRA.h"
#include "OperationalStatus.h"
#include "SFWMRA.h"
#include "ZKLCommon.h"
#include "ZKLUtil.h"
#include "ZKL_ComputerSystem.h"
#include "ZKL_ComputerSystemChassis.h"
#include "ZKL_OperatingSystem.h"
#include "ZKL_SystemFirmware.h"
#include "ZKL_ZKLSoftwareIdentity.h"

using CmpiCpp::CmpiArgs;
using CmpiCpp::CmpiArray;
using CmpiCpp::CmpiContext;
using CmpiCpp::CmpiInstance;
using CmpiCpp::CmpiMethodResult;
using CmpiCpp::CmpiName;
using CmpiCpp::CmpiObjectPath;
using CmpiCpp::CmpiStatus;

namespace ZKL {

namespace {

const char OBJECTS_FAILED[] = "_cmpiManagedInstanceFactory failed to create objects!";
const char FIRMWARE_FAILED[] = "_cmpiManagedInstanceFactory failed to create firmware objects!";
const char INVALID_EVENT[] = "Invalid value for EventID parameter in SendTestEvent()";

// Decides whether a request needs the status roll-up; requests for other classes go to the
// collection directly and never take the status lock.
bool isComputerSystem(const CmpiObjectPath &path) {
    return path.getClassName() == CmpiName(::ZKL_ComputerSystem);
}

// Both codes count as a missing argument, which lets _sendTestIndication go on to the second
// argument name instead of failing.
bool absent(const CmpiStatus &status) {
    return status.getRC() == CMPI_RC_ERR_NO_SUCH_PROPERTY ||
           status.getRC() == CMPI_RC_ERR_NOT_FOUND;
}

// Only selects the error text; a wrong type is refused with the same return code as other argument
// errors.
bool badType(const CmpiStatus &status) {
    return status.getRC() == CMPI_RC_ERR_TYPE_MISMATCH ||
           status.getRC() == CMPI_RC_ERR_INVALID_DATA_TYPE;
}

// The worker pass's alert for a shutdown cause, 0 for none.
int shutdownEvent(int cause) {
    switch (cause) {
    case SHUTDOWN_CAUSE_SVL:
        return 200;
    case SHUTDOWN_CAUSE_THERMAL:
        return 201;
    case SHUTDOWN_CAUSE_FAN_FAILURE:
        return 203;
    case SHUTDOWN_CAUSE_VRM_FAILURE:
        return 204;
    // A cause without an event sends nothing, yet the worker pass still resets it to none.
    default:
        return 0;
    }
}

} // namespace

ZKLBaseServerProvider::ZKLBaseServerProvider(const CmpiCpp::CmpiBroker &broker, Logger &logger)
    : CollectionProvider(logger), _indicationsEnabled(false), _startAlertSent(false),
      _heartbeatEnabled(false), _pendingTestEvent(0), _shutdownCause(SHUTDOWN_CAUSE_NONE),
      _postErrorOccurred(false), _timeOfLastStateChange(0), _computerSystemMRA(nullptr) {
    // Both brokers are registered before anything else in the body, because the model helpers and
    // the alert sender fetch them from there rather than from this object.
    ZKLUtil::setBroker(broker);
    BaseServerIndication::setPluginBroker(broker.toCMPI());
    pthread_mutex_init(&_statusMutex, nullptr);
    pthread_mutex_init(&_pendingMutex, nullptr);
    pthread_mutex_init(&_modelMutex, nullptr);
    pthread_mutex_init(&_workerMutex, nullptr);
    _heartbeatEnabled = ZKLUtil::HeartBeatIndicationsEnabled();
    _logger.info("cxtor()");
    // Best effort: a missing management source or a failed write is logged and the provider is
    // still constructed.
    setMPHostName();
    _logger.info("ZKL Providers Version:%s\n", BASESERVER_PROVIDER_VERSION.c_str());
}

ZKLBaseServerProvider::~ZKLBaseServerProvider() {
    _logger.info("dxtor()");
    // The computer system only borrows the source and never touches it
    // while it is destroyed.
    delete _computerSystemMRA;
    _computerSystemMRA = nullptr;
    // Destroying a locked mutex is undefined in POSIX, so no request or worker pass may still be
    // running in this object.
    pthread_mutex_destroy(&_statusMutex);
    pthread_mutex_destroy(&_pendingMutex);
    pthread_mutex_destroy(&_modelMutex);
    pthread_mutex_destroy(&_workerMutex);
}

void ZKLBaseServerProvider::setMPHostName() {
    MPMRA *mp = mpMRAFactory(_logger);
    if (mp == nullptr) {
        _logger.error("failed to create MPMRA from factory!");
        return;
    }
    if (mp->setHostName(ZKLUtil::getHostName()) != 0)
        _logger.error("failed to set Host Name in MP!");
    delete mp;
}

// The emptiness test and the build run under one lock, so two first requests cannot both fill the
// collection. While the collection stays empty, each further call tries the build again.
void ZKLBaseServerProvider::prepare(const CmpiContext &context) {
    AutoMutex lock(&_modelMutex);
    if (_instances.size() == 0)
        _cmpiManagedInstanceFactory(context);
}

// Runs with _modelMutex held by prepare. The system part and the firmware part are independent: a
// computer-system source that is missing or returns no data is logged, and the firmware instances
// are still built.
void ZKLBaseServerProvider::_cmpiManagedInstanceFactory(const CmpiContext &context) {
    _logger.info("_cmpiManagedInstanceFactory");
    ComputerSystemMRADataObject record(_logger);
    queryHypervisorCaption(context);
    // Without a hypervisor start time (or with one that is no CIM date-time)
    // the record keeps the platform's own boot time; a model that could
    // never be built would leave every class empty.
    if (!_lastStartTime.empty()) {
        try {
            CmpiCpp::CmpiDateTime started = CmpiCpp::makeCmpiDateTime(
                CmpiCpp::CmpiBroker(ZKLUtil::getBroker()), _lastStartTime);
            record.setLastBootUpTime(static_cast<long>(started.getTimeT()));
        } catch (const CmpiStatus &status) {
            _logger.error("ignoring hypervisor LastStartTime %s: %s", _lastStartTime.c_str(),
                          status.str().c_str());
        }
    }
    // The caption, like the start time above, is put into the record before getFirstData is handed
    // it; it is empty when the hypervisor query failed.
    record.setHostOSCaption(_osCaption);

    // An earlier attempt that built nothing may have left its source.
    delete _computerSystemMRA;
    _computerSystemMRA = computerSystemMRAFactory(_logger);
    if (_computerSystemMRA == nullptr) {
        _logger.error("failed to create _computerSystemMRA from factory!");
    } else if (_computerSystemMRA->getFirstData(false, &record) != 0) {
        _logger.error("failed to _computerSystemMRA::getFirstData()");
    } else {
        _buildSystemInstances(record);
    }
    _buildFirmwareInstances();
}

void ZKLBaseServerProvider::_buildSystemInstances(ComputerSystemMRADataObject &record) {
    const std::string &ns = BASESERVER_NAMESPACE;
    try {
        // A getter that leaves its argument alone keeps the earlier value.
        shutdownCauseEnum cause = SHUTDOWN_CAUSE_NONE;
        // Starts from the cause already held, because the getter's result is not checked. memcpy
        // carries the plain int into the enumeration, the reverse of enumValue, so a number
        // outside the enumerators passes through unchanged.
        int before = _shutdownCause.load();
        std::memcpy(&cause, &before, sizeof cause);
        record.getShutdownCause(cause);
        _shutdownCause = enumValue(cause);
        bool postErrors = _postErrorOccurred.load();
        record.getPostErrOccurred(postErrors);
        _postErrorOccurred = postErrors;
        // The code and message lists are filled only when the flag is set; the worker pass hands
        // them to the sender for event 202.
        if (postErrors) {
            _logger.info("Getting post error information");
            record.getPostErrorCodes(_postErrorCodes);
            record.getPostErrorMessages(_postErrorMessages);
        }
        // The ends of an association are created before the association itself, since the links
        // take the raw pointers. Moving a link above one of its ends would leave it nothing to
        // point to.
        auto *system = new ZKL_ComputerSystem(_logger, ns, record, _computerSystemMRA);
        _instances.createInstance(system);
        auto *os = new ZKL_OperatingSystem(_logger, ns, record);
        _instances.createInstance(os);
        _instances.createInstance(new ZKL_RunningOS(_logger, ns, os, system));
        _instances.createInstance(new ZKL_InstalledOS(_logger, ns, os, system));
        auto *chassis = new ZKL_ComputerSystemChassis(_logger, ns, record);
        _instances.createInstance(chassis);
        _instances.createInstance(
            new ZKL_ComputerSystemPackage(_logger, ns, chassis, system, record));
        auto *identity = new ZKL_ZKLSoftwareIdentity(_logger, ns, record);
        _instances.createInstance(identity);
        _instances.createInstance(
            new ZKL_ZKLInstalledSoftwareIdentity(_logger, ns, identity, system));
    } catch (const std::bad_alloc &) {
        // Only a failed allocation becomes a CMPI status with this text; other exceptions pass
        // through to the request as they are.
        _logger.error("%s", OBJECTS_FAILED);
        throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, OBJECTS_FAILED);
    }
}

// Each image adds three instances: the firmware itself and two links from the computer system's
// path to the image's path. Two images therefore add six.
void ZKLBaseServerProvider::_buildFirmwareInstances() {
    const std::string &ns = BASESERVER_NAMESPACE;
    SFWMRADataObject firmware(_logger);
    SFWMRA *source = sfwMRAFactory(_logger);
    if (source == nullptr) {
        _logger.error("failed to create System Firmware MRA from factory!");
        return;
    }
    try {
        // Numbers the images from 1 in the order the source returns them, so three images get 1, 2
        // and 3.
        int ordinal = 1;
        int rc = source->getFirstData(&firmware);
        while (rc == 0) {
            try {
                auto *image = new ZKL_SystemFirmware(_logger, ns, firmware, ordinal);
                _instances.createInstance(image);
                _instances.createInstance(new ZKL_SystemElementFirmwareIdentity(
                    _logger, ns, firmware, ZKLUtil::getComputerSystemPath(), image->getPath()));
                _instances.createInstance(new ZKL_SystemInstalledFirmwareIdentity(
                    _logger, ns, ZKLUtil::getComputerSystemPath(), image->getPath()));
            } catch (const std::bad_alloc &) {
                _logger.error("%s", FIRMWARE_FAILED);
                throw CmpiStatus(CMPI_RC_ERROR_SYSTEM, FIRMWARE_FAILED);
            }
            // Any non-zero result ends the loop, so the end of the data and a read error are
            // treated alike and the images built so far stay.
            rc = source->getNextData(&firmware);
            ++ordinal;
        }
    } catch (...) {
        // The source is a raw pointer, so it is freed here before the exception goes on; the
        // normal path frees it below.
        delete source;
        throw;
    }
    delete source;
}

// Takes the caption and start time from the first hypervisor identity that is not the alternate
// boot bank. A caption once found is kept and ends later calls early; after a failure the next
// model build asks again.
void ZKLBaseServerProvider::queryHypervisorCaption(const CmpiContext &context) {
    CmpiCpp::CmpiMBService service(ZKLUtil::getBroker(), _logger);
    CmpiObjectPath path =
        CmpiCpp::makeCmpiObjectPath(CmpiCpp::CmpiBroker(ZKLUtil::getBroker()), "root/cimv2",
                                    "VMware_HypervisorSoftwareIdentity");
    if (!_osCaption.empty())
        return;
    std::string failure;
    try {
        CmpiCpp::CmpiEnumeration hypervisors = service.enumInstances(context, path, nullptr);
        while (hypervisors.hasNext()) {
            CmpiInstance instance = hypervisors.getNext();
            std::string name = instance.getProperty("ElementName").str();
            if (name.find("Alt Boot Bank") != std::string::npos)
                continue;
            // The caption is stored before the start time is read. If that second read throws, the
            // cleanup below drops the caption too, so one is not kept without the other.
            _osCaption = name;
            _lastStartTime = instance.getProperty("LastStartTime").str();
            _logger.info("VMware Caption: %s, Last Boot Up Time: %s", _osCaption.c_str(),
                         _lastStartTime.c_str());
            break;
        }
        // Covers both an enumeration with no usable instance and a chosen instance whose
        // ElementName is empty.
        if (_osCaption.empty())
            failure = "no instance outside the alternate boot bank";
    } catch (const CmpiStatus &status) {
        failure = status.str();
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    if (failure.empty())
        return;
    _osCaption.clear();
    _lastStartTime.clear();
    // The query can be repeated while the model is empty, so the warning is written once per
    // provider object.
    if (!_captionFailureLogged) {
        _captionFailureLogged = true;
        _logger.warn("no operating system caption from %s: %s", path.str().c_str(),
                     failure.c_str());
    }
}

// ---- instance requests

void ZKLBaseServerProvider::enumInstances(const CmpiContext &context, const CmpiObjectPath &path,
                                          const char **properties,
                                          CmpiCpp::CmpiInstanceResult &result) {
    prepare(context);
    if (!isComputerSystem(path)) {
        _instances.enumInstances(result, context, path, properties);
        return;
    }
    // Held until the enumeration ends, so both arrays come from the same state of the table and a
    // PostStatus call waits meanwhile.
    AutoMutex lock(&_statusMutex);
    CmpiArray status = buildOpStatusArray();
    CmpiArray classNames = buildOpStatusClassNames();
    // The wrapper stands between the collection and the real result and is given the roll-up
    // arrays, so the stored computer-system instance need not know the posted statuses.
    AddOpStatusInstanceResult wrapper(result, status, classNames, _timeOfLastStateChange);
    _instances.enumInstances(wrapper, context, path, properties);
}

void ZKLBaseServerProvider::getInstance(const CmpiContext &context, const CmpiObjectPath &path,
                                        const char **properties,
                                        CmpiCpp::CmpiInstanceResult &result) {
    prepare(context);
    bool found = false;
    if (!isComputerSystem(path)) {
        found = _instances.getInstance(result, context, path, properties);
    } else {
        AutoMutex lock(&_statusMutex);
        CmpiArray status = buildOpStatusArray();
        CmpiArray classNames = buildOpStatusClassNames();
        AddOpStatusInstanceResult wrapper(result, status, classNames, _timeOfLastStateChange);
        found = _instances.getInstance(wrapper, context, path, properties);
    }
    // Thrown after the status lock has been released, for any class whose path matches no
    // instance.
    if (!found)
        throw CmpiStatus(CMPI_RC_ERR_NOT_FOUND);
}

void ZKLBaseServerProvider::activateFilter(const CmpiContext &context, const CMPISelectExp *,
                                           const std::string &, const CmpiObjectPath &, bool) {
    // Builds the model before indications are enabled, so the shutdown cause and POST errors are
    // already recorded when a worker pass may start sending. The filter itself is not looked at.
    prepare(context);
    _indicationsEnabled = true;
}

void ZKLBaseServerProvider::enableIndications(const CmpiContext &) {
    _indicationsEnabled = true;
}

void ZKLBaseServerProvider::disableIndications(const CmpiContext &) {
    // Waits for whoever holds the shared delivery lock before the flag is cleared. A pass that has
    // already read the flag does not read it again.
    std::lock_guard<std::mutex> serialised(CIMAlertIndication::deliveryLock());
    _indicationsEnabled = false;
}

// ---- methods, worker pass and roll-up

void ZKLBaseServerProvider::invokeMethod(const CmpiContext &context, const CmpiObjectPath &,
                                         const CmpiName &method, const CmpiArgs &in,
                                         CmpiMethodResult &result) {
    // Dispatches on the method name alone; the object path is ignored. PerformWork delivers the
    // worker pass's return value, which is 0 whether or not alerts were sent.
    if (method == CmpiName(::PerformWork)) {
        result.deliver(_backgroundWorker(context));
    } else if (method == CmpiName("PostStatus")) {
        _postStatus(in, result);
    } else if (method == CmpiName("SendTestIndication")) {
        _sendTestIndication(in, result);
    } else {
        throw CmpiStatus(CMPI_RC_ERR_METHOD_NOT_FOUND);
    }
}

// Reads and checks both arguments before the table is touched, so a refused call leaves the posted
// statuses as they were.
void ZKLBaseServerProvider::_postStatus(const CmpiArgs &in, CmpiMethodResult &result) {
    std::string className;
    try {
        className = static_cast<std::string>(in.getArg("ClassName"));
    } catch (const CmpiStatus &status) {
        _logger.error("Error fetching ClassName arg: %s", status.str().c_str());
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "ClassName");
    }
    unsigned short status = 0;
    try {
        status = static_cast<unsigned short>(in.getArg("Status"));
    } catch (const CmpiStatus &failure) {
        _logger.error("Error fetching Status arg: %s", failure.str().c_str());
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "Status");
    }
    if (className.size() > MAX_STATUS_CLASS_NAME) {
        // The lock is needed here for the logged-once flag, not for the table. It is released by
        // scope when the exception leaves.
        AutoMutex lock(&_statusMutex);
        if (!_longNameLogged) {
            _longNameLogged = true;
            _logger.error("PostStatus refused: class name longer than %zu characters (%zu)",
                          MAX_STATUS_CLASS_NAME, className.size());
        }
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "ClassName");
    }
    _logger.info("Received status update from %s -> %d", className.c_str(), status);
    {
        AutoMutex lock(&_statusMutex);
        // The limit applies to new class names only: with a full table, a class already in it can
        // still update its status.
        if (_statusByClass.count(className) == 0 && _statusByClass.size() >= MAX_STATUS_ENTRIES) {
            if (!_fullTableLogged) {
                _fullTableLogged = true;
                _logger.error("PostStatus refused: no room for the status of %s (%zu classes "
                              "posted already)",
                              className.c_str(), _statusByClass.size());
            }
            throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, "ClassName");
        }
        // A repeated post replaces the earlier value, so each class counts once in the roll-up,
        // with its latest status.
        _statusByClass[className] = status;
        std::string text;
        for (const auto &entry : _statusByClass)
            text += "(" + entry.first + ", " + std::to_string(entry.second) + ") ";
        _logger.info("Group status now %s", text.c_str());
    }
    result.deliver(0u);
}

void ZKLBaseServerProvider::_sendTestIndication(const CmpiArgs &in, CmpiMethodResult &result) {
    // Exactly one argument is allowed, so EventID and TestIndicationID are alternatives and cannot
    // be sent together.
    if (in.getArgCount() != 1) {
        _logger.error("Incorrect number of arguments in SendTestEvent()");
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER);
    }
    unsigned int value = 0;
    std::string error;
    try {
        value = static_cast<unsigned int>(in.getArg("EventID"));
    } catch (const CmpiStatus &status) {
        // Only a missing EventID leads to the second name. An EventID that is present with a wrong
        // type is reported at once.
        if (absent(status)) {
            try {
                value = static_cast<unsigned int>(in.getArg("TestIndicationID"));
            } catch (const CmpiStatus &other) {
                if (absent(other))
                    error = "TestIndicationID parameter not found in SendTestEvent()";
                else if (badType(other))
                    error = "Invalid type for TestIndicationID parameter in SendTestEvent()";
                else
                    error = "Error getting TestIndicationID parameter in SendTestEvent(): " +
                            other.getMsg();
            }
        } else if (badType(status)) {
            error = "Invalid type for EventID parameter in SendTestEvent()";
        } else {
            error = "Error getting EventID parameter in SendTestEvent(): " + status.getMsg();
        }
    }
    if (!error.empty()) {
        _logger.error("%s", error.c_str());
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, error);
    }
    const int eventId = static_cast<int>(value);
    // Accepts 101, 102 and 103; event 100, the heartbeat, is refused. A value too large for int,
    // such as 4294967295, turns into -1 and is refused as well.
    if (eventId <= 100 || eventId > 103) {
        _logger.error("%s", INVALID_EVENT);
        throw CmpiStatus(CMPI_RC_ERR_INVALID_PARAMETER, INVALID_EVENT);
    }
    AutoMutex lock(&_pendingMutex);
    // There is one slot for a waiting test event. The answer is 0 when this call fills it and 3
    // when an earlier event has not been sent yet, in which case the new one is dropped.
    unsigned int answer = 3;
    if (_pendingTestEvent == 0) {
        _pendingTestEvent = eventId;
        answer = 0;
    }
    result.deliver(answer);
}

unsigned int ZKLBaseServerProvider::_backgroundWorker(const CmpiContext &context) {
    // Serialises whole passes, so the start alert and the recorded events are not sent twice by
    // overlapping calls. It is taken before the model lock and the pending lock, an order new code
    // should keep.
    AutoMutex pass(&_workerMutex);
    prepare(context);
    _logger.info("::_backgroundWorker");
    // Nothing is consumed while indications are off: the shutdown cause, POST error flag and
    // pending test event wait for a later pass.
    if (!_indicationsEnabled)
        return 0;
    _logger.info("Creating BaseServerIndication object");
    BaseServerIndication sender(_logger, BASESERVER_NAMESPACE);
    _logger.info("Done creating BaseServerIndication object");
    auto send = [&](int eventId) {
        sender.sendIndication(eventId, "", _postErrorCodes, _postErrorMessages, context);
    };
    // Sent once per provider object. The flag is set after the send, so a send that throws is
    // tried again in the next pass.
    if (!_startAlertSent) {
        send(1);
        _startAlertSent = true;
    }
    if (_heartbeatEnabled)
        send(100);
    // Works on a copy and resets the cause after the send, so each recorded cause gives at most
    // one successful alert; for SHUTDOWN_CAUSE_THERMAL that is event 201.
    const int cause = _shutdownCause;
    if (cause != SHUTDOWN_CAUSE_NONE) {
        int event = shutdownEvent(cause);
        if (event != 0)
            send(event);
        _shutdownCause = SHUTDOWN_CAUSE_NONE;
    }
    if (_postErrorOccurred) {
        // Cleared before the send, unlike the cause above, so event 202 is not repeated if sending
        // throws.
        _postErrorOccurred = false;
        send(202);
    }
    if (ZKLUtil::TestIndicationsEnabled())
        send(101);
    {
        // Held across the send, so a SendTestIndication call arriving now waits and then finds the
        // slot empty.
        AutoMutex lock(&_pendingMutex);
        if (_pendingTestEvent != 0) {
            int event = _pendingTestEvent;
            _pendingTestEvent = 0;
            send(event);
        }
    }
    return 0;
}

void ZKLBaseServerProvider::cleanup(const CmpiContext &context, bool terminating) {
    // The stop alert goes out only on a real termination and only if indications are enabled;
    // event 2 needs no POST data, hence the empty lists.
    if (!terminating || !_indicationsEnabled)
        return;
    BaseServerIndication sender(_logger, BASESERVER_NAMESPACE);
    sender.sendIndication(2, "", std::vector<unsigned char>(), std::vector<std::string>(), context);
}

// Puts the overall status in slot 0 and the posted statuses after it. The caller must hold
// _statusMutex. With nothing posted, the result is a single OPSTATUS_OK.
CmpiArray ZKLBaseServerProvider::buildOpStatusArray() {
    operationalStatus worst = OPSTATUS_OK;
    for (const auto &entry : _statusByClass)
        worst = updateWorst(worst, opstatusFromUint16(entry.second));
    // Only the overall value is folded into the milder state. A class that posted a stopped status
    // keeps it in its own slot, while slot 0 shows degraded if that was the worst.
    if (worst == OPSTATUS_NON_RECOVERABLE_ERROR)
        worst = OPSTATUS_ERROR;
    else if (worst == OPSTATUS_STOPPED)
        worst = OPSTATUS_DEGRADED;
    CmpiArray array =
        CmpiCpp::makeCmpiArray(CmpiCpp::CmpiBroker(ZKLUtil::getBroker()),
                               static_cast<unsigned>(_statusByClass.size() + 1), CMPI_uint16);
    array.setElementAt(0, static_cast<unsigned short>(worst));
    unsigned i = 1;
    for (const auto &entry : _statusByClass)
        array.setElementAt(i++, entry.second);
    return array;
}

// Walks the table the same way as buildOpStatusArray, so slot i here names the class whose status
// is in slot i there. That holds only if both are called under one hold of _statusMutex.
CmpiArray ZKLBaseServerProvider::buildOpStatusClassNames() {
    CmpiArray array =
        CmpiCpp::makeCmpiArray(CmpiCpp::CmpiBroker(ZKLUtil::getBroker()),
                               static_cast<unsigned>(_statusByClass.size() + 1), CMPI_string);
    // Slot 0 names the computer system itself, matching the overall status in the other array.
    array.setElementAt(0, ::ZKL_ComputerSystem);
    unsigned i = 1;
    for (const auto &entry : _statusByClass)
        array.setElementAt(i++, entry.first);
    return array;
}

} // namespace ZKL
