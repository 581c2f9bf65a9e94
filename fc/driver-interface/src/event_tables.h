// The event service's tables (events.cpp owns them; nothing here is
// exported). Each board has MBZ_EVENT_SLOTS slots, one per kind of event:
// the slot's client list with the mutex and condition variable that guard
// it, and the registration table of the board, kept dense.
#ifndef MBZ_EVENT_TABLES_H
#define MBZ_EVENT_TABLES_H

#include "mbz_internal.h"

#include <pthread.h>

namespace mbz {

struct EventSlot {
    mbz_event_client_t *head;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

// Guarded by each slot's own mutex.
extern EventSlot event_client_list[MBZ_MAX_BOARDS][MBZ_EVENT_SLOTS];
// Guarded by the registration mutex of events.cpp.
extern mbz_reg_event_t *mbz_RegEvent[MBZ_MAX_BOARDS][MBZ_EVENT_SLOTS];
extern int mbz_RegEventCnt[MBZ_MAX_BOARDS];

// The slots' mutexes and condition variables are made on first use.
void ensureEventSlots();

} // namespace mbz

#endif
