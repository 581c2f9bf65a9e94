// Identification of the adapter family and direct control of the adapter
// through its control registers and shared memory.
#include "adapter_internal.h"

#include <mbz/mbz.h>

#include <cstring>

using namespace quorex;

namespace {

// Works out which family a board belongs to and drives the board through control registers, shared
// memory and mailbox reads. AdapterFamily settles on the PCI identity where it can and otherwise
// reads a flash id from the adapter. The restart path switches to environment 2, writes the host
// control register and then polls the status register and the POST bytes in shared memory.
// InitializeDuskray and AutomaticRestart leave the board in environment 2, so a caller that needs
// environment 1 must set it afterwards.
constexpr uint32_t kJedecAddress = 0x80001C;
constexpr uint32_t kHostControlReg = 12;
constexpr uint32_t kHostAttentionReg = 0;
constexpr uint32_t kHostStatusReg = 8;
constexpr uint32_t kInterruptEnableReg = 20;
constexpr uint32_t kPostStatusOffset = 164;
constexpr int kStatePolls = 500;

int writeReg(int board, uint32_t offset, uint32_t value) {
    return WriteCtlReg(board, &value, offset) == 0 ? 0 : QX_E_WRITE_REG;
}

// Polls the status register for bit; 1 seen (before the last poll), 0 not
// seen, or the read failure.
int pollStatus(int board, uint32_t bit) {
    for (int i = 0; i < kStatePolls; i++) {
        uint32_t v = 0;
        if (ReadCtlReg(board, &v, kHostStatusReg) != 0)
            return QX_E_READ_REG;
        if (v & bit)
            return i < kStatePolls - 1 ? 1 : 0;
    }
    return 0;
}

} // namespace

int ReadJedecID(int board) {
    uint32_t word = 0;
    int rc = DumpMemory(board, &word, kJedecAddress, 1);
    return rc != 0 ? rc : static_cast<int>(word);
}

int AdapterFamily(int board) {
    if (board < 0 || board >= QUOREX_BOARD_RECORDS)
        return QX_E_FAMILY;
    uint32_t identity = adapters[board].pci_identity;
    if ((identity >> 24) == 0xF3)
        return 0xF300;
    uint32_t device = identity >> 16;
    if (device == 0xF085 || device == 0xF095)
        return static_cast<int>(device);
    // The adapter itself is read only when the PCI identity has not settled the family. Bits 4 to
    // 19 of the word form the id: 0x00000210 gives 0x0021 and so 0xF800.
    uint32_t flash_id = (static_cast<uint32_t>(ReadJedecID(board)) >> 4) & 0xFFFF;
    switch (flash_id) {
    case 0x0020:
        return 0xF700;
    case 0x0021:
        return 0xF800;
    case 0x0025:
        return 0xF802;
    case 0x0026:
    case 0x0028:
        return 0xF900;
    case 0x1ACC:
        return 0x1AE5;
    default:
        return QX_E_FAMILY;
    }
}

int GetMaxSramSize(int board, uint32_t *first, uint32_t *second) {
    if (!first || !second)
        return refuseCommand(MailboxCommand::Dump);
    uint32_t w[2] = {0, 0};
    int rc = DumpMemory(board, w, 0x788, 2);
    if (rc != 0)
        return rc;
    *first = w[0];
    *second = w[1];
    return 0;
}

int ReadFlashIEEEAddress(int board, uint8_t out[8]) {
    uint32_t length = 0;
    // Two words cap the copy at 8 bytes, the size of out.
    return DumpConfigurationData(board, out, 16, 2, 0, &length);
}

int InitializeDuskray(int board) {
    SetBrdEnv(board, 2);
    if (writeReg(board, kHostControlReg, 0x08000000u) != 0)
        return QX_E_WRITE_REG;
    return writeReg(board, kHostControlReg, 0);
}

int SetPolledMode(int board) {
    SetBrdEnv(board, 2);
    int rc = writeReg(board, kHostControlReg, 0);
    if (rc == 0)
        rc = writeReg(board, kHostAttentionReg, 0xFFFFFFFFu);
    if (rc == 0)
        rc = writeReg(board, kInterruptEnableReg, 0x0000FFFFu);
    // Reached after a failed write too, so environment 1 is requested on every path; rc keeps the
    // first failure.
    SetBrdEnv(board, 1);
    return rc;
}

int CheckPostStatus(int board) {
    uint8_t b[4] = {0, 0, 0, 0};
    if (ReadMem(board, b, kPostStatusOffset, 4) != 0)
        return QX_E_READ_MEM;
    if (b[0] == 0)
        return 0;
    // Byte 3 is the code, except that 0x32 is split by byte 2: with byte 2 equal to 2 it becomes 8
    // (0xFFF40008 before QX_CODE), otherwise 7.
    uint32_t code = b[3];
    if (code == 0x32)
        code = b[2] == 2 ? 8 : 7;
    return QX_CODE(0xFFF40000u + code);
}

// Gives 2 when both status bits were seen, 3 when only the first was, and 1 when the first was not
// seen and POST reports nothing. A failed register read or a POST failure comes back as its own
// code.
int GetAdapterState(int board) {
    int ready = pollStatus(board, 0x00400000u);
    if (ready < 0)
        return ready;
    if (!ready) {
        int post = CheckPostStatus(board);
        return post != 0 ? post : 1;
    }
    int started = pollStatus(board, 0x00800000u);
    if (started < 0)
        return started;
    int post = CheckPostStatus(board);
    if (post != 0)
        return post;
    return started ? 2 : 3;
}

int AutomaticRestart(int board, int a, int b) {
    SetBrdEnv(board, 2);
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::Restart);
    m.data[0] = (a ? 1u << 31 : 0) | (b ? 1u << 30 : 0);
    // Eight bytes are word 0 and the flag word. They go straight to offset 0 of shared memory, not
    // through issue(), and are in place before InitializeDuskray writes the control register.
    if (WriteMem(board, &m, 0, 8) != 0)
        return QX_E_WRITE_MEM;
    int rc = InitializeDuskray(board);
    if (rc != 0)
        return rc;
    GetAdapterState(board);
    return 0;
}
