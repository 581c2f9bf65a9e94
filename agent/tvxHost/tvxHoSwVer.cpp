/* tvxHoSwVer: the maker's installed software and the adapter drivers. */
#include "tvxHost/tvxHostTables.h"

namespace {

// Ties the software-version table to the shared container-table code. A refresh passes from
// cache_load through netsnmp_swver_table_container_load to the host_table helper, with
// netsnmp_arch_swver_table_container_load as the source of rows. Rows are made and released by the
// entry functions at the end, which go through the same descriptor.
typedef tvxSwVerTable_entry R;

// Lies between the OS scalars 2.7.1 and 2.7.3 of tvxHost.cpp, so this table must not be moved onto
// either number.
const oid tvxHoSwVer_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 7, 2};

// Column 6 is binary, not readable text: ConvertChTime_2_NumTime turns 20230415XXXXXX into the
// bytes 7, 231, 4, 15, 0, 0, 0, as 2023 is 7 * 256 + 231.
const qz_column_t columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, R, version_index), QZ_COLUMN(2, ASN_INTEGER, R, version_status),
    QZ_COLUMN(3, ASN_INTEGER, R, version_type),  QZ_STRING_COLUMN(4, R, version_name),
    QZ_STRING_COLUMN(5, R, version_desc),        QZ_STRING_COLUMN(6, R, version_date),
    QZ_STRING_COLUMN(7, R, version_loc),         QZ_STRING_COLUMN(8, R, version_version),
    QZ_STRING_COLUMN(9, R, version_version),
};

// Returns 0 even when the load gives back no container.
int cache_load(netsnmp_container *container) {
    DEBUGMSGTL(("swver:table", "load\n"));
    netsnmp_swver_table_container_load(container);
    return 0;
}

} // namespace

qz_table_t tvxHoSwVer = {"tvxHoSwVer",
                         tvxHoSwVer_oid,
                         OID_LENGTH(tvxHoSwVer_oid),
                         1,
                         1,
                         9,
                         columns,
                         QZ_COLUMN_COUNT(columns),
                         sizeof(R),
                         offsetof(R, version_index),
                         cache_load,
                         NULL,
                         240,
                         NETSNMP_CACHE_DONT_INVALIDATE_ON_SET,
                         NULL};

QZ_CONTAINER_TABLE_FUNCTIONS(tvxHoSwVer, tvxSwVerTable_entry, tvxHoSwVer)

netsnmp_container *netsnmp_swver_table_container(void) {
    return tvxHoSwVer.container;
}

netsnmp_cache *netsnmp_swver_table_cache(void) {
    return host_table_cache(&tvxHoSwVer);
}

netsnmp_container *netsnmp_swver_table_container_load(netsnmp_container *container) {
    return host_table_container_load(&tvxHoSwVer, container,
                                     netsnmp_arch_swver_table_container_load, "swver");
}

void netsnmp_swver_table_container_free(netsnmp_container *container) {
    host_table_container_free(&tvxHoSwVer, container);
}

void netsnmp_swver_table_container_free_items(netsnmp_container *container) {
    host_table_free_items(container);
}

netsnmp_swver_entry_t *netsnmp_swver_entry_create(int index) {
    oid idx = (oid)index;
    R *row = (R *)qz_table_create_entry(&tvxHoSwVer, &idx);
    if (!row)
        return NULL;
    // Defaults for a new row; a loader that knows better overwrites them after this call. The text
    // fields are left for the loader.
    row->version_status = 1;
    row->version_type = 2;
    return row;
}

void netsnmp_swver_entry_free(netsnmp_swver_entry_t *row) {
    qz_table_free_entry(row);
}
