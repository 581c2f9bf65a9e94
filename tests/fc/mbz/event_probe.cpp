/*
 * Bounds-checked reads of the registration tables, plus a count of one slot's client list taken
 * under that slot's mutex.
 */
#include "event_probe.h"

#include "event_tables.h"

namespace mbz {

namespace {

bool boardInRange(int board) {
    return board >= 0 && board < MBZ_MAX_BOARDS;
}

} // namespace

int registrationCount(int board) {
    return boardInRange(board) ? mbz_RegEventCnt[board] : 0;
}

const mbz_reg_event_t *registrationAt(int board, int index) {
    return boardInRange(board) && index >= 0 && index < MBZ_EVENT_SLOTS ? mbz_RegEvent[board][index]
                                                                        : nullptr;
}

// The slots are set up first because both the lock and the list live in them; board and slot must
// already be in range.
size_t slotClientCount(int board, int slot) {
    ensureEventSlots();
    EventSlot &s = event_client_list[board][slot];
    pthread_mutex_lock(&s.mutex);
    size_t n = 0;
    for (mbz_event_client_t *c = s.head; c; c = c->next)
        n++;
    pthread_mutex_unlock(&s.mutex);
    return n;
}

} // namespace mbz
