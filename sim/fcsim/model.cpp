// The adapter model: decodes command blocks and answers them from the
// scenario. Written from the driver's side of the interface; it shares no
// code with the library it answers, only the names of the commands.
#include "fcsim.h"
#include "model.h"
#include "flash.h"

#include "../../fc/catalogue/fc_catalogue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace fcsim {

// The command block as the driver reads it (64 bytes on this host).
struct Block {
    // Four 16-bit, four 64-bit and six 32-bit fields take 8 + 32 + 24 = 64 bytes with no padding,
    // which puts arg1 at offset 8. Reordering or resizing a field breaks the layout shared with
    // the caller.
    int16_t board, reserved0, reserved1, small;
    uint64_t arg1, arg2, arg3, out_buf;
    uint32_t command, out_size, arg4, arg5, control, reserved;
};
static_assert(sizeof(Block) == 64, "block size");
// The parts add up as 0xC0000000 for read-write, 0x400000 for 64 bytes, 0xFC00 for the type and 1
// for the number.
static_assert(kRequest == 0xC040FC01ul, "request number");

using fc::code;
using fc::DriverCommand;

namespace {

bool is(const Block &b, DriverCommand c) {
    return b.command == code(c);
}

// Guards State, the scenario's boards and copy_fault. It is recursive, so a thread that already
// holds it may enter again. Helpers such as state, scenarioRef and boardNumbered do not take it;
// their callers must hold it.
std::recursive_mutex &lock() {
    static std::recursive_mutex m;
    return m;
}

// The whole runtime state of the model. Handlers also change the boards inside the scenario
// (queued events, regions, remaining errors), so the scenario is live state and not just
// configuration.
struct State {
    Scenario scenario;
    bool loaded = false;
    std::vector<Entry> log;
    // Descriptors handed out by deviceOpen and not yet given to deviceClose; deviceIoctl refuses
    // others.
    std::set<int> open;
    struct Failure {
        // A board of -1 matches any board.
        int board;
        uint32_t command;
        int err;
        // Requests still to fail: negative means without end, 0 means used up.
        int times;
    };
    // Searched from the front, and the first entry that fits decides.
    std::vector<Failure> failures;
    bool recording = true;
    FILE *log_file = nullptr;
    bool log_file_tried = false;     // opened once, or found unset, empty or unwritable
    // Borrowed from the caller and advanced as bytes are used. A non-null pointer is what marks
    // the mode as active, even once no bytes are left.
    const uint8_t *stream = nullptr; // answerFromBytes
    size_t stream_left = 0;
};

State &state() {
    static State *s = new State; // never destroyed: requests may come from exit handlers
    return *s;
}

// --- answers from a byte stream (answerFromBytes) ---------------------

uint8_t *at(uint64_t address);
bool reachable(uint64_t address, size_t n, bool write);
extern bool copy_fault;

// Hands out what is left when fewer than n bytes remain and returns that number; the rest of out
// is not touched.
size_t streamTake(State &s, void *out, size_t n) {
    size_t k = n < s.stream_left ? n : s.stream_left;
    if (k)
        memcpy(out, s.stream, k);
    s.stream += k;
    s.stream_left -= k;
    return k;
}

// Little-endian, with zeros for bytes the stream no longer has: a stream ending in 01 02 gives
// 0x0201.
uint32_t streamWord(State &s) {
    uint8_t b[4] = {0, 0, 0, 0};
    streamTake(s, b, 4);
    return static_cast<uint32_t>(b[0]) | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Up to cap bytes of the stream into the caller's buffer, as many as the
// next 16-bit count says.
void streamBuffer(State &s, uint64_t address, uint32_t cap) {
    // The count takes a whole 4-byte word from the stream and uses its low half, so 0x00010005
    // means 5 bytes. It is read before the buffer is looked at, so a missing buffer still uses up
    // its count.
    uint32_t n = streamWord(s) & 0xFFFF;
    if (n > cap)
        n = cap;
    if (!address || !n)
        return;
    // The data bytes stay in the stream after a fault, for the next reader.
    if (!reachable(address, n, true)) {
        copy_fault = true;
        return;
    }
    // With too few bytes left the buffer is filled in part and its tail keeps the caller's
    // contents.
    streamTake(s, at(address), n);
}

// Uses the stream in a fixed order: the byte that picks the errno, the words for pointer
// arguments, then a count and bytes for each answer buffer. Changing that order, or the order of
// the table rows, changes what a given stream means.
int streamAnswer(State &s, const Block &b) {
    // Four of the 17 places are 0, which weights the choice towards success. A pick of 21 leaves 4
    // after division by 17 and so answers EAGAIN.
    static const int kErrors[] = {0,      0,         0,      0,      EAGAIN, EFBIG,
                                  ENODEV, E2BIG,     ERANGE, EIO,    EBUSY,  EPERM,
                                  ENOENT, ETIMEDOUT, EACCES, ENOMEM, EINVAL};
    uint8_t pick;
    if (streamTake(s, &pick, 1) == 0)
        return EIO;
    // u32 words the driver writes through pointer arguments (argument, bytes)
    struct Words {
        DriverCommand command;
        int arg;
        uint32_t bytes;
    };
    static const Words kWords[] = {{DriverCommand::GetDriverDumpRegion, 2, 4},
                                   {DriverCommand::SendEls, 3, 4},
                                   {DriverCommand::ScsiPassThrough, 3, 8},
                                   {DriverCommand::FcpPassThrough, 3, 8},
                                   {DriverCommand::PollEvent, 1, 4},
                                   {DriverCommand::PollEvent, 2, 4},
                                   {DriverCommand::PollEvent, 3, 12},
                                   {DriverCommand::GetFcfEntry, 1, 4},
                                   {DriverCommand::GetFcfEntry, 2, 4},
                                   {DriverCommand::ReadConfigRegion, 1, 4},
                                   {DriverCommand::ReadConfigRegion, 2, 4},
                                   {DriverCommand::WriteConfigRegion, 1, 4},
                                   {DriverCommand::SendRnid, 2, 4},
                                   {DriverCommand::GetEventBuffer, 2, 4},
                                   {DriverCommand::GetEventBuffer, 3, 4}};
    // A command may have several rows, one for each pointer argument it writes; PollEvent has
    // three. The loop therefore goes on after a match.
    for (const Words &w : kWords) {
        if (!is(b, w.command))
            continue;
        uint64_t address = w.arg == 1 ? b.arg1 : w.arg == 2 ? b.arg2 : b.arg3;
        // A null pointer skips its row and uses no stream bytes.
        for (uint32_t i = 0; address && i < w.bytes; i += 4) {
            // The word is taken before the address is checked, so an unreachable address uses as
            // many stream bytes as a good one.
            uint32_t v = streamWord(s);
            if (reachable(address + i, 4, true))
                memcpy(at(address + i), &v, 4);
            else
                copy_fault = true;
        }
    }
    streamBuffer(s, b.out_buf, b.out_size);
    if (is(b, DriverCommand::CtPassThrough)) // the CT response
        streamBuffer(s, b.arg2, b.arg5);
    // The sense size is a signed 16-bit field. Testing it for a positive value first keeps a
    // negative one from becoming a huge unsigned size.
    bool scsi = is(b, DriverCommand::ScsiPassThrough) || is(b, DriverCommand::FcpPassThrough);
    if (scsi && b.small > 0) // sense
        streamBuffer(s, b.arg2, static_cast<uint32_t>(b.small));
    if (is(b, DriverCommand::IssueMailbox) &&
        b.arg3) // extension packet data after its 9-byte header
        streamBuffer(s, b.arg3 + 9, 2048);
    // Chosen by the first byte but returned last, so a failing answer may have written to the
    // caller's buffers as well.
    return kErrors[pick % (sizeof kErrors / sizeof kErrors[0])];
}

// Entry points that need the scenario call this first. It acts once, and load() sets the same
// flag, so a scenario given by a test is not replaced by the file from the environment.
void ensureLoaded() {
    State &s = state();
    if (s.loaded)
        return;
    s.loaded = true;
    if (const char *record = getenv("FCSIM_RECORD"))
        s.recording = strcmp(record, "0") != 0;
    if (const char *path = getenv("FCSIM_SCENARIO")) {
        std::string error;
        // A bad scenario file is reported on stderr and the process goes on with what the parser
        // left in the scenario.
        if (!parseScenarioFile(path, &s.scenario, &error))
            fprintf(stderr, "fcsim: %s\n", error.c_str());
    }
    // Works on copies because scriptedFailure counts them down; the scenario keeps the original
    // counts.
    s.failures.clear();
    for (const ScriptedFailure &f : s.scenario.failures)
        s.failures.push_back({f.board, f.command, f.err, f.times});
}

void writeLogLine(const Entry &e) {
    State &s = state();
    // The flag is set before the attempt, so a missing name or a failed open is not tried again
    // for each request.
    if (!s.log_file_tried) {
        s.log_file_tried = true;
        const char *path = getenv("FCSIM_LOG");
        // Append mode keeps the lines already in the file, including those of earlier processes.
        if (path && *path)
            s.log_file = fopen(path, "a");
    }
    if (!s.log_file)
        return;
    fprintf(s.log_file,
            "req=0x%lx board=%d cmd=%u small=%d a1=0x%llx a2=0x%llx a3=0x%llx a4=%u a5=%u out=%u "
            "ctl=%u rsv=%d,%d,%u "
            "err=%d in=",
            e.request, e.board, e.command, e.small, (unsigned long long)e.arg1,
            (unsigned long long)e.arg2, (unsigned long long)e.arg3, e.arg4, e.arg5, e.out_size,
            e.control, e.reserved0, e.reserved1, e.reserved, e.err);
    // At most 64 input bytes, 128 hex digits, go to the file; the Entry itself keeps them all.
    for (size_t i = 0; i < e.input.size() && i < 64; i++)
        fprintf(s.log_file, "%02x", e.input[i]);
    fputc('\n', s.log_file);
    // Flushed per line, so the requests made so far are in the file even if the process then ends
    // abruptly.
    fflush(s.log_file);
}

// --- access to the caller's memory -------------------------------------

uint8_t *at(uint64_t address) {
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(address));
}

// Set when a copy to or from the caller met an address the process cannot
// reach (NULL, unmapped, no access): the driver's copy fails there, so the
// whole request fails with EFAULT. Cleared for each request (under the
// model's lock).
bool copy_fault = false;

// Whether n bytes at address can be read (and, with write, written) by the
// process, asked of the kernel as a driver's user copy would find out. The
// copy itself stays an ordinary one, which the sanitizers check against
// the caller's buffers.
bool reachable(uint64_t address, size_t n, bool write) {
    if (!address)
        return false;
    // Scratch space for the probe: the caller's bytes are read into it and, for a write check,
    // written back from it.
    std::vector<uint8_t> bytes(n);
    iovec local{bytes.data(), n};
    iovec remote{at(address), n};
    // Copying within the own process through the kernel reports a bad address as an error or a
    // short count, where a plain access would raise a signal. Anything but the full n means part
    // of the range is out of reach.
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(n))
        return false;
    // Writing back the bytes just read proves the range writable and leaves its contents as they
    // were.
    return !write ||
           process_vm_writev(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
}

// Writes at most cap bytes of n; false (and a fault) when they cannot all
// go there. Kept out of line: the compiler cannot see the caller's buffers
// behind an address.
__attribute__((noinline)) bool put(uint64_t address, uint32_t cap, const void *src, size_t n) {
    // A source longer than cap is cut, and that still counts as success: 256 bytes into a buffer
    // of 100 writes 100 and returns true.
    size_t copy = n < cap ? n : cap;
    // Nothing to copy succeeds before the address is looked at, so a null buffer of size 0 is no
    // fault.
    if (copy == 0)
        return true;
    if (!reachable(address, copy, true)) {
        copy_fault = true;
        return false;
    }
    memcpy(at(address), src, copy);
    return true;
}

// For single words behind pointer arguments, which come without a size of their own. A null
// address faults.
bool putU32(uint64_t address, uint32_t value) {
    return put(address, 4, &value, 4);
}

// Bytes the driver reads from the caller; an address it cannot reach faults.
std::vector<uint8_t> take(uint64_t address, size_t n) {
    std::vector<uint8_t> v;
    // On a fault the result is empty, so a caller must test copy_fault before it indexes the
    // bytes. A length of 0 gives an empty result without a fault, even for a null address.
    if (n && !reachable(address, n, false))
        copy_fault = true;
    else if (n)
        v.assign(at(address), at(address) + n);
    return v;
}

// Bytes kept for the log only, which the driver itself does not read.
std::vector<uint8_t> peek(uint64_t address, size_t n) {
    std::vector<uint8_t> v;
    if (address && n)
        v.assign(at(address), at(address) + n);
    return v;
}

// Frame and CT fields are big-endian, unlike the block and the mailbox words: bytes 00 00 02 00
// give 512.
uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// --- answers -------------------------------------------------------------

struct Request {
    // Refers to the caller's own block, not to a copy.
    const Block &b;
    // Not const: handlers take events off the queue, use up scripted errors and store regions
    // here.
    Board &board;
    // Handlers put the bytes they read from the caller here, and deviceIoctl logs them afterwards,
    // also for a request that fails.
    Entry &entry;
};

int answerStatistics(Request &r) {
    // Keeps the low 32 bits of the argument and reads them as signed, so 0xFFFFFFFF becomes -1,
    // which stands for port 0. Other negative values are refused.
    int32_t port = static_cast<int32_t>(static_cast<uint32_t>(r.b.arg1));
    if (port == -1)
        port = 0;
    if (port < 0 || port >= static_cast<int>(r.board.ports.size()))
        return EINVAL;
    return put(r.b.out_buf, r.b.out_size, &r.board.ports[port].stats, sizeof(HBA_PORTSTATISTICS))
               ? 0
               : EFAULT;
}

// Argument 1 is the local port, argument 2 the index among its discovered ports and argument 3 the
// tag the caller last saw. A bad port gives EINVAL, an index past the end ERANGE.
int answerDiscovered(Request &r) {
    uint32_t port = static_cast<uint32_t>(r.b.arg1), index = static_cast<uint32_t>(r.b.arg2);
    if (port >= r.board.ports.size())
        return EINVAL;
    const Port &p = r.board.ports[port];
    if (index >= p.discovered.size())
        return ERANGE;
    // A copy, so that blanking the id below does not change the scenario.
    HBA_PORTATTRIBUTES a = p.discovered[index];
    // The current tag comes from RefreshInformation and moves with bumpTag. On a mismatch the
    // request still succeeds, and the all-ones id shows the caller that its view is stale.
    if (static_cast<uint32_t>(r.b.arg3) != r.board.tag)
        a.PortFcId = 0xFFFFFFFFu; // the caller's view is older than the driver's
    return put(r.b.out_buf, r.b.out_size, &a, sizeof a) ? 0 : EFAULT;
}

int answerByWwn(Request &r) {
    if (!r.b.arg1)
        return EFAULT;
    r.entry.extra = take(r.b.arg1, 8);
    // Without the eight bytes extra is empty, and the comparisons below would read past its end.
    if (copy_fault)
        return EFAULT;
    const uint8_t *wwn = r.entry.extra.data();
    // For each local port its own name is compared first, then the ports discovered behind it; the
    // first match is the answer.
    for (const Port &p : r.board.ports) {
        if (memcmp(p.attr.PortWWN.wwn, wwn, 8) == 0)
            return put(r.b.out_buf, r.b.out_size, &p.attr, sizeof p.attr) ? 0 : EFAULT;
        for (const HBA_PORTATTRIBUTES &d : p.discovered)
            if (memcmp(d.PortWWN.wwn, wwn, 8) == 0)
                return put(r.b.out_buf, r.b.out_size, &d, sizeof d) ? 0 : EFAULT;
    }
    return ERANGE;
}

int answerMapping(Request &r) {
    // Capacity in entries, counted apart from the buffer size in bytes.
    uint32_t capacity = static_cast<uint32_t>(r.b.arg1);
    uint32_t n = static_cast<uint32_t>(r.board.mappings.size());
    if (!r.b.out_buf)
        return EFAULT;
    // Too many mappings: the caller gets the needed count alone and can come back with a larger
    // buffer.
    if (n > capacity) {
        putU32(r.b.out_buf, n);
        return ERANGE;
    }
    // The offset of the entry array is used, not 4, because the structure may have padding after
    // its count.
    std::vector<uint8_t> answer(offsetof(HBA_FCPTARGETMAPPING, entry) +
                                n * sizeof(HBA_FCPSCSIENTRY));
    memcpy(answer.data(), &n, 4);
    if (n)
        memcpy(answer.data() + offsetof(HBA_FCPTARGETMAPPING, entry), r.board.mappings.data(),
               n * sizeof(HBA_FCPSCSIENTRY));
    // The result can be ignored here: a failed copy sets copy_fault, and deviceIoctl turns that
    // into EFAULT. Several handlers below rely on the same rule.
    put(r.b.out_buf, r.b.out_size, answer.data(), answer.size());
    return 0;
}

int answerEvents(Request &r) {
    uint32_t capacity = static_cast<uint32_t>(r.b.arg1);
    // Gives the smaller of the board's event count and the caller's capacity: 5 events and room
    // for 3 give 3. The board's count is not lowered, so a second call answers the same.
    uint32_t n = r.board.events < capacity ? r.board.events : capacity;
    std::vector<HBA_EVENTINFO> events(n);
    for (uint32_t i = 0; i < n; i++) {
        memset(&events[i], 0, sizeof events[i]);
        events[i].EventCode = HBA_EVENT_LINK_UP;
    }
    if (!r.b.arg2 || !r.b.arg3)
        return EFAULT;
    put(r.b.out_buf, r.b.out_size, events.data(), n * sizeof(HBA_EVENTINFO));
    putU32(r.b.arg2, n);
    putU32(r.b.arg3, r.board.missed_events);
    return 0;
}

// Common transport: the name server at 0xFFFFFC answers GSPN_ID and GSNN_NN.
int answerCt(Request &r) {
    uint32_t destination = static_cast<uint32_t>(r.b.arg3);
    uint32_t length = r.b.arg4, cap = r.b.arg5;
    // Byte 16 is where the command's own data begins; the reads of bytes 0 to 9 below depend on
    // this minimum.
    if (!r.b.arg1 || !r.b.arg2 || length < 16)
        return EINVAL;
    r.entry.input = take(r.b.arg1, length);
    if (copy_fault)
        return EFAULT;
    // Logs the destination's four bytes in host order, so a test can see where the request was
    // sent.
    r.entry.extra.assign(reinterpret_cast<uint8_t *>(&destination),
                         reinterpret_cast<uint8_t *>(&destination) + 4);
    // No other address answers, which looks to the caller like a request that timed out.
    if (destination != 0xFFFFFC)
        return ETIMEDOUT;
    const uint8_t *req = r.entry.input.data();
    // The command code is the big-endian pair at bytes 8 and 9.
    uint16_t code = static_cast<uint16_t>(req[8] << 8 | req[9]);
    const NameServerEntry *found = nullptr;
    std::string name;
    for (const NameServerEntry &ns : scenarioRef().nameserver) {
        // Each code checks its own length before it reads its key at byte 16: a 24-bit port id in
        // the low part of a 4-byte word here, an 8-byte node name in the other branch.
        if (code == 0x0118 && length >= 20 && (be32(req + 16) & 0xFFFFFF) == ns.port_id) {
            found = &ns;
            name = ns.port_symbolic_name;
        } else if (code == 0x0139 && length >= 24 && memcmp(req + 16, ns.node_wwn, 8) == 0) {
            found = &ns;
            name = ns.node_symbolic_name;
        }
        if (found)
            break;
    }
    std::vector<uint8_t> answer(16, 0);
    // The answer starts with the first 8 bytes of the request; the next 8 are zero except for the
    // response code set below.
    memcpy(answer.data(), req, 8);
    // The name's length goes into a single byte, so 255 is the longest that can be sent. A name of
    // 5 characters gives 16 + 1 + 5 = 22 bytes.
    if (found && name.size() < 256) {
        answer[8] = 0x80;
        answer[9] = 0x02;
        answer.push_back(static_cast<uint8_t>(name.size()));
        answer.insert(answer.end(), name.begin(), name.end());
    } else {
        answer[8] = 0x80;
        answer[9] = 0x01; // FS_RJT
    }
    // Reports the bytes that really fit: a 22-byte answer into a 20-byte buffer reports 20.
    uint32_t written = static_cast<uint32_t>(answer.size() < cap ? answer.size() : cap);
    put(r.b.arg2, cap, answer.data(), answer.size());
    putU32(r.b.out_buf, written);
    return 0;
}

// SCSI and FCP pass-through: frame at arg1 (arg4 bytes), names at arg3,
// sense buffer at arg2 (small bytes), data to the output buffer.
int answerScsi(Request &r) {
    // The frame must reach byte 32: the LUN takes bytes 0 to 7, the CDB starts at 12 and the
    // expected data length is at 28.
    if (!r.b.arg1 || !r.b.arg3 || r.b.arg4 < 32)
        return EINVAL;
    r.entry.input = take(r.b.arg1, r.b.arg4);
    // Two 8-byte names, of which the second is the target. The same buffer later takes the two
    // result lengths, so it has to be read first.
    r.entry.extra = take(r.b.arg3, 16);
    if (copy_fault)
        return EFAULT;
    const uint8_t *frame = r.entry.input.data();
    const uint8_t *target = r.entry.extra.data() + 8;
    const uint8_t *cdb = frame + 12;
    uint32_t expected = be32(frame + 28);
    const ScsiAnswer *answer = nullptr;
    bool target_known = false;
    for (const ScsiAnswer &a : r.board.scsi) {
        if (memcmp(a.wwn, target, 8) != 0)
            continue;
        // Noted before LUN and opcode are compared, which separates a target that does not exist
        // (ENXIO) from one that has no answer for this command (sense data).
        target_known = true;
        if (memcmp(a.lun, frame, 8) != 0 || a.opcode != cdb[0])
            continue;
        // An answer with a page fits when the low bit of CDB byte 1 is set and byte 2 names that
        // page. A negative page fits any request, so an answer for one page must come before a
        // general one with the same opcode.
        if (a.page >= 0 && ((cdb[1] & 1) == 0 || cdb[2] != a.page))
            continue;
        answer = &a;
        break;
    }
    if (!target_known)
        return ENXIO;
    static const uint8_t kIllegalRequest[18] = {0x70, 0, 0x05, 0,    0, 0, 0, 10, 0,
                                                0,    0, 0,    0x20, 0, 0, 0, 0,  0};
    // A scripted errno ends the request before data, sense or lengths are written.
    if (answer && answer->err)
        return answer->err;
    std::vector<uint8_t> data, sense;
    if (answer) {
        data = answer->data;
        sense = answer->sense;
    } else {
        // Known target but no matching answer: the request itself succeeds and the refusal travels
        // as sense data.
        sense.assign(kIllegalRequest, kIllegalRequest + sizeof kIllegalRequest);
    }
    // Data is limited by the output buffer and by the length in the frame. With 512 bytes of room,
    // 36 expected and 96 in the scenario, 36 are sent.
    uint32_t data_cap = r.b.out_size < expected ? r.b.out_size : expected;
    uint32_t sense_cap = r.b.small > 0 ? static_cast<uint32_t>(r.b.small) : 0;
    uint32_t got_data = static_cast<uint32_t>(data.size() < data_cap ? data.size() : data_cap);
    uint32_t got_sense = static_cast<uint32_t>(sense.size() < sense_cap ? sense.size() : sense_cap);
    // A missing buffer matters only when there are bytes for it, so a command without data may
    // pass null.
    if ((got_data && !r.b.out_buf) || (got_sense && !r.b.arg2))
        return EFAULT;
    put(r.b.out_buf, got_data, data.data(), got_data);
    put(r.b.arg2, got_sense, sense.data(), got_sense);
    // Replaces the first name in the argument 3 buffer: data length in the first word, sense
    // length in the second.
    putU32(r.b.arg3, got_data);
    // the sense bytes the target returned, also those that found no room
    putU32(r.b.arg3 + 4, static_cast<uint32_t>(sense.size()));
    return 0;
}

// --- configuration regions -------------------------------------------------

const uint16_t kRegionEmpty = 0xFFFD;
const size_t kMailboxData = 20; // mailbox word 5: region data without an extension packet

// Dump (0x17) and update-configuration (0x1B) mailboxes against the board's
// region store. Word 2: region id in bits 0-15, offset (dump) or byte count
// (update) in bits 16-31; word 4: words wanted (dump).
void regionMailbox(Request &r, std::vector<uint8_t> &mailbox, uint8_t code) {
    // Word 4 ends at byte 20, so a shorter mailbox goes back unchanged.
    if (mailbox.size() < 20)
        return;
    uint32_t word1, word2, word4;
    memcpy(&word1, mailbox.data() + 4, 4);
    memcpy(&word2, mailbox.data() + 8, 4);
    memcpy(&word4, mailbox.data() + 16, 4);
    uint32_t id = word2 & 0xFFFF, half = word2 >> 16;
    uint16_t status = 0;
    if (code == 0x17) {
        auto it = r.board.regions.find(id);
        uint32_t n = 0;
        if (it == r.board.regions.end()) {
            status = kRegionEmpty;
        } else {
            const std::vector<uint8_t> &data = it->second;
            // An offset at or past the end leaves 0 bytes, which is still a success.
            size_t left = half < data.size() ? data.size() - half : 0;
            // Multiplied as size_t, since a large word count times 4 would not fit in 32 bits.
            n = static_cast<uint32_t>(left < size_t(word4) * 4 ? left : size_t(word4) * 4);
            // With an extension packet the data goes there, not into the mailbox. The packet
            // starts with the input and output sizes, one word each, and its data begins at byte
            // 9.
            if (r.b.arg3) {
                uint32_t ext_out;
                memcpy(&ext_out, at(r.b.arg3) + 4, 4);
                if (n > ext_out)
                    n = ext_out;
                put(r.b.arg3 + 9, ext_out, data.data() + half, n);
            } else {
                // Without a packet the data follows mailbox word 4 and has to fit the output
                // buffer. With a buffer of 256 bytes, 236 are free, so a 300-byte region asked for
                // with 100 words returns 236.
                size_t room = r.b.out_size > kMailboxData ? r.b.out_size - kMailboxData : 0;
                if (n > room)
                    n = static_cast<uint32_t>(room);
                // Grown before the copy; n was limited to the output buffer, so the caller can
                // receive all of it.
                if (mailbox.size() < kMailboxData + n)
                    mailbox.resize(kMailboxData + n, 0);
                if (n)
                    memcpy(mailbox.data() + kMailboxData, data.data() + half, n);
            }
        }
        // Word 4 asked in words and answers in bytes, 0 for a missing region.
        memcpy(mailbox.data() + 16, &n, 4);
    } else if ((word1 & 0xF) == 2) {
        std::vector<uint8_t> data;
        if (r.b.arg3) {
            uint32_t ext_in;
            memcpy(&ext_in, at(r.b.arg3), 4);
            // The byte count in the command may not reach beyond the input size the packet
            // declares; the smaller of the two is taken.
            data = take(r.b.arg3 + 9, half < ext_in ? half : ext_in);
        } else if (r.entry.input.size() > kMailboxData) {
            size_t n = r.entry.input.size() - kMailboxData;
            data.assign(r.entry.input.begin() + kMailboxData,
                        r.entry.input.begin() + kMailboxData + (half < n ? half : n));
        }
        // Replaces the whole region, and creates it if the board had none with this id.
        r.board.regions[id] = data;
    }
    mailbox[2] = static_cast<uint8_t>(status);
    mailbox[3] = static_cast<uint8_t>(status >> 8);
}

// ReadConfigRegion: region arg4 into the output buffer, bytes returned at arg1,
// adapter status at arg2.
int answerRegionRead(Request &r) {
    if (!r.b.arg1 || !r.b.arg2)
        return EFAULT;
    auto it = r.board.regions.find(r.b.arg4);
    uint32_t n = 0, status = 0;
    // A missing region is not an errno: the request succeeds with length 0 and the adapter status
    // tells the reason. A region that exists but is empty gives length 0 with status 0.
    if (it == r.board.regions.end()) {
        status = kRegionEmpty;
    } else {
        n = static_cast<uint32_t>(it->second.size() < r.b.out_size ? it->second.size()
                                                                   : r.b.out_size);
        put(r.b.out_buf, n, it->second.data(), n);
    }
    putU32(r.b.arg1, n);
    putU32(r.b.arg2, status);
    return 0;
}

// WriteConfigRegion: arg5 bytes of region arg4 from the output buffer, status at arg1.
int answerRegionWrite(Request &r) {
    if (!r.b.arg1 || !r.b.out_buf)
        return EFAULT;
    // The output buffer is the source here. The smaller of the length argument and the buffer size
    // is read.
    r.entry.input = take(r.b.out_buf, r.b.arg5 < r.b.out_size ? r.b.arg5 : r.b.out_size);
    if (copy_fault)
        return EFAULT;
    // Reached only after a good copy, so a faulting write leaves the old region in place.
    r.board.regions[r.b.arg4] = r.entry.input;
    putU32(r.b.arg1, 0);
    return 0;
}

// GetFcfEntry: FCF answer of index arg4 (0xFFFF the first), next index at
// arg1, record count at arg2.
int answerFcf(Request &r) {
    if (!r.b.arg1 || !r.b.arg2)
        return EFAULT;
    uint32_t index = r.b.arg4 == 0xFFFF ? 0 : r.b.arg4;
    std::vector<uint8_t> answer(556, 0);
    // 0xFFFF has two meanings: in the request it asks for the first record, in the answer it says
    // there is no further one. With 3 records the next index runs 1, 2, 0xFFFF.
    uint32_t next = 0xFFFF;
    // An index past the end still succeeds, with 556 zero bytes and no next index.
    if (index < r.board.fcf.size()) {
        answer = r.board.fcf[index];
        if (index + 1 < r.board.fcf.size())
            next = index + 1;
    }
    put(r.b.out_buf, r.b.out_size, answer.data(), answer.size());
    putU32(r.b.arg1, next);
    putU32(r.b.arg2, static_cast<uint32_t>(r.board.fcf.size()));
    return 0;
}

// PollEvent: the board's oldest event. arg1 data length, arg2 event
// word, arg3 the 12-byte header {type, category, subcategory}.
int answerEventPoll(Request &r) {
    if (!r.b.arg1 || !r.b.arg2 || !r.b.arg3)
        return EFAULT;
    // An empty queue answers EAGAIN without writing anything. Whether delivery was started is not
    // checked.
    if (r.board.pending.empty())
        return EAGAIN;
    const PendingEvent &e = r.board.pending.front();
    uint32_t length = static_cast<uint32_t>(e.data.size());
    // Written before the size check so that a caller answered EFBIG knows how large a buffer it
    // needs. The event stays queued for that next attempt.
    putU32(r.b.arg1, length);
    if (length > r.b.out_size)
        return EFBIG;
    put(r.b.out_buf, r.b.out_size, e.data.data(), length);
    putU32(r.b.arg2, e.word);
    uint32_t header[3] = {e.type, e.category, e.subcategory};
    put(r.b.arg3, 12, header, 12);
    // Must come last: e refers to the element removed here.
    r.board.pending.erase(r.board.pending.begin());
    return 0;
}

// Mailbox command: the mailbox at arg1 (arg2 bytes in), an optional
// extension packet at arg3, the completed mailbox back to the output buffer.
int answerMailbox(Request &r) {
    if (!r.b.arg1)
        return EFAULT;
    uint32_t in = static_cast<uint32_t>(r.b.arg2);
    if (in > 2048)
        return EINVAL;
    r.entry.input = take(r.b.arg1, in);
    if (copy_fault)
        return EFAULT;
    if (r.b.arg3) {
        uint32_t ext_in, ext_out;
        memcpy(&ext_in, at(r.b.arg3), 4);
        memcpy(&ext_out, at(r.b.arg3) + 4, 4);
        // Both sizes are bounded before either is used as a length.
        if (ext_in > 2048 || ext_out > 2048)
            return EINVAL;
        // The 9 header bytes are logged together with the input data.
        r.entry.extra = take(r.b.arg3, 9 + ext_in);
    }
    // Byte 1 is the command code. A mailbox too short to have one counts as code 0.
    uint8_t code = in >= 2 ? r.entry.input[1] : 0;
    std::vector<uint8_t> mailbox(r.entry.input);
    // The mailbox is made at least as long as the output buffer, because the copy back takes
    // out_size bytes from it. With 256 bytes in and 512 out, the added 256 are zero.
    mailbox.resize(r.b.out_size > mailbox.size() ? r.b.out_size : mailbox.size(), 0);
    // The adapter store has the first say. A board with a store never reaches the rules or the
    // region mailboxes below.
    if (storeMailbox(r.board.number, mailbox)) {
        put(r.b.out_buf, r.b.out_size, mailbox.data(), r.b.out_size);
        return 0;
    }
    // A scenario rule for this code replaces the built-in region handling entirely, so this must
    // be known before regionMailbox changes anything.
    bool ruled = false;
    for (const MailboxRule &rule : r.board.mailbox)
        ruled |= rule.code == code;
    if (!ruled && (code == 0x17 || code == 0x1B))
        regionMailbox(r, mailbox, code);
    for (MailboxRule &rule : r.board.mailbox) {
        if (rule.code != code)
            continue;
        // Each request uses up one error from the front; once they are gone the rule gives its
        // normal answer. This changes the live scenario until the next load.
        if (!rule.errors.empty()) {
            int err = rule.errors.front();
            rule.errors.erase(rule.errors.begin());
            return err;
        }
        if (mailbox.size() >= 4) {
            mailbox[2] = static_cast<uint8_t>(rule.status);
            mailbox[3] = static_cast<uint8_t>(rule.status >> 8);
        }
        // Pairs of word index and value; a word that does not fit whole in the mailbox is skipped.
        for (const auto &w : rule.words)
            if ((w.first + 1) * 4 <= mailbox.size())
                memcpy(mailbox.data() + w.first * 4, &w.second, 4);
        // The reply goes behind the 9-byte packet header and is cut to the output size the caller
        // declared.
        if (r.b.arg3 && !rule.ext_reply.empty()) {
            uint32_t ext_out;
            memcpy(&ext_out, at(r.b.arg3) + 4, 4);
            put(r.b.arg3 + 9, ext_out, rule.ext_reply.data(), rule.ext_reply.size());
        }
        // The first rule for a code answers; later ones with the same code are not reached.
        break;
    }
    // With no rule and no region command the caller gets its own mailbox back, padded with zeros
    // if the output buffer is longer.
    put(r.b.out_buf, r.b.out_size, mailbox.data(), r.b.out_size);
    return 0;
}

// A list whose count the caller's capacity may not hold: E2BIG with the
// needed count written back.
int answerList(Request &r, uint32_t capacity, size_t count_offset, uint32_t count,
               uint32_t entry_size) {
    // Checked first because the count goes into the output buffer even when the list does not fit.
    if (!r.b.out_buf)
        return EFAULT;
    if (count > capacity) {
        put(r.b.out_buf + count_offset, 4, &count, 4);
        return E2BIG;
    }
    // The entries are filled with 0x5A, so a test can tell written entries from untouched zeros,
    // while the bytes before the count are zero. Two entries of 72 bytes with the count at offset
    // 4 make 8 + 144 = 152 bytes.
    std::vector<uint8_t> answer(count_offset + 4 + size_t(count) * entry_size, 0x5A);
    memset(answer.data(), 0, count_offset);
    memcpy(answer.data() + count_offset, &count, 4);
    put(r.b.out_buf, r.b.out_size, answer.data(), answer.size());
    return 0;
}

// Sends one decoded command to its handler and returns 0 or an errno. A handler may return 0 after
// a failed copy, since deviceIoctl checks copy_fault afterwards.
int answer(Request &r) {
    const Block &b = r.b;
    Board &board = r.board;
    switch (static_cast<DriverCommand>(b.command)) {
    case DriverCommand::GetBoardInfo:
        return put(b.out_buf, b.out_size, board.info, sizeof board.info) ? 0 : EFAULT;
    case DriverCommand::SetBoardEnvironment: {
        uint32_t value = static_cast<uint32_t>(b.arg1), reply;
        // Values 16 to 20 are accepted. The reply is the distance from 16, so 18 answers 2, except
        // that 16 first uses up the replies the scenario lists for it.
        if (value < 16 || value > 20)
            return EINVAL;
        if (value == 16 && !board.env16.empty()) {
            reply = board.env16.front();
            board.env16.erase(board.env16.begin());
        } else {
            reply = value - 16;
        }
        return put(b.out_buf, b.out_size, &reply, 4) ? 0 : EFAULT;
    }
    case DriverCommand::GetDriverInfo:
        return put(b.out_buf, b.out_size, board.drvinfo, sizeof board.drvinfo) ? 0 : EFAULT;
    case DriverCommand::GetAdapterAttributes:
        return put(b.out_buf, b.out_size, &board.adapter, sizeof board.adapter) ? 0 : EFAULT;
    case DriverCommand::GetAdapterPortAttributes: {
        uint32_t port = static_cast<uint32_t>(b.arg1);
        if (port >= board.ports.size())
            return EINVAL;
        return put(b.out_buf, b.out_size, &board.ports[port].attr, sizeof(HBA_PORTATTRIBUTES))
                   ? 0
                   : EFAULT;
    }
    case DriverCommand::GetPortStatistics:
        return answerStatistics(r);
    case DriverCommand::GetDiscoveredPortAttributes:
    case DriverCommand::GetPortAttributesByIndex:
        return answerDiscovered(r);
    case DriverCommand::GetPortAttributesByWwn:
        return answerByWwn(r);
    case DriverCommand::GetFcpTargetMapping:
        return answerMapping(r);
    case DriverCommand::RefreshInformation:
        // The tag returned here is what discovered-port requests must send back to count as
        // current.
        return put(b.out_buf, b.out_size, &board.tag, 4) ? 0 : EFAULT;
    case DriverCommand::GetEventBuffer:
        return answerEvents(r);
    case DriverCommand::CtPassThrough:
        return answerCt(r);
    case DriverCommand::ScsiPassThrough:
    case DriverCommand::FcpPassThrough:
        return answerScsi(r);
    case DriverCommand::IssueMailbox:
        return answerMailbox(r);
    case DriverCommand::GetFcfEntry:
        return answerFcf(r);
    case DriverCommand::StartEventDelivery:
        // The flag is only reported by delivering(); polling works without it.
        board.delivering = true;
        return 0;
    case DriverCommand::EndEventDelivery:
        board.delivering = false;
        return 0;
    case DriverCommand::PollEvent:
        return answerEventPoll(r);
    case DriverCommand::InjectSanDiagEvent:
        // An unreachable address needs no test here: take sets copy_fault and deviceIoctl answers
        // EFAULT.
        r.entry.input = take(b.arg1, 8);
        return 0;
    case DriverCommand::ReadConfigRegion:
        return answerRegionRead(r);
    case DriverCommand::WriteConfigRegion:
        return answerRegionWrite(r);
    case DriverCommand::IssueVorlaCommand:
        r.entry.input = take(b.arg1, b.arg2);
        if (copy_fault)
            return EFAULT;
        return put(b.out_buf, b.out_size, board.vorla.data(), board.vorla.size()) ? 0 : EFAULT;
    case DriverCommand::GetNodeTable: {
        size_t own = board.node_entries.size();
        // Seven words a row: the scenario's own entries first, then generated ones. With 2 own
        // entries and 3 generated, the table has 5 rows, 140 bytes.
        std::vector<uint32_t> table((own + board.nodes) * 7, 0);
        for (size_t i = 0; i < own; i++) {
            table[i * 7] = board.node_entries[i].first;
            table[i * 7 + 1] = static_cast<uint32_t>(i + 1);
            memcpy(&table[i * 7 + 2], board.node_entries[i].second.data(), 8);
        }
        for (uint32_t i = 0; i < board.nodes; i++) {
            // Generated ids count up from 0x010001, and the number in the second word starts again
            // at 1.
            table[(own + i) * 7] = 0x010000 + i + 1;
            table[(own + i) * 7 + 1] = i + 1;
        }
        return put(b.out_buf, b.out_size, table.data(), table.size() * 4) ? 0 : EFAULT;
    }
    case DriverCommand::GetConfigParams: {
        // Records of 132 bytes, zero except for a name such as param0 in the first 32.
        std::vector<uint8_t> table(size_t(board.cfg_params) * 132, 0);
        for (uint32_t i = 0; i < board.cfg_params; i++)
            snprintf(reinterpret_cast<char *>(&table[i * 132]), 32, "param%u", i);
        return put(b.out_buf, b.out_size, table.data(), table.size()) ? 0 : EFAULT;
    }
    case DriverCommand::GetNodeStatistics:
        return answerList(r, static_cast<uint32_t>(b.arg2), 4, board.list_count[b.command], 72);
    case DriverCommand::GetVirtualPortList:
        // This command has no capacity argument: the first word of the output buffer carries the
        // capacity in and the count out. Without a buffer the 0 is never used, as answerList fails
        // first.
        return answerList(r, b.out_buf ? *reinterpret_cast<uint32_t *>(at(b.out_buf)) : 0, 0,
                          board.list_count[b.command], 20);
    case DriverCommand::GetAllNodeInfoByWwn:
        return answerList(r, static_cast<uint32_t>(b.arg2), 0, board.list_count[b.command], 308);
    case DriverCommand::GetFcpBindList:
        return answerList(r, static_cast<uint32_t>(b.arg1), 0, board.list_count[b.command], 32);
    case DriverCommand::GetQosLinkSpeed:
        return put(b.out_buf, b.out_size, &board.qos_speed, 2) ? 0 : EFAULT;
    case DriverCommand::ReadPciConfig: {
        uint32_t offset = static_cast<uint32_t>(b.arg1), length = static_cast<uint32_t>(b.arg2);
        // Testing the offset first makes the subtraction valid, and no sum of two large values can
        // wrap.
        if (offset > sizeof board.pci_config || length > sizeof board.pci_config - offset)
            return EINVAL;
        return put(b.out_buf, b.out_size, board.pci_config + offset, length) ? 0 : EFAULT;
    }
    case DriverCommand::WritePciConfig:
    case DriverCommand::WriteMemory:
        r.entry.input = take(b.out_buf, b.arg2);
        if (copy_fault)
            return EFAULT; // nothing reaches the adapter
        // The result is ignored on purpose of the flow: a board without a store accepts the write
        // and the bytes are seen in the log.
        storeWriteMem(board.number, static_cast<uint32_t>(b.arg1), r.entry.input);
        return 0;
    case DriverCommand::ReadMemory: {
        std::vector<uint8_t> bytes;
        // Sources in order: the board's store, then the scenario's bytes for this command, then
        // nothing.
        if (storeReadMem(board.number, static_cast<uint32_t>(b.arg1), static_cast<uint32_t>(b.arg2),
                         &bytes))
            return put(b.out_buf, b.out_size, bytes.data(), bytes.size()) ? 0 : EFAULT;
        auto it = board.blobs.find(b.command);
        if (it != board.blobs.end())
            return put(b.out_buf, b.out_size, it->second.data(), it->second.size()) ? 0 : EFAULT;
        // Memory the scenario does not give is left as the caller had it,
        // but the copy of the length asked for still needs a buffer.
        uint32_t length =
            static_cast<uint32_t>(b.arg2) < b.out_size ? static_cast<uint32_t>(b.arg2) : b.out_size;
        // reachable is used as a check alone; it leaves the buffer's contents unchanged.
        return length && !reachable(b.out_buf, length, true) ? EFAULT : 0;
    }
    case DriverCommand::WriteControlRegister:
        r.entry.input = peek(b.out_buf, 4); // the value itself comes in argument 2
        return 0;
    case DriverCommand::SetRnidMgmtInfo: {
        std::vector<uint8_t> info = take(b.arg1, b.small > 0 ? static_cast<size_t>(b.small) : 0);
        if (copy_fault)
            return EFAULT;
        r.entry.input = info;
        // The stored record has a fixed size: a shorter one is padded with zeros and a longer one
        // cut, while the log keeps the bytes as sent.
        info.resize(sizeof board.mgmt_info, 0);
        memcpy(board.mgmt_info, info.data(), sizeof board.mgmt_info);
        return 0;
    }
    case DriverCommand::GetRnidMgmtInfo: {
        auto it = board.blobs.find(b.command);
        // Bytes given by the scenario hide whatever SetRnidMgmtInfo stored.
        if (it != board.blobs.end())
            return put(b.out_buf, b.out_size, it->second.data(), it->second.size()) ? 0 : EFAULT;
        return put(b.out_buf, b.out_size, board.mgmt_info, sizeof board.mgmt_info) ? 0 : EFAULT;
    }
    case DriverCommand::ReadControlRegister: {
        // The scenario's value is the default; the store overwrites it when the board has one.
        uint32_t value = board.ctl_reg;
        storeReadCtlReg(board.number, static_cast<uint32_t>(b.arg1), &value);
        return put(b.out_buf, b.out_size, &value, 4) ? 0 : EFAULT;
    }
    case DriverCommand::SendManagementCommand:
        return put(b.out_buf, b.out_size, &board.mgmt_answer, 4) ? 0 : EFAULT;
    case DriverCommand::SendRnid:
        if (!b.arg2)
            return EFAULT;
        put(b.out_buf, b.out_size, board.rnid.data(), board.rnid.size());
        // Reports the full size of the record, also when the buffer took less of it.
        putU32(b.arg2, static_cast<uint32_t>(board.rnid.size()));
        return 0;
    default: {
        // Records this model does not interpret: the scenario's bytes, if any.
        auto it = board.blobs.find(b.command);
        if (it != board.blobs.end())
            return put(b.out_buf, b.out_size, it->second.data(), it->second.size()) ? 0 : EFAULT;
        // A command without scenario bytes succeeds and leaves the caller's buffers alone.
        return 0;
    }
    }
}

// Returns the errno of the first failure that fits, or 0. A call that finds one uses it up by one,
// so this must run once per request.
int scriptedFailure(int board, uint32_t command) {
    for (auto &f : state().failures) {
        if ((f.board != -1 && f.board != board) || f.command != command || f.times == 0)
            continue;
        // Negative counts are left alone, which makes such a failure permanent.
        if (f.times > 0)
            f.times--;
        return f.err;
    }
    return 0;
}

} // namespace

// Takes no lock. The reference stays valid, but load() replaces what it shows.
const Scenario &scenarioRef() {
    return state().scenario;
}

bool load(const std::string &text, std::string *error) {
    std::lock_guard<std::recursive_mutex> g(lock());
    State &s = state();
    Scenario fresh;
    bool ok = parseScenario(text, &fresh, error);
    // The new scenario takes effect even when parsing failed, with what was read so far. Open
    // descriptors, the byte stream and the recording switch are not reset.
    s.scenario = fresh;
    s.loaded = true;
    s.log.clear();
    s.failures.clear();
    for (const ScriptedFailure &f : s.scenario.failures)
        s.failures.push_back({f.board, f.command, f.err, f.times});
    return ok;
}

bool loadFile(const std::string &path, std::string *error) {
    std::string text;
    // An unreadable file returns before load(), so the scenario and log in place stay.
    if (!readFile(path, &text)) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    return load(text, error);
}

void setRecording(bool on) {
    std::lock_guard<std::recursive_mutex> g(lock());
    // Must come before the assignment: the first ensureLoaded reads FCSIM_RECORD and would
    // otherwise overwrite this choice at the next request.
    ensureLoaded();
    state().recording = on;
    if (!on)
        state().log.clear();
}

std::vector<Entry> log() {
    std::lock_guard<std::recursive_mutex> g(lock());
    return state().log;
}

void clearLog() {
    std::lock_guard<std::recursive_mutex> g(lock());
    state().log.clear();
}

void setRegion(int board, uint32_t id, const std::vector<uint8_t> &bytes, bool present) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    for (Board &b : state().scenario.boards)
        if (b.number == board) {
            // Present with no bytes differs from removed: the first reads as length 0 with status
            // 0, the second with the empty-region status.
            if (present)
                b.regions[id] = bytes;
            else
                b.regions.erase(id);
        }
}

void answerFromBytes(const uint8_t *data, size_t size) {
    std::lock_guard<std::recursive_mutex> g(lock());
    state().stream = data;
    // The size is forced to 0 with a null pointer, so no length is left without data.
    state().stream_left = data ? size : 0;
}

std::vector<uint8_t> region(int board, uint32_t id, bool *present) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    for (const Board &b : state().scenario.boards)
        if (b.number == board) {
            auto it = b.regions.find(id);
            if (present)
                *present = it != b.regions.end();
            return it != b.regions.end() ? it->second : std::vector<uint8_t>();
        }
    if (present)
        *present = false;
    return {};
}

// The caller must hold the lock. The pointer is good until a new scenario is loaded.
Board *boardNumbered(int number) {
    for (Board &b : state().scenario.boards)
        if (b.number == number)
            return &b;
    return nullptr;
}

void postEvent(int board, uint32_t type, uint32_t category, uint32_t subcategory, uint32_t word,
               const std::vector<uint8_t> &data) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    // An event for a board the scenario does not have is dropped silently.
    if (Board *b = boardNumbered(board))
        b->pending.push_back({type, category, subcategory, word, data});
}

size_t pendingEvents(int board) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    Board *b = boardNumbered(board);
    return b ? b->pending.size() : 0;
}

bool delivering(int board) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    Board *b = boardNumbered(board);
    return b && b->delivering;
}

int openDescriptors() {
    std::lock_guard<std::recursive_mutex> g(lock());
    return static_cast<int>(state().open.size());
}

void fail(int board, uint32_t command, int err, int times) {
    std::lock_guard<std::recursive_mutex> g(lock());
    // Loading first matters: a later ensureLoaded would clear the list and this failure with it.
    ensureLoaded();
    // Placed in front, so it wins over the scenario's failures and over earlier calls for the same
    // command.
    state().failures.insert(state().failures.begin(), {board, command, err, times});
}

void bumpTag(int board) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    for (Board &b : state().scenario.boards)
        if (b.number == board)
            b.tag++;
}

int deviceOpen(const char *path, int flags) {
    (void)flags;
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    const Scenario &sc = state().scenario;
    // The node must be a character device with the driver's major number,
    // as a real open of a stale node would not reach the driver.
    struct stat st;
    // realStat has to leave errno set, since it is passed on as it is.
    if (realStat(path, &st) != 0)
        return -1;
    // The major number is taken from the bits above the low 8 of the device number: 0xFA00 gives
    // 250.
    if (!S_ISCHR(st.st_mode) || (st.st_rdev >> 8) != static_cast<dev_t>(sc.major) || sc.absent) {
        errno = ENXIO;
        return -1;
    }
    // A memory file gives a real descriptor from the kernel, so its number cannot collide with
    // another open file of the process.
    int fd = memfd_create("nrvqmbz", MFD_CLOEXEC);
    if (fd >= 0)
        state().open.insert(fd);
    return fd;
}

void deviceClose(int fd) {
    // Only forgets the descriptor, so that later requests on it give EBADF; closing it is left to
    // the caller.
    std::lock_guard<std::recursive_mutex> g(lock());
    state().open.erase(fd);
}

int deviceIoctl(int fd, unsigned long request, void *arg) {
    std::lock_guard<std::recursive_mutex> g(lock());
    ensureLoaded();
    State &s = state();
    // A foreign or closed descriptor is refused before an entry exists, so it does not show up in
    // the log.
    if (!s.open.count(fd)) {
        errno = EBADF;
        return -1;
    }
    Entry e;
    e.request = request;
    int err = 0;
    // A wrong request number or a null block is logged too, with just the number and the errno
    // filled in.
    if (request != kRequest) {
        err = ENOTTY;
    } else if (!arg) {
        err = EFAULT;
    } else {
        const Block &b = *static_cast<const Block *>(arg);
        // The fields are copied before any answer is written, so the log shows the block as it
        // arrived.
        e.board = b.board;
        e.reserved0 = b.reserved0;
        e.reserved1 = b.reserved1;
        e.small = b.small;
        e.arg1 = b.arg1;
        e.arg2 = b.arg2;
        e.arg3 = b.arg3;
        e.out_buf = b.out_buf;
        e.command = b.command;
        e.out_size = b.out_size;
        e.arg4 = b.arg4;
        e.arg5 = b.arg5;
        e.control = b.control;
        e.reserved = b.reserved;
        Board *board = nullptr;
        for (Board &candidate : s.scenario.boards)
            if (candidate.number == b.board)
                board = &candidate;
        // A fault left over from an earlier request would otherwise fail this one.
        copy_fault = false;
        // The order decides which failure shows. A silent scenario fails everything, the revision
        // handshake works without a matching board, and in stream mode scripted failures apply
        // only to the handshake and the board probe.
        if (s.scenario.silent)
            err = EIO;
        else if (is(b, DriverCommand::GetInterfaceRevision))
            err = scriptedFailure(b.board, b.command);
        else if (!board)
            err = ENODEV;
        else if (s.stream && !is(b, DriverCommand::GetBoardInfo))
            err = streamAnswer(s, b);
        else
            err = scriptedFailure(b.board, b.command);
        bool handshake = is(b, DriverCommand::GetInterfaceRevision);
        // A streamed success has already written its answer, so answer() must not write over it.
        // The handshake and the board probe still get their normal answers in that mode.
        if (err == 0 && !(s.stream && !handshake && !is(b, DriverCommand::GetBoardInfo))) {
            if (handshake) {
                uint32_t rev[2] = {s.scenario.rev_major, s.scenario.rev_minor};
                err = put(b.out_buf, b.out_size, rev, sizeof rev) ? 0 : EFAULT;
            } else {
                Request r{b, *board, e};
                err = answer(r);
            }
        }
        // Catches faults that a handler did not return itself. An errno already chosen is kept.
        if (err == 0 && copy_fault)
            err = EFAULT;
    }
    e.err = err;
    writeLogLine(e);
    if (s.recording) {
        // At 8192 entries the oldest 4096 are dropped at once, so the log holds between 4096 and
        // 8192 from then on.
        if (s.log.size() >= kLogLimit) // the oldest half goes: amortised, and the order stays
            s.log.erase(s.log.begin(), s.log.begin() + kLogLimit / 2);
        // The entry is moved, so it must already be complete and written to the file.
        s.log.push_back(std::move(e));
    }
    if (err) {
        // Set at the very end, because writing the log file may change errno.
        errno = err;
        return -1;
    }
    return 0;
}

} // namespace fcsim
