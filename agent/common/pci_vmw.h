// PCI device snapshot: every non-bridge PCI function of the host, taken once
// at start-up, with names from the PCI name lists and the physical slot from
// the SMBIOS system-slot records.
#ifndef QZ_PCI_VMW_H
#define QZ_PCI_VMW_H

#include <stdint.h>

#define PCI_PROC_DIR "/proc/bus/pci"
#define PCI_IDS_VMWARE "/etc/vmware/pci.ids"
#define PCI_IDS_DRIVER_DIR "/usr/share/hwdata/driver.pciids.d"
#define PCI_IDS_MPT2SAS PCI_IDS_DRIVER_DIR "/mpt2sas.ids"
#define PCI_IDS_QZ_ESXI5 "/opt/qz/qz-oxu/qz_pci.ids"
#define PCI_IDS_QZ_OTHER "/usr/lib/ext/qz/qz-oxu/qz_pci.ids"

#define PCI_NAME_LEN 128
#define PCI_REVSTR_LEN 32

typedef struct {
    int busNum;
    int deviceNum;
    int functionNum;
    int classCode;
    int subClassCode;
    int progIF;
    int deviceID;
    int vendorID;
    int revisionID;
    int cacheLineSize;
    int subsystemID;
    int subsystemVendorID;
    char vendorName[PCI_NAME_LEN];
    char productName[PCI_NAME_LEN];
    char revisionStr[PCI_REVSTR_LEN];
    int slot;       // -1 without slot data, 0 when in no slot
    int slotType;   // SMBIOS slot type; 1 for an embedded function
    int embeddedID; // 1, 2, ... for embedded functions
    int IRQ;
    int status;
    unsigned int BaseAddressReg[6];
} PCIDevice;

#pragma pack(push, 1)
typedef struct {
    uint16_t vendorID;
    uint16_t deviceID;
    uint16_t command;
    uint16_t status;
    uint8_t revisionID;
    uint8_t progIF;
    uint8_t subClassCode;
    uint8_t classCode;
    uint8_t cacheLineSize;
    uint8_t latencyTimer;
    uint8_t headerType;
    uint8_t BIST;
    uint32_t BaseAddressReg[6];
    uint32_t cardbusCISPtr;
    uint16_t subsystemVendorID;
    uint16_t subsystemID;
    uint32_t expansionROMBase;
    uint32_t reserved[2];
    uint8_t interruptLine;
    uint8_t interruptPin;
    uint8_t minGrant;
    uint8_t maxLatency;
} PCIDEV_CONFIG_HEADER;
#pragma pack(pop)

static_assert(sizeof(PCIDEV_CONFIG_HEADER) == 64, "type-0 configuration header");

typedef struct {
    int bus;
    int devfn;
    int slot;
} PCI_SLOT_MAP;

int PCIinit(void);
int PCI_deInit(void);
// Caller frees *pTbl; classCode 0 selects every record.
int getPciDeviceInfo(PCIDevice **pTbl, int *devCount, int classCode);
int getDeviceCount(int classCode);
int getPCIDeviceSlotNum(int bus, int dev, int fn, int *slot);
int getPCISlotNum(int bus, int dev, int fn, int *slot);
int getPCIConfigHeader(int bus, int dev, int fn, PCIDEV_CONFIG_HEADER *configHeader);
// vendor and product must hold PCI_NAME_LEN bytes.
int getPCIDeviceNameFromPCI(int bus, int dev, int fn, int vendor_id, int device_id,
                            int subvendor_id, int subdevice_id, char *vendor, char *product);

int getPCIDeviceRevision(int bus, int dev, int fn, int *revision);
int getPCIDeviceRevisionStr(int bus, int dev, int fn, char *revision); // PCI_REVSTR_LEN bytes
int getPCIDevice(int bus, int dev, int fn, PCIDevice *device);
int getPCIDeviceNameFromBusDevFn(int bus, int dev, int fn, char *vendor, char *product);
int getPCIDeviceNameFromPCIids(int vendor_id, int device_id, int subvendor_id, int subdevice_id,
                               char *vendor, char *product);
void printSlotTable(void);
void printPCIDevices(int classCode);
void printAllPCIDevices(void);
void printPCIDeviceData(const PCIDevice *device);
void print_pci_header(const PCIDEV_CONFIG_HEADER *header);

#endif
