// 100,000 calls of one function of a component library, each with message 1
// as a method makes it: ours loads the library (it stays mapped between the
// calls), finds the entry, pushes the call frame, calls, pops and unloads;
// Lua 5.4 calls the same C function of the same module through a function
// registered with its C API, from a loop of one chunk. The function counts
// its calls in the word it is handed; each side reports that count.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_goals.h"
#include "bench/component_lua_peer.h"
#include "externals/host/external_manager.h"
#include "externals/host/host_callback.h"

#ifdef ZERVA_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int Calls = 100000;
const BenchGoal ComponentCallGoal("ComponentCall", "lua", 3.0);

void ComponentCall_ours(benchmark::State& state) {
    ExternalManager manager;
    manager.LoadComponentLibrary(ZERVA_BENCH_COMPONENTS, "BENCHFN.so", 0);
    ExternalEntry* entry = manager.FirstEntry();
    if (entry == nullptr) {
        state.SkipWithError("the benchmark's component library did not register");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < Calls; ++i)
            entry->Call(manager, ComponentMessageCall, nullptr, nullptr);
    }
    state.counters[BenchResultCounter] = static_cast<double>(entry->Head()->m_instanceSlot);
    entry->Release();
}

#ifdef ZERVA_BENCH_LUA
void ComponentCall_lua(benchmark::State& state) {
    ComponentLuaPeer peer;
    platform::HMODULE module = LoadComponentLuaPeer(peer);
    if (peer.entry == nullptr) {
        state.SkipWithError("the benchmark's component library did not load");
        return;
    }
    lua_State* lua = NewComponentLuaState(peer);
    luaL_loadstring(lua, ("for i = 1, " + std::to_string(Calls) + " do bcount() end").c_str());
    int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_call(lua, 0, 0);
    }
    state.counters[BenchResultCounter] = static_cast<double>(peer.slot);
    luaL_unref(lua, LUA_REGISTRYINDEX, chunk);
    lua_close(lua);
    platform::FreeLibrary(module);
}
#endif

} // namespace

BENCHMARK(ComponentCall_ours)->Name("ComponentCall/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
#ifdef ZERVA_BENCH_LUA
BENCHMARK(ComponentCall_lua)->Name("ComponentCall/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
