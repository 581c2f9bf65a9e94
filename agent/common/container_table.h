/* The container-table pattern of every MIB table of the daemon: a read-only
 * net-snmp table over a container of rows with INTEGER indexes, loaded by the
 * table's loader before each request (uncached) or by a net-snmp cache with
 * a timeout (cached). A table is described once by a qz_table_t; its columns
 * by offsets into its row structure. QZ_CONTAINER_TABLE_FUNCTIONS gives a
 * one-index table its named entry points (initialize_table_<t>, init_<t>,
 * <t>_handler, <t>_createEntry, <t>_freeEntry, <t>_removeEntry);
 * QZ_CONTAINER_TABLE_FUNCTIONS_N does the same for several indexes,
 * QZ_CONTAINER_TABLE_FUNCTIONS_NAMED also names the container, and
 * QZ_CONTAINER_TABLE_ROUTINES gives all but initialize_table_<t> to a table
 * whose registration does more than the default. */
#ifndef QZ_CONTAINER_TABLE_H
#define QZ_CONTAINER_TABLE_H

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <stddef.h>

/* How a column's value is kept in the row. */
enum qz_column_kind {
    QZ_COL_LONG,   /* long or u_long field */
    QZ_COL_STRING, /* char array with a size_t length field */
    QZ_COL_IPADDR, /* four octets in memory order a.b.c.d at the field */
};

/* Number of entries of a column list (OID_LENGTH would divide by the size of an oid). */
#define QZ_COLUMN_COUNT(columns) (sizeof(columns) / sizeof((columns)[0]))

typedef struct {
    unsigned int column;
    u_char
        type; /* ASN_INTEGER, ASN_OCTET_STR, ASN_COUNTER, ASN_GAUGE, ASN_TIMETICKS, ASN_IPADDRESS */
    enum qz_column_kind kind;
    size_t offset;
    size_t len_offset; /* QZ_COL_STRING only */
} qz_column_t;

#define QZ_COLUMN(col, asn, row_t, field)                                                          \
    { col, asn, QZ_COL_LONG, offsetof(row_t, field), 0 }
#define QZ_STRING_COLUMN(col, row_t, field)                                                        \
    { col, ASN_OCTET_STR, QZ_COL_STRING, offsetof(row_t, field), offsetof(row_t, field##_len) }
#define QZ_IPADDR_COLUMN(col, row_t, field)                                                        \
    { col, ASN_IPADDRESS, QZ_COL_IPADDR, offsetof(row_t, field), 0 }

/* The most INTEGER indexes a table may have; a table with more (or none)
 * is refused at registration and gets no rows. */
#define QZ_TABLE_MAX_INDEXES 4

typedef int (*qz_table_loader)(netsnmp_container *container);

typedef struct {
    const char *name; /* registration name, also the name in every log text */
    const oid *table_oid;
    size_t table_oid_len;
    int num_indexes; /* INTEGER indexes: 1 to QZ_TABLE_MAX_INDEXES */
    unsigned int min_column, max_column;
    const qz_column_t *columns;
    size_t column_count;
    size_t row_size;     /* the row structure begins with a netsnmp_index ... */
    size_t index_offset; /* ... pointing at num_indexes oid fields here */
    qz_table_loader loader;
    Netsnmp_Node_Handler *access; /* the table's named access method */
    int cache_timeout;            /* seconds; 0 selects the uncached variant */
    unsigned int cache_flags;
    netsnmp_container *container; /* set at registration */
} qz_table_t;

/* Registers the table; 0, or -1 after the log line of the failed step (the
 * table is then left unregistered and everything not owned by the library
 * is freed). The uncached variant ends with one load. */
int qz_table_register(qz_table_t *table);
/* The same with the container's name given (NULL: "<name> container"). */
int qz_table_register_named(qz_table_t *table, const char *container_name);
/* The access method at the bottom of the handler chain (GET only). */
int qz_table_handle(qz_table_t *table, netsnmp_mib_handler *handler,
                    netsnmp_handler_registration *reginfo, netsnmp_agent_request_info *reqinfo,
                    netsnmp_request_info *requests);
/* A zeroed row with its indexes set (not inserted), or NULL (also for a
 * table whose index count is out of range). */
void *qz_table_create_entry(const qz_table_t *table, const oid *indexes);
void qz_table_free_entry(void *row);
void qz_table_remove_entry(netsnmp_container *container, void *row);
/* The row of the indexes, created and inserted when there is none; *created
 * tells which (NULL when the row cannot be allocated). */
void *qz_table_find_or_create(const qz_table_t *table, netsnmp_container *container,
                              const oid *indexes, int *created);

/* Cache hooks of the cached variant (the cache's magic is the container). */
int qz_table_cache_load(qz_table_t *table, netsnmp_cache *cache);
void qz_table_cache_free(qz_table_t *table, netsnmp_cache *cache);

/* Text helpers for loaders: copies into a string column (cut to its field,
 * length set) and the Gauge32 clamp of a speed in Mbit/s given in bit/s. */
void qz_set_string(char *field, size_t field_size, size_t *len, const char *text);
void qz_set_bytes(char *field, size_t field_size, size_t *len, const void *bytes, size_t n);
u_long qz_mbps_to_bps_gauge(unsigned long mbps);

/* Scalar groups: registration, and the access method's common part. The
 * value function answers an object number with *found set, or leaves it 0. */
int qz_register_scalar_group(const char *name, Netsnmp_Node_Handler *handler, const oid *group_oid,
                             size_t len, oid lowest, oid highest);
typedef long (*qz_scalar_value)(oid object, int *found);
/* The value of a module's revision group: objects 1 major, 2 minor, 3 the
 * module's condition. */
long qz_mib_revision_value(oid object, int *found, long major, long minor, long condition);
int qz_scalar_group_handle(netsnmp_handler_registration *reginfo,
                           netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests,
                           qz_scalar_value value, const char *mode_text, const char *object_text);

#define QZ_UNPARENTHESIZE(...) __VA_ARGS__

/* params: the parenthesised index parameters of <t>_createEntry, e.g.
 * (oid bus, oid device); the remaining arguments name them in index order. */
#define QZ_CONTAINER_TABLE_ROUTINES(t, row_type, table, params, ...)                               \
    int t##_handler(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,           \
                    netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests) {         \
        return qz_table_handle(&(table), handler, reginfo, reqinfo, requests);                     \
    }                                                                                              \
    void init_##t(void) {                                                                          \
        initialize_table_##t();                                                                    \
    }                                                                                              \
    row_type *t##_createEntry(netsnmp_container *container, QZ_UNPARENTHESIZE params) {            \
        (void)container;                                                                           \
        const oid indexes[] = {__VA_ARGS__};                                                       \
        static_assert(sizeof indexes / sizeof indexes[0] <= QZ_TABLE_MAX_INDEXES,                  \
                      "too many indexes");                                                         \
        return (row_type *)qz_table_create_entry(&(table), indexes);                               \
    }                                                                                              \
    void t##_freeEntry(row_type *row) {                                                            \
        qz_table_free_entry(row);                                                                  \
    }                                                                                              \
    void t##_removeEntry(netsnmp_container *container, row_type *row) {                            \
        qz_table_remove_entry(container, row);                                                     \
    }

/* container_name: the container's name, NULL for "<name> container". */
#define QZ_CONTAINER_TABLE_FUNCTIONS_NAMED(t, row_type, table, container_name, params, ...)        \
    int t##_handler(netsnmp_mib_handler *, netsnmp_handler_registration *,                         \
                    netsnmp_agent_request_info *, netsnmp_request_info *);                         \
    void initialize_table_##t(void) {                                                              \
        (table).access = t##_handler;                                                              \
        qz_table_register_named(&(table), container_name);                                         \
    }                                                                                              \
    QZ_CONTAINER_TABLE_ROUTINES(t, row_type, table, params, __VA_ARGS__)

#define QZ_CONTAINER_TABLE_FUNCTIONS_N(t, row_type, table, params, ...)                            \
    QZ_CONTAINER_TABLE_FUNCTIONS_NAMED(t, row_type, table, NULL, params, __VA_ARGS__)

#define QZ_CONTAINER_TABLE_FUNCTIONS(t, row_type, table)                                           \
    QZ_CONTAINER_TABLE_FUNCTIONS_N(t, row_type, table, (oid index), index)

#endif
