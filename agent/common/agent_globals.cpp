/*
 * Defines the state other modules poll or branch on: a signal ends their loops, and uname's answer
 * selects the collector's commands.
 */
#include "agent_globals.h"

#include <string.h>
#include <sys/utsname.h>

// While this is 0, no collector is forked and data requests fail.
volatile sig_atomic_t oxu_running = 0;

int isVMwareHypervisor = 0;
int isVMwareClassic = 0;
int isVMwareESXi_5 = 0;

pthread_mutex_t oxuMutex;

MibStatusEntry tvxHostMibStatusArray[TVX_MIB_STATUS_ENTRIES];
unsigned char tvxHostMibHealthStatusArray[TVX_MIB_HEALTH_BYTES];

int bb_interval = 0;

const char OXUVERSION[] = "9.1.0-12";

static_assert(sizeof(tvxHostMibStatusArray) == 80, "the host module serves the array as 80 bytes");

void stop_server(int sig) {
    (void)sig;
    oxu_running = 0;
}

void init_osType(void) {
    struct utsname uts;

    isVMwareClassic = 0;
    isVMwareHypervisor = 0;
    /* isVMwareESXi_5 is only ever set */

    if (uname(&uts) != 0)
        return;

    if (strncmp(uts.sysname, "VMkernel", 6) == 0)
        isVMwareHypervisor = 1;

    // With sysname VMkernel, release 5.1.0 sets isVMwareESXi_5; a release containing ESX never
    // reaches that test.
    if (strstr(uts.release, "ESX") != NULL)
        isVMwareClassic = 1;
    else if (isVMwareHypervisor && strstr(uts.release, "5.") != NULL)
        isVMwareESXi_5 = 1;
}
