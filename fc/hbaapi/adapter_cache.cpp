// Load and free, the adapter cache, adapter names and handles.
#include "hbaapi_internal.h"
#include <mbz/mbz.h>

#include <cstdio>

extern "C" {

// Keeps a cached picture of the adapters and serves it through the HBA API entry points. Loading
// probes the boards, sets AdapterNum, refreshes each board and then fills sniaAdapters with
// attributes, names, port data and statistics. Names lead to handles through QUOREX_OpenAdapter,
// and verifyHandle turns a handle back into an array index. The arrays are shared globals without
// a lock, and a new load overwrites them and closes open handles.
int AdapterNum;
mbz_board_info_t adapters[QUOREX_BOARD_RECORDS];
snia_adapter_t sniaAdapters[QUOREX_MAX_ADAPTERS];
unsigned char nodeinfo[QUOREX_NODE_ENTRIES][QUOREX_NODE_ENTRY_SIZE];

// Digits come out lowest first and are then reversed: 42 is collected as 2, 4 and written as 42.
// The do loop makes 0 produce one digit. For a 32-bit value the caller's buffer needs up to 11
// bytes.
void snia_itoa(unsigned int value, char *text) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < n; i++)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
}

// The common library holds adapter names in 256-byte buffers: the model text
// is cut so that the whole name, its index suffix included, fits in 255
// characters and names stay distinct.
void createAdapterName(int index, const char *model, char *name) {
    static const char maker[] = "Quorex-";
    char number[16];
    snia_itoa(static_cast<unsigned int>(index) + 1, number);
    // What is left of 255 characters after the 7-character prefix, the dash and the number: 246
    // for index 0, whose number is 1.
    size_t room = 255 - (sizeof maker - 1) - 1 - strlen(number);
    // The length is bounded by the field size, so a model text that fills the field without a
    // terminator is not read past its end.
    size_t model_len = strnlen(model, sizeof(HBA_ADAPTERATTRIBUTES::Model));
    if (model_len > room)
        model_len = room;
    snprintf(name, 256, "%s%.*s-%s", maker, static_cast<int>(model_len), model, number);
}

// A handle is the index plus one in its low 16 bits. Handle 0 wraps to the largest unsigned value
// and so fails the range check. The index is written even on failure, so callers must look at the
// status before using it.
HBA_STATUS verifyHandle(HBA_HANDLE handle, unsigned int *index) {
    unsigned int i = (handle & 0xFFFFu) - 1u;
    *index = i;
    if (i < static_cast<unsigned int>(AdapterNum) && sniaAdapters[i].open == 1)
        return HBA_STATUS_OK;
    return HBA_STATUS_ERROR_ILLEGAL_INDEX;
}

void sniaInitAdapterAttributes(HBA_ADAPTERATTRIBUTES *record) {
    record->NumberOfPorts = 0;
}

void sniaInitAdapterPortAttributes(HBA_PORTATTRIBUTES *record) {
    memset(record, 0, sizeof *record);
}

void sniaInitPortStatistics(HBA_PORTSTATISTICS *record) {
    // Sets the counters to -1, the HBA API's mark for a statistic that is not supported, so a
    // failed read does not look like a count of zero.
    memset(record, 0xFF, sizeof *record);
}

// Loads the attributes, then makes the identity specific to the board using port 0's WWN. The
// returned status is that of the attribute call alone; a failed port lookup just leaves the
// identity as loaded.
int sniaGetAdapterAttributes(int index, HBA_ADAPTERATTRIBUTES *record) {
    int status = GetAdapterAttributes(index, record);
    HBA_PORTATTRIBUTES port;
    memset(&port, 0, sizeof port);
    // Without port 0 there is no WWN to derive the identity from.
    if (GetAdapterPortAttributes(index, 0, &port) != 0)
        return status;
    const HBA_UINT8 *w = port.PortWWN.wwn;
    // The low byte of the loaded ID moves to the top and three WWN bytes fill the rest: 0x12 with
    // bytes AA, BB and CC gives 0x12AABBCC.
    record->VendorSpecificID = (record->VendorSpecificID << 24) |
                               (static_cast<HBA_UINT32>(w[2]) << 16) |
                               (static_cast<HBA_UINT32>(w[3]) << 8) | w[4];
    // The serial field holds 63 characters; the suffix is cut to what is left.
    char suffix[8];
    snprintf(suffix, sizeof suffix, "%2x%2x%2x", w[5], w[6], w[7]);
    quorex::append_text(record->SerialNumber, sizeof record->SerialNumber, suffix);
    return status;
}

int sniaGetAdapterPortAttributes(int index, int port, HBA_PORTATTRIBUTES *record) {
    // Reading into a local record leaves the caller's untouched on failure, so the cache keeps its
    // initial zeros for a port that cannot be read.
    HBA_PORTATTRIBUTES fresh;
    memset(&fresh, 0, sizeof fresh);
    int status = GetAdapterPortAttributes(index, port, &fresh);
    if (status != 0)
        return status;
    *record = fresh;
    memset(record->PortSymbolicName, 0, sizeof record->PortSymbolicName);
    // The symbolic name is optional. If the lookup fails, whatever it may have written is cleared
    // and the call still succeeds.
    if (getSymPortName(index, record->PortSymbolicName, record->PortFcId) != 0)
        memset(record->PortSymbolicName, 0, sizeof record->PortSymbolicName);
    return status;
}

int sniaGetPortStatistics(int index, int port, HBA_PORTSTATISTICS *record) {
    return GetPortStatistics(index, port, record);
}

// Rebuilds the first AdapterNum entries and returns how many were built. The status of each query
// is ignored, so an adapter with unreadable parts still gets an entry.
int sniaInitAdapters(void) {
    int built = 0;
    for (int i = 0; i < AdapterNum; i++) {
        snia_adapter_t *entry = &sniaAdapters[i];
        sniaInitAdapterAttributes(&entry->attributes);
        // Handles from an earlier load stop working here until the adapter is opened again.
        entry->open = 0;
        for (snia_port_slot_t &slot : entry->ports) {
            sniaInitAdapterPortAttributes(&slot.attributes);
            sniaInitPortStatistics(&slot.statistics);
        }
        sniaGetAdapterAttributes(i, &entry->attributes);
        // Must follow the attribute call, which supplies the model text.
        createAdapterName(i, entry->attributes.Model, entry->name);
        for (int port = 0; port < 2; port++) {
            sniaGetAdapterPortAttributes(i, port, &entry->ports[port].attributes);
            sniaGetPortStatistics(i, port, &entry->ports[port].statistics);
        }
        built++;
    }
    return built;
}

int QUOREX_InitLibrary(void) {
    // Zero while the probe runs, so handle and index checks refuse access until the new count is
    // known.
    AdapterNum = 0;
    int found = InitDiagEnv(adapters, QUOREX_BOARD_RECORDS);
    // The record array holds every board the probe can find; a count beyond
    // it would name boards without records.
    if (found < 0)
        found = 0;
    if (found > QUOREX_BOARD_RECORDS)
        found = QUOREX_BOARD_RECORDS;
    AdapterNum = found;
    for (int i = 0; i < AdapterNum; i++)
        RefreshInformation(i);
    return sniaInitAdapters();
}

int QUOREX_FreeLibrary(void) {
    return FreeDiagEnv();
}

HBA_UINT32 QUOREX_GetVersion(void) {
    return 1;
}

// Reports success even when no adapter was found; callers learn that from the adapter count.
HBA_STATUS QUOREXHBA_LoadLibrary(void) {
    QUOREX_InitLibrary();
    return HBA_STATUS_OK;
}

HBA_STATUS QUOREXHBA_FreeLibrary(void) {
    QUOREX_FreeLibrary();
    return HBA_STATUS_OK;
}

HBA_UINT32 QUOREX_GetNumberOfAdapters(void) {
    return static_cast<HBA_UINT32>(AdapterNum);
}

HBA_STATUS QUOREX_GetAdapterName(HBA_UINT32 index, char *name) {
    // The unsigned comparison leaves no room for negative indexes.
    if (index >= static_cast<HBA_UINT32>(AdapterNum))
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    if (quorex::unusable(name))
        return HBA_STATUS_ERROR_ARG;
    quorex::copy_text(name, 256, sniaAdapters[index].name, sizeof sniaAdapters[index].name);
    return HBA_STATUS_OK;
}

// Finds an adapter by its full name and returns index plus one, which keeps 0 free to mean
// failure. Open is a flag, not a count: opening twice gives the same handle, and one close ends it
// for both users.
HBA_HANDLE QUOREX_OpenAdapter(char *name) {
    if (!name)
        return 0;
    for (unsigned int i = 0; i < QUOREX_MAX_ADAPTERS; i++) {
        if (strncmp(name, sniaAdapters[i].name, sizeof sniaAdapters[i].name) == 0) {
            sniaAdapters[i].open = 1;
            return i + 1;
        }
    }
    return 0;
}

// A handle that is invalid or already closed is ignored without notice.
void QUOREX_CloseAdapter(HBA_HANDLE handle) {
    unsigned int index;
    if (verifyHandle(handle, &index) == HBA_STATUS_OK)
        sniaAdapters[index].open = 0;
}

// Fills in the table through which the common library reaches this code. Only the entries listed
// here are written; other members keep what the caller put there, so the caller should clear the
// table first.
HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS *entries) {
    if (!entries)
        return HBA_STATUS_ERROR_ARG;
    entries->GetVersionHandler = QUOREX_GetVersion;
    entries->LoadLibraryHandler = QUOREXHBA_LoadLibrary;
    entries->FreeLibraryHandler = QUOREXHBA_FreeLibrary;
    entries->GetNumberOfAdaptersHandler = QUOREX_GetNumberOfAdapters;
    entries->GetAdapterNameHandler = QUOREX_GetAdapterName;
    entries->OpenAdapterHandler = QUOREX_OpenAdapter;
    entries->CloseAdapterHandler = QUOREX_CloseAdapter;
    entries->GetAdapterAttributesHandler = QUOREX_GetAdapterAttributes;
    entries->GetAdapterPortAttributesHandler = QUOREX_GetAdapterPortAttributes;
    entries->GetPortStatisticsHandler = QUOREX_GetPortStatistics;
    entries->GetDiscoveredPortAttributesHandler = QUOREX_GetDiscoveredPortAttributes;
    entries->GetPortAttributesByWWNHandler = QUOREX_GetPortAttributesByWWN;
    entries->SendCTPassThruHandler = QUOREX_SendCTPassThru;
    entries->RefreshInformationHandler = QUOREX_RefreshInformation;
    entries->ResetStatisticsHandler = QUOREX_ResetStatistics;
    entries->GetFcpTargetMappingHandler = QUOREX_GetFcpTargetMapping;
    entries->GetFcpPersistentBindingHandler = QUOREX_GetFcpPersistentBinding;
    entries->GetEventBufferHandler = QUOREX_GetEventBuffer;
    entries->SetRNIDMgmtInfoHandler = QUOREX_SetRNIDMgmtInfo;
    entries->GetRNIDMgmtInfoHandler = QUOREX_GetRNIDMgmtInfo;
    entries->SendRNIDHandler = QUOREX_SendRNID;
    entries->ScsiInquiryHandler = QUOREX_SendScsiInquiry;
    entries->ReportLUNsHandler = QUOREX_SendReportLUNs;
    entries->ReadCapacityHandler = QUOREX_SendReadCapacity;
    return HBA_STATUS_OK;
}

} // extern "C"
