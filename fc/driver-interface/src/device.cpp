// The management device, the command block request and the board probe.
#include "mbz_internal.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace mbz {

// Opens the driver's character device, finds the boards that answer and carries command blocks to
// them by ioctl. A probe asks each driver number for its information and packs the boards that
// answer into positions 0, 1, 2 and so on. Later commands name a board by position, and runcmd
// turns that into the driver number before issueRaw sends the block, so a probe has to come first.
// The descriptor, position table, count and states are shared globals with no lock here.
int fd = -1;
// Driver number of the board at each position, -1 where there is none. Boards answering at driver
// numbers 0 and 3 give 0, 3, -1 and so on.
int mbz_brdno[MBZ_MAX_BOARDS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int mbnrvq_brdCnt = 0;
int mbz_state[MBZ_MAX_BOARDS];
uint8_t mbz_rststatistics[MBZ_MAX_BOARDS][MBZ_PORT_STATISTICS_SIZE];
uint32_t mbz_refresh_timer[MBZ_MAX_BOARDS];
uint32_t EventMissedCount;

namespace {

const char kDevicePath[] = "/dev/nrvqmbz";
const char kProcDevices[] = "/proc/devices";
const int kRevMajor = 4;
const int kRevMinor = 0;

// The major number of the "nrvqmbz" line of /proc/devices; -1 without one.
int driverMajor(bool *unreadable) {
    *unreadable = false;
    FILE *f = std::fopen(kProcDevices, "r");
    if (!f) {
        std::printf("\nUnable to open /proc/devices\n");
        *unreadable = true;
        return -1;
    }
    char line[256];
    int major = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strstr(line, "nrvqmbz")) {
            major = static_cast<int>(std::strtol(line, nullptr, 10));
            break;
        }
    }
    std::fclose(f);
    return major;
}

// Makes sure /dev/nrvqmbz is the driver's node; false with the message printed.
bool ensureNode() {
    struct stat st;
    if (stat(kProcDevices, &st) != 0)
        return true; // nothing to check against: open whatever node exists
    bool unreadable;
    int major = driverMajor(&unreadable);
    if (major < 0)
        return false;
    if (stat(kDevicePath, &st) == 0) {
        // The low 8 bits hold the minor number, so a node 240:0 has st_rdev 0xF000 and shifts down
        // to 240. A minor below 256 is not compared: only the major has to match the driver's.
        if ((st.st_rdev >> 8) == static_cast<dev_t>(major))
            return true;
        unlink(kDevicePath);
    }
    if (mknod(kDevicePath, S_IFCHR | 0664, static_cast<dev_t>(major) << 8) != 0) {
        std::printf("\nCould not create /dev/nrvqmbz\n");
        return false;
    }
    return true;
}

// The interface revision from driver board 0: {major, minor}.
bool handshake(int descriptor) {
    // Works on the descriptor passed in, since fd is not replaced until this succeeds; that is why
    // it sets control itself instead of calling issueRaw.
    uint32_t rev[2] = {0, 0};
    mbz_cmd_block_t b = block(0, DriverCommand::GetInterfaceRevision);
    output(b, rev, sizeof rev);
    b.control = 1;
    if (ioctl(descriptor, MBZ_IOCTL_REQUEST, &b) != 0) {
        std::printf("Unable to initialize lib mbz.\n");
        return false;
    }
    // Revision 4.0 compares as 4 * 256 + 0 = 1024. A difference prints the message and the device
    // stays in use.
    if (rev[0] * 256 + rev[1] != static_cast<uint32_t>(kRevMajor * 256 + kRevMinor))
        std::printf("Driver nrvqmbz is incompatable with libmbz. The driver is %d.%d; must be at "
                    "MBZ Rev %d.%d\n",
                    static_cast<int>(rev[0]), static_cast<int>(rev[1]), kRevMajor, kRevMinor);
    return true;
}

// The board-information answer of driver board n (21 words); false: no board.
bool boardInfo(int n, uint32_t words[21]) {
    // The 84 bytes asked for are the 21 words of 4 bytes. n is a driver number, so the block goes
    // through issueRaw; runcmd would take it for a position in the table the probe is still
    // filling.
    std::memset(words, 0, 21 * sizeof(uint32_t));
    mbz_cmd_block_t b = block(n, DriverCommand::GetBoardInfo);
    output(b, words, 84);
    return issueRaw(&b) == 0;
}

// Runs the probe; record(position, driver number, answer words) writes a
// record and says whether the board is to be counted.
template <typename Record> int probe(Record record) {
    if (!openMbzDevice())
        return 0;
    for (int &n : mbz_brdno)
        n = -1;
    int count = 0;
    // i runs over driver numbers and count over positions. count never exceeds i, so the tables
    // indexed by it cannot overflow when numbers are skipped.
    for (int i = 0; i < MBZ_MAX_BOARDS; i++) {
        std::memset(mbz_rststatistics[i], 0, sizeof mbz_rststatistics[i]);
        mbz_refresh_timer[i] = 0;
        uint32_t words[21];
        if (!boardInfo(i, words))
            continue;
        if (!record(count, i, words))
            continue;
        mbz_brdno[count] = i;
        mbz_state[count] = static_cast<int32_t>(words[5]) < 0 ? 2 : 1;
        count++;
    }
    // The count is published after the table is filled. The reset then ends event registrations
    // made under the earlier numbering, whose positions may now mean other boards.
    mbnrvq_brdCnt = count;
    resetEventTables();
    return count;
}

} // namespace

// Returns 1 with fd set to a freshly opened, revision-checked device, or 0
// leaving the previous descriptor as it was. A new descriptor replaces (and
// closes) the one of an earlier probe.
int openMbzDevice() {
    if (!ensureNode())
        return 0;
    int descriptor = open(kDevicePath, O_RDWR);
    if (descriptor < 0) {
        std::printf("Unable to open nrvqmbz\n");
        return 0;
    }
    if (!handshake(descriptor)) {
        close(descriptor);
        return 0;
    }
    if (fd >= 0)
        close(fd);
    fd = descriptor;
    return 1;
}

bool boardKnown(int board) {
    return board >= 0 && board < MBZ_MAX_BOARDS && board < mbnrvq_brdCnt && mbz_brdno[board] >= 0;
}

int issueRaw(mbz_cmd_block_t *b) {
    b->control = 1;
    return ioctl(fd, MBZ_IOCTL_REQUEST, b) == 0 ? 0 : MBZ_RUNCMD_FAILED;
}

int getBoardDeviceId(int board, uint32_t *device_id) {
    uint8_t answer[120] = {};
    mbz_cmd_block_t b = block(board, DriverCommand::GetDriverInfo);
    output(b, answer, sizeof answer);
    int rc = runcmd(&b);
    if (rc == 0)
        *device_id = loadU32(answer + 112);
    return rc;
}

bool isSli4Board(uint32_t device_id) {
    return device_id == MBZ_SLI4_DEVICE_ID_A || device_id == MBZ_SLI4_DEVICE_ID_B;
}

} // namespace mbz

using namespace mbz;

extern "C" {

int runcmd(mbz_cmd_block_t *b) {
    if (!b) {
        errno = EINVAL;
        return MBZ_RUNCMD_FAILED;
    }
    if (!boardKnown(b->board)) {
        errno = ENODEV;
        return MBZ_RUNCMD_FAILED;
    }
    // The translation overwrites the caller's block, so a block serves for one call. With driver
    // numbers 0 and 3, board 1 becomes 3; sent again, 3 would be read as a position and refused
    // with ENODEV.
    b->board = static_cast<int16_t>(mbz_brdno[b->board]);
    return issueRaw(b);
}

// Boards beyond capacity are refused by the lambda and get no position: with capacity 1 and two
// boards present, the result is 1 and runcmd knows just the first. A null array makes the count 0.
int InitDiagEnv(mbz_board_info_t *boards, uint32_t capacity) {
    return probe([&](int position, int, const uint32_t *w) {
        if (!boards || static_cast<uint32_t>(position) >= capacity)
            return false;
        mbz_board_info_t &r = boards[position];
        r.pci_identity = w[0];
        r.pci_bus = w[1];
        r.pci_devfn = w[2];
        r.word3_low = static_cast<uint8_t>(w[3]);
        r.word4 = w[4];
        r.word5 = static_cast<int32_t>(w[5]);
        std::memcpy(r.words6_17, w + 6, sizeof r.words6_17);
        return true;
    });
}

int MBZ_InitDiagEnv(mbz_board_info_ex_t *boards, uint32_t max_board) {
    return probe([&](int position, int driver_board, const uint32_t *w) {
        // Both numbers must be below max_board for a record, but the board is counted either way.
        // Boards at driver numbers 0 and 3 with max_board 2 return 2 with one record written.
        if (boards && static_cast<uint32_t>(driver_board) < max_board &&
            static_cast<uint32_t>(position) < max_board) {
            const uint8_t *a = reinterpret_cast<const uint8_t *>(w);
            mbz_board_info_ex_t &r = boards[position];
            r.pci_identity = w[0];
            r.pci_bus = w[1];
            r.pci_devfn = w[2];
            r.answer_byte80 = a[80];
            r.ten = 10;
            r.word3_low = static_cast<uint16_t>(w[3]);
            r.word4 = w[4];
            r.word5 = static_cast<int32_t>(w[5]);
            std::memcpy(r.answer24_39, a + 24, 16);
            std::memcpy(r.answer40_71, a + 40, 32);
            std::memcpy(r.answer72_79, a + 72, 8);
        }
        return true;
    });
}

int FreeDiagEnv(void) {
    // Just the descriptor goes: the position table and count stay, so a later runcmd still finds
    // its board and then fails in ioctl on -1.
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    return 0;
}

int MBZ_FreeDiagEnv(void) {
    return FreeDiagEnv();
}

int GetMbzRev(int *major, int *minor) {
    if (major)
        *major = 4;
    if (minor)
        *minor = 0;
    return 0;
}

int MBZ_GetLibVer(char *buffer) {
    if (!buffer)
        return 0;
    return std::snprintf(buffer, 19, "%d.%d.%d", 1, 0, 4);
}

int SetBrdEnv(int board, uint32_t environment) {
    if (environment > 4 || !boardKnown(board))
        return 0;
    uint32_t answer = 0;
    // Builds a new block on each call because runcmd overwrites the board field. Clearing answer
    // keeps an earlier reply from being taken for the new one.
    auto send = [&](uint32_t value) {
        answer = 0;
        mbz_cmd_block_t b = block(board, DriverCommand::SetBoardEnvironment);
        b.arg1 = value;
        output(b, &answer, sizeof answer);
        return runcmd(&b) == 0;
    };
    // Environment n is sent as 16 + n, so 3 goes out as 19. Environment 2 first sends 16 and
    // repeats it once a second while the answer is 2, then sends 18.
    if (environment != 2) {
        if (!send(16 + environment))
            return 0;
    } else {
        if (!send(16))
            return 0;
        while (answer == 2) {
            // A board whose recorded state is already 2 is not waited for: 2 is returned and 18 is
            // not sent.
            if (mbz_state[board] == 2)
                return 2;
            sleep(1);
            if (!send(16))
                return 0;
        }
        if (!send(18))
            return 0;
    }
    mbz_state[board] = static_cast<int>(answer);
    return static_cast<int>(answer);
}

int SetDiagEnv(uint32_t environment) {
    int result = 0;
    // Stops at the first board that gives 0; boards before it keep their new environment. With no
    // boards the result is 0.
    for (int i = 0; i < mbnrvq_brdCnt && i < MBZ_MAX_BOARDS; i++) {
        result = SetBrdEnv(i, environment);
        if (result == 0)
            break;
    }
    return result;
}

int MBZ_SetDumpEnv(int board, uint32_t environment) {
    uint32_t id = 0;
    if (getBoardDeviceId(board, &id) != 0)
        return MBZ_RUNCMD_FAILED;
    if (isSli4Board(id))
        return 2;
    // 2 is passed on as environment 4, which reaches the driver as 20 and skips the waiting loop
    // SetBrdEnv has for 2. An answer of 4 is turned back into 2 for the caller.
    int answer = SetBrdEnv(board, environment == 2 ? 4 : environment);
    return answer == 4 ? 2 : answer;
}

int MBZ_GetDrvInfo(int board, mbz_drv_info_t *info) {
    if (!info)
        return 2;
    uint8_t drv[120] = {};
    mbz_cmd_block_t b = block(board, DriverCommand::GetDriverInfo);
    output(b, drv, sizeof drv);
    if (runcmd(&b) != 0)
        return 2;
    // The three queries finish before info is written, so a failure returns 2 with the caller's
    // record unchanged.
    uint8_t adapter[MBZ_ADAPTER_ATTRIBUTES_SIZE] = {};
    uint8_t port[MBZ_PORT_ATTRIBUTES_SIZE] = {};
    if (GetAdapterAttributes(board, adapter) != 0 || GetAdapterPortAttributes(board, 0, port) != 0)
        return 2;
    // SNIA adapter attributes: DriverVersion at 1160, DriverName at 1936.
    info->b21 = 21;
    info->b5 = 5;
    info->b0 = 0;
    info->b1 = 1;
    std::memcpy(info->driver_version, adapter + 1160, sizeof info->driver_version);
    std::memcpy(info->driver_name, adapter + 1936, sizeof info->driver_name);
    std::memcpy(info->drv_info0_15, drv, 16);
    std::memcpy(info->drv_info64_71, drv + 64, 8);
    std::memset(info->zero, 0, sizeof info->zero);
    info->port_fc_id = loadU32(port + MBZ_PORT_ATTR_PORT_FC_ID);
    std::memcpy(info->port_wwn, port + MBZ_PORT_ATTR_PORT_WWN, 8);
    std::memcpy(info->node_wwn, port + MBZ_PORT_ATTR_NODE_WWN, 8);
    gethostname(info->host_name, sizeof info->host_name);
    info->zero132 = 0;
    info->sli_mode = loadU32(drv + 96);
    info->drv_info104 = loadU32(drv + 104);
    info->drv_info108 = loadU32(drv + 108);
    return 0;
}

int get_sli_mode(int board, uint32_t *mode) {
    if (!mode)
        return 2; // as MBZ_GetDrvInfo refuses a missing record
    mbz_drv_info_t info;
    std::memset(&info, 0, sizeof info);
    info.caller_byte = 2;
    int rc = MBZ_GetDrvInfo(board, &info);
    if (rc == 0)
        *mode = info.sli_mode;
    return rc;
}

} // extern "C"
