// Simulated MPT SAS controllers behind the control devices /dev/mptctl_sas
// (first-generation driver) and /dev/mpt2ctl (second generation). The model
// answers the CSMI requests (0xCC77xxxx) and the driver's host-information
// request in the caller's process, from a scenario (see README), and logs
// every request with its header.
//
// Linked into the preload library (sim/preload/sas_ctl.cpp) the scenario is
// the file named by SASSIM_SCENARIO, read again whenever it changes, and each
// request is appended to the file named by SASSIM_LOG; a unit test linking
// the preload objects loads a scenario and reads the log through this
// interface. The model is written from the driver's side of the interface:
// its block layouts are its own (csmi_blocks.h), not the daemon's headers.
//
// Extension point: answers about the devices behind a controller (SSP, STP
// and SMP pass-through, drive carriers, ...) come from answerers that other
// sources register for a control code, from a constructor:
//
//     static int answerSsp(sassim::Request &r) { ...; return sassim::kAnswered; }
//     __attribute__((constructor)) static void reg() {
//         sassim::addAnswerer(0xCC770018u, answerSsp);
//     }
//
// An answerer reads and writes only r.block[0 .. r.size) and finds its
// device data in the scenario sections of r.controller.
#ifndef SASSIM_H
#define SASSIM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sassim {

constexpr const char *kGen1Device = "/dev/mptctl_sas";
constexpr const char *kGen2Device = "/dev/mpt2ctl";
constexpr const char *kProcMpt = "/proc/mpt";
constexpr unsigned long kHostInfoRequest = 0x80645A14ul;

// One scenario line: its keyword, its words (quotes removed) and its line
// number. Words of the form key=value are looked up with get().
struct Line {
    std::string key;
    std::vector<std::string> words;
    int number = 0;
    // value of the first word "name=value", or dflt
    std::string get(const std::string &name, const std::string &dflt = "") const;
    bool has(const std::string &name) const;
    // numeric value (0x.. hex, else decimal) of "name=value", or dflt
    unsigned long long num(const std::string &name, unsigned long long dflt = 0) const;
};

// A "[kind args...]" section of the scenario and the lines under it up to
// the next section or controller. The core model ignores sections; they hold
// the data of the answerers (devices, expanders, enclosures, ...).
struct Section {
    std::string kind;
    std::vector<std::string> args;
    std::vector<Line> lines;
    int number = 0;
    const Line *find(const std::string &key) const; // first line with that keyword
};

// A failure scripted for one control code of a controller.
struct Failure {
    uint32_t code = 0;       // 0: every code
    int err = 0;             // ioctl fails with this errno (result -1)
    int result = 0;          // else a non-zero ioctl result returned as such
    uint32_t returnCode = 0; // else the CSMI ReturnCode written
    int times = -1;          // < 0: every request
};

struct Phy {
    unsigned index = 0;     // entry in the phy table
    uint8_t ownType = 0x10; // own bDeviceType (0: entry not present)
    uint8_t ownInitiator = 0x0E;
    uint8_t ownTarget = 0;
    uint8_t ownAddress[8] = {};
    uint8_t ownPhyId = 0;
    uint8_t port = 0;
    uint8_t rate = 0x09;
    uint8_t attachedType = 0;
    uint8_t attachedInitiator = 0;
    uint8_t attachedTarget = 0;
    uint8_t attachedAddress[8] = {};
    uint8_t attachedPhyId = 0;
};

struct Controller {
    int generation = 1; // 1: /dev/mptctl_sas, 2: /dev/mpt2ctl
    unsigned ioc = 0;
    int line = 0;
    // controller configuration
    uint32_t boardId = 0;
    uint8_t busType = 3, bus = 0, device = 0, function = 0;
    uint16_t slotNumber = 0;
    std::string serial;
    uint16_t firmware[4] = {}, bios[4] = {};
    uint32_t status = 1, offlineReason = 0;
    // driver information
    std::string driverName = "mptsas", driverDesc;
    uint16_t driverVersion[4] = {}, csmiVersion[2] = {0, 89};
    // host information
    uint16_t hostNo = 0;
    // phy table; phyCount < 0: the number of present entries
    std::vector<Phy> phys;
    int phyCount = -1;
    // RAID information (sets and their data live in sections)
    uint32_t raidSets = 0, raidMaxDrives = 0;
    bool raidSupported = false;
    bool garbage = false; // every answer is pseudo-random bytes
    uint32_t garbageSeed = 1;
    std::vector<Failure> failures;
    std::vector<Section> sections;
    std::vector<Line> extra; // controller lines the core does not know

    // First section of that kind whose first argument equals arg (any when empty).
    const Section *section(const std::string &kind, const std::string &arg = "") const;
    std::vector<const Section *> sectionsOf(const std::string &kind) const;
};

struct Scenario {
    std::vector<std::string> procMpt; // /proc/mpt entries, as listed
    bool procMptListed = false;       // false: no /proc/mpt at all
    int nodes[2] = {-1, -1};          // 1 present, 0 absent, -1 by controllers
    std::vector<Controller> controllers;
    std::vector<Section> sections; // sections before the first controller
};

// The request handed to an answerer.
struct Request {
    const Controller *controller = nullptr; // the addressed controller
    int fd = -1;
    uint32_t code = 0;
    uint8_t *block = nullptr; // IOCTL header and payload
    size_t size = 0;          // header Length + 20: all an answerer may touch
};

constexpr int kAnswered = 0;
constexpr int kDeclined = 1;
// Returns kAnswered (the block is filled, the header's ReturnCode set when not
// 0), kDeclined (the next answerer or the core answers), or -errno to fail the
// ioctl with that errno.
using Answerer = int (*)(Request &);
// Answerers for one code are asked in the order they were added.
void addAnswerer(uint32_t code, Answerer fn);

// One request as the model saw it.
struct Entry {
    std::string device; // path of the control device
    int fd = -1;
    unsigned long request = 0; // ioctl request number
    uint32_t code = 0;         // CSMI control code (0 for the host-information request)
    uint32_t ioc = 0, length = 0, returnCode = 0, timeout = 0;
    uint16_t direction = 0;
    int result = 0, err = 0;   // what the ioctl returned
    std::vector<uint8_t> sent; // the block as the caller sent it (at most Length + 20 bytes)
};

// Replaces the scenario, clears the log and the scripted failure counts.
bool load(const std::string &text, std::string *error = nullptr);
bool loadFile(const std::string &path, std::string *error = nullptr);
const Scenario &scenario();

// The requests since the load; kept for a scenario loaded through load or
// loadFile only (the environment's scenario logs to its file alone).
std::vector<Entry> log();
void clearLog();
int openDescriptors();

// Device family entry points (used by the preload glue).
int deviceMatch(const char *path);
int deviceStat(const char *path, struct stat *st);
int deviceOpen(const char *path, int flags);
void deviceClose(int fd);
int deviceIoctl(int fd, unsigned long request, void *arg);
// The /proc/mpt listing: the number of names (malloc'ed array of malloc'ed
// strings in *names), or -1 with errno ENOENT without a listing.
int listProcMpt(char ***names);

// Helpers for answerers.
bool parseSasAddress(const std::string &text, uint8_t out[8]);
std::vector<uint8_t> parseHex(const std::string &text); // "00 1a ff" or "001aff"

} // namespace sassim

#endif
