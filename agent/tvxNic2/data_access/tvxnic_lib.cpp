/* The NIC model and its collection cycle: refreshed at most every 30 s (at
 * once after the link poll forced it) from the collector's "tvxnic" request,
 * the NIC device entries and the per-port data sources. */
#include "tvxNic2/tvxNic.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <stdlib.h>
#include <string.h>

#include "tvxNic2/data_access/common_utilities.h"
#include "tvxNic2/data_access/nic_platform.h"
#include "tvxNic2/data_access/port_map_vmw.h"

// Keeps the whole NIC model in static storage and refreshes it on demand. pstrGetNicMibVariables
// returns the cached model until its deadline passes. It then rebuilds the port list and arrays if
// the interface count changed, reloads the ports in interface-number order, derives the logical,
// address and route rows, and rolls the port conditions up into one health value. The refresh
// takes no lock itself, so holding the mutex around it is up to the caller. A failed rebuild
// leaves an empty model and is retried at the next refresh.
pthread_mutex_t strMibVarMutex;
// nic_select uses these as prefixes, nic_interface_number as substrings. Both loops stop at the
// NULL, so it must stay last.
const char *nic_names[] = {"eth", "peth", "vmnic", NULL};

static tvxNic_t NicMibVars;
/* Moves on whenever the model may change, so the table loaders know when
 * their rows already hold it. */
static unsigned long ulModelGeneration = 0;
// Time of the next refresh in seconds. 0 makes it due at once and also has the link status read
// again.
static time_t iTimeToRecache = 0;
// Non-zero lets iLoadPhysStruct set status from the link. It is cleared after each completed
// collection.
static int statusRemap = 1;
static int iRemapNeeded = 1;
// Interface count at the last rebuild; -1 means there is no usable one.
static int iNicProcFileCount = -1;
static NicPort *pNicPorts = NULL;
// Management interface record, held outside the logical array and used as a source for the IP
// address row.
static tvxNicIfLogical_t esxVirt;
static int iLibNotInitialized = 1;
/* Records allocated in the port and logical arrays: no record is ever
 * written beyond them. */
static int iPhysAllocated = 0;
// The published counts drop when a port fails to load, but these capacities do not, so a later
// collection can fill the arrays completely again.
static int iLogAllocated = 0;

static const char *nic_scan_dir(void) {
    // Both paths end in a slash because iGetNicProcFiles appends the interface name directly.
    return isVMwareHypervisor ? "/vmfs/devices/char/vmkdriver/" : "/sys/class/net/";
}

static void vFreeNicPorts(NicPort **head) {
    if (!*head)
        return;
    // Frees the tail before its own node, using one stack frame per port, and leaves the head NULL
    // for the next build.
    vFreeNicPorts(&(*head)->next);
    free(*head);
    *head = NULL;
}

// scandir allocates every entry as well as the array, so both have to be freed.
static void free_scan(struct dirent **list, int n) {
    for (int i = 0; i < n; i++)
        free(list[i]);
    free(list);
}

// Counts are cleared with the pointers, so no reader loops over a freed array. The IP and route
// tables are not touched.
static void free_model_arrays(void) {
    free(NicMibVars.pIfPhys);
    free(NicMibVars.pIfLog);
    free(NicMibVars.pIfVlan);
    NicMibVars.pIfPhys = NULL;
    NicMibVars.pIfLog = NULL;
    NicMibVars.pIfVlan = NULL;
    NicMibVars.NumPhysNics = 0;
    NicMibVars.NumLogNics = 0;
    NicMibVars.NumVlans = 0;
    iPhysAllocated = 0;
    iLogAllocated = 0;
}

// Filter for scandir: "eth0" and "vmnic3" pass, while "lo" and "veth1" do not, since the match is
// at the start of the name.
int nic_select(const struct dirent *entry) {
    for (int i = 0; nic_names[i]; i++)
        if (strncmp(entry->d_name, nic_names[i], strlen(nic_names[i])) == 0)
            return 1;
    return 0;
}

// Reads the digits right after the matched name: "vmnic12" gives 12 and "eth0.5" gives 0. A name
// without digits gives 0. If several names match, the last one decides; for "peth1", "eth" and
// "peth" both give 1.
int nic_interface_number(const char *name) {
    int number = 0;
    for (int i = 0; nic_names[i]; i++) {
        const char *at = strstr(name, nic_names[i]);
        if (!at)
            continue;
        const char *digits = at + strlen(nic_names[i]);
        long value = 0;
        // Stops after nine significant digits, so the largest result, 999999999, still fits an
        // int.
        while (*digits >= '0' && *digits <= '9' && value < 100000000)
            value = value * 10 + (*digits++ - '0');
        number = (int)value;
    }
    return number;
}

void nic_insert_port(NicPort **head, NicPort *node) {
    NicPort **at = head;
    // Sorts by number, which puts eth2 before eth10 although the directory scan returns eth10
    // first. Equal numbers keep their scan order.
    while (*at && (*at)->iInterfaceNumber <= node->iInterfaceNumber)
        at = &(*at)->next;
    node->next = *at;
    *at = node;
}

// Severity runs 4, 3, 1, and any other condition leaves the current value alone. Starting from 2,
// the sequence 1, 3, 1 ends at 3, and a 4 can no longer be replaced.
int nic_rollup_condition(int current, int condition) {
    switch (condition) {
    case 4:
        return 4;
    case 3:
        return current == 4 ? current : 3;
    case 1:
        return (current == 3 || current == 4) ? current : 1;
    default:
        return current;
    }
}

static int iGetNicProcFileCount(void) {
    struct dirent **list = NULL;
    int n = scandir(nic_scan_dir(), &list, nic_select, alphasort);
    if (n < 0)
        return -1;
    free_scan(list, n);
    return n;
}

/* Builds the port list; the number of nodes, or -1. */
static int iGetNicProcFiles(void) {
    struct dirent **list = NULL;
    const char *dir = nic_scan_dir();
    int n = scandir(dir, &list, nic_select, alphasort);
    if (n < 0)
        return -1;
    int rc = n;
    for (int p = 0; p < n; p++) {
        NicPort *node = (NicPort *)calloc(1, sizeof *node);
        if (!node) {
            snmp_log(LOG_ERR, "ERROR: iGetNicProcFiles(): tvxnic out of memory\n");
            // Nodes already inserted stay in the list; rebuild frees them when it sees -1.
            rc = -1;
            break;
        }
        // This is the position in the alphabetical scan, which can differ from the position in the
        // sorted list.
        node->iStructIndex = p;
        nic_format(node->pchNicProcFile, sizeof node->pchNicProcFile, "%s%s", dir, list[p]->d_name);
        node->iInterfaceNumber = nic_interface_number(list[p]->d_name);
        DEBUGMSGTL(("tvxNic", "iGetNicProcFiles: pchNicProcFile is %s\n", node->pchNicProcFile));
        nic_insert_port(&pNicPorts, node);
    }
    free_scan(list, n);
    return rc;
}

static void store_if_number(char *dst, int number) {
    unsigned int v = (unsigned int)number;
    for (int i = 0; i < 4; i++)
        dst[i] = (char)((v >> (8 * i)) & 0xFF);
    memset(dst + 4, 0, 4);
}

// "N/A" is stored without a prefix length; a real address becomes, for example, "fe80::1/64". The
// DHCP fields are replaced only when there is an address, so otherwise the 2 set by the caller
// stands.
static void take_addresses(tvxNicIfLogical_t *log, const dynamic_interface_info_t *q) {
    if (strncmp(q->pipv6_shorthand_addr, "N/A", 3) == 0) {
        nic_copy(log->MapIPV6Address, sizeof log->MapIPV6Address, q->pipv6_shorthand_addr);
    } else {
        nic_format(log->MapIPV6Address, sizeof log->MapIPV6Address, "%s/%d",
                   q->pipv6_shorthand_addr, (int)q->pipv6_refix_length);
        log->ipv6_dhcp = (unsigned int)q->ipv6_dhcp;
    }
    nic_copy(log->MapIPV4Address, sizeof log->MapIPV4Address, q->pip_addr);
    if (log->MapIPV4Address[0])
        log->ipv4_dhcp = (unsigned int)q->ipv4_dhcp;
    nic_copy(log->netMask, sizeof log->netMask, q->pnetmask);
    nic_copy(log->broadcast, sizeof log->broadcast, q->pbroadcast);
}

// Makes one logical interface out of one loaded port. AdapterIndex has to be set before the call,
// because it is stored here as the link back to the port.
static int iGetLogicalInfo(int i, tvxNicIfLogical_t *log, const tvxNicIfPhysical_t *p) {
    log->MapIndex = i + 1;
    memcpy(log->MapIfNumber, p->AdapterIfNumber, 4);
    memset(log->MapIfNumber + 4, 0, 4);
    nic_copy(log->InterfaceName, sizeof log->InterfaceName, p->InterfaceName);
    nic_format(log->MapDescription, sizeof log->MapDescription, "Logical Interface for %s",
               p->InterfaceName);
    log->MapPhysicalAdapters[0] = (char)p->AdapterIndex;
    log->MapGroupType = 2;
    log->MapAdapterCount = 1;
    log->MapAdapterOKCount = p->AdapterCondition == 2 ? 1 : 0;
    memcpy(log->MapMACAddress, p->SoftwareMACAddress, 6);
    log->ipv4_dhcp = 2;
    log->ipv6_dhcp = 2;
    dynamic_interface_info_t q;
    char name[sizeof log->InterfaceName];
    nic_copy(name, sizeof name, log->InterfaceName);
    if (get_dynamic_interface_info(name, &q) != -1)
        take_addresses(log, &q);
    log->MapSwitchoverMode = 2;
    log->MapCondition = p->AdapterCondition;
    // Condition 2 becomes status 2, condition 4 becomes 5 and anything else 1.
    log->MapStatus = p->AdapterCondition == 2 ? 2 : (p->AdapterCondition == 4 ? 5 : 1);
    log->MapNumSwitchovers = 0;
    log->MapHwLocation[0] = '\0';
    log->MapSpeedMbps = p->AdapterMapSpeedMbps;
    log->VlanCount = 0;
    log->MapVlans[0] = '\0';
    return 0;
}

// Fills a record with no physical adapter behind it: "lo" for the logical array, or the management
// interface for esxVirt.
static void vLoadLogLoopback(tvxNicIfLogical_t *log, int loopback, int mapIndex, int ifNumber) {
    log->MapIndex = mapIndex;
    nic_format(log->InterfaceName, sizeof log->InterfaceName, "%s",
               loopback ? "lo" : (isVMwareClassic ? "vswif0" : "vmk0"));
    store_if_number(log->MapIfNumber, ifNumber);
    log->MapPhysicalAdapters[0] = 0;
    log->MapGroupType = 1;
    log->MapAdapterCount = 0;
    log->MapAdapterOKCount = 0;
    log->MapSwitchoverMode = 1;
    log->MapCondition = 1;
    log->MapStatus = 1;
    nic_format(log->MapDescription, sizeof log->MapDescription, "%s",
               loopback ? "loopback"
                        : (isVMwareClassic ? "ESX Service Console" : "ESXi Management Network"));
    log->ipv4_dhcp = 2;
    log->ipv6_dhcp = 2;
    memset(log->MapMACAddress, 0, 6);

    dynamic_interface_info_t q;
    // Zeroed first, so a field the query does not set reads as zero or empty.
    memset(&q, 0, sizeof q);
    char name[sizeof log->InterfaceName];
    nic_copy(name, sizeof name, log->InterfaceName);
    // "vmk0" is queried through its own function; the other names use the general one.
    int rc =
        strcmp(name, "vmk0") == 0 ? vmw_get_ipv6(name, &q) : get_dynamic_interface_info(name, &q);
    if (rc == 0) {
        take_addresses(log, &q);
        if (q.if_status == link_up)
            log->MapCondition = 2;
        else if (q.if_status == link_down)
            log->MapCondition = 4;
        log->mtu = q.mtu;
    }
    // Only an interface that is up gets status 2. One that is down has condition 4 but keeps
    // status 1.
    if (log->MapCondition == 2)
        log->MapStatus = 2;
    log->MapNumSwitchovers = 0;
    log->MapHwLocation[0] = '\0';
    log->MapSpeedMbps = 0;
    log->VlanCount = 0;
    log->MapVlans[0] = '\0';
}

/* "a.b.c.d" with the first octet in the lowest byte; missing numbers count 0. */
static unsigned int dotted_to_addr(const char *text) {
    int o[4] = {0, 0, 0, 0};
    sscanf(text, "%d.%d.%d.%d", &o[0], &o[1], &o[2], &o[3]);
    return (unsigned int)(o[0] & 0xFF) | (unsigned int)(o[1] & 0xFF) << 8 |
           (unsigned int)(o[2] & 0xFF) << 16 | (unsigned int)(o[3] & 0xFF) << 24;
}

// Produces a single row. A hypervisor uses the first logical interface that has an IPv4 address
// and falls back to esxVirt; other platforms go straight to esxVirt. The logical records and
// esxVirt must therefore be loaded first.
static void iGetIpAddrInfo(void) {
    free(NicMibVars.pIpTable);
    NicMibVars.pIpTable = NULL;
    NicMibVars.NumIPs = 1;
    ipTable_t *row = (ipTable_t *)calloc(1, sizeof *row);
    if (!row) {
        NicMibVars.NumIPs = 0;
        return;
    }
    NicMibVars.pIpTable = row;
    const tvxNicIfLogical_t *src = NULL;
    int reasm = 0;
    char name[17];
    if (isVMwareHypervisor) {
        // The smaller of the two counts keeps the search inside the allocated records.
        int n = NicMibVars.NumLogNics < iLogAllocated ? NicMibVars.NumLogNics : iLogAllocated;
        for (int i = 0; i < n && !src; i++) {
            if (NicMibVars.pIfLog[i].MapIPV4Address[0]) {
                src = &NicMibVars.pIfLog[i];
                nic_copy(name, sizeof name, src->InterfaceName);
                reasm = get_mtu(name);
            }
        }
        if (!src) {
            src = &esxVirt;
            nic_copy(name, sizeof name, src->InterfaceName);
            reasm = esxVirt.mtu == -1 ? get_mtu(name) : esxVirt.mtu;
        }
    } else {
        src = &esxVirt;
        nic_copy(name, sizeof name, src->InterfaceName);
        reasm = get_mtu(name);
    }
    row->ipAddress = dotted_to_addr(src->MapIPV4Address);
    row->netMask = dotted_to_addr(src->netMask);
    const char *dot = strrchr(src->broadcast, '.');
    // Keeps only the lowest bit of the last octet: a broadcast address ending in .255 gives 1. An
    // address without a dot gives 0.
    row->bcastAddr = dot ? (unsigned int)(atoi(dot + 1) & 1) : 0;
    // The cast through signed char gives the same result whether plain char is signed or not.
    row->ifIndex = (unsigned int)(int)(signed char)src->MapPhysicalAdapters[0];
    row->reasmMaxSz = (unsigned int)reasm;
}

static void iGetIpRouteInfo(void) {
    free(NicMibVars.pIpRouteTable);
    NicMibVars.pIpRouteTable = NULL;
    NicMibVars.NumRoutes = 0;
    // Each route borrows its next hop and interface index from the single address row, so without
    // that row there are no routes.
    if (NicMibVars.NumIPs == 0 || !NicMibVars.pIpTable)
        return;
    commonRouteTable_t *parsed = NULL;
    int n = 0;
    vmw_get_route_info(&parsed, &n);
    if (n <= 0 || !parsed) {
        free(parsed);
        return;
    }
    ipRouteTable_t *rows = (ipRouteTable_t *)calloc((size_t)n, sizeof *rows);
    if (!rows) {
        free(parsed);
        return;
    }
    for (int i = 0; i < n; i++) {
        rows[i].routeDest = dotted_to_addr(parsed[i].routeDest);
        rows[i].routeMask = dotted_to_addr(parsed[i].routeMask);
        rows[i].routeNextHop = NicMibVars.pIpTable->ipAddress;
        rows[i].routeIfIndex = NicMibVars.pIpTable->ifIndex;
        // Only the classic platform supplies a metric. Elsewhere, and for the other four metrics,
        // -1 is stored as 4294967295.
        rows[i].routeMetric1 = isVMwareClassic ? parsed[i].routeMetric1 : (unsigned int)-1;
        rows[i].routeMetric2 = rows[i].routeMetric3 = rows[i].routeMetric4 = rows[i].routeMetric5 =
            (unsigned int)-1;
        rows[i].routeType = 1;
        rows[i].routeProto = 1;
        rows[i].routeAge = 0;
    }
    free(parsed);
    NicMibVars.pIpRouteTable = rows;
    NicMibVars.NumRoutes = n;
}

static void set_health(int cond) {
    // Publishes the condition in this module's own entry of the shared health array.
    tvxHostMibHealthStatusArray[TVXNIC_HEALTH_INDEX] = (unsigned char)cond;
}

int InitLibTvxNic(void) {
    // Repeated calls do nothing until deInitLibTvxNic sets the flag again.
    if (!iLibNotInitialized)
        return 0;
    iLibNotInitialized = 0;
    ulModelGeneration++;
    pthread_mutex_init(&strMibVarMutex, NULL);
    set_health(2);
    /* A restarted library starts from scratch: the old records go and the
     * first collection rebuilds. */
    free_model_arrays();
    free(NicMibVars.pIpTable);
    free(NicMibVars.pIpRouteTable);
    vFreeNicPorts(&pNicPorts);
    // Must follow the frees above, since clearing the structure drops its pointers.
    memset(&NicMibVars, 0, sizeof NicMibVars);
    iTimeToRecache = 0;
    iRemapNeeded = 1;
    statusRemap = 1;
    iNicProcFileCount = -1;
    NicMibVars.MibRevMajor = 1;
    NicMibVars.MibRevMinor = 13;
    NicMibVars.MibCondition = 2;
    NicMibVars.OsCommonPollFreq = 20;
    NicMibVars.MapOverallCondition = 2;
    // The hardware and port tables have to exist before the first collection looks up names and
    // slots in them.
    nic_hw_init();
    port_map_init();
    return 0;
}

// The model itself stays allocated until the next InitLibTvxNic. The mutex is destroyed here, so
// no thread may hold or wait for it.
int deInitLibTvxNic(void) {
    port_map_deinit();
    nic_hw_free();
    iLibNotInitialized = 1;
    pthread_mutex_destroy(&strMibVarMutex);
    return 0;
}

// The mutex exists only after initialisation, so the first lock sets the library up.
void lock_mibvar_mutex(void) {
    if (iLibNotInitialized)
        InitLibTvxNic();
    pthread_mutex_lock(&strMibVarMutex);
}

void unlock_mibvar_mutex(void) {
    pthread_mutex_unlock(&strMibVarMutex);
}

// Hands out the live model without refreshing it, unlike pstrGetNicMibVariables.
tvxNic_t *pGetNICTable(void) {
    return &NicMibVars;
}

unsigned long nic_model_generation(void) {
    return ulModelGeneration;
}

// Collects nothing itself; the next pstrGetNicMibVariables call does the work.
void vForceVariableRecache(void) {
    iTimeToRecache = 0;
}

// An unknown interface name gives 0, the same as a port with no recorded change.
unsigned long iGetIfLastChange(const char *pchInterfaceName) {
    for (int i = 0; i < NicMibVars.NumPhysNics && NicMibVars.pIfPhys; i++)
        if (strcmp(NicMibVars.pIfPhys[i].InterfaceName, pchInterfaceName) == 0)
            return NicMibVars.pIfPhys[i].ulLastChanged;
    return 0;
}

int iUpdateIfLastChange(tvxNicIfPhysical_t *pIfPhys) {
    // A link change alters the model outside a collection, so the generation has to move here too.
    ulModelGeneration++;
    pIfPhys->ulLastChanged = (unsigned long)_get_kern_uptime();
    DEBUGMSGTL(
        ("tvxNic", "%s last change is %lu\n", pIfPhys->InterfaceName, pIfPhys->ulLastChanged));
    return 0;
}

/* Rebuilds the port list and the arrays; 0, or -1 after ending the request. */
static int rebuild(int count) {
    iRemapNeeded = 0;
    // New records start out zeroed, so the next load must read their status from the link.
    statusRemap = 1;
    iNicProcFileCount = count;
    // The old list has to go first, because iGetNicProcFiles inserts into whatever list exists.
    vFreeNicPorts(&pNicPorts);
    free_model_arrays();
    int nodes = iGetNicProcFiles();
    if (nodes < 0) {
        vFreeNicPorts(&pNicPorts);
        iNicProcFileCount = -1;
        oxu_clear_data(tvxnicstr);
        return -1;
    }
    // Outside a hypervisor one extra record is reserved for "lo": 4 ports need 5 logical records.
    int logs = isVMwareHypervisor ? nodes : nodes + 1;
    tvxNicIfPhysical_t *phys = NULL;
    tvxNicIfLogical_t *log = NULL;
    if (nodes > 0)
        phys = (tvxNicIfPhysical_t *)calloc((size_t)nodes, sizeof *phys);
    if (logs > 0)
        log = (tvxNicIfLogical_t *)calloc((size_t)logs, sizeof *log);
    // Having no interfaces is valid and leaves NULL arrays; only a failed allocation of a
    // non-empty array is an error.
    if ((nodes > 0 && !phys) || (logs > 0 && !log)) {
        free(phys);
        free(log);
        vFreeNicPorts(&pNicPorts);
        iNicProcFileCount = -1;
        oxu_clear_data(tvxnicstr);
        return -1;
    }
    NicMibVars.pIfPhys = phys;
    NicMibVars.pIfLog = log;
    NicMibVars.NumPhysNics = nodes;
    NicMibVars.NumLogNics = logs;
    iPhysAllocated = nodes;
    iLogAllocated = logs;
    return 0;
}

tvxNic_t *pstrGetNicMibVariables(void) {
    // Before the deadline the cached model is returned and the generation does not move.
    if (time(NULL) < iTimeToRecache)
        return &NicMibVars;
    DEBUGMSGTL(("tvxNic", "collecting the NIC model\n"));
    ulModelGeneration++;
    if (iTimeToRecache == 0)
        statusRemap = 1;
    oxu_get_system_data(tvxnicstr);
    // Set before the work starts, so a failed rebuild also waits 30 seconds unless a refresh is
    // forced.
    iTimeToRecache = time(NULL) + 30;

    int count = iGetNicProcFileCount();
    /* -1 (the last rebuild failed) always rebuilds, even when this scan
     * fails as well. */
    if (count != iNicProcFileCount || iRemapNeeded || iNicProcFileCount == -1) {
        // rebuild has already ended the collector request on this path, so it is not cleared
        // again.
        if (rebuild(count) != 0)
            return &NicMibVars;
    }

    NicMibVars.MapOverallCondition = 2;
    int cond = 2;
    int iPhysIndex = 0;
    int iLogIndex = 0;
    for (NicPort *node = pNicPorts; node && iPhysIndex < iPhysAllocated; node = node->next) {
        tvxNicIfPhysical_t *p = &NicMibVars.pIfPhys[iPhysIndex];
        // The index does not advance on failure, so loaded records stay contiguous. If the second
        // of three ports fails, the third takes record 2 and AdapterIndex 2.
        if (iLoadPhysStruct(statusRemap, iPhysIndex + 1, node, p) != 0) {
            DEBUGMSGTL(("tvxNic", "iLoadPhysStruct Failed\n"));
            continue;
        }
        p->AdapterIndex = iPhysIndex + 1;
        // Negative values are ruled out before the casts, which would turn them into large
        // unsigned numbers.
        if (p->PCI_Bus >= 0 && p->PCI_Slot >= 0) {
            int slot = get_slot_number((unsigned int)p->PCI_Bus, (unsigned int)p->PCI_Slot);
            if (slot >= 0) {
                p->AdapterSlot = slot;
                nic_format(p->AdapterHwLocation, sizeof p->AdapterHwLocation, "Slot %d", slot);
            }
        }
        if (iLogIndex < iLogAllocated) {
            iGetLogicalInfo(iLogIndex, &NicMibVars.pIfLog[iLogIndex], p);
            iLogIndex++;
        }
        NicMibVars.MapOverallCondition =
            nic_rollup_condition(NicMibVars.MapOverallCondition, p->AdapterCondition);
        cond = nic_rollup_condition(cond, p->AdapterCondition);
        iPhysIndex++;
    }
    // Later timed cycles leave the port status alone until a forced refresh or a rebuild.
    statusRemap = 0;
    if (!isVMwareHypervisor && iLogIndex < iLogAllocated) {
        // "lo" takes the number after the last loaded port: with 4 ports it becomes 5.
        vLoadLogLoopback(&NicMibVars.pIfLog[iLogIndex], 1, iLogIndex + 1, iLogIndex + 1);
        iLogIndex++;
    }
    memset(&esxVirt, 0, sizeof esxVirt);
    // Has to run before iGetIpAddrInfo, which may take its address from esxVirt.
    vLoadLogLoopback(&esxVirt, 0, 0, 0);
    if (isVMwareClassic || isVMwareHypervisor)
        iGetIpAddrInfo();
    // Cuts the published counts to the records loaded in this cycle.
    NicMibVars.NumPhysNics = iPhysIndex;
    NicMibVars.NumLogNics = iLogIndex;
    NicMibVars.MibCondition = cond;
    set_health(cond);
    // Runs after iGetIpAddrInfo because the routes copy values from its row.
    if (isVMwareClassic || isVMwareHypervisor)
        iGetIpRouteInfo();
    // Ends the request opened by oxu_get_system_data, after the last step that collects data.
    oxu_clear_data(tvxnicstr);
    return &NicMibVars;
}
