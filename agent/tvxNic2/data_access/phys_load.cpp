/* Loading one port record of the NIC model from its device and the
 * collector's data files. */
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <errno.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tvxNic2/data_access/common_utilities.h"
#include "tvxNic2/data_access/nic_platform.h"
#include "tvxNic2/data_access/port_map_vmw.h"
#include "tvxNic2/tvxNic.h"

// Fills one port record by layering several sources over a set of defaults: the interface ioctl,
// the ethtool query, PCI lookups and the driver date file. iLoadPhysStruct first resets the
// location, speed and name fields, so a source that yields nothing leaves a defined value there.
// Driver name and version go into the record before get_driver_date runs, because the parser is
// handed both. The configured speed code comes after negotiation, duplex and speed are stored. The
// caller reuses records between collections, so fields outside the reset block, such as counters
// and status, carry over.
void get_driver_date(tvxNicIfPhysical_t *pIfPhys) {
    FILE *fp = oxu_fopen_data(vibListFile);
    if (!fp) {
        snmp_log(LOG_ERR, "tvxNic: Unable to open file %s\n", vibListFile);
        return;
    }
    /* A line with too few columns leaves the date as it was. */
    nic_parse_driver_date(fp, isVMwareESXi_5, pIfPhys->pchDriverName, pIfPhys->pchDriverVersion,
                          pIfPhys->pchDriverDate, sizeof pIfPhys->pchDriverDate);
    fclose(fp);
}

// Auto-negotiation outranks everything, and a speed of 0 gives 1. A fixed speed then depends on
// the duplex state: 100 gives 5 when the state is 2 and 6 otherwise. A speed without a case falls
// back to 1, so 1000 gives 8 in the second switch but 1 in the first.
void vGetConfiguredSpeedDuplex(tvxNicIfPhysical_t *pIfPhys) {
    int v = 1;
    if (pIfPhys->AdapterAutoNegotiate) {
        v = 2;
    } else if (pIfPhys->AdapterMapSpeedMbps == 0) {
        v = 1;
    } else if (pIfPhys->AdapterDuplexState == 2) {
        switch (pIfPhys->AdapterMapSpeedMbps) {
        case 10:
            v = 3;
            break;
        case 100:
            v = 5;
            break;
        default:
            v = 1;
            break;
        }
    } else {
        switch (pIfPhys->AdapterMapSpeedMbps) {
        case 10:
            v = 4;
            break;
        case 100:
            v = 6;
            break;
        case 1000:
            v = 8;
            break;
        case 10000:
            v = 9;
            break;
        default:
            v = 1;
            break;
        }
    }
    pIfPhys->AdapterConfiguredSpeedDuplex = v;
}

// Accepts -1, the value on a hypervisor where no socket was opened, so the exits need no platform
// test.
static void close_socket(int fd) {
    if (fd >= 0)
        close(fd);
}

// Returns 0 on success, -4 when the socket or ioctl fails and -1 when the ethtool query fails. The
// caller skips a port on any non-zero result and loads the next one into the same record. A
// non-zero statusRemap lets the link state overwrite the stored status.
int iLoadPhysStruct(int statusRemap, int iIndex, NicPort *pNicPort, tvxNicIfPhysical_t *p) {
    int sock = -1;
    if (!isVMwareHypervisor) {
        // The socket is only a handle for the ioctl below. Raw sockets need privilege on Linux, so
        // without it the load ends here before the record is touched.
        sock = socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
        if (sock < 0) {
            DEBUGMSGTL(("tvxNic", "socket() failed: %d(%s)\n", errno, strerror(errno)));
            return -4;
        }
    }
    // Here -1 means not known. AdapterSlot stays so until the caller finds a slot from the PCI
    // address.
    p->AdapterSlot = -1;
    p->AdapterPort = -1;
    p->AdapterVirtualPort = -1;
    p->AdapterIoBayNo = -1;
    p->PCI_Slot = 0;
    p->AdapterMapSpeedMbps = 0;
    p->AdapterConfiguredSpeedDuplex = 1;
    p->AdapterAutoNegotiate = 0;
    p->AdapterMemAddr = 0;
    p->AdapterFWVersion[0] = '\0';
    nic_copy(p->AdapterPartNumber, sizeof p->AdapterPartNumber, "UNKNOWN");
    nic_copy(p->AdapterName, sizeof p->AdapterName, "EMPTY");
    p->AdapterRole = 255;

    // Keeps only the last path component: "/sys/class/net/eth0" becomes "eth0".
    const char *slash = strrchr(pNicPort->pchNicProcFile, '/');
    nic_copy(p->InterfaceName, sizeof p->InterfaceName,
             slash ? slash + 1 : pNicPort->pchNicProcFile);
    unsigned int number = (unsigned int)iIndex;
    // The index goes into the first four bytes, lowest byte first, and the other four stay zero.
    // Index 258 is stored as 2, 1, 0, 0.
    memset(p->AdapterIfNumber, 0, 8);
    for (int i = 0; i < 4; i++)
        p->AdapterIfNumber[i] = (char)((number >> (8 * i)) & 0xFF);

    if (isVMwareHypervisor) {
        p->AdapterDma = -1;
        p->AdapterIoAddr = 0;
    } else {
        struct ifreq ifr;
        memset(&ifr, 0, sizeof ifr);
        nic_copy(ifr.ifr_name, IFNAMSIZ, p->InterfaceName);
        if (ioctl(sock, SIOCGIFMAP, &ifr) < 0) {
            DEBUGMSGTL(("tvxNic", "ioctl(SIOCGIFMAP): %s\n", strerror(errno)));
            close_socket(sock);
            return -4;
        }
        p->AdapterIoAddr = (int)ifr.ifr_map.base_addr;
        // A DMA channel of 0 is reported as -1, the same value the hypervisor branch uses.
        p->AdapterDma = ifr.ifr_map.dma ? ifr.ifr_map.dma : -1;
        if (ifr.ifr_map.mem_start)
            p->AdapterMemAddr = (unsigned int)ifr.ifr_map.mem_start;
    }

    p->AdapterHwLocation[0] = '\0';
    p->AdapterMTU = get_mtu(p->InterfaceName);

    ethtool_info et;
    // A failure is only noted here. The return waits until the hardware lookup has had its chance
    // to replace the placeholder name and part number.
    int failed = get_ethtool_info(p->InterfaceName, &et);
    int link = link_down;
    if (!failed) {
        p->nStats = (int)et.n_stats;
        nic_copy(p->pchDriverName, sizeof p->pchDriverName, et.pdriver_name);
        nic_copy(p->pchDriverVersion, sizeof p->pchDriverVersion, et.pdriver_version);
        DEBUGMSGTL(("tvxNic", "%s driver is %s, version %s\n", p->InterfaceName, p->pchDriverName,
                    p->pchDriverVersion));
        get_driver_date(p);
        int bus, device, function;
        getBusDevFunc(et.pbus_info, &bus, &device, &function);
        p->PCI_Bus = bus;
        // Packs device and function into one number: device 3, function 1 gives 25.
        // get_slot_number takes this form and splits it again with a shift by 3 and a mask of 7.
        p->PCI_Slot = (device & 0xFF) * 8 + (function & 0xFF);
        get_pci_info(et.pbus_info, &p->VendorID, &p->DeviceID, &p->SubsysVendorID,
                     &p->SubsysDeviceID);
        vmw_get_int_values(p->InterfaceName, bus, device, function, &p->AdapterIrq);
        // With statusRemap off the value stays link_down, but it is not read, since the status
        // block below is skipped as well.
        link = statusRemap ? et.link_status : link_down;
    }
    nic_hw_db *hw = get_nic_hw_info(p->VendorID, p->DeviceID, p->SubsysVendorID, p->SubsysDeviceID);
    // Without a match the record keeps "EMPTY" and "UNKNOWN" from the reset.
    if (hw) {
        nic_copy(p->AdapterName, sizeof p->AdapterName, hw->pname);
        nic_copy(p->AdapterPartNumber, sizeof p->AdapterPartNumber, hw->ppca_part_number);
    }
    if (failed) {
        close_socket(sock);
        return -1;
    }

    p->AdapterAutoNegotiate = et.autoneg;
    // Must be set before vGetConfiguredSpeedDuplex, which picks its switch by this value.
    p->AdapterDuplexState = et.duplex == 1 ? 3 : 2;
    int slot, port, bay, bay_port, vport;
    if (get_slot_info(et.pbus_info, &slot, &port, &bay, &bay_port, &vport) == 0) {
        p->AdapterPort = port;
        p->AdapterVirtualPort = vport;
        // The bay number is taken only when the bay port is known too; otherwise it stays -1.
        if (bay != -1 && bay_port != -1)
            p->AdapterIoBayNo = bay;
    }
    nic_copy(p->AdapterFWVersion, sizeof p->AdapterFWVersion, et.pfirmware_version);
    p->AdapterMapSpeedMbps = et.link_speed;
    static const unsigned char zero[6] = {0};
    // An all-zero permanent address counts as absent and leaves the stored MAC address alone.
    if (memcmp(et.perm_addr, zero, 6) != 0)
        memcpy(p->AdapterMACAddress, et.perm_addr, 6);
    vGetConfiguredSpeedDuplex(p);

    // Runs on the first load after a rebuild or a forced refresh. On ordinary cycles the status
    // fields keep what they hold, so a timed refresh does not overwrite them.
    if (statusRemap) {
        p->AdapterIfStatus = link;
        if (link == link_up) {
            p->AdapterCondition = 2;
            p->AdapterStatus = 2;
        } else if (link == link_down) {
            p->AdapterCondition = 4;
            p->AdapterStatus = 4;
        } else {
            // Any link value other than up or down gives condition and status 1, while the
            // interface status becomes 4 in place of the raw value.
            p->AdapterCondition = 1;
            p->AdapterStatus = 1;
            p->AdapterIfStatus = 4;
        }
    }
    // Derived on every load, even when the status was kept, so state and status agree: 2 stays 2,
    // 4 stays 4 and anything else becomes 1.
    p->AdapterState = p->AdapterStatus == 2 ? 2 : (p->AdapterStatus == 4 ? 4 : 1);
    p->AdapterStatsValid = 1;

    /* A failed statistics request keeps the previous counters: zeros would
     * read as a counter wrap to a manager. */
    nic_stats_t st;
    memset(&st, 0, sizeof st);
    // The request carries its inputs in the same structure as its results, so name and statistics
    // count must be set before the call.
    nic_copy(st.ifname, sizeof st.ifname, p->InterfaceName);
    st.n_stats = p->nStats;
    if (vmw_get_stat_values(&st) == 0) {
        p->AdapterInOctets = st.AdapterInOctets;
        p->AdapterOutOctets = st.AdapterOutOctets;
        p->AdapterGoodTransmits = st.AdapterGoodTransmits;
        p->AdapterGoodReceives = st.AdapterGoodReceives;
        p->AdapterDeferredTransmissions = st.AdapterDeferredTransmissions;
        p->AdapterLateCollisions = st.AdapterLateCollisions;
        p->AdapterCarrierSenseErrors = st.AdapterCarrierSenseErrors;
        p->AdapterInternalMacTransmitErrors = st.AdapterInternalMacTransmitErrors;
        p->AdapterAlignmentErrors = st.AdapterAlignmentErrors;
        p->AdapterFCSErrors = st.AdapterFCSErrors;
        p->AdapterFrameTooLongs = st.AdapterFrameTooLongs;
        p->AdapterInternalMacReceiveErrors = st.AdapterInternalMacReceiveErrors;
        p->AdapterSingleCollisionFrames = st.AdapterSingleCollisionFrames;
        p->AdapterMultipleCollisionFrames = st.AdapterMultipleCollisionFrames;
        p->AdapterExcessiveCollisions = st.AdapterExcessiveCollisions;
        p->AdapterInUCastPackets = st.AdapterInUCastPackets;
        p->AdapterInNUCastPackets = st.AdapterInNUCastPackets;
        p->AdapterOutUCastPackets = st.AdapterOutUCastPackets;
        p->AdapterOutNUCastPackets = st.AdapterOutNUCastPackets;
        p->AdapterInDiscards = st.AdapterInDiscards;
        p->AdapterOutDiscards = st.AdapterOutDiscards;
    } else {
        DEBUGMSGTL(("tvxNic", "%s statistics unavailable, counters kept\n", p->InterfaceName));
    }
    // Both totals are summed outside the branch, from new or kept counters alike, so they match
    // their parts. Deferred 3, late 1, carrier 0 and internal 2 give 6 bad transmits.
    p->AdapterBadTransmits = p->AdapterDeferredTransmissions + p->AdapterLateCollisions +
                             p->AdapterCarrierSenseErrors + p->AdapterInternalMacTransmitErrors;
    p->AdapterBadReceives = p->AdapterAlignmentErrors + p->AdapterFCSErrors +
                            p->AdapterFrameTooLongs + p->AdapterInternalMacReceiveErrors;
    close_socket(sock);
    return 0;
}
