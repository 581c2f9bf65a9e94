/* Start of the IDE module: its status entry, the scalar group and the
 * controller and ATA disk tables. */
#include "tvxIde2/tvxIde.h"

#include "agent_globals.h"
#include "tvxIde2/data_access/ide_vmware.h"

namespace {

// Static descriptions tie the rows of two tables to their MIB columns, and the start routine
// registers them with the agent. Requests for the scalar group reach a shared handler that asks
// this code for one value at a time, while the tables are served from rows that the two
// container_load functions supply. The scalars and the start routine work on the same slots of
// tvxHostMibStatusArray and tvxHostMibHealthStatusArray. Registration already loads rows, so
// init_tvxIde has to set the version and health before it registers the tables and the final state
// after.
typedef tvxIdeControllerTable_entry C;
typedef tvxIdeAtaDiskTable_entry D;

const oid tvxIdeMib_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 1};
const oid tvxIdeControllerTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 3, 1};
const oid tvxIdeAtaDiskTable_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 4, 1};

// Used both for the scalar values and for the status entry, so the two places cannot report
// different versions.
const int kMajor = 1;
const int kMinor = 9;
const int kCacheTimeout = 300;
// Expired rows are not freed ahead of a reload, so a loader can still find the earlier rows, as a
// field like OldStatus needs. A SET request does not discard the rows either.
const unsigned int kCacheFlags = NETSNMP_CACHE_DONT_INVALIDATE_ON_SET |
                                 NETSNMP_CACHE_DONT_FREE_EXPIRED | NETSNMP_CACHE_DONT_AUTO_RELEASE |
                                 NETSNMP_CACHE_PRELOAD;

// Each entry ties a column number to a field of the row. The host, valid, bus, device and func
// fields have no entry and so are not served.
const qz_column_t controller_columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, C, tvxIdeControllerIndex),
    QZ_COLUMN(2, ASN_INTEGER, C, tvxIdeControllerOverallCondition),
    QZ_STRING_COLUMN(3, C, tvxIdeControllerModel),
    QZ_STRING_COLUMN(4, C, tvxIdeControllerFwRev),
    QZ_COLUMN(5, ASN_INTEGER, C, tvxIdeControllerSlot),
    QZ_COLUMN(6, ASN_INTEGER, C, tvxIdeControllerStatus),
    QZ_COLUMN(7, ASN_INTEGER, C, tvxIdeControllerCondition),
    QZ_STRING_COLUMN(8, C, tvxIdeControllerSerialNumber),
};

// The field name is pasted together: DISK_INT(8, Capacity) becomes column 8 on
// tvxIdeAtaDiskCapacity.
#define DISK_INT(col, f) QZ_COLUMN(col, ASN_INTEGER, D, tvxIdeAtaDisk##f)
#define DISK_STR(col, f) QZ_STRING_COLUMN(col, D, tvxIdeAtaDisk##f)

const qz_column_t disk_columns[] = {
    DISK_INT(1, ControllerIndex),
    DISK_INT(2, Index),
    DISK_STR(3, Model),
    DISK_STR(4, FwRev),
    DISK_STR(5, SerialNumber),
    DISK_INT(6, Status),
    DISK_INT(7, Condition),
    DISK_INT(8, Capacity),
    DISK_INT(9, SmartEnabled),
    DISK_INT(10, TransferMode),
    DISK_INT(11, Channel),
    DISK_INT(12, Number),
    DISK_INT(13, LogicalDriveMember),
    DISK_INT(14, IsSpare),
    DISK_STR(15, OsName),
    DISK_INT(16, Type),
    DISK_INT(17, SataVersion),
};

// The health slot is read at each call, so a change made after the start shows in the next answer.
long tvxIde_value(oid object, int *found) {
    return qz_mib_revision_value(object, found, kMajor, kMinor,
                                 tvxHostMibHealthStatusArray[TVXIDE_HEALTH_INDEX]);
}

} // namespace

// The initialiser is positional. A new column needs an entry in controller_columns and a higher
// last column, now 8; the index count of 1 matches idx[1] in the row.
qz_table_t tvxIdeControllerTable = {"tvxIdeControllerTable",
                                    tvxIdeControllerTable_oid,
                                    OID_LENGTH(tvxIdeControllerTable_oid),
                                    1,
                                    1,
                                    8,
                                    controller_columns,
                                    QZ_COLUMN_COUNT(controller_columns),
                                    sizeof(C),
                                    offsetof(C, idx),
                                    netsnmp_arch_idecntlr_container_load,
                                    NULL,
                                    kCacheTimeout,
                                    kCacheFlags,
                                    NULL};

// Two indexes here, controller and then disk, matching idx[2]; the columns run from 1 to 17.
qz_table_t tvxIdeAtaDiskTable = {"tvxIdeAtaDiskTable",
                                 tvxIdeAtaDiskTable_oid,
                                 OID_LENGTH(tvxIdeAtaDiskTable_oid),
                                 2,
                                 1,
                                 17,
                                 disk_columns,
                                 QZ_COLUMN_COUNT(disk_columns),
                                 sizeof(D),
                                 offsetof(D, idx),
                                 netsnmp_arch_idedisk_container_load,
                                 NULL,
                                 kCacheTimeout,
                                 kCacheFlags,
                                 NULL};

// The argument lists fix the index order for the row functions: one index for a controller,
// controller before disk for a disk.
QZ_CONTAINER_TABLE_FUNCTIONS_NAMED(tvxIdeControllerTable, C, tvxIdeControllerTable,
                                   "tvxIdeControllerTable  container", (oid index), index)
QZ_CONTAINER_TABLE_FUNCTIONS_NAMED(tvxIdeAtaDiskTable, D, tvxIdeAtaDiskTable,
                                   "tvxIdeAtaDiskTable  container", (oid controller, oid disk),
                                   controller, disk)

void tvxIdeControllerTable_freeEntry_cb(void *row, void *) {
    // Adapts the row release to the container callback signature; the context is not used.
    qz_table_free_entry(row);
}

void tvxIdeAtaDiskTable_freeEntry_cb(void *row, void *) {
    qz_table_free_entry(row);
}

int tvxIde_handler(netsnmp_mib_handler *, netsnmp_handler_registration *reginfo,
                   netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests) {
    return qz_scalar_group_handle(reginfo, reqinfo, requests, tvxIde_value,
                                  "unknown mode (%d) in tvxIde_handlery\n",
                                  "unknown object (%lu) in tvxIde_handler\n");
}

void init_tvxIde(void) {
    // A reference, so the assignments below change the shared array itself.
    MibStatusEntry &st = tvxHostMibStatusArray[TVXIDE_MIB_STATUS_INDEX];
    st.major = kMajor;
    st.minor = kMinor;
    tvxHostMibHealthStatusArray[TVXIDE_HEALTH_INDEX] = 2;
    qz_register_scalar_group("tvxIde", tvxIde_handler, tvxIdeMib_oid, OID_LENGTH(tvxIdeMib_oid), 1,
                             3);
    /* each registration preloads its rows: controllers first, then the
     * disks with their collector request */
    initialize_table_tvxIdeControllerTable();
    initialize_table_tvxIdeAtaDiskTable();
    // Written only after both table registrations have returned.
    st.stat = 1;
    st.cond = 2;
    /* a degraded disk found by the preload is not kept */
    tvxHostMibHealthStatusArray[TVXIDE_HEALTH_INDEX] = 2;
}
