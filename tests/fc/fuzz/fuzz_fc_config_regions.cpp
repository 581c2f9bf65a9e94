// Configuration regions 22 and 23 as the adapter holds them (any length,
// any records), read and rewritten through both paths: the driver's region
// commands on the SLI-4 board and the dump and update mailboxes on the
// other. Input: a selector byte, the region-23 image, the region-22 image,
// then the caller's values.
//
// Beyond the sanitizers: a setting that is refused leaves region 23 as it was.
#include "fc_fuzz_support.h"

#include <mbz/mbz.h>

#include <vector>

namespace {

const int kMbx = 0;  // library index of the mailbox-path board (driver board 0)
const int kSli4 = 1; // the SLI-4 board (driver board 3)
const int kDriverBoard[2] = {0, 3};

void check(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "configuration regions: %s\n", what);
        abort();
    }
}

std::vector<uint8_t> image(fcfuzz::Input &in, bool whole, uint32_t whole_size) {
    uint32_t n = whole ? whole_size : (in.word() & 0x7FF);
    std::vector<uint8_t> v(n);
    in.bytes(v.data(), n);
    return v;
}

// A setting that fails must not have written region 23.
template <class Set> void setting(int board, Set set) {
    bool present = false;
    std::vector<uint8_t> before = fcsim::region(kDriverBoard[board], 23, &present);
    int rc = set();
    bool now_present = false;
    std::vector<uint8_t> after = fcsim::region(kDriverBoard[board], 23, &now_present);
    if (rc != 0)
        check(before == after && present == now_present, "a refused setting rewrote region 23");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
    std::string scenario =
        "revision 4 0\nmajor 245\n"
        "board 0\ninfo 0x0f001a2b 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\ndevid 0x0f00\nsli 3\n"
        "board 3\ninfo 0x07141a2b 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\ndevid 0x0714\nsli 4\n";
    fcfuzz::prepareDriver(*argv, scenario);
    static mbz_board_info_t boards[MBZ_MAX_BOARDS];
    if (InitDiagEnv(boards, MBZ_MAX_BOARDS) != 2) {
        fprintf(stderr, "boards missing\n");
        exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fcfuzz::Input in(data, size);
    uint8_t selector = in.byte();
    std::vector<uint8_t> r23 = image(in, selector & 1, 1024), r22 = image(in, selector & 2, 512);
    for (int d : kDriverBoard) {
        fcsim::setRegion(d, 23, r23, (selector & 4) == 0);
        fcsim::setRegion(d, 22, r22, (selector & 8) == 0);
    }

    mbz_fcoe_params_t params;
    in.bytes(&params, sizeof params);
    mbz_fcf_connect_list_t list;
    in.bytes(&list, sizeof list);
    list.count %= 20;
    uint16_t link = in.byte();
    uint8_t entries[40 * MBZ_REGION22_ENTRY_SIZE];
    in.bytes(entries, sizeof entries);
    uint32_t entry_count = in.byte() % 40;

    for (int board : {kMbx, kSli4}) {
        mbz_fcoe_params_t got;
        MBZ_FCoEGetParams(board, &got);
        setting(board, [&] { return MBZ_FCoESetParams(board, &params); });
        mbz_fcf_connect_list_t read;
        read.count = static_cast<uint8_t>(in.byte() % 20);
        MBZ_FCoEGetFCFConnectList(board, &read);
        setting(board, [&] {
            mbz_fcf_connect_list_t copy = list;
            return MBZ_FCoESetFCFConnectList(board, &copy);
        });
        uint16_t on = 0;
        MBZ_GetPersistLinkDown(board, &on);
        setting(board, [&] { return MBZ_SetPersistLinkDown(board, link); });
        uint8_t region22[MBZ_REGION22_SIZE];
        uint32_t count = 0;
        MBZ_GetRegion22(board, region22, &count);
        MBZ_SetRegion22(board, entries, entry_count);
    }

    // the driver's region commands with the caller's region, start and length
    uint8_t buffer[2048];
    uint32_t region = in.byte() % 40, start = in.word() % 2100,
             length = in.word() % (sizeof buffer + 1);
    MBZ_IssueDumpMBox(kSli4, 2, 0, region, start, buffer, &length);
    in.bytes(buffer, sizeof buffer);
    uint32_t status = 0;
    MBZ_IssueUpdateCfgMBox(kSli4, 2, in.byte() % 40, buffer, in.word() % (sizeof buffer + 1),
                           &status);
    fcsim::clearLog();
    return 0;
}
