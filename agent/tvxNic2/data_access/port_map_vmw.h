/* Ethernet port map: the network-class PCI functions of the host with their
 * slot, port number on the adapter, virtual port of a partitioned adapter and,
 * on a blade, interconnect bay and bay port. Built once per library start. */
#ifndef QZ_NIC_PORT_MAP_VMW_H
#define QZ_NIC_PORT_MAP_VMW_H

#include "pci_vmw.h"

typedef struct ethDevSt {
    PCIDevice pciInfo;
    int slot_port;
    int virtual_port;
    int bay;
    int bay_port;
} ethDevSt, *PETHDEVICE;

extern PETHDEVICE pEthDeviceTbl;
extern int ethDeviceCount;

int port_map_init(void);
int port_map_deinit(void);
int isAdapterPartitioned(int busNum, int deviceNum);
int update_virtual_port_info(void);
int get_slot_number(unsigned int bus, unsigned int devfn);
int get_slot_bay_info(int bus, int device, int function, int *slot, int *slot_port, int *bay,
                      int *bay_port, int *virtual_port);
int get_pci_info(char *pbus_info, unsigned short *ppci_ven, unsigned short *ppci_dev,
                 unsigned short *ppci_sub_ven, unsigned short *ppci_sub_dev);
int get_nic_port_map_and_bay(void);

/* Builds the table from network-class functions in snapshot order (the table
 * takes them in reverse); 0, or -1 when the rows cannot be allocated. */
int port_map_build(const PCIDevice *devices, int count);
/* Fills bay and bay_port of every row from the blade's enclosure bay and a
 * decoded type-222 port-map record. */
void port_map_apply_bays(unsigned char enclosureBayNumber, const unsigned char *portMapRecord);

#endif
