/* What the network module uses of the agent core: host-type flags and status
 * arrays, the collector request and its data files, the shell and time
 * helpers. */
#ifndef QZ_NIC_PLATFORM_H
#define QZ_NIC_PLATFORM_H

#include "agent_globals.h"
#include "collector.h"
#include "utils.h"

/* Index of the NIC module in tvxHostMibStatusArray and in the health bytes. */
#define TVXNIC_MIB_STATUS_INDEX 18
#define TVXNIC_HEALTH_INDEX 14

#endif
