#include "shell/app/main_loop.h"

#include "core/host/action_queue.h"
#include "core/memory/fatal_error.h"
#include "method/debugger.h"
#include "method/method_queue.h"
#include "platform/base/termination_request.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/timers.h"
#include "shell/app/main_loop_state.h"
#include "shell/app/startup_services.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/painting.h"
#include "shell/native_windows/window_message_action.h"

using namespace platform;
using namespace main_loop_state;

namespace {

// The loop ends before any work: the quit flag is set, or the awaited item
// left the method queue.
bool EndsBeforeWork(const LoopState& s, const PendingAction* awaited, int32_t& result) {
    if (s.quit) {
        result = MainLoopQuit;
        return true;
    }
    if (awaited && (!s.methods || !s.methods->Contains(awaited))) {
        result = MainLoopReturned;
        return true;
    }
    return false;
}

// Runs the first piece of the program's own work that is due: closed
// windows, the action queue, the method queue (a nested loop returns
// instead, with ended set), focus and activation, the event cycle. False
// when none was due.
bool RunDueWork(LoopState& s, const PendingAction* awaited, bool& ended, int32_t& result) {
    if (MainLoopHooks().deleteClosedWindows())
        return true;
    if (s.actions && s.actions->HasReadyItem()) {
        s.actions->RunReady();
        return true;
    }
    if (s.methods && s.methods->HasReadyItem()) {
        if (awaited) {
            result = MainLoopReturned;
            ended = true;
            return true;
        }
        s.methods->RunReady();
        return true;
    }
    if (MainLoopHooks().syncFocusWithActiveWindow())
        return true;
    if (MainLoopHooks().closeEventCycle())
        return true;
    return false;
}

// Nothing was due and no message waited: the idle event, then a wait for
// the next message unless the idle event queued work or ended the program.
void IdleUntilNextMessage(LoopState& s) {
    DeliverSystemEvent(SystemEventIdle);
    if (s.quit || (s.actions && s.actions->HasReadyItem()) || (s.methods && s.methods->HasReadyItem()))
        return;
    // DDE items waiting to go out keep the loop from waiting, unless the
    // debugger holds the program paused.
    bool debuggerPaused = DebuggerActive() && s.methods && s.methods->IsPaused();
    if (!debuggerPaused && AnyPending(CurrentPendingDdeAssignments())) {
        // A value received over DDE is posted now, outside the DDE call, and
        // stored when the action queue runs it.
        PostNextVariableChange();
        return;
    }
    PumpOneMessage(true, false);
}

// A termination signal is the main window's close request, made once, by
// the outermost loop: a running method has been stopped by then (the cancel
// poll answers that it is to stop), and the close ends the program in order.
void TakeTerminationRequest(LoopState& s) {
    if (s.terminationTaken || !TerminationRequested() || s.mainWindow == nullptr)
        return;
    s.terminationTaken = true;
    PostMessage(s.mainWindow, WM_CLOSE, 0, 0);
}

// A close of the main window that waited for a long operation goes back to
// the main window from here, where nothing runs beneath the loop.
void PostDeferredClose(LoopState& s) {
    if (!s.closeDeferred || s.deferredClosePosted || s.mainWindow == nullptr)
        return;
    s.deferredClosePosted = true;
    PostMessage(s.mainWindow, WM_CLOSE, 0, 0);
}

// Runs one round of the loop; answers false with result set when the loop ends.
bool RunRound(const PendingAction* awaited, int32_t& result) {
    LoopState& s = State();
    if (EndsBeforeWork(s, awaited, result))
        return false;
    if (awaited == nullptr) {
        TakeTerminationRequest(s);
        PostDeferredClose(s);
    }
    bool ended = false;
    if (RunDueWork(s, awaited, ended, result))
        return !ended;
    if (s.keyboardEcho)
        SetKeyboardEcho(false);
    if (PumpOneMessage(false, false))
        return true;
    IdleUntilNextMessage(s);
    return true;
}

} // namespace

LoopState& main_loop_state::State() {
    static LoopState state;
    return state;
}

void InstallMainLoopHookDefaults() {
    MainLoopHookServices& hooks = MainLoopHooks();
    hooks.deleteClosedWindows = [] { return false; };
    hooks.syncFocusWithActiveWindow = [] { return false; };
    hooks.closeEventCycle = [] { return false; };
    hooks.deliverSystemEvent = [](int16_t code) {
        WindowMessageAction action(code, nullptr);
        action.Run();
    };
    hooks.updateAllWindows = [] {};
    hooks.flushAllPendingRedraws = FlushAllPendingRedraws;
    hooks.isDocumentWindow = [](HWND) { return false; };
    hooks.frontCancelTarget = [] { return static_cast<VisualObject*>(nullptr); };
    hooks.clickOnCancelButton = [](VisualObject*, POINT) { return false; };
}

void SetMainLoopQueues(ActionQueue* actions, MethodQueue* methods) {
    State().actions = actions;
    State().methods = methods;
}

void SetMainLoopWindow(HWND mainWindow) {
    State().mainWindow = mainWindow;
}

HWND MainLoopWindow() {
    return State().mainWindow;
}

int32_t RunMainLoop(const PendingAction* awaitedItem) {
    int32_t result = MainLoopQuit;
    if (awaitedItem) {
        while (RunRound(awaitedItem, result)) {
        }
        return result;
    }
    // A fatal error anywhere below abandons the round; the loop goes on with
    // the next one and the state that survived.
    RecoveryPoint recovery;
    bool running = true;
    while (running)
        recovery.Run([&] {
            while (running)
                running = RunRound(nullptr, result);
        });
    return result;
}

void DeferMainWindowClose() {
    State().closeDeferred = true;
}

bool IsMainWindowCloseDeferred() {
    return State().closeDeferred;
}

void ClearDeferredMainWindowClose() {
    State().closeDeferred = false;
    State().deferredClosePosted = false;
}

bool IsQuitFlagSet() {
    return State().quit;
}

void SetQuitFlag(bool set) {
    State().quit = set;
}

int QuitExitCode() {
    return State().exitCode;
}

void SetApplicationInactive(bool inactive) {
    State().applicationInactive = inactive;
}

bool IsApplicationInactive() {
    return State().applicationInactive;
}

void DeliverSystemEvent(int16_t code) {
    MainLoopHooks().deliverSystemEvent(code);
}

void ResetMainLoopState() {
    LoopState& s = State();
    if (s.mainTimer != 0)
        KillTimer(s.mainWindow, s.mainTimer);
    s = LoopState();
    InstallMainLoopHookDefaults();
}
