/*
 * Everything is painted straight onto the caller's context with solid fills, single pixels or
 * DrawText, and no pen, brush or font is selected into it. Edges rest on FillSystemColour: one
 * helper draws a single ring, and the raised and sunken forms nest two of them. Glyphs are set
 * pixel by pixel in a COLORREF, while fills, edges and text take a system colour index. Drawing
 * text leaves its colour set on the context.
 */
#include "platform/gui/control_drawing.h"

#include <string>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"

namespace platform::gui {

namespace {

// One-pixel lines: topLeft on the top and left edges, bottomRight on the
// bottom and right.
void Edge(HDC dc, const RECT& rect, int topLeft, int bottomRight) {
    // The top and left strips stop one pixel short, so the top-right and bottom-left corners
    // belong to bottomRight. In a 10 by 10 rect at the origin the top strip covers x 0 to 8 and
    // the right strip x 9.
    FillSystemColour(dc, RECT{rect.left, rect.top, rect.right - 1, rect.top + 1}, topLeft);
    FillSystemColour(dc, RECT{rect.left, rect.top, rect.left + 1, rect.bottom - 1}, topLeft);
    FillSystemColour(dc, RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, bottomRight);
    FillSystemColour(dc, RECT{rect.right - 1, rect.top, rect.right, rect.bottom}, bottomRight);
}

RECT Inset(RECT rect, int by) {
    rect.left += by;
    rect.top += by;
    rect.right -= by;
    rect.bottom -= by;
    return rect;
}

// The right end is exclusive, so callers pass the last pixel plus one.
void SolidLine(HDC dc, int left, int top, int right, COLORREF colour) {
    for (int x = left; x < right; ++x)
        SetPixel(dc, x, top, colour);
}

} // namespace

void FillSystemColour(HDC dc, const RECT& rect, int colour) {
    // Empty or inverted rects are skipped; Edge produces them when its rect is only one pixel wide
    // or high.
    if (rect.right > rect.left && rect.bottom > rect.top)
        FillRect(dc, &rect, GetSysColorBrush(colour));
}

void DrawRaisedEdge(HDC dc, const RECT& rect) {
    Edge(dc, rect, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
    Edge(dc, Inset(rect, 1), COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

void DrawSunkenEdge(HDC dc, const RECT& rect) {
    Edge(dc, rect, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    Edge(dc, Inset(rect, 1), COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

void DrawButtonFace(HDC dc, const RECT& rect, bool pressed) {
    FillSystemColour(dc, rect, COLOR_BTNFACE);
    if (pressed) {
        Edge(dc, rect, COLOR_BTNSHADOW, COLOR_BTNSHADOW);
        return;
    }
    DrawRaisedEdge(dc, rect);
}

void DrawArrowGlyph(HDC dc, const RECT& rect, ArrowDirection direction, int size, COLORREF colour) {
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    bool vertical = direction == ArrowDirection::Up || direction == ArrowDirection::Down;
    int cx = rect.left + width / 2;
    int cy = rect.top + height / 2;
    // Row i of the triangle (0 at the tip) is 2i + 1 pixels across.
    for (int i = 0; i < size; ++i) {
        int half = i;
        if (vertical) {
            // The tip sits size / 2 from the centre and rows grow towards the base. With size 4
            // and cy 10, Up fills rows 8 to 11 from the tip down, and Down fills rows 12 to 9 from
            // the tip up.
            int y = direction == ArrowDirection::Up ? cy - size / 2 + i : cy + size / 2 - i;
            SolidLine(dc, cx - half, y, cx + half + 1, colour);
        } else {
            int x = direction == ArrowDirection::Left ? cx - size / 2 + i : cx + size / 2 - i;
            for (int y = cy - half; y <= cy + half; ++y)
                SetPixel(dc, x, y, colour);
        }
    }
}

void DrawItemText(HDC dc, const char* text, RECT rect, UINT format, int colour, bool embossed) {
    int length = static_cast<int>(std::char_traits<char>::length(text));
    if (embossed) {
        RECT shadow = rect;
        shadow.left += 1;
        shadow.top += 1;
        shadow.right += 1;
        shadow.bottom += 1;
        // The highlight copy goes first so that the real text covers it where they overlap.
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawText(dc, text, length, &shadow, format);
    }
    SetTextColor(dc, GetSysColor(colour));
    DrawText(dc, text, length, &rect, format);
}

void DrawCheckGlyph(HDC dc, const RECT& rect, COLORREF colour) {
    int cx = rect.left + (rect.right - rect.left) / 2;
    int cy = rect.top + (rect.bottom - rect.top) / 2;
    // A short stroke down to the right, then a long one up to the right, two
    // pixels thick.
    for (int i = 0; i < 3; ++i)
        for (int t = 0; t < 2; ++t)
            SetPixel(dc, cx - 3 + i, cy - 1 + i + t, colour);
    // The long stroke starts on the pixel where the short one ended, (cx - 1, cy + 1), and climbs
    // to (cx + 3, cy - 3).
    for (int i = 0; i < 5; ++i)
        for (int t = 0; t < 2; ++t)
            SetPixel(dc, cx - 1 + i, cy + 1 - i + t, colour);
}

} // namespace platform::gui
