/* The feeder against the management-processor simulator's recorder service
 * (sim/mp/mpsim.py with sim/mp/mpsim_bb.py), which reads the requests on its own.
 * The channel devices are the simulated ones of the preload library
 * (sim/preload/mp_channel.cpp, compiled into this binary). The binary runs
 * in a mount namespace of its own with a private /tmp, where the simulator
 * keeps its sockets and where the debug switch files live. */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../../sim/preload/mp_channel.cpp"

#include "bb/bb_oxu.h"
#include "bb/bb_producers.h"
#include "collector.h"
#include "bb/bb_vmware.h"

/* ---- the preload core, cut down to the channel family ------------------- */

namespace {
// Stays NULL until the channel code registers. A later registration replaces an earlier one, so a
// single device family is served at a time.
const sim_device_ops *g_ops = nullptr;
ssize_t (*g_write)(int, const void *, size_t) = nullptr;
// Descriptors handed out by the simulated open. The ioctl, write and close below use this set to
// choose between simulator and C library; an entry implies that g_ops is set.
std::set<int> g_fds;

// RTLD_NEXT finds the definition that follows this binary's own in search order. A plain call by
// name from the wrappers below would come back to them without end.
template <typename F> F real(const char *name) {
    return (F)dlsym(RTLD_NEXT, name);
}
} // namespace

extern "C" {
// The pointer itself is kept, so the table behind it must live as long as the process uses the
// device.
void sim_register_device(const struct sim_device_ops *ops) {
    g_ops = ops;
}
// The device argument is ignored because just one family exists here; the handler serves all
// descriptors in g_fds.
void sim_register_device_write(const struct sim_device_ops *,
                               ssize_t (*fn)(int, const void *, size_t)) {
    g_write = fn;
}
int sim_real_open(const char *path, int flags, int mode) {
    return real<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}
int sim_real_stat(const char *path, struct stat *st) {
    return real<int (*)(const char *, struct stat *)>("stat")(path, st);
}
int sim_real_ioctl(int fd, unsigned long request, void *arg) {
    return real<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, arg);
}
int sim_real_close(int fd) {
    return real<int (*)(int)>("close")(fd);
}

// Defined in the test binary, this takes the place of the C library's open. A path the simulator
// matches gets a simulated descriptor, which is remembered only if the open succeeded; other paths
// go on to the real call.
int open(const char *path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    int mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
    va_end(ap);
    if (g_ops && g_ops->match(path)) {
        int fd = g_ops->open(path, flags);
        if (fd >= 0)
            g_fds.insert(fd);
        return fd;
    }
    return sim_real_open(path, flags, mode);
}

// The third argument is fetched as a pointer and handed on unchanged, whichever side answers. The
// noexcept agrees with the C library's declaration.
int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (g_fds.count(fd))
        return g_ops->ioctl(fd, request, arg);
    return sim_real_ioctl(fd, request, arg);
}

// Without a registered write handler even a simulated descriptor goes to the real write.
ssize_t write(int fd, const void *buf, size_t len) {
    if (g_fds.count(fd) && g_write)
        return g_write(fd, buf, len);
    return real<ssize_t (*)(int, const void *, size_t)>("write")(fd, buf, len);
}

int close(int fd) {
    // erase returns 1 only for a simulated descriptor, so the device's close hook runs once for
    // it. Forgetting the number matters because the kernel may give it to an ordinary file next.
    // The real close follows in both cases.
    if (g_fds.erase(fd) && g_ops->close)
        g_ops->close(fd);
    return sim_real_close(fd);
}
} // extern "C"

namespace {

// Lies below /tmp, which SetUpTestSuite has replaced by a private mount before this directory is
// made.
const char kSimDir[] = "/tmp/mpsim";

// 0 means that no simulator is running; teardown relies on it.
pid_t &sim_pid() {
    static pid_t pid = 0;
    return pid;
}

/* One command on the simulator's control socket; its JSON answer line. */
std::string ctl(const std::string &json) {
    // Each command uses a connection of its own, so no state is carried between calls.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s/control", kSimDir);
    // An unreachable simulator gives an empty answer. The callers then fail visibly: value reports
    // a missing key, and a search for "true" finds nothing.
    if (connect(s, (struct sockaddr *)&a, sizeof a) != 0) {
        close(s);
        return "";
    }
    std::string line = json + "\n";
    (void)!write(s, line.data(), line.size());
    std::string out;
    char c;
    // Reads byte by byte up to the newline, or to the end of the connection if that comes first.
    while (recv(s, &c, 1, 0) == 1 && c != '\n')
        out += c;
    close(s);
    return out;
}

/* The text value of key in a flat JSON answer (values hold no quotes). */
std::string value(const std::string &json, const std::string &key) {
    std::string pat = "\"" + key + "\": \"";
    size_t p = json.find(pat);
    // The marker text makes a failed comparison name the key that was absent, instead of showing
    // an empty value.
    if (p == std::string::npos)
        return "<missing " + key + ">";
    p += pat.size();
    return json.substr(p, json.find('"', p) - p);
}

// The requests since the last bb_reset as "step=answer" words. Reading does not clear them, so a
// second look within a test shows the earlier steps as well.
std::string trace() {
    return value(ctl("{\"cmd\": \"bb_trace\"}"), "trace");
}
// The stored records as "code/length/hex bytes", separated by blanks; "2/0/" is code 2 with an
// empty blob.
std::string records() {
    return value(ctl("{\"cmd\": \"bb_records\"}"), "records");
}
std::string catalogue() {
    return value(ctl("{\"cmd\": \"bb_catalogue\"}"), "catalogue");
}

// Each word keeps a trailing blank, so pieces can be joined directly. The last piece of an
// expected trace is therefore a literal without one.
std::string repeat(const std::string &word, int n) {
    std::string s;
    for (int i = 0; i < n; i++)
        s += word + " ";
    return s;
}

std::string hex(const std::string &bytes) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps both table indexes within 0 to 15; a negative char would index
    // before the table.
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

/* The catalogue as the recorder should hold it, written out from the record
 * tables: code, name, severity, code type, code format, then its fields as
 * type/format/description. */
struct Code {
    int code;
    const char *name;
    int sev, type, fmt;
    // A field's number is its place in this vector, counted from 0.
    std::vector<std::tuple<int, int, std::string>> fields;
};

// The order of the rows is the expected upload order, not the order of the codes: 16 follows 5,
// and 18 follows 7. Tests that place a fault by counting descriptors depend on it, so a change to
// the feeder's tables must be repeated here in the same place.
std::vector<Code> expected_codes(int cpus) {
    using F = std::vector<std::tuple<int, int, std::string>>;
    F drv = {{6, 2, "Flags"},   {1, 0, "Name"},      {1, 0, "File"},
             {1, 0, "Version"}, {1, 0, "Timestamp"}, {1, 0, "Vendor"}};
    F sw = {
        {6, 2, "Flags"}, {1, 0, "Vendor"}, {1, 0, "Name"}, {1, 0, "Version"}, {1, 0, "Timestamp"}};
    F upd = {{6, 2, "Flags"}, {1, 0, "Description"}, {1, 0, "Identifier"}, {1, 0, "Timestamp"}};
    F pcpu;
    // Processor i takes fields 2i and 2i+1, so two processors fill fields 0 to 3 of code 13.
    for (int i = 0; i < cpus; i++) {
        pcpu.emplace_back(2, 4, "PCPU " + std::to_string(i) + " USED %");
        pcpu.emplace_back(2, 4, "PCPU " + std::to_string(i) + " UTIL %");
    }
    return {
        {1, "OS Boot", 3, 0, 0, {}},
        {2, "OS Shutdown", 3, 0, 0, {}},
        {3,
         "OS Info",
         5,
         0,
         0,
         {{2, 1, "Type"},
          {2, 1, "Vendor"},
          {2, 2, "Bits"},
          {2, 2, "Major Version"},
          {2, 2, "Minor Version"},
          {2, 2, "Build Number"},
          {2, 2, "Patch Number"},
          {2, 2, "Service Pack"},
          {1, 0, "OS Name"},
          {1, 0, "OS Version"}}},
        {5, "Driver", 5, 0, 0, drv},
        {16, "Driver Change", 5, 0, 0, drv},
        {6, "Service", 5, 0, 0, drv},
        {7, "Software", 5, 0, 0, sw},
        {18, "Software Change", 5, 0, 0, sw},
        {19, "OS Update", 5, 0, 0, upd},
        {20, "OS Update Change", 5, 0, 0, upd},
        {8,
         "OS Crash",
         1,
         0,
         0,
         {{2, 8, "Bug Check Code"},
          {2, 8, "Bug Check Data #1"},
          {2, 8, "Bug Check Data #2"},
          {2, 8, "Bug Check Data #3"},
          {2, 8, "Bug Check Data #4"},
          {1, 0, "Message"}}},
        {9,
         "OS Event",
         1,
         0,
         0,
         {{2, 1, "Severity"},
          {2, 1, "Log Type"},
          {2, 2, "Repeat Count"},
          {2, 4, "ID"},
          {1, 0, "Source"},
          {1, 0, "Message"}}},
        {10,
         "Device Event",
         3,
         0,
         0,
         {{2, 1, "Event Type"}, {1, 0, "Location"}, {1, 0, "ID"}, {1, 0, "Name"}}},
        {11,
         "OS Usage",
         4,
         2,
         4,
         {{2, 4, "Cartel Count"},
          {2, 4, "World Count"},
          {2, 4, "CPU Load Avg (1 min)"},
          {2, 4, "CPU Load Avg (5 min)"},
          {2, 4, "CPU Load Avg (15 min)"}}},
        {12,
         "Memory Usage",
         4,
         2,
         8,
         {{2, 8, "Physical Memory MBytes Used"},
          {2, 8, "Physical Memory MBytes Free"},
          {2, 8, "Kernel Memory MBytes Used"},
          {2, 8, "NonKernel Memory MBytes Used"}}},
        {13, "Processor Usage", 4, 2, 4, pcpu},
        {15, "NIC Link", 2, 0, 0, {{2, 4, "Interface"}, {6, 2, "Flags"}}},
    };
}

// Joins the rows with "|", each code (84) followed by its fields (8c). Severity sits in the low
// four bits and type in the high four: Processor Usage has severity 4 and type 2, giving 24.
// Fields take their code's severity, so a type 2 field of OS Info (severity 5) shows 25.
std::string expected_catalogue(int cls, int cpus) {
    std::string out;
    char buf[160];
    for (const Code &c : expected_codes(cpus)) {
        snprintf(buf, sizeof buf, "84/%d/%d/0/%02x/%02x/01/%s", cls, c.code, c.sev | c.type << 4,
                 c.fmt, c.name);
        out += (out.empty() ? "" : "|") + std::string(buf);
        int n = 0;
        for (auto &f : c.fields) {
            snprintf(buf, sizeof buf, "8c/%d/%d/%d/%02x/%02x/01/%s", cls, c.code, n++,
                     c.sev | std::get<0>(f) << 4, std::get<1>(f), std::get<2>(f).c_str());
            out += "|" + std::string(buf);
        }
    }
    return out;
}

// One for each code and one for each field. With two processors that is 17 codes and 77 fields, 94
// in all; without processors it is 90.
int descriptor_count(int cpus) {
    int n = 0;
    for (const Code &c : expected_codes(cpus))
        n += 1 + (int)c.fields.size();
    return n;
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty text, which the debug tests use to show that no
// log was written.
std::string read_file(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// One simulator process serves the whole suite. SetUp brings it and the feeder's globals back to
// the start before each test, so tests do not depend on their order.
class Feeder : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << "these tests need root for a private /tmp";
        // Must come before the tmpfs mount: on a shared mount tree that mount would spread to the
        // parent namespace and cover the host's /tmp.
        ASSERT_EQ(mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL), 0);
        ASSERT_EQ(mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777"), 0);
        mkdir(kSimDir, 0755);
        // Set before the fork so that the simulator process inherits it along with this one.
        setenv("SIM_MP_DIR", kSimDir, 1);
        pid_t pid = fork();
        if (pid == 0) {
            execl("/usr/bin/python3", "python3", QZ_TEST_SOURCE_DIR "/sim/mp/mpsim.py", "--dir",
                  kSimDir, "--offer", "0-15", "--log", "/tmp/mpsim/frames.jsonl", (char *)NULL);
            // Reached only if exec fails. _exit keeps the child from running the test program's
            // exit handlers; the parent notices because the ready file never appears.
            _exit(127);
        }
        sim_pid() = pid;
        std::string ready = std::string(kSimDir) + "/ready";
        // Polls every 10 ms, up to 3000 times, so a start may take about 30 seconds before the
        // suite gives up.
        for (int i = 0; i < 3000 && access(ready.c_str(), F_OK) != 0; i++)
            usleep(10000);
        ASSERT_EQ(access(ready.c_str(), F_OK), 0) << "the simulator did not start";
    }
    static void TearDownTestSuite() {
        // The test for a positive pid matters: kill with pid 0 would signal this process's own
        // group.
        if (sim_pid() > 0) {
            kill(sim_pid(), SIGTERM);
            waitpid(sim_pid(), NULL, 0);
            sim_pid() = 0;
        }
    }
    // Resets both sides together. A handle kept here after bb_reset would be unknown to the
    // simulator, and the first request would no longer be an allocation. OtherAnswersFailTheStep
    // also calls this between its rows.
    void SetUp() override {
        ASSERT_NE(ctl("{\"cmd\": \"bb_reset\"}").find("true"), std::string::npos);
        s_oxu_bb_class = -1;
        s_oxu_bb_handle = -1;
        s_DescriptorsUploaded = false;
        // The switch has to go before BB_INIT_DEBUG looks for it, or a file left by an earlier
        // test would turn the log on.
        unlink(BB_DEBUG_SWITCH);
        BB_INIT_DEBUG(); /* debug log off, counters zero */
        totalCPUs = 2;
    }
    // Lets skip requests of the subtype pass and then spoils the next count. In the traces below
    // subtype 4 is describe, 3 detail, 6 log, 13 allocate and 1 register. bb_invalid is answered
    // with 5; bb_rcode answers with rcode.
    static void fault(const char *kind, int subtype, int skip, int count, int rcode = 5) {
        char buf[160];
        snprintf(buf, sizeof buf,
                 "{\"cmd\": \"%s\", \"subtype\": %d, \"skip\": %d, \"count\": %d, \"rcode\": %d}",
                 kind, subtype, skip, count, rcode);
        ASSERT_NE(ctl(buf).find("true"), std::string::npos) << buf;
    }
    // The class number 32 is the simulator's answer to the first request, not a success code.
    static std::string registration() { return "allocate=32 register=0 "; }
    static std::string upload(int cpus = 2) { return repeat("describe=0", descriptor_count(cpus)); }
};

TEST_F(Feeder, FirstRecordRegistersAndUploadsTheCatalogue) {
    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    EXPECT_EQ(trace(), registration() + upload() + "detail=0 log=0");
    EXPECT_EQ(catalogue(), expected_catalogue(32, 2));
    EXPECT_EQ(records(), "2/0/");
    EXPECT_EQ(s_oxu_bb_class, 32);
    // Handles count up with each registration after a reset, so later tests read 2 as "registered
    // twice".
    EXPECT_EQ(s_oxu_bb_handle, 1);

    /* from then on one selection and one log request per record */
    ASSERT_TRUE(LogRecord(1, NULL, 0, NULL));
    EXPECT_EQ(trace(), registration() + upload() + "detail=0 log=0 detail=0 log=0");
}

TEST_F(Feeder, WithoutProcessorsCode13HasNoFields) {
    totalCPUs = 0;
    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    // Code 13 is still described, just without fields, so the catalogue keeps its 17 codes.
    EXPECT_EQ(catalogue(), expected_catalogue(32, 0));
}

TEST_F(Feeder, BlobOfPayloadAndTexts) {
    const char payload[2] = {3, 0};
    const char *texts[] = {"name", "", "vendor", NULL};
    ASSERT_TRUE(LogRecord(6, payload, 2, texts));
    // 2 payload bytes, "name" and its NUL (5), the empty text's NUL (1), "vendor" and its NUL (7)
    // and a closing NUL make 16. The length is given because the literal has a NUL as its second
    // byte.
    EXPECT_EQ(records(), "6/16/" + hex(std::string("\x03\x00name\0\0vendor\0\0", 16)));

    /* payload only, when the list holds no text */
    const char *none[] = {NULL};
    ASSERT_TRUE(LogRecord(11, "\x01\x02\x03\x04", 4, none));
    // Takes the text after the last blank, the newest record. Its length stays 4, so no closing
    // NUL is added when there are no texts.
    EXPECT_EQ(records().substr(records().rfind(' ') + 1), "11/4/01020304");
}

TEST_F(Feeder, BlobBoundOf962Bytes) {
    // With the 49-byte text the blob is 10 + 901 + 50 + 1 = 962 bytes and just fits; one more byte
    // makes 963.
    std::string payload(10, 'p'), t900(900, 'a'), t49(49, 'b'), t50(50, 'c');
    const char *fits[] = {t900.c_str(), t49.c_str(), NULL};
    const char *over[] = {t900.c_str(), t50.c_str(), NULL};
    ASSERT_TRUE(LogRecord(7, payload.data(), 10, fits));
    std::string r = records();
    EXPECT_EQ(r.substr(0, 6), "7/962/");
    EXPECT_EQ(r.substr(r.size() - 6), "620000") << "last text, its NUL and the closing NUL";

    std::string before = trace();
    EXPECT_FALSE(LogRecord(7, payload.data(), 10, over));
    EXPECT_EQ(trace(), before) << "a refused record sends nothing";
    EXPECT_EQ(records(), r);
}

TEST_F(Feeder, ParameterChecksSendNothing) {
    // The three refused calls are a length without a payload, a negative length and one byte over
    // the bound. The same buffer at 962 is then accepted.
    std::string big(963, 'x');
    EXPECT_FALSE(LogRecord(2, NULL, 5, NULL));
    EXPECT_FALSE(LogRecord(2, "x", -1, NULL));
    EXPECT_FALSE(LogRecord(2, big.data(), 963, NULL));
    EXPECT_EQ(trace(), "");
    ASSERT_TRUE(LogRecord(2, big.data(), 962, NULL));
}

/* Field numbers are one byte: 128 processors (fields 0..255) are described,
 * a count beyond is cut to that; a field number beyond 255 is never sent. */
TEST_F(Feeder, ProcessorFieldsFitTheFieldByte) {
    // The expected 128 processors at two fields each fill the numbers 0 to 255 exactly.
    totalCPUs = 10000;
    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    EXPECT_EQ(catalogue(), expected_catalogue(32, 128));

    ctl("{\"cmd\": \"bb_reset\"}");
    BLACKBOX_CODE_DESCRIPTOR d = {};
    // Seven fields from 250 on would end at 256. The empty trace shows that the whole range is
    // checked first, so 250 to 255 are not sent either.
    d.field = 250;
    const BBFIELD f[7] = {};
    EXPECT_FALSE(UploadFieldDescriptors(&d, f, 7)); /* fields 250..256 */
    EXPECT_EQ(trace(), "");
}

TEST_F(Feeder, InvalidHandleOnCodeUploadRegistersAndRepeatsOnce) {
    fault("bb_invalid", 4, 2, 1); /* the third descriptor: code 3 */
    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    // Codes 1 and 2 are not sent again: 94 - 2 = 92 descriptors follow the new registration,
    // beginning with the repeated code 3.
    EXPECT_EQ(trace(), registration() + "describe=0 describe=0 describe=5 " + registration() +
                           repeat("describe=0", descriptor_count(2) - 2) + "detail=0 log=0");
    EXPECT_EQ(s_oxu_bb_handle, 2);
    EXPECT_EQ(records(), "2/0/");
}

TEST_F(Feeder, InvalidHandleOnFieldUploadRegistersAndRepeatsOnce) {
    // Four descriptors pass: codes 1, 2 and 3, and field 0 of code 3. The fifth is field 1,
    // "Vendor", which the catalogue must hold after the repeat.
    fault("bb_invalid", 4, 4, 1); /* the second field of code 3 */
    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    EXPECT_EQ(trace(), registration() + repeat("describe=0", 4) + "describe=5 " + registration() +
                           repeat("describe=0", descriptor_count(2) - 4) + "detail=0 log=0");
    std::string cat = catalogue();
    EXPECT_NE(cat.find("8c/32/3/1/25/01/01/Vendor"), std::string::npos);
}

TEST_F(Feeder, SecondInvalidHandleFailsAndNextRecordUploadsFromTheStart) {
    // A count of 2 spoils both the first try of code 3 and its single repeat.
    fault("bb_invalid", 4, 2, 2);
    EXPECT_FALSE(LogRecord(2, NULL, 0, NULL));
    EXPECT_EQ(trace(),
              registration() + "describe=0 describe=0 describe=5 " + registration() + "describe=5");
    EXPECT_FALSE(s_DescriptorsUploaded);

    /* the handle of the second registration is stale too: the next record's
     * first upload finds it so, registers and starts again with code 1 */
    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    EXPECT_EQ(trace(), registration() + "describe=0 describe=0 describe=5 " + registration() +
                           "describe=5 describe=5 " + registration() + upload() + "detail=0 log=0");
    std::string cat = catalogue();
    // The catalogue keeps what both uploads delivered. Searching from offset 1 passes over the
    // first upload's OS Boot at the very start and finds where the second began.
    EXPECT_EQ(cat.substr(cat.find("84/32/1/0/03/00/01/OS Boot", 1)), expected_catalogue(32, 2));
}

TEST_F(Feeder, UploadFailureAtMemoryUsageStartsAgainFromOsBoot) {
    /* everything before the code descriptor of "Memory Usage" */
    int before = 0;
    for (const Code &c : expected_codes(2)) {
        if (c.code == 12)
            break;
        before += 1 + (int)c.fields.size();
    }
    // With two processors 81 descriptors come before Memory Usage, so the 82nd is answered with 7.
    fault("bb_rcode", 4, before, 1, 7);
    EXPECT_FALSE(LogRecord(2, NULL, 0, NULL));
    // Unlike an invalid handle, this answer brings no new registration and no repeat; the call
    // simply fails.
    EXPECT_EQ(trace(), registration() + repeat("describe=0", before) + "describe=7");
    EXPECT_EQ(s_oxu_bb_handle, 1) << "another answer keeps the registration";

    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    EXPECT_EQ(trace(), registration() + repeat("describe=0", before) + "describe=7 " + upload() +
                           "detail=0 log=0");
    std::string cat = catalogue();
    EXPECT_EQ(cat.substr(cat.find("84/32/1/0/03/00/01/OS Boot", 1)), expected_catalogue(32, 2))
        << "the second upload starts again with code 1";
}

TEST_F(Feeder, InvalidHandleOnSelectionRegistersAndSelectsAgain) {
    ASSERT_TRUE(LogRecord(1, NULL, 0, NULL));
    fault("bb_invalid", 3, 0, 1);
    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    // The new registration is followed directly by the selection: the catalogue was complete, so
    // it is not uploaded again.
    EXPECT_EQ(trace(), registration() + upload() + "detail=0 log=0 detail=5 " + registration() +
                           "detail=0 log=0");
    EXPECT_EQ(records(), "1/0/ 2/0/");
    EXPECT_EQ(s_oxu_bb_handle, 2);
}

TEST_F(Feeder, InvalidHandleOnLogDropsTheRecordAndTheNextRegisters) {
    ASSERT_TRUE(LogRecord(1, NULL, 0, NULL));
    fault("bb_invalid", 6, 0, 1);
    EXPECT_FALSE(LogRecord(2, NULL, 0, NULL));
    // On the log request an invalid handle only clears the registration; the same call does not
    // try again, unlike the selection step. The next record therefore begins with allocate.
    EXPECT_EQ(s_oxu_bb_handle, -1);
    ASSERT_TRUE(LogRecord(6, "\x01\x00", 2, NULL));
    EXPECT_EQ(trace(), registration() + upload() + "detail=0 log=0 detail=0 log=5 " +
                           registration() + "detail=0 log=0");
    EXPECT_EQ(records(), "1/0/ 6/2/0100") << "the dropped record is not repeated";
}

TEST_F(Feeder, OtherAnswersFailTheStep) {
    struct Row {
        int subtype, rcode;
        const char *trace;
    } rows[] = {
        {13, -1, "allocate=-1"},
        {1, 3, "allocate=32 register=3"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.trace);
        // The test framework runs SetUp once per test, so each row calls it again to start without
        // a registration and with an empty trace.
        SetUp();
        fault("bb_rcode", r.subtype, 0, 1, r.rcode);
        EXPECT_FALSE(LogRecord(2, NULL, 0, NULL));
        // The trace stops at the failed step: no register follows a failed allocation, and no
        // describe follows a failed registration.
        EXPECT_EQ(trace(), r.trace);
        EXPECT_EQ(s_oxu_bb_handle, -1);
    }
    SetUp();
    ASSERT_TRUE(LogRecord(1, NULL, 0, NULL));
    fault("bb_rcode", 3, 0, 1, 9);
    EXPECT_FALSE(LogRecord(2, NULL, 0, NULL));
    fault("bb_rcode", 6, 0, 1, 9);
    EXPECT_FALSE(LogRecord(2, NULL, 0, NULL));
    EXPECT_EQ(s_oxu_bb_handle, 1) << "only an invalid handle drops the registration";
    EXPECT_EQ(trace(), registration() + upload() + "detail=0 log=0 detail=9 detail=0 log=9");
}

TEST_F(Feeder, ShutdownUnregistersOnce) {
    _BB_SHUTDOWN();
    EXPECT_EQ(trace(), "") << "nothing to unregister before the first record";
    ASSERT_TRUE(LogRecord(1, NULL, 0, NULL));
    _BB_SHUTDOWN();
    _BB_SHUTDOWN();
    // The single unregister shows that the second shutdown found nothing left to give back.
    EXPECT_EQ(trace(), registration() + upload() + "detail=0 log=0 unregister=0");
    std::string state = ctl("{\"cmd\": \"bb_state\"}");
    EXPECT_NE(state.find("\"feeders\": {}"), std::string::npos) << state;
}

TEST_F(Feeder, DebugSwitchOnlyForRootsRegularFile) {
    write_file("/tmp/root-file", "x");
    struct Row {
        const char *what;
        std::function<void()> make;
        bool on;
    } rows[] = {
        {"no switch", [] {}, false},
        {"root's file", [] { write_file(BB_DEBUG_SWITCH, ""); }, true},
        {"another user's file",
         [] {
             write_file(BB_DEBUG_SWITCH, "");
             ASSERT_EQ(chown(BB_DEBUG_SWITCH, 1000, 1000), 0);
         },
         false},
        {"link to root's file", [] { ASSERT_EQ(symlink("/tmp/root-file", BB_DEBUG_SWITCH), 0); },
         false},
        {"directory", [] { ASSERT_EQ(mkdir(BB_DEBUG_SWITCH, 0755), 0); }, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // unlink removes a file or link and rmdir a directory. The one that does not fit fails
        // without effect, so the pair clears whatever the previous row left.
        unlink(BB_DEBUG_SWITCH);
        rmdir(BB_DEBUG_SWITCH);
        unlink(BB_DEBUG_LOG);
        r.make();
        // Written before BB_INIT_DEBUG so that there is an old log to remove, which must happen
        // whether or not the switch counts.
        write_file(BB_DEBUG_LOG, "old\n");
        BB_INIT_DEBUG();
        EXPECT_EQ(access(BB_DEBUG_LOG, F_OK), -1) << "the old log is removed";
        EXPECT_EQ(bb_debug_enabled(), r.on);
        LOG("line %d\n", 1);
        // With the switch off the log is not created, and read_file turns the absent file into an
        // empty text.
        EXPECT_EQ(read_file(BB_DEBUG_LOG), r.on ? "line 1\n" : "");
    }
    unlink(BB_DEBUG_SWITCH);
    rmdir(BB_DEBUG_SWITCH);
}

TEST_F(Feeder, DebugLogFollowsNoLinkAndTellsTheRecords) {
    write_file(BB_DEBUG_SWITCH, "");
    BB_INIT_DEBUG();
    totalCPUs = 1;
    ASSERT_TRUE(bb_debug_enabled());

    /* a link planted in place of the log is not followed */
    write_file("/tmp/victim", "keep\n");
    // The name is free because BB_INIT_DEBUG has removed any old log; symlink fails on an existing
    // entry.
    ASSERT_EQ(symlink("/tmp/victim", BB_DEBUG_LOG), 0);
    LOG("planted\n");
    EXPECT_EQ(read_file("/tmp/victim"), "keep\n");
    unlink(BB_DEBUG_LOG);

    /* nor a file someone else owns */
    write_file(BB_DEBUG_LOG, "");
    ASSERT_EQ(chown(BB_DEBUG_LOG, 1000, 1000), 0);
    LOG("foreign\n");
    EXPECT_EQ(read_file(BB_DEBUG_LOG), "");
    // Removed so that the records below can start a log of their own; the feeder would not append
    // to this one.
    unlink(BB_DEBUG_LOG);

    ASSERT_TRUE(LogRecord(2, NULL, 0, NULL));
    fault("bb_invalid", 3, 0, 1);
    ASSERT_TRUE(LogRecord(1, NULL, 0, NULL));
    // A length of 1 without a payload is refused, which gives the last expected log line.
    EXPECT_FALSE(LogRecord(1, NULL, 1, NULL));
    EXPECT_EQ(read_file(BB_DEBUG_LOG), "LogRecord: Logged record for code 2\n"
                                       "LogRecord: Invalid handle, code = 1; calling BB_INIT\n"
                                       "LogRecord: Logged record for code 1\n"
                                       "LogRecord: Invalid parameter\n");
    unlink(BB_DEBUG_SWITCH);
}

TEST_F(Feeder, MarkerFilesAreNotCreatedThroughLinks) {
    EXPECT_FALSE(isFile("/tmp/marker"));
    EXPECT_TRUE(createFile("/tmp/marker"));
    EXPECT_TRUE(isFile("/tmp/marker"));
    EXPECT_TRUE(createFile("/tmp/marker")); /* an existing one stays */
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/marker2"), 0);
    EXPECT_FALSE(isFile("/tmp/marker2"));
    EXPECT_TRUE(createFile("/tmp/marker2")); /* the link is replaced, not followed */
    // Creating through the link would have made its target, so the target's absence proves that
    // the link was replaced.
    EXPECT_EQ(access("/tmp/elsewhere", F_OK), -1);
    EXPECT_TRUE(isFile("/tmp/marker2"));
}

/* The start-up's usage set comes from the sample main has just read: it
 * neither waits for the collector's next one nor leaves its fresh figures
 * unlogged. Once logged, the set is not repeated before it is due again. */
TEST_F(Feeder, StartUpUsageSetComesFromTheSampleJustRead) {
    // One processor is given here although SetUp chose two. The expected record 13 thus has two
    // values, 8 bytes: 700 and 800; the core figure 900 is not in it.
    write_file(bbUsageFile, "cartels 12\r\nworlds 25\r\nloadavg1 5\r\nloadavg5 12\r\n"
                            "loadavg15 125\r\ntotalMBytes 9000\r\nfreeMBytes 4000\r\n"
                            "kernelMBytes 1000\r\nnonKernelMBytes 2000\r\ncosMBytes 300\r\n"
                            "krsvdMBytes 10\r\nkursvdMBytes 20\r\ncpus 1\r\ncpuUsed0 700\r\n"
                            "cpus 1\r\ncpuUtil0 800\r\ncores 1\r\ncoreUtil0 900\r\n");
    // The done marker comes after the usage file, as it announces a finished sample.
    // get_usage_data then takes both.
    write_file(BBdone, "");
    get_usage_data();
    EXPECT_NE(access(BBdone, F_OK), 0) << "the sample is consumed";

    time_t before = time(NULL);
    BB_LOG_DYNAMIC();
    // Allows one tick of the clock; waiting for another sample would take longer and fail here.
    EXPECT_LE(time(NULL) - before, 1);
    // The figures are little-endian: five of 4 bytes in record 11 and four of 8 bytes in record
    // 12. Its first, e4 0c, is 3300, which equals kernel 1000 + non-kernel 2000 + cos 300, not
    // total minus free.
    EXPECT_EQ(records(),
              "11/20/" +
                  hex(std::string("\x0c\0\0\0\x19\0\0\0\x05\0\0\0\x0c\0\0\0\x7d\0\0\0", 20)) +
                  " 12/32/" +
                  hex(std::string("\xe4\x0c\0\0\0\0\0\0\xa0\x0f\0\0\0\0\0\0"
                                  "\xe8\x03\0\0\0\0\0\0\xd0\x07\0\0\0\0\0\0",
                                  32)) +
                  " 13/8/" + hex(std::string("\xbc\x02\0\0\x20\x03\0\0", 8)));
    std::string logged = records();
    BB_LOG_DYNAMIC();
    EXPECT_EQ(records(), logged) << "not due again yet";
}

/* Entries anyone can plant under a marker's name in /tmp: none counts as
 * the marker, none blocks the test, and each gives way to a marker of
 * root's own. */
TEST_F(Feeder, PlantedEntriesAreNoMarker) {
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*plant)(const char *path);
    };
    static const Case cases[] = {
        {"FIFO", [](const char *p) { ASSERT_EQ(mkfifo(p, 0666), 0); }},
        {"link to a FIFO",
         [](const char *p) {
             ASSERT_EQ(mkfifo("/tmp/planted.fifo", 0666), 0);
             ASSERT_EQ(symlink("/tmp/planted.fifo", p), 0);
         }},
        {"directory", [](const char *p) { ASSERT_EQ(mkdir(p, 0777), 0); }},
        {"another user's file",
         [](const char *p) {
             write_file(p, "");
             ASSERT_EQ(chown(p, 1000, 1000), 0);
         }},
    };
    const char *marker = "/tmp/planted.marker";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.plant(marker);
        // Opening a FIFO in the usual blocking way would wait for a partner, so a check that did
        // this would hang the test here instead of returning false.
        EXPECT_FALSE(isFile(marker));
        EXPECT_TRUE(createFile(marker));
        struct stat st;
        // lstat looks at the entry itself. stat would follow a link left in place and report on
        // its target.
        ASSERT_EQ(lstat(marker, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        unlink(marker);
        // Only the link case creates this FIFO; in the others the call fails without effect.
        unlink("/tmp/planted.fifo");
    }
}

} // namespace
