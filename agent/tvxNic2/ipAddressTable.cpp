/* MIB-2 ipAddrTable, served from the NIC model's IP row. */
#include "tvxNic2/tvxNicTables.h"

namespace {

// Describes the MIB-2 address table to the shared container-table code by naming the row fields
// behind its columns and the loader that supplies the rows.
typedef ipAddressTable_entry R;

const oid table_oid[] = {1, 3, 6, 1, 2, 1, 4, 20};

const qz_column_t columns[] = {
    QZ_IPADDR_COLUMN(1, R, ipAddress),
    QZ_COLUMN(2, ASN_INTEGER, R, ipAddressIndex),
    QZ_IPADDR_COLUMN(3, R, ipAddressNetMask),
    QZ_COLUMN(4, ASN_INTEGER, R, ipAddressBcastAddr),
    QZ_COLUMN(5, ASN_INTEGER, R, ipAddressReasmMaxSize),
};

} // namespace

// Rows are keyed by ipAddressIndex, the field also returned as column 2, and not by the address in
// column 1. The mask of the row with index 2 is thus instance 1.3.6.1.2.1.4.20.1.3.2.
qz_table_t ipAddressTable = {"ipAddressTable",
                             table_oid,
                             OID_LENGTH(table_oid),
                             1,
                             1,
                             5,
                             columns,
                             QZ_COLUMN_COUNT(columns),
                             sizeof(R),
                             offsetof(R, ipAddressIndex),
                             netsnmp_arch_ipAddress_container_load,
                             NULL,
                             0,
                             0,
                             NULL};

QZ_CONTAINER_TABLE_FUNCTIONS(ipAddressTable, ipAddressTable_entry, ipAddressTable)
