// SMBIOS reader. The table is read once at start-up; searches walk it under
// smbiosMutex because decoding rewrites unprintable string characters in place.
#include "smbios_vmw.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Raw table bytes, owned here until SmBiosDeinit and searched again on every request.
static unsigned char *psmbiosTable = NULL;
static int smbiosTableLength = 0;
static int smbiosInitialized = 0;
static pthread_mutex_t smbiosMutex = PTHREAD_MUTEX_INITIALIZER;

static const char kUndefined[] = "Undefined";

int SmBiosInit(void) {
    if (smbiosInitialized)
        return -1;

    int fd = open(SMBIOS_DEVICE_PATH, O_RDONLY | O_DSYNC);
    if (fd < 0)
        return -1;

    unsigned char *buf = (unsigned char *)malloc(SMBIOS_READ_MAX);
    // A failed malloc is treated like a failed read: got is -1, the search below is skipped and
    // free gets NULL.
    ssize_t got = buf ? read(fd, buf, SMBIOS_READ_MAX) : -1;
    close(fd);

    int found = 0;
    // Looks for the anchor at every fourth byte. The bound off + 4 <= got keeps the comparison
    // within the bytes that were read.
    for (ssize_t off = 0; got > 0 && off + 4 <= got; off += 4) {
        if (memcmp(buf + off, "_SM_", 4) == 0) {
            found = 1;
            break;
        }
    }
    if (!found) {
        free(buf);
        return -1;
    }

    // The walk starts at the first byte read, not at the anchor.
    psmbiosTable = buf;
    // The number of bytes actually read, not the buffer size; the structure walk is bounded by it.
    smbiosTableLength = (int)got;
    smbiosInitialized = 1;
    pthread_mutex_init(&smbiosMutex, NULL);
    return 0;
}

// Records handed out earlier stay valid, because they are separate allocations with the strings
// copied into them.
void SmBiosDeinit(void) {
    if (!smbiosInitialized)
        return;
    free(psmbiosTable);
    psmbiosTable = NULL;
    smbiosTableLength = 0;
    smbiosInitialized = 0;
    pthread_mutex_destroy(&smbiosMutex);
}

// Finds the structure starting at off: returns 1 and the offset of the next
// structure, or 0 when the structure does not fit in the table. A formatted
// length below the header's own size cannot be walked and ends the table.
static int nextStructure(int off, int *next) {
    if (off < 0 || off + (int)sizeof(SMBIOS_HEADER) > smbiosTableLength)
        return 0;
    int formatted = psmbiosTable[off + 1];
    if (formatted < (int)sizeof(SMBIOS_HEADER) || off + formatted > smbiosTableLength)
        return 0;
    // Two NULs in a row end a structure. With 17 formatted bytes at offset 0 and the strings "A"
    // and "B", the pair is at 20 and 21, so the next structure starts at 22. The search starts
    // right at the end of the formatted area, so a structure without strings, which has just the
    // two NULs there, works too.
    for (int i = off + formatted; i + 1 < smbiosTableLength; i++) {
        if (psmbiosTable[i] == 0 && psmbiosTable[i + 1] == 0) {
            *next = i + 2;
            return 1;
        }
    }
    // No closing pair was found, so the structure is reported as not fitting and is never decoded.
    return 0;
}

// Byte i of the formatted area; bytes the structure does not have read as 0.
static uint8_t fbyte(const char *data, int i) {
    // The length byte is cast to unsigned because a plain char of 0x80 or more could be negative
    // and hide the whole structure.
    return i < (uint8_t)data[1] ? (uint8_t)data[i] : 0;
}

// Low byte first: 0x03 then 0x01 gives 0x0103. If the structure ends between the two, the high
// byte reads as 0.
static uint16_t fword(const char *data, int i) {
    return (uint16_t)(fbyte(data, i) | (fbyte(data, i + 1) << 8));
}

// String number n of the structure at data into out (cut to outSize - 1).
// Number 0, a number beyond the set or an empty string give "Undefined".
// Unprintable characters are replaced by '.' in the table itself.
static void _toString(const char *data, int n, char *out, size_t outSize) {
    const char *end = (const char *)psmbiosTable + smbiosTableLength;
    // The strings follow the formatted area directly and are numbered from 1 in the order they are
    // stored.
    char *s = (char *)data + (uint8_t)data[1];
    const char *str = NULL;
    // An empty string marks the end of the set. With "A" and "B" stored, n of 2 skips "A" and
    // finds "B", while n of 3 meets the closing NUL and leaves str NULL.
    for (int k = 1; n > 0 && s < end && *s != 0; k++) {
        char *e = s;
        while (e < end && *e != 0)
            e++;
        if (e == end)
            break; // unterminated: the walk never hands out such a structure
        if (k == n) {
            for (char *c = s; c < e; c++)
                if ((unsigned char)*c < 0x20 || (unsigned char)*c > 0x7E)
                    *c = '.';
            str = s;
            break;
        }
        s = e + 1;
    }
    if (!str)
        str = kUndefined;
    snprintf(out, outSize, "%s", str);
}

// String whose number is formatted byte i; empty when the structure is too
// short to carry that byte.
static void stringField(const char *data, int i, void *out, size_t outSize) {
    // out is not touched when the byte is absent, so callers pass memory that is already zeroed.
    if (i < (uint8_t)data[1])
        _toString(data, (uint8_t)data[i], (char *)out, outSize);
}

static void copyHeader(SMBIOS_HEADER *h, const char *data) {
    h->byType = (uint8_t)data[0];
    h->byLength = (uint8_t)data[1];
    // Built from single bytes, since a structure may start at an odd offset in the table.
    h->wHandle = (uint16_t)((uint8_t)data[2] | ((uint8_t)data[3] << 8));
}

void DmiSystemSlot_Decode(unsigned char *pRecord, char *data, int index) {
    // index counts whole records, so pRecord has to be an array of this type, zeroed as
    // allocMemForRecords leaves it. The other decoders work the same way.
    SMBIOS_SYSTEM_SLOT *r = (SMBIOS_SYSTEM_SLOT *)pRecord + index;
    copyHeader(&r->Header, data);
    stringField(data, 4, r->slotDesignation, sizeof r->slotDesignation);
    r->slotType = fbyte(data, 5);
    r->dataBusWidth = fbyte(data, 6);
    r->currentUsage = fbyte(data, 7);
    r->slotLength = fbyte(data, 8);
    r->slotID = fword(data, 9);
    r->characteristics1 = fbyte(data, 11);
    r->characteristics2 = fbyte(data, 12);
    // Shorter structures end before the bus address; these three fields then keep the 0 from
    // calloc.
    if ((uint8_t)data[1] > 13) {
        r->segmentGroupNum = fword(data, 13);
        r->busNum = fbyte(data, 15);
        r->devFuncNum = fbyte(data, 16);
    }
}

void DmiVRNServerSystemId_decode(unsigned char *pRecord, char *data, int index) {
    KTSMBIOS_SERV_SYS_ID *r = (KTSMBIOS_SERV_SYS_ID *)pRecord + index;
    copyHeader(&r->Header, data);
    // Decoded only at exactly this length, the header plus one string number; otherwise the id
    // stays empty.
    if ((uint8_t)data[1] == 5)
        stringField(data, 4, r->serverSystemIdStr, sizeof r->serverSystemIdStr);
}

void DmiVRNRackLocation_decode(unsigned char *pRecord, char *data, int index) {
    KTSMBIOS_TVX_RACK_INFO *r = (KTSMBIOS_TVX_RACK_INFO *)pRecord + index;
    copyHeader(&r->Header, data);
    // The last field read is byte 10, so at least 11 formatted bytes are needed. A shorter
    // structure leaves a record with only its header.
    if ((uint8_t)data[1] <= 10)
        return;
    stringField(data, 4, r->rackName, sizeof r->rackName);
    stringField(data, 5, r->enclosureName, sizeof r->enclosureName);
    stringField(data, 6, r->enclosureModel, sizeof r->enclosureModel);
    // The bay number is stored as text: "7" becomes 7, and the "Undefined" of a missing string
    // becomes 0.
    char bay[32] = "";
    stringField(data, 7, bay, sizeof bay);
    r->enclosureBayNumber = (uint8_t)strtol(bay, NULL, 10);
    r->totalEnclosureBays = fbyte(data, 8);
    r->usedEnclosureBays = fbyte(data, 9);
    stringField(data, 10, r->enclosureSerialNumber, sizeof r->enclosureSerialNumber);
}

void DmiVRNBladePortMap_decode(unsigned char *pRecord, char *data, int index) {
    SMBIOS_NIC_PORT_MAP_INFO *r = (SMBIOS_NIC_PORT_MAP_INFO *)pRecord + index;
    copyHeader(&r->Header, data);
    int formatted = (uint8_t)data[1];
    if (formatted < 6)
        return;
    r->byGbxTableVersion = fbyte(data, 4);
    // Six bytes come before the entries, and the division drops an incomplete entry at the end.
    int bays = (formatted - 6) / (int)sizeof(GBX_CONNECTOR_ENTRY);
    if (bays > SMBIOS_MAX_GBX_CONNECTORS)
        bays = SMBIOS_MAX_GBX_CONNECTORS; // the record holds four entries
    r->byIOBays = (uint8_t)bays;
    // bays is limited both by the formatted length and by the array, so the copy stays inside the
    // structure and the record.
    memcpy(r->GbxConnectorEntry, data + 6, (size_t)bays * sizeof(GBX_CONNECTOR_ENTRY));
}

typedef void (*DecodeFn)(unsigned char *, char *, int);

// Ties a structure type to its record size and decoder. For an unknown type it returns 0 and
// leaves *decode unset, so callers must test the size before they use the decoder.
static int recordSize(int recType, DecodeFn *decode) {
    switch (recType) {
    case SMBIOS_TYPE_SYSTEM_SLOT:
        *decode = DmiSystemSlot_Decode;
        return sizeof(SMBIOS_SYSTEM_SLOT);
    case SMBIOS_TYPE_SERVER_SYSTEM_ID:
        *decode = DmiVRNServerSystemId_decode;
        return sizeof(KTSMBIOS_SERV_SYS_ID);
    case SMBIOS_TYPE_RACK_INFO:
        *decode = DmiVRNRackLocation_decode;
        return sizeof(KTSMBIOS_TVX_RACK_INFO);
    case SMBIOS_TYPE_NIC_PORT_MAP:
        *decode = DmiVRNBladePortMap_decode;
        return sizeof(SMBIOS_NIC_PORT_MAP_INFO);
    default:
        return 0;
    }
}

// The memory is zeroed, and the decoders rely on that for fields a short structure lacks. A count
// of 0 is an error here.
int allocMemForRecords(int recType, unsigned char **pRecord, int recordCount) {
    DecodeFn decode;
    int size = recordSize(recType, &decode);
    if (recordCount <= 0 || size == 0)
        return -1;
    *pRecord = (unsigned char *)calloc((size_t)recordCount, (size_t)size);
    return *pRecord ? 0 : -1;
}

// Walks the table twice, once to count the matching structures and once to decode them into one
// array. On success the caller owns that array. No match gives -1, the same as a failure, with the
// outputs at NULL and 0.
int getSmbiosRecordsByType(int recType, unsigned char **pRecord, int *pRecCount) {
    if (pRecord)
        *pRecord = NULL;
    if (pRecCount)
        *pRecCount = 0;
    DecodeFn decode;
    // pRecCount may be NULL, but pRecord may not.
    if (!pRecord || !smbiosInitialized || recordSize(recType, &decode) == 0)
        return -1;

    // Held through both walks, as the decoders may write into the table.
    pthread_mutex_lock(&smbiosMutex);
    int count = 0;
    int next;
    for (int off = 0; nextStructure(off, &next); off = next)
        if (psmbiosTable[off] == recType)
            count++;

    int rc = -1;
    if (count > 0 && allocMemForRecords(recType, pRecord, count) == 0) {
        // Decoding never adds or removes a NUL, so this walk meets the same
        // structures; the index is bounded all the same.
        int index = 0;
        for (int off = 0; index < count && nextStructure(off, &next); off = next)
            if (psmbiosTable[off] == recType)
                decode(*pRecord, (char *)psmbiosTable + off, index++);
        if (pRecCount)
            *pRecCount = count;
        rc = 0;
    }
    pthread_mutex_unlock(&smbiosMutex);
    return rc;
}

void DmiSystemSlot_Print(const SMBIOS_SYSTEM_SLOT *r) {
    printf("System Slot (handle 0x%04x, length %u)\n", r->Header.wHandle, r->Header.byLength);
    printf("   Designation: %s\n", r->slotDesignation);
    printf("   Type: 0x%02x  Data Bus Width: 0x%02x\n", r->slotType, r->dataBusWidth);
    printf("   Current Usage: 0x%02x  Length: 0x%02x\n", r->currentUsage, r->slotLength);
    printf("   ID: %u\n", r->slotID);
    printf("   Characteristics: 0x%02x 0x%02x\n", r->characteristics1, r->characteristics2);
    printf("   Segment %u  Bus 0x%02x  DevFn 0x%02x\n", r->segmentGroupNum, r->busNum,
           r->devFuncNum);
}

void DmiVRNServerSystemId_Print(const KTSMBIOS_SERV_SYS_ID *r) {
    printf("Server System Id (handle 0x%04x, length %u)\n", r->Header.wHandle, r->Header.byLength);
    printf("   Id: %s\n", (const char *)r->serverSystemIdStr);
}

void DmiVRNRackLocation_Print(const KTSMBIOS_TVX_RACK_INFO *r) {
    printf("Rack Location (handle 0x%04x, length %u)\n", r->Header.wHandle, r->Header.byLength);
    printf("   Rack Name: %s\n", (const char *)r->rackName);
    printf("   Enclosure Name: %s\n", (const char *)r->enclosureName);
    printf("   Enclosure Model: %s\n", (const char *)r->enclosureModel);
    printf("   Bay: %u of %u (%u used)\n", r->enclosureBayNumber, r->totalEnclosureBays,
           r->usedEnclosureBays);
    printf("   Enclosure Serial Number: %s\n", (const char *)r->enclosureSerialNumber);
}

void DmiVRNBladePortMap_Print(const SMBIOS_NIC_PORT_MAP_INFO *r) {
    printf("Blade NIC Port Map (handle 0x%04x, length %u)\n", r->Header.wHandle,
           r->Header.byLength);
    printf("   Table Version: %u  IO Bays: %u\n", r->byGbxTableVersion, r->byIOBays);
    // Bays and ports are printed from 1 although both arrays are indexed from 0.
    for (int b = 0; b < r->byIOBays && b < SMBIOS_MAX_GBX_CONNECTORS; b++) {
        printf("   IO Bay %d\n", b + 1);
        for (int p = 0; p < 8; p++) {
            const SMBIOS_PORT_MAP_ELEMENT *e = &r->GbxConnectorEntry[b].portMap[p];
            printf("   Port %d: mezz port %u, offset %u\n", p + 1, e->mezzPortNumber,
                   e->portOffsetFromSVBBay);
            // Values 1 to 4 are the mezzanine number itself and 15 stands for the embedded device;
            // 5 to 14 print as reserved.
            if (e->connection == 0)
                printf("   Not Connected\n");
            else if (e->connection <= 4)
                printf("   Switch Port Connects to MEZZ# %d\n", e->connection);
            else if (e->connection == 0xF)
                printf("   Switch Port Connects to Embedded Device on Virtual MEZZ\n");
            else
                printf("   Reserved Value\n");
            printf(e->bayWidth ? "   Bay Width:  Double Wide\n" : "   Bay Width:  Single Wide\n");
        }
    }
}
