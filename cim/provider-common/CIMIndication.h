// Base of the alert-indication builder: the indication's class, namespace,
// severity and process-wide sequence number; makes the object path and the
// indication-level properties.
#pragma once

#include <string>

#include "CmpiCpp.h"
#include "Logger.h"
#include "ZKLExport.h"

namespace ZKL {

class ZKL_COMMON_API CIMIndication {
  public:
    // Takes the next sequence number of the process (the first is 1).
    CIMIndication(Logger &logger, const std::string &className, const std::string &nameSpace,
                  int perceivedSeverity);
    virtual ~CIMIndication();

    // The sequence number that ends this object's IndicationIdentifier.
    unsigned int getId() const { return _id; }

    // namespace, class and host name; no keys.
    virtual CmpiCpp::CmpiObjectPath getPath();
    // IndicationIdentifier, PerceivedSeverity, IndicationTime.
    virtual void addProperties(CmpiCpp::CmpiInstance &instance);
    virtual CmpiCpp::CmpiInstance getInstance() = 0;

  protected:
    std::string _className;
    std::string _nameSpace;
    int _perceivedSeverity;
    unsigned int _id;
    Logger _logger;
};

} // namespace ZKL
