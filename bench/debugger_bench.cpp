// The method debugger's cost on a running method: 1,000,000 turns of a loop
// of one line, decoded line by line, with the debugger on (no stop; 2,000
// breakpoints in another method and 20 watches on change of other
// variables) against the same method with the debugger off, and against
// Lua 5.4 running the same loop with a C line hook (lua_sethook with
// LUA_MASKLINE) that looks each line up in a set of 2,000 lines. Every
// side's sum is checked.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/bench_size.h"
#include "bench/method_bench_works.h"
#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "method/debug/method_debugger.h"
#include "method/debugger.h"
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

const int Turns = std::min(1000000, BenchRecordCount(1000000));
const double SumResult = static_cast<double>(Turns) * (Turns + 1.0) / 2.0;
constexpr int Breakpoints = 2000;
constexpr int Watches = 20;

// Method 1 sums the loop into SUM; method 2 is where the breakpoints are.
std::vector<test_support::MethodText> DebuggedMethods() {
    std::string declarations = "Class variable SUM (Number 0dp)\r\n";
    for (int n = 1; n <= Watches; ++n)
        declarations += "Class variable W" + std::to_string(n) + " (Number 0dp)\r\n";
    return {
        {1, "SumTo",
         declarations +
             "End of parameters\r\nLocal variable I (Long integer)\r\nLocal variable TOTAL (Number 0dp)\r\n"
             "Calculate TOTAL as {0}\r\nFor I from 1 to " +
             std::to_string(Turns) +
             " step 1\r\nCalculate TOTAL as {TOTAL+I}\r\nEnd for\r\nCalculate SUM as {TOTAL}"},
        {2, "Elsewhere", "Calculate SUM as {0}"},
    };
}

class DebuggedWork {
public:
    DebuggedWork() : m_works("debugger") {
        m_works.StartMethods();
        m_works.MakeLibrary("DEBUG.LBS", [](LibraryFile* made, int32_t& methodClass) {
            std::string message;
            if (test_support::AddMethodClass(made, "Works", ClassTypeMenu, DebuggedMethods(), methodClass,
                                             message) != 0)
                return message.empty() ? std::string("the works' class was not made") : message;
            return std::string();
        });
    }
    ~DebuggedWork() {
        StopDebugger();
        TheMethodDebugger().Reset();
    }
    const std::string& Problem() const { return m_works.Problem(); }

    // The debugger on, its breakpoints in method 2 and its watches on W1 to
    // W20.
    void StartDebugging(int watches) {
        StartDebugger(m_works.TheLibrary());
        MethodDebugger& debugger = TheMethodDebugger();
        DebugPosition line;
        line.library = m_works.TheLibrary();
        line.classItem = m_works.MethodClass();
        line.methodNumber = 2;
        for (int n = 1; n <= Breakpoints; ++n) {
            line.lineOffset = n;
            debugger.Breakpoints().Add(line, BreakpointPermanent);
        }
        for (int16_t field = 2; field <= watches + 1; ++field)
            debugger.WatchOperation(WatchChangeOn, m_works.ClassVariable(field));
    }
    bool Run(int16_t method) { return m_works.Run(method) && m_works.Queue().IsEmpty(); }
    double ClassNumber(int16_t field) { return m_works.ClassNumber(field); }

private:
    MethodBenchWorks m_works;
};

// With debugging, the debugger is on with its breakpoints and the watches.
void RunOurs(benchmark::State& state, bool debugging, int watches = Watches) {
    DebuggedWork work;
    if (!work.Problem().empty()) {
        state.SkipWithError(work.Problem().c_str());
        return;
    }
    if (debugging)
        work.StartDebugging(watches);
    for (auto _ : state) {
        if (!work.Run(1)) {
            state.SkipWithError(("the method failed or stopped: " + work.Problem()).c_str());
            return;
        }
    }
    double result = work.ClassNumber(1);
    if (result != SumResult)
        state.SkipWithError(("wrong result " + std::to_string(result)).c_str());
    if (debugging && (TheMethodDebugger().Watches().Count() != watches ||
                      TheMethodDebugger().Breakpoints().Count() != Breakpoints))
        state.SkipWithError("the debugger lost its breakpoints or watches");
    state.counters[BenchResultCounter] = result;
}

void DebuggerOn_ours(benchmark::State& state) {
    RunOurs(state, true);
}
void DebuggerOff_ours(benchmark::State& state) {
    RunOurs(state, false);
}
void BreakpointsOnly_ours(benchmark::State& state) {
    RunOurs(state, true, 0);
}

#ifdef ZERVA_BENCH_LUA
// The hook's set of breakpoint lines, none of them a line of the loop.
std::unordered_set<int>& HookLines() {
    static std::unordered_set<int> lines;
    return lines;
}
long g_hookStops = 0;

void LineHook(lua_State*, lua_Debug* debug) {
    if (HookLines().count(debug->currentline) != 0)
        ++g_hookStops;
}

const char* LuaLoop = "local n = ...\n"
                      "local total = 0\n"
                      "for i = 1, n do\n"
                      "  total = total + i\n"
                      "end\n"
                      "return total\n";

void DebuggerOn_lua(benchmark::State& state) {
    for (int n = 1; n <= Breakpoints; ++n)
        HookLines().insert(1000 + n);
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_loadstring(lua, LuaLoop) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    lua_sethook(lua, LineHook, LUA_MASKLINE, 0);
    double result = 0;
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_pushinteger(lua, Turns);
        if (lua_pcall(lua, 1, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
        result = lua_tonumber(lua, -1);
        lua_pop(lua, 1);
    }
    lua_close(lua);
    if (result != SumResult || g_hookStops != 0)
        state.SkipWithError(("wrong result " + std::to_string(result)).c_str());
    state.counters[BenchResultCounter] = result;
}
#endif

} // namespace

// The debugger on costs at most twice the time off, and four times Lua's
// hooked loop.
BENCHMARK(DebuggerOn_ours)->Name("DebuggerLines/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DebuggerOff_ours)->Name("DebuggerLines/off")->Unit(benchmark::kMillisecond)->Iterations(1);
const BenchGoal DebuggerOffGoal("DebuggerLines", "off", 2.0);
// The same with the breakpoints and no watch.
BENCHMARK(BreakpointsOnly_ours)
    ->Name("DebuggerBreakpoints/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(DebuggerOff_ours)->Name("DebuggerBreakpoints/off")->Unit(benchmark::kMillisecond)->Iterations(1);
const BenchGoal BreakpointsOffGoal("DebuggerBreakpoints", "off", 2.0);
#ifdef ZERVA_BENCH_LUA
BENCHMARK(DebuggerOn_lua)->Name("DebuggerLines/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
const BenchGoal DebuggerLuaGoal("DebuggerLines", "lua", 4.0);
BENCHMARK(DebuggerOn_lua)->Name("DebuggerBreakpoints/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
const BenchGoal BreakpointsLuaGoal("DebuggerBreakpoints", "lua", 4.0);
#endif
