// Reading a list cell and a hash variable through notation 100,000 times:
// from stored tokens (the chain built, evaluated and deleted each time) and
// through a chain kept for the whole run, against Lua 5.4 reading
// t.list[3][2] and t.x as many times. Both sides count the sum of the
// values one pass reads; the main prints the ratios beside their goals.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_store.h"
#include "library/store/library_file.h"
#include "notation/core/notation_item.h"
#include "notation/core/notation_state.h"
#include "notation/core/notation_token.h"
#include "notation/items/list_items.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_items.h"
#include "platform/modules/modules.h"
#include "shell/app/platform_startup.h"

#ifdef ZERVA_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

// Reads in one pass. A pass over the cell holding 23 sums to 2,300,000, and one over the hash
// variable holding 5 to 500,000.
constexpr int Reads = 100000;

// Each name is the part before the slash in the benchmarks registered below. Building the chain
// from tokens on every read is allowed 10.0, reading through a kept chain 3.0.
const BenchGoal ListCellGoal("NotationListCell", 10.0);
const BenchGoal HashVariableGoal("NotationHashVariable", 10.0);
const BenchGoal KeptListCellGoal("NotationKeptListCell", 3.0);
const BenchGoal KeptHashVariableGoal("NotationKeptHashVariable", 3.0);

// Data management and notation started over a library linked into the open
// libraries; a list of 2 columns and 3 lines in class variable 1 and a
// number in hash variable 5.
class NotationEnvironment {
public:
    NotationEnvironment() {
        char pattern[] = "/tmp/zerva-bench-notation-XXXXXX";
        // mkdtemp fills in the X's in place, which is why pattern is an array of its own and not a
        // pointer to a literal.
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        m_previous = ResourceLibrary();
        m_texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (m_texts != nullptr)
            SetResourceLibrary(m_texts);
        // Data management is started only once the texts are loaded; without them the constructor
        // ends here and Ok() is false.
        m_ok = m_texts != nullptr && StartDataManagement() == 0;
        if (!m_ok)
            return;
        LoadNationalCharacters();
        StartNotation();
        ClassStore().SetConvertedContent(true);
        m_library = std::make_unique<LibraryFile>();
        String255 folder((m_folder + "/").c_str());
        m_ok = m_library->Open(nullptr, String255("BENCH.LBS"), &folder, 0, false, true, false, true,
                               nullptr) == 0;
        if (!m_ok)
            return;
        // The open libraries are given a plain pointer while m_library keeps the ownership, so the
        // destructor has to unlink the library before destroying it.
        AppendOpenLibrary(m_library.get());
        // The references and chains made by this class all carry this one address, so the chains
        // read the same variables that are set below.
        m_scope.m_library = m_library.get();
        m_scope.m_word2 = LibraryItemBias + 5;

        int16_t error = 0;
        // Field 1 of the class variables is defined as a list before the list is stored in it;
        // CellChain reads that same field.
        auto* definition = new RecordDefinition(error);
        FieldType listType;
        listType.valueType = TypeList;
        definition->SetFieldType(1, listType);
        definition->SetFieldName(1, String255("LIST"));
        CurrentDataContext()->FindFileClassEntry(m_scope, GroupClassVariables)->SetDefinitions(definition);
        auto* list = new ListObject();
        list->InitList(0, error);
        FieldType integer;
        integer.valueType = TypeInteger;
        for (int16_t c = 1; c <= 2; ++c) {
            int16_t column = 0;
            list->DefineColumn(column, nullptr, integer);
        }
        for (int32_t l = 1; l <= 3; ++l) {
            int32_t line = 0;
            list->AddLine(line);
            for (int16_t c = 1; c <= 2; ++c) {
                FullValueCell value;
                value.SetInteger(c * 10 + l);
                list->SetCellValue(line, c, value, false);
            }
        }
        VariableReference grid = Reference(GroupClassVariables, 1);
        FullValueCell value;
        value.SetList(list, true);
        SetVariableValue(grid, value, false);
        value.Release();
        // Here 5 is the variable's field number; the 5 set below is its value, the same as x in
        // the Lua table.
        VariableReference hash = Reference(GroupHashVariables, 5);
        FullValueCell number;
        number.SetInteger(5);
        SetVariableValue(hash, number, false);
    }
    // Takes things down in the reverse order: the library leaves the open libraries, is closed and
    // destroyed, and only then does data management stop. The former resource library is current
    // again before the texts are freed, and the folder goes last, once the library file in it is
    // closed.
    ~NotationEnvironment() {
        if (m_library != nullptr) {
            UnlinkOpenLibrary(m_library.get());
            m_library->Close();
            m_library.reset();
        }
        if (m_texts != nullptr)
            StopDataManagement();
        SetResourceLibrary(m_previous);
        if (m_texts != nullptr)
            platform::FreeLibrary(m_texts);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    bool Ok() const { return m_ok; }
    const ItemAddress& Scope() const { return m_scope; }

    VariableReference Reference(int32_t group, int16_t field) const {
        VariableReference reference;
        // Init comes first, as the address, group and field are then set over what it leaves.
        reference.Init();
        reference.SetAddress(m_scope);
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    // Root, hash values group, variable 5.
    NotationItem* HashChain() const {
        // Items are made from the root outwards, each given the one before it. The last one stands
        // for the whole chain; the caller evaluates the chain through it and deletes it.
        NotationItem* group = MakePlainItem(GroupPropertyHashValues, MakeRootItem());
        return MakeVariableReferenceItem(m_scope, GroupHashVariables, 5, group, 0);
    }
    // Root, class variables group, the list variable, then its cell at
    // column 2, line 3.
    NotationItem* CellChain() const {
        VariableReference grid = Reference(GroupClassVariables, 1);
        NotationItem* group = MakePlainItem(GroupPropertyClassValues, MakeRootItem());
        NotationItem* variable = MakeVariableReferenceItem(m_scope, GroupClassVariables, 1, group, 0);
        return MakeListCellItem(&grid, 2, 3, variable, 0);
    }
    // The notation token of a chain.
    std::string Tokens(NotationItem* chain) const {
        // The tokens start with three bytes written here, so length begins at 3 and the chain's
        // own tokens follow them. If the chain cannot be written the result is an empty string.
        uint8_t buffer[512] = {NotationTokenByte, 0, 0};
        int32_t length = 3;
        if (!chain->WriteChainTokens(m_scope, sizeof buffer, buffer, length, false))
            return std::string();
        // The length is passed because the bytes may contain zeros, where a plain C string would
        // end.
        return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    }

private:
    std::string m_folder;
    platform::HMODULE m_texts = nullptr;
    platform::HMODULE m_previous = nullptr;
    std::unique_ptr<LibraryFile> m_library;
    ItemAddress m_scope;
    bool m_ok = false;
};

// Evaluates the chain from its last item and asks for an integer. The chain is not used up by
// this, so ReadThroughKeptChain can pass the same one again and again.
int32_t Read(NotationItem* chain, const ItemAddress& scope) {
    FullValueCell result;
    chain->Evaluate(scope, TypeInteger, 0, nullptr, 0, result, 0, false);
    return result.GetInteger();
}

void ReadFromTokens(benchmark::State& state, bool cell) {
    NotationEnvironment environment;
    if (!environment.Ok()) {
        state.SkipWithError("no environment");
        return;
    }
    // A chain made directly gives both the tokens and the expected value before timing starts; it
    // is then deleted, so the loop works from the tokens alone.
    NotationItem* made = cell ? environment.CellChain() : environment.HashChain();
    std::string tokens = environment.Tokens(made);
    int32_t expected = Read(made, environment.Scope());
    delete made;
    // Points into tokens, which must stay unchanged until the loop is done.
    const auto* bytes = reinterpret_cast<const uint8_t*>(tokens.data());
    int64_t sum = 0;
    for (auto _ : state) {
        // Set back for each pass, so the counter holds the sum of one pass however many are run.
        sum = 0;
        for (int i = 0; i < Reads; ++i) {
            NotationItem* chain = nullptr;
            int32_t end = static_cast<int32_t>(tokens.size());
            if (!BuildNotationChainFromTokens(chain, environment.Scope(), bytes, 0, end)) {
                state.SkipWithError("no chain");
                return;
            }
            int32_t value = Read(chain, environment.Scope());
            // Deleted before the value is checked, so the early return below leaves no chain
            // behind.
            delete chain;
            if (value != expected) {
                state.SkipWithError("wrong value");
                return;
            }
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters[BenchResultCounter] = static_cast<double>(sum);
}

void ReadThroughKeptChain(benchmark::State& state, bool cell) {
    NotationEnvironment environment;
    if (!environment.Ok()) {
        state.SkipWithError("no environment");
        return;
    }
    // Made outside the timed loop, so only the evaluation is measured, without building or
    // deleting.
    NotationItem* chain = cell ? environment.CellChain() : environment.HashChain();
    int64_t sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (int i = 0; i < Reads; ++i)
            sum += Read(chain, environment.Scope());
        benchmark::DoNotOptimize(sum);
    }
    state.counters[BenchResultCounter] = static_cast<double>(sum);
    // The chain goes while the environment it refers to still stands; the environment is destroyed
    // when the function returns.
    delete chain;
}

void ListCell_ours_tokens(benchmark::State& state) {
    ReadFromTokens(state, true);
}
void ListCell_ours_kept(benchmark::State& state) {
    ReadThroughKeptChain(state, true);
}
void HashVariable_ours_tokens(benchmark::State& state) {
    ReadFromTokens(state, false);
}
void HashVariable_ours_kept(benchmark::State& state) {
    ReadThroughKeptChain(state, false);
}

} // namespace

// One iteration is a full pass of 100,000 reads, so the time shown is for the pass and not for a
// single read.
BENCHMARK(ListCell_ours_tokens)->Name("NotationListCell/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ListCell_ours_kept)
    ->Name("NotationKeptListCell/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(HashVariable_ours_tokens)
    ->Name("NotationHashVariable/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(HashVariable_ours_kept)
    ->Name("NotationKeptHashVariable/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#ifdef ZERVA_BENCH_LUA
namespace {

// The expression is pasted into the source of a Lua loop that runs the reads and returns their
// sum, so the loop itself runs inside Lua and the C side makes one call per pass.
void ReadInLua(benchmark::State& state, const char* expression) {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    luaL_dostring(lua, "t = {x = 5, list = {{11, 21}, {12, 22}, {13, 23}}}");
    std::string body = std::string("local s = 0 for i = 1, ") + std::to_string(Reads) + " do s = s + " +
                       expression + " end return s";
    luaL_loadstring(lua, body.c_str());
    // The compiled chunk is taken off the stack and kept in the registry, so compiling is not
    // timed and each pass can fetch it again.
    int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    lua_Integer sum = 0;
    for (auto _ : state) {
        // The call takes the function off the stack and leaves one result, which the pop below
        // removes, so the stack does not grow from pass to pass.
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_pcall(lua, 0, 1, 0);
        sum = lua_tointeger(lua, -1);
        benchmark::DoNotOptimize(sum);
        lua_pop(lua, 1);
    }
    state.counters[BenchResultCounter] = static_cast<double>(sum);
    lua_close(lua);
}

void ListCell_lua(benchmark::State& state) {
    ReadInLua(state, "t.list[3][2]");
}
void HashVariable_lua(benchmark::State& state) {
    ReadInLua(state, "t.x");
}

} // namespace

// Lua has no counterpart to the difference between tokens and a kept chain, so each Lua function
// is registered under two names, giving both of our variants a peer with the same prefix.
BENCHMARK(ListCell_lua)->Name("NotationListCell/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ListCell_lua)->Name("NotationKeptListCell/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(HashVariable_lua)->Name("NotationHashVariable/lua")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(HashVariable_lua)
    ->Name("NotationKeptHashVariable/lua")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
#endif
