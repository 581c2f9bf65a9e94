/* The producers of the feeder's records: boot and shutdown, OS information,
 * services, drivers and software packages at start-up, and the usage
 * records (OS, memory, processors) every 60 s. Their input comes from
 * getDistro, the boot marker and the files the collector child writes. */
#ifndef QZ_BB_PRODUCERS_H
#define QZ_BB_PRODUCERS_H

#include <stdint.h>

#define BB_BOOT_MARKER "/tmp/qzboot.marker"
#define BB_SERVICE_FILE "/tmp/qz-bbSvc.txt"
#define BB_DRIVER_FILE "/tmp/qz-bbDrv.txt"
#define BB_DYNAMIC_INTERVAL 60

enum BB_OXU_OsType {
    BB_OS_WINDOWS = 0,
    BB_OS_NETWARE = 1,
    BB_OS_LINUX = 2,
    BB_OS_FREEBSD = 3,
    BB_OS_SOLARIS = 4,
    BB_OS_VMWARE = 5,
    BB_OS_OTHER = 254,
};
enum BB_OXU_OsVendor {
    BB_VENDOR_MICROSOFT = 0,
    BB_VENDOR_NOVELL = 1,
    BB_VENDOR_REDHAT = 2,
    BB_VENDOR_SUSE = 3,
    BB_VENDOR_DEBIAN = 4,
    BB_VENDOR_VMWARE = 5,
    BB_VENDOR_FREEBSD = 6,
    BB_VENDOR_ORACLE = 7,
    BB_VENDOR_OTHER = 254,
};
enum BB_OXU_EventSeverity {
    BB_EVENT_UNKNOWN = 0,
    BB_EVENT_INFORMATION = 1,
    BB_EVENT_WARNING = 2,
    BB_EVENT_ERROR = 3
};
enum BB_OXU_EventLogType {
    BB_LOG_TYPE_UNKNOWN = 0,
    BB_LOG_TYPE_SYSTEM = 1,
    BB_LOG_TYPE_APPLICATION = 2
};

/* Record payloads, packed little-endian; each is followed in the record by
 * its texts. */
#pragma pack(push, 1)
struct BB_OXU_OsInfoData {
    uint8_t Type;
    uint8_t Vendor;
    uint16_t Bits;
    uint16_t Version[4]; /* major, minor, build, patch */
    uint16_t ServicePack;
};
struct BB_OXU_DriverData {
    uint16_t Flags;
};
struct BB_OXU_ServiceData {
    uint16_t Flags;
};
struct BB_OXU_SoftwareData {
    uint16_t Flags;
};
struct BB_OXU_OsCrashData {
    uint64_t BugCheckCode;
    uint64_t BugCheckData[4];
};
struct BB_OXU_OsEventData {
    uint8_t Severity;
    uint8_t LogType;
    uint16_t RepeatCount;
    uint32_t Id;
};
struct BB_OXU_OsUsageData {
    uint32_t ProcessCount;
    uint32_t ThreadCount;
    uint32_t LoadAverage[3];
};
struct BB_OXU_MemoryUsageData {
    uint64_t PhysicalSize;
    uint64_t PhysicalFree;
    uint64_t KernelSize;
    uint64_t NonKernelSize;
};
struct BB_OXU_ProcessorUsageData {
    uint32_t PCPU_Used;
    uint32_t PCPU_Util;
};
struct BB_OXU_NicLinkData {
    uint32_t Interface;
    uint16_t Flags;
};
#pragma pack(pop)

static_assert(sizeof(BB_OXU_OsInfoData) == 14, "OS information payload is 14 bytes");
static_assert(sizeof(BB_OXU_OsEventData) == 8, "OS event payload is 8 bytes");
static_assert(sizeof(BB_OXU_OsUsageData) == 20, "OS usage payload is 20 bytes");
static_assert(sizeof(BB_OXU_MemoryUsageData) == 32, "memory usage payload is 32 bytes");
static_assert(sizeof(BB_OXU_ProcessorUsageData) == 8, "one processor is 8 bytes");

/* Waits for the collector's usage sample and reads it into the counters
 * (the start-up's read; it ends early when the daemon stops or the
 * collector has ended). */
void get_usage_data(void);

void BB_LOG_OS_BOOT(void);
void BB_LOG_OS_SHUTDOWN(void);
void BB_LOG_OS_INFORMATION(void);
void BB_LOG_SERVICE(void);
void BB_LOG_DRIVER(void);
void BB_LOG_SOFTWARE(void);

/* At most every 60 s, and only from a fresh usage sample: the OS, memory
 * and processor usage records. Never waits: when they are due and the
 * collector's sample is not ready, it returns and looks again on a later
 * pass (the SNMP library's timer ends a pass a second later). The first
 * call logs the sample that get_usage_data read at start-up. */
void BB_LOG_DYNAMIC(void);
void BB_LOG_OS_USAGE(void);
void BB_LOG_MEMORY_USAGE(void);
void BB_LOG_PROCESSOR_USAGE(void);

void BB_LOG_OS_EVENT(BB_OXU_EventSeverity Severity, BB_OXU_EventLogType LogType,
                     uint16_t RepeatCount, uint32_t Id, const char *Source, const char *Message);
void BB_LOG_HOST_NAME(void);
void BB_LOG_OS_CRASH(void);

#endif
