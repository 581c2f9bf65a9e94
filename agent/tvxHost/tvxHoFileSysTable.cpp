/* tvxHoFileSysTable: the mounted file systems as df reports them. */
#include "tvxHost/tvxHostTables.h"

namespace {

// Ties the file-system table to the shared container-table code. A refresh runs from cache_load
// through netsnmp_filesys_table_container_load to the host_table helper, which is handed the df
// loader netsnmp_arch_filesys_table_container_load. Rows come from netsnmp_filesys_entry_create
// and go back through netsnmp_filesys_entry_free, so both ends use the qz_table allocator.
typedef tvxHoFileSysTable_entry R;

// Shares the 2.4 branch with the OS scalar at 2.4.2 in tvxHost.cpp.
const oid tvxHoFileSysTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 4, 1};

// Column 2 serves the combined fsys_desc; path, device and avail stay in the row but are not
// served.
const qz_column_t columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, R, idx),         QZ_STRING_COLUMN(2, R, fsys_desc),
    QZ_COLUMN(3, ASN_INTEGER, R, size),        QZ_COLUMN(4, ASN_INTEGER, R, used),
    QZ_COLUMN(5, ASN_INTEGER, R, pct_used),    QZ_COLUMN(6, ASN_INTEGER, R, inums_total),
    QZ_COLUMN(7, ASN_INTEGER, R, inodes_used), QZ_COLUMN(8, ASN_INTEGER, R, fsys_type),
};

// Returns 0 whatever the load returns, so the result does not tell whether rows were made.
int cache_load(netsnmp_container *container) {
    DEBUGMSGTL(("filesys", "load\n"));
    netsnmp_filesys_table_container_load(container);
    return 0;
}

} // namespace

qz_table_t tvxHoFileSysTable = {"tvxHoFileSysTable",
                                tvxHoFileSysTable_oid,
                                OID_LENGTH(tvxHoFileSysTable_oid),
                                1,
                                1,
                                8,
                                columns,
                                QZ_COLUMN_COUNT(columns),
                                sizeof(R),
                                offsetof(R, idx),
                                cache_load,
                                NULL,
                                240,
                                NETSNMP_CACHE_DONT_INVALIDATE_ON_SET,
                                NULL};

QZ_CONTAINER_TABLE_FUNCTIONS(tvxHoFileSysTable, tvxHoFileSysTable_entry, tvxHoFileSysTable)

netsnmp_container *netsnmp_filesys_table_container(void) {
    return tvxHoFileSysTable.container;
}

netsnmp_cache *netsnmp_filesys_table_cache(void) {
    return host_table_cache(&tvxHoFileSysTable);
}

netsnmp_container *netsnmp_filesys_table_container_load(netsnmp_container *container) {
    return host_table_container_load(&tvxHoFileSysTable, container,
                                     netsnmp_arch_filesys_table_container_load, "filesys");
}

void netsnmp_filesys_table_container_free(netsnmp_container *container) {
    host_table_container_free(&tvxHoFileSysTable, container);
}

void netsnmp_filesys_table_container_free_items(netsnmp_container *container) {
    DEBUGMSGTL(("filesys", "free\n"));
    host_table_free_items(container);
}

// Row numbers start at 0, so index 0 is a valid row. Returns NULL when no row could be made.
tvxHoFileSysTable_entry *netsnmp_filesys_entry_create(int index) {
    oid idx = (oid)index;
    R *row = (R *)qz_table_create_entry(&tvxHoFileSysTable, &idx);
    if (!row)
        return NULL;
    // Figures start at -1; of these five, inums_total is served, so column 6 reads -1 unless a
    // loader overwrites it.
    row->units = row->inums_total = row->inums_avail = row->minspace = row->minpercent = -1;
    return row;
}

void netsnmp_filesys_entry_free(tvxHoFileSysTable_entry *row) {
    qz_table_free_entry(row);
}
