/* tvxNicIfPhysAdapterTable: one row per port of the NIC model. */
#include "tvxNic2/tvxNicTables.h"

namespace {

// Describes the enterprise table of physical ports to the shared container-table code. Three short
// macros build most of the column list by adding the common field prefix, and the descriptor joins
// that list to the OID, the row layout, the key field and the loader. A row field becomes visible
// to managers only through an entry in the list.
typedef tvxNicIfPhysAdapterTable_entry R;

const oid table_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 3, 1};

// Pastes the suffix onto the field prefix: PHYS_INT(5, Slot) becomes QZ_COLUMN(5, ASN_INTEGER, R,
// tvxNicIfPhysAdapterSlot). A misspelt suffix therefore names a field that does not exist and
// fails to compile.
#define PHYS_INT(col, f) QZ_COLUMN(col, ASN_INTEGER, R, tvxNicIfPhysAdapter##f)
#define PHYS_COUNTER(col, f) QZ_COLUMN(col, ASN_COUNTER, R, tvxNicIfPhysAdapter##f)
#define PHYS_STR(col, f) QZ_STRING_COLUMN(col, R, tvxNicIfPhysAdapter##f)

// The two speed columns, 33 and 36, are spelled out because they are gauges, which may fall as
// well as rise, and none of the macros covers that type. The row also holds AdapterAutoNegotiate
// and tvxHoFwVerIndex, which have no column.
const qz_column_t columns[] = {
    PHYS_INT(1, Index),
    PHYS_STR(2, IfNumber),
    PHYS_INT(3, Role),
    PHYS_STR(4, MACAddress),
    PHYS_INT(5, Slot),
    PHYS_INT(6, IoAddr),
    PHYS_INT(7, Irq),
    PHYS_INT(8, Dma),
    PHYS_INT(9, MemAddr),
    PHYS_INT(10, Port),
    PHYS_INT(11, DuplexState),
    PHYS_INT(12, Condition),
    PHYS_INT(13, State),
    PHYS_INT(14, Status),
    PHYS_INT(15, StatsValid),
    PHYS_COUNTER(16, GoodTransmits),
    PHYS_COUNTER(17, GoodReceives),
    PHYS_COUNTER(18, BadTransmits),
    PHYS_COUNTER(19, BadReceives),
    PHYS_COUNTER(20, AlignmentErrors),
    PHYS_COUNTER(21, FCSErrors),
    PHYS_COUNTER(22, SingleCollisionFrames),
    PHYS_COUNTER(23, MultipleCollisionFrames),
    PHYS_COUNTER(24, DeferredTransmissions),
    PHYS_COUNTER(25, LateCollisions),
    PHYS_COUNTER(26, ExcessiveCollisions),
    PHYS_COUNTER(27, InternalMacTransmitErrors),
    PHYS_COUNTER(28, CarrierSenseErrors),
    PHYS_COUNTER(29, FrameTooLongs),
    PHYS_COUNTER(30, InternalMacReceiveErrors),
    PHYS_STR(31, HwLocation),
    PHYS_STR(32, PartNumber),
    QZ_COLUMN(33, ASN_GAUGE, R, tvxNicIfPhysAdapterSpeed),
    PHYS_INT(34, ConfSpeedDuplex),
    PHYS_INT(35, AggregationGID),
    QZ_COLUMN(36, ASN_GAUGE, R, tvxNicIfPhysAdapterSpeedMbps),
    PHYS_COUNTER(37, InOctets),
    PHYS_COUNTER(38, OutOctets),
    PHYS_STR(39, Name),
    PHYS_INT(40, IoBayNo),
    PHYS_STR(41, FWVersion),
    PHYS_INT(42, VirtualPortNumber),
};

} // namespace

// The 42 must match the last column number. sizeof(R) and offsetof come from the row type, so
// fields can be moved within it without touching this descriptor, as long as oid_index stays
// first.
qz_table_t tvxNicIfPhysAdapterTable = {"tvxNicIfPhysAdapterTable",
                                       table_oid,
                                       OID_LENGTH(table_oid),
                                       1,
                                       1,
                                       42,
                                       columns,
                                       QZ_COLUMN_COUNT(columns),
                                       sizeof(R),
                                       offsetof(R, tvxNicIfPhysAdapterIndex),
                                       netsnmp_arch_ifphys_container_load,
                                       NULL,
                                       0,
                                       0,
                                       NULL};

QZ_CONTAINER_TABLE_FUNCTIONS(tvxNicIfPhysAdapterTable, tvxNicIfPhysAdapterTable_entry,
                             tvxNicIfPhysAdapterTable)
