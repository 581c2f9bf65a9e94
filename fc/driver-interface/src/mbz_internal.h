// State and helpers shared by the library's sources; nothing here is exported.
#ifndef MBZ_INTERNAL_H
#define MBZ_INTERNAL_H

#include <mbz/mbz.h>

#include <fc_catalogue.h>

#include <cerrno>
#include <cstring>

namespace mbz {

using fc::DriverCommand;
using fc::MailboxCommand;

// Process-wide state. Written by the probe (and SetBrdEnv for the states)
// without a lock: callers probe before starting other work.
extern int fd;                        // the open device, -1 when none was opened
extern int mbz_brdno[MBZ_MAX_BOARDS]; // library index -> driver board number, -1 none
extern int mbnrvq_brdCnt;
extern int mbz_state[MBZ_MAX_BOARDS];
extern uint8_t mbz_rststatistics[MBZ_MAX_BOARDS][MBZ_PORT_STATISTICS_SIZE];
extern uint32_t mbz_refresh_timer[MBZ_MAX_BOARDS];
extern uint32_t EventMissedCount;

int openMbzDevice();
int getBoardDeviceId(int board, uint32_t *device_id);
bool isSli4Board(uint32_t device_id);

// A library index that names a board the probe found.
bool boardKnown(int board);

// The request itself, without board mapping (the probe names driver boards).
int issueRaw(mbz_cmd_block_t *block);

inline uint64_t addr(const void *p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// A fresh, zeroed block for one request.
inline mbz_cmd_block_t block(int board, DriverCommand command) {
    mbz_cmd_block_t b;
    std::memset(&b, 0, sizeof b);
    b.board = static_cast<int16_t>(board);
    b.command = fc::code(command);
    return b;
}

inline void output(mbz_cmd_block_t &b, void *buffer, uint32_t size) {
    b.out_buf = addr(buffer);
    b.out_size = size;
}

// count x each + extra as an output size; false when it does not fit 32 bits.
inline bool sizeFor(uint32_t count, uint32_t each, uint32_t extra, uint32_t *size) {
    uint64_t total = static_cast<uint64_t>(count) * each + extra;
    if (total > UINT32_MAX)
        return false;
    *size = static_cast<uint32_t>(total);
    return true;
}

inline uint32_t loadU32(const void *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeU32(void *p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Resets the event service's tables after a probe (events.cpp): ends every
// registration's client thread and empties the client lists.
void resetEventTables();

// The polling thread's next delay in microseconds after a busy or idle pass.
uint32_t nextPollDelay(uint32_t delay, bool busy);

} // namespace mbz

#endif
