// The controller model: decodes each request block and answers it from the
// scenario, after the scripted failures and the registered answerers.
#include "sassim.h"
#include "csmi_blocks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sassim {

// Answers control-device requests inside the calling process. deviceOpen ties a descriptor to a
// driver generation, and deviceIoctl uses that to route a block to csmiRequest or hostInfoRequest,
// which look up the addressed controller, write the answer into the caller's block and record the
// exchange. For a CSMI request a scripted failure comes first, then garbage, then the registered
// answerers, then coreAnswer. One State object holds the scenario, failure counts, descriptors and
// log; the entry points that touch it take lock(), and the helpers in the unnamed namespace expect
// it to be held.
bool parseScenario(const std::string &text, Scenario *out, std::string *error);
bool readFile(const std::string &path, std::string *text);
int realStat(const char *path, struct stat *st); // the C library's, from the glue

namespace {

// Created on first use, so a constructor in another source can register an answerer before this
// file's own statics would be set up. Answerers run with the lock held; being recursive, it lets
// them call log() on the same thread without blocking.
std::recursive_mutex &lock() {
    static std::recursive_mutex m;
    return m;
}

struct State {
    Scenario scenario;
    bool loaded = false;
    bool fromText = false; // loaded by a test: the environment's file is not read
    struct timespec mtime = {};
    off_t fileSize = -1;
    ino_t inode = 0;
    std::vector<Entry> log;
    std::map<int, int> open;       // descriptor -> driver generation
    // One running count for each Failure, controller after controller. With two failures on the
    // first controller and three on the second, slots 0-1 and 2-4 belong to them; findController
    // returns the base, 0 or 2.
    std::vector<int> failuresLeft; // per controller failure, flattened
    std::vector<std::pair<uint32_t, Answerer>> answerers;
    // Feeds the garbage generator and is not reset by a load.
    unsigned long requests = 0;
    FILE *logFile = nullptr;
};

State &state() {
    static State *s = new State; // never destroyed: requests may come from exit handlers
    return *s;
}

// Must run after s.scenario is replaced, because the counts are copied from it and csmiRequest
// indexes them by the scenario's order. Answerers and open descriptors are kept.
void resetRuntime(State &s) {
    s.log.clear();
    s.failuresLeft.clear();
    for (const Controller &c : s.scenario.controllers)
        for (const Failure &f : c.failures)
            s.failuresLeft.push_back(f.times);
}

// Reads SASSIM_SCENARIO on first use and again whenever the file changes, so
// a test can change the controllers between two poll passes.
void ensureLoaded() {
    State &s = state();
    // Once a test has loaded text, the environment's file is ignored for the rest of the process.
    if (s.fromText)
        return;
    const char *path = getenv("SASSIM_SCENARIO");
    if (!path) {
        s.loaded = true;
        return;
    }
    struct stat st;
    // realStat goes to the C library directly, not through the simulated device calls. A missing
    // file is reported on the first try only, and a scenario read earlier stays in force while the
    // file is gone.
    if (realStat(path, &st) != 0) {
        if (!s.loaded)
            fprintf(stderr, "sassim: no scenario %s\n", path);
        s.loaded = true;
        return;
    }
    // Size and inode are compared as well as the time, so a file replaced by a rename is noticed
    // even if its modification time is the same.
    if (s.loaded && st.st_mtim.tv_sec == s.mtime.tv_sec && st.st_mtim.tv_nsec == s.mtime.tv_nsec &&
        st.st_size == s.fileSize && st.st_ino == s.inode)
        return;
    // The stamps are stored before parsing. A file that fails to parse is therefore reported once
    // and not tried again until it changes, and the previous scenario stays in use.
    s.loaded = true;
    s.mtime = st.st_mtim;
    s.fileSize = st.st_size;
    s.inode = st.st_ino;
    std::string text, error;
    Scenario sc;
    if (!readFile(path, &text) || !parseScenario(text, &sc, &error)) {
        fprintf(stderr, "sassim: %s: %s\n", path, error.c_str());
        return;
    }
    // A reload also starts the scripted failure counts afresh, even for controllers whose lines
    // did not change.
    s.scenario = sc;
    std::vector<Entry> keep = s.log; // the log spans scenario changes
    resetRuntime(s);
    s.log = keep;
}

// The first controller with this generation and IOC number wins. failureBase, if wanted, receives
// the sum of the failure counts of the controllers before it. The pointer leads into the current
// scenario and holds only until the next load; nullptr means no such controller.
const Controller *findController(int generation, uint32_t ioc, size_t *failureBase) {
    State &s = state();
    size_t base = 0;
    for (const Controller &c : s.scenario.controllers) {
        if (c.generation == generation && c.ioc == ioc) {
            if (failureBase)
                *failureBase = base;
            return &c;
        }
        base += c.failures.size();
    }
    return nullptr;
}

// An explicit setting wins; otherwise a node exists if its generation has a controller. The
// first-generation node also exists when there is a /proc/mpt listing, even with no controllers.
// The generation must be 1 or 2, as it indexes nodes.
bool nodePresent(int generation) {
    const Scenario &sc = state().scenario;
    int explicitState = sc.nodes[generation - 1];
    if (explicitState >= 0)
        return explicitState == 1;
    for (const Controller &c : sc.controllers)
        if (c.generation == generation)
            return true;
    return generation == 1 && sc.procMptListed;
}

// Fills a fixed-width field: the rest is zeroed and longer text is cut. Text as long as the field
// leaves no terminating zero, so a 16-character name fills all of ConnectorInfo's connector.
void putText(char *dst, size_t size, const std::string &text) {
    memset(dst, 0, size);
    memcpy(dst, text.data(), text.size() < size ? text.size() : size);
}

const char *deviceName(int generation) {
    return generation == 1 ? kGen1Device : kGen2Device;
}

// The limit counts bytes, not digits: 512 bytes give up to 1024 characters. The high half comes
// first, so 0x1A becomes "1a".
void appendHex(std::string *out, const std::vector<uint8_t> &bytes, size_t limit) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size() && i < limit; i++) {
        out->push_back(digits[bytes[i] >> 4]);
        out->push_back(digits[bytes[i] & 0xF]);
    }
}

// The file is opened at the first entry that needs it and then stays open. Without a path, or if
// opening fails, the entry is dropped and the next one tries again.
void writeLogLine(const Entry &e) {
    State &s = state();
    if (!s.logFile) {
        const char *path = getenv("SASSIM_LOG");
        if (!path || s.fromText)
            return;
        s.logFile = fopen(path, "a");
        if (!s.logFile)
            return;
    }
    std::string sent;
    appendHex(&sent, e.sent, 512);
    // A zero code marks a host-information request, which has no CSMI header to print; its line
    // shows the full ioctl number instead.
    if (e.code)
        fprintf(s.logFile,
                "dev=%s fd=%d code=0x%08X ioc=%u length=%u timeout=%u direction=%u rc=%u result=%d "
                "errno=%d sent=%s\n",
                e.device.c_str(), e.fd, e.code, e.ioc, e.length, e.timeout, e.direction,
                e.returnCode, e.result, e.err, sent.c_str());
    else
        fprintf(s.logFile, "dev=%s fd=%d request=0x%08lX iocnum=%u result=%d errno=%d\n",
                e.device.c_str(), e.fd, e.request, e.ioc, e.result, e.err);
    // Flushed line by line so that another process can read the log while this one runs, and lines
    // are not lost if it is killed.
    fflush(s.logFile);
}

// Only a scenario loaded by a test keeps the requests in memory, for log():
// a process that reads the environment's scenario (the preloaded hosts) has
// the log file for that, and a memory log would grow with every request.
void record(State &s, const Entry &e) {
    if (s.fromText)
        s.log.push_back(e);
    writeLogLine(e);
}

// Sets the logged result and the caller's errno together, and returns the -1 that the ioctl gives
// back.
int failWith(Entry &e, int err) {
    e.result = -1;
    e.err = err;
    errno = err;
    return -1;
}

// --- answers of the core ---

template <typename T> T *payload(uint8_t *block) {
    // The payload starts 20 bytes in, so its words are aligned whenever the block itself is
    // aligned to 4.
    return reinterpret_cast<T *>(block + csmi::kHeaderBytes);
}

csmi::Header *header(uint8_t *block) {
    return reinterpret_cast<csmi::Header *>(block);
}

// Needs no memset: putText clears both text fields to their full width and the six numbers cover
// the rest of the struct.
void answerDriverInfo(const Controller &c, uint8_t *block) {
    csmi::DriverInfo *d = payload<csmi::DriverInfo>(block);
    putText(d->name, sizeof d->name, c.driverName);
    putText(d->description, sizeof d->description, c.driverDesc);
    d->major = c.driverVersion[0];
    d->minor = c.driverVersion[1];
    d->build = c.driverVersion[2];
    d->release = c.driverVersion[3];
    d->csmiMajor = c.csmiVersion[0];
    d->csmiMinor = c.csmiVersion[1];
}

void answerCntlrConfig(const Controller &c, uint8_t *block) {
    csmi::CntlrConfig *cfg = payload<csmi::CntlrConfig>(block);
    // Fields the scenario does not describe, such as the memory addresses, flags and option ROM
    // versions, read as zero instead of what the caller left there.
    memset(cfg, 0, sizeof *cfg);
    cfg->boardId = c.boardId;
    cfg->slot = c.slotNumber;
    cfg->controllerClass = 5; // HBA
    cfg->ioBusType = c.busType;
    cfg->busAddress[0] = c.bus;
    cfg->busAddress[1] = c.device;
    cfg->busAddress[2] = c.function;
    putText(cfg->serial, sizeof cfg->serial, c.serial);
    memcpy(cfg->fw, c.firmware, sizeof cfg->fw);
    memcpy(cfg->bios, c.bios, sizeof cfg->bios);
}

void answerCntlrStatus(const Controller &c, uint8_t *block) {
    csmi::CntlrStatus *st = payload<csmi::CntlrStatus>(block);
    memset(st, 0, sizeof *st);
    st->status = c.status;
    st->offlineReason = c.offlineReason;
}

void putIdentify(csmi::Identify &id, uint8_t type, uint8_t initiator, uint8_t target,
                 const uint8_t *address, uint8_t phyId) {
    memset(&id, 0, sizeof id);
    id.deviceType = type;
    id.initiatorProtocol = initiator;
    id.targetProtocol = target;
    memcpy(id.sasAddress, address, 8);
    id.phyIdentifier = phyId;
}

// Entries are placed by their index, not by their order in the scenario, so gaps stay all zero.
// The index must be below 32, the size of the table.
void answerPhyInfo(const Controller &c, uint8_t *block) {
    csmi::PhyInfo *info = payload<csmi::PhyInfo>(block);
    memset(info, 0, sizeof *info);
    int present = 0;
    for (const Phy &p : c.phys) {
        csmi::PhyEntity &e = info->phy[p.index];
        putIdentify(e.own, p.ownType, p.ownInitiator, p.ownTarget, p.ownAddress, p.ownPhyId);
        e.portIdentifier = p.port;
        e.negotiatedRate = p.rate;
        e.minimumRate = 0x08;
        e.maximumRate = 0x09;
        // With nothing attached, the attached identify stays zero from the memset.
        if (p.attachedType)
            putIdentify(e.attached, p.attachedType, p.attachedInitiator, p.attachedTarget,
                        p.attachedAddress, p.attachedPhyId);
        if (p.ownType)
            present++;
    }
    // An explicit count is reported even if it disagrees with the table. Three phys, one of them
    // with ownType 0, give 2; with phyCount 8 the answer is 8, and an explicit 0 is honoured too.
    info->numberOfPhys = static_cast<uint8_t>(c.phyCount >= 0 ? c.phyCount : present);
}

void answerConnectorInfo(const Controller &c, uint8_t *block) {
    csmi::ConnectorInfo *ref = payload<csmi::ConnectorInfo>(block);
    memset(ref, 0, 32 * sizeof *ref);
    size_t n = 0;
    for (const Line &l : c.extra) {
        // n advances for connector lines only, so other extra lines leave no gaps; connector lines
        // after the 32nd are ignored.
        if (l.key != "connector" || n >= 32)
            continue;
        ref[n].pinout = static_cast<uint32_t>(l.num("pinout"));
        putText(ref[n].connector, sizeof ref[n].connector, l.get("name"));
        ref[n].location = static_cast<uint8_t>(l.num("location"));
        n++;
    }
}

void answerRaidInfo(const Controller &c, uint8_t *block) {
    csmi::RaidInfo *r = payload<csmi::RaidInfo>(block);
    memset(r, 0, sizeof *r);
    r->numRaidSets = c.raidSets;
    r->maxDrivesPerSet = c.raidMaxDrives;
}

// Bytes a request of this code needs (header included); 0: any size.
size_t neededSize(uint32_t code) {
    switch (code) {
    case csmi::kDriverInfo:
        return csmi::block(sizeof(csmi::DriverInfo));
    case csmi::kCntlrConfig:
        return csmi::block(sizeof(csmi::CntlrConfig));
    case csmi::kCntlrStatus:
        return csmi::block(sizeof(csmi::CntlrStatus));
    case csmi::kRaidInfo:
        return csmi::block(sizeof(csmi::RaidInfo));
    case csmi::kPhyInfo:
        return csmi::block(sizeof(csmi::PhyInfo));
    case csmi::kConnectorInfo:
        // The whole table of 32 is required, 1172 bytes, because the answer clears all of it even
        // for a single connector.
        return csmi::block(32 * sizeof(csmi::ConnectorInfo));
    // The core writes no payload for these codes, so it has no size to insist on.
    default:
        return 0;
    }
}

// Garbage: the payload becomes pseudo-random bytes, as from a broken driver.
void fillGarbage(const Controller &c, uint8_t *block, size_t size) {
    // Mixing the scenario's seed with the request count makes a run repeatable while successive
    // requests get different bytes. The products wrap at 32 bits.
    uint32_t x =
        c.garbageSeed * 2654435761u + static_cast<uint32_t>(state().requests) * 40503u + 1u;
    for (size_t i = csmi::kHeaderBytes; i < size; i++) {
        // A xorshift step for each byte, of which the low 8 bits are used.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        block[i] = static_cast<uint8_t>(x);
    }
    // Garbage is reported as success, so the caller has to cope with the payload itself. The loop
    // starts at byte 20, leaving the other header fields as sent.
    header(block)->returnCode = csmi::kSuccess;
}

// Returns the CSMI code and leaves storing it to the caller. The size test comes before the switch
// because the answer functions write their full struct unchecked; phy information needs 2072
// bytes, a header length of at least 2052.
uint32_t coreAnswer(const Controller &c, uint32_t code, uint8_t *block, size_t size) {
    size_t need = neededSize(code);
    if (need && size < need)
        return csmi::kInvalidParameter;
    switch (code) {
    case csmi::kDriverInfo:
        answerDriverInfo(c, block);
        return csmi::kSuccess;
    case csmi::kCntlrConfig:
        answerCntlrConfig(c, block);
        return csmi::kSuccess;
    case csmi::kCntlrStatus:
        answerCntlrStatus(c, block);
        return csmi::kSuccess;
    case csmi::kRaidInfo:
        if (!c.raidSupported)
            return csmi::kFailed;
        answerRaidInfo(c, block);
        return csmi::kSuccess;
    case csmi::kPhyInfo:
        answerPhyInfo(c, block);
        return csmi::kSuccess;
    case csmi::kConnectorInfo:
        answerConnectorInfo(c, block);
        return csmi::kSuccess;
    case csmi::kRaidConfig:
    case csmi::kSmpPassThru:
    case csmi::kSspPassThru:
    case csmi::kStpPassThru:
    case csmi::kSataSignature:
    case csmi::kScsiAddress:
    case csmi::kDeviceAddress:
    case csmi::kLocation:
    case csmi::kQuillFrameInfo:
    case csmi::kReadI2c:
        return csmi::kFailed; // nothing behind the controller answers it
    // An unknown code is told apart from a known one that has no data, which gets kFailed above.
    default:
        return csmi::kBadControlCode;
    }
}

int csmiRequest(int fd, int generation, unsigned long request, uint8_t *block) {
    State &s = state();
    Entry e;
    e.device = deviceName(generation);
    e.fd = fd;
    e.request = request;
    e.code = static_cast<uint32_t>(request);
    csmi::Header h;
    // Copied out first so that the logged header values are the caller's, whatever an answer does
    // to the block.
    memcpy(&h, block, sizeof h);
    e.ioc = h.ioc;
    e.length = h.length;
    e.timeout = h.timeout;
    e.direction = h.direction;
    // length counts only the bytes after the header, so 20 is added; a length of 0 means a bare
    // header.
    const size_t size = csmi::kHeaderBytes + static_cast<size_t>(h.length);
    // Answers overwrite the block in place, so the bytes sent have to be saved before this point
    // is passed.
    e.sent.assign(block, block + size);
    s.requests++;

    size_t failureBase = 0;
    const Controller *c = findController(generation, h.ioc, &failureBase);
    int rc = 0;
    if (!c) {
        rc = failWith(e, ENODEV); // the driver knows no such IOC
    } else {
        const Failure *fail = nullptr;
        for (size_t i = 0; i < c->failures.size(); i++) {
            const Failure &f = c->failures[i];
            // A count of 2 serves the first two matching requests and then stays at 0, letting
            // later ones fall through to the next failure or the normal answer. A negative count
            // is not decremented and lasts for good. Only the first matching failure that still
            // has a count is charged.
            int &left = s.failuresLeft[failureBase + i];
            if ((f.code == 0 || f.code == e.code) && left != 0) {
                if (left > 0)
                    left--;
                fail = &f;
                break;
            }
        }
        // One failure takes one form: an errno goes before a raw result, and a raw result before a
        // CSMI return code.
        if (fail && fail->err) {
            rc = failWith(e, fail->err);
        } else if (fail && fail->result) {
            // Returned as it stands; errno and the block are left alone.
            rc = e.result = fail->result;
        } else if (fail) {
            // The ioctl itself succeeds and the payload stays as the caller sent it. A failure
            // with every field zero thus reports success with nothing filled in.
            header(block)->returnCode = fail->returnCode;
        } else if (c->garbage) {
            // Reached before the answerers, so a garbage controller also hides the devices they
            // would describe.
            fillGarbage(*c, block, size);
        } else {
            Request r;
            r.controller = c;
            r.fd = fd;
            r.code = e.code;
            r.block = block;
            r.size = size;
            // Starts as declined, so a code without a registered answerer goes to the core.
            int answered = kDeclined;
            for (const auto &a : s.answerers) {
                if (a.first != e.code)
                    continue;
                answered = a.second(r);
                if (answered != kDeclined)
                    break;
            }
            // A negative value is an errno with its sign turned: -EIO fails the ioctl with EIO.
            // After kAnswered neither branch runs, and the block stays as the answerer left it.
            if (answered < 0)
                rc = failWith(e, -answered);
            else if (answered == kDeclined)
                header(block)->returnCode = coreAnswer(*c, e.code, block, size);
        }
    }
    // Read back from the block after the answer. When the ioctl fails before anything is written,
    // this is the value the caller sent.
    e.returnCode = header(block)->returnCode;
    record(s, e);
    return rc;
}

// The block has a fixed size of 100 bytes and no length field. The entry's code stays 0, which
// selects the short log line. For an unknown IOC the caller's block is not changed.
int hostInfoRequest(int fd, int generation, unsigned long request, uint8_t *arg) {
    State &s = state();
    Entry e;
    e.device = deviceName(generation);
    e.fd = fd;
    e.request = request;
    csmi::HostInfo info;
    memcpy(&info, arg, sizeof info);
    e.ioc = info.iocnum;
    e.sent.assign(arg, arg + sizeof info);
    int rc = 0;
    const Controller *c = findController(generation, info.iocnum, nullptr);
    if (!c) {
        rc = failWith(e, ENODEV);
    } else {
        // Saved because the memset clears the request's fields, and the answer must still name the
        // IOC it is about.
        uint32_t ioc = info.iocnum;
        memset(&info, 0, sizeof info);
        info.iocnum = ioc;
        info.host = c->hostNo;
        info.vendor = 0x1000;
        // The board id carries both subsystem ids, vendor in the low half: 0x30801000 gives vendor
        // 0x1000 and id 0x3080.
        info.subsystemVendor = static_cast<uint16_t>(c->boardId & 0xFFFF);
        info.subsystemId = static_cast<uint16_t>(c->boardId >> 16);
        info.bus = c->bus;
        // The usual PCI packing, five bits of device above three of function: device 3, function 1
        // gives (3 << 3) | 1 = 0x19.
        info.devfn = static_cast<uint8_t>((c->device << 3) | (c->function & 7));
        info.hostNo = c->hostNo;
        putText(info.serial, sizeof info.serial, c->serial);
        memcpy(arg, &info, sizeof info);
    }
    record(s, e);
    return rc;
}

} // namespace

// Registrations add up and survive later loads; registering a function twice for a code makes it
// be asked twice if it declines.
void addAnswerer(uint32_t code, Answerer fn) {
    std::lock_guard<std::recursive_mutex> g(lock());
    state().answerers.emplace_back(code, fn);
}

// Parses into a local scenario first, so text that fails to parse leaves the current scenario, log
// and counts untouched.
bool load(const std::string &text, std::string *error) {
    std::lock_guard<std::recursive_mutex> g(lock());
    Scenario sc;
    if (!parseScenario(text, &sc, error))
        return false;
    State &s = state();
    s.scenario = sc;
    s.loaded = s.fromText = true;
    resetRuntime(s);
    return true;
}

// The file is read once. Unlike the environment's file, later changes to it are not followed.
bool loadFile(const std::string &path, std::string *error) {
    std::string text;
    if (!readFile(path, &text)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    return load(text, error);
}

// The reference leads to the live scenario, not a copy: its contents change with the next load or
// reload.
const Scenario &scenario() {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    return state().scenario;
}

// Returns a copy, which stays valid when further requests or clearLog() change the log.
std::vector<Entry> log() {
    std::lock_guard<std::recursive_mutex> g(lock());
    return state().log;
}

void clearLog() {
    std::lock_guard<std::recursive_mutex> g(lock());
    state().log.clear();
}

int openDescriptors() {
    std::lock_guard<std::recursive_mutex> g(lock());
    return static_cast<int>(state().open.size());
}

// Compares whole paths and does not look at the scenario, so a match does not mean that the node
// is present.
int deviceMatch(const char *path) {
    return strcmp(path, kGen1Device) == 0 || strcmp(path, kGen2Device) == 0;
}

// Any path other than the first-generation one counts as the second generation, so the path should
// have passed deviceMatch first. deviceOpen relies on this too.
int deviceStat(const char *path, struct stat *st) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    if (!nodePresent(strcmp(path, kGen1Device) == 0 ? 1 : 2)) {
        errno = ENOENT;
        return -1;
    }
    // Only the mode is filled in, a character device with access for its owner; every other field,
    // the device number included, is zero.
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0600;
    return 0;
}

int deviceOpen(const char *path, int flags) {
    (void)flags;
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    int generation = strcmp(path, kGen1Device) == 0 ? 1 : 2;
    if (!nodePresent(generation)) {
        errno = ENOENT;
        return -1;
    }
    // An anonymous memory file supplies a genuine kernel descriptor, so its number cannot clash
    // with another open file. It is close-on-exec whatever flags the caller passed.
    int fd = memfd_create(generation == 1 ? "mptctl_sas" : "mpt2ctl", MFD_CLOEXEC);
    if (fd >= 0)
        state().open[fd] = generation;
    return fd;
}

// Only forgets the descriptor; closing the underlying memory file is left to the caller. An
// unknown descriptor does nothing.
void deviceClose(int fd) {
    std::lock_guard<std::recursive_mutex> g(lock());
    state().open.erase(fd);
}

int deviceIoctl(int fd, unsigned long request, void *arg) {
    std::lock_guard<std::recursive_mutex> g(lock());
    // Any reload happens here, before a controller is looked up, since it replaces the controllers
    // and failure counts that the request functions work on.
    ensureLoaded();
    auto it = state().open.find(fd);
    if (it == state().open.end()) {
        errno = EBADF;
        return -1;
    }
    if (!arg) {
        errno = EFAULT;
        return -1;
    }
    if (request == kHostInfoRequest)
        return hostInfoRequest(fd, it->second, request, static_cast<uint8_t *>(arg));
    // Accepts any code in the CSMI range and leaves unknown ones to coreAnswer. The mask ignores
    // bits above 32, so a code sign-extended to 64 bits still matches.
    if ((request & 0xFFFF0000ul) == 0xCC770000ul)
        return csmiRequest(fd, it->second, request, static_cast<uint8_t *>(arg));
    errno = ENOTTY;
    return -1;
}

int listProcMpt(char ***names) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    const Scenario &sc = state().scenario;
    if (!sc.procMptListed) {
        errno = ENOENT;
        return -1;
    }
    // The spare element keeps the array null-terminated and the allocation non-zero for an empty
    // listing, which returns 0, unlike the -1 for no listing at all.
    char **out = static_cast<char **>(calloc(sc.procMpt.size() + 1, sizeof *out));
    if (!out) {
        errno = ENOMEM;
        return -1;
    }
    for (size_t i = 0; i < sc.procMpt.size(); i++)
        out[i] = strdup(sc.procMpt[i].c_str());
    *names = out;
    return static_cast<int>(sc.procMpt.size());
}

} // namespace sassim
