// libZKLSFWMRA: the system firmware images of the server.
#pragma once

#include <memory>
#include <string>

#include "ZKLMRACommon.h"

namespace zkl_mra {
class Cursor;
}

class ZKL_MRA_EXPORT SFWMRADataObject {
  public:
    explicit SFWMRADataObject(Logger &log);
    ~SFWMRADataObject();
    SFWMRADataObject(const SFWMRADataObject &) = default;
    SFWMRADataObject &operator=(const SFWMRADataObject &) = default;

    int getSFWCaption(std::string &out);
    int getSFWElementName(std::string &out);
    int getSFWVersion(std::string &out);
    int getSFWIdentityInfo(std::string &out);
    int getSFWReleaseDate(long &out); // seconds since the epoch
    int getSFWActive(bool &out);

  private:
    friend class SFWMRA;
    MRARecordBinding _record;
};

// Not polymorphic: callers delete it with a plain delete.
class ZKL_MRA_EXPORT SFWMRA {
  public:
    explicit SFWMRA(Logger &log);
    ~SFWMRA();
    SFWMRA(const SFWMRA &) = delete;
    SFWMRA &operator=(const SFWMRA &) = delete;

    // 0 when a firmware record was loaded; 2 when none is left.
    int getFirstData(SFWMRADataObject *data);
    int getNextData(SFWMRADataObject *data);

  private:
    std::unique_ptr<zkl_mra::Cursor> _cursor;
};

ZKL_MRA_EXPORT SFWMRA *sfwMRAFactory(Logger &log);
