// Moving and scanning 1 MiB: our byte primitives against the C library.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/memory/byte_primitives.h"

namespace {

// Copies and scans one shared buffer, once with our primitive and once with the C library's call.
// The copy's destination is allocated before the loop, so only the move is timed, and
// DoNotOptimize keeps the compiler from dropping results nobody reads.
constexpr int32_t Size = 1 << 20;

// Sixteen spare bytes follow the measured range. They hold 'a' too, so the only 'z' is the last
// measured byte.
std::vector<uint8_t>& Source() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(Size + 16, 'a');
        b[Size - 1] = 'z'; // the scanned value sits at the far end
        return b;
    }();
    return bytes;
}

// MoveBytes takes the source first, memmove the destination.
void MoveOurs(benchmark::State& state) {
    std::vector<uint8_t> destination(Size);
    for (auto _ : state) {
        MoveBytes(Source().data(), destination.data(), Size);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * Size);
}

void MovePeer(benchmark::State& state) {
    std::vector<uint8_t> destination(Size);
    for (auto _ : state) {
        std::memmove(destination.data(), Source().data(), Size);
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * Size);
}

// The single match at the end makes both scans cross the whole range.
void ScanOurs(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanBytes(1, Size, 'z', Source().data()));
    state.SetBytesProcessed(state.iterations() * Size);
}

void ScanPeer(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memchr(Source().data(), 'z', Size));
    state.SetBytesProcessed(state.iterations() * Size);
}

} // namespace

BENCHMARK(MoveOurs)->Name("MoveBytes/ours");
BENCHMARK(MovePeer)->Name("MoveBytes/memmove");
BENCHMARK(ScanOurs)->Name("ScanBytes/ours");
BENCHMARK(ScanPeer)->Name("ScanBytes/memchr");
