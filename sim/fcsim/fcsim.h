// Adapter model standing in for the Fibre Channel driver's management device
// /dev/nrvqmbz. It answers the driver's one request in the caller's process:
// it decodes each command block, follows the block's pointers into the
// caller's buffers and answers from a scenario (see scenarios/README). A
// copy to or from an address the process cannot reach (NULL included)
// fails the request with EFAULT, as a driver's copy to or from user memory
// does.
//
// Linked into the preload library (sim/preload/fc_driver.cpp), the scenario
// comes from the file named by FCSIM_SCENARIO and every command is appended
// to the file named by FCSIM_LOG (unset or empty: no file); linked into a
// unit test, the test loads a scenario and reads the log through this
// interface. FCSIM_RECORD=0 keeps no log in memory either (benchmarks).
#ifndef FCSIM_H
#define FCSIM_H

#include <cstdint>
#include <string>
#include <vector>

namespace fcsim {

// The request the model answers: read-write, type 0xFC, number 1, 64 bytes.
constexpr unsigned long kRequest = (3ul << 30) | (64ul << 16) | (0xFCul << 8) | 1ul;
constexpr const char *kDevicePath = "/dev/nrvqmbz";

// One request as the model saw it.
struct Entry {
    unsigned long request = 0;
    int board = 0; // driver board number from the block
    int16_t reserved0 = 0, reserved1 = 0, small = 0;
    uint64_t arg1 = 0, arg2 = 0, arg3 = 0, out_buf = 0;
    uint32_t command = 0, out_size = 0, arg4 = 0, arg5 = 0, control = 0, reserved = 0;
    int err = 0; // 0 answered, else the errno of the failure
    std::vector<uint8_t>
        input; // bytes the driver read from the caller (mailbox, frame, CT request...)
    std::vector<uint8_t> extra; // second input (extension packet header and data, target names)
};

// Replaces the scenario (text in the scenario format), clears the log and
// every runtime state. Returns false with *error set on a bad line.
bool load(const std::string &text, std::string *error = nullptr);
bool loadFile(const std::string &path, std::string *error = nullptr);

// The requests since the last load or clearLog, oldest first; only the last
// kLogLimit / 2 to kLogLimit of them are kept.
constexpr size_t kLogLimit = 8192;
std::vector<Entry> log();
void clearLog();
// Whether requests are kept for log() at all (on unless FCSIM_RECORD=0);
// off clears the log.
void setRecording(bool on);

// Descriptors of the device currently open.
int openDescriptors();

// Makes the next `times` requests of `command` to driver board `board` fail
// with err (times < 0: every one). Board -1 means any board.
void fail(int board, uint32_t command, int err, int times = 1);

// A topology change on a board: discovered-port answers are stale until the
// caller refreshes.
void bumpTag(int board);

// The configuration region the model holds for driver board `board`;
// *present tells whether it holds one at all.
std::vector<uint8_t> region(int board, uint32_t id, bool *present = nullptr);

// Replaces (present) or removes a configuration region the model holds for
// driver board `board`.
void setRegion(int board, uint32_t id, const std::vector<uint8_t> &bytes, bool present = true);

// Answers every request but the revision handshake and the board probe from
// a byte stream, as a driver that may say anything would (for fuzzing the
// library's handling of answers): per request one byte picks the errno (or
// success), then come the words the command's driver writes through its
// pointer arguments, then a 16-bit count of bytes for each answer buffer
// (output buffer, CT response, sense buffer, mailbox extension data), never
// more than the size the request gives it. An exhausted stream answers EIO.
// The bytes must outlive the mode; nullptr ends it.
void answerFromBytes(const uint8_t *data, size_t size);

// Queues an event for driver board `board`; the next poll (PollEvent)
// delivers it. An event larger than the caller's buffer is answered EFBIG
// with its length in the data-length word.
void postEvent(int board, uint32_t type, uint32_t category, uint32_t subcategory, uint32_t word,
               const std::vector<uint8_t> &data);
// Events still queued for the board, and whether delivery is started.
size_t pendingEvents(int board);
bool delivering(int board);

// Entry points of the device family (used by the preload glue).
int deviceOpen(const char *path, int flags); // descriptor or -1 with errno
void deviceClose(int fd);
int deviceIoctl(int fd, unsigned long request, void *arg); // 0 or -1 with errno

} // namespace fcsim

#endif
