// The adapter store of the model (see flash.h). Mailbox layout: word n is
// bytes 4n..4n+3, little-endian; word 0 holds owner, command and status.
#include "flash.h"

#include "../../fc/catalogue/fc_catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

namespace fcsim {

namespace {

using fc::MailboxCommand;

// Compares a raw mailbox code byte with a catalogue command, so the handlers below need no command
// numbers of their own.
bool is(uint8_t code, MailboxCommand c) {
    return code == fc::code(c);
}

constexpr uint32_t kSharedMemorySize = 4096;
constexpr uint32_t kSector = 0x10000;

// Everything one board's adapter holds. The map entry itself is the switch that makes a board
// answer from the store: any helper that reaches it through stores()[board], even a reader such as
// sharedMemory, creates it.
struct Store {
    std::map<uint32_t, uint32_t> memory; // word-aligned adapter memory
    std::vector<uint8_t> shared = std::vector<uint8_t>(kSharedMemorySize, 0);
    std::map<uint32_t, std::vector<uint8_t>> regions;
    std::map<uint32_t, uint32_t> registers;
    // Statuses queued by failMailbox, per command code, used up front first by storeMailbox.
    std::map<uint8_t, std::deque<uint16_t>> scripted;
    std::vector<FlashOp> ops;
    std::map<uint32_t, std::vector<uint8_t>> flash; // by sector address
    std::vector<uint32_t> erases;
};

std::map<int, Store> &stores() {
    static std::map<int, Store> *s =
        new std::map<int, Store>; // requests may come from exit handlers
    return *s;
}

// Looks a board up without creating it. The request hooks depend on this: a null result tells the
// decoder that the board has no store.
Store *find(int board) {
    auto it = stores().find(board);
    return it == stores().end() ? nullptr : &it->second;
}

// Reads mailbox word n; a word that does not fit whole in the mailbox reads as 0. Word 3, for
// example, needs at least 16 bytes.
uint32_t word(const std::vector<uint8_t> &m, unsigned n) {
    uint32_t v = 0;
    if ((n + 1) * 4 <= m.size())
        memcpy(&v, m.data() + n * 4, 4);
    return v;
}

void setWord(std::vector<uint8_t> &m, unsigned n, uint32_t v) {
    if ((n + 1) * 4 <= m.size())
        memcpy(m.data() + n * 4, &v, 4);
}

// The status is the upper half of word 0. There is no size check here, so the mailbox must hold at
// least 4 bytes; storeMailbox grows it first.
void setStatus(std::vector<uint8_t> &m, uint16_t status) {
    m[2] = static_cast<uint8_t>(status);
    m[3] = static_cast<uint8_t>(status >> 8);
}

// Finds the 64 KB sector around an address, 0x12345 giving sector 0x10000, and fills it with ones
// on first use. The reference survives later insertions because map nodes do not move.
std::vector<uint8_t> &sector(Store &s, uint32_t address) {
    std::vector<uint8_t> &v = s.flash[address & ~(kSector - 1)];
    if (v.empty())
        v.assign(kSector, 0xFF);
    return v;
}

// An absolute erase clears whole sectors to all ones; a piece only clears bits.
void absoluteFlash(Store &s, const FlashOp &op) {
    // Erases each sector the range from word 3 over word 4 bytes touches. Address 0x18000 with
    // length 0x10000 ends at 0x28000, so sectors 0x10000 and 0x20000 go. The counter has 64 bits
    // so that a range reaching the top of the address space ends the loop instead of wrapping.
    if (op.flags == 0x1A) {
        uint32_t first = op.w3 & ~(kSector - 1);
        for (uint64_t a = first; a < static_cast<uint64_t>(op.w3) + op.w4 && a <= UINT32_MAX;
             a += kSector) {
            std::vector<uint8_t> &v = sector(s, static_cast<uint32_t>(a));
            std::fill(v.begin(), v.end(), 0xFF);
            s.erases.push_back(static_cast<uint32_t>(a));
        }
        return;
    }
    // Bits can go from 1 to 0 but not back: writing 0xF0 over 0x3C leaves 0x30.
    for (size_t i = 0; i < op.data.size(); i++) {
        uint64_t a = static_cast<uint64_t>(op.w3) + i;
        if (a > UINT32_MAX)
            break;
        sector(s, static_cast<uint32_t>(a))[a & (kSector - 1)] &= op.data[i];
    }
}

// Drops the two low address bits, as setMemoryWord does when storing, so 0x1002 reads the word at
// 0x1000. Words never set read as 0.
uint32_t memoryWord(Store &s, uint32_t address) {
    auto it = s.memory.find(address & ~3u);
    return it == s.memory.end() ? 0 : it->second;
}

// All or nothing: a range that leaves shared memory gives an empty vector, not a shortened one.
// Offset 4000 with length 100 fails because 96 bytes remain. Subtracting from the size avoids an
// overflowing sum.
std::vector<uint8_t> sharedBytes(Store &s, uint32_t offset, uint32_t length) {
    std::vector<uint8_t> v;
    if (offset <= s.shared.size() && length <= s.shared.size() - offset)
        v.assign(s.shared.begin() + offset, s.shared.begin() + offset + length);
    return v;
}

// Dump (23): memory words, or a configuration region piece of at most 100 bytes.
void dump(Store &s, std::vector<uint8_t> &m) {
    uint32_t type = word(m, 1) & 0xF;
    if (type == 1) {
        // The words go out from word 5 on and stop at word 63, so at most 59 are answered however
        // many are asked for.
        uint32_t address = word(m, 3), n = word(m, 4);
        for (uint32_t i = 0; i < n && 5 + i < 64; i++)
            setWord(m, 5 + i, memoryWord(s, address + 4 * i));
    } else if (type == 2) {
        // Word 2 packs the region id (low half) and byte offset (high half); word 4 counts words.
        // For a 30-byte region, offset 10 and count 4, 20 bytes remain and 16 are returned. An
        // unknown id becomes an empty region and answers 0 bytes with status 0.
        uint32_t id = word(m, 2) & 0xFFFF, offset = word(m, 2) >> 16, count = word(m, 4);
        const std::vector<uint8_t> &r = s.regions[id];
        uint32_t bytes = offset < r.size() ? static_cast<uint32_t>(r.size()) - offset : 0;
        if (bytes > count * 4)
            bytes = count * 4;
        if (bytes > 100)
            bytes = 100;
        // On return word 4 counts bytes, although the request counted words there.
        setWord(m, 4, bytes);
        if (bytes)
            memcpy(m.data() + 20, r.data() + offset, bytes);
    }
}

void flash(Store &s, std::vector<uint8_t> &m, uint8_t code) {
    FlashOp op;
    op.command = code;
    op.flags = m[4];
    op.w1 = word(m, 1);
    op.w2 = word(m, 2);
    op.w3 = word(m, 3);
    op.w4 = word(m, 4);
    op.w5 = word(m, 5);
    // The piece is copied now, while shared memory still holds it: the next piece may overwrite
    // the same place. Other flags, such as an erase, leave the data empty.
    if (op.flags == 0x0A || op.flags == 0x0B) {
        // relative: length in word 3, shared-memory offset in word 4;
        // absolute: address in word 3, length in word 4, offset in word 5
        bool relative = is(code, MailboxCommand::LoadRelative);
        uint32_t length = relative ? op.w3 : op.w4, offset = relative ? op.w4 : op.w5;
        op.data = sharedBytes(s, offset, length);
    }
    // Needs op.data filled in above. A relative load is recorded but does not change the modelled
    // flash.
    if (is(code, MailboxCommand::LoadAbsolute))
        absoluteFlash(s, op);
    s.ops.push_back(op);
}

void updateConfig(Store &s, std::vector<uint8_t> &m) {
    FlashOp op;
    op.command = fc::code(MailboxCommand::UpdateConfig);
    op.flags = m[4];
    op.w1 = word(m, 1);
    op.w2 = word(m, 2);
    op.w3 = word(m, 3);
    op.w4 = word(m, 4);
    // The new bytes replace the whole region, they are not merged into it. Word 2 = 0x00080020
    // puts 8 bytes, taken from mailbox word 5 on, into region 0x20. The subtraction relies on the
    // mailbox having been grown to 256 bytes.
    if ((op.w1 & 0xF) == 2) {
        uint32_t n = op.w2 >> 16;
        if (n > m.size() - 20)
            n = static_cast<uint32_t>(m.size() - 20);
        op.data.assign(m.begin() + 20, m.begin() + 20 + n);
        s.regions[op.w2 & 0xFFFF] = op.data;
    }
    s.ops.push_back(op);
}

} // namespace

// Creates an empty store; a board that already has one keeps its contents.
void enableStore(int board) {
    stores()[board];
}
void resetStores() {
    stores().clear();
}

void setMemoryWord(int board, uint32_t address, uint32_t value) {
    stores()[board].memory[address & ~3u] = value;
}

// Splits the bytes into words and pads the last with zeros: 6 bytes at 0x100 fill the words at
// 0x100 and 0x104, the latter ending in two zero bytes.
void setMemoryBytes(int board, uint32_t address, const std::vector<uint8_t> &bytes) {
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint8_t w[4] = {0, 0, 0, 0};
        memcpy(w, bytes.data() + i, bytes.size() - i < 4 ? bytes.size() - i : 4);
        uint32_t v;
        memcpy(&v, w, 4);
        setMemoryWord(board, address + static_cast<uint32_t>(i), v);
    }
}

void setSharedMemory(int board, uint32_t offset, const std::vector<uint8_t> &bytes) {
    Store &s = stores()[board];
    if (offset <= s.shared.size() && bytes.size() <= s.shared.size() - offset)
        memcpy(s.shared.data() + offset, bytes.data(), bytes.size());
}

std::vector<uint8_t> sharedMemory(int board, uint32_t offset, uint32_t length) {
    return sharedBytes(stores()[board], offset, length);
}

void setStoreRegion(int board, uint32_t id, const std::vector<uint8_t> &bytes) {
    stores()[board].regions[id] = bytes;
}
std::vector<uint8_t> storeRegion(int board, uint32_t id) {
    return stores()[board].regions[id];
}
void setControlRegister(int board, uint32_t offset, uint32_t value) {
    stores()[board].registers[offset] = value;
}

// Appends to the queue, so several calls for one code take effect in call order. A count of 0 or
// less queues nothing.
void failMailbox(int board, uint8_t code, uint16_t status, int times) {
    for (int i = 0; i < times; i++)
        stores()[board].scripted[code].push_back(status);
}

// Returns a copy, and uses find so that asking does not enable the board.
std::vector<FlashOp> flashOps(int board) {
    Store *s = find(board);
    return s ? s->ops : std::vector<FlashOp>();
}

// Stores the bytes as given, without the AND of a flash command and without recording an
// operation.
void setFlash(int board, uint32_t address, const std::vector<uint8_t> &bytes) {
    Store &s = stores()[board];
    for (size_t i = 0; i < bytes.size() && address + i <= UINT32_MAX; i++)
        sector(s, static_cast<uint32_t>(address + i))[(address + i) & (kSector - 1)] = bytes[i];
}

// Reads sectors without creating them. The result is shorter than length when the range passes the
// end of the 32-bit address space.
std::vector<uint8_t> flashContents(int board, uint32_t address, uint32_t length) {
    Store &s = stores()[board];
    std::vector<uint8_t> out;
    for (uint64_t a = address; a < static_cast<uint64_t>(address) + length && a <= UINT32_MAX;
         a++) {
        auto it = s.flash.find(static_cast<uint32_t>(a) & ~(kSector - 1));
        out.push_back(it == s.flash.end() ? 0xFF : it->second[a & (kSector - 1)]);
    }
    return out;
}

std::vector<uint32_t> flashErases(int board) {
    Store *s = find(board);
    return s ? s->erases : std::vector<uint32_t>();
}

bool storeMailbox(int board, std::vector<uint8_t> &m) {
    Store *s = find(board);
    if (!s)
        return false;
    // The handlers index fixed places up to word 63, so the mailbox is brought to at least 64
    // words before any of them runs.
    if (m.size() < 256)
        m.resize(256, 0);
    uint8_t code = m[1];
    auto scripted = s->scripted.find(code);
    // A scripted status wins over carrying the command out, and each command uses up one.
    if (scripted != s->scripted.end() && !scripted->second.empty()) {
        setStatus(m, scripted->second.front());
        scripted->second.pop_front();
        return true;
    }
    // Success is the starting status, set before the dispatch so that commands without a handler
    // also complete with it.
    setStatus(m, 0);
    switch (static_cast<MailboxCommand>(code)) {
    case MailboxCommand::Dump:
        dump(*s, m);
        break;
    case MailboxCommand::UpdateConfig:
        updateConfig(*s, m);
        break;
    case MailboxCommand::LoadAbsolute:
    case MailboxCommand::LoadRelative:
        flash(*s, m, code);
        break;
    case MailboxCommand::DeleteLoadEntry: {
        FlashOp op;
        op.command = code;
        op.w1 = word(m, 1);
        op.w2 = word(m, 2);
        op.w3 = word(m, 3);
        s->ops.push_back(op);
        break;
    }
    default:
        break; // other commands complete with their words as sent
    }
    return true;
}

// The result says whether the board has a store, not whether the range was valid: a range outside
// shared memory gives true with no bytes.
bool storeReadMem(int board, uint32_t offset, uint32_t length, std::vector<uint8_t> *out) {
    Store *s = find(board);
    if (!s)
        return false;
    *out = sharedBytes(*s, offset, length);
    return true;
}

bool storeWriteMem(int board, uint32_t offset, const std::vector<uint8_t> &bytes) {
    Store *s = find(board);
    if (!s)
        return false;
    if (offset <= s->shared.size() && bytes.size() <= s->shared.size() - offset)
        memcpy(s->shared.data() + offset, bytes.data(), bytes.size());
    return true;
}

// With a store, a register never set reads 0; without one, *value keeps what the caller put there.
bool storeReadCtlReg(int board, uint32_t offset, uint32_t *value) {
    Store *s = find(board);
    if (!s)
        return false;
    auto it = s->registers.find(offset);
    *value = it == s->registers.end() ? 0 : it->second;
    return true;
}

} // namespace fcsim
