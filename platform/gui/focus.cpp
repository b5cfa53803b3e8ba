/*
 * Keeps the focus, active and capture handles in one shared FocusState and sends the messages that
 * go with each change. SetFocus activates the top-level window first, and ActivateTopLevel drops
 * the focus when nothing is left active. The procedures called on the way may destroy windows or
 * change this state again, so handles are kept across such calls and looked up afresh. New state
 * is stored before its messages go out, so a procedure that asks sees the new value.
 */
#include "platform/gui/focus.h"

#include "platform/gui/child_walk.h"
#include "platform/gui/messages.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"

namespace platform {

namespace gui {

namespace {

FocusState& Focus() {
    return WindowManager().focus;
}

// Makes the handle the active window, and the kept answer of
// GetActiveWindow with it.
void SetActive(HWND handle) {
    Focus().active = handle;
    // GetActiveWindow answers liveActive without a lookup, so both fields must change together.
    Focus().liveActive = FindWindow(handle) ? handle : nullptr;
}

} // namespace

Window* ActiveWindow() {
    return FindWindow(Focus().active);
}

// Stores the new handle, tells the old window, raises the new one, records it with its root owner,
// then tells it. Null only deactivates.
void ActivateTopLevel(Window* window, bool byMouse) {
    if (window)
        window = TopLevelOf(window);
    Window* old = FindWindow(Focus().active);
    if (window == old) {
        // No messages for a window already active, but it may have sunk below a sibling and is
        // raised to the front of the list.
        if (window && window->parent && window->parent->children.front() != window)
            PlaceWindow(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
    HWND oldHandle = old ? old->handle : nullptr;
    HWND newHandle = window ? window->handle : nullptr;
    SetActive(newHandle);
    if (old) {
        CallProcedure(old, WM_NCACTIVATE, 0, 0);
        // WM_NCACTIVATE may have destroyed the old window.
        if ((old = FindWindow(oldHandle)))
            CallProcedure(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->IsMinimized() ? 1 : 0),
                          reinterpret_cast<LPARAM>(newHandle));
    }
    // Going on would raise and announce a window that is no longer the active one.
    if (Focus().active != newHandle)
        return; // a procedure activated another window meanwhile
    window = FindWindow(newHandle);
    if (!window) {
        // Nothing is active any more: neither is the focus.
        if (Window* focus = FindWindow(Focus().focus); focus && TopLevelOf(focus) == FindWindow(oldHandle))
            platform::SetFocus(nullptr);
        return;
    }
    if (window->parent && window->parent->children.front() != window)
        PlaceWindow(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!(window = FindWindow(newHandle)))
        return;
    // The owner remembers its last active popup.
    Window* root = window;
    // If C is owned by B and B by A, activating C is recorded in A, not in B. A window without an
    // owner records itself.
    while (Window* owner = FindWindow(root->owner))
        root = owner;
    root->lastActivePopup = newHandle;
    CallProcedure(window, WM_NCACTIVATE, 1, 0);
    if ((window = FindWindow(newHandle)))
        CallProcedure(window, WM_ACTIVATE,
                      MAKEWPARAM(byMouse ? WA_CLICKACTIVE : WA_ACTIVE, window->IsMinimized() ? 1 : 0),
                      reinterpret_cast<LPARAM>(oldHandle));
}

// Tries the owner first, then the other top-level windows. With no candidate next stays null, and
// nothing is active afterwards.
void ActivateNextTopLevel(Window* leaving) {
    if (!leaving || ActiveWindow() != leaving)
        return;
    Window* next = FindWindow(leaving->owner);
    if (!next || next->destroying || !IsReallyVisible(next) || next->IsMinimized() ||
        (next->style & WS_DISABLED)) {
        next = nullptr;
        ForEachChild(&Desktop(), [&](Window* top) {
            if (top != leaving && !top->destroying && IsReallyVisible(top) && !(top->style & WS_DISABLED) &&
                !top->IsMinimized())
                next = top;
            return !next;
        });
    }
    ActivateTopLevel(next, false);
}

// Takes capture and focus from the window and its descendants but leaves activation alone.
// WM_CAPTURECHANGED may destroy the window, hence the second lookup.
void InputLeaves(Window* window) {
    HWND handle = window->handle;
    Window* capture = FindWindow(Focus().capture);
    if (capture && (capture == window || IsAncestor(window, capture)))
        platform::ReleaseCapture();
    if (!(window = FindWindow(handle)))
        return;
    Window* focus = FindWindow(Focus().focus);
    if (focus && (focus == window || IsAncestor(window, focus)))
        platform::SetFocus(nullptr);
}

// Unlike InputLeaves, this may pass a child's focus to its parent and hands the activation of a
// top-level window on.
void WindowGoingAway(Window* window, bool destroying) {
    HWND handle = window->handle;
    Window* capture = FindWindow(Focus().capture);
    if (capture && (capture == window || IsAncestor(window, capture)))
        platform::ReleaseCapture();
    if (!(window = FindWindow(handle)))
        return;
    Window* focus = FindWindow(Focus().focus);
    if (focus && (focus == window || IsAncestor(window, focus))) {
        if (destroying && focus == window && !window->IsChild()) {
            Focus().focus = nullptr; // a destroyed top-level window takes no WM_KILLFOCUS
        } else if (window->IsChild() && window->parent && IsReallyVisible(window->parent)) {
            platform::SetFocus(window->parent->handle);
        } else {
            platform::SetFocus(nullptr);
        }
    }
    if (!(window = FindWindow(handle)))
        return;
    if (!window->IsChild())
        ActivateNextTopLevel(window);
    // A procedure may have activated the window again during the hand-over; liveActive must not
    // keep the handle of a destroyed window.
    if (Focus().active == handle && destroying)
        SetActive(nullptr);
}

// Unlike ReleaseCapture, sends no WM_CAPTURECHANGED.
void DropCapture() {
    Focus().capture = nullptr;
}

void SetApplicationActive(bool active) {
    // A second deactivation would overwrite the remembered window with null.
    if (active == Focus().applicationActive)
        return;
    Focus().applicationActive = active;
    if (!active) {
        Focus().activeBeforeDeactivation = Focus().active;
        ActivateTopLevel(nullptr, false);
        // ActivateTopLevel drops only a focus inside the window that was active; this clears one
        // elsewhere.
        platform::SetFocus(nullptr);
    }
    ForEachChildHandle(&Desktop(),
                       [&](HWND top) { CallProcedure(FindWindow(top), WM_ACTIVATEAPP, active ? 1 : 0, 0); });
    if (active) {
        Window* again = FindWindow(Focus().activeBeforeDeactivation);
        if (!again)
            again = MainWindow();
        if (again && IsReallyVisible(again))
            ActivateTopLevel(again, false);
    }
}

} // namespace gui

using gui::Window;

HWND SetFocus(HWND handle) {
    Window* window = gui::FindWindow(handle);
    // Null clears the focus, but a handle without a live window changes nothing.
    if (handle && !window)
        return nullptr;
    HWND old = gui::Focus().focus;
    if (old == handle)
        return old;
    if (window) {
        Window* top = gui::TopLevelOf(window);
        if (top && gui::ActiveWindow() != top) {
            gui::ActivateTopLevel(top, false);
            // Activation runs procedures: the window may be gone, or a handler may have set the
            // focus already, so both are read again.
            if (!(window = gui::FindWindow(handle)))
                return nullptr;
            old = gui::Focus().focus;
            if (old == handle)
                return old;
        }
    }
    // Stored before WM_KILLFOCUS, so that the check after it notices a handler that moved the
    // focus on.
    gui::Focus().focus = handle;
    if (Window* previous = gui::FindWindow(old))
        gui::CallProcedure(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0);
    if (gui::Focus().focus != handle)
        return old; // the old window moved the focus elsewhere
    if ((window = gui::FindWindow(handle)))
        gui::CallProcedure(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return gui::FindWindow(gui::Focus().focus) ? gui::Focus().focus : nullptr;
}

// A null or dead handle deactivates nothing; it only answers the active window.
HWND SetActiveWindow(HWND handle) {
    Window* window = gui::FindWindow(handle);
    HWND old = GetActiveWindow();
    if (!window)
        return old;
    gui::ActivateTopLevel(window, false);
    return old;
}

HWND GetActiveWindow() {
    return gui::Focus().liveActive;
}

bool SetForegroundWindow(HWND handle) {
    Window* window = gui::FindWindow(handle);
    if (!window)
        return false;
    gui::ActivateTopLevel(window, false);
    return true;
}

HWND GetForegroundWindow() {
    return gui::Focus().applicationActive ? GetActiveWindow() : nullptr;
}

// A null or dead handle leaves the capture as it is. The previous window is told only when another
// one takes over, with the new handle in lParam.
HWND SetCapture(HWND handle) {
    HWND old = GetCapture();
    Window* window = gui::FindWindow(handle);
    if (!window)
        return old;
    gui::Focus().capture = handle;
    if (old && old != handle)
        if (Window* previous = gui::FindWindow(old))
            gui::CallProcedure(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(handle));
    return old;
}

bool ReleaseCapture() {
    HWND old = GetCapture();
    // Cleared first, so a WM_CAPTURECHANGED handler that calls GetCapture gets null.
    gui::Focus().capture = nullptr;
    if (Window* previous = gui::FindWindow(old))
        gui::CallProcedure(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() {
    return gui::FindWindow(gui::Focus().capture) ? gui::Focus().capture : nullptr;
}

} // namespace platform
