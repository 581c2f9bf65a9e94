// Adapter and port attributes, discovered ports and port statistics.
#include "hbaapi_internal.h"
#include <mbz/mbz.h>

#include <cstdio>

namespace quorex {

// Answers the attribute and statistics calls of the HBA API by turning a handle into a board
// index, checking the port against that board and asking the driver interface for the record.
// Adapter, port and statistics records start as a copy of the sniaAdapters cache, or as
// initialised defaults for ports past the cached two, before the driver call. Port records the
// driver delivered successfully then get their OS device name and symbolic name from
// complete_port_attributes. The cache itself is only read here, so changes land in the caller's
// record.
bool port_known(unsigned int index, HBA_UINT32 port) {
    return port < sniaAdapters[index].attributes.NumberOfPorts;
}

void complete_port_attributes(unsigned int index, HBA_PORTATTRIBUTES *record) {
    resolve_os_device_name(record->OSDeviceName);
    memset(record->PortSymbolicName, 0, sizeof record->PortSymbolicName);
    // PortFcId is an input to the lookup, so the driver must have filled the record first. A
    // failed lookup clears the name again, dropping text it may have left half written.
    if (getSymPortName(static_cast<int>(index), record->PortSymbolicName, record->PortFcId) != 0)
        memset(record->PortSymbolicName, 0, sizeof record->PortSymbolicName);
}

} // namespace quorex

using quorex::admit;
using quorex::complete_port_attributes;
using quorex::port_known;

namespace {

// admit, then the port index against the adapter's ports (illegal index).
HBA_STATUS admit_port(HBA_HANDLE handle, HBA_UINT32 port, const void *record, unsigned int *index) {
    HBA_STATUS status = admit(handle, record, index);
    // admit has to succeed first, because it sets the index that port_known uses to reach into
    // sniaAdapters.
    if (status == HBA_STATUS_OK && !port_known(*index, port))
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    return status;
}

} // namespace

extern "C" {

HBA_STATUS QUOREX_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *record) {
    unsigned int index;
    HBA_STATUS admitted = admit(handle, record, &index);
    if (admitted != HBA_STATUS_OK)
        return admitted;
    *record = sniaAdapters[index].attributes;
    // The status is kept and returned at the end. The steps below run even when the driver call
    // failed, so the cached attributes are completed in that case too.
    HBA_STATUS status = GetAdapterAttributes(static_cast<int>(index), record);

    memset(record->NodeSymbolicName, 0, sizeof record->NodeSymbolicName);
    if (getSymNodeName(static_cast<int>(index), record->NodeSymbolicName, record->NodeWWN) != 0)
        memset(record->NodeSymbolicName, 0, sizeof record->NodeSymbolicName);

    // Without a serial number, the last six bytes of port 0's WWN stand in as 12 hex digits:
    // 10:00:01:02:03:04:05:06 gives "010203040506". If that port cannot be read, the field stays
    // empty.
    if (record->SerialNumber[0] == '\0') {
        HBA_PORTATTRIBUTES port;
        memset(&port, 0, sizeof port);
        if (GetAdapterPortAttributes(static_cast<int>(index), 0, &port) == 0) {
            const HBA_UINT8 *w = port.PortWWN.wwn;
            snprintf(record->SerialNumber, sizeof record->SerialNumber, "%02x%02x%02x%02x%02x%02x",
                     w[2], w[3], w[4], w[5], w[6], w[7]);
        }
    }

    char suffix[64];
    snprintf(suffix, sizeof suffix, "; HBAAPI(I) v%s, %s", "1.3", "3-29-02");
    // The record was refilled from the cache at the start of this call, and the suffix goes only
    // into the caller's copy, so it does not pile up in the cache from call to call. The field
    // size is passed to bound the append.
    quorex::append_text(record->DriverVersion, sizeof record->DriverVersion, suffix);
    return status;
}

HBA_STATUS QUOREX_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port,
                                           HBA_PORTATTRIBUTES *record) {
    unsigned int index;
    HBA_STATUS admitted = admit_port(handle, port, record, &index);
    if (admitted != HBA_STATUS_OK)
        return admitted;
    // Only two ports are cached; further ones come from the driver alone.
    if (port < 2)
        *record = sniaAdapters[index].ports[port].attributes;
    else
        sniaInitAdapterPortAttributes(record);
    HBA_STATUS status =
        GetAdapterPortAttributes(static_cast<int>(index), static_cast<int>(port), record);
    // Names are looked up only after success, since they depend on the PortFcId the driver stored.
    if (status == HBA_STATUS_OK)
        complete_port_attributes(index, record);
    return status;
}

HBA_STATUS QUOREX_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 port,
                                              HBA_UINT32 discovered, HBA_PORTATTRIBUTES *record) {
    unsigned int index;
    HBA_STATUS admitted = admit_port(handle, port, record, &index);
    if (admitted != HBA_STATUS_OK)
        return admitted;
    // Only the port is checked here. The discovered index goes to the driver interface as it is,
    // and the record is not seeded from the cache.
    HBA_STATUS status = GetDiscoveredPortAttributes(static_cast<int>(index), static_cast<int>(port),
                                                    static_cast<int>(discovered), record);
    if (status == HBA_STATUS_OK)
        complete_port_attributes(index, record);
    return status;
}

HBA_STATUS QUOREX_GetPortAttributesByIndex(HBA_HANDLE handle, HBA_UINT32 port,
                                           HBA_UINT32 discovered, HBA_PORTATTRIBUTES *record) {
    unsigned int index;
    HBA_STATUS admitted = admit_port(handle, port, record, &index);
    if (admitted != HBA_STATUS_OK)
        return admitted;
    HBA_STATUS status = GetPortAttributesByIndex(static_cast<int>(index), static_cast<int>(port),
                                                 static_cast<int>(discovered), record);
    if (status == HBA_STATUS_OK)
        complete_port_attributes(index, record);
    return status;
}

HBA_STATUS QUOREX_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN wwn,
                                         HBA_PORTATTRIBUTES *record) {
    unsigned int index;
    // The WWN takes the place of a port index, so admit alone is enough here.
    HBA_STATUS admitted = admit(handle, record, &index);
    if (admitted != HBA_STATUS_OK)
        return admitted;
    HBA_STATUS status = GetPortAttributesByWWN(static_cast<int>(index), wwn.wwn, record);
    if (status == HBA_STATUS_OK)
        complete_port_attributes(index, record);
    return status;
}

HBA_STATUS QUOREX_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 port,
                                    HBA_PORTSTATISTICS *record) {
    unsigned int index;
    HBA_STATUS admitted = admit_port(handle, port, record, &index);
    if (admitted != HBA_STATUS_OK)
        return admitted;
    if (port < 2)
        *record = sniaAdapters[index].ports[port].statistics;
    else
        sniaInitPortStatistics(record);
    // Statistics need no names added, so the driver's status is returned directly.
    return GetPortStatistics(static_cast<int>(index), static_cast<int>(port), record);
}

// The standard's reset: the current counters become the board's baseline
// (the driver-interface keeps one baseline per board).
void QUOREX_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 port) {
    unsigned int index;
    // There is no status to return, so a bad handle or port is silently ignored. The port is only
    // validated: whichever valid one is given, the whole board's baseline is reset.
    if (verifyHandle(handle, &index) != HBA_STATUS_OK || !port_known(index, port))
        return;
    ResetStatistics(static_cast<int>(index));
}

void QUOREX_RefreshInformation(HBA_HANDLE handle) {
    unsigned int index;
    if (verifyHandle(handle, &index) == HBA_STATUS_OK)
        RefreshInformation(static_cast<int>(index));
}

} // extern "C"
