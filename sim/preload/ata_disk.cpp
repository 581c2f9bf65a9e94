/* Disk devices of a simulated classic host: /dev/<name> for every answer
 * directory <disks>/<name>/ (<disks> is $SIM_DISK_DIR, by default
 * /var/lib/simdisk; sim/hosts/shared/simdisk.py writes and describes the
 * files). Answered, as a SCSI disk behind the kernel's ATA translation:
 *
 *   SG_IO: INQUIRY (standard data, pages 0x00 and 0x80), READ CAPACITY(10),
 *          TEST UNIT READY; anything else, or a request whose answer file
 *          is missing, ends in CHECK CONDITION / ILLEGAL REQUEST. With a
 *          "hang" file every request runs until its timeout (0: 60 s, the
 *          kernel's default) and ends as the kernel ends an expired command.
 *   HDIO_DRIVE_CMD: SMART READ DATA and READ THRESHOLDS, IDENTIFY DEVICE;
 *          without SMART answers ENOTTY, with "smart-error" EIO.
 *
 * The header's pointers to command, data and sense are followed as the
 * kernel follows them. Every request is logged to $SIM_DISK_LOG (default
 * /var/log/simdisk.log): "<name> SG_IO <cdb hex> timeout=<ms>" or
 * "<name> HDIO_DRIVE_CMD <4 bytes hex>". */
#include <errno.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "simdev.h"

namespace {

const int max_fds = 4096;
char fd_disk[max_fds][32];

std::string disk_dir() {
    const char *d = getenv("SIM_DISK_DIR");
    return d && *d ? d : "/var/lib/simdisk";
}

/* "/dev/sda" -> "sda" when <disks>/sda is a directory. */
bool disk_name(const char *path, std::string *name) {
    if (strncmp(path, "/dev/", 5) != 0)
        return false;
    const char *n = path + 5;
    if (!*n || strchr(n, '/') || strlen(n) >= sizeof fd_disk[0])
        return false;
    struct stat st;
    std::string dir = disk_dir() + "/" + n;
    if (sim_real_stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    *name = n;
    return true;
}

bool has_file(const char *disk, const char *file) {
    struct stat st;
    return sim_real_stat((disk_dir() + "/" + disk + "/" + file).c_str(), &st) == 0;
}

/* The bytes of an ASCII hex file (pairs of digits, blanks and line ends
 * between them, '#' to the end of a line a comment); with words, 4-digit
 * words stored little-endian. */
bool load_hex(const char *disk, const char *file, std::vector<unsigned char> *out,
              bool words = false) {
    std::string path = disk_dir() + "/" + disk + "/" + file;
    int fd = sim_real_open(path.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    std::string text;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, (size_t)got);
    sim_real_close(fd);
    out->clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '#') {
            while (i < text.size() && text[i] != '\n')
                i++;
            continue;
        }
        size_t len = strspn(text.c_str() + i, "0123456789abcdefABCDEF");
        if (len == 0) {
            i++;
            continue;
        }
        unsigned long v = strtoul(text.substr(i, len).c_str(), NULL, 16);
        if (words) {
            out->push_back((unsigned char)(v & 0xFF));
            out->push_back((unsigned char)(v >> 8));
        } else {
            out->push_back((unsigned char)v);
        }
        i += len;
    }
    return true;
}

void log_line(const char *disk, const char *what, const unsigned char *bytes, size_t n,
              const char *tail) {
    const char *path = getenv("SIM_DISK_LOG");
    int fd = sim_real_open(path && *path ? path : "/var/log/simdisk.log",
                           O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    std::string line = std::string(disk) + " " + what;
    char hex[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(hex, sizeof hex, " %02x", bytes[i]);
        line += hex;
    }
    line += tail;
    line += "\n";
    ssize_t w = write(fd, line.data(), line.size());
    (void)w;
    sim_real_close(fd);
}

int fail(int err) {
    errno = err;
    return -1;
}

void sleep_ms(unsigned long ms) {
    struct timespec ts = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
        ;
}

void check_condition(sg_io_hdr_t *io, unsigned char key, unsigned char asc) {
    unsigned char sense[18] = {0x70, 0, key, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, 0, 0, 0, 0, 0};
    io->status = 0x02;
    io->masked_status = 0x01;
    io->driver_status = 0x08; /* sense data valid */
    size_t n = io->mx_sb_len < sizeof sense ? io->mx_sb_len : sizeof sense;
    if (io->sbp && n)
        memcpy(io->sbp, sense, n);
    io->sb_len_wr = (unsigned char)n;
    io->resid = (int)io->dxfer_len;
    io->info |= SG_INFO_CHECK;
}

void answer(sg_io_hdr_t *io, const std::vector<unsigned char> &data, size_t allocation) {
    size_t n = data.size();
    if (n > allocation)
        n = allocation;
    if (n > io->dxfer_len)
        n = io->dxfer_len;
    if (io->dxfer_direction == SG_DXFER_FROM_DEV && io->dxferp && n)
        memcpy(io->dxferp, data.data(), n);
    io->resid = (int)(io->dxfer_len - n);
}

int sg_io(const char *disk, sg_io_hdr_t *io) {
    if (io->interface_id != 'S')
        return fail(ENOSYS);
    if (!io->cmdp || io->cmd_len < 6 || io->cmd_len > 16 || io->iovec_count)
        return fail(EINVAL);
    unsigned char cdb[16];
    memcpy(cdb, io->cmdp, io->cmd_len);
    char tail[32];
    snprintf(tail, sizeof tail, " timeout=%u", io->timeout);
    log_line(disk, "SG_IO", cdb, io->cmd_len, tail);
    io->status = io->masked_status = io->msg_status = 0;
    io->host_status = io->driver_status = 0;
    io->sb_len_wr = 0;
    io->resid = 0;
    io->info = 0;
    io->duration = 0;
    if (has_file(disk, "hang")) {
        unsigned long ms = io->timeout ? io->timeout : 60000;
        sleep_ms(ms);
        io->host_status = 0x03; /* DID_TIME_OUT */
        io->resid = (int)io->dxfer_len;
        io->duration = (unsigned int)ms;
        io->info |= SG_INFO_CHECK;
        return 0;
    }
    std::vector<unsigned char> data;
    const unsigned char illegal = 0x05, invalid_opcode = 0x20, invalid_field = 0x24;
    switch (cdb[0]) {
    case 0x00: /* TEST UNIT READY */
        return 0;
    case 0x12: { /* INQUIRY */
        size_t allocation = (size_t)cdb[3] << 8 | cdb[4];
        if (!(cdb[1] & 1)) {
            if (cdb[2] != 0 || !load_hex(disk, "inquiry.hex", &data))
                check_condition(io, illegal, invalid_field);
            else
                answer(io, data, allocation);
        } else if (cdb[2] == 0x00) {
            data = {0x00, 0x00, 0x00, 0x02, 0x00, 0x80};
            answer(io, data, allocation);
        } else if (cdb[2] != 0x80 || !load_hex(disk, "vpd80.hex", &data)) {
            check_condition(io, illegal, invalid_field);
        } else {
            answer(io, data, allocation);
        }
        return 0;
    }
    case 0x25: /* READ CAPACITY(10) */
        if (!load_hex(disk, "readcap10.hex", &data))
            check_condition(io, illegal, invalid_opcode);
        else
            answer(io, data, 8);
        return 0;
    default:
        check_condition(io, illegal, invalid_opcode);
        return 0;
    }
}

int drive_cmd(const char *disk, unsigned char *args) {
    log_line(disk, "HDIO_DRIVE_CMD", args, 4, "");
    std::vector<unsigned char> data;
    const char *file = NULL;
    bool words = false;
    if (args[0] == 0xB0) { /* SMART */
        if (has_file(disk, "smart-error"))
            return fail(EIO);
        if (args[2] == 0xD0)
            file = "smart-values.hex";
        else if (args[2] == 0xD1)
            file = "smart-thresholds.hex";
        else
            return fail(EIO);
        if (!has_file(disk, "smart-values.hex"))
            return fail(ENOTTY);
    } else if (args[0] == 0xEC) { /* IDENTIFY DEVICE */
        file = "identify.hex";
        words = true;
    } else {
        return fail(EIO);
    }
    if (!load_hex(disk, file, &data, words) || args[3] < 1)
        return fail(EIO);
    data.resize(512);
    memcpy(args + 4, data.data(), 512);
    args[0] = 0x50; /* status: ready, no error */
    args[1] = 0;
    args[2] = 1;
    return 0;
}

int disk_match(const char *path) {
    std::string name;
    return disk_name(path, &name);
}

int disk_stat(const char *path, struct stat *st) {
    std::string name;
    if (!disk_name(path, &name))
        return fail(ENOENT);
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFBLK | 0660;
    st->st_rdev = makedev(8, (unsigned)(name.back() - 'a') * 16);
    st->st_blksize = 4096;
    return 0;
}

int disk_open(const char *path, int flags) {
    std::string name;
    if (!disk_name(path, &name))
        return fail(ENOENT);
    int fd = sim_real_open("/dev/null", (flags & O_CLOEXEC) | O_RDWR, 0);
    if (fd < 0)
        return -1;
    if (fd >= max_fds) {
        sim_real_close(fd);
        return fail(EMFILE);
    }
    snprintf(fd_disk[fd], sizeof fd_disk[fd], "%s", name.c_str());
    return fd;
}

int disk_ioctl(int fd, unsigned long request, void *arg) {
    if (fd < 0 || fd >= max_fds || !fd_disk[fd][0])
        return fail(EBADF);
    if (!arg)
        return fail(EFAULT);
    switch (request) {
    case SG_IO:
        return sg_io(fd_disk[fd], (sg_io_hdr_t *)arg);
    case HDIO_DRIVE_CMD:
        return drive_cmd(fd_disk[fd], (unsigned char *)arg);
    default:
        return fail(ENOTTY);
    }
}

void disk_close(int fd) {
    if (fd >= 0 && fd < max_fds)
        fd_disk[fd][0] = '\0';
}

const sim_device_ops disk_ops = {"ata_disk", disk_match, disk_stat,
                                 disk_open,  disk_ioctl, disk_close};

__attribute__((constructor)) void register_ata_disk(void) {
    sim_register_device(&disk_ops);
}

} // namespace
