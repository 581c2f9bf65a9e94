/* Process-wide state of the daemon: running flag, host-type flags, the
 * requester mutex and the MIB status arrays. Kept in the agent library (not
 * in the main file) so that modules and unit tests link without main. */
#ifndef QZ_AGENT_GLOBALS_H
#define QZ_AGENT_GLOBALS_H

#include <pthread.h>
#include <signal.h>

/* Written by the signal handler, read by the main loop and the collector. */
extern volatile sig_atomic_t oxu_running;

extern int isVMwareHypervisor;
extern int isVMwareClassic;
extern int isVMwareESXi_5;

/* Requester mutex of the collector file protocol. */
extern pthread_mutex_t oxuMutex;

struct MibStatusEntry {
    unsigned char stat;  /* 1 once the module's objects are registered */
    unsigned char cond;  /* 2 ok, 3 degraded, 4 failed */
    unsigned char major; /* MIB revision */
    unsigned char minor;
};

#define TVX_MIB_STATUS_ENTRIES 20
#define TVX_MIB_HEALTH_BYTES 64

/* Indexed by the module's MIB number under 1.3.6.1.4.1.232
 * (5 SCSI/SAS, 11 host, 14 IDE, 18 NIC). */
extern MibStatusEntry tvxHostMibStatusArray[TVX_MIB_STATUS_ENTRIES];
/* One condition byte per module (10 SCSI/SAS, 12 IDE, 14 NIC). */
extern unsigned char tvxHostMibHealthStatusArray[TVX_MIB_HEALTH_BYTES];

/* Value of option -I; nothing else reads it. */
extern int bb_interval;

extern const char OXUVERSION[];

/* SIGTERM / SIGINT handler: clears oxu_running, nothing else. */
void stop_server(int sig);

/* Sets the three host-type flags from uname(). */
void init_osType(void);

#endif
