// The alert sender of the base-server plug-in: looks an event up in the
// catalogue of ZKL_BaseServerIndication, builds the alert with the base
// server's extensions (POST error variables, trap mapping) and delivers it
// through the CIM server. One object per worker pass or clean-up.
#pragma once

#include <string>
#include <vector>

#include "CmpiCpp.h"
#include "Logger.h"

namespace ZKL {

class IndicationDB;

class BaseServerIndication {
  public:
    static const std::string INDICATION_CLASS;

    BaseServerIndication(Logger &logger, const std::string &nameSpace);
    ~BaseServerIndication();

    // The code and message lists are read only for event 202; a code
    // without a message is paired with the empty text.
    void sendIndication(int eventId, const std::string &alertingManagedElement,
                        const std::vector<unsigned char> &postErrorCodes,
                        const std::vector<std::string> &postErrorMessages,
                        const CmpiCpp::CmpiContext &context);

    // The broker handed to this plug-in, through which its alerts go out
    // (the process-wide one serves the plug-ins of the whole process).
    static void setPluginBroker(const CMPIBroker *broker);

  private:
    BaseServerIndication(const BaseServerIndication &) = delete;
    BaseServerIndication &operator=(const BaseServerIndication &) = delete;

    std::string _namespace;
    Logger _log;
    IndicationDB *_catalogue;
};

} // namespace ZKL
