#include "shell/native_windows/ruler.h"

#include <algorithm>

#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/painting.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/native_windows/visual_object.h"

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

platform::HWND OwnerWindow(const VisualObject& owner) {
    return owner.m_nativeWindow != nullptr ? owner.m_nativeWindow->m_window : nullptr;
}

} // namespace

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

void Ruler::Paint(platform::HDC dc, Rect piece) const {
    // The scale itself comes from the icon store's ruler bitmaps; the strip
    // and its inner edge are drawn here.
    Rect strip = StripRect(piece);
    Fill(dc, strip, 0xFFFFFF);
    if (IsVertical())
        Fill(dc, Rect::Make(strip.right - 1, strip.top, strip.right, strip.bottom), RulerShadow);
    else
        Fill(dc, Rect::Make(strip.left, strip.bottom - 1, strip.right, strip.bottom), RulerShadow);
}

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
    m_rangeShown = 0;
}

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
    if (m_markerShown && show && position == m_markerPosition)
        return;
    platform::HDC dc = platform::GetDC(window);
    if (m_markerShown) {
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
