// Pending actions: 1,000,000 actions appended to an action queue behind a
// saved-state action and run from its head, in batches of 1,000, against
// the same count of idle callbacks added to GLib's main loop and run by its
// iterations, in the same batches. Each side allocates one item per action,
// runs it once and frees it; both count the actions that ran.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include <glib.h>

#include "bench/bench_goals.h"
#include "core/host/action_queue.h"

namespace {

constexpr int64_t ActionCount = 1000000;
constexpr int64_t Batch = 1000;

const BenchGoal PendingActionsGoal("PendingActions", "glib", 0.5);

int64_t g_ran = 0;

class CountingAction : public PendingAction {
public:
    CountingAction() : PendingAction(PendingActionCommand) {}
    void Run() override { ++g_ran; }
};

// Stands where a saved run state would: last in the queue, never run here.
class SavedStateStandIn : public PendingAction {
public:
    SavedStateStandIn() : PendingAction(PendingActionSavedState) {}
    void Run() override {}
};

void PendingActionsOurs(benchmark::State& state) {
    ActionQueue queue;
    queue.Append(std::make_unique<SavedStateStandIn>());
    for (auto _ : state) {
        g_ran = 0;
        for (int64_t done = 0; done < ActionCount; done += Batch) {
            for (int64_t i = 0; i < Batch; ++i)
                queue.Append(std::make_unique<CountingAction>());
            while (queue.Front()->Kind() != PendingActionSavedState)
                queue.RunReady();
        }
        benchmark::DoNotOptimize(g_ran);
        if (g_ran != ActionCount)
            state.SkipWithError("not every action ran");
    }
    state.counters[BenchResultCounter] = static_cast<double>(g_ran);
}
BENCHMARK(PendingActionsOurs)->Name("PendingActions/ours")->Unit(benchmark::kMillisecond);

gboolean CountingIdle(gpointer) {
    ++g_ran;
    return G_SOURCE_REMOVE;
}

void PendingActionsGlib(benchmark::State& state) {
    for (auto _ : state) {
        g_ran = 0;
        for (int64_t done = 0; done < ActionCount; done += Batch) {
            int64_t target = done + Batch;
            for (int64_t i = 0; i < Batch; ++i)
                g_idle_add(CountingIdle, nullptr);
            while (g_ran < target)
                g_main_context_iteration(nullptr, FALSE);
        }
        benchmark::DoNotOptimize(g_ran);
        if (g_ran != ActionCount)
            state.SkipWithError("not every idle callback ran");
    }
    state.counters[BenchResultCounter] = static_cast<double>(g_ran);
}
BENCHMARK(PendingActionsGlib)->Name("PendingActions/glib")->Unit(benchmark::kMillisecond);

} // namespace
