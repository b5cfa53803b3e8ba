// A field of an open window read and changed through notation, against
// nested dicts in Tcl 8.6.
//
// The window: a window class of 500 entry fields, laid out in rows of 20,
// opened as a window instance on the headless display. Ours: the field item
// of field 250 (the chain root, open windows, the window, its fields group,
// the field, made once as a method keeps a resolved chain); FieldLeft reads
// its left edge (property 402) 100,000 times and sums the values; FieldText
// assigns its text (property 444) 100,000 times, two texts in turn, each
// assignment taken by the live field itself and compiled into the working
// copy of the class, and counts the assignments taken. The peer keeps the
// window as a dict of its fields, each a dict of its properties by number,
// and runs the same loops with `dict get` and `dict set` on the path
// (bench/peers/notation_window.tcl). Both count the same result.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/field_windows.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "fields/items/class_object_properties.h"
#include "fields/items/window_instance_items.h"
#include "library/store/class_store.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "method/run/run_state.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "notation/core/notation_item.h"
#include "platform/modules/modules.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/class_properties.h"
#include "windows/window_instance.h"

#ifdef ZERVA_BENCH_TCL
#include <tcl.h>
#endif

namespace {

using namespace field_windows;

constexpr int RequestCount = 100000;
constexpr int16_t MeasuredField = 250;

const BenchGoal LeftGoal("NotationFieldLeft", "tcl", 3.0);
const BenchGoal TextGoal("NotationFieldText", "tcl", 3.0);

// Data management and the method language started in a folder of their
// own, and a library with the window class of 500 entry fields.
class EntryWindow {
public:
    EntryWindow() {
        char pattern[] = "/tmp/zerva-bench-notation-window-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
        m_previous = ResourceLibrary();
        m_texts = platform::LoadLibrary(BenchResourceLibraryPath().c_str());
        if (m_texts == nullptr) {
            m_problem = "no resource library";
            return;
        }
        SetResourceLibrary(m_texts);
        SetMessageBoxResponder([this](int32_t number, const CountedString&) {
            m_problem = "message " + std::to_string(number);
            return true;
        });
        if (StartDataManagement() != 0) {
            m_problem = "data management did not start";
            return;
        }
        m_started = true;
        ClassStore().SetConvertedContent(true);
        MethodWords::Get().Reload();
        CommandGroupList::Load();
        RunState().Init();
        String255 folder((m_folder + "/").c_str());
        m_library = std::make_unique<LibraryFile>();
        if (m_library->Open(nullptr, String255("NOTATION.LBS"), &folder, 0, false, true, false, true,
                            nullptr) != 0) {
            m_problem = "the library was not made";
            return;
        }
        if (m_library->CreateItem(String255("ENTRIES"), ClassTypeWindow, m_class) != 0) {
            m_problem = "the class was not made";
            return;
        }
        ClassObjectIterator it(m_library.get(), m_class, false);
        for (int i = 0; i < FieldCount; ++i) {
            Rect r = FieldRect(i);
            if (it.InsertObject(ObjectTypeEntry, true, r.top, r.left, r.Height(), r.Width(), true) != 0) {
                m_problem = "a field was not made";
                return;
            }
        }
        ClassDefinition::SetWindowRect(it, 0,
                                       static_cast<uint32_t>(820) | (static_cast<uint32_t>(520) << 16));
        it.Save(true);
    }
    ~EntryWindow() {
        m_library.reset();
        if (m_started) {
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
    LibraryFile* Library() const { return m_library.get(); }
    int32_t ClassItem() const { return m_class; }

private:
    std::string m_folder;
    std::string m_problem;
    platform::ModuleRecord* m_previous = nullptr;
    platform::ModuleRecord* m_texts = nullptr;
    bool m_started = false;
    std::unique_ptr<LibraryFile> m_library;
    int32_t m_class = 0;
};

// Runs work with field 250's item of an open window of the class.
template <typename Work> void WithField(benchmark::State& state, Work work) {
    HWND main = OpenMainWindow();
    {
        EntryWindow made;
        if (!made.Problem().empty()) {
            state.SkipWithError(made.Problem().c_str());
        } else {
            auto* window = new WindowInstance(made.Library(), made.ClassItem(), true, nullptr);
            Pump();
            ItemAddress caller;
            caller.SetFromLibraryItem(made.Library(), made.ClassItem());
            NotationItem* field = MakeFieldInstanceItem(caller, window, MeasuredField, false, nullptr, 0);
            work(*field, caller);
            delete field;
            NativeWindow* native = window->m_nativeWindow;
            native->Destroy();
            delete native;
            Pump();
        }
    }
    CloseAllWindows();
    CloseMainWindow(main);
}

void FieldLeftOurs(benchmark::State& state) {
    WithField(state, [&](NotationItem& field, const ItemAddress& caller) {
        for (auto _ : state) {
            int64_t sum = 0;
            FullValueCell result;
            for (int n = 0; n < RequestCount; ++n) {
                field.Invoke(ObjectPropertyLeft, 0, 0, caller, NotationAnyType, NotationAnySubtype, nullptr,
                             0, result, 0);
                sum += result.GetInteger();
                result.Release();
            }
            state.counters[BenchResultCounter] = static_cast<double>(sum);
        }
    });
}
BENCHMARK(FieldLeftOurs)->Name("NotationFieldLeft/ours")->Unit(benchmark::kMillisecond)->Iterations(1);

void FieldTextOurs(benchmark::State& state) {
    WithField(state, [&](NotationItem& field, const ItemAddress& caller) {
        FullValueCell texts[2];
        texts[0].SetData(TypeCharacter, "Second", 6, 0);
        texts[1].SetData(TypeCharacter, "First", 5, 0);
        for (auto _ : state) {
            int64_t taken = 0;
            FullValueCell result;
            for (int n = 0; n < RequestCount; ++n) {
                field.InvokeWithValue(ObjectPropertyText, PropertyAssign, 0, caller, texts[n % 2], result, 0);
                taken += result.GetInteger();
                result.Release();
            }
            state.counters[BenchResultCounter] = static_cast<double>(taken);
        }
        texts[0].Release();
        texts[1].Release();
    });
}
BENCHMARK(FieldTextOurs)->Name("NotationFieldText/ours")->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef ZERVA_BENCH_TCL
void RunTcl(benchmark::State& state, const char* procedure) {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    const std::string script = std::string(ZERVA_BENCH_PEERS) + "/notation_window.tcl";
    if (Tcl_Init(interp) != TCL_OK || Tcl_EvalFile(interp, script.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        Tcl_DeleteInterp(interp);
        return;
    }
    const std::string call = std::string(procedure) + " " + std::to_string(RequestCount);
    for (auto _ : state) {
        if (Tcl_Eval(interp, call.c_str()) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
        Tcl_WideInt result = 0;
        Tcl_GetWideIntFromObj(interp, Tcl_GetObjResult(interp), &result);
        state.counters[BenchResultCounter] = static_cast<double>(result);
    }
    Tcl_DeleteInterp(interp);
}
void FieldLeftTcl(benchmark::State& state) {
    RunTcl(state, "read_left");
}
void FieldTextTcl(benchmark::State& state) {
    RunTcl(state, "set_text");
}
BENCHMARK(FieldLeftTcl)->Name("NotationFieldLeft/tcl")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FieldTextTcl)->Name("NotationFieldText/tcl")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace
