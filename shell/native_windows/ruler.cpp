/*
 * Draws the rulers of a window object, the marker and range lines over them, and runs the mouse
 * drag that sets their origin. StripRect gives the place that painting, invalidation and the lines
 * start from. Units and origin offsets live in the icon store and are shared by the rulers of
 * every window, so a change is made there first and then announced to all windows. The lines are
 * inverted straight on the window, outside a paint, so the shown flags and stored rectangles have
 * to match what is on the screen.
 */
#include "shell/native_windows/ruler.h"

#include <algorithm>

#include "core/host/main_loop_values.h"
#include "core/text/cursor_shape.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/icon_store.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"
#include "shell/native_windows/window_layers.h"

namespace {

constexpr uint32_t RulerShadow = 0x404040;

void Fill(platform::HDC dc, Rect rect, uint32_t colour) {
    if (rect.IsEmpty())
        return;
    platform::RECT r = rect.ToRECT();
    platform::HBRUSH brush = platform::CreateSolidBrush(colour);
    platform::FillRect(dc, &r, brush);
    platform::DeleteObject(brush);
}

// Null while the owner has no native window; the callers then return without drawing.
platform::HWND OwnerWindow(const VisualObject& owner) {
    return owner.m_nativeWindow != nullptr ? owner.m_nativeWindow->m_window : nullptr;
}

} // namespace

// For a piece at left 100 and top 50 whose owner has both rulers, a thickness of 18 and a part
// shift of 31, the vertical strip starts at 50 + 18 + 31 = 99 and spans 100 to 119. The one extra
// column holds the shadow line.
Rect Ruler::StripRect(Rect piece) const {
    const VisualObject& owner = *m_owner;
    if (IsVertical()) {
        int16_t top = static_cast<int16_t>(piece.top + (owner.m_horizontalRuler ? RulerThickness : 0) +
                                           RulerPartShift(owner, true));
        return Rect::Make(piece.left, top, piece.left + RulerThickness + 1, piece.bottom);
    }
    int16_t left = static_cast<int16_t>(piece.left + (owner.m_verticalRuler ? RulerThickness : 0) +
                                        RulerPartShift(owner, false));
    return Rect::Make(left, piece.top, piece.right, piece.top + RulerThickness);
}

Ruler::Ruler(VisualObject* owner, bool vertical) : m_owner(owner), m_vertical(vertical ? 1 : 0) {
    // Without an icon store the handle stays 0, and Paint then leaves out the scale.
    if (TheIconStore() != nullptr)
        m_bitmap = vertical ? RulerBitmapVertical : RulerBitmapHorizontal;
    RefreshOrigin();
}

void Ruler::RefreshOrigin() {
    IconStore* store = TheIconStore();
    m_originOffset = store != nullptr ? store->Rulers().OriginOffset(IsVertical()) : 0;
}

// White goes down first, then the shadow line on the edge that faces the content, then the scale
// over both, so a missing or short scale still leaves a finished strip.
void Ruler::Paint(platform::HDC dc, Rect piece) const {
    Rect strip = StripRect(piece);
    Fill(dc, strip, 0xFFFFFF);
    if (IsVertical())
        Fill(dc, Rect::Make(strip.right - 1, strip.top, strip.right, strip.bottom), RulerShadow);
    else
        Fill(dc, Rect::Make(strip.left, strip.bottom - 1, strip.right, strip.bottom), RulerShadow);
    IconStore* store = TheIconStore();
    OffscreenBitmap* scale =
        store != nullptr && m_bitmap != 0 ? store->Rulers().Scale(IsVertical()) : nullptr;
    if (scale == nullptr)
        return;
    // The scale's pixel that shows at the strip's start: its zero moved by
    // the origin offset and the content scrolled past.
    const VisualObject& owner = *m_owner;
    // The scrolled origin is counted in steps, so it is multiplied by the step to get pixels. A
    // step below 1 counts as 1, which keeps the scrolling from being lost.
    int32_t scrolled = IsVertical() ? owner.ScrolledOriginV() * std::max<int16_t>(1, owner.m_verticalStep)
                                    : owner.ScrolledOriginH() * std::max<int16_t>(1, owner.m_horizontalStep);
    int32_t first = RulerScaleLead - m_originOffset + scrolled;
    int32_t length = IsVertical() ? strip.Height() : strip.Width();
    // Only the part the scale covers is copied; beyond it the strip stays
    // white.
    int32_t skip = std::max<int32_t>(0, -first);
    // Supposing a scale of 1000 pixels and a strip of 300, a first of -20 skips 20 white pixels
    // and copies 280 from the scale's start; a first of 900 skips none and copies the last 100.
    int32_t shown = std::min<int32_t>(length, RulerScaleLength - first) - skip;
    if (shown <= 0)
        return;
    // The bitmap stays selected until DeselectFrom below, so no return may come between the two.
    platform::HDC source = scale->SelectInto(false);
    if (IsVertical())
        platform::BitBlt(dc, strip.left, strip.top + skip, RulerScaleWidth, shown, source, 0, first + skip,
                         platform::SRCCOPY);
    else
        platform::BitBlt(dc, strip.left + skip, strip.top, shown, RulerScaleHeight, source, first + skip, 0,
                         platform::SRCCOPY);
    scale->DeselectFrom();
}

void PaintRulerCornerBitmap(platform::HDC dc, Rect corner) {
    IconStore* store = TheIconStore();
    OffscreenBitmap* bitmap = store != nullptr ? store->Rulers().Corner() : nullptr;
    if (bitmap == nullptr)
        return;
    // White leaves the face as it is; the name shows in black.
    platform::HDC source = bitmap->SelectInto(false);
    platform::BitBlt(dc, corner.left, corner.top, RulerCornerSize, RulerCornerSize, source, 0, 0,
                     platform::SRCAND);
    bitmap->DeselectFrom();
}

// Nothing is drawn here: each visible piece of the strip is marked for the next paint, with its
// background erased.
void Ruler::Redraw() {
    platform::HWND window = OwnerWindow(*m_owner);
    if (window == nullptr)
        return;
    ViewCursor cursor;
    Rect piece;
    while (m_owner->NextPaintPiece(cursor, piece)) {
        platform::RECT r = StripRect(piece).ToRECT();
        platform::InvalidateRect(window, &r, true);
    }
    // The repaint draws the strip without the lines.
    m_markerShown = 0;
    // If a flag stayed set, the next move would invert a line that the repaint had already
    // removed, and so draw a stray one.
    m_rangeShown = 0;
}

// The strips beside the box are not touched, so the marker and range flags keep their values.
void Ruler::InvalidateBox() {
    platform::HWND window = OwnerWindow(*m_owner);
    if (window == nullptr)
        return;
    ViewCursor cursor;
    Rect piece;
    while (m_owner->NextPaintPiece(cursor, piece)) {
        platform::RECT r =
            Rect::Make(piece.left, piece.top, piece.left + RulerThickness, piece.top + RulerThickness)
                .ToRECT();
        platform::InvalidateRect(window, &r, true);
    }
}

// The line is placed from the owner's whole rectangle, not from a piece. With the owner's left
// edge at 100 and a thickness of 18, a pointer at 105 gives a line at 118. It ends one pixel
// before the strip does, which spares the shadow line.
Rect Ruler::MarkerRect(int16_t position) const {
    Rect strip = StripRect(m_owner->m_rect);
    if (IsVertical()) {
        auto y = static_cast<int16_t>(std::max<int>(position, m_owner->m_rect.top + RulerThickness));
        return Rect::Make(strip.left, y, strip.right - 1, y + 1);
    }
    auto x = static_cast<int16_t>(std::max<int>(position, m_owner->m_rect.left + RulerThickness));
    return Rect::Make(x, strip.top, x + 1, strip.bottom - 1);
}

void Ruler::ShowPosition(Point point, bool show) {
    platform::HWND window = OwnerWindow(*m_owner);
    if (window == nullptr)
        return;
    int16_t position = IsVertical() ? point.y : point.x;
    // A marker that is already in place is left alone, so it does not flicker while the pointer
    // moves across the other axis.
    if (m_markerShown && show && position == m_markerPosition)
        return;
    platform::HDC dc = platform::GetDC(window);
    if (m_markerShown) {
        // The stored rectangle is used, not a new one from the old position: inverting restores
        // the screen only on exactly the same pixels, and the owner may have moved since.
        platform::RECT old = m_markerRect.ToRECT();
        platform::InvertRect(dc, &old);
        m_markerShown = 0;
    }
    if (show) {
        m_markerPosition = position;
        m_markerRect = MarkerRect(position);
        platform::RECT now = m_markerRect.ToRECT();
        platform::InvertRect(dc, &now);
        m_markerShown = 1;
    }
    platform::ReleaseDC(window, dc);
}

void Ruler::ShowRange(Rect range) {
    platform::HWND window = OwnerWindow(*m_owner);
    if (window == nullptr)
        return;
    platform::HDC dc = platform::GetDC(window);
    if (m_rangeShown) {
        // As with the marker, the stored lines are inverted again, whatever the new range is.
        for (Rect line : m_rangeLines) {
            platform::RECT r = line.ToRECT();
            platform::InvertRect(dc, &r);
        }
        m_rangeShown = 0;
    }
    if (!range.IsEmpty()) {
        m_rangeLines[0] = MarkerRect(IsVertical() ? range.top : range.left);
        m_rangeLines[1] = MarkerRect(IsVertical() ? range.bottom : range.right);
        for (Rect line : m_rangeLines) {
            platform::RECT r = line.ToRECT();
            platform::InvertRect(dc, &r);
        }
        m_rangeShown = 1;
    }
    platform::ReleaseDC(window, dc);
}

// Both window lists are walked, leaving out closed windows and those without content. The next
// link is read after the notice, so handling the notice must not free the window.
void NotifyRulersChangedEverywhere() {
    WindowLayers& layers = Layers();
    for (NativeWindow* first : {layers.floatingFirst, layers.normalFirst})
        for (NativeWindow* w = first; w != nullptr; w = w->m_next)
            if (!w->m_closed && w->m_content != nullptr)
                w->m_content->Notify(NotifyRulersChanged, 0, 0);
}

void ToggleMeasureUnits(IconStore& store) {
    // The store changes before the notice goes out, because rulers that take their values again on
    // the notice must find the new ones.
    store.Rulers().ToggleUnits();
    NotifyRulersChangedEverywhere();
}

namespace {

// The cursor shape a drag shows, and the one before it put back afterwards
// (an unwind too).
class CursorShapeForDrag {
public:
    // The present shape is read before the new one is set, since members are initialised before
    // the body runs.
    explicit CursorShapeForDrag(int32_t shape) : m_previous(CurrentCursorShape()) { SetCursorShape(shape); }
    ~CursorShapeForDrag() { SetCursorShape(m_previous); }
    CursorShapeForDrag(const CursorShapeForDrag&) = delete;
    CursorShapeForDrag& operator=(const CursorShapeForDrag&) = delete;

private:
    int32_t m_previous;
};

// A point of the main window's client area in the coordinates of a window.
Point FromMainWindow(Point point, platform::HWND window) {
    // The conversion goes through screen coordinates. Without a main window the point is taken as
    // being in screen coordinates already.
    platform::POINT p{point.x, point.y};
    if (platform::HWND main = MainLoopValues().window())
        platform::ClientToScreen(main, &p);
    platform::ScreenToClient(window, &p);
    return Point{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
}

// The origin offset a release at a coordinate gives: from the strip's start,
// 0 before it.
int16_t OriginAt(int16_t position, int16_t start) {
    // With the strip starting at 118, a release at 150 gives 32 and one at 100 gives 0.
    return static_cast<int16_t>(std::max(0, position - start));
}

} // namespace

// A right press switches the units and is done. A left press runs its own loop until the button is
// released, so the call returns only after the drag.
void VisualObject::DragRulerOrigin(Rect corner, bool rightButton) {
    IconStore* store = TheIconStore();
    platform::HWND window = OwnerWindow(*this);
    if (store == nullptr || window == nullptr)
        return;
    if (rightButton) {
        ToggleMeasureUnits(*store);
        return;
    }
    Ruler* rulers[2] = {m_horizontalRulerObject.get(), m_verticalRulerObject.get()};
    Point point{0, 0};
    {
        CursorShapeForDrag cross(CursorCode::Cross);
        bool held = true;
        while (held) {
            // The pass that finds the button released still converts the point and then takes the
            // markers off, so the loop leaves the release position in point and no line on the
            // screen.
            held = MainLoopValues().isMouseButtonStillDown(point, true);
            point = FromMainWindow(point, window);
            for (Ruler* ruler : rulers)
                if (ruler != nullptr)
                    ruler->ShowPosition(point, held);
        }
    }
    // Letting go inside the corner box puts the origins back to 0.
    bool reset = corner.ContainsPoint(point);
    for (Ruler* ruler : rulers) {
        // An orientation without a ruler here keeps the offset it has in the store.
        if (ruler == nullptr)
            continue;
        bool vertical = ruler->IsVertical();
        Rect strip = ruler->StripRect(m_rect);
        int16_t offset =
            reset ? 0 : OriginAt(vertical ? point.y : point.x, vertical ? strip.top : strip.left);
        store->Rulers().SetOriginOffset(vertical, offset);
    }
    // The offsets are shared, so the rulers of other windows have to follow too.
    NotifyRulersChangedEverywhere();
}
