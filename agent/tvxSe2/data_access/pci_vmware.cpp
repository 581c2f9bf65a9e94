/* Data side of the PCI module: the module's copies of the PCI snapshot and
 * of the SMBIOS system-slot records, and the loaders of the slot, function
 * and memory tables. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agent_globals.h"
#include "tvxSe2/tvxStdPciTable.h"

// Holds one snapshot of the PCI devices and SMBIOS slot records and turns it into rows for the
// slot, function and memory tables. netsnmp_arch_pci_init fills the shared pointers and counts,
// the three loaders read them, and netsnmp_arch_pci_deinit frees them. Without a device table the
// loaders add no rows and still return 0. Reloading a table reuses the same snapshot; only the
// memory loader reads something new, the hardware listing file from which it takes region sizes.
// Loaders create a row, fill it, then hand it to insert_row, which frees it if the container
// refuses it.
PCIDevice *pPciDeviceTbl = NULL;
int deviceCount = 0;
SMBIOS_SYSTEM_SLOT *pPciSlotInfo = NULL;
int slotCount = 0;
// Set once init has run, even if neither source gave data, so the sources are not asked again
// until deinit clears it.
int pci_init_done = 0;

// In these text arrays the position is the PCI subclass code and the last entry is the fallback,
// so a new text has to go in at its own code and before the last one.
static const char *const storage_desc_str[] = {
    "SCSI Controller", "IDE Controller",           "Floppy disk controller", "IPI controller",
    "RAID Controller", "ATA with ADMA Controller", "SATA Contrller",         "SAS Controller",
    "SSD Controller",  "Storage Controller"};
static const char *const network_desc_str[] = {
    "Ethernet Controller", "Token ring", "FDDI Controller", "ATM controller", "Network Controller"};
static const char *const display_desc_str[] = {"VGA/8514 Compatible Controller", "XGA Controller",
                                               "Display Controller"};
static const char *const mmedia_desc_str[] = {"Video device", "Audio device", "Multimedia Device"};
static const char *const mem_desc_str[] = {"RAM Controller", "Flash memory controller",
                                           "Memory Controller"};
static const char *const bridge_desc_str[] = {"Host/PCI bridge", "PCI/ISA bridge", "Bridge Device"};
static const char *const sbus_desc_str[] = {"Firewire Controller", "ACCESS bus Controller",
                                            "SSA Controller", "USB Controller",
                                            "Serial Bus Controller"};

/* Position of the value in a line of the hardware listing. */
#define MEMSIZE_VALUE_COLUMN 68
// Serves both as the size of the line buffers and as the limit for the length checks on them.
#define MEMSIZE_LINE_MAX 256

void netsnmp_arch_pci_init(void) {
    if (pci_init_done)
        return;
    unsigned char *records = NULL;
    int count = 0;
    if (getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM_SLOT, &records, &count) == 0 && records &&
        count > 0) {
        // The buffer is kept, not copied: from here the module owns it and frees it in deinit.
        // Pointer and count are set together, so a non-NULL pointer comes with a positive count.
        pPciSlotInfo = (SMBIOS_SYSTEM_SLOT *)records;
        slotCount = count;
    } else {
        // Reached on failure and also on success with no records, when a buffer may still have
        // been handed out.
        free(records);
    }
    DEBUGMSGTL(("pci_vmware", "SmBios returns pRecord 0x%x and %d SYSTEM_SLOT records.\n",
                (unsigned)(uintptr_t)pPciSlotInfo, slotCount));

    PCIDevice *table = NULL;
    // count still holds the number of slot records and is cleared before it is used for devices.
    count = 0;
    if (getPciDeviceInfo(&table, &count, 0) == 0 && table && count > 0) {
        pPciDeviceTbl = table;
        deviceCount = count;
    } else {
        free(table);
    }
    DEBUGMSGTL(("pci_vmware", "PciCommon returns pciTbl 0x%x and %d pci devices.\n",
                (unsigned)(uintptr_t)pPciDeviceTbl, deviceCount));
    pci_init_done = 1;
}

void netsnmp_arch_pci_deinit(void) {
    if (!pci_init_done)
        return;
    // The pointers are cleared after the free because the loaders test pPciDeviceTbl and
    // pPciSlotInfo; left as they were, a later load would read freed memory. Clearing the flag as
    // well lets init take a new snapshot.
    free(pPciDeviceTbl);
    free(pPciSlotInfo);
    pPciDeviceTbl = NULL;
    pPciSlotInfo = NULL;
    deviceCount = 0;
    slotCount = 0;
    pci_init_done = 0;
}

/* The named subclass texts, then the class's general text last. */
static const char *pick(const char *const *texts, size_t n, int subClassCode) {
    // The sign is tested before the cast, as a negative code would turn into a huge size_t. With
    // the ten storage texts, subclass 7 gives "SAS Controller", while 9, 128 or -1 give the last
    // one, "Storage Controller".
    return subClassCode >= 0 && (size_t)subClassCode < n - 1 ? texts[subClassCode] : texts[n - 1];
}

#define PICK(texts, sub) pick(texts, sizeof texts / sizeof texts[0], sub)

// Returns string literals or entries of the static arrays, so the caller must not free the result.
const char *get_pci_class_desc(int classCode, int subClassCode) {
    switch (classCode) {
    case 1:
        return PICK(storage_desc_str, subClassCode);
    case 2:
        return PICK(network_desc_str, subClassCode);
    case 3:
        return PICK(display_desc_str, subClassCode);
    case 4:
        return PICK(mmedia_desc_str, subClassCode);
    case 5:
        return PICK(mem_desc_str, subClassCode);
    case 6:
        return PICK(bridge_desc_str, subClassCode);
    case 8:
        return "Base System Peripheral";
    case 12:
        return PICK(sbus_desc_str, subClassCode);
    case 17:
        return "Signal Processing Controller";
    default:
        return "Other";
    }
}

int get_pci_speed(void) {
    return 1;
}

// The first SMBIOS record with this slot number decides, and its width code is lowered by 2: a
// stored 5 is reported as 3. With no records or no match the result is 2.
int get_pci_width(const SMBIOS_SYSTEM_SLOT *pSlotInfo, int pciSlotCount, int phys_slot) {
    if (pSlotInfo)
        for (int i = 0; i < pciSlotCount; i++)
            if ((int)pSlotInfo[i].slotID == phys_slot)
                return (int)pSlotInfo[i].dataBusWidth - 2;
    return 2;
}

// Gives 2 only for a numbered slot of type 165 or above. The raw SMBIOS type has to be passed in,
// because reported_slot_type turns such types into 6 and the test would then fail.
int get_pci_extended_info(int slot_type, int phys_slot) {
    return phys_slot > 0 && slot_type >= 165 ? 2 : 0;
}

int get_pci_max_Pci_Speed(int phys_slot) {
    return phys_slot > 0 ? 133 : 0;
}

/* The container refuses a row whose index it holds already (and says so at
 * debug level); such a row is freed here. */
static void insert_row(netsnmp_container *container, void *row) {
    // Ownership passes to the container only when the insert returns 0. The caller must not touch
    // the row after this call, since it may be gone.
    if (CONTAINER_INSERT(container, row) != 0)
        qz_table_free_entry(row);
}

// Types up to 164 pass through unchanged; 165 and above become 6.
static long reported_slot_type(long type) {
    return type > 164 ? 6 : type;
}

// Shared by occupied and empty slots. Only the maximum speed depends on the slot: 133 for a
// positive slot number, otherwise 0.
static void fill_slot_speeds(tvxSePciSlotTable_entry *row, int phys_slot) {
    row->tvxSePciSlotSpeed = get_pci_speed();
    row->tvxSePciSlotCurrentMode = 2;
    row->tvxSePciMaxSlotSpeed = get_pci_max_Pci_Speed(phys_slot);
    row->tvxSePciXMaxSlotSpeed = 0;
    row->tvxSePciCurrentSlotSpeed = 33;
}

int netsnmp_arch_pcislot_container_load(netsnmp_container *container) {
    DEBUGMSGTL(("pci_vmware", "pcislot_container_load.  container = %p\n", (void *)container));
    int loaded = 0;
    // This also leaves out the empty SMBIOS slots when there is no device table, even if slot
    // records were read.
    if (!container || !pPciDeviceTbl || deviceCount <= 0)
        return 0;

    for (int i = deviceCount - 1; i >= 0; i--) {
        const PCIDevice *d = &pPciDeviceTbl[i];
        // Function 0 stands for the whole device, so a card with several functions gives one slot
        // row.
        if (d->functionNum != 0)
            continue;
        tvxSePciSlotTable_entry *row =
            tvxSePciSlotTable_createEntry(container, (oid)d->busNum, (oid)d->deviceNum);
        if (!row)
            continue;
        row->tvxSePciPhysSlot = d->slot;
        char id[16];
        // The masks hold each ID to four digits, so the text is exactly 8 characters: vendor
        // 0x8086 with device 0x100F gives "8086100F". The 8 bytes are stored without the
        // terminator.
        snprintf(id, sizeof id, "%04X%04X", (unsigned)d->vendorID & 0xFFFF,
                 (unsigned)d->deviceID & 0xFFFF);
        qz_set_bytes(row->tvxSePciSlotSubSystemID, 8, &row->tvxSePciSlotSubSystemID_len, id, 8);
        qz_set_string(row->tvxSePciSlotBoardName, sizeof row->tvxSePciSlotBoardName,
                      &row->tvxSePciSlotBoardName_len, d->productName);
        row->tvxSePciSlotWidth = get_pci_width(pPciSlotInfo, slotCount, d->slot);
        /* from the slot's own SMBIOS type, before it is mapped for reporting */
        row->tvxSePciSlotExtendedInfo = get_pci_extended_info(d->slotType, d->slot);
        fill_slot_speeds(row, d->slot);
        // Type 1 is reported as 6 for an occupied slot, unlike the empty slots below, where it is
        // kept.
        row->tvxSePciSlotType = d->slotType == 1 ? 6 : reported_slot_type(d->slotType);
        insert_row(container, row);
        loaded++;
    }

    // Runs after the devices, so when an empty slot has the same two index values as a device row,
    // the device row is already in the container and stays.
    for (int i = 0; pPciSlotInfo && i < slotCount; i++) {
        const SMBIOS_SYSTEM_SLOT *s = &pPciSlotInfo[i];
        // Only records with usage 3 become "(Empty)" rows.
        if (s->currentUsage != 3)
            continue;
        tvxSePciSlotTable_entry *row =
            tvxSePciSlotTable_createEntry(container, s->busNum, s->devFuncNum);
        if (!row)
            continue;
        row->tvxSePciPhysSlot = s->slotID;
        // Eight 0xFF bytes fill the ID of an empty slot, where an occupied one has eight hex
        // digits as text.
        static const char empty_id[8] = {'\xFF', '\xFF', '\xFF', '\xFF',
                                         '\xFF', '\xFF', '\xFF', '\xFF'};
        qz_set_bytes(row->tvxSePciSlotSubSystemID, 8, &row->tvxSePciSlotSubSystemID_len, empty_id,
                     8);
        qz_set_string(row->tvxSePciSlotBoardName, sizeof row->tvxSePciSlotBoardName,
                      &row->tvxSePciSlotBoardName_len, "(Empty)");
        row->tvxSePciSlotWidth = (long)s->dataBusWidth - 2;
        row->tvxSePciSlotExtendedInfo = 2;
        fill_slot_speeds(row, s->slotID);
        /* an empty slot of SMBIOS type 1 stays 1, whatever its place in the load */
        row->tvxSePciSlotType = reported_slot_type(s->slotType);
        insert_row(container, row);
        loaded++;
    }
    DEBUGMSGTL(("pci_vmware", " loaded %d slot entries\n", loaded));
    return 0;
}

// One row per PCI function, with no filter on the function number as in the slot loader.
int netsnmp_arch_pcifunc_container_load(netsnmp_container *container) {
    DEBUGMSGTL(("pci_vmware", "pcifunc_load container = %p\n", (void *)container));
    int loaded = 0;
    if (!container || !pPciDeviceTbl || deviceCount <= 0)
        return 0;
    for (int i = deviceCount - 1; i >= 0; i--) {
        const PCIDevice *d = &pPciDeviceTbl[i];
        tvxSePciFunctTable_entry *row = tvxSePciFunctTable_createEntry(
            container, (oid)d->busNum, (oid)d->deviceNum, (oid)d->functionNum);
        if (!row)
            continue;
        // Raw bytes, lowest part first: class 2, subclass 0, interface 0 is stored as 00 00 02.
        // Zero bytes are normal here, so the value is set with an explicit length and not as a
        // string.
        const char cc[3] = {(char)d->progIF, (char)d->subClassCode, (char)d->classCode};
        qz_set_bytes(row->tvxSePciFunctClassCode, 3, &row->tvxSePciFunctClassCode_len, cc, 3);
        qz_set_string(row->tvxSePciFunctClassDescription, sizeof row->tvxSePciFunctClassDescription,
                      &row->tvxSePciFunctClassDescription_len,
                      get_pci_class_desc(d->classCode, d->subClassCode));
        row->tvxSePciFunctVendorID = d->vendorID;
        row->tvxSePciFunctDeviceID = d->deviceID;
        // For network controllers with one of these two subsystem vendors, the subsystem IDs
        // replace the chip's own. Both fields change together so that vendor and device still form
        // a pair.
        if (d->classCode == 2 &&
            (d->subsystemVendorID == 0x103C || d->subsystemVendorID == 0x0E11)) {
            row->tvxSePciFunctVendorID = d->subsystemVendorID;
            row->tvxSePciFunctDeviceID = d->subsystemID;
        }
        row->tvxSePciFunctRevID = d->revisionID;
        row->tvxSePciFunctIntLine = d->IRQ;
        // Only bit 4 of the status word counts: 0x0010 gives 2, 0x0280 gives 3.
        row->tvxSePciFunctDevStatus = (d->status & 0x10) ? 2 : 3;
        insert_row(container, row);
        loaded++;
    }
    DEBUGMSGTL(("pci_vmware", " loaded %d func entries\n", loaded));
    return 0;
}

/* The number at the listing's value column; 0 when the line is too short
 * or holds no number there. */
static int listing_hex(const char *line, int *value) {
    // The length check comes first so that the scan starts inside the text; a line needs at least
    // 69 characters. On failure *value keeps its old content.
    unsigned int v = 0;
    if (strnlen(line, MEMSIZE_LINE_MAX) <= MEMSIZE_VALUE_COLUMN ||
        sscanf(line + MEMSIZE_VALUE_COLUMN, "0x%x", &v) != 1)
        return 0;
    *value = (int)v;
    return 1;
}

static int listing_dec(const char *line, int *value) {
    return strnlen(line, MEMSIZE_LINE_MAX) > MEMSIZE_VALUE_COLUMN &&
           sscanf(line + MEMSIZE_VALUE_COLUMN, "%d", value) == 1;
}

namespace {

/* Reading position and the address read last in the memory size file. */
struct memsize_reader {
    // One reader lives for a whole load, so each search goes on from where the last one stopped.
    // The address starts at -1, which no device has, so nothing matches before the headers have
    // been read.
    FILE *fp;
    int bus, dev, func;
};

} // namespace

/* Reads on to the block of bus/dev/func; one rewind (dropping the first
 * line) when the end is reached. 1 when found. */
static int find_function_block(memsize_reader *r, int bus, int dev, int func) {
    char line[MEMSIZE_LINE_MAX];
    // The first pass reads from the current position to the end, the second from the top.
    // Functions listed in file order are thus found without rereading, and one that lies further
    // up costs a single rewind.
    for (int pass = 0; pass < 2; pass++) {
        while (fgets(line, sizeof line, r->fp)) {
            if (strstr(line, "--Bus"))
                listing_hex(line, &r->bus);
            else if (strstr(line, "--Slot.."))
                listing_hex(line, &r->dev);
            else if (strstr(line, "--Function")) {
                // The function header completes the address, as bus and slot are remembered from
                // earlier lines. On a match the file is left just after this header, where
                // next_size goes on.
                if (listing_hex(line, &r->func) && r->bus == bus && r->dev == dev &&
                    r->func == func) {
                    DEBUGMSGTL(("pci_vmware", "Matched BUS 0x%x DEV 0x%x FUNC 0x%x with entry\n",
                                bus, dev, func));
                    return 1;
                }
            }
        }
        if (pass == 0) {
            DEBUGMSGTL(("pci_vmware", "Reset fp and re-read. \n"));
            rewind(r->fp);
            if (!fgets(line, sizeof line, r->fp))
                return 0; /* an empty file */
        }
    }
    snmp_log(LOG_INFO, "pcimem_load: Unable to find BUS 0x%x DEV 0x%x FUNC 0x%x in esxcfg-info.\n",
             bus, dev, func);
    return 0;
}

/* The next positive "Size" value, 0 at the end of the file. */
static long next_size(memsize_reader *r) {
    char line[MEMSIZE_LINE_MAX];
    while (fgets(line, sizeof line, r->fp)) {
        int v = 0;
        // Lines with a size of 0 or without a number at the value column are skipped, not
        // returned.
        if (strstr(line, "Size") && listing_dec(line, &v) && v > 0)
            return v;
    }
    return 0;
}

int netsnmp_arch_pcimem_container_load(netsnmp_container *container) {
    DEBUGMSGTL(("pci_vmware", "pcimem_load container = %p\n", (void *)container));
    int loaded = 0;
    if (!container || !pPciDeviceTbl || deviceCount <= 0)
        return 0;
    const char *path = isVMwareESXi_5 ? PCI_MEMSIZE_FILE_ESXI5 : PCI_MEMSIZE_FILE_OTHER;
    memsize_reader r = {fopen(path, "r"), -1, -1, -1};
    // A file that cannot be opened does not stop the load: rows are still made, with size 0.
    if (!r.fp)
        snmp_log(LOG_ERR, "pcimem_load: Error opening %s file!\n", path);

    // Counts non-zero base registers over the whole load and is not reset per device. If one
    // function has two and the next has one, their rows get 1, 2 and 3 as last index.
    oid running = 0;
    for (int i = deviceCount - 1; i >= 0; i--) {
        const PCIDevice *d = &pPciDeviceTbl[i];
        int matched = 0;
        for (int bar = 0; bar < 6; bar++) {
            unsigned int reg = d->BaseAddressReg[bar];
            if (reg == 0)
                continue;
            running++;
            tvxSePciMemoryTable_entry *row = tvxSePciMemoryTable_createEntry(
                container, (oid)d->busNum, (oid)d->deviceNum, (oid)d->functionNum, running);
            DEBUGMSGTL(("pci_vmware", "BUS 0x%x DEV 0x%x FUNC 0x%x BASE_ADDR[%d,%d] is 0x%08x\n",
                        d->busNum, d->deviceNum, d->functionNum, bar, (int)running, reg));
            // The search is made at register 0 only; the function's later registers read on from
            // the position it left.
            if (bar == 0 && r.fp)
                matched = find_function_block(&r, d->busNum, d->deviceNum, d->functionNum);
            long size = 0;
            if (matched && r.fp) {
                size = next_size(&r);
                DEBUGMSGTL(("pci_vmware", "Found BAR[%d] memSize = %d\n", bar, (int)size));
            }
            // Tested only after the size was read, so that a row that could not be created still
            // uses up its size and the next register does not receive it.
            if (!row)
                continue;
            // In PCI, bit 0 of a base register marks I/O space, where the low two bits are flags;
            // 0xE001 becomes type 2 at 0xE000.
            if (reg & 1) {
                row->tvxSePciMemoryType = 2;
                row->tvxSePciMemoryBaseAddr = (int32_t)(reg & 0xFFFFFFFCu);
            } else {
                // Memory registers keep flags in the low four bits: 0xFEB00008 becomes 0xFEB00000.
                // The cast to 32 signed bits makes addresses from 0x80000000 up negative, here
                // -22020096, which fits the column's ASN_INTEGER type.
                row->tvxSePciMemoryType = 3;
                row->tvxSePciMemoryBaseAddr = (int32_t)(reg & 0xFFFFFFF0u);
            }
            row->tvxSePciMemorySize = size;
            insert_row(container, row);
            loaded++;
        }
    }
    if (r.fp)
        fclose(r.fp);
    DEBUGMSGTL(("pci_vmware", " loaded %d mem entries\n", loaded));
    return 0;
}
