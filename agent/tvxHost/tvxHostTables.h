/* Rows and entry points of the host module's tables: file systems,
 * running software and software versions, each a cached read-only table on
 * the shared container-table pattern. */
#ifndef QZ_TVXHOST_TABLES_H
#define QZ_TVXHOST_TABLES_H

#include <stdio.h>

#include "container_table.h"

#define HOST_STR(name, size)                                                                       \
    char name[size];                                                                               \
    size_t name##_len

/* ---- file-system table (1.3.6.1.4.1.232.11.2.4.1) ---- */

typedef struct {
    netsnmp_index oid_index;
    oid idx;                /* row number, from 0 in file order */
    char path[4097];        /* file system */
    char device[4097];      /* mount point */
    long size, used, avail; /* megabytes, 32-bit range */
    long units, inums_total, inums_avail, minspace, minpercent; /* -1 */
    int type, flags;
    /* served values */
    HOST_STR(fsys_desc, 255); /* "%s on %s" */
    long pct_used;
    long inodes_used;
    long fsys_type; /* always 2 */
} tvxHoFileSysTable_entry;

extern qz_table_t tvxHoFileSysTable;

void init_tvxHoFileSysTable(void);
void initialize_table_tvxHoFileSysTable(void);
int tvxHoFileSysTable_handler(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                              netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
netsnmp_container *netsnmp_filesys_table_container(void);
netsnmp_cache *netsnmp_filesys_table_cache(void);
netsnmp_container *netsnmp_filesys_table_container_load(netsnmp_container *container);
void netsnmp_filesys_table_container_free(netsnmp_container *container);
void netsnmp_filesys_table_container_free_items(netsnmp_container *container);
tvxHoFileSysTable_entry *netsnmp_filesys_entry_create(int index);
void netsnmp_filesys_entry_free(tvxHoFileSysTable_entry *row);
int netsnmp_arch_filesys_table_container_load(netsnmp_container *container);
/* The df output parser behind the loader (header line skipped); sizes in
 * bytes when esxi5, else in 1K blocks. 0, or -1 when a row cannot be made. */
int filesys_parse(FILE *in, int esxi5, netsnmp_container *container);

/* ---- running-software table (1.3.6.1.4.1.232.11.2.6.1) ---- */

typedef struct {
    netsnmp_index oid_index;
    oid hrSWRun_index;
    HOST_STR(hrSWRun_name, 65);
    HOST_STR(hrSWRun_description, 512);
    HOST_STR(hrSWRun_version, 256);
    HOST_STR(hrSWRun_date, 256);
    long hrSWRun_monitor;
    long hrSWRun_state;
    long hrSWRun_count;
    long hrSWRun_CountMin;
    long hrSWRun_CountMax;
    HOST_STR(hrSWRun_EventTime, 256);
    long hrSWRun_Status;
    long hrSWRun_ConfigStatus;
    HOST_STR(hrSWRun_Identifier, 256);
    long hrSWRun_RedundancyMode;
} tvxSwRunTable_entry;
typedef tvxSwRunTable_entry netsnmp_swrun_entry_t;

extern qz_table_t tvxHoSwRunning;

void initialize_table_tvxSwRunningTable(void);
int tvxHoSwRunning_handler(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                           netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
netsnmp_container *netsnmp_swrun_table_container(void);
netsnmp_cache *netsnmp_swrun_table_cache(void);
netsnmp_container *netsnmp_swrun_table_container_load(netsnmp_container *container);
void netsnmp_swrun_table_container_free(netsnmp_container *container);
void netsnmp_swrun_table_container_free_items(netsnmp_container *container);
netsnmp_swrun_entry_t *netsnmp_swrun_entry_create(int index);
void netsnmp_swrun_entry_free(netsnmp_swrun_entry_t *row);
int netsnmp_arch_swrun_table_container_load(netsnmp_container *container);
/* The process listing parser (header line skipped). */
int swrun_parse(FILE *in, int classic, netsnmp_container *container);

/* ---- software-version table (1.3.6.1.4.1.232.11.2.7.2) ---- */

typedef struct {
    netsnmp_index oid_index;
    oid version_index;
    long version_status;
    long version_type;
    HOST_STR(version_name, 256);
    HOST_STR(version_desc, 512);
    HOST_STR(version_date, 256); /* the 7 date bytes */
    HOST_STR(version_loc, 256);
    HOST_STR(version_version, 256);
    HOST_STR(version_bin_version, 256);
} tvxSwVerTable_entry;
typedef tvxSwVerTable_entry netsnmp_swver_entry_t;

typedef struct {
    char bundle_name[128];
} bundle_st;

extern qz_table_t tvxHoSwVer;

void initialize_table_tvxHoSwVer(void);
int tvxHoSwVer_handler(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                       netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
netsnmp_container *netsnmp_swver_table_container(void);
netsnmp_cache *netsnmp_swver_table_cache(void);
netsnmp_container *netsnmp_swver_table_container_load(netsnmp_container *container);
void netsnmp_swver_table_container_free(netsnmp_container *container);
void netsnmp_swver_table_container_free_items(netsnmp_container *container);
netsnmp_swver_entry_t *netsnmp_swver_entry_create(int index);
void netsnmp_swver_entry_free(netsnmp_swver_entry_t *row);
int netsnmp_arch_swver_table_container_load(netsnmp_container *container);

int sw_ver_processing_for_rpms_installed(netsnmp_container *container);
bundle_st *sw_ver_preprocessing_for_bundles(int *count);
int sw_ver_processing_for_bundles_installed(netsnmp_container *container);
int sw_ver_Processing_for_ESXi_50_vibs(netsnmp_container *container);
int sw_ver_get_driver_info(netsnmp_container *container);

/* The parsers behind the sources, over open streams. */
int swver_parse_rpms(FILE *in, netsnmp_container *container);
int swver_parse_bundles(FILE *detail, const bundle_st *bundles, int count,
                        netsnmp_container *container);
int swver_parse_swidentity(FILE *in, netsnmp_container *container);

/* Release-date text to the 14-character date text (out holds 15). */
void process_rel_date(const char *id, const char *text, char *out);
/* 14-character date text to the 7 date bytes; returns 0. */
int ConvertChTime_2_NumTime(const char *text, unsigned char *out);

void init_tvxHostTables(void);

/* ---- shared by the three tables ---- */

netsnmp_cache *host_table_cache(const qz_table_t *table);
netsnmp_container *host_table_container_load(qz_table_t *table, netsnmp_container *container,
                                             int (*arch_load)(netsnmp_container *),
                                             const char *what);
void host_table_free_items(netsnmp_container *container);
void host_table_container_free(qz_table_t *table, netsnmp_container *container);

#endif
