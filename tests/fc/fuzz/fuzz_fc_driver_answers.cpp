// The driver's answers, whatever they say: every request is answered from
// the input (errno, the words the driver writes through the request's
// pointers, the bytes of each answer buffer up to its size), and one family
// of calls reads them: the libmbz wrappers with their lengths and counts,
// the mailbox functions, the configuration reads, and the HBA API library's
// queries, adapter commands and load-list walks above them; and the HBA API
// entry points called with NULL, unreachable and absurdly sized arguments.
// Input: a family byte, then the answers (the hostile callers' argument
// choices come before them).
#include "fc_fuzz_support.h"
#include "quorexadapter.h"
#include "quorexhbaapi.h"

#include <mbz/mbz.h>

#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

const uint8_t kWwn[8] = {0x10, 0, 0, 0, 0xc9, 0, 0x02, 0x00};
// Shared by hbaQueries() and hostileCallers(). It stays 0 until an adapter has been opened, and a
// static value outlives the input that set it.
HBA_HANDLE g_handle = 0;

// When the name lookup fails, g_handle keeps its earlier value. That can happen on the reload
// path, where the name comes from the fuzzer's answers, so the queries that follow must cope with
// an old handle.
void openFirstAdapter() {
    char name[QUOREX_NAME_SIZE] = {};
    if (QUOREX_GetAdapterName(0, name) == HBA_STATUS_OK)
        g_handle = QUOREX_OpenAdapter(name);
}

// A list record with a capacity the caller gives, room for it behind.
template <size_t N> struct Room { alignas(8) uint8_t bytes[N]; };

// The buffers are static, so they start zeroed but keep what earlier inputs left in them. That is
// why the capacity words are stored again on every run, while the record areas behind them mostly
// are not cleared.
void wrappers(int board) {
    static Room<8448> big;
    GetCfgParam(board, big.bytes);
    static Room<14336> nodes;
    GetNodeInfo(board, nodes.bytes);
    uint32_t count = 4;
    static Room<8 + 4 * 72> stats;
    // The capacity sits at offset 4 here, inside an 8-byte head, and at offset 0 in the lists
    // below. Each Room is sized for exactly the 4 records that count announces, so count and Room
    // must change together.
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
    // The same buffer serves both mapping calls. The count is stored again so that the second call
    // starts from a capacity of 4, whatever the first one left in that word.
    memcpy(mapping.bytes, &count, 4);
    const uint8_t local[8] = {0x10, 0, 0, 0, 0xc9, 0, 0x00, 0x01};
    MBZ_GetFcpTargetMappingV2(board, local, mapping.bytes);
    static Room<616> vpd;
    memset(vpd.bytes, 0, 4);
    GetVPDInfo(board, vpd.bytes);
    static Room<4096> dump;
    uint32_t length = sizeof dump.bytes;
    MBZ_GetDriverDumpRegion(board, 1, dump.bytes, &length);
    // The capacity is counted in events, not bytes: n = 8 events of 20 bytes fill the 160 bytes.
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
    // The dump buffer is reused as scratch space; 64 and 256 bytes are well inside its 4096.
    ReadMem(board, dump.bytes, 0, 64);
    ReadPciCfg(board, dump.bytes, 0, 256);
}

// Each length is both the room offered and a place for the result, so it is set again before every
// call. Carrying over a length taken from the driver's answer could claim more room than response
// or sense has.
void passThrough(int board) {
    uint8_t response[512], sense[32];
    uint32_t length = 255, sense_length = sizeof sense;
    SendScsiInquiry(board, kWwn, 0, 1, 0x83, response, &length, sense, &sense_length);
    // The one call here without a sense buffer, so its sense length must be 0 to match the null
    // pointer.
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

// One mailbox goes through all the calls without being reset, so anything a call writes back into
// it becomes part of what the next call sends. The sizes passed stay far below the 2048 bytes of
// data.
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
    // The command is sent twice, first with the top bit of word 0 set and then as plain 7. The
    // response length is restored in between because it goes in by pointer.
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
    // The capacity is a 16-bit field at offset 4 and matches the three entries the Room adds
    // behind the list head.
    uint16_t capacity = 3;
    memcpy(fcf.bytes + 4, &capacity, 2);
    MBZ_FCoEGetFCFList(board, reinterpret_cast<mbz_fcf_list_t *>(fcf.bytes));
}

// These calls go through g_handle, so the board bit of the family byte has no effect on them.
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
    // The structure already holds one entry, so three more behind it make room for the 4 claimed
    // here.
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

// Callers that hand in what they should not: each pointer argument NULL,
// a buffer of the size it claims, or (where only the driver copies through
// it) an address the process cannot reach; sizes and counts from 0 to
// absurd. The caller's buffers end where a page without access begins, so
// a copy past the size a call was given faults at once.
class HostileArguments {
  public:
    // The input is held by reference and must outlive this object. Each choice consumes bytes in
    // call order, so adding or moving a draw changes what existing corpus inputs mean.
    explicit HostileArguments(fcfuzz::Input &in) : in_(in) {}

    // A buffer the library itself reads or writes: NULL or one of size bytes.
    void *buffer(size_t size) { return in_.byte() & 1 ? room(size) : nullptr; }
    // A buffer only the driver copies through: NULL, one of size bytes (at
    // most the arena), or the page without access.
    void *driverBuffer(uint32_t size) {
        switch (in_.byte() % 3) {
        case 0:
            return nullptr;
        case 1:
            // The room is capped but the size told to the callee is not. A drawn size of
            // 0x7FFFFFFF yields 8192 bytes of room while the call still claims all of 0x7FFFFFFF.
            return room(size < kArena ? size : kArena);
        default:
            return guard();
        }
    }
    uint32_t size() {
        static const uint32_t sizes[] = {0,    1,      4,      8,          20,         32,
                                         44,   64,     96,     255,        256,        320,
                                         4096, 0xFFFF, kArena, 0x0CCCCCCC, 0x7FFFFFFF, 0xFFFFFFFF};
        // One byte picks one of the 18 sizes by remainder: byte 33 gives index 15, which is
        // 0x0CCCCCCC. That is the largest count whose product with 20 still fits 32 bits
        // (0xFFFFFFF0).
        return sizes[in_.byte() % (sizeof sizes / sizeof sizes[0])];
    }
    // A size for a buffer the library touches over its whole given size.
    uint32_t boundedSize() {
        // Large choices are clamped to 8192, the same cap room() applies, so the size claimed
        // always equals the room handed out. Without this the library's own access over the whole
        // size would fault on a correct call.
        uint32_t n = size();
        return n < kArena ? n : kArena;
    }
    uint8_t byte() { return in_.byte(); }

  private:
    // The protected page begins at this offset, and mprotect needs a page-aligned address. The
    // value must therefore be a multiple of the system's page size, or arena() aborts.
    static constexpr uint32_t kArena = 8192;

    uint8_t *arena() {
        // Mapped once per process on first use and shared by every HostileArguments object; it is
        // not unmapped. Contents survive from input to input, which is why room() clears what it
        // hands out.
        static uint8_t *base = [] {
            long page = sysconf(_SC_PAGESIZE);
            size_t span = kArena + static_cast<size_t>(page);
            void *p =
                mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED || mprotect(static_cast<uint8_t *>(p) + kArena,
                                            static_cast<size_t>(page), PROT_NONE) != 0)
                abort();
            return static_cast<uint8_t *>(p);
        }();
        return base;
    }
    uint8_t *guard() { return arena() + kArena; }
    // Only one buffer of a call lies at the end of the arena; the others
    // come from the heap, where the sanitizer bounds them.
    void *room(size_t size) {
        if (size > kArena)
            size = kArena;
        // The first buffer ends flush against the protected page: 20 bytes start at offset 8172,
        // and touching a 21st faults. A size of 0 returns the protected address itself, so any
        // access through it faults.
        if (!tail_used_) {
            tail_used_ = true;
            memset(guard() - size, 0, size);
            return guard() - size;
        }
        // At least one byte is allocated so that an empty buffer still has a pointer distinct from
        // NULL. When heap_ grows, the inner vectors are moved and their storage stays put, so
        // pointers given out earlier remain valid.
        heap_.emplace_back(size ? size : 1, 0);
        return heap_.back().data();
    }

    fcfuzz::Input &in_;
    // Starts false for each input, as hostileCallers() makes a new object. NULL and guard-page
    // choices leave it untouched, so the arena's end goes to the first real buffer.
    bool tail_used_ = false;
    std::vector<std::vector<uint8_t>> heap_;
};

// The longest path, case 13, draws eight bytes including the handle and call choices, so 16 is
// enough. Unused ones are dropped, not passed on as answers. Raise this if a case comes to need
// more.
constexpr size_t kArgumentBytes = 16;

void hostileCallers(fcfuzz::Input &in) {
    HostileArguments a(in);
    HBA_HANDLE h = a.byte() % 8 ? g_handle : 0x10002; // now and then no open adapter
    HBA_WWN wwn;
    memcpy(wwn.wwn, kWwn, 8);
    uint8_t call = a.byte();
    switch (call % 16) {
    case 0:
        // Set-up insists on two adapters, so index 2 asks for one past the last.
        QUOREX_GetAdapterName(a.byte() % 3, static_cast<char *>(a.buffer(256)));
        break;
    case 1:
        QUOREX_GetAdapterAttributes(
            h, static_cast<HBA_ADAPTERATTRIBUTES *>(a.buffer(sizeof(HBA_ADAPTERATTRIBUTES))));
        break;
    case 2: {
        auto *record = static_cast<HBA_PORTATTRIBUTES *>(a.buffer(sizeof(HBA_PORTATTRIBUTES)));
        HBA_UINT32 port = a.byte() % 3;
        switch (a.byte() % 5) {
        case 0:
            QUOREX_GetAdapterPortAttributes(h, port, record);
            break;
        case 1:
            QUOREX_GetDiscoveredPortAttributes(h, port, a.size(), record);
            break;
        case 2:
            QUOREX_GetPortAttributesByIndex(h, port, a.size(), record);
            break;
        case 3:
            QUOREX_GetPortAttributesByWWN(h, wwn, record);
            break;
        default:
            TVXFC_GetDiscoveredPortAttributes(h, port, a.size(), record);
            break;
        }
        break;
    }
    case 3:
        QUOREX_GetPortStatistics(
            h, a.byte() % 3,
            static_cast<HBA_PORTSTATISTICS *>(a.buffer(sizeof(HBA_PORTSTATISTICS))));
        break;
    case 4: {
        // The request size is bounded because the library may read the request itself, while the
        // response goes through driverBuffer() and may claim any size.
        uint32_t request_size = a.boundedSize();
        void *request = a.buffer(request_size);
        // The header is copied only when all ten bytes fit. Smaller choices (0, 1, 4 and 8) are
        // sent as zeros.
        if (request && request_size >= 10) {
            static const uint8_t header[10] = {1, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x18};
            memcpy(request, header, sizeof header);
        }
        uint32_t response_size = a.size();
        QUOREX_SendCTPassThru(h, request, request_size, a.driverBuffer(response_size),
                              response_size);
        break;
    }
    case 5: {
        // the count the caller claims is the room it gave
        uint32_t entries = a.byte() % 4;
        size_t bytes = sizeof(HBA_FCPTARGETMAPPING) + entries * sizeof(HBA_FCPSCSIENTRY);
        void *list = a.buffer(bytes);
        // One more bit chooses between two list types that share the same buffer. The count is
        // written through the type of the chosen call, and only if the buffer is not NULL.
        if (a.byte() & 1) {
            if (list)
                static_cast<HBA_FCPTARGETMAPPING *>(list)->NumberOfEntries = entries;
            QUOREX_GetFcpTargetMapping(h, static_cast<HBA_FCPTARGETMAPPING *>(list));
        } else {
            if (list)
                static_cast<HBA_FCPBINDING *>(list)->NumberOfEntries = entries;
            QUOREX_GetFcpPersistentBinding(h, static_cast<HBA_FCPBINDING *>(list));
        }
        break;
    }
    case 6: {
        auto *count = static_cast<HBA_UINT32 *>(a.buffer(sizeof(HBA_UINT32)));
        uint32_t n = a.size();
        if (count)
            *count = n;
        // The product can wrap in 32 bits, but not to a small value for the sizes offered:
        // 0x7FFFFFFF gives 0xFFFFFFEC, which driverBuffer() still caps at 8192. The claimed count
        // stays at n.
        QUOREX_GetEventBuffer(h, static_cast<HBA_EVENTINFO *>(a.driverBuffer(n * 20u)), count);
        break;
    }
    case 7:
        QUOREX_SetRNIDMgmtInfo(h,
                               static_cast<HBA_MGMTINFO *>(a.driverBuffer(sizeof(HBA_MGMTINFO))));
        break;
    case 8:
        QUOREX_GetRNIDMgmtInfo(h,
                               static_cast<HBA_MGMTINFO *>(a.driverBuffer(sizeof(HBA_MGMTINFO))));
        break;
    case 9: {
        auto *size = static_cast<HBA_UINT32 *>(a.buffer(sizeof(HBA_UINT32)));
        uint32_t n = a.size();
        // The claimed length travels through this pointer. When it is NULL, n only decides how
        // large the response buffer is.
        if (size)
            *size = n;
        QUOREX_SendRNID(h, wwn, NODE_WWN, a.driverBuffer(n), size);
        break;
    }
    case 10:
    case 11:
    case 12: {
        // The three SCSI calls share these draws. A response that is not NULL takes the arena's
        // end and sense comes from the heap; with a NULL response, sense gets the arena's end.
        uint32_t response_size = a.boundedSize(), sense_size = a.boundedSize();
        void *response = a.buffer(response_size);
        void *sense = a.buffer(sense_size);
        if (call % 16 == 10)
            QUOREX_SendScsiInquiry(h, wwn, 0, a.byte() & 1, 0x83, response, response_size, sense,
                                   sense_size);
        else if (call % 16 == 11)
            QUOREX_SendReportLUNs(h, wwn, response, response_size, sense, sense_size);
        else
            QUOREX_SendReadCapacity(h, wwn, 0, response, response_size, sense, sense_size);
        break;
    }
    case 13: {
        void *command = a.buffer(32);
        void *response = a.buffer(160);
        uint32_t data_size = a.size();
        void *data = a.driverBuffer(data_size);
        if (a.byte() & 1)
            TVXFC_SendScsiCommand(h, wwn, command, data, data_size, response);
        else
            TVXFC_SendScsiCommandEx(h, wwn, command, data, data_size, response, a.size());
        break;
    }
    case 14:
        TVXFC_GetAdapterAttributes2(
            h, static_cast<TVXFC_AdapterAttributes2 *>(a.buffer(sizeof(TVXFC_AdapterAttributes2))));
        break;
    default:
        TVXFC_GetAdapterPortAttributes(
            h, a.byte() % 3,
            static_cast<HBA_PORTATTRIBUTES *>(a.buffer(sizeof(HBA_PORTATTRIBUTES))));
        break;
    }
}

// Results and return codes are dropped. What is tested is that no answer makes a function write
// beyond these stack records, whose sizes are the limits it has to respect.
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
    // Only stdout is silenced; the set-up message below and the fuzzer's own reports go to stderr.
    if (!freopen("/dev/null", "w", stdout)) // the libraries' diagnostics
        exit(2);
    // Runs before any input supplies answers, so this first load sees the scenario's two boards.
    // Anything else ends the process, since fuzzing without them would test little.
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
    // Bit 0 picks the board and bits 1 to 3 the family; the upper four bits are ignored. 0x0F
    // means board 1 and family 7, the hostile callers.
    int board = data[0] & 1;
    switch ((data[0] >> 1) % 8) {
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
    case 7: {
        // kArgumentBytes of the caller's choices first, the driver's answers after them
        size_t choices = answers.size() < kArgumentBytes ? answers.size() : kArgumentBytes;
        fcfuzz::Input in(answers.data(), choices);
        // Replaces the answers set at the top, so the caller's choices are not also read as driver
        // data. Of 29 bytes, 16 are choices and 13 are answers; with 16 or fewer the driver gets
        // none.
        fcsim::answerFromBytes(answers.data() + choices, answers.size() - choices);
        hostileCallers(in);
        break;
    }
    default:
        // Reached only by family 6. The reload's result is not checked because the answers may
        // leave no adapter, and the handle it ends with carries over into later inputs.
        QUOREX_FreeLibrary(); // the load again: attributes, names, statistics
        QUOREX_InitLibrary();
        openFirstAdapter();
        break;
    }
    // The bytes belong to the local vector, so they are withdrawn before it is destroyed on
    // return.
    fcsim::answerFromBytes(nullptr, 0);
    fcsim::clearLog();
    return 0;
}
