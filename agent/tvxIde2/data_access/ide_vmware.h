/* Data side of the IDE module: the SATA host table taken from the PCI
 * snapshot, the collector's disk discovery into the SATA disk record file,
 * the SCSI and ATA SMART requests of classic hosts, the two row loaders and
 * the disk status trap. */
#ifndef QZ_IDE_VMWARE_H
#define QZ_IDE_VMWARE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "pci_vmw.h"
#include "tvxIde2/tvxIde.h"

/* The SATA disk record file (three lines per disk) and the scratch file of
 * the shell commands, one command's output at a time. */
extern const char *sataDiskFile;
extern const char *sataFile;

/* The PCI functions of class 1 subclass 1 (IDE) or 6 (SATA), in the reverse
 * order of the snapshot; a host's position is its number in the record
 * file, position + 1 its table index. */
extern PCIDevice *pSataHostDeviceTbl;
extern int sataHostDeviceCount;
extern int NumSataHost;
extern int NumSataDisk;

int getSataHosts(void);
int vmware_is_sata_controller(const char *name, int host);
void set_sata_disk_info_esxi(const char *uid, char *serial, char *firmware, char *model);
void get_ide_data(void);

/* Names the disk discovery accepts from a listing. A console device name
 * may also hold '/' (it is a path); an adapter name may not. */
int ide_safe_device_name(const char *name);
int ide_safe_adapter_name(const char *name);

/* The command lines of the disk discovery (each redirected into file). No
 * field of one listing ever becomes a word of another command line: the
 * listings are read whole and their lines matched by the functions below. */
#define IDE_DEVICES_CMD "esxcfg-scsidevs -c > %s"
#define IDE_DEVICE_ADAPTERS_CMD "esxcfg-scsidevs -A > %s"
#define IDE_ADAPTERS_CMD "esxcfg-scsidevs -a > %s"
void ide_revision_cmd(char *line, size_t size, const char *file);
void ide_partition_cmd(char *line, size_t size, char letter, const char *file);
#define IDE_COUNT_CMD "esxcfg-scsidevs -c | grep ATA|cut -d \" \" -f 7|wc -l > %s"
#define IDE_LIST_CMD "esxcfg-scsidevs -c | grep ATA > %s"

/* Line matchers of the listings, each 1 with the wanted word copied out
 * (at most size - 1 characters; a longer word is no match), else 0:
 *   the device listing (-c) line of console device name: its device uid;
 *   the device-adapter listing (-A) line of device uid: its adapter;
 *   the adapter listing (-a) line of adapter: the text between its first
 *   '(' and the next ')' (the PCI address). */
int ide_device_uid(const char *line, const char *name, char *uid, size_t size);
int ide_device_adapter(const char *line, const char *uid, char *adapter, size_t size);
int ide_adapter_address(const char *line, const char *adapter, char *address, size_t size);

/* An adapter's PCI address as esxcfg-scsidevs prints it, with or without
 * the domain: 0 with bus, device and function set, -1 when it is neither. */
int ide_parse_pci_address(const char *text, int *bus, int *device, int *function);

/* The pieces of a device uid split at runs of '_': model piece 1, serial
 * piece 2 (each at most 40 characters, empty when missing). */
void ide_split_uid(const char *uid, char *model, char *serial);

/* One disk of the record file. */
typedef struct {
    int host; /* from 0 */
    int disk; /* from 1, over all hosts of one run */
    int sizeMB;
    char dname[136];
    char serial[41];
    char model[41];
    char firmware[41];
} ide_disk_record;

/* Writes the three lines of one record; the text fields go out trimmed, with
 * inner runs of blanks made one, so that the two-blank separators of the
 * third line stay unambiguous. Control characters, DEL and bytes 0x80-0xFF
 * (which a DisplayString may not hold) count as blanks. */
void ide_write_record(FILE *out, const ide_disk_record *r);
/* Reads the next record: 1, or 0 at the end of the file (or a torn record). */
int ide_read_record(FILE *in, ide_disk_record *r);

/* ---- SCSI and ATA requests (classic hosts) ---- */

#pragma pack(push, 1)
typedef struct {
    uint16_t revnumber;
    struct {
        uint8_t id;
        uint16_t status;
        uint8_t current;
        uint8_t vendor[8];
    } entry[30];
    uint8_t offline_status;
    uint8_t vendor1;
    uint16_t offline_timeout;
    uint8_t vendor2;
    uint8_t offline_capability;
    uint16_t smart_capability;
    uint8_t reserved[16];
    uint8_t vendor[125];
    uint8_t checksum;
} values_t;

typedef struct {
    uint16_t revnumber;
    struct {
        uint8_t id;
        uint8_t threshold;
        uint8_t reserved[10];
    } entry[30];
    uint8_t reserved[18];
    uint8_t vendor[131];
    uint8_t checksum;
} thresholds_t;

/* The buffer of one SCSI command: the command block, then the data to send;
 * the answer comes back from its start. */
typedef struct {
    uint32_t inlen;  /* bytes sent after the command block */
    uint32_t outlen; /* bytes expected back */
    uint8_t data[255];
} SCSI_CMD_ARGS;

typedef struct {
    uint8_t bytes[96];
} INQUIRY_DATA;
#pragma pack(pop)

static_assert(sizeof(values_t) == 512, "SMART values sector");
static_assert(sizeof(thresholds_t) == 512, "SMART thresholds sector");

/* Requests to a disk that does not answer expire after this many ms; the
 * expiry is a failed request. */
#define IDE_SG_TIMEOUT_MS 30000
/* The result of a request that expired. */
#define IDE_SG_EXPIRED (-2)

extern const unsigned char scsi_cdb_size[8];

int smart_read_values(int fd, values_t *values);
int smart_read_thresholds(int fd, thresholds_t *thresholds);
int smart_read_status(int fd, int *status);
int convert_sisc_to_sg_io_ioctl(int fd, int request, SCSI_CMD_ARGS *args);
int do_standard_inquiry(int fd, INQUIRY_DATA *inquiry);
int do_read_serial_number(int fd, char *out, int length);
/* A READ CAPACITY answer of fewer than its 8 bytes is no answer: the size
 * is then -1, as for a disk that does not answer. */
int do_read_capacity(int fd, int *megabytes, char letter);
/* Megabytes of a disk from READ CAPACITY(10)'s last block address and block
 * length, in 64 bits. */
uint64_t ide_capacity_mb(uint32_t last_lba, uint32_t block_len);

/* ---- agent side ---- */

int netsnmp_arch_idecntlr_container_load(netsnmp_container *container);
int netsnmp_arch_idedisk_container_load(netsnmp_container *container);
void netsnmp_arch_idecntlr_init(void);
void netsnmp_arch_idedisk_init(void);
void SendIdeTrap(int id, const tvxIdeAtaDiskTable_entry *disk);

#endif
