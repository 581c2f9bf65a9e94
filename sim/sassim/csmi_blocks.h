// The CSMI blocks as the driver reads and writes them. Written for the model
// from the interface's field lists with the platform's natural alignment;
// every offset the model uses is checked against a hand count below, and the
// block sizes against the sizes the drivers take (Length + 20).
#ifndef SASSIM_CSMI_BLOCKS_H
#define SASSIM_CSMI_BLOCKS_H

#include <cstddef>
#include <cstdint>

namespace sassim {
namespace csmi {

// Gives the model typed views of the raw request bytes. A CSMI request is a 20-byte Header
// followed by the payload struct of its control code, and model.cpp casts the caller's block
// straight to these types, so a moved or resized field changes what callers read. The
// static_asserts therefore pin offsets and sizes at compile time. block() turns a payload size
// into the full block size that the model compares with the caller's length. HostInfo stands
// apart: it belongs to a separate ioctl and has no CSMI header.
constexpr uint32_t kDriverInfo = 0xCC770001u;
constexpr uint32_t kCntlrConfig = 0xCC770002u;
constexpr uint32_t kCntlrStatus = 0xCC770003u;
constexpr uint32_t kRaidInfo = 0xCC77000Au;
constexpr uint32_t kRaidConfig = 0xCC77000Bu;
constexpr uint32_t kPhyInfo = 0xCC770014u;
constexpr uint32_t kSmpPassThru = 0xCC770017u;
constexpr uint32_t kSspPassThru = 0xCC770018u;
constexpr uint32_t kStpPassThru = 0xCC770019u;
constexpr uint32_t kSataSignature = 0xCC770020u;
constexpr uint32_t kScsiAddress = 0xCC770021u;
constexpr uint32_t kDeviceAddress = 0xCC770022u;
constexpr uint32_t kConnectorInfo = 0xCC770024u;
constexpr uint32_t kLocation = 0xCC770025u;
constexpr uint32_t kQuillFrameInfo = 0xCC770026u;
constexpr uint32_t kReadI2c = 0xCC770028u;

// CSMI return codes
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFailed = 1;
constexpr uint32_t kBadControlCode = 2;
constexpr uint32_t kInvalidParameter = 3;

// Four words and a half-word make 18 bytes; the compiler pads to 20 because of the 4-byte members,
// and the payload starts after that padding.
struct Header {
    uint32_t ioc;
    uint32_t length; // bytes after the header
    uint32_t returnCode;
    uint32_t timeout;
    uint16_t direction;
};
constexpr size_t kHeaderBytes = 20;
static_assert(sizeof(Header) == kHeaderBytes, "header: 4 words and a half-word, padded to 20");

// The two texts end at 162, an even offset, so the 16-bit numbers follow without padding. The
// struct is 174 bytes with 2-byte alignment; the last two bytes of the 196-byte block come from
// the rounding in block().
struct DriverInfo {
    char name[81];
    char description[81];
    uint16_t major, minor, build, release;
    uint16_t csmiMajor, csmiMinor;
};
static_assert(offsetof(DriverInfo, major) == 162 && offsetof(DriverInfo, csmiMinor) == 172,
              "driver info fields");

// Two gaps are left to the compiler: serial ends at 133 and fw starts at 134, then bios ends at
// 150 and flags starts at 152. The reserved bytes end at 179, padded to 180, which gives the
// 200-byte block with the header.
struct CntlrConfig {
    uint32_t baseIo;
    uint32_t memLow, memHigh;
    uint32_t boardId;
    uint16_t slot;
    uint8_t controllerClass;
    uint8_t ioBusType;
    uint8_t busAddress[32]; // PCI: bus, device, function, reserved
    char serial[81];
    uint16_t fw[4];
    uint16_t bios[4];
    uint32_t flags;
    uint16_t rrom[4];
    uint16_t rromBios[4];
    uint8_t reserved[7];
};
static_assert(offsetof(CntlrConfig, boardId) == 12 && offsetof(CntlrConfig, ioBusType) == 19 &&
                  offsetof(CntlrConfig, busAddress) == 20 && offsetof(CntlrConfig, serial) == 52 &&
                  offsetof(CntlrConfig, fw) == 134 && offsetof(CntlrConfig, bios) == 142 &&
                  offsetof(CntlrConfig, flags) == 152 && offsetof(CntlrConfig, reserved) == 172,
              "controller configuration fields");

struct CntlrStatus {
    uint32_t status;
    uint32_t offlineReason;
    uint8_t reserved[28];
};

struct RaidInfo {
    uint32_t numRaidSets;
    uint32_t maxDrivesPerSet;
    uint8_t reserved[92];
};

// Byte members only, so entries pack without padding at any offset: 104 bytes up to driveStatus,
// then 2 + 30, makes 136 for each drive.
struct RaidDrive {
    char model[40];
    char firmware[8];
    char serial[40];
    uint8_t sasAddress[8];
    uint8_t sasLun[8];
    uint8_t driveStatus;
    uint8_t driveUsage;
    uint8_t reserved[30];
};
static_assert(offsetof(RaidDrive, driveStatus) == 104, "RAID drive fields");

// RAID configuration: the set's head, then its drive entries.
struct RaidConfigHead {
    // The head takes 12 + 4 + 20 = 36 bytes, so the first drive entry starts at 56 in the block.
    uint32_t raidSetIndex;
    uint32_t capacity;
    uint32_t stripeSize;
    uint8_t raidType, status, information, driveCount;
    uint8_t reserved[20];
};

// 28 bytes with no alignment needs, so PhyEntity can hold two of them around its own eight bytes:
// 28 + 8 + 28 = 64.
struct Identify {
    uint8_t deviceType;
    uint8_t restricted;
    uint8_t initiatorProtocol;
    uint8_t targetProtocol;
    uint8_t restricted2[8];
    uint8_t sasAddress[8];
    uint8_t phyIdentifier;
    uint8_t signalClass;
    uint8_t reserved[6];
};
static_assert(offsetof(Identify, sasAddress) == 12 && offsetof(Identify, phyIdentifier) == 20,
              "identify fields");

struct PhyEntity {
    Identify own;
    uint8_t portIdentifier;
    uint8_t negotiatedRate, minimumRate, maximumRate;
    uint8_t changeCount, autoDiscover, features, reserved;
    Identify attached;
};
static_assert(offsetof(PhyEntity, portIdentifier) == 28 && offsetof(PhyEntity, attached) == 36,
              "phy fields");

// The table has 32 entries whatever numberOfPhys says, so the payload is fixed at 4 + 32 * 64 =
// 2052 bytes.
struct PhyInfo {
    uint8_t numberOfPhys;
    uint8_t reserved[3];
    PhyEntity phy[32];
};

// Request and response both have their full 1020 bytes reserved, so the response stays at 1044
// however short the request is; requestLength and responseBytes carry the lengths.
struct SmpPassThru {
    uint8_t phy, port, rate, reserved;
    uint8_t destination[8];
    uint32_t requestLength;
    uint8_t request[1020]; // frame type, function, 2 reserved, 1016 bytes
    uint8_t connectionStatus;
    uint8_t reserved2[3];
    uint32_t responseBytes;
    uint8_t response[1020]; // frame type, function, result, reserved, 1016 bytes
};
static_assert(offsetof(SmpPassThru, connectionStatus) == 1036 &&
                  offsetof(SmpPassThru, response) == 1044,
              "SMP fields");

// Fixed part of the request only. The data is not a member, since its length varies; it follows at
// kSspDataOffset. The fields from connectionStatus on are the status part.
struct SspPassThru {
    uint8_t phy, port, rate, reserved;
    uint8_t destination[8];
    uint8_t lun[8];
    uint8_t cdbLength, additionalCdbLength, reserved2[2];
    uint8_t cdb[16];
    uint32_t flags;
    uint8_t additionalCdb[24];
    uint32_t dataLength;
    // status
    uint8_t connectionStatus;
    uint8_t reserved3[3];
    uint8_t dataPresent;
    uint8_t scsiStatus;
    uint8_t responseLength[2];
    uint8_t response[256];
    uint32_t dataBytes;
};
static_assert(offsetof(SspPassThru, cdb) == 24 && offsetof(SspPassThru, dataLength) == 68 &&
                  offsetof(SspPassThru, connectionStatus) == 72 &&
                  offsetof(SspPassThru, scsiStatus) == 77 &&
                  offsetof(SspPassThru, dataBytes) == 336 && sizeof(SspPassThru) == 340,
              "SSP fields");
// Counted from the start of the block, header included, not from the payload.
constexpr size_t kSspDataOffset = kHeaderBytes + sizeof(SspPassThru); // 360

// Laid out like the SSP block: request fields, status fields from offset 44, then data outside the
// struct. The 16 scr words run from 68 to 132, where dataBytes follows.
struct StpPassThru {
    uint8_t phy, port, rate, reserved;
    uint8_t destination[8];
    uint8_t reserved2[4];
    uint8_t commandFis[20];
    uint32_t flags;
    uint32_t dataLength;
    // status
    uint8_t connectionStatus;
    uint8_t reserved3[3];
    uint8_t statusFis[20];
    uint32_t scr[16];
    uint32_t dataBytes;
};
static_assert(offsetof(StpPassThru, flags) == 36 && offsetof(StpPassThru, dataLength) == 40 &&
                  offsetof(StpPassThru, statusFis) == 48 &&
                  offsetof(StpPassThru, dataBytes) == 132 && sizeof(StpPassThru) == 136,
              "STP fields");
constexpr size_t kStpDataOffset = kHeaderBytes + sizeof(StpPassThru); // 156

// 36 bytes each; a connector block carries 32 of them, 1152 bytes after the header.
struct ConnectorInfo {
    uint32_t pinout;
    char connector[16];
    uint8_t location;
    uint8_t reserved[15];
};

// Eight bytes, so the identifiers that follow start at 28, a multiple of 4 as their flags word
// needs.
struct LocationHead {
    uint8_t host, path, target, lun;
    uint8_t identify;
    uint8_t numberOfIdentifiers;
    uint8_t identifierLength;
    uint8_t reserved;
};

// The members before bayIdentifier add up to 92 and the last four bytes bring the entry to 96, a
// multiple of 4, so consecutive entries stay aligned.
struct LocationIdentifier {
    uint32_t flags;
    uint8_t sasAddress[8];
    uint8_t sasLun[8];
    uint8_t enclosureIdentifier[8];
    char enclosureName[32];
    char bayPrefix[32];
    uint8_t bayIdentifier, locationState, enclosureNumber, i2cHandle;
};
static_assert(offsetof(LocationIdentifier, bayIdentifier) == 92, "location identifier fields");

// 33 bytes of payload; with the header that is 53, which block() rounds up to 56.
struct QuillFrameInfo {
    uint8_t i2cHandle;
    uint8_t devicePresent;
    uint8_t authenticationStatus;
    uint8_t reserved[30];
};

// The explicit pad byte puts offset on an even address. The data area is always 512 bytes, so
// transferLength stays at 516 for shorter transfers.
struct I2cTransfer {
    uint8_t i2cHandle;
    uint8_t pad;
    uint16_t offset;
    uint8_t data[512];
    uint16_t transferLength;
};
static_assert(offsetof(I2cTransfer, offset) == 2 && offsetof(I2cTransfer, transferLength) == 516,
              "I2C fields");

// Block sizes (header included) the drivers take; what follows a header
// starts at offset 20, which keeps 4-byte alignment.
constexpr size_t block(size_t payload, size_t align = 4) {
    // Rounds header plus payload up to a multiple of align. For DriverInfo: 20 + 174 + 3 = 197,
    // 197 / 4 = 49 in integer division, times 4 = 196.
    return (kHeaderBytes + payload + align - 1) / align * align;
}
static_assert(block(sizeof(DriverInfo)) == 196, "driver information block");
static_assert(block(sizeof(CntlrConfig)) == 200, "controller configuration block");
static_assert(block(sizeof(CntlrStatus)) == 56, "controller status block");
static_assert(block(sizeof(RaidInfo)) == 120, "RAID information block");
static_assert(sizeof(RaidDrive) == 136 && kHeaderBytes + sizeof(RaidConfigHead) == 56,
              "RAID configuration block");
static_assert(block(sizeof(PhyInfo)) == 2072, "phy information block");
static_assert(block(sizeof(SmpPassThru)) == 2084, "SMP block");
// The + 1 stands for a single data byte: 361 rounds up to 364 here, and 157 to 160 for STP.
static_assert(kSspDataOffset == 360 && block(sizeof(SspPassThru) + 1) == 364, "SSP block");
static_assert(kStpDataOffset == 156 && block(sizeof(StpPassThru) + 1) == 160, "STP block");
static_assert(block(24) == 44 && block(20) == 40, "signature and address blocks");
static_assert(block(32 * sizeof(ConnectorInfo)) == 1172, "connector block");
static_assert(kHeaderBytes + sizeof(LocationHead) == 28 && sizeof(LocationIdentifier) == 96,
              "location block");
static_assert(block(sizeof(QuillFrameInfo)) == 56, "drive carrier block");
static_assert(block(sizeof(I2cTransfer)) == 540, "I2C block");

// The driver's host-information block (ioctl 0x80645A14).
struct HostInfo {
    // Five words and four half-words end at 28, devfn and bus fill 28 and 29, and hostNo lands on
    // 30 without padding.
    uint32_t iocnum, host, channel, id, lun;
    uint16_t vendor, device, subsystemVendor, subsystemId;
    uint8_t devfn, bus;
    uint16_t hostNo;
    char fwVersion[16];
    char serial[24];
    uint32_t iocStatus, busPhysWidth, baseIoAddr;
    uint8_t upicInfo[4];
    uint32_t hardResets, softResets, timeouts;
};
// The 100 bytes agree with the size field of the ioctl number, 0x64.
static_assert(offsetof(HostInfo, hostNo) == 30 && sizeof(HostInfo) == 100,
              "host information block");

} // namespace csmi
} // namespace sassim

#endif
