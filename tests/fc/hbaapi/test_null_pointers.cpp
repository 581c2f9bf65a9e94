// Every entry point that returns a status, with each pointer argument NULL
// in turn (and the buffer's size not 0): a bad argument (4), answered
// before any request reaches the adapter. A NULL buffer of size 0 carries
// nothing and is not refused.
#include "adapter_support.h"

#include <functional>

using namespace adtest;

namespace {

class NullPointers : public Adapter {
  protected:
    void SetUp() override {
        Adapter::SetUp();
        ASSERT_EQ(1, QUOREX_InitLibrary());
        char name[256] = {0};
        ASSERT_EQ(HBA_STATUS_OK, QUOREX_GetAdapterName(0, name));
        handle = QUOREX_OpenAdapter(name);
        ASSERT_NE(0u, handle);
        fcsim::clearLog();
    }

    HBA_HANDLE handle = 0;
};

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
    mapping.NumberOfEntries = 1;
    HBA_FCPBINDING binding = {};
    binding.NumberOfEntries = 1;
    HBA_EVENTINFO events[4];
    HBA_UINT32 count = 4, size = 64;
    HBA_MGMTINFO info = {};
    TVXFC_AdapterAttributes2 extended;
    unsigned char request[24] = {1, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x39};
    unsigned char response[320], sense[64], fcp[32] = {}, fcp_response[160], data[64];
    char name[256];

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
        fcsim::clearLog();
        EXPECT_EQ(HBA_STATUS_ERROR_ARG, c.call());
        EXPECT_TRUE(fcsim::log().empty()) << fcsim::log().size() << " requests";
    }
    EXPECT_EQ(0u, QUOREX_OpenAdapter(nullptr));
    EXPECT_EQ(0u, TVXFC_OpenAdapter(nullptr));

    // the same calls with their buffers reach the adapter
    fcsim::clearLog();
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetAdapterName(0, name));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetAdapterAttributes(h, &attributes));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetAdapterPortAttributes(h, 0, &port));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetPortStatistics(h, 0, &statistics));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetFcpTargetMapping(h, &mapping));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetFcpPersistentBinding(h, &binding));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetEventBuffer(h, events, &count));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_SetRNIDMgmtInfo(h, &info));
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetRNIDMgmtInfo(h, &info));
    EXPECT_EQ(HBA_STATUS_OK, TVXFC_GetAdapterAttributes2(h, &extended));
    EXPECT_FALSE(fcsim::log().empty());
}

// Buffers of size 0 may be NULL: nothing passes through them.
TEST_F(NullPointers, EmptyBuffersMayBeNull) {
    HBA_WWN wwn = {{0x10, 0, 0, 0, 0xc9, 0, 0, 0x01}};
    HBA_UINT32 count = 0, size = 0;
    unsigned char fcp[32] = {}, fcp_response[160];
    EXPECT_EQ(HBA_STATUS_OK, QUOREX_GetEventBuffer(handle, nullptr, &count));
    EXPECT_EQ(1u, requests(312).size());
    EXPECT_NE(HBA_STATUS_ERROR_ARG, QUOREX_SendRNID(handle, wwn, NODE_WWN, nullptr, &size));
    EXPECT_EQ(1u, requests(310).size());
    QUOREX_SendReadCapacity(handle, wwn, 0, nullptr, 0, nullptr, 0);
    QUOREX_SendScsiInquiry(handle, wwn, 0, 0, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(2u, requests(129).size());
    TVXFC_SendScsiCommand(handle, wwn, fcp, nullptr, 0, fcp_response);
    EXPECT_EQ(1u, requests(130).size());
}

// A CT request shorter than the CT header names no destination: refused
// before the library would read past it.
TEST_F(NullPointers, CtRequestShorterThanItsHeaderIsRefused) {
    std::vector<unsigned char> request(4, 0xFC);
    unsigned char response[320];
    EXPECT_EQ(HBA_STATUS_ERROR_ARG,
              QUOREX_SendCTPassThru(handle, request.data(), 4, response, sizeof response));
    EXPECT_TRUE(fcsim::log().empty());
}
