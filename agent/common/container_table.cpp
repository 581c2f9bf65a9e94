/* The container-table pattern shared by every MIB table of the daemon. */
#include "container_table.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Has the callback shape CONTAINER_CLEAR expects. One free is enough because a row is a single
// block, with its index oids stored inside it.
void free_row(void *row, void *) {
    free(row);
}

// Valid only because each row structure begins with its netsnmp_index.
netsnmp_index *row_index(void *row) {
    return (netsnmp_index *)row;
}

/* Frees what a failed registration still owns. What was handed to the
 * library is the library's: a failed netsnmp_register_table frees the
 * registration with every handler injected into it, but not the table
 * registration info or the container. */
struct pending {
    netsnmp_handler_registration *reg = NULL;      /* ours until registered */
    netsnmp_mib_handler *table_handler = NULL;     /* ours until injected */
    netsnmp_mib_handler *cache_handler = NULL;     /* ours until injected */
    netsnmp_cache *cache = NULL;                   /* ours until a cache handler holds it */
    netsnmp_table_registration_info *tinfo = NULL; /* always ours on failure */
    netsnmp_container *container = NULL;       /* always ours on failure, with any preloaded rows */
    qz_table_t *table = NULL;                  /* set once the table points at container */
    netsnmp_container *table_container = NULL; /* what it pointed at before */

    // Frees whatever is still non-null, so registration must clear a member as soon as its
    // ownership passes on; a pointer left set would be freed twice.
    void release() {
        // Restored before the new container is freed below, so the table never keeps a pointer to
        // freed memory.
        if (table)
            table->container = table_container;
        if (cache_handler)
            netsnmp_handler_free(cache_handler);
        if (cache)
            netsnmp_cache_free(cache);
        if (table_handler)
            netsnmp_handler_free(table_handler);
        if (tinfo)
            netsnmp_table_registration_info_free(tinfo);
        if (container) {
            // The rows go first, since freeing a container does not free what it holds.
            CONTAINER_CLEAR(container, free_row, NULL);
            // The name is the strdup copy made at registration. It is cleared so that
            // CONTAINER_FREE finds no name to release again.
            free((void *)container->container_name);
            container->container_name = NULL;
            CONTAINER_FREE(container);
        }
        if (reg)
            netsnmp_handler_registration_free(reg);
    }
};

// text is a printf format with exactly one %s, filled by name. Returns -1 so that a failed step
// can log, clean up and leave in one statement.
int fail(pending &p, const char *text, const char *name) {
    snmp_log(LOG_ERR, text, name);
    p.release();
    return -1;
}

// vmagic is the table description that registration stored in cache->magic.
int cache_load_hook(netsnmp_cache *cache, void *vmagic) {
    return qz_table_cache_load((qz_table_t *)vmagic, cache);
}

void cache_free_hook(netsnmp_cache *cache, void *vmagic) {
    qz_table_cache_free((qz_table_t *)vmagic, cache);
}

} // namespace

namespace {

// Guards the fixed key array and the casts to size_t: with a maximum of 4, the counts 0, 5 and -1
// are all refused.
bool index_count_served(const qz_table_t *t) {
    return t->num_indexes >= 1 && t->num_indexes <= QZ_TABLE_MAX_INDEXES;
}

} // namespace

int qz_table_register(qz_table_t *t) {
    return qz_table_register_named(t, NULL);
}

// Builds the handler chain from the bottom up: access method, container lookup, then the optional
// cache. Ownership moves step by step from p to the registration, and from there to the library.
int qz_table_register_named(qz_table_t *t, const char *container_name) {
    if (!index_count_served(t)) {
        snmp_log(LOG_ERR, "error: %s has %d indexes, from 1 to %d are served\n", t->name,
                 t->num_indexes, QZ_TABLE_MAX_INDEXES);
        return -1;
    }
    // p has no destructor, so each failure from here on has to return through fail() or its
    // resources leak.
    pending p;
    p.reg = netsnmp_create_handler_registration(t->name, t->access, t->table_oid, t->table_oid_len,
                                                HANDLER_CAN_RONLY);
    if (!p.reg)
        return fail(p, "error creating handler registration for %s\n", t->name);

    char find[128];
    // The colon separates container types tried in order: a type registered under the table's own
    // name wins, otherwise the general table_container is used.
    snprintf(find, sizeof find, "%s:table_container", t->name);
    p.container = netsnmp_container_find(find);
    if (!p.container)
        return fail(p, "error creating container for %s\n", t->name);
    char label[128];
    if (container_name)
        snprintf(label, sizeof label, "%s", container_name);
    else
        snprintf(label, sizeof label, "%s container", t->name);
    // A heap copy, because label is on the stack and the container outlives this call.
    p.container->container_name = strdup(label);

    p.tinfo = SNMP_MALLOC_TYPEDEF(netsnmp_table_registration_info);
    if (!p.tinfo)
        return fail(p, "error allocating table registration for %s\n", t->name);
    // One ASN_INTEGER for each index; the 0 ends the variable argument list.
    for (int i = 0; i < t->num_indexes; i++)
        netsnmp_table_helper_add_indexes(p.tinfo, ASN_INTEGER, 0);
    p.tinfo->min_column = t->min_column;
    p.tinfo->max_column = t->max_column;

    p.table_handler = netsnmp_container_table_handler_get(p.tinfo, p.container,
                                                          TABLE_CONTAINER_KEY_NETSNMP_INDEX);
    if (!p.table_handler)
        return fail(p, "error allocating table registration for %s\n", t->name);
    if (netsnmp_inject_handler(p.reg, p.table_handler) != SNMPERR_SUCCESS)
        return fail(p, "error injecting container_table handler for %s\n", t->name);
    p.table_handler = NULL; // the registration's now

    /* A cache that preloads calls the loader while its handler is made, so
     * the loader finds the container already; a failure below puts the
     * table's earlier container back. */
    p.table = t;
    p.table_container = t->container;
    t->container = p.container;
    // qz_table_handle tests the same timeout, so a table is refreshed either by its cache or by
    // each request, not by both.
    if (t->cache_timeout > 0) {
        p.cache = netsnmp_cache_create(t->cache_timeout, cache_load_hook, cache_free_hook,
                                       t->table_oid, t->table_oid_len);
        if (!p.cache)
            return fail(p, "error creating cache for %s\n", t->name);
        // Flags and magic must be set before the handler is made: a preloading cache runs the load
        // hook there, and the hook uses magic as the table.
        p.cache->flags = t->cache_flags;
        p.cache->magic = t;
        p.cache_handler = netsnmp_cache_handler_get(p.cache);
        if (!p.cache_handler)
            return fail(p, "error creating cache handler for %s\n", t->name);
        p.cache = NULL; // freed with its handler
        // An injected handler goes to the top of the chain, so the cache runs before the container
        // lookup and can refresh the rows before one is searched for.
        if (netsnmp_inject_handler(p.reg, p.cache_handler) != SNMPERR_SUCCESS)
            return fail(p, "error injecting cache handler for %s\n", t->name);
        p.cache_handler = NULL;
    }

    int rc = netsnmp_register_table(p.reg, p.tinfo);
    p.reg = NULL; // freed by the library on failure, kept on success
    if (rc != SNMPERR_SUCCESS)
        return fail(p, "error registering table handler for %s\n", t->name);
    if (t->cache_timeout <= 0 && t->loader)
        t->loader(t->container);
    // p still points at the container and the table information, but they are deliberately not
    // released: the registered table goes on using them.
    return 0;
}

void *qz_table_create_entry(const qz_table_t *t, const oid *indexes) {
    if (!index_count_served(t))
        return NULL;
    void *row = calloc(1, t->row_size);
    if (!row)
        return NULL;
    // The index values live inside the row and the netsnmp_index points at them. For indexes {3,
    // 7} the oid fields hold 3 and 7 and len is 2. A bytewise copy of a row would still point into
    // the original.
    oid *idx = (oid *)((char *)row + t->index_offset);
    memcpy(idx, indexes, sizeof(oid) * (size_t)t->num_indexes);
    row_index(row)->len = (size_t)t->num_indexes;
    row_index(row)->oids = idx;
    return row;
}

void qz_table_free_entry(void *row) {
    free(row);
}

// Removal comes before the free because the container needs the row's index to find it. A null row
// is ignored.
void qz_table_remove_entry(netsnmp_container *container, void *row) {
    if (!row)
        return;
    CONTAINER_REMOVE(container, row);
    qz_table_free_entry(row);
}

// An existing row comes back with its old column values and *created 0, so the loader has to
// overwrite them. When allocation or insertion fails the result is NULL and *created stays 0.
void *qz_table_find_or_create(const qz_table_t *t, netsnmp_container *container, const oid *indexes,
                              int *created) {
    *created = 0;
    if (!container || !index_count_served(t))
        return NULL;
    // A key on the stack allows the search without allocating a row first.
    oid key_oids[QZ_TABLE_MAX_INDEXES];
    memcpy(key_oids, indexes, sizeof(oid) * (size_t)t->num_indexes);
    netsnmp_index key;
    key.len = (size_t)t->num_indexes;
    key.oids = key_oids;
    void *row = CONTAINER_FIND(container, &key);
    if (row)
        return row;
    row = qz_table_create_entry(t, indexes);
    if (!row)
        return NULL;
    if (CONTAINER_INSERT(container, row) != 0) {
        qz_table_free_entry(row);
        return NULL;
    }
    *created = 1;
    return row;
}

// Searches the column list in order and answers from the first entry with this number; a number
// not in the list gets noSuchObject.
static void answer_column(const qz_table_t *t, netsnmp_agent_request_info *reqinfo,
                          netsnmp_request_info *request, void *row, unsigned int column) {
    for (size_t i = 0; i < t->column_count; i++) {
        const qz_column_t *c = &t->columns[i];
        if (c->column != column)
            continue;
        const char *field = (const char *)row + c->offset;
        switch (c->kind) {
        case QZ_COL_LONG:
            // Reads sizeof(long) bytes, so the row field must be a long or u_long; an int field
            // would be read past its end.
            snmp_set_var_typed_value(request->requestvb, c->type, field, sizeof(long));
            break;
        case QZ_COL_STRING: {
            size_t len;
            // The length is a size_t found by byte offset, the companion field that
            // QZ_STRING_COLUMN names <field>_len.
            memcpy(&len, (const char *)row + c->len_offset, sizeof len);
            snmp_set_var_typed_value(request->requestvb, c->type, field, len);
            break;
        }
        case QZ_COL_IPADDR:
            snmp_set_var_typed_value(request->requestvb, ASN_IPADDRESS, field, 4);
            break;
        }
        return;
    }
    netsnmp_set_request_error(reqinfo, request, SNMP_NOSUCHOBJECT);
}

int qz_table_handle(qz_table_t *t, netsnmp_mib_handler *, netsnmp_handler_registration *,
                    netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests) {
    // The container lookup above turns GETNEXT into GET once it has found the row, so walks arrive
    // here as GET too.
    if (reqinfo->mode != MODE_GET)
        return SNMP_ERR_NOERROR;
    if (t->cache_timeout <= 0 && t->loader)
        t->loader(t->container);
    for (netsnmp_request_info *r = requests; r; r = r->next) {
        // Already answered by a handler higher in the chain.
        if (r->processed)
            continue;
        void *row = netsnmp_container_table_extract_context(r);
        netsnmp_table_request_info *tri = netsnmp_extract_table_info(r);
        if (!row || !tri) {
            snmp_log(LOG_ERR, "could not extract table entry or info for %s\n", t->name);
            snmp_set_var_typed_value(r->requestvb, ASN_NULL, NULL, 0);
            continue;
        }
        answer_column(t, reqinfo, r, row, tri->colnum);
    }
    return SNMP_ERR_NOERROR;
}

int qz_table_cache_load(qz_table_t *t, netsnmp_cache *cache) {
    // The cache only has to be non-null; the rows go into the container held by the table, which
    // registration sets before it creates the cache.
    netsnmp_container *container = cache ? (netsnmp_container *)t->container : NULL;
    if (!container) {
        snmp_log(LOG_ERR, "invalid cache for %s_cache_load\n", t->name);
        return -1;
    }
    netsnmp_assert(!cache->valid || cache->expired);
    if (t->loader)
        t->loader(container);
    return 0;
}

void qz_table_cache_free(qz_table_t *t, netsnmp_cache *cache) {
    netsnmp_container *container = cache ? (netsnmp_container *)t->container : NULL;
    if (!container) {
        snmp_log(LOG_ERR, "invalid cache in %s_cache_free\n", t->name);
        return;
    }
    // Empties the container but keeps it, so the next load can fill it again.
    CONTAINER_CLEAR(container, free_row, NULL);
}

// Keeps one byte for the terminator, so field_size must be at least 1. With a field of 8,
// "container" is stored as "contain" and *len is 7. Null text gives an empty string.
void qz_set_string(char *field, size_t field_size, size_t *len, const char *text) {
    size_t n = text ? strnlen(text, field_size - 1) : 0;
    memcpy(field, text ? text : "", n);
    field[n] = '\0';
    *len = n;
}

// Adds no terminator, so data may fill the whole field: 20 bytes into a field of 16 store 16, and
// *len is the only mark of the end.
void qz_set_bytes(char *field, size_t field_size, size_t *len, const void *bytes, size_t n) {
    if (n > field_size)
        n = field_size;
    memcpy(field, bytes, n);
    *len = n;
}

u_long qz_mbps_to_bps_gauge(unsigned long mbps) {
    // Multiplied in 64 bits so that a 32-bit long cannot wrap. 4294 gives 4294000000, while 4295
    // would exceed 32 bits and is clamped to 4294967295.
    unsigned long long bps = (unsigned long long)mbps * 1000000ULL;
    return bps > 4294967295ULL ? 4294967295UL : (u_long)bps;
}

int qz_register_scalar_group(const char *name, Netsnmp_Node_Handler *handler, const oid *group_oid,
                             size_t len, oid lowest, oid highest) {
    netsnmp_handler_registration *reg =
        netsnmp_create_handler_registration(name, handler, group_oid, len, HANDLER_CAN_RONLY);
    if (!reg) {
        snmp_log(LOG_ERR, "error creating handler registration for %s\n", name);
        return -1;
    }
    if (netsnmp_register_scalar_group(reg, lowest, highest) != SNMPERR_SUCCESS) {
        snmp_log(LOG_ERR, "error registering scalar group %s\n", name);
        return -1;
    }
    return 0;
}

// Any object outside 1 to 3 returns 0 with *found 0, which qz_scalar_group_handle turns into
// noSuchObject.
long qz_mib_revision_value(oid object, int *found, long major, long minor, long condition) {
    *found = object >= 1 && object <= 3;
    switch (object) {
    case 1:
        return major;
    case 2:
        return minor;
    case 3:
        return condition;
    default:
        return 0;
    }
}

int qz_scalar_group_handle(netsnmp_handler_registration *reginfo,
                           netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests,
                           qz_scalar_value value, const char *mode_text, const char *object_text) {
    if (reqinfo->mode != MODE_GET) {
        snmp_log(LOG_ERR, mode_text, reqinfo->mode);
        return SNMP_ERR_GENERR;
    }
    for (netsnmp_request_info *r = requests; r; r = r->next) {
        // The object number is the arc before the instance: with rootoid_len 10 it is name[8]. A
        // name too short for this yields 0, which is passed to the value function like any other
        // number.
        oid object = r->requestvb->name_length >= reginfo->rootoid_len && reginfo->rootoid_len >= 2
                         ? r->requestvb->name[reginfo->rootoid_len - 2]
                         : 0;
        int found = 0;
        long v = value(object, &found);
        if (!found) {
            snmp_log(LOG_ERR, object_text, (unsigned long)object);
            // Only this request fails; the others in the list are still answered.
            netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHOBJECT);
            continue;
        }
        snmp_set_var_typed_value(r->requestvb, ASN_INTEGER, &v, sizeof v);
    }
    return SNMP_ERR_NOERROR;
}
