/* SCSI commands through SG_IO and ATA SMART through HDIO_DRIVE_CMD on the
 * disk devices of a classic host. */
#include <errno.h>
#include <limits.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "collector.h"
#include "tvxIde2/data_access/ide_vmware.h"

// Sends SCSI commands and SMART reads to an open disk device and turns the answers into text,
// sizes and a status. A SCSI request is built by set_cdb, run by sg_command and read back from the
// start of the same buffer, so the answer overwrites the command. An expired request keeps its own
// result on the way up, which lets callers tell a silent disk from a refused command. This table
// gives the command length by the top three bits of the opcode: 0x12 selects entry 0 with 6 bytes,
// 0x25 entry 1 with 10.
const unsigned char scsi_cdb_size[8] = {6, 10, 10, 16, 16, 12, 16, 16};

namespace {

const int kSenseLen = 64;
const unsigned char kCheckCondition = 0x02;
/* host and driver bytes of a command that ran out of time */
const unsigned short kDidTimeOut = 0x03;
const unsigned short kDriverTimeout = 0x06;
// Tells that sense data came with the answer. It is no failure by itself, so the transport test
// masks it out.
const unsigned short kDriverSense = 0x08;

// SCSI numbers come high byte first: 00 01 00 00 gives 65536. The casts keep a first byte of 0x80
// or more from being shifted into the sign of an int.
uint32_t be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void set_cdb(SCSI_CMD_ARGS *args, const uint8_t *cdb, size_t n, uint32_t outlen) {
    // Clearing also sets inlen to 0, which makes sg_command treat the request as a read.
    memset(args, 0, sizeof *args);
    memcpy(args->data, cdb, n);
    args->outlen = outlen;
}

// Fetches one 512-byte sector, for which out must have room. Gives 0 or a positive error number;
// on failure out is left untouched.
int smart_read(int fd, uint8_t feature, void *out) {
    // The ioctl takes four command bytes and puts the sector behind them in the same buffer.
    uint8_t block[4 + 512];
    memset(block, 0, sizeof block);
    block[0] = 0xB0; /* SMART */
    block[2] = feature;
    block[3] = 1; /* one sector */
    // An error number of 0 becomes EIO, so that a failure cannot pass for success.
    if (ioctl(fd, HDIO_DRIVE_CMD, block) != 0)
        return errno ? errno : EIO;
    memcpy(out, block + 4, 512);
    return 0;
}

} // namespace

int smart_read_values(int fd, values_t *values) {
    return smart_read(fd, 0xD0, values);
}

int smart_read_thresholds(int fd, thresholds_t *thresholds) {
    return smart_read(fd, 0xD1, thresholds);
}

// Returns 1 when the device does not take the ioctl, with status not written, so the result must
// be tested first. Returns -1 with status 4 when a sector cannot be read, else 0 with status 2 or
// 3.
int smart_read_status(int fd, int *status) {
    values_t values;
    thresholds_t thresholds;
    int rv = smart_read_values(fd, &values);
    int rt = smart_read_thresholds(fd, &thresholds);
    if (rv < 0 || rt < 0 || rv == ENOTTY || rt == ENOTTY)
        return 1;
    if (rv != 0 || rt != 0) {
        *status = 4;
        return -1;
    }
    *status = 2;
    for (int i = 0; i < 30; i++) {
        // An id of 0 marks an empty slot, and the two tables are compared position by position.
        // Attribute values fall as a disk gets worse, so a current value of 36 against a threshold
        // of 36 already gives status 3.
        if (values.entry[i].id && thresholds.entry[i].id &&
            values.entry[i].id == thresholds.entry[i].id &&
            values.entry[i].current <= thresholds.entry[i].threshold) {
            *status = 3;
            break;
        }
    }
    return 0;
}

namespace {

/* convert_sisc_to_sg_io_ioctl, also telling how many bytes came back
 * (got; 0 for a command that sends data). */
int sg_command(int fd, SCSI_CMD_ARGS *args, size_t *got) {
    *got = 0;
    size_t cdb_len = scsi_cdb_size[args->data[0] >> 5];
    size_t buf_len = args->inlen > args->outlen ? args->inlen : args->outlen;
    sg_io_hdr_t io;
    memset(&io, 0, sizeof io);
    if (args->inlen) {
        // Data to send lies behind the command in the same buffer: a 6-byte command leaves 249 of
        // the 255 bytes.
        if (buf_len > sizeof args->data - cdb_len) {
            errno = EINVAL;
            return -1;
        }
        io.dxfer_direction = SG_DXFER_TO_DEV;
        io.dxferp = args->data + cdb_len;
    } else {
        // The lower bound keeps the subtraction in the memset below from wrapping round.
        if (buf_len < cdb_len || buf_len > sizeof args->data) {
            errno = EINVAL;
            return -1;
        }
        // A short answer does not touch the rest of the buffer, so what lies behind the command is
        // zeroed first.
        memset(args->data + cdb_len, 0, buf_len - cdb_len);
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.dxferp = args->data;
    }
    unsigned char sense[kSenseLen];
    memset(sense, 0, sizeof sense);
    io.interface_id = 'S';
    io.cmd_len = (unsigned char)cdb_len;
    io.mx_sb_len = kSenseLen;
    io.iovec_count = 0;
    io.dxfer_len = (unsigned int)buf_len;
    io.cmdp = args->data;
    io.sbp = sense;
    /* bounded: a disk that never answers must not stall its caller */
    io.timeout = IDE_SG_TIMEOUT_MS;
    io.flags = 0;
    int rc = ioctl(fd, SG_IO, &io);
    if (rc < 0)
        return rc;
    // Tested before the general transport check, which would turn an expiry into a plain -1.
    if (io.host_status == kDidTimeOut || (io.driver_status & 0x0f) == kDriverTimeout)
        return IDE_SG_EXPIRED;
    /* the command never reached the disk, or the transport lost it */
    if (io.host_status != 0 || (io.driver_status & ~kDriverSense) != 0)
        return -1;
    // resid counts the bytes that were not transferred: 200 asked for with a resid of 192 gives 8.
    if (!args->inlen && io.resid <= 0)
        *got = buf_len;
    else if (!args->inlen && (size_t)io.resid < buf_len)
        *got = buf_len - (size_t)io.resid;
    if (io.status == 0)
        return 0;
    if (io.status == kCheckCondition) {
        // The sense key is the low half of byte 2. Keys 0 (no sense) and 1 (recovered error) still
        // count as success.
        unsigned key = sense[2] & 0x0f;
        if (key == 0 || key == 1)
            return 0;
        // The sense bytes replace the answer for a caller that gets 2, cut to what was written, to
        // the sense buffer and to the transfer size.
        size_t n = io.sb_len_wr < kSenseLen ? io.sb_len_wr : kSenseLen;
        if (n > buf_len)
            n = buf_len;
        memcpy(args->data, sense, n);
        return 2;
    }
    return io.status;
}

} // namespace

int convert_sisc_to_sg_io_ioctl(int fd, int, SCSI_CMD_ARGS *args) {
    size_t got;
    return sg_command(fd, args, &got);
}

int do_standard_inquiry(int fd, INQUIRY_DATA *inquiry) {
    // Byte 4 is the allocation length and has to agree with the 96 passed to set_cdb.
    static const uint8_t cdb[6] = {0x12, 0, 0, 0, 96, 0};
    SCSI_CMD_ARGS args;
    set_cdb(&args, cdb, sizeof cdb, 96);
    int rc = convert_sisc_to_sg_io_ioctl(fd, 0, &args);
    if (rc == 0)
        memcpy(inquiry->bytes, args.data, sizeof inquiry->bytes);
    return rc;
}

// Leaves a zero-terminated serial of at most 20 characters: a length of 41 allows 20, a length of
// 10 allows 9. The buffer is cleared first, so a failed request leaves it empty.
int do_read_serial_number(int fd, char *out, int length) {
    if (length <= 0)
        return -1;
    memset(out, 0, (size_t)length);
    static const uint8_t cdb[6] = {0x12, 0x01, 0x80, 0, 64, 0};
    SCSI_CMD_ARGS args;
    set_cdb(&args, cdb, sizeof cdb, 64);
    int rc = convert_sisc_to_sg_io_ioctl(fd, 0, &args);
    if (rc != 0)
        return rc == IDE_SG_EXPIRED ? rc : -1;
    size_t limit = length <= 21 ? (size_t)length - 1 : 20;
    // Byte 3 of the page holds the length of the text that starts at byte 4.
    size_t page_len = args.data[3];
    if (limit > page_len)
        limit = page_len;
    size_t n = strnlen((const char *)args.data + 4, limit);
    memcpy(out, args.data + 4, n);
    return 0;
}

// The cast comes before the product, which would overflow 32 bits. Last address 1953525167 with
// 512-byte blocks gives 953869.
uint64_t ide_capacity_mb(uint32_t last_lba, uint32_t block_len) {
    return ((uint64_t)last_lba * block_len) >> 20;
}

// Sets megabytes to -1 when the request fails. When the partition list is needed but gives no
// number, the caller's value stays.
int do_read_capacity(int fd, int *megabytes, char letter) {
    static const uint8_t cdb[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    SCSI_CMD_ARGS args;
    set_cdb(&args, cdb, sizeof cdb, 200);
    size_t got;
    int rc = sg_command(fd, &args, &got);
    if (rc == 0 && got < 8)
        rc = -1; /* the zeroes after a short answer are no block length */
    if (rc != 0) {
        *megabytes = -1;
        return rc == IDE_SG_EXPIRED ? rc : -1;
    }
    uint32_t last_lba = be32(args.data), block_len = be32(args.data + 4);
    if (last_lba == 0xFFFFFFFFu) {
        /* too large for READ CAPACITY(10): the kernel's partition list has it */
        char line[256];
        ide_partition_cmd(line, sizeof line, letter, sataFile);
        if (oxu_run_into(line, sataFile) == -1)
            return 0;
        FILE *in = oxu_fopen_data(sataFile);
        if (in) {
            unsigned long blocks = 0;
            // The list counts blocks of 1024 bytes, so 5860522584 blocks give 5723166 megabytes.
            if (fscanf(in, "%lu", &blocks) == 1)
                *megabytes = blocks / 1024 > INT_MAX ? INT_MAX : (int)(blocks / 1024);
            fclose(in);
        }
        unlink(sataFile);
        return 0;
    }
    uint64_t mb = ide_capacity_mb(last_lba, block_len);
    *megabytes = mb > INT_MAX ? INT_MAX : (int)mb;
    return 0;
}
