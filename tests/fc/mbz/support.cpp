/*
 * Gives each libmbz test the same start: a /proc/devices listing with the driver in it, no device
 * node, the two-board scenario loaded and the library probed. Tests then read the model's request
 * log through requests and requestCount. main refuses to run tests outside the sandbox, because
 * the set-up overwrites system paths.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fctest {

std::string scenarioText(const std::string &name) {
    std::ifstream f(std::string(QZ_TEST_SOURCE_DIR) + "/sim/fcsim/scenarios/" + name);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

void writeProcDevices(const std::string &text) {
    std::ofstream f("/proc/devices", std::ios::trunc);
    f << text;
}

void removeNode() {
    unlink(fcsim::kDevicePath);
}

// The old node goes first, since mknod fails on a path that exists.
void makeNode(int major) {
    removeNode();
    ASSERT_EQ(0, mknod(fcsim::kDevicePath, S_IFCHR | 0600, makedev(major, 0)));
}

std::vector<fcsim::Entry> requests(uint32_t command, int board) {
    std::vector<fcsim::Entry> out;
    for (const fcsim::Entry &e : fcsim::log())
        if (e.command == command && (board < 0 || e.board == board))
            out.push_back(e);
    return out;
}

size_t requestCount() {
    return fcsim::log().size();
}

void Mbz::SetUp() {
    writeProcDevices("Character devices:\n  1 mem\n245 nrvqmbz\n");
    removeNode();
    load(scenarioText("two_boards.scn"));
    // A nonzero fill makes entries that the probe leaves alone differ from ones it cleared.
    memset(boards, 0xEE, sizeof boards);
    ASSERT_EQ(2, probe());
    // Drops the probe's own requests, so that tests count just what they cause.
    fcsim::clearLog();
}

void Mbz::TearDown() {
    FreeDiagEnv();
}

void Mbz::load(const std::string &text) {
    std::string error;
    ASSERT_TRUE(fcsim::load(text, &error)) << error;
}

int Mbz::probe() {
    return InitDiagEnv(boards, MBZ_MAX_BOARDS);
}

} // namespace fctest

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The library creates /dev/nrvqmbz: only ever inside the sandbox.
    if (!getenv("FCSIM_SANDBOXED") && !getenv("GTEST_LIST_ONLY")) {
        bool listing = false;
        // Listing the tests runs none of them, so it is allowed outside the sandbox.
        for (int i = 1; i < argc; i++)
            listing |= std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0;
        if (!listing) {
            fprintf(stderr, "run through tests/fc/mbz/sandboxed.py\n");
            return 2;
        }
    }
    umask(0);
    return RUN_ALL_TESTS();
}
