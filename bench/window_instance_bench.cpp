// Opening a window of an application's window class and moving through its
// fields with Tab, against a dialog of the window manager made from a
// template.
//
// Open: a window class of 500 entry fields, each showing a library variable
// of its own that holds a short text ("Text 001" and so on), laid out in rows
// of 20. Ours: the window instance is made (its working copy of the class,
// the 500 fields built by the field factory and shown with their texts, its
// native window sized as the class asks), painted by pumping its paint
// messages, and closed (its native window destroyed with the window and its
// fields); 100 times. The peer makes a dialog of 500 EDIT controls with the
// same texts from a template (CreateDialogIndirectParam), pumps its paint
// messages and destroys it; 100 times. Both count the characters their
// fields show after opening.
//
// Tab: the same window in enter-data mode, each field with a method of one
// line; 10,000 Tabs posted to its native window and pumped: the field left
// and the field entered make events that the window translates into their
// event records and methods, posted on the method queue, which then runs
// them. Each field's method counts its runs; the bound is 100 microseconds
// a Tab. The dialog's Tab beside it (IsDialogMessage moves the focus to the
// next EDIT control) has no goal: it queues no methods.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_goals.h"
#include "bench/bench_paths.h"
#include "bench/field_windows.h"
#include "core/host/action_queue.h"
#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "library/store/class_store.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "method/command_table.h"
#include "method/method_code.h"
#include "method/run/method_queue.h"
#include "method/run/run_state.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/calculation_words.h"
#include "method/text/command_group_list.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "platform/modules/modules.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"
#include "windows/window_instance.h"

using namespace platform;

namespace {

using namespace field_windows;

constexpr int OpenCount = 100;
constexpr int TabCount = 10000;
// The command of the fields' methods in the Tab work: it counts its runs.
constexpr uint16_t CountingCommand = 400;

const BenchGoal OpenGoal("Open", "dialog", 1.0);

std::string FieldText(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "Text %03d", i + 1);
    return text;
}

int64_t g_methodsRun = 0;

int16_t CountRun(CommandLine&, const ItemAddress&) {
    ++g_methodsRun;
    return 0;
}

// Data management and the method language started in a folder of their
// own, a library with the window class of 500 entry fields (methods 1 to
// 500 of one counting line each), its 500 library variables holding the
// texts, and a method queue.
class EntryWindowClass {
public:
    EntryWindowClass() {
        char pattern[] = "/tmp/zerva-bench-window-XXXXXX";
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
        SetQueueEntry(QueueEntryMethods, &m_queue);
        String255 folder((m_folder + "/").c_str());
        m_library = std::make_unique<LibraryFile>();
        if (m_library->Open(nullptr, String255("WINDOWS.LBS"), &folder, 0, false, true, false, true,
                            nullptr) != 0) {
            m_problem = "the library was not made";
            return;
        }
        MakeVariables();
        MakeClass();
    }
    ~EntryWindowClass() {
        m_queue.DeleteAll();
        SetQueueEntry(QueueEntryMethods, nullptr);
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
    MethodQueue& Queue() { return m_queue; }

private:
    void MakeVariables() {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        for (int i = 0; i < FieldCount; ++i) {
            FieldType field;
            field.valueType = TypeCharacter;
            field.length = 20;
            definition->SetFieldType(static_cast<int16_t>(i + 1), field);
        }
        ItemAddress scope;
        scope.m_library = m_library.get();
        CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
        for (int i = 0; i < FieldCount; ++i) {
            VariableReference reference = Variable(i);
            FullValueCell value;
            std::string text = FieldText(i);
            value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
            SetVariableValue(reference, value, false);
        }
    }
    VariableReference Variable(int i) const {
        VariableReference reference;
        reference.Init();
        reference.m_library = m_library.get();
        reference.m_group = GroupLibraryVariables;
        reference.m_field = static_cast<int16_t>(i + 1);
        return reference;
    }
    void MakeClass() {
        if (m_library->CreateItem(String255("ENTRIES"), ClassTypeWindow, m_class) != 0) {
            m_problem = "the class was not made";
            return;
        }
        {
            ClassObjectIterator it(m_library.get(), m_class, false);
            for (int i = 0; i < FieldCount; ++i) {
                Rect r = FieldRect(i);
                if (it.InsertObject(ObjectTypeEntry, true, r.top, r.left, r.Height(), r.Width(), true) != 0) {
                    m_problem = "a field was not made";
                    return;
                }
                ObjectDescriptor descriptor;
                it.GetObjectDescriptor(descriptor, true);
                VariableReference variable = Variable(i);
                descriptor.variable.CopyFrom(variable);
                bool redraw = false, reload = false, changed = false;
                it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
            }
            ClassDefinition::SetWindowRect(it, 0,
                                           static_cast<uint32_t>(820) | (static_cast<uint32_t>(520) << 16));
            it.Save(true);
        }
        int16_t error = 0;
        ClassMethodTable table(m_library.get(), m_class, error);
        if (error != 0) {
            m_problem = "the methods were not made";
            return;
        }
        for (int i = 1; i <= FieldCount; ++i) {
            MethodCode code;
            EditableCommandLine line(CountingCommand);
            code.ReplaceLine(1, line);
            code.SetMethodNumber(static_cast<uint16_t>(i));
            if (table.StoreMethod(code) != 0) {
                m_problem = "a method was not stored";
                return;
            }
        }
        table.Save(true);
    }

    std::string m_folder;
    std::string m_problem;
    platform::ModuleRecord* m_previous = nullptr;
    platform::ModuleRecord* m_texts = nullptr;
    bool m_started = false;
    std::unique_ptr<LibraryFile> m_library;
    int32_t m_class = 0;
    MethodQueue m_queue;
};

void CloseInstance(WindowInstance* window) {
    NativeWindow* native = window->m_nativeWindow;
    native->Destroy();
    delete native;
    Pump();
}

int64_t ShownCharacters(WindowInstance& window) {
    int64_t shown = 0;
    for (VisualObject* field = window.FirstChild(); field != nullptr; field = window.NextChild(field))
        shown += field->TextLength();
    return shown;
}

void OpenOurs(benchmark::State& state) {
    HWND main = OpenMainWindow();
    {
        EntryWindowClass made;
        if (!made.Problem().empty()) {
            state.SkipWithError(made.Problem().c_str());
        } else {
            for (auto _ : state) {
                int64_t shown = 0;
                for (int n = 0; n < OpenCount; ++n) {
                    auto* window = new WindowInstance(made.Library(), made.ClassItem(), true, nullptr);
                    window->m_nativeWindow->BringToFront(true);
                    Pump();
                    shown += ShownCharacters(*window);
                    CloseInstance(window);
                }
                if (shown != int64_t{OpenCount} * FieldCount * 8)
                    state.SkipWithError(
                        ("not every field showed its text: " + std::to_string(shown)).c_str());
                state.counters[BenchResultCounter] = static_cast<double>(shown);
            }
        }
    }
    CloseAllWindows();
    CloseMainWindow(main);
}
BENCHMARK(OpenOurs)->Name("Open/ours")->Unit(benchmark::kMillisecond);

// The dialog of 500 EDIT controls at the fields' places (in dialog units of
// the system font) with their texts.
DialogTemplate EditDialog() {
    int32_t units = GetDialogBaseUnits();
    int32_t baseX = units & 0xFFFF, baseY = (units >> 16) & 0xFFFF;
    auto du = [](int32_t pixels, int32_t base, int32_t scale) {
        return static_cast<int16_t>(pixels * scale / (base > 0 ? base : 1));
    };
    DialogTemplate dialog;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    dialog.width = du(820, baseX, 4);
    dialog.height = du(520, baseY, 8);
    dialog.title = "Entries";
    for (int i = 0; i < FieldCount; ++i) {
        Rect r = FieldRect(i);
        dialog.items.push_back(TemplateItem("EDIT", static_cast<uint16_t>(i + 1),
                                            WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, du(r.left, baseX, 4),
                                            du(r.top, baseY, 8), du(r.Width(), baseX, 4),
                                            du(r.Height(), baseY, 8), FieldText(i).c_str()));
    }
    return dialog;
}

intptr_t PlainDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? 1 : 0;
}

int64_t DialogCharacters(HWND dialog) {
    int64_t shown = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        shown += GetWindowTextLength(child);
    return shown;
}

void OpenDialog(benchmark::State& state) {
    HWND main = OpenMainWindow();
    RegisterStandardControls();
    DialogTemplate dialog = EditDialog();
    for (auto _ : state) {
        int64_t shown = 0;
        for (int n = 0; n < OpenCount; ++n) {
            HWND made = CreateDialogIndirectParam(nullptr, &dialog, main, PlainDialogProc, 0);
            if (made == nullptr) {
                state.SkipWithError("the dialog was not made");
                break;
            }
            Pump();
            shown += DialogCharacters(made);
            DestroyWindow(made);
            Pump();
        }
        if (shown != int64_t{OpenCount} * FieldCount * 8)
            state.SkipWithError(("not every control showed its text: " + std::to_string(shown)).c_str());
        state.counters[BenchResultCounter] = static_cast<double>(shown);
    }
    CloseMainWindow(main);
}
BENCHMARK(OpenDialog)->Name("Open/dialog")->Unit(benchmark::kMillisecond);

void TabOurs(benchmark::State& state) {
    HWND main = OpenMainWindow();
    {
        CommandTableOverride counting(CountingCommand, CountRun);
        EntryWindowClass made;
        if (!made.Problem().empty()) {
            state.SkipWithError(made.Problem().c_str());
        } else {
            auto* window = new WindowInstance(made.Library(), made.ClassItem(), true, nullptr);
            window->m_nativeWindow->BringToFront(true);
            window->ApplyMode(WindowModeEnterData, true, true);
            SetFocus(window->m_nativeWindow->m_window);
            Pump();
            SetFocusObject(CurrentField());
            MethodQueue& queue = made.Queue();
            // The program's main queue takes the field changes the keys make.
            ActionQueue mainQueue;
            ActionQueue* savedMain = QueueEntry(QueueEntryMain);
            SetQueueEntry(QueueEntryMain, &mainQueue);
            queue.DeleteAll();
            for (auto _ : state) {
                g_methodsRun = 0;
                for (int n = 0; n < TabCount; ++n) {
                    PostMessage(window->m_nativeWindow->m_window, WM_KEYDOWN, VK_TAB, 0x0F0001);
                    Pump();
                    // As the main loop runs them, until neither has work: an
                    // item of the main queue first, else the method queue.
                    // The leave's methods end their cycle by posting the
                    // move to the next field on the main queue, whose enter
                    // then posts that field's methods.
                    for (;;) {
                        if (mainQueue.HasReadyItem())
                            mainQueue.RunReady();
                        else if (queue.HasReadyItem())
                            queue.RunReady();
                        else
                            break;
                    }
                }
                // Each Tab runs the method of the field left and the one of
                // the field entered.
                if (g_methodsRun != 2 * TabCount)
                    state.SkipWithError(
                        ("not every Tab ran its methods: " + std::to_string(g_methodsRun)).c_str());
                // The fields entered, as the dialog counts them.
                state.counters[BenchResultCounter] = static_cast<double>(g_methodsRun / 2);
                state.counters["us_per_tab"] = benchmark::Counter(
                    static_cast<double>(TabCount),
                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
            }
            queue.DeleteAll();
            mainQueue.DeleteAll();
            SetQueueEntry(QueueEntryMain, savedMain);
            SetCurrentField(nullptr);
            SetFocusObject(nullptr);
            CloseInstance(window);
        }
    }
    CloseAllWindows();
    CloseMainWindow(main);
}
BENCHMARK(TabOurs)->Name("Tab/ours")->Unit(benchmark::kMillisecond);

void TabDialog(benchmark::State& state) {
    HWND main = OpenMainWindow();
    RegisterStandardControls();
    DialogTemplate dialog = EditDialog();
    HWND made = CreateDialogIndirectParam(nullptr, &dialog, main, PlainDialogProc, 0);
    Pump();
    for (auto _ : state) {
        HWND first = GetWindow(made, GW_CHILD);
        SetFocus(first);
        Pump();
        int64_t moved = 0;
        for (int n = 0; n < TabCount; ++n) {
            HWND before = GetFocus();
            PostMessage(before, WM_KEYDOWN, VK_TAB, 0x0F0001);
            MSG message;
            while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
                if (!IsDialogMessage(made, &message))
                    DispatchMessage(&message);
            moved += GetFocus() != before ? 1 : 0;
        }
        if (moved != TabCount)
            state.SkipWithError(("not every Tab moved the focus: " + std::to_string(moved)).c_str());
        state.counters[BenchResultCounter] = static_cast<double>(moved);
    }
    DestroyWindow(made);
    CloseMainWindow(main);
}
BENCHMARK(TabDialog)->Name("Tab/dialog")->Unit(benchmark::kMillisecond);

} // namespace
