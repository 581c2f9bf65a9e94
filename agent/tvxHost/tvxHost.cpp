/* Start and stop of the host module and its OS scalars. */
#include "tvxHost/tvxHost.h"

#include <string.h>
#include <unistd.h>

#include <net-snmp/agent/util_funcs/header_generic.h>

#include "agent_globals.h"
#include "tvxHost/tvxHostTables.h"

// Starts and stops the host module and answers reads of its OS scalars. init_tvxHost reads the
// host identity into myDistro, sets up the tables and memory scalars, and registers the scalar
// list last. From then on the agent calls var_tvxHostOs, which picks the value by the magic number
// of the matched entry and returns a pointer into static storage. deinit_tvxHost renews the mutex
// so that identity requests still work during shutdown.
#define TVXHOST_MIB_STATUS_INDEX 11

namespace {

// Prefix of all the scalars; an entry ending in 2, 2, 1 is therefore 1.3.6.1.4.1.232.11.2.2.1,
// with instance 0 added by header_generic.
const oid tvxHostOs_variables_oid[] = {1, 3, 6, 1, 4, 1, 232, 11};

// len must equal the number of OID parts that follow it: 2 for 1, 1 and 3 for 2, 2, 1.
#define OS_VAR(magic, type, acl, len, ...)                                                         \
    {                                                                                              \
        magic, type, acl, var_tvxHostOs, len, {                                                    \
            __VA_ARGS__                                                                            \
        }                                                                                          \
    }

// The first argument is the magic that var_tvxHostOs switches on, so a new entry needs its own
// case there or it yields no value. Entries are kept in ascending OID order.
struct variable7 tvxHostOs_variables[] = {
    OS_VAR(1, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, 2, 1, 1),
    OS_VAR(2, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, 2, 1, 2),
    OS_VAR(3, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, 2, 1, 3),
    OS_VAR(5, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 2, 1),
    OS_VAR(6, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 2, 2),
    OS_VAR(7, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 2, 3),
    OS_VAR(8, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, 3, 2, 2, 4),
    OS_VAR(9, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, 3, 2, 2, 5),
    OS_VAR(10, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 2, 6),
    OS_VAR(11, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 2, 7),
    OS_VAR(16, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 2, 12),
    OS_VAR(17, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, 3, 2, 4, 2),
    OS_VAR(19, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 6, 2),
    OS_VAR(20, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, 3, 2, 7, 1),
    OS_VAR(21, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 7, 3),
    OS_VAR(22, ASN_OCTET_STR, NETSNMP_OLDAPI_RWRITE, 3, 2, 8, 1),
    OS_VAR(25, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 10, 1),
    OS_VAR(26, ASN_OCTET_STR, NETSNMP_OLDAPI_RONLY, 3, 2, 10, 7),
    OS_VAR(31, ASN_INTEGER, NETSNMP_OLDAPI_RONLY, 3, 2, 11, 1),
};

static_assert(sizeof tvxHostOs_variables / sizeof tvxHostOs_variables[0] == 19, "19 OS scalars");

const char generic_trap_data[] = "generic trap data"; /* served with its zero byte: 18 octets */

/* A text of a field of text_size bytes, served with its length. */
u_char *text_value(char *buf, size_t size, const void *text, size_t text_size, size_t *var_len) {
    // Bounded by both the field and the buffer, so a field filled to its last byte without a zero
    // is still read within its limits. For Role the limit is 128, for the host name 2559.
    size_t n = strnlen((const char *)text, text_size < size - 1 ? text_size : size - 1);
    memcpy(buf, text, n);
    buf[n] = '\0';
    *var_len = n;
    return (u_char *)buf;
}

} // namespace

u_char *var_tvxHostOs(struct variable *vp, oid *name, size_t *length, int exact, size_t *var_len,
                      WriteMethod **write_method) {
    // Static because the agent reads the value after this function has returned. Each call
    // overwrites the previous value.
    static char string[2560];
    static long long_ret;

    // Handles exact and next requests alike, and sets *var_len to the size of a long. The integer
    // cases rely on that; the others must set their own length.
    if (header_generic(vp, name, length, exact, var_len, write_method) == MATCH_FAILED)
        return NULL;

    switch (vp->magic) {
    case 1:
        long_ret = 1;
        return (u_char *)&long_ret;
    case 2:
        long_ret = 35;
        return (u_char *)&long_ret;
    case 3:
        long_ret = 2;
        return (u_char *)&long_ret;
    case 5:
        return text_value(string, sizeof string, myDistro.Description, sizeof myDistro.Description,
                          var_len);
    case 6:
        return text_value(string, sizeof string, myDistro.VersionString,
                          sizeof myDistro.VersionString, var_len);
    case 7:
        return text_value(string, sizeof string, myDistro.LongDistro, sizeof myDistro.LongDistro,
                          var_len);
    case 8:
        // The value depends on the host kind: 24 when isVMwareClassic is set, else 25.
        long_ret = isVMwareClassic ? 24 : 25;
        return (u_char *)&long_ret;
    case 9:
        long_ret = 3;
        return (u_char *)&long_ret;
    // Two objects serve the same Role text.
    case 10:
    case 11:
        return text_value(string, sizeof string, myDistro.Role, sizeof myDistro.Role, var_len);
    case 16: {
        char host[sizeof string];
        // A failed call gives an empty text rather than no value.
        if (gethostname(host, sizeof host) != 0)
            host[0] = '\0';
        // gethostname need not terminate a name it had to cut.
        host[sizeof host - 1] = '\0';
        return text_value(string, sizeof string, host, sizeof host, var_len);
    }
    case 17:
        long_ret = 2;
        return (u_char *)&long_ret;
    case 21:
        /* the version without its build suffix */
        memcpy(string, OXUVERSION, 5);
        // The copy takes exactly five bytes, so the terminator is added here; 1.2.34 would be
        // served as 1.2.3. OXUVERSION must have at least five characters.
        string[5] = '\0';
        *var_len = 5;
        return (u_char *)string;
    case 22:
        memcpy(string, generic_trap_data, sizeof generic_trap_data);
        *var_len = sizeof generic_trap_data;
        return (u_char *)string;
    case 25:
        // Copied as raw bytes, zeros included, so the length is the array size and not a text
        // length. The array must fit into string.
        memcpy(string, tvxHostMibStatusArray, sizeof tvxHostMibStatusArray);
        *var_len = sizeof tvxHostMibStatusArray;
        return (u_char *)string;
    case 26:
        memcpy(string, tvxHostMibHealthStatusArray, sizeof tvxHostMibHealthStatusArray);
        *var_len = sizeof tvxHostMibHealthStatusArray;
        return (u_char *)string;
    default: /* 19, 20, 31: objects without a value */
        snmp_set_detail("");
        return NULL;
    }
}

// Covers two of the three tables; init_tvxHost starts the file-system table itself.
void init_tvxHostTables(void) {
    DEBUGMSGTL(("swver:table", "initialize_table_tvxHostSwVer()"));
    initialize_table_tvxHoSwVer();
    initialize_table_tvxSwRunningTable();
}

void init_tvxHost(void) {
    DEBUGMSGTL(("tvxHostOs", "Initializing\n"));
    pthread_mutex_init(&tvxhostMutex, NULL);
    // Must come before the scalars are registered, as they serve the texts of myDistro.
    getDistro(&myDistro);

    // A reference, so the writes here and at the end of the function reach the served array
    // directly. Version 1.35 repeats the 1 and 35 returned by cases 1 and 2 of var_tvxHostOs; keep
    // them in step.
    MibStatusEntry &st = tvxHostMibStatusArray[TVXHOST_MIB_STATUS_INDEX];
    st.major = 1;
    st.minor = 35;

    init_tvxHoFileSysTable();
    init_tvxHostTables();
    init_tvxHostOsMem();

    // The entry size tells register_mib how far to step, since the list holds variable7 entries
    // behind a cast to the general type.
    if (register_mib("tvxHostOs", (struct variable *)tvxHostOs_variables, sizeof(struct variable7),
                     sizeof tvxHostOs_variables / sizeof tvxHostOs_variables[0],
                     tvxHostOs_variables_oid,
                     OID_LENGTH(tvxHostOs_variables_oid)) != MIB_REGISTERED_OK)
        DEBUGMSGTL(("register_mib", "%s registration failed\n", "tvxHostOs"));

    // Set after all the set-up steps, and also when the registration failed, which is only logged.
    st.stat = 1;
    st.cond = 2;
}

int deinit_tvxHost(void) {
    pthread_mutex_destroy(&tvxhostMutex);
    /* the shutdown records come after the module has stopped and may still
     * ask for the identity: leave a usable mutex behind */
    pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    // The initializer macro is meant for declarations, hence the local variable that is then
    // copied.
    tvxhostMutex = fresh;
    return 0;
}
