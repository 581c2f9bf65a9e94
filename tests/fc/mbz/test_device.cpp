// Device node, revision handshake, board probe, index map, environments and
// versions.
#include "support.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace fctest;

namespace {

struct Captured {
    int boards;
    std::string out;
};

// Runs the probe with standard output redirected and returns the board count with whatever was
// printed. The flush pushes buffered text into the capture before it is read back, and reading it
// also ends the capture, so calls can follow one another.
Captured probeCapturing(mbz_board_info_t *records, uint32_t capacity) {
    testing::internal::CaptureStdout();
    int n = InitDiagEnv(records, capacity);
    fflush(stdout);
    return {n, testing::internal::GetCapturedStdout()};
}

} // namespace

// The map is read by library index and gives the driver number, with -1 for an index that has no
// board. Driver numbers 1 and 2 are empty, so board 3 moves up to index 1.
TEST_F(Mbz, ProbeMapsBoardsAtDriverNumbersZeroAndThreeToDenseIndexes) {
    EXPECT_EQ(0, mbz::mbz_brdno[0]);
    EXPECT_EQ(3, mbz::mbz_brdno[1]);
    for (int i = 2; i < MBZ_MAX_BOARDS; i++)
        EXPECT_EQ(-1, mbz::mbz_brdno[i]) << i;
    EXPECT_EQ(2, mbz::mbnrvq_brdCnt);
    EXPECT_EQ(1, mbz::mbz_state[0]);
    EXPECT_EQ(2, mbz::mbz_state[1]); // word 5 is 0x80000000

    // a request for index 1 reaches driver board 3
    uint8_t attrs[MBZ_ADAPTER_ATTRIBUTES_SIZE];
    ASSERT_EQ(0, GetAdapterAttributes(1, attrs));
    ASSERT_EQ(1u, requestCount());
    EXPECT_EQ(3, fcsim::log()[0].board);
}

// The record is filled in around the caller's bytes rather than cleared first: caller_area and
// unused keep the 0xEE they held before the probe.
TEST_F(Mbz, ProbeWritesOneRecordPerBoardAndKeepsTheCallersBytes) {
    const mbz_board_info_t &b0 = boards[0];
    EXPECT_EQ(0x0f001a2bu, b0.pci_identity);
    EXPECT_EQ(0x41u, b0.pci_bus);
    EXPECT_EQ(0x08u, b0.pci_devfn);
    EXPECT_EQ(0x34, b0.word3_low);
    EXPECT_EQ(5u, b0.word4);
    EXPECT_EQ(0, b0.word5);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(0x60u + i, b0.words6_17[i]);
    const mbz_board_info_t &b1 = boards[1];
    EXPECT_EQ(0x07141a2bu, b1.pci_identity);
    EXPECT_EQ(static_cast<int32_t>(0x80000000u), b1.word5);
    EXPECT_EQ(12u, b1.words6_17[11]);
    for (const mbz_board_info_t *b : {&b0, &b1}) {
        for (uint8_t c : b->caller_area)
            EXPECT_EQ(0xEE, c);
        for (uint8_t c : b->unused)
            EXPECT_EQ(0xEE, c);
    }
    // nothing beyond the boards found
    const uint8_t *third = reinterpret_cast<const uint8_t *>(&boards[2]);
    // Two boards were found, so the third record must stay filler from its first byte to its last.
    for (size_t i = 0; i < sizeof(mbz_board_info_t); i++)
        EXPECT_EQ(0xEE, third[i]);
}

TEST_F(Mbz, ProbeSendsTheHandshakeThenBoardInformationForEveryDriverNumber) {
    load(scenarioText("two_boards.scn"));
    ASSERT_EQ(2, probe());
    std::vector<fcsim::Entry> log = fcsim::log();
    // One handshake and one information request for each of the 32 driver numbers. The probe can't
    // stop at the first ENODEV, since number 3 answers after 1 and 2 have failed.
    ASSERT_EQ(33u, log.size());
    EXPECT_EQ(104u, log[0].command);
    EXPECT_EQ(0, log[0].board);
    EXPECT_EQ(8u, log[0].out_size);
    for (int i = 0; i < 32; i++) {
        // Entry 0 is the handshake, so the request for driver number i is at i + 1.
        const fcsim::Entry &e = log[i + 1];
        EXPECT_EQ(107u, e.command);
        EXPECT_EQ(i, e.board);
        EXPECT_EQ(84u, e.out_size);
        EXPECT_EQ(i == 0 || i == 3 ? 0 : ENODEV, e.err) << i;
    }
    for (const fcsim::Entry &e : log) {
        EXPECT_EQ(0xC040FC01ul, e.request);
        EXPECT_EQ(1u, e.control);
        EXPECT_EQ(0, e.reserved0);
        EXPECT_EQ(0, e.reserved1);
        EXPECT_EQ(0u, e.reserved);
    }
}

TEST_F(Mbz, RevisionMismatchIsReportedAndTheProbeGoesOn) {
    // Only the minor number differs, 4.1 against 4.0, and that is enough for the message. The text
    // is compared exactly, including its spelling and the line end.
    load(scenarioText("two_boards.scn") + "revision 4 1\n");
    Captured c = probeCapturing(boards, MBZ_MAX_BOARDS);
    EXPECT_EQ(2, c.boards);
    EXPECT_EQ(
        "Driver nrvqmbz is incompatable with libmbz. The driver is 4.1; must be at MBZ Rev 4.0\n",
        c.out);
}

TEST_F(Mbz, MatchingRevisionPrintsNothing) {
    Captured c = probeCapturing(boards, MBZ_MAX_BOARDS);
    EXPECT_EQ(2, c.boards);
    EXPECT_EQ("", c.out);
}

TEST_F(Mbz, MissingNodeIsCreatedAsCharacterDeviceWithMode0664) {
    removeNode();
    ASSERT_EQ(2, probe());
    struct stat st;
    ASSERT_EQ(0, stat("/dev/nrvqmbz", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // The exact mode matters because mknod applies the umask: under 022, a plain 0664 would come
    // out as 0644.
    EXPECT_EQ(0664u, st.st_mode & 07777);
    EXPECT_EQ(makedev(245, 0), st.st_rdev);
}

TEST_F(Mbz, NodeWithWrongMajorIsRecreatedAndOneWithTheRightMajorIsReused) {
    // An existing node is not enough. Its major has to be the driver's 245, otherwise the requests
    // would go to another device.
    makeNode(200);
    ASSERT_EQ(2, probe());
    struct stat st;
    ASSERT_EQ(0, stat("/dev/nrvqmbz", &st));
    EXPECT_EQ(makedev(245, 0), st.st_rdev);
    EXPECT_EQ(0664u, st.st_mode & 07777);

    makeNode(245); // mode 0600: a reused node keeps it
    ASSERT_EQ(2, probe());
    ASSERT_EQ(0, stat("/dev/nrvqmbz", &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST_F(Mbz, NoDriverLineMeansNoBoardsNoMessageAndTablesUntouched) {
    writeProcDevices("Character devices:\n  1 mem\n  4 tty\n");
    // Filled again because the earlier probe wrote records here; byte 28 lies in a part that a
    // successful probe overwrites.
    memset(boards, 0xEE, sizeof boards);
    Captured c = probeCapturing(boards, MBZ_MAX_BOARDS);
    EXPECT_EQ(0, c.boards);
    EXPECT_EQ("", c.out);
    // Without a driver line the probe ends before it sends anything, so the map from the last good
    // probe is still in place. A count of 0 therefore doesn't mean that the tables are empty.
    EXPECT_EQ(0u, requestCount());
    EXPECT_EQ(3, mbz::mbz_brdno[1]); // the earlier probe's map stays
    EXPECT_EQ(0xEE, reinterpret_cast<uint8_t *>(boards)[28]);
}

TEST_F(Mbz, DeviceThatDoesNotOpenGivesNoBoards) {
    // The driver is still listed here and only the open fails, so unlike the case without a driver
    // line this one prints a message.
    load("absent\n" + scenarioText("two_boards.scn"));
    Captured c = probeCapturing(boards, MBZ_MAX_BOARDS);
    EXPECT_EQ(0, c.boards);
    EXPECT_EQ("Unable to open nrvqmbz\n", c.out);
}

TEST_F(Mbz, DriverThatAnswersNothingGivesNoBoardsAndLeaksNoDescriptor) {
    // The descriptor of the earlier probe is closed first, so that the count starts at 0 and a
    // descriptor left by the failed probe would show as 1.
    FreeDiagEnv();
    ASSERT_EQ(0, fcsim::openDescriptors());
    load("silent\n" + scenarioText("two_boards.scn"));
    Captured c = probeCapturing(boards, MBZ_MAX_BOARDS);
    EXPECT_EQ(0, c.boards);
    EXPECT_EQ("Unable to initialize lib mbz.\n", c.out);
    EXPECT_EQ(0, fcsim::openDescriptors());
}

TEST_F(Mbz, FreeWithoutADeviceLeavesStandardInputOpen) {
    FreeDiagEnv();
    writeProcDevices("Character devices:\n");
    ASSERT_EQ(0, probe());
    // Descriptor 0 is standard input. If the free took 0 for an open device, it would close it,
    // and F_GETFD would then return -1. Both forms of the free are called with nothing open and
    // must still return 0.
    ASSERT_NE(-1, fcntl(0, F_GETFD));
    EXPECT_EQ(0, FreeDiagEnv());
    EXPECT_EQ(0, MBZ_FreeDiagEnv());
    EXPECT_NE(-1, fcntl(0, F_GETFD));
}

TEST_F(Mbz, SecondProbeReplacesTheFirstDescriptor) {
    ASSERT_EQ(1, fcsim::openDescriptors());
    ASSERT_EQ(2, probe());
    // Still one and not two: the new probe must let go of the old descriptor, or each further
    // probe would leak one.
    EXPECT_EQ(1, fcsim::openDescriptors());
    FreeDiagEnv();
    EXPECT_EQ(0, fcsim::openDescriptors());
    // after the free every request fails cleanly
    uint8_t attrs[MBZ_ADAPTER_ATTRIBUTES_SIZE];
    EXPECT_EQ(1, GetAdapterAttributes(0, attrs));
}

TEST_F(Mbz, ProbeWritesNoMoreRecordsThanTheCallerHolds) {
    // The second record is a guard behind the capacity of 1 passed to the probe.
    mbz_board_info_t one[2];
    memset(one, 0xEE, sizeof one);
    EXPECT_EQ(1, InitDiagEnv(one, 1));
    EXPECT_EQ(0x0f001a2bu, one[0].pci_identity);
    EXPECT_EQ(0xEE, reinterpret_cast<uint8_t *>(&one[1])[28]);
    // the board without a record is not mapped
    EXPECT_EQ(-1, mbz::mbz_brdno[1]);
    uint8_t attrs[MBZ_ADAPTER_ATTRIBUTES_SIZE];
    fcsim::clearLog();
    // Index 1 worked with a larger capacity but is unmapped now, so the call fails in the library
    // and the log stays empty.
    EXPECT_EQ(1, GetAdapterAttributes(1, attrs));
    EXPECT_EQ(0u, requestCount());
    // With capacity 0 no record is written, so the null pointer is accepted.
    EXPECT_EQ(0, InitDiagEnv(nullptr, 0));
}

TEST_F(Mbz, ExtendedProbeRecordsOnlyBoardsBelowTheMaximum) {
    mbz_board_info_ex_t ex[4];
    memset(ex, 0xEE, sizeof ex);
    // The second argument is compared with driver numbers, not with the number of records: at 3,
    // board 3 gets no record although it is counted and mapped. With 4 it does, in ex[1], because
    // records are placed by library index.
    EXPECT_EQ(2, MBZ_InitDiagEnv(ex, 3));
    EXPECT_EQ(0x0f001a2bu, ex[0].pci_identity);
    EXPECT_EQ(0x50, ex[0].answer_byte80);
    EXPECT_EQ(10, ex[0].ten);
    EXPECT_EQ(0x1234, ex[0].word3_low);
    EXPECT_EQ(0x60, ex[0].answer24_39[0]);
    EXPECT_EQ(0x70, ex[0].answer72_79[0]);
    EXPECT_EQ(0xEE, reinterpret_cast<uint8_t *>(&ex[1])[28]); // driver board 3 is not below 3
    EXPECT_EQ(3, mbz::mbz_brdno[1]);                          // but it is mapped
    EXPECT_EQ(2, MBZ_InitDiagEnv(ex, 4));
    EXPECT_EQ(0x07141a2bu, ex[1].pci_identity);
    EXPECT_EQ(0x99, ex[1].answer_byte80);
}

TEST_F(Mbz, RuncmdRefusesIndexesWithoutABoardWithoutARequest) {
    // Index 2 is the first one after the two mapped boards, and the others go on to negative and
    // very large values. errno is cleared each time, so ENODEV has to come from the call being
    // checked.
    for (int index : {2, 31, 32, -1, 1000}) {
        mbz_cmd_block_t b;
        memset(&b, 0, sizeof b);
        b.board = static_cast<int16_t>(index);
        b.command = 300;
        errno = 0;
        EXPECT_EQ(22, runcmd(&b)) << index;
        EXPECT_EQ(ENODEV, errno);
    }
    EXPECT_EQ(0u, requestCount());
    mbz_cmd_block_t b;
    memset(&b, 0, sizeof b);
    b.board = 1;
    b.command = 154;
    uint16_t speed = 0;
    b.out_buf = reinterpret_cast<uintptr_t>(&speed);
    b.out_size = 2;
    EXPECT_EQ(0, runcmd(&b));
    // runcmd changes the caller's block: the index 1 has become driver number 3. To send the block
    // again, set board first, since 3 would be looked up as an index and has no board.
    EXPECT_EQ(3, b.board);
    EXPECT_EQ(1u, b.control);
    EXPECT_EQ(16, speed);
}

TEST_F(Mbz, RuncmdReportsDriverFailureAs22WithErrno) {
    fcsim::fail(0, 300, EBUSY);
    mbz_cmd_block_t b;
    memset(&b, 0, sizeof b);
    // The zeroed block addresses index 0, which is driver board 0, the one set to fail.
    b.command = 300;
    EXPECT_EQ(22, runcmd(&b));
    EXPECT_EQ(EBUSY, errno);
}

TEST_F(Mbz, Versions) {
    char text[32];
    // The result 5 is the length of "1.0.4" without the terminator. With the buffer full of 'x',
    // the string comparison passes only if the terminator is written as well.
    memset(text, 'x', sizeof text);
    EXPECT_EQ(5, MBZ_GetLibVer(text));
    EXPECT_STREQ("1.0.4", text);
    int major = -1, minor = -1;
    EXPECT_EQ(0, GetMbzRev(&major, &minor));
    EXPECT_EQ(4, major);
    EXPECT_EQ(0, minor);
}

TEST_F(Mbz, SetBrdEnvSendsSixteenPlusTheEnvironment) {
    struct Case {
        uint32_t env;
        std::vector<uint32_t> values;
        int result;
    };
    // The request value is 16 plus the environment, so 3 goes out as 19. Environment 5 is refused
    // without a request and returns 0, and the state stays at the 4 set by the case before it.
    for (const Case &c :
         std::vector<Case>{{0, {16}, 0}, {1, {17}, 1}, {3, {19}, 3}, {4, {20}, 4}, {5, {}, 0}}) {
        fcsim::clearLog();
        EXPECT_EQ(c.result, SetBrdEnv(0, c.env)) << c.env;
        std::vector<fcsim::Entry> sent = requests(108);
        ASSERT_EQ(c.values.size(), sent.size()) << c.env;
        for (size_t i = 0; i < sent.size(); i++) {
            EXPECT_EQ(c.values[i], sent[i].arg1);
            EXPECT_EQ(4u, sent[i].out_size);
        }
    }
    EXPECT_EQ(4, mbz::mbz_state[0]);
    EXPECT_EQ(0, SetBrdEnv(5, 1)); // no such board
    fcsim::fail(0, 108, EIO);
    // A failed request returns 0, which is also the result of a successful change to environment
    // 0, so the return value alone doesn't tell the two apart.
    EXPECT_EQ(0, SetBrdEnv(0, 1));
    EXPECT_EQ(4, mbz::mbz_state[0]); // a failure leaves the state
}

TEST_F(Mbz, SetBrdEnvTwoWaitsWhileTheBoardAnswersTwo) {
    std::string text = scenarioText("two_boards.scn");
    // board 0 (state 1) answers the first two requests of value 16 with 2
    text.insert(text.find("mbox code=0x21 status=0\n"), "env16 2 2 0\n");
    load(text);
    ASSERT_EQ(2, probe());
    fcsim::clearLog();
    EXPECT_EQ(2, SetBrdEnv(0, 2));
    std::vector<fcsim::Entry> sent = requests(108);
    // The 16 is repeated until the answer is no longer 2: 2, 2, then 0. Only then does 18, which
    // is 16 + 2, ask for the environment itself.
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ(16u, sent[0].arg1);
    EXPECT_EQ(16u, sent[1].arg1);
    EXPECT_EQ(16u, sent[2].arg1);
    EXPECT_EQ(18u, sent[3].arg1);
    EXPECT_EQ(2, mbz::mbz_state[0]);
}

TEST_F(Mbz, SetBrdEnvTwoOnABoardInStateTwoReturnsAtOnce) {
    std::string text = scenarioText("two_boards.scn");
    text += "env16 2 2 0\n"; // board 3 is the last board of the file
    load(text);
    ASSERT_EQ(2, probe());
    ASSERT_EQ(2, mbz::mbz_state[1]);
    fcsim::clearLog();
    // The answers are the same as in the waiting case, but this board is already in state 2, so
    // the first 2 is taken as the result and no 18 follows.
    EXPECT_EQ(2, SetBrdEnv(1, 2));
    EXPECT_EQ(1u, requests(108).size());
}

TEST_F(Mbz, SetDiagEnvStopsAfterTheFirstZero) {
    // Both boards answer 1, so each gets a request. With 0 the first answer already ends the loop
    // and board 3 is never asked.
    EXPECT_EQ(1, SetDiagEnv(1));
    EXPECT_EQ(2u, requests(108).size());
    fcsim::clearLog();
    EXPECT_EQ(0, SetDiagEnv(0)); // board 0 answers 0
    EXPECT_EQ(1u, requests(108).size());
}

TEST_F(Mbz, SetDumpEnv) {
    EXPECT_EQ(2, MBZ_SetDumpEnv(1, 2)); // SLI-4 device id 0x0714
    EXPECT_TRUE(requests(108).empty());
    EXPECT_EQ(2, MBZ_SetDumpEnv(0, 2)); // sent as 4, answered 4, reported 2
    ASSERT_EQ(1u, requests(108).size());
    // Environment 2 is translated to 4 for this board, hence 16 + 4 = 20, and the answer is turned
    // back into 2 for the caller.
    EXPECT_EQ(20u, requests(108)[0].arg1);
    EXPECT_EQ(1, MBZ_SetDumpEnv(0, 1));
    // The call depends on command 113 as well, and its failure is passed on as 22 instead of an
    // environment.
    fcsim::fail(0, 113, EIO);
    EXPECT_EQ(22, MBZ_SetDumpEnv(0, 2));
}

TEST_F(Mbz, DriverInformationRecord) {
    mbz_drv_info_t info;
    memset(&info, 0xEE, sizeof info);
    info.caller_byte = 7;
    ASSERT_EQ(0, MBZ_GetDrvInfo(0, &info));
    EXPECT_EQ(7, info.caller_byte);
    EXPECT_EQ(21, info.b21);
    EXPECT_EQ(5, info.b5);
    EXPECT_EQ(0, info.b0);
    EXPECT_EQ(1, info.b1);
    // Comparing the full 16 bytes also checks the padding: 11 characters of text and 5 zeros, with
    // none of the 0xEE filler left.
    EXPECT_EQ(0, memcmp(info.driver_version, "8.2.0.1-drv\0\0\0\0\0", 16));
    EXPECT_EQ(0, memcmp(info.driver_name, "nrvqmbz\0", 8));
    EXPECT_EQ(0, memcmp(info.drv_info0_15, "nrvqmbz-8.2.0\0\0\0", 16));
    EXPECT_EQ(0, memcmp(info.drv_info64_71, "rel82\0\0\0", 8));
    EXPECT_EQ(0x010100u, info.port_fc_id);
    const uint8_t wwn[8] = {0x10, 0, 0, 0, 0xc9, 0, 0, 1};
    EXPECT_EQ(0, memcmp(info.port_wwn, wwn, 8));
    EXPECT_EQ(3u, info.sli_mode);
    EXPECT_EQ(0x104u, info.drv_info104);
    EXPECT_EQ(0x108u, info.drv_info108);
    std::vector<uint32_t> sent;
    for (const fcsim::Entry &e : fcsim::log())
        sent.push_back(e.command);
    // The record is put together from three requests, sent in this order.
    EXPECT_EQ((std::vector<uint32_t>{113, 300, 301}), sent);

    uint32_t mode = 0;
    EXPECT_EQ(0, get_sli_mode(1, &mode));
    EXPECT_EQ(4u, mode);
    // The failure hits the last of the three requests, after the first two have succeeded. b21
    // keeps its filler all the same, and get_sli_mode likewise leaves the caller's 99 alone.
    fcsim::fail(3, 301, EIO, -1);
    mode = 99;
    memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(2, MBZ_GetDrvInfo(1, &info));
    EXPECT_EQ(0xEE, info.b21);
    EXPECT_EQ(2, get_sli_mode(1, &mode));
    EXPECT_EQ(99u, mode);
}

TEST_F(Mbz, ModelKeepsABoundedLogAndNoneWhenRecordingIsOff) {
    uint8_t attrs[MBZ_ADAPTER_ATTRIBUTES_SIZE];
    fcsim::clearLog();
    // Ten more requests than the log can hold, alternating between the two boards. The last i is
    // kLogLimit + 9, and it is odd, so for driver board 3, only while kLogLimit is even.
    for (size_t i = 0; i < fcsim::kLogLimit + 10; i++)
        ASSERT_EQ(0, GetAdapterAttributes(i % 2, attrs));
    std::vector<fcsim::Entry> log = fcsim::log();
    // The log may drop several old entries at once, so the size is checked as a range; the order
    // of the newest ones has to survive.
    EXPECT_LE(log.size(), fcsim::kLogLimit);
    EXPECT_GE(log.size(), fcsim::kLogLimit / 2);
    EXPECT_EQ(3, log.back().board); // the newest request is the last one kept
    EXPECT_EQ(0, log[log.size() - 2].board);

    fcsim::setRecording(false);
    ASSERT_EQ(0, GetAdapterAttributes(0, attrs));
    // The log was well filled a moment ago, so a count of 0 shows that switching recording off
    // also empties it. After switching it on again, only the new request is counted.
    EXPECT_EQ(0u, requestCount());
    fcsim::setRecording(true);
    ASSERT_EQ(0, GetAdapterAttributes(0, attrs));
    EXPECT_EQ(1u, requestCount());
}
