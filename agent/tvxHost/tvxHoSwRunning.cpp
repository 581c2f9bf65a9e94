/* tvxHoSwRunning: one row per line of the hypervisor's process listing. */
#include "tvxHost/tvxHostTables.h"

namespace {

// Ties the running-software table to the shared container-table code. A refresh goes from
// cache_load to netsnmp_swrun_table_container_load, which passes the process-listing loader to the
// host_table helper. The accessors and free functions are thin forwards around the one descriptor
// tvxHoSwRunning, whose container they share. New rows get their default states in
// netsnmp_swrun_entry_create before a loader fills in the rest.
typedef tvxSwRunTable_entry R;

// Shares the 2.6 branch with the OS scalar at 2.6.2 in tvxHost.cpp.
const oid tvxHoSwRunning_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 6, 1};

const qz_column_t columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, R, hrSWRun_index),
    QZ_STRING_COLUMN(2, R, hrSWRun_name),
    QZ_STRING_COLUMN(3, R, hrSWRun_description),
    QZ_STRING_COLUMN(4, R, hrSWRun_version),
    QZ_STRING_COLUMN(5, R, hrSWRun_date),
    QZ_COLUMN(6, ASN_INTEGER, R, hrSWRun_monitor),
    QZ_COLUMN(7, ASN_INTEGER, R, hrSWRun_state),
    QZ_COLUMN(8, ASN_INTEGER, R, hrSWRun_count),
    QZ_COLUMN(9, ASN_INTEGER, R, hrSWRun_CountMin),
    QZ_COLUMN(10, ASN_INTEGER, R, hrSWRun_CountMax),
    QZ_STRING_COLUMN(11, R, hrSWRun_EventTime),
    QZ_COLUMN(12, ASN_INTEGER, R, hrSWRun_Status),
    QZ_COLUMN(13, ASN_INTEGER, R, hrSWRun_ConfigStatus),
    QZ_STRING_COLUMN(14, R, hrSWRun_Identifier),
    QZ_COLUMN(15, ASN_INTEGER, R, hrSWRun_RedundancyMode),
};

// The container returned by the load is ignored and 0 is returned in every case.
int cache_load(netsnmp_container *container) {
    DEBUGMSGTL(("swrun:table", "load\n"));
    netsnmp_swrun_table_container_load(container);
    return 0;
}

} // namespace

// The literal 15 equals the highest column number in columns; a column added at the end changes
// both. The row size and index offset are taken from R, so they follow changes to the struct.
qz_table_t tvxHoSwRunning = {"tvxHoSwRunning",
                             tvxHoSwRunning_oid,
                             OID_LENGTH(tvxHoSwRunning_oid),
                             1,
                             1,
                             15,
                             columns,
                             QZ_COLUMN_COUNT(columns),
                             sizeof(R),
                             offsetof(R, hrSWRun_index),
                             cache_load,
                             NULL,
                             240,
                             NETSNMP_CACHE_DONT_INVALIDATE_ON_SET,
                             NULL};

// Supplies initialize_table_tvxHoSwRunning, which the wrapper below calls.
QZ_CONTAINER_TABLE_FUNCTIONS(tvxHoSwRunning, tvxSwRunTable_entry, tvxHoSwRunning)

void initialize_table_tvxSwRunningTable(void) {
    // Forwards under the name that init_tvxHostTables calls.
    initialize_table_tvxHoSwRunning();
}

netsnmp_container *netsnmp_swrun_table_container(void) {
    return tvxHoSwRunning.container;
}

netsnmp_cache *netsnmp_swrun_table_cache(void) {
    return host_table_cache(&tvxHoSwRunning);
}

netsnmp_container *netsnmp_swrun_table_container_load(netsnmp_container *container) {
    return host_table_container_load(&tvxHoSwRunning, container,
                                     netsnmp_arch_swrun_table_container_load, "swrun");
}

void netsnmp_swrun_table_container_free(netsnmp_container *container) {
    host_table_container_free(&tvxHoSwRunning, container);
}

void netsnmp_swrun_table_container_free_items(netsnmp_container *container) {
    host_table_free_items(container);
}

// Makes the row through the table descriptor with index as its key, or returns NULL, which the
// caller must check before filling in fields.
netsnmp_swrun_entry_t *netsnmp_swrun_entry_create(int index) {
    oid idx = (oid)index;
    R *row = (R *)qz_table_create_entry(&tvxHoSwRunning, &idx);
    if (!row)
        return NULL;
    // Monitor, state and the two status columns start at 1, so a loader that has no better value
    // can leave them. The counts and RedundancyMode get no default here.
    row->hrSWRun_monitor = 1;
    row->hrSWRun_state = 1;
    row->hrSWRun_Status = 1;
    row->hrSWRun_ConfigStatus = 1;
    return row;
}

void netsnmp_swrun_entry_free(netsnmp_swrun_entry_t *row) {
    qz_table_free_entry(row);
}
