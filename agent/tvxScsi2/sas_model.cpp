/* The SAS module's one model and the mutex that guards it after start-up. */
#include "tvxScsi.h"

#include <pthread.h>

SAS_LL_HEAD saslist;
pthread_mutex_t sasMutex = PTHREAD_MUTEX_INITIALIZER;

SAS_LL_HEAD *getSasList(void) {
    return &saslist;
}

void lock_sas_mutex(void) {
    pthread_mutex_lock(&sasMutex);
}

void unlock_sas_mutex(void) {
    pthread_mutex_unlock(&sasMutex);
}
