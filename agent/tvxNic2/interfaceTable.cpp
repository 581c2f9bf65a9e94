/* MIB-2 ifTable and ifNumber, served from the NIC model. */
#include "tvxNic2/tvxNicTables.h"

#include "tvxNic2/tvxNic.h"

namespace {

// Serves the MIB-2 interface rows and the interface count. The rows need no code here: the
// descriptor ties column numbers to fields of the row type and names the loader that fills the
// container. The count does have a path of its own, from interfaceIfNumber_handler through the
// callback ifnumber_value to get_interfaceIfNumber, which reads the model under its mutex.
// init_tvxNic registers the table first and the scalar right after it, once the NIC library has
// been started.
typedef interfaceTable_entry R;

const oid table_oid[] = {1, 3, 6, 1, 2, 1, 2, 2};
// Parent of table_oid: arc 1 below it is the scalar and arc 2 the table, so the count is read at
// 1.3.6.1.2.1.2.1.0.
const oid ifnumber_oid[] = {1, 3, 6, 1, 2, 1, 2};

// The numbers are the MIB-2 column arcs, so they cannot be renumbered freely: column 10 of
// interface 3 is instance 1.3.6.1.2.1.2.2.1.10.3. The row field interfaceSpecific has no column
// here.
const qz_column_t columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, R, interfaceIndex),
    QZ_STRING_COLUMN(2, R, interfaceDescription),
    QZ_COLUMN(3, ASN_INTEGER, R, interfaceType),
    QZ_COLUMN(4, ASN_INTEGER, R, interfaceMTU),
    QZ_COLUMN(5, ASN_GAUGE, R, interfaceSpeed),
    QZ_STRING_COLUMN(6, R, interfacePhysicalAddress),
    QZ_COLUMN(7, ASN_INTEGER, R, interfaceAdminStatus),
    QZ_COLUMN(8, ASN_INTEGER, R, interfaceOperatingStatus),
    QZ_COLUMN(9, ASN_TIMETICKS, R, interfaceLastChange),
    QZ_COLUMN(10, ASN_COUNTER, R, interfaceInOctets),
    QZ_COLUMN(11, ASN_COUNTER, R, interfaceInUcastPackets),
    QZ_COLUMN(12, ASN_COUNTER, R, interfaceInNUcastPackets),
    QZ_COLUMN(13, ASN_COUNTER, R, interfaceInDiscards),
    QZ_COLUMN(14, ASN_COUNTER, R, interfaceInErrors),
    QZ_COLUMN(15, ASN_COUNTER, R, interfaceInUnknownProtos),
    QZ_COLUMN(16, ASN_COUNTER, R, interfaceOutOctets),
    QZ_COLUMN(17, ASN_COUNTER, R, interfaceOutUcastPackets),
    QZ_COLUMN(18, ASN_COUNTER, R, interfaceOutNUcastPackets),
    QZ_COLUMN(19, ASN_COUNTER, R, interfaceOutDiscards),
    QZ_COLUMN(20, ASN_COUNTER, R, interfaceOutErrors),
    QZ_COLUMN(21, ASN_GAUGE, R, interfaceOutQLength),
};

// Reports through *found whether the object exists, because the return value alone cannot: 0 is
// both a valid count and the result for an unknown object.
long ifnumber_value(oid object, int *found) {
    *found = object == 1;
    return *found ? get_interfaceIfNumber() : 0;
}

} // namespace

// The 21 is the highest number in columns and has to follow it when a column is added.
qz_table_t interfaceTable = {"interfaceTable",
                             table_oid,
                             OID_LENGTH(table_oid),
                             1,
                             1,
                             21,
                             columns,
                             QZ_COLUMN_COUNT(columns),
                             sizeof(R),
                             offsetof(R, interfaceIndex),
                             netsnmp_arch_interface_container_load,
                             NULL,
                             0,
                             0,
                             NULL};

QZ_CONTAINER_TABLE_FUNCTIONS(interfaceTable, interfaceTable_entry, interfaceTable)

long get_interfaceIfNumber(void) {
    lock_mibvar_mutex();
    tvxNic_t *m = pstrGetNicMibVariables();
    // Copied to a local while the mutex is held, since the model may change after the unlock.
    // Without a model the count is 0.
    long n = m ? m->NumPhysNics : 0;
    unlock_mibvar_mutex();
    return n;
}

int interfaceIfNumber_handler(netsnmp_mib_handler *, netsnmp_handler_registration *reginfo,
                              netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests) {
    return qz_scalar_group_handle(reginfo, reqinfo, requests, ifnumber_value,
                                  "unknown mode (%d) in interfaceIfNumber_handler\n",
                                  "unknown object (%lu) in interfaceIfNumber_handler\n");
}

void initialize_interfaceIfNumber(void) {
    // The bounds 1, 1 confine the group to object 1, which leaves arc 2 under the same parent to
    // the table.
    qz_register_scalar_group("interfaceIfNumber", interfaceIfNumber_handler, ifnumber_oid,
                             OID_LENGTH(ifnumber_oid), 1, 1);
}
