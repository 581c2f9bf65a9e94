// The command wrappers, table-driven: for each wrapper the command number,
// the block's arguments and output size, the result on success and the
// result for each failure errno it tells apart.
#include "support.h"

#include <functional>
#include <sys/mman.h>
#include <unistd.h>

using namespace fctest;

namespace {

// Storage that a wrapper call reads or fills. The success call and each failure call of a row get
// a fresh one, so a length or count changed by one call cannot reach the next. The checks compare
// addresses of its members with pointers in the logged request, so it has to stay alive and in
// place until the check is done.
struct Buffers {
    std::vector<uint8_t> out = std::vector<uint8_t>(16384, 0);
    std::vector<uint8_t> list = std::vector<uint8_t>(16384, 0);
    // The GetPortAttributesByWWN row expects port 0x010200 for this name, so these bytes have to
    // agree with the scenario.
    uint8_t wwn[8] = {0x10, 0, 0, 0, 0xc9, 0, 0x02, 0x00};
    uint32_t length = 0;
    uint32_t value = 0;
    uint16_t speed = 0;
    mbz_loopback_test_t test = {};
    // The log holds pointers as integers, so an address is turned into one before comparing.
    uint64_t addr(const void *p) const { return reinterpret_cast<uintptr_t>(p); }
};

// One row of the table. call runs the wrapper, after which exactly one request with this command,
// board and out_size must be in the log. ok is not 0 for every wrapper: GetCfgParam gives 5 and
// GetNodeInfo 3, and both give 0 on failure. check is null where nothing more is compared.
struct WrapperCase {
    const char *name;
    uint32_t command;
    std::function<int(Buffers &)> call;
    uint32_t out_size;
    std::function<void(const fcsim::Entry &, Buffers &)> check;
    int ok;
    std::vector<std::pair<int, int>> failures; // errno -> result
    // The log and fcsim::fail use the driver's board number, not the library's index. Index 1 is
    // driver board 3, which is why the MBZ_GetQoSLinkSpeed row ends with 3.
    int driver_board = 0;
};

// Stores the number of entries the caller has room for, from which the wrapper works out its
// output size. The word is at offset 0 of most lists, but GetNodeStats has it at offset 4.
void setCount(Buffers &b, uint32_t count, size_t offset = 0) {
    memcpy(b.list.data() + offset, &count, 4);
}

std::vector<WrapperCase> cases() {
    using E = const fcsim::Entry &;
    using B = Buffers &;
    return {
        {"MBZ_EndLoopback", 1, [](B) { return MBZ_EndLoopback(0); }, 0, nullptr, 0, {{EIO, 1}}},
        {"GetNodeStats",
         4,
         [](B b) {
             // Room for 4 entries of 72 bytes behind an 8-byte header, so the request must
             // announce 4 * 72 + 8 = 296 bytes.
             setCount(b, 4, 4);
             return GetNodeStats(0, 7, b.list.data());
         },
         4 * 72 + 8,
         [](E e, B b) {
             EXPECT_EQ(7u, e.arg1);
             EXPECT_EQ(4u, e.arg2);
             EXPECT_EQ(b.addr(b.list.data()), e.out_buf);
         },
         0,
         {{EIO, 1}, {E2BIG, 1}}},
        {"MBZ_ResetAdapter",
         5,
         [](B) { return MBZ_ResetAdapter(0, 2); },
         0,
         [](E e, B) { EXPECT_EQ(2u, e.arg1); },
         0,
         {{EIO, 1}}},
        {"WritePciCfg",
         100,
         [](B b) { return WritePciCfg(0, b.out.data(), 0x10, 8); },
         0,
         [](E e, B b) {
             EXPECT_EQ(0x10u, e.arg1);
             EXPECT_EQ(8u, e.arg2);
             EXPECT_EQ(b.addr(b.out.data()), e.out_buf);
         },
         0,
         {{EIO, 22}}},
        {"MBZ_ReadPciCfg",
         101,
         [](B b) { return MBZ_ReadPciCfg(0, b.out.data(), 0, 4); },
         4,
         [](E e, B b) {
             EXPECT_EQ(0u, e.arg1);
             EXPECT_EQ(4u, e.arg2);
             // PCI configuration space starts with the vendor ID in the low half and the device ID
             // in the high half: 0x1a2b and 0x0f00 on this board.
             EXPECT_EQ(0x0f001a2bu, mbz::loadU32(b.out.data()));
         },
         0,
         {{EIO, 1}}},
        {"ReadPciCfg",
         101,
         [](B b) { return ReadPciCfg(0, b.out.data(), 2, 2); },
         2,
         [](E e, B) { EXPECT_EQ(2u, e.arg1); },
         0,
         {{EIO, 1}}},
        {"ReadMem",
         102,
         [](B b) { return ReadMem(0, b.out.data(), 0x100, 64); },
         64,
         [](E e, B) {
             EXPECT_EQ(0x100u, e.arg1);
             EXPECT_EQ(64u, e.arg2);
         },
         0,
         {{EIO, 22}}},
        {"WriteMem",
         111,
         [](B b) { return WriteMem(0, b.out.data(), 0x100, 64); },
         0,
         [](E e, B b) {
             EXPECT_EQ(64u, e.arg2);
             EXPECT_EQ(b.addr(b.out.data()), e.out_buf);
         },
         0,
         {{EIO, 22}}},
        {"WriteCtlReg",
         105,
         [](B b) {
             b.value = 0x55;
             return WriteCtlReg(0, &b.value, 0x40);
         },
         0,
         [](E e, B b) {
             EXPECT_EQ(0x40u, e.arg1);
             // The value itself travels in arg2, and the address of the caller's variable goes
             // along in out_buf.
             EXPECT_EQ(0x55u, e.arg2);
             EXPECT_EQ(b.addr(&b.value), e.out_buf);
         },
         0,
         {{EIO, 22}}},
        {"ReadCtlReg",
         106,
         [](B b) { return ReadCtlReg(0, &b.value, 0x40); },
         4,
         [](E e, B b) {
             EXPECT_EQ(0x40u, e.arg1);
             EXPECT_EQ(0xcafe0001u, b.value);
         },
         0,
         {{EIO, 22}}},
        {"GetCfgParam",
         109,
         [](B b) { return GetCfgParam(0, b.out.data()); },
         64 * 132,
         nullptr,
         5,
         {{EIO, 0}}},
        {"SetCfgParam",
         110,
         [](B) { return SetCfgParam(0, 3, 9); },
         0,
         [](E e, B) {
             EXPECT_EQ(3u, e.arg1);
             EXPECT_EQ(9u, e.arg2);
         },
         0,
         {{EIO, 1}}},
        {"GetVPDInfo",
         112,
         [](B b) {
             // The wrapper passes the first word of the caller's buffer on as arg4, so the buffer
             // is an input as well and has to be filled before the call.
             uint32_t first = 0x77;
             memcpy(b.out.data(), &first, 4);
             return GetVPDInfo(0, b.out.data());
         },
         616,
         [](E e, B) { EXPECT_EQ(0x77u, e.arg4); },
         0,
         {{EINVAL, 1}, {EIO, 3}}},
        {"MBZ_GetDriverDumpRegion",
         114,
         [](B b) {
             // The length goes in as the room available: 512 becomes the output size, and its
             // address is passed in arg2.
             b.length = 512;
             return MBZ_GetDriverDumpRegion(0, 2, b.out.data(), &b.length);
         },
         512,
         [](E e, B b) {
             EXPECT_EQ(2u, e.arg1);
             EXPECT_EQ(b.addr(&b.length), e.arg2);
             EXPECT_EQ(1u, e.arg4);
         },
         0,
         {{ENOMEM, 3}, {EINVAL, 2}, {ENOENT, 4}, {EIO, 1}}},
        {"MBZ_RunLoopbackTest",
         115,
         [](B b) {
             // The three values end up in different places of the request: 64 as the output size,
             // 9 in arg1 and the buffer address in out_buf.
             b.test = {64, 9, b.addr(b.out.data())};
             return MBZ_RunLoopbackTest(0, &b.test);
         },
         64,
         [](E e, B b) {
             EXPECT_EQ(9u, e.arg1);
             EXPECT_EQ(b.addr(b.out.data()), e.out_buf);
         },
         0,
         {{EIO, 6}, {ENODEV, 3}, {EINVAL, 1}}},
        {"MBZ_ConfigLoopback",
         116,
         [](B) { return MBZ_ConfigLoopback(0, 2, 5); },
         0,
         [](E e, B) {
             // The second argument is translated, 2 being sent as 4, while the third goes through
             // unchanged as 5.
             EXPECT_EQ(4u, e.arg4);
             EXPECT_EQ(5u, e.arg5);
         },
         0,
         {{ETIMEDOUT, 2}, {EIO, 1}}},
        {"MBZ_VPGetAttrib",
         118,
         [](B b) { return MBZ_VPGetAttrib(0, b.wwn, b.out.data()); },
         344,
         [](E e, B b) { EXPECT_EQ(b.addr(b.wwn), e.arg1); },
         0,
         {{ENOENT, 5}, {EIO, 5}, {EINVAL, 1}}},
        {"MBZ_VPGetList",
         119,
         [](B b) {
             // Room for 3 entries of 20 bytes after a 4-byte count gives 3 * 20 + 4 = 64 bytes of
             // output.
             setCount(b, 3);
             return MBZ_VPGetList(0, b.list.data());
         },
         3 * 20 + 4,
         [](E e, B b) { EXPECT_EQ(b.addr(b.list.data()), e.arg1); },
         0,
         {{EIO, 1}, {E2BIG, 1}}},
        {"MBZ_VPGetResource",
         120,
         [](B b) { return MBZ_VPGetResource(0, b.out.data()); },
         16,
         nullptr,
         0,
         {{EIO, 1}}},
        {"MBZ_GetAllNodeInfoByWWN",
         121,
         [](B b) {
             // Here an entry takes 308 bytes, so 2 entries and the count need 2 * 308 + 4 = 620
             // bytes. Unlike MBZ_VPGetList, the count is also sent by itself, in arg2.
             setCount(b, 2);
             return MBZ_GetAllNodeInfoByWWN(0, b.wwn, b.list.data());
         },
         2 * 308 + 4,
         [](E e, B b) {
             EXPECT_EQ(b.addr(b.wwn), e.arg1);
             EXPECT_EQ(2u, e.arg2);
         },
         0,
         {{EIO, 1}}},
        {"MBZ_NPIVReadyTest",
         122,
         [](B b) { return MBZ_NPIVReadyTest(0, b.out.data()); },
         4,
         nullptr,
         0,
         {{EIO, 1}}},
        {"MBZ_GetLinkInfo",
         123,
         [](B b) { return MBZ_GetLinkInfo(0, b.out.data()); },
         168,
         nullptr,
         0,
         {{EIO, 1}}},
        {"GetLinkInfo",
         123,
         [](B b) { return GetLinkInfo(0, b.out.data()); },
         168,
         nullptr,
         0,
         {{EIO, 1}}},
        {"GetIOinfo",
         124,
         [](B b) { return GetIOinfo(0, b.out.data()); },
         96,
         nullptr,
         0,
         {{EIO, 1}}},
        {"GetNodeInfo",
         125,
         [](B b) { return GetNodeInfo(0, b.out.data()); },
         512 * 28,
         nullptr,
         3,
         {{EIO, 0}}},
        {"GetCTInfo",
         127,
         [](B b) {
             // GSPN_ID for port 0x010200
             uint8_t *r = b.list.data();
             // A 16-byte CT header followed by the port identifier, multi-byte fields in
             // big-endian order: r[8] and r[9] hold the command code 0x0118, r[17] to r[19] the
             // port 0x010200. The bytes not set below must be zero, hence the memset.
             memset(r, 0, 20);
             r[0] = 1;
             r[4] = 0xFC;
             r[5] = 0x02;
             r[8] = 0x01;
             r[9] = 0x18;
             r[17] = 0x01;
             r[18] = 0x02;
             r[19] = 0x00;
             return GetCTInfo(0, 0xFFFFFC, r, 20, b.out.data(), 320);
         },
         4,
         [](E e, B b) {
             EXPECT_EQ(5, e.small);
             EXPECT_EQ(b.addr(b.list.data()), e.arg1);
             EXPECT_EQ(b.addr(b.out.data()), e.arg2);
             EXPECT_EQ(0xFFFFFCu, e.arg3);
             EXPECT_EQ(20u, e.arg4);
             EXPECT_EQ(320u, e.arg5);
             // The answer has a 16-byte header too, then a length byte and the name. 16 + 1 + 13
             // is 30, the result the row expects. Failures are negative, except that ETIMEDOUT
             // gives 0.
             EXPECT_EQ(13, b.out[16]);
             EXPECT_EQ(0, memcmp(&b.out[17], "target-port-A", 13));
         },
         30,
         {{EACCES, -1}, {ENOMEM, -2}, {ERANGE, -3}, {ETIMEDOUT, 0}, {EIO, -4}}},
        {"MBZ_SendELSCmd",
         128,
         [](B b) {
             // The caller's length is the room for the answer and becomes the output size, while
             // its address is sent in arg3.
             b.length = 100;
             return MBZ_SendELSCmd(0, 1, 2, 4, b.out.data(), &b.length);
         },
         100,
         [](E e, B b) {
             EXPECT_EQ(1u, e.arg1);
             EXPECT_EQ(2u, e.arg2);
             EXPECT_EQ(b.addr(&b.length), e.arg3);
             EXPECT_EQ(4u, e.arg4);
         },
         0,
         {{ENODEV, 3}, {ERANGE, 7}, {EIO, 1}}},
        {"SendMgmtCommand",
         133,
         [](B b) {
             // The wrapper reorders its parameters: 3, 1, 4, 2 arrive as arg3, arg1, arg4 and
             // arg2. Four different values are used so that a swapped pair would show.
             b.length = 50;
             return SendMgmtCommand(0, 3, 1, 4, 2, &b.length, 6);
         },
         4,
         [](E e, B b) {
             EXPECT_EQ(1u, e.arg1);
             EXPECT_EQ(2u, e.arg2);
             EXPECT_EQ(3u, e.arg3);
             EXPECT_EQ(4u, e.arg4);
             EXPECT_EQ(50u, e.arg5);
             EXPECT_EQ(6, e.small);
             // The length goes both ways: 50 is sent in arg5 as the room, and 40 comes back as the
             // size of the answer.
             EXPECT_EQ(40u, b.length);
         },
         0,
         {{ERANGE, 255}, {ETIMEDOUT, 254}, {EACCES, 253}, {EIO, 252}}},
        {"SendMgmtResponse",
         134,
         [](B) { return SendMgmtResponse(0, 1, 2, 3); },
         0,
         [](E e, B) {
             // The failure codes match those of SendMgmtCommand except for ETIMEDOUT, which is 250
             // here and 254 there.
             EXPECT_EQ(1u, e.arg1);
             EXPECT_EQ(2u, e.arg2);
             EXPECT_EQ(3, e.small);
         },
         0,
         {{ERANGE, 255}, {ETIMEDOUT, 250}, {EACCES, 253}, {EIO, 252}}},
        {"GetFcpBindList",
         135,
         [](B b) {
             // Entries of 32 bytes: 2 * 32 + 4 = 68 bytes of output.
             setCount(b, 2);
             return GetFcpBindList(0, b.list.data());
         },
         2 * 32 + 4,
         [](E e, B) { EXPECT_EQ(2u, e.arg1); },
         0,
         {{EIO, 1}}},
        {"MBZ_GetQoSLinkSpeed",
         154,
         [](B b) { return MBZ_GetQoSLinkSpeed(1, &b.speed); },
         2,
         [](E, B b) { EXPECT_EQ(16, b.speed); },
         0,
         {{EIO, 1}},
         3},
        {"GetAdapterAttributes",
         300,
         [](B b) { return GetAdapterAttributes(0, b.out.data()); },
         2192,
         [](E, B b) { EXPECT_STREQ("Quorex", reinterpret_cast<char *>(b.out.data())); },
         0,
         {{EIO, 1}}},
        {"GetAdapterPortAttributes",
         301,
         [](B b) { return GetAdapterPortAttributes(0, 1, b.out.data()); },
         632,
         [](E e, B b) {
             EXPECT_EQ(1u, e.arg1);
             // The port identifier is at byte 16 of the attributes. The later port attribute rows
             // look for it there too.
             EXPECT_EQ(0x010101u, mbz::loadU32(&b.out[16]));
         },
         0,
         {{EIO, 1}}},
        {"GetPortStatistics",
         302,
         [](B b) { return GetPortStatistics(0, 1, b.out.data()); },
         120,
         [](E e, B) { EXPECT_EQ(1u, e.arg1); },
         0,
         {{EIO, 1}}},
        {"GetDiscoveredPortAttributes",
         303,
         [](B b) {
             // The refresh fetches the tag that the wrapper then sends in arg3. It logs command
             // 311, not 303, so the row still finds exactly one request of its own, and a failure
             // set for 303 does not touch it.
             RefreshInformation(0);
             return GetDiscoveredPortAttributes(0, 0, 1, b.out.data());
         },
         632,
         [](E e, B b) {
             EXPECT_EQ(0u, e.arg1);
             EXPECT_EQ(1u, e.arg2);
             EXPECT_EQ(1u, e.arg3); // the tag the refresh brought
             EXPECT_EQ(0x010201u, mbz::loadU32(&b.out[16]));
         },
         0,
         {{ERANGE, 6}, {EIO, 1}}},
        {"GetPortAttributesByIndex",
         305,
         [](B b) {
             // Same need for a refresh as in the row above: without it there would be no tag 1 for
             // arg3.
             RefreshInformation(0);
             return GetPortAttributesByIndex(0, 0, 0, b.out.data());
         },
         632,
         [](E e, B) { EXPECT_EQ(1u, e.arg3); },
         0,
         {{ERANGE, 6}, {EIO, 1}}},
        {"GetPortAttributesByWWN",
         304,
         [](B b) { return GetPortAttributesByWWN(0, b.wwn, b.out.data()); },
         632,
         [](E e, B b) {
             EXPECT_EQ(b.addr(b.wwn), e.arg1);
             EXPECT_EQ(0x010200u, mbz::loadU32(&b.out[16]));
         },
         0,
         {{ERANGE, 5}, {EIO, 1}}},
        {"GetFcpTargetMapping",
         306,
         [](B b) {
             // The count is room on the way in and entries found on the way out: 4 gives an output
             // size of 8 + 4 * 304 = 1224, and 2 mappings come back.
             setCount(b, 4);
             return GetFcpTargetMapping(0, b.list.data());
         },
         8 + 4 * 304,
         [](E e, B b) {
             EXPECT_EQ(4u, e.arg1);
             EXPECT_EQ(2u, mbz::loadU32(b.list.data()));
         },
         0,
         {{ERANGE, 7}, {EIO, 1}}},
        {"SetRNIDMgmtInfo",
         308,
         [](B b) { return SetRNIDMgmtInfo(0, b.out.data()); },
         0,
         [](E e, B b) {
             // The block's size, 44, is sent in the request itself. The output size stays 0
             // because the data goes towards the driver, although out_buf carries the address.
             EXPECT_EQ(44, e.small);
             EXPECT_EQ(b.addr(b.out.data()), e.arg1);
             EXPECT_EQ(b.addr(b.out.data()), e.out_buf);
         },
         0,
         {{EIO, 1}}},
        {"GetRNIDMgmtInfo",
         309,
         [](B b) { return GetRNIDMgmtInfo(0, b.out.data()); },
         44,
         nullptr,
         0,
         {{EIO, 1}}},
        {"SendRNID",
         310,
         [](B b) {
             // 64 bytes of room go in as the output size, and the answer sets the length to the 8
             // bytes it used.
             b.length = 64;
             return SendRNID(0, b.wwn, 1, b.out.data(), &b.length);
         },
         64,
         [](E e, B b) {
             EXPECT_EQ(b.addr(b.wwn), e.arg1);
             EXPECT_EQ(1, e.small);
             EXPECT_NE(0u, e.arg2);
             EXPECT_EQ(8u, b.length);
         },
         0,
         {{EIO, 1}}},
        {"RefreshInformation",
         311,
         [](B) { return RefreshInformation(0); },
         4,
         [](E e, B) {
             EXPECT_EQ(0u, e.arg1);
             // The tag is kept per board index. This is the value the attribute queries by index
             // send later.
             EXPECT_EQ(1u, mbz::mbz_refresh_timer[0]);
         },
         0,
         {{EIO, 1}}},
        {"GetEventBuffer",
         312,
         [](B b) {
             // This length counts events, not bytes. Room for 5 events of 20 bytes gives an output
             // size of 100, and the call changes it to the 2 events delivered.
             b.length = 5;
             return GetEventBuffer(0, b.out.data(), &b.length);
         },
         5 * 20,
         [](E e, B b) {
             EXPECT_EQ(5u, e.arg1);
             // These two have no known value to compare with, so they are only required not to be
             // zero.
             EXPECT_NE(0u, e.arg2);
             EXPECT_NE(0u, e.arg3);
             EXPECT_EQ(2u, b.length);
             EXPECT_EQ(1u, mbz::EventMissedCount);
         },
         0,
         {{EIO, 1}}},
    };
}

} // namespace

// Runs each row once for success and once for each listed errno. The request is checked as well as
// the result, because a wrapper could return the right code after sending a wrong block.
TEST_F(Mbz, EveryWrapperFillsItsBlockAndMapsItsFailures) {
    for (const WrapperCase &c : cases()) {
        SCOPED_TRACE(c.name);
        // success
        load(scenarioText("two_boards.scn"));
        // Reloading and probing again gives each row the same adapter state, whatever the rows
        // before it changed. The log is then cleared, as the probe sends requests of its own.
        ASSERT_EQ(2, probe());
        fcsim::clearLog();
        Buffers b;
        EXPECT_EQ(c.ok, c.call(b));
        std::vector<fcsim::Entry> sent = requests(c.command);
        // Other commands in the log, such as kind queries, are filtered out. The wrapper's own
        // command must have been sent once, neither skipped nor repeated.
        ASSERT_EQ(1u, sent.size());
        const fcsim::Entry &e = sent[0];
        EXPECT_EQ(c.driver_board, e.board);
        EXPECT_EQ(c.out_size, e.out_size);
        EXPECT_EQ(0, e.err);
        if (c.check)
            c.check(e, b);
        // each failure the wrapper tells apart
        for (const auto &f : c.failures) {
            SCOPED_TRACE(f.first);
            Buffers fb;
            // The failure is set for the wrapper's own command, so queries sent before it still
            // succeed and the errno reaches the mapping under test.
            fcsim::fail(c.driver_board, c.command, f.first);
            fcsim::clearLog();
            EXPECT_EQ(f.second, c.call(fb));
            // A failed request must not be tried again either, so one entry is expected here too.
            ASSERT_EQ(1u, requests(c.command).size());
            EXPECT_EQ(f.first, requests(c.command)[0].err);
        }
    }
}

// Board index 1 is of the kind these wrappers refuse. Each has to give its own refusal code after
// sending queries alone, and a different code when the query itself fails.
TEST_F(Mbz, KindQueriesRefuseBeforeSending) {
    Buffers b;
    struct Case {
        const char *name;
        std::function<int()> call;
        int sli4_result; // on board index 1 (device id 0x0714)
    };
    std::vector<Case> gated = {
        {"MBZ_EndLoopback", [] { return MBZ_EndLoopback(1); }, 1},
        {"WriteCtlReg", [&] { return WriteCtlReg(1, &b.value, 0); }, 2},
        {"ReadCtlReg", [&] { return ReadCtlReg(1, &b.value, 0); }, 2},
        {"MBZ_GetDriverDumpRegion",
         [&] {
             b.length = 16;
             return MBZ_GetDriverDumpRegion(1, 0, b.out.data(), &b.length);
         },
         2},
        {"MBZ_RunLoopbackTest", [&] { return MBZ_RunLoopbackTest(1, &b.test); }, 1},
        {"MBZ_ConfigLoopback", [] { return MBZ_ConfigLoopback(1, 1, 0); }, 1},
        {"ReadMem", [&] { return ReadMem(1, b.out.data(), 0, 4); }, 4},
        {"WriteMem", [&] { return WriteMem(1, b.out.data(), 0, 4); }, 4},
    };
    for (const Case &c : gated) {
        SCOPED_TRACE(c.name);
        fcsim::clearLog();
        EXPECT_EQ(c.sli4_result, c.call());
        // Queries about the board may be logged, but the gated command may not: a 105 from
        // WriteCtlReg, for instance, would fail the check.
        for (const fcsim::Entry &e : fcsim::log())
            EXPECT_TRUE(e.command == 113 || e.command == 300 || e.command == 301) << e.command;
        // the device-id query failing gives its own code (runcmd's 22),
        // the SLI-mode query failing gives 1
        fcsim::fail(3, 113, EIO);
        // The two memory wrappers ask for the SLI mode and so give 1; the others ask for the
        // device id and pass on 22. The next round expects its query to work again, so it relies
        // on this call having used up the failure.
        int expected =
            (std::string(c.name) == "ReadMem" || std::string(c.name) == "WriteMem") ? 1 : 22;
        EXPECT_EQ(expected, c.call());
    }
    EXPECT_EQ(2, MBZ_GetQoSLinkSpeed(0, &b.speed)); // not an SLI-4 board
    // Index 0 is driver board 0, so here both numbers agree. The answer changes from the refusal,
    // 2, to the query's failure, 22.
    fcsim::fail(0, 113, EIO);
    EXPECT_EQ(22, MBZ_GetQoSLinkSpeed(0, &b.speed));
}

TEST_F(Mbz, ArgumentRefusalsSendNothing) {
    Buffers b;
    // Neither 3 nor 0 is accepted as the second argument, whereas the table above sends 2
    // successfully.
    EXPECT_EQ(4, MBZ_ResetAdapter(0, 3));
    EXPECT_EQ(4, MBZ_ResetAdapter(0, 0));
    EXPECT_EQ(3, MBZ_ConfigLoopback(0, 3, 0));
    EXPECT_EQ(4, GetNodeStats(0, 0, nullptr));
    // a capacity whose output size does not fit 32 bits
    setCount(b, 0x40000000u);
    // With 304-byte entries the product is a multiple of 2^32, so a size cut to 32 bits would be
    // just the 8-byte header. MBZ_VPGetList, with entries of 20 bytes, would be left with 4. Both
    // would look like valid small requests, so the wrappers must refuse them.
    EXPECT_EQ(1, GetFcpTargetMapping(0, b.list.data()));
    EXPECT_EQ(1, MBZ_VPGetList(0, b.list.data()));
    for (const fcsim::Entry &e : fcsim::log())
        EXPECT_EQ(113u, e.command); // only ConfigLoopback's kind query
}

TEST_F(Mbz, UnsupportedWrappersAnswerTwoWithoutARequest) {
    using Fn = int (*)(int, void *);
    // The functions share one signature, which lets a single loop call them all through a plain
    // function pointer.
    Buffers b;
    for (Fn f : {AddBind, DelBind, MBZ_GetAuthConfig, MBZ_SetAuthConfig, MBZ_DeleteAuthConfig,
                 MBZ_GetAuthPassword, MBZ_SetAuthPassword, MBZ_InitiateAuthentication,
                 MBZ_EnableAuthentication, MBZ_DisableAuthentication, MBZ_GetAuthStatus,
                 MBZ_GetAuthConfigList, MBZ_VPCreate, MBZ_VPDelete, MBZ_VPDeleteV2,
                 MBZ_GetFcpTargetMappingByWWN})
        EXPECT_EQ(2, f(0, b.out.data()));
    // The count starts at 9 to show that the call really stores 0. Unlike the wrappers above, this
    // one succeeds, with an empty list.
    setCount(b, 9);
    EXPECT_EQ(0, GetFcpPersistentBinding(0, b.list.data()));
    EXPECT_EQ(0u, mbz::loadU32(b.list.data()));
    EXPECT_EQ(0u, requestCount());
}

TEST_F(Mbz, ListsWithMoreEntriesThanRoomReportMoreData) {
    std::string text = scenarioText("two_boards.scn");
    // Adds directives ahead of the "nodes 3" line that make commands 4, 119 and 121 report 9, 5
    // and 3 entries. If the scenario lost that line, find would return npos and insert would
    // throw.
    text.insert(text.find("nodes 3\n"), "list 4 9\nlist 119 5\nlist 121 3\n");
    load(text);
    // SetUp probed the unmodified scenario, so the library has to probe the new one.
    ASSERT_EQ(2, probe());
    Buffers b;
    setCount(b, 4, 4);
    // Room for 4 with 9 present gives 7, and the count becomes 9, so the caller learns how much
    // room a second call needs.
    EXPECT_EQ(7, GetNodeStats(0, 0, b.list.data()));
    EXPECT_EQ(9u, mbz::loadU32(&b.list[4]));
    setCount(b, 2);
    EXPECT_EQ(7, MBZ_VPGetList(0, b.list.data()));
    EXPECT_EQ(5u, mbz::loadU32(b.list.data()));
    setCount(b, 3);
    // The boundary: 3 entries with room for exactly 3 are a success.
    EXPECT_EQ(0, MBZ_GetAllNodeInfoByWWN(0, b.wwn, b.list.data()));
    setCount(b, 1);
    EXPECT_EQ(7, GetFcpTargetMapping(0, b.list.data()));
    EXPECT_EQ(2u, mbz::loadU32(b.list.data())); // the needed count
}

TEST_F(Mbz, ManagementCommandClearsTheLengthOnFailure) {
    uint32_t length = 50;
    fcsim::fail(0, 133, ETIMEDOUT);
    EXPECT_EQ(254, SendMgmtCommand(0, 0, 0, 0, 0, &length, 0));
    // The 50 passed in must not survive, or a caller could take it for the size of an answer that
    // never came.
    EXPECT_EQ(0u, length);
}

TEST_F(Mbz, QoSLinkSpeedZeroIsReportedAsUnknown) {
    std::string text = scenarioText("two_boards.scn");
    // Changes the speed the model reports to 0. As the scenario text is new, it has to be loaded
    // and probed again.
    text.replace(text.find("qos 16"), 6, "qos 0");
    load(text);
    ASSERT_EQ(2, probe());
    // Starts at a value that is neither 0 nor 0xFFFF, so the last check proves that the wrapper
    // stored its own marker for an unknown speed.
    uint16_t speed = 1;
    EXPECT_EQ(0, MBZ_GetQoSLinkSpeed(1, &speed));
    EXPECT_EQ(0xFFFF, speed);
}

// A request whose buffer is NULL, or lies where the process has no access:
// the driver's copy to or from it fails with EFAULT, and the wrapper reports
// the failure, not a success with nothing read or written. Lengths and
// counts stay as the caller gave them.
TEST_F(Mbz, UnreachableBuffersAreRefusedByTheDriver) {
    Buffers b;
    struct Case {
        const char *name;
        uint32_t command;
        std::function<int(void *)> call;
        int result;
    };
    // The buffer is the parameter, and everything else in the calls is valid, so the copy is the
    // one thing that can fail. The two cases with a length set it again on each call.
    const Case cases[] = {
        {"ReadMem", 102, [](void *p) { return ReadMem(0, p, 0x100, 64); }, 22},
        {"WriteMem", 111, [](void *p) { return WriteMem(0, p, 0x100, 64); }, 22},
        {"GetRNIDMgmtInfo", 309, [](void *p) { return GetRNIDMgmtInfo(0, p); }, 1},
        {"SetRNIDMgmtInfo", 308, [](void *p) { return SetRNIDMgmtInfo(0, p); }, 1},
        {"SendRNID", 310,
         [&](void *p) {
             b.length = 64;
             return SendRNID(0, b.wwn, 1, p, &b.length);
         },
         1},
        {"GetEventBuffer", 312,
         [&](void *p) {
             b.length = 5;
             return GetEventBuffer(0, p, &b.length);
         },
         1},
    };
    long page = sysconf(_SC_PAGESIZE);
    // A page mapped without access rights gives an address that is not NULL and yet faults on any
    // read or write. Because it is reserved by the mapping, nothing else can come to lie there
    // while the test runs.
    void *guard =
        mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, guard);
    for (void *buffer : {static_cast<void *>(nullptr), guard}) {
        for (const Case &c : cases) {
            // memory access refuses a NULL buffer itself (below)
            if (!buffer && (c.command == 102 || c.command == 111))
                continue;
            SCOPED_TRACE(std::string(c.name) + (buffer ? " no access" : " NULL"));
            fcsim::clearLog();
            EXPECT_EQ(c.result, c.call(buffer));
            std::vector<fcsim::Entry> sent = requests(c.command);
            // The request has to reach the driver: the refusal is the driver's EFAULT, not a check
            // in the library.
            ASSERT_EQ(1u, sent.size());
            EXPECT_EQ(EFAULT, sent[0].err);
        }
        // GetEventBuffer is the last case and set the length to 5, so an unchanged 5 shows that
        // the failed call did not report a number of events.
        EXPECT_EQ(5u, b.length);
    }
    munmap(guard, static_cast<size_t>(page));
    // the same requests with buffers are answered
    std::vector<uint8_t> info(44, 0x11);
    // Writes 44 bytes of 0x11 and reads them into a zeroed buffer, so equality shows that the data
    // went to the model and back.
    EXPECT_EQ(0, SetRNIDMgmtInfo(0, info.data()));
    std::vector<uint8_t> back(44, 0);
    EXPECT_EQ(0, GetRNIDMgmtInfo(0, back.data()));
    EXPECT_EQ(info, back);
    EXPECT_EQ(0, ReadMem(0, b.out.data(), 0x100, 64));
    EXPECT_EQ(0, WriteMem(0, b.out.data(), 0x100, 64));
}

// Pointers the library itself reads or writes (and the memory buffers) NULL:
// refused with the wrapper's own failure code before any request, so that
// nothing reaches the adapter on a caller's mistake. A NULL buffer of size 0
// carries nothing and is not refused.
TEST_F(Mbz, NullPointersAreRefusedBeforeAnyRequest) {
    Buffers b;
    uint8_t image[1024] = {};
    // Must not be 0, since a NULL buffer with nothing to carry is not refused. It also serves as a
    // marker for the check after the loop.
    b.length = 64;
    struct Case {
        const char *name;
        std::function<int()> call;
        int result;
    };
    // The board index matters: on index 1 ReadCtlReg would be refused for the board's kind with 2
    // instead of 22, and on index 0 MBZ_GetQoSLinkSpeed would give 2 instead of 1. Each call uses
    // a board whose kind does not hide the NULL check.
    const Case cases[] = {
        {"ReadMem buffer", [] { return ReadMem(0, nullptr, 0x100, 64); }, 22},
        {"WriteMem buffer", [] { return WriteMem(0, nullptr, 0x100, 64); }, 22},
        {"ReadCtlReg value", [] { return ReadCtlReg(0, nullptr, 8); }, 22},
        {"WriteCtlReg value", [] { return WriteCtlReg(0, nullptr, 12); }, 22},
        {"get_sli_mode mode", [] { return get_sli_mode(0, nullptr); }, 2},
        {"MBZ_GetQoSLinkSpeed speed", [] { return MBZ_GetQoSLinkSpeed(1, nullptr); }, 1},
        {"MBZ_GetDriverDumpRegion length",
         [&] { return MBZ_GetDriverDumpRegion(0, 2, b.out.data(), nullptr); }, 2},
        {"MBZ_GetDriverDumpRegion buffer",
         [&] { return MBZ_GetDriverDumpRegion(0, 2, nullptr, &b.length); }, 2},
        {"MBZ_RunLoopbackTest test", [] { return MBZ_RunLoopbackTest(0, nullptr); }, 1},
        {"GetPortStatistics statistics", [] { return GetPortStatistics(0, 0, nullptr); }, 1},
        {"MBZ_IssueMboxWithRetryV2 mailbox",
         [] { return MBZ_IssueMboxWithRetryV2(1, nullptr, 64, 1, 0); }, 2},
        {"MBZ_IssueUpdateCfgMBox image",
         [&] { return MBZ_IssueUpdateCfgMBox(1, 2, 23, nullptr, 1024, &b.value); }, 4},
        {"MBZ_IssueDumpMBox destination",
         [&] { return MBZ_IssueDumpMBox(1, 2, 0, 23, 0, nullptr, &b.length); }, 4},
        {"MBZ_IssueDumpMBox length",
         [&] { return MBZ_IssueDumpMBox(1, 2, 0, 23, 0, image, nullptr); }, 4},
        {"MBZ_SetRegion14 image", [] { return MBZ_SetRegion14(1, nullptr); }, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fcsim::clearLog();
        EXPECT_EQ(c.result, c.call());
        // Stricter than the kind tests: not even a device-id query may be sent, so the pointer
        // check has to come before the query.
        EXPECT_EQ(0u, requestCount());
    }
    // The refused calls that were given this length must not have changed it.
    EXPECT_EQ(64u, b.length);

    // with nothing to carry NULL reaches the driver as before
    fcsim::clearLog();
    EXPECT_EQ(0, ReadMem(0, nullptr, 0x100, 0));
    EXPECT_EQ(1u, requests(102).size());
    b.length = 0;
    // The result is left unchecked; what counts is that the request was sent, which the next line
    // looks up.
    MBZ_GetDriverDumpRegion(0, 2, nullptr, &b.length);
    EXPECT_EQ(1u, requests(114).size());
}
