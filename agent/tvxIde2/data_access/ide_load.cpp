/* The agent side of the IDE module: controller rows from the SATA host
 * table, disk rows from the collector's disk record file (with the SMART
 * status read on classic hosts), and the disk status trap 14004. */
#include <fcntl.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "agent_globals.h"
#include "collector.h"
#include "tvxIde2/data_access/ide_vmware.h"

namespace {

// Turns the PCI host table and the disk record file into rows of two SNMP tables. The controller
// loader sets NumSataHost, and the disk loader uses it as its loop bound. For each controller the
// disk loader reads the record file from the start, finds or makes a row for each matching record
// and, on classic hosts, renews its status from SMART. A changed status, or a new row with status
// 3, goes out as a trap; a condition above 2 raises the module's entry in the health array.
typedef tvxIdeAtaDiskTable_entry Disk;

const oid enterprise_oid[] = {1, 3, 6, 1, 4, 1, 232};
const oid sysName_oid[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const oid trapFlags_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1, 0};
/* the disk table's columns, without an instance */
const oid diskColumn_oid[] = {1, 3, 6, 1, 4, 1, 232, 14, 2, 4, 1, 1, 0};
// The last of the 13 parts, index 12. Its 0 is a placeholder that the two add_column functions
// overwrite in their own copy, so column 6 gives a name ending in 4.1.1.6.
const size_t kColumnPos = OID_LENGTH(diskColumn_oid) - 1;

void add_integer(netsnmp_variable_list **vars, const oid *name, size_t len, long value) {
    // The size passed on must fit the bytes pointed to, so the value goes through a fixed 32-bit
    // variable. The library copies it, so a local is enough.
    int32_t v = (int32_t)value;
    snmp_varlist_add_variable(vars, name, len, ASN_INTEGER, (const u_char *)&v, sizeof v);
}

void add_text(netsnmp_variable_list **vars, const oid *name, size_t len, const char *text,
              size_t max) {
    // The length stops at max, so text that fills its buffer without a terminating zero is not
    // read past the end.
    snmp_varlist_add_variable(vars, name, len, ASN_OCTET_STR, (const u_char *)text,
                              strnlen(text, max));
}

void add_column_integer(netsnmp_variable_list **vars, oid column, long value) {
    oid name[OID_LENGTH(diskColumn_oid)];
    memcpy(name, diskColumn_oid, sizeof name);
    name[kColumnPos] = column;
    add_integer(vars, name, OID_LENGTH(name), value);
}

void add_column_text(netsnmp_variable_list **vars, oid column, const char *text, size_t max) {
    oid name[OID_LENGTH(diskColumn_oid)];
    memcpy(name, diskColumn_oid, sizeof name);
    name[kColumnPos] = column;
    add_text(vars, name, OID_LENGTH(name), text, max);
}

/* A fresh disk row from its record. */
void fill_new_disk(Disk *row, const ide_disk_record &r) {
    qz_set_string(row->tvxIdeAtaDiskOsName, sizeof row->tvxIdeAtaDiskOsName,
                  &row->tvxIdeAtaDiskOsName_len, r.dname);
    row->tvxIdeAtaDiskCapacity = r.sizeMB;
    qz_set_string(row->tvxIdeAtaDiskModel, sizeof row->tvxIdeAtaDiskModel,
                  &row->tvxIdeAtaDiskModel_len, r.model);
    qz_set_string(row->tvxIdeAtaDiskSerialNumber, sizeof row->tvxIdeAtaDiskSerialNumber,
                  &row->tvxIdeAtaDiskSerialNumber_len, r.serial);
    qz_set_string(row->tvxIdeAtaDiskFwRev, sizeof row->tvxIdeAtaDiskFwRev,
                  &row->tvxIdeAtaDiskFwRev_len, r.firmware);
    // Starting values of a new row. Only read_smart changes them later, so on other than classic
    // hosts the row stays at status 2.
    row->tvxIdeAtaDiskSmartEnabled = 1;
    row->tvxIdeAtaDiskCondition = 2;
    row->tvxIdeAtaDiskStatus = 2;
}

/* Classic hosts: the SMART status of the disk's device. */
void read_smart(Disk *row) {
    // O_NONBLOCK keeps the open from waiting for the device. If it fails, the row keeps the values
    // it already has.
    int fd = open(row->tvxIdeAtaDiskOsName, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    int status = 2;
    // A result of 1 means that status was not judged, so fixed values are stored. Otherwise status
    // holds 2, 3 or 4 and goes into both the status and the condition column.
    if (smart_read_status(fd, &status) == 1) {
        row->tvxIdeAtaDiskSmartEnabled = 1;
        row->tvxIdeAtaDiskStatus = 2;
        row->tvxIdeAtaDiskCondition = 2;
    } else {
        row->tvxIdeAtaDiskSmartEnabled = 2;
        row->tvxIdeAtaDiskStatus = status;
        row->tvxIdeAtaDiskCondition = status;
    }
    close(fd);
}

/* One record of controller c: its row found or made, filled, inserted when
 * new, reported when its status calls for it. 1 when the disk is degraded. */
int load_disk(netsnmp_container *container, oid c, const ide_disk_record &r) {
    // The key is controller and disk number. Disk numbers run on over the hosts: with disks 1 and
    // 2 on controller 1, the first disk of controller 2 has the key (2, 3).
    const oid idx[2] = {c, (oid)r.disk};
    netsnmp_index key;
    key.len = 2;
    key.oids = (oid *)idx;
    Disk *row = (Disk *)CONTAINER_FIND(container, &key);
    int created = row == NULL;
    if (row) {
        // Saved before read_smart can change the status, because the trap test below compares the
        // two.
        row->OldStatus = (int)row->tvxIdeAtaDiskStatus;
    } else {
        row = tvxIdeAtaDiskTable_createEntry(container, c, (oid)r.disk);
        if (!row)
            return 0;
        row->tvxIdeAtaDiskControllerIndex = c;
        row->tvxIdeAtaDiskIndex = (u_long)r.disk;
        fill_new_disk(row, r);
    }
    if (isVMwareClassic)
        read_smart(row);
    row->tvxIdeAtaDiskChannel = 4;
    row->tvxIdeAtaDiskTransferMode = 1;
    row->tvxIdeAtaDiskLogicalDriveMember = 1;
    row->tvxIdeAtaDiskIsSpare = 1;
    row->tvxIdeAtaDiskType = 3;
    row->tvxIdeAtaDiskSataVersion = 3;
    // Disk numbers start at 1, so the reported number starts at 5.
    row->tvxIdeAtaDiskNumber = r.disk + 4;
    // The condition can only rise here: status 3 with condition 2 makes it 3, while a lower status
    // leaves it alone.
    if (row->tvxIdeAtaDiskStatus > row->tvxIdeAtaDiskCondition)
        row->tvxIdeAtaDiskCondition = row->tvxIdeAtaDiskStatus;
    // A row goes in only after its index and columns are set. One that the container refuses still
    // belongs to this function, so it is freed and sends no trap.
    if (created && CONTAINER_INSERT(container, row) != 0) {
        tvxIdeAtaDiskTable_freeEntry(row);
        return 0;
    }
    // A found row reports a change in either direction, 2 to 3 as well as 3 back to 2, but not 3
    // staying 3. A new row has no earlier status to compare with.
    if ((created && row->tvxIdeAtaDiskStatus == 3) ||
        (!created && row->tvxIdeAtaDiskStatus != row->OldStatus))
        SendIdeTrap(14004, row);
    return row->tvxIdeAtaDiskCondition > 2;
}

} // namespace

void netsnmp_arch_idecntlr_init(void) {}

void netsnmp_arch_idedisk_init(void) {}

int netsnmp_arch_idecntlr_container_load(netsnmp_container *container) {
    NumSataHost = getSataHosts();
    if (NumSataHost <= 0)
        return -1;
    int rc = 0;
    for (int i = 1; i <= NumSataHost; i++) {
        // Host i - 1 gets table index i; the disk loader uses the same offset when it compares
        // r.host with c - 1.
        const PCIDevice &h = pSataHostDeviceTbl[i - 1];
        tvxIdeControllerTable_entry *row = tvxIdeControllerTable_createEntry(container, (oid)i);
        if (!row)
            continue;
        row->tvxIdeControllerIndex = (u_long)i;
        row->host[0] = '\0';
        row->tvxIdeControllerOverallCondition = 2;
        row->tvxIdeControllerStatus = 2;
        qz_set_string(row->tvxIdeControllerModel, sizeof row->tvxIdeControllerModel,
                      &row->tvxIdeControllerModel_len, h.productName);
        // The PCI snapshot supplies neither text here; a length of 0 makes the column empty
        // without clearing its buffer.
        row->tvxIdeControllerFwRev_len = 0;
        row->tvxIdeControllerSerialNumber_len = 0;
        row->tvxIdeControllerSlot = h.slot;
        row->bus = (unsigned char)h.busNum;
        row->device = (unsigned char)h.deviceNum;
        row->func = (unsigned char)h.functionNum;
        row->tvxIdeControllerCondition = 2;
        if (row->tvxIdeControllerStatus > row->tvxIdeControllerCondition)
            row->tvxIdeControllerCondition = row->tvxIdeControllerStatus;
        rc = CONTAINER_INSERT(container, row);
        // A refused row is not owned by the container and has to be freed here.
        if (rc != 0)
            tvxIdeControllerTable_freeEntry(row);
    }
    return rc;
}

int netsnmp_arch_idedisk_container_load(netsnmp_container *container) {
    oxu_get_system_data(tvxidediskstr);
    oxu_clear_data(tvxidediskstr);

    if (!oxu_file_present(sataDiskFile))
        return -1;
    // Without hosts no record can match a controller, so the file is dropped and the load still
    // counts as done.
    if (NumSataHost <= 0) {
        unlink(sataDiskFile);
        return 0;
    }
    int degraded = 0;
    for (int c = 1; c <= NumSataHost; c++) {
        /* the collector's file only: a root-owned regular file */
        FILE *in = oxu_fopen_data(sataDiskFile);
        if (!in) {
            snmp_log(LOG_ERR, "\nidedisk_container_load(): fopen  fp is failed to open dev_cmd\n");
            return -1;
        }
        ide_disk_record r;
        while (ide_read_record(in, &r)) {
            // The other hosts' records are read and passed over: with 2 hosts and 5 disks, each of
            // the two passes reads all 5.
            if (r.host == c - 1 && r.disk > 0)
                degraded |= load_disk(container, (oid)c, r);
        }
        fclose(in);
    }
    // The records serve one load. Until the collector writes a new file, the next load ends at the
    // presence test with -1.
    unlink(sataDiskFile);
    if (degraded)
        tvxHostMibHealthStatusArray[TVXIDE_HEALTH_INDEX] = 3;
    return 0;
}

void SendIdeTrap(int id, const tvxIdeAtaDiskTable_entry *disk) {
    netsnmp_variable_list *vars = NULL;
    struct utsname un;
    memset(&un, 0, sizeof un);
    uname(&un);
    // Variables are appended, so the order of these calls is their order in the trap. The zeroed
    // struct gives an empty name if uname fails.
    add_text(&vars, sysName_oid, OID_LENGTH(sysName_oid), un.nodename, sizeof un.nodename);
    add_integer(&vars, trapFlags_oid, OID_LENGTH(trapFlags_oid), 0);
    add_column_integer(&vars, 1, (long)disk->tvxIdeAtaDiskControllerIndex);
    add_column_integer(&vars, 2, (long)disk->tvxIdeAtaDiskIndex);
    add_column_text(&vars, 3, disk->tvxIdeAtaDiskModel, sizeof disk->tvxIdeAtaDiskModel);
    add_column_text(&vars, 4, disk->tvxIdeAtaDiskFwRev, sizeof disk->tvxIdeAtaDiskFwRev);
    add_column_text(&vars, 5, disk->tvxIdeAtaDiskSerialNumber,
                    sizeof disk->tvxIdeAtaDiskSerialNumber);
    add_column_integer(&vars, 6, disk->tvxIdeAtaDiskStatus);
    add_column_integer(&vars, 11, disk->tvxIdeAtaDiskChannel);
    add_column_integer(&vars, 12, disk->tvxIdeAtaDiskNumber);
    netsnmp_send_traps(SNMP_TRAP_ENTERPRISESPECIFIC, id, enterprise_oid, OID_LENGTH(enterprise_oid),
                       vars, NULL, 0);
    // Sending leaves the list with the caller, so it is freed here.
    snmp_free_varbind(vars);
}
