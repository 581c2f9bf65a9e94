// Per-call cost of the HBA API through the SNIA common library (libHBAAPI,
// which loads our vendor library from /etc/hba.conf) against the bare
// ioctl with the same command blocks on the same device. Run by bench/bench-fc
// in the simulated two-board host, with the stand-in device's logs off.
//
// The reference blocks are the library's own: the first call of each API
// function runs with an ioctl recorder in front of the device, which copies
// every block and the caller's buffers a block points to; the bare variant
// then replays those blocks with buffers of its own.
#include <time.h>
// hbaapi.h uses struct tm without including <time.h> itself.
#include <hbaapi.h>

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// The command block as the driver reads it (64 bytes).
struct Block {
    int16_t board, reserved0, reserved1, small;
    uint64_t arg1, arg2, arg3, out_buf;
    uint32_t command, out_size, arg4, arg5, control, reserved;
};
static_assert(sizeof(Block) == 64, "block size");

constexpr unsigned long kRequest = 0xC040FC01ul;
constexpr uint32_t kFirstPassThrough = 129, kLastPassThrough = 130; // frame, sense, names
constexpr uint32_t kCommonTransport = 127;                          // request (arg4 bytes), response (arg5)

struct Recorded {
    Block block;
    std::vector<uint8_t> frame, names; // inputs the block points to
};

std::vector<Recorded> *recording = nullptr;

using IoctlFn = int (*)(int, unsigned long, ...);

IoctlFn nextIoctl()
{
    static IoctlFn next = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return next;
}

bool passThrough(const Block &b) { return b.command >= kFirstPassThrough && b.command <= kLastPassThrough; }

std::vector<uint8_t> bytesAt(uint64_t address, size_t n)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(address));
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

} // namespace

// In front of the device library's ioctl while recording.
extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (recording && request == kRequest && arg) {
        const Block &b = *static_cast<const Block *>(arg);
        Recorded r{b, {}, {}};
        if (passThrough(b)) {
            r.frame = bytesAt(b.arg1, b.arg4);
            r.names = bytesAt(b.arg3, 16);
        } else if (b.command == kCommonTransport) {
            r.frame = bytesAt(b.arg1, b.arg4);
        }
        recording->push_back(r);
    }
    return nextIoctl()(fd, request, arg);
}

namespace {

struct Fixture {
    HBA_HANDLE handle = 0;
    HBA_WWN port{}, target{};
    int device = -1;
    bool ready = false;
};

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture f;
        if (HBA_LoadLibrary() != HBA_STATUS_OK || HBA_GetNumberOfAdapters() == 0)
            return f;
        char name[256] = {};
        if (HBA_GetAdapterName(0, name) != HBA_STATUS_OK)
            return f;
        f.handle = HBA_OpenAdapter(name);
        HBA_PORTATTRIBUTES pa{};
        if (!f.handle || HBA_GetAdapterPortAttributes(f.handle, 0, &pa) != HBA_STATUS_OK)
            return f;
        f.port = pa.PortWWN;
        HBA_PORTATTRIBUTES target{};
        if (HBA_GetDiscoveredPortAttributes(f.handle, 0, 0, &target) != HBA_STATUS_OK)
            return f;
        f.target = target.PortWWN;
        f.device = open("/dev/nrvqmbz", O_RDWR);
        f.ready = f.device >= 0;
        return f;
    }();
    return f;
}

// The blocks one call sends.
std::vector<Recorded> record(const std::function<void()> &call)
{
    std::vector<Recorded> blocks;
    recording = &blocks;
    call();
    recording = nullptr;
    return blocks;
}

// Replays the blocks with buffers of its own; false when the device refuses one.
struct Replay {
    std::vector<Recorded> blocks;
    std::vector<std::vector<uint8_t>> out, frame, sense, names;

    explicit Replay(std::vector<Recorded> recorded) : blocks(std::move(recorded))
    {
        for (const Recorded &r : blocks) {
            out.emplace_back(r.block.out_size);
            frame.push_back(r.frame);
            sense.emplace_back(r.block.command == kCommonTransport ? r.block.arg5
                                                                   : (r.block.small > 0 ? r.block.small : 0));
            names.push_back(r.names);
        }
    }

    bool run(int fd)
    {
        for (size_t i = 0; i < blocks.size(); i++) {
            Block b = blocks[i].block;
            b.out_buf = reinterpret_cast<uintptr_t>(out[i].data());
            if (passThrough(b)) {
                b.arg1 = reinterpret_cast<uintptr_t>(frame[i].data());
                b.arg2 = reinterpret_cast<uintptr_t>(sense[i].data());
                std::memcpy(names[i].data(), blocks[i].names.data(), names[i].size());
                b.arg3 = reinterpret_cast<uintptr_t>(names[i].data());
            } else if (b.command == kCommonTransport) {
                b.arg1 = reinterpret_cast<uintptr_t>(frame[i].data());
                b.arg2 = reinterpret_cast<uintptr_t>(sense[i].data()); // the response buffer
            }
            if (nextIoctl()(fd, kRequest, &b) != 0)
                return false;
        }
        return true;
    }
};

void run(benchmark::State &state, const std::function<HBA_STATUS()> &call, bool bare)
{
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no adapter: run this through bench/bench-fc");
        return;
    }
    HBA_STATUS status = HBA_STATUS_OK;
    Replay replay(record([&] { status = call(); }));
    if (status != HBA_STATUS_OK || replay.blocks.empty()) {
        state.SkipWithError("the call failed or sent no block");
        return;
    }
    for (auto _ : state) {
        if (bare) {
            if (!replay.run(f.device)) {
                state.SkipWithError("the device refused a block");
                return;
            }
        } else if (call() != HBA_STATUS_OK) {
            state.SkipWithError("the call failed");
            return;
        }
    }
    state.counters["blocks"] = static_cast<double>(replay.blocks.size());
}

HBA_STATUS adapterAttributes()
{
    HBA_ADAPTERATTRIBUTES a;
    return HBA_GetAdapterAttributes(fixture().handle, &a);
}

HBA_STATUS portStatistics()
{
    HBA_PORTSTATISTICS s;
    return HBA_GetPortStatistics(fixture().handle, 0, &s);
}

HBA_STATUS scsiInquiry()
{
    uint8_t response[96], sense[32];
    return HBA_SendScsiInquiry(fixture().handle, fixture().target, 0, 0, 0, response, sizeof response, sense,
                               sizeof sense);
}

void registerPair(const char *name, HBA_STATUS (*call)())
{
    // library and bare side by side, repeated by --benchmark_repetitions
    benchmark::RegisterBenchmark((std::string(name) + "/hbaapi").c_str(),
                                 [call](benchmark::State &s) { run(s, call, false); });
    benchmark::RegisterBenchmark((std::string(name) + "/ioctl").c_str(),
                                 [call](benchmark::State &s) { run(s, call, true); });
}

} // namespace

int main(int argc, char **argv)
{
    registerPair("GetAdapterAttributes", adapterAttributes);
    registerPair("GetPortStatistics", portStatistics);
    registerPair("SendScsiInquiry", scsiInquiry);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
