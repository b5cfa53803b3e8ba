// Sorting a hundred thousand lines of a list by an integer column, against
// std::sort of the same keys already built, each with its line number
// (ZERVA_BENCH_RECORDS sets the line count).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_size.h"
#include "core/memory/byte_order.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

const int32_t Lines = BenchRecordCount(100000);

std::vector<int32_t> Keys() {
    std::mt19937 random(42);
    std::vector<int32_t> keys(Lines);
    for (int32_t& key : keys)
        key = static_cast<int32_t>(random());
    return keys;
}

// The list's definition: one integer column (the row code asks only for the
// count and the type).
void InstallDefinition() {
    InstallRowOperations();
    DefinitionOperations& d = RowServices().definitions;
    d.fieldCount = [](const RecordDefinition*) -> int16_t { return 1; };
    d.fieldType = [](const RecordDefinition*, int16_t field, FieldType& out) {
        out = field == 1 ? FieldType{TypeInteger, 0, 0} : FieldType{TypeBinary, 0, 0};
    };
    d.fieldOptions = [](const RecordDefinition*, int16_t) { return 0; };
}

// A kind-1 list whose line n holds keys[n - 1].
ListObject* ListOfKeys(const std::vector<int32_t>& keys) {
    static int definition = 0;
    InstallDefinition();
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitListWithDefinition(1, reinterpret_cast<RecordDefinition*>(&definition), true, false, error);
    for (int32_t key : keys) {
        int32_t line = 0;
        list->AddLine(line);
        list->LoadLine(line, true);
        FullValueCell cell;
        cell.SetInteger(key);
        list->SetColumnValue(1, cell, false, false);
    }
    list->LoadLine(-1, false);
    return list;
}

void ListSortOurs(benchmark::State& state) {
    std::vector<int32_t> keys = Keys();
    KeyDescriptor descriptor;
    descriptor.SetMaximumKeyLength(KeySortMaximum);
    descriptor.AddField(nullptr, 1, FieldType{TypeInteger, 0, 0}, 0, 0, false, false, true);
    for (auto _ : state) {
        state.PauseTiming();
        ListObject* list = ListOfKeys(keys);
        state.ResumeTiming();
        list->SortByKeys(descriptor, false);
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

// The peer: the same 4-byte big-endian keys, built beforehand, sorted with
// their line numbers by byte comparison.
void ListSortStdSort(benchmark::State& state) {
    std::vector<int32_t> keys = Keys();
    struct Entry {
        uint8_t key[4];
        int32_t line;
    };
    std::vector<Entry> built(Lines);
    for (int32_t n = 0; n < Lines; ++n) {
        // Signed order as unsigned bytes: the sign bit flipped.
        WriteBigEndian32(static_cast<uint32_t>(keys[n]) ^ 0x80000000u, built[n].key);
        built[n].line = n + 1;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Entry> entries = built;
        state.ResumeTiming();
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return std::memcmp(a.key, b.key, 4) < 0; });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * Lines);
}

} // namespace

BENCHMARK(ListSortOurs)->Name("ListSort/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ListSortStdSort)->Name("ListSort/std::sort")->Unit(benchmark::kMillisecond);
