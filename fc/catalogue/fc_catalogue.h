// The command catalogue of the Fibre Channel adapter.
//
// DriverCommand numbers the requests of the driver's management device
// (the command field of the block of its one ioctl); MailboxCommand codes
// the commands of the adapter's host-interface mailbox (byte 1 of word 0),
// which travel inside DriverCommand::IssueMailbox. The numbers belong to
// the driver and to the adapter: libmbz, libquorexhbaapi and the adapter
// model all name them from here, and nothing else is shared between them.
#ifndef FC_CATALOGUE_H
#define FC_CATALOGUE_H

#include <cstdint>

namespace fc {

enum class DriverCommand : uint32_t {
    EndLoopback = 1,
    InjectSanDiagEvent = 2,
    SetSanDiagTest = 3,
    GetNodeStatistics = 4,
    ResetAdapter = 5,

    WritePciConfig = 100,
    ReadPciConfig = 101,
    ReadMemory = 102,
    IssueMailbox = 103,
    GetInterfaceRevision = 104, // the handshake after the device is opened
    WriteControlRegister = 105,
    ReadControlRegister = 106,
    GetBoardInfo = 107, // the probe's question to each driver board number
    SetBoardEnvironment = 108,
    GetConfigParams = 109,
    SetConfigParam = 110,
    WriteMemory = 111,
    GetVpd = 112,
    GetDriverInfo = 113, // carries the PCI device id that tells the board kind
    GetDriverDumpRegion = 114,
    RunLoopbackTest = 115,
    ConfigLoopback = 116,
    ConfirmEventRegistration = 117,
    GetVirtualPortAttributes = 118,
    GetVirtualPortList = 119,
    GetVirtualPortResources = 120,
    GetAllNodeInfoByWwn = 121,
    NpivReadyTest = 122,
    GetLinkInfo = 123,
    GetIoInfo = 124,
    GetNodeTable = 125,
    IssueVorlaCommand = 126,
    CtPassThrough = 127,
    SendEls = 128,
    ScsiPassThrough = 129,
    FcpPassThrough = 130,
    StartEventDelivery = 131,
    PollEvent = 132,
    SendManagementCommand = 133,
    SendManagementResponse = 134,
    GetFcpBindList = 135,
    EndEventDelivery = 138,
    GetFcfEntry = 147,
    ReadConfigRegion = 152,
    WriteConfigRegion = 153,
    GetQosLinkSpeed = 154,

    // The SNIA HBA API family.
    GetAdapterAttributes = 300,
    GetAdapterPortAttributes = 301,
    GetPortStatistics = 302,
    GetDiscoveredPortAttributes = 303,
    GetPortAttributesByWwn = 304,
    GetPortAttributesByIndex = 305,
    GetFcpTargetMapping = 306,
    SetRnidMgmtInfo = 308,
    GetRnidMgmtInfo = 309,
    SendRnid = 310,
    RefreshInformation = 311,
    GetEventBuffer = 312,
};

enum class MailboxCommand : uint8_t {
    LoadAbsolute = 1, // absolute image: sector erase or piece at a flash address
    ReadNvParams = 2,
    InitLink = 5,
    DownLink = 6,
    ConfigLink = 7,
    PartSlim = 8,
    ConfigRing = 9,
    ResetRing = 10,
    ReadConfig = 11,
    ReadRconfig = 12,
    ReadStatus = 14,
    ReadXri = 16,
    ReadRev = 17,
    ReadLinkStatus = 18,
    Dump = 23, // adapter memory or a configuration region
    Restart = 26,
    UpdateConfig = 27, // configuration regions, wake-up parameters included
    LoadRelative = 28, // relative image: erase, then pieces from shared memory
    DeleteLoadEntry = 29,
    SetVariable = 33,       // Vorla chip
    UniversalAddress = 152, // read or write of the adapter's universal address
};

constexpr uint32_t code(DriverCommand c) {
    return static_cast<uint32_t>(c);
}
constexpr uint8_t code(MailboxCommand c) {
    return static_cast<uint8_t>(c);
}

} // namespace fc

#endif
