// The fan plug-in's alert sender: one object per event handling, which
// looks the event up in the catalogue of ZKL_FanIndication, builds the alert
// with its trap mapping and delivers it through the CIM server.
#pragma once

#include <memory>
#include <string>

#include "CmpiCpp.h"
#include "Logger.h"

namespace ZKL {

class IndicationDB;

class FanIndication {
  public:
    FanIndication(Logger &logger, const std::string &nameSpace);
    ~FanIndication();
    FanIndication(const FanIndication &) = delete;
    FanIndication &operator=(const FanIndication &) = delete;

    // number: the fan or set number (0 for the heartbeat); fanType: the data
    // library's fan type; inGroup: the fan belongs to a redundancy group;
    // alertingElement: the text of the raising object's path.
    void sendIndication(int eventId, int number, unsigned short fanType, bool inGroup,
                        const std::string &alertingElement, const CmpiCpp::CmpiContext &context);

    // The broker handed to this plug-in, through which its alerts go out
    // (the process-wide one serves the plug-ins of the whole process).
    static void setPluginBroker(const CMPIBroker *broker);

  private:
    std::string _nameSpace;
    Logger _logger;
    IndicationDB *_db;
};

} // namespace ZKL
