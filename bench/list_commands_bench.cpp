// The current-list commands on 100,000 lines of two columns (a number and a
// text): the lines added from the column sources (265), loaded back into
// them one by one (263) and sorted by the number, descending (277), against
// Lua 5.4 doing the same on a table of rows: appending {i, t}, reading each
// row's two values back into globals, and table.sort with a comparison.
// Each side sets its two source values before every added line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/bench_size.h"
#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "method/command_numbers.h"
#include "method/command_table.h"
#include "method/run/data_run_state.h"
#include "method/run/run_state.h"
#include "method/stored_method_line.h"
#include "notation/properties/current_list.h"

#ifdef ZERVA_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

int Lines() {
    // Both sides take their line count from here, so a ratio always compares equal amounts of
    // work.
    return BenchRecordCount(100000);
}

// Library variables: 1 I (number), 2 T (text), 3 N (number), 4 L (list).
constexpr int16_t FieldI = 1;
constexpr int16_t FieldT = 2;
constexpr int16_t FieldN = 3;
constexpr int16_t FieldL = 4;
// Stored calculations: "0" and the variable N.
const uint8_t Zero[] = {'0'};
// The braces accept an int16_t as a byte because FieldN is a constant whose value, 3, fits; a
// field number above 255 would not compile.
const uint8_t VariableN[] = {0xFD, FieldN};

// Builds one data environment with a current list, then drives the command handlers directly. The
// current list and the sort order live in global run state, not in this object, so two instances
// must not overlap.
class OurLists {
public:
    OurLists() {
        char pattern[] = "/tmp/zerva-bench-XXXXXX";
        // mkdtemp replaces the X's inside the local array and returns that array, so the name is
        // copied into the member that the destructor needs.
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        // Comes after the environment variable is set, so a configuration path looked up through
        // it leads to the temporary folder.
        StartDataManagement();
        CommandTable::Instance();
        // A non-null marker, not a real library: it must never be dereferenced. Every reference
        // and command here uses this same scope, so they all agree on where the variables are.
        m_scope.m_library = reinterpret_cast<Library*>(0x1000);
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        const struct {
            const char* name;
            int32_t type;
        } fields[] = {{"I", TypeNumber}, {"T", TypeCharacter}, {"N", TypeNumber}, {"L", TypeList}};
        // Raised before use, so the fields are numbered 1 to 4; the order of the table above must
        // match FieldI to FieldL.
        int16_t field = 0;
        for (const auto& f : fields) {
            FieldType type;
            type.valueType = f.type;
            // The longest text at the default count, "row 100000", has 10 characters and fits in
            // 30.
            type.length = f.type == TypeCharacter ? 30 : 8;
            definition->SetFieldType(++field, type);
            definition->SetFieldName(field, String255(f.name));
        }
        CurrentDataContext()->FindFileClassEntry(m_scope, GroupLibraryVariables)->SetDefinitions(definition);
        auto* list = new ListObject();
        list->InitList(1, error);
        FullValueCell value;
        value.SetList(list, true);
        VariableReference l = Reference(FieldL);
        SetVariableValue(l, value, false);
        RunState().currentList.Assign(l);
        l.Clear();
        ListHandle current;
        GetCurrentList(current);
        for (int16_t column : {FieldI, FieldT}) {
            VariableReference source = Reference(column);
            current.AddColumnFromReference(column, &source, 0);
            source.Clear();
        }
        // The sort command is run without parameters, so its order is set up here once and serves
        // every later run. Entries count from 1, and descending matches the a[1] > b[1] of the Lua
        // side.
        SortFieldList& sort = DataState().sort;
        sort.count = 1;
        sort.fields[1].reference.Clear();
        sort.fields[1].reference = Reference(FieldI);
        sort.fields[1].descending = 1;
    }
    // The run state, which refers to the list variable, is reset before data management stops; the
    // folder goes last, once nothing should be using it.
    ~OurLists() {
        RunState().Init();
        StopDataManagement();
        std::filesystem::remove_all(m_folder);
    }

    VariableReference Reference(int16_t field) const {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_scope);
        reference.m_group = GroupLibraryVariables;
        reference.m_field = field;
        return reference;
    }
    void SetNumber(VariableReference& reference, double number) {
        FullValueCell cell;
        cell.SetNumber(number, 0);
        SetVariableValue(reference, cell, false);
    }
    void SetText(VariableReference& reference, const std::string& text) {
        FullValueCell cell;
        cell.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        SetVariableValue(reference, cell, false);
    }
    // Runs a line of the command with parameter 0 as a stored calculation.
    int16_t Run(uint16_t command, const uint8_t* calculation, int32_t length) {
        // With length 0 the line carries no parameter at all, which is how the clear and sort
        // commands are run.
        EditableCommandLine line(command);
        if (length > 0)
            line.SetParameter(0, 1, calculation, length);
        return CommandTable::Instance().HandlerOf(command)(line, m_scope);
    }

    // The command line and its handler are prepared once, so the loop pays only for setting the
    // two sources and running the command.
    void AddLines(int lines) {
        VariableReference i = Reference(FieldI);
        VariableReference t = Reference(FieldT);
        EditableCommandLine line(CommandAddLine);
        line.SetParameter(0, 1, Zero, sizeof Zero);
        CommandHandler add = CommandTable::Instance().HandlerOf(CommandAddLine);
        for (int n = 1; n <= lines; ++n) {
            // 7919 is prime and does not divide 100000, so each number from 0 to 99999 occurs
            // once, in scattered order: n = 1 gives 7919, n = 13 gives 102947 % 100000 = 2947. The
            // largest product, 791,900,000, fits an int.
            SetNumber(i, (n * 7919) % lines);
            SetText(t, "row " + std::to_string(n));
            add(line, m_scope);
        }
    }
    // The stored calculation names N rather than a fixed number, so one unchanged command line
    // loads line k once N holds k. The list must already hold that many lines.
    void LoadLines(int lines) {
        VariableReference n = Reference(FieldN);
        EditableCommandLine line(CommandLoadLine);
        line.SetParameter(0, 1, VariableN, sizeof VariableN);
        CommandHandler load = CommandTable::Instance().HandlerOf(CommandLoadLine);
        for (int k = 1; k <= lines; ++k) {
            SetNumber(n, k);
            load(line, m_scope);
        }
    }
    void ClearLines() { Run(CommandClearList, nullptr, 0); }
    int32_t LineCount() {
        ListHandle current;
        GetCurrentList(current);
        return current.LineCount();
    }

private:
    std::string m_folder;
    ItemAddress m_scope;
};

void AddLines_ours(benchmark::State& state) {
    OurLists lists;
    for (auto _ : state) {
        lists.AddLines(Lines());
        benchmark::DoNotOptimize(lists.LineCount());
        // Emptying the list is untimed and lets every iteration start from no lines.
        state.PauseTiming();
        lists.ClearLines();
        state.ResumeTiming();
    }
}

void LoadLines_ours(benchmark::State& state) {
    OurLists lists;
    lists.AddLines(Lines());
    for (auto _ : state)
        lists.LoadLines(Lines());
}

void SortLines_ours(benchmark::State& state) {
    OurLists lists;
    for (auto _ : state) {
        // Refilled outside the timing, because a second sort would otherwise meet lines already in
        // order.
        state.PauseTiming();
        lists.ClearLines();
        lists.AddLines(Lines());
        state.ResumeTiming();
        lists.Run(CommandSortList, nullptr, 0);
    }
}

#ifdef ZERVA_BENCH_LUA
// The Lua side keeps its rows in the global table "rows".
lua_State* NewLua() {
    // The caller owns the state and must close it. The script leaves i and t global, to match the
    // variables set on our side.
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    luaL_dostring(lua, R"(
        function add(lines)
            rows = {}
            for n = 1, lines do
                i = (n * 7919) % lines
                t = "row " .. n
                rows[#rows + 1] = {i, t}
            end
        end
        function load(lines)
            for n = 1, lines do
                local row = rows[n]
                i = row[1]
                t = row[2]
            end
        end
        function sort()
            table.sort(rows, function(a, b) return a[1] > b[1] end)
        end)");
    return lua;
}

// Pushes the function, then its argument; lua_call pops both and keeps no results, so the stack
// stays level over repeated calls.
void Call(lua_State* lua, const char* function, int lines) {
    lua_getglobal(lua, function);
    lua_pushinteger(lua, lines);
    lua_call(lua, 1, 0);
}

void AddLines_lua(benchmark::State& state) {
    lua_State* lua = NewLua();
    for (auto _ : state)
        Call(lua, "add", Lines());
    lua_close(lua);
}

void LoadLines_lua(benchmark::State& state) {
    lua_State* lua = NewLua();
    Call(lua, "add", Lines());
    for (auto _ : state)
        Call(lua, "load", Lines());
    lua_close(lua);
}

void SortLines_lua(benchmark::State& state) {
    lua_State* lua = NewLua();
    for (auto _ : state) {
        state.PauseTiming();
        Call(lua, "add", Lines());
        state.ResumeTiming();
        // The 0 is only there because Call always passes an argument; sort declares no parameters,
        // so Lua drops it.
        Call(lua, "sort", 0);
    }
    lua_close(lua);
}
#endif

} // namespace

// The part before the slash pairs this with its Lua peer in the ratio report, and "ours" is the
// side name looked for there. One iteration means each loop body runs once per repetition.
BENCHMARK(AddLines_ours)->Name("ListAddLines/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LoadLines_ours)->Name("ListLoadLines/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SortLines_ours)->Name("ListSortLines/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
#ifdef ZERVA_BENCH_LUA
BENCHMARK(AddLines_lua)->Name("ListAddLines/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LoadLines_lua)->Name("ListLoadLines/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SortLines_lua)->Name("ListSortLines/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif
