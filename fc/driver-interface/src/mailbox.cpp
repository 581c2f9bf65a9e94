// Adapter mailbox commands passed through the driver, the retrying wrappers
// and the commands of the Vorla converged chip.
#include "mbz_internal.h"

#include <unistd.h>

using namespace mbz;

namespace {

const uint32_t kMailboxBytes = sizeof(adapter_mailbox_t);
// Extended-data limit in 32-bit words. Word counts are checked against it before they are
// multiplied by 4, so the byte counts cannot wrap.
const uint32_t kMaxExtWords = MBZ_MBOX_EXT_DATA_MAX / 4;

// Turns a failed request into the mailbox status and result.
int refusal(adapter_mailbox_t *mailbox, int err) {
    // EPERM and the default case store the same status, so only the return value 3 tells them
    // apart. EAGAIN gives the one status that the retry loops below act on.
    switch (err) {
    case EPERM:
        mailbox->status = MBZ_MBX_REFUSED;
        return 3;
    case EAGAIN:
        mailbox->status = MBZ_MBX_TRY_AGAIN;
        return 1;
    case EBUSY:
        mailbox->status = MBZ_MBX_BUSY;
        return 1;
    default:
        mailbox->status = MBZ_MBX_REFUSED;
        return 1;
    }
}

// Delays above one second are rounded up to whole seconds: 1500 ms becomes sleep(2), while 300 ms
// goes to usleep as 300000.
void pause(uint32_t delay_ms) {
    if (delay_ms > 1000)
        sleep((delay_ms + 999) / 1000);
    else
        usleep(delay_ms * 1000);
}

// Rounds every nonzero delay up to whole seconds, so 100 ms waits a full second and 0 does not
// wait.
void pauseSeconds(uint32_t delay_ms) {
    sleep((delay_ms + 999) / 1000);
}

} // namespace

extern "C" {

int IssueMbox(int board, adapter_mailbox_t *mailbox, uint32_t in_words, uint32_t out_bytes,
              uint32_t sli_mode) {
    if (!mailbox)
        return 1;
    // Both limits describe the same size, in words for input and bytes for output: 512 words are
    // 2048 bytes, 32 words are 128.
    uint32_t max_words = sli_mode == 4 ? 512 : 32;
    uint32_t max_bytes = sli_mode == 4 ? 2048 : 128;
    if (in_words > max_words || out_bytes > max_bytes) {
        mailbox->status = MBZ_MBX_REFUSED;
        return 1;
    }
    // Cleared first so that a nonzero status afterwards belongs to this request, even when runcmd
    // itself succeeds.
    mailbox->status = 0;
    mbz_cmd_block_t b = block(board, DriverCommand::IssueMailbox);
    b.arg1 = addr(mailbox);
    b.arg2 = in_words * 4;
    output(b, mailbox, out_bytes);
    if (runcmd(&b) != 0)
        return refusal(mailbox, errno);
    return mailbox->status == 0 ? 0 : 1;
}

// data serves as both input and output. It is written only after the request and the mailbox
// status both succeed, so a failure leaves it as it was.
int IssueMboxEx(int board, adapter_mailbox_t *mailbox, void *data, uint8_t flag, uint32_t in_words,
                uint32_t out_words) {
    if (!mailbox)
        return 1;
    if (in_words > kMaxExtWords || out_words > kMaxExtWords || ((in_words || out_words) && !data)) {
        mailbox->status = MBZ_MBX_REFUSED;
        return 1;
    }
    mailbox->status = 0;
    mbz_mbox_ext_t packet;
    std::memset(&packet, 0, sizeof packet);
    packet.in_bytes = in_words * 4;
    packet.out_bytes = out_words * 4;
    packet.flag = flag;
    if (in_words)
        std::memcpy(packet.data, data, in_words * 4);
    mbz_cmd_block_t b = block(board, DriverCommand::IssueMailbox);
    b.arg1 = addr(mailbox);
    b.arg2 = kMailboxBytes;
    // Without extended data arg3 keeps the zero that block() gave it.
    if (in_words || out_words)
        b.arg3 = addr(&packet);
    output(b, mailbox, kMailboxBytes);
    if (runcmd(&b) != 0)
        return refusal(mailbox, errno);
    if (mailbox->status != 0)
        return 1;
    if (out_words)
        std::memcpy(data, packet.data, out_words * 4);
    return 0;
}

int MBZ_IssueMboxWithRetryEx(int board, adapter_mailbox_t *mailbox, void *data, uint8_t flag,
                             uint32_t in_words, uint32_t out_words, uint32_t tries,
                             uint32_t delay_ms) {
    if (in_words > kMaxExtWords || out_words > kMaxExtWords)
        return 2;
    if (!mailbox || ((in_words || out_words) && !data))
        return 2;
    // Zero tries reports success without issuing anything and leaves the mailbox untouched.
    if (tries == 0)
        return 0;
    adapter_mailbox_t mb;
    uint8_t area[MBZ_MBOX_EXT_DATA_MAX];
    int result = 2;
    for (uint32_t attempt = 1;; attempt++) {
        // Each attempt starts again from the caller's mailbox and data, because the previous one
        // may have overwritten the private copies.
        std::memcpy(&mb, mailbox, kMailboxBytes);
        std::memset(area, 0, sizeof area);
        if (in_words)
            std::memcpy(area, data, in_words * 4);
        int rc = IssueMboxEx(board, &mb, area, flag, in_words, out_words);
        if (rc == 0 || mb.status == 0) {
            result = 0;
            break;
        }
        // Only a try-again status is repeated. With tries 3 there are at most three requests and
        // two pauses.
        if (mb.status != MBZ_MBX_TRY_AGAIN || attempt >= tries)
            break;
        pause(delay_ms);
    }
    // Copied back on failure too, so the caller can read the final status. The data then holds the
    // input followed by zeros: with 2 words in and 4 out, words 2 and 3 become zero.
    std::memcpy(mailbox, &mb, kMailboxBytes);
    if (out_words)
        std::memcpy(data, area, out_words * 4);
    return result;
}

int MBZ_IssueMboxWithRetry(int board, adapter_mailbox_t *mailbox, uint32_t in_words,
                           uint32_t out_bytes, uint32_t tries, uint32_t delay_ms) {
    if (!mailbox)
        return 2;
    // The private copy is one 256-byte mailbox.
    if (in_words > kMailboxBytes / 4 || out_bytes > kMailboxBytes) {
        mailbox->status = MBZ_MBX_REFUSED;
        return 2;
    }
    if (tries == 0)
        return 0;
    adapter_mailbox_t mb;
    int result = 2;
    for (uint32_t attempt = 1;; attempt++) {
        std::memset(&mb, 0, sizeof mb);
        std::memcpy(&mb, mailbox, in_words * 4);
        int rc = IssueMbox(board, &mb, in_words, out_bytes, 4);
        // A return of 3, the EPERM refusal, ends the loop and reaches the caller unchanged; other
        // failures come back as 2.
        if (rc == 0 || rc == 3 || mb.status == 0) {
            result = rc;
            break;
        }
        if (mb.status != MBZ_MBX_TRY_AGAIN || attempt >= tries)
            break;
        pauseSeconds(delay_ms);
    }
    std::memcpy(mailbox, &mb, out_bytes);
    return result;
}

int MBZ_IssueMboxWithRetryV2(int board, adapter_mailbox_t *mailbox, uint32_t in_words,
                             uint32_t tries, uint32_t delay_ms) {
    if (!mailbox)
        return 2;
    uint32_t mode = 0;
    if (get_sli_mode(board, &mode) != 0)
        return 1;
    if (mode < 4 || in_words != 64)
        return 4;
    // Unlike the other two wrappers, zero tries still issues the command once.
    uint32_t limit = tries > 1 ? tries : 1;
    for (uint32_t attempt = 1;; attempt++) {
        mailbox->status = 0;
        int rc = IssueMbox(board, mailbox, 64, 256, mode);
        if (rc == 0 || mailbox->status == 0)
            return 0;
        if (mailbox->status != MBZ_MBX_TRY_AGAIN || attempt >= limit)
            return 2;
        pauseSeconds(delay_ms);
    }
}

int IssueVorla(int board, void *command, uint32_t command_length, void *response,
               uint32_t *response_length) {
    // Response word 0 carries the failure reason, so it must exist.
    if (!response || !response_length || *response_length < 4)
        return 1;
    uint32_t *reply = static_cast<uint32_t *>(response);
    // Summed in 64 bits, since a command length of 0xFFFFFFFF plus 4 would wrap to 3 and pass the
    // limit.
    if (static_cast<uint64_t>(command_length) + *response_length > 0x50000) {
        reply[0] = 4;
        return 1;
    }
    reply[0] = 0;
    mbz_cmd_block_t b = block(board, DriverCommand::IssueVorlaCommand);
    b.arg1 = addr(command);
    b.arg2 = command_length;
    output(b, response, *response_length);
    if (runcmd(&b) == 0)
        return 0;
    // Replaces whatever the request left in word 0: 16 for a busy or try-again error, 1 for the
    // rest.
    reply[0] = (errno == EAGAIN || errno == EBUSY) ? 16 : 1;
    return 1;
}

// Reads two words of command, so the caller must supply at least 8 bytes. A first word other than
// the two handled here returns 0 with nothing sent.
int VorlaMBXvar(int board, void *command, void *) {
    if (!command)
        return 1;
    const uint32_t *words = static_cast<const uint32_t *>(command);
    uint32_t variable;
    if (words[0] == 0x80000001u)
        variable = 0x00103007u;
    else if (words[0] == 0x80000002u)
        variable = 0x00103107u;
    else
        return 0;
    adapter_mailbox_t mb;
    std::memset(&mb, 0, sizeof mb);
    mb.command = fc::code(MailboxCommand::SetVariable);
    mb.data[0] = variable; // word 1
    mb.data[1] = words[1]; // word 2: the value
    mb.data[3] = 0;        // word 4
    // The 100 ms delay becomes one second per pause, so five tries can spend about four seconds
    // waiting. Return codes 2 and 3 both collapse to 1.
    return MBZ_IssueMboxWithRetry(board, &mb, 32, 64, 5, 100) == 0 ? 0 : 1;
}

int MBZ_SendVorlaCommand(int board, void *command, uint32_t command_length, void *response,
                         uint32_t *response_length) {
    const uint32_t *words = static_cast<const uint32_t *>(command);
    // The length check guarantees the value word that VorlaMBXvar reads; a shorter command goes to
    // IssueVorla instead.
    if (words && command_length >= 8 && (words[0] == 0x80000001u || words[0] == 0x80000002u)) {
        // The response is optional on this path and stays all zero even on failure, so only the
        // return value reports the outcome.
        if (response && response_length)
            std::memset(response, 0, *response_length);
        return VorlaMBXvar(board, command, response);
    }
    return IssueVorla(board, command, command_length, response, response_length);
}

} // extern "C"
