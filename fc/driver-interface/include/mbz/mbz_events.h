/* The event service: the driver queues asynchronous events per board;
 * EventHandler, a thread body the caller runs on a thread of its own, polls
 * the driver and queues a copy of each event for every client registered
 * for its kind; each registration has one client thread per board, which
 * takes its events in order and calls the registered callback outside every
 * library lock.
 *
 * A callback may register and unregister events, its own registration
 * included: that one is removed at once from every board, and its client
 * thread, which is running the callback, ends when the callback returns.
 *
 * A board whose event polls keep failing with ENODEV (31 in a row) has gone
 * away: the polling thread stops polling it and serves the other boards; it
 * ends (status 1) when no board is left. */
#ifndef MBZ_EVENTS_H
#define MBZ_EVENTS_H

#include "mbz_types.h"

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MBZ_EVENT_SLOTS 22        /* event slots, and registrations, per board */
#define MBZ_EVENT_ALL_BOARDS 0x80 /* type bit: register on every board */

/* Event types. */
#define MBZ_EVENT_TYPE_1 1    /* 168-byte buffer: callback(board, buffer) */
#define MBZ_EVENT_TYPE_2 2    /* callback(board, buffer, data length) */
#define MBZ_EVENT_CT 4        /* common-transport requests */
#define MBZ_EVENT_SAN_DIAGS 8 /* by category and subcategory */
#define MBZ_EVENT_TYPE_16 16  /* callback(board, buffer, buffer size) */
#define MBZ_EVENT_TYPE_32 32  /* 12-byte buffer, confirmed by the driver */

#define MBZ_EVENT_TYPE1_SIZE 168
#define MBZ_EVENT_TYPE32_SIZE 12
#define MBZ_CT_EVENT_BUFFER_SIZE 65536

/* Registration handle: the id of the registration's first client thread.
 * 0 and 1 are never handles (they are results). */
typedef unsigned long mbz_event_handle_t;

/* The callback is called through the signature of its type: */
typedef void (*mbz_event_callback_t)(void);
typedef void (*mbz_event1_callback_t)(uint32_t board, void *buffer);
typedef void (*mbz_event2_callback_t)(uint32_t board, void *buffer, uint32_t length);
typedef void (*mbz_ct_event_callback_t)(uint32_t board, uint32_t word, void *buffer,
                                        uint32_t length, uint32_t tag, void *user);
typedef void (*mbz_event16_callback_t)(uint32_t board, void *buffer, uint32_t size);
typedef void (*mbz_event32_callback_t)(uint32_t board, uint32_t word1, uint32_t word2);

/* A queued copy of one event. */
typedef struct event_list_element {
    struct event_list_element *next;
    uint32_t type, category, subcategory;
    uint32_t board;  /* library board index */
    uint32_t word;   /* event word */
    uint32_t length; /* data length the driver reported */
    uint32_t size;   /* bytes in buffer */
    uint8_t *buffer; /* owned copy of the data */
} event_list_element_t;

/* One client (registration and board) in its slot's list. */
typedef struct mbz_event_client {
    struct mbz_event_client *next;
    pthread_t registrant; /* the thread that registered */
    event_list_element_t *queue;
    int stop; /* set under the slot mutex to end the client thread */
} mbz_event_client_t;

/* One registration on one board. */
typedef struct mbz_reg_event {
    uint32_t type; /* without the all-boards bit */
    int board;
    uint32_t length;  /* data length of the last event */
    uint32_t word;    /* the caller's value, then each event's word */
    pthread_t thread; /* client thread */
    int has_thread;
    mbz_event_handle_t parent; /* 0 for the first board, else the handle */
    uint32_t size;             /* buffer size */
    mbz_event_callback_t callback;
    void *user;
    uint8_t *buffer;            /* owned */
    mbz_event_client_t *client; /* owned client entry */
    void *thread_arg;           /* owned argument of the client thread */
    int retired;                /* removed from its own callback: its thread frees it */
} mbz_reg_event_t;

/* Argument of a client thread. */
typedef struct mbz_event_client_arg {
    mbz_event_client_t *client;
    pthread_mutex_t *mutex;
    pthread_cond_t *cond;
    mbz_reg_event_t *registration;
} mbz_event_client_arg_t;

/* type (bit 0x80: every board), event word, buffer size (forced to 168 for
 * type 1 and 12 for type 32). The handle; 1 on failure; 0 when a board's
 * table is full or no board was covered. */
MBZ_API mbz_event_handle_t MBZ_RegisterForEvent(int board, uint32_t type, uint32_t word,
                                                uint32_t size, mbz_event_callback_t callback,
                                                void *user);
MBZ_API mbz_event_handle_t RegisterForEvent(int board, uint32_t type, uint32_t word, uint32_t size,
                                            mbz_event_callback_t callback, void *user);
/* Type 4 with a 65536-byte buffer; 0 with 252 in *status on a full board. */
MBZ_API mbz_event_handle_t RegisterForCTEvents(int board, uint16_t ct_word,
                                               mbz_ct_event_callback_t callback, void *user,
                                               uint32_t *status);

/* 1 removed (every board's part of the registration); 0 no such handle.
 * Handle 0 removes every registration of the board and returns 1. A failed
 * all-boards registration leaves nothing on any board. */
MBZ_API int MBZ_unRegisterForEvent(int board, mbz_event_handle_t handle);
MBZ_API int unRegisterForEvent(int board, mbz_event_handle_t handle);
/* 0 removed, 250 no such handle. */
MBZ_API int unRegisterForCTEvent(int board, mbz_event_handle_t *handle);

/* Polling thread body; (void *)0 after a stop, (void *)1 on a fatal error. */
MBZ_API void *EventHandler(void *unused);
/* Asks the polling thread to stop at its next pass; 0, or 1. */
MBZ_API int StopEventHandler(void);
MBZ_API int GetEventsCount(void);       /* 2: not supported */
MBZ_API int GetMissedEventsCount(void); /* 2: not supported */
MBZ_API int InitEventClientList(void);

/* Building blocks. */
MBZ_API int GetEventList(uint32_t type, uint32_t category, uint32_t subcategory, int board,
                         mbz_event_client_t ***head, pthread_mutex_t **mutex,
                         pthread_cond_t **cond);
MBZ_API int AddEventClientListEntry(int board, uint32_t type, uint32_t category,
                                    uint32_t subcategory, mbz_event_client_t **entry,
                                    pthread_mutex_t **mutex, pthread_cond_t **cond);
MBZ_API int RemoveEventClientListEntry(int board, uint32_t type, uint32_t category,
                                       uint32_t subcategory, pthread_t registrant);
MBZ_API int RemoveEventFromClientList(mbz_event_client_t *client);
/* With the mutex held: waits until the client's queue is not empty (0) or
 * the client is told to stop (1). */
MBZ_API int WaitForEvent(void *unused, pthread_mutex_t *mutex, pthread_cond_t *cond,
                         mbz_event_client_t *client);
MBZ_API void InvokeCallback(mbz_reg_event_t *registration);
MBZ_API int ValidateRegistration(int board, uint32_t type, uint32_t category, uint32_t subcategory);
MBZ_API void *EventClient_Visor(void *arg);
MBZ_API void EventHandler_Cancel(void *unused);
MBZ_API void MutexUnlock_Cancel(void *mutex);
typedef struct mbz_event_cancel_arg {
    int flag;
    void *record; /* mbz_reg_event_t (flag non-zero) or mbz_sd_event_t */
} mbz_event_cancel_arg_t;

/* {flag, record}: frees the record's registration buffer (flag non-zero) or
 * the SAN-diagnostics registration's data buffer. */
MBZ_API void EventClient_Cancel(void *arg);
MBZ_API int removeRegEvent(int board, int index, int count, int compact);
MBZ_API uint32_t unRegOnId(int board, mbz_event_handle_t handle);
MBZ_API int unRegOnChild(int board, mbz_event_handle_t handle);

#ifdef __cplusplus
}
#endif

#endif
