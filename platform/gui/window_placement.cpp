/*
 * Moves, sizes, restacks, shows and hides windows, and converts between window, client and screen
 * coordinates. The public calls that change a window lead to PlaceWindow, which asks the window's
 * procedure, restacks, works out the client area, stores the new rectangle, repaints the
 * difference and reports the result. A window's rectangle is kept in its parent's client
 * coordinates and its client area relative to the window, and the front of a parent's list of
 * children is the top of the z-order. A procedure called on the way can destroy its window, so the
 * code holds on to the handle and finds the window again before going on.
 */
#include "platform/gui/window_placement.h"

#include <algorithm>

#include "platform/draw/system_metrics.h"
#include "platform/gui/child_walk.h"
#include "platform/gui/messages.h"
#include "platform/gui/non_client.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/region_ops.h"
#include "platform/gui/window_manager.h"

namespace platform {

namespace gui {

namespace {

// The foremost place a window may take. Children and topmost windows go to the very front, other
// top-level windows behind the leading run of topmost ones: with T1, T2, A in the list an ordinary
// window gets index 2, a topmost one index 0.
std::vector<Window*>::iterator FrontPosition(Window* window) {
    auto& siblings = window->parent->children;
    auto position = siblings.begin();
    if (!window->IsChild() && !(window->exStyle & WS_EX_TOPMOST))
        while (position != siblings.end() && ((*position)->exStyle & WS_EX_TOPMOST))
            ++position;
    return position;
}

// Keeps the top-level windows that a window owns in front of it, in their
// present order.
void RaiseOwned(Window* owner) {
    if (owner->IsChild() || !owner->parent)
        return;
    auto& siblings = owner->parent->children;
    // Collected first, because the loop below edits the very list that is walked here.
    std::vector<Window*> owned;
    ForEachChild(owner->parent, [&](Window* sibling) {
        if (sibling->owner == owner->handle)
            owned.push_back(sibling);
    });
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        // Both positions are looked up anew on each turn, since the erase and insert of the turn
        // before shift them.
        auto ownerPosition = std::find(siblings.begin(), siblings.end(), owner);
        auto ownedPosition = std::find(siblings.begin(), siblings.end(), *it);
        // An owned window that is already in front of its owner is left where it is.
        if (ownedPosition > ownerPosition) {
            siblings.erase(ownedPosition);
            siblings.insert(std::find(siblings.begin(), siblings.end(), owner), *it);
        }
    }
}

} // namespace

// Changes the list and the topmost style and nothing else: no message is sent and nothing is
// repainted, so a caller that needs either does it itself, as PlaceWindow does.
void Restack(Window* window, HWND insertAfter) {
    if (!window->parent)
        return;
    auto& siblings = window->parent->children;
    auto current = std::find(siblings.begin(), siblings.end(), window);
    if (current == siblings.end())
        return;
    // The window leaves the list before its new place is sought, so no position found below counts
    // the window itself.
    siblings.erase(current);
    if (insertAfter == HWND_TOPMOST) {
        window->exStyle |= WS_EX_TOPMOST;
        siblings.insert(siblings.begin(), window);
    } else if (insertAfter == HWND_NOTOPMOST) {
        // The style goes first because FrontPosition reads it; with the bit still set the window
        // would land among the topmost ones.
        window->exStyle &= ~WS_EX_TOPMOST;
        siblings.insert(FrontPosition(window), window);
    } else if (insertAfter == HWND_BOTTOM) {
        siblings.push_back(window);
    } else if (insertAfter == HWND_TOP) {
        siblings.insert(FrontPosition(window), window);
    } else {
        // An unknown handle, a window with another parent and the window itself (just taken out of
        // the list) are all not found here, and the window then goes to the front. This branch
        // leaves WS_EX_TOPMOST as it is.
        Window* after = FindWindow(insertAfter);
        auto position = after ? std::find(siblings.begin(), siblings.end(), after) : siblings.end();
        if (position == siblings.end())
            siblings.insert(FrontPosition(window), window);
        else
            siblings.insert(position + 1, window);
    }
    RaiseOwned(window);
}

RECT CalculateClientRect(Window* window, const RECT& rect) {
    NCCALCSIZE_PARAMS parameters{};
    // The procedure gets three rectangles in the parent's coordinates: the proposed window, the
    // present window and the present client area. It answers by overwriting the first.
    parameters.rgrc[0] = rect;
    parameters.rgrc[1] = window->rect;
    parameters.rgrc[2] = window->client;
    // The stored client area is relative to the window, so it is shifted to match the other two.
    OffsetRect(&parameters.rgrc[2], window->rect.left, window->rect.top);
    HWND handle = window->handle;
    CallProcedure(window, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&parameters));
    // The empty rectangle does not tell a destroyed window from an empty client area; the caller
    // has to look the handle up itself.
    if (!FindWindow(handle))
        return RECT{0, 0, 0, 0};
    RECT client = parameters.rgrc[0];
    // The client area always lies inside the window.
    client.left = std::clamp(client.left, rect.left, rect.right);
    // The edge just clamped is the lower bound, so the width cannot become negative. For a window
    // from 10 to 50 and an answer of 60 to 40, left becomes 50 and right 50: an empty area, not a
    // reversed one. The clamps need rect itself to be in order, which PlaceWindow ensures.
    client.right = std::clamp(client.right, client.left, rect.right);
    client.top = std::clamp(client.top, rect.top, rect.bottom);
    client.bottom = std::clamp(client.bottom, client.top, rect.bottom);
    OffsetRect(&client, -rect.left, -rect.top);
    return client;
}

// Fills in default limits, then lets the procedure change them. The window is not touched after
// the call, but it may be gone by then, so callers find it again.
MinMax QueryMinMax(Window* window) {
    MINMAXINFO info{};
    RECT area = window->parent ? window->parent->client : Desktop().rect;
    int areaWidth = area.right - area.left;
    int areaHeight = area.bottom - area.top;
    int frame = FrameThickness(window->style, window->exStyle);
    // A maximised window sticks out by its frame on every side, so that the frame falls outside
    // the area. With an area of 800 by 600 and a frame of 4 it is 808 by 608, placed at -4, -4.
    info.ptMaxSize = POINT{areaWidth + 2 * frame, areaHeight + 2 * frame};
    info.ptMaxPosition = POINT{-frame, -frame};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    // The largest tracking size comes from the desktop even for a child, unlike the maximised size
    // above, which follows the parent.
    info.ptMaxTrackSize = POINT{Desktop().rect.right + 2 * frame, Desktop().rect.bottom + 2 * frame};
    CallProcedure(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return MinMax{info.ptMaxSize, info.ptMaxPosition, info.ptMinTrackSize, info.ptMaxTrackSize};
}

// Answers false for the desktop and when the window is destroyed before its new place is stored; a
// request that changes nothing succeeds without WM_WINDOWPOSCHANGED.
bool PlaceWindow(Window* window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags,
                 bool fromDisplay) {
    HWND handle = window->handle;
    if (window == &Desktop())
        return false;
    WINDOWPOS position{handle, insertAfter, x, y, cx, cy, flags};
    // Values the caller told us to ignore are replaced by the present ones, so the procedure sees
    // real numbers in WM_WINDOWPOSCHANGING.
    if (flags & SWP_NOMOVE) {
        position.x = window->rect.left;
        position.y = window->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        position.cx = window->Width();
        position.cy = window->Height();
    }
    if (!(flags & SWP_NOSENDCHANGING) && window->created) {
        CallProcedure(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
        if (!(window = FindWindow(handle)))
            return false;
    }
    // The procedure may have rewritten the flags, place and size, so from here on position counts
    // and not the arguments.
    flags = position.flags;
    RECT newRect = window->rect;
    if (!(flags & SWP_NOMOVE))
        OffsetRect(&newRect, position.x - newRect.left, position.y - newRect.top);
    // The size is applied after the move because right and bottom are measured from the new
    // corner. A negative size becomes 0.
    if (!(flags & SWP_NOSIZE)) {
        newRect.right = newRect.left + std::max(0, static_cast<int>(position.cx));
        newRect.bottom = newRect.top + std::max(0, static_cast<int>(position.cy));
    }
    bool moved = newRect.left != window->rect.left || newRect.top != window->rect.top;
    bool sized = (newRect.right - newRect.left) != window->Width() ||
                 (newRect.bottom - newRect.top) != window->Height();
    // Showing and hiding count only as a change of state. They need opposite present states, so at
    // most one of them is true even when both flags are given.
    bool showing = (flags & SWP_SHOWWINDOW) && !window->IsVisibleFlag();
    bool hiding = (flags & SWP_HIDEWINDOW) && window->IsVisibleFlag();
    bool restack = !(flags & SWP_NOZORDER);
    bool frameChanged = (flags & SWP_FRAMECHANGED) != 0;
    // A call without SWP_NOZORDER gets past this test even if the window already stands where it
    // is asked to go.
    if (!moved && !sized && !showing && !hiding && !restack && !frameChanged)
        return true;

    // Focus, activation and capture leave while the window still has its visible style and old
    // place. This can run procedures, hence the new lookup.
    if (hiding) {
        WindowGoingAway(window, false);
        if (!(window = FindWindow(handle)))
            return false;
    }
    // The caret's inverted pixels must not travel or be covered.
    struct CaretOff {
        // Tied to the scope so that the caret comes back on every return below, including those
        // taken when the window has been destroyed.
        CaretOff() { CaretSuspend(); }
        ~CaretOff() { CaretResume(); }
    } caretOff;
    // What was visible, and where, has to be recorded before the restacking and the new rectangle,
    // because these functions read the present state of the windows.
    bool wasVisible = IsReallyVisible(window);
    OwnedRegion oldVisible(wasVisible ? VisibleRegion(window, true, false) : CreateRectRgn(0, 0, 0, 0));
    POINT oldOrigin = WindowOrigin(window);
    RECT oldClient = window->client;

    if (restack)
        Restack(window, position.hwndInsertAfter);
    // SWP_FRAMECHANGED asks for the client area again even at the same size. A plain move skips
    // this, since the client area is relative to the window.
    if (sized || frameChanged) {
        RECT client = CalculateClientRect(window, newRect);
        if (!(window = FindWindow(handle)))
            return false;
        window->client = client;
    }
    // Stored only now because CalculateClientRect hands the old rectangle to the procedure as the
    // present one.
    window->rect = newRect;
    if (showing)
        window->style |= WS_VISIBLE;
    if (hiding)
        window->style &= ~WS_VISIBLE;

    bool nowVisible = IsReallyVisible(window);
    // When the desktop itself moved or sized the main window whose frame it draws, the copying and
    // invalidating below are skipped; the messages after them are still sent.
    bool desktopMove = fromDisplay && window == MainWindow() && FrameDrawnByDesktop(window);
    if (!(flags & SWP_NOREDRAW) && !desktopMove) {
        OwnedRegion newVisible(nowVisible ? VisibleRegion(window, true, false) : CreateRectRgn(0, 0, 0, 0));
        OwnedRegion kept;
        POINT newOrigin = WindowOrigin(window);
        int dx = newOrigin.x - oldOrigin.x;
        int dy = newOrigin.y - oldOrigin.y;
        if (nowVisible && wasVisible && !sized && !frameChanged && !(flags & SWP_NOCOPYBITS)) {
            // The pixels that stay in view move with the window.
            OwnedRegion moving = oldVisible.Copy();
            // Example: a window at 0 to 100 moves right by 30 on a screen 120 wide. Its old pixels
            // would cover 30 to 130, cut to 30 to 120 by the new visible part, so the source is 0
            // to 90. The strip from 0 to 30 is then uncovered for the windows below.
            moving.Offset(dx, dy);
            moving.Intersect(newVisible.Get());
            if (!moving.IsEmpty()) {
                OwnedRegion source = moving.Copy();
                source.Offset(-dx, -dy);
                CopyScreenPixels(source.Get(), dx, dy);
                CombineRgn(kept.Get(), moving.Get(), nullptr, RGN_COPY);
            }
        }
        OwnedRegion uncovered = oldVisible.Copy();
        uncovered.Subtract(newVisible.Get());
        if (!uncovered.IsEmpty())
            InvalidateScreenRegion(uncovered.Get(), window);
        if (nowVisible) {
            // With no pixels kept, a window that was resized, reframed or newly shown is painted
            // whole. Otherwise only the visible part that was not copied is marked: what a raise
            // brought into view, or everything after a move with SWP_NOCOPYBITS.
            if (kept.IsEmpty() && (sized || frameChanged || showing || !wasVisible)) {
                InvalidateWholeWindow(window);
            } else {
                OwnedRegion exposed = newVisible.Copy();
                exposed.Subtract(kept.Get());
                if (!exposed.IsEmpty()) {
                    // Only the window and what lies inside it can need it.
                    OwnedRegion inside(ScreenWindowRect(window));
                    exposed.Intersect(inside.Get());
                    InvalidateScreenRegion(exposed.Get(), nullptr);
                }
            }
        }
    }

    // WM_WINDOWPOSCHANGED reports the outcome, not the request: the stored rectangle, with
    // SWP_NOMOVE or SWP_NOSIZE added when neither the window nor its client area changed in that
    // respect. Setting a window to the size it already has is thus reported with SWP_NOSIZE.
    WINDOWPOS changed = position;
    changed.x = window->rect.left;
    changed.y = window->rect.top;
    changed.cx = window->Width();
    changed.cy = window->Height();
    bool clientSized = (window->client.right - window->client.left) != (oldClient.right - oldClient.left) ||
                       (window->client.bottom - window->client.top) != (oldClient.bottom - oldClient.top);
    bool clientMoved = window->client.left != oldClient.left || window->client.top != oldClient.top;
    changed.flags = flags | (moved || clientMoved ? 0 : SWP_NOMOVE) | (sized || clientSized ? 0 : SWP_NOSIZE);
    if (window->created) {
        CallProcedure(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
        // The placement was complete before the procedure ran, so losing the window here still
        // counts as success.
        if (!(window = FindWindow(handle)))
            return true;
    }
    // Activation needs a visible top-level window that was shown or restacked; a move with
    // SWP_NOZORDER alone does not activate.
    if (!(flags & SWP_NOACTIVATE) && !window->IsChild() && nowVisible && (showing || restack))
        ActivateTopLevel(window, false);
    if (!fromDisplay && window == MainWindow())
        MainWindowPlaced(window);
    return true;
}

} // namespace gui

using gui::Window;

bool GetWindowRect(HWND handle, RECT* rect) {
    Window* w = gui::FindWindow(handle);
    if (!w || !rect)
        return false;
    *rect = gui::ScreenWindowRect(w);
    return true;
}

// The answer starts at 0, 0 wherever the client area lies: one stored as 4, 23, 204, 123 gives 0,
// 0, 200, 100.
bool GetClientRect(HWND handle, RECT* rect) {
    Window* w = gui::FindWindow(handle);
    if (!w || !rect)
        return false;
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return true;
}

// Grows a client rectangle to the window rectangle that the styles call for, without needing a
// window. With a frame of 4, a caption of 19 and no menu or client edge, 0, 0, 200, 100 becomes
// -4, -23, 204, 104. A menu adds the height of one row.
bool AdjustWindowRectEx(RECT* rect, uint32_t style, bool hasMenu, uint32_t exStyle) {
    if (!rect)
        return false;
    int frame = gui::FrameThickness(style, exStyle);
    InflateRect(rect, frame, frame);
    if (gui::HasCaption(style))
        rect->top -= gui::CaptionHeight(exStyle);
    if (hasMenu)
        rect->top -= GetSystemMetrics(SM_CYMENU);
    if (exStyle & WS_EX_CLIENTEDGE)
        InflateRect(rect, GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
    return true;
}

bool AdjustWindowRect(RECT* rect, uint32_t style, bool hasMenu) {
    return AdjustWindowRectEx(rect, style, hasMenu, 0);
}

bool MoveWindow(HWND handle, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return false;
    return gui::PlaceWindow(w, nullptr, x, y, width, height,
                            SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool SetWindowPos(HWND handle, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, UINT flags) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return false;
    return gui::PlaceWindow(w, insertAfter, x, y, cx, cy, flags);
}

// Raising a top-level window also activates it, even when it is in front already, because
// PlaceWindow counts the request as a restack; a child is only raised.
bool BringWindowToTop(HWND handle) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return false;
    return gui::PlaceWindow(w, HWND_TOP, 0, 0, 0, 0,
                            SWP_NOMOVE | SWP_NOSIZE | (w->IsChild() ? SWP_NOACTIVATE : 0));
}

namespace {

// The place of the next icon of a minimised child: the first free slot in
// the row along the bottom of the parent's client area.
POINT IconSlot(Window* window) {
    Window* parent = window->parent;
    int width = parent->client.right - parent->client.left;
    int height = parent->client.bottom - parent->client.top;
    int spacing = GetSystemMetrics(SM_CXICONSPACING);
    int icon = GetSystemMetrics(SM_CXICON);
    for (int slot = 0;; ++slot) {
        // The icon is centred in its slot. With a spacing of 75 and an icon of 32 the slots start
        // at 21, 96 and 171; in a parent 200 wide the third would end at 203, so a full row falls
        // back to the first slot and icons overlap there. Slot 0 is tried even in a parent too
        // narrow for it.
        int x = slot * spacing + (spacing - icon) / 2;
        if (x + icon > width && slot > 0)
            return POINT{(spacing - icon) / 2, height - icon - 4};
        RECT candidate{x, height - icon - 4, x + icon, height - 4};
        bool taken = false;
        // Only visible minimised siblings take up a slot; the window being placed does not block
        // itself.
        gui::ForEachChild(parent, [&](const Window* sibling) {
            RECT common;
            if (sibling != window && sibling->IsMinimized() && sibling->IsVisibleFlag() &&
                IntersectRect(&common, &candidate, &sibling->rect))
                taken = true;
            return !taken;
        });
        if (!taken)
            return POINT{x, height - icon - 4};
    }
}

// Must run before the minimised or maximised bit is set. Going from maximised to minimised keeps
// the rectangle saved earlier, so Restore does not mistake the maximised size for the normal one.
void SaveNormalRect(Window* window) {
    if (!window->IsMinimized() && !window->IsMaximized()) {
        window->normalRect = window->rect;
        window->hasNormalRect = true;
    }
}

bool Minimize(Window* window, bool activate) {
    HWND handle = window->handle;
    // The display does the minimising here and the stored rectangle stays. PlaceWindow is not run,
    // so WM_SIZE is sent directly.
    if (window == gui::MainWindow() && gui::FrameDrawnByDesktop(window)) {
        SaveNormalRect(window);
        window->style = (window->style | WS_MINIMIZE | WS_VISIBLE) & ~WS_MAXIMIZE;
        MinimizeMainWindow();
        gui::CallProcedure(window, WM_SIZE, SIZE_MINIMIZED, 0);
        return true;
    }
    SaveNormalRect(window);
    // The style changes before PlaceWindow so that the procedure already sees a minimised window
    // when it is asked for the client area.
    window->style = (window->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    int icon = GetSystemMetrics(SM_CXICON);
    // A minimised child gets a slot in its parent, a top-level window the bottom left corner of
    // the desktop.
    POINT place = window->IsChild() ? IconSlot(window) : POINT{0, gui::Desktop().rect.bottom - icon};
    gui::PlaceWindow(window, nullptr, place.x, place.y, icon, icon,
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(window = gui::FindWindow(handle)))
        return true;
    if (!window->IsChild())
        gui::ActivateNextTopLevel(window);
    (void)activate;
    return true;
}

void Maximize(Window* window, bool activate) {
    HWND handle = window->handle;
    if (window == gui::MainWindow() && gui::FrameDrawnByDesktop(window)) {
        SaveNormalRect(window);
        window->style = (window->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        MaximizeMainWindow();
        return;
    }
    // Asked before anything is saved or changed: the procedure sees the old style, and the normal
    // rectangle is taken as it stands after the call.
    gui::MinMax limits = gui::QueryMinMax(window);
    if (!(window = gui::FindWindow(handle)))
        return;
    SaveNormalRect(window);
    window->style = (window->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    gui::PlaceWindow(
        window, HWND_TOP, limits.maxPosition.x, limits.maxPosition.y, limits.maxSize.x, limits.maxSize.y,
        SWP_SHOWWINDOW | SWP_FRAMECHANGED | (activate && !window->IsChild() ? 0 : SWP_NOACTIVATE));
}

void Restore(Window* window, bool activate) {
    if (window == gui::MainWindow() && gui::FrameDrawnByDesktop(window) &&
        (window->IsMinimized() || window->IsMaximized())) {
        // Remembered because the next line clears the bit.
        bool wasMinimized = window->IsMinimized();
        window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        RestoreMainWindow();
        // The desktop reports no size when a minimised window comes back at
        // its old size; the window is told as it was told of the minimising.
        if (wasMinimized)
            gui::CallProcedure(window, WM_SIZE, SIZE_RESTORED,
                               MAKELPARAM(window->client.right - window->client.left,
                                          window->client.bottom - window->client.top));
        return;
    }
    // A window with no saved rectangle stays where it is. Both bits are cleared, so one that was
    // maximised before it was minimised comes back at its normal size.
    RECT target = window->hasNormalRect ? window->normalRect : window->rect;
    window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    gui::PlaceWindow(
        window, HWND_TOP, target.left, target.top, target.right - target.left, target.bottom - target.top,
        SWP_SHOWWINDOW | SWP_FRAMECHANGED | (activate && !window->IsChild() ? 0 : SWP_NOACTIVATE));
}

} // namespace

// Answers whether the window was visible before, not whether the call succeeded; an unknown handle
// also gives false.
bool ShowWindow(HWND handle, int32_t command) {
    Window* w = gui::FindWindow(handle);
    if (!w)
        return false;
    bool wasVisible = w->IsVisibleFlag();
    bool child = w->IsChild();
    if (command == SW_SHOWDEFAULT)
        command = SW_SHOWNORMAL;
    // Sent while the window is still hidden, and only when the command will make it visible.
    if (command != SW_HIDE && !wasVisible) {
        gui::CallProcedure(w, WM_SHOWWINDOW, 1, 0);
        if (!(w = gui::FindWindow(handle)))
            return wasVisible;
    }
    switch (command) {
    case SW_HIDE:
        if (!wasVisible)
            return false;
        gui::CallProcedure(w, WM_SHOWWINDOW, 0, 0);
        if (!(w = gui::FindWindow(handle)))
            return wasVisible;
        // Another window takes over the activation before this one disappears. That can run
        // procedures, so the window is looked up again before it is hidden.
        if (!child)
            gui::ActivateNextTopLevel(w);
        if ((w = gui::FindWindow(handle)))
            gui::PlaceWindow(w, nullptr, 0, 0, 0, 0,
                             SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (w == gui::MainWindow())
            ShowMainWindow(false);
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // A window already minimised is only made visible, so it keeps its icon's place.
        if (!w->IsMinimized())
            Minimize(w, command == SW_SHOWMINIMIZED);
        else
            gui::PlaceWindow(w, nullptr, 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case SW_SHOWMAXIMIZED:
        if (!w->IsMaximized())
            Maximize(w, true);
        else
            gui::PlaceWindow(w, HWND_TOP, 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (child ? SWP_NOACTIVATE : 0));
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        // Only a minimised or maximised window is given its normal rectangle back; otherwise it is
        // shown at its present place and raised.
        if (w->IsMinimized() || w->IsMaximized())
            Restore(w, true);
        else
            gui::PlaceWindow(w, HWND_TOP, 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (child ? SWP_NOACTIVATE : 0));
        break;
    // Shows the window as it is: no activation, no change of z-order, and a minimised or maximised
    // window stays so.
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        gui::PlaceWindow(w, nullptr, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    // Unknown commands end up here too. A child keeps its z-order, whereas SW_SHOWNORMAL raises
    // it; a top-level window is raised and activated.
    case SW_SHOW:
    default:
        gui::PlaceWindow(w, HWND_TOP, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE |
                             (child ? SWP_NOACTIVATE | SWP_NOZORDER : 0));
        break;
    }
    if ((w = gui::FindWindow(handle)) && w == gui::MainWindow() && command != SW_HIDE)
        ShowMainWindow(true);
    return wasVisible;
}

bool IsIconic(HWND handle) {
    Window* w = gui::FindWindow(handle);
    return w && w->IsMinimized();
}

bool IsZoomed(HWND handle) {
    Window* w = gui::FindWindow(handle);
    return w && w->IsMaximized();
}

// A null window stands for the screen. Both windows are checked before a point is changed. From an
// origin of 100, 50 to one of 30, 80 the shift is 70, -30, so 5, 5 becomes 75, -25. The answer
// packs the shift, x in the low word and y in the high; 0 means an unknown window or no shift at
// all.
int32_t MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT fromOrigin{0, 0};
    POINT toOrigin{0, 0};
    if (from) {
        Window* w = gui::FindWindow(from);
        if (!w)
            return 0;
        fromOrigin = gui::ClientOrigin(w);
    }
    if (to) {
        Window* w = gui::FindWindow(to);
        if (!w)
            return 0;
        toOrigin = gui::ClientOrigin(w);
    }
    int dx = fromOrigin.x - toOrigin.x;
    int dy = fromOrigin.y - toOrigin.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int32_t>(MAKELPARAM(dx, dy));
}

bool ClientToScreen(HWND window, POINT* point) {
    // Checked here because the 0 that MapWindowPoints answers for an unknown window is also its
    // answer for a shift of zero.
    if (!point || !gui::FindWindow(window))
        return false;
    MapWindowPoints(window, nullptr, point, 1);
    return true;
}

bool ScreenToClient(HWND window, POINT* point) {
    if (!point || !gui::FindWindow(window))
        return false;
    MapWindowPoints(nullptr, window, point, 1);
    return true;
}

namespace {

Window* DeepestAt(Window* parent, POINT screen) {
    RECT client = gui::ScreenClientRect(parent);
    // A point on a window's frame lies outside its client area, so the search inside gives null
    // and the caller settles for the window itself. The desktop is searched without this test.
    if (parent != &gui::Desktop() && !PtInRect(&client, screen))
        return nullptr;
    Window* found = nullptr;
    gui::ForEachChild(parent, [&](Window* child) {
        // Hidden and disabled windows are passed over with all they contain, so a sibling at the
        // same point can be found instead.
        if (!child->IsVisibleFlag() || (child->style & WS_DISABLED))
            return true;
        RECT rect = gui::ScreenWindowRect(child);
        if (!PtInRect(&rect, screen))
            return true;
        Window* inner = DeepestAt(child, screen);
        found = inner ? inner : child;
        // The first child that holds the point ends the walk; its siblings are not tried even if
        // nothing deeper was found in it.
        return false;
    });
    return found;
}

} // namespace

HWND WindowFromPoint(POINT point) {
    Window* w = DeepestAt(&gui::Desktop(), point);
    return w ? w->handle : nullptr;
}

// Takes the point in the parent's client coordinates, the same as the children's rectangles. It
// looks one level deep and, unlike WindowFromPoint, counts hidden and disabled children. A point
// in the client area but on no child gives the parent, one outside it null.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    Window* p = gui::FindWindowOrDesktop(parent);
    if (!p)
        return nullptr;
    RECT client{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (p != &gui::Desktop() && !PtInRect(&client, point))
        return nullptr;
    HWND found = p->handle;
    gui::ForEachChild(p, [&](const Window* child) {
        if (!PtInRect(&child->rect, point))
            return true;
        found = child->handle;
        return false;
    });
    return found;
}

} // namespace platform
