/* Rows of the SAS tables from the SAS model, the SCSI condition roll-up and
 * the physical drive status trap 5022. */
#include <string.h>

#include "agent_globals.h"
#include "tvxScsi2/tvxSasMib.h"

// Fills the HBA and physical drive tables from the SAS model, polling the hardware on each load
// while holding the SAS mutex. The HBA loader creates rows numbered from 1; the drive loader
// depends on them, finding them through the HBA table's cache and walking them in step with the
// model's HBA list to form its row keys. A drive whose status differs from the one last reported
// sends a trap. This value restarts at 2 for each drive load and gains bit 0 when a loaded drive's
// condition is above 2, which then sets the agent's health entry to 3.
int DiskCondition = 2;

namespace {

const oid enterprise_oid[] = {1, 3, 6, 1, 4, 1, 232};
// Ends in .0, the single instance of a scalar, while the column OIDs below stop at the column and
// carry no row index.
const oid sysName_oid[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const oid trapFlags_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1, 0};
const oid hbaHwLocation_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 1, 1, 2};
// Expands to a braced initialiser, so each OID is an array of its own and OID_LENGTH can count its
// elements. Column 5 gives 1.3.6.1.4.1.232.5.5.2.1.5.
#define PHYDRV_COLUMN_OID(col)                                                                     \
    { 1, 3, 6, 1, 4, 1, 232, 5, 5, 2, 1, col }
const oid drvLocation_oid[] = PHYDRV_COLUMN_OID(3);
const oid drvHbaIndex_oid[] = PHYDRV_COLUMN_OID(1);
const oid drvIndex_oid[] = PHYDRV_COLUMN_OID(2);
const oid drvStatus_oid[] = PHYDRV_COLUMN_OID(5);
const oid drvType_oid[] = PHYDRV_COLUMN_OID(16);
const oid drvModel_oid[] = PHYDRV_COLUMN_OID(4);
const oid drvFWRev_oid[] = PHYDRV_COLUMN_OID(7);
const oid drvSerial_oid[] = PHYDRV_COLUMN_OID(10);
const oid drvSasAddress_oid[] = PHYDRV_COLUMN_OID(17);

// Upper limit for the serial number in a drive row, whatever the size of the record's own field.
const size_t kServedSerial = 40;

// The value is narrowed to four bytes first, because the size passed tells net-snmp how to read it
// and a long has eight bytes on 64-bit Linux. The library copies the value, so the address of a
// local is enough.
void add_integer(netsnmp_variable_list **vars, const oid *name, size_t len, long value) {
    /* a full 32-bit INTEGER */
    int32_t v = (int32_t)value;
    snmp_varlist_add_variable(vars, name, len, ASN_INTEGER, (const u_char *)&v, sizeof v);
}

// The length is passed explicitly and no terminator is sent; n = 0 adds a valid empty string.
void add_text(netsnmp_variable_list **vars, const oid *name, size_t len, const char *text,
              size_t n) {
    snmp_varlist_add_variable(vars, name, len, ASN_OCTET_STR, (const u_char *)text, n);
}

/* A string column from a record's text field (NUL-terminated, at most max).
 * The texts come from device answers, and a DisplayString holds neither
 * control characters nor bytes 0x80-0xFF: each is served as a blank. */
void set_text(char *field, size_t field_size, size_t *len, const char *text, size_t max) {
    size_t n = strnlen(text, max);
    // Leaves a byte for the terminator, so a field of 8 serves at most 7 characters. field_size
    // must not be 0.
    if (n > field_size - 1)
        n = field_size - 1;
    qz_set_bytes(field, field_size, len, text, n);
    // Replacing in place keeps the length valid: the bytes A, 0x01, B are served as "A B", still
    // three long. 0x7F is blanked as well.
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = (unsigned char)field[i];
        if (c < 0x20 || c >= 0x7F)
            field[i] = ' ';
    }
    field[n] = '\0';
}

// Relies on the row's naming pattern: each text field is a real array, so that sizeof gives its
// capacity, and has a companion with the suffix _len.
#define SET_TEXT(row, field, src, max)                                                             \
    set_text((row)->field, sizeof(row)->field, &(row)->field##_len, src, max)

} // namespace

// The caller must hold the SAS mutex, since the model's list is walked directly. The result is the
// code of the last insert attempted, so a later success replaces an earlier error; an empty model
// gives 0.
int sas_hba_rows(netsnmp_container *container, const SAS_LL_HEAD *model) {
    int rc = 0;
    oid n = 0;
    for (const SAS_LL_HBA *h = model->pHead; h; h = h->pNext) {
        const TVX_SAS_HBA hba = h->Data;
        tvxSasHbaTable_entry *row = tvxSasHbaTable_createEntry(container, n + 1);
        if (!row)
            continue; /* the next HBA takes the same number */
        row->tvxSasHbaIndex = n + 1;
        row->tvxSasHbaModel = hba.Model;
        row->tvxSasHbaStatus = hba.Status;
        row->tvxSasHbaCondition = hba.Condition;
        row->tvxSasHbaOverallCondition = hba.OverallCondition;
        SET_TEXT(row, tvxSasHbaHwLocation, hba.HWLocation, sizeof hba.HWLocation);
        SET_TEXT(row, tvxSasHbaSerialNumber, hba.SerialNumber, sizeof hba.SerialNumber - 1);
        SET_TEXT(row, tvxSasHbaFwVersion, hba.FirmwareVersion, sizeof hba.FirmwareVersion);
        SET_TEXT(row, tvxSasHbaBiosVersion, hba.BIOSVersion, sizeof hba.BIOSVersion);
        rc = CONTAINER_INSERT(container, row);
        if (rc != 0) {
            DEBUGMSGTL(("sashba:container:load", "error on subcontainer '%s' insert (%d)\n",
                        container->container_name ? container->container_name : "", rc));
            // The container did not take the row, so it is still owned here. n stays as it is, and
            // the next HBA uses the same index.
            tvxSasHbaTable_freeEntry(row);
            continue;
        }
        printHbaData(row);
        // Counts only rows that were inserted, which keeps the indexes free of gaps.
        n++;
    }
    DEBUGMSGTL(("sashba:container:load", " loaded %d hba entries\n", (int)n));
    return rc;
}

// The poll comes before the host check, so the model is refreshed even when -1 is returned. The
// mutex stays held until the rows are built, so they all show the same pass.
int netsnmp_arch_sashba_container_load(netsnmp_container *container) {
    lock_sas_mutex();
    SAS_LL_HEAD *model = getSasList();
    UpdateSasData(model);
    if (NumSasHost < 1) {
        unlock_sas_mutex();
        return -1;
    }
    int rc = sas_hba_rows(container, model);
    unlock_sas_mutex();
    return rc;
}

// Copies everything except the row's two indexes, which must already be in place. The row may come
// from an earlier load, so each field is overwritten.
void load_Disk_Data(tvxSasPhyDrvTable_entry *row, TVX_SAS_PHYSICAL record) {
    SET_TEXT(row, tvxSasPhyDrvFWRev, record.FWRev, sizeof record.FWRev);
    SET_TEXT(row, tvxSasPhyDrvModel, record.Model, sizeof record.Model);
    // Removes the tail of a longer name left by an earlier load; set_text itself writes only the
    // new text and its terminator.
    memset(row->tvxSasPhyDrvOsName, 0, sizeof row->tvxSasPhyDrvOsName);
    SET_TEXT(row, tvxSasPhyDrvOsName, record.OsName, sizeof record.OsName);
    SET_TEXT(row, tvxSasPhyDrvSerialNumber, record.SerialNumber, kServedSerial);
    SET_TEXT(row, tvxSasPhyDrvLocationString, record.LocationString, sizeof record.LocationString);
    SET_TEXT(row, tvxSasPhyDrvSasAddress, record.szSASAddress, sizeof record.szSASAddress);
    row->tvxSasPhyDrvSize = record.Capacity;
    row->tvxSasPhyDrvUsedReallocs = record.UsedReallocs;
    row->tvxSasPhyDrvRotationalSpeed = record.RotationalSpeed;
    row->tvxSasPhyDrvMemberLogDrv = record.MemberLogDrv;
    row->tvxSasPhyDrvPlacement = record.Placement;
    row->tvxSasPhyDrvHotPlug = record.HotPlug;
    row->tvxSasPhyDrvType = record.bDrvType;
    row->tvxSasPhyDrvStatus = record.Status;
    row->tvxSasPhyDrvCondition = record.Condition;
    // The last status reported by a trap, taken from the model. The comparison in sas_drive_rows
    // therefore works even for a newly created row.
    row->OldStatus = record.OldStatus;
}

// Needs the HBA rows in the same order as the model's HBA list, because the two are paired by
// position and not by a key. The model is not const: OldStatus is written back into it.
void sas_drive_rows(netsnmp_container *container, netsnmp_container *hbaRows, SAS_LL_HEAD *model) {
    int loaded = 0;
    netsnmp_iterator *it = CONTAINER_ITERATOR(hbaRows);
    if (!it)
        return;
    SAS_LL_HBA *h = model->pHead;
    for (tvxSasHbaTable_entry *hbaRow = (tvxSasHbaTable_entry *)ITERATOR_FIRST(it); hbaRow;
         hbaRow = (tvxSasHbaTable_entry *)ITERATOR_NEXT(it), h = h->pNext) {
        // More rows than HBAs in the model: the remaining rows have no drives to offer, so the
        // walk ends.
        if (!h) {
            DEBUGMSGTL(("sasphydrv:container:load", "ERROR! Matching pHbaList is NULL!\n"));
            break;
        }
        for (SAS_LL_PHYDRV *d = h->pPhyDrvHead; d; d = d->pNext) {
            const TVX_SAS_PHYSICAL record = d->Data;
            // The first half of the key is the number served in the HBA table, not the model's own
            // HBA index, so drive rows agree with the HBA rows the client sees.
            const oid indexes[] = {hbaRow->tvxSasHbaIndex, record.Index};
            int created = 0;
            tvxSasPhyDrvTable_entry *row = (tvxSasPhyDrvTable_entry *)qz_table_find_or_create(
                &tvxSasPhyDrvTable, container, indexes, &created);
            // Skipping here also skips the trap and leaves OldStatus alone, so a status change is
            // still reported by a later load that gets a row.
            if (!row)
                continue;
            load_Disk_Data(row, record);
            printDData(row);
            loaded++;
            if (row->tvxSasPhyDrvStatus != row->OldStatus) {
                DEBUGMSGTL(("sasphydrv:", "SENDING SAS PHYS DRV STATUS CHG TRAP...\n"));
                SendSasTrap(SAS_TRAP_PHYDRV_STATUS_CHANGE, hbaRow, row);
                // Written to the model, since record is only a copy. With OldStatus 2 and Status 3
                // one trap goes out and the model then holds 3, so the next load with Status 3
                // stays silent.
                d->Data.OldStatus = (uint8_t)row->tvxSasPhyDrvStatus;
                DEBUGMSGTL(("sasphydrv:", "OXUSas: Updated OldStatus = [%x]\n", d->Data.OldStatus));
            }
            // Condition 3 or 4 turns 2 into 3; further bad drives change nothing, as the bit is
            // already set.
            if (row->tvxSasPhyDrvCondition > 2)
                DiskCondition |= 1;
        }
    }
    ITERATOR_RELEASE(it);
    DEBUGMSGTL(("sasphydrv:container:load", " loaded %d disk entries\n", loaded));
}

// Returns 0 only when the HBA table has no cache, and 1 otherwise, even if no drive row was made.
int netsnmp_arch_sasphydrv_container_load(netsnmp_container *container) {
    lock_sas_mutex();
    // Reset under the mutex, so a bad drive from the previous load does not count again.
    DiskCondition = 2;
    netsnmp_cache *cache =
        netsnmp_cache_find_by_oid(tvxSasHbaTable.table_oid, tvxSasHbaTable.table_oid_len);
    if (!cache) {
        unlock_sas_mutex();
        return 0;
    }
    /* the table unit keeps its table description as the cache's magic */
    const qz_table_t *hbaTable = (const qz_table_t *)cache->magic;
    netsnmp_container *hbaRows = hbaTable ? hbaTable->container : NULL;
    // Without HBA rows there is nothing to key a drive by, so the hardware poll is skipped too.
    if (hbaRows && CONTAINER_SIZE(hbaRows) > 0) {
        SAS_LL_HEAD *model = getSasList();
        UpdateSasData(model);
        sas_drive_rows(container, hbaRows, model);
    }
    DEBUGMSGTL(("sasphydrv:", "DiskCondition = %d\n", DiskCondition));
    // Only ever writes 3. When the drives are well again the entry is left untouched here.
    if (DiskCondition & 1)
        tvxHostMibHealthStatusArray[TVXSCSI_HEALTH_INDEX] = 3;
    unlock_sas_mutex();
    return 1;
}

// Builds the variable list, sends it and frees it within the call. An unknown trap id returns -1
// before anything is allocated. Texts and numbers come from the rows, so the trap carries the same
// cleaned strings as the table.
int SendSasTrap(int trapID, const tvxSasHbaTable_entry *hbaRow,
                const tvxSasPhyDrvTable_entry *driveRow) {
    if (trapID != SAS_TRAP_PHYDRV_STATUS_CHANGE)
        return -1;
    // Must start as NULL: each add call appends to the end of this list, so the order of the calls
    // is the order of the variables in the trap.
    netsnmp_variable_list *vars = NULL;
    add_text(&vars, sysName_oid, OID_LENGTH(sysName_oid), "", 0);
    add_integer(&vars, trapFlags_oid, OID_LENGTH(trapFlags_oid), 0);
    add_text(&vars, hbaHwLocation_oid, OID_LENGTH(hbaHwLocation_oid), "", 0);
    add_text(&vars, drvLocation_oid, OID_LENGTH(drvLocation_oid), "", 0);
    // The indexes travel as values, because the OIDs in this trap do not name a row.
    add_integer(&vars, drvHbaIndex_oid, OID_LENGTH(drvHbaIndex_oid), (long)hbaRow->tvxSasHbaIndex);
    add_integer(&vars, drvIndex_oid, OID_LENGTH(drvIndex_oid), (long)driveRow->tvxSasPhyDrvIndex);
    add_integer(&vars, drvStatus_oid, OID_LENGTH(drvStatus_oid), driveRow->tvxSasPhyDrvStatus);
    add_integer(&vars, drvType_oid, OID_LENGTH(drvType_oid), driveRow->tvxSasPhyDrvType);
    add_text(&vars, drvModel_oid, OID_LENGTH(drvModel_oid), driveRow->tvxSasPhyDrvModel,
             driveRow->tvxSasPhyDrvModel_len);
    add_text(&vars, drvFWRev_oid, OID_LENGTH(drvFWRev_oid), driveRow->tvxSasPhyDrvFWRev,
             driveRow->tvxSasPhyDrvFWRev_len);
    add_text(&vars, drvSerial_oid, OID_LENGTH(drvSerial_oid), driveRow->tvxSasPhyDrvSerialNumber,
             driveRow->tvxSasPhyDrvSerialNumber_len);
    add_text(&vars, drvSasAddress_oid, OID_LENGTH(drvSasAddress_oid),
             driveRow->tvxSasPhyDrvSasAddress, driveRow->tvxSasPhyDrvSasAddress_len);
    netsnmp_send_traps(SNMP_TRAP_ENTERPRISESPECIFIC, trapID, enterprise_oid,
                       OID_LENGTH(enterprise_oid), vars, NULL, 0);
    // Sending does not take over the list, so it is released here.
    snmp_free_varbind(vars);
    return 0;
}

// Runs after the row is filled and inserted. The texts can be printed with %s because set_text
// terminates them. Numbers appear in hexadecimal, so index 10 reads as a.
void printHbaData(const tvxSasHbaTable_entry *row) {
    DEBUGMSGTL(("sashba:container:print", "Index/Hba = [%x]\n", (unsigned)row->tvxSasHbaIndex));
    DEBUGMSGTL(("sashba:container:print", "HwLocation = [%s]\n", row->tvxSasHbaHwLocation));
    DEBUGMSGTL(("sashba:container:print", "Model = [%x]\n", (unsigned)row->tvxSasHbaModel));
    DEBUGMSGTL(("sashba:container:print", "Status = [%x]\n", (unsigned)row->tvxSasHbaStatus));
    DEBUGMSGTL(("sashba:container:print", "Condition = [%x]\n", (unsigned)row->tvxSasHbaCondition));
    DEBUGMSGTL(("sashba:container:print", "OverallCondition = [%x]\n",
                (unsigned)row->tvxSasHbaOverallCondition));
    DEBUGMSGTL(("sashba:container:print", "SerialNum = [%s]\n", row->tvxSasHbaSerialNumber));
    DEBUGMSGTL(("sashba:container:print", "FirmwareVersion = [%s]\n", row->tvxSasHbaFwVersion));
    DEBUGMSGTL(("sashba:container:print", "BIOSVersion = [%s]\n", row->tvxSasHbaBiosVersion));
}

// Called before the trap check, so OldStatus and Status printed side by side show whether a trap
// is about to follow.
void printDData(const tvxSasPhyDrvTable_entry *row) {
    DEBUGMSGTL(("sasphydrv:container:print", "Hba Index  = [%x] :  PhyDrv Index = [%x]\n",
                (unsigned)row->tvxSasPhyDrvHbaIndex, (unsigned)row->tvxSasPhyDrvIndex));
    DEBUGMSGTL(("sasphydrv:container:print",
                "OldStatus = [%x] :  Status = [%x]  : Condition = [%x]\n", (unsigned)row->OldStatus,
                (unsigned)row->tvxSasPhyDrvStatus, (unsigned)row->tvxSasPhyDrvCondition));
}

// Prints a whole drive row under one debug token. UsedReallocs is the only number in decimal; the
// others are hexadecimal, so a capacity of 256 reads as 100.
void printDiskData(const tvxSasPhyDrvTable_entry *row) {
    const char *t = "sasphydrv:container:print";
    DEBUGMSGTL((t, "LocationString = [%s]\n", row->tvxSasPhyDrvLocationString));
    DEBUGMSGTL((t, "Model = [%s]\n", row->tvxSasPhyDrvModel));
    DEBUGMSGTL((t, "Status = [%x]\n", (unsigned)row->tvxSasPhyDrvStatus));
    DEBUGMSGTL((t, "Condition = [%x]\n", (unsigned)row->tvxSasPhyDrvCondition));
    DEBUGMSGTL((t, "FWRev = [%s]\n", row->tvxSasPhyDrvFWRev));
    DEBUGMSGTL((t, "Capacity = [%x]\n", (unsigned)row->tvxSasPhyDrvSize));
    DEBUGMSGTL((t, "UsedReallocs = [%lu]\n", row->tvxSasPhyDrvUsedReallocs));
    DEBUGMSGTL((t, "SerialNumber = [%s]\n", row->tvxSasPhyDrvSerialNumber));
    DEBUGMSGTL((t, "MemberLogDrv = [%x]\n", (unsigned)row->tvxSasPhyDrvMemberLogDrv));
    DEBUGMSGTL((t, "RotationalSpeed = [%x]\n", (unsigned)row->tvxSasPhyDrvRotationalSpeed));
    DEBUGMSGTL((t, "OsName = [%s]\n", row->tvxSasPhyDrvOsName));
    DEBUGMSGTL((t, "Placement = [%x]\n", (unsigned)row->tvxSasPhyDrvPlacement));
    DEBUGMSGTL((t, "HotPlug = [%x]\n", (unsigned)row->tvxSasPhyDrvHotPlug));
    DEBUGMSGTL((t, "bDrvType = [%x]\n", (unsigned)row->tvxSasPhyDrvType));
    DEBUGMSGTL((t, "szSASAddress = [%s]\n", row->tvxSasPhyDrvSasAddress));
    DEBUGMSGTL((t, "OldStatus = [%x]\n", (unsigned)row->OldStatus));
}

// Walks the model directly and takes no lock, so the caller has to hold the SAS mutex. The texts
// are the model's own, without the blanking set_text applies to rows.
void print_all_PhyDrv_data(void) {
    const char *t = "sasphydrv:container:print";
    int n = 0;
    for (const SAS_LL_HBA *h = getSasList()->pHead; h; h = h->pNext)
        for (const SAS_LL_PHYDRV *p = h->pPhyDrvHead; p; p = p->pNext, n++) {
            const TVX_SAS_PHYSICAL d = p->Data;
            DEBUGMSGTL((t, "*** Disk[%d] data ****\n", n));
            DEBUGMSGTL((t, "Disk%d - Capacity = [%x]\n", n, (unsigned)d.Capacity));
            DEBUGMSGTL((t, "Disk%d - Model = [%s]\n", n, d.Model));
            DEBUGMSGTL((t, "Disk%d - Status = [%x]\n", n, (unsigned)d.Status));
            DEBUGMSGTL((t, "Disk%d - SerialNumber = [%s]\n", n, d.SerialNumber));
            DEBUGMSGTL((t, "Disk%d - LocationString = [%s]\n", n, d.LocationString));
            DEBUGMSGTL((t, "*** Disk[%d] - PhyDrv info Complete ***\n", n));
        }
}
