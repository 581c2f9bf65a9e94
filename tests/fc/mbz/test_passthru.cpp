// SCSI/FCP frames, common-transport destinations, statistics baselines,
// discovered-port refresh and target mappings.
#include "support.h"

using namespace fctest;

namespace {

const uint8_t kTarget[8] = {0x10, 0, 0, 0, 0xc9, 0, 0x02, 0x00};
const uint8_t kLocal[8] = {0x10, 0, 0, 0, 0xc9, 0, 0x00, 0x01};

// The LUN number sits in the second of the eight bytes, as in FCP's single-level addressing:
// lun(1) is 00 01 followed by six zeros. Copying with memcpy keeps that order in memory on a host
// of either endianness.
uint64_t lun(uint8_t second_byte) {
    uint8_t bytes[8] = {0, second_byte, 0, 0, 0, 0, 0, 0};
    uint64_t v;
    memcpy(&v, bytes, 8);
    return v;
}

// Taking ints lets the expected bytes be written as plain literals, without a cast on each one.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

// There is no bounds check: from + n must not exceed v.size(), so a test should assert the size
// first where a short vector is possible.
std::vector<uint8_t> slice(const std::vector<uint8_t> &v, size_t from, size_t n) {
    return std::vector<uint8_t>(v.begin() + from, v.begin() + from + n);
}

} // namespace

TEST_F(Mbz, ReadBuildsTheReadTenFrame) {
    std::vector<uint8_t> data(4096);
    uint8_t sense[32];
    uint32_t length = 4096, sense_length = 32;
    // Block 258 is 0x0102, which gives the address bytes 00 00 01 02, and 4096 bytes in blocks of
    // 512 are 8 blocks. The block count is thus derived from the length, not passed in.
    ASSERT_EQ(0, SendScsiRead(0, kTarget, lun(0), 258, data.data(), &length, sense, &sense_length));
    std::vector<fcsim::Entry> sent = requests(129);
    ASSERT_EQ(1u, sent.size());
    const fcsim::Entry &e = sent[0];
    ASSERT_EQ(32u, e.input.size());
    EXPECT_EQ(32u, e.arg4);
    // Byte 11 of the FCP command carries the direction: 2 for data to be read, 1 for data to be
    // written.
    EXPECT_EQ(2, e.input[11]);
    // The CDB starts at offset 12, after the 8 LUN bytes and 4 control bytes, and has 16 bytes of
    // room. The big-endian data length follows at offset 28.
    EXPECT_EQ(bytes({0x28, 0, 0, 0, 0x01, 0x02, 0, 0, 0x08, 0}), slice(e.input, 12, 10));
    EXPECT_EQ(bytes({0, 0, 0x10, 0}), slice(e.input, 28, 4));
    EXPECT_EQ(4096u, e.out_size);
    // This is the room offered for sense data, taken from sense_length on entry.
    EXPECT_EQ(32, e.small);
    // names area: zero local name, then the target
    EXPECT_EQ(std::vector<uint8_t>(8, 0), slice(e.extra, 0, 8));
    EXPECT_EQ(std::vector<uint8_t>(kTarget, kTarget + 8), slice(e.extra, 8, 8));
    // the bytes received come back in the lengths
    EXPECT_EQ(8u, length);
    // The lengths work both ways: they go in as the room in the buffers and come back as the bytes
    // received, here 8 of 4096 and no sense data.
    EXPECT_EQ(0u, sense_length);
    EXPECT_EQ(bytes({1, 2, 3, 4, 5, 6, 7, 8}), slice(data, 0, 8));
}

TEST_F(Mbz, WriteBuildsTheWriteTenFrame) {
    std::vector<uint8_t> data(1024);
    uint8_t sense[32];
    uint32_t length = 1024, sense_length = 32;
    SendScsiWrite(0, kTarget, lun(0), 7, data.data(), &length, sense, &sense_length);
    const fcsim::Entry e = requests(129).at(0);
    EXPECT_EQ(1, e.input[11]);
    // Block 7 appears in the last address byte, and 1024 bytes give a count of 2 blocks.
    EXPECT_EQ(bytes({0x2A, 0, 0, 0, 0, 7, 0, 0, 2, 0}), slice(e.input, 12, 10));
}

TEST_F(Mbz, InquiryAllocationLengthIsTheLowByte) {
    std::vector<uint8_t> data(300);
    uint8_t sense[32];
    uint32_t length = 300, sense_length = 32;
    // 300 is 0x012C. The CDB has one byte for the allocation length and gets 0x2C, while the
    // frame's own 4-byte length keeps the full 0x012C.
    ASSERT_EQ(0, SendScsiInquiry(0, kTarget, lun(0), 0, 0x83, data.data(), &length, sense,
                                 &sense_length));
    const fcsim::Entry e = requests(129).at(0);
    EXPECT_EQ(bytes({0x12, 0, 0, 0, 0x2C, 0}), slice(e.input, 12, 6)); // no page without the flag
    EXPECT_EQ(bytes({0, 0, 0x01, 0x2C}), slice(e.input, 28, 4));
    EXPECT_EQ(35u, length); // the standard inquiry data of the scenario
    // In standard inquiry data the vendor identification starts at byte 8.
    EXPECT_EQ('Q', data[8]);
}

TEST_F(Mbz, InquiryWithSenseReportsTheSenseBytes) {
    uint8_t data[255], sense[64];
    uint32_t length = 255, sense_length = 64;
    // LUN 1 answers this page with a check condition. The call still returns 0, so a caller has to
    // look at sense_length to notice: no data arrives, but 20 sense bytes do.
    ASSERT_EQ(0, MBZ_SendScsiInquiryByWWN(0, kLocal, kTarget, lun(1), 1, 0x83, data, &length, sense,
                                          &sense_length));
    const fcsim::Entry e = requests(129).at(0);
    // With the flag set, byte 1 of the CDB asks for a vital product data page and byte 2 names it.
    EXPECT_EQ(bytes({0x12, 1, 0x83}), slice(e.input, 12, 3));
    // The variant that takes a local name puts it in the first half of the names area, which stays
    // zero for the plain calls.
    EXPECT_EQ(std::vector<uint8_t>(kLocal, kLocal + 8), slice(e.extra, 0, 8));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(20u, sense_length);
    EXPECT_EQ(0x70, sense[0]);
    // In the fixed format, 0x70, byte 2 holds the sense key; 5 is ILLEGAL REQUEST.
    EXPECT_EQ(0x05, sense[2]);
}

// The sense count is the driver's, also when the caller's buffer holds less
// (or nothing): a check condition stays visible; only the buffer's size of
// sense bytes is stored.
TEST_F(Mbz, SenseCountIsTheDriversWhateverTheBuffer) {
    for (uint32_t room : {0u, 8u}) {
        SCOPED_TRACE(room);
        uint8_t data[255], sense[12];
        // The fill value makes any byte written past the offered room visible in the loop at the
        // end.
        memset(sense, 0xEE, sizeof sense);
        uint32_t length = 255, sense_length = room;
        ASSERT_EQ(
            0, SendScsiInquiry(0, kTarget, lun(1), 1, 0x83, data, &length, sense, &sense_length));
        EXPECT_EQ(20u, sense_length);
        // The log is not cleared between the two passes, so the latest request is the one that
        // belongs to this pass.
        EXPECT_EQ(room, static_cast<uint32_t>(requests(129).back().small));
        for (uint32_t i = room; i < sizeof sense; i++)
            EXPECT_EQ(0xEE, sense[i]) << i;
    }
}

TEST_F(Mbz, ReadCapacityAndReportLuns) {
    uint8_t data[64], sense[32];
    // The READ CAPACITY (10) answer is 8 bytes long: the last block address and the block length.
    uint32_t length = 8, sense_length = 32;
    ASSERT_EQ(0, SendReadCapacity(0, kTarget, lun(0), data, &length, sense, &sense_length));
    const fcsim::Entry rc = requests(129).at(0);
    EXPECT_EQ(0x25, rc.input[12]);
    EXPECT_EQ(bytes({0, 0, 0, 8}), slice(rc.input, 28, 4));
    EXPECT_EQ(8u, length);

    fcsim::clearLog();
    length = 64;
    ASSERT_EQ(0, MBZ_SendReportLUNsByWWN(0, kLocal, kTarget, data, &length, sense, &sense_length));
    const fcsim::Entry rl = requests(129).at(0);
    EXPECT_EQ(std::vector<uint8_t>(8, 0), slice(rl.input, 0, 8)); // LUN 0
    EXPECT_EQ(0xA0, rl.input[12]);
    // REPORT LUNS keeps its allocation length in CDB bytes 6 to 9, which is offset 12 + 6 = 18 in
    // the frame.
    EXPECT_EQ(bytes({0, 0, 0, 64}), slice(rl.input, 18, 4));
    // An 8-byte header and 8 bytes for each of two LUNs make 24.
    EXPECT_EQ(24u, length);
    // The length is still 24 from the previous answer, so this call offers exactly the room that
    // the list needs.
    ASSERT_EQ(0, SendReportLUNs(0, kTarget, data, &length, sense, &sense_length));
}

TEST_F(Mbz, FcpCommandsUseCommand130WithTheirValue) {
    uint8_t frame[32] = {}, data[16], sense[16];
    frame[12] = 0x00; // TEST UNIT READY
    uint32_t length = 16, sense_length = 16;
    EXPECT_EQ(0, SendFcpCmdEx(0, kTarget, frame, 32, data, &length, sense, &sense_length, 77));
    // The previous call overwrote both lengths with what it received; without the reset the next
    // call would offer that much room instead of 16.
    length = sense_length = 16;
    EXPECT_EQ(0, MBZ_SendFcpCmd(0, kTarget, frame, 32, data, &length, sense, &sense_length));
    length = sense_length = 16;
    EXPECT_EQ(0, SendFcpCmd(0, kTarget, frame, 32, data, &length, sense, &sense_length));
    std::vector<fcsim::Entry> sent = requests(130);
    ASSERT_EQ(3u, sent.size());
    // Just SendFcpCmdEx takes a value from its caller, and it arrives as arg5; the other two send
    // 0 there.
    EXPECT_EQ(77u, sent[0].arg5);
    EXPECT_EQ(0u, sent[1].arg5);
    EXPECT_EQ(0u, sent[2].arg5);
    // an unknown opcode answers a check condition: 18 sense bytes, of which
    // the 16-byte buffer holds 16
    EXPECT_EQ(0u, length);
    EXPECT_EQ(18u, sense_length);
}

TEST_F(Mbz, PassThroughFailureLeavesTheLengths) {
    uint8_t frame[32] = {}, data[16], sense[16];
    uint32_t length = 16, sense_length = 16;
    fcsim::fail(0, 129, EIO);
    EXPECT_EQ(1, SendScsiCmd(0, kTarget, frame, 32, data, &length, sense, &sense_length));
    // On a failure the lengths keep the sizes passed in, so they must not be read as bytes
    // received unless the call returned 0.
    EXPECT_EQ(16u, length);
    EXPECT_EQ(16u, sense_length);
    // a sense length the block's signed 16-bit field cannot carry is refused
    uint32_t huge = 0x8000;
    fcsim::clearLog();
    EXPECT_EQ(1, SendScsiCmd(0, kTarget, frame, 32, data, &length, sense, &huge));
    EXPECT_EQ(0u, requestCount());
}

TEST_F(Mbz, CtPassThroughChoosesTheWellKnownAddressByType) {
    struct Case {
        uint8_t type;
        uint32_t destination;
    };
    // The four known types keep their own value as the low byte of the address, so 0xFA goes to
    // 0xFFFFFA. The unlisted type 0x20 falls back to the name server at 0xFFFFFC.
    for (const Case &c : {Case{0xFC, 0xFFFFFC}, Case{0xFA, 0xFFFFFA}, Case{0xFB, 0xFFFFFB},
                          Case{0xFD, 0xFFFFFD}, Case{0x20, 0xFFFFFC}}) {
        fcsim::clearLog();
        // The request is a 16-byte CT header followed by an 8-byte node name. The type is byte 4
        // of the header, and bytes 8 and 9 hold the command code 0x0139.
        uint8_t request[24] = {1, 0, 0, 0, c.type, 2, 0, 0, 0x01, 0x39};
        memcpy(request + 16, "\x20\x00\x00\x00\xc9\x00\x02\x00", 8); // GSNN_NN
        uint8_t response[320];
        uint32_t length = sizeof response;
        int rc = SendCTPassThru(0, request, sizeof request, response, &length);
        const fcsim::Entry e = requests(127).at(0);
        // The cast makes a failure print the type as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(c.destination, e.arg3) << int(c.type);
        if (c.destination == 0xFFFFFC) {
            EXPECT_EQ(0, rc);
            // The answer is the 16-byte header, one length byte and the 13 characters of the name,
            // 30 in total, so the text compared below starts at offset 17.
            EXPECT_EQ(30u, length);
            // Bytes 8 and 9 of the answer form 0x8002, the CT accept code.
            EXPECT_EQ(0x80, response[8]);
            EXPECT_EQ(0x02, response[9]);
            EXPECT_EQ(0, memcmp(response + 17, "target-node-A", 13));
        } else {
            EXPECT_EQ(1, rc); // nothing answers there: the driver times out
            EXPECT_EQ(320u, length);
        }
    }
}

TEST_F(Mbz, CtInfoRefusesAddressesOutsideTheWellKnownRange) {
    uint8_t request[20] = {}, response[64];
    // The first address lacks the top byte of 0xFFFFxx and the second the middle one, so a check
    // of either byte alone would let one of them through.
    EXPECT_EQ(-4, GetCTInfo(0, 0x00FFFC, request, 20, response, 64));
    EXPECT_EQ(-4, GetCTInfo(0, 0xFF00FC, request, 20, response, 64));
    EXPECT_EQ(0u, requestCount());
}

TEST_F(Mbz, StatisticsCountFromTheBaselineOfReset) {
    uint64_t stats[15];
    ASSERT_EQ(0, GetPortStatistics(0, 0, stats)); // before any reset: the driver's counters
    EXPECT_EQ(100u, stats[0]);
    // A counter of all ones is passed on unchanged; the reset below has to treat such values
    // specially.
    EXPECT_EQ(UINT64_MAX, stats[5]);

    ASSERT_EQ(0, ResetStatistics(0));
    const fcsim::Entry reset = requests(302).back();
    EXPECT_EQ(0xFFFFFFFFu, reset.arg1); // port -1
    uint64_t base[15];
    // The baseline is read straight from the library's table, because the public call shows
    // differences and not the stored values.
    memcpy(base, mbz::mbz_rststatistics[0], sizeof base);
    EXPECT_EQ(0u, base[5]); // LIP count all ones becomes 0
    EXPECT_EQ(0u, base[8]); // dumped frames all ones becomes 0
    EXPECT_EQ(1000u, base[1]);

    ASSERT_EQ(0, GetPortStatistics(0, 0, stats));
    EXPECT_EQ(0u, stats[0]);
    EXPECT_EQ(0u, stats[1]);
    // Had the baseline stored all ones, the difference would be 0 and the counter would look like
    // a real count. With 0 stored, all ones minus 0 stays all ones.
    EXPECT_EQ(UINT64_MAX, stats[5]); // minus a baseline of 0
    EXPECT_EQ(0u, stats[14]);
    // the baseline is the board's, for any port
    ASSERT_EQ(0, GetPortStatistics(0, 1, stats));
    EXPECT_EQ(100u, stats[0]);                             // 200 - 100
    // Port 1 has counted 10 against the board's baseline of 1000. The int result -990 converts to
    // 2^64 - 990, the value that the unsigned subtraction gives.
    EXPECT_EQ(static_cast<uint64_t>(10 - 1000), stats[1]); // wraps

    // a probe clears the baselines
    ASSERT_EQ(2, probe());
    ASSERT_EQ(0, GetPortStatistics(0, 0, stats));
    EXPECT_EQ(100u, stats[0]);
}

TEST_F(Mbz, DiscoveredPortsAreStaleUntilRefreshed) {
    uint8_t attrs[MBZ_PORT_ATTRIBUTES_SIZE];
    EXPECT_EQ(8, GetDiscoveredPortAttributes(0, 0, 0, attrs)); // tag 0 is older than the driver's
    ASSERT_EQ(0, RefreshInformation(0));
    EXPECT_EQ(0, GetDiscoveredPortAttributes(0, 0, 0, attrs));
    // An index past the last discovered port gives 6, a different code from the 8 for stale
    // information.
    EXPECT_EQ(6, GetDiscoveredPortAttributes(0, 0, 2, attrs));
    // Raising the driver's tag makes the refreshed information stale again, so the same lookup
    // that just worked fails until the next refresh.
    fcsim::bumpTag(0);
    EXPECT_EQ(8, GetPortAttributesByIndex(0, 0, 0, attrs));
    ASSERT_EQ(0, RefreshInformation(0));
    EXPECT_EQ(0, GetPortAttributesByIndex(0, 0, 1, attrs));
    EXPECT_EQ(2u, mbz::mbz_refresh_timer[0]);
    uint8_t unknown[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(5, GetPortAttributesByWWN(0, unknown, attrs));
}

TEST_F(Mbz, TargetMappingVersionTwoAddsTheDeviceIdentification) {
    // The 0xEE fill lets the test tell an identifier that was never written from one that was
    // written as zeros.
    std::vector<uint8_t> mapping(MBZ_FCP_MAPPING_HEADER_SIZE + 4 * MBZ_FCP_MAPPING_V2_ENTRY_SIZE,
                                 0xEE);
    // The first word goes in as the number of entries the buffer can hold and comes back as the
    // number of mappings.
    uint32_t capacity = 4;
    memcpy(mapping.data(), &capacity, 4);
    const uint8_t port0[8] = {0x10, 0, 0, 0, 0xc9, 0, 0, 1};
    ASSERT_EQ(0, MBZ_GetFcpTargetMappingV2(0, port0, mapping.data()));
    EXPECT_EQ(2u, mbz::loadU32(mapping.data()));
    const uint8_t *e0 = mapping.data() + MBZ_FCP_MAPPING_HEADER_SIZE;
    const uint8_t *e1 = e0 + MBZ_FCP_MAPPING_V2_ENTRY_SIZE;
    EXPECT_STREQ("nrvqmbz", reinterpret_cast<const char *>(e0));
    EXPECT_EQ(0x010200u, mbz::loadU32(e0 + MBZ_FCP_ENTRY_FC_ID));
    EXPECT_EQ(0, memcmp(e0 + MBZ_FCP_ENTRY_PORT_WWN, kTarget, 8));
    // LUN 0: its NAA designator with its 4-byte header
    const uint8_t luid[12] = {0x01, 0x03, 0x00, 0x08, 0x60, 0x0a,
                              0x0b, 0x80, 0x00, 0x11, 0x22, 0x33};
    EXPECT_EQ(0, memcmp(e0 + MBZ_FCP_ENTRY_V2_LUID, luid, sizeof luid));
    // LUN 1 answered with sense data: its identifier is left as it was
    EXPECT_EQ(0xEE, e1[MBZ_FCP_ENTRY_V2_LUID]);
    EXPECT_EQ(1, e1[MBZ_FCP_ENTRY_FCP_LUN + 1]);
    // one inquiry per entry, page 0x83, 255 bytes, 64 bytes of sense
    std::vector<fcsim::Entry> inquiries = requests(129);
    ASSERT_EQ(2u, inquiries.size());
    EXPECT_EQ(255u, inquiries[0].out_size);
    EXPECT_EQ(64, inquiries[0].small);

    const uint8_t other[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(5, MBZ_GetFcpTargetMappingV2(0, other, mapping.data()));
    // Room for one entry is too little for two mappings: the result is 7, and the count still
    // comes back as 2, so a caller can size its buffer and try again. The capacity must be written
    // anew each time because the call overwrites it.
    capacity = 1;
    memcpy(mapping.data(), &capacity, 4);
    EXPECT_EQ(7, MBZ_GetFcpTargetMappingV2(0, port0, mapping.data()));
    EXPECT_EQ(2u, mbz::loadU32(mapping.data()));
    fcsim::fail(0, 301, EIO);
    EXPECT_EQ(1, MBZ_GetFcpTargetMappingV2(0, port0, mapping.data()));
}

TEST_F(Mbz, OversizedDesignatorIsNotCopied) {
    // a descriptor claiming more bytes than the answer carries
    std::string text = scenarioText("two_boards.scn");
    const std::string good = "data=0083000c01030008600a0b8000112233";
    // Just the designator's length byte changes, from 08 to f0. It now claims 240 bytes, while the
    // whole answer is 16: a 4-byte page header and 12 bytes of descriptor.
    text.replace(text.find(good), good.size(), "data=0083000c010300f0600a0b8000112233");
    load(text);
    ASSERT_EQ(2, probe());
    std::vector<uint8_t> mapping(MBZ_FCP_MAPPING_HEADER_SIZE + 2 * MBZ_FCP_MAPPING_V2_ENTRY_SIZE,
                                 0xEE);
    uint32_t capacity = 2;
    memcpy(mapping.data(), &capacity, 4);
    const uint8_t port0[8] = {0x10, 0, 0, 0, 0xc9, 0, 0, 1};
    ASSERT_EQ(0, MBZ_GetFcpTargetMappingV2(0, port0, mapping.data()));
    // The mapping call as a whole still succeeds; the bad descriptor costs that entry its
    // identifier and leaves the fill value in place.
    EXPECT_EQ(0xEE, mapping[MBZ_FCP_MAPPING_HEADER_SIZE + MBZ_FCP_ENTRY_V2_LUID]);
}
