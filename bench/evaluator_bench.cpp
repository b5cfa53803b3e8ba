// One calculation over two variables, a + b*2 - b/3, evaluated 1,000,000
// times: our evaluator on the stored and on the prepared form, against Tcl
// 8.6 (Tcl_ExprObj on an expression object kept between runs, so that it
// is compiled once) and Lua 5.4 (a chunk loaded once and called) on the
// same work with the same two variables; each checks its result.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/bench_goals.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/eval/parameter_evaluation.h"
#include "method/method_services.h"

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

// Times one formula in several engines, a million evaluations to a pass, and fails a run whose
// result differs from Expected. OurVariables starts data management and gives the two variables
// their values; both of our benchmarks then hand its scope to EvaluateParameter. One passes the
// stored bytes each time, the other a form prepared once before the timing. The Tcl and Lua
// functions keep one compiled object for the whole run in the same way.
constexpr int Evaluations = 1000000;
// Both values have at most two decimals and are exact in binary, so the two-decimal variables and
// the peers hold the same numbers.
constexpr double A = 6.5;
constexpr double B = 9.25;

// a + b * 2 - b / 3 with a and b the library variables 1 and 2.
const uint8_t Stored[] = {0xFD, 1, 1, 0xFD, 2, 3, '2', 2, 0xFD, 2, 4, '3'};

// What every peer must give.
constexpr double Expected = A + B * 2 - B / 3;

void CheckResult(benchmark::State& state, double result) {
    // An exact comparison works here because only the division and the last subtraction round, and
    // doubles taken in the same order round alike. A result that is not a number also fails, as it
    // is unequal to everything.
    if (result != Expected)
        state.SkipWithError("the calculation gave another result");
}

// Ours against Lua: the goal of the CPU time ratio, in both forms.
const BenchGoal StoredGoal("Calculation", "lua", 2.0);
const BenchGoal PreparedGoal("PreparedCalculation", "lua", 2.0);

void CheckOurs(benchmark::State& state, ValueCell& out) {
    double value = 0;
    int16_t decimals = 0;
    bool ok = false;
    out.GetNumber(value, decimals, ok);
    // A value that can't be read as a number becomes -1, which is never Expected, so it fails the
    // check too.
    CheckResult(state, ok ? value : -1);
}

// The two variables and the data management they live in. The destructor stops data management for
// the whole process, so an object must outlive the cells and session that use it, and two must not
// overlap.
class OurVariables {
public:
    OurVariables() {
        char pattern[] = "/tmp/zerva-bench-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        // XDG_CONFIG_HOME is set first, so that settings found through it come from the temporary
        // folder and not the user's own.
        StartDataManagement();
        // The variables belong to a library that only names them.
        m_scope.m_library = reinterpret_cast<Library*>(0x1000);
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        const char* names[] = {"A", "B"};
        for (int16_t field = 1; field <= 2; ++field) {
            FieldType type;
            type.valueType = TypeNumber;
            type.subtype = 2;
            definition->SetFieldType(field, type);
            // Fields count from 1 and the array from 0.
            definition->SetFieldName(field, String255(names[field - 1]));
        }
        // The definitions go in before the values, since Set() addresses fields 1 and 2 of this
        // group by number. Nothing here deletes the definition after it is handed over.
        CurrentDataContext()->FindFileClassEntry(m_scope, GroupLibraryVariables)->SetDefinitions(definition);
        Set(1, A);
        Set(2, B);
    }
    ~OurVariables() {
        StopDataManagement();
        std::filesystem::remove_all(m_folder);
    }
    const ItemAddress& Scope() const { return m_scope; }

private:
    void Set(int16_t field, double value) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_scope);
        reference.m_group = GroupLibraryVariables;
        reference.m_field = field;
        FullValueCell cell;
        // The 2 is the number of decimals, the same as the subtype given to the fields.
        cell.SetNumber(value, 2);
        CurrentDataSession()->SetValue(reference, cell);
    }
    std::string m_folder;
    ItemAddress m_scope;
};

void Calculation_ours_stored(benchmark::State& state) {
    // Declared first so that it is destroyed last: out goes before data management stops.
    OurVariables variables;
    DataSession* session = CurrentDataSession();
    FullValueCell out;
    for (auto _ : state) {
        for (int i = 0; i < Evaluations; ++i) {
            EvaluateParameter(session, variables.Scope(), 1, Stored, sizeof Stored, TypeAsStored, 255, out);
            // Keeps the compiler from dropping evaluations whose result is overwritten by the next
            // turn.
            benchmark::DoNotOptimize(out);
        }
    }
    // Only the last result is checked, after the timing; the variables don't change between turns.
    CheckOurs(state, out);
}

void Calculation_ours_prepared(benchmark::State& state) {
    OurVariables variables;
    DataSession* session = CurrentDataSession();
    MemoryBlock prepared;
    int16_t kind = 0;
    // Done once, outside the timed loop. It sets kind, which must go with the prepared bytes from
    // here on: the stored form is passed as kind 1, this one as whatever came back.
    PrepareParameter(1, Stored, sizeof Stored, kind, prepared);
    FullValueCell out;
    for (auto _ : state) {
        for (int i = 0; i < Evaluations; ++i) {
            EvaluateParameter(session, variables.Scope(), kind, prepared.Data(), prepared.Length(),
                              TypeAsStored, 255, out);
            benchmark::DoNotOptimize(out);
        }
    }
    CheckOurs(state, out);
    // Comes after the last evaluation and while prepared still holds its bytes, with the same kind
    // and length that were evaluated.
    ReleasePreparedCalculation(kind, prepared.Data(), prepared.Length());
}

#ifdef ZERVA_BENCH_TCL
void Calculation_tcl(benchmark::State& state) {
    Tcl_Interp* interp = Tcl_CreateInterp();
    Tcl_SetVar2Ex(interp, "a", nullptr, Tcl_NewDoubleObj(A), 0);
    Tcl_SetVar2Ex(interp, "b", nullptr, Tcl_NewDoubleObj(B), 0);
    Tcl_Obj* expression = Tcl_NewStringObj("$a + $b*2 - $b/3.0", -1);
    // Our own reference keeps the object alive between runs, and with it the compiled form that
    // Tcl stores inside it.
    Tcl_IncrRefCount(expression);
    for (auto _ : state) {
        for (int i = 0; i < Evaluations; ++i) {
            Tcl_Obj* result = nullptr;
            Tcl_ExprObj(interp, expression, &result);
            benchmark::DoNotOptimize(result);
            // The check must come before the release below, which may free the result.
            if (i + 1 == Evaluations) {
                double value = 0;
                Tcl_GetDoubleFromObj(interp, result, &value);
                CheckResult(state, value);
            }
            // Tcl_ExprObj hands over a reference to each result; without this a pass would leak up
            // to a million objects.
            Tcl_DecrRefCount(result);
        }
    }
    Tcl_DecrRefCount(expression);
    Tcl_DeleteInterp(interp);
}
#endif

#ifdef ZERVA_BENCH_LUA
void Calculation_lua(benchmark::State& state) {
    lua_State* lua = luaL_newstate();
    lua_pushnumber(lua, A);
    lua_setglobal(lua, "a");
    lua_pushnumber(lua, B);
    lua_setglobal(lua, "b");
    luaL_loadstring(lua, "return a + b*2 - b/3");
    // Takes the compiled chunk off the stack and keeps it in the registry. lua_call uses up the
    // function it calls, so each turn pushes it again from there.
    int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        for (int i = 0; i < Evaluations; ++i) {
            lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
            lua_call(lua, 0, 1);
            double value = lua_tonumber(lua, -1);
            benchmark::DoNotOptimize(value);
            if (i + 1 == Evaluations)
                CheckResult(state, value);
            // Leaves the stack level for the next turn; a million results left on it would
            // overflow it.
            lua_pop(lua, 1);
        }
    }
    luaL_unref(lua, LUA_REGISTRYINDEX, chunk);
    lua_close(lua);
}
#endif

} // namespace

// One iteration is already a million evaluations, so the milliseconds shown read directly as
// nanoseconds per evaluation.
BENCHMARK(Calculation_ours_stored)->Name("Calculation/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Calculation_ours_prepared)
    ->Name("PreparedCalculation/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#ifdef ZERVA_BENCH_TCL
BENCHMARK(Calculation_tcl)->Name("Calculation/tcl")->Unit(benchmark::kMillisecond)->Iterations(1);
// The same Tcl run under a second name, so that the prepared form has a peer in its own group; the
// Lua run is registered twice likewise, and PreparedGoal names its second entry.
BENCHMARK(Calculation_tcl)->Name("PreparedCalculation/tcl")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
#ifdef ZERVA_BENCH_LUA
BENCHMARK(Calculation_lua)->Name("Calculation/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Calculation_lua)->Name("PreparedCalculation/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
