// The event service: event slots with their client lists, the registration
// tables, the polling thread body and the client threads.
//
// Lock order: mbz_regevent_mutex before a slot mutex, never the reverse;
// stop_event_handler_mutex alone. No lock is held while a callback runs or
// while a client thread is joined.
#include "event_tables.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>
#include <vector>

using namespace mbz;

// Carries driver events to callbacks registered per board and type. EventHandler, run on a thread
// the caller provides, polls the boards and copies each event into the queues of the clients on
// the event's slot. Each registration has its own thread in EventClient_Visor, which takes events
// off its queue and calls InvokeCallback. A slot mutex guards the slot's client list and queues,
// mbz_regevent_mutex the registration tables. Removal detaches an entry under that lock, then
// stops, joins and frees it outside. A handle is the thread id of the first registration made, so
// it must fit the handle type.
static_assert(sizeof(mbz_event_handle_t) >= sizeof(pthread_t), "a handle holds a thread id");

namespace mbz {

EventSlot event_client_list[MBZ_MAX_BOARDS][MBZ_EVENT_SLOTS];
mbz_reg_event_t *mbz_RegEvent[MBZ_MAX_BOARDS][MBZ_EVENT_SLOTS];
int mbz_RegEventCnt[MBZ_MAX_BOARDS];

namespace {

pthread_once_t slots_once = PTHREAD_ONCE_INIT;

void initSlots() {
    for (auto &board : event_client_list)
        for (EventSlot &s : board) {
            s.head = nullptr;
            pthread_mutex_init(&s.mutex, nullptr);
            pthread_cond_init(&s.cond, nullptr);
        }
}

} // namespace

void ensureEventSlots() {
    // Callers racing here wait until initSlots has finished, so no one locks a mutex that is not
    // yet made.
    pthread_once(&slots_once, initSlots);
}

} // namespace mbz

namespace {

pthread_mutex_t mbz_regevent_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t stop_event_handler_mutex = PTHREAD_MUTEX_INITIALIZER;
// Set by StopEventHandler and cleared by EventHandler when it obeys. A stop asked for before the
// handler runs stays pending and ends it on its first pass.
int stop_event_handler = 0;

const char kFn[] = "GetEventList";

// The slot of (type, category, subcategory); -1 with the message printed.
int slotIndex(uint32_t type, uint32_t category, uint32_t subcategory, int board) {
    switch (type) {
    case 32:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 16:
        return 4;
    case 8:
        break;
    default:
        std::printf("%s:%u EVENT x%x not implemented\n", kFn, static_cast<unsigned>(board), type);
        return -1;
    }
    struct Category {
        uint32_t code;
        int first;
        uint32_t subs;
    };
    // Each row is the category code, its first slot and its number of subcategories. The ranges
    // must neither overlap nor leave the slot array: 5 to 9, 10 to 16, 17 to 19, 20 and 21.
    static const Category categories[] = {
        {128, 5, 5}, {512, 10, 7}, {256, 17, 3}, {1024, 20, 1}, {2048, 21, 1}};
    for (const Category &c : categories) {
        if (c.code != category)
            continue;
        // A subcategory is a single bit. Category 512 with subcategory 4 matches i = 2 and gives
        // 10 + 2 = slot 12; 0 or 3 matches nothing and gives -1.
        for (uint32_t i = 0; i < c.subs; i++)
            if (subcategory == (1u << i))
                return c.first + static_cast<int>(i);
        std::printf("%s:%u FC_REG_SANDIAGS_EVENT subcategory x%x not implemented\n", kFn,
                    static_cast<unsigned>(board), subcategory);
        return -1;
    }
    std::printf("%s:%u FC_REG_SANDIAGS_EVENT category x%x not implemented\n", kFn,
                static_cast<unsigned>(board), category);
    return -1;
}

void freeQueue(event_list_element_t *e) {
    while (e) {
        event_list_element_t *next = e->next;
        std::free(e->buffer);
        std::free(e);
        e = next;
    }
}

// Unlinks this very client entry from its slot and frees it with its queue.
void removeClient(EventSlot &slot, mbz_event_client_t *client) {
    pthread_mutex_lock(&slot.mutex);
    // p points at the link that leads to the entry, so removing the head needs no special case.
    // After the unlock deliver can no longer reach the client, and its queue is freed without the
    // mutex.
    for (mbz_event_client_t **p = &slot.head; *p; p = &(*p)->next)
        if (*p == client) {
            *p = client->next;
            break;
        }
    pthread_mutex_unlock(&slot.mutex);
    freeQueue(client->queue);
    std::free(client);
}

EventSlot &slotOf(const mbz_event_client_arg_t *arg) {
    // The argument names the slot by its mutex, which lies inside the slot.
    return *reinterpret_cast<EventSlot *>(reinterpret_cast<char *>(arg->mutex) -
                                          offsetof(EventSlot, mutex));
}

// Frees a registration whose client thread has ended (or never started).
void destroyRegistration(mbz_reg_event_t *reg) {
    // The client thread must be gone, since it uses arg, the buffer and the client. removeClient
    // locks the slot mutex, so the caller must not hold it.
    auto *arg = static_cast<mbz_event_client_arg_t *>(reg->thread_arg);
    if (arg && reg->client)
        removeClient(slotOf(arg), reg->client);
    std::free(reg->buffer);
    delete arg;
    delete reg;
}

// Ends a registration's client thread: the stop flag under the slot mutex,
// a broadcast, and the join.
int stopClientThread(mbz_reg_event_t *reg) {
    if (!reg->has_thread)
        return 0;
    auto *arg = static_cast<mbz_event_client_arg_t *>(reg->thread_arg);
    // Setting stop under the mutex keeps the thread from testing it and then sleeping through the
    // broadcast. The clients of a slot share the condition variable, so a single signal could wake
    // the wrong one. The join waits for a running callback to return; events still queued are
    // dropped.
    pthread_mutex_lock(arg->mutex);
    reg->client->stop = 1;
    pthread_cond_broadcast(arg->cond);
    pthread_mutex_unlock(arg->mutex);
    return pthread_join(reg->thread, nullptr) == 0 ? 0 : -1;
}

// Under mbz_regevent_mutex: detaches entry `index` of the board, closing
// the gap when compact is set.
mbz_reg_event_t *detachLocked(int board, int index, bool compact) {
    mbz_reg_event_t *reg = mbz_RegEvent[board][index];
    if (!reg)
        return nullptr;
    // Entries A, B, C with index 1 removed become A, C and null, which keeps the next free index
    // equal to the count.
    if (compact) {
        for (int i = index; i + 1 < MBZ_EVENT_SLOTS; i++)
            mbz_RegEvent[board][i] = mbz_RegEvent[board][i + 1];
        mbz_RegEvent[board][MBZ_EVENT_SLOTS - 1] = nullptr;
    } else {
        mbz_RegEvent[board][index] = nullptr;
    }
    mbz_RegEventCnt[board]--;
    return reg;
}

// True inside this registration's own callback, which runs on reg->thread. finish chooses between
// retiring and joining by it.
bool servesCaller(const mbz_reg_event_t *reg) {
    return reg->has_thread && pthread_equal(reg->thread, pthread_self());
}

// A registration removed from its own callback: its thread cannot wait for
// itself, so it takes no further event and frees the registration when the
// callback returns. Its client entry leaves the slot now, so nothing is
// queued for it any more.
void retireOwnRegistration(mbz_reg_event_t *reg) {
    auto *arg = static_cast<mbz_event_client_arg_t *>(reg->thread_arg);
    EventSlot &slot = slotOf(arg);
    pthread_mutex_lock(&slot.mutex);
    for (mbz_event_client_t **p = &slot.head; *p; p = &(*p)->next)
        if (*p == reg->client) {
            *p = reg->client->next;
            break;
        }
    reg->client->next = nullptr;
    reg->client->stop = 1;
    pthread_mutex_unlock(&slot.mutex);
    // Read by this same thread after the callback, when WaitForEvent sees stop. It tells
    // EventClient_Visor to detach itself and free what destroyRegistration otherwise would.
    reg->retired = 1;
}

// Stops and frees detached registrations, outside mbz_regevent_mutex so that
// a callback that registers or unregisters other events cannot deadlock
// against the removal waiting for it.
void finish(const std::vector<mbz_reg_event_t *> &regs) {
    for (mbz_reg_event_t *reg : regs) {
        if (servesCaller(reg)) {
            retireOwnRegistration(reg);
            continue;
        }
        stopClientThread(reg);
        destroyRegistration(reg);
    }
}

bool boardInRange(int board) {
    return board >= 0 && board < MBZ_MAX_BOARDS;
}

// How many boards the probe found that an event table has room for.
int probedBoards() {
    return mbnrvq_brdCnt < MBZ_MAX_BOARDS ? mbnrvq_brdCnt : MBZ_MAX_BOARDS;
}

// Removes the first entry of the board that matches; what(reg) is read
// under the lock before the entry goes. -1 none or refused.
template <typename Match> long removeFirst(int board, Match match, bool *found) {
    *found = false;
    if (!boardInRange(board))
        return -1;
    std::vector<mbz_reg_event_t *> gone;
    long value = -1;
    pthread_mutex_lock(&mbz_regevent_mutex);
    for (int i = 0; i < MBZ_EVENT_SLOTS; i++) {
        mbz_reg_event_t *reg = mbz_RegEvent[board][i];
        if (!reg || !match(reg))
            continue;
        // Read before finish, which can free the registration. One entry goes per call, so a
        // caller that wants all matches repeats the call.
        value = reg->type;
        mbz_reg_event_t *d = detachLocked(board, i, true);
        if (d) {
            *found = true;
            gone.push_back(d);
        }
        break;
    }
    pthread_mutex_unlock(&mbz_regevent_mutex);
    finish(gone);
    return *found ? value : -1;
}

int removeAllOfBoard(int board) {
    if (!boardInRange(board))
        return 0;
    std::vector<mbz_reg_event_t *> gone;
    pthread_mutex_lock(&mbz_regevent_mutex);
    // Closing the gap here would move the next entry into i and the loop would skip it.
    // Registrations enter the table with has_thread set, so all of them go and the count returns
    // to 0.
    for (int i = 0; i < MBZ_EVENT_SLOTS; i++) {
        mbz_reg_event_t *reg = mbz_RegEvent[board][i];
        if (reg && reg->has_thread) {
            mbz_reg_event_t *d = detachLocked(board, i, false);
            if (d)
                gone.push_back(d);
        }
    }
    pthread_mutex_unlock(&mbz_regevent_mutex);
    finish(gone);
    return 0;
}

// One board of a registration: 0 registered (*thread set), 1 failed, 2 the
// board's table is full. Nothing of it stays on the board unless it is 0.
int registerOnBoard(int board, uint32_t type, uint32_t word, uint32_t size,
                    mbz_event_callback_t callback, void *user, mbz_event_handle_t parent,
                    pthread_t *thread) {
    // Each failure below undoes the steps before it, and the table entry comes last, so other code
    // finds a registration there only once it is complete.
    if (ValidateRegistration(board, type, 0, 0) != 0)
        return 1;
    mbz_event_client_t *client = nullptr;
    pthread_mutex_t *mutex = nullptr;
    pthread_cond_t *cond = nullptr;
    // The client joins its slot before its thread exists. Events delivered from here on wait in
    // its queue, and WaitForEvent looks there before it sleeps.
    if (AddEventClientListEntry(board, type, 0, 0, &client, &mutex, &cond) != 0)
        return 1;
    EventSlot &slot = *reinterpret_cast<EventSlot *>(reinterpret_cast<char *>(mutex) -
                                                     offsetof(EventSlot, mutex));
    uint8_t *buffer = nullptr;
    if (size) {
        buffer = static_cast<uint8_t *>(std::calloc(1, size));
        if (!buffer) {
            removeClient(slot, client);
            return 1;
        }
    }
    auto *reg = new (std::nothrow) mbz_reg_event_t();
    auto *arg = new (std::nothrow) mbz_event_client_arg_t();
    if (!reg || !arg) {
        delete reg;
        delete arg;
        std::free(buffer);
        removeClient(slot, client);
        return 1;
    }
    reg->type = type;
    reg->board = board;
    reg->word = word;
    reg->parent = parent;
    reg->size = size;
    reg->callback = callback;
    reg->user = user;
    reg->buffer = buffer;
    reg->client = client;
    reg->thread_arg = arg;
    *arg = {client, mutex, cond, reg};

    // Held across pthread_create until the entry is stored. A callback may run at once and
    // unregister itself; it then waits for this lock until reg->thread, has_thread and the table
    // entry are set.
    pthread_mutex_lock(&mbz_regevent_mutex);
    if (mbz_RegEventCnt[board] >= MBZ_EVENT_SLOTS) {
        pthread_mutex_unlock(&mbz_regevent_mutex);
        destroyRegistration(reg);
        return 2;
    }
    if (pthread_create(&reg->thread, nullptr, EventClient_Visor, arg) != 0) {
        std::printf("Failed to create EventClient thread... exiting\n");
        reg->size = 0;
        reg->callback = nullptr;
        std::free(reg->buffer);
        reg->buffer = nullptr;
        std::exit(1);
    }
    reg->has_thread = 1;
    mbz_RegEvent[board][mbz_RegEventCnt[board]++] = reg;
    *thread = reg->thread;
    pthread_mutex_unlock(&mbz_regevent_mutex);
    return 0;
}

// Microseconds for usleep, as are the two below. The largest stays under the 1000000 from which
// POSIX lets usleep refuse.
const uint32_t kStartDelay = 500000;
const uint32_t kMinDelay = 1000;
const uint32_t kMaxDelay = 500000;
// At start-up a try is made each second, so 31 tries span about 30 seconds; an otherwise idle
// polling loop gets through 31 passes in about 15.
const int kNoDeviceLimit = 31;
const uint32_t kInitialBuffer = 1024;
// A driver asking for more than this for one event is not believed.
const uint32_t kMaxEventBuffer = 16u << 20;

void printFailure(int err) {
    std::fprintf(stderr, "EventHandler(): %s\n", std::strerror(err));
    std::printf("*** EventHandler() - runcmd() returned:  0x%x\n", static_cast<unsigned>(err));
}

bool simpleCommand(int board, DriverCommand command) {
    mbz_cmd_block_t b = block(board, command);
    return runcmd(&b) == 0;
}

// Ends event delivery on every board not given up (gone: null, or the
// polling thread's table of boards that stopped answering).
void endDelivery(const bool *gone) {
    for (int i = 0; i < mbnrvq_brdCnt && i < MBZ_MAX_BOARDS; i++)
        if (!(gone && gone[i]) && !simpleCommand(i, DriverCommand::EndEventDelivery))
            std::fprintf(stderr, "EventHandler: %s\n", std::strerror(errno));
}

// A board that answers ENODEV kNoDeviceLimit times in a row has gone away:
// the polling thread serves the others without it.
void giveUpBoard(int board, bool *gone) {
    gone[board] = true;
    std::fprintf(stderr, "EventHandler: board %d is gone; it is no longer polled\n", board);
}

// Queues a copy of one event for every client of its slot.
void deliver(int board, const uint32_t header[3], uint32_t word, uint32_t length,
             const std::vector<uint8_t> &data) {
    mbz_event_client_t **head = nullptr;
    pthread_mutex_t *mutex = nullptr;
    pthread_cond_t *cond = nullptr;
    if (GetEventList(header[0], header[1], header[2], board, &head, &mutex, &cond) != 0 || !head) {
        std::printf("*** EventHandler() - plist == NULL!\n");
        return;
    }
    // length is the driver's figure and data.size() what the buffer could take; the copy holds the
    // smaller. Both length and copy are kept in the element, and EventClient_Visor limits itself
    // by each.
    uint32_t copy = length < data.size() ? length : static_cast<uint32_t>(data.size());
    // Each client gets its own copy because each frees its element at its own pace. A failed
    // allocation costs that client this event, and the others still get theirs.
    pthread_mutex_lock(mutex);
    for (mbz_event_client_t *c = *head; c; c = c->next) {
        auto *e = static_cast<event_list_element_t *>(std::calloc(1, sizeof(event_list_element_t)));
        if (!e) {
            std::printf("cannot malloc event_list_element_t\n");
            continue;
        }
        // malloc(0) may return null, which would look like a failed allocation, so an empty event
        // gets 1 byte.
        e->buffer = static_cast<uint8_t *>(std::malloc(copy ? copy : 1));
        if (!e->buffer) {
            std::printf("cannot malloc plist->buffer\n");
            std::free(e);
            continue;
        }
        if (copy)
            std::memcpy(e->buffer, data.data(), copy);
        e->type = header[0];
        e->category = header[1];
        e->subcategory = header[2];
        e->board = static_cast<uint32_t>(board);
        e->word = word;
        e->length = length;
        e->size = copy;
        // Appending keeps events in arrival order; calloc left e->next null, which ends the queue.
        event_list_element_t **tail = &c->queue;
        while (*tail)
            tail = &(*tail)->next;
        *tail = e;
    }
    pthread_cond_broadcast(cond);
    pthread_mutex_unlock(mutex);
}

} // namespace

namespace mbz {

uint32_t nextPollDelay(uint32_t delay, bool busy) {
    // Busy passes halve the delay: 500000, 250000, 125000 and on to 1953, whose half, 976, is
    // raised to 1000. Idle passes double it, and from above 250000 it goes straight to 500000, so
    // doubling never passes the maximum.
    if (busy)
        return delay / 2 < kMinDelay ? kMinDelay : delay / 2;
    return delay > kMaxDelay / 2 ? kMaxDelay : delay * 2;
}

void resetEventTables() {
    InitEventClientList();
}

} // namespace mbz

extern "C" {

// The pointers handed out lead into the static table and stay valid for the life of the process.
// No slot mutex is taken, so the caller locks it before reading *head. Outputs may be null, and a
// refused event sets the given ones to null.
int GetEventList(uint32_t type, uint32_t category, uint32_t subcategory, int board,
                 mbz_event_client_t ***head, pthread_mutex_t **mutex, pthread_cond_t **cond) {
    ensureEventSlots();
    int slot = boardInRange(board) ? slotIndex(type, category, subcategory, board) : -1;
    if (slot < 0) {
        if (head)
            *head = nullptr;
        if (mutex)
            *mutex = nullptr;
        if (cond)
            *cond = nullptr;
        return 1;
    }
    EventSlot &s = event_client_list[board][slot];
    if (head)
        *head = &s.head;
    if (mutex)
        *mutex = &s.mutex;
    if (cond)
        *cond = &s.cond;
    return 0;
}

int AddEventClientListEntry(int board, uint32_t type, uint32_t category, uint32_t subcategory,
                            mbz_event_client_t **entry, pthread_mutex_t **mutex,
                            pthread_cond_t **cond) {
    mbz_event_client_t **head = nullptr;
    pthread_mutex_t *m = nullptr;
    pthread_cond_t *c = nullptr;
    if (GetEventList(type, category, subcategory, board, &head, &m, &c) != 0) {
        std::printf("*** AddEventClientListEntry() - GetEventList() call failed.\n");
        return 1;
    }
    auto *client = static_cast<mbz_event_client_t *>(std::calloc(1, sizeof(mbz_event_client_t)));
    if (!client)
        return 1;
    // RemoveEventClientListEntry finds entries by this thread id. calloc has already set an empty
    // queue and a stop flag of 0.
    client->registrant = pthread_self();
    pthread_mutex_lock(m);
    mbz_event_client_t **tail = head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = client;
    pthread_mutex_unlock(m);
    if (entry)
        *entry = client;
    if (mutex)
        *mutex = m;
    if (cond)
        *cond = c;
    return 0;
}

int RemoveEventClientListEntry(int board, uint32_t type, uint32_t category, uint32_t subcategory,
                               pthread_t registrant) {
    mbz_event_client_t **head = nullptr;
    pthread_mutex_t *m = nullptr;
    if (GetEventList(type, category, subcategory, board, &head, &m, nullptr) != 0) {
        std::printf("*** RemoveEventClientListEntry() - GetEventList() call failed.\n");
        return 1;
    }
    mbz_event_client_t *found = nullptr;
    // An entry a registration owns goes only with its registration.
    pthread_mutex_lock(&mbz_regevent_mutex);
    // Both locks are needed: the list is walked under the slot mutex while ownership is read from
    // the registration table. Freeing an owned entry would leave its client thread with a dangling
    // pointer.
    pthread_mutex_lock(m);
    for (mbz_event_client_t **p = head; *p; p = &(*p)->next) {
        if (!pthread_equal((*p)->registrant, registrant))
            continue;
        bool owned = false;
        for (int i = 0; i < MBZ_EVENT_SLOTS && !owned; i++)
            owned = mbz_RegEvent[board][i] && mbz_RegEvent[board][i]->client == *p;
        if (owned)
            continue;
        found = *p;
        *p = found->next;
        break;
    }
    pthread_mutex_unlock(m);
    pthread_mutex_unlock(&mbz_regevent_mutex);
    if (!found)
        return 1;
    freeQueue(found->queue);
    std::free(found);
    return 0;
}

// The caller holds the slot mutex, as deliver may be appending to this queue.
int RemoveEventFromClientList(mbz_event_client_t *client) {
    if (!client || !client->queue)
        return 1;
    event_list_element_t *e = client->queue;
    client->queue = e->next;
    // Cut off from the rest, since freeQueue would otherwise free the later events too.
    e->next = nullptr;
    freeQueue(e);
    return 0;
}

int WaitForEvent(void *, pthread_mutex_t *mutex, pthread_cond_t *cond, mbz_event_client_t *client) {
    // The mutex must be held on entry and is held again on return; pthread_cond_wait gives it up
    // only while asleep. The loop covers spurious wakeups and broadcasts meant for other clients
    // of the slot. stop outranks a queued event, so a stopped client takes nothing more.
    while (!client->queue && !client->stop)
        pthread_cond_wait(cond, mutex);
    return client->queue && !client->stop ? 0 : 1;
}

void InvokeCallback(mbz_reg_event_t *r) {
    if (!r || !r->callback)
        return;
    uint32_t board = static_cast<uint32_t>(r->board);
    // The callback is stored under one common type and has to be cast back to the signature that
    // belongs to its event type; calling it through another one is undefined.
    switch (r->type) {
    case 1:
        reinterpret_cast<mbz_event1_callback_t>(r->callback)(board, r->buffer);
        break;
    case 2:
        // Types 2 and 4 are dropped when no bytes arrived, while types 1 and 16 run even then.
        // Type 16 is told the buffer size, not the event's length.
        if (r->length)
            reinterpret_cast<mbz_event2_callback_t>(r->callback)(board, r->buffer, r->length);
        break;
    case 4:
        // word is the event's own by now, stored by EventClient_Visor. The fifth argument is its
        // low half, so 0x00120034 passes 0x0034.
        if (r->length)
            reinterpret_cast<mbz_ct_event_callback_t>(r->callback)(
                board, r->word, r->buffer, r->length, r->word & 0xFFFF, r->user);
        break;
    case 16:
        reinterpret_cast<mbz_event16_callback_t>(r->callback)(board, r->buffer, r->size);
        break;
    case 32:
        if (r->buffer && r->size >= MBZ_EVENT_TYPE32_SIZE)
            reinterpret_cast<mbz_event32_callback_t>(r->callback)(board, loadU32(r->buffer + 4),
                                                                  loadU32(r->buffer + 8));
        break;
    default:
        break;
    }
}

int ValidateRegistration(int board, uint32_t type, uint32_t, uint32_t) {
    if (type != 32)
        return 0;
    return simpleCommand(board, DriverCommand::ConfirmEventRegistration) ? 0 : 1;
}

void *EventClient_Visor(void *p) {
    auto *arg = static_cast<mbz_event_client_arg_t *>(p);
    mbz_reg_event_t *reg = arg->registration;
    for (;;) {
        pthread_mutex_lock(arg->mutex);
        // Nonzero means stop. Unless the registration was retired, the thread just returns, and
        // the one that joins it frees everything through destroyRegistration.
        if (WaitForEvent(nullptr, arg->mutex, arg->cond, arg->client) != 0) {
            pthread_mutex_unlock(arg->mutex);
            if (reg->retired) {
                // Removed from its own callback: nobody joins this thread.
                pthread_detach(pthread_self());
                freeQueue(arg->client->queue);
                std::free(arg->client);
                std::free(reg->buffer);
                delete arg;
                delete reg;
            }
            return nullptr;
        }
        // What the callback needs is copied out and the element popped under the mutex, so the
        // callback runs without it and may register or unregister. With a 64-byte buffer and a
        // 300-byte event, n is 64.
        event_list_element_t *e = arg->client->queue;
        // Never more than the registration's buffer or the copy queued.
        uint32_t n = e->size < reg->size ? e->size : reg->size;
        if (e->length < n)
            n = e->length;
        if (n)
            std::memcpy(reg->buffer, e->buffer, n);
        reg->length = n;
        reg->word = e->word;
        RemoveEventFromClientList(arg->client);
        pthread_mutex_unlock(arg->mutex);
        InvokeCallback(reg);
        // Clearing keeps a shorter next event from showing the tail of this one.
        if (reg->buffer)
            std::memset(reg->buffer, 0, reg->size);
    }
}

void MutexUnlock_Cancel(void *mutex) {
    if (mutex)
        pthread_mutex_unlock(static_cast<pthread_mutex_t *>(mutex));
}

void EventHandler_Cancel(void *) {
    endDelivery(nullptr);
}

// Returns the thread id of the first board registered as the handle. 1 means a size of 0 or a
// failed step; 0 means a board out of range, a full table or, for all boards, none found.
mbz_event_handle_t MBZ_RegisterForEvent(int board, uint32_t type, uint32_t word, uint32_t size,
                                        mbz_event_callback_t callback, void *user) {
    ensureEventSlots();
    bool all = (type & MBZ_EVENT_ALL_BOARDS) != 0;
    uint32_t kind = type & ~static_cast<uint32_t>(MBZ_EVENT_ALL_BOARDS);
    if (kind == 1)
        size = MBZ_EVENT_TYPE1_SIZE;
    else if (kind == 32)
        size = MBZ_EVENT_TYPE32_SIZE;
    // A buffer of 0 bytes would carry no event: its callback would never run.
    if (size == 0)
        return 1;
    int boards = probedBoards();
    int first = all ? 0 : board;
    int last = all ? boards - 1 : board;
    // An index the probe found no board at covers no board.
    if (!all && (board < 0 || board >= boards))
        return 0;
    mbz_event_handle_t handle = 0;
    for (int b = first; b <= last; b++) {
        pthread_t thread;
        // handle is still 0 for the first board, so its parent is 0 and later ones carry the first
        // one's id. Threads T0, T1 and T2 on three boards return T0, with parents 0, T0 and T0.
        int rc = registerOnBoard(b, kind, word, size, callback, user, handle, &thread);
        if (rc != 0) {
            // The caller gets no handle: the boards registered so far go too.
            if (handle != 0)
                MBZ_unRegisterForEvent(first, handle);
            return rc == 1 ? 1 : 0;
        }
        if (handle == 0)
            handle = static_cast<mbz_event_handle_t>(thread);
    }
    return handle;
}

mbz_event_handle_t RegisterForEvent(int board, uint32_t type, uint32_t word, uint32_t size,
                                    mbz_event_callback_t callback, void *user) {
    return MBZ_RegisterForEvent(board, type, word, size, callback, user);
}

mbz_event_handle_t RegisterForCTEvents(int board, uint16_t ct_word,
                                       mbz_ct_event_callback_t callback, void *user,
                                       uint32_t *status) {
    mbz_event_handle_t h =
        MBZ_RegisterForEvent(board, MBZ_EVENT_CT, ct_word, MBZ_CT_EVENT_BUFFER_SIZE,
                             reinterpret_cast<mbz_event_callback_t>(callback), user);
    if (h == 0 && status)
        *status = MBZ_MBX_REFUSED;
    return h;
}

int removeRegEvent(int board, int index, int, int compact) {
    if (!boardInRange(board) || index < 0 || index >= MBZ_EVENT_SLOTS)
        return -1;
    pthread_mutex_lock(&mbz_regevent_mutex);
    mbz_reg_event_t *reg = detachLocked(board, index, compact != 0);
    pthread_mutex_unlock(&mbz_regevent_mutex);
    if (!reg)
        return -1;
    finish({reg});
    return 0;
}

// Handle 0 ends all registrations of the board and returns 0. Otherwise the removed type is
// returned, and 0 means no match, which is unambiguous because slotIndex refuses type 0.
uint32_t unRegOnId(int board, mbz_event_handle_t handle) {
    if (handle == 0) {
        removeAllOfBoard(board);
        return 0;
    }
    bool found;
    long type = removeFirst(
        board,
        [&](const mbz_reg_event_t *r) {
            return r->has_thread && static_cast<mbz_event_handle_t>(r->thread) == handle;
        },
        &found);
    return found ? static_cast<uint32_t>(type) : 0;
}

// handle must not be 0: the first board's registration has parent 0 and would match.
// MBZ_unRegisterForEvent deals with 0 before it gets here.
int unRegOnChild(int board, mbz_event_handle_t handle) {
    bool found;
    removeFirst(
        board, [&](const mbz_reg_event_t *r) { return r->parent == handle; }, &found);
    return found ? 1 : 0;
}

int MBZ_unRegisterForEvent(int board, mbz_event_handle_t handle) {
    if (handle == 0) {
        unRegOnId(board, 0);
        return 1;
    }
    // A handle does not tell its board, so all are searched and the board argument is ignored. The
    // owner goes first, then its children on all boards; each unRegOnChild call removes one, hence
    // the loop.
    for (int b = 0; b < MBZ_MAX_BOARDS; b++) {
        if (unRegOnId(b, handle) == 0)
            continue;
        for (int c = 0; c < MBZ_MAX_BOARDS; c++)
            while (unRegOnChild(c, handle))
                ;
        return 1;
    }
    return 0;
}

int unRegisterForEvent(int board, mbz_event_handle_t handle) {
    return MBZ_unRegisterForEvent(board, handle);
}

int unRegisterForCTEvent(int board, mbz_event_handle_t *handle) {
    if (!handle || *handle == 0)
        return 250;
    return MBZ_unRegisterForEvent(board, *handle) == 1 ? 0 : 250;
}

int InitEventClientList(void) {
    ensureEventSlots();
    // Registrations left from an earlier probe end first: their threads wait
    // on these slots.
    for (int b = 0; b < MBZ_MAX_BOARDS; b++)
        removeAllOfBoard(b);
    // What remains are clients added through AddEventClientListEntry without a registration. Each
    // list is unhooked under its slot mutex and freed after the unlock.
    pthread_mutex_lock(&mbz_regevent_mutex);
    for (int b = 0; b < MBZ_MAX_BOARDS; b++) {
        for (int i = 0; i < MBZ_EVENT_SLOTS; i++) {
            EventSlot &s = event_client_list[b][i];
            pthread_mutex_lock(&s.mutex);
            mbz_event_client_t *c = s.head;
            s.head = nullptr;
            pthread_mutex_unlock(&s.mutex);
            while (c) {
                mbz_event_client_t *next = c->next;
                freeQueue(c->queue);
                std::free(c);
                c = next;
            }
            mbz_RegEvent[b][i] = nullptr;
        }
        mbz_RegEventCnt[b] = 0;
    }
    pthread_mutex_unlock(&mbz_regevent_mutex);
    return 0;
}

int StopEventHandler(void) {
    if (pthread_mutex_lock(&stop_event_handler_mutex) != 0)
        return 1;
    // Only leaves the request. EventHandler sees it at the start of its next pass, after finishing
    // the current one and a sleep of up to half a second.
    stop_event_handler = 1;
    return pthread_mutex_unlock(&stop_event_handler_mutex) == 0 ? 0 : 1;
}

int GetEventsCount(void) {
    return MBZ_NOT_SUPPORTED;
}

int GetMissedEventsCount(void) {
    return MBZ_NOT_SUPPORTED;
}

// Returns null after a stop and 1 when a lock fails or the last board is given up. With no boards
// at all it still loops, waiting for the stop.
void *EventHandler(void *) {
    void *const fatal = reinterpret_cast<void *>(static_cast<intptr_t>(1));
    int boards = probedBoards();
    bool gone[MBZ_MAX_BOARDS] = {};
    int serving = boards;
    // A board that keeps refusing to start, whatever the reason, is left out
    // like a gone one; the others are served.
    for (int i = 0; i < boards; i++) {
        for (int tries = 1;; tries++) {
            if (simpleCommand(i, DriverCommand::StartEventDelivery))
                break;
            int err = errno;
            std::fprintf(stderr, "EventHandler: %s\n", std::strerror(err));
            if (tries >= kNoDeviceLimit) {
                giveUpBoard(i, gone);
                serving--;
                break;
            }
            sleep(1);
        }
    }
    if (boards > 0 && serving == 0)
        return fatal;
    std::vector<uint8_t> data(kInitialBuffer, 0);
    uint32_t delay = kStartDelay;
    int no_device[MBZ_MAX_BOARDS] = {};
    for (;;) {
        if (pthread_mutex_lock(&stop_event_handler_mutex) != 0)
            return fatal;
        // The mutex stays locked while delivery is ended, so a new stop request waits and is not
        // wiped out by the reset. Clearing the flag lets the handler be run again.
        if (stop_event_handler) {
            data.clear();
            data.shrink_to_fit();
            endDelivery(gone);
            stop_event_handler = 0;
            pthread_mutex_unlock(&stop_event_handler_mutex);
            return nullptr;
        }
        if (pthread_mutex_unlock(&stop_event_handler_mutex) != 0)
            return fatal;
        bool busy = false;
        for (int i = 0; i < boards; i++) {
            // Drains the board until EAGAIN says it has no more, so a burst does not wait out a
            // delay per event.
            while (!gone[i]) {
                uint32_t length = 0, word = 0, header[3] = {0, 0, 0};
                // Built anew each turn: runcmd overwrites the board field, and data may have moved
                // since it grew.
                mbz_cmd_block_t b = block(i, DriverCommand::PollEvent);
                b.arg1 = addr(&length);
                b.arg2 = addr(&word);
                b.arg3 = addr(header);
                output(b, data.data(), static_cast<uint32_t>(data.size()));
                if (runcmd(&b) == 0) {
                    no_device[i] = 0;
                    busy = true;
                    deliver(i, header, word, length, data);
                    continue;
                }
                int err = errno;
                if (err == EAGAIN)
                    break;
                // The driver has put the size it needs in length. 5000 against 1024 grows data to
                // 5000 and polls again at once; a second EFBIG with that same length fails the
                // size test and leaves the loop as an error. The larger buffer is kept for later
                // events.
                if (err == EFBIG && length > data.size() && length <= kMaxEventBuffer) {
                    try {
                        data.assign(length, 0);
                        continue;
                    } catch (const std::bad_alloc &) {
                        data.assign(kInitialBuffer, 0);
                    }
                }
                printFailure(err);
                // Other errors do not count towards giving up; the board is tried again on the
                // next pass.
                if (err == ENODEV && ++no_device[i] >= kNoDeviceLimit) {
                    giveUpBoard(i, gone);
                    if (--serving == 0)
                        return fatal;
                }
                break;
            }
        }
        // One delay serves all boards, so an event on any of them shortens it.
        delay = nextPollDelay(delay, busy);
        usleep(delay);
    }
}

} // extern "C"
