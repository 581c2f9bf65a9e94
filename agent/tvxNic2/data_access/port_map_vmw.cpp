/* Ethernet port map built from the PCI and SMBIOS snapshots. */
#include "tvxNic2/data_access/port_map_vmw.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <stdlib.h>
#include <string.h>

#include "smbios_vmw.h"

// Keeps one process-wide table of network PCI functions and answers lookups by bus, device and
// function. port_map_init takes the PCI snapshot, port_map_build lays out the rows, and two passes
// then add virtual ports and blade bays. The virtual-port pass comes first because it can change
// slot_port, which the bay pass compares. Pointer and count are published and cleared together, so
// with no table the count is 0 and the lookup loops do not run. No function here takes a lock.
PETHDEVICE pEthDeviceTbl = NULL;
int ethDeviceCount = 0;

// Both globals are set only once every row is complete. An earlier table is not released here;
// port_map_init calls this only when none exists.
int port_map_build(const PCIDevice *devices, int count) {
    PETHDEVICE tbl = (PETHDEVICE)calloc((size_t)count, sizeof(ethDevSt));
    if (!tbl)
        return -1;
    for (int i = 0; i < count; i++) {
        // Walks the snapshot from its end: with 4 devices, row 0 takes device 3 and row 3 takes
        // device 0.
        const PCIDevice *src = &devices[count - 1 - i];
        ethDevSt *row = &tbl[i];
        row->pciInfo = *src;
        row->slot_port = 0;
        // Numbers the functions of one device from 0 by comparing each row with the one before, so
        // they must be adjacent in the snapshot. A new bus or device number starts again at 0.
        if (i > 0 && tbl[i - 1].pciInfo.busNum == src->busNum &&
            tbl[i - 1].pciInfo.deviceNum == src->deviceNum)
            row->slot_port = tbl[i - 1].slot_port + 1;
        // -1 means not assigned; the later passes fill in what they can determine.
        row->virtual_port = -1;
        row->bay = -1;
        row->bay_port = -1;
    }
    pEthDeviceTbl = tbl;
    ethDeviceCount = count;
    return 0;
}

// Does nothing while a table exists, so hardware changes show up only after port_map_deinit and a
// new call.
int port_map_init(void) {
    if (ethDeviceCount != 0 || pEthDeviceTbl)
        return 0;
    PCIDevice *devices = NULL;
    int count = 0;
    if (getPciDeviceInfo(&devices, &count, 2) != 0 || count == 0 || !devices) {
        snmp_log(
            LOG_ERR,
            "ERROR! port_map_init(): Unable to get PCI Devices Table and Count from PCI func!\n");
        free(devices);
        return -1;
    }
    if (port_map_build(devices, count) != 0) {
        snmp_log(LOG_ERR, "port_map_init(): Error Allocating Mem for eth devices Tbl!l!\n");
        free(devices);
        return 0;
    }
    // The order matters: the bay pass reads the slot_port values this call may change.
    update_virtual_port_info();
    get_nic_port_map_and_bay();
    // The snapshot can go now, since each row holds its own copy of the PCIDevice.
    free(devices);
    return 0;
}

int port_map_deinit(void) {
    if (ethDeviceCount != 0 && pEthDeviceTbl) {
        free(pEthDeviceTbl);
        // Clearing both globals lets a later port_map_init build a fresh table.
        ethDeviceCount = 0;
        pEthDeviceTbl = NULL;
    }
    return 0;
}

// An adapter counts as partitioned when exactly 8 rows share its bus and device number.
int isAdapterPartitioned(int busNum, int deviceNum) {
    int n = 0;
    for (int i = 0; i < ethDeviceCount; i++)
        if (pEthDeviceTbl[i].pciInfo.busNum == busNum &&
            pEthDeviceTbl[i].pciInfo.deviceNum == deviceNum)
            n++;
    return n == 8 ? 1 : 0;
}

int update_virtual_port_info(void) {
    for (int i = 0; i < ethDeviceCount; i++) {
        ethDevSt *row = &pEthDeviceTbl[i];
        if (!isAdapterPartitioned(row->pciInfo.busNum, row->pciInfo.deviceNum))
            continue;
        // Pairs of functions share a virtual port: 0 and 1 give 1, 2 and 3 give 2, 6 and 7 give 4.
        // Functions above 1 lose their port number, leaving only the first two with one.
        row->virtual_port = (row->pciInfo.functionNum + 2) / 2;
        if (row->pciInfo.functionNum > 1)
            row->slot_port = -1;
    }
    return 0;
}

int get_slot_number(unsigned int bus, unsigned int devfn) {
    for (int i = 0; i < ethDeviceCount; i++) {
        const PCIDevice *d = &pEthDeviceTbl[i].pciInfo;
        // Splits devfn into a five-bit device and a three-bit function: 25 is device 3, function
        // 1.
        if ((unsigned int)d->busNum == bus && (unsigned int)d->deviceNum == ((devfn >> 3) & 0x1F) &&
            (unsigned int)d->functionNum == (devfn & 7))
            return d->slot;
    }
    return -1;
}

// slot_port is stored from 0 but handed out from 1, so 0 becomes 1. The -1 of a partitioned
// adapter's higher functions passes through unchanged.
int get_slot_bay_info(int bus, int device, int function, int *slot, int *slot_port, int *bay,
                      int *bay_port, int *virtual_port) {
    for (int i = 0; i < ethDeviceCount; i++) {
        const ethDevSt *row = &pEthDeviceTbl[i];
        if (row->pciInfo.busNum != bus || row->pciInfo.deviceNum != device ||
            row->pciInfo.functionNum != function)
            continue;
        *slot = row->pciInfo.slot;
        *slot_port = row->slot_port == -1 ? -1 : row->slot_port + 1;
        *bay = row->bay;
        *bay_port = row->bay_port;
        *virtual_port = row->virtual_port;
        break;
    }
    return 0;
}

int get_pci_info(char *pbus_info, unsigned short *ppci_ven, unsigned short *ppci_dev,
                 unsigned short *ppci_sub_ven, unsigned short *ppci_sub_dev) {
    if (!pbus_info || !*pbus_info)
        return 1;
    unsigned int domain, bus, dev, fn;
    // All four parts are hexadecimal: "0000:1a:03.1" means bus 26, device 3, function 1. Text that
    // does not give four numbers returns 1 and leaves the outputs alone.
    if (sscanf(pbus_info, "%x:%x:%x.%x", &domain, &bus, &dev, &fn) != 4)
        return 1;
    for (int i = 0; i < ethDeviceCount; i++) {
        const PCIDevice *d = &pEthDeviceTbl[i].pciInfo;
        if ((unsigned int)d->busNum == bus && (unsigned int)d->deviceNum == dev &&
            (unsigned int)d->functionNum == fn) {
            *ppci_ven = (unsigned short)(d->vendorID & 0xFFFF);
            *ppci_dev = (unsigned short)(d->deviceID & 0xFFFF);
            *ppci_sub_ven = (unsigned short)(d->subsystemVendorID & 0xFFFF);
            *ppci_sub_dev = (unsigned short)(d->subsystemID & 0xFFFF);
            return 0;
        }
    }
    return 1;
}

void port_map_apply_bays(unsigned char enclosureBayNumber, const unsigned char *portMapRecord) {
    SMBIOS_NIC_PORT_MAP_INFO map;
    memcpy(&map, portMapRecord, sizeof map);
    // The record length gives the entry count: 6 fixed bytes, then 16 per entry, so 38 means 2
    // entries. A length below 6 gives none, and the cap keeps the loop inside the array.
    int entries = map.Header.byLength >= 6 ? (map.Header.byLength - 6) / 16 : 0;
    if (entries > SMBIOS_MAX_GBX_CONNECTORS)
        entries = SMBIOS_MAX_GBX_CONNECTORS;
    for (int i = 0; i < ethDeviceCount; i++) {
        ethDevSt *row = &pEthDeviceTbl[i];
        bool done = false;
        // The first matching element wins; done ends both inner loops.
        for (int e = 0; e < entries && !done; e++) {
            for (int k = 0; k < 8 && !done; k++) {
                // The element index picks the bay. With 4 bays, index 5 gives 5 % 4 + 1 = 2;
                // without a bay count it gives 6.
                const SMBIOS_PORT_MAP_ELEMENT *el = &map.GbxConnectorEntry[e].portMap[k];
                // Connection 15 is compared as slot 0.
                int connection = el->connection == 15 ? 0 : el->connection;
                if (connection != row->pciInfo.slot || el->mezzPortNumber != row->slot_port)
                    continue;
                /* Without a bay count the element index alone numbers the bay. */
                if (map.byGbxTableVersion != 0 && map.byIOBays != 0)
                    row->bay = k % map.byIOBays + 1;
                else
                    row->bay = k + 1;
                // Bay ports count from the blade's own bay: bay 3 with offset 1 gives 4.
                row->bay_port = enclosureBayNumber + el->portOffsetFromSVBBay;
                done = true;
            }
        }
    }
}

// The type 204 record is needed first, because its enclosure bay is the base for every bay port.
// If either record type is absent, the rows keep -1 for bay and bay port.
int get_nic_port_map_and_bay(void) {
    unsigned char *rack = NULL;
    int rackCount = 0;
    if (getSmbiosRecordsByType(204, &rack, &rackCount) != 0 || rackCount <= 0 || !rack) {
        free(rack);
        return -1;
    }
    // The number is copied out before the buffer that holds it is freed.
    unsigned char bayNumber = ((KTSMBIOS_TVX_RACK_INFO *)rack)->enclosureBayNumber;
    free(rack);
    unsigned char *maps = NULL;
    int mapCount = 0;
    if (getSmbiosRecordsByType(222, &maps, &mapCount) != 0 || mapCount <= 0 || !maps) {
        free(maps);
        return -1;
    }
    port_map_apply_bays(bayNumber, maps);
    free(maps);
    return -1;
}
