// Writing and reading a stored list of about 100 MB, against copying the
// same bytes with memcpy: both sides are linear in the size. Reading makes
// a new list, so it is also set beside a copy into newly taken memory, and
// beside writing the same list. ZERVA_BENCH_RECORDS sets the line count.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_size.h"
#include "core/memory/byte_order.h"
#include "core/rows/list_object.h"
#include "platform/base/global_memory.h"

namespace {

const int32_t Lines = BenchRecordCount(1000000);
constexpr int32_t TextLength = 94; // a line of 100 bytes

// The stored form of a kind-1 list of a million equal lines of 100 bytes,
// each a packed row of one text entry.
std::vector<uint8_t> MakeStored() {
    std::vector<uint8_t> line = {2, 0, 100, 0x81, TextLength};
    line.resize(5 + TextLength, 't');
    line.push_back(0xE0);
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = 0x81;
    bytes[1] = 1;
    WriteBigEndian16(32, bytes.data() + 2);
    int32_t dataLength = 4 + 3 + Lines * static_cast<int32_t>(line.size());
    WriteBigEndian32(32, bytes.data() + 4);
    WriteBigEndian32(32 + dataLength, bytes.data() + 8);
    WriteBigEndian32(3, bytes.data() + 12);
    WriteBigEndian32(Lines, bytes.data() + 16);
    WriteBigEndian32(1000000000, bytes.data() + 20);
    bytes.reserve(bytes.size() + 7 + static_cast<size_t>(Lines) * line.size());
    bytes.insert(bytes.end(), {0, 0, 0, 0, 1, 0, 0xE0});
    for (int32_t i = 0; i < Lines; ++i)
        bytes.insert(bytes.end(), line.begin(), line.end());
    return bytes;
}

const std::vector<uint8_t>& Stored() {
    static std::vector<uint8_t> bytes = MakeStored();
    return bytes;
}

void WriteOurs(benchmark::State& state) {
    const std::vector<uint8_t>& stored = Stored();
    int16_t error = 0;
    ListObject* list = ListObject::ReadStored(stored.data(), static_cast<int32_t>(stored.size()), error);
    std::vector<uint8_t> destination(stored.size());
    for (auto _ : state) {
        list->WriteStored(destination.data(), false);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    delete list;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.size()));
}

void ReadOurs(benchmark::State& state) {
    const std::vector<uint8_t>& stored = Stored();
    for (auto _ : state) {
        int16_t error = 0;
        ListObject* list = ListObject::ReadStored(stored.data(), static_cast<int32_t>(stored.size()), error);
        benchmark::DoNotOptimize(list);
        delete list;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.size()));
}

void CopyStored(benchmark::State& state) {
    const std::vector<uint8_t>& stored = Stored();
    std::vector<uint8_t> destination(stored.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), stored.data(), stored.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.size()));
}

// A copy into memory taken for it from the allocator that lists take
// theirs from, as reading does: the first touch of fresh memory (the kernel
// zeroing its pages) is part of both.
void CopyStoredFresh(benchmark::State& state) {
    const std::vector<uint8_t>& stored = Stored();
    for (auto _ : state) {
        platform::HGLOBAL handle =
            platform::GlobalAlloc(platform::GMEM_MOVEABLE | platform::GMEM_ZEROINIT, stored.size() + 4);
        auto* destination = static_cast<uint8_t*>(platform::GlobalLock(handle));
        std::memcpy(destination, stored.data(), stored.size());
        benchmark::DoNotOptimize(destination);
        benchmark::ClobberMemory();
        platform::GlobalUnlock(handle);
        platform::GlobalFree(handle);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.size()));
}

} // namespace

BENCHMARK(WriteOurs)->Name("WriteStoredList/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CopyStored)->Name("WriteStoredList/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadOurs)->Name("ReadStoredList/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CopyStored)->Name("ReadStoredList/memcpy")->Unit(benchmark::kMillisecond);
BENCHMARK(CopyStoredFresh)->Name("ReadStoredList/fresh_copy")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteOurs)->Name("ReadStoredList/our_write")->Unit(benchmark::kMillisecond);
