// A small client of libmbz.so for the end-to-end scenarios: each argument is
// one operation; each prints one line.
//   probe            InitDiagEnv with room for every board
//   model:<index>    adapter attributes' Model of a board
//   stats:<index>    GetPortStatistics of port 0 (first two counters)
//   reset:<index>    ResetStatistics
//   refresh:<index>  RefreshInformation
//   disc:<index>:<i> GetDiscoveredPortAttributes of port 0
//   mbox:<index>     IssueMbox of a 0x21 mailbox (8 words, 32 bytes, SLI mode 3)
//   free             FreeDiagEnv
#include <mbz/mbz.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    static mbz_board_info_t boards[MBZ_MAX_BOARDS];
    for (int i = 1; i < argc; i++) {
        std::string op = argv[i];
        std::string name = op.substr(0, op.find(':'));
        int board = op.find(':') == std::string::npos ? 0 : atoi(op.c_str() + op.find(':') + 1);
        if (name == "probe") {
            int n = InitDiagEnv(boards, MBZ_MAX_BOARDS);
            printf("boards %d\n", n);
            for (int b = 0; b < n; b++)
                printf("board %d pci=0x%08x bus=%u devfn=%u word5=%d\n", b, boards[b].pci_identity, boards[b].pci_bus,
                       boards[b].pci_devfn, boards[b].word5);
        } else if (name == "model") {
            static char attrs[MBZ_ADAPTER_ATTRIBUTES_SIZE];
            int rc = GetAdapterAttributes(board, attrs);
            printf("model %d rc=%d %s\n", board, rc, rc == 0 ? attrs + 128 : "-");
        } else if (name == "stats") {
            long long counters[15] = {};
            int rc = GetPortStatistics(board, 0, counters);
            printf("stats %d rc=%d %lld %lld\n", board, rc, counters[0], counters[1]);
        } else if (name == "reset") {
            printf("reset %d rc=%d\n", board, ResetStatistics(board));
        } else if (name == "refresh") {
            printf("refresh %d rc=%d\n", board, RefreshInformation(board));
        } else if (name == "disc") {
            size_t second = op.find(':', op.find(':') + 1);
            unsigned index = second == std::string::npos ? 0 : static_cast<unsigned>(atoi(op.c_str() + second + 1));
            static unsigned char attrs[MBZ_PORT_ATTRIBUTES_SIZE];
            int rc = GetDiscoveredPortAttributes(board, 0, index, attrs);
            unsigned fcid;
            memcpy(&fcid, attrs + MBZ_PORT_ATTR_PORT_FC_ID, 4);
            printf("disc %d:%u rc=%d fcid=0x%06x\n", board, index, rc, rc == 0 ? fcid : 0);
        } else if (name == "mbox") {
            adapter_mailbox_t mb;
            memset(&mb, 0, sizeof mb);
            mb.command = 0x21;
            int rc = IssueMbox(board, &mb, 8, 32, 3);
            printf("mbox %d rc=%d status=%u\n", board, rc, mb.status);
        } else if (name == "free") {
            printf("free rc=%d\n", FreeDiagEnv());
        } else {
            fprintf(stderr, "unknown operation %s\n", op.c_str());
            return 2;
        }
    }
    return 0;
}
