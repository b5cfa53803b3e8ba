/*
 * Keeps the range, page and position of scroll bars, both controls and the bars in a window's
 * frame, and draws them and follows the mouse on them. Each bar has a BarState, found through
 * FindBar; ViewOf says where the bar lies and LayoutOf turns both into pixels, which painting, hit
 * testing and dragging share. A press runs a message loop of its own in TrackPress, which sends
 * WM_HSCROLL or WM_VSCROLL. Tracking does not move the position: the receiver does that by calling
 * SetScrollPos or SetScrollInfo. Those messages can destroy the window, so the state is looked up
 * again after them.
 */
#include "platform/gui/scroll_bar.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "platform/draw/system_metrics.h"
#include "platform/gui/control_drawing.h"
#include "platform/gui/cursors.h"
#include "platform/gui/def_window_proc.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/timers.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window.h"
#include "platform/gui/window_class.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_manager_state.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_scroll_bars.h"
#include "platform/gui/window_tree.h"

namespace platform {

namespace {

// What one bar holds.
struct BarState {
    int32_t minimum = 0;
    int32_t maximum = 100;
    // Zero means no page size is known, and the thumb gets the system's standard length.
    uint32_t page = 0;
    // SetScrollInfo and SetScrollPos keep this between minimum and TopPosition.
    int32_t position = 0;
    // Has meaning only while dragging is set; otherwise position counts.
    int32_t trackPosition = 0;
    uint32_t disabledArrows = 0; // ESB_DISABLE_* bits
    // While the control tracks: the part pressed and whether the cursor is
    // on it (it shows pushed in), and whether the thumb is being dragged.
    int pressedPart = 0;
    bool pressedShown = false;
    bool dragging = false;
};

// Controls by window; the bars of ordinary windows by window and bar.
std::map<HWND, BarState>& Controls() {
    return gui::WindowManager().controls.scrollBarControls.Get<std::map<HWND, BarState>>();
}
std::map<std::pair<HWND, int32_t>, BarState>& WindowBars() {
    return gui::WindowManager().controls.windowScrollBars.Get<std::map<std::pair<HWND, int32_t>, BarState>>();
}

// Null for a dead window, an unknown bar, or a window that is no scroll bar control. The pointer
// lasts until the entry is erased; adding other bars does not move it.
BarState* FindBar(HWND window, int32_t bar) {
    if (!IsWindow(window))
        return nullptr;
    if (bar == SB_CTL) {
        auto found = Controls().find(window);
        return found == Controls().end() ? nullptr : &found->second;
    }
    if (bar != SB_HORZ && bar != SB_VERT)
        return nullptr;
    // The first question about a window's own bar creates it, with the default range of 0 to 100.
    return &WindowBars()[{window, bar}];
}

// The highest position the thumb can reach.
int32_t TopPosition(const BarState& state) {
    // The last page must end at maximum: with maximum 100 and page 10 the top is 91. A page of 0
    // or 1 leaves the top at 100.
    int32_t top = state.maximum - std::max<int32_t>(static_cast<int32_t>(state.page) - 1, 0);
    return std::max(top, state.minimum);
}

// std::clamp needs its low bound not above its high one, which TopPosition guarantees by never
// going below minimum.
int32_t ClampPosition(const BarState& state, int32_t position) {
    return std::clamp(position, state.minimum, TopPosition(state));
}

// --- Geometry ---

enum Part { NoPart = 0, ArrowUp, PageUp, Thumb, PageDown, ArrowDown };

// Where a bar lies: a control fills its client area; a window's own bar
// lies in its frame, beside or below the client area (window coordinates).
struct BarView {
    HWND window = nullptr;
    int32_t bar = SB_CTL;
    RECT rect{};
    bool vertical = true;
};

BarView ViewOf(HWND window, int32_t bar) {
    BarView view;
    view.window = window;
    view.bar = bar;
    if (bar == SB_CTL) {
        GetClientRect(window, &view.rect);
        view.vertical = (static_cast<uint32_t>(GetWindowLong(window, GWL_STYLE)) & SBS_VERT) != 0;
        return view;
    }
    view.vertical = bar == SB_VERT;
    // A handle without a window leaves the rectangle at zero, and PartAt then finds no part in it.
    if (gui::Window* w = gui::FindWindow(window)) {
        const RECT& c = w->client;
        view.rect = view.vertical
                        ? RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom}
                        : RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    }
    return view;
}

// Lengths in pixels, measured along the bar from its own start, so that upright and level bars
// share the arithmetic. PartRect and Along convert to and from real coordinates.
struct Layout {
    BarView view;
    int length = 0;                   // along the bar
    int thickness = 0;                // across it
    int arrow = 0;                    // length of each arrow button
    int thumbStart = 0, thumbEnd = 0; // along the bar; equal when no thumb shows
    int trackStart = 0, trackEnd = 0;
};

// One disabled arrow leaves the thumb in place; it goes when both are disabled. The last condition
// also keeps the span that LayoutOf divides by above zero.
bool ThumbShows(HWND window, const BarState& state) {
    return IsWindowEnabled(window) && state.disabledArrows != ESB_DISABLE_BOTH &&
           TopPosition(state) > state.minimum;
}

Layout LayoutOf(const BarView& view, const BarState& state) {
    Layout l;
    l.view = view;
    int width = view.rect.right - view.rect.left;
    int height = view.rect.bottom - view.rect.top;
    l.length = view.vertical ? height : width;
    l.thickness = view.vertical ? width : height;
    // Square buttons, unless the bar is too short: with length 20 and thickness 16 each gets 10,
    // so they meet without overlapping.
    l.arrow = std::min(l.thickness, l.length / 2);
    l.trackStart = l.arrow;
    l.trackEnd = l.length - l.arrow;
    // The early returns below leave the thumb like this, with no length, which the other functions
    // read as no thumb.
    l.thumbStart = l.thumbEnd = l.trackStart;
    int track = l.trackEnd - l.trackStart;
    if (!ThumbShows(view.window, state))
        return l;
    int minThumb = GetSystemMetrics(view.vertical ? SM_CYVTHUMB : SM_CXHTHUMB) / 2;
    // The thumb takes the page's share of the range: a track of 200 with range 0 to 99 and page 25
    // gives 200 * 25 / 100 = 50. The product is formed in 64 bits because large pages would
    // overflow 32.
    int thumb = state.page ? static_cast<int>(static_cast<int64_t>(track) * state.page /
                                              (static_cast<int64_t>(state.maximum) - state.minimum + 1))
                           : GetSystemMetrics(view.vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
    thumb = std::max(thumb, minThumb);
    if (thumb > track)
        return l; // no room for a thumb
    // During a drag the thumb follows the mouse, whether or not the receiver has updated the
    // position.
    int32_t position = state.dragging ? state.trackPosition : state.position;
    int64_t span = static_cast<int64_t>(TopPosition(state)) - state.minimum;
    // The top position puts the thumb at the end of the track. With track 200, thumb 50, minimum 0
    // and top 75, position 30 gives 30 * 150 / 75 = 60 pixels past the first arrow.
    int offset = static_cast<int>((static_cast<int64_t>(position) - state.minimum) * (track - thumb) / span);
    // The clamp matters in a drag: a range changed meanwhile does not adjust trackPosition.
    l.thumbStart = l.trackStart + std::clamp(offset, 0, track - thumb);
    l.thumbEnd = l.thumbStart + thumb;
    return l;
}

// A part's rectangle, in the coordinates of the view's rectangle.
RECT PartRect(const Layout& l, int part) {
    int from = 0, to = 0;
    switch (part) {
    case ArrowUp:
        to = l.arrow;
        break;
    // Without a thumb this part is empty and PageDown covers the whole track, so painting the two
    // still fills it.
    case PageUp:
        from = l.trackStart;
        to = l.thumbStart;
        break;
    case Thumb:
        from = l.thumbStart;
        to = l.thumbEnd;
        break;
    case PageDown:
        from = l.thumbEnd;
        to = l.trackEnd;
        break;
    case ArrowDown:
        from = l.length - l.arrow;
        to = l.length;
        break;
    default:
        break;
    }
    RECT r = l.view.vertical ? RECT{0, from, l.thickness, to} : RECT{from, 0, to, l.thickness};
    OffsetRect(&r, l.view.rect.left, l.view.rect.top);
    return r;
}

// The along-the-bar coordinate of a point, relative to the bar's start.
int Along(const Layout& l, POINT p) {
    return l.view.vertical ? p.y - l.view.rect.top : p.x - l.view.rect.left;
}

int PartAt(const Layout& l, POINT p) {
    int along = Along(l, p);
    int across = l.view.vertical ? p.x - l.view.rect.left : p.y - l.view.rect.top;
    if (across < 0 || across >= l.thickness || along < 0 || along >= l.length)
        return NoPart;
    if (along < l.arrow)
        return ArrowUp;
    if (along >= l.length - l.arrow)
        return ArrowDown;
    // Without a thumb the track is split at its middle: with arrows of 16 and a length of 116, a
    // press before 58 pages up and one from there on pages down.
    if (l.thumbEnd == l.thumbStart)
        return along < (l.trackStart + l.trackEnd) / 2 ? PageUp : PageDown;
    if (along < l.thumbStart)
        return PageUp;
    if (along >= l.thumbEnd)
        return PageDown;
    return Thumb;
}

// A screen point in the coordinates of the view's rectangle.
POINT ViewPoint(const BarView& view, POINT screen) {
    if (view.bar == SB_CTL) {
        ScreenToClient(view.window, &screen);
        return screen;
    }
    // A window's own bar is placed in window coordinates, so the window's origin is taken off
    // rather than that of its client area.
    gui::Window* w = gui::FindWindow(view.window);
    POINT origin = w ? gui::WindowOrigin(w) : POINT{0, 0};
    return POINT{screen.x - origin.x, screen.y - origin.y};
}

// --- Painting ---

void Paint(const BarView& view, const BarState& state, HDC dc) {
    Layout l = LayoutOf(view, state);
    bool enabled = IsWindowEnabled(view.window);
    bool pressed = state.pressedShown;
    for (int part : {ArrowUp, ArrowDown}) {
        RECT box = PartRect(l, part);
        gui::DrawButtonFace(dc, box, pressed && state.pressedPart == part);
        // A disabled window greys both arrows, whatever the bar's own bits say.
        bool off =
            !enabled || (state.disabledArrows & (part == ArrowUp ? ESB_DISABLE_LTUP : ESB_DISABLE_RTDN));
        gui::ArrowDirection direction =
            view.vertical ? (part == ArrowUp ? gui::ArrowDirection::Up : gui::ArrowDirection::Down)
                          : (part == ArrowUp ? gui::ArrowDirection::Left : gui::ArrowDirection::Right);
        // The face is already drawn, so only the glyph moves, which makes the button look pushed
        // in.
        if (pressed && state.pressedPart == part)
            OffsetRect(&box, 1, 1);
        // The glyph grows with the smaller side of the box, 4 for a box of 16, and never falls
        // below 2.
        int size = std::max(2, (std::min(box.right - box.left, box.bottom - box.top) - 4) / 3);
        gui::DrawArrowGlyph(dc, box, direction, size, GetSysColor(off ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    }
    for (int part : {PageUp, PageDown}) {
        RECT box = PartRect(l, part);
        gui::FillSystemColour(dc, box,
                              pressed && state.pressedPart == part ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR);
    }
    if (l.thumbEnd > l.thumbStart)
        gui::DrawButtonFace(dc, PartRect(l, Thumb), false);
}

void Redraw(const BarView& view) {
    // A control is painted through WM_PAINT, and UpdateWindow has that happen now instead of when
    // the queue is idle.
    if (view.bar == SB_CTL) {
        InvalidateRect(view.window, nullptr, false);
        UpdateWindow(view.window);
        return;
    }
    BarState* state = FindBar(view.window, view.bar);
    gui::Window* w = gui::FindWindow(view.window);
    // The state of a window's own bar exists even when the bar is not on display, so visibility
    // and style are checked before anything is drawn over the frame.
    if (!state || !w || !IsWindowVisible(view.window) || w->IsMinimized() ||
        !(w->style & (view.vertical ? WS_VSCROLL : WS_HSCROLL)))
        return;
    HDC dc = GetWindowDC(view.window);
    if (!dc)
        return;
    Paint(view, *state, dc);
    ReleaseDC(view.window, dc);
}

// --- Tracking ---

constexpr uintptr_t RepeatTimer = 0x5C01;
// Milliseconds. The longer first wait lets a short click scroll by a single step.
constexpr uint32_t FirstRepeatDelay = 400;
constexpr uint32_t RepeatInterval = 50;

// A control tells its parent; a window's own bar tells the window.
void Notify(const BarView& view, uint32_t code, int32_t position = 0) {
    HWND target = view.bar == SB_CTL ? GetParent(view.window) : view.window;
    UINT message = view.vertical ? WM_VSCROLL : WM_HSCROLL;
    // The send returns only after the receiver has handled it, and by then the window and its
    // state may be gone. The last parameter names the control, or is 0 for a window's own bar.
    SendMessage(target, message, MAKEWPARAM(static_cast<int32_t>(code), position),
                view.bar == SB_CTL ? reinterpret_cast<LPARAM>(view.window) : 0);
}

// Level bars use the same codes, as left and right share the values of up and down. Callers do not
// pass Thumb, which has codes of its own.
uint32_t CodeOfPart(int part) {
    switch (part) {
    case ArrowUp:
        return SB_LINEUP;
    case ArrowDown:
        return SB_LINEDOWN;
    case PageUp:
        return SB_PAGEUP;
    default:
        return SB_PAGEDOWN;
    }
}

// Whatever ends the tracking, the capture, the timer and the pressed look
// go; the end is announced unless an unwind passes.
class Tracking {
public:
    // The count of exceptions in flight is kept so that the destructor can tell an unwind begun
    // during the tracking from one already under way before it.
    explicit Tracking(const BarView& view) : m_view(view), m_exceptions(std::uncaught_exceptions()) {
        SetCapture(view.window);
    }
    ~Tracking() {
        bool unwinding = std::uncaught_exceptions() > m_exceptions;
        HWND window = m_view.window;
        KillTimer(window, RepeatTimer);
        // The state is reset before the redraw below, which would otherwise paint the part still
        // pressed or the thumb still at its dragged place.
        if (BarState* state = IsWindow(window) ? FindBar(window, m_view.bar) : nullptr) {
            state->pressedPart = NoPart;
            state->pressedShown = false;
            state->dragging = false;
        }
        // In an unwind there is no redraw and no SB_ENDSCROLL, so neither runs a window procedure
        // while the exception passes.
        if (unwinding) {
            if (GetCapture() == window)
                gui::DropCapture();
            return;
        }
        // A capture that another window has taken meanwhile is left alone.
        if (GetCapture() == window)
            ReleaseCapture();
        // Asked anew, since the window may have been destroyed during the tracking or by a handler
        // that releasing the capture set off.
        if (IsWindow(window)) {
            Redraw(m_view);
            Notify(m_view, SB_ENDSCROLL);
        }
    }
    Tracking(const Tracking&) = delete;
    Tracking& operator=(const Tracking&) = delete;

private:
    BarView m_view;
    int m_exceptions;
};

// The track position for the thumb dragged to along, the press having
// been grabOffset into the thumb.
int32_t PositionForThumb(const BarView& view, const BarState& state, int along, int grabOffset) {
    // The reverse of the step in LayoutOf from position to pixels. Only the thumb's length is
    // taken from the layout; its place comes from the mouse.
    Layout l = LayoutOf(view, state);
    int thumb = l.thumbEnd - l.thumbStart;
    int room = l.trackEnd - l.trackStart - thumb;
    // A thumb that cannot move keeps the position, and the division below never meets zero.
    if (room <= 0)
        return state.position;
    int offset = std::clamp(along - grabOffset - l.trackStart, 0, room);
    int64_t span = static_cast<int64_t>(TopPosition(state)) - state.minimum;
    // Adding half the divisor rounds to the nearest position. With room 150 and span 75, offset 60
    // gives (4500 + 75) / 150 = 30 and offset 61 gives 31.
    return state.minimum + static_cast<int32_t>((offset * span + room / 2) / room);
}

// Follows a press at start (in the view's coordinates) until the button is
// let go.
void TrackPress(const BarView& view, POINT start) {
    HWND window = view.window;
    BarState* state = FindBar(window, view.bar);
    if (!state || !IsWindowEnabled(window))
        return;
    Layout l = LayoutOf(view, *state);
    int part = PartAt(l, start);
    if (part == NoPart)
        return;
    // A disabled arrow takes no capture and sends nothing, not even SB_ENDSCROLL.
    if ((part == ArrowUp && (state->disabledArrows & ESB_DISABLE_LTUP)) ||
        (part == ArrowDown && (state->disabledArrows & ESB_DISABLE_RTDN)))
        return;
    // Made after the checks and before the state is marked, so that every return from here on
    // undoes the marks.
    Tracking tracking(view);
    // How far into the thumb the press fell, so that it does not jump to the cursor: pressed at 80
    // with the thumb starting at 76, it stays 4 pixels ahead. Used for the thumb alone.
    int grabOffset = Along(l, start) - l.thumbStart;
    state->pressedPart = part;
    state->pressedShown = part != Thumb;
    if (part == Thumb) {
        state->dragging = true;
        // Begins at the current position because LayoutOf reads this value as soon as dragging is
        // set.
        state->trackPosition = state->position;
    } else {
        // The first step goes out at once; the timer brings the later ones.
        Notify(view, CodeOfPart(part));
        SetTimer(window, RepeatTimer, FirstRepeatDelay, nullptr);
    }
    if (IsWindow(window))
        Redraw(view);
    for (;;) {
        // The state is fetched again each time round, because a message handled in the last round
        // may have erased it.
        if (!IsWindow(window) || GetCapture() != window || !(state = FindBar(window, view.bar)))
            return; // WM_CANCELMODE, or another window took the mouse
        MSG message;
        // Messages for all of the thread's windows are taken, so the others go on painting and
        // running their timers during the tracking.
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            // A button let go where the display did not report it (or never
            // held: a press handed over by SendMessage) ends the tracking as
            // a release at the cursor would.
            if (GetAsyncKeyState(VK_LBUTTON) >= 0) {
                if (part == Thumb) {
                    POINT cursor;
                    GetCursorPos(&cursor);
                    // Stored before the message goes out, so that a receiver asking GetScrollInfo
                    // for the track position gets the final one.
                    state->trackPosition =
                        PositionForThumb(view, *state, Along(l, ViewPoint(view, cursor)), grabOffset);
                    Notify(view, SB_THUMBPOSITION, state->trackPosition);
                }
                return;
            }
            if (!WaitMessage())
                return; // no more input can come
            continue;
        }
        // The quit message has been taken off the queue here, so it is posted again for the outer
        // loop to end as well.
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        // The message's own screen point is used, as it does not depend on which window the
        // message was addressed to.
        POINT p = ViewPoint(view, message.pt);
        switch (message.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            if (part == Thumb) {
                int32_t track = PositionForThumb(view, *state, Along(l, p), grabOffset);
                // The position itself is not set here. If the receiver does not set it, the thumb
                // returns to the old place once the tracking ends.
                if (message.message == WM_LBUTTONUP) {
                    state->trackPosition = track;
                    Notify(view, SB_THUMBPOSITION, track);
                    return;
                }
                // Moves too small to reach another position send nothing. The redraw comes before
                // the message, after which the state may no longer exist.
                if (track != state->trackPosition) {
                    state->trackPosition = track;
                    Redraw(view);
                    Notify(view, SB_THUMBTRACK, track);
                }
            } else {
                // The part looks pressed only while the cursor is on it, and does so again when
                // the cursor comes back.
                bool over = PartAt(LayoutOf(view, *state), p) == part;
                if (over != state->pressedShown) {
                    state->pressedShown = over;
                    Redraw(view);
                }
                if (message.message == WM_LBUTTONUP)
                    return;
            }
            break;
        case WM_TIMER:
            if (message.hwnd == window && message.wParam == RepeatTimer) {
                // Setting the same timer again replaces the long first delay with the short
                // interval.
                SetTimer(window, RepeatTimer, RepeatInterval, nullptr);
                // A page press repeats only while the thumb has not reached
                // the cursor.
                POINT cursor;
                GetCursorPos(&cursor);
                // Off the part, the repeat pauses while the timer runs on, and it resumes when the
                // cursor returns.
                if (PartAt(LayoutOf(view, *state), ViewPoint(view, cursor)) == part)
                    Notify(view, CodeOfPart(part));
                break;
            }
            DispatchMessage(&message);
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            break; // keys do nothing while the mouse holds the bar
        default:
            // Other mouse messages, here and for window frames below, are dropped, so no window
            // reacts to a click or wheel turn during the tracking.
            if (message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST)
                break;
            if (message.message >= WM_NCMOUSEMOVE && message.message <= WM_NCMBUTTONDBLCLK)
                break;
            DispatchMessage(&message);
            break;
        }
    }
}

LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // A control starts with the range 0 to 0 and so shows no thumb until a range is set,
        // unlike a window's own bar.
        Controls()[window] = BarState{0, 0};
        return 0;
    case WM_NCDESTROY:
        // Once the entry is gone FindBar answers null, which also ends a tracking still running on
        // this control.
        Controls().erase(window);
        return DefWindowProc(window, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        // BeginPaint and EndPaint are paired even when there is nothing to paint with; otherwise
        // the area would stay invalid and WM_PAINT would keep coming.
        if (BarState* state = FindBar(window, SB_CTL); dc && state)
            Paint(ViewOf(window, SB_CTL), *state, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ENABLE:
        // The greyed arrows and the thumb both depend on whether the window is enabled.
        InvalidateRect(window, nullptr, false);
        return 0;
    case WM_SIZE:
        InvalidateRect(window, nullptr, false);
        return 0;
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; treated as a
    // press, it scrolls like the first.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Returns only when the tracking is over. Client coordinates serve unchanged, as a
        // control's view is its client area.
        TrackPress(ViewOf(window, SB_CTL), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

void Changed(HWND window, int32_t bar, bool redraw) {
    if (redraw && IsWindowVisible(window))
        Redraw(ViewOf(window, bar));
}

} // namespace

namespace gui {

// Draws into a context the caller supplies, in window coordinates. The corner between two bars is
// not painted here.
void PaintWindowScrollBars(Window* window, HDC dc) {
    for (int32_t bar : {SB_VERT, SB_HORZ}) {
        if (!(window->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)))
            continue;
        if (BarState* state = FindBar(window->handle, bar))
            Paint(ViewOf(window->handle, bar), *state, dc);
    }
}

// The point is in screen coordinates. The call lasts until the tracking ends, and the window may
// be gone by then.
void TrackWindowScrollBar(HWND window, int32_t bar, POINT screen) {
    BarView view = ViewOf(window, bar);
    TrackPress(view, ViewPoint(view, screen));
}

} // namespace gui

ATOM RegisterScrollBarClass() {
    ATOM& atom = gui::WindowManager().program.scrollBarClass;
    WNDCLASSEX existing;
    // The remembered atom counts only while the class still exists; otherwise the class is
    // registered again.
    if (atom && GetClassInfoEx(nullptr, ScrollBarClassName, &existing))
        return atom;
    WNDCLASS info;
    info.style = CS_GLOBALCLASS | CS_DBLCLKS;
    info.lpfnWndProc = ScrollBarProc;
    info.hCursor = LoadCursor(nullptr, IDC_ARROW);
    info.lpszClassName = ScrollBarClassName;
    atom = RegisterClass(&info);
    return atom;
}

int32_t SetScrollInfo(HWND window, int32_t bar, const SCROLLINFO* info, bool redraw) {
    BarState* state = FindBar(window, bar);
    if (!state || !info)
        return 0;
    if (info->fMask & SIF_RANGE) {
        state->minimum = info->nMin;
        // A maximum below the minimum is raised to it, giving a range of one position.
        state->maximum = std::max(info->nMax, info->nMin);
    }
    if (info->fMask & SIF_PAGE)
        state->page = info->nPage;
    // In 64 bits, as a range across most of the 32-bit values would overflow. The page is then cut
    // to the range: 150 on 0 to 99 becomes 100.
    int64_t size = static_cast<int64_t>(state->maximum) - state->minimum + 1;
    if (state->page > size)
        state->page = static_cast<uint32_t>(size);
    if (info->fMask & SIF_POS)
        state->position = info->nPos;
    // Done last and even without SIF_POS, since a new range or page can strand the old position:
    // 90 on 0 to 99 with page 25 becomes 75.
    state->position = ClampPosition(*state, state->position);
    // With this flag both arrows follow whether there is anything to scroll, which overrides a
    // single arrow disabled earlier.
    if ((info->fMask & SIF_DISABLENOSCROLL) && (info->fMask & (SIF_RANGE | SIF_PAGE)))
        state->disabledArrows = TopPosition(*state) > state->minimum ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
    // Copied before the redraw, which can run window procedures and so may outlive the state.
    int32_t position = state->position;
    Changed(window, bar, redraw);
    return position;
}

bool GetScrollInfo(HWND window, int32_t bar, SCROLLINFO* info) {
    BarState* state = FindBar(window, bar);
    if (!state || !info)
        return false;
    if (info->fMask & SIF_RANGE) {
        info->nMin = state->minimum;
        info->nMax = state->maximum;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = state->page;
    if (info->fMask & SIF_POS)
        info->nPos = state->position;
    // Outside a drag this is the plain position.
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = state->dragging ? state->trackPosition : state->position;
    return true;
}

// Answers the position before the call, so 0 can mean either that or a missing bar.
int32_t SetScrollPos(HWND window, int32_t bar, int32_t position, bool redraw) {
    BarState* state = FindBar(window, bar);
    if (!state)
        return 0;
    int32_t previous = state->position;
    state->position = ClampPosition(*state, position);
    if (state->position != previous)
        Changed(window, bar, redraw);
    return previous;
}

int32_t GetScrollPos(HWND window, int32_t bar) {
    BarState* state = FindBar(window, bar);
    return state ? state->position : 0;
}

bool SetScrollRange(HWND window, int32_t bar, int32_t minimum, int32_t maximum, bool redraw) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minimum;
    info.nMax = maximum;
    // Checked here because SetScrollInfo answers a position, whose 0 does not tell failure from
    // success.
    if (!FindBar(window, bar))
        return false;
    SetScrollInfo(window, bar, &info, redraw);
    return true;
}

bool GetScrollRange(HWND window, int32_t bar, int32_t* minimum, int32_t* maximum) {
    BarState* state = FindBar(window, bar);
    if (!state)
        return false;
    if (minimum)
        *minimum = state->minimum;
    if (maximum)
        *maximum = state->maximum;
    return true;
}

bool EnableScrollBar(HWND window, int32_t bar, uint32_t arrows) {
    BarState* state = FindBar(window, bar);
    if (!state)
        return false;
    arrows &= ESB_DISABLE_BOTH;
    // False also means that the arrows were already in the state asked for.
    if (state->disabledArrows == arrows)
        return false;
    state->disabledArrows = arrows;
    Changed(window, bar, true);
    return true;
}

} // namespace platform

namespace platform {

bool ShowScrollBar(HWND window, int32_t bar, bool show) {
    gui::Window* w = gui::FindWindow(window);
    // A control is a window of its own, so it is shown or hidden whole instead of through a style
    // bit.
    if (!w || bar == SB_CTL) {
        if (w && bar == SB_CTL)
            ShowWindow(window, show ? SW_SHOW : SW_HIDE);
        return w != nullptr;
    }
    // A value other than SB_VERT and SB_HORZ stands for both bars.
    uint32_t bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL | WS_HSCROLL;
    uint32_t style = show ? (w->style | bits) : (w->style & ~bits);
    if (style != w->style) {
        SetWindowLong(window, GWL_STYLE, static_cast<LONG_PTR>(style));
        // Place, size and order stay as they are; SWP_FRAMECHANGED has the frame worked out again,
        // so that the client area makes room for the bar or takes its space back.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return true;
}

} // namespace platform
