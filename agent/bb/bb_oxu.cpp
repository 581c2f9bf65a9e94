/*
 * Feeds records of the class "OXU" to the health recorder and keeps the feeder's registration
 * alive. LogRecord drives the path: it makes sure that class and handle exist, uploads the
 * catalogue if that has not been done, packs payload and texts into one blob, selects the record
 * code and logs the blob. The class number, the handle and the uploaded flag are globals shared by
 * these steps, and a handle reset to -1 is what makes _BB_INIT register again. BB_INIT_DEBUG
 * belongs before the usage counters are filled, because it zeroes them, and totalCPUs must be
 * filled before the first upload, which fixes the number of processors described. The rest is the
 * debug log and the marker file helpers.
 */
#include "bb/bb_oxu.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bb/bb_log.h"
#include "collector.h"

int s_oxu_bb_class = -1;
int s_oxu_bb_handle = -1;
// Set only once the whole catalogue has been accepted; after a failure part way, the next record
// starts the upload again from the first row.
bool s_DescriptorsUploaded = false;

int CartelCount, WorldCount, loadAvg1, loadAvg5, loadAvg15;
int totalMBytes, freeMBytes, kernelMBytes, nonKernelMBytes, cosMBytes, krsvdMBytes, kursvdMBytes;
int totalCPUs, totalCores;
int cpuUsed[BB_MAX_CPUS], cpuUtil[BB_MAX_CPUS], coreUtil[BB_MAX_CPUS];

// Off until BB_INIT_DEBUG has looked for the switch file, so earlier LOG calls write nothing.
static bool s_debug = false;

/* ---- the catalogue ------------------------------------------------------ */

#define N(a) ((int)(sizeof(a) / sizeof((a)[0])))

// A field's number is its position in the table, so inserting or reordering rows renumbers the
// fields after them. Fixed-width fields come first and texts last, matching build_blob, which
// appends the texts to the payload. Here the fixed part adds up to 2 * 1 + 6 * 2 = 14 bytes.
static const BBFIELD OsInfoFields[] = {
    {BB_TYPE_UNSIGNED_LE, BB_FMT_BYTE, "Type"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_BYTE, "Vendor"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_WORD, "Bits"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_WORD, "Major Version"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_WORD, "Minor Version"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_WORD, "Build Number"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_WORD, "Patch Number"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_WORD, "Service Pack"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "OS Name"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "OS Version"},
};

// Used by three catalogue rows, Driver, Driver Change and Service, so a change here alters the
// description of all three.
static const BBFIELD DriverFields[] = {
    {BB_TYPE_SIGNAL, BB_FMT_WORD, "Flags"},    {BB_TYPE_TEXT, BB_FMT_OTHER, "Name"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "File"},      {BB_TYPE_TEXT, BB_FMT_OTHER, "Version"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Timestamp"}, {BB_TYPE_TEXT, BB_FMT_OTHER, "Vendor"},
};

static const BBFIELD SoftwareFields[] = {
    {BB_TYPE_SIGNAL, BB_FMT_WORD, "Flags"},    {BB_TYPE_TEXT, BB_FMT_OTHER, "Vendor"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Name"},      {BB_TYPE_TEXT, BB_FMT_OTHER, "Version"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Timestamp"},
};

static const BBFIELD OsUpdateFields[] = {
    {BB_TYPE_SIGNAL, BB_FMT_WORD, "Flags"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Description"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Identifier"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Timestamp"},
};

// Five 8-byte values make a 40-byte fixed part, followed by one text.
static const BBFIELD OsCrashFields[] = {
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "Bug Check Code"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "Bug Check Data #1"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "Bug Check Data #2"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "Bug Check Data #3"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "Bug Check Data #4"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Message"},
};

// The fixed part is 1 + 1 + 2 + 4 = 8 bytes, with no padding between the fields; two texts follow.
static const BBFIELD OsEventFields[] = {
    {BB_TYPE_UNSIGNED_LE, BB_FMT_BYTE, "Severity"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_BYTE, "Log Type"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_WORD, "Repeat Count"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, "ID"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Source"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Message"},
};

static const BBFIELD DeviceEventFields[] = {
    {BB_TYPE_UNSIGNED_LE, BB_FMT_BYTE, "Event Type"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Location"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "ID"},
    {BB_TYPE_TEXT, BB_FMT_OTHER, "Name"},
};

// Five 4-byte counters, 20 bytes in all, and no texts.
static const BBFIELD OsUsageFields[] = {
    {BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, "Cartel Count"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, "World Count"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, "CPU Load Avg (1 min)"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, "CPU Load Avg (5 min)"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, "CPU Load Avg (15 min)"},
};

static const BBFIELD MemoryUsageFields[] = {
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "Physical Memory MBytes Used"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "Physical Memory MBytes Free"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "Kernel Memory MBytes Used"},
    {BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD, "NonKernel Memory MBytes Used"},
};

static const BBFIELD NicLinkFields[] = {
    {BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, "Interface"},
    {BB_TYPE_SIGNAL, BB_FMT_WORD, "Flags"},
};

// Each row yields one code descriptor followed by its field descriptors, and the row's severity is
// passed on to those fields. Rows with NULL and 0 upload the code descriptor alone.
const BB_CODE_ENTRY bb_oxu_catalogue[] = {
    {BB_OXU_OS_BOOT, "OS Boot", BB_SEV_INFORMATIONAL, 0, 0, NULL, 0},
    {BB_OXU_OS_SHUTDOWN, "OS Shutdown", BB_SEV_INFORMATIONAL, 0, 0, NULL, 0},
    {BB_OXU_OS_INFO, "OS Info", BB_SEV_CONFIGURATION, 0, 0, OsInfoFields, N(OsInfoFields)},
    {BB_OXU_DRIVER, "Driver", BB_SEV_CONFIGURATION, 0, 0, DriverFields, N(DriverFields)},
    {BB_OXU_DRIVER_CHANGE, "Driver Change", BB_SEV_CONFIGURATION, 0, 0, DriverFields,
     N(DriverFields)},
    {BB_OXU_SERVICE, "Service", BB_SEV_CONFIGURATION, 0, 0, DriverFields, N(DriverFields)},
    {BB_OXU_SOFTWARE, "Software", BB_SEV_CONFIGURATION, 0, 0, SoftwareFields, N(SoftwareFields)},
    {BB_OXU_SOFTWARE_CHANGE, "Software Change", BB_SEV_CONFIGURATION, 0, 0, SoftwareFields,
     N(SoftwareFields)},
    {BB_OXU_OS_UPDATE, "OS Update", BB_SEV_CONFIGURATION, 0, 0, OsUpdateFields, N(OsUpdateFields)},
    {BB_OXU_OS_UPDATE_CHANGE, "OS Update Change", BB_SEV_CONFIGURATION, 0, 0, OsUpdateFields,
     N(OsUpdateFields)},
    {BB_OXU_OS_CRASH, "OS Crash", BB_SEV_CRITICAL, 0, 0, OsCrashFields, N(OsCrashFields)},
    {BB_OXU_OS_EVENT, "OS Event", BB_SEV_CRITICAL, 0, 0, OsEventFields, N(OsEventFields)},
    {BB_OXU_DEVICE_EVENT, "Device Event", BB_SEV_INFORMATIONAL, 0, 0, DeviceEventFields,
     N(DeviceEventFields)},
    {BB_OXU_OS_USAGE, "OS Usage", BB_SEV_PERIODIC, BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, OsUsageFields,
     N(OsUsageFields)},
    {BB_OXU_MEMORY_USAGE, "Memory Usage", BB_SEV_PERIODIC, BB_TYPE_UNSIGNED_LE, BB_FMT_QWORD,
     MemoryUsageFields, N(MemoryUsageFields)},
    /* two fields per processor, built at upload time */
    {BB_OXU_PROCESSOR_USAGE, "Processor Usage", BB_SEV_PERIODIC, BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD,
     NULL, 0},
    {BB_OXU_NIC_LINK, "NIC Link", BB_SEV_NONCRITICAL, 0, 0, NicLinkFields, N(NicLinkFields)},
};
// The length has to be taken here, where the array's bound is known: the header declares the array
// without one.
const int bb_oxu_catalogue_size = N(bb_oxu_catalogue);

/* ---- registration --------------------------------------------------------- */

bool _BB_INIT(void) {
    // Losing the handle alone is enough to get past this test, so the class is then allocated
    // again too and its number may change.
    if (s_oxu_bb_class != -1 && s_oxu_bb_handle != -1)
        return true;
    int cls = bb_class_allocate(BB_OXU_CLASS_NAME);
    if (cls == -1) {
        LOG("BB_INIT: Can't allocate OXU class\n");
        return false;
    }
    s_oxu_bb_class = cls;
    if (s_oxu_bb_handle == -1) {
        // A local takes the answer, so the global handle changes only when registration succeeds.
        int handle = -1;
        int rc = bb_register(BB_OXU_CLASS_NAME, (unsigned)s_oxu_bb_class, BB_OXU_REGISTER_FLAGS,
                             BLACKBOX_MAX_BLOB_SIZE, &handle);
        if (rc != 0) {
            LOG("BB_INIT: RegisterBlackboxFeeder failed (%d)\n", rc);
            s_oxu_bb_handle = -1;
            return false;
        }
        s_oxu_bb_handle = handle;
    }
    return true;
}

void _BB_SHUTDOWN(void) {
    if (s_oxu_bb_handle == -1)
        return;
    // The result is not looked at: the handle is forgotten either way, and a second call returns
    // at the test above.
    bb_unregister(s_oxu_bb_handle);
    s_oxu_bb_handle = -1;
}

/* ---- the catalogue upload ------------------------------------------------- */

typedef int (*describe_fn)(int, unsigned, const BLACKBOX_DESCRIPTOR_RECORD *);

/* One descriptor upload; on an invalid handle the feeder registers again and
 * the upload is repeated once, with the class number of the new registration. */
static bool upload_one(describe_fn fn, const BLACKBOX_DESCRIPTOR_RECORD *rec, const char *who,
                       const char *what) {
    int rc = fn(s_oxu_bb_handle, sizeof *rec, rec);
    if (rc == BB_RC_INVALID_HANDLE) {
        LOG("%s: Invalid handle; calling InitFeeders\n", who);
        // Without this reset _BB_INIT would find both class and handle set and return true with
        // the rejected handle still in place.
        s_oxu_bb_handle = -1;
        if (!_BB_INIT())
            return false;
        // The caller's record is const and carries the old class number, so the repeat sends a
        // corrected copy. A second invalid handle is not retried and ends as a failure below.
        BLACKBOX_DESCRIPTOR_RECORD again = *rec;
        again.classs = (uint8_t)s_oxu_bb_class;
        rc = fn(s_oxu_bb_handle, sizeof again, &again);
    }
    if (rc != 0) {
        LOG("%s: %s failed (%d)\n", who, what, rc);
        return false;
    }
    return true;
}

bool UploadCodeDescriptor(const BLACKBOX_CODE_DESCRIPTOR *code) {
    return upload_one(bb_descriptor_code, code, "UploadCodeDescriptor", "bb_descriptor_code");
}

// The fill and the limit of 87 characters together guarantee a terminating NUL; longer texts are
// cut and NULL gives an empty one.
static void set_text(char dst[BB_DESC_TEXT_SIZE], const char *text) {
    memset(dst, 0, BB_DESC_TEXT_SIZE);
    if (text)
        strncpy(dst, text, BB_DESC_TEXT_SIZE - 1);
}

// Sends one descriptor per table row, numbered upwards from code->field. The sum is done in int,
// so it cannot wrap: from field 254 two rows end at 255 and pass, while three would reach 256 and
// are refused before anything is sent. A count of 0 succeeds without sending.
bool UploadFieldDescriptors(BLACKBOX_CODE_DESCRIPTOR *code, const BBFIELD *fields, int count) {
    /* field numbers are one byte */
    if (count < 0 || code->field + count - 1 > UINT8_MAX) {
        LOG("UploadFieldDescriptor: field %d beyond the field byte\n", code->field + count - 1);
        return false;
    }
    for (int i = 0; i < count; i++) {
        // Starting from a copy of the code descriptor carries over the code number and visibility;
        // the lines below replace what differs for a field.
        BLACKBOX_FIELD_DESCRIPTOR f = *code;
        f.flags = BB_DESC_FLAGS(BB_SCOPE_FIELD);
        f.classs = (uint8_t)s_oxu_bb_class; /* current, also after a re-registration */
        f.field = (uint8_t)(code->field + i);
        // Severity comes from the code and data type from the field: periodic (4) with unsigned
        // little-endian (2) gives 0x24.
        f.severity_type = BB_DESC_SEVTYPE(code->severity_type & 0x0F, fields[i].DataType);
        f.format = (uint8_t)fields[i].DataFormat;
        set_text(f.desc, fields[i].Description);
        if (!upload_one(bb_descriptor_field, &f, "UploadFieldDescriptor", "bb_descriptor_field"))
            return false;
    }
    return true;
}

// Fills the descriptor that also serves as the template for the code's fields. Flags come out as
// 0x80 | (1 << 2) = 0x84, and field 0 is where the numbering of the fields starts.
static void build_code_descriptor(BLACKBOX_CODE_DESCRIPTOR *d, const BB_CODE_ENTRY *e) {
    memset(d, 0, sizeof *d);
    d->flags = BB_DESC_FLAGS(BB_SCOPE_CODE);
    d->classs = (uint8_t)s_oxu_bb_class;
    d->code = (uint8_t)e->code;
    d->field = 0;
    d->severity_type = BB_DESC_SEVTYPE(e->severity, e->dataType);
    d->format = (uint8_t)e->dataFormat;
    d->visibility = BB_VIS_CUSTOMER;
    set_text(d->desc, e->name);
}

// With 128 processors the last field number is 2 * 128 - 1 = 255, the largest that fits, so
// raising BB_MAX_CPUS stops the build here.
static_assert(2 * BB_MAX_CPUS - 1 <= UINT8_MAX,
              "every processor's fields are numbered in one byte");

/* Processors described: the last sample's count, within what the counters hold. */
static int described_cpus(void) {
    if (totalCPUs < 0)
        return 0;
    return totalCPUs > BB_MAX_CPUS ? BB_MAX_CPUS : totalCPUs;
}

// Builds the processor fields from numbered names, two per processor: processor i gets fields 2i
// and 2i + 1, so processor 3 has 6 and 7. With a count of 0 it succeeds and sends none.
static bool upload_processor_fields(BLACKBOX_CODE_DESCRIPTOR *d) {
    char used[BB_DESC_TEXT_SIZE], util[BB_DESC_TEXT_SIZE];
    int cpus = described_cpus();

    for (int i = 0; i < cpus; i++) {
        snprintf(used, sizeof used, "PCPU %d USED %%", i);
        snprintf(util, sizeof util, "PCPU %d UTIL %%", i);
        // The pair only points at the two buffers above. That is enough because
        // UploadFieldDescriptors copies the texts into each descriptor before it returns.
        const BBFIELD pair[2] = {{BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, used},
                                 {BB_TYPE_UNSIGNED_LE, BB_FMT_DWORD, util}};
        d->field = (uint8_t)(2 * i);
        bool ok = UploadFieldDescriptors(d, pair, 2);
        // Reset before the result is tested, so the caller's descriptor stands at field 0 again on
        // failure as well.
        d->field = 0;
        if (!ok)
            return false;
    }
    return true;
}

bool UploadDescriptors(void) {
    if (s_DescriptorsUploaded)
        return true;
    for (int c = 0; c < bb_oxu_catalogue_size; c++) {
        const BB_CODE_ENTRY *e = &bb_oxu_catalogue[c];
        BLACKBOX_CODE_DESCRIPTOR d;
        // Rebuilt for each row, so a class number changed by a re-registration during an earlier
        // row is picked up here.
        build_code_descriptor(&d, e);
        if (!UploadCodeDescriptor(&d))
            return false;
        // The processor row holds no table, so it has to be told apart by its code; the general
        // path would send no fields for it.
        bool ok = e->code == BB_OXU_PROCESSOR_USAGE
                      ? upload_processor_fields(&d)
                      : UploadFieldDescriptors(&d, e->fields, e->fieldCount);
        if (!ok)
            return false;
    }
    s_DescriptorsUploaded = true;
    return true;
}

/* ---- record logging ------------------------------------------------------- */

/* Payload, then each text with its NUL, then one more NUL; false when that
 * does not fit in a blob. */
static bool build_blob(char *blob, int *size, const void *pData, int DataSize,
                       const char **StringList) {
    // The caller must already have limited DataSize to 0 through 962. The test also keeps memcpy
    // from being given a NULL payload of size 0.
    if (DataSize > 0)
        memcpy(blob, pData, (size_t)DataSize);
    int used = DataSize;
    // Without texts the blob is the bare payload: the closing NUL is added only after at least one
    // text.
    if (!StringList || !StringList[0]) {
        *size = used;
        return true;
    }
    for (const char **s = StringList; *s; s++) {
        // The scan stops at 962 characters; a text that long fails the next test whatever the
        // payload size.
        size_t len = strnlen(*s, BLACKBOX_MAX_BLOB_SIZE);
        // One byte is held back for the closing NUL. With 900 bytes used, a text of 60 gives 961
        // and passes, and the closing NUL brings the total to 962; a text of 61 is refused.
        if ((size_t)used + len + 1 > BLACKBOX_MAX_BLOB_SIZE - 1) {
            LOG("LogRecord: Strings cause data to exceed BLACKBOX_MAX_BLOB_SIZE\n");
            return false;
        }
        memcpy(blob + used, *s, len);
        blob[used + len] = '\0';
        used += (int)len + 1;
    }
    // Ends the list. An 8-byte payload with "abc" and "de" grows from 8 to 12 to 15, and this byte
    // makes it 16.
    blob[used++] = '\0';
    *size = used;
    return true;
}

// Logs one record and returns true only when the recorder has accepted it. Parameters are checked
// before any request is sent, and the blob is built before the code is selected, so a text that
// does not fit never leaves a code selected without its record.
bool LogRecord(int code, const void *pData, int DataSize, const char **StringList) {
    char blob[BLACKBOX_MAX_BLOB_SIZE];
    int size = 0;

    // NULL with size 0 is allowed and gives a record without payload; a negative size is refused
    // before it can reach memcpy as a huge unsigned one.
    if ((pData == NULL && DataSize != 0) || DataSize < 0) {
        LOG("LogRecord: Invalid parameter\n");
        return false;
    }
    if (DataSize > BLACKBOX_MAX_BLOB_SIZE) {
        LOG("LogRecord: DataSize exceeds BLACKBOX_MAX_BLOB_SIZE (%d > %d)\n", DataSize,
            BLACKBOX_MAX_BLOB_SIZE);
        return false;
    }
    if (!_BB_INIT() || !UploadDescriptors())
        return false;
    if (!build_blob(blob, &size, pData, DataSize, StringList))
        return false;

    // The log request carries no code of its own, so the selection has to come directly before it.
    int rc = bb_code_set(s_oxu_bb_handle, (unsigned)code);
    if (rc == BB_RC_INVALID_HANDLE) {
        LOG("LogRecord: Invalid handle, code = %d; calling BB_INIT\n", code);
        // Cleared so that _BB_INIT really registers again; the selection is then repeated once
        // with the new handle, and any error left is reported below.
        s_oxu_bb_handle = -1;
        if (!_BB_INIT())
            return false;
        rc = bb_code_set(s_oxu_bb_handle, (unsigned)code);
    }
    if (rc != 0) {
        LOG("LogRecord: SetBlackboxFeederCode failed (%d)\n", rc);
        return false;
    }

    rc = bb_log(s_oxu_bb_handle, blob, (unsigned)size);
    // Unlike the code selection, the log request is not repeated: this record is reported as
    // failed.
    if (rc == BB_RC_INVALID_HANDLE)
        s_oxu_bb_handle = -1; /* the next record registers anew */
    if (rc != 0) {
        LOG("LogRecord: LogBlackboxData failed (%d)\n", rc);
        return false;
    }
    LOG("LogRecord: Logged record for code %d\n", code);
    return true;
}

/* ---- debug log and file helpers ------------------------------------------- */

void BB_INIT_DEBUG(void) {
    struct stat st;

    // Removes the name itself, so a link left there goes and its target stays.
    unlink(BB_DEBUG_LOG);
    /* /tmp is open to everyone: only a regular file of root's, not a link
     * to one, switches the log on */
    s_debug = lstat(BB_DEBUG_SWITCH, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;

    // totalCPUs at 0 also means that no processors are described until a usage sample has set it.
    CartelCount = WorldCount = loadAvg1 = loadAvg5 = loadAvg15 = 0;
    totalMBytes = freeMBytes = kernelMBytes = nonKernelMBytes = cosMBytes = 0;
    krsvdMBytes = kursvdMBytes = 0;
    totalCPUs = totalCores = 0;
    memset(cpuUsed, 0, sizeof cpuUsed);
    memset(cpuUtil, 0, sizeof cpuUtil);
    memset(coreUtil, 0, sizeof coreUtil);
}

bool bb_debug_enabled(void) {
    return s_debug;
}

// Opens and closes the file on each call, so a line has been handed to the system when the call
// returns. If the file cannot be used the message is dropped without a sign to the caller.
void LOG(const char *format, ...) {
    if (!s_debug)
        return;
    /* never through a link, never into a file someone else planted */
    int fd = open(BB_DEBUG_LOG, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0600);
    if (fd < 0)
        return;
    struct stat st;
    // The checks run on the open descriptor, so they concern the very file that will be written,
    // even if the name changes meanwhile. A link count other than 1 rejects hard links, which
    // O_NOFOLLOW does not catch.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        close(fd);
        return;
    }
    // From here the stream owns the descriptor and fclose closes both; only when fdopen fails must
    // it be closed by hand.
    FILE *f = fdopen(fd, "a");
    if (!f) {
        close(fd);
        return;
    }
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fclose(f);
}

/* The marker files live in /tmp, where anyone can plant an entry under
 * their name: only a regular file of root's counts, tested without opening
 * it (a FIFO would hold the open for ever) and without following a link. */
bool isFile(const std::string &target) {
    return oxu_file_present(target.c_str()) != 0;
}

/* An existing marker stays as it is; whatever else holds the name (a link,
 * a FIFO, a directory, another user's file) is taken away and the marker
 * made afresh, never through a link. */
bool createFile(const std::string &target) {
    if (isFile(target))
        return true;
    // The name is tested again after creation, so true tells what holds the name now and not
    // merely that the call succeeded.
    return oxu_make_empty_file(target.c_str()) == 0 && isFile(target);
}

void BB_LOG_NIC_LINK(uint32_t, uint16_t) {
    LOG("BB_LOG_NIC_LINK\n");
}

void BB_LOG_NIC_INFO(void) {
    LOG("BB_LOG_NIC_INFO\n");
}
