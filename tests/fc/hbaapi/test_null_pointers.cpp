// Every entry point that returns a status, with each pointer argument NULL
// in turn (and the buffer's size not 0): a bad argument (4), answered
// before any request reaches the adapter. A NULL buffer of size 0 carries
// nothing and is not refused.
#include "adapter_support.h"

#include <functional>

using namespace adtest;

namespace {

// Checks that a missing pointer is refused before the adapter is asked for anything, both at the
// HBA API entry points and in the adapter functions below them. The fixture initialises the
// library, opens the first adapter and empties the simulator's request log. Tables of deferred
// calls are then run one row at a time, and after each the result is compared and the log must
// still be empty. Calls with real buffers, or with null buffers of size 0, follow to show that
// requests do get logged, without which an empty log would prove nothing.
class NullPointers : public Adapter {
  protected:
    void SetUp() override {
        Adapter::SetUp();
        // A failed ASSERT in SetUp makes the test framework skip the test body, so no test runs
        // without an initialised library and a usable handle.
        ASSERT_EQ(1, QUOREX_InitLibrary());
        char name[256] = {0};
        // Opening goes by name, so the name is taken from the library instead of being written out
        // here.
        ASSERT_EQ(HBA_STATUS_OK, QUOREX_GetAdapterName(0, name));
        handle = QUOREX_OpenAdapter(name);
        // 0 is the answer for a name that was not found. Going on with it would make the calls
        // fail on the handle and not on the pointer under test.
        ASSERT_NE(0u, handle);
        // Drops whatever the set-up itself sent. The tests that check or count requests without
        // clearing the log first depend on this.
        fcsim::clearLog();
    }

    HBA_HANDLE handle = 0;
};

// Pairs a label for the failure message with a call that is made later. The calls refer to the
// test's local buffers by reference, so a table must not outlive the function that builds it.
struct Case {
    const char *name;
    std::function<HBA_STATUS()> call;
};

} // namespace

TEST_F(NullPointers, EveryEntryPointRefusesThemBeforeAnyRequest) {
    const HBA_HANDLE h = handle;
    HBA_WWN wwn = {{0x10, 0, 0, 0, 0xc9, 0, 0, 0x01}};
    HBA_ADAPTERATTRIBUTES attributes;
    HBA_PORTATTRIBUTES port;
    HBA_PORTSTATISTICS statistics;
    HBA_FCPTARGETMAPPING mapping = {};
    // Gives the capacity of the record, which the library reads from the caller. It matters for
    // the calls with real buffers at the end, as does the same field in the binding.
    mapping.NumberOfEntries = 1;
    HBA_FCPBINDING binding = {};
    binding.NumberOfEntries = 1;
    HBA_EVENTINFO events[4];
    // Both sizes are above 0, because a null buffer of size 0 would be accepted and its row would
    // fail. The 4 is also the true length of events.
    HBA_UINT32 count = 4, size = 64;
    HBA_MGMTINFO info = {};
    TVXFC_AdapterAttributes2 extended;
    // Long enough to pass the check on the CT header length, so the row with a null response is
    // refused for its pointer and not for a short request.
    unsigned char request[24] = {1, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x39};
    // The buffers that are not initialised serve for output; a refused call has no reason to read
    // them.
    unsigned char response[320], sense[64], fcp[32] = {}, fcp_response[160], data[64];
    char name[256];

    // Each row leaves out one pointer and keeps the other arguments valid, with an open handle,
    // port 0 and sizes above 0. A result of 4 can then be traced to that pointer, and a pointer
    // that is not checked cannot hide behind another. A new entry point needs one row for each
    // pointer it takes.
    const Case cases[] = {
        {"GetAdapterName name", [&] { return QUOREX_GetAdapterName(0, nullptr); }},
        {"GetAdapterAttributes record", [&] { return QUOREX_GetAdapterAttributes(h, nullptr); }},
        {"GetAdapterPortAttributes record",
         [&] { return QUOREX_GetAdapterPortAttributes(h, 0, nullptr); }},
        {"GetPortStatistics record", [&] { return QUOREX_GetPortStatistics(h, 0, nullptr); }},
        {"GetDiscoveredPortAttributes record",
         [&] { return QUOREX_GetDiscoveredPortAttributes(h, 0, 0, nullptr); }},
        {"GetPortAttributesByIndex record",
         [&] { return QUOREX_GetPortAttributesByIndex(h, 0, 0, nullptr); }},
        {"GetPortAttributesByWWN record",
         [&] { return QUOREX_GetPortAttributesByWWN(h, wwn, nullptr); }},
        {"SendCTPassThru request",
         [&] { return QUOREX_SendCTPassThru(h, nullptr, 24, response, sizeof response); }},
        {"SendCTPassThru response",
         [&] { return QUOREX_SendCTPassThru(h, request, sizeof request, nullptr, 320); }},
        {"GetFcpTargetMapping mapping", [&] { return QUOREX_GetFcpTargetMapping(h, nullptr); }},
        {"GetFcpPersistentBinding binding",
         [&] { return QUOREX_GetFcpPersistentBinding(h, nullptr); }},
        {"GetEventBuffer events", [&] { return QUOREX_GetEventBuffer(h, nullptr, &count); }},
        {"GetEventBuffer count", [&] { return QUOREX_GetEventBuffer(h, events, nullptr); }},
        {"SetRNIDMgmtInfo info", [&] { return QUOREX_SetRNIDMgmtInfo(h, nullptr); }},
        {"GetRNIDMgmtInfo info", [&] { return QUOREX_GetRNIDMgmtInfo(h, nullptr); }},
        {"SendRNID response", [&] { return QUOREX_SendRNID(h, wwn, NODE_WWN, nullptr, &size); }},
        {"SendRNID response size",
         [&] { return QUOREX_SendRNID(h, wwn, NODE_WWN, response, nullptr); }},
        {"SendScsiInquiry response",
         [&] { return QUOREX_SendScsiInquiry(h, wwn, 0, 0, 0, nullptr, 96, sense, sizeof sense); }},
        {"SendScsiInquiry sense",
         [&] { return QUOREX_SendScsiInquiry(h, wwn, 0, 0, 0, response, 96, nullptr, 64); }},
        {"SendReportLUNs response",
         [&] { return QUOREX_SendReportLUNs(h, wwn, nullptr, 64, sense, sizeof sense); }},
        {"SendReportLUNs sense",
         [&] { return QUOREX_SendReportLUNs(h, wwn, response, 64, nullptr, 64); }},
        {"SendReadCapacity response",
         [&] { return QUOREX_SendReadCapacity(h, wwn, 0, nullptr, 8, sense, sizeof sense); }},
        {"SendReadCapacity sense",
         [&] { return QUOREX_SendReadCapacity(h, wwn, 0, response, 8, nullptr, 64); }},
        {"RegisterLibrary table", [&] { return HBA_RegisterLibrary(nullptr); }},
        {"TVXFC_GetAdapterName name", [&] { return TVXFC_GetAdapterName(0, nullptr); }},
        {"TVXFC_GetAdapterAttributes2 record",
         [&] { return TVXFC_GetAdapterAttributes2(h, nullptr); }},
        {"TVXFC_GetAdapterAttributes record",
         [&] { return TVXFC_GetAdapterAttributes(h, nullptr); }},
        {"TVXFC_GetAdapterPortAttributes record",
         [&] { return TVXFC_GetAdapterPortAttributes(h, 0, nullptr); }},
        {"TVXFC_GetDiscoveredPortAttributes record",
         [&] { return TVXFC_GetDiscoveredPortAttributes(h, 0, 0, nullptr); }},
        {"TVXFC_SendScsiCommand command",
         [&] { return TVXFC_SendScsiCommand(h, wwn, nullptr, data, sizeof data, fcp_response); }},
        {"TVXFC_SendScsiCommand data",
         [&] { return TVXFC_SendScsiCommand(h, wwn, fcp, nullptr, 64, fcp_response); }},
        {"TVXFC_SendScsiCommand response",
         [&] { return TVXFC_SendScsiCommand(h, wwn, fcp, data, sizeof data, nullptr); }},
        {"TVXFC_SendScsiCommandEx command",
         [&] {
             return TVXFC_SendScsiCommandEx(h, wwn, nullptr, data, sizeof data, fcp_response, 1);
         }},
        {"TVXFC_SendScsiCommandEx data",
         [&] { return TVXFC_SendScsiCommandEx(h, wwn, fcp, nullptr, 64, fcp_response, 1); }},
        {"TVXFC_SendScsiCommandEx response",
         [&] { return TVXFC_SendScsiCommandEx(h, wwn, fcp, data, sizeof data, nullptr, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each row ties a logged request to the call that sent it; otherwise one
        // bad row would make all later ones fail.
        fcsim::clearLog();
        EXPECT_EQ(HBA_STATUS_ERROR_ARG, c.call());
        EXPECT_TRUE(fcsim::log().empty()) << fcsim::log().size() << " requests";
    }
    // These return a handle and not a status, so they cannot stand in the table; their refusal is
    // 0.
    EXPECT_EQ(0u, QUOREX_OpenAdapter(nullptr));
    EXPECT_EQ(0u, TVXFC_OpenAdapter(nullptr));

    // the same calls with their buffers reach the adapter
    fcsim::clearLog();
    // The second half of the test: it guards against a library that refuses everything and against
    // a log that records nothing.
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetAdapterName(0, name));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetAdapterAttributes(h, &attributes));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetAdapterPortAttributes(h, 0, &port));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetPortStatistics(h, 0, &statistics));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetFcpTargetMapping(h, &mapping));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetFcpPersistentBinding(h, &binding));
    // Here count goes in as 4, the room in events; the refused calls above must not have changed
    // it.
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetEventBuffer(h, events, &count));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_SetRNIDMgmtInfo(h, &info));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetRNIDMgmtInfo(h, &info));
    EXPECT_EQ(HBA_STATUS_OK, TVXFC_GetAdapterAttributes2(h, &extended));
    // One check for the whole group: it shows that at least one of these calls sent a request, not
    // that each did.
    EXPECT_FALSE(fcsim::log().empty());
}

// Buffers of size 0 may be NULL: nothing passes through them.
TEST_F(NullPointers, EmptyBuffersMayBeNull) {
    HBA_WWN wwn = {{0x10, 0, 0, 0, 0xc9, 0, 0, 0x01}};
    // The sizes are 0, but the pointers to them are valid. A null count or size pointer is still
    // refused, as the table in the test above shows.
    HBA_UINT32 count = 0, size = 0;
    unsigned char fcp[32] = {}, fcp_response[160];
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetEventBuffer(handle, nullptr, &count));
    // Exactly one request shows that the call went on to the adapter and did not return early with
    // a good status.
    EXPECT_EQ(1u, requests(312).size());
    // Any status but a bad argument is accepted here; that the request was sent is checked on the
    // next line.
    EXPECT_NE(HBA_STATUS_ERROR_ARG, QUOREX_SendRNID(handle, wwn, NODE_WWN, nullptr, &size));
    EXPECT_EQ(1u, requests(310).size());
    QUOREX_SendReadCapacity(handle, wwn, 0, nullptr, 0, nullptr, 0);
    QUOREX_SendScsiInquiry(handle, wwn, 0, 0, 0, nullptr, 0, nullptr, 0);
    // Read capacity and inquiry both travel as request 129 and the log is not cleared between
    // them, so their two requests add up.
    EXPECT_EQ(2u, requests(129).size());
    // Just the data buffer may be null, because it alone has a size, given as 0. The command and
    // response blocks have no size argument and must be present.
    TVXFC_SendScsiCommand(handle, wwn, fcp, nullptr, 0, fcp_response);
    EXPECT_EQ(1u, requests(130).size());
}

// A CT request shorter than the CT header names no destination: refused
// before the library would read past it.
TEST_F(NullPointers, CtRequestShorterThanItsHeaderIsRefused) {
    // The vector holds exactly the 4 bytes that are passed as the length, so reading a full header
    // would leave the allocation, where a memory checker can catch it.
    std::vector<unsigned char> request(4, 0xFC);
    unsigned char response[320];
    EXPECT_EQ(HBA_STATUS_ERROR_ARG,
              QUOREX_SendCTPassThru(handle, request.data(), 4, response, sizeof response));
    // The log has been empty since SetUp, so a single request would show here.
    EXPECT_TRUE(fcsim::log().empty());
}

namespace {

// Unlike Case, each row brings its own expected result, because these functions return plain int
// codes that depend on the step that fails.
struct AdapterCase {
    const char *name;
    std::function<int()> call;
    int result;
};

} // namespace

// The adapter mailbox, flash and firmware functions with each pointer they
// would read or write NULL: refused with the failure code of the step that
// would have used it, before any request. A refused mailbox command shows as
// refused by the library (status 252) in gErrorData.
TEST_F(NullPointers, AdapterFunctionsRefuseThemBeforeAnyRequest) {
    const int b = kBoard;
    // The array words has the size of the full wake-up set because ReadWakeupParms fills it at the
    // end of the test; header and the counters only need to be valid targets.
    uint32_t words[QX_WAKEUP_WORDS] = {}, header[32] = {}, length = 0, first = 0, cursor = 0;
    // The leading 2 makes this id read as "Functional Firmware", which the last part of the test
    // checks.
    uint8_t id[4] = {2, 0x11, 0x21, 0x0A}, bytes[8] = {};
    char text[32];
    quorex_load_entry_t entry = {};
    // an absolute image whose load headers fill the wake-up words
    const std::string image =
        writeFile("image.aif", bigEndian(absoluteWords(0x100, 0x100, 0x20000, 2,
                                                       {{0xFFFFFFFFu, 0x00002102u, 0x00000001u}})));
    FILE *file = fopen(image.c_str(), "rb");
    // Without this check a failed open would hand a null file to the BuildWakeupParms rows for
    // header and words. They expect the same code as the row for the file and would pass without
    // testing their own pointer.
    ASSERT_NE(nullptr, file);
    // 60 bytes is the full size of region 4, so the load at the end does not stop on a short file.
    const std::string path = writeFile("config.bin", std::vector<uint8_t>(60, 0));
    // The file code is a sum, a base plus the kind of failure, so both parts must match for a row
    // to pass.
    const int mailbox = QX_E_MAILBOX, rd = QX_E_FILE + QX_E_FILE_IO;

    // The expected code follows the step that would have used the pointer: the mailbox code where
    // a command would be sent, the open code for a missing path, the file codes for a missing
    // stream, the checksum code for a missing range end, and 4 for the text functions.
    // IsBootBiosEnabled answers 2, as it does for an empty list, so its result alone does not tell
    // the two apart. The feedback variants get null for their last two arguments as well, which is
    // not what their rows test.
    const AdapterCase cases[] = {
        {"ReadNvparms word", [&] { return ReadNvparms(b, nullptr); }, mailbox},
        {"ReadNvramParams mailbox", [&] { return ReadNvramParams(b, nullptr); }, mailbox},
        {"PartSlim words", [&] { return PartSlim(b, nullptr); }, mailbox},
        {"ReadConfig words", [&] { return ReadConfig(b, nullptr); }, mailbox},
        {"ReadRconfig words", [&] { return ReadRconfig(b, nullptr); }, mailbox},
        {"ReadStatus words", [&] { return ReadStatus(b, nullptr, 1); }, mailbox},
        {"ReadXri words", [&] { return ReadXri(b, nullptr); }, mailbox},
        {"ReadRev mailbox", [&] { return ReadRev(b, nullptr); }, mailbox},
        {"ReadLinkStatus words", [&] { return ReadLinkStatus(b, nullptr); }, mailbox},
        {"DumpMemory out", [&] { return DumpMemory(b, nullptr, 0x100, 1); }, mailbox},
        {"DumpConfigurationData out",
         [&] { return DumpConfigurationData(b, nullptr, 4, 15, 0, &length); }, mailbox},
        {"DumpConfigurationData length",
         [&] { return DumpConfigurationData(b, words, 4, 15, 0, nullptr); }, mailbox},
        {"UpdateConfig data", [&] { return UpdateConfig(b, nullptr, 4, 60, 60); }, mailbox},
        {"DeleteLoadEntry id pair", [&] { return DeleteLoadEntry(b, nullptr); }, mailbox},
        {"ReadUla out", [&] { return ReadUla(b, nullptr); }, mailbox},
        {"WriteUla bytes", [&] { return WriteUla(b, nullptr); }, mailbox},
        {"GetMaxSramSize first", [&] { return GetMaxSramSize(b, nullptr, &first); }, mailbox},
        {"GetMaxSramSize second", [&] { return GetMaxSramSize(b, &first, nullptr); }, mailbox},
        {"ReadFlashIEEEAddress out", [&] { return ReadFlashIEEEAddress(b, nullptr); }, mailbox},
        {"GetNextFlashEntry entry", [&] { return GetNextFlashEntry(b, nullptr, &cursor); },
         mailbox},
        {"GetNextFlashEntry cursor", [&] { return GetNextFlashEntry(b, &entry, nullptr); },
         mailbox},
        {"GetNextRamEntry entry", [&] { return GetNextRamEntry(b, nullptr, &cursor); }, mailbox},
        {"GetNextRamEntry cursor", [&] { return GetNextRamEntry(b, &entry, nullptr); }, mailbox},
        {"ReadFlashLoadList list", [&] { return ReadFlashLoadList(b, nullptr); }, mailbox},
        {"ReadRamLoadList list", [&] { return ReadRamLoadList(b, nullptr); }, mailbox},
        {"GetProgramDescription entry", [&] { return GetProgramDescription(b, 1, nullptr); },
         mailbox},
        {"IsBootBiosEnabled report", [&] { return IsBootBiosEnabled(b, nullptr); }, 2},
        {"ReadWakeupParms words", [&] { return ReadWakeupParms(b, nullptr); }, mailbox},
        {"UpdateWakeupParms id pair", [&] { return UpdateWakeupParms(b, nullptr); }, mailbox},
        {"UpdateAbsWakeupParms words", [&] { return UpdateAbsWakeupParms(b, nullptr); }, mailbox},
        {"IsWakeupImage id pair", [&] { return IsWakeupImage(b, nullptr); }, mailbox},
        {"GetProgramTypeString id", [&] { return GetProgramTypeString(nullptr, text); }, 4},
        {"GetProgramTypeString text", [&] { return GetProgramTypeString(id, nullptr); }, 4},
        {"GetVersionString id", [&] { return GetVersionString(nullptr, text); }, 4},
        {"GetVersionString text", [&] { return GetVersionString(id, nullptr); }, 4},
        {"BuildWakeupParms file", [&] { return BuildWakeupParms(b, nullptr, header, words); }, rd},
        {"BuildWakeupParms header", [&] { return BuildWakeupParms(b, file, nullptr, words); }, rd},
        {"BuildWakeupParms words", [&] { return BuildWakeupParms(b, file, header, nullptr); }, rd},
        {"LoadConfigImage path", [&] { return LoadConfigImage(b, nullptr, 4); }, QX_E_OPEN},
        {"UpdateDuskrayFirmware path", [&] { return UpdateDuskrayFirmware(b, nullptr); },
         QX_E_OPEN},
        {"UpdateDuskrayFirmwareWithFeedback path",
         [&] { return UpdateDuskrayFirmwareWithFeedback(b, nullptr, nullptr, nullptr); },
         QX_E_OPEN},
        {"StartRelativeDownload file", [&] { return StartRelativeDownload(b, 2, 1, nullptr); }, rd},
        {"StartRelativeDownloadWithFeedback file",
         [&] { return StartRelativeDownloadWithFeedback(b, 2, 1, nullptr, nullptr, nullptr); }, rd},
        {"StartAbsDownload file", [&] { return StartAbsDownload(b, nullptr, 1); }, rd},
        {"StartAbsDownloadWithFeedback file",
         [&] { return StartAbsDownloadWithFeedback(b, nullptr, 1, nullptr, nullptr); }, rd},
        {"GetImageType file", [&] { return GetImageType(nullptr); }, rd},
        {"GetAbsImageType file", [&] { return GetAbsImageType(nullptr); }, rd},
        {"ValidateFileChecksum file", [&] { return ValidateFileChecksum(nullptr, 3, 1); },
         QX_E_FILE + QX_E_FILE_WORD},
        {"ValidateChecksum first",
         [&] { return static_cast<int>(ValidateChecksum(nullptr, &header[3])); }, QX_E_CHECKSUM},
        {"ValidateChecksum last",
         [&] { return static_cast<int>(ValidateChecksum(&header[1], nullptr)); }, QX_E_CHECKSUM},
    };
    for (const AdapterCase &c : cases) {
        SCOPED_TRACE(c.name);
        fcsim::clearLog();
        // gErrorData is global and keeps its last value, so without this reset a row could pass on
        // the status left by the row before it.
        gErrorData = {0, 0};
        EXPECT_EQ(c.result, c.call());
        EXPECT_TRUE(fcsim::log().empty()) << fcsim::log().size() << " requests";
        // Rows with another code fail before a mailbox command is built, so nothing is asked of
        // gErrorData for them.
        if (c.result == mailbox) {
            EXPECT_EQ(MBZ_MBX_REFUSED, gErrorData.status);
        }
    }
    // NULL with nothing to carry is no fault
    SwapBytes(nullptr, nullptr, 0);
    SwapBytes(nullptr, bytes, 8);
    SwapBytes(bytes, nullptr, 8);
    // The same null data with a length of 60 is refused in the table. With length 0 there is
    // nothing to copy, and the command is sent.
    EXPECT_EQ(0, UpdateConfig(b, nullptr, 4, 0, 0));
    // The log was last cleared before the final row, which must not send anything, so the one
    // mailbox 27 here belongs to UpdateConfig.
    EXPECT_EQ(1u, mailboxes(27).size());
    // and with their buffers the same calls reach the adapter
    fcsim::clearLog();
    // Uses the array whose null counterpart was refused above, so the refusal is shown to depend
    // on the pointer and not on the adapter's state.
    EXPECT_EQ(0, ReadWakeupParms(b, words));
    EXPECT_EQ(0, GetProgramTypeString(id, text));
    EXPECT_STREQ("Functional Firmware", text);
    EXPECT_EQ(0, LoadConfigImage(b, path.c_str(), 4));
    // This covers the calls since the last clear together; their own results are checked one by
    // one above.
    EXPECT_FALSE(fcsim::log().empty());
    // Closed last because the rows of the table refer to this stream and run before this point.
    fclose(file);
}
