// One function per adapter mailbox command the tools need. Each builds a
// zeroed mailbox and passes it through libmbz; a failed command leaves its
// code and status in gErrorData.
#include "adapter_internal.h"

#include <mbz/mbz.h>

#include <cstring>

// Wraps adapter mailbox commands as functions that build a zeroed mailbox on the stack, fill its
// words, issue it and copy the answer out. Failures and refusals made here pass through
// recordFailure, which overwrites the shared gErrorData and returns QX_E_MAILBOX. Success does not
// clear gErrorData, so its content is meaningful only right after a failure. Argument checks come
// after the command code is set, so that a refusal records the right command. Commands that need
// environment 2 go through inDownloadEnvironment, which switches back to 1 afterwards.
quorex_error_data_t gErrorData = {0, 0};

namespace quorex {

namespace {

// Any mode but 4: the small mailbox limits (32 words, 128 bytes) apply.
constexpr uint32_t kSliMode = 3;
constexpr uint32_t kMaxBytesBack = 128;
constexpr uint32_t kMaxWordsSent = 32;

void setWord(adapter_mailbox_t &m, unsigned n, uint32_t value) {
    // Word 0 holds the owner, command and status fields, so it is copied as raw bytes; word n
    // above 0 is data[n - 1]. There is no range check: n must stay within the mailbox.
    if (n == 0)
        std::memcpy(&m, &value, 4);
    else
        m.data[n - 1] = value;
}

} // namespace

uint32_t mailboxWord(const adapter_mailbox_t &m, unsigned n) {
    if (n == 0) {
        uint32_t w;
        std::memcpy(&w, &m, 4);
        return w;
    }
    return m.data[n - 1];
}

void mailboxSet(adapter_mailbox_t &m, unsigned n, uint32_t value) {
    setWord(m, n, value);
}

void startMailbox(adapter_mailbox_t &m, MailboxCommand command) {
    // Zeroing also clears owner and status, so a caller sets only the words its command uses and
    // no stack content is sent.
    std::memset(&m, 0, sizeof m);
    m.command = fc::code(command);
}

int recordFailure(const adapter_mailbox_t &m) {
    gErrorData.command = m.command;
    gErrorData.status = m.status;
    return QX_E_MAILBOX;
}

int issue(int board, adapter_mailbox_t &m, uint32_t words, uint32_t bytes) {
    if (IssueMbox(board, &m, words, bytes, kSliMode) != 0)
        return recordFailure(m);
    return 0;
}

int refuse(adapter_mailbox_t &m) {
    // The command must already be set in m, because recordFailure copies it next to the refused
    // status.
    m.status = MBZ_MBX_REFUSED;
    return recordFailure(m);
}

int refuseCommand(MailboxCommand command) {
    adapter_mailbox_t m;
    startMailbox(m, command);
    return refuse(m);
}

} // namespace quorex

using namespace quorex;

namespace {

// A command with no fields whose answer words 1..n go to out (n may be 0).
int simpleCommand(int board, MailboxCommand command, uint32_t bytes, uint32_t *out, unsigned n) {
    adapter_mailbox_t m;
    startMailbox(m, command);
    // Asking for answer words without a buffer is refused before the adapter is involved; with n 0
    // a null out is normal.
    if (n && !out)
        return refuse(m);
    // The byte count includes word 0, so n answer words need 4 + 4n: the 11 words of ReadConfig
    // take 48.
    int rc = issue(board, m, 2, bytes);
    if (rc == 0 && out)
        std::memcpy(out, m.data, n * 4);
    return rc;
}

// Runs a command between environment 2 and environment 1 (also on failure).
int inDownloadEnvironment(int board, adapter_mailbox_t &m, uint32_t words, uint32_t bytes) {
    SetBrdEnv(board, 2);
    // The result is held while the environment is switched back, so the caller still gets the
    // command's own failure.
    int rc = issue(board, m, words, bytes);
    SetBrdEnv(board, 1);
    return rc;
}

} // namespace

int ReadNvparms(int board, uint32_t *word) {
    // simpleCommand would be given the address of a local and could not notice the caller's null,
    // so the check belongs here.
    if (!word)
        return refuseCommand(MailboxCommand::ReadNvParams);
    uint32_t w;
    int rc = simpleCommand(board, MailboxCommand::ReadNvParams, 44, &w, 1);
    if (rc == 0)
        *word = w;
    return rc;
}

int ReadNvramParams(int board, adapter_mailbox_t *mailbox) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::ReadNvParams);
    m.data[0] = m.data[1] = m.data[2] = 0xFFFFFFFFu;
    if (!mailbox)
        return refuse(m);
    // The mailbox is handed back whether or not the command succeeded, so on failure the caller
    // can read the status from it; ReadRev does the same.
    int rc = issue(board, m, 10, 40);
    *mailbox = m;
    return rc;
}

int InitLink(int board) {
    return simpleCommand(board, MailboxCommand::InitLink, 12, nullptr, 0);
}
int DownLink(int board) {
    return simpleCommand(board, MailboxCommand::DownLink, 8, nullptr, 0);
}
int ConfigLink(int board) {
    return simpleCommand(board, MailboxCommand::ConfigLink, 44, nullptr, 0);
}
int PartSlim(int board, uint32_t words[9]) {
    return simpleCommand(board, MailboxCommand::PartSlim, 40, words, 9);
}
int ConfigRing(int board) {
    return simpleCommand(board, MailboxCommand::ConfigRing, 36, nullptr, 0);
}
int ResetRing(int board) {
    return simpleCommand(board, MailboxCommand::ResetRing, 8, nullptr, 0);
}
int ReadConfig(int board, uint32_t words[11]) {
    return simpleCommand(board, MailboxCommand::ReadConfig, 48, words, 11);
}
int ReadRconfig(int board, uint32_t words[12]) {
    return simpleCommand(board, MailboxCommand::ReadRconfig, 52, words, 12);
}
int ReadXri(int board, uint32_t words[8]) {
    return simpleCommand(board, MailboxCommand::ReadXri, 36, words, 8);
}
int ReadLinkStatus(int board, uint32_t words[10]) {
    return simpleCommand(board, MailboxCommand::ReadLinkStatus, 44, words, 10);
}

int ReadStatus(int board, uint32_t words[12], int clear) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::ReadStatus);
    // Only bit 0 of clear counts: 1 and 3 set the flag, 2 does not.
    if (clear & 1)
        m.data[0] = 1u << 31;
    if (!words)
        return refuse(m);
    int rc = issue(board, m, 3, 52);
    if (rc == 0)
        std::memcpy(words, m.data, 12 * 4);
    return rc;
}

int ReadRev(int board, adapter_mailbox_t *mailbox) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::ReadRev);
    m.data[0] = 1u << 31;
    if (!mailbox)
        return refuse(m);
    int rc = issue(board, m, 23, 92);
    *mailbox = m;
    return rc;
}

int DumpMemory(int board, void *out, uint32_t address, uint32_t n) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::Dump);
    m.owner = 0x02; // word 0 bit 1
    m.data[0] = 1;  // memory
    // The address is rounded down to a word boundary: 0x78A would read from 0x788.
    m.data[2] = address & ~3u;
    m.data[3] = n;
    // More words than one answer holds would also run past the mailbox when
    // copied out; refuse as libmbz refuses an oversized read.
    if (n > (kMaxBytesBack - 20) / 4 || (n && !out))
        return refuse(m);
    int rc = issue(board, m, 6, 24 + 4 * n);
    if (rc == 0 && n)
        std::memcpy(out, &m.data[4], 4 * n);
    return rc;
}

int DumpConfigurationData(int board, void *out, uint32_t region, uint32_t count, uint32_t offset,
                          uint32_t *length) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::Dump);
    m.data[0] = 2; // configuration region
    // The region sits in the low half and the offset in the high half; both are cut to 16 bits so
    // that neither spills into the other.
    m.data[1] = (region & 0xFFFF) | (offset & 0xFFFF) << 16;
    m.data[3] = count;
    if (!length || (count && !out))
        return refuse(m);
    int rc = issue(board, m, 5, 120);
    if (rc != 0)
        return rc;
    // The word that carried the requested count in words now holds the answer's length in bytes.
    // Out and length are written only on success.
    uint32_t got = m.data[3];
    // The adapter's count is bounded by what was read back and by what the
    // caller asked for, so a lying answer cannot overrun either buffer.
    if (got > 100)
        got = 100;
    // The 64-bit product keeps a large count from wrapping to a small limit. Once this test holds,
    // count * 4 is below 100 and fits in 32 bits.
    if (static_cast<uint64_t>(got) > static_cast<uint64_t>(count) * 4)
        got = count * 4;
    if (got)
        std::memcpy(out, &m.data[4], got);
    *length = got;
    return 0;
}

int Restart(int board, int a, int b) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::Restart);
    m.data[0] = (a ? 1u << 31 : 0) | (b ? 1u << 30 : 0);
    return inDownloadEnvironment(board, m, 2, 8);
}

int UpdateConfig(int board, const void *data, uint32_t region, uint32_t n, uint32_t value) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::UpdateConfig);
    m.data[0] = 2;
    m.data[1] = (region & 0xFFFF) | (n & 0xFFFF) << 16;
    m.data[3] = value;
    // Five words precede the data, so 27 of the 32 are left for it: at most 108 bytes.
    if (n > (kMaxWordsSent - 5) * 4 || (n && !data))
        return refuse(m);
    if (n)
        std::memcpy(&m.data[4], data, n);
    // A partial last word is rounded up: 6 bytes send 5 + 2 = 7 words, with the padding already
    // zeroed by startMailbox.
    return issue(board, m, 5 + (n + 3) / 4, 120);
}

int InitializeRegion(int board, uint32_t region, uint32_t value) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::UpdateConfig);
    // data[0] selects the operation within UpdateConfig: 1 here, 2 for writing data, 3 in
    // CleanupRegionConfig.
    m.data[0] = 1;
    m.data[1] = (region & 0xFFFF) | (value & 0xFFFF) << 16;
    return issue(board, m, 6, 32);
}

int CleanupRegionConfig(int board) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::UpdateConfig);
    m.data[0] = 3;
    return issue(board, m, 6, 32);
}

int DeleteLoadEntry(int board, const uint32_t id_pair[2]) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::DeleteLoadEntry);
    m.data[0] = 1;
    if (!id_pair)
        return refuse(m);
    m.data[1] = id_pair[0];
    m.data[2] = id_pair[1];
    return issue(board, m, 4, 8);
}

int ReadUla(int board, uint8_t out[8]) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::UniversalAddress);
    m.data[0] = QX_ULA_ACCESS_WORD;
    if (!out)
        return refuse(m);
    int rc = issue(board, m, 8, 32);
    // The access word occupies data[0], so the 8 address bytes start at data[1], in the answer as
    // in WriteUla's request.
    if (rc == 0)
        std::memcpy(out, &m.data[1], 8);
    return rc;
}

int WriteUla(int board, const uint8_t bytes[8]) {
    adapter_mailbox_t m;
    startMailbox(m, MailboxCommand::UniversalAddress);
    m.data[0] = QX_ULA_ACCESS_WORD;
    if (!bytes) // before the environment change too
        return refuse(m);
    std::memcpy(&m.data[1], bytes, 8);
    return inDownloadEnvironment(board, m, 8, 32);
}
