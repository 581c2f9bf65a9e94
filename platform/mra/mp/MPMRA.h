// libZKLMPMRA: settings the host hands to the management processor.
#pragma once

#include <string>

#include "ZKLMRACommon.h"

class ZKL_MRA_EXPORT MPMRA {
  public:
    virtual ~MPMRA();
    // Stores the host name in the management processor; 0 on success.
    virtual int setHostName(const std::string &name) = 0;
};

ZKL_MRA_EXPORT MPMRA *mpMRAFactory(Logger &log);
