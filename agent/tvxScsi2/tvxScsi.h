/* The SAS module's model and its guard. Code outside the SAS library reaches
 * the model only through these: lock_sas_mutex, getSasList, read, then
 * unlock_sas_mutex. */
#ifndef QZ_TVXSCSI_H
#define QZ_TVXSCSI_H

#include "libSasHba/saslist.h"

#include <pthread.h>

extern SAS_LL_HEAD saslist;
extern pthread_mutex_t sasMutex;

SAS_LL_HEAD *getSasList(void);
void lock_sas_mutex(void);
void unlock_sas_mutex(void);

#endif
