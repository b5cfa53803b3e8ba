// Operations that the window manager's parts share among themselves:
// placement, visibility, invalidation, activation and the display's main
// window. Internal to the window manager.
#pragma once

#include "platform/display/display.h"
#include "platform/gui/gui_types.h"

namespace platform::gui {

struct Window;

// --- Placement (window_placement.cpp) ---

// The heart of SetWindowPos, also used by the move and size loops and by the
// display's reports about the main window. fromDisplay: the change was made
// by the desktop, so it is not handed back to the display.
bool PlaceWindow(Window* window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags,
                 bool fromDisplay = false);
// Asks the window for its client area (WM_NCCALCSIZE) at the given window
// rectangle (parent client coordinates); answers it relative to the window.
RECT CalculateClientRect(Window* window, const RECT& rect);
// The minimum and maximum tracking sizes and the maximised placement,
// through WM_GETMINMAXINFO.
struct MinMax {
    POINT maxSize, maxPosition, minTrack, maxTrack;
};
MinMax QueryMinMax(Window* window);
// Moves the window in its siblings' z-order without other changes.
void Restack(Window* window, HWND insertAfter);

// --- The display's main window (display_bridge.cpp) ---

// The window that the display's main window stands for, or null.
Window* MainWindow();
// Called when a top-level window is created or destroyed.
void NoteTopLevelCreated(Window* window);
void NoteWindowDestroyed(Window* window);
// Tells the display where the main window now is and whether it shows.
void MainWindowPlaced(Window* window);
void MainWindowTitleChanged(Window* window);
// Whether the desktop, not the window manager, draws this window's frame.
bool FrameDrawnByDesktop(const Window* window);
// Moves the display's events into the input queue.
void PumpDisplayEvents();
// Waits at most timeoutMs (negative: without limit) for display events;
// false when none can arrive (the headless display has nothing queued).
bool WaitForDisplayEvents(int timeoutMs);

// --- Painting (painting.cpp) ---

// The part of the screen where the window shows (screen coordinates), cut
// to its ancestors' client areas and without the siblings above it (and
// those of its ancestors). withFrame: the whole window, else the client
// area; clipChildren: without its visible children. The caller deletes it.
HRGN VisibleRegion(const Window* window, bool withFrame, bool clipChildren);
// Marks what region (screen coordinates) shows of every window as needing
// paint, frame and background included; skip and its descendants are left
// alone.
void InvalidateScreenRegion(HRGN region, const Window* skip);
// Marks the whole window (frame, client area and children) for painting.
void InvalidateWholeWindow(Window* window);
// Fills what region shows of the desktop with the desktop colour.
void PaintDesktop(HRGN region);
// Drops the window's update state (it is being destroyed).
void ForgetUpdate(Window* window);
// Whether the window has something to paint, and the first window (in
// paint order, parents first) under root that has.
bool NeedsPaint(const Window* window);
Window* FindWindowToPaint(Window* root);
// Copies the pixels of region (screen coordinates) by dx, dy on the
// framebuffer.
void CopyScreenPixels(HRGN region, int dx, int dy);
// Ends a paint that was begun and not ended (a procedure unwound out of
// WM_PAINT): its context is deleted and the caret may show again.
void AbandonPaint(HWND window);
// Sends WM_NCPAINT when the frame is due.
void PaintFrameIfNeeded(Window* window);

// --- Focus and activation (focus.cpp) ---

// Lets go of the capture without telling its window, for code that is
// being unwound and must not call a procedure.
void DropCapture();
// Focus and capture leave the window and its descendants (it is being
// disabled); activation stays.
void InputLeaves(Window* window);
// Called before a window goes away or is hidden: focus, activation and
// capture leave it and its descendants.
void WindowGoingAway(Window* window, bool destroying);
// Activates a top-level window (WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP)
// and raises it; null deactivates.
void ActivateTopLevel(Window* window, bool byMouse);
Window* ActiveWindow();
// Hands activation on from a top-level window that is going away, hidden
// or minimised: to its owner, else to the first visible top-level window.
void ActivateNextTopLevel(Window* leaving);
// The application became active or inactive on the desktop.
void SetApplicationActive(bool active);

// --- Messages (message_queue.cpp) ---

// Removes the window's posted messages and timers.
void PurgeWindowMessages(Window* window);

// Whether the window matches a message filter's window (null: any; the
// window itself or one of its descendants).
bool MatchesWindowFilter(HWND messageWindow, HWND filter);
inline bool MatchesRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// --- The pump of a waiting DDE transaction (dde_wait_pump.cpp) ---

// Gives DDE the pump that takes and dispatches the program's messages while
// a client transaction waits; the message queue installs it at start.
void InstallDdeWaitPump();

// --- Timers (timers.cpp) ---

// The clock all timing reads: the display's milliseconds.
uint64_t Now();
// The timer message due first for the filter; with remove its next interval
// starts.
bool TakeTimerMessage(HWND filter, MSG& message, bool remove);
// Milliseconds until the next timer falls due (timers already due are not
// counted: they wait only for a filter that lets them through); -1 when
// there is none.
int64_t MillisecondsToNextTimer();
void KillWindowTimers(Window* window);

// --- Input (input.cpp) ---

// Queues one display event as input; display events that are not input are
// handled by the display bridge.
void QueueInput(const DisplayEvent& event);
// Takes (or looks at) the first input message that passes the filter.
bool TakeInputMessage(HWND filter, UINT first, UINT last, bool remove, MSG& message);
bool HasInput();

// --- Caret (caret.cpp) ---

// Lets the caret blink when its time has come.
void CaretTick();
// Milliseconds until the caret changes next, -1 when it does not blink.
int64_t MillisecondsToCaretBlink();

void CaretWindowGone(Window* window);
// Hides the caret of window for painting, and shows it again afterwards.
void CaretHideForPaint(Window* window);
void CaretShowAfterPaint(Window* window);
// Takes the caret off the screen while windows move, and back afterwards.
void CaretSuspend();
void CaretResume();

} // namespace platform::gui
