// A small client of libmbz.so for the end-to-end scenarios: each argument is
// one operation; each prints one line.
//   probe            InitDiagEnv with room for every board
//   model:<index>    adapter attributes' Model of a board
//   stats:<index>    GetPortStatistics of port 0 (first two counters)
//   reset:<index>    ResetStatistics
//   refresh:<index>  RefreshInformation
//   disc:<index>:<i> GetDiscoveredPortAttributes of port 0
//   mbox:<index>     IssueMbox of a 0x21 mailbox (8 words, 32 bytes, SLI mode 3)
//   events:<n>       type-2 registration on every board and the polling
//                    thread until n callbacks came (at most 20 s), then stop
//                    and unregister; one line per callback, in arrival order
//   fcoe:<index>     MBZ_FCoEGetParams
//   linkdown:<index>:<setting>  MBZ_SetPersistLinkDown then MBZ_GetPersistLinkDown
//   free             FreeDiagEnv
#include <mbz/mbz.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards g_events, which onEvent fills while runEvents waits for it to grow and later prints it.
std::mutex g_mutex;
std::condition_variable g_cond;
std::vector<std::string> g_events;

// Formats the line on its own stack before taking the lock, so the lock covers just the append and
// the wake-up. A zero length prints first=00 and leaves buffer unread.
void onEvent(uint32_t board, void *buffer, uint32_t length) {
    char line[96];
    snprintf(line, sizeof line, "event board=%u length=%u first=%02x", board, length,
             length ? static_cast<unsigned char *>(buffer)[0] : 0);
    std::lock_guard<std::mutex> g(g_mutex);
    g_events.push_back(line);
    g_cond.notify_all();
}

// Registers before the polling thread starts, so that the callback is in place when the first
// events arrive. Everything is printed from this thread, which keeps the output order fixed:
// register, unregister, the events, then the handler's status.
void runEvents(size_t wanted) {
    mbz_event_handle_t h =
        MBZ_RegisterForEvent(0, MBZ_EVENT_ALL_BOARDS | 2, 0, 64,
                             reinterpret_cast<mbz_event_callback_t>(onEvent), nullptr);
    // A real handle may differ from run to run, so it is printed as a word; 0 and 1 are printed as
    // numbers.
    printf("register rc=%s\n", h > 1 ? "handle" : std::to_string(h).c_str());
    pthread_t poller;
    pthread_create(&poller, nullptr, EventHandler, nullptr);
    {
        std::unique_lock<std::mutex> g(g_mutex);
        // The predicate is tested before sleeping, so callbacks that came before the wait count
        // too, and wanted = 0 returns at once. A timeout is not reported: whatever came by then is
        // printed.
        g_cond.wait_for(g, std::chrono::seconds(20), [&] { return g_events.size() >= wanted; });
    }
    // The stop has to come before the join, which would otherwise wait for a thread that is still
    // polling.
    StopEventHandler();
    void *status = nullptr;
    pthread_join(poller, &status);
    printf("unregister rc=%d\n", MBZ_unRegisterForEvent(0, h));
    std::lock_guard<std::mutex> g(g_mutex);
    for (const std::string &e : g_events)
        printf("%s\n", e.c_str());
    printf("handler status=%ld\n", reinterpret_cast<long>(status));
}

} // namespace

int main(int argc, char **argv) {
    static mbz_board_info_t boards[MBZ_MAX_BOARDS];
    for (int i = 1; i < argc; i++) {
        std::string op = argv[i];
        std::string name = op.substr(0, op.find(':'));
        // For "disc:1:5" atoi reads "1:5" and stops at the second colon, giving 1. An operation
        // without a colon gets 0.
        int board = op.find(':') == std::string::npos ? 0 : atoi(op.c_str() + op.find(':') + 1);
        if (name == "probe") {
            int n = InitDiagEnv(boards, MBZ_MAX_BOARDS);
            printf("boards %d\n", n);
            for (int b = 0; b < n; b++)
                printf("board %d pci=0x%08x bus=%u devfn=%u word5=%d\n", b, boards[b].pci_identity,
                       boards[b].pci_bus, boards[b].pci_devfn, boards[b].word5);
        } else if (name == "model") {
            static char attrs[MBZ_ADAPTER_ATTRIBUTES_SIZE];
            int rc = GetAdapterAttributes(board, attrs);
            printf("model %d rc=%d %s\n", board, rc, rc == 0 ? attrs + 128 : "-");
        } else if (name == "stats") {
            // 15 counters of 8 bytes make the 120 bytes that GetPortStatistics fills.
            long long counters[15] = {};
            int rc = GetPortStatistics(board, 0, counters);
            printf("stats %d rc=%d %lld %lld\n", board, rc, counters[0], counters[1]);
        } else if (name == "reset") {
            printf("reset %d rc=%d\n", board, ResetStatistics(board));
        } else if (name == "refresh") {
            printf("refresh %d rc=%d\n", board, RefreshInformation(board));
        } else if (name == "disc") {
            // Looks for the second colon from just past the first. With no colon at all npos + 1
            // wraps to 0, the search finds nothing again, and the index stays 0.
            size_t second = op.find(':', op.find(':') + 1);
            unsigned index = second == std::string::npos
                                 ? 0
                                 : static_cast<unsigned>(atoi(op.c_str() + second + 1));
            static unsigned char attrs[MBZ_PORT_ATTRIBUTES_SIZE];
            int rc = GetDiscoveredPortAttributes(board, 0, index, attrs);
            // Copied bytewise because attrs is a plain byte array with no alignment promised for
            // an unsigned. The value is printed only when rc is 0, since the static buffer may
            // still hold an earlier answer.
            unsigned fcid;
            memcpy(&fcid, attrs + MBZ_PORT_ATTR_PORT_FC_ID, 4);
            printf("disc %d:%u rc=%d fcid=0x%06x\n", board, index, rc, rc == 0 ? fcid : 0);
        } else if (name == "mbox") {
            adapter_mailbox_t mb;
            memset(&mb, 0, sizeof mb);
            mb.command = 0x21;
            int rc = IssueMbox(board, &mb, 8, 32, 3);
            printf("mbox %d rc=%d status=%u\n", board, rc, mb.status);
        } else if (name == "events") {
            // Here the number after the colon is the count of callbacks to wait for, not a board.
            runEvents(static_cast<size_t>(board));
        } else if (name == "fcoe") {
            mbz_fcoe_params_t p = {};
            int rc = MBZ_FCoEGetParams(board, &p);
            printf("fcoe %d rc=%d map=%02x%02x%02x valid=%u vlan=%u\n", board, rc, p.fc_map[0],
                   p.fc_map[1], p.fc_map[2], p.vlan_valid, p.vlan_id);
        } else if (name == "linkdown") {
            size_t second = op.find(':', op.find(':') + 1);
            uint16_t setting = second == std::string::npos
                                   ? 0
                                   : static_cast<uint16_t>(atoi(op.c_str() + second + 1));
            int set = MBZ_SetPersistLinkDown(board, setting);
            // A start value other than 0 or 1, so that on=9 in the output shows that the getter
            // stored nothing.
            uint16_t now = 9;
            int get = MBZ_GetPersistLinkDown(board, &now);
            printf("linkdown %d set=%d get=%d on=%u\n", board, set, get, now);
        } else if (name == "free") {
            printf("free rc=%d\n", FreeDiagEnv());
        } else {
            // Operations before the unknown one have already run and printed. A library call that
            // fails does not change the exit status; its rc is in the printed line.
            fprintf(stderr, "unknown operation %s\n", op.c_str());
            return 2;
        }
    }
    return 0;
}
