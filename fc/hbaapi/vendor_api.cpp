// The server maker's adapter API (TVXFC_): the standard entry points with an
// extended adapter record, the FC port id in the other byte order, the FCP
// filter of discovered ports and FCP command pass-through.
#include "hbaapi_internal.h"
#include <mbz/mbz.h>

#include <cstdio>
#include <initializer_list>

namespace {

// Offers the library's entry points under a second set of names. Most calls are forwarded
// directly; the attribute calls fetch the standard record first and then extend it or reverse the
// port id. FCP commands go through fcp_command, which converts byte order on the way out and back
// and gives the response one fixed layout. The index from verifyHandle selects the adapter in the
// driver calls and the shared adapters table, while nodeinfo is a shared buffer refilled on each
// filtering.
constexpr HBA_UINT32 kFcpCommandSize = 32;
constexpr HBA_UINT32 kFcpResponseSize = 160;

// Reverses in place, which works because ReverseInteger goes through a temporary buffer.
void reverse_word(void *at) {
    reverseBytes(at, at, 4);
}

// Discovered ports that the driver's node table does not mark with 0x40 lose
// their FCP bit (FC-4 type 8, byte 2 bit 0) in both type maps.
void filter_fcp(unsigned int index, HBA_PORTATTRIBUTES *record) {
    // The count is capped at the table's size, and a negative one skips the loop. An entry has its
    // flags in the first two bytes and the port name at offset 8. A port that is not in the table
    // keeps its FCP bit.
    int n = GetNodeInfo(static_cast<int>(index), nodeinfo);
    if (n > QUOREX_NODE_ENTRIES)
        n = QUOREX_NODE_ENTRIES;
    for (int i = 0; i < n; i++) {
        const unsigned char *entry = nodeinfo[i];
        if (memcmp(entry + 8, record->PortWWN.wwn, 8) != 0)
            continue;
        HBA_UINT16 flags;
        memcpy(&flags, entry, sizeof flags);
        if (!(flags & 0x40)) {
            record->PortActiveFc4Types.bits[2] &= 0x0E;
            record->PortSupportedFc4Types.bits[2] &= 0x0E;
        }
        return;
    }
}

template <class Send>
HBA_STATUS fcp_command(HBA_HANDLE handle, const void *fcp_command, const void *data,
                       HBA_UINT32 data_size, void *fcp_response, Send send) {
    unsigned int index;
    if (verifyHandle(handle, &index) != HBA_STATUS_OK)
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    if (!fcp_command || !fcp_response || quorex::unusable(data, data_size))
        return HBA_STATUS_ERROR_ARG;
    // A copy is reversed, so the caller's command stays as it was and can be sent again.
    unsigned char cmd[kFcpCommandSize];
    memcpy(cmd, fcp_command, sizeof cmd);
    reverse_word(cmd);      // first half of the FCP LUN
    reverse_word(cmd + 28); // FCP data length
    HBA_UINT32 response_size = kFcpResponseSize;
    HBA_STATUS status = send(static_cast<int>(index), cmd, &response_size);
    unsigned char *rsp = static_cast<unsigned char *>(fcp_response);
    // Runs whatever the send returned. The word at offset 8 keeps its order. The two lengths below
    // are read from the reversed words, so they must come after this loop.
    for (size_t at : {size_t(0), size_t(4), size_t(12), size_t(16), size_t(20)})
        reverse_word(rsp + at);
    HBA_UINT32 sense_len, info_len;
    memcpy(&sense_len, rsp + 16, 4);
    memcpy(&info_len, rsp + 20, 4);
    // Callers always find the sense data after an 8-byte response-information field.
    if (info_len == 0 && sense_len != 0) {
        // Bytes 24 to 151 move to 32 to 159, filling the 160-byte response exactly, so the
        // caller's buffer must be that large. The ranges overlap, hence memmove. The length word
        // at offset 20 stays 0.
        memmove(rsp + 32, rsp + 24, 128);
        memset(rsp + 24, 0, 8);
    }
    return status;
}

} // namespace

extern "C" {

void reverseBytes(const void *source, void *destination, unsigned int n) {
    ReverseInteger(source, destination, n);
}

// Turns a positive result into 0 for success; zero or a negative result becomes 1.
int TVXFC_LoadLibrary(void) {
    return QUOREX_InitLibrary() > 0 ? 0 : 1;
}

int TVXFC_FreeLibrary(void) {
    QUOREX_FreeLibrary();
    return 0;
}

HBA_UINT32 TVXFC_GetVersion(void) {
    return QUOREX_GetVersion();
}

HBA_UINT32 TVXFC_GetNumberOfAdapters(void) {
    return QUOREX_GetNumberOfAdapters();
}

HBA_STATUS TVXFC_GetAdapterName(HBA_UINT32 index, char *name) {
    return QUOREX_GetAdapterName(index, name);
}

HBA_HANDLE TVXFC_OpenAdapter(char *name) {
    return QUOREX_OpenAdapter(name);
}

void TVXFC_CloseAdapter(HBA_HANDLE handle) {
    QUOREX_CloseAdapter(handle);
}

HBA_STATUS TVXFC_GetAdapterAttributes2(HBA_HANDLE handle, TVXFC_AdapterAttributes2 *record) {
    unsigned int index;
    if (verifyHandle(handle, &index) != HBA_STATUS_OK)
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    if (!record)
        return HBA_STATUS_ERROR_ARG;
    HBA_ADAPTERATTRIBUTES attributes;
    memset(&attributes, 0, sizeof attributes);
    // A failure here does not end the call: the PCI fields are still filled, and the status is
    // kept for the return.
    HBA_STATUS attr_status = QUOREX_GetAdapterAttributes(handle, &attributes);
    quorex::append_text(attributes.DriverVersion, sizeof attributes.DriverVersion, " -0.9");
    memcpy(&record->attributes, &attributes, sizeof attributes);

    const mbz_board_info_t &board = adapters[index];
    record->PciBus = static_cast<HBA_UINT8>(board.pci_bus & 0xFF);
    record->PciDeviceFunction = static_cast<HBA_UINT8>(board.pci_devfn & 0xFF);
    HBA_UINT32 ids = 0;
    int pci_status = ReadPciCfg(static_cast<int>(index), &ids, 0x2C, 4);
    record->PciSubsystemIds = ids;
    // Searches by the node name in record->attributes, so the copy above must come first. A domain
    // that is not found is stored as 255 and does not affect the status.
    quorex::find_pci_domain(record);
    return attr_status != HBA_STATUS_OK ? attr_status : static_cast<HBA_STATUS>(pci_status);
}

// record must have room for a whole TVXFC_AdapterAttributes2, since all of it is copied even on
// failure. With a bad handle the caller receives zeros.
HBA_STATUS TVXFC_GetAdapterAttributes(HBA_HANDLE handle, void *record) {
    if (!record) // the handle's check first, as everywhere
        return TVXFC_GetAdapterAttributes2(handle, nullptr);
    TVXFC_AdapterAttributes2 full;
    memset(&full, 0, sizeof full);
    HBA_STATUS status = TVXFC_GetAdapterAttributes2(handle, &full);
    memcpy(record, &full, sizeof full);
    return status;
}

HBA_STATUS TVXFC_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port,
                                          HBA_PORTATTRIBUTES *record) {
    HBA_STATUS status = QUOREX_GetAdapterPortAttributes(handle, port, record);
    if (status == HBA_STATUS_OK)
        reverse_word(&record->PortFcId);
    return status;
}

HBA_STATUS TVXFC_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 port,
                                             HBA_UINT32 discovered, HBA_PORTATTRIBUTES *record) {
    HBA_STATUS status = QUOREX_GetDiscoveredPortAttributes(handle, port, discovered, record);
    if (!record) // refused above
        return status;
    if (status == HBA_STATUS_OK)
        reverse_word(&record->PortFcId);
    unsigned int index;
    // The node table is read only for ports that claim FCP. The handle is resolved again because
    // the call above does not hand back its index.
    if ((record->PortActiveFc4Types.bits[2] & 0x01) &&
        verifyHandle(handle, &index) == HBA_STATUS_OK)
        filter_fcp(index, record);
    return status;
}

HBA_STATUS TVXFC_SendScsiCommand(HBA_HANDLE handle, HBA_WWN port_wwn, void *fcp_cmd, void *data,
                                 HBA_UINT32 data_size, void *fcp_response) {
    return fcp_command(handle, fcp_cmd, data, data_size, fcp_response,
                       [&](int i, unsigned char *cmd, HBA_UINT32 *rsize) {
                           // The driver's updated data count stays in this local; the caller does
                           // not receive it.
                           HBA_UINT32 dsize = data_size;
                           return static_cast<HBA_STATUS>(SendFcpCmd(i, port_wwn.wwn, cmd,
                                                                     kFcpCommandSize, data, &dsize,
                                                                     fcp_response, rsize));
                       });
}

HBA_STATUS TVXFC_SendScsiCommandEx(HBA_HANDLE handle, HBA_WWN port_wwn, void *fcp_cmd, void *data,
                                   HBA_UINT32 data_size, void *fcp_response, HBA_UINT32 extra) {
    return fcp_command(handle, fcp_cmd, data, data_size, fcp_response,
                       [&](int i, unsigned char *cmd, HBA_UINT32 *rsize) {
                           HBA_UINT32 dsize = data_size;
                           return static_cast<HBA_STATUS>(
                               SendFcpCmdEx(i, port_wwn.wwn, cmd, kFcpCommandSize, data, &dsize,
                                            fcp_response, rsize, extra));
                       });
}

} // extern "C"
