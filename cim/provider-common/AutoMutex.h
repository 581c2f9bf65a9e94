// Scoped lock over a caller-owned mutex: locked for the life of the object,
// so every exit path (exceptions included) releases it.
#pragma once

#include <pthread.h>

#include "ZKLExport.h"

namespace ZKL {

class ZKL_COMMON_API AutoMutex {
  public:
    explicit AutoMutex(pthread_mutex_t *mutex);
    ~AutoMutex();
    AutoMutex(const AutoMutex &) = delete;
    AutoMutex &operator=(const AutoMutex &) = delete;

  private:
    pthread_mutex_t *_mutex;
};

} // namespace ZKL
