/* The SAS module's MIB objects under 1.3.6.1.4.1.232.5: the tvxScsi scalars,
 * the HBA and physical-drive tables, their loaders over the SAS model, and
 * the drive status trap 5022. */
#ifndef QZ_TVXSASMIB_H
#define QZ_TVXSASMIB_H

#include "container_table.h"
#include "tvxScsi2/libSasHba/saspoll.h"
#include "tvxScsi2/tvxScsi.h"

/* Entry of tvxHostMibStatusArray and byte of tvxHostMibHealthStatusArray. */
#define TVXSCSI_MIB_STATUS_INDEX 5
#define TVXSCSI_HEALTH_INDEX 10
#define TVXSCSI_MIB_MAJOR 1
#define TVXSCSI_MIB_MINOR 38

#define SAS_TRAP_PHYDRV_STATUS_CHANGE 5022

#define SAS_STR(name, size)                                                                        \
    char name[size];                                                                               \
    size_t name##_len

typedef struct {
    netsnmp_index oid_index;
    oid tvxSasHbaIndex;
    SAS_STR(tvxSasHbaHwLocation, 128);
    long tvxSasHbaModel;
    long tvxSasHbaStatus;
    long tvxSasHbaCondition;
    long tvxSasHbaOverallCondition;
    SAS_STR(tvxSasHbaSerialNumber, 81);
    SAS_STR(tvxSasHbaFwVersion, 17);
    SAS_STR(tvxSasHbaBiosVersion, 17);
} tvxSasHbaTable_entry;

typedef struct {
    netsnmp_index oid_index;
    oid tvxSasPhyDrvHbaIndex;
    oid tvxSasPhyDrvIndex;
    SAS_STR(tvxSasPhyDrvLocationString, 256);
    SAS_STR(tvxSasPhyDrvModel, 41);
    long tvxSasPhyDrvStatus;
    long tvxSasPhyDrvCondition;
    SAS_STR(tvxSasPhyDrvFWRev, 9);
    long tvxSasPhyDrvSize;
    u_long tvxSasPhyDrvUsedReallocs;
    SAS_STR(tvxSasPhyDrvSerialNumber, 41);
    long tvxSasPhyDrvMemberLogDrv;
    long tvxSasPhyDrvRotationalSpeed;
    SAS_STR(tvxSasPhyDrvOsName, 256);
    long tvxSasPhyDrvPlacement;
    long tvxSasPhyDrvHotPlug;
    long tvxSasPhyDrvType;
    SAS_STR(tvxSasPhyDrvSasAddress, 17);
    long OldStatus; /* not served: the model's last reported status */
} tvxSasPhyDrvTable_entry;

extern qz_table_t tvxSasHbaTable;
extern qz_table_t tvxSasPhyDrvTable;

extern int sasInitialized;
extern int NumSasHost;
extern int DiskCondition;

void init_tvxScsi(void);
void initialize_SasList(void);
int tvxScsi_handler(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                    netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);

void initialize_table_tvxSasHbaTable(void);
void init_tvxSasHbaTable(void);
int tvxSasHbaTable_handler(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                           netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
tvxSasHbaTable_entry *tvxSasHbaTable_createEntry(netsnmp_container *container, oid tvxSasHbaIndex);
void tvxSasHbaTable_freeEntry(tvxSasHbaTable_entry *row);
void tvxSasHbaTable_removeEntry(netsnmp_container *container, tvxSasHbaTable_entry *row);

void initialize_table_tvxSasPhyDrvTable(void);
void init_tvxSasPhyDrvTable(void);
int tvxSasPhyDrvTable_handler(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                              netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
tvxSasPhyDrvTable_entry *tvxSasPhyDrvTable_createEntry(netsnmp_container *container,
                                                       oid tvxSasPhyDrvHbaIndex,
                                                       oid tvxSasPhyDrvIndex);
void tvxSasPhyDrvTable_freeEntry(tvxSasPhyDrvTable_entry *row);
void tvxSasPhyDrvTable_removeEntry(netsnmp_container *container, tvxSasPhyDrvTable_entry *row);

/* Loaders: one poll pass under the SAS mutex, then the rows. */
int netsnmp_arch_sashba_container_load(netsnmp_container *container);
int netsnmp_arch_sasphydrv_container_load(netsnmp_container *container);
/* The rows alone, from a model the caller holds: HBA rows numbered by list
 * position; drive rows paired with the HBA rows in order (traps and the
 * health byte as in the loader). */
int sas_hba_rows(netsnmp_container *container, const SAS_LL_HEAD *model);
void sas_drive_rows(netsnmp_container *container, netsnmp_container *hbaRows, SAS_LL_HEAD *model);

void load_Disk_Data(tvxSasPhyDrvTable_entry *row, TVX_SAS_PHYSICAL record);
/* Sends the drive status trap; only 5022 is sent. 0, or -1 when not sent. */
int SendSasTrap(int trapID, const tvxSasHbaTable_entry *hbaRow,
                const tvxSasPhyDrvTable_entry *driveRow);

void printHbaData(const tvxSasHbaTable_entry *row);
void printDData(const tvxSasPhyDrvTable_entry *row);
void printDiskData(const tvxSasPhyDrvTable_entry *row);
void print_all_PhyDrv_data(void);

#endif
