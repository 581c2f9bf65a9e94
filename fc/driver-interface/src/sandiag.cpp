// SAN-diagnostics events: codes, payload sizes, decoding into detail records
// and the callback, the registration list and the two driver commands.
#include "mbz_internal.h"

#include <cstdio>
#include <cstdlib>

using namespace mbz;

// Turns raw SAN-diagnostics events from the driver into callbacks on registered records.
// InvokeSDCallback splits the record's buffer, decode checks the payload against the record and
// the known sizes, and build copies selected words into a detail structure and calls the user.
// Dispatch happens twice, first by the driver's category value and then by the library's category
// code. The records form a doubly linked list from this head, which is walked and edited here
// without a lock, so callers must serialize access themselves.
mbz_sd_event_t *mbz_events_list_head = nullptr;

namespace {

// Ties the library's category code to the value the driver puts in payload word 0. The valid mask
// has one bit for each subcategory: 0x1F admits 1, 2, 4, 8 and 16.
struct Category {
    uint32_t code, driver;
    const char *name;
    uint32_t valid; // subcategory bits
};

const Category kCategories[] = {
    {MBZ_SD_ELS, 128, "FC_REG_ELS_EVENT", 0x1F},
    {MBZ_SD_FABRIC, 256, "FC_REG_FABRIC_EVENT", 0x07},
    {MBZ_SD_SCSI, 512, "FC_REG_SCSI_EVENT", 0x7F},
    {MBZ_SD_BOARD, 1024, "FC_REG_BOARD_EVENT", 0x01},
    {MBZ_SD_ADAPTER, 2048, "FC_REG_ADAPTER_EVENT", 0x01},
};

// Returns null for a driver value that is not in the table, which decode treats as an error.
const Category *byDriver(uint32_t driver) {
    for (const Category &c : kCategories)
        if (c.driver == driver)
            return &c;
    return nullptr;
}

// Subtracting 1 flips the lowest set bit and those below it, so 4 & 3 is 0 and passes, while 6 & 5
// is 4 and fails. Zero is excluded separately because it would pass that test.
bool singleBit(uint32_t v) {
    return v && !(v & (v - 1));
}

// Which payload words (and, for SCSI 4, bytes 28-31) go into the detail.
struct Layout {
    uint32_t subcategories; // bits this layout serves
    // Indexes into the payload, listed in the order the detail receives them. Words 0 and 1 are
    // the category and subcategory, so they do not appear here.
    int words[5];
    int count;
    bool bytes28;
};

// The highest index of each layout must lie within the size that sd_get_event_size gives for it.
// ELS 8 reads word 8, the last of its 36 bytes; ELS 16 reads word 7, the last of its 32.
const Layout kEls[] = {{0x01 | 0x04, {2, 3, 4, 5}, 4, false},
                       {0x02, {2, 3}, 2, false},
                       {0x08, {2, 3, 6, 7, 8}, 5, false},
                       {0x10, {2, 3, 6, 7}, 4, false}};
const Layout kFabric[] = {
    {0x01, {}, 0, false}, {0x02, {2, 3}, 2, false}, {0x04, {2, 3, 6, 7, 8}, 5, false}};
// The detail order differs from the payload order here: words 3 and 4 come before word 2.
const Layout kScsi[] = {{0x01 | 0x02 | 0x08 | 0x10, {3, 4, 2}, 3, false},
                        {0x04, {3, 4, 2}, 3, true},
                        {0x20, {}, 0, false},
                        {0x40, {3, 4, 2, 7, 8}, 5, false}};
const Layout kSingle[] = {{0x01, {}, 0, false}};

// Finds the layout for the record's subcategory, fills the detail and runs the callback. It does
// not see the payload length, so decode must have checked that first. A subcategory without a
// layout returns 1 and is not counted.
template <size_t N>
int build(mbz_sd_event_t *r, const uint32_t *payload, const Layout (&table)[N]) {
    if (!r || !payload)
        return 1;
    const Layout *layout = nullptr;
    for (const Layout &l : table)
        if (singleBit(r->subcategory) && (l.subcategories & r->subcategory))
            layout = &l;
    if (!layout)
        return 1;
    // Counted even when the record has no callback.
    r->occurrences++;
    // The three structures are on the stack and point to one another, so a callback must copy what
    // it wants to keep before it returns.
    mbz_sd_detail_t detail = {};
    mbz_sd_info2_t second = {0, &detail};
    mbz_sd_info_t info = {0, 12, nullptr};
    int n = 0;
    for (int i = 0; i < layout->count; i++)
        detail.words[n++] = payload[layout->words[i]];
    if (layout->bytes28) {
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(payload);
        // Each of these bytes is widened to a detail word of its own. SCSI 4 thus fills seven
        // words, three from the list and four from here, the most of any layout.
        for (int i = 28; i < 32; i++)
            detail.words[n++] = bytes[i];
    }
    // Without detail words the callback gets a null second pointer and a size of 12. With them the
    // size also covers the nested parts: four words give 12 + 8 + 4 + 16 = 40.
    if (n) {
        info.second = &second;
        info.total_size = 12 + 8 + 4 + 4 * static_cast<uint32_t>(n);
    }
    mbz_wwn_t port;
    std::memcpy(port.wwn, r->port, 8);
    if (r->callback)
        r->callback(static_cast<uint32_t>(r->board), port, r->category, r->subcategory, r->user,
                    &info);
    return 0;
}

// Checks shared by the five category decoders. The payload must name exactly the category and
// subcategory the record was registered for, and its length must match exactly. The function name
// is used only in the message.
int decode(const char *function, mbz_sd_event_t *r, const uint32_t *payload, uint32_t length) {
    // Eight bytes are needed before words 0 and 1 may be read.
    if (!r || !payload || length < 8)
        return 1;
    const Category *c = byDriver(r->driver_category);
    if (!c || c->driver != payload[0])
        return 1;
    uint32_t sub = payload[1];
    if (r->driver_subcategory != sub || !singleBit(sub) || !(c->valid & sub))
        return 1;
    uint32_t size = sd_get_event_size(c->code, sub);
    // An exact match is required because the layouts index the payload without further bounds
    // checks. This is the one mismatch that is printed; the others just return 1.
    if (length != size) {
        std::fprintf(stderr, "%s - invalid length %d passed for %s\n", function,
                     static_cast<int>(length), c->name);
        return 1;
    }
    return mbz_sd_find_event(r, payload);
}

int notSupported() {
    return MBZ_SD_NOT_SUPPORTED;
}

} // namespace

extern "C" {

// This and the following stubs accept any arguments, read none of them and return
// MBZ_SD_NOT_SUPPORTED.
int MBZ_SD_Set_Bucket(int, ...) {
    return notSupported();
}
int MBZ_SD_Get_Bucket(int, ...) {
    return notSupported();
}
int MBZ_SD_Start_Data_Collection(int, ...) {
    return notSupported();
}
int MBZ_SD_Stop_Data_Collection(int, ...) {
    return notSupported();
}
int MBZ_SD_Reset_Data_Collection(int, ...) {
    return notSupported();
}
int MBZ_SD_Get_Data(int, ...) {
    return notSupported();
}
int MBZ_SD_Destroy_Bucket(int, ...) {
    return notSupported();
}
int MBZ_SD_RegisterForEvent(int, ...) {
    return notSupported();
}
int MBZ_SD_Get_Granularity(int, ...) {
    return notSupported();
}

// Translates a library category and subcategory into driver values. Returns 6 for an unknown
// category and 7 for a subcategory that is not a single valid bit. Either output pointer may be
// null.
int mbz_sd_validate_category(uint32_t category, uint32_t subcategory, uint32_t *driver_category,
                             uint32_t *driver_subcategory) {
    for (const Category &c : kCategories) {
        if (c.code != category)
            continue;
        // Written before the subcategory is checked, so a caller that gets 7 still receives the
        // driver category.
        if (driver_category)
            *driver_category = c.driver;
        if (!singleBit(subcategory) || !(c.valid & subcategory))
            return 7;
        if (driver_subcategory)
            *driver_subcategory = subcategory;
        return 0;
    }
    return 6;
}

// Payload size in bytes, counting the two leading words; 0 means an unknown combination. A new or
// changed layout needs a matching size here, since decode compares against it.
uint32_t sd_get_event_size(uint32_t category, uint32_t subcategory) {
    switch (category) {
    case MBZ_SD_ELS:
        switch (subcategory) {
        case 1:
        case 2:
        case 4:
            return 24;
        case 8:
            return 36;
        case 16:
            return 32;
        }
        return 0;
    case MBZ_SD_FABRIC:
        switch (subcategory) {
        case 1:
        case 2:
            return 24;
        case 4:
            return 36;
        }
        return 0;
    case MBZ_SD_SCSI:
        switch (subcategory) {
        case 1:
        case 2:
        case 8:
        case 16:
        case 32:
            return 28;
        case 4:
            return 32;
        case 64:
            return 36;
        }
        return 0;
    case MBZ_SD_BOARD:
    case MBZ_SD_ADAPTER:
        // Board and adapter events are just the category and subcategory words, which is why their
        // layout copies nothing.
        return subcategory == 1 ? 8 : 0;
    default:
        return 0;
    }
}

// Maps an errno value to a library code. EIO and EINVAL share code 2, so the mapping cannot be
// reversed.
int get_sd_error_code(int err) {
    switch (err) {
    case ENOENT:
        return 4;
    case EIO:
        return 2;
    case E2BIG:
        return 8;
    case ENOMEM:
        return 12;
    case EBUSY:
        return 19;
    case ENOTDIR:
        return 13;
    case EINVAL:
        return 2;
    case ENOTTY:
        return 20;
    default:
        return 1;
    }
}

// Entry point for a filled record. The check for eight bytes also keeps the subtraction below from
// wrapping around. The decoding result is dropped, so a rejected event is not reported to the
// caller.
void InvokeSDCallback(mbz_sd_event_t *r) {
    if (!r || !r->data || r->data_length < 8)
        return;
    // The buffer's two leading words, then the payload; read the payload as
    // words from an aligned copy.
    uint32_t length = r->data_length - 8;
    uint32_t lead[2];
    std::memcpy(lead, r->data, 8);
    uint32_t words[16] = {}; // longer than any known payload, whose length then does not match
    std::memcpy(words, r->data + 8, length < sizeof words ? length : sizeof words);
    // The full length is passed on, not the copied one, so an oversized payload fails the size
    // check instead of being decoded from its first 64 bytes.
    mbz_sd_decode_category(r, lead[0], lead[1], words, length);
}

// First dispatch, by driver value. The length test comes before payload[0] is read, and the case
// values are those of the driver column in kCategories.
int mbz_sd_decode_category(mbz_sd_event_t *r, uint32_t word0, uint32_t word1,
                           const uint32_t *payload, uint32_t length) {
    if (!r || !payload || length < 4 || r->driver_category != payload[0])
        return 1;
    switch (payload[0]) {
    case 128:
        return mbz_sd_decode_els(r, word0, word1, payload, length);
    case 256:
        return mbz_sd_decode_fabric(r, word0, word1, payload, length);
    case 512:
        return mbz_sd_decode_scsi(r, word0, word1, payload, length);
    case 1024:
        return mbz_sd_decode_board(r, word0, word1, payload, length);
    case 2048:
        return mbz_sd_decode_adapter(r, word0, word1, payload, length);
    default:
        return 1;
    }
}

// The two leading buffer words are accepted by this decoder and its siblings but not used.
int mbz_sd_decode_els(mbz_sd_event_t *r, uint32_t, uint32_t, const uint32_t *p, uint32_t n) {
    return decode("mbz_sd_decode_els", r, p, n);
}
int mbz_sd_decode_fabric(mbz_sd_event_t *r, uint32_t, uint32_t, const uint32_t *p, uint32_t n) {
    return decode("mbz_sd_decode_fabric", r, p, n);
}
int mbz_sd_decode_scsi(mbz_sd_event_t *r, uint32_t, uint32_t, const uint32_t *p, uint32_t n) {
    return decode("mbz_sd_decode_scsi", r, p, n);
}
int mbz_sd_decode_board(mbz_sd_event_t *r, uint32_t, uint32_t, const uint32_t *p, uint32_t n) {
    return decode("mbz_sd_decode_board", r, p, n);
}
int mbz_sd_decode_adapter(mbz_sd_event_t *r, uint32_t, uint32_t, const uint32_t *p, uint32_t n) {
    return decode("mbz_sd_decode_adapter", r, p, n);
}

int mbz_sd_find_event(mbz_sd_event_t *r, const uint32_t *payload) {
    return mbz_sd_which_event_category(r, payload);
}

// Second dispatch, now by the library's code in the record. Because decode relied on the driver
// values, the record's two category fields must describe the same category.
int mbz_sd_which_event_category(mbz_sd_event_t *r, const uint32_t *payload) {
    if (!r)
        return 1;
    switch (r->category) {
    case MBZ_SD_ELS:
        return mbz_sd_els_callback(r, payload);
    case MBZ_SD_FABRIC:
        return mbz_sd_fabric_callback(r, payload);
    case MBZ_SD_SCSI:
        return mbz_sd_scsi_callback(r, payload);
    case MBZ_SD_BOARD:
        return mbz_sd_board_callback(r, payload);
    case MBZ_SD_ADAPTER:
        return mbz_sd_adapter_callback(r, payload);
    default:
        return 1;
    }
}

int mbz_sd_els_callback(mbz_sd_event_t *r, const uint32_t *p) {
    return build(r, p, kEls);
}
int mbz_sd_fabric_callback(mbz_sd_event_t *r, const uint32_t *p) {
    return build(r, p, kFabric);
}
int mbz_sd_scsi_callback(mbz_sd_event_t *r, const uint32_t *p) {
    return build(r, p, kScsi);
}
int mbz_sd_board_callback(mbz_sd_event_t *r, const uint32_t *p) {
    return build(r, p, kSingle);
}
int mbz_sd_adapter_callback(mbz_sd_event_t *r, const uint32_t *p) {
    return build(r, p, kSingle);
}

int mbz_sd_show_events(void) {
    if (!mbz_events_list_head) {
        std::printf("No events registered\n");
        return 0;
    }
    for (const mbz_sd_event_t *e = mbz_events_list_head; e; e = e->next)
        std::printf("Handle %d Board %d Port %02x:%02x:%02x:%02x:%02x:%02x:%02x:%02x Category %d "
                    "Subcategory %d "
                    "occurences %d\n",
                    static_cast<int>(e->handle), e->board, e->port[0], e->port[1], e->port[2],
                    e->port[3], e->port[4], e->port[5], e->port[6], e->port[7],
                    static_cast<int>(e->category), static_cast<int>(e->subcategory),
                    static_cast<int>(e->occurrences));
    return 0;
}

// Stops and frees one registration. Returns 18 with no boards, 14 for an unknown handle, 3 for a
// bad board, 4 when the board or port does not match, and -1 when the thread cannot be stopped. In
// each of these cases the record stays linked.
int MBZ_SD_unRegisterForEvent(int board, mbz_wwn_t port, uint32_t handle) {
    if (mbnrvq_brdCnt == 0)
        return 18;
    if (!mbz_events_list_head)
        return 14;
    if (board < 0 || board >= mbnrvq_brdCnt)
        return 3;
    mbz_sd_event_t *r = mbz_events_list_head;
    while (r && r->handle != handle)
        r = r->next;
    if (!r)
        return 14;
    if (r->board != board)
        return 4;
    static const uint8_t zero[8] = {};
    if (std::memcmp(r->port, port.wwn, 8) != 0) {
        // A record stored with an all-zero port also matches the name of the board's port 0, so
        // that name is fetched and compared.
        if (std::memcmp(r->port, zero, 8) != 0)
            return 4;
        uint8_t attributes[MBZ_PORT_ATTRIBUTES_SIZE] = {};
        if (GetAdapterPortAttributes(board, 0, attributes) != 0)
            return 3;
        if (std::memcmp(attributes + MBZ_PORT_ATTR_PORT_WWN, port.wwn, 8) != 0)
            return 4;
    }
    // The thread must have ended before the record it may be using is freed. A thread cannot join
    // itself, so a call from the record's own thread, for instance from within its callback,
    // returns -1.
    if (r->thread) {
        if (pthread_equal(r->thread, pthread_self()) || pthread_cancel(r->thread) != 0 ||
            pthread_join(r->thread, nullptr) != 0)
            return -1;
    }
    if (r->data_length)
        std::free(r->data);
    std::free(r->aux);
    // A record without a predecessor is the head, so the head pointer has to move instead.
    if (r->prev)
        r->prev->next = r->next;
    else
        mbz_events_list_head = r->next;
    if (r->next)
        r->next->prev = r->prev;
    std::free(r);
    return 0;
}

// The name is passed by value and the driver gets the address of this local copy, which is valid
// until the function returns. Any failure becomes 1.
int sd_event_inject(int board, uint32_t value, mbz_wwn_t name, uint32_t value2) {
    mbz_cmd_block_t b = block(board, DriverCommand::InjectSanDiagEvent);
    b.arg1 = addr(name.wwn);
    b.arg4 = value;
    b.arg5 = value2;
    return runcmd(&b) == 0 ? 0 : 1;
}

int sd_test_set(int board, uint32_t value) {
    mbz_cmd_block_t b = block(board, DriverCommand::SetSanDiagTest);
    b.arg4 = value;
    return runcmd(&b) == 0 ? 0 : 1;
}

// Frees the event buffer of a record whose type the flag selects: nonzero for mbz_reg_event_t,
// zero for mbz_sd_event_t. A wrong flag would free through the wrong structure.
void EventClient_Cancel(void *p) {
    auto *arg = static_cast<mbz_event_cancel_arg_t *>(p);
    if (!arg || !arg->record)
        return;
    if (arg->flag) {
        auto *r = static_cast<mbz_reg_event_t *>(arg->record);
        std::free(r->buffer);
        r->buffer = nullptr;
        r->size = 0; // nothing is copied into a buffer that is gone
    } else {
        auto *r = static_cast<mbz_sd_event_t *>(arg->record);
        std::free(r->data);
        r->data = nullptr;
        // With the length at 0, MBZ_SD_unRegisterForEvent does not free the buffer a second time
        // and InvokeSDCallback returns at once.
        r->data_length = 0;
    }
}

} // extern "C"
