// The driver's answers, whatever they say: every request is answered from
// the input (errno, the words the driver writes through the request's
// pointers, the bytes of each answer buffer up to its size), and one family
// of calls reads them: the libmbz wrappers with their lengths and counts,
// the mailbox functions, the configuration reads, and the HBA API library's
// queries, adapter commands and load-list walks above them. Input: a family
// byte, then the answers.
#include "fc_fuzz_support.h"
#include "quorexadapter.h"
#include "quorexhbaapi.h"

#include <mbz/mbz.h>

#include <vector>

namespace {

const uint8_t kWwn[8] = {0x10, 0, 0, 0, 0xc9, 0, 0x02, 0x00};
HBA_HANDLE g_handle = 0;

void openFirstAdapter() {
    char name[QUOREX_NAME_SIZE] = {};
    if (QUOREX_GetAdapterName(0, name) == HBA_STATUS_OK)
        g_handle = QUOREX_OpenAdapter(name);
}

// A list record with a capacity the caller gives, room for it behind.
template <size_t N> struct Room { alignas(8) uint8_t bytes[N]; };

void wrappers(int board) {
    static Room<8448> big;
    GetCfgParam(board, big.bytes);
    static Room<14336> nodes;
    GetNodeInfo(board, nodes.bytes);
    uint32_t count = 4;
    static Room<8 + 4 * 72> stats;
    memcpy(stats.bytes + 4, &count, 4);
    GetNodeStats(board, 0, stats.bytes);
    static Room<4 + 4 * 20> vps;
    memcpy(vps.bytes, &count, 4);
    MBZ_VPGetList(board, vps.bytes);
    static Room<4 + 4 * 308> byWwn;
    memcpy(byWwn.bytes, &count, 4);
    MBZ_GetAllNodeInfoByWWN(board, kWwn, byWwn.bytes);
    static Room<4 + 4 * 32> binds;
    memcpy(binds.bytes, &count, 4);
    GetFcpBindList(board, binds.bytes);
    static Room<MBZ_FCP_MAPPING_HEADER_SIZE + 4 * MBZ_FCP_MAPPING_V2_ENTRY_SIZE> mapping;
    memset(mapping.bytes, 0, sizeof mapping.bytes);
    memcpy(mapping.bytes, &count, 4);
    GetFcpTargetMapping(board, mapping.bytes);
    memcpy(mapping.bytes, &count, 4);
    const uint8_t local[8] = {0x10, 0, 0, 0, 0xc9, 0, 0x00, 0x01};
    MBZ_GetFcpTargetMappingV2(board, local, mapping.bytes);
    static Room<616> vpd;
    memset(vpd.bytes, 0, 4);
    GetVPDInfo(board, vpd.bytes);
    static Room<4096> dump;
    uint32_t length = sizeof dump.bytes;
    MBZ_GetDriverDumpRegion(board, 1, dump.bytes, &length);
    static Room<20 * 8> events;
    uint32_t n = 8;
    GetEventBuffer(board, events.bytes, &n);
    static Room<2192> attributes;
    GetAdapterAttributes(board, attributes.bytes);
    static Room<632> port;
    GetAdapterPortAttributes(board, 0, port.bytes);
    GetDiscoveredPortAttributes(board, 0, 1, port.bytes);
    GetPortAttributesByWWN(board, kWwn, port.bytes);
    static Room<120> statistics;
    GetPortStatistics(board, 0, statistics.bytes);
    ResetStatistics(board);
    RefreshInformation(board);
    mbz_drv_info_t info;
    MBZ_GetDrvInfo(board, &info);
    uint16_t speed;
    MBZ_GetQoSLinkSpeed(board, &speed);
    uint32_t word;
    ReadCtlReg(board, &word, 8);
    ReadMem(board, dump.bytes, 0, 64);
    ReadPciCfg(board, dump.bytes, 0, 256);
}

void passThrough(int board) {
    uint8_t response[512], sense[32];
    uint32_t length = 255, sense_length = sizeof sense;
    SendScsiInquiry(board, kWwn, 0, 1, 0x83, response, &length, sense, &sense_length);
    length = 8, sense_length = 0;
    SendReadCapacity(board, kWwn, 0, response, &length, nullptr, &sense_length);
    length = sizeof response, sense_length = sizeof sense;
    SendReportLUNs(board, kWwn, response, &length, sense, &sense_length);
    length = sizeof response, sense_length = sizeof sense;
    SendScsiRead(board, kWwn, 0, 0, response, &length, sense, &sense_length);
    uint8_t request[24] = {1, 0, 0, 0, 0xFC, 2, 0, 0, 0x01, 0x18};
    length = 320;
    SendCTPassThru(board, request, sizeof request, response, &length);
    length = sizeof response;
    MBZ_SendELSCmd(board, 1, 2, 3, response, &length);
    length = 0;
    SendMgmtCommand(board, 1, 2, 3, 4, &length, 5);
    length = sizeof response;
    SendRNID(board, kWwn, 1, response, &length);
    uint8_t rnid[44];
    GetRNIDMgmtInfo(board, rnid);
}

void mailboxes(int board) {
    adapter_mailbox_t m;
    memset(&m, 0, sizeof m);
    m.command = 0x17;
    IssueMbox(board, &m, 32, 128, 3);
    IssueMbox(board, &m, 64, 256, 4);
    static Room<2048> data;
    memset(data.bytes, 0, sizeof data.bytes);
    IssueMboxEx(board, &m, data.bytes, 5, 0, 128);
    MBZ_IssueMboxWithRetryEx(board, &m, data.bytes, 5, 8, 512, 2, 0);
    MBZ_IssueMboxWithRetry(board, &m, 32, 256, 2, 0);
    MBZ_IssueMboxWithRetryV2(board, &m, 64, 2, 0);
    uint32_t command[8] = {0x80000001u, 5}, response[64];
    uint32_t response_length = sizeof response;
    MBZ_SendVorlaCommand(board, command, sizeof command, response, &response_length);
    command[0] = 7;
    response_length = sizeof response;
    MBZ_SendVorlaCommand(board, command, sizeof command, response, &response_length);
}

void configuration(int board) {
    uint8_t buffer[1024];
    uint32_t length = sizeof buffer;
    MBZ_IssueDumpMBox(board, 2, 0, 23, 0, buffer, &length);
    mbz_fcoe_params_t params;
    MBZ_FCoEGetParams(board, &params);
    mbz_fcf_connect_list_t list;
    list.count = 16;
    MBZ_FCoEGetFCFConnectList(board, &list);
    uint16_t on;
    MBZ_GetPersistLinkDown(board, &on);
    uint8_t region22[MBZ_REGION22_SIZE];
    uint32_t count;
    MBZ_GetRegion22(board, region22, &count);
    static Room<sizeof(mbz_fcf_list_t) + 3 * sizeof(mbz_fcf_entry_t)> fcf;
    memset(fcf.bytes, 0, sizeof fcf.bytes);
    uint16_t capacity = 3;
    memcpy(fcf.bytes + 4, &capacity, 2);
    MBZ_FCoEGetFCFList(board, reinterpret_cast<mbz_fcf_list_t *>(fcf.bytes));
}

void hbaQueries() {
    HBA_ADAPTERATTRIBUTES attributes;
    QUOREX_GetAdapterAttributes(g_handle, &attributes);
    HBA_PORTATTRIBUTES port;
    QUOREX_GetAdapterPortAttributes(g_handle, 0, &port);
    QUOREX_GetDiscoveredPortAttributes(g_handle, 0, 0, &port);
    HBA_WWN wwn;
    memcpy(wwn.wwn, kWwn, 8);
    QUOREX_GetPortAttributesByWWN(g_handle, wwn, &port);
    HBA_PORTSTATISTICS statistics;
    QUOREX_GetPortStatistics(g_handle, 0, &statistics);
    static Room<sizeof(HBA_FCPTARGETMAPPING) + 3 * sizeof(HBA_FCPSCSIENTRY)> mapping;
    auto *m = reinterpret_cast<HBA_FCPTARGETMAPPING *>(mapping.bytes);
    m->NumberOfEntries = 4;
    QUOREX_GetFcpTargetMapping(g_handle, m);
    uint8_t response[255], sense[24];
    QUOREX_SendScsiInquiry(g_handle, wwn, 0, 0, 0, response, sizeof response, sense, sizeof sense);
    QUOREX_SendReportLUNs(g_handle, wwn, response, sizeof response, sense, sizeof sense);
    QUOREX_SendReadCapacity(g_handle, wwn, 0, response, 8, sense, 0);
    TVXFC_AdapterAttributes2 extended;
    TVXFC_GetAdapterAttributes2(g_handle, &extended);
    uint8_t fcp[32] = {}, fcp_response[160] = {}, data[64];
    TVXFC_SendScsiCommand(g_handle, wwn, fcp, data, sizeof data, fcp_response);
}

void adapterCommands(int board) {
    quorex_load_list_t list;
    ReadFlashLoadList(board, &list);
    ReadRamLoadList(board, &list);
    quorex_boot_report_t report;
    IsBootBiosEnabled(board, &report);
    uint32_t words[QX_WAKEUP_WORDS];
    ReadWakeupParms(board, words);
    AdapterFamily(board);
    CheckPostStatus(board);
    adapter_mailbox_t m;
    ReadRev(board, &m);
    uint8_t out[128];
    uint32_t length = 0;
    DumpConfigurationData(board, out, 4, 32, 0, &length);
    uint8_t ieee[8];
    ReadFlashIEEEAddress(board, ieee);
    uint32_t status[12];
    ReadStatus(board, status, 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
    std::string scenario;
    if (!fcfuzz::readText(std::string(QZ_TEST_SOURCE_DIR) + "/sim/fcsim/scenarios/two_boards.scn",
                          &scenario))
        exit(2);
    fcfuzz::prepareDriver(*argv, scenario);
    if (!freopen("/dev/null", "w", stdout)) // the libraries' diagnostics
        exit(2);
    if (QUOREX_InitLibrary() != 2) {
        fprintf(stderr, "boards missing\n");
        exit(2);
    }
    openFirstAdapter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    std::vector<uint8_t> answers(data + 1, data + size);
    fcsim::answerFromBytes(answers.data(), answers.size());
    int board = data[0] & 1;
    switch ((data[0] >> 1) % 7) {
    case 0:
        wrappers(board);
        break;
    case 1:
        passThrough(board);
        break;
    case 2:
        mailboxes(board);
        break;
    case 3:
        configuration(board);
        break;
    case 4:
        hbaQueries();
        break;
    case 5:
        adapterCommands(board);
        break;
    default:
        QUOREX_FreeLibrary(); // the load again: attributes, names, statistics
        QUOREX_InitLibrary();
        openFirstAdapter();
        break;
    }
    fcsim::answerFromBytes(nullptr, 0);
    fcsim::clearLog();
    return 0;
}
