// Reads of the event service's tables for the unit tests. They live here,
// not in the library, so that the shipped libmbz carries none of them.
#ifndef FC_MBZ_EVENT_PROBE_H
#define FC_MBZ_EVENT_PROBE_H

#include "mbz_internal.h"

#include <cstddef>

namespace mbz {

// Registrations of a board, one registration of its table, and the clients
// in one of its slots.
int registrationCount(int board);
const mbz_reg_event_t *registrationAt(int board, int index);
size_t slotClientCount(int board, int slot);

} // namespace mbz

#endif
