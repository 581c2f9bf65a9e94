// A small persistent key/value store for providers: one text file per named
// store under /etc/cim/, one "key value" entry per line.
#pragma once

#include <pthread.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ZKLExport.h"

namespace ZKL {

// Raised when a store's file cannot be opened or rewritten, and for names,
// keys and values the file format cannot hold. Carries the system's error
// text.
class ZKL_COMMON_API DataStoreError {
  public:
    explicit DataStoreError(const std::string &message);
    const std::string &message() const { return _message; }

  private:
    std::string _message;
};

class ZKL_COMMON_API DataStore {
  public:
    virtual ~DataStore();
    virtual int storeString(const std::string &key, const std::string &value) = 0;
    virtual std::string fetchString(const std::string &key) = 0;
    virtual bool remove(const std::string &key) = 0;
    virtual bool exists(const std::string &key) = 0;
    virtual int storeUint64(const std::string &key, unsigned long long value) = 0;
    virtual unsigned long long fetchUint64(const std::string &key) = 0;
    virtual int storeTimeT(const std::string &key, time_t value) = 0;
    virtual time_t fetchTimeT(const std::string &key) = 0;
    virtual int storeBool(const std::string &key, bool value) = 0;
    virtual bool fetchBool(const std::string &key) = 0;
};

// A new store for `name` (owned by the caller).
ZKL_COMMON_API DataStore *makeDataStore(const std::string &name);

} // namespace ZKL

class ZKL_COMMON_API DataStoreTxt : public ZKL::DataStore {
  public:
    explicit DataStoreTxt(const std::string &name);
    ~DataStoreTxt() override;
    DataStoreTxt(const DataStoreTxt &) = delete;
    DataStoreTxt &operator=(const DataStoreTxt &) = delete;

    // Keys and values must be non-empty words without white space, at most
    // 1023 bytes each; others raise ZKL::DataStoreError.
    int storeString(const std::string &key, const std::string &value) override;
    std::string fetchString(const std::string &key) override;
    bool remove(const std::string &key) override;
    bool exists(const std::string &key) override;
    int storeUint64(const std::string &key, unsigned long long value) override;
    unsigned long long fetchUint64(const std::string &key) override;
    int storeTimeT(const std::string &key, time_t value) override;
    time_t fetchTimeT(const std::string &key) override;
    int storeBool(const std::string &key, bool value) override;
    bool fetchBool(const std::string &key) override;

  private:
    typedef std::vector<std::pair<std::string, std::string>> Entries;

    bool exists(const std::string &key, std::string *value);
    bool readEntries(Entries &entries);
    bool rewrite(const Entries &entries);

    pthread_mutex_t _mutex;
    std::string _path;
    bool _open;
    FILE *_file;
};
