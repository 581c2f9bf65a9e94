// libZKLSmBios: the SMBIOS reader of the server maker.
#pragma once

#include <memory>
#include <string>

#include "ZKLMRACommon.h"

// The maker's OEM structure that carries the server system id.
struct VRNServerSystemIdRecord {
    unsigned char type = 0;
    unsigned short handle = 0;
    std::string serverSystemId;
};

class ZKL_MRA_EXPORT SmBios {
  public:
    explicit SmBios(Logger &log);
    ~SmBios();
    SmBios(const SmBios &) = delete;
    SmBios &operator=(const SmBios &) = delete;

    // Reads the table; 0 on success.
    int scan();
    // After a successful scan: the server-system-id record, owned by this
    // reader, or null when the table holds none.
    const VRNServerSystemIdRecord *getVRNServerSystemId() const;

  private:
    std::unique_ptr<VRNServerSystemIdRecord> _serverSystemId;
};
