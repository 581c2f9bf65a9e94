// SMBIOS reader: the structure table as the hypervisor exposes it, read once,
// and decoded caller-owned copies of the record types the agent uses.
#ifndef QZ_SMBIOS_VMW_H
#define QZ_SMBIOS_VMW_H

#include <stdint.h>

#define SMBIOS_DEVICE_PATH "/vmfs/devices/char/mem/smbios"
#define SMBIOS_READ_MAX 65536

#define SMBIOS_TYPE_SYSTEM_SLOT 9
#define SMBIOS_TYPE_SERVER_SYSTEM_ID 195
#define SMBIOS_TYPE_RACK_INFO 204
#define SMBIOS_TYPE_NIC_PORT_MAP 222

#define SMBIOS_MAX_GBX_CONNECTORS 4

// Byte-aligned, as it also heads the packed records below.
#pragma pack(push, 1)
typedef struct {
    uint8_t byType;
    uint8_t byLength; // length of the formatted area
    uint16_t wHandle;
} SMBIOS_HEADER;
#pragma pack(pop)

// type 9
typedef struct _SMBIOS_SystemSlot {
    SMBIOS_HEADER Header;
    char slotDesignation[128];
    uint8_t slotType;
    uint8_t dataBusWidth;
    uint8_t currentUsage;
    uint8_t slotLength;
    uint16_t slotID;
    uint8_t characteristics1;
    uint8_t characteristics2;
    uint16_t segmentGroupNum;
    uint8_t busNum;
    uint8_t devFuncNum;
} SMBIOS_SYSTEM_SLOT;

// type 195
typedef struct _KTSMBIOS_SERV_SYS_ID {
    SMBIOS_HEADER Header;
    uint8_t serverSystemIdStr[32];
} KTSMBIOS_SERV_SYS_ID;

#pragma pack(push, 1)
// type 204
typedef struct _KTSMBIOS_TVX_RACK_INFO {
    SMBIOS_HEADER Header;
    uint8_t rackName[256];
    uint8_t enclosureName[128];
    uint8_t enclosureModel[128];
    uint8_t enclosureBayNumber;
    uint8_t totalEnclosureBays;
    uint8_t usedEnclosureBays;
    uint8_t enclosureSerialNumber[128];
} KTSMBIOS_TVX_RACK_INFO;

// One 2-byte element of a connector's port map (little-endian bit fields).
typedef struct {
    uint8_t mezzPortNumber : 2;
    uint8_t reserved1 : 2;
    uint8_t connection : 4; // 0 none, 1-4 mezzanine connector, 0xF embedded (virtual mezzanine)
    uint8_t portOffsetFromSVBBay : 5;
    uint8_t reserved2 : 2;
    uint8_t bayWidth : 1; // 0 single wide, 1 double wide
} SMBIOS_PORT_MAP_ELEMENT;

typedef struct {
    SMBIOS_PORT_MAP_ELEMENT portMap[8];
} GBX_CONNECTOR_ENTRY;

// type 222
typedef struct _SMBIOS_NIC_PORT_MAP_INFO {
    SMBIOS_HEADER Header;
    uint8_t byGbxTableVersion;
    uint8_t byIOBays; // connector entries present
    GBX_CONNECTOR_ENTRY GbxConnectorEntry[SMBIOS_MAX_GBX_CONNECTORS];
} SMBIOS_NIC_PORT_MAP_INFO;
#pragma pack(pop)

static_assert(sizeof(SMBIOS_HEADER) == 4, "SMBIOS header");
static_assert(sizeof(SMBIOS_SYSTEM_SLOT) == 144, "type 9 record");
static_assert(sizeof(KTSMBIOS_SERV_SYS_ID) == 36, "type 195 record");
static_assert(sizeof(KTSMBIOS_TVX_RACK_INFO) == 647, "type 204 record");
static_assert(sizeof(SMBIOS_PORT_MAP_ELEMENT) == 2, "port map element");
static_assert(sizeof(SMBIOS_NIC_PORT_MAP_INFO) == 70, "type 222 record");

int SmBiosInit(void);
void SmBiosDeinit(void);
// Caller frees *pRecord; records are in table order.
int getSmbiosRecordsByType(int recType, unsigned char **pRecord, int *pRecCount);
int allocMemForRecords(int recType, unsigned char **pRecord, int recordCount);

// Each decodes the structure at data, a structure of the table read by
// SmBiosInit, into element index of the record array.
void DmiSystemSlot_Decode(unsigned char *pRecord, char *data, int index);
void DmiVRNServerSystemId_decode(unsigned char *pRecord, char *data, int index);
void DmiVRNRackLocation_decode(unsigned char *pRecord, char *data, int index);
void DmiVRNBladePortMap_decode(unsigned char *pRecord, char *data, int index);

void DmiSystemSlot_Print(const SMBIOS_SYSTEM_SLOT *rec);
void DmiVRNServerSystemId_Print(const KTSMBIOS_SERV_SYS_ID *rec);
void DmiVRNRackLocation_Print(const KTSMBIOS_TVX_RACK_INFO *rec);
void DmiVRNBladePortMap_Print(const SMBIOS_NIC_PORT_MAP_INFO *rec);

#endif
