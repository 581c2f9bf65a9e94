/* MIB-2 ipRouteTable, served from the NIC model's routes. */
#include "tvxNic2/tvxNicTables.h"

namespace {

// Describes the MIB-2 route table to the shared container-table code by naming the row fields
// behind its columns and the loader that supplies the rows.
typedef ipRouteTable_entry R;

const oid table_oid[] = {1, 3, 6, 1, 2, 1, 4, 21};

// Numbers ascend from left to right, two columns to a line. The fifth metric is column 12, apart
// from the other four at 3 to 6, because MIB-2 numbers it that way.
const qz_column_t columns[] = {
    QZ_IPADDR_COLUMN(1, R, ipRouteDest),          QZ_COLUMN(2, ASN_INTEGER, R, ipRouteIfIndex),
    QZ_COLUMN(3, ASN_INTEGER, R, ipRouteMetric1), QZ_COLUMN(4, ASN_INTEGER, R, ipRouteMetric2),
    QZ_COLUMN(5, ASN_INTEGER, R, ipRouteMetric3), QZ_COLUMN(6, ASN_INTEGER, R, ipRouteMetric4),
    QZ_IPADDR_COLUMN(7, R, ipRouteNextHop),       QZ_COLUMN(8, ASN_INTEGER, R, ipRouteType),
    QZ_COLUMN(9, ASN_INTEGER, R, ipRouteProto),   QZ_COLUMN(10, ASN_INTEGER, R, ipRouteAge),
    QZ_IPADDR_COLUMN(11, R, ipRouteMask),         QZ_COLUMN(12, ASN_INTEGER, R, ipRouteMetric5),
};

} // namespace

// The key is ipRouteTableIndex, which no column returns; a manager sees it only as the last arc of
// an instance.
qz_table_t ipRouteTable = {"ipRouteTable",
                           table_oid,
                           OID_LENGTH(table_oid),
                           1,
                           1,
                           12,
                           columns,
                           QZ_COLUMN_COUNT(columns),
                           sizeof(R),
                           offsetof(R, ipRouteTableIndex),
                           netsnmp_arch_ipRoute_container_load,
                           NULL,
                           0,
                           0,
                           NULL};

QZ_CONTAINER_TABLE_FUNCTIONS(ipRouteTable, ipRouteTable_entry, ipRouteTable)
