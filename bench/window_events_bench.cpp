// Pending actions and event delivery, each against a peer doing the same
// work.
//
// PendingActions: 1,000,000 actions appended to an action queue behind a
// saved-state action and run from its head, in batches of 1,000, against
// the same count of idle callbacks added to GLib's main loop and run by its
// iterations, in the same batches. Each side allocates one item per action,
// runs it once and frees it; both count the actions that ran.
//
// Keys: keys and Tabs delivered to the current field of a window of 500
// fields, against the same window made of 500 child windows of the window
// manager. Ours: each key is posted to the window's native window and
// dispatched through the document window procedure, whose window-message
// action offers it to the current field; the field's key rule makes a
// field-key event (counted by the field) or a next-field event, which the
// window's navigation turns into the entering of the next field (counted
// by the field entered; the last field's Tab wraps to the first). The peer
// posts the same characters to the focused child and takes the Tabs
// through IsDialogMessage, which focuses the next tab stop; the child
// counts its characters and its focus gains. Both count 10,000 characters
// and 10,000 fields entered.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "bench/bench_goals.h"
#include "bench/field_windows.h"
#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "platform/display/display.h"
#include "platform/gui/controls.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_styles.h"
#include "platform/gui/window_tree.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "windows/container_object.h"
#include "windows/navigation.h"

using namespace platform;

namespace {

using namespace field_windows;

constexpr int64_t ActionCount = 1000000;
constexpr int64_t Batch = 1000;

const BenchGoal PendingActionsGoal("PendingActions", "glib", 0.5);

int64_t g_ran = 0;

class CountingAction : public PendingAction {
public:
    CountingAction() : PendingAction(PendingActionCommand) {}
    void Run() override { ++g_ran; }
};

// Stands where a saved run state would: last in the queue, never run here.
class SavedStateStandIn : public PendingAction {
public:
    SavedStateStandIn() : PendingAction(PendingActionSavedState) {}
    void Run() override {}
};

void PendingActionsOurs(benchmark::State& state) {
    ActionQueue queue;
    queue.Append(std::make_unique<SavedStateStandIn>());
    for (auto _ : state) {
        g_ran = 0;
        for (int64_t done = 0; done < ActionCount; done += Batch) {
            for (int64_t i = 0; i < Batch; ++i)
                queue.Append(std::make_unique<CountingAction>());
            while (queue.Front()->Kind() != PendingActionSavedState)
                queue.RunReady();
        }
        benchmark::DoNotOptimize(g_ran);
        if (g_ran != ActionCount)
            state.SkipWithError("not every action ran");
    }
    state.counters[BenchResultCounter] = static_cast<double>(g_ran);
}
BENCHMARK(PendingActionsOurs)->Name("PendingActions/ours")->Unit(benchmark::kMillisecond);

gboolean CountingIdle(gpointer) {
    ++g_ran;
    return G_SOURCE_REMOVE;
}

void PendingActionsGlib(benchmark::State& state) {
    for (auto _ : state) {
        g_ran = 0;
        for (int64_t done = 0; done < ActionCount; done += Batch) {
            int64_t target = done + Batch;
            for (int64_t i = 0; i < Batch; ++i)
                g_idle_add(CountingIdle, nullptr);
            while (g_ran < target)
                g_main_context_iteration(nullptr, FALSE);
        }
        benchmark::DoNotOptimize(g_ran);
        if (g_ran != ActionCount)
            state.SkipWithError("not every idle callback ran");
    }
    state.counters[BenchResultCounter] = static_cast<double>(g_ran);
}
BENCHMARK(PendingActionsGlib)->Name("PendingActions/glib")->Unit(benchmark::kMillisecond);

constexpr int KeyCount = 10000;

int64_t g_characters = 0;
int64_t g_entered = 0;

// The program's pump: a key press is translated into its character.
// A field that counts the keys it takes and its entering.
class KeyField : public VisualObject {
public:
    KeyField(int32_t ident, ContainerObject& window, Rect rect) : VisualObject(1, ident, nullptr, rect) {
        window.LinkChild(this, nullptr);
        SetRect(rect);
    }
    void HandleEvent(PendingAction& action, ActionResult& result) override {
        const auto* event =
            action.Kind() == PendingActionEvent ? dynamic_cast<const EventObject*>(&action) : nullptr;
        if (event != nullptr) {
            if (event->Type() == EventKey) {
                ++g_characters;
                result.SetHandled();
                return;
            }
            if (event->Type() == EventGoDelivered)
                ++g_entered;
        }
        HandleObjectEvent(*this, action, result);
    }
};

void KeysOurs(benchmark::State& state) {
    HWND main = OpenMainWindow();
    auto* content = new ContainerObject(1);
    auto* window = new NativeWindow(content, Rect::Make(0, 0, 820, 520), KindSystemMenu, true);
    std::vector<KeyField*> fields;
    for (int i = 0; i < FieldCount; ++i)
        fields.push_back(new KeyField(i, *content, FieldRect(i)));
    content->Realise();
    window->BringToFront(true);
    SetFocus(window->m_window);
    Pump();
    for (auto _ : state) {
        SetCurrentField(fields[0]);
        g_characters = g_entered = 0;
        for (int n = 0; n < KeyCount; ++n) {
            PostMessage(window->m_window, WM_CHAR, 'a', 0x1E0001);
            PostMessage(window->m_window, WM_KEYDOWN, VK_TAB, 0x0F0001);
            Pump();
        }
        if (g_characters != KeyCount || g_entered != KeyCount)
            state.SkipWithError(("not every key reached its field: " + std::to_string(g_characters) +
                                 " keys, " + std::to_string(g_entered) + " entered")
                                    .c_str());
        state.counters[BenchResultCounter] = static_cast<double>(g_characters + g_entered);
    }
    SetCurrentField(nullptr);
    SetFocusObject(nullptr);
    CloseAllWindows();
    CloseMainWindow(main);
}
const BenchGoal KeysGoal("Keys", "controls", 1.0);
BENCHMARK(KeysOurs)->Name("Keys/ours")->Unit(benchmark::kMillisecond);

LRESULT KeyFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        ++g_characters;
        return 0;
    }
    if (message == WM_GETDLGCODE)
        return DLGC_WANTCHARS;
    if (message == WM_SETFOCUS) {
        ++g_entered;
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void KeysControls(benchmark::State& state) {
    HWND main = OpenMainWindow();
    ChildControls controls = MakeChildControls(main, "BenchKeyField", KeyFieldProc, WS_TABSTOP);
    HWND parent = controls.parent;
    std::vector<HWND>& children = controls.children;
    for (auto _ : state) {
        SetFocus(children[0]);
        Pump();
        g_characters = g_entered = 0;
        for (int n = 0; n < KeyCount; ++n) {
            PostMessage(GetFocus(), WM_CHAR, 'a', 0x1E0001);
            PostMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0x0F0001);
            MSG message;
            while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
                if (!IsDialogMessage(parent, &message))
                    DispatchMessage(&message);
        }
        if (g_characters != KeyCount || g_entered != KeyCount)
            state.SkipWithError(("not every key reached its child: " + std::to_string(g_characters) +
                                 " keys, " + std::to_string(g_entered) + " entered")
                                    .c_str());
        state.counters[BenchResultCounter] = static_cast<double>(g_characters + g_entered);
    }
    DestroyWindow(parent);
    CloseMainWindow(main);
}
BENCHMARK(KeysControls)->Name("Keys/controls")->Unit(benchmark::kMillisecond);

} // namespace
