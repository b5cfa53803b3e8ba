// The interpreter on whole methods: the sum of 1 to 1,000,000, 100,000
// appends of five characters to one text, 100,000 calls with a parameter
// and a returned value, 100,000 rows committed one by one; and the shapes a
// user writes besides: the sum again in a While loop, an If of mod() in a
// For loop, 100,000 calls of a method of two parameters with a returned
// value, a text grown by con() of a worked-out piece, 100,000 list lines
// added and read back, and a Repeat/Until over a search of 10,000 records.
// Our methods are compiled from their text into a
// library, put on the method queue and run there, once cached (their first
// line is "Cache this method") and once decoded line by line; the peers are
// the same works as procedures of Tcl 8.6 and functions of Lua 5.4
// (bench/peers/interpreter_works.tcl and .lua), loaded once and called in
// the timing loop through their C APIs. Every side's result is checked.
// The rows work inserts 100,000 rows (ZERVA_BENCH_RECORDS sets the count)
// with a commit each: ours into a data file, the peers into SQLite (Tcl's
// sqlite3 package, Lua's luasql) with a synced rollback journal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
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

#ifdef ZERVA_BENCH_TCL
#include <tcl.h>
#endif
#ifdef ZERVA_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// The loop counts of the works: their own sizes, or the smaller record count
// the CI smoke run asks for.
int WorkCount(int fallback) {
    return std::min(fallback, BenchRecordCount(fallback));
}
const int SumLimit = WorkCount(1000000);
const int Appends = WorkCount(100000);
const int Calls = WorkCount(100000);

const double SumResult = static_cast<double>(SumLimit) * (SumLimit + 1.0) / 2.0;
const double AppendResult = 5.0 * Appends;
const double CallResult = Calls;
const int ListLines = WorkCount(100000);
const int SearchRecords = WorkCount(10000);

double SumOf(int n) {
    return static_cast<double>(n) * (n + 1.0) / 2.0;
}
// The sum of the amounts (the id halved) of the records of even id.
double SearchResult() {
    double half = SearchRecords / 2;
    return half * (half + 1.0) / 2.0;
}

std::string PeerPath(const char* name) {
    return std::string(ZERVA_BENCH_PEERS) + "/" + name;
}

// The rows of the rows work. Each row is a commit of its own, so a smaller
// record count asked for (the CI smoke run) gives a twentieth of it.
int RowCount() {
    static const int count = std::max(1, std::min(100000, BenchRecordCount(2000000) / 20));
    return count;
}

// The methods of the works; with cached, each begins by asking to be cached.
// The rows go into a data file of the folder, a commit each.
std::vector<test_support::MethodText> WorkMethods(bool cached, const std::string& folder) {
    std::string cache = cached ? "Cache this method\r\n" : "";
    std::string sum = std::to_string(SumLimit);
    return {
        {1, "SumTo",
         cache +
             "Class variable SUM (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "Local variable TOTAL (Number 0dp)\r\nCalculate TOTAL as {0}\r\nFor I from 1 to " +
             sum + " step 1\r\nCalculate TOTAL as {TOTAL+I}\r\nEnd for\r\nCalculate SUM as {TOTAL}"},
        {2, "AppendTimes",
         cache +
             "Class variable LENGTH (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "Local variable V (Character 10000000)\r\nFor I from 1 to " +
             std::to_string(Appends) +
             " step 1\r\nCalculate V as {con(V;'abcde')}\r\nEnd for\r\nCalculate LENGTH as {len(V)}"},
        {3, "AddOne", cache + "Parameter X (Number 0dp)\r\nEnd of parameters\r\nSet return value {X+1}"},
        {4, "CallTimes",
         cache +
             "Class variable CALLED (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "Local variable X (Number 0dp)\r\nCalculate X as {0}\r\nFor I from 1 to " +
             std::to_string(Calls) +
             " step 1\r\nCall method AddOne (X) returning X\r\nEnd for\r\nCalculate CALLED as {X}"},
        {5, "RowsCommitted",
         cache +
             "End of parameters\r\nLocal variable I (Long integer)\r\nSet main file {ITEMS}\r\n"
             "Create data file {" +
             folder + "/ROWS}\r\nFor I from 1 to " + std::to_string(RowCount()) +
             " step 1\r\nPrepare for insert\r\nCalculate ITEMS:ID as {I}\r\nCalculate ITEMS:NAME as "
             "{'item'}\r\n"
             "Calculate ITEMS:AMOUNT as {I*0.5}\r\nUpdate files\r\nEnd for"},
        // The rows counted back, outside the measured run.
        {6, "CountRows",
         "Class variable ROWS (Number 0dp)\r\nEnd of parameters\r\nCalculate ROWS as {0}\r\n"
         "Find first on ITEMS:ID\r\nWhile flag true\r\nCalculate ROWS as {ROWS+1}\r\n"
         "Next record on ITEMS:ID\r\nEnd while"},
        {7, "WhileSum",
         cache +
             "Class variable WSUM (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "Local variable TOTAL (Number 0dp)\r\nCalculate I as {1}\r\nCalculate TOTAL as {0}\r\n"
             "While calculation {I<=" +
             sum +
             "}\r\nCalculate TOTAL as {TOTAL+I}\r\nCalculate I as {I+1}\r\nEnd while\r\n"
             "Calculate WSUM as {TOTAL}"},
        {8, "ThirdsCounted",
         cache +
             "Class variable THIRDS (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "Local variable C (Long integer)\r\nCalculate C as {0}\r\nFor I from 1 to " +
             sum +
             " step 1\r\nIf calculation {mod(I;3)=0}\r\nCalculate C as {C+1}\r\nEnd if\r\nEnd for\r\n"
             "Calculate THIRDS as {C}"},
        {9, "AddBoth",
         cache + "Parameter A (Number 0dp)\r\nParameter B (Number 0dp)\r\nEnd of parameters\r\n"
                 "Set return value {A+B}"},
        {10, "PairCalls",
         cache +
             "Class variable PAIRED (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "Local variable X (Number 0dp)\r\nCalculate X as {0}\r\nFor I from 1 to " +
             std::to_string(Calls) +
             " step 1\r\nCall method AddBoth (X;I) returning X\r\nEnd for\r\nCalculate PAIRED as {X}"},
        {11, "TextGrown",
         cache +
             "Class variable GROWN (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "Local variable V (Character 10000000)\r\nFor I from 1 to " +
             std::to_string(Appends) +
             " step 1\r\nCalculate V as {con(V;'-';mod(I;10))}\r\nEnd for\r\nCalculate GROWN as {len(V)}"},
        {12, "ListLines",
         cache +
             "Class variable LISTED (Number 0dp)\r\nEnd of parameters\r\nLocal variable I (Long integer)\r\n"
             "Local variable LIST (List)\r\nLocal variable A (Long integer)\r\n"
             "Local variable S (Number 0dp)\r\nSet current list LIST\r\nDefine list {A}\r\n"
             "For I from 1 to " +
             std::to_string(ListLines) +
             " step 1\r\nCalculate A as {I}\r\nAdd line to list\r\nEnd for\r\nCalculate S as {0}\r\n"
             "For I from 1 to " +
             std::to_string(ListLines) +
             " step 1\r\nLoad from list {I}\r\nCalculate S as {S+A}\r\nEnd for\r\nCalculate LISTED as {S}"},
        // The records the search reads, made outside the measured run.
        {13, "RecordsMade",
         "End of parameters\r\nLocal variable I (Long integer)\r\nSet main file {ITEMS}\r\n"
         "Create data file {" +
             folder + "/SEARCHED}\r\nFor I from 1 to " + std::to_string(SearchRecords) +
             " step 1\r\nPrepare for insert\r\nCalculate ITEMS:ID as {I}\r\nCalculate ITEMS:NAME as "
             "{'item'}\r\nCalculate ITEMS:AMOUNT as {I*0.5}\r\nUpdate files\r\nEnd for"},
        {14, "SearchSum",
         cache + "Class variable FOUND (Number 2dp)\r\nEnd of parameters\r\nCalculate FOUND as {0}\r\n"
                 "Search by calculation {mod(ITEMS:ID;2)=0}\r\nFind first on ITEMS:ID (Use search)\r\n"
                 "Repeat\r\nCalculate FOUND as {FOUND+ITEMS:AMOUNT}\r\n"
                 "Next record on ITEMS:ID (Use search)\r\nUntil flag false"},
    };
}

// Data management, the resource texts and the method language started in a
// folder of its own, a library of the works' class and a method queue.
class OurWorks {
public:
    explicit OurWorks(bool cached) : m_works("interpreter") {
        m_works.StartMethods();
        const std::string& folder = m_works.Folder();
        m_works.MakeLibrary("WORKS.LBS", [cached, &folder](LibraryFile* made, int32_t& methodClass) {
            std::string message;
            int32_t items = 0;
            if (test_support::AddFileClass(made, "ITEMS", test_support::ItemsFields(), items) != 0)
                return std::string("the file class was not made");
            if (test_support::AddMethodClass(made, "Works", ClassTypeMenu, WorkMethods(cached, folder),
                                             methodClass, message) != 0)
                return message.empty() ? std::string("the works' class was not made") : message;
            return std::string();
        });
    }
    const std::string& Problem() const { return m_works.Problem(); }

    // Runs the method on the queue; false when it failed.
    bool Run(int16_t method) { return m_works.Run(method); }
    double ClassNumber(int16_t field) { return m_works.ClassNumber(field); }

private:
    MethodBenchWorks m_works;
};

// The class variable each work leaves its result in, by declaration order.
struct OurWork {
    int16_t method;
    int16_t resultField;
    double expected;
};
const OurWork SumWork{1, 1, SumResult};
const OurWork AppendWork{2, 2, AppendResult};
const OurWork CallWork{4, 3, CallResult};
const OurWork WhileWork{7, 5, SumResult};
const OurWork ThirdsWork{8, 6, static_cast<double>(SumLimit / 3)};
const OurWork PairWork{10, 7, SumOf(Calls)};
const OurWork GrownWork{11, 8, 2.0 * Appends};
const OurWork ListWork{12, 9, SumOf(ListLines)};
const OurWork SearchWork{14, 10, SearchResult()};

// With setupMethod, that method runs first, outside the measured run.
void RunOurs(benchmark::State& state, const OurWork& work, bool cached, int16_t countMethod = 0,
             int16_t setupMethod = 0) {
    OurWorks works(cached);
    if (!works.Problem().empty()) {
        state.SkipWithError(works.Problem().c_str());
        return;
    }
    if (setupMethod != 0 && !works.Run(setupMethod)) {
        state.SkipWithError(("the set-up failed: " + works.Problem()).c_str());
        return;
    }
    for (auto _ : state) {
        if (!works.Run(work.method)) {
            state.SkipWithError(("the method failed: " + works.Problem()).c_str());
            return;
        }
    }
    if (countMethod != 0 && !works.Run(countMethod)) {
        state.SkipWithError(("the count failed: " + works.Problem()).c_str());
        return;
    }
    double result = works.ClassNumber(work.resultField);
    if (result != work.expected)
        state.SkipWithError(("wrong result " + std::to_string(result)).c_str());
    state.counters[BenchResultCounter] = result;
}

void Rows_ours(benchmark::State& state) {
    RunOurs(state, OurWork{5, 4, static_cast<double>(RowCount())}, true, 6);
}
void RowsDecoded_ours(benchmark::State& state) {
    RunOurs(state, OurWork{5, 4, static_cast<double>(RowCount())}, false, 6);
}
void Sum_ours(benchmark::State& state) {
    RunOurs(state, SumWork, true);
}
void SumDecoded_ours(benchmark::State& state) {
    RunOurs(state, SumWork, false);
}
void Append_ours(benchmark::State& state) {
    RunOurs(state, AppendWork, true);
}
void AppendDecoded_ours(benchmark::State& state) {
    RunOurs(state, AppendWork, false);
}
void Calls_ours(benchmark::State& state) {
    RunOurs(state, CallWork, true);
}
void CallsDecoded_ours(benchmark::State& state) {
    RunOurs(state, CallWork, false);
}
void While_ours(benchmark::State& state) {
    RunOurs(state, WhileWork, true);
}
void WhileDecoded_ours(benchmark::State& state) {
    RunOurs(state, WhileWork, false);
}
void Thirds_ours(benchmark::State& state) {
    RunOurs(state, ThirdsWork, true);
}
void ThirdsDecoded_ours(benchmark::State& state) {
    RunOurs(state, ThirdsWork, false);
}
void Pairs_ours(benchmark::State& state) {
    RunOurs(state, PairWork, true);
}
void PairsDecoded_ours(benchmark::State& state) {
    RunOurs(state, PairWork, false);
}
void Grown_ours(benchmark::State& state) {
    RunOurs(state, GrownWork, true);
}
void GrownDecoded_ours(benchmark::State& state) {
    RunOurs(state, GrownWork, false);
}
void List_ours(benchmark::State& state) {
    RunOurs(state, ListWork, true);
}
void ListDecoded_ours(benchmark::State& state) {
    RunOurs(state, ListWork, false);
}
void Search_ours(benchmark::State& state) {
    RunOurs(state, SearchWork, true, 0, 13);
}
void SearchDecoded_ours(benchmark::State& state) {
    RunOurs(state, SearchWork, false, 0, 13);
}

#ifdef ZERVA_BENCH_TCL
// The procedure called with the count (after a file name when given); its
// result checked. A set-up procedure is called once before, with the same
// words, outside the measured run.
void RunTcl(benchmark::State& state, const char* procedure, int count, double expected,
            const std::string& file = std::string(), const char* setup = nullptr) {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    if (Tcl_Init(interp) != TCL_OK ||
        Tcl_EvalFile(interp, PeerPath("interpreter_works.tcl").c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        return;
    }
    if (setup != nullptr) {
        std::string words = std::string(setup) + " {" + file + "} " + std::to_string(count);
        if (Tcl_Eval(interp, words.c_str()) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            Tcl_DeleteInterp(interp);
            return;
        }
    }
    std::vector<Tcl_Obj*> call{Tcl_NewStringObj(procedure, -1)};
    if (!file.empty())
        call.push_back(Tcl_NewStringObj(file.c_str(), -1));
    call.push_back(Tcl_NewIntObj(count));
    for (Tcl_Obj* word : call)
        Tcl_IncrRefCount(word);
    double result = 0;
    for (auto _ : state) {
        if (Tcl_EvalObjv(interp, static_cast<int>(call.size()), call.data(), 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
        Tcl_GetDoubleFromObj(interp, Tcl_GetObjResult(interp), &result);
    }
    for (Tcl_Obj* word : call)
        Tcl_DecrRefCount(word);
    Tcl_DeleteInterp(interp);
    if (result != expected)
        state.SkipWithError(("wrong result " + std::to_string(result)).c_str());
    state.counters[BenchResultCounter] = result;
}
std::string PeerFolder() {
    char pattern[] = "/tmp/zerva-bench-peer-rows-XXXXXX";
    return ::mkdtemp(pattern);
}
void Rows_tcl(benchmark::State& state) {
    std::string folder = PeerFolder();
    RunTcl(state, "RowsCommitted", RowCount(), RowCount(), folder + "/rows.db");
    std::filesystem::remove_all(folder);
}
void Sum_tcl(benchmark::State& state) {
    RunTcl(state, "SumTo", SumLimit, SumResult);
}
void Append_tcl(benchmark::State& state) {
    RunTcl(state, "AppendTimes", Appends, AppendResult);
}
void Calls_tcl(benchmark::State& state) {
    RunTcl(state, "CallTimes", Calls, CallResult);
}
void While_tcl(benchmark::State& state) {
    RunTcl(state, "WhileSum", SumLimit, SumResult);
}
void Thirds_tcl(benchmark::State& state) {
    RunTcl(state, "ThirdsCounted", SumLimit, ThirdsWork.expected);
}
void Pairs_tcl(benchmark::State& state) {
    RunTcl(state, "PairCalls", Calls, PairWork.expected);
}
void Grown_tcl(benchmark::State& state) {
    RunTcl(state, "TextGrown", Appends, GrownWork.expected);
}
void List_tcl(benchmark::State& state) {
    RunTcl(state, "ListLines", ListLines, ListWork.expected);
}
void Search_tcl(benchmark::State& state) {
    std::string folder = PeerFolder();
    RunTcl(state, "SearchSum", SearchRecords, SearchResult(), folder + "/searched.db", "RecordsMade");
    std::filesystem::remove_all(folder);
}
#endif

#ifdef ZERVA_BENCH_LUA
// The function of the works' table called with the count (after a file
// name when given); its result checked. A set-up function is called once
// before, with the same arguments, outside the measured run.
void RunLua(benchmark::State& state, const char* function, int count, double expected,
            const std::string& file = std::string(), const char* setup = nullptr) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dofile(lua, PeerPath("interpreter_works.lua").c_str()) != LUA_OK || !lua_istable(lua, -1)) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    if (setup != nullptr) {
        lua_getfield(lua, -1, setup);
        lua_pushstring(lua, file.c_str());
        lua_pushinteger(lua, count);
        if (lua_pcall(lua, 2, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            lua_close(lua);
            return;
        }
    }
    lua_getfield(lua, -1, function);
    int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    double result = 0;
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        if (!file.empty())
            lua_pushstring(lua, file.c_str());
        lua_pushinteger(lua, count);
        if (lua_pcall(lua, file.empty() ? 1 : 2, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
        result = lua_tonumber(lua, -1);
        lua_pop(lua, 1);
    }
    luaL_unref(lua, LUA_REGISTRYINDEX, chunk);
    lua_close(lua);
    if (result != expected)
        state.SkipWithError(("wrong result " + std::to_string(result)).c_str());
    state.counters[BenchResultCounter] = result;
}
void Rows_lua(benchmark::State& state) {
    char pattern[] = "/tmp/zerva-bench-peer-rows-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    RunLua(state, "RowsCommitted", RowCount(), RowCount(), folder + "/rows.db");
    std::filesystem::remove_all(folder);
}
void Sum_lua(benchmark::State& state) {
    RunLua(state, "SumTo", SumLimit, SumResult);
}
void Append_lua(benchmark::State& state) {
    RunLua(state, "AppendTimes", Appends, AppendResult);
}
void Calls_lua(benchmark::State& state) {
    RunLua(state, "CallTimes", Calls, CallResult);
}
void While_lua(benchmark::State& state) {
    RunLua(state, "WhileSum", SumLimit, SumResult);
}
void Thirds_lua(benchmark::State& state) {
    RunLua(state, "ThirdsCounted", SumLimit, ThirdsWork.expected);
}
void Pairs_lua(benchmark::State& state) {
    RunLua(state, "PairCalls", Calls, PairWork.expected);
}
void Grown_lua(benchmark::State& state) {
    RunLua(state, "TextGrown", Appends, GrownWork.expected);
}
void List_lua(benchmark::State& state) {
    RunLua(state, "ListLines", ListLines, ListWork.expected);
}
void Search_lua(benchmark::State& state) {
    char pattern[] = "/tmp/zerva-bench-peer-search-XXXXXX";
    std::string folder = ::mkdtemp(pattern);
    RunLua(state, "SearchSum", SearchRecords, SearchResult(), folder + "/searched.db", "RecordsMade");
    std::filesystem::remove_all(folder);
}
#endif

} // namespace

// A work registered cached and decoded: ours each way, each peer under
// both names (the peer's work is the same), and the goals of both: at most
// Tcl's time and three times Lua's.
#define ZERVA_INTERPRETER_OURS(work, ours, decoded)                                                          \
    BENCHMARK(ours)->Name(work "/ours")->Unit(benchmark::kMillisecond)->Iterations(1);                       \
    BENCHMARK(decoded)->Name(work "Decoded/ours")->Unit(benchmark::kMillisecond)->Iterations(1);             \
    const BenchGoal ours##TclGoal(work, "tcl", 1.0);                                                         \
    const BenchGoal ours##LuaGoal(work, "lua", 3.0);                                                         \
    const BenchGoal decoded##TclGoal(work "Decoded", "tcl", 1.0);                                            \
    const BenchGoal decoded##LuaGoal(work "Decoded", "lua", 3.0)
#define ZERVA_INTERPRETER_PEER(work, peer, side)                                                             \
    BENCHMARK(peer)->Name(work "/" side)->Unit(benchmark::kMillisecond)->Iterations(1);                      \
    BENCHMARK(peer)->Name(work "Decoded/" side)->Unit(benchmark::kMillisecond)->Iterations(1)

ZERVA_INTERPRETER_OURS("MethodSum", Sum_ours, SumDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodAppend", Append_ours, AppendDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodCalls", Calls_ours, CallsDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodRows", Rows_ours, RowsDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodWhile", While_ours, WhileDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodIfMod", Thirds_ours, ThirdsDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodPairCalls", Pairs_ours, PairsDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodTextGrown", Grown_ours, GrownDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodListLines", List_ours, ListDecoded_ours);
ZERVA_INTERPRETER_OURS("MethodSearch", Search_ours, SearchDecoded_ours);
#ifdef ZERVA_BENCH_TCL
ZERVA_INTERPRETER_PEER("MethodSum", Sum_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodAppend", Append_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodCalls", Calls_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodRows", Rows_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodWhile", While_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodIfMod", Thirds_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodPairCalls", Pairs_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodTextGrown", Grown_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodListLines", List_tcl, "tcl");
ZERVA_INTERPRETER_PEER("MethodSearch", Search_tcl, "tcl");
#endif
#ifdef ZERVA_BENCH_LUA
ZERVA_INTERPRETER_PEER("MethodSum", Sum_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodAppend", Append_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodCalls", Calls_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodRows", Rows_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodWhile", While_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodIfMod", Thirds_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodPairCalls", Pairs_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodTextGrown", Grown_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodListLines", List_lua, "lua");
ZERVA_INTERPRETER_PEER("MethodSearch", Search_lua, "lua");
#endif
