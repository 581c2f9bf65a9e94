// Firmware image files as a user hands them in: the relative and absolute
// formats with their lengths, checksums and load-header chains, downloaded
// into the adapter model. Input: one selector byte (adapter family, byte
// order, entry point, flash-full answers), then the file.
//
// Beyond the sanitizers it checks what a download promises: a refused image
// reaches no flash, no piece lands in flash that was not erased first, and
// the image buffer is released.
#include "fc_fuzz_support.h"
#include "flash.h"
#include "quorexadapter.h"
#include "quorexhbaapi.h"

#include <mbz/mbz.h>

#include <set>
#include <vector>

namespace {

const char *kScenario =
    "revision 4 0\nmajor 245\nboard 0\n"
    "info 0x0f001a2b 0x41 0x08 0x1234 0x5 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
    "devid 0x0f00\nsli 3\n"
    "adapter manufacturer=Quorex model=QX2 ports=1 node_wwn=20:00:00:00:c9:00:00:01\n"
    "port 0 wwn=10:00:00:00:c9:00:00:01 node=20:00:00:00:c9:00:00:01 fcid=0x010100\n";

// JEDEC words of the families 0xF800, 0xF700, 0xF802, 0xF900, 0x1AE5 and of
// an adapter of no known family.
const uint32_t kJedec[8] = {0x210, 0x200, 0x250, 0x260, 0x1ACC0, 0, 0x210, 0x250};

bool refusal(int rc) {
    uint32_t step = static_cast<uint32_t>(rc) & 0xFFFF0000u;
    return step == static_cast<uint32_t>(QX_E_FILE) ||
           step == static_cast<uint32_t>(QX_E_CHECKSUM) ||
           step == static_cast<uint32_t>(QX_E_IMAGE);
}

void check(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "firmware download: %s\n", what);
        abort();
    }
}

int download(uint8_t selector, std::vector<uint8_t> &file) {
    int mode = (selector >> 4) & 3;
    if (mode < 2) {
        // by path: the file name decides the checksum type
        const char *path = mode == 0 ? "/tmp/fuzz.img" : "/tmp/fuzz.aif";
        FILE *f = fopen(path, "wb");
        if (!f)
            return 0;
        fwrite(file.data(), 1, file.size(), f);
        fclose(f);
        return UpdateDuskrayFirmware(0, path);
    }
    FILE *f = fmemopen(file.data(), file.size(), "rb");
    if (!f)
        return 0;
    int rc;
    if (mode == 2) {
        rc = StartRelativeDownloadWithFeedback(0, 2, 0, f, nullptr, nullptr);
    } else {
        uint32_t header[32], words[QX_WAKEUP_WORDS];
        BuildWakeupParms(0, f, header, words);
        GetAbsImageType(f);
        GetImageType(f);
        rewind(f);
        rc = StartAbsDownloadWithFeedback(
            0, f, selector & 0x80 ? 2 : 1, [](const char *) {}, [](int) {});
    }
    fclose(f);
    return rc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argv) {
    fcfuzz::prepareDriver(*argv, kScenario);
    if (InitDiagEnv(adapters, QUOREX_BOARD_RECORDS) != 1) {
        fprintf(stderr, "no board\n");
        exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    fcsim::resetStores();
    fcsim::enableStore(0);
    fcsim::setMemoryWord(0, 0x80001C, kJedec[selector & 7]);
    fcsim::setControlRegister(0, 8, 0x00C00000);
    fcsim::setStoreRegion(0, 4, std::vector<uint8_t>(60, 0));
    if (selector & 0x40)
        fcsim::failMailbox(0, 28, QX_FLASH_FULL_STATUS, selector & 0x80 ? 2 : 1);
    gHostEndian = (selector >> 3) & 1;
    std::vector<uint8_t> file(data + 1, data + size);

    int rc = download(selector, file);

    check(filebuf == nullptr, "image buffer left allocated");
    std::vector<fcsim::FlashOp> ops = fcsim::flashOps(0);
    if (refusal(rc))
        check(ops.empty(), "a refused image reached the adapter");
    std::vector<uint32_t> erases = fcsim::flashErases(0);
    std::set<uint32_t> erased(erases.begin(), erases.end());
    for (const fcsim::FlashOp &op : ops) {
        if (op.command != 1 || op.flags == 0x1A)
            continue;
        for (uint64_t a = op.w3; a < static_cast<uint64_t>(op.w3) + op.data.size();
             a += 0x10000 - (a & 0xFFFF))
            check(erased.count(static_cast<uint32_t>(a) & ~0xFFFFu) == 1,
                  "a piece went into flash not erased");
        if (op.data.size())
            check(erased.count(static_cast<uint32_t>(op.w3 + op.data.size() - 1) & ~0xFFFFu) == 1,
                  "a piece went into flash not erased");
    }
    fcsim::clearLog();
    return 0;
}
