// Scenario of the adapter model: what the driver and its boards answer.
#ifndef FCSIM_MODEL_H
#define FCSIM_MODEL_H

#include <time.h> // before hbaapi.h, which uses time_t
#include <hbaapi.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace fcsim {

struct Port {
    HBA_PORTATTRIBUTES attr;
    HBA_PORTSTATISTICS stats;
    std::vector<HBA_PORTATTRIBUTES> discovered;
};

// One SCSI answer, chosen by target port name, LUN, opcode and (for an
// INQUIRY with the vital-data flag) page.
struct ScsiAnswer {
    uint8_t wwn[8] = {};
    uint8_t lun[8] = {};
    uint8_t opcode = 0;
    int page = -1;
    std::vector<uint8_t> data, sense;
    int err = 0;
};

// Answer to mailbox commands with one command code: the failures first (one
// errno per request), then the status and words left in the mailbox.
struct MailboxRule {
    uint8_t code = 0;
    uint16_t status = 0;
    std::vector<int> errors;
    std::vector<std::pair<uint32_t, uint32_t>> words; // (mailbox word number, value)
    std::vector<uint8_t> ext_reply;
};

struct NameServerEntry {
    uint32_t port_id = 0;
    uint8_t node_wwn[8] = {};
    std::string port_symbolic_name, node_symbolic_name;
};

// One event the driver holds for a board until it is polled (PollEvent).
struct PendingEvent {
    uint32_t type = 0, category = 0, subcategory = 0, word = 0;
    std::vector<uint8_t> data;
};

struct ScriptedFailure {
    int board; // -1: any board
    uint32_t command;
    int err;
    int times; // < 0: every request
};

struct Board {
    int number = 0;
    uint32_t info[21] = {};
    uint8_t drvinfo[120] = {};
    HBA_ADAPTERATTRIBUTES adapter = {};
    std::vector<Port> ports;
    std::vector<HBA_FCPSCSIENTRY> mappings;
    uint32_t tag = 1;
    std::vector<uint32_t> env16; // answers to environment value 16, then 0
    std::vector<ScsiAnswer> scsi;
    std::vector<MailboxRule> mailbox;
    std::vector<uint8_t> vorla;
    uint32_t nodes = 0, cfg_params = 0;
    // explicit node-table entries (flags, port WWN); they come before the "nodes" ones
    std::vector<std::pair<uint16_t, std::array<uint8_t, 8>>> node_entries;
    std::map<uint32_t, uint32_t> list_count;
    uint16_t qos_speed = 0;
    uint8_t pci_config[256] = {};
    uint32_t ctl_reg = 0, mgmt_answer = 0;
    std::vector<uint8_t> rnid;
    uint8_t mgmt_info[44] = {}; // RNID management information, as last set
    std::map<uint32_t, std::vector<uint8_t>> blobs;
    uint32_t events = 0, missed_events = 0;
    // configuration regions by id (absent: the adapter reports the region empty)
    std::map<uint32_t, std::vector<uint8_t>> regions;
    std::vector<std::vector<uint8_t>> fcf; // 556-byte FCF answers, in index order
    std::vector<PendingEvent> pending;     // oldest first
    bool delivering = false;               // between StartEventDelivery and EndEventDelivery
};

struct Scenario {
    uint32_t rev_major = 4, rev_minor = 0;
    int major = 245;     // the driver's character-device major number
    bool silent = false; // every request fails (EIO)
    bool absent = false; // the node opens nothing (ENXIO)
    std::vector<Board> boards;
    std::vector<NameServerEntry> nameserver;
    std::vector<ScriptedFailure> failures;
};

bool parseScenario(const std::string &text, Scenario *out, std::string *error);
bool parseScenarioFile(const std::string &path, Scenario *out, std::string *error);
bool readFile(const std::string &path, std::string *text);
const Scenario &scenarioRef();

// stat() of the C library, past the device interposition (provided by the glue).
int realStat(const char *path, struct stat *st);

} // namespace fcsim

#endif
