/* The IDE module's data: SATA hosts from the PCI snapshot, the collector's
 * disk discovery, the disk record file between the two processes, the row
 * loaders and the disk status trap. */
#include "tvxIde2/data_access/ide_vmware.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "agent_globals.h"
#include "collector.h"
#include "utils.h"

// Finds the disks that hang on the SATA hosts and hands them over as text records. get_ide_data
// goes through the disk listing once for each host, keeps the disks whose adapter has the host's
// PCI address, completes their identity and writes a record for each; ide_read_record takes the
// same three lines apart again. The shell commands share one scratch file, so they must run one
// after another, and an output has to be read or held open before the next command starts. The
// host table is built on first use and kept until tvxIde_deinit.
const char *sataDiskFile = "/tmp/qz-sataDisk.txt";
const char *sataFile = "/tmp/qz-sata.txt";

PCIDevice *pSataHostDeviceTbl = NULL;
int sataHostDeviceCount = 0;
int NumSataHost = 0;
int NumSataDisk = 0;

namespace {

bool name_chars_ok(const char *name, const char *extra) {
    if (!name || !*name)
        return false;
    // The cast matters: isalnum is undefined for negative values, which a plain char above 0x7f
    // can have.
    for (const char *c = name; *c; c++)
        if (!isalnum((unsigned char)*c) && !strchr(extra, *c))
            return false;
    return true;
}

/* First line of the scratch file (line end cut), which is then removed;
 * 0 when there is none. */
int read_scratch_line(char *line, size_t size) {
    FILE *in = oxu_fopen_data(sataFile);
    int got = 0;
    if (in) {
        if (fgets(line, (int)size, in)) {
            line[strcspn(line, "\r\n")] = '\0';
            got = 1;
        }
        fclose(in);
    }
    // Also removed when it could not be opened or was empty, because the next command uses the
    // same name.
    unlink(sataFile);
    return got;
}

// Takes n characters of src, which needs no terminating zero, and cuts them to the room in dst.
// size must be at least 1, or size - 1 would wrap round.
void copy_text(char *dst, size_t size, const char *src, size_t n) {
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

/* Trimmed, control characters, DEL, bytes 0x80-0xFF and runs of blanks
 * made one blank. */
void normalize(char *dst, size_t size, const char *src) {
    size_t n = 0;
    bool blank = false;
    for (const char *c = src; *c && n + 1 < size; c++) {
        unsigned char ch = (unsigned char)*c;
        if (ch <= ' ' || ch >= 0x7f) {
            // A blank is only remembered here. Leading ones are dropped because n is still 0,
            // trailing ones because no character follows to bring them out: "  A \t B " becomes "A
            // B".
            blank = n > 0;
            continue;
        }
        // The blank needs room for itself and for the character behind it; when one place is left,
        // only the character is written.
        if (blank && n + 2 < size)
            dst[n++] = ' ';
        blank = false;
        dst[n++] = (char)ch;
    }
    dst[n] = '\0';
}

/* Splits at the first "  " of *rest into field; *rest moves past it (the
 * whole remainder when there is no separator). */
void take_field(char **rest, char *field, size_t size) {
    // "S1  M1  F1" gives the field "S1" and leaves "M1  F1". A separator right at the start gives
    // an empty field, so the fields behind it keep their places.
    char *sep = strstr(*rest, "  ");
    size_t n = sep ? (size_t)(sep - *rest) : strlen(*rest);
    // A field too long for its buffer is cut, but the step past it uses the full length, so the
    // next field still starts in the right place.
    copy_text(field, size, *rest, n);
    *rest += n + (sep ? 2 : 0);
}

/* The identity and size of a disk on a classic host, read from the disk
 * itself. A disk that lets a request expire is given up: no further request
 * goes to it, and its size is unknown (-1). */
void read_classic_identity(ide_disk_record *r) {
    int fd = open(r->dname, O_RDWR | O_CLOEXEC);
    // The record then keeps the size from the listing and an empty identity.
    if (fd < 0)
        return;
    INQUIRY_DATA inquiry;
    int rc = do_standard_inquiry(fd, &inquiry);
    if (rc == 0) {
        // Standard INQUIRY data holds the product name in 16 bytes from byte 16 and the revision
        // in 4 bytes from byte 32. Neither needs to end in a zero, hence the bounded lengths.
        copy_text(r->model, sizeof r->model, (const char *)inquiry.bytes + 16,
                  strnlen((const char *)inquiry.bytes + 16, 16));
        copy_text(r->firmware, sizeof r->firmware, (const char *)inquiry.bytes + 32,
                  strnlen((const char *)inquiry.bytes + 32, 4));
    }
    // Only an expiry stops the sequence; after any other failure the next request is still sent.
    if (rc != IDE_SG_EXPIRED)
        rc = do_read_serial_number(fd, r->serial, (int)sizeof r->serial);
    size_t len = strlen(r->dname);
    // The last letter of the name, b for /dev/sdb, finds the disk in the partition list when it is
    // too large for the command.
    if (rc != IDE_SG_EXPIRED)
        rc = do_read_capacity(fd, &r->sizeMB, len ? r->dname[len - 1] : 'a');
    if (rc == IDE_SG_EXPIRED) {
        r->sizeMB = -1;
        oxu_syslog("qz-oxu: %s did not answer within %d s; its remaining requests are skipped.\n",
                   r->dname, IDE_SG_TIMEOUT_MS / 1000);
    }
    close(fd);
}

/* One line of at most size - 1 characters; the rest of a longer line is
 * passed over, so that it is not taken for the next line. */
bool read_line(char *text, size_t size, FILE *in) {
    if (!fgets(text, (int)size, in))
        return false;
    // No line end in the buffer means a cut line or a last line without one; the loop ends
    // properly for both.
    if (!strchr(text, '\n')) {
        int c;
        while ((c = fgetc(in)) != EOF && c != '\n')
            ;
    }
    return true;
}

/* Word n (from 0) of a line, words separated by blanks and tabs; false
 * when the line has no such word or it does not fit. */
bool word_at(const char *line, int n, char *out, size_t size) {
    const char *c = line;
    for (int i = 0;; i++) {
        // Skipping here handles leading blanks as well as those between words: in " a  bc d" word
        // 0 is "a" and word 1 is "bc".
        c += strspn(c, " \t\r\n");
        size_t len = strcspn(c, " \t\r\n");
        if (len == 0)
            return false;
        if (i == n) {
            // A word that is too long is refused instead of cut, since a cut uid or adapter name
            // could equal a different one.
            if (len >= size)
                return false;
            copy_text(out, size, c, len);
            return true;
        }
        c += len;
    }
}

/* Runs one listing command (its output into the scratch file, which is
 * removed afterwards) and hands its lines to match until one matches. */
template <typename Match> bool scan_listing(const char *format, Match match) {
    char line[256];
    snprintf(line, sizeof line, format, sataFile);
    bool found = false;
    if (oxu_run_into(line, sataFile) != -1) {
        FILE *in = oxu_fopen_data(sataFile);
        if (in) {
            char text[1024];
            // found is tested before reading, so the search stops at the matching line and no
            // later line can overwrite what match copied out.
            while (!found && read_line(text, sizeof text, in))
                found = match(text);
            fclose(in);
        }
    }
    // Done on the failure path too, because a failed command may have left a partial output
    // behind.
    unlink(sataFile);
    return found;
}

int read_disk_count(void) {
    char line[256];
    snprintf(line, sizeof line, IDE_COUNT_CMD, sataFile);
    // A failed command, a missing line and an unreadable or negative number all end as 0, with
    // which get_ide_data stops before it makes any record.
    if (oxu_run_into(line, sataFile) == -1)
        return 0;
    char text[4] = "";
    int count = 0;
    if (read_scratch_line(text, sizeof text) && sscanf(text, "%d", &count) != 1)
        count = 0;
    return count > 0 ? count : 0;
}

} // namespace

int ide_safe_device_name(const char *name) {
    return name_chars_ok(name, "._:-/");
}

int ide_safe_adapter_name(const char *name) {
    return name_chars_ok(name, "._:-");
}

int ide_device_uid(const char *line, const char *name, char *uid, size_t size) {
    char console[256];
    // Whole words are compared, so /dev/sda does not match a line for /dev/sdaa. The uid is the
    // first word of the line, the console device the third.
    if (!word_at(line, 2, console, sizeof console) || strcmp(console, name) != 0)
        return 0;
    return word_at(line, 0, uid, size);
}

int ide_device_adapter(const char *line, const char *uid, char *adapter, size_t size) {
    char device[256];
    // This listing has the adapter first and the device second: the line "vmhba0 t10.X" with the
    // uid t10.X gives vmhba0.
    if (!word_at(line, 1, device, sizeof device) || strcmp(device, uid) != 0)
        return 0;
    return word_at(line, 0, adapter, size);
}

int ide_adapter_address(const char *line, const char *adapter, char *address, size_t size) {
    char name[256];
    if (!word_at(line, 0, name, sizeof name) || strcmp(name, adapter) != 0)
        return 0;
    const char *open = strchr(line, '(');
    if (!open)
        return 0;
    // "(0000:00:31.2)" gives "0000:00:31.2". Without a closing bracket the rest of the line is
    // taken, and ide_parse_pci_address has to judge it.
    size_t n = strcspn(open + 1, ")");
    if (n >= size)
        return 0;
    copy_text(address, size, open + 1, n);
    return 1;
}

void ide_revision_cmd(char *line, size_t size, const char *file) {
    // set_sata_disk_info_esxi looks for the model and the revision on the same line, so only lines
    // with a revision are kept.
    snprintf(line, size, "esxcfg-scsidevs -l | grep Revis > %s", file);
}

void ide_partition_cmd(char *line, size_t size, char letter, const char *file) {
    // Stops at the first match, which is the whole disk, as the kernel lists sdb before sdb1. The
    // third column is the size in blocks of 1024 bytes.
    snprintf(line, size, "fgrep -m 1 'sd%c' /proc/partitions | awk '{print $3}' > %s", letter,
             file);
}

int ide_parse_pci_address(const char *text, int *bus, int *device, int *function) {
    int d = -1, b = -1, s = -1, f = -1;
    // The form with the domain is tried first. "0000:00:31.2" fills all four numbers; "00:31.2"
    // stops after two, because a dot stands where a colon is wanted, and goes to the second form.
    // The results are set only on a full match.
    if (sscanf(text, "%04d:%02d:%02d.%01d", &d, &b, &s, &f) == 4) {
        *bus = b, *device = s, *function = f;
        return 0;
    }
    if (sscanf(text, "%02d:%02d.%01d", &b, &s, &f) == 3) {
        *bus = b, *device = s, *function = f;
        return 0;
    }
    return -1;
}

void ide_split_uid(const char *uid, char *model, char *serial) {
    char pieces[4][41];
    memset(pieces, 0, sizeof pieces);
    int n = 0;
    const char *c = uid;
    // "t10.ATA_____M1_____S1" gives the pieces "t10.ATA", "M1" and "S1", so the model is M1 and
    // the serial S1. A run of '_' counts as one separator, and a piece is cut to 40 characters.
    while (*c && n < 4) {
        size_t len = strcspn(c, "_");
        copy_text(pieces[n++], sizeof pieces[0], c, len);
        c += len;
        c += strspn(c, "_");
    }
    // The pieces were zeroed, so a missing one is copied as empty text. Both targets need room for
    // 41 bytes.
    strcpy(model, pieces[1]);
    strcpy(serial, pieces[2]);
}

int getSataHosts(void) {
    // Either one being set means that the scan is done. A scan that found nothing leaves both
    // unset, so the next call scans again.
    if (pSataHostDeviceTbl || sataHostDeviceCount)
        return sataHostDeviceCount;
    PCIDevice *all = NULL;
    int n = 0;
    if (getPciDeviceInfo(&all, &n, 1) != 0 || !all || n <= 0) {
        free(all);
        return 0;
    }
    int count = 0;
    // The first pass only counts, so that the table can be allocated at its exact size.
    for (int i = 0; i < n; i++)
        if (all[i].subClassCode == 1 || all[i].subClassCode == 6)
            count++;
    if (count > 0) {
        pSataHostDeviceTbl = (PCIDevice *)calloc((size_t)count, sizeof(PCIDevice));
        if (!pSataHostDeviceTbl)
            count = 0;
        int k = 0;
        // Runs from the end: hosts at snapshot positions 3 and 7 become host 1 and host 0. The
        // bound on k also keeps the loop from writing when the allocation failed and count was set
        // to 0.
        for (int i = n - 1; i >= 0 && k < count; i--)
            if (all[i].subClassCode == 1 || all[i].subClassCode == 6)
                pSataHostDeviceTbl[k++] = all[i];
    }
    free(all);
    sataHostDeviceCount = count;
    return count;
}

void tvxIde_deinit(void) {
    free(pSataHostDeviceTbl);
    // Pointer and count are reset together, which makes the next getSataHosts scan again instead
    // of using freed memory.
    pSataHostDeviceTbl = NULL;
    sataHostDeviceCount = 0;
}

// Follows the disk through three listings, from console name to uid, from uid to adapter and from
// adapter to PCI address, and compares that address with the host's. A step without a match gives
// 0, and the disk is left out for this host.
int vmware_is_sata_controller(const char *name, int host) {
    if (host < 0 || host >= sataHostDeviceCount || !pSataHostDeviceTbl)
        return 0;
    /* the name's last letter goes into a shell command line */
    if (!ide_safe_device_name(name)) {
        oxu_syslog("qz-oxu: skipped a disk whose device name holds characters other than letters, "
                   "digits and "
                   "._:-/\n");
        return 0;
    }
    char uid[128], adapter[128], address[128];
    // uid, adapter and address hold a usable value only after a match, so each scan's result is
    // tested before the next scan uses it.
    if (!scan_listing(IDE_DEVICES_CMD, [&](const char *line) {
            return ide_device_uid(line, name, uid, sizeof uid);
        }))
        return 0;
    if (!scan_listing(IDE_DEVICE_ADAPTERS_CMD, [&](const char *line) {
            return ide_device_adapter(line, uid, adapter, sizeof adapter);
        }))
        return 0;
    if (!ide_safe_adapter_name(adapter)) {
        oxu_syslog("qz-oxu: skipped a disk whose adapter name holds characters other than letters, "
                   "digits and "
                   "._:-\n");
        return 0;
    }
    if (!scan_listing(IDE_ADAPTERS_CMD, [&](const char *line) {
            return ide_adapter_address(line, adapter, address, sizeof address);
        }))
        return 0;
    int bus, device, function;
    if (ide_parse_pci_address(address, &bus, &device, &function) != 0)
        return 0;
    const PCIDevice &h = pSataHostDeviceTbl[host];
    // All three parts must agree, since two functions of one device are separate hosts.
    return bus == h.busNum && device == h.deviceNum && function == h.functionNum;
}

// serial, firmware and model each need room for 41 bytes; serial and model come from the uid
// alone.
void set_sata_disk_info_esxi(const char *uid, char *serial, char *firmware, char *model) {
    ide_split_uid(uid, model, serial);
    // Set first, so that a failed command or a listing without this model leaves the revision
    // empty.
    firmware[0] = '\0';
    char line[256];
    ide_revision_cmd(line, sizeof line, sataFile);
    if (oxu_run_into(line, sataFile) == -1)
        return;
    FILE *in = oxu_fopen_data(sataFile);
    if (in) {
        char text[1024];
        while (fgets(text, sizeof text, in)) {
            const char *m = strstr(text, "Model");
            char w[4][41];
            // Reads four words from "Model" on: "Model: M1 Revis: 1.0" puts M1 into w[1] and 1.0
            // into w[3]. Lines with fewer words are passed over.
            if (!m || sscanf(m, "%40s %40s %40s %40s", w[0], w[1], w[2], w[3]) != 4)
                continue;
            if (strcmp(w[1], model) == 0) {
                strcpy(firmware, w[3]);
                break;
            }
        }
        fclose(in);
    }
    unlink(sataFile);
}

void ide_write_record(FILE *out, const ide_disk_record *r) {
    char dname[sizeof r->dname], serial[41], model[41], firmware[41];
    normalize(dname, sizeof dname, r->dname);
    normalize(serial, sizeof serial, r->serial);
    normalize(model, sizeof model, r->model);
    normalize(firmware, sizeof firmware, r->firmware);
    // The words and the order of the numbers have to stay in step with the sscanf formats in
    // ide_read_record.
    fprintf(out, "Host %d  Disk %d Size %d \r\n", r->host, r->disk, r->sizeMB);
    fprintf(out, "dname %s \r\n", dname);
    // Empty fields keep their separators: serial S1 without a model and with firmware F1 goes out
    // as "S1    F1", and take_field reads back S1, an empty model and F1.
    fprintf(out, "%s  %s  %s\r\n", serial, model, firmware);
}

int ide_read_record(FILE *in, ide_disk_record *r) {
    memset(r, 0, sizeof *r);
    char line[1024];
    if (!read_line(line, sizeof line, in) ||
        sscanf(line, "Host %d  Disk %d Size %d", &r->host, &r->disk, &r->sizeMB) != 3)
        return 0;
    if (!read_line(line, sizeof line, in) || sscanf(line, "dname %135s", r->dname) != 1)
        return 0;
    if (!read_line(line, sizeof line, in))
        return 0;
    // Only the line end is cut. Leading blanks have to stay, because they stand for an empty
    // serial.
    line[strcspn(line, "\r\n")] = '\0';
    char *rest = line;
    take_field(&rest, r->serial, sizeof r->serial);
    take_field(&rest, r->model, sizeof r->model);
    take_field(&rest, r->firmware, sizeof r->firmware);
    return 1;
}

void get_ide_data(void) {
    // Removed before anything can return early, so that the loader does not find the records of an
    // earlier run.
    unlink(sataDiskFile);
    NumSataHost = getSataHosts();
    NumSataDisk = read_disk_count();
    if (NumSataDisk <= 0 || NumSataHost <= 0)
        return;

    // Made only when the first disk matches; a run without matching disks leaves no file.
    FILE *records = NULL;
    int disk = 0;
    bool stop = false;
    for (int h = 0; h < NumSataHost; h++) {
        char line[256];
        snprintf(line, sizeof line, IDE_LIST_CMD, sataFile);
        if (oxu_run_into(line, sataFile) == -1)
            break;
        /* the listing stays readable through this stream while the checks
         * below make the scratch file anew */
        FILE *listing = oxu_fopen_data(sataFile);
        if (!listing)
            break;
        for (int i = 0; i < NumSataDisk; i++) {
            char text[1024];
            if (!read_line(text, sizeof text, listing))
                break;
            char uid[128], type[60];
            ide_disk_record r;
            memset(&r, 0, sizeof r); /* no disk inherits another's identity */
            // Three fields are enough, and a missing size stays 0. %d stops at the first letter,
            // so "953869MB" gives 953869. Each width is one less than its buffer, for the
            // terminating zero.
            if (sscanf(text, "%127s %59s %135s %d", uid, type, r.dname, &r.sizeMB) < 3)
                continue;
            if (!vmware_is_sata_controller(r.dname, h))
                continue;
            if (!records && !(records = oxu_fcreate(sataDiskFile))) {
                // A flag instead of a return, so that the listing is closed and the scratch file
                // removed before the host loop ends.
                stop = true;
                break;
            }
            r.host = h;
            // Counted only once the disk is accepted and not reset between hosts, so numbers have
            // no gaps and none occurs twice.
            r.disk = ++disk;
            if (isVMwareClassic)
                read_classic_identity(&r);
            if (isVMwareHypervisor)
                set_sata_disk_info_esxi(uid, r.serial, r.firmware, r.model);
            ide_write_record(records, &r);
        }
        fclose(listing);
        // The checks remove the scratch file themselves; this covers a listing in which no line
        // got that far.
        unlink(sataFile);
        if (stop)
            break;
    }
    // Closing writes out what is still buffered, so the record file is complete only after this.
    if (records)
        fclose(records);
}
