// The drawing operations of DrawingPort: lines, frames, fills, erasing,
// inverting, pixels, focus rectangles, check marks and text.
#include <algorithm>
#include <cstring>

#include "core/host/debugger_services.h"
#include "core/memory/counted_string.h"
#include "library/manage/open_libraries.h"
#include "method/text_capture.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/region.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/visual_object.h"

using namespace platform;

namespace {

// While the debugger's text capture is on, nothing is drawn.
bool IsTextCaptureOn() {
    // Read afresh on each call, so switching the capture on or off takes effect with the next
    // drawing operation.
    return DebuggerServices().textCaptureOn();
}

// Rounded rectangles and ellipses made into regions are at least two
// pixels each way.
Rect AtLeastTwo(Rect rect) {
    // Top and left stay where they are; bottom or right moves. A rect with top 10 and bottom 11
    // gets bottom 12, and one whose bottom lies above its top is also brought to top + 2.
    if (rect.bottom - rect.top < 2)
        rect.bottom = static_cast<int16_t>(rect.top + 2);
    if (rect.right - rect.left < 2)
        rect.right = static_cast<int16_t>(rect.left + 2);
    return rect;
}

// Decides between the two ways outlines are made here. A true result means a GDI pen drawn through
// PenSelection; grey and the two patterned modes give false, and the shape is then built as a
// region and painted with a pattern brush.
bool UsesGdiPen(const PenSpec& pen) {
    return pen.pattern != PenGrey && pen.mode != PenModePatterned && pen.mode != PenModePatterned39;
}

// Meant for pens that UsesGdiPen turns down. The mode is tested before anything else, so a grey
// pen in mode PenModePatterned39 gets PatternBitmap38 too; the remaining cases share the grey
// bitmap.
int16_t OutlinePattern(const PenSpec& pen) {
    return pen.mode == PenModePatterned39 ? PatternBitmap38 : PatternGreyBitmap;
}

// Owns the one setup that may be open, whichever port began it. BeginDrawingSetup replaces it and
// EndDrawingSetup deletes it; null means none is open.
DrawingSetup* g_currentSetup = nullptr;

} // namespace

// --- Lines and outlines ---

void DrawingPort::DrawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, ColourValue colour,
                           const PenSpec& pen, int16_t rasterCode) {
    if (IsTextCaptureOn())
        return;
    colour = ResolveDefaultColour(colour);
    if (!UsesGdiPen(pen)) {
        // A grey pen overrides the caller's colour, even one given explicitly; the patterned modes
        // keep it.
        if (pen.pattern == PenGrey)
            colour = LightGrey;
        ::Polygon polygon;
        // A slanting line becomes a parallelogram one pixel high: the two end points, then the
        // same two moved down by 1 in reverse order, so that the outline does not cross itself.
        if (x1 != x2 && y1 != y2) {
            polygon.SetPoint(1, x1, y1);
            polygon.SetPoint(2, x2, y2);
            polygon.SetPoint(3, x2, static_cast<int16_t>(y2 + 1));
            polygon.SetPoint(4, x1, static_cast<int16_t>(y1 + 1));
        } else {
            // An upright or level line has no area, so it is widened by one pixel to give the
            // region something to fill. (10,5)-(20,5) becomes the rectangle 10..20 by 5..6,
            // (10,5)-(10,20) becomes 10..11 by 5..20, and two equal points become a single pixel
            // square.
            if (x1 == x2)
                ++x2;
            if (y1 == y2)
                ++y2;
            polygon.SetPoint(1, x1, y1);
            polygon.SetPoint(2, x2, y1);
            polygon.SetPoint(3, x2, y2);
            polygon.SetPoint(4, x1, y2);
        }
        Region region;
        region.SetPolygon(polygon);
        // The gaps of the pattern are painted White here, whereas the framed shapes below take the
        // port's m_backColour.
        FillRegion(region, colour, White, OutlinePattern(pen), rasterCode);
        return;
    }
    POINT points[2] = {{x1, y1}, {x2, y2}};
    PenSelection selection;
    // The drawing calls take their coordinates from the array that was handed to Select, not from
    // the parameters. They must also come before Restore, as they need the selected pen.
    selection.Select(ContextDc(), colour, pen, m_window, rasterCode, points);
    MoveToEx(selection.access.dc, points[0].x, points[0].y, nullptr);
    // LineTo stops short of its end point, so the pixel at the second point is not drawn by a thin
    // pen.
    LineTo(selection.access.dc, points[1].x, points[1].y);
    selection.Restore();
}

void DrawingPort::FrameRect(Rect rect, ColourValue colour, const PenSpec& pen, int16_t rasterCode) {
    if (IsTextCaptureOn())
        return;
    colour = ResolveDefaultColour(colour);
    if (!UsesGdiPen(pen)) {
        if (pen.pattern == PenGrey)
            colour = LightGrey;
        ::Polygon polygon;
        // Point numbers start at 1. The fifth point repeats the first to close the outline.
        polygon.SetPoint(1, rect.left, rect.top);
        polygon.SetPoint(2, rect.right, rect.top);
        polygon.SetPoint(3, rect.right, rect.bottom);
        polygon.SetPoint(4, rect.left, rect.bottom);
        polygon.SetPoint(5, rect.left, rect.top);
        Region region;
        region.SetPolygon(polygon);
        // The region is framed one pixel thick, so the pen's width and height play no part on this
        // path.
        FrameRegion(region, colour, OutlinePattern(pen), rasterCode);
        return;
    }
    POINT points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    PenSelection selection;
    selection.Select(ContextDc(), colour, pen, m_window, rasterCode, points);
    // GDI's Rectangle also fills its inside with the selected brush. The pen selection puts the
    // null brush in, so what lies within the frame is kept. Right and bottom are exclusive.
    Rectangle(selection.access.dc, points[0].x, points[0].y, points[1].x, points[1].y);
    selection.Restore();
}

// Moves each side inwards by half of the pen's size less one, so that a thick pen centred on the
// outline stays within the caller's rect. The left and right sides go by pen.height, top and
// bottom by pen.width. A size of 1 or 2 moves nothing; 3 moves a side by 1 and 5 by 2.
void DrawingPort::FrameRectInside(Rect rect, ColourValue colour, const PenSpec& pen, int16_t rasterCode) {
    int16_t across = static_cast<int16_t>((pen.height - 1) / 2);
    int16_t down = static_cast<int16_t>((pen.width - 1) / 2);
    rect.left = static_cast<int16_t>(rect.left + across);
    rect.right = static_cast<int16_t>(rect.right - across);
    rect.top = static_cast<int16_t>(rect.top + down);
    rect.bottom = static_cast<int16_t>(rect.bottom - down);
    FrameRect(rect, colour, pen, rasterCode);
}

void DrawingPort::DrawRoundRect(Rect rect, Point corner, ColourValue colour, const PenSpec& pen,
                                int16_t rasterCode) {
    if (IsTextCaptureOn())
        return;
    colour = ResolveDefaultColour(colour);
    if (!UsesGdiPen(pen)) {
        if (pen.pattern == PenGrey)
            colour = LightGrey;
        // The widened rect serves the region alone; the GDI pen path below uses the rect as given.
        Region region = Region::FromRoundRect(AtLeastTwo(rect), corner);
        FrameRegionWithBack(region, colour, m_backColour, OutlinePattern(pen), rasterCode);
        return;
    }
    POINT points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    PenSelection selection;
    selection.Select(ContextDc(), colour, pen, m_window, rasterCode, points);
    // The corner values are the full width and height of the ellipse that rounds the corners, not
    // its radii.
    RoundRect(selection.access.dc, points[0].x, points[0].y, points[1].x, points[1].y, corner.x, corner.y);
    selection.Restore();
}

void DrawingPort::DrawOval(Rect rect, ColourValue colour, const PenSpec& pen, int16_t rasterCode) {
    if (IsTextCaptureOn())
        return;
    colour = ResolveDefaultColour(colour);
    if (!UsesGdiPen(pen)) {
        if (pen.pattern == PenGrey)
            colour = LightGrey;
        // Same split as DrawRoundRect: a region with a pattern brush for pens GDI cannot supply,
        // else GDI's own shape with the null brush inside.
        Region region = Region::FromEllipse(AtLeastTwo(rect));
        FrameRegionWithBack(region, colour, m_backColour, OutlinePattern(pen), rasterCode);
        return;
    }
    POINT points[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    PenSelection selection;
    selection.Select(ContextDc(), colour, pen, m_window, rasterCode, points);
    Ellipse(selection.access.dc, points[0].x, points[0].y, points[1].x, points[1].y);
    selection.Restore();
}

// The shared end of the region outlines. It does not test the text capture itself, so a caller has
// to do so first, as DrawRoundRect, DrawOval and FrameRegion do.
void DrawingPort::FrameRegionWithBack(const Region& region, ColourValue fore, ColourValue back,
                                      int16_t pattern, int16_t rasterCode) {
    if (pattern == PatternNone)
        return;
    // Changes the local copies of the colours, so the caller's values are untouched.
    ResolveDefaultColours(fore, back, pattern);
    BrushSelection selection;
    selection.Select(ContextDc(), fore, pattern, back, m_window, rasterCode);
    // The last two arguments are the widths of the brush strokes across and down: a frame of one
    // pixel. The brush belongs to the selection and is valid until Restore.
    FrameRgn(selection.access.dc, region.Handle(), selection.brush, 1, 1);
    selection.Restore();
}

void DrawingPort::FrameRegion(const Region& region, ColourValue fore, int16_t pattern, int16_t rasterCode) {
    if (IsTextCaptureOn())
        return;
    FrameRegionWithBack(region, fore, m_backColour, pattern, rasterCode);
}

void DrawingPort::SetPixel(int16_t x, int16_t y) {
    HDC dc = ContextDc();
    // The port's frame colour is used, with the default replaced first; the palette match then
    // works on the device context that is really drawn on, so it has to follow Acquire.
    ColourValue colour = ResolveDefaultColour(m_frameColour);
    DcAccess access;
    access.Acquire(dc, m_window);
    MatchPaletteColour(access.dc, colour);
    // The qualifier is needed: inside the class the plain name finds this method, not the
    // platform's function.
    platform::SetPixel(access.dc, x, y, colour);
    access.Release();
}

void DrawingPort::DrawCheckMark(Point first, Point second) {
    PenSpec pen;
    pen.SetSolid(1);
    PenSelection selection;
    selection.Select(ContextDc(), Black, pen, m_window, 0);
    HDC dc = selection.access.dc;
    // A short stroke down to the right, then a long one up at 45 degrees, because the long stroke
    // runs as far across as the mark is high. With first (10,10) and second.y 18 it goes (10,16),
    // (12,18), (20,10). second.x is not used.
    MoveToEx(dc, first.x, second.y - 2, nullptr);
    LineTo(dc, first.x + 2, second.y);
    LineTo(dc, first.x + (second.y - first.y) + 2, first.y);
    selection.Restore();
}

// --- Fills ---

void DrawingPort::FillRegionHandle(HRGN region, ColourValue fore, ColourValue back, int16_t pattern,
                                   int16_t rasterCode) {
    // All region fills end here, and both the capture and a null region are dealt with in this one
    // test. The region handle is only borrowed; the caller keeps it.
    if (IsTextCaptureOn() || pattern == PatternNone || !region)
        return;
    ResolveDefaultColours(fore, back, pattern);
    BrushSelection selection;
    // The selection supplies the brush and the device context together, so the fill has to be done
    // between Select and Restore.
    selection.Select(ContextDc(), fore, pattern, back, m_window, rasterCode);
    FillRgn(selection.access.dc, region, selection.brush);
    selection.Restore();
}

void DrawingPort::FillRect(Rect rect, ColourValue fore, ColourValue back, int16_t pattern,
                           int16_t rasterCode) {
    if (IsTextCaptureOn() || pattern == PatternNone)
        return;
    ResolveDefaultColours(fore, back, pattern);
    BrushSelection selection;
    selection.Select(ContextDc(), fore, pattern, back, m_window, rasterCode);
    // The platform's FillRect leaves out the right column and bottom row: a rect from 10 to 20
    // fills pixels 10 to 19.
    RECT r = rect.ToRECT();
    platform::FillRect(selection.access.dc, &r, selection.brush);
    selection.Restore();
}

void DrawingPort::FillRoundRect(Rect rect, Point corner, ColourValue fore, ColourValue back, int16_t pattern,
                                int16_t rasterCode) {
    // FillRegionHandle makes the same test; doing it here as well saves building a region that
    // would not be painted.
    if (IsTextCaptureOn() || pattern == PatternNone)
        return;
    Region region = Region::FromRoundRect(AtLeastTwo(rect), corner);
    FillRegionHandle(region.Handle(), fore, back, pattern, rasterCode);
}

void DrawingPort::FillOval(Rect rect, ColourValue fore, ColourValue back, int16_t pattern,
                           int16_t rasterCode) {
    if (IsTextCaptureOn() || pattern == PatternNone)
        return;
    Region region = Region::FromEllipse(AtLeastTwo(rect));
    FillRegionHandle(region.Handle(), fore, back, pattern, rasterCode);
}

void DrawingPort::FillRegion(const Region& region, ColourValue fore, ColourValue back, int16_t pattern,
                             int16_t rasterCode) {
    FillRegionHandle(region.Handle(), fore, back, pattern, rasterCode);
}

// Picks what the Erase methods paint with. Pattern 0 together with m_backFill gives a plain fill,
// with the back colour as both colours; otherwise the port's own colours and pattern apply. All
// three outputs are set on both paths, which the callers rely on, as they pass uninitialised
// variables.
void DrawingPort::EraseValues(ColourValue& fore, ColourValue& back, int16_t& pattern) const {
    if (m_fillPattern == 0 && m_backFill) {
        fore = back = m_backColour;
        pattern = 0;
    } else {
        fore = m_foreColour;
        back = m_backColour;
        pattern = m_fillPattern;
    }
}

// The Erase methods have no capture test of their own. They leave that, the PatternNone case and
// the default colours to the Fill method they call.
void DrawingPort::EraseRect(Rect rect) {
    ColourValue fore, back;
    int16_t pattern;
    EraseValues(fore, back, pattern);
    FillRect(rect, fore, back, pattern, 0);
}

void DrawingPort::EraseRoundRect(Rect rect, Point corner) {
    ColourValue fore, back;
    int16_t pattern;
    EraseValues(fore, back, pattern);
    FillRoundRect(rect, corner, fore, back, pattern, 0);
}

void DrawingPort::EraseOval(Rect rect) {
    ColourValue fore, back;
    int16_t pattern;
    EraseValues(fore, back, pattern);
    FillOval(rect, fore, back, pattern, 0);
}

void DrawingPort::EraseRegion(const Region& region) {
    ColourValue fore, back;
    int16_t pattern;
    EraseValues(fore, back, pattern);
    FillRegion(region, fore, back, pattern, 0);
}

// --- Inverting ---

void DrawingPort::InvertRect(Rect rect) {
    if (IsTextCaptureOn())
        return;
    DcAccess access;
    access.Acquire(ContextDc(), m_window);
    RECT r = rect.ToRECT();
    // Flips the colour bits of what is already there, so the same call a second time restores the
    // picture. No colour or brush has to be selected.
    platform::InvertRect(access.dc, &r);
    access.Release();
}

void DrawingPort::InvertRoundRect(Rect rect, Point corner) {
    if (IsTextCaptureOn())
        return;
    Region region = Region::FromRoundRect(AtLeastTwo(rect), corner);
    InvertRegion(region);
}

void DrawingPort::InvertOval(Rect rect) {
    if (IsTextCaptureOn())
        return;
    Region region = Region::FromEllipse(AtLeastTwo(rect));
    InvertRegion(region);
}

// Tests the capture although the round and oval versions have done so, because it is also called
// directly.
void DrawingPort::InvertRegion(const Region& region) {
    if (IsTextCaptureOn())
        return;
    DcAccess access;
    access.Acquire(ContextDc(), m_window);
    InvertRgn(access.dc, region.Handle());
    access.Release();
}

// --- Text ---

void DrawingPort::DrawTextRun(HDC dc, int16_t x, int16_t y, const uint8_t* text, int16_t length,
                              const FontSpec& font, uint8_t style, ColourValue colour) {
    // Does not test the capture; DrawText and DrawGreyedText have done so before they call it. The
    // length is passed on explicitly, so the text needs no ending zero.
    TextSelection selection;
    selection.Select(dc, font, style, ResolveDefaultColour(colour), m_window);
    TextOut(selection.access.dc, x, y, reinterpret_cast<const char*>(text), length);
    selection.Restore();
}

void DrawingPort::DrawText(int16_t x, int16_t y, const uint8_t* text, int16_t length, const FontSpec& font,
                           uint8_t style, ColourValue colour) {
    if (IsTextCaptureOn()) {
        // With the capture on, the text goes to the capture with its position, font and style
        // instead of to the screen. The colour is not passed on.
        CaptureTextAtPoint(this, x, y, text, length, font, style);
        return;
    }
    DrawTextRun(ContextDc(), x, y, text, length, font, style, colour);
}

void DrawingPort::DrawTextWithMnemonic(int16_t x, int16_t y, const uint8_t* text, int16_t length,
                                       const FontSpec& font, uint8_t style, ColourValue colour,
                                       int16_t mnemonic) {
    if (IsTextCaptureOn()) {
        CaptureTextAtPoint(this, x, y, text, length, font, style);
        return;
    }
    // The text, at most 255 characters, with "&" before the mnemonic; any
    // other "&" is doubled so that only the mnemonic is underlined.
    length = std::clamp<int16_t>(length, 0, 255);
    // Room for the worst case: 255 characters that each take two bytes, 510 in all, and the ending
    // zero.
    char buffer[2 * 255 + 2];
    int n = 0;
    for (int i = 0; i < length; ++i) {
        // The mnemonic is a position counted from 1; 0 or a position beyond the length underlines
        // nothing. "A&B" with mnemonic 3 becomes "A&&&B": the first pair shows as one "&", the
        // third marks the B. If the mnemonic falls on an "&" itself, the pair shows as a plain "&"
        // without underline.
        if (i + 1 == mnemonic && mnemonic <= length)
            buffer[n++] = '&';
        else if (text[i] == '&')
            buffer[n++] = '&';
        buffer[n++] = static_cast<char>(text[i]);
    }
    buffer[n] = 0;
    TextSelection selection;
    selection.Select(ContextDc(), font, style, ResolveDefaultColour(colour), m_window);
    // The rect starts at the text's position and reaches to the 16-bit limit, so it does not cut
    // the text off. Flags 0 mean left and top aligned, with "&" read as the underline mark.
    RECT r{x, y, 32767, 32767};
    platform::DrawText(selection.access.dc, buffer, n, &r, 0);
    selection.Restore();
}

void DrawingPort::DrawGreyedText(int16_t x, int16_t y, const uint8_t* text, int16_t length,
                                 const FontSpec& font, uint8_t style, ColourValue colour) {
    if (IsTextCaptureOn()) {
        CaptureTextAtPoint(this, x, y, text, length, font, style);
        return;
    }
    HDC dc = ContextDc();
    if (GraphicsSettings().threeDLook) {
        // The order makes the effect: the white copy, one pixel right and down, goes first, and
        // the shaded text then covers it except for a light edge.
        DrawTextRun(dc, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), text, length, font, style,
                    White);
        // DefaultColour is a marker, not a colour to compute with, so it is caught before halving
        // and gives a middle grey.
        ColourValue shade = colour == DefaultColour ? 0x7F7F7F : HalveColour(colour);
        DrawTextRun(dc, x, y, text, length, font, style, shade);
        return;
    }
    // The offscreen buffer is made to the width of the text, so it is measured first; empty text
    // ends here.
    int16_t width = TextWidth(text, length, font, style);
    if (width <= 0)
        return;
    // Outside a drawing bracket the port's window is drawn on, as plain
    // text is.
    DcAccess access;
    access.Acquire(dc, m_window);
    if (!access.dc)
        return;
    OffscreenTextBuffer buffer;
    buffer.Begin(access.dc, x, y, width, font, style, ResolveDefaultColour(colour), m_window, 1);
    // The text goes into the buffer's memory context at the same x and y that Begin was given. End
    // has to come before Release, while the target context is still held.
    TextOut(buffer.MemoryDc(), x, y, reinterpret_cast<const char*>(text), length);
    buffer.End();
    access.Release();
}

void DrawingPort::DrawFocusRect(Rect rect, ColourValue backColour) {
    HDC dc = ContextDc();
    DcAccess access;
    access.Acquire(dc, m_window);
    // GDI draws the dotted focus frame with the context's text and background colours, so both are
    // set for the call and put back afterwards. The port's fill mode decides which of its colours
    // serves as the text colour.
    ColourValue text = m_backFill ? m_foreColour : m_textColour;
    text = ResolveDefaultColour(text);
    MatchPaletteColour(access.dc, text);
    COLORREF oldText = SetTextColor(access.dc, text);
    int oldMode = SetBkMode(access.dc, OPAQUE);
    COLORREF oldBack = 0;
    // DefaultColour leaves the context's background colour alone. The flag is needed because
    // oldBack holds a real value only after a change.
    bool backChanged = backColour != DefaultColour;
    if (backChanged) {
        MatchPaletteColour(access.dc, backColour);
        oldBack = SetBkColor(access.dc, backColour);
    }
    RECT r = rect.ToRECT();
    platform::DrawFocusRect(access.dc, &r);
    // The old values go back before Release, while access.dc is still held.
    SetTextColor(access.dc, oldText);
    SetBkMode(access.dc, oldMode);
    if (backChanged)
        SetBkColor(access.dc, oldBack);
    access.Release();
}

// --- Measuring ---

int16_t DrawingPort::TextWidth(const uint8_t* text, int16_t length, const FontSpec& font, uint8_t style) {
    FontSelection selection;
    selection.Select(ContextDc(), font, style, m_window);
    SIZE size{0, 0};
    GetTextExtentPoint32(selection.access.dc, reinterpret_cast<const char*>(text),
                         std::max<int16_t>(length, 0), &size);
    selection.Restore();
    return static_cast<int16_t>(size.cx);
}

int16_t DrawingPort::CharAdvance(uint8_t character, const FontSpec& font, uint8_t style) {
    // The width of two characters less that of one, so an overhang that GDI adds once per string
    // cancels out. With an advance of 7 and an overhang of 2, the widths are 16 and 9 and the
    // result is 7, not 9. A difference of 0 is returned as 1.
    const uint8_t twice[2] = {character, character};
    int16_t two = TextWidth(twice, 2, font, style);
    int16_t one = TextWidth(twice, 1, font, style);
    int16_t advance = static_cast<int16_t>(two - one);
    return advance == 0 ? 1 : advance;
}

int16_t DrawingPort::LineHeight(const FontSpec& font) {
    FontSelection selection;
    // The height is taken with bold, italic and underline together, whatever style the text has,
    // so lines of one font are equally high in every style.
    selection.Select(ContextDc(), font, StyleBold | StyleItalic | StyleUnderline, m_window);
    int16_t height = GetTextHeight(selection.access.dc);
    // The extra spacing is converted with the vertical resolution of the selected context, so this
    // has to happen before Restore.
    if (font.extraSpacing != 0)
        height = static_cast<int16_t>(
            height + CharacterHeight(GetVerticalDpi(selection.access.dc), font.extraSpacing));
    selection.Restore();
    return height;
}

int16_t DrawingPort::InternalLeading(const FontSpec& font) {
    FontSelection selection;
    selection.Select(ContextDc(), font, StyleBold | StyleItalic | StyleUnderline, m_window);
    int16_t leading = GetInternalLeading(selection.access.dc);
    selection.Restore();
    return leading;
}

int16_t DrawingPort::AscentWithoutLeading(const FontSpec& font) {
    FontSelection selection;
    // Plain style here, unlike LineHeight and InternalLeading.
    selection.Select(ContextDc(), font, 0, m_window);
    int16_t ascent = GetAscentWithoutLeading(selection.access.dc);
    selection.Restore();
    return ascent;
}

int16_t DrawingPort::FitTextLength(int16_t maxWidth, const uint8_t* text, int16_t& length,
                                   const FontSpec& font, uint8_t style) {
    FontSelection selection;
    selection.Select(ContextDc(), font, style, m_window);
    // The global function of the same name does the work on the selected font; without the leading
    // :: the name would find this method. length is changed in place to the number of characters
    // that fit.
    int16_t width = ::FitTextLength(selection.access.dc, maxWidth, text, length);
    selection.Restore();
    return width;
}

// --- Other ---

void DrawingPort::CenterSquareInRect(int16_t sizeKind, Rect& rect, int32_t windowKind) {
    NativeWindow* owner = m_owner;
    // The rect is left as it is unless the port has an owner of the wanted kind with content, and
    // the library's setting exists and is above 0.
    if (!owner || owner->m_windowKind != windowKind || !owner->m_content)
        return;
    ClassAddress address;
    owner->m_content->GetClassAddress(address);
    int16_t* setting = sizeKind == 2 ? OpenLibraries::CachedSetting13(address.library)
                                     : OpenLibraries::CachedSetting12(address.library);
    int16_t s = setting ? *setting : 0;
    if (s <= 0)
        return;
    // Opposite sides move by the same amount, which keeps the centre. With a setting of 13, a
    // height of 21 moves both by 4 and leaves 13; a height of 20 also moves them by 4 and leaves
    // 12. A rect smaller than the setting grows, as the amounts turn negative.
    int16_t down = static_cast<int16_t>((rect.Height() - s + 1) / 2);
    int16_t across = static_cast<int16_t>((rect.Width() - s + 1) / 2);
    rect.top = static_cast<int16_t>(rect.top + down);
    rect.bottom = static_cast<int16_t>(rect.bottom - down);
    rect.left = static_cast<int16_t>(rect.left + across);
    rect.right = static_cast<int16_t>(rect.right - across);
}

// Prepares the context for a run of drawing calls with the record's brush, pen, font and colours.
// The selections live on the heap because they must outlast this method, until EndDrawingSetup or
// the next call here.
void DrawingPort::BeginDrawingSetup(const DrawingRecord& record) {
    HDC dc = ContextDc();
    // A setup still open is deleted before the context is saved, so two setups never overlap. The
    // pointer is cleared at once so that it does not dangle while the new one is built.
    delete g_currentSetup;
    g_currentSetup = nullptr;
    auto* setup = new DrawingSetup;
    setup->dc = dc;
    setup->savedLevel = SaveDC(dc);
    // Stored before the early return, so that EndDrawingSetup also deletes a setup whose SaveDC
    // failed. Such a setup has no selections.
    g_currentSetup = setup;
    if (setup->savedLevel == 0)
        return;
    ColourValue fore = record.foreColour;
    if (record.final && fore == DefaultColour)
        fore = Black;
    ColourValue back = record.backColour;
    // Copies, because ResolveDefaultColours changes its arguments in place, while the pen and the
    // background colour below still need to see whether the record said DefaultColour.
    ColourValue brushFore = fore, brushBack = back;
    ResolveDefaultColours(brushFore, brushBack, record.fillPattern);
    setup->brush = new BrushSelection;
    setup->brush->Select(dc, brushFore, record.fillPattern, brushBack, m_window, 0);
    setup->pen = new PenSelection;
    setup->pen->Select(dc, ResolveDefaultColour(fore), record.pen, m_window, 0);
    // The pen selection put the null brush in; the fill brush goes back.
    SelectObject(dc, setup->brush->brush);
    setup->font = new FontSelection;
    setup->font->Select(dc, record.font, record.style, m_window);
    ColourValue bk = back == DefaultColour ? White : back;
    ColourValue text = ResolveDefaultColour(record.textColour);
    MatchPaletteColour(dc, bk);
    MatchPaletteColour(dc, text);
    SetBkColor(dc, bk);
    SetTextColor(dc, text);
}

// Harmless when no setup is open, since deleting null does nothing.
void EndDrawingSetup() {
    delete g_currentSetup;
    g_currentSetup = nullptr;
}

// --- Functions on a bare device context ---

void DrawLineOnDc(HDC dc, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// Like DrawCheckMark, but on a context the caller has prepared with a pen, and the long stroke
// ends at second.x, so its slope follows the width of the box.
void DrawCheckStrokes(HDC dc, Point first, Point second) {
    MoveToEx(dc, first.x, second.y - 2, nullptr);
    LineTo(dc, first.x + 2, second.y);
    LineTo(dc, second.x, first.y);
}

int16_t GetTextHeight(HDC dc) {
    // Zeroed first, so a failed query gives 0. tmHeight is ascent plus descent and leaves out the
    // external leading between lines.
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    return static_cast<int16_t>(tm.tmHeight);
}

int16_t GetInternalLeading(HDC dc) {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    return static_cast<int16_t>(tm.tmInternalLeading);
}

int16_t GetAscentWithoutLeading(HDC dc) {
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The internal leading is part of the ascent, so it is taken off: ascent 16 and leading 3 give
    // 13.
    return static_cast<int16_t>(tm.tmAscent - tm.tmInternalLeading);
}

int16_t FitTextLength(HDC dc, int16_t maxWidth, const uint8_t* text, int16_t& length) {
    if (length == 0)
        return 0;
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, reinterpret_cast<const char*>(text), length, &size);
    // Drops one character at a time from the end and measures the whole rest again, as the text
    // function gives only a total. When not even one character fits, length ends at 0 and the
    // width returned is still that of the last single character, so callers should look at length.
    while (size.cx > maxWidth) {
        --length;
        if (length == 0)
            break;
        GetTextExtentPoint32(dc, reinterpret_cast<const char*>(text), length, &size);
    }
    return static_cast<int16_t>(std::max<LONG>(size.cx, 0));
}

// Here length is output only and starts from the whole string. The result is at least minWidth,
// even where that exceeds maxWidth; empty text, or text of which nothing fits, counts as width 0
// before that limit is applied.
int16_t FitCountedTextLength(HDC dc, const CountedString& text, int16_t& length, int16_t maxWidth,
                             int16_t minWidth) {
    length = text.Length();
    int width = 0;
    if (length > 0) {
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, reinterpret_cast<const char*>(text.Text()), length, &size);
        width = size.cx;
        while (width > maxWidth) {
            --length;
            if (length == 0) {
                width = 0;
                break;
            }
            GetTextExtentPoint32(dc, reinterpret_cast<const char*>(text.Text()), length, &size);
            width = size.cx;
        }
    }
    if (width < minWidth)
        return minWidth;
    return static_cast<int16_t>(std::max(width, 0));
}

// Works in place: two slashes become carriage return and line feed, so the length stays the same.
// The result counts lines, not breaks: "A//B" gives 2 and empty text gives 1.
int16_t SplitMessageLines(CountedString& text) {
    int16_t lines = 1;
    uint8_t* p = text.Text();
    for (int i = 0; i + 1 < text.Length(); ++i) {
        if (p[i] == '/' && p[i + 1] == '/') {
            p[i] = '\r';
            p[i + 1] = '\n';
            ++lines;
            // Steps over the second slash so that it cannot begin another pair: "///" gives one
            // break followed by a slash, "////" gives two breaks.
            ++i;
        }
    }
    return lines;
}

ColourValue ScrollBarColour() {
    // Asked of the system on each call, so a change of the system colours is picked up.
    return GetSysColor(COLOR_SCROLLBAR);
}
