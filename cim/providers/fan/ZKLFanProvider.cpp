// The fan provider object: model building, request forwarding and the
// worker pass.
#include "ZKLFanProvider.h"

#include <memory>
#include <vector>

#include "AutoMutex.h"
#include "FanAssociations.h"
#include "FanConstants.h"
#include "FanDevices.h"
#include "CIMAlertIndication.h"
#include "FanIndication.h"
#include "FanRedundancy.h"
#include "ZKLCommon.h"
#include "ZKLUtil.h"

using namespace CmpiCpp;

namespace ZKL {

ZKLFanProvider::ZKLFanProvider(const CmpiBroker &broker, Logger &logger)
    : CmpiProvider(broker), CollectionProvider(logger), _indicationsEnabled(false),
      _heartbeatEnabled(false), _fanMRA(nullptr), _fanRedundancyMRA(nullptr) {
    // Set up before anything that can throw, because the catch block below destroys the mutex
    // whatever stage the constructor had reached.
    pthread_mutex_init(&_workerMutex, nullptr);
    // Has to precede the model building: managed objects such as ZKL_AutoStartFan fetch the broker
    // back through ZKLUtil::getBroker() when they make a path.
    ZKLUtil::setBroker(broker);
    FanIndication::setPluginBroker(broker.toCMPI());
    _heartbeatEnabled = ZKLUtil::HeartBeatIndicationsEnabled();
    _logger.info("cxtor()");
    try {
        _fanMRA = fanMRAFactory(_logger);
        _fanRedundancyMRA = fanRedundancyMRAFactory(_logger);
        _cmpiManagedInstanceFactory();
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        delete _fanMRA;
        // Both pointers start as null, so this also works when one of the two factories was what
        // threw.
        delete _fanRedundancyMRA;
        pthread_mutex_destroy(&_workerMutex);
        throw;
    }
}

ZKLFanProvider::~ZKLFanProvider() {
    _logger.info("dxtor() unloading provider");
    // Only the data sources are deleted here; the managed instances belong to the collection that
    // _add() gave them to.
    delete _fanMRA;
    delete _fanRedundancyMRA;
    pthread_mutex_destroy(&_workerMutex);
}

void ZKLFanProvider::_add(CmpiManagedInstance *instance, bool visible) {
    // The collection owns the instance from here on, also when setting the
    // flag were to fail.
    _instances.createInstance(instance);
    instance->setVisible(visible);
}

// Builds the model in three stages: one group of objects per fan record, one set per redundancy
// record, then a single collection. Each association is created after both of its ends, since it
// takes them as arguments. Absent fans are built too, but hidden, so that a later worker pass can
// show them without adding objects.
void ZKLFanProvider::_cmpiManagedInstanceFactory() {
    FanMRADataObject fanData(_logger);
    FanMRARedundancyDataObject redundancyData(_logger);
    _logger.info("_cmpiManagedInstanceFactory");
    int fanNumber = 1;
    int setNumber = 1;
    bool anyRecord = false;
    // What the later stages need of a fan: its group to match it with a set, and its presence for
    // the visibility of its memberships. The fan pointer is borrowed from the collection.
    struct Entry {
        int groupId;
        bool present;
        ZKL_Fan *fan;
    };
    std::vector<Entry> fans;
    const CmpiObjectPath chassis = ZKLUtil::getChassisPath();
    const CmpiObjectPath system = ZKLUtil::getComputerSystemPath();

    // A factory that yields no source leaves that kind of object out.
    int rc = _fanMRA != nullptr ? _fanMRA->getFirstData(false, &fanData) : 1;
    // A null source arrives here as well, with rc set to 1, and is logged like a failed read.
    if (rc != 0)
        _logger.error("failed to _fanMRA::getFirstData()");
    while (rc == 0) {
        anyRecord = true;
        bool present = true;
        fanStatusEnum status = FAN_STATUS_UNKNOWN;
        // Only a successful read of "not present" hides the fan; if the status can't be read, it
        // stays visible.
        if (fanData.getFanStatus(status) == 0 && status == FAN_STATUS_NOT_PRESENT)
            present = false;
        auto *module = new ZKL_FanModule(_logger, fanNameSpace, fanNumber, fanData);
        _add(module, present);
        auto *location = new ZKL_FanLocation(_logger, fanNameSpace, fanNumber, fanData);
        _add(location, present);
        auto *slot = new ZKL_FanSlot(_logger, fanNameSpace, fanNumber, fanData);
        // The slot, and its link to the chassis below, stay visible when the fan is out.
        _add(slot);
        int groupId = -1;
        auto *fan = new ZKL_Fan(_logger, fanNameSpace, fanNumber, fanData, groupId);
        _add(fan, present);
        fans.push_back({groupId, present, fan});
        int rpm = 0;
        float percent = 0;
        // One readable speed is enough. If the percentage fails but the rpm read returns 0, the
        // sensor is visible; it is hidden when both fail or the fan is absent. The values
        // themselves are not used here.
        const bool sensorVisible =
            present && !(fanData.getFanPercentSpeed(percent) != 0 && fanData.getFanSpeed(rpm) != 0);
        auto *sensor = new ZKL_FanSpeedSensor(_logger, fanNameSpace, fanNumber, fanData);
        _add(sensor, sensorVisible);

        _add(new ZKL_AssociatedFanSensor(_logger, fanNameSpace, fan, sensor), sensorVisible);
        _add(new ZKL_SystemFanSensor(_logger, fanNameSpace, sensor, system), sensorVisible);
        _add(new ZKL_RealizesFan(_logger, fanNameSpace, fan, module), present);
        _add(new ZKL_FanInSlot(_logger, fanNameSpace, module, slot), present);
        _add(new ZKL_FanElementLocation(_logger, fanNameSpace, location, module), present);
        _add(new ZKL_SystemFan(_logger, fanNameSpace, fan, system), present);
        _add(new ZKL_SystemPhysicalFan(_logger, fanNameSpace, module, chassis), present);
        _add(new ZKL_SystemFanSlot(_logger, fanNameSpace, slot, chassis));

        rc = _fanMRA->getNextData(false, &fanData);
        // 2 ends the walk quietly, while any other non-zero code ends it with an error; the fans
        // built so far are kept.
        if (rc != 0 && rc != 2)
            _logger.error("failed to _fanMRA::getNextData()");
        // Absent fans use up a number too: with the second of three missing, the third is still
        // number 3.
        ++fanNumber;
    }

    rc = _fanRedundancyMRA != nullptr ? _fanRedundancyMRA->getFirstData(false, &redundancyData) : 1;
    if (rc != 0)
        _logger.error("failed to _fanRedundancyMRA::getFirstData()");
    while (rc == 0) {
        anyRecord = true;
        auto *set = new ZKL_FanRedundancySet(_logger, fanNameSpace, setNumber, redundancyData);
        _add(set);
        _add(new ZKL_HostedFanRedundancySet(_logger, fanNameSpace, set, system));
        int groupId = 0;
        // A set whose group id can't be read stays in the model without members. With fans in
        // groups 0, 0 and 1, a set of group 0 gets two memberships.
        if (redundancyData.getFanRedundancyGroupId(groupId) == 0) {
            for (const Entry &e : fans)
                if (e.groupId == groupId)
                    _add(new ZKL_MemberOfFanRedundancy(_logger, fanNameSpace, e.fan, set),
                         e.present);
        }
        rc = _fanRedundancyMRA->getNextData(false, &redundancyData);
        if (rc != 0 && rc != 2)
            _logger.error("failed to _fanRedundancyMRA::getNextData()");
        ++setNumber;
    }

    // A redundancy record alone is enough for a collection, which then has no fan members.
    if (anyRecord) {
        auto *collection = new ZKL_FanCollection(_logger, fanNameSpace);
        _add(collection);
        _add(new ZKL_HostedFanCollection(_logger, fanNameSpace, collection, system));
        for (const Entry &e : fans)
            _add(new ZKL_MemberOfFanCollection(_logger, fanNameSpace, e.fan, collection),
                 e.present);
    }
}

int ZKLFanProvider::_backgroundWorker(const CmpiContext &context) {
    // Two server threads may call PerformWork at once: a second pass waits
    // for the first, then finds its changes already taken over.
    AutoMutex pass(&_workerMutex);
    _logger.info("::_backgroundWorker");
    struct Change {
        bool visible;
        CmpiManagedInstance *instance;
    };
    std::vector<Change> changes;
    ZKL_FanCollection *collection = nullptr;
    // Read once, so that all fans and sets in this pass work with the same setting.
    const bool sendAlerts = _indicationsEnabled.load();
    const unsigned count = _instances.size();

    for (unsigned i = 0; i < count; ++i) {
        CmpiManagedInstance *object = _instances.getManagedInstance(i);
        bool visible = true;
        bool refreshed = false;
        if (auto *fan = dynamic_cast<ZKL_Fan *>(object)) {
            fan->manageDynamic(visible, sendAlerts, context);
            refreshed = true;
        } else if (auto *module = dynamic_cast<ZKL_FanModule *>(object)) {
            module->manageDynamic(visible);
            refreshed = true;
        } else if (auto *location = dynamic_cast<ZKL_FanLocation *>(object)) {
            location->manageDynamic(visible);
            refreshed = true;
        } else if (auto *set = dynamic_cast<ZKL_FanRedundancySet *>(object)) {
            // Sets have no visibility to refresh, so refreshed stays false for them.
            set->manageDynamic(sendAlerts, context);
        } else if (collection == nullptr) {
            collection = dynamic_cast<ZKL_FanCollection *>(object);
        }
        // Without the refreshed test, the default of true would make hidden objects of other
        // types, such as a sensor without a reading, visible again.
        if (refreshed && visible != object->visible()) {
            object->setVisible(visible);
            changes.push_back({visible, object});
        }
    }

    if (!changes.empty()) {
        for (unsigned i = 0; i < count; ++i) {
            auto *association =
                dynamic_cast<CmpiManagedInstanceAssociation *>(_instances.getManagedInstance(i));
            if (association == nullptr)
                continue;
            // A non-empty associated path marks the changed object as one end of the association.
            // If several changes touch the same association, the last one in the list decides.
            for (const Change &c : changes)
                if (!association->getAssociatedPath(c.instance->getPath()).empty())
                    association->setVisible(c.visible);
        }
    }

    if (collection != nullptr) {
        int status = 0;
        // Each call receives the status returned by the previous one, starting from 0, and the
        // result is published once. This runs after the visibility updates above.
        for (unsigned i = 0; i < count; ++i)
            status = collection->manageDynamic(status, _instances.getManagedInstance(i));
        collection->publishGroupStatus(status);
    }
    changes.clear();

    // The flag is read afresh, so indications disabled during the pass also stop the heartbeat,
    // although sendAlerts kept its earlier value.
    if (_indicationsEnabled.load() && _heartbeatEnabled) {
        _logger.info("Creating FanIndication object");
        std::unique_ptr<FanIndication> sender(new FanIndication(_logger, fanNameSpace));
        _logger.info("Done creating FanIndication object");
        sender->sendIndication(100, 0, 0, true, "", context);
    }

    // Comes last, so that getInstance() is called after the group status has been published.
    for (unsigned i = 0; i < count; ++i)
        if (auto *c = dynamic_cast<ZKL_FanCollection *>(_instances.getManagedInstance(i)))
            ZKLUtil::postStatus(_logger, context, c->getInstance());
    return 0;
}

// The filter and class are ignored: activating any filter turns indications on for the whole
// provider.
void ZKLFanProvider::activateFilter(const CmpiContext &, const CMPISelectExp *, const std::string &,
                                    const CmpiObjectPath &, bool) {
    _indicationsEnabled.store(true);
}

void ZKLFanProvider::enableIndications(const CmpiContext &) {
    _indicationsEnabled.store(true);
}

void ZKLFanProvider::disableIndications(const CmpiContext &) {
    // Waits for whatever holds the delivery lock before clearing the flag, so that work has
    // finished by the time this call returns.
    std::lock_guard<std::mutex> serialised(CIMAlertIndication::deliveryLock());
    _indicationsEnabled.store(false);
}

void ZKLFanProvider::invokeMethod(const CmpiContext &context, const CmpiObjectPath &,
                                  const CmpiName &method, const CmpiArgs &,
                                  CmpiMethodResult &result) {
    // Stays 1 for a method other than PerformWork; a completed worker pass makes it 0.
    unsigned int rc = 1;
    if (method == CmpiName(::PerformWork))
        rc = static_cast<unsigned int>(_backgroundWorker(context));
    result.deliver(rc);
}

} // namespace ZKL
