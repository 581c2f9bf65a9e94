/* The NIC model of the network module: physical ports, one logical interface
 * per port, the management interface, the IP row and the routes. Every reader
 * takes strMibVarMutex (lock_mibvar_mutex), calls pstrGetNicMibVariables and
 * reads the model before unlock_mibvar_mutex. */
#ifndef QZ_TVXNIC_H
#define QZ_TVXNIC_H

#include <pthread.h>
#include <time.h>
#include <dirent.h>

typedef struct {
    unsigned short VendorID;
    unsigned short DeviceID;
    unsigned short SubsysVendorID;
    unsigned short SubsysDeviceID;
    char InterfaceName[17];
    int AdapterIndex;
    char AdapterIfNumber[256];
    int AdapterRole;
    unsigned char AdapterMACAddress[6];
    unsigned char SoftwareMACAddress[6];
    int AdapterSlot;
    int PCI_Slot;
    int AdapterIoAddr;
    int AdapterIrq;
    int AdapterDma;
    unsigned int AdapterMemAddr;
    int AdapterPort;
    int AdapterVirtualPort;
    int PCI_Bus;
    int AdapterDuplexState;
    int AdapterCondition;
    int AdapterState;
    int AdapterStatus;
    int AdapterStatsValid;
    int AdapterAutoNegotiate;
    int AdapterConfiguredSpeedDuplex;
    unsigned int AdapterGoodTransmits;
    unsigned int AdapterGoodReceives;
    unsigned int AdapterBadTransmits;
    unsigned int AdapterBadReceives;
    unsigned int AdapterAlignmentErrors;
    unsigned int AdapterFCSErrors;
    unsigned int AdapterSingleCollisionFrames;
    unsigned int AdapterMultipleCollisionFrames;
    unsigned int AdapterDeferredTransmissions;
    unsigned int AdapterLateCollisions;
    unsigned int AdapterExcessiveCollisions;
    unsigned int AdapterInternalMacTransmitErrors;
    unsigned int AdapterCarrierSenseErrors;
    unsigned int AdapterFrameTooLongs;
    unsigned int AdapterInternalMacReceiveErrors;
    char AdapterHwLocation[257];
    unsigned int AdapterMapSpeedMbps;
    char AdapterPartNumber[257];
    unsigned int AdapterInOctets;
    unsigned int AdapterOutOctets;
    char AdapterName[257];
    int AdapterIoBayNo;
    char AdapterFWVersion[257];
    int AdapterMTU;
    int AdapterIfStatus;
    unsigned int AdapterInUCastPackets;
    unsigned int AdapterInNUCastPackets;
    unsigned int AdapterOutUCastPackets;
    unsigned int AdapterOutNUCastPackets;
    unsigned int AdapterInDiscards;
    unsigned int AdapterOutDiscards;
    int connectivityRestoredDetected;
    int connectivityLostDetected;
    int nStats;
    unsigned long ulLastChanged;
    char pchDriverName[256];
    char pchDriverVersion[128];
    char pchDriverDate[128];
} tvxNicIfPhysical_t;

typedef struct {
    char InterfaceName[17];
    int MapIndex;
    char MapIfNumber[257];
    char MapDescription[257];
    int MapGroupType;
    int MapAdapterCount;
    int MapAdapterOKCount;
    char MapPhysicalAdapters[17];
    unsigned char MapMACAddress[6];
    int MapSwitchoverMode;
    int MapCondition;
    int MapStatus;
    int MapNumSwitchovers;
    char MapHwLocation[257];
    unsigned int MapSpeedMbps;
    unsigned int VlanCount;
    char MapVlans[257];
    char MapIPV4Address[257];
    char MapIPV6Address[257];
    char netMask[257];
    char broadcast[257];
    unsigned int ipv4_dhcp;
    unsigned int ipv6_dhcp;
    int mtu;
} tvxNicIfLogical_t;

typedef struct {
    unsigned int MapIndex;
    unsigned int MapLogIndex;
    unsigned int MapIfIndex;
    unsigned int MapVlanId;
    char Name[257];
    char IPV6Address[257];
} tvxNicIfVlan_t;

/* Addresses keep the first octet in the lowest byte, so that the four bytes
 * in memory read a.b.c.d. */
typedef struct {
    unsigned int ipAddress;
    unsigned int netMask;
    unsigned int ifIndex;
    unsigned int bcastAddr;
    unsigned int reasmMaxSz;
} ipTable_t;

typedef struct {
    unsigned int routeDest;
    unsigned int routeMask;
    unsigned int routeNextHop;
    unsigned int routeIfIndex;
    unsigned int routeType;
    unsigned int routeProto;
    unsigned int routeAge;
    unsigned int routeMetric1;
    unsigned int routeMetric2;
    unsigned int routeMetric3;
    unsigned int routeMetric4;
    unsigned int routeMetric5;
} ipRouteTable_t;

typedef struct {
    int MibRevMajor;
    int MibRevMinor;
    int MibCondition;
    int OsCommonPollFreq;
    int MapOverallCondition;
    int NumLogNics;
    tvxNicIfLogical_t *pIfLog;
    int NumPhysNics;
    tvxNicIfPhysical_t *pIfPhys;
    int NumVlans;
    tvxNicIfVlan_t *pIfVlan;
    int NumIPs;
    ipTable_t *pIpTable;
    int NumRoutes;
    ipRouteTable_t *pIpRouteTable;
} tvxNic_t;

typedef struct tNicPort {
    int iStructIndex;
    int iInterfaceNumber;
    char pchNicProcFile[256];
    int iNumProcfsLines;
    int iProcfsStatus;
    struct tNicPort *next;
} NicPort;

extern pthread_mutex_t strMibVarMutex;
extern const char *nic_names[];

int InitLibTvxNic(void);
int deInitLibTvxNic(void);
void lock_mibvar_mutex(void);
void unlock_mibvar_mutex(void);
tvxNic_t *pstrGetNicMibVariables(void);
tvxNic_t *pGetNICTable(void);
void vForceVariableRecache(void);
/* Changes whenever the model may have changed (a collection, a link change,
 * a restart of the library). */
unsigned long nic_model_generation(void);
unsigned long iGetIfLastChange(const char *pchInterfaceName);
int iUpdateIfLastChange(tvxNicIfPhysical_t *pIfPhys);
int nic_select(const struct dirent *entry);

/* Port record loading. */
int iLoadPhysStruct(int statusRemap, int iIndex, NicPort *pNicPort, tvxNicIfPhysical_t *pIfPhys);
void get_driver_date(tvxNicIfPhysical_t *pIfPhys);
void vGetConfiguredSpeedDuplex(tvxNicIfPhysical_t *pIfPhys);

/* Condition roll-up of the model: severity order 4, 3, 1, 2. */
int nic_rollup_condition(int current, int condition);

/* Inserts a node into the port list in ascending interface-number order,
 * after every node with an equal number. */
void nic_insert_port(NicPort **head, NicPort *node);
/* The interface number of a device entry name: the digits after the last
 * name prefix that occurs in it, 0 when none. */
int nic_interface_number(const char *name);

#endif
