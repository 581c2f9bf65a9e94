// The base-server provider: serves the computer system, chassis, operating
// system, firmware and software identity from a model it builds on the
// first request, keeps the status roll-up that other plug-ins post, and
// sends the base server's alerts from its worker pass.
//
// Locks: _pendingMutex (the queued test alert), _modelMutex (the model
// build) and _statusMutex (the status map). No two are held at once; the
// model and status mutexes are taken before the collection's, never after.
#pragma once

#include <pthread.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "CmpiCpp.h"
#include "CollectionProvider.h"
#include "ComputerSystemMRA.h"
#include "Logger.h"

namespace ZKL {

class ZKLBaseServerProvider : public CollectionProvider {
  public:
    ZKLBaseServerProvider(const CmpiCpp::CmpiBroker &broker, Logger &logger);
    ~ZKLBaseServerProvider() override;

    // Posted statuses are kept for the provider's life and go into every
    // answer with the computer system, so what posts may add is bounded:
    // CIM class names are short, and few classes post.
    static constexpr size_t MAX_STATUS_CLASS_NAME = 256;
    static constexpr size_t MAX_STATUS_ENTRIES = 64;

    // The computer system carries the status roll-up.
    void enumInstances(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                       const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    void getInstance(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                     const char **properties, CmpiCpp::CmpiInstanceResult &result) override;
    // Sends the providers-stopped alert when the server terminates.
    void cleanup(const CmpiCpp::CmpiContext &context, bool terminating) override;
    void activateFilter(const CmpiCpp::CmpiContext &context, const CMPISelectExp *filter,
                        const std::string &className, const CmpiCpp::CmpiObjectPath &path,
                        bool firstActivation) override;
    void enableIndications(const CmpiCpp::CmpiContext &context) override;
    void disableIndications(const CmpiCpp::CmpiContext &context) override;
    void invokeMethod(const CmpiCpp::CmpiContext &context, const CmpiCpp::CmpiObjectPath &path,
                      const CmpiCpp::CmpiName &method, const CmpiCpp::CmpiArgs &in,
                      CmpiCpp::CmpiMethodResult &result) override;

  protected:
    // Builds the model on the first request.
    void prepare(const CmpiCpp::CmpiContext &context) override;

  private:
    ZKLBaseServerProvider(const ZKLBaseServerProvider &) = delete;
    ZKLBaseServerProvider &operator=(const ZKLBaseServerProvider &) = delete;

    void setMPHostName();
    void _cmpiManagedInstanceFactory(const CmpiCpp::CmpiContext &context);
    void _buildSystemInstances(ComputerSystemMRADataObject &record);
    void _buildFirmwareInstances();
    void queryHypervisorCaption(const CmpiCpp::CmpiContext &context);

    unsigned int _backgroundWorker(const CmpiCpp::CmpiContext &context);
    void _postStatus(const CmpiCpp::CmpiArgs &in, CmpiCpp::CmpiMethodResult &result);
    void _sendTestIndication(const CmpiCpp::CmpiArgs &in, CmpiCpp::CmpiMethodResult &result);
    CmpiCpp::CmpiArray buildOpStatusArray();
    CmpiCpp::CmpiArray buildOpStatusClassNames();

    pthread_mutex_t _pendingMutex;
    pthread_mutex_t _modelMutex;
    // Flags read and written by concurrent requests without a lock of their
    // own, hence atomic.
    std::atomic<bool> _indicationsEnabled;
    std::atomic<bool> _startAlertSent;
    bool _heartbeatEnabled;
    int _pendingTestEvent;
    // The shutdown cause as the data library numbered it (any int).
    std::atomic<int> _shutdownCause;
    std::atomic<bool> _postErrorOccurred;
    std::vector<unsigned char> _postErrorCodes;
    std::vector<std::string> _postErrorMessages;
    long _timeOfLastStateChange;
    std::map<std::string, unsigned short> _statusByClass;
    pthread_mutex_t _statusMutex;
    // Held for a whole worker pass, so that two passes at once cannot both
    // report a boot finding or the providers-started alert.
    pthread_mutex_t _workerMutex;
    std::string _osCaption;
    std::string _lastStartTime;
    // Why the caption stayed empty is logged by the first query only; the
    // query runs again with every model build.
    bool _captionFailureLogged = false;
    // Each kind of refused post is logged once (under _statusMutex).
    bool _longNameLogged = false;
    bool _fullTableLogged = false;
    ComputerSystemMRA *_computerSystemMRA;
};

} // namespace ZKL
