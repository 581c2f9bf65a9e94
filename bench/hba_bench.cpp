// Per-call cost of the HBA API through the SNIA common library (libHBAAPI,
// which loads our vendor library from /etc/hba.conf) against the bare
// ioctl with the same command blocks on the same device. Run by bench/bench-fc
// in the simulated two-board host, with the stand-in device's logs off.
//
// The reference blocks are the library's own: the first call of each API
// function runs with an ioctl recorder in front of the device, which copies
// every block and the input buffers it points to; the bare variant then
// replays those blocks with live buffers of its own for every pointer.
#include <time.h>
// hbaapi.h uses struct tm without including <time.h> itself.
#include <hbaapi.h>

#include <benchmark/benchmark.h>

#include "fc_catalogue.h"

#include <algorithm>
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

// One buffer a block points to: the field that holds its address, its size,
// and whether the device reads it (In), writes it (Out) or both (InOut).
enum class Use { In, Out, InOut };
struct Span {
    uint64_t Block::*field;
    uint32_t bytes;
    Use use;
};

// Every buffer of the commands the benchmarked calls send. A command not
// known here cannot be replayed with buffers of the benchmark's own, so its
// block is refused rather than replayed with the recording call's pointers.
bool spansOf(const Block &b, std::vector<Span> &spans) {
    using fc::DriverCommand;
    spans = {{&Block::out_buf, b.out_size, Use::Out}};
    switch (static_cast<DriverCommand>(b.command)) {
    case DriverCommand::GetAdapterAttributes:
    case DriverCommand::GetPortStatistics: // the arguments are numbers
        return true;
    case DriverCommand::CtPassThrough: // request, response, and the response's length at out_buf
        spans[0].bytes = std::max<uint32_t>(b.out_size, 4);
        spans.push_back({&Block::arg1, b.arg4, Use::In});
        spans.push_back({&Block::arg2, b.arg5, Use::Out});
        return true;
    case DriverCommand::ScsiPassThrough:
    case DriverCommand::FcpPassThrough: // frame, sense, names in and lengths back
        spans.push_back({&Block::arg1, b.arg4, Use::In});
        spans.push_back({&Block::arg2, static_cast<uint32_t>(b.small > 0 ? b.small : 0), Use::Out});
        spans.push_back({&Block::arg3, 16, Use::InOut});
        return true;
    default:
        return false;
    }
}

struct Recorded {
    Block block;
    std::vector<std::vector<uint8_t>> inputs; // per span: what the device read there
};

std::vector<Recorded> *recording = nullptr;

using IoctlFn = int (*)(int, unsigned long, ...);

IoctlFn nextIoctl() {
    static IoctlFn next = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return next;
}

const uint8_t *pointee(const Block &b, const Span &s) {
    return reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(b.*s.field));
}

Recorded copyOf(const Block &b) {
    Recorded r{b, {}};
    std::vector<Span> spans;
    spansOf(b, spans);
    for (const Span &s : spans) {
        const uint8_t *p = pointee(b, s);
        r.inputs.push_back(p && s.use != Use::Out ? std::vector<uint8_t>(p, p + s.bytes)
                                                  : std::vector<uint8_t>());
    }
    return r;
}

} // namespace

// In front of the device library's ioctl while recording.
extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (recording && request == kRequest && arg)
        recording->push_back(copyOf(*static_cast<const Block *>(arg)));
    return nextIoctl()(fd, request, arg);
}

namespace {

struct Fixture {
    HBA_HANDLE handle = 0;
    HBA_WWN port{}, target{};
    int device = -1;
    bool ready = false;
};

Fixture &fixture() {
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
std::vector<Recorded> record(const std::function<void()> &call) {
    std::vector<Recorded> blocks;
    recording = &blocks;
    call();
    recording = nullptr;
    return blocks;
}

// Replays the blocks with buffers of its own: every pointer of a block is
// moved to a live buffer of the same size, and a null one stays null.
struct Replay {
    struct Prepared {
        Block block;
        std::vector<Span> spans;
        std::vector<std::vector<uint8_t>> buffers;
        size_t recorded; // its entry in blocks
    };
    std::vector<Recorded> blocks;
    std::vector<Prepared> prepared;
    bool replayable = true;

    explicit Replay(std::vector<Recorded> recorded) : blocks(std::move(recorded)) {
        for (size_t k = 0; k < blocks.size(); k++) {
            const Recorded &r = blocks[k];
            Prepared p{r.block, {}, {}, k};
            replayable = spansOf(r.block, p.spans) && replayable;
            for (size_t i = 0; i < p.spans.size(); i++) {
                const Span &s = p.spans[i];
                if (!pointee(r.block, s)) {
                    p.buffers.emplace_back();
                    continue;
                }
                // at least one byte, so that a pointer that was set stays set
                p.buffers.emplace_back(std::max<uint32_t>(s.bytes, 1));
                std::copy(r.inputs[i].begin(), r.inputs[i].end(), p.buffers.back().begin());
                p.block.*s.field = reinterpret_cast<uintptr_t>(p.buffers.back().data());
            }
            prepared.push_back(std::move(p));
        }
    }

    bool run(int fd) {
        for (Prepared &p : prepared) {
            for (size_t i = 0; i < p.spans.size(); i++) { // what the device wrote over an input
                if (p.spans[i].use == Use::InOut && !p.buffers[i].empty()) {
                    const std::vector<uint8_t> &input = blocks[p.recorded].inputs[i];
                    std::copy(input.begin(), input.end(), p.buffers[i].begin());
                }
            }
            Block b = p.block;
            if (nextIoctl()(fd, kRequest, &b) != 0)
                return false;
        }
        return true;
    }
};

void run(benchmark::State &state, const std::function<HBA_STATUS()> &call, bool bare) {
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
    if (!replay.replayable) {
        state.SkipWithError("the call sent a command whose buffers the replay does not know");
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

HBA_STATUS adapterAttributes() {
    HBA_ADAPTERATTRIBUTES a;
    return HBA_GetAdapterAttributes(fixture().handle, &a);
}

HBA_STATUS portStatistics() {
    HBA_PORTSTATISTICS s;
    return HBA_GetPortStatistics(fixture().handle, 0, &s);
}

HBA_STATUS scsiInquiry() {
    uint8_t response[96], sense[32];
    return HBA_SendScsiInquiry(fixture().handle, fixture().target, 0, 0, 0, response,
                               sizeof response, sense, sizeof sense);
}

void registerPair(const char *name, HBA_STATUS (*call)()) {
    // library and bare side by side, repeated by --benchmark_repetitions
    benchmark::RegisterBenchmark((std::string(name) + "/hbaapi").c_str(),
                                 [call](benchmark::State &s) { run(s, call, false); });
    benchmark::RegisterBenchmark((std::string(name) + "/ioctl").c_str(),
                                 [call](benchmark::State &s) { run(s, call, true); });
}

} // namespace

int main(int argc, char **argv) {
    registerPair("GetAdapterAttributes", adapterAttributes);
    registerPair("GetPortStatistics", portStatistics);
    registerPair("SendScsiInquiry", scsiInquiry);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
