/* Rows and entry points of the network module's MIB tables: the enterprise
 * logical-map and physical-adapter tables and the MIB-2 interface, address
 * and route tables, all on the shared container-table pattern. */
#ifndef QZ_TVXNIC_TABLES_H
#define QZ_TVXNIC_TABLES_H

#include "container_table.h"

/* Defines the in-memory rows of five SNMP tables and declares what connects them. A loader
   receives a container to fill, the matching createEntry function takes that container and an
   index, and the table descriptor maps columns to row fields by offset. Values pass from the NIC
   model into these rows, so requests are answered from a copy and not from the model itself. The
   macro here declares a text buffer with its length; it leaves off the last semicolon, which the
   use supplies. Several model strings are 257 bytes, one more than the buffer, so copies need a
   bound. */
#define NIC_STR(name)                                                                              \
    char name[256];                                                                                \
    size_t name##_len

typedef struct {
    /* Has to remain the first member in this and the other row types: Net-SNMP containers treat a
       pointer to a row as a pointer to its netsnmp_index. */
    netsnmp_index oid_index;
    /* Typed oid because it serves as the row's index arc as well as column 1. */
    oid tvxNicIfLogMapIndex;
    NIC_STR(tvxNicIfLogMapIfNumber);
    NIC_STR(tvxNicIfLogMapDescription);
    long tvxNicIfLogMapGroupType;
    long tvxNicIfLogMapAdapterCount;
    long tvxNicIfLogMapAdapterOKCount;
    /* One byte smaller than the 17-byte MapPhysicalAdapters of the model, so a copy has to stop at
       16 and record the count in the _len field. */
    char tvxNicIfLogMapPhysicalAdapters[16];
    size_t tvxNicIfLogMapPhysicalAdapters_len;
    char tvxNicIfLogMapMACAddress[6];
    size_t tvxNicIfLogMapMACAddress_len;
    long tvxNicIfLogMapSwitchoverMode;
    long tvxNicIfLogMapCondition;
    long tvxNicIfLogMapStatus;
    u_long tvxNicIfLogMapNumSwitchovers;
    NIC_STR(tvxNicIfLogMapHwLocation);
    u_long tvxNicIfLogMapSpeed;
    long tvxNicIfLogMapVlanCount;
    NIC_STR(tvxNicIfLogMapVlans);
    u_long tvxNicIfLogMapLastChange;
    long tvxNicIfLogMapAdvancedTeaming;
    u_long tvxNicIfLogMapSpeedMbps;
    NIC_STR(tvxNicIfLogMapIPV6Address);
    NIC_STR(tvxNicIfLogMapLACNumber);
    long tvxNicIfLogMapDHCP;
    /* Row bookkeeping, not listed among the table's columns. */
    int valid;
} tvxNicIfLogMapTable_entry;

/* Row of the physical port table. The counters are u_long while the model keeps them as unsigned
   int, so widening them loses nothing. */
typedef struct {
    netsnmp_index oid_index;
    oid tvxNicIfPhysAdapterIndex;
    NIC_STR(tvxNicIfPhysAdapterIfNumber);
    long tvxNicIfPhysAdapterRole;
    char tvxNicIfPhysAdapterMACAddress[6];
    size_t tvxNicIfPhysAdapterMACAddress_len;
    long tvxNicIfPhysAdapterSlot;
    long tvxNicIfPhysAdapterIoAddr;
    long tvxNicIfPhysAdapterIrq;
    long tvxNicIfPhysAdapterDma;
    long tvxNicIfPhysAdapterMemAddr;
    long tvxNicIfPhysAdapterPort;
    long tvxNicIfPhysAdapterDuplexState;
    long tvxNicIfPhysAdapterCondition;
    long tvxNicIfPhysAdapterState;
    long tvxNicIfPhysAdapterStatus;
    long tvxNicIfPhysAdapterStatsValid;
    u_long tvxNicIfPhysAdapterGoodTransmits;
    u_long tvxNicIfPhysAdapterGoodReceives;
    u_long tvxNicIfPhysAdapterBadTransmits;
    u_long tvxNicIfPhysAdapterBadReceives;
    u_long tvxNicIfPhysAdapterAlignmentErrors;
    u_long tvxNicIfPhysAdapterFCSErrors;
    u_long tvxNicIfPhysAdapterSingleCollisionFrames;
    u_long tvxNicIfPhysAdapterMultipleCollisionFrames;
    u_long tvxNicIfPhysAdapterDeferredTransmissions;
    u_long tvxNicIfPhysAdapterLateCollisions;
    u_long tvxNicIfPhysAdapterExcessiveCollisions;
    u_long tvxNicIfPhysAdapterInternalMacTransmitErrors;
    u_long tvxNicIfPhysAdapterCarrierSenseErrors;
    u_long tvxNicIfPhysAdapterFrameTooLongs;
    u_long tvxNicIfPhysAdapterInternalMacReceiveErrors;
    NIC_STR(tvxNicIfPhysAdapterHwLocation);
    NIC_STR(tvxNicIfPhysAdapterPartNumber);
    u_long tvxNicIfPhysAdapterSpeed;
    long tvxNicIfPhysAdapterConfSpeedDuplex;
    long tvxNicIfPhysAdapterAggregationGID;
    u_long tvxNicIfPhysAdapterSpeedMbps;
    u_long tvxNicIfPhysAdapterInOctets;
    u_long tvxNicIfPhysAdapterOutOctets;
    NIC_STR(tvxNicIfPhysAdapterName);
    long tvxNicIfPhysAdapterIoBayNo;
    NIC_STR(tvxNicIfPhysAdapterFWVersion);
    long tvxNicIfPhysAdapterVirtualPortNumber;
    /* This and tvxHoFwVerIndex travel with the row but are not returned by a column. */
    int AdapterAutoNegotiate;
    oid tvxHoFwVerIndex;
    int valid;
} tvxNicIfPhysAdapterTable_entry;

/* Row of the MIB-2 interface table; its columns run from interfaceIndex to interfaceOutQLength. */
typedef struct {
    netsnmp_index oid_index;
    oid interfaceIndex;
    NIC_STR(interfaceDescription);
    long interfaceType;
    long interfaceMTU;
    long interfaceSpeed;
    /* Raw bytes without a terminator; the length field says how many of the six are in use. */
    char interfacePhysicalAddress[6];
    size_t interfacePhysicalAddress_len;
    long interfaceAdminStatus;
    long interfaceOperatingStatus;
    u_long interfaceLastChange;
    u_long interfaceInOctets;
    u_long interfaceInUcastPackets;
    u_long interfaceInNUcastPackets;
    u_long interfaceInDiscards;
    u_long interfaceInErrors;
    u_long interfaceInUnknownProtos;
    u_long interfaceOutOctets;
    u_long interfaceOutUcastPackets;
    u_long interfaceOutNUcastPackets;
    u_long interfaceOutDiscards;
    u_long interfaceOutErrors;
    u_long interfaceOutQLength;
    oid interfaceSpecific;
    int valid;
} interfaceTable_entry;

/* Row of the MIB-2 address table. Field order differs from column order, which is harmless because
   columns find their fields by name. */
typedef struct {
    netsnmp_index oid_index;
    oid ipAddressIndex;
    unsigned long ipAddress;
    unsigned long ipAddressNetMask;
    long ipAddressBcastAddr;
    long ipAddressReasmMaxSize;
    int valid;
} ipAddressTable_entry;

/* Row of the MIB-2 route table. Destination, next hop and mask are unsigned long for the address
   columns; the other values are plain integers. */
typedef struct {
    netsnmp_index oid_index;
    /* Key of the row, separate from ipRouteIfIndex, so several routes can share one interface. */
    oid ipRouteTableIndex;
    long ipRouteIfIndex;
    unsigned long ipRouteDest;
    unsigned long ipRouteNextHop;
    unsigned long ipRouteMask;
    long ipRouteMetric1;
    long ipRouteMetric2;
    long ipRouteMetric3;
    long ipRouteMetric4;
    long ipRouteMetric5;
    long ipRouteType;
    long ipRouteProto;
    long ipRouteAge;
    int valid;
} ipRouteTable_entry;

/* Defined in the .cpp file of the same name, where the column list is private; other code reaches
   a table through its descriptor. */
extern qz_table_t tvxNicIfLogMapTable;
extern qz_table_t tvxNicIfPhysAdapterTable;
extern qz_table_t interfaceTable;
extern qz_table_t ipAddressTable;
extern qz_table_t ipRouteTable;

void initialize_table_tvxNicIfLogMapTable(void);
void initialize_table_tvxNicIfPhysAdapterTable(void);
void initialize_table_interfaceTable(void);
void initialize_table_ipAddressTable(void);
void initialize_table_ipRouteTable(void);
void initialize_interfaceIfNumber(void);
/* Takes the model mutex itself, so call it without holding that lock. */
long get_interfaceIfNumber(void);

tvxNicIfLogMapTable_entry *tvxNicIfLogMapTable_createEntry(netsnmp_container *container, oid index);
tvxNicIfPhysAdapterTable_entry *tvxNicIfPhysAdapterTable_createEntry(netsnmp_container *container,
                                                                     oid index);
interfaceTable_entry *interfaceTable_createEntry(netsnmp_container *container, oid index);
ipAddressTable_entry *ipAddressTable_createEntry(netsnmp_container *container, oid index);
ipRouteTable_entry *ipRouteTable_createEntry(netsnmp_container *container, oid index);

/* Loaders (data_access/nic_vmware.cpp): 0, or -1 without a model. */
int netsnmp_arch_iflog_container_load(netsnmp_container *container);
int netsnmp_arch_ifphys_container_load(netsnmp_container *container);
int netsnmp_arch_interface_container_load(netsnmp_container *container);
int netsnmp_arch_ipAddress_container_load(netsnmp_container *container);
int netsnmp_arch_ipRoute_container_load(netsnmp_container *container);

/* Module entry points. */
void init_tvxNic(void);
int deinit_tvxNic(void);
/* Locks the model like get_interfaceIfNumber and returns 0 when there is none. */
long get_tvxNicIfLogMapOverallCondition(void);
int check_nic_link_status(void);
void send_mib2_linkTrap(int specific_type, int physNicIndex);
int send_tvxnic_trap(int specific_type, int physNicIndex);

#endif
