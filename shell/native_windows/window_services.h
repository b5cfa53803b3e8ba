// The services of other parts of the program that the native windows and
// their procedures call.
//
// Each entry has the interface its owner gives it. Until the owner is built
// the body here is the least one: no toolbar is docked, no query window
// refuses to close. Where a stand-in keeps state (the busy flags, the
// placement table), it is only what its callers and the tests set
// and read back; a flag set for a call is set through a scoped guard.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class NativeWindow;
class VisualObject;

// --- Busy states of DDE and the printer ---

// Set around every DDE management call, and around the printer's band
// escape; the window procedures restrict their handling while either is set.
bool IsInDdeCall();
bool IsInPrinterEscape();
class InDdeCallGuard {
public:
    InDdeCallGuard();
    ~InDdeCallGuard();
    InDdeCallGuard(const InDdeCallGuard&) = delete;
    InDdeCallGuard& operator=(const InDdeCallGuard&) = delete;

private:
    bool m_previous;
};
class InPrinterEscapeGuard {
public:
    InPrinterEscapeGuard();
    ~InPrinterEscapeGuard();
    InPrinterEscapeGuard(const InPrinterEscapeGuard&) = delete;
    InPrinterEscapeGuard& operator=(const InPrinterEscapeGuard&) = delete;

private:
    bool m_previous;
};

// --- External component host ---

// Whether an external component call is in progress (closed windows are not
// freed then: the component may still use them). The component host counts
// its calls; a guard counts one more for its lifetime.
bool IsExternalCallInProgress();
class ExternalCallGuard {
public:
    ExternalCallGuard();
    ~ExternalCallGuard();
    ExternalCallGuard(const ExternalCallGuard&) = delete;
    ExternalCallGuard& operator=(const ExternalCallGuard&) = delete;
};

// --- Help bar: context-help mode (the help bar keeps it) ---

bool IsContextHelpMode();
// Switches context-help mode on for a window (null: off).
void SetContextHelpMode(NativeWindow* window);

// --- Library settings ---

// Whether the library of the document window switches live scrolling off
// (library setting 14): a thumb drag then scrolls once, at its end. Libraries
// keep no settings here yet; the value is what was last set (off: false).
bool IsLiveScrollingOff(NativeWindow* window);
void SetLiveScrollingOff(bool off);

// --- Toolbar host (shell/native_windows/toolbar_host.h) ---

// Moves a rectangle clear of the left and top toolbars.
void ExcludeToolbars(Rect& rect);
// The part of the main client area the docked toolbars leave.
void ToolbarFreeArea(Rect& out);
// Whether the host shows docked or floating windows, and whether it lists
// the window.
bool AnyDockedWindowShown();
bool IsDockedWindow(platform::HWND window);
// Places the docks again after the main window changed size.
void PlaceDockedToolbars();

// --- Method language ---

// The application's interaction mode; -2 when the last document window of
// an application has gone. The run layer keeps it; here it is recorded.
void SetInteractionMode(int16_t mode);
int16_t InteractionMode();
int32_t InteractionModeChanges();

// --- SQL access ---

// Asks the query windows of an owner (null: of every owner; otherOwners:
// of every owner but that one) to close; 1 when one refused. The tests
// may install a refusal.
int16_t CloseQueryWindows(VisualObject* owner, bool otherOwners);
using CloseQueryHandler = int16_t (*)(VisualObject* owner, bool otherOwners);
void SetCloseQueryHandler(CloseQueryHandler handler);
// Appends the query tool's list of query windows to the query menu's
// instance when the menu is rebuilt; nothing is listed until the tool
// installs its builder (no query window exists without it).
void AppendQueryWindowList(uint16_t menuInstance);
using QueryWindowListBuilder = void (*)(uint16_t menuInstance);
void SetQueryWindowListBuilder(QueryWindowListBuilder builder);

// --- Built-in tool windows ---

// The frame procedure of tool windows drawn by the program (types 4 and 6
// in the old look); until the tool frames are built it is the default
// handling.
platform::LRESULT ToolWindowFrameProc(NativeWindow* window, platform::UINT message, platform::WPARAM wParam,
                                      platform::LPARAM lParam);

// One entry of the store of built-in window positions: the rectangle and
// the cascade flag are all the placement reads.
struct PlacementEntry {
    Rect rect{0, 0, 0, 0};
    uint8_t cascade = 0;
};
// The entry of a placement kind (every kind has one; all empty until the
// store is loaded).
PlacementEntry& PlacementTableEntry(int16_t placementKind);

// --- UI event notification ---

// Hook events the document windows report while the event hooks are on.
constexpr int16_t HookEventMoved = 15;
constexpr int16_t HookEventSized = 16;
constexpr int16_t HookEventMinimized = 17;
constexpr int16_t HookEventRestored = 18;
constexpr int16_t HookEventMaximized = 19;
// Whether the event hooks are on (settings byte 184), and the message the
// hook manager registered for its window-name query (0: none).
bool EventHooksOn();
void SetEventHooksOn(bool on);
platform::UINT EventHookNameQueryMessage();
// Reports a window event to the hooks (recorded: last type and count).
void ReportWindowEvent(NativeWindow* window, int16_t hookEvent, int32_t value1, int32_t value2);
int16_t LastReportedWindowEvent();
// The hooks' record of a window: true when the window is one of the
// program's; its name (the title) and its number (the serial).
bool FindWindowForRecord(NativeWindow* window, std::string& name, int32_t& number);
// The 1124 query of the main window.
platform::LRESULT QueryHookWindowMessage(platform::WPARAM wParam, platform::LPARAM lParam);
