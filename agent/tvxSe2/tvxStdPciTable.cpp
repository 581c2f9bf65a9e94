/* The PCI module's three tables and its start and stop. */
#include "tvxSe2/tvxStdPciTable.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Describes the PCI slot, function and memory tables to the shared table code and registers them.
// Each descriptor joins an OID, a column list, the row layout and a loader from the data side; the
// handler is filled in at registration. init_tvxStdPciTable registers the tables in turn, and the
// first one to succeed makes the module take its PCI and SMBIOS copies, which the loaders then
// share. Until those copies exist, and again after deinit_tvxStdPciTable, a load yields no rows.
typedef tvxSePciSlotTable_entry S;
typedef tvxSePciFunctTable_entry F;
typedef tvxSePciMemoryTable_entry M;

/* Table OIDs: the table helper serves the entries (.1) below them. */
const oid slot_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 13, 1};
const oid func_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 13, 2};
const oid mem_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 13, 3};

// Twenty minutes, in seconds. The PCI and SMBIOS copies stay the same between loads, so a shorter
// time would mainly reread the memory size file.
const int kCacheTimeout = 1200;
// A SET request leaves the cached rows in place.
const unsigned int kCacheFlags = NETSNMP_CACHE_DONT_INVALIDATE_ON_SET;

/* Column 7 (the slot speed) is kept in the row but not served. */
const qz_column_t slot_columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, S, tvxSePciSlotBusNumberIndex),
    QZ_COLUMN(2, ASN_INTEGER, S, tvxSePciSlotDeviceNumberIndex),
    QZ_COLUMN(3, ASN_INTEGER, S, tvxSePciPhysSlot),
    QZ_STRING_COLUMN(4, S, tvxSePciSlotSubSystemID),
    QZ_STRING_COLUMN(5, S, tvxSePciSlotBoardName),
    QZ_COLUMN(6, ASN_INTEGER, S, tvxSePciSlotWidth),
    QZ_COLUMN(8, ASN_INTEGER, S, tvxSePciSlotExtendedInfo),
    QZ_COLUMN(9, ASN_INTEGER, S, tvxSePciSlotType),
    QZ_COLUMN(10, ASN_INTEGER, S, tvxSePciSlotCurrentMode),
    QZ_COLUMN(11, ASN_INTEGER, S, tvxSePciMaxSlotSpeed),
    QZ_COLUMN(12, ASN_INTEGER, S, tvxSePciXMaxSlotSpeed),
    QZ_COLUMN(13, ASN_INTEGER, S, tvxSePciCurrentSlotSpeed),
};

// The device ID is column 6 and the vendor ID column 7, the reverse of the order in which the
// loader fills them. Column 4 carries three raw bytes, not printable text.
const qz_column_t func_columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, F, tvxSePciFunctBusNumberIndex),
    QZ_COLUMN(2, ASN_INTEGER, F, tvxSePciFunctDeviceNumberIndex),
    QZ_COLUMN(3, ASN_INTEGER, F, tvxSePciFunctIndex),
    QZ_STRING_COLUMN(4, F, tvxSePciFunctClassCode),
    QZ_STRING_COLUMN(5, F, tvxSePciFunctClassDescription),
    QZ_COLUMN(6, ASN_INTEGER, F, tvxSePciFunctDeviceID),
    QZ_COLUMN(7, ASN_INTEGER, F, tvxSePciFunctVendorID),
    QZ_COLUMN(8, ASN_INTEGER, F, tvxSePciFunctRevID),
    QZ_COLUMN(9, ASN_INTEGER, F, tvxSePciFunctIntLine),
    QZ_COLUMN(10, ASN_INTEGER, F, tvxSePciFunctDevStatus),
};

// The first four columns are the indexes. The function's address alone would not tell its regions
// apart, so column 4 holds the loader's running number.
const qz_column_t mem_columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, M, tvxSePciMemoryBusNumberIndex),
    QZ_COLUMN(2, ASN_INTEGER, M, tvxSePciMemoryDeviceNumberIndex),
    QZ_COLUMN(3, ASN_INTEGER, M, tvxSePciMemoryFunctionIndex),
    QZ_COLUMN(4, ASN_INTEGER, M, tvxSePciMemoryIndex),
    QZ_COLUMN(5, ASN_INTEGER, M, tvxSePciMemoryBaseAddr),
    QZ_COLUMN(6, ASN_INTEGER, M, tvxSePciMemoryType),
    QZ_COLUMN(7, ASN_INTEGER, M, tvxSePciMemorySize),
};

/* Registers one table; a table that registers takes the module's data
 * copies (only the first call takes them). */
void register_pci_table(qz_table_t *table, Netsnmp_Node_Handler *access,
                        const char *container_name) {
    // Has to be set before the table is handed over for registration, since the static descriptors
    // do not name their handler.
    table->access = access;
    // Taking the copies here means that nothing is read from PCI or SMBIOS when no table
    // registers. One failed registration does not matter to the others, as each success makes the
    // call and the repeated ones return at once.
    if (qz_table_register_named(table, container_name) == 0)
        netsnmp_arch_pci_init();
}

} // namespace

// Two indexes, bus and device. The 13 is the highest column number and not the number of entries:
// the list has 12 because column 7 is absent.
qz_table_t tvxSePciSlotTable = {"tvxSePciSlotTable",
                                slot_oid,
                                OID_LENGTH(slot_oid),
                                2,
                                1,
                                13,
                                slot_columns,
                                sizeof slot_columns / sizeof slot_columns[0],
                                sizeof(S),
                                offsetof(S, tvxSePciSlotBusNumberIndex),
                                netsnmp_arch_pcislot_container_load,
                                NULL,
                                kCacheTimeout,
                                kCacheFlags,
                                NULL};

// Three indexes: bus, device and function. The offset points at the first, so the bus field has to
// remain the first of the index fields.
qz_table_t tvxSePciFunctTable = {"tvxSePciFunctTable",
                                 func_oid,
                                 OID_LENGTH(func_oid),
                                 3,
                                 1,
                                 10,
                                 func_columns,
                                 sizeof func_columns / sizeof func_columns[0],
                                 sizeof(F),
                                 offsetof(F, tvxSePciFunctBusNumberIndex),
                                 netsnmp_arch_pcifunc_container_load,
                                 NULL,
                                 kCacheTimeout,
                                 kCacheFlags,
                                 NULL};

// Four indexes, the last being the running number. Its loader is the one that opens a file, so a
// reload costs more here than for the other two tables.
qz_table_t tvxSePciMemoryTable = {"tvxSePciMemoryTable",
                                  mem_oid,
                                  OID_LENGTH(mem_oid),
                                  4,
                                  1,
                                  7,
                                  mem_columns,
                                  sizeof mem_columns / sizeof mem_columns[0],
                                  sizeof(M),
                                  offsetof(M, tvxSePciMemoryBusNumberIndex),
                                  netsnmp_arch_pcimem_container_load,
                                  NULL,
                                  kCacheTimeout,
                                  kCacheFlags,
                                  NULL};

void initialize_table_tvxSePciSlotTable(void) {
    // The container name differs from the table name, which is why the registration call that
    // takes a name is used.
    register_pci_table(&tvxSePciSlotTable, tvxSePciSlotTable_handler, "PciSlotTable container");
}

void initialize_table_tvxSePciFunctTable(void) {
    register_pci_table(&tvxSePciFunctTable, tvxSePciFunctTable_handler, "PciFuncTable container");
}

void initialize_table_tvxSePciMemoryTable(void) {
    register_pci_table(&tvxSePciMemoryTable, tvxSePciMemoryTable_handler, "PciMemTable container");
}

// The parameters are listed in index order, and the loaders pass their values by position: bus,
// device, then function and running number where the table has them.
QZ_CONTAINER_TABLE_ROUTINES(tvxSePciSlotTable, S, tvxSePciSlotTable, (oid bus, oid device), bus,
                            device)
QZ_CONTAINER_TABLE_ROUTINES(tvxSePciFunctTable, F, tvxSePciFunctTable,
                            (oid bus, oid device, oid function), bus, device, function)
QZ_CONTAINER_TABLE_ROUTINES(tvxSePciMemoryTable, M, tvxSePciMemoryTable,
                            (oid bus, oid device, oid function, oid index), bus, device, function,
                            index)

void init_tvxStdPciTable(void) {
    // The order is free, because whichever table registers first triggers the snapshot.
    initialize_table_tvxSePciSlotTable();
    initialize_table_tvxSePciFunctTable();
    initialize_table_tvxSePciMemoryTable();
}

void deinit_tvxStdPciTable(void) {
    // Releases the data copies only; the tables are not unregistered here. A load after this finds
    // no device table and returns without adding rows.
    netsnmp_arch_pci_deinit();
}
