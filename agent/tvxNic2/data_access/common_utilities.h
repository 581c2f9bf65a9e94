/* Data sources of the NIC model: ethtool and interface ioctls on the NIC
 * devices, the collector's NIC data files, and the adapter model table. */
#ifndef QZ_NIC_COMMON_UTILITIES_H
#define QZ_NIC_COMMON_UTILITIES_H

#include <stdint.h>
#include <stdio.h>

typedef enum {
    link_unknown = 0,
    link_up = 1,
    link_down = 2,
    link_failed = 3,
    link_degraded = 4
} link_status_t;

typedef enum {
    ipv6_global_scope = 0,
    ipv6_link_scope = 1,
    ipv6_site_scope = 2,
    ipv6_v4compat_scope = 3,
    ipv6_host_scope = 4,
    ipv6_loopback_scope = 5,
    ipv6_unspecified_scope = 6
} ipv6_link_scope_t;

typedef struct {
    char pdriver_name[32];
    char pdriver_version[32];
    char pfirmware_version[32];
    char pbus_info[32];
    unsigned char duplex;
    unsigned char autoneg;
    unsigned short link_speed;
    link_status_t link_status;
    unsigned char perm_addr[6];
    uint32_t n_stats;
} ethtool_info;

typedef struct {
    char pip_addr[32];
    char pnetmask[32];
    char pbroadcast[32];
    char pcurrent_mac[32];
    char pipv6_addr[64];
    char pipv6_shorthand_addr[64];
    uint32_t pipv6_refix_length;
    ipv6_link_scope_t ipv6_scope;
    link_status_t if_status;
    int ipv4_dhcp;
    int ipv6_dhcp;
    int mtu;
} dynamic_interface_info_t;

typedef struct {
    char ifname[20];
    int n_stats;
    uint32_t AdapterInOctets;
    uint32_t AdapterOutOctets;
    uint32_t AdapterGoodTransmits;
    uint32_t AdapterGoodReceives;
    uint32_t AdapterDeferredTransmissions;
    uint32_t AdapterLateCollisions;
    uint32_t AdapterCarrierSenseErrors;
    uint32_t AdapterInternalMacTransmitErrors;
    uint32_t AdapterAlignmentErrors;
    uint32_t AdapterFCSErrors;
    uint32_t AdapterFrameTooLongs;
    uint32_t AdapterInternalMacReceiveErrors;
    uint32_t AdapterSingleCollisionFrames;
    uint32_t AdapterMultipleCollisionFrames;
    uint32_t AdapterExcessiveCollisions;
    uint32_t AdapterInUCastPackets;
    uint32_t AdapterInNUCastPackets;
    uint32_t AdapterOutUCastPackets;
    uint32_t AdapterOutNUCastPackets;
    uint32_t AdapterInDiscards;
    uint32_t AdapterOutDiscards;
} nic_stats_t;

typedef struct {
    char routeDest[257];
    char routeMask[257];
    char routeNextHop[257];
    uint32_t routeIfIndex;
    uint32_t routeType;
    uint32_t routeProto;
    uint32_t routeAge;
    uint32_t routeMetric1;
    uint32_t routeMetric2;
    uint32_t routeMetric3;
    uint32_t routeMetric4;
    uint32_t routeMetric5;
} commonRouteTable_t;

typedef struct {
    int32_t pci_ven;
    int32_t pci_dev;
    int32_t pci_sub_ven;
    int32_t pci_sub_dev;
    const char *poem;
    const char *ppca_part_number;
    const char *pspares_part_number;
    const char *pboard_rev;
    const char *pport_type;
    const char *pbus_type;
    int32_t inf_name_len;
    const char *pname;
} nic_hw_db;

nic_hw_db *get_nic_hw_info(unsigned short pci_ven, unsigned short pci_dev,
                           unsigned short pci_sub_ven, unsigned short pci_sub_dev);
int openSocket(char *pif_name, int type, int protocol);
int get_mtu(char *pif_name);
link_status_t get_logical_interface_status(char *pif_name);
link_status_t get_phys_link_status(int fd, char *pif_name);
int get_ethtool_info(char *pif_name, ethtool_info *pet_info);
int get_dynamic_interface_info(char *pif_name, dynamic_interface_info_t *pif);
int vmw_get_ipv6(char *pif_name, dynamic_interface_info_t *pif);
void get_vmw_address_origin(char *pif_name, dynamic_interface_info_t *pif);
int getBusDevFunc(char *pbus_info, int *bus, int *device, int *function);
int get_slot_info(char *pbus_info, int *pslot, int *pport, int *pbay_slot, int *pbay_port,
                  int *pvirtual_port);
int vmw_get_stat_values(nic_stats_t *pNicStats);
void vmw_get_int_values(char *netdev, int busNum, int deviceNum, int functionNum, int *AdapterIrq);
void vmw_get_route_info(commonRouteTable_t **pRouteTable, int *numRoutes);

/* Bounded text copy and format into fixed fields: cut to fit, always ended. */
void nic_copy(char *dst, size_t size, const char *src);
void nic_format(char *dst, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

/* ---- parsers of the collector's data files (no device or file access) ---- */

/* MTU of pif_name from "esxcfg-nics -l" lines; 0 when no line names it. */
int nic_parse_cfg_mtu(FILE *fp, const char *pif_name);
/* Applies the "esxcfg-vmknic -l" lines that match pif_name or pif->pcurrent_mac. */
void nic_parse_vmknic(FILE *fp, const char *pif_name, dynamic_interface_info_t *pif);
/* The first "inet6" line of "ifconfig" output (after its first line). */
void nic_parse_ifconfig_inet6(FILE *fp, dynamic_interface_info_t *pif);
/* IRQ of netdev from "lspci -p" lines; returns 0 and sets *irq when found. */
int nic_parse_lspci_p_irq(FILE *fp, const char *netdev, int *irq);
/* IRQ from "lspci -v" lines filtered on "IRQ"; returns 0 and sets *irq when found. */
int nic_parse_lspci_v_irq(FILE *fp, int *irq);
/* Routes of "esxcfg-route -l" (hypervisor) or "route -n" output. */
void nic_parse_routes(FILE *fp, int hypervisor, commonRouteTable_t **pRouteTable, int *numRoutes);
/* The driver date column of the package-list line naming driver and version;
 * returns 0 and fills date (size bytes) when found. */
int nic_parse_driver_date(FILE *fp, int esxi5, const char *driver, const char *version, char *date,
                          size_t size);
/* Folds driver statistics (names 32 bytes each, 64-bit values) into the counters. */
void nic_fold_stats(const char *names, const uint64_t *values, uint32_t count, nic_stats_t *stats);

/* ---- adapter model table ---- */

/* Replaces the model table by the rows of a "|"-separated text; returns the row count. */
int nic_hw_load(FILE *fp);
/* Loads the installed table (once per library start); missing file = no rows. */
void nic_hw_init(void);
void nic_hw_free(void);

#endif
