// The least bodies of the services the native windows call (see the
// header).
#include "shell/native_windows/window_services.h"

#include <map>

#include "core/host/program_state.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/toolbar_host.h"

using namespace platform;

namespace {

// Keeps one process-wide record for the small services the window procedures call, and passes
// other requests on to their owners. Flags, handlers and placements live in the record; toolbar,
// help-bar and event-hook requests go to the current host, bar or manager if there is one, and
// external calls are counted in the program state. Without an owner or an installed handler, a
// query gives a neutral answer and a command has no effect beyond what the record notes.
struct ServiceState {
    bool inDdeCall = false;
    bool inPrinterEscape = false;
    NativeWindow* contextHelpWindow = nullptr;
    int16_t interactionMode = 0;
    int32_t interactionModeChanges = 0;
    CloseQueryHandler closeQuery = nullptr;
    QueryWindowListBuilder queryWindowList = nullptr;
    std::map<int16_t, PlacementEntry> placements;
    bool eventHooksOn = false;
    UINT nameQueryMessage = 0;
    int16_t lastWindowEvent = 0;
    bool liveScrollingOff = false;
};

// The record is built at the first call, so a caller that runs during static initialisation still
// finds it ready.
ServiceState& State() {
    static ServiceState state;
    return state;
}

} // namespace

bool IsInDdeCall() {
    return State().inDdeCall;
}
bool IsInPrinterEscape() {
    return State().inPrinterEscape;
}
// Saves the old flag instead of assuming false, so guards can nest: an inner guard saves true and
// puts true back, and only the outer one returns the flag to false.
InDdeCallGuard::InDdeCallGuard() : m_previous(State().inDdeCall) {
    State().inDdeCall = true;
}
InDdeCallGuard::~InDdeCallGuard() {
    State().inDdeCall = m_previous;
}
InPrinterEscapeGuard::InPrinterEscapeGuard() : m_previous(State().inPrinterEscape) {
    State().inPrinterEscape = true;
}
InPrinterEscapeGuard::~InPrinterEscapeGuard() {
    State().inPrinterEscape = m_previous;
}

bool IsExternalCallInProgress() {
    return ProgramState().externals.callsInProgress() > 0;
}
// A count rather than a flag, shared with the component host's own calls: two nested guards take
// it from 0 to 2, and the state ends only when it is back at 0.
ExternalCallGuard::ExternalCallGuard() {
    ProgramState().externals.countCallInProgress(1);
}
ExternalCallGuard::~ExternalCallGuard() {
    ProgramState().externals.countCallInProgress(-1);
}

bool IsContextHelpMode() {
    HelpBar* bar = TheHelpBar();
    return bar != nullptr && bar->IsContextHelpMode();
}
void SetContextHelpMode(NativeWindow* window) {
    State().contextHelpWindow = window;
    if (HelpBar* bar = TheHelpBar()) {
        if (window != nullptr)
            bar->SetContextHelpMode(false);
        else
            bar->ClearPendingFlags();
    }
}

bool IsLiveScrollingOff(NativeWindow*) {
    return State().liveScrollingOff;
}
void SetLiveScrollingOff(bool off) {
    State().liveScrollingOff = off;
}

void ExcludeToolbars(Rect& rect) {
    if (ToolbarHostBase* host = TheToolbarHost())
        host->ExcludeToolbars(rect);
}

// Starts from the whole client area, which is also the answer when there is no toolbar host.
void ToolbarFreeArea(Rect& out) {
    RECT client{};
    GetClientRect(ProgramMainWindow(), &client);
    out = Rect::FromRECT(client);
    if (ToolbarHostBase* host = TheToolbarHost())
        host->ShrinkByDocks(out);
}

bool AnyDockedWindowShown() {
    ToolbarHostBase* host = TheToolbarHost();
    return host != nullptr && host->AnyDockedWindowShown();
}
// A null handle is answered with false before the host is asked.
bool IsDockedWindow(HWND window) {
    ToolbarHostBase* host = TheToolbarHost();
    return host != nullptr && window != nullptr && host->IsDockedWindow(window);
}
void PlaceDockedToolbars() {
    if (ToolbarHostBase* host = TheToolbarHost())
        host->PlaceDocks();
}

// The counter counts calls, not differing values: setting mode 3 twice adds 2.
void SetInteractionMode(int16_t mode) {
    State().interactionMode = mode;
    ++State().interactionModeChanges;
}
int16_t InteractionMode() {
    return State().interactionMode;
}
int32_t InteractionModeChanges() {
    return State().interactionModeChanges;
}

// With no handler installed the answer is 0, no refusal, so closing can go on.
int16_t CloseQueryWindows(VisualObject* owner, bool otherOwners) {
    return State().closeQuery ? State().closeQuery(owner, otherOwners) : 0;
}
void SetCloseQueryHandler(CloseQueryHandler handler) {
    State().closeQuery = handler;
}
void AppendQueryWindowList(uint16_t menuInstance) {
    if (State().queryWindowList != nullptr)
        State().queryWindowList(menuInstance);
}
void SetQueryWindowListBuilder(QueryWindowListBuilder builder) {
    State().queryWindowList = builder;
}

LRESULT ToolWindowFrameProc(NativeWindow* window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window != nullptr ? window->m_window : nullptr, message, wParam, lParam);
}

// The first request for a kind inserts an empty entry. The reference stays valid while other kinds
// are added, since map nodes do not move, and writes through it are kept.
PlacementEntry& PlacementTableEntry(int16_t placementKind) {
    return State().placements[placementKind];
}

bool EventHooksOn() {
    return State().eventHooksOn;
}
void SetEventHooksOn(bool on) {
    ServiceState& s = State();
    s.eventHooksOn = on;
    // Registered at the first switch-on and kept when the hooks go off. A failed registration
    // leaves 0, so the next switch-on tries again.
    if (on && s.nameQueryMessage == 0)
        s.nameQueryMessage = RegisterWindowMessage("ZervaEventHookQuery");
}
UINT EventHookNameQueryMessage() {
    return State().nameQueryMessage;
}
void ReportWindowEvent(NativeWindow* window, int16_t hookEvent, int32_t value1, int32_t value2) {
    // Recorded before the manager is looked up, so the last event is known even when no hooks are
    // connected.
    State().lastWindowEvent = hookEvent;
    if (EventHookManager* hooks = CurrentEventHookManager(); hooks != nullptr && hooks->IsConnected())
        hooks->ReportWindowEvent(window, hookEvent, value1, value2);
}
int16_t LastReportedWindowEvent() {
    return State().lastWindowEvent;
}

bool FindWindowForRecord(NativeWindow* window, std::string& name, int32_t& number) {
    name.clear();
    number = 0;
    // The pointer is checked against the existing wrappers before it is followed; on failure the
    // name stays empty and the number 0.
    if (window == nullptr || !NativeWindow::Exists(window))
        return false;
    int32_t length = GetWindowTextLength(window->m_window);
    // One extra place for the terminating null that GetWindowText writes: a title of 4 characters
    // needs 5, and the second resize cuts the string back to the 4 copied.
    name.resize(static_cast<size_t>(length) + 1);
    length = GetWindowText(window->m_window, name.data(), length + 1);
    name.resize(static_cast<size_t>(length > 0 ? length : 0));
    number = window->m_serial;
    return true;
}

LRESULT QueryHookWindowMessage(WPARAM, LPARAM) {
    return 0;
}
