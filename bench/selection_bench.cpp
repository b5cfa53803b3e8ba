// Selections against SQLite on 100,000 items (ZERVA_BENCH_RECORDS sets
// another count): an equality, a 10% range and a prefix on indexed fields, a
// condition on an unindexed field, a sort by the unindexed field, and a join
// of 1,000 owners and the items ordered by the owner's name
// (selection_workload.h). SQLite has indexes on the same fields and the
// settings of the record road benchmark. Names are "Select<Work>/ours" and
// ".../sqlite"; each benchmark makes its store outside the timing. Both sides
// read every selected record whole and count the rows they give; the peer's
// run fails when its count is not ours. Every work's goal is our time at
// most SQLite's.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_goals.h"
#include "bench/bench_size.h"
#include "bench/selection_workload.h"
#include "data/files/block_cache.h"
#include "data/files/storage_manager.h"

namespace {

using namespace selection_workload;

constexpr int DefaultItemCount = 100000;
constexpr int CacheEntries = 1024;

int ItemCount() {
    static const int count = BenchRecordCount(DefaultItemCount);
    return count;
}

std::string TempFolder() {
    char pattern[] = "/tmp/zerva-select-XXXXXX";
    return ::mkdtemp(pattern);
}

// Data management with a cache of 1,024 entries and the items written, for
// one benchmark (other benchmarks start and stop data management of their
// own).
struct OurStore {
    OurStore() : folder(TempFolder()) {
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        ok = StartDataManagement() == 0 && TheStorageManager()->Cache().Allocate(CacheEntries);
        if (ok) {
            selections = std::make_unique<OurSelections>(folder, ItemCount());
            ok = selections->Ok();
        }
    }
    ~OurStore() {
        selections.reset();
        StopDataManagement();
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    bool ok = false;
    std::unique_ptr<OurSelections> selections;
};

struct PeerStore {
    PeerStore() : folder(TempFolder()), selections(folder, ItemCount(), CacheEntries) {}
    ~PeerStore() { std::filesystem::remove_all(folder); }
    std::string folder;
    SqliteSelections selections;
};

// The rows our side gave for each work, for the peer's run to compare.
std::map<Work, size_t>& OurRowCounts() {
    static std::map<Work, size_t> counts;
    return counts;
}

void RunOurs(benchmark::State& state, Work work) {
    OurStore store;
    if (!store.ok) {
        state.SkipWithError("the items could not be written");
        return;
    }
    size_t rows = 0;
    for (auto _ : state)
        rows = store.selections->Run(work).size();
    if (!store.selections->Ok()) {
        state.SkipWithError("the selection failed");
        return;
    }
    OurRowCounts()[work] = rows;
    state.counters["rows"] = static_cast<double>(rows);
}

void RunPeer(benchmark::State& state, Work work) {
    PeerStore store;
    if (!store.selections.Ok()) {
        state.SkipWithError("the items could not be written");
        return;
    }
    size_t rows = 0;
    for (auto _ : state)
        rows = store.selections.Run(work).size();
    auto ours = OurRowCounts().find(work);
    if (ours != OurRowCounts().end() && ours->second != rows) {
        state.SkipWithError("SQLite gave another count of rows than ours");
        return;
    }
    state.counters["rows"] = static_cast<double>(rows);
}

#define SELECTION_BENCHMARK(name, work)                                                                      \
    void Select##name##Ours(benchmark::State& state) {                                                       \
        RunOurs(state, work);                                                                                \
    }                                                                                                        \
    void Select##name##Peer(benchmark::State& state) {                                                       \
        RunPeer(state, work);                                                                                \
    }                                                                                                        \
    BenchGoal select##name##Goal("Select" #name, 1.0);                                                       \
    BENCHMARK(Select##name##Ours)->Name("Select" #name "/ours")->Unit(benchmark::kMillisecond);              \
    BENCHMARK(Select##name##Peer)->Name("Select" #name "/sqlite")->Unit(benchmark::kMillisecond);

SELECTION_BENCHMARK(Equal, Work::Equal)
SELECTION_BENCHMARK(Range, Work::Range)
SELECTION_BENCHMARK(Prefix, Work::Prefix)
SELECTION_BENCHMARK(Unindexed, Work::Unindexed)
SELECTION_BENCHMARK(Sort, Work::Sort)
SELECTION_BENCHMARK(Join, Work::Join)

} // namespace
