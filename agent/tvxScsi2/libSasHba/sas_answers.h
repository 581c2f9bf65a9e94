/* The commands the drive interrogation sends (SCSI CDBs, ATA register FISes,
 * SMP requests) and the decoding of what devices answer. Every decoder takes
 * the bytes actually received and reads nothing beyond them: a field, count
 * or list that the answer places past its end makes the answer short. */
#ifndef QZ_SAS_ANSWERS_H
#define QZ_SAS_ANSWERS_H

#include <stddef.h>
#include <stdint.h>

/* ---- SCSI commands: each builder fills a 16-byte CDB (unused bytes 0) and
 * returns its length. ---- */

#define SAS_INQUIRY_STANDARD (-1)

size_t sas_cdb_inquiry(uint8_t cdb[16], int vpd_page, uint16_t allocation);
size_t sas_cdb_read_capacity10(uint8_t cdb[16]);
size_t sas_cdb_read_capacity16(uint8_t cdb[16], uint32_t allocation);
/* MODE SENSE(6), DBD set, current values */
size_t sas_cdb_mode_sense6(uint8_t cdb[16], uint8_t page, uint8_t allocation);
/* LOG SENSE, cumulative values (PC 01b) */
size_t sas_cdb_log_sense(uint8_t cdb[16], uint8_t page, uint16_t allocation);
/* READ DEFECT DATA(10) of the grown list in bytes-from-index format */
size_t sas_cdb_read_grown_defects(uint8_t cdb[16], uint16_t allocation);
/* the drive carrier's registers, read through the enclosure */
size_t sas_cdb_carrier_registers(uint8_t cdb[16], uint8_t bay, uint16_t length);

/* ---- ATA commands: host-to-device register FIS of 20 bytes ---- */

#define ATA_IDENTIFY_DEVICE 0xEC
#define ATA_READ_LOG_EXT 0x2F
#define ATA_LOG_DIRECTORY 0x00
#define ATA_LOG_WORKLOAD 0xB6

void ata_fis_identify(uint8_t fis[20]);
void ata_fis_read_log_ext(uint8_t fis[20], uint8_t log_address, uint16_t count);

/* Word n (little-endian) of a 512-byte ATA data block; -1 beyond what came. */
long ata_data_word(const uint8_t *data, size_t received, unsigned word);

/* ---- SCSI answers ---- */

/* Standard INQUIRY layout (also the vendor page 0xCC). */
#define SAS_INQUIRY_LENGTH 116
#define SAS_PDT_DISK 0x00
#define SAS_PDT_TAPE 0x01
#define SAS_PDT_ENCLOSURE 0x0D

/* Peripheral device type; -1 when nothing came. */
int sas_inquiry_device_type(const uint8_t *data, size_t received);

/* Drive identity: model = the 8 vendor and 16 product bytes with NULs made
 * blanks (24 characters, blanks kept), revision = the 4 revision bytes. Both
 * are emptied when the vendor's first byte is NUL or the answer is short. */
void sas_inquiry_identity(const uint8_t *data, size_t received, char model[41], char revision[9]);

/* Unit serial number page (0x80): the serial's bytes with every blank
 * dropped and trailing blanks removed, into out (size bytes with the NUL).
 * The serial is bounded by the page length and the bytes received. */
int sas_decode_unit_serial(const uint8_t *data, size_t received, char *out, size_t size);

/* READ CAPACITY(10): last block address and block length (8 bytes). */
int sas_decode_read_capacity10(const uint8_t *data, size_t received, uint32_t *last_lba,
                               uint32_t *block_size);
/* READ CAPACITY(16): last block address and block length (12 bytes). */
int sas_decode_read_capacity16(const uint8_t *data, size_t received, uint64_t *last_lba,
                               uint32_t *block_size);

/* The READ CAPACITY(10) answer that means "ask READ CAPACITY(16)". */
#define SAS_RC10_SATURATED 0xFFFFFFFFu

/* MODE SENSE(6) page 0x04: medium rotation rate. -1 when the page is short
 * or its length byte is 21 or less. */
int sas_decode_rotation_rate(const uint8_t *data, size_t received, unsigned *rpm);
/* MODE SENSE(6) page 0x1C: the DEXCPT bit (1 = exception reporting off). */
int sas_decode_dexcpt(const uint8_t *data, size_t received, int *dexcpt);

/* LOG SENSE page 0x2F: additional sense code and qualifier of parameter 0. */
int sas_decode_exceptions_log(const uint8_t *data, size_t received, uint8_t *asc, uint8_t *ascq);

/* LOG SENSE page 0x00: 1 when page is listed, 0 when not, -1 short answer.
 * Only codes within the page length and the bytes received count. */
int sas_log_page_listed(const uint8_t *data, size_t received, uint8_t page);

/* READ DEFECT DATA(10) header: list length in bytes and the list format. */
int sas_decode_defect_header(const uint8_t *data, size_t received, unsigned *list_length,
                             unsigned *format);

/* Parameter 0 of the workload log (SCSI page 0x36, ATA log 0xB6). */
struct sas_workload {
    uint32_t power_on_hours;
    uint32_t endurance_used; /* hundredths of a percent */
    int smart_trip;
};
#define SAS_WORKLOAD_OK 0
#define SAS_WORKLOAD_OLD_LAYOUT 1 /* version below "QZ03": fields unknown */
#define SAS_WORKLOAD_SHORT (-1)
int sas_decode_workload_log(const uint8_t *data, size_t received, struct sas_workload *out);

/* ---- SMP (responses start with the frame type byte 0x41) ---- */

#define SMP_REPORT_GENERAL 0x00
#define SMP_REPORT_MANUFACTURER_INFO 0x01
#define SMP_DISCOVER 0x10

/* Number of phys of a REPORT GENERAL response. */
int smp_decode_report_general(const uint8_t *resp, size_t received, unsigned *phys);

struct smp_discover_answer {
    uint8_t phy_sas_address[8]; /* the expander phy's own address */
    uint8_t attached_type;      /* 0 none, 1 end device, 2 edge, 3 fanout expander */
    uint8_t attached_target;    /* 0x01 SATA, 0x02 SMP, 0x04 STP, 0x08 SSP */
    uint8_t attached_sas_address[8];
    int virtual_phy;
};
int smp_decode_discover(const uint8_t *resp, size_t received, struct smp_discover_answer *out);

#endif
