// Lines of lists: appending a million lines of each storage kind, and a
// hundred thousand inserts and deletes at the front, against a std::vector
// of the same line bytes. ZERVA_BENCH_RECORDS sets the count of lines
// appended, and of front operations up to a hundred thousand (their cost
// grows with the square of the count on both sides).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_size.h"
#include "core/rows/list_object.h"

namespace {

const int32_t Appended = BenchRecordCount(1000000);
const int32_t FrontOperations = std::min(BenchRecordCount(100000), 100000);

using Line = std::vector<uint8_t>;

// The empty line of each storage kind (kinds 0 and 3 without columns are
// 3-byte slots).
Line EmptyLine(int32_t kind) {
    if (kind == 2)
        return {9, 0, 0, 0, 0, 11, 0, 0, 0, 0, 0xE0};
    return {1, 0, 0xE0};
}

ListObject* NewList(int32_t kind) {
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitList(kind, error);
    return list;
}

template <int32_t Kind> void AppendOurs(benchmark::State& state) {
    constexpr int32_t kind = Kind;
    for (auto _ : state) {
        ListObject* list = NewList(kind);
        int32_t line = 0;
        for (int32_t i = 0; i < Appended; ++i)
            list->AddLine(line);
        benchmark::DoNotOptimize(list->LineDataLength());
        delete list;
    }
    state.SetItemsProcessed(state.iterations() * Appended);
}

template <int32_t Kind> void AppendVector(benchmark::State& state) {
    Line empty = EmptyLine(Kind);
    for (auto _ : state) {
        std::vector<Line> lines;
        for (int32_t i = 0; i < Appended; ++i)
            lines.push_back(empty);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * Appended);
}

template <int32_t Kind> void FrontOurs(benchmark::State& state) {
    constexpr int32_t kind = Kind;
    for (auto _ : state) {
        ListObject* list = NewList(kind);
        int32_t line = 0;
        for (int32_t i = 0; i < FrontOperations; ++i)
            list->InsertLine(1, nullptr, 0, line);
        for (int32_t i = 0; i < FrontOperations; ++i)
            list->DeleteLine(1);
        benchmark::DoNotOptimize(list->LineCount());
        delete list;
    }
    state.SetItemsProcessed(state.iterations() * 2 * FrontOperations);
}

template <int32_t Kind> void FrontVector(benchmark::State& state) {
    Line empty = EmptyLine(Kind);
    for (auto _ : state) {
        std::vector<Line> lines;
        for (int32_t i = 0; i < FrontOperations; ++i)
            lines.insert(lines.begin(), empty);
        for (int32_t i = 0; i < FrontOperations; ++i)
            lines.erase(lines.begin());
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * 2 * FrontOperations);
}

} // namespace

BENCHMARK(AppendOurs<0>)->Name("AppendLines0/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AppendVector<0>)->Name("AppendLines0/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(AppendOurs<1>)->Name("AppendLines1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AppendVector<1>)->Name("AppendLines1/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(AppendOurs<2>)->Name("AppendLines2/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AppendVector<2>)->Name("AppendLines2/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(AppendOurs<3>)->Name("AppendLines3/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AppendVector<3>)->Name("AppendLines3/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(FrontOurs<0>)->Name("FrontLines0/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FrontVector<0>)->Name("FrontLines0/vector")->Unit(benchmark::kMillisecond);
BENCHMARK(FrontOurs<1>)->Name("FrontLines1/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FrontVector<1>)->Name("FrontLines1/vector")->Unit(benchmark::kMillisecond);
