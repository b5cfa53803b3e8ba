// 100,000 calls of the function of a component library from a method: ours
// is a method of a library, compiled from its text, whose For loop
// calculates the function's value each time (the calculation finds the
// function by its entry id, the host calls it through the routine call with
// its frame, and the library stays mapped between the calls); Lua 5.4 calls
// the same C function from a loop of one chunk through a function
// registered with its C API. The function counts its calls in its
// library's word; each side reports that count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/component_lua_peer.h"
#include "bench/method_bench_works.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "data/context/data_facade.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_manager.h"
#include "externals/host/host_callback.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "method/interpreter_loop.h"
#include "method/run/execution_context.h"
#include "method/run/method_cache.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "method/text/method_line_parser.h"
#include "platform/modules/modules.h"
#include "shell/app/program_message_box.h"
#include "tests/support/road_library.h"

#ifdef ZERVA_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int Calls = 100000;
const BenchGoal ExternalFunctionGoal("ExternalFunction", "lua", 3.0);

// The method: the loop of the calls, cached.
std::string CallingMethod() {
    return "Cache this method\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
           "Local variable X (Number 0dp)\r\nFor I from 1 to " +
           std::to_string(Calls) + " step 1\r\nCalculate X as {bcount()}\r\nEnd for";
}

// Data management, the resource texts, the method language and the
// component library started, and a library of the calling method.
class CallingWorks {
public:
    CallingWorks() : m_works("external") {
        if (!m_works.Ready())
            return;
        m_manager = std::make_unique<ExternalManager>();
        m_manager->LoadComponentLibrary(ZERVA_BENCH_COMPONENTS, "BENCHFN.so", 0);
        m_manager->NumberNextEntry(KindTag7FNC, KeySpaceFunctions, FirstExternalFunctionKey);
        m_entry = m_manager->FirstEntry();
        if (m_entry == nullptr) {
            m_works.SetProblem("the benchmark's component library did not register");
            return;
        }
        m_works.StartMethods();
        m_works.MakeLibrary("CALLS.LBS", [](LibraryFile* made, int32_t& methodClass) {
            std::string message;
            if (test_support::AddMethodClass(made, "Calls", ClassTypeMenu,
                                             {{1, "CallTimes", CallingMethod()}}, methodClass, message) != 0)
                return message.empty() ? std::string("the calling class was not made") : message;
            return std::string();
        });
    }
    ~CallingWorks() {
        m_works.StopMethods();
        if (m_entry != nullptr)
            m_entry->Release();
        m_manager.reset();
    }
    const std::string& Problem() const { return m_works.Problem(); }
    bool Run() { return m_works.Run(1); }
    // The calls the function counted.
    ComponentWord Counted() const { return m_entry->Head()->m_instanceSlot; }

private:
    MethodBenchWorks m_works;
    std::unique_ptr<ExternalManager> m_manager;
    ExternalEntry* m_entry = nullptr;
};

void ExternalFunction_ours(benchmark::State& state) {
    CallingWorks works;
    if (!works.Problem().empty()) {
        state.SkipWithError(works.Problem().c_str());
        return;
    }
    ComponentWord before = 0;
    for (auto _ : state) {
        before = works.Counted();
        if (!works.Run()) {
            state.SkipWithError(("the method failed: " + works.Problem()).c_str());
            return;
        }
    }
    ComponentWord counted = works.Counted() - before;
    if (counted != Calls)
        state.SkipWithError(("the function counted " + std::to_string(counted)).c_str());
    state.counters[BenchResultCounter] = static_cast<double>(counted);
}

#ifdef ZERVA_BENCH_LUA
void ExternalFunction_lua(benchmark::State& state) {
    ComponentLuaPeer peer;
    platform::HMODULE module = LoadComponentLuaPeer(peer);
    if (peer.entry == nullptr) {
        state.SkipWithError("the benchmark's component library did not load");
        return;
    }
    lua_State* lua = NewComponentLuaState(peer);
    luaL_loadstring(lua,
                    ("local x = 0 for i = 1, " + std::to_string(Calls) + " do x = bcount() end").c_str());
    int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    ComponentWord before = 0;
    for (auto _ : state) {
        before = peer.slot;
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_call(lua, 0, 0);
    }
    state.counters[BenchResultCounter] = static_cast<double>(peer.slot - before);
    luaL_unref(lua, LUA_REGISTRYINDEX, chunk);
    lua_close(lua);
    platform::FreeLibrary(module);
}
#endif

} // namespace

BENCHMARK(ExternalFunction_ours)
    ->Name("ExternalFunction/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
#ifdef ZERVA_BENCH_LUA
BENCHMARK(ExternalFunction_lua)->Name("ExternalFunction/lua")->Unit(benchmark::kMillisecond)->Iterations(10);
#endif
