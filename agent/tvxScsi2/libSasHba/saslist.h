/* The SAS topology model: one node per host bus adapter with its physical
 * drives, logical drives, enclosures ("boxes"), expanders and tape drives,
 * the encoding of a device's place in the topology, the list operations and
 * the registry of enclosure instances.
 *
 * Records are packed (multi-byte fields are not aligned) and allocated
 * zero-filled through SasGetMemory, so every field the code does not set
 * reads 0. Strings are NUL-terminated in fixed char arrays. Conditions:
 * 1 other, 2 ok, 3 degraded, 4 failed; the worse is the larger. */
#ifndef QZ_SASLIST_H
#define QZ_SASLIST_H

#include <stdint.h>

#include "csmisas.h"
#include "qz_sas_lowlevel.h"

#define SAS_CONDITION_OTHER 1
#define SAS_CONDITION_OK 2
#define SAS_CONDITION_DEGRADED 3
#define SAS_CONDITION_FAILED 4

/* MemberLogDrv */
#define SAS_MEMBER_OF_LOGDRV 2
#define SAS_SPARE_DRIVE 3
#define SAS_NOT_IN_LOGDRV 4

/* bDrvType */
#define SAS_DRV_TYPE_OTHER 1
#define SAS_DRV_TYPE_SAS 2
#define SAS_DRV_TYPE_SATA 3

/* ulHbaDisableFlags */
#define SAS_DISABLE_REALLOCS 0x1u
#define SAS_DISABLE_SMART 0x2u
#define SAS_DISABLE_TAPES 0x4u

/* A position Index with this bit is an enclosure bay: the low byte is the
 * enclosure's bus index and PhyId the bay. */
#define SAS_POSITION_BOX_BIT 0x10000000u

#define SAS_DRV_LIST_MAX 16
#define STORAGE_LIST_MAX 128
#define SAS_SERIAL_CLEAN_MAX 40
#define SAS_SERIAL_COMPARE_LEN 16

#pragma pack(push, 1)

typedef struct _POSITION {
    uint32_t Index; /* 0: HBA phy; an expander's Index; SAS_POSITION_BOX_BIT + bus index */
    uint32_t PhyId; /* HBA phy, expander phy, or bay */
} POSITION;

typedef struct _SAS_DRV_LIST {
    uint32_t NumEntries;
    uint32_t drives[SAS_DRV_LIST_MAX]; /* ascending */
} SAS_DRV_LIST;

typedef struct _TVX_SAS_HBA {
    uint32_t Index; /* enumeration position */
    char HWLocation[128];
    uint8_t Slot;  /* 255: none */
    uint8_t Model; /* 2 other, 3..13 known adapters */
    uint8_t Condition;
    uint8_t OverallCondition;
    uint8_t Status; /* 1 other, 2 ok, 3 failed */
    uint8_t OldStatus;
    uint8_t StatusTrapCount;
    char FirmwareVersion[17];
    char BIOSVersion[17];
    char SerialNumber[81];
    uint8_t bFiller[2];
    char driverName[128];
    char driverDesc[128];
    char driverVersion[128];
    char driverDate[128];
} TVX_SAS_HBA;

typedef struct _TVX_SAS_PHYSICAL {
    uint32_t HbaIndex;
    uint32_t Index;
    uint32_t Capacity; /* MiB */
    uint32_t UsedReallocs;
    uint8_t OldStatus;
    uint8_t StatusTrapCount;
    uint8_t Status;
    uint8_t PredictiveFailure;
    uint8_t Condition;
    uint8_t MemberLogDrv;
    uint8_t RotationalSpeed;
    uint8_t Placement;
    uint8_t HotPlug;
    uint8_t bPhyIdentifier;
    uint8_t bDrvType;
    char HWLocation[128];
    char LocationString[81];
    char Model[41];
    char FWRev[9];
    char SerialNumber[41];
    char OsName[12];
    char szSASAddress[17];
    uint32_t BlockSize;
    uint32_t NumOfBlocks;
    uint8_t phyDrvMediaType;
    uint8_t phyDrvSSDWearStatus;
    uint32_t phyDrvPowerOnHours;
    uint32_t phyDrvSSDPercentEnduranceUsed; /* hundredths of a percent */
    uint32_t phyDrvSSDEstHoursRemaining;
    uint8_t phyDrvSupportsWorkLoadLogPage;
    uint8_t phyDrvWLLSmart;
    uint8_t phyDrvOldSSDWearStatus;
    uint8_t phyDrvSSDWearStatusTrapCount;
    uint32_t phyDrvPollsRemaining;
    uint8_t phyDrvSmartSupported;
    uint8_t phyDrvQuillFrameAppFWVersion;
    uint8_t phyDrvQuillFrameBootldrFwVersion;
    uint8_t phyDrvAuthenticationStatus;
    uint8_t phyDrvQuillFrameI2CHandle;
    uint8_t phyDrvBehindExpander;
    uint8_t phyDrvWorkLoadLogInvalid;
    uint8_t phyDrvReserved[5];
} TVX_SAS_PHYSICAL;

typedef struct _SAS_LL_PHYDRV {
    struct _SAS_LL_PHYDRV *pNext;
    TVX_SAS_PHYSICAL Data;
    uint8_t bSASAddress[8];
    POSITION Position;
    uint8_t Status; /* 1 once seen in the current pass */
    uint8_t BayId;
    uint8_t bGhost;
    uint8_t SSDWearStatus;
    uint8_t bFiller[4];
} SAS_LL_PHYDRV;

typedef struct _TVX_SAS_LOGICAL {
    uint32_t HbaIndex;
    uint32_t Index; /* RAID set index + 1 */
    uint32_t Capacity;
    uint32_t StripeSize;
    uint32_t RebuildingDisk;   /* 0xFFFFFFFF: none */
    uint8_t RebuildingPercent; /* 255: unknown */
    uint8_t RaidLevel;
    uint8_t Condition;
    uint8_t OldStatus;
    char HWLocation[128];
    char OsName[12];
    uint8_t StatusTrapCount;
    uint8_t Status;
    SAS_DRV_LIST DiskIds;
    SAS_DRV_LIST SpareIds;
    uint8_t bFiller[2];
} TVX_SAS_LOGICAL;

typedef struct _SAS_LL_LOGDRV {
    struct _SAS_LL_LOGDRV *pNext;
    TVX_SAS_LOGICAL Data;
} SAS_LL_LOGDRV;

typedef struct _TVX_SAS_TAPE_DRV {
    uint32_t HbaIndex;
    uint32_t Index;
    uint8_t Condition;
    uint8_t OldStatus;
    uint8_t StatusTrapCount;
    uint8_t Status;
    char HWLocation[128];
    char LocationString[81];
    char Name[129];
    char FWRev[9];
    char SerialNumber[65];
    char szSASAddress[17];
    uint8_t bFiller[7];
} TVX_SAS_TAPE_DRV;

typedef struct _SAS_LL_TAPE_DRV {
    struct _SAS_LL_TAPE_DRV *pNext;
    TVX_SAS_TAPE_DRV Data;
    uint8_t DataStatus; /* 1 once seen in the current pass */
    uint8_t bSASAddress[7];
} SAS_LL_TAPE_DRV;

typedef struct _SAS_LL_EXPANDER {
    struct _SAS_LL_EXPANDER *pNext;
    uint32_t Index;
    POSITION Position;
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t bNegotiatedLinkRate;
    uint8_t bTargetPortProtocol;
    uint8_t bSASAddress[8];
    uint8_t NumberOfPhys;
    uint8_t Status; /* 1 once explored in the current pass */
    uint8_t BoxIndex;
    uint8_t bFiller[5];
} SAS_LL_EXPANDER;

typedef struct _TVX_STORAGE_SYSTEM {
    uint8_t tvxSSboxOldCntlrIndex;
    uint8_t tvxSSboxBusIndex;
    uint8_t tvxSSboxType;
    char tvxSSboxModel[17];
    char tvxSSboxFWRev[8];
    char tvxSSboxVendor[9];
    uint8_t tvxSSboxFanStatus;
    uint8_t tvxSSboxCondition;
    uint8_t tvxSSboxTempStatus;
    uint8_t tvxSSboxSidePanelStatus;
    uint8_t tvxSSboxFtpsStatus;
    uint8_t tvxSSboxBackPlaneVersion;
    uint8_t tvxSSboxTotalBays;
    uint8_t tvxSSboxPlacement;
    uint8_t tvxSSboxDuplexOption;
    uint8_t tvxSSboxBoardRevision;
    char tvxSSboxSerialNumber[24];
    uint8_t tvxSSboxFanTrapStatus;
    uint8_t tvxSSboxFanCondition;
    uint8_t tvxSSboxTempTrapStatus;
    uint8_t tvxSSboxTempCondition;
    uint8_t tvxSSboxFtpsTrapStatus;
    uint32_t tvxSSboxNewCntlrIndex;
    char tvxSSboxHardwareLocation[128];
    uint8_t tvxSSboxFtpsCondition;
    uint8_t tvxSSboxBackplaneSpeed;
    uint8_t tvxSSboxBadSystemBits;
    uint8_t tvxSSboxConnectionType;
    char tvxSSboxHostConnector[4];
    uint8_t tvxSSboxBoxOnConnector;
    uint8_t tvxSSboxOldFanStatus;
    uint8_t tvxSSboxOldTempStatus;
    uint8_t tvxSSboxOldFtpsStatus;
    uint8_t tvxSSboxConnectionStatus;
    uint8_t tvxSSboxTargetBasedManagement;
    uint8_t tvxSSboxConnectionStatusTrapCount;
    uint8_t tvxSSReserved;
    char tvxSSboxLocationString[64];
    char tvxSSboxInitiatorSasAddress[17];
    char tvxSSboxTargetSasAddress[17];
    char tvxSSboxLocalManageIpAddress[64];
    char tvxSSboxPartnerManageIpAddress[64];
    uint8_t tvxSSboxSupportsDriveAuthentication;
    uint8_t tvxSSboxArrayDeviceElementStatus[256];
    uint8_t tvxSSReserved2[5];
} TVX_STORAGE_SYSTEM;

typedef struct _STOR_BOX_INSTANCE {
    uint8_t bStorageInstance; /* position in storage_boxes */
    uint8_t bIsInited;
    TVX_STORAGE_SYSTEM RegStorSys;
    uint8_t bFiller[6];
} STOR_BOX_INSTANCE;

typedef struct _SAS_LL_BOX {
    struct _SAS_LL_BOX *pNext;
    POSITION Position;
    STOR_BOX_INSTANCE SsBox;
    uint8_t bSASAddress[8];
    char szSASAddress[17];
    uint8_t Explored;
    uint8_t Status; /* 1 once seen in the current pass */
    uint8_t isTrapPending;
    uint8_t bFiller[4];
} SAS_LL_BOX;

typedef struct _STORAGE_LIST {
    uint8_t bNumInstance;
    uint8_t bNumInited;
    STOR_BOX_INSTANCE *stor_boxes[STORAGE_LIST_MAX];
} STORAGE_LIST;

typedef struct _SAS_LL_HBA {
    struct _SAS_LL_HBA *pNext;
    SAS_HANDLE hHBA;
    SAS_LL_PHYDRV *pPhyDrvHead;
    SAS_LL_LOGDRV *pLogDrvHead;
    SAS_LL_BOX *pBoxHead;
    SAS_LL_EXPANDER *pExpanderHead;
    SAS_LL_TAPE_DRV *pTapeDrvHead;
    TVX_SAS_HBA Data;
    uint32_t PhyDrvCount;
    uint32_t BoxCount;
    uint32_t NextIndex;    /* last index handed to a drive or expander */
    uint32_t NextBoxIndex; /* last enclosure bus index handed out */
    uint32_t ulHbaDisableFlags;
    uint8_t bAgentStart;
    uint32_t ulPollTime;
} SAS_LL_HBA;

typedef struct _SAS_LL_HEAD {
    SAS_LL_HBA *pHead;
    uint32_t PollTime;
    uint8_t bOverallCondition;
    uint8_t bCommonCodeMajorVersion;
    uint8_t bCommonCodeMinorVersion;
    uint8_t bCommonCodePassNumber;
    uint8_t bForceRecreate;
    uint32_t ulDisableFlags;
    uint8_t bAgentStart;
    uint8_t bInitFlag;
} SAS_LL_HEAD;

/* Standard INQUIRY data as the SAS units read it (116 bytes). */
typedef struct _BUS_INQUIRY_DATA {
    uint8_t bPeripheralDeviceType; /* qualifier and type */
    uint8_t bRemovable;
    uint8_t bVersion;
    uint8_t bResponseDataFormat;
    uint8_t bAdditionalLength;
    uint8_t bFlags[3];
    uint8_t bVendorId[8];
    uint8_t bProductId[16];
    uint8_t bProductRevision[4];
    uint8_t bVendorSpecific[80]; /* from byte 36 */
} BUS_INQUIRY_DATA;

/* SMP REPORT MANUFACTURER INFORMATION answer from response byte 4 on. */
typedef struct _SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION {
    uint8_t bExpanderChangeCount[2];
    uint8_t bReserved[2];
    uint8_t bSas11Format;
    uint8_t bReserved2[3];
    uint8_t bVendorIdentification[8];
    uint8_t bProductIdentification[16];
    uint8_t bProductRevisionLevel[4];
    uint8_t bRemainder[41];
} SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION;

#pragma pack(pop)

static_assert(sizeof(POSITION) == 8, "position");
static_assert(sizeof(SAS_DRV_LIST) == 68, "drive list");
static_assert(sizeof(BUS_INQUIRY_DATA) == 116, "inquiry data");
static_assert(offsetof(BUS_INQUIRY_DATA, bVendorId) == 8 &&
                  offsetof(BUS_INQUIRY_DATA, bProductId) == 16 &&
                  offsetof(BUS_INQUIRY_DATA, bProductRevision) == 32,
              "inquiry identity fields");
static_assert(sizeof(SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION) == 77,
              "manufacturer information");
static_assert(offsetof(SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION, bVendorIdentification) == 8 &&
                  offsetof(SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION, bProductIdentification) ==
                      16 &&
                  offsetof(SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION, bProductRevisionLevel) ==
                      32,
              "manufacturer identity fields");

/* The enclosure registry: every enclosure of every HBA, sorted by
 * (controller index, bus index); each instance's bStorageInstance is its place. */
extern STORAGE_LIST storage_boxes;

/* --- inserts (sorted ones go before the first node with an equal or larger key) --- */
SAS_LL_HBA *InsertHba(SAS_LL_HBA *pHead, SAS_LL_HBA *pNew);
SAS_LL_PHYDRV *InsertPhyDrv(SAS_LL_PHYDRV *pHead, SAS_LL_PHYDRV *pNew);
SAS_LL_LOGDRV *InsertLogDrv(SAS_LL_LOGDRV *pHead, SAS_LL_LOGDRV *pNew);
SAS_LL_TAPE_DRV *InsertTapeDrv(SAS_LL_TAPE_DRV *pHead, SAS_LL_TAPE_DRV *pNew);
/* Sorted by bus index; also enters the instance into the registry. */
SAS_LL_BOX *InsertBox(SAS_LL_BOX *pHead, SAS_LL_BOX *pNew);
/* Appends; a node whose SAS address is already listed is freed instead. */
SAS_LL_EXPANDER *InsertExpander(SAS_LL_EXPANDER **ppHead, SAS_LL_EXPANDER *pNew);

/* --- removal: unlink and return the node (pNext cleared), NULL when absent --- */
SAS_LL_HBA *RemoveHbaByIndex(SAS_LL_HBA **ppHead, uint32_t Index);
SAS_LL_HBA *RemoveHbaBySlot(SAS_LL_HBA **ppHead, uint8_t Slot);
SAS_LL_PHYDRV *RemovePhyDrv(SAS_LL_PHYDRV **ppHead, SAS_LL_PHYDRV *pNode);
SAS_LL_LOGDRV *RemoveLogDrv(SAS_LL_LOGDRV **ppHead, SAS_LL_LOGDRV *pNode);
SAS_LL_BOX *RemoveBox(SAS_LL_BOX **ppHead, SAS_LL_BOX *pNode);
SAS_LL_EXPANDER *RemoveExpander(SAS_LL_EXPANDER **ppHead, SAS_LL_EXPANDER *pNode);

/* --- lookups: the first matching node, NULL when none --- */
SAS_LL_PHYDRV *FindPhyDrv(SAS_LL_PHYDRV *pHead, uint32_t Index);
SAS_LL_TAPE_DRV *FindTapeDrvByIndex(SAS_LL_TAPE_DRV *pHead, uint32_t Index);
SAS_LL_LOGDRV *FindLogDrv(SAS_LL_LOGDRV *pHead, uint8_t Index);
SAS_LL_BOX *FindBoxByIndex(SAS_LL_BOX *pHead, uint8_t BusIndex);
SAS_LL_PHYDRV *FindPhyDrvBySasAddress(SAS_LL_PHYDRV *pHead, const uint8_t *pSASAddress);
SAS_LL_EXPANDER *FindExpanderBySasAddress(SAS_LL_EXPANDER *pHead, const uint8_t *pSASAddress);
SAS_LL_BOX *FindBoxBySasAddress(SAS_LL_BOX *pHead, const uint8_t *pSASAddress);
SAS_LL_PHYDRV *FindPhyDrvByPosition(SAS_LL_PHYDRV *pHead, const POSITION *pPosition);
SAS_LL_EXPANDER *FindExpanderByPosition(SAS_LL_EXPANDER *pHead, const POSITION *pPosition);
/* SAS drives with a known address match by address only; SATA drives, or
 * either address all zero, by the first 16 characters of the cleaned serial. */
SAS_LL_PHYDRV *FindPhyDrvByName(SAS_LL_PHYDRV *pHead, const uint8_t *pSASAddress,
                                const char *pSerial, uint32_t ulSerialSize);
SAS_LL_PHYDRV *FindPhyDrvByConfig(SAS_LL_PHYDRV *pHead, const CSMI_SAS_RAID_DRIVES *pDrive);
/* The logical drive without an OsName whose first member index is lowest. */
SAS_LL_LOGDRV *FindLowestPhy(SAS_LL_LOGDRV *pHead);
/* 1 + the largest box number on the connector (case ignored); 1 when none. */
uint8_t FindNextBoxNumber(SAS_LL_BOX *pHead, const char *pszConnector);

/* --- start-of-pass marks --- */
void ClearPhyDrvStatus(SAS_LL_HBA *pHba);
void ClearPhyDriveMapping(SAS_LL_HBA *pHba);
void ClearLogicalDriveMapping(SAS_LL_HBA *pHba);
void ClearBoxExplored(SAS_LL_HBA *pHba);
void ClearExpanderStatus(SAS_LL_HBA *pHba);
void SetTapeDrivesOffline(SAS_LL_HBA *pHba);

/* --- freeing --- */
int FreePhysDrvList(SAS_LL_PHYDRV *pFirst);
int FreeLogDrvList(SAS_LL_LOGDRV *pFirst);
int FreeExpanderList(SAS_LL_EXPANDER *pFirst);
int FreeTapeDrvList(SAS_LL_TAPE_DRV *pFirst);
int FreeBoxList(SAS_LL_BOX *pFirst);
int FreeHbaData(SAS_LL_HBA *pHba);
int FreeHbaByIndex(SAS_LL_HBA **ppHead, uint32_t Index);
int FreeSasList(SAS_LL_HEAD *pSasList);

/* --- enclosure registry --- */
int BoxInsertInstance(STOR_BOX_INSTANCE *pInstance);
int BoxRemoveInstance(STOR_BOX_INSTANCE *pInstance);

/* --- text helpers --- */
/* -1 when the list already holds ulMax entries; else inserts in ascending
 * order, after equal items, and returns 0. */
int InsertItemInList(SAS_DRV_LIST *pList, uint8_t bMax, uint32_t ulItem);
uint32_t ReorderDword(uint32_t ulValue);
/* "%02X" per byte; pDest holds 2 * ulLength + 1 chars. */
char *HexArrayToString(char *pDest, const uint8_t *pBytes, uint32_t ulLength);
/* Copies the source without any blank, at most ulDestSize - 1 chars, never
 * past ulSrcLength, and terminates. */
void RemoveLeadingBlanks(char *pDest, uint32_t ulDestSize, const char *pSrc, uint32_t ulSrcLength);
char *RemoveTrailingBlanks(char *pString);
/* 1 when all 8 bytes are zero. */
int IsZeroSasAddress(const uint8_t *pSASAddress);
/* Worse (larger) of two conditions. */
uint8_t WorseCondition(uint8_t a, uint8_t b);

#endif
