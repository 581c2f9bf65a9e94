/* Answers of the simulated SAS/SATA end devices and SMP expanders, for the
 * simulated SAS controller's pass-through requests.
 *
 * An end device is a directory of answer files (sim/sasdevices/README via
 * build_devices.py): the answer to a SCSI or ATA command is the file named
 * after it, cut to the allocation length the command gives and to the data
 * buffer. Beside the answers a device directory may hold
 *
 *   gone     the device does not answer at all (it was pulled)
 *   faults   lines "<answer> <fault>", answer being a file stem (inquiry,
 *            vpd80, readcap10, log2f, identify, atalogb6 ...) or "*":
 *              check <key> <asc> <ascq>   CHECK CONDITION with that sense
 *                                         (ATA: error status, command aborted)
 *              timeout                    the request fails in the driver
 *              short <n>                  only n bytes of the answer come
 *              noconnect                  the connection is rejected
 *
 * Both files are read again on every request, so a test changes a device
 * between poll passes by rewriting them.
 *
 * An expander is a text file of "key=value" lines:
 *
 *   address=0x500143800AB0C0D0     its SAS address
 *   phys=12                        number of phys (REPORT GENERAL)
 *   phy.<n>=<kind> <address> [<device>]
 *       kind: ssp, sata (end devices), ses (its enclosure device, on a
 *       virtual phy), expander (edge), fanout; <device> names the device
 *       directory (relative to the expander file's directory), whose gone
 *       flag makes the phy vacant. Phys not listed are vacant.
 *   fail.<function>=1             that SMP function (general, discover,
 *                                 manufacturer) fails
 *
 * Every request is appended to the request log ($SIM_SASLOG, default
 * /var/log/simsas.log), one line: "ssp|stp|smp <address> <hex bytes>". */
#ifndef QZ_SIM_SAS_DEVICES_H
#define QZ_SIM_SAS_DEVICES_H

#include <stddef.h>
#include <stdint.h>

struct sim_device_reply {
    int failed;      /* 1: the request failed in the driver (time-out) */
    int no_connect;  /* 1: no device answered the connection */
    uint8_t status;  /* SCSI status (0 GOOD, 2 CHECK CONDITION); ATA status register */
    uint8_t error;   /* ATA error register */
    uint8_t sense[18];
    size_t sense_len;
    size_t data_len; /* bytes written into the data buffer */
};

/* A SCSI command to the device in directory dir. */
void sim_scsi_command(const char *dir, const uint8_t *cdb, size_t cdb_len, uint8_t *data,
                      size_t capacity, struct sim_device_reply *reply);

/* An ATA command (host-to-device register FIS) to the device in dir. */
void sim_ata_command(const char *dir, const uint8_t fis[20], uint8_t *data, size_t capacity,
                     struct sim_device_reply *reply);

/* An SMP request frame to the expander described by the file at path;
 * returns the number of response bytes written (0: no answer at all). */
size_t sim_smp_request(const char *path, const uint8_t *request, size_t request_len,
                       uint8_t *response, size_t capacity);

/* 1 when the device in dir has been pulled (its gone flag). */
int sim_device_gone(const char *dir);

/* One line of the request log. */
void sim_sas_log_request(const char *kind, const uint8_t address[8], const uint8_t *bytes,
                         size_t len);

#endif
