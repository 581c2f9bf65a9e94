#include "CIMIndication.h"

#include <atomic>
#include <ctime>

#include "ZKLUtil.h"

namespace ZKL {

namespace {

// One sequence for every indication of the process, whichever plug-in makes
// it; plug-ins may build indications on several threads at once, so the
// increment and the read of the new value are one atomic step.
std::atomic<unsigned int> _lastIndicationId(0);

} // namespace

CIMIndication::CIMIndication(Logger &logger, const std::string &className,
                             const std::string &nameSpace, int perceivedSeverity) {
    _logger = logger;
    _logger.info("CIMIndication cxtor()");
    _className = className;
    _nameSpace = nameSpace;
    _perceivedSeverity = perceivedSeverity;
    _id = _lastIndicationId.fetch_add(1) + 1;
}

CIMIndication::~CIMIndication() {}

CmpiCpp::CmpiObjectPath CIMIndication::getPath() {
    const std::string host = ZKLUtil::getHostName();
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());
    return CmpiCpp::makeCmpiObjectPath(broker, CmpiCpp::CmpiName(_nameSpace),
                                       CmpiCpp::CmpiName(_className), CmpiCpp::CmpiName(host));
}

void CIMIndication::addProperties(CmpiCpp::CmpiInstance &instance) {
    _logger.info("CIMIndication.addProperties()");
    instance.addProperty("IndicationIdentifier", "ZKL:" + _className + ":" + std::to_string(_id));
    instance.addProperty("PerceivedSeverity", static_cast<unsigned short>(_perceivedSeverity));
    CmpiCpp::CmpiBroker broker(ZKLUtil::getBroker());
    instance.addProperty("IndicationTime", CmpiCpp::makeCmpiDateTime(broker, time(nullptr)));
}

} // namespace ZKL
