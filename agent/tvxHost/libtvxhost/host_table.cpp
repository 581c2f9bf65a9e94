/* What the three host tables share around the container-table pattern. */
#include "tvxHost/tvxHostTables.h"

namespace {

void free_row(void *row, void *) {
    qz_table_free_entry(row);
}

} // namespace

netsnmp_cache *host_table_cache(const qz_table_t *t) {
    /* made with the table's registration, under the table's OID */
    return netsnmp_cache_find_by_oid(t->table_oid, t->table_oid_len);
}

netsnmp_container *host_table_container_load(qz_table_t *t, netsnmp_container *container,
                                             int (*arch_load)(netsnmp_container *),
                                             const char *what) {
    int own = container == NULL;
    if (own)
        container = t->container;
    if (!container) {
        snmp_log(LOG_ERR, "no container specified/found for %s table\n", what);
        return NULL;
    }
    if (arch_load(container) != 0) {
        /* The module's container stays registered: only its rows go. */
        if (own)
            host_table_free_items(container);
        return NULL;
    }
    return container;
}

void host_table_free_items(netsnmp_container *container) {
    if (container)
        CONTAINER_CLEAR(container, free_row, NULL);
}

void host_table_container_free(qz_table_t *t, netsnmp_container *container) {
    if (!container)
        return;
    host_table_free_items(container);
    if (container != t->container)
        CONTAINER_FREE(container);
}
