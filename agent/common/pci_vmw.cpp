// PCI device snapshot, built once before the collector child is forked and
// never refreshed. Accessors hand out copies under pciLibMutex.
#include "pci_vmw.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "agent_globals.h"
#include "smbios_vmw.h"

// The snapshot. PCIinit fills it and PCI_deInit frees it, so a pointer into it must not outlive
// the lock; the accessors therefore copy records out.
static PCIDevice *pciDevices = NULL;
static int pciDeviceCount = 0;
// Holds only the slot records that carry a usable bus address, so pciSlotCount can be smaller than
// smbSlotCount.
static PCI_SLOT_MAP *pciSlotTable = NULL;
static int pciSlotCount = 0;
// The decoded slot records stay allocated after the slot map is built, because fillFunction looks
// up the slot type in them.
static SMBIOS_SYSTEM_SLOT *systemSlots = NULL;
static int smbSlotCount = 0;
// Set once the slot map has at least one row. It lets getPCISlotNum tell a function that sits in
// no slot (0) from a host without slot data (-1).
static int _SlotSupportEnabled = 0;
static int pciLibInitialized = 0;
static pthread_mutex_t pciLibMutex = PTHREAD_MUTEX_INITIALIZER;

#define PCI_CLASS_STORAGE 1
#define PCI_CLASS_NETWORK 2
#define PCI_CLASS_BRIDGE 6
#define PCI_SUBCLASS_IDE 1
#define PCI_SUBCLASS_SATA 6
#define PCI_VENDOR_QZ 0x103C
#define PCI_SUBSYS_QZ_MP 0x3381
#define PCI_DEVICE_SAS2 0x0087
// Wider than PCI_NAME_LEN, so names are read at up to 255 characters and cut to 127 when they are
// copied into a record.
#define PCI_LOOKUP_BUF 256

// Cuts src to dstSize - 1 characters and always ends dst with a NUL, which list names of unknown
// length depend on.
static void copyName(char *dst, size_t dstSize, const char *src) {
    snprintf(dst, dstSize, "%s", src);
}

// ---- slot map from the SMBIOS system-slot records ----

static int buildSlotTable(void) {
    unsigned char *records = NULL;
    int count = 0;
    // Succeeds only with at least one record, so count is above 0 below. It fails when the SMBIOS
    // table has not been read yet, hence SmBiosInit has to come before PCIinit.
    if (getSmbiosRecordsByType(SMBIOS_TYPE_SYSTEM_SLOT, &records, &count) != 0)
        return -1;
    // The record array now belongs to these statics; PCI_deInit frees it, also when this function
    // returns -1 further down.
    systemSlots = (SMBIOS_SYSTEM_SLOT *)records;
    smbSlotCount = count;
    pciSlotTable = (PCI_SLOT_MAP *)calloc((size_t)count, sizeof(PCI_SLOT_MAP));
    if (!pciSlotTable)
        return -1;
    for (int i = 0; i < count; i++) {
        // 0xFF in either byte marks a slot without a bus address. Such a record gets no row here
        // but stays in systemSlots.
        if (systemSlots[i].busNum == 0xFF || systemSlots[i].devFuncNum == 0xFF)
            continue;
        pciSlotTable[pciSlotCount].bus = systemSlots[i].busNum;
        pciSlotTable[pciSlotCount].devfn = systemSlots[i].devFuncNum;
        pciSlotTable[pciSlotCount].slot = systemSlots[i].slotID;
        pciSlotCount++;
    }
    if (pciSlotCount == 0)
        return -1;
    _SlotSupportEnabled = 1;
    return 0;
}

// Sets *slot to the number of the matching row, to 0 when there is a slot map without such a row,
// or to -1 when there is no map. Takes no lock, since it runs while PCIinit is still building the
// snapshot.
int getPCISlotNum(int bus, int dev, int fn, int *slot) {
    (void)fn; // every function of a device sits in the device's slot
    *slot = -1;
    for (int i = 0; i < pciSlotCount; i++) {
        // The upper five bits of devfn are the device and the lower three the function: a row with
        // bus 4 and devfn 0x18 gives device 3, so 04:03.0 and 04:03.1 both get its slot.
        if (pciSlotTable[i].bus == bus && (pciSlotTable[i].devfn >> 3) == dev) {
            *slot = pciSlotTable[i].slot;
            return 0;
        }
    }
    if (_SlotSupportEnabled) {
        *slot = 0;
        return 0;
    }
    return -1;
}

// ---- configuration space ----

int getPCIConfigHeader(int bus, int dev, int fn, PCIDEV_CONFIG_HEADER *configHeader) {
    // All ones is what a PCI read of an absent function returns, so a caller that ignores the -1
    // of a failed open still sees vendor 0xFFFF.
    memset(configHeader, 0xFF, sizeof *configHeader);
    char path[64];
    // Bus 3, device 0, function 1 gives /proc/bus/pci/03/00.1.
    snprintf(path, sizeof path, "%s/%2.2x/%2.2x.%1.1x", PCI_PROC_DIR, bus, dev, fn);
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return -1;
    int rc = -1;
    // A read shorter than the 64-byte header counts as a failure; there is no retry for the
    // remainder.
    if (lseek(fd, 0, SEEK_SET) == 0 &&
        read(fd, configHeader, sizeof *configHeader) == (ssize_t)sizeof *configHeader)
        rc = 0;
    close(fd);
    return rc;
}

// ---- name lists ----

static int hexDigits(const char *s, int n) {
    // Stops at the first character that is no hex digit. The NUL of a short line is one, so the
    // check does not run past the end.
    for (int i = 0; i < n; i++)
        if (!isxdigit((unsigned char)s[i]))
            return 0;
    return 1;
}

// Also works on a last line without a line ending: strcspn then gives the full length and the NUL
// is rewritten in place.
static void chomp(char *line) {
    line[strcspn(line, "\r\n")] = 0;
}

// Vendor line "vvvv  name": leaves the file after the vendor's line.
static int pci_get_vendor_name(FILE *fp, int vendor_id, char *vendor, size_t size) {
    char *line = NULL;
    size_t cap = 0;
    int found = 0;
    while (getline(&line, &cap, fp) > 0) {
        // The order of the tests matters: line[4] is read only after four hex digits, and line[5]
        // only after a blank at line[4], so a short line is not read beyond its NUL. Indented
        // device lines are turned away first.
        if (line[0] == ' ' || line[0] == '\t' || !hexDigits(line, 4) || line[4] != ' ' ||
            line[5] != ' ')
            continue;
        // Compared as numbers, so 103C and 103c are the same vendor. The four digits are copied
        // out first to keep the rest of the line away from strtol.
        if ((int)strtol(std::string(line, 4).c_str(), NULL, 16) != vendor_id)
            continue;
        chomp(line);
        // The name starts at index 6, after four digits and two blanks.
        copyName(vendor, size, line + 6);
        found = 1;
        break;
    }
    free(line);
    return found;
}

// Reads the vendor's block from the current position. With devKey, finds the
// device line (one tab) with that key; with subKey, then the subsystem line
// (two tabs) under that same device. Without devKey the file is already
// under the device and only its subsystem lines are searched. Keys match
// only on their own kind of line: a key that occurs in another entry's
// text or under another device never names this one.
static int scanProduct(FILE *fp, const char *devKey, const char *subKey, char *product,
                       size_t size) {
    char *line = NULL;
    size_t cap = 0;
    // Without devKey the caller has already read the device line, so subsystem lines count from
    // the first line on.
    int underDevice = devKey == NULL;
    int found = 0;
    while (getline(&line, &cap, fp) > 0) {
        if (line[0] == '#')
            continue;
        // An unindented line ends the vendor's block, and an empty line does so too.
        if (line[0] != ' ' && line[0] != '\t')
            break; // next vendor
        chomp(line);
        if (line[0] == '\t' && line[1] == '\t') {
            // The key ends in two blanks, so it matches whole ids only; the comparison ignores
            // case because lists may write the hex digits either way.
            if (underDevice && subKey && strncasecmp(line + 2, subKey, strlen(subKey)) == 0) {
                copyName(product, size, line + 2 + strlen(subKey));
                found = 1;
                break;
            }
        } else if (line[0] == '\t') {
            if (underDevice)
                break; // the next device: no subsystem line of ours
            if (devKey && strncasecmp(line + 1, devKey, strlen(devKey)) == 0) {
                // The device name is stored even when a subsystem is wanted. If no subsystem line
                // follows, it stays as the answer and found is already 1; otherwise the subsystem
                // name overwrites it.
                copyName(product, size, line + 1 + strlen(devKey));
                found = 1;
                underDevice = 1;
                // Stopping here leaves the file just after the device line, which is where
                // lookupManagementProcessor starts its second scan.
                if (!subKey)
                    break;
            }
        }
    }
    free(line);
    return found;
}

// Device 0x87 gives the key "0087  " and subsystem 103C:3381 gives "103c 3381  ". A negative
// subsystem id means none is wanted; subKey is then filled with a meaningless key and withSub is
// 0.
static void makeKeys(int device_id, int subvendor_id, int subdevice_id, char *devKey, char *subKey,
                     int *withSub) {
    snprintf(devKey, 16, "%04x  ", device_id & 0xFFFF);
    *withSub = subvendor_id >= 0 && subdevice_id >= 0;
    snprintf(subKey, 16, "%04x %04x  ", subvendor_id & 0xFFFF, subdevice_id & 0xFFFF);
}

// Vendor, then product, from one list; 1 when both are found.
static int lookupInFile(const char *path, int vendor_id, int device_id, int subvendor_id,
                        int subdevice_id, char *vendor, char *product) {
    FILE *fp = fopen(path, "r");
    if (!fp)
        return 0;
    char devKey[16], subKey[16];
    int withSub;
    makeKeys(device_id, subvendor_id, subdevice_id, devKey, subKey, &withSub);
    // The && keeps the order: scanProduct reads from the current position, which is right only
    // after the vendor's line was found.
    int ok = pci_get_vendor_name(fp, vendor_id, vendor, PCI_LOOKUP_BUF) &&
             scanProduct(fp, devKey, withSub ? subKey : NULL, product, PCI_LOOKUP_BUF);
    fclose(fp);
    return ok;
}

// The maker's own list: the product is "device (subsystem)".
static int lookupManagementProcessor(int vendor_id, int device_id, int subvendor_id,
                                     int subdevice_id, char *vendor, char *product) {
    FILE *fp = fopen(isVMwareESXi_5 ? PCI_IDS_QZ_ESXI5 : PCI_IDS_QZ_OTHER, "r");
    if (!fp)
        return 0;
    char devKey[16], subKey[16];
    int withSub;
    // withSub goes unused because callers come here only after isManagementProcessor matched, so
    // both subsystem ids are real.
    makeKeys(device_id, subvendor_id, subdevice_id, devKey, subKey, &withSub);
    char devName[PCI_LOOKUP_BUF] = "", subName[PCI_LOOKUP_BUF] = "";
    // Three searches share one file position: vendor line, then device line, then the subsystem
    // lines below that device. If one of them fails, the whole lookup fails.
    int ok = pci_get_vendor_name(fp, vendor_id, vendor, PCI_LOOKUP_BUF) &&
             scanProduct(fp, devKey, NULL, devName, sizeof devName) &&
             scanProduct(fp, NULL, subKey, subName, sizeof subName);
    fclose(fp);
    // snprintf returns the full length even when it cuts the text, so a long name is accepted cut
    // and only a negative result is an error.
    if (ok && snprintf(product, PCI_LOOKUP_BUF, "%s (%s)", devName, subName) < 0)
        ok = 0;
    return ok;
}

// Ids of -1, passed when no subsystem name is wanted, never match here.
static int isManagementProcessor(int subvendor_id, int subdevice_id) {
    return subvendor_id == PCI_VENDOR_QZ && subdevice_id == PCI_SUBSYS_QZ_MP;
}

// Tries the lists from the last name in alphabetical order to the first, and the first hit wins. A
// list that knows the vendor but not the device still leaves the vendor's name in vendor.
static int lookupDriverLists(int vendor_id, int device_id, int subvendor_id, int subdevice_id,
                             char *vendor, char *product) {
    struct dirent **names = NULL;
    int n = scandir(PCI_IDS_DRIVER_DIR, &names, NULL, alphasort);
    int ok = 0;
    // Runs on after a hit because each entry has to be freed. When scandir fails, n is -1, the
    // loop is skipped and free gets NULL.
    for (int i = n - 1; i >= 0; i--) {
        const char *name = names[i]->d_name;
        if (!ok && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
            char path[512];
            snprintf(path, sizeof path, "%s/%s", PCI_IDS_DRIVER_DIR, name);
            ok = lookupInFile(path, vendor_id, device_id, subvendor_id, subdevice_id, vendor,
                              product);
        }
        free(names[i]);
    }
    free(names);
    return ok;
}

// Names of one function from the lists, in the hypervisor's order; 0 or -1.
static int pci_get_device_name(int vendor_id, int device_id, int subvendor_id, int subdevice_id,
                               char *vendor, char *product) {
    int mp = isManagementProcessor(subvendor_id, subdevice_id);
    if (lookupInFile(PCI_IDS_VMWARE, vendor_id, device_id, subvendor_id, subdevice_id, vendor,
                     product)) {
        // The host's own list is final except for the management processor and, on ESXi 5, device
        // 0x0087, which are looked up again in a more specific list.
        if (!mp && !(isVMwareESXi_5 && device_id == PCI_DEVICE_SAS2))
            return 0;
        // corrected lookup
        int ok = 0;
        if (device_id == PCI_DEVICE_SAS2)
            ok = lookupInFile(PCI_IDS_MPT2SAS, vendor_id, device_id, subvendor_id, subdevice_id,
                              vendor, product);
        if (mp)
            ok = lookupManagementProcessor(vendor_id, device_id, subvendor_id, subdevice_id, vendor,
                                           product);
        // On -1 the names from the host's list are still in the buffers; getPCIDeviceNameFromPCI
        // then keeps the vendor and replaces the product.
        return ok ? 0 : -1;
    }
    // Giving up at once sends this vendor to the lspci fallback in getPCIDeviceNameFromPCI.
    if (!isVMwareESXi_5 && vendor_id == 0x8086)
        return -1;
    // missing-name lookup
    if (mp)
        return lookupManagementProcessor(vendor_id, device_id, subvendor_id, subdevice_id, vendor,
                                         product)
                   ? 0
                   : -1;
    if (!isVMwareESXi_5)
        return -1;
    return lookupDriverLists(vendor_id, device_id, subvendor_id, subdevice_id, vendor, product)
               ? 0
               : -1;
}

// Product text of the host's listing command; product is PCI_NAME_LEN bytes
// and stays unchanged when the command prints nothing.
static void getProductFromLspci(int bus, int dev, int fn, char *product) {
    char cmd[64];
    // The two listings write addresses differently. Bus 26, device 2, function 0 is searched as
    // 1a:02.0 on the classic host and as 026:02.0 on the others.
    if (isVMwareClassic)
        snprintf(cmd, sizeof cmd, "lspci | grep %02x:%02x.%x", bus, dev, fn);
    else
        snprintf(cmd, sizeof cmd, "lspci | grep %03d:%02d.%d", bus, dev, fn);
    FILE *p = popen(cmd, "r");
    if (!p) {
        copyName(product, PCI_NAME_LEN, "Unknown");
        return;
    }
    char *line = NULL;
    size_t cap = 0;
    if (getline(&line, &cap, p) > 0) {
        chomp(line);
        // The address ends at the first blank, and the text after it becomes the product. A line
        // without a blank gives "Unknown".
        const char *blank = strchr(line, ' ');
        copyName(product, PCI_NAME_LEN, blank ? blank + 1 : "Unknown");
    }
    // getline may allocate even when it reads nothing, so the buffer is freed on both paths.
    free(line);
    pclose(p);
}

// Returns the result of the list lookup, not of the fallback: -1 can come with a usable product
// name taken from lspci.
int getPCIDeviceNameFromPCI(int bus, int dev, int fn, int vendor_id, int device_id,
                            int subvendor_id, int subdevice_id, char *vendor, char *product) {
    char vendorBuf[PCI_LOOKUP_BUF] = "", productBuf[PCI_LOOKUP_BUF] = "";
    int rc = pci_get_device_name(vendor_id, device_id, subvendor_id, subdevice_id, vendorBuf,
                                 productBuf);
    // Copied whatever rc is, since the vendor may be known when the product is not. It is empty
    // when no list had the vendor.
    copyName(vendor, PCI_NAME_LEN, vendorBuf);
    if (rc == 0)
        copyName(product, PCI_NAME_LEN, productBuf);
    else if (vendor_id == 0x8086 || vendor_id == 0x1590)
        getProductFromLspci(bus, dev, fn, product);
    else
        copyName(product, PCI_NAME_LEN, "Unknown");
    return rc;
}

// ---- device table ----

static int parseHex(const char *s, size_t n, int *value) {
    // The limit of four digits keeps the value within 0xFFFF, and the test for n of 0 rejects an
    // empty part such as the one before the point in ".0".
    if (n == 0 || n > 4 || !hexDigits(s, (int)n))
        return 0;
    *value = (int)strtol(std::string(s, n).c_str(), NULL, 16);
    return 1;
}

// ctx is the visitor's own state, a counter in the first pass and a FillState in the second. The
// header lives on the walk's stack, so a visitor must copy what it keeps.
typedef void (*FunctionVisitor)(int bus, int dev, int fn, const PCIDEV_CONFIG_HEADER *h, void *ctx);

// Every readable non-bridge function, in directory order.
static void walkFunctions(FunctionVisitor visit, void *ctx) {
    DIR *root = opendir(PCI_PROC_DIR);
    if (!root)
        return;
    struct dirent *be;
    while ((be = readdir(root)) != NULL) {
        int bus;
        // Keeps only directories named by two hex digits. The length test alone would let ".."
        // through; parseHex turns it away.
        if (strlen(be->d_name) != 2 || !parseHex(be->d_name, 2, &bus))
            continue;
        char busDir[64];
        snprintf(busDir, sizeof busDir, "%s/%2.2x", PCI_PROC_DIR, bus);
        DIR *bd = opendir(busDir);
        if (!bd)
            continue;
        struct dirent *fe;
        while ((fe = readdir(bd)) != NULL) {
            const char *name = fe->d_name;
            const char *point = strchr(name, '.');
            int dev, fn;
            // "1f.3" gives device 0x1F and function 3. The upper limits are those of PCI
            // addressing, 32 devices on a bus and 8 functions in a device.
            if (strlen(name) <= 3 || !point || !parseHex(name, (size_t)(point - name), &dev) ||
                !parseHex(point + 1, strlen(point + 1), &fn) || dev > 0x1F || fn > 7)
                continue;
            PCIDEV_CONFIG_HEADER h;
            // Both passes apply this same filter, so the count from the first fits what the second
            // stores.
            if (getPCIConfigHeader(bus, dev, fn, &h) != 0 || h.classCode == PCI_CLASS_BRIDGE)
                continue;
            visit(bus, dev, fn, &h, ctx);
        }
        closedir(bd);
    }
    closedir(root);
}

static void countFunction(int, int, int, const PCIDEV_CONFIG_HEADER *, void *ctx) {
    ++*(int *)ctx;
}

// Decides whether the subsystem's name may replace the device's. A SATA controller (class 1,
// subclass 6) normally keeps its device name, while a network controller (class 2) takes the
// subsystem's name when the list has one.
static int wantsSubsystemName(const PCIDEV_CONFIG_HEADER *h) {
    return h->vendorID == PCI_VENDOR_QZ || h->subsystemID == PCI_SUBSYS_QZ_MP ||
           h->classCode == PCI_CLASS_NETWORK ||
           (h->classCode == PCI_CLASS_STORAGE && h->subClassCode != PCI_SUBCLASS_IDE &&
            h->subClassCode != PCI_SUBCLASS_SATA);
}

struct FillState {
    int capacity; // pass 1's count: functions that appeared since are left out
    // The next embeddedID to hand out; it starts at 1, so 0 in a record means the function is not
    // embedded.
    int embedded;
};

static void fillFunction(int bus, int dev, int fn, const PCIDEV_CONFIG_HEADER *h, void *ctx) {
    FillState *st = (FillState *)ctx;
    if (pciDeviceCount >= st->capacity)
        return;
    // The row comes zeroed from calloc, so fields not set below, such as embeddedID of a function
    // in a slot, read as 0 or empty.
    PCIDevice *d = &pciDevices[pciDeviceCount++];
    d->busNum = bus;
    d->deviceNum = dev;
    d->functionNum = fn;
    d->classCode = h->classCode;
    d->subClassCode = h->subClassCode;
    d->progIF = h->progIF;
    d->deviceID = h->deviceID;
    d->vendorID = h->vendorID;
    d->revisionID = h->revisionID;
    d->cacheLineSize = h->cacheLineSize;
    d->subsystemID = h->subsystemID;
    d->subsystemVendorID = h->subsystemVendorID;
    d->IRQ = h->interruptLine;
    d->status = h->status;
    memcpy(d->BaseAddressReg, h->BaseAddressReg, sizeof d->BaseAddressReg);

    int withSub = wantsSubsystemName(h);
    // Passing -1 twice switches the subsystem search off. Subsystem 0x3381 always passes
    // wantsSubsystemName, so the management processor test still sees the real ids.
    getPCIDeviceNameFromPCI(bus, dev, fn, h->vendorID, h->deviceID,
                            withSub ? h->subsystemVendorID : -1, withSub ? h->subsystemID : -1,
                            d->vendorName, d->productName);

    // The result can be ignored because d->slot is set in every case; -1 is the recorded value for
    // a host without slot data.
    getPCISlotNum(bus, dev, fn, &d->slot);
    if (d->slot == 0) {
        d->embeddedID = st->embedded++;
        d->slotType = 1;
    } else {
        // The first slot record with this number gives the type; without a match slotType stays 0.
        for (int i = 0; i < smbSlotCount; i++) {
            if (systemSlots[i].slotID == d->slot) {
                d->slotType = systemSlots[i].slotType;
                break;
            }
        }
    }
    snprintf(d->revisionStr, sizeof d->revisionStr, "%02x", h->revisionID & 0xFF);
}

// Walks the bus twice, first to size the array and then to fill it. If nothing is found or memory
// runs out, the snapshot stays empty with a count of 0.
static void getAllPCIDevices(void) {
    int count = 0;
    walkFunctions(countFunction, &count);
    if (count == 0)
        return;
    pciDevices = (PCIDevice *)calloc((size_t)count, sizeof(PCIDevice));
    if (!pciDevices)
        return;
    // If functions vanish between the passes, pciDeviceCount ends below capacity and the spare
    // rows are never read.
    FillState st = {count, 1};
    walkFunctions(fillFunction, &st);
}

// A second call returns -1 and changes nothing. Otherwise the result is only that of the slot map:
// after a -1 from there the device table is still built and the accessors work.
int PCIinit(void) {
    if (pciLibInitialized)
        return -1;
    _SlotSupportEnabled = 0;
    // Has to come before getAllPCIDevices, because fillFunction takes slot numbers and types from
    // these tables.
    int rc = buildSlotTable();
    getAllPCIDevices();
    pthread_mutex_init(&pciLibMutex, NULL);
    pciLibInitialized = 1;
    return rc;
}

// Also works after a PCIinit that found nothing. It takes no lock, so no accessor may be running.
int PCI_deInit(void) {
    free(systemSlots);
    systemSlots = NULL;
    smbSlotCount = 0;
    free(pciSlotTable);
    pciSlotTable = NULL;
    // This count and pciDeviceCount are only ever incremented while building, so a later PCIinit
    // depends on finding them at 0.
    pciSlotCount = 0;
    _SlotSupportEnabled = 0;
    free(pciDevices);
    pciDevices = NULL;
    pciDeviceCount = 0;
    if (pciLibInitialized) {
        pciLibInitialized = 0;
        pthread_mutex_destroy(&pciLibMutex);
    }
    return 0;
}

// ---- accessors ----

int getDeviceCount(int classCode) {
    int n = 0;
    for (int i = 0; i < pciDeviceCount; i++)
        if (classCode == 0 || pciDevices[i].classCode == classCode)
            n++;
    return n;
}

// The outputs are written only on success. A class without devices is a success too, with a count
// of 0 and a pointer that still has to be freed.
int getPciDeviceInfo(PCIDevice **pTbl, int *devCount, int classCode) {
    if (!pciLibInitialized)
        return -1;
    pthread_mutex_lock(&pciLibMutex);
    int n = getDeviceCount(classCode);
    // at least one byte, so that an empty answer is still an allocation
    PCIDevice *copy = (PCIDevice *)calloc(n ? (size_t)n : 1, n ? sizeof(PCIDevice) : 1);
    int rc = -1;
    if (copy) {
        int k = 0;
        // Uses the same filter as getDeviceCount under the same lock, so k ends at n.
        for (int i = 0; i < pciDeviceCount && k < n; i++)
            if (classCode == 0 || pciDevices[i].classCode == classCode)
                copy[k++] = pciDevices[i];
        *pTbl = copy;
        *devCount = n;
        rc = 0;
    }
    pthread_mutex_unlock(&pciLibMutex);
    return rc;
}

// Returns a pointer into the shared table, so the caller must hold pciLibMutex for as long as it
// uses the record.
static const PCIDevice *findDevice(int bus, int dev, int fn) {
    for (int i = 0; i < pciDeviceCount; i++)
        if (pciDevices[i].busNum == bus && pciDevices[i].deviceNum == dev &&
            pciDevices[i].functionNum == fn)
            return &pciDevices[i];
    return NULL;
}

// Runs use(record) under the mutex for the record at an address; 0 or -1.
template <typename F> static int withDevice(int bus, int dev, int fn, F use) {
    // When no record matches, use is not called and the caller's outputs stay as they were.
    if (!pciLibInitialized)
        return -1;
    pthread_mutex_lock(&pciLibMutex);
    const PCIDevice *d = findDevice(bus, dev, fn);
    if (d)
        use(*d);
    pthread_mutex_unlock(&pciLibMutex);
    // The pointer is only compared with NULL here; the record itself is not touched after the
    // unlock.
    return d ? 0 : -1;
}

int getPCIDeviceSlotNum(int bus, int dev, int fn, int *slot) {
    // The return value says whether the device is known. A known device can still give slot 0 or
    // -1.
    return withDevice(bus, dev, fn, [&](const PCIDevice &d) { *slot = d.slot; });
}

int getPCIDeviceRevision(int bus, int dev, int fn, int *revision) {
    return withDevice(bus, dev, fn, [&](const PCIDevice &d) { *revision = d.revisionID; });
}

int getPCIDeviceRevisionStr(int bus, int dev, int fn, char *revision) {
    return withDevice(bus, dev, fn, [&](const PCIDevice &d) {
        copyName(revision, PCI_REVSTR_LEN, d.revisionStr);
    });
}

// The record holds its strings inline, so the assignment gives the caller a complete copy with
// nothing to free.
int getPCIDevice(int bus, int dev, int fn, PCIDevice *device) {
    return withDevice(bus, dev, fn, [&](const PCIDevice &d) { *device = d; });
}

int getPCIDeviceNameFromBusDevFn(int bus, int dev, int fn, char *vendor, char *product) {
    return withDevice(bus, dev, fn, [&](const PCIDevice &d) {
        copyName(vendor, PCI_NAME_LEN, d.vendorName);
        copyName(product, PCI_NAME_LEN, d.productName);
    });
}

int getPCIDeviceNameFromPCIids(int vendor_id, int device_id, int subvendor_id, int subdevice_id,
                               char *vendor, char *product) {
    if (!pciLibInitialized)
        return -1;
    pthread_mutex_lock(&pciLibMutex);
    const PCIDevice *found = NULL;
    // A subsystem match anywhere in the table beats a vendor and device match, even one in an
    // earlier row; vendor_id and device_id play no part in this pass.
    for (int i = 0; i < pciDeviceCount && !found; i++)
        if (pciDevices[i].subsystemVendorID == subvendor_id &&
            pciDevices[i].subsystemID == subdevice_id)
            found = &pciDevices[i];
    for (int i = 0; i < pciDeviceCount && !found; i++)
        if (pciDevices[i].vendorID == vendor_id && pciDevices[i].deviceID == device_id)
            found = &pciDevices[i];
    if (found) {
        copyName(vendor, PCI_NAME_LEN, found->vendorName);
        copyName(product, PCI_NAME_LEN, found->productName);
    }
    pthread_mutex_unlock(&pciLibMutex);
    return found ? 0 : -1;
}

// ---- console dumps ----

void printSlotTable(void) {
    printf("PCI slot map: %d rows\n", pciSlotCount);
    for (int i = 0; i < pciSlotCount; i++)
        printf("  bus 0x%02x devfn 0x%02x slot %d\n", pciSlotTable[i].bus, pciSlotTable[i].devfn,
               pciSlotTable[i].slot);
}

void printPCIDeviceData(const PCIDevice *d) {
    // Class, subclass and interface print as one number: class 2, subclass 0, interface 0 appears
    // as 020000.
    printf("%02x:%02x.%x class %02x%02x%02x %04x:%04x sub %04x:%04x rev %s\n", d->busNum,
           d->deviceNum, d->functionNum, d->classCode, d->subClassCode, d->progIF, d->vendorID,
           d->deviceID, d->subsystemVendorID, d->subsystemID, d->revisionStr);
    printf("  vendor \"%s\" product \"%s\"\n", d->vendorName, d->productName);
    printf("  slot %d type %d embedded %d IRQ %d status 0x%04x\n", d->slot, d->slotType,
           d->embeddedID, d->IRQ, d->status);
    for (int b = 0; b < 6; b++)
        printf("  BAR%d 0x%08x\n", b, d->BaseAddressReg[b]);
}

// Reads the snapshot without taking pciLibMutex; classCode 0 prints every record.
void printPCIDevices(int classCode) {
    for (int i = 0; i < pciDeviceCount; i++)
        if (classCode == 0 || pciDevices[i].classCode == classCode)
            printPCIDeviceData(&pciDevices[i]);
}

void printAllPCIDevices(void) {
    printPCIDevices(0);
}

void print_pci_header(const PCIDEV_CONFIG_HEADER *h) {
    printf("vendor %04x device %04x command %04x status %04x\n", h->vendorID, h->deviceID,
           h->command, h->status);
    printf("revision %02x class %02x%02x%02x header type %02x\n", h->revisionID, h->classCode,
           h->subClassCode, h->progIF, h->headerType);
    for (int b = 0; b < 6; b++)
        printf("BAR%d %08x\n", b, h->BaseAddressReg[b]);
    printf("subsystem %04x:%04x IRQ %u pin %u\n", h->subsystemVendorID, h->subsystemID,
           h->interruptLine, h->interruptPin);
}
