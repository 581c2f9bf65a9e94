/* CSMI SAS request blocks as the MPT SAS drivers' control devices take them:
 * a 20-byte IOCTL_HEADER and the request's payload in one caller-allocated
 * block that the driver fills in place. The layouts are the published CSMI
 * SAS interface with natural alignment (pack 8 on Linux); the sizes are
 * checked below because the driver learns nothing but Length. */
#ifndef QZ_CSMISAS_H
#define QZ_CSMISAS_H

#include <stddef.h>
#include <stdint.h>

/* Control codes of the requests this system sends. */
#define CC_CSMI_SAS_GET_DRIVER_INFO 0xCC770001u
/* SasDeviceIoControl() hands the code unchanged to ioctl(), together with the block of the
   matching type; this one goes with CSMI_SAS_CNTLR_CONFIG_BUFFER. */
#define CC_CSMI_SAS_GET_CNTLR_CONFIG 0xCC770002u
#define CC_CSMI_SAS_GET_CNTLR_STATUS 0xCC770003u
#define CC_CSMI_SAS_GET_RAID_INFO 0xCC77000Au
/* Asks for one RAID set per request, chosen by uRaidSetIndex. */
#define CC_CSMI_SAS_GET_RAID_CONFIG 0xCC77000Bu
#define CC_CSMI_SAS_GET_PHY_INFO 0xCC770014u
#define CC_CSMI_SAS_SMP_PASSTHRU 0xCC770017u
#define CC_CSMI_SAS_SSP_PASSTHRU 0xCC770018u
/* The SMP, SSP and STP requests each have their own block layout, so code and block must be
   changed together. */
#define CC_CSMI_SAS_STP_PASSTHRU 0xCC770019u
#define CC_CSMI_SAS_GET_SATA_SIGNATURE 0xCC770020u
#define CC_CSMI_SAS_GET_SCSI_ADDRESS 0xCC770021u
#define CC_CSMI_SAS_GET_DEVICE_ADDRESS 0xCC770022u
#define CC_CSMI_SAS_GET_CONNECTOR_INFO 0xCC770024u
#define CC_CSMI_SAS_GET_LOCATION 0xCC770025u
#define CC_CSMI_SAS_GET_QUILL_FRAME_INFO 0xCC770026u
#define CC_CSMI_SAS_READ_I2C 0xCC770028u

/* Meant for the Timeout field of IOCTL_HEADER, in seconds. */
#define CSMI_SAS_TIMEOUT 60

/* Phy entity: device types (own and attached side). */
#define CSMI_SAS_NO_DEVICE_ATTACHED 0x00
#define CSMI_SAS_END_DEVICE 0x10
#define CSMI_SAS_EDGE_EXPANDER_DEVICE 0x20
/* The device types are values, not bits: 0x30 contains both 0x10 and 0x20, so compare the whole
   byte. */
#define CSMI_SAS_FANOUT_EXPANDER_DEVICE 0x30

/* Target (and initiator) port protocol bits. */
#define CSMI_SAS_PROTOCOL_SATA 0x01
/* These are bits that can be combined: a port that speaks SMP and SSP shows 0x0A, so test with a
   mask. */
#define CSMI_SAS_PROTOCOL_SMP 0x02
#define CSMI_SAS_PROTOCOL_STP 0x04
#define CSMI_SAS_PROTOCOL_SSP 0x08

/* Pass-through flags. */
#define CSMI_SAS_SSP_READ 0x00000001u
#define CSMI_SAS_SSP_WRITE 0x00000002u
/* Has the same value as the SSP read flag, but belongs in uFlags of the STP block; 0x02 is a write
   in the SSP set only. */
#define CSMI_SAS_STP_READ 0x00000001u
#define CSMI_SAS_STP_PIO 0x00000010u

/* Controller I/O bus type. */
#define CSMI_SAS_BUS_TYPE_PCI 3

/* Location identifier flags. */
#define CSMI_SAS_LOCATE_SAS_ADDRESS_VALID 0x00000001u
/* Set in bLocationFlags when bBayIdentifier holds a value; test it before using the bay. */
#define CSMI_SAS_LOCATE_BAY_IDENTIFIER_VALID 0x00000020u

/* Fixes the length of the Phy array and with it the block size the driver expects. */
#define CSMI_SAS_MAX_PHYS 32
#define CSMI_SAS_MAX_CONNECTORS 32
/* Has to match sizeof(CSMI_SAS_LOCATION_IDENTIFIER), which is checked against 96 at the end. */
#define CSMI_SAS_LOCATION_IDENTIFIER_SIZE 96
/* Identifiers a location buffer of the SAS units has room for. */
#define CSMI_SAS_LOCATION_MAX_IDENTIFIERS 255

typedef struct _IOCTL_HEADER {
    /* SasDeviceIoControl() overwrites this with the IOC number it resolves from the descriptor, so
       a caller's value has no effect. */
    uint32_t IOControllerNumber;
    /* Counts the payload without the header: the 200-byte controller configuration block carries
       180. */
    uint32_t Length;
    /* The driver's own result. ioctl() can succeed while this is nonzero, and SasDeviceIoControl()
       reports that as a failure too. */
    uint32_t ReturnCode;
    uint32_t Timeout;
    /* Ends at byte 18; two bytes of padding bring the header to 20, so every payload starts on a
       4-byte boundary. */
    uint16_t Direction;
} IOCTL_HEADER;

/* --- driver, controller --- */

typedef struct _CSMI_SAS_DRIVER_INFO {
    /* The two 81-byte texts and six 16-bit numbers take 174 bytes; with the header that is 194,
       padded to 196. */
    uint8_t szName[81];
    uint8_t szDescription[81];
    uint16_t usMajorRevision;
    uint16_t usMinorRevision;
    uint16_t usBuildRevision;
    uint16_t usReleaseRevision;
    uint16_t usCSMIMajorRevision;
    uint16_t usCSMIMinorRevision;
} CSMI_SAS_DRIVER_INFO;

typedef struct _CSMI_SAS_DRIVER_INFO_BUFFER {
    /* The header comes first in every block, so a pointer to it is also the address of the whole
       block that ioctl() receives. */
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_DRIVER_INFO Information;
} CSMI_SAS_DRIVER_INFO_BUFFER;

typedef struct _CSMI_SAS_PCI_BUS_ADDRESS {
    uint8_t bBusNumber;
    uint8_t bDeviceNumber;
    uint8_t bFunctionNumber;
    uint8_t bReserved;
} CSMI_SAS_PCI_BUS_ADDRESS;

/* The reserved array holds the union at 32 bytes whatever the bus type. PciAddress has meaning
   only when bIoBusType is CSMI_SAS_BUS_TYPE_PCI, which GetHBASlot() checks first. */
typedef union _CSMI_SAS_IO_BUS_ADDRESS {
    CSMI_SAS_PCI_BUS_ADDRESS PciAddress;
    uint8_t bReserved[32];
} CSMI_SAS_IO_BUS_ADDRESS;

typedef struct _CSMI_SAS_CNTLR_CONFIG {
    uint32_t uBaseIoAddress;
    /* A 64-bit address in two halves: shift uHighPart left by 32 in a 64-bit type before adding
       uLowPart. */
    struct {
        uint32_t uLowPart;
        uint32_t uHighPart;
    } BaseMemoryAddress;
    uint32_t uBoardID;
    uint16_t usSlotNumber;
    uint8_t bControllerClass;
    uint8_t bIoBusType;
    CSMI_SAS_IO_BUS_ADDRESS BusAddress;
    /* Ends at offset 133 of the structure, so the compiler inserts one byte before the next 16-bit
       field; packing the structure would shift all that follows. */
    uint8_t szSerialNumber[81];
    uint16_t usMajorRevision;
    uint16_t usMinorRevision;
    uint16_t usBuildRevision;
    uint16_t usReleaseRevision;
    uint16_t usBIOSMajorRevision;
    uint16_t usBIOSMinorRevision;
    uint16_t usBIOSBuildRevision;
    uint16_t usBIOSReleaseRevision;
    uint32_t uControllerFlags;
    uint16_t usRromMajorRevision;
    uint16_t usRromMinorRevision;
    uint16_t usRromBuildRevision;
    uint16_t usRromReleaseRevision;
    uint16_t usRromBIOSMajorRevision;
    uint16_t usRromBIOSMinorRevision;
    uint16_t usRromBIOSBuildRevision;
    uint16_t usRromBIOSReleaseRevision;
    /* Ends at offset 179 and is padded to 180, which gives the 200-byte block with its header. */
    uint8_t bReserved[7];
} CSMI_SAS_CNTLR_CONFIG;

typedef struct _CSMI_SAS_CNTLR_CONFIG_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_CNTLR_CONFIG Configuration;
} CSMI_SAS_CNTLR_CONFIG_BUFFER;

typedef struct _CSMI_SAS_CNTLR_STATUS {
    uint32_t uStatus;
    uint32_t uOfflineReason;
    uint8_t bReserved[28];
} CSMI_SAS_CNTLR_STATUS;

typedef struct _CSMI_SAS_CNTLR_STATUS_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_CNTLR_STATUS Status;
} CSMI_SAS_CNTLR_STATUS_BUFFER;

/* --- RAID --- */

typedef struct _CSMI_SAS_RAID_INFO {
    uint32_t uNumRaidSets;
    /* Gives the room a configuration request may need: for 8 drives, 56 + 8 * 136 = 1144 bytes. */
    uint32_t uMaxDrivesPerSet;
    uint8_t bReserved[92];
} CSMI_SAS_RAID_INFO;

typedef struct _CSMI_SAS_RAID_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_RAID_INFO Information;
} CSMI_SAS_RAID_INFO_BUFFER;

typedef struct _CSMI_SAS_RAID_DRIVES {
    /* The drive texts have fixed widths and no byte set aside for a terminator, so copy them with
       a length bound. */
    uint8_t bModel[40];
    uint8_t bFirmware[8];
    uint8_t bSerialNumber[40];
    uint8_t bSASAddress[8];
    uint8_t bSASLun[8];
    uint8_t bDriveStatus;
    uint8_t bDriveUsage;
    uint8_t bReserved[30];
} CSMI_SAS_RAID_DRIVES;

typedef struct _CSMI_SAS_RAID_CONFIG {
    /* Set by the caller to select the RAID set. */
    uint32_t uRaidSetIndex;
    uint32_t uCapacity;
    uint32_t uStripeSize;
    uint8_t bRaidType;
    uint8_t bStatus;
    uint8_t bInformation;
    /* Number of drives reported; a reader must also stay within the entries it allocated room for. */
    uint8_t bDriveCount;
    uint8_t bReserved[20];
    /* Declared with one entry but used as a variable-length tail, so sizeof covers a single drive
       only. */
    CSMI_SAS_RAID_DRIVES Drives[1];
} CSMI_SAS_RAID_CONFIG;

typedef struct _CSMI_SAS_RAID_CONFIG_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_RAID_CONFIG Configuration;
} CSMI_SAS_RAID_CONFIG_BUFFER;

/* Bytes of a RAID configuration block before its drive entries. */
#define CSMI_SAS_RAID_CONFIG_HEAD_SIZE offsetof(CSMI_SAS_RAID_CONFIG_BUFFER, Configuration.Drives)

/* --- phys --- */

typedef struct _CSMI_SAS_IDENTIFY {
    /* Holds one of the device type values, while the two protocol fields below hold combinations
       of protocol bits. */
    uint8_t bDeviceType;
    uint8_t bRestricted;
    uint8_t bInitiatorPortProtocol;
    uint8_t bTargetPortProtocol;
    uint8_t bRestricted2[8];
    /* Kept as a byte array, so it needs no alignment and is not subject to host byte order. */
    uint8_t bSASAddress[8];
    uint8_t bPhyIdentifier;
    uint8_t bSignalClass;
    uint8_t bReserved[6];
} CSMI_SAS_IDENTIFY;

typedef struct _CSMI_SAS_PHY_ENTITY {
    /* The controller's own side of the link; Attached describes the other end in the same 28-byte
       form, and the eight bytes between them complete the 64. */
    CSMI_SAS_IDENTIFY Identify;
    uint8_t bPortIdentifier;
    uint8_t bNegotiatedLinkRate;
    uint8_t bMinimumLinkRate;
    uint8_t bMaximumLinkRate;
    uint8_t bPhyChangeCount;
    uint8_t bAutoDiscover;
    uint8_t bPhyFeatures;
    uint8_t bReserved;
    CSMI_SAS_IDENTIFY Attached;
} CSMI_SAS_PHY_ENTITY;

typedef struct _CSMI_SAS_PHY_INFO {
    /* A byte can exceed the array, so a loop over Phy must also stop at CSMI_SAS_MAX_PHYS. */
    uint8_t bNumberOfPhys;
    uint8_t bReserved[3];
    CSMI_SAS_PHY_ENTITY Phy[CSMI_SAS_MAX_PHYS];
} CSMI_SAS_PHY_INFO;

typedef struct _CSMI_SAS_PHY_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    /* Always carries all 32 entries: 20 + 4 + 32 * 64 = 2072 bytes, however many phys are present. */
    CSMI_SAS_PHY_INFO Information;
} CSMI_SAS_PHY_INFO_BUFFER;

/* --- pass-through --- */

typedef struct _CSMI_SAS_SMP_REQUEST {
    uint8_t bFrameType;
    uint8_t bFunction;
    uint8_t bReserved[2];
    /* Full-size even for a short request, so the response stays at a fixed offset; uRequestLength
       tells how much of it is used. */
    uint8_t bAdditionalRequestBytes[1016];
} CSMI_SAS_SMP_REQUEST;

typedef struct _CSMI_SAS_SMP_RESPONSE {
    uint8_t bFrameType;
    uint8_t bFunction;
    uint8_t bFunctionResult;
    uint8_t bReserved;
    uint8_t bAdditionalResponseBytes[1016];
} CSMI_SAS_SMP_RESPONSE;

typedef struct _CSMI_SAS_SMP_PASSTHRU {
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t bConnectionRate;
    uint8_t bReserved;
    uint8_t bDestinationSASAddress[8];
    uint32_t uRequestLength;
    CSMI_SAS_SMP_REQUEST Request;
    /* Connection status is separate from bFunctionResult: the first tells whether the target was
       reached, the second how it answered the function. */
    uint8_t bConnectionStatus;
    uint8_t bReserved2[3];
    uint32_t uResponseBytes;
    CSMI_SAS_SMP_RESPONSE Response;
} CSMI_SAS_SMP_PASSTHRU;

typedef struct _CSMI_SAS_SMP_PASSTHRU_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_SMP_PASSTHRU Parameters;
} CSMI_SAS_SMP_PASSTHRU_BUFFER;

typedef struct _CSMI_SAS_SSP_PASSTHRU {
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t bConnectionRate;
    uint8_t bReserved;
    uint8_t bDestinationSASAddress[8];
    uint8_t bLun[8];
    /* Command bytes beyond the 16 in bCDB go into bAdditionalCDB, which has room for 24 more. */
    uint8_t bCDBLength;
    uint8_t bAdditionalCDBLength;
    uint8_t bReserved2[2];
    uint8_t bCDB[16];
    uint32_t uFlags;
    uint8_t bAdditionalCDB[24];
    uint32_t uDataLength;
} CSMI_SAS_SSP_PASSTHRU;

typedef struct _CSMI_SAS_SSP_PASSTHRU_STATUS {
    uint8_t bConnectionStatus;
    uint8_t bReserved[3];
    uint8_t bDataPresent;
    uint8_t bStatus;
    uint8_t bResponseLength[2];
    uint8_t bResponse[256];
    /* Bytes actually moved, which can be fewer than the uDataLength asked for. */
    uint32_t uDataBytes;
} CSMI_SAS_SSP_PASSTHRU_STATUS;

typedef struct _CSMI_SAS_SSP_PASSTHRU_BUFFER {
    IOCTL_HEADER IoctlHeader;
    /* Request and status are both fixed in size, so the data always starts at 20 + 72 + 268 = 360. */
    CSMI_SAS_SSP_PASSTHRU Parameters;
    CSMI_SAS_SSP_PASSTHRU_STATUS Status;
    uint8_t bDataBuffer[1];
} CSMI_SAS_SSP_PASSTHRU_BUFFER;

typedef struct _CSMI_SAS_STP_PASSTHRU {
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t bConnectionRate;
    uint8_t bReserved;
    uint8_t bDestinationSASAddress[8];
    uint8_t bReserved2[4];
    /* Room for the five 32-bit words of a SATA register FIS that carries the ATA command. */
    uint8_t bCommandFIS[20];
    uint32_t uFlags;
    uint32_t uDataLength;
} CSMI_SAS_STP_PASSTHRU;

typedef struct _CSMI_SAS_STP_PASSTHRU_STATUS {
    uint8_t bConnectionStatus;
    uint8_t bReserved[3];
    uint8_t bStatusFIS[20];
    uint32_t uSCR[16];
    uint32_t uDataBytes;
} CSMI_SAS_STP_PASSTHRU_STATUS;

typedef struct _CSMI_SAS_STP_PASSTHRU_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_STP_PASSTHRU Parameters;
    CSMI_SAS_STP_PASSTHRU_STATUS Status;
    /* Starts at 20 + 44 + 92 = 156; the array of one only marks where the data begins. */
    uint8_t bDataBuffer[1];
} CSMI_SAS_STP_PASSTHRU_BUFFER;

/* Offsets of the data in a pass-through block, and the block for n bytes of
 * data (the one-byte data array and its padding count as part of it). */
#define CSMI_SAS_SSP_DATA_OFFSET offsetof(CSMI_SAS_SSP_PASSTHRU_BUFFER, bDataBuffer)
#define CSMI_SAS_STP_DATA_OFFSET offsetof(CSMI_SAS_STP_PASSTHRU_BUFFER, bDataBuffer)
/* Takes the size from sizeof, so it includes the data byte and three bytes of padding: n = 512
   gives 876 bytes, with data from 360 to 871. */
#define CSMI_SAS_SSP_BLOCK_SIZE(n) (sizeof(CSMI_SAS_SSP_PASSTHRU_BUFFER) + (n))
/* For n = 512 this gives 672 bytes, with the data from 156 to 667. */
#define CSMI_SAS_STP_BLOCK_SIZE(n) (sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER) + (n))

/* --- addresses, connectors --- */

typedef struct _CSMI_SAS_SATA_SIGNATURE {
    /* Selects the phy whose signature FIS is wanted. */
    uint8_t bPhyIdentifier;
    uint8_t bReserved[3];
    uint8_t bSignatureFIS[20];
} CSMI_SAS_SATA_SIGNATURE;

typedef struct _CSMI_SAS_SATA_SIGNATURE_BUFFER {
    IOCTL_HEADER IoctlHeader;
    CSMI_SAS_SATA_SIGNATURE Signature;
} CSMI_SAS_SATA_SIGNATURE_BUFFER;

typedef struct _CSMI_SAS_GET_SCSI_ADDRESS_BUFFER {
    IOCTL_HEADER IoctlHeader;
    /* Here the SAS address and LUN are the question and the four SCSI address bytes the answer. */
    uint8_t bSASAddress[8];
    uint8_t bSASLun[8];
    uint8_t bHostIndex;
    uint8_t bPathId;
    uint8_t bTargetId;
    uint8_t bLun;
} CSMI_SAS_GET_SCSI_ADDRESS_BUFFER;

typedef struct _CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER {
    IOCTL_HEADER IoctlHeader;
    /* The reverse lookup: the SCSI address goes in and the SAS address comes back. Both blocks are
       40 bytes, so a size check cannot tell them apart. */
    uint8_t bHostIndex;
    uint8_t bPathId;
    uint8_t bTargetId;
    uint8_t bLun;
    uint8_t bSASAddress[8];
    uint8_t bSASLun[8];
} CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER;

typedef struct _CSMI_SAS_CONNECTOR_INFO {
    uint32_t uPinout;
    uint8_t bConnector[16];
    uint8_t bLocation;
    uint8_t bReserved[15];
} CSMI_SAS_CONNECTOR_INFO;

typedef struct _CSMI_SAS_CONNECTOR_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    /* The full array is part of the block: 32 * 36 = 1152 bytes after the header. */
    CSMI_SAS_CONNECTOR_INFO Reference[CSMI_SAS_MAX_CONNECTORS];
} CSMI_SAS_CONNECTOR_INFO_BUFFER;

/* --- location, drive carriers --- */

typedef struct _CSMI_SAS_LOCATION_IDENTIFIER {
    /* Tells which of the fields below are valid for this entry. */
    uint32_t bLocationFlags;
    uint8_t bSASAddress[8];
    uint8_t bSASLun[8];
    uint8_t bEnclosureIdentifier[8];
    uint8_t bEnclosureName[32];
    uint8_t bBayPrefix[32];
    uint8_t bBayIdentifier;
    uint8_t bLocationState;
    uint8_t bEnclosureNumber;
    uint8_t bI2cDeviceHandle;
} CSMI_SAS_LOCATION_IDENTIFIER;

typedef struct _CSMI_SAS_GET_LOCATION_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bHostIndex;
    uint8_t bPathId;
    uint8_t bTargetId;
    uint8_t bLun;
    uint8_t bIdentify;
    /* Count of entries returned in Location; the next byte gives the size of one entry. */
    uint8_t bNumberOfLocationIdentifiers;
    uint8_t bLengthOfLocationIdentifier;
    uint8_t bReserved;
    CSMI_SAS_LOCATION_IDENTIFIER Location[1];
} CSMI_SAS_GET_LOCATION_BUFFER;

/* 20 bytes of header and eight single-byte fields, 28 in all, before the first identifier. */
#define CSMI_SAS_LOCATION_HEAD_SIZE offsetof(CSMI_SAS_GET_LOCATION_BUFFER, Location)
/* The location block the SAS units allocate: room for 255 identifiers. */
#define CSMI_SAS_LOCATION_BUFFER_SIZE                                                              \
    (CSMI_SAS_LOCATION_HEAD_SIZE +                                                                 \
     CSMI_SAS_LOCATION_MAX_IDENTIFIERS * sizeof(CSMI_SAS_LOCATION_IDENTIFIER))

typedef struct _CSMI_SAS_QUILL_FRAME_INFO {
    uint8_t bDevicePresent;
    uint8_t bAuthenticationStatus;
    uint8_t bReserved[30];
} CSMI_SAS_QUILL_FRAME_INFO;

typedef struct _CSMI_SAS_QUILL_FRAME_INFO_BUFFER {
    IOCTL_HEADER IoctlHeader;
    /* The handle sits at offset 20 and the byte-only carrier data follows at 21 without a gap; the
       53 bytes are padded to 56. */
    uint8_t bI2cDeviceHandle;
    CSMI_SAS_QUILL_FRAME_INFO QuillFrameInfo;
} CSMI_SAS_QUILL_FRAME_INFO_BUFFER;

typedef struct _CSMI_SAS_I2C_DATA_BUFFER {
    uint16_t uOffset;
    uint8_t bDataBuffer[512];
    /* Placed after the data array, so its offset is 514 even for a short transfer; a transfer
       cannot exceed the 512 bytes of bDataBuffer. */
    uint16_t uTransferLength;
} CSMI_SAS_I2C_DATA_BUFFER;

typedef struct _CSMI_SAS_I2C_TRANSFER_BUFFER {
    IOCTL_HEADER IoctlHeader;
    uint8_t bI2cDeviceHandle;
    /* Starts at 22, since its 16-bit fields need one byte of padding after the handle; it ends at
       538 and the block is padded to 540. */
    CSMI_SAS_I2C_DATA_BUFFER I2cDataBuffer;
} CSMI_SAS_I2C_TRANSFER_BUFFER;

/* The block sizes the drivers expect (Length = size - 20). */
static_assert(sizeof(IOCTL_HEADER) == 20, "IOCTL_HEADER");
/* A changed field or packing stops the build here instead of giving the driver a shifted block. */
static_assert(sizeof(CSMI_SAS_DRIVER_INFO_BUFFER) == 196, "driver info block");
static_assert(sizeof(CSMI_SAS_CNTLR_CONFIG_BUFFER) == 200, "controller configuration block");
static_assert(sizeof(CSMI_SAS_CNTLR_STATUS_BUFFER) == 56, "controller status block");
static_assert(sizeof(CSMI_SAS_RAID_INFO_BUFFER) == 120, "RAID information block");
static_assert(sizeof(CSMI_SAS_RAID_DRIVES) == 136, "RAID drive entry");
static_assert(CSMI_SAS_RAID_CONFIG_HEAD_SIZE == 56, "RAID configuration head");
static_assert(sizeof(CSMI_SAS_RAID_CONFIG_BUFFER) == 192,
              "RAID configuration block with one drive");
static_assert(sizeof(CSMI_SAS_PHY_ENTITY) == 64, "phy entity");
static_assert(sizeof(CSMI_SAS_PHY_INFO_BUFFER) == 2072, "phy information block");
static_assert(sizeof(CSMI_SAS_SMP_PASSTHRU_BUFFER) == 2084, "SMP pass-through block");
/* Offset and size are checked separately, since padding after the data byte makes them differ by
   three more than that byte. */
static_assert(CSMI_SAS_SSP_DATA_OFFSET == 360, "SSP data offset");
static_assert(sizeof(CSMI_SAS_SSP_PASSTHRU_BUFFER) == 364, "SSP pass-through block");
static_assert(CSMI_SAS_STP_DATA_OFFSET == 156, "STP data offset");
static_assert(sizeof(CSMI_SAS_STP_PASSTHRU_BUFFER) == 160, "STP pass-through block");
static_assert(sizeof(CSMI_SAS_SATA_SIGNATURE_BUFFER) == 44, "SATA signature block");
static_assert(sizeof(CSMI_SAS_GET_SCSI_ADDRESS_BUFFER) == 40, "SCSI address block");
static_assert(sizeof(CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER) == 40, "device address block");
static_assert(sizeof(CSMI_SAS_CONNECTOR_INFO_BUFFER) == 1172, "connector information block");
static_assert(sizeof(CSMI_SAS_LOCATION_IDENTIFIER) == 96, "location identifier");
static_assert(CSMI_SAS_LOCATION_HEAD_SIZE == 28, "location head");
/* 28 + 255 * 96 = 24508. */
static_assert(CSMI_SAS_LOCATION_BUFFER_SIZE == 24508, "location block of the SAS units");
static_assert(sizeof(CSMI_SAS_QUILL_FRAME_INFO_BUFFER) == 56, "drive carrier information block");
static_assert(sizeof(CSMI_SAS_I2C_TRANSFER_BUFFER) == 540, "I2C transfer block");

#endif
