/* The IDE module: the IDE/SATA controllers of the PCI snapshot and the ATA
 * disks on them under 1.3.6.1.4.1.232.14, as a scalar group and two
 * container tables with 300 s caches preloaded at registration, and the
 * disk status trap 14004. */
#ifndef QZ_TVXIDE_H
#define QZ_TVXIDE_H

#include "container_table.h"

#define TVXIDE_MIB_STATUS_INDEX 14
#define TVXIDE_HEALTH_INDEX 12

typedef struct {
    netsnmp_index oid_index;
    oid idx[1];
    u_long tvxIdeControllerIndex;
    long tvxIdeControllerOverallCondition;
    char tvxIdeControllerModel[80];
    size_t tvxIdeControllerModel_len;
    char tvxIdeControllerFwRev[27];
    size_t tvxIdeControllerFwRev_len;
    long tvxIdeControllerSlot;
    long tvxIdeControllerStatus;
    long tvxIdeControllerCondition;
    char tvxIdeControllerSerialNumber[81];
    size_t tvxIdeControllerSerialNumber_len;
    char host[20];
    int valid;
    unsigned char bus, device, func;
} tvxIdeControllerTable_entry;

typedef struct {
    netsnmp_index oid_index;
    oid idx[2];
    u_long tvxIdeAtaDiskControllerIndex;
    u_long tvxIdeAtaDiskIndex;
    char tvxIdeAtaDiskModel[41];
    size_t tvxIdeAtaDiskModel_len;
    char tvxIdeAtaDiskFwRev[9];
    size_t tvxIdeAtaDiskFwRev_len;
    char tvxIdeAtaDiskSerialNumber[41];
    size_t tvxIdeAtaDiskSerialNumber_len;
    long tvxIdeAtaDiskStatus;
    long tvxIdeAtaDiskCondition;
    long tvxIdeAtaDiskCapacity;
    long tvxIdeAtaDiskSmartEnabled;
    long tvxIdeAtaDiskTransferMode;
    long tvxIdeAtaDiskChannel;
    long tvxIdeAtaDiskNumber;
    long tvxIdeAtaDiskLogicalDriveMember;
    long tvxIdeAtaDiskIsSpare;
    char tvxIdeAtaDiskOsName[256];
    size_t tvxIdeAtaDiskOsName_len;
    long tvxIdeAtaDiskType;
    long tvxIdeAtaDiskSataVersion;
    int OldStatus; /* the status before the current load */
    u_long tvxHoFwVerIndex;
    int valid;
} tvxIdeAtaDiskTable_entry;

extern qz_table_t tvxIdeControllerTable;
extern qz_table_t tvxIdeAtaDiskTable;

/* Module start (last of the MIB modules) and stop (first at shutdown). */
void init_tvxIde(void);
void tvxIde_deinit(void);

Netsnmp_Node_Handler tvxIde_handler;
Netsnmp_Node_Handler tvxIdeControllerTable_handler;
Netsnmp_Node_Handler tvxIdeAtaDiskTable_handler;

void init_tvxIdeControllerTable(void);
void initialize_table_tvxIdeControllerTable(void);
void init_tvxIdeAtaDiskTable(void);
void initialize_table_tvxIdeAtaDiskTable(void);

/* Zeroed rows with their indexes set, not inserted; NULL without memory. */
tvxIdeControllerTable_entry *tvxIdeControllerTable_createEntry(netsnmp_container *container,
                                                               oid index);
tvxIdeAtaDiskTable_entry *tvxIdeAtaDiskTable_createEntry(netsnmp_container *container,
                                                         oid controller, oid disk);
void tvxIdeControllerTable_freeEntry(tvxIdeControllerTable_entry *row);
void tvxIdeAtaDiskTable_freeEntry(tvxIdeAtaDiskTable_entry *row);
void tvxIdeControllerTable_freeEntry_cb(void *row, void *context);
void tvxIdeAtaDiskTable_freeEntry_cb(void *row, void *context);
void tvxIdeControllerTable_removeEntry(netsnmp_container *container,
                                       tvxIdeControllerTable_entry *row);
void tvxIdeAtaDiskTable_removeEntry(netsnmp_container *container, tvxIdeAtaDiskTable_entry *row);

#endif
