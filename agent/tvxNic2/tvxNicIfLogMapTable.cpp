/* tvxNicIfLogMapTable: one row per logical interface of the NIC model. */
#include "tvxNic2/tvxNicTables.h"

namespace {

// Describes the enterprise table of logical interfaces to the shared container-table code. The
// column list maps MIB column numbers to fields of the row type, and the descriptor adds the OID,
// the row size, the key field and the loader. The container holds the rows, so this code keeps no
// interface data itself.
typedef tvxNicIfLogMapTable_entry R;

// This is overall_oid of the module's scalar group plus arc 1, so the table and the overall
// condition, arc 2, are siblings.
const oid table_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 2, 1};

// The ASN type has to suit the C type of the field: the INTEGER columns sit on long fields, apart
// from the oid index, and the counters, gauges and time ticks on u_long. String columns have a
// companion _len field in the row, which matters for the MAC address, as its six raw bytes may
// include zeros.
const qz_column_t columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, R, tvxNicIfLogMapIndex),
    QZ_STRING_COLUMN(2, R, tvxNicIfLogMapIfNumber),
    QZ_STRING_COLUMN(3, R, tvxNicIfLogMapDescription),
    QZ_COLUMN(4, ASN_INTEGER, R, tvxNicIfLogMapGroupType),
    QZ_COLUMN(5, ASN_INTEGER, R, tvxNicIfLogMapAdapterCount),
    QZ_COLUMN(6, ASN_INTEGER, R, tvxNicIfLogMapAdapterOKCount),
    QZ_STRING_COLUMN(7, R, tvxNicIfLogMapPhysicalAdapters),
    QZ_STRING_COLUMN(8, R, tvxNicIfLogMapMACAddress),
    QZ_COLUMN(9, ASN_INTEGER, R, tvxNicIfLogMapSwitchoverMode),
    QZ_COLUMN(10, ASN_INTEGER, R, tvxNicIfLogMapCondition),
    QZ_COLUMN(11, ASN_INTEGER, R, tvxNicIfLogMapStatus),
    QZ_COLUMN(12, ASN_COUNTER, R, tvxNicIfLogMapNumSwitchovers),
    QZ_STRING_COLUMN(13, R, tvxNicIfLogMapHwLocation),
    QZ_COLUMN(14, ASN_GAUGE, R, tvxNicIfLogMapSpeed),
    QZ_COLUMN(15, ASN_INTEGER, R, tvxNicIfLogMapVlanCount),
    QZ_STRING_COLUMN(16, R, tvxNicIfLogMapVlans),
    QZ_COLUMN(17, ASN_TIMETICKS, R, tvxNicIfLogMapLastChange),
    QZ_COLUMN(18, ASN_INTEGER, R, tvxNicIfLogMapAdvancedTeaming),
    QZ_COLUMN(19, ASN_GAUGE, R, tvxNicIfLogMapSpeedMbps),
    QZ_STRING_COLUMN(20, R, tvxNicIfLogMapIPV6Address),
    QZ_STRING_COLUMN(21, R, tvxNicIfLogMapLACNumber),
    QZ_COLUMN(22, ASN_INTEGER, R, tvxNicIfLogMapDHCP),
};

} // namespace

// The 22 must stay equal to the last column number. The key is the field behind column 1, so the
// description of the row with index 5 ends in .1.3.5 below table_oid.
qz_table_t tvxNicIfLogMapTable = {"tvxNicIfLogMapTable",
                                  table_oid,
                                  OID_LENGTH(table_oid),
                                  1,
                                  1,
                                  22,
                                  columns,
                                  QZ_COLUMN_COUNT(columns),
                                  sizeof(R),
                                  offsetof(R, tvxNicIfLogMapIndex),
                                  netsnmp_arch_iflog_container_load,
                                  NULL,
                                  0,
                                  0,
                                  NULL};

QZ_CONTAINER_TABLE_FUNCTIONS(tvxNicIfLogMapTable, tvxNicIfLogMapTable_entry, tvxNicIfLogMapTable)
