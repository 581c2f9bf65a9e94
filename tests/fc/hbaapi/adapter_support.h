// Shared set-up of the adapter tests: one SLI-3 board probed through libmbz
// with the model's adapter store enabled, request helpers and builders of
// firmware image files.
#ifndef FC_HBAAPI_ADAPTER_SUPPORT_H
#define FC_HBAAPI_ADAPTER_SUPPORT_H

#include "fcsim.h"
#include "flash.h"
#include "quorexadapter.h"
#include "quorexhbaapi.h"

#include <gtest/gtest.h>

#include <mbz/mbz.h>

#include <string>
#include <vector>

namespace adtest {

constexpr int kBoard = 0; // cache index and driver board number

std::vector<fcsim::Entry> requests(uint32_t command);
// Mailbox requests (command 103) with this mailbox command code.
std::vector<fcsim::Entry> mailboxes(uint8_t code);
uint32_t inWord(const fcsim::Entry &e, unsigned n); // word n of the mailbox sent
// Requests that change the adapter: memory writes, register writes, flash
// and configuration commands.
size_t adapterWrites();

// Image words are given as host-order values and stored big-endian.
std::vector<uint8_t> bigEndian(const std::vector<uint32_t> &words);
// Words of a big-endian file as the adapter receives them (host order).
std::vector<uint8_t> hostOrder(const std::vector<uint8_t> &file);
uint32_t checksumFixer(const std::vector<uint32_t> &before); // word that closes the checksum
// Relative image of total bytes (a multiple of 4, at least 56) whose header
// and file checksums hold.
std::vector<uint32_t> relativeWords(uint32_t id, uint32_t id2, uint32_t total);
struct LoadHeader {
    uint32_t next; // distance to the next header, 0xFFFFFFFF last
    uint32_t id, word;
};
// Absolute image: header, ro+rw bytes of data with the load headers at the
// offset their base implies, and (checksum type 1) the checksum word.
std::vector<uint32_t> absoluteWords(uint32_t ro, uint32_t rw, uint32_t base, int checksum_type,
                                    const std::vector<LoadHeader> &headers,
                                    uint32_t family_word = 0);
void fixFileChecksum(std::vector<uint32_t> &words); // rewrites the last word
std::string writeFile(const std::string &name, const std::vector<uint8_t> &bytes);

class Adapter : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void setFamilyF800(); // flash id 0x0021
};

} // namespace adtest

#endif
