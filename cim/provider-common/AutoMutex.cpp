/*
 * Blocks until the caller's mutex is held, then unlocks it on destruction.
 */
#include "AutoMutex.h"

namespace ZKL {

AutoMutex::AutoMutex(pthread_mutex_t *mutex) : _mutex(mutex) {
    pthread_mutex_lock(_mutex);
}

AutoMutex::~AutoMutex() {
    pthread_mutex_unlock(_mutex);
}

} // namespace ZKL
