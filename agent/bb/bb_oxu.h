/* The daemon's feeder of the health recorder, class "OXU": class allocation,
 * registration, the record catalogue, record logging with re-registration
 * on an invalid handle, and the feeder's debug log. */
#ifndef QZ_BB_OXU_H
#define QZ_BB_OXU_H

#include <string>

#include "bb/bb_chif.h"

#define BB_OXU_CLASS_NAME "OXU"
#define BB_OXU_REGISTER_FLAGS 0x2000000
#define BB_DEBUG_SWITCH "/tmp/bb.text"
#define BB_DEBUG_LOG "/tmp/bb.debug"

/* Record codes of the class "OXU". */
enum BB_OXU_CODE {
    BB_OXU_OS_BOOT = 1,
    BB_OXU_OS_SHUTDOWN = 2,
    BB_OXU_OS_INFO = 3,
    BB_OXU_HOST_NAME = 4, /* not in the catalogue */
    BB_OXU_DRIVER = 5,
    BB_OXU_SERVICE = 6,
    BB_OXU_SOFTWARE = 7,
    BB_OXU_OS_CRASH = 8,
    BB_OXU_OS_EVENT = 9,
    BB_OXU_DEVICE_EVENT = 10,
    BB_OXU_OS_USAGE = 11,
    BB_OXU_MEMORY_USAGE = 12,
    BB_OXU_PROCESSOR_USAGE = 13,
    BB_OXU_NIC_LINK = 15,
    BB_OXU_DRIVER_CHANGE = 16,
    BB_OXU_SOFTWARE_CHANGE = 18,
    BB_OXU_OS_UPDATE = 19,
    BB_OXU_OS_UPDATE_CHANGE = 20,
};

/* One row of a field table. */
struct BBFIELD {
    int DataType;   /* BB_DESC_DATATYPE */
    int DataFormat; /* BB_DESC_DATAFMT */
    const char *Description;
};

/* One code of the catalogue. */
struct BB_CODE_ENTRY {
    int code;
    const char *name;
    int severity;
    int dataType;
    int dataFormat;
    const BBFIELD *fields; /* NULL for none, and for the per-processor fields */
    int fieldCount;
};

/* The catalogue in upload order, and its length. */
extern const BB_CODE_ENTRY bb_oxu_catalogue[];
extern const int bb_oxu_catalogue_size;

/* Feeder state: class number and handle, -1 until obtained. */
extern int s_oxu_bb_class;
extern int s_oxu_bb_handle;
extern bool s_DescriptorsUploaded;

/* Usage counters, filled by the usage reader, zeroed by BB_INIT_DEBUG.
 * totalCPUs also tells the catalogue how many processors to describe. */
#define BB_MAX_CPUS 128
extern int CartelCount, WorldCount, loadAvg1, loadAvg5, loadAvg15;
extern int totalMBytes, freeMBytes, kernelMBytes, nonKernelMBytes, cosMBytes, krsvdMBytes,
    kursvdMBytes;
extern int totalCPUs, totalCores;
extern int cpuUsed[BB_MAX_CPUS], cpuUtil[BB_MAX_CPUS], coreUtil[BB_MAX_CPUS];

/* Makes sure the class and the handle exist; true when they do. */
bool _BB_INIT(void);

/* Uploads the catalogue once; true when it has been accepted. */
bool UploadDescriptors(void);
bool UploadCodeDescriptor(const BLACKBOX_CODE_DESCRIPTOR *code);
/* Uploads count field descriptors of the code, numbered from code->field. */
bool UploadFieldDescriptors(BLACKBOX_CODE_DESCRIPTOR *code, const BBFIELD *fields, int count);

/* Logs one record: DataSize payload bytes, then the texts of the
 * NULL-terminated StringList (may be NULL), each with its NUL, and one more
 * NUL; at most 962 bytes in all. */
bool LogRecord(int code, const void *pData, int DataSize, const char **StringList);

/* Unregisters the feeder; called once at shutdown after the last record. */
void _BB_SHUTDOWN(void);

/* Removes the old debug log, switches the log on when the switch file is a
 * regular file owned by root, and zeroes the usage counters. */
void BB_INIT_DEBUG(void);
/* Appends a line to the debug log while it is on. */
void LOG(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool bb_debug_enabled(void);

/* Whether target is a regular file owned by root (never opened, never
 * followed through a link). */
bool isFile(const std::string &target);
/* Makes target such a file unless it is one; whether it now is. */
bool createFile(const std::string &target);

void BB_LOG_NIC_LINK(uint32_t Interface, uint16_t Flags);
void BB_LOG_NIC_INFO(void);

#endif
