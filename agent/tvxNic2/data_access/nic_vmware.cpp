/* Row loaders of the network module's tables: each takes the NIC model under
 * its mutex, finds or creates the row of every model record and refreshes
 * it. Rows are never removed. */
#include <string.h>

#include "tvxNic2/data_access/nic_platform.h"
#include "tvxNic2/tvxNic.h"
#include "tvxNic2/tvxNicTables.h"

namespace {

/* The first n bytes of a field, ending at its first zero byte. */
size_t counted_bytes(const char *field, size_t n) {
    // The limit is tested before the byte is read, so a field without a zero byte is never read
    // past n. Bytes 1, 2, 0, 5 with n = 4 give 2.
    size_t len = 0;
    while (len < n && field[len])
        len++;
    return len;
}

/* INTEGER columns carry 32-bit values. */
long int32(unsigned int v) {
    // Going through int keeps the sign where long has 64 bits: 0xFFFFFFFF becomes -1 and not
    // 4294967295.
    return (long)(int)v;
}

/* The rows a loader last filled. They copy the model and nothing else, so
 * while the model and the container are those of the last load they hold
 * every value already, and a GET need not fill them again. */
struct Filled {
    // The NULL start value matches no real container, so the first load always fills the rows.
    const netsnmp_container *container = NULL;
    unsigned long generation = 0;
    // Catches rows that were added to or taken out of the container since the last load, which the
    // generation would not show.
    size_t rows = 0;

    // The pointer comes first, so the size is compared for the container that was filled. A change
    // in any of the three values leads to a full refill.
    bool current(netsnmp_container *c) const {
        return container == c && generation == nic_model_generation() && rows == CONTAINER_SIZE(c);
    }
};

// Shared body of the loaders below. It calls fill twice for a record: with a null row to learn the
// index, then with the row found or created under that index. The caller must hold the model
// mutex, which also guards the static state in here.
template <typename Row, typename Fill>
int load_rows(const qz_table_t &table, netsnmp_container *container, int count, Fill fill) {
    static Filled filled; // one per loader (each has its own Fill)
    // Leaves before fill is called at all, so anything else a fill does, such as the condition
    // words of the adapter table, is skipped as well.
    if (filled.current(container))
        return 0;
    for (int i = 0; i < count; i++) {
        oid index = 0;
        // The index has to be known before a row can be looked up. A fill that returned false here
        // would have its record passed over with no row created.
        if (!fill(i, (Row *)NULL, 0, &index))
            continue;
        int created = 0;
        Row *row = (Row *)qz_table_find_or_create(&table, container, &index, &created);
        // If no row can be had, this record is dropped and the loop goes on with the others.
        if (!row)
            continue;
        if (created)
            DEBUGMSGTL(("tvxNic:container:load", "Created %s entry %lu\n", table.name,
                        (unsigned long)index));
        // created lets fill tell a new row, whose one-time columns need values, from one that is
        // being refreshed.
        fill(i, row, created, &index);
    }
    DEBUGMSGTL(("tvxNic:arch", " loaded %d entries\n", count));
    // Recorded after the loop, because creating rows changes the container's size. The mutex is
    // still held, so the generation is that of the model just copied.
    filled.container = container;
    filled.generation = nic_model_generation();
    filled.rows = CONTAINER_SIZE(container);
    return 0;
}

} // namespace

// Fills the table of logical interfaces, one row per record of pIfLog under its MapIndex. The
// count passed on is 0 when the array is missing, so the lambda never touches a null pIfLog.
int netsnmp_arch_iflog_container_load(netsnmp_container *container) {
    // Held until load_rows has returned: the lambda reads the model through m while the rows are
    // being filled.
    lock_mibvar_mutex();
    tvxNic_t *m = pstrGetNicMibVariables();
    load_rows<tvxNicIfLogMapTable_entry>(
        tvxNicIfLogMapTable, container, m->pIfLog ? m->NumLogNics : 0,
        [m](int i, tvxNicIfLogMapTable_entry *r, int created, oid *index) {
            const tvxNicIfLogical_t &l = m->pIfLog[i];
            *index = (oid)l.MapIndex;
            // The first of the two calls from load_rows ends here, with nothing but the index set.
            if (!r)
                return true;
            // The columns in this block are written when the row is created; those after it are
            // written on every fill. A new column belongs here if its value stays fixed for the
            // life of the row.
            if (created) {
                qz_set_bytes(r->tvxNicIfLogMapIfNumber, sizeof r->tvxNicIfLogMapIfNumber,
                             &r->tvxNicIfLogMapIfNumber_len, l.MapIfNumber, 4);
                r->tvxNicIfLogMapGroupType = l.MapGroupType;
                r->tvxNicIfLogMapAdapterCount = l.MapAdapterCount;
                r->tvxNicIfLogMapAdapterOKCount = l.MapAdapterOKCount;
                // A negative count is turned into 0 before the cast, as -1 would become a huge
                // size_t. The next step caps it at the size of the row's column.
                size_t n = l.MapAdapterCount > 0 ? (size_t)l.MapAdapterCount : 0;
                if (n > sizeof r->tvxNicIfLogMapPhysicalAdapters)
                    n = sizeof r->tvxNicIfLogMapPhysicalAdapters;
                // The length also ends at the first zero byte: a count of 3 with bytes 1, 2, 0
                // stores two bytes.
                qz_set_bytes(r->tvxNicIfLogMapPhysicalAdapters,
                             sizeof r->tvxNicIfLogMapPhysicalAdapters,
                             &r->tvxNicIfLogMapPhysicalAdapters_len, l.MapPhysicalAdapters,
                             counted_bytes(l.MapPhysicalAdapters, n));
                // The MAC is taken from the physical record at the same position i. There can be
                // more logical than physical interfaces, so i is checked against NumPhysNics;
                // beyond it the column is left empty by a length of 0.
                if (i < m->NumPhysNics && m->pIfPhys)
                    qz_set_bytes(r->tvxNicIfLogMapMACAddress, sizeof r->tvxNicIfLogMapMACAddress,
                                 &r->tvxNicIfLogMapMACAddress_len, m->pIfPhys[i].AdapterMACAddress,
                                 6);
                else
                    r->tvxNicIfLogMapMACAddress_len = 0;
                r->tvxNicIfLogMapSwitchoverMode = l.MapSwitchoverMode;
                r->tvxNicIfLogMapNumSwitchovers = (u_long)l.MapNumSwitchovers;
                qz_set_string(r->tvxNicIfLogMapHwLocation, sizeof r->tvxNicIfLogMapHwLocation,
                              &r->tvxNicIfLogMapHwLocation_len, l.MapHwLocation);
                r->tvxNicIfLogMapVlanCount = (long)l.VlanCount;
                // The limit here is the size of the source array, so a VlanCount larger than
                // MapVlans does not read past it. The count column above still shows the full
                // number.
                size_t v = l.VlanCount < sizeof l.MapVlans ? l.VlanCount : sizeof l.MapVlans;
                qz_set_bytes(r->tvxNicIfLogMapVlans, sizeof r->tvxNicIfLogMapVlans,
                             &r->tvxNicIfLogMapVlans_len, l.MapVlans, counted_bytes(l.MapVlans, v));
            }
            r->tvxNicIfLogMapIndex = (oid)l.MapIndex;
            qz_set_string(r->tvxNicIfLogMapDescription, sizeof r->tvxNicIfLogMapDescription,
                          &r->tvxNicIfLogMapDescription_len, l.MapDescription);
            r->tvxNicIfLogMapCondition = l.MapCondition;
            r->tvxNicIfLogMapStatus = l.MapStatus;
            // The speed is given twice, here converted by qz_mbps_to_bps_gauge and further down in
            // Mbps.
            r->tvxNicIfLogMapSpeed = qz_mbps_to_bps_gauge(l.MapSpeedMbps);
            r->tvxNicIfLogMapLastChange = iGetIfLastChange(l.InterfaceName);
            r->tvxNicIfLogMapAdvancedTeaming = 0;
            // The loopback interface reports 0 here whatever speed the model holds; the converted
            // column above has no such exception.
            r->tvxNicIfLogMapSpeedMbps = strcmp(l.InterfaceName, "lo") == 0 ? 0 : l.MapSpeedMbps;
            qz_set_string(r->tvxNicIfLogMapIPV6Address, sizeof r->tvxNicIfLogMapIPV6Address,
                          &r->tvxNicIfLogMapIPV6Address_len, l.MapIPV6Address);
            // The value is the interface name, whatever the column is called.
            qz_set_string(r->tvxNicIfLogMapLACNumber, sizeof r->tvxNicIfLogMapLACNumber,
                          &r->tvxNicIfLogMapLACNumber_len, l.InterfaceName);
            r->tvxNicIfLogMapDHCP = (long)l.ipv6_dhcp;
            return true;
        });
    unlock_mibvar_mutex();
    return 0;
}

// Fills the table of physical adapters, one row per record of pIfPhys under its AdapterIndex.
// Apart from the rows it also sets the module's condition words, which the other loaders here do
// not do.
int netsnmp_arch_ifphys_container_load(netsnmp_container *container) {
    lock_mibvar_mutex();
    tvxNic_t *m = pstrGetNicMibVariables();
    load_rows<tvxNicIfPhysAdapterTable_entry>(
        tvxNicIfPhysAdapterTable, container, m->pIfPhys ? m->NumPhysNics : 0,
        [m](int i, tvxNicIfPhysAdapterTable_entry *r, int created, oid *index) {
            const tvxNicIfPhysical_t &p = m->pIfPhys[i];
            *index = (oid)p.AdapterIndex;
            if (!r)
                return true;
            // These three columns take constants and not model values, so setting them once at
            // creation is enough.
            if (created) {
                r->AdapterAutoNegotiate = 0;
                r->tvxHoFwVerIndex = 0;
                r->tvxNicIfPhysAdapterAggregationGID = -1;
            }
            r->tvxNicIfPhysAdapterIndex = (oid)p.AdapterIndex;
            // Copied as 4 raw bytes, not as text; the length is passed because such a value may
            // contain zero bytes. The MAC below is handled the same way with 6.
            qz_set_bytes(r->tvxNicIfPhysAdapterIfNumber, sizeof r->tvxNicIfPhysAdapterIfNumber,
                         &r->tvxNicIfPhysAdapterIfNumber_len, p.AdapterIfNumber, 4);
            r->tvxNicIfPhysAdapterRole = p.AdapterRole;
            qz_set_bytes(r->tvxNicIfPhysAdapterMACAddress, sizeof r->tvxNicIfPhysAdapterMACAddress,
                         &r->tvxNicIfPhysAdapterMACAddress_len, p.AdapterMACAddress, 6);
            r->tvxNicIfPhysAdapterSlot = p.AdapterSlot;
            r->tvxNicIfPhysAdapterIoAddr = p.AdapterIoAddr;
            r->tvxNicIfPhysAdapterIrq = p.AdapterIrq;
            r->tvxNicIfPhysAdapterDma = p.AdapterDma;
            // An address with the top bit set comes out negative: 0xFEB00000 becomes -22020096.
            r->tvxNicIfPhysAdapterMemAddr = int32(p.AdapterMemAddr);
            r->tvxNicIfPhysAdapterPort = p.AdapterPort;
            r->tvxNicIfPhysAdapterDuplexState = p.AdapterDuplexState;
            r->tvxNicIfPhysAdapterCondition = p.AdapterCondition;
            r->tvxNicIfPhysAdapterState = p.AdapterState;
            r->tvxNicIfPhysAdapterStatus = p.AdapterStatus;
            r->tvxNicIfPhysAdapterStatsValid = p.AdapterStatsValid;
            r->tvxNicIfPhysAdapterGoodTransmits = p.AdapterGoodTransmits;
            r->tvxNicIfPhysAdapterGoodReceives = p.AdapterGoodReceives;
            r->tvxNicIfPhysAdapterBadTransmits = p.AdapterBadTransmits;
            r->tvxNicIfPhysAdapterBadReceives = p.AdapterBadReceives;
            r->tvxNicIfPhysAdapterAlignmentErrors = p.AdapterAlignmentErrors;
            r->tvxNicIfPhysAdapterFCSErrors = p.AdapterFCSErrors;
            r->tvxNicIfPhysAdapterSingleCollisionFrames = p.AdapterSingleCollisionFrames;
            r->tvxNicIfPhysAdapterMultipleCollisionFrames = p.AdapterMultipleCollisionFrames;
            r->tvxNicIfPhysAdapterDeferredTransmissions = p.AdapterDeferredTransmissions;
            r->tvxNicIfPhysAdapterLateCollisions = p.AdapterLateCollisions;
            r->tvxNicIfPhysAdapterExcessiveCollisions = p.AdapterExcessiveCollisions;
            r->tvxNicIfPhysAdapterInternalMacTransmitErrors = p.AdapterInternalMacTransmitErrors;
            r->tvxNicIfPhysAdapterCarrierSenseErrors = p.AdapterCarrierSenseErrors;
            r->tvxNicIfPhysAdapterFrameTooLongs = p.AdapterFrameTooLongs;
            r->tvxNicIfPhysAdapterInternalMacReceiveErrors = p.AdapterInternalMacReceiveErrors;
            qz_set_string(r->tvxNicIfPhysAdapterHwLocation, sizeof r->tvxNicIfPhysAdapterHwLocation,
                          &r->tvxNicIfPhysAdapterHwLocation_len, p.AdapterHwLocation);
            qz_set_string(r->tvxNicIfPhysAdapterPartNumber, sizeof r->tvxNicIfPhysAdapterPartNumber,
                          &r->tvxNicIfPhysAdapterPartNumber_len, p.AdapterPartNumber);
            r->tvxNicIfPhysAdapterSpeed = qz_mbps_to_bps_gauge(p.AdapterMapSpeedMbps);
            r->tvxNicIfPhysAdapterConfSpeedDuplex = p.AdapterConfiguredSpeedDuplex;
            r->tvxNicIfPhysAdapterSpeedMbps = p.AdapterMapSpeedMbps;
            r->tvxNicIfPhysAdapterInOctets = p.AdapterInOctets;
            r->tvxNicIfPhysAdapterOutOctets = p.AdapterOutOctets;
            qz_set_string(r->tvxNicIfPhysAdapterName, sizeof r->tvxNicIfPhysAdapterName,
                          &r->tvxNicIfPhysAdapterName_len, p.AdapterName);
            r->tvxNicIfPhysAdapterIoBayNo = p.AdapterIoBayNo;
            qz_set_string(r->tvxNicIfPhysAdapterFWVersion, sizeof r->tvxNicIfPhysAdapterFWVersion,
                          &r->tvxNicIfPhysAdapterFWVersion_len, p.AdapterFWVersion);
            r->tvxNicIfPhysAdapterVirtualPortNumber = p.AdapterVirtualPort;
            /* the module's condition words follow the ports, in row order */
            if (p.AdapterStatus == 4 || p.AdapterStatus != 2) {
                // Status 4 gives condition 4, status 2 writes nothing, and any other status gives
                // 3. Each write replaces the one before: ports with status 4, 2 and 1 write 4,
                // nothing, then 3, and the words end at 3.
                unsigned char cond = p.AdapterStatus == 4 ? 4 : 3;
                // Both arrays must get the same value, as the condition is published in the two
                // places.
                tvxHostMibHealthStatusArray[TVXNIC_HEALTH_INDEX] = cond;
                tvxHostMibStatusArray[TVXNIC_MIB_STATUS_INDEX].cond = cond;
            }
            return true;
        });
    unlock_mibvar_mutex();
    return 0;
}

// Presents the same pIfPhys records as the adapter table, under the same index, in the columns of
// the interface table. It has its own lambda and so its own Filled, and filling one table does not
// mark the other as current.
int netsnmp_arch_interface_container_load(netsnmp_container *container) {
    lock_mibvar_mutex();
    tvxNic_t *m = pstrGetNicMibVariables();
    load_rows<interfaceTable_entry>(
        interfaceTable, container, m->pIfPhys ? m->NumPhysNics : 0,
        [m](int i, interfaceTable_entry *r, int, oid *index) {
            const tvxNicIfPhysical_t &p = m->pIfPhys[i];
            *index = (oid)p.AdapterIndex;
            if (!r)
                return true;
            r->interfaceIndex = (oid)p.AdapterIndex;
            qz_set_string(r->interfaceDescription, sizeof r->interfaceDescription,
                          &r->interfaceDescription_len, p.AdapterName);
            r->interfaceType = 6;
            r->interfaceMTU = p.AdapterMTU;
            // The conversion's result is cast because this column is a signed long.
            r->interfaceSpeed = (long)qz_mbps_to_bps_gauge(p.AdapterMapSpeedMbps);
            qz_set_bytes(r->interfacePhysicalAddress, sizeof r->interfacePhysicalAddress,
                         &r->interfacePhysicalAddress_len, p.AdapterMACAddress, 6);
            // Admin status has fewer values than operating status: 0 and 1 pass through and
            // anything above becomes 2. A port with AdapterIfStatus 7 shows 2 here and 7 in the
            // next column.
            r->interfaceAdminStatus = p.AdapterIfStatus <= 1 ? p.AdapterIfStatus : 2;
            r->interfaceOperatingStatus = p.AdapterIfStatus;
            r->interfaceLastChange = iGetIfLastChange(p.InterfaceName);
            r->interfaceInOctets = p.AdapterInOctets;
            r->interfaceInUcastPackets = p.AdapterInUCastPackets;
            r->interfaceInNUcastPackets = p.AdapterInNUCastPackets;
            r->interfaceInDiscards = p.AdapterInDiscards;
            // The error columns come from the model's totals of bad packets, here for receiving
            // and further down for sending; the single error counters are shown in the adapter
            // table.
            r->interfaceInErrors = p.AdapterBadReceives;
            // The model has no source for this column in use here, so it is a constant 0, like the
            // output queue length below.
            r->interfaceInUnknownProtos = 0;
            r->interfaceOutOctets = p.AdapterOutOctets;
            r->interfaceOutUcastPackets = p.AdapterOutUCastPackets;
            r->interfaceOutNUcastPackets = p.AdapterOutNUCastPackets;
            r->interfaceOutDiscards = p.AdapterOutDiscards;
            r->interfaceOutErrors = p.AdapterBadTransmits;
            r->interfaceOutQLength = 0;
            DEBUGMSGTL(
                ("tvxNic:container:load", "Inserted interfaceTable entry %d\n", p.AdapterIndex));
            return true;
        });
    unlock_mibvar_mutex();
    return 0;
}

// Fills the IP address table. The index is ifIndex and not the position in the array, so two
// records with the same ifIndex share one row and the later one's values stay.
int netsnmp_arch_ipAddress_container_load(netsnmp_container *container) {
    lock_mibvar_mutex();
    tvxNic_t *m = pstrGetNicMibVariables();
    load_rows<ipAddressTable_entry>(ipAddressTable, container, m->pIpTable ? m->NumIPs : 0,
                                    [m](int i, ipAddressTable_entry *r, int, oid *index) {
                                        const ipTable_t &ip = m->pIpTable[i];
                                        *index = (oid)ip.ifIndex;
                                        if (!r)
                                            return true;
                                        r->ipAddressIndex = (oid)ip.ifIndex;
                                        r->ipAddress = ip.ipAddress;
                                        r->ipAddressNetMask = ip.netMask;
                                        // This column and the next are signed, so they go through
                                        // int32, while the address and mask above are stored as
                                        // they are.
                                        r->ipAddressBcastAddr = int32(ip.bcastAddr);
                                        r->ipAddressReasmMaxSize = int32(ip.reasmMaxSz);
                                        return true;
                                    });
    unlock_mibvar_mutex();
    return 0;
}

// Fills the route table. The row key is the position in the array, so the rows follow the order of
// the model.
int netsnmp_arch_ipRoute_container_load(netsnmp_container *container) {
    lock_mibvar_mutex();
    tvxNic_t *m = pstrGetNicMibVariables();
    // The count is 0 without a route array, which keeps the lambda from reading a null pointer.
    int n = m->pIpRouteTable ? m->NumRoutes : 0;
    DEBUGMSGTL(("tvxNic:arch", "Total NumRoutes Found =%ld\n", (long)n));
    load_rows<ipRouteTable_entry>(ipRouteTable, container, n,
                                  [m](int i, ipRouteTable_entry *r, int, oid *index) {
                                      // Position i becomes index i + 1, so the first route is row
                                      // 1. If the model's order changes, the same row is refilled
                                      // with another route's values.
                                      const ipRouteTable_t &rt = m->pIpRouteTable[i];
                                      *index = (oid)(i + 1);
                                      if (!r)
                                          return true;
                                      r->ipRouteTableIndex = (oid)(i + 1);
                                      r->ipRouteIfIndex = int32(rt.routeIfIndex);
                                      r->ipRouteDest = rt.routeDest;
                                      r->ipRouteNextHop = rt.routeNextHop;
                                      r->ipRouteMask = rt.routeMask;
                                      // The metrics are signed columns: one held as 0xFFFFFFFF in
                                      // the model is reported as -1.
                                      r->ipRouteMetric1 = int32(rt.routeMetric1);
                                      r->ipRouteMetric2 = int32(rt.routeMetric2);
                                      r->ipRouteMetric3 = int32(rt.routeMetric3);
                                      r->ipRouteMetric4 = int32(rt.routeMetric4);
                                      r->ipRouteMetric5 = int32(rt.routeMetric5);
                                      r->ipRouteType = int32(rt.routeType);
                                      r->ipRouteProto = int32(rt.routeProto);
                                      r->ipRouteAge = int32(rt.routeAge);
                                      return true;
                                  });
    unlock_mibvar_mutex();
    return 0;
}
