/*
 * Prepares a simulated one-board driver for each adapter test, filters the requests it logged and
 * builds firmware images with valid checksums. SetUp() clears the log after probing, so the
 * request helpers see only what the test itself caused. The image builders work on host-order
 * words, which bigEndian() turns into file bytes for writeFile(). Tests must run in the sandbox,
 * because set-up rewrites /proc/devices and removes the device node.
 */
#include "adapter_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace adtest {

namespace {

const char *kScenario =
    "revision 4 0\nmajor 245\n"
    "board 0\n"
    "info 0x0f001a2b 0x41 0x08 0x1234 0x5 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
    "devid 0x0f00\nsli 3\n"
    "adapter manufacturer=Quorex model=QX2 ports=1 node_wwn=20:00:00:00:c9:00:00:01\n"
    "port 0 wwn=10:00:00:00:c9:00:00:01 node=20:00:00:00:c9:00:00:01 fcid=0x010100\n";

uint32_t rotl(uint32_t v) {
    return v << 1 | v >> 31;
}

} // namespace

std::vector<fcsim::Entry> requests(uint32_t command) {
    std::vector<fcsim::Entry> out;
    for (const fcsim::Entry &e : fcsim::log())
        if (e.command == command)
            out.push_back(e);
    return out;
}

std::vector<fcsim::Entry> mailboxes(uint8_t code) {
    std::vector<fcsim::Entry> out;
    for (const fcsim::Entry &e : requests(103))
        if (e.input.size() >= 2 && e.input[1] == code)
            out.push_back(e);
    return out;
}

// Returns 0 for a word beyond the input, so a short request looks the same as a zero word.
uint32_t inWord(const fcsim::Entry &e, unsigned n) {
    uint32_t v = 0;
    if ((n + 1) * 4 <= e.input.size())
        memcpy(&v, e.input.data() + 4 * n, 4);
    return v;
}

size_t adapterWrites() {
    size_t n = requests(111).size() + requests(105).size() + fcsim::flashOps(kBoard).size();
    return n;
}

std::vector<uint8_t> bigEndian(const std::vector<uint32_t> &words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<uint8_t>(w >> s));
    return out;
}

std::vector<uint8_t> hostOrder(const std::vector<uint8_t> &file) {
    std::vector<uint8_t> out(file.size());
    // Reverses each group of four: byte 5 comes from 4 + 3 - 1 = 6. The size must be a multiple of
    // 4, or the last group reads past the end.
    for (size_t i = 0; i < file.size(); i++)
        out[i] = file[(i & ~size_t(3)) + 3 - (i & 3)];
    return out;
}

// The returned word equals the rotated running sum, so XORing it in next gives 0. For a single
// word 0 the sum is 0x55555555 and the result 0xAAAAAAAA. The list must not be empty.
uint32_t checksumFixer(const std::vector<uint32_t> &before) {
    uint32_t c = 0x55555555u ^ before[0];
    for (size_t i = 1; i < before.size(); i++)
        c = rotl(c) ^ before[i];
    return rotl(c);
}

void fixFileChecksum(std::vector<uint32_t> &words) {
    words.back() = checksumFixer(std::vector<uint32_t>(words.begin(), words.end() - 1));
}

std::vector<uint32_t> relativeWords(uint32_t id, uint32_t id2, uint32_t total) {
    std::vector<uint32_t> w(total / 4);
    w[0] = total;
    w[1] = id;
    w[2] = id2;
    for (size_t i = 3; i < w.size(); i++)
        w[i] = 0x01020304u * static_cast<uint32_t>(i);
    // Must precede the file checksum, which also covers this word.
    w[11] = checksumFixer(std::vector<uint32_t>(w.begin() + 1, w.begin() + 11));
    fixFileChecksum(w);
    return w;
}

std::vector<uint32_t> absoluteWords(uint32_t ro, uint32_t rw, uint32_t base, int checksum_type,
                                    const std::vector<LoadHeader> &headers, uint32_t family_word) {
    size_t words = (128 + ro + rw) / 4 + (checksum_type == 1 ? 1 : 0);
    std::vector<uint32_t> w(words);
    for (size_t i = 32; i < w.size(); i++)
        w[i] = 0xA5000000u + static_cast<uint32_t>(i);
    w[0] = 0xE1A00000u;
    w[5] = ro;
    w[6] = rw;
    w[10] = base;
    // The chain starts at word 32 for base 0x20000, otherwise at word 32800. An image too short
    // for that gets no headers.
    size_t at = (base == 0x20000 ? 128 : 0x20080) / 4;
    for (const LoadHeader &h : headers) {
        if (at + 12 > w.size())
            break;
        for (int i = 0; i < 12; i++)
            w[at + i] = 0;
        w[at] = h.next;
        w[at + 1] = h.id;
        w[at + 2] = h.word;
        if (h.next == 0xFFFFFFFFu)
            break;
        // The distance is in bytes: 48 places the next header directly behind this 12-word one.
        at += h.next / 4;
    }
    if (w.size() > 624 / 4)
        w[624 / 4] = family_word;
    if (checksum_type == 1)
        fixFileChecksum(w);
    return w;
}

std::string writeFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::string path = "/tmp/" + name;
    std::string dir = path.substr(0, path.rfind('/'));
    mkdir(dir.c_str(), 0755);
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    return path;
}

void Adapter::SetUp() {
    {
        // The inner scope closes the file, so its text is written out before the library looks for
        // the driver. The 245 must match the scenario's major.
        std::ofstream f("/proc/devices", std::ios::trunc);
        f << "Character devices:\n  1 mem\n245 nrvqmbz\n";
    }
    unlink(fcsim::kDevicePath);
    std::string error;
    ASSERT_TRUE(fcsim::load(kScenario, &error)) << error;
    fcsim::resetStores();
    fcsim::enableStore(kBoard);
    ASSERT_EQ(1, InitDiagEnv(adapters, QUOREX_BOARD_RECORDS));
    gErrorData = {0, 0};
    gHostEndian = 0;
    fcsim::clearLog();
}

void Adapter::TearDown() {
    FreeDiagEnv();
    fcsim::resetStores();
}

void Adapter::setFamilyF800() {
    fcsim::setMemoryWord(kBoard, 0x80001C, 0x00000210);
}

} // namespace adtest

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The library creates /dev/nrvqmbz: only ever inside the sandbox.
    bool listing = false;
    // Listing is allowed outside the sandbox because it runs no SetUp().
    for (int i = 1; i < argc; i++)
        listing |= std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0;
    if (!getenv("FCSIM_SANDBOXED") && !listing) {
        fprintf(stderr, "run through tests/fc/mbz/sandboxed.py\n");
        return 2;
    }
    umask(0);
    return RUN_ALL_TESTS();
}
