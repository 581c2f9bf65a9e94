// libZKLBladeMRA: where a blade server sits in its enclosure and rack.
#pragma once

#include <string>

#include "ZKLMRACommon.h"

class ZKL_MRA_EXPORT BladeMRADataObject {
  public:
    explicit BladeMRADataObject(Logger &log);
    ~BladeMRADataObject();
    BladeMRADataObject(const BladeMRADataObject &) = default;
    BladeMRADataObject &operator=(const BladeMRADataObject &) = default;

    bool isBlade(); // true on a blade server
    int getEnclosureName(std::string &out);
    int getRackName(std::string &out);
    int getRackUUID(std::string &out);
    int getBladeName(std::string &out);
    int getBladeBay(std::string &out);

  private:
    friend class BladeMRA;
    MRARecordBinding _record;
};

// Not polymorphic: callers delete it with a plain delete.
class ZKL_MRA_EXPORT BladeMRA {
  public:
    explicit BladeMRA(Logger &log);
    ~BladeMRA();
    BladeMRA(const BladeMRA &) = delete;
    BladeMRA &operator=(const BladeMRA &) = delete;

    // Loads the blade record; 0 on success.
    int getFirstData(BladeMRADataObject *data);
};

ZKL_MRA_EXPORT BladeMRA *BladeMRAFactory(Logger &log);
