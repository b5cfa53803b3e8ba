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
#include "platform/gui/window_class.h"
#include "platform/gui/window_manager.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"

namespace platform {

namespace {

// What one bar holds.
struct BarState {
    int32_t minimum = 0;
    int32_t maximum = 100;
    uint32_t page = 0;
    int32_t position = 0;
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
    static std::map<HWND, BarState> controls;
    return controls;
}
std::map<std::pair<HWND, int32_t>, BarState>& WindowBars() {
    static std::map<std::pair<HWND, int32_t>, BarState> bars;
    return bars;
}

BarState* FindBar(HWND window, int32_t bar) {
    if (!IsWindow(window))
        return nullptr;
    if (bar == SB_CTL) {
        auto found = Controls().find(window);
        return found == Controls().end() ? nullptr : &found->second;
    }
    if (bar != SB_HORZ && bar != SB_VERT)
        return nullptr;
    return &WindowBars()[{window, bar}];
}

// The highest position the thumb can reach.
int32_t TopPosition(const BarState& state) {
    int32_t top = state.maximum - std::max<int32_t>(static_cast<int32_t>(state.page) - 1, 0);
    return std::max(top, state.minimum);
}

int32_t ClampPosition(const BarState& state, int32_t position) {
    return std::clamp(position, state.minimum, TopPosition(state));
}

// --- Geometry of a control ---

enum Part { NoPart = 0, ArrowUp, PageUp, Thumb, PageDown, ArrowDown };

struct Layout {
    bool vertical = true;
    int length = 0;                   // along the bar
    int thickness = 0;                // across it
    int arrow = 0;                    // length of each arrow button
    int thumbStart = 0, thumbEnd = 0; // along the bar; equal when no thumb shows
    int trackStart = 0, trackEnd = 0;
};

bool IsVertical(HWND window) {
    return (static_cast<uint32_t>(GetWindowLong(window, GWL_STYLE)) & SBS_VERT) != 0;
}

bool ThumbShows(HWND window, const BarState& state) {
    return IsWindowEnabled(window) && state.disabledArrows != ESB_DISABLE_BOTH &&
           TopPosition(state) > state.minimum;
}

Layout LayoutOf(HWND window, const BarState& state) {
    Layout l;
    RECT client;
    GetClientRect(window, &client);
    l.vertical = IsVertical(window);
    l.length = l.vertical ? client.bottom : client.right;
    l.thickness = l.vertical ? client.right : client.bottom;
    l.arrow = std::min(l.thickness, l.length / 2);
    l.trackStart = l.arrow;
    l.trackEnd = l.length - l.arrow;
    l.thumbStart = l.thumbEnd = l.trackStart;
    int track = l.trackEnd - l.trackStart;
    if (!ThumbShows(window, state))
        return l;
    int minThumb = GetSystemMetrics(l.vertical ? SM_CYVTHUMB : SM_CXHTHUMB) / 2;
    int thumb = state.page ? static_cast<int>(static_cast<int64_t>(track) * state.page /
                                              (static_cast<int64_t>(state.maximum) - state.minimum + 1))
                           : GetSystemMetrics(l.vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
    thumb = std::max(thumb, minThumb);
    if (thumb > track)
        return l; // no room for a thumb
    int32_t position = state.dragging ? state.trackPosition : state.position;
    int64_t span = static_cast<int64_t>(TopPosition(state)) - state.minimum;
    int offset = static_cast<int>((static_cast<int64_t>(position) - state.minimum) * (track - thumb) / span);
    l.thumbStart = l.trackStart + std::clamp(offset, 0, track - thumb);
    l.thumbEnd = l.thumbStart + thumb;
    return l;
}

// A part's rectangle in client coordinates.
RECT PartRect(const Layout& l, int part) {
    int from = 0, to = 0;
    switch (part) {
    case ArrowUp:
        to = l.arrow;
        break;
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
    return l.vertical ? RECT{0, from, l.thickness, to} : RECT{from, 0, to, l.thickness};
}

int PartAt(const Layout& l, POINT p) {
    int along = l.vertical ? p.y : p.x;
    int across = l.vertical ? p.x : p.y;
    if (across < 0 || across >= l.thickness || along < 0 || along >= l.length)
        return NoPart;
    if (along < l.arrow)
        return ArrowUp;
    if (along >= l.length - l.arrow)
        return ArrowDown;
    if (l.thumbEnd == l.thumbStart)
        return along < (l.trackStart + l.trackEnd) / 2 ? PageUp : PageDown;
    if (along < l.thumbStart)
        return PageUp;
    if (along >= l.thumbEnd)
        return PageDown;
    return Thumb;
}

// --- Painting ---

void Paint(HWND window, HDC dc) {
    auto found = Controls().find(window);
    if (found == Controls().end())
        return;
    const BarState& state = found->second;
    Layout l = LayoutOf(window, state);
    bool enabled = IsWindowEnabled(window);
    bool pressed = state.pressedShown;
    for (int part : {ArrowUp, ArrowDown}) {
        RECT box = PartRect(l, part);
        gui::DrawButtonFace(dc, box, pressed && state.pressedPart == part);
        bool off =
            !enabled || (state.disabledArrows & (part == ArrowUp ? ESB_DISABLE_LTUP : ESB_DISABLE_RTDN));
        gui::ArrowDirection direction =
            l.vertical ? (part == ArrowUp ? gui::ArrowDirection::Up : gui::ArrowDirection::Down)
                       : (part == ArrowUp ? gui::ArrowDirection::Left : gui::ArrowDirection::Right);
        if (pressed && state.pressedPart == part)
            OffsetRect(&box, 1, 1);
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

void Redraw(HWND window) {
    InvalidateRect(window, nullptr, false);
    UpdateWindow(window);
}

// --- Tracking ---

constexpr uintptr_t RepeatTimer = 0x5C01;
constexpr uint32_t FirstRepeatDelay = 400;
constexpr uint32_t RepeatInterval = 50;

void Notify(HWND window, uint32_t code, int32_t position = 0) {
    HWND parent = GetParent(window);
    UINT message = IsVertical(window) ? WM_VSCROLL : WM_HSCROLL;
    SendMessage(parent, message, MAKEWPARAM(static_cast<int32_t>(code), position),
                reinterpret_cast<LPARAM>(window));
}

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
    explicit Tracking(HWND window) : m_window(window), m_exceptions(std::uncaught_exceptions()) {
        SetCapture(window);
    }
    ~Tracking() {
        bool unwinding = std::uncaught_exceptions() > m_exceptions;
        KillTimer(m_window, RepeatTimer);
        if (auto found = Controls().find(m_window); found != Controls().end()) {
            found->second.pressedPart = NoPart;
            found->second.pressedShown = false;
            found->second.dragging = false;
        }
        if (unwinding) {
            if (GetCapture() == m_window)
                gui::DropCapture();
            return;
        }
        if (GetCapture() == m_window)
            ReleaseCapture();
        if (IsWindow(m_window)) {
            Redraw(m_window);
            Notify(m_window, SB_ENDSCROLL);
        }
    }
    Tracking(const Tracking&) = delete;
    Tracking& operator=(const Tracking&) = delete;

private:
    HWND m_window;
    int m_exceptions;
};

// The track position for the thumb dragged to along (client coordinates
// along the bar), the press having been grabOffset into the thumb.
int32_t PositionForThumb(HWND window, const BarState& state, int along, int grabOffset) {
    Layout l = LayoutOf(window, state);
    int thumb = l.thumbEnd - l.thumbStart;
    int room = l.trackEnd - l.trackStart - thumb;
    if (room <= 0)
        return state.position;
    int offset = std::clamp(along - grabOffset - l.trackStart, 0, room);
    int64_t span = static_cast<int64_t>(TopPosition(state)) - state.minimum;
    return state.minimum + static_cast<int32_t>((offset * span + room / 2) / room);
}

void TrackPress(HWND window, POINT start) {
    BarState* state = FindBar(window, SB_CTL);
    if (!state)
        return;
    Layout l = LayoutOf(window, *state);
    int part = PartAt(l, start);
    if (part == NoPart)
        return;
    if ((part == ArrowUp && (state->disabledArrows & ESB_DISABLE_LTUP)) ||
        (part == ArrowDown && (state->disabledArrows & ESB_DISABLE_RTDN)))
        return;
    Tracking tracking(window);
    int grabOffset = (l.vertical ? start.y : start.x) - l.thumbStart;
    state->pressedPart = part;
    state->pressedShown = part != Thumb;
    if (part == Thumb) {
        state->dragging = true;
        state->trackPosition = state->position;
    } else {
        Notify(window, CodeOfPart(part));
        SetTimer(window, RepeatTimer, FirstRepeatDelay, nullptr);
    }
    if (IsWindow(window))
        Redraw(window);
    for (;;) {
        if (!IsWindow(window) || GetCapture() != window || !(state = FindBar(window, SB_CTL)))
            return; // WM_CANCELMODE, or another window took the mouse
        MSG message;
        if (!PeekMessage(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!WaitMessage())
                return; // no more input can come
            continue;
        }
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        POINT p = message.pt;
        ScreenToClient(window, &p);
        switch (message.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            if (part == Thumb) {
                int32_t track = PositionForThumb(window, *state, l.vertical ? p.y : p.x, grabOffset);
                if (message.message == WM_LBUTTONUP) {
                    state->trackPosition = track;
                    Notify(window, SB_THUMBPOSITION, track);
                    return;
                }
                if (track != state->trackPosition) {
                    state->trackPosition = track;
                    Redraw(window);
                    Notify(window, SB_THUMBTRACK, track);
                }
            } else {
                bool over = PartAt(LayoutOf(window, *state), p) == part;
                if (over != state->pressedShown) {
                    state->pressedShown = over;
                    Redraw(window);
                }
                if (message.message == WM_LBUTTONUP)
                    return;
            }
            break;
        case WM_TIMER:
            if (message.hwnd == window && message.wParam == RepeatTimer) {
                SetTimer(window, RepeatTimer, RepeatInterval, nullptr);
                // A page press repeats only while the thumb has not reached
                // the cursor.
                POINT cursor;
                GetCursorPos(&cursor);
                ScreenToClient(window, &cursor);
                if (PartAt(LayoutOf(window, *state), cursor) == part)
                    Notify(window, CodeOfPart(part));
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
        Controls()[window] = BarState{0, 0};
        return 0;
    case WM_NCDESTROY:
        Controls().erase(window);
        return DefWindowProc(window, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (dc)
            Paint(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(window, nullptr, false);
        return 0;
    case WM_SIZE:
        InvalidateRect(window, nullptr, false);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (IsWindowEnabled(window))
            TrackPress(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

void Changed(HWND window, int32_t bar, bool redraw) {
    if (bar == SB_CTL && redraw && IsWindowVisible(window))
        Redraw(window);
}

} // namespace

ATOM RegisterScrollBarClass() {
    static ATOM atom = 0;
    WNDCLASSEX existing;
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
        state->maximum = std::max(info->nMax, info->nMin);
    }
    if (info->fMask & SIF_PAGE)
        state->page = info->nPage;
    int64_t size = static_cast<int64_t>(state->maximum) - state->minimum + 1;
    if (state->page > size)
        state->page = static_cast<uint32_t>(size);
    if (info->fMask & SIF_POS)
        state->position = info->nPos;
    state->position = ClampPosition(*state, state->position);
    if ((info->fMask & SIF_DISABLENOSCROLL) && (info->fMask & (SIF_RANGE | SIF_PAGE)))
        state->disabledArrows = TopPosition(*state) > state->minimum ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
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
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = state->dragging ? state->trackPosition : state->position;
    return true;
}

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
    if (state->disabledArrows == arrows)
        return false;
    state->disabledArrows = arrows;
    Changed(window, bar, true);
    return true;
}

} // namespace platform
