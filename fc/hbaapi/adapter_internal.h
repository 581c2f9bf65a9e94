/* Helpers shared by the adapter, flash and firmware sources (not exported). */
#ifndef QUOREX_ADAPTER_INTERNAL_H
#define QUOREX_ADAPTER_INTERNAL_H

#include "quorexhbaapi.h"
#include "quorexadapter.h"

#include <fc_catalogue.h>

namespace quorex {

using fc::MailboxCommand;

// Mailbox word n (0: owner, command and status).
uint32_t mailboxWord(const adapter_mailbox_t &m, unsigned n);
void mailboxSet(adapter_mailbox_t &m, unsigned n, uint32_t value);
// Zeroes the mailbox and sets the command code.
void startMailbox(adapter_mailbox_t &m, MailboxCommand command);
// Stores command and status in gErrorData; the mailbox failure code.
int recordFailure(const adapter_mailbox_t &m);
// IssueMbox with the small limits; 0 or the recorded failure.
int issue(int board, adapter_mailbox_t &m, uint32_t words, uint32_t bytes);
// A command the library itself refuses (status 252), recorded.
int refuse(adapter_mailbox_t &m);
// The same refusal for a command not yet built: a caller's NULL that the
// command would read or write through never reaches the adapter.
int refuseCommand(MailboxCommand command);

// First word of the wake-up slot of an image type, or -1 when it has none.
int wakeupSlot(uint32_t type);
// Writes the slots an absolute image's load headers filled (the others are
// zero) into wake-up region 4 as the adapter holds it, keeping every other
// word; 0 or the failure of the read or the write.
int mergeAbsWakeupParms(int board, const uint32_t found[QX_WAKEUP_WORDS]);

} // namespace quorex

#endif
