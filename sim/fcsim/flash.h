// Adapter-side store of the model: adapter memory (load lists, JEDEC word),
// shared memory (where firmware pieces wait), configuration regions and the
// flash itself, with a record of every flash and configuration command.
//
// Absolute flash commands (LoadAbsolute) act on a model of the flash itself: an
// erase sets its 64 KB sector to all ones, a piece can only clear bits (as
// flash programming does), so a piece written over a sector that was never
// erased leaves the AND of old and new bytes. Flash never written reads as
// all ones unless a test gives it earlier contents (setFlash).
//
// A board answers from the store once a test enables it (enableStore);
// boards without a store keep the scenario's mailbox rules and the region
// store of fcsim.h. The regions here are those that the word-level dump and
// update-configuration mailboxes reach.
#ifndef FCSIM_FLASH_H
#define FCSIM_FLASH_H

#include <cstdint>
#include <map>
#include <vector>

namespace fcsim {

// One flash or configuration command as the adapter carried it out.
struct FlashOp {
    uint8_t command = 0; // 1 absolute flash, 28 relative flash, 27 configuration, 29 delete entry
    uint8_t flags = 0;   // word 1 byte 0 (0x1A erase, 0x0A piece, 0x0B last piece)
    uint32_t w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0;
    std::vector<uint8_t> data; // the piece taken from shared memory, or the region bytes written
};

// Driver board numbers below.
void enableStore(int board);
void resetStores();
void setMemoryWord(int board, uint32_t address, uint32_t value);
void setMemoryBytes(int board, uint32_t address, const std::vector<uint8_t> &bytes);
void setSharedMemory(int board, uint32_t offset, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> sharedMemory(int board, uint32_t offset, uint32_t length);
void setStoreRegion(int board, uint32_t region, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> storeRegion(int board, uint32_t region);
void setControlRegister(int board, uint32_t offset, uint32_t value);
// The next `times` mailbox commands with this code complete with status
// (their words untouched, nothing carried out).
void failMailbox(int board, uint8_t code, uint16_t status, int times);
std::vector<FlashOp> flashOps(int board);
// Flash contents at an absolute address, and the sectors erased, in order.
void setFlash(int board, uint32_t address, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> flashContents(int board, uint32_t address, uint32_t length);
std::vector<uint32_t> flashErases(int board);

// Hooks of the request decoder: true when the store answered.
bool storeMailbox(int board, std::vector<uint8_t> &mailbox);
bool storeReadMem(int board, uint32_t offset, uint32_t length, std::vector<uint8_t> *out);
bool storeWriteMem(int board, uint32_t offset, const std::vector<uint8_t> &bytes);
bool storeReadCtlReg(int board, uint32_t offset, uint32_t *value);

} // namespace fcsim

#endif
