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
    CallingWorks() {
        char pattern[] = "/tmp/zerva-bench-external-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        m_previous = ResourceLibrary();
        m_texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (m_texts == nullptr) {
            m_problem = "no resource library";
            return;
        }
        SetResourceLibrary(m_texts);
        SetMessageBoxResponder([this](int32_t number, const CountedString& text) {
            m_problem = std::to_string(number) + " " + test_support::ToText(text);
            return true;
        });
        if (StartDataManagement() != 0) {
            m_problem = "data management did not start";
            return;
        }
        m_started = true;
        m_manager = std::make_unique<ExternalManager>();
        m_manager->LoadComponentLibrary(ZERVA_BENCH_COMPONENTS, "BENCHFN.so", 0);
        m_manager->NumberNextEntry(KindTag7FNC, KeySpaceFunctions, FirstExternalFunctionKey);
        m_entry = m_manager->FirstEntry();
        if (m_entry == nullptr) {
            m_problem = "the benchmark's component library did not register";
            return;
        }
        ClassStore().SetConvertedContent(true);
        MethodWords::Get().Reload();
        CommandGroupList::Load();
        Interpreter() = InterpreterState{};
        RunState().Init();
        SetQueueEntry(QueueEntryMethods, &m_queue);
        String255 folder((m_folder + "/").c_str());
        {
            LibraryFile made;
            if (made.Open(nullptr, String255("CALLS.LBS"), &folder, 0, false, true, false, true, nullptr) !=
                0) {
                m_problem = "the library was not made";
                return;
            }
            std::string message;
            if (test_support::AddMethodClass(&made, "Calls", ClassTypeMenu,
                                             {{1, "CallTimes", CallingMethod()}}, m_class, message) != 0)
                m_problem = message.empty() ? "the calling class was not made" : message;
            made.Close();
        }
        if (m_problem.empty() && ::OpenLibrary(nullptr, m_library, String255("CALLS.LBS"), &folder, false,
                                               false, false, nullptr, nullptr, false, false) != 0)
            m_problem = "the library did not open";
    }
    ~CallingWorks() {
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
        MethodCache::Destroy();
        if (m_library != nullptr)
            CloseLibrary(nullptr, m_library, true);
        if (m_entry != nullptr)
            m_entry->Release();
        m_manager.reset();
        if (m_started) {
            FreeCommandNameTables();
            CommandGroupList::Release();
            StopDataManagement();
        }
        SetMessageBoxResponder(nullptr);
        SetResourceLibrary(m_previous);
        if (m_texts != nullptr)
            platform::FreeLibrary(m_texts);
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }
    const std::string& Problem() const { return m_problem; }
    bool Run() {
        m_queue.Push(std::make_unique<ExecutionContext>(m_library, m_class, 1));
        RecoveryPoint recovery;
        return recovery.Run([&] { m_queue.RunReady(); }) == 0 && m_problem.empty();
    }
    // The calls the function counted.
    ComponentWord Counted() const { return m_entry->Head()->m_instanceSlot; }

private:
    std::string m_folder;
    std::string m_problem;
    platform::HMODULE m_texts = nullptr;
    platform::HMODULE m_previous = nullptr;
    bool m_started = false;
    std::unique_ptr<ExternalManager> m_manager;
    ExternalEntry* m_entry = nullptr;
    Library* m_library = nullptr;
    int32_t m_class = 0;
    MethodQueue m_queue;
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
struct LuaPeer {
    ComponentEntryFunction entry = nullptr;
    ComponentWord slot = 0;
};

int CallEntry(lua_State* lua) {
    auto* peer = static_cast<LuaPeer*>(lua_touserdata(lua, lua_upvalueindex(1)));
    lua_pushinteger(lua, peer->entry(ComponentMessageCall, &peer->slot, 0, 0, 0, HostCallback));
    return 1;
}

void ExternalFunction_lua(benchmark::State& state) {
    std::string path = std::string(ZERVA_BENCH_COMPONENTS) + "/BENCHFN.so";
    platform::HMODULE module = platform::LoadLibrary(path.c_str());
    LuaPeer peer;
    peer.entry = reinterpret_cast<ComponentEntryFunction>(platform::GetProcAddress(module, "bcount"));
    if (peer.entry == nullptr) {
        state.SkipWithError("the benchmark's component library did not load");
        return;
    }
    lua_State* lua = luaL_newstate();
    lua_pushlightuserdata(lua, &peer);
    lua_pushcclosure(lua, CallEntry, 1);
    lua_setglobal(lua, "bcount");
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
