/* The PCI module: slot, function and base-address-register tables under
 * 1.3.6.1.4.1.232.1.2.13, on the shared container-table pattern, built from
 * the module's own copies of the PCI snapshot and the SMBIOS slot records. */
#ifndef QZ_TVXSTDPCITABLE_H
#define QZ_TVXSTDPCITABLE_H

#include "container_table.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"

/* Row of the slot table, keyed by bus and device. The net-snmp container compares rows by reading
   them as a netsnmp_index, so oid_index must stay the first member here and in the two row types
   below. */
typedef struct {
    netsnmp_index oid_index;
    oid tvxSePciSlotBusNumberIndex;
    oid tvxSePciSlotDeviceNumberIndex;
    long tvxSePciPhysSlot;
    /* Nine bytes hold at most eight characters and a terminating NUL. The length is kept beside
       the text and has to be updated with it. */
    char tvxSePciSlotSubSystemID[9];
    size_t tvxSePciSlotSubSystemID_len;
    char tvxSePciSlotBoardName[256];
    size_t tvxSePciSlotBoardName_len;
    long tvxSePciSlotWidth;
    long tvxSePciSlotSpeed; /* filled, not served */
    long tvxSePciSlotExtendedInfo;
    long tvxSePciSlotType;
    long tvxSePciSlotCurrentMode;
    long tvxSePciMaxSlotSpeed;
    long tvxSePciXMaxSlotSpeed;
    long tvxSePciCurrentSlotSpeed;
} tvxSePciSlotTable_entry;

/* Adds the function number to the slot table's bus and device key, so the functions of one device
   get separate rows. */
typedef struct {
    netsnmp_index oid_index;
    oid tvxSePciFunctBusNumberIndex;
    oid tvxSePciFunctDeviceNumberIndex;
    oid tvxSePciFunctIndex;
    char tvxSePciFunctClassCode[4];
    size_t tvxSePciFunctClassCode_len;
    /* Room for 80 characters and a NUL; a longer description must be cut before it is stored. */
    char tvxSePciFunctClassDescription[81];
    size_t tvxSePciFunctClassDescription_len;
    long tvxSePciFunctDeviceID;
    long tvxSePciFunctVendorID;
    long tvxSePciFunctRevID;
    long tvxSePciFunctIntLine;
    long tvxSePciFunctDevStatus;
} tvxSePciFunctTable_entry;

/* The fourth index part tells apart the base address registers of one function, which share bus,
   device and function. */
typedef struct {
    netsnmp_index oid_index;
    oid tvxSePciMemoryBusNumberIndex;
    oid tvxSePciMemoryDeviceNumberIndex;
    oid tvxSePciMemoryFunctionIndex;
    oid tvxSePciMemoryIndex;
    long tvxSePciMemoryBaseAddr;
    long tvxSePciMemoryType;
    long tvxSePciMemorySize;
} tvxSePciMemoryTable_entry;

extern qz_table_t tvxSePciSlotTable;
extern qz_table_t tvxSePciFunctTable;
extern qz_table_t tvxSePciMemoryTable;

/* Module start and stop. */
void init_tvxStdPciTable(void);
void deinit_tvxStdPciTable(void);

void initialize_table_tvxSePciSlotTable(void);
void initialize_table_tvxSePciFunctTable(void);
void initialize_table_tvxSePciMemoryTable(void);
void init_tvxSePciSlotTable(void);
void init_tvxSePciFunctTable(void);
void init_tvxSePciMemoryTable(void);

/* Netsnmp_Node_Handler is a function type, so these lines declare functions, not pointers. The
   definitions must keep net-snmp's four-parameter handler signature. */
Netsnmp_Node_Handler tvxSePciSlotTable_handler;
Netsnmp_Node_Handler tvxSePciFunctTable_handler;
Netsnmp_Node_Handler tvxSePciMemoryTable_handler;

/* Zeroed rows with their indexes set, not inserted; NULL without memory. */
tvxSePciSlotTable_entry *tvxSePciSlotTable_createEntry(netsnmp_container *container, oid bus,
                                                       oid device);
tvxSePciFunctTable_entry *tvxSePciFunctTable_createEntry(netsnmp_container *container, oid bus,
                                                         oid device, oid function);
tvxSePciMemoryTable_entry *tvxSePciMemoryTable_createEntry(netsnmp_container *container, oid bus,
                                                           oid device, oid function, oid index);
/* Takes no container, so it cannot unlink the row. A row that is still inserted has to leave its
   container first, or the container keeps a dangling pointer. */
void tvxSePciSlotTable_freeEntry(tvxSePciSlotTable_entry *row);
void tvxSePciFunctTable_freeEntry(tvxSePciFunctTable_entry *row);
void tvxSePciMemoryTable_freeEntry(tvxSePciMemoryTable_entry *row);
/* Needs the container as well as the row, because unlinking goes through the index the row is
   filed under. */
void tvxSePciSlotTable_removeEntry(netsnmp_container *container, tvxSePciSlotTable_entry *row);
void tvxSePciFunctTable_removeEntry(netsnmp_container *container, tvxSePciFunctTable_entry *row);
void tvxSePciMemoryTable_removeEntry(netsnmp_container *container, tvxSePciMemoryTable_entry *row);

/* Data access (data_access/pci_vmware.cpp). */
#define PCI_MEMSIZE_FILE_ESXI5 "/opt/qz/qz-oxu/qz_pcimem.txt"
#define PCI_MEMSIZE_FILE_OTHER "/usr/lib/ext/qz/qz-oxu/qz_pcimem.txt"

/* A bare pointer carries no length, so the table and its count have to be changed together; the
   same holds for the slot pair below. */
extern PCIDevice *pPciDeviceTbl;
extern int deviceCount;
extern SMBIOS_SYSTEM_SLOT *pPciSlotInfo;
extern int slotCount;
extern int pci_init_done;

void netsnmp_arch_pci_init(void);
void netsnmp_arch_pci_deinit(void);
const char *get_pci_class_desc(int classCode, int subClassCode);
int get_pci_speed(void);
/* The caller passes the slot array and its length here, while the two functions below get no array
   and look at a slot by its number. */
int get_pci_width(const SMBIOS_SYSTEM_SLOT *pSlotInfo, int pciSlotCount, int phys_slot);
int get_pci_extended_info(int slot_type, int phys_slot);
int get_pci_max_Pci_Speed(int phys_slot);
/* Each builds its table's rows into an empty container; 0. */
int netsnmp_arch_pcislot_container_load(netsnmp_container *container);
int netsnmp_arch_pcifunc_container_load(netsnmp_container *container);
int netsnmp_arch_pcimem_container_load(netsnmp_container *container);

#endif
