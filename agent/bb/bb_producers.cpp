#include "bb/bb_producers.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "agent_globals.h"
#include "bb/bb_oxu.h"
#include "collector.h"
#include "tvxHost/libtvxhost/host_io.h"
#include "tvxHost/tvxHost.h"

#define BB_VENDOR_OWN "Brannock-Tiller"
#define BB_VENDOR_OS "VMware"

namespace {

time_t s_next_dynamic = 0;

/* Lines of the collector's files are short; a longer one is cut, the rest
 * of it dropped. */
const size_t kLineMax = 1024;

bool read_line(FILE *f, char *buf) {
    return host_read_line(f, buf, kLineMax) != 0;
}

/* The number of a "<key> <number>" line; false when the line has none. */
bool line_value(FILE *f, int *value) {
    char line[kLineMax];
    int v;
    if (!read_line(f, line) || sscanf(line, "%*s %d", &v) != 1)
        return false;
    *value = v;
    return true;
}

/* Reads a count line, then that many value lines: only the first
 * BB_MAX_CPUS are kept, but all are read, so the lines after them stay in
 * place. The count is kept within 0..BB_MAX_CPUS. */
void read_per_cpu(FILE *f, int claimed, int *array) {
    for (int i = 0; i < claimed; i++) {
        int v;
        char line[kLineMax];
        if (i < BB_MAX_CPUS) {
            if (line_value(f, &v))
                array[i] = v;
        } else if (!read_line(f, line)) {
            return;
        }
    }
}

int bounded_cpus(int claimed) {
    if (claimed < 0)
        return 0;
    return claimed > BB_MAX_CPUS ? BB_MAX_CPUS : claimed;
}

void read_usage_file(FILE *f) {
    int *counters[] = {&CartelCount,     &WorldCount,  &loadAvg1,    &loadAvg5,
                       &loadAvg15,       &totalMBytes, &freeMBytes,  &kernelMBytes,
                       &nonKernelMBytes, &cosMBytes,   &krsvdMBytes, &kursvdMBytes};
    for (int *c : counters)
        line_value(f, c);

    int claimed;
    if (!line_value(f, &claimed))
        return;
    totalCPUs = bounded_cpus(claimed);
    read_per_cpu(f, claimed, cpuUsed);
    char line[kLineMax];
    if (!read_line(f, line)) /* the second "cpus" line */
        return;
    read_per_cpu(f, claimed, cpuUtil);
    if (line_value(f, &claimed))
        totalCores = bounded_cpus(claimed);
}

/* A sample read into the counters and not yet logged. */
bool s_sample_fresh = false;

/* Reads the sample the collector has finished, if there is one; false
 * (nothing changed) when it has not. */
bool take_sample(void) {
    if (!oxu_file_present(BBdone))
        return false;
    if (oxu_file_present(bbUsageFile)) {
        FILE *f = oxu_fopen_data(bbUsageFile);
        if (!f) {
            LOG("get_usage_data(): Failed opening file %s\n", bbUsageFile);
        } else {
            read_usage_file(f);
            fclose(f);
            unlink(bbUsageFile);
        }
    }
    unlink(BBdone);
    s_sample_fresh = true;
    return true;
}

/* The main loop's request pass blocks in select until a request or a timer
 * of the SNMP library: one timer of ours ends the pass when the records are
 * due, and every second while they wait for their sample. One at a time;
 * a sooner need replaces a later timer. */
unsigned s_wakeup = 0;
time_t s_wakeup_at = 0;

void wakeup_fired(unsigned, void *) {
    s_wakeup = 0;
}

void wake_in(time_t seconds) {
    /* before the agent runs the timers in its select loop, the library
     * would run them from SIGALRM: the start-up needs none */
    if (!netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG))
        return;
    if (seconds < 1)
        seconds = 1;
    time_t now = time(NULL);
    time_t at = now + seconds;
    if (s_wakeup && s_wakeup_at >= now && s_wakeup_at <= at)
        return;
    if (s_wakeup)
        snmp_alarm_unregister(s_wakeup);
    s_wakeup = snmp_alarm_register((unsigned)seconds, 0, wakeup_fired, NULL);
    s_wakeup_at = at;
}

/* Copies one word of at most size-1 characters. */
void set_word(char *dst, size_t size, const char *src) {
    snprintf(dst, size, "%s", src);
}

/* The two words of a time stamp joined by a blank; only the words present. */
std::string join_stamp(const char *a, const char *b) {
    std::string s = a;
    if (*b)
        s += s.empty() ? b : std::string(" ") + b;
    return s;
}

/* A service or driver list of the collector: a count line, then
 * "name file date time" lines. */
void log_item_list(const char *path, int code, const char *open_failed, bool vendor_from_file) {
    FILE *f = oxu_fopen_data(path);
    if (!f) {
        LOG("%s", open_failed);
        return;
    }
    char line[kLineMax];
    int count = 0;
    if (read_line(f, line))
        sscanf(line, "%d", &count);
    BB_OXU_DriverData data;
    data.Flags = count == 1 ? 3 : 1;
    while (read_line(f, line)) {
        /* every line stands alone: a word missing here is empty, never the
         * previous line's */
        char name[kLineMax] = "", file[kLineMax] = "", date[kLineMax] = "", clock[kLineMax] = "";
        if (sscanf(line, "%1023s %1023s %1023s %1023s", name, file, date, clock) < 1)
            continue;
        std::string stamp = join_stamp(date, clock);
        const char *vendor =
            strstr(vendor_from_file ? file : name, "qz") ? BB_VENDOR_OWN : BB_VENDOR_OS;
        const char *texts[] = {name, file, "N/A", stamp.c_str(), vendor, NULL};
        LogRecord(code, &data, sizeof data, texts);
    }
    fclose(f);
    unlink(path);
}

struct Package {
    std::string vendor, name, version, stamp;
};

/* The vendor of an older listing's line, by the first rule that matches. */
const char *package_vendor(const char *line) {
    struct Rule {
        const char *words[3];
        const char *vendor;
    };
    static const Rule rules[] = {
        {{"nrvq", "be2", NULL}, "Quorex"}, {{"igb", "ixgb", NULL}, "Intel"},
        {{"bfa", NULL, NULL}, "Brocade"},  {{"mlx", NULL, NULL}, "Mellanox"},
        {{"mpt", NULL, NULL}, "LSI"},      {{"tg3", "net-cnic", "bnx"}, "Broadcom"},
        {{"ql", "qi", "nx"}, "Qlogic"},
    };
    if (strstr(line, "qz") && !strstr(line, "ata"))
        return BB_VENDOR_OWN;
    for (const Rule &r : rules)
        for (const char *w : r.words)
            if (w && strstr(line, w))
                return r.vendor;
    return BB_VENDOR_OS;
}

/* The text after the second underscore of an older listing's package name. */
std::string package_version(const char *name) {
    const char *first = strchr(name, '_');
    const char *second = first ? strchr(first + 1, '_') : NULL;
    if (!second)
        return "";
    std::string v = second + 1;
    return v.substr(0, v.find(' '));
}

bool parse_package(const char *line, Package *p) {
    char name[81] = "", second[81] = "", third[81] = "", stamp[81] = "";
    if (isVMwareESXi_5) {
        /* name, version, vendor, acceptance level, install date */
        if (sscanf(line, "%80s %80s %80s %*80s %80s", name, second, third, stamp) < 1)
            return false;
        *p = {third, name, second, stamp};
        return true;
    }
    /* name, status, date: only installed packages */
    if (sscanf(line, "%80s %80s %80s", name, second, stamp) < 2 ||
        strncmp(second, "installed", 9) != 0)
        return false;
    *p = {package_vendor(line), name, package_version(name), stamp};
    return true;
}

} // namespace

/* Only the start-up waits: the main loop never does (see BB_LOG_DYNAMIC). */
void get_usage_data(void) {
    bb_wait();
    take_sample();
}

void BB_LOG_DYNAMIC(void) {
    time_t now = time(NULL);
    if (now < s_next_dynamic) {
        wake_in(s_next_dynamic - now);
        return;
    }
    /* Due: the sample that main read at start-up, or the collector's next
     * one. Waiting for it here would hold every request, Ping and link
     * check, so without one the records are looked for again a second
     * later; and without a fresh sample they would repeat old figures as
     * new. */
    if (!s_sample_fresh && !take_sample()) {
        if (oxu_collector_gone()) {
            s_next_dynamic = now + BB_DYNAMIC_INTERVAL; /* none can come */
            return;
        }
        wake_in(1);
        return;
    }
    s_sample_fresh = false;
    s_next_dynamic = now + BB_DYNAMIC_INTERVAL;
    wake_in(BB_DYNAMIC_INTERVAL);
    BB_LOG_OS_USAGE();
    BB_LOG_MEMORY_USAGE();
    BB_LOG_PROCESSOR_USAGE();
}

void BB_LOG_OS_USAGE(void) {
    BB_OXU_OsUsageData d;
    d.ProcessCount = (uint32_t)CartelCount;
    d.ThreadCount = (uint32_t)WorldCount;
    d.LoadAverage[0] = (uint32_t)loadAvg1;
    d.LoadAverage[1] = (uint32_t)loadAvg5;
    d.LoadAverage[2] = (uint32_t)loadAvg15;
    LogRecord(BB_OXU_OS_USAGE, &d, sizeof d, NULL);
}

void BB_LOG_MEMORY_USAGE(void) {
    BB_OXU_MemoryUsageData d;
    d.PhysicalSize = (uint64_t)((int64_t)cosMBytes + kernelMBytes + nonKernelMBytes);
    d.PhysicalFree = (uint64_t)(int64_t)freeMBytes;
    d.KernelSize = (uint64_t)(int64_t)kernelMBytes;
    d.NonKernelSize = (uint64_t)(int64_t)nonKernelMBytes;
    LogRecord(BB_OXU_MEMORY_USAGE, &d, sizeof d, NULL);
}

void BB_LOG_PROCESSOR_USAGE(void) {
    BB_OXU_ProcessorUsageData d[BB_MAX_CPUS];
    int cpus = bounded_cpus(totalCPUs);
    if (cpus == 0)
        return;
    for (int i = 0; i < cpus; i++) {
        d[i].PCPU_Used = (uint32_t)cpuUsed[i];
        d[i].PCPU_Util = (uint32_t)cpuUtil[i];
    }
    /* beyond 120 processors the record is larger than a blob: refused */
    LogRecord(BB_OXU_PROCESSOR_USAGE, d, (int)(cpus * sizeof d[0]), NULL);
}

void BB_LOG_OS_BOOT(void) {
    if (isFile(BB_BOOT_MARKER))
        return;
    LogRecord(BB_OXU_OS_BOOT, NULL, 0, NULL);
    createFile(BB_BOOT_MARKER);
}

void BB_LOG_OS_SHUTDOWN(void) {
    LogRecord(BB_OXU_OS_SHUTDOWN, NULL, 0, NULL);
}

void BB_LOG_OS_INFORMATION(void) {
    distro_id_t distro;
    memset(&distro, 0, sizeof distro);
    getDistro(&distro);
    BB_OXU_OsInfoData d;
    d.Type = BB_OS_VMWARE;
    d.Vendor = BB_VENDOR_VMWARE;
    d.Bits = 64;
    d.Version[0] = (uint16_t)distro.Version;
    d.Version[1] = (uint16_t)distro.SubVersion;
    d.Version[2] = (uint16_t)distro.BuildNumber;
    d.Version[3] = 0;
    d.ServicePack = (uint16_t)distro.ServicePack;
    char name[sizeof distro.Vendor], version[sizeof distro.VersionString];
    set_word(name, sizeof name, (const char *)distro.Vendor);
    set_word(version, sizeof version, (const char *)distro.VersionString);
    const char *texts[] = {name, version, NULL};
    LogRecord(BB_OXU_OS_INFO, &d, sizeof d, texts);
}

void BB_LOG_SERVICE(void) {
    log_item_list(BB_SERVICE_FILE, BB_OXU_SERVICE, "BB_LOG_SERVICE: failed\n", true);
}

void BB_LOG_DRIVER(void) {
    log_item_list(BB_DRIVER_FILE, BB_OXU_DRIVER, "BB_LOG_DRIVER: file open failed\n", false);
}

void BB_LOG_SOFTWARE(void) {
    FILE *f = oxu_fopen_data(bbSWFile);
    if (!f) {
        LOG("BB_LOG_SOFTWARE: failed\n");
        return;
    }
    char line[kLineMax];
    std::vector<Package> list;
    for (int header = 0; header < 2 && read_line(f, line); header++)
        ;
    while (read_line(f, line)) {
        Package p;
        if (parse_package(line, &p))
            list.push_back(p);
    }
    for (size_t i = 0; i < list.size(); i++) {
        BB_OXU_SoftwareData d;
        d.Flags = (uint16_t)((i == 0 ? 1 : 0) | (i + 1 == list.size() ? 2 : 0));
        const Package &p = list[i];
        const char *texts[] = {p.vendor.c_str(), p.name.c_str(), p.version.c_str(), p.stamp.c_str(),
                               NULL};
        LogRecord(BB_OXU_SOFTWARE, &d, sizeof d, texts);
    }
    fclose(f);
    unlink(bbSWFile);
}

void BB_LOG_OS_EVENT(BB_OXU_EventSeverity Severity, BB_OXU_EventLogType LogType,
                     uint16_t RepeatCount, uint32_t Id, const char *Source, const char *Message) {
    BB_OXU_OsEventData d;
    d.Severity = (uint8_t)Severity;
    d.LogType = (uint8_t)LogType;
    d.RepeatCount = RepeatCount;
    d.Id = Id;
    const char *texts[] = {Source ? Source : "", Message ? Message : "", NULL};
    LogRecord(BB_OXU_OS_EVENT, &d, sizeof d, texts);
}

void BB_LOG_HOST_NAME(void) {
    char host[256] = "", domain[256] = "";
    gethostname(host, sizeof host - 1);
    if (getdomainname(domain, sizeof domain - 1) != 0)
        domain[0] = '\0';
    std::string fqdn = host;
    if (domain[0] && domain[0] != '(' && domain[0] != 'A')
        fqdn += std::string(".") + domain;
    const char *texts[] = {host, fqdn.c_str(), NULL};
    LogRecord(BB_OXU_HOST_NAME, NULL, 0, texts);
}

void BB_LOG_OS_CRASH(void) {
    LOG("BB_LOG_OS_CRASH\n");
}
