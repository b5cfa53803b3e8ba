/*
 * Drags an outline of the bar along with the pointer and answers the distance, while the bar's own
 * rectangle stays where it is. TrackMouse only raises the click; Track does the dragging, polling
 * the pointer, passing each new point to MoveTo and redrawing through DrawTrackLine. These steps
 * share m_trackingRect, which may change only while no outline is on the screen. SetLimits has to
 * come before Track, since the limits start at 0 and 0 and would hold the offset at 0.
 */
#include "fields/splitter_bar.h"

#include <algorithm>

#include "core/host/action_result.h"
#include "core/host/main_loop_values.h"
#include "core/text/cursor_shape.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_tree.h"
#include "shell/drawing/drawing_values.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/view_cursor.h"
#include "windows/container_object.h"

namespace {

// The hook event a moved splitter bar is reported with.
constexpr int32_t HookSplitterMoved = 1036;

} // namespace

SplitterBar::SplitterBar(int16_t identifier, ContainerObject* container, Rect rect, bool movesVertically)
    : m_movesVertically(movesVertically) {
    m_kindCode = ObjectKindSplitterBar;
    m_fieldId = identifier;
    SetRect(rect);
    m_pen.Set(1, 1, TrackLinePattern);
    m_entered = 0;
    m_noFocus = 1;
    m_noKeys = 1;
    Point last{0, 0};
    MainLoopValues().mousePoint(last);
    m_startPoint = m_currentPoint = last;
    if (container != nullptr)
        container->LinkChild(this, nullptr);
}

void SplitterBar::SetPen(const PenSpec& pen, ColourValue colour) {
    m_pen = pen;
    m_lineColour = colour;
}

void SplitterBar::SetLimits(int16_t largest, int16_t smallest) {
    // A refused pair leaves the earlier limits in force.
    if (smallest >= largest)
        return;
    m_largest = largest;
    m_smallest = smallest;
}

void SplitterBar::MoveTo(Point point) {
    int offset = m_movesVertically ? point.y - m_startPoint.y : point.x - m_startPoint.x;
    // With limits of -30 and 50, a start at 100 and a pointer at 180, the offset of 80 becomes 50.
    offset = std::clamp<int>(offset, m_smallest, m_largest);
    // Each move starts again from m_rect, so offsets do not add up from one call to the next.
    m_trackingRect = m_rect;
    if (m_movesVertically)
        m_trackingRect.Offset(0, static_cast<int16_t>(offset));
    else
        m_trackingRect.Offset(static_cast<int16_t>(offset), 0);
    m_offset = static_cast<int16_t>(offset);
}

void SplitterBar::DrawTrackLine() {
    VisualObject* parent = m_parent != nullptr ? m_parent : this;
    ViewCursor cursor;
    Rect piece{}, clip{};
    while (parent->NextPaintClip(cursor, piece, clip)) {
        DrawingPort& port = parent->m_port;
        port.SetClipRect(clip);
        port.FrameRect(m_trackingRect, m_lineColour, m_pen, TrackLineRaster);
        port.ReleaseContext();
    }
}

bool SplitterBar::PollPointer(Point& point) const {
    bool held = MainLoopValues().isMouseButtonStillDown(point, true);
    platform::POINT p{point.x, point.y};
    platform::HWND main = MainLoopValues().window();
    platform::HWND own = m_nativeWindow != nullptr ? m_nativeWindow->m_window : nullptr;
    // The polled point is taken as relative to the main window and is converted only when the bar
    // sits in a different one.
    if (main != nullptr && own != nullptr && main != own)
        platform::MapWindowPoints(main, own, &p, 1);
    point = Point{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
    return held;
}

int16_t SplitterBar::Track() {
    m_trackingRect = m_rect;
    m_offset = 0;
    Point point{0, 0};
    bool held = PollPointer(point);
    m_startPoint = m_currentPoint = point;
    DrawTrackLine();
    while (held) {
        // The button state is read before the test for an unmoved pointer, so a release without
        // movement still ends the loop.
        held = PollPointer(point);
        if (point.x == m_currentPoint.x && point.y == m_currentPoint.y)
            continue;
        // The erase must use the rectangle that was drawn, so it comes before MoveTo changes it.
        EraseTrackLine();
        m_currentPoint = point;
        MoveTo(point);
        DrawTrackLine();
    }
    EraseTrackLine();
    int16_t along = m_movesVertically ? m_currentPoint.y : m_currentPoint.x;
    int16_t start = m_movesVertically ? m_startPoint.y : m_startPoint.x;
    // When both limits are above 0, MoveTo gives a nonzero offset even at the start point; with
    // limits of 10 and 50 it gives 10. Releasing there must count as no move.
    if (along == start)
        m_offset = 0;
    if (EventHookManager* hooks = ActiveEventHookManager()) {
        int16_t old = m_movesVertically ? m_rect.top : m_rect.left;
        // The hook gets the old and the new edge, such as 100 and 120 for an offset of 20, and it
        // is called for an offset of 0 too.
        hooks->ReportWindowEvent(m_nativeWindow, HookSplitterMoved, old, old + m_offset);
    }
    return m_offset;
}

void SplitterBar::PaintSelf(const ViewCursor& cursor, Rect piece, bool frameOnly) {
    VisualObject::PaintSelf(cursor, piece, frameOnly);
}

void SplitterBar::UpdateScrollFlags() {
    VisualObject::UpdateScrollFlags();
    // Set again after the base class has run, so that its result for these two flags cannot stand.
    m_noFocus = 1;
    m_noKeys = 1;
}

void SplitterBar::UpdateCursor(Point point) {
    // A bar without a native window counts as shown; only a window known to be hidden skips the
    // search.
    bool windowShown = m_nativeWindow == nullptr || m_nativeWindow->m_window == nullptr ||
                       platform::IsWindowVisible(m_nativeWindow->m_window);
    if (windowShown) {
        ViewCursor cursor;
        Rect piece{}, clip{};
        while (NextPaintClip(cursor, piece, clip)) {
            if (clip.ContainsPoint(point)) {
                SetCursorShape(m_movesVertically ? SplitterCursorVertical : SplitterCursorHorizontal);
                return;
            }
        }
    }
    SetCursorShape(1);
}

void SplitterBar::TrackMouse(int16_t, Point, int32_t, int32_t, uint32_t keys, bool, ActionResult& result) {
    result.Replace(NewFieldEvent22WithValue(this, FieldEventClick, keys));
}
