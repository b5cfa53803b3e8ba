/*
 * Draws the two ruler strips and the corner box out of solid rectangles, digits included, and
 * keeps the results until the units change. Scale and Corner build a bitmap on the first request,
 * have DrawScale or DrawCorner paint it, and store it only once it is painted. ToggleUnits drops
 * all three bitmaps, so the next request paints them in the new units. Both painting methods
 * select the bitmap into a device context before the first fill and deselect it after the last
 * one.
 */
#include "shell/drawing/ruler_bitmaps.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/gdi_types.h"
#include "shell/drawing/drawing_tools.h"

namespace {

constexpr double CentimetresPerInch = 2.54;
// Ticks of the divisions: eighths of an inch, millimetres.
constexpr int InchDivisions = 8;
constexpr int CentimetreDivisions = 10;
// DrawScale also uses this length as the sign that a division gets a number, so no shorter tick
// may be given the same value.
constexpr int WholeTick = 8;
// The space between a tick and its number, and between digits.
constexpr int NumberGap = 2;
constexpr int GlyphHeight = 5;

// The glyphs of the rulers' numbers and of the units' names, row by row
// from the top ('#' a black pixel).
struct Glyph {
    char character;
    // All rows of a glyph must be as long as its first one: the width is measured there and then
    // used to index the others.
    const char* rows[GlyphHeight];
};

constexpr Glyph Glyphs[] = {
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", ".##", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
    {'i', {".#.", "...", "##.", ".#.", "###"}}, {'n', {"...", "##.", "#.#", "#.#", "#.#"}},
    {'c', {"...", "###", "#..", "#..", "###"}}, {'m', {".....", "##.#.", "#.#.#", "#.#.#", "#.#.#"}},
};

// Null for a character without a glyph; DrawGlyphs skips such a character and leaves no space for
// it.
const Glyph* FindGlyph(char character) {
    for (const Glyph& glyph : Glyphs)
        if (glyph.character == character)
            return &glyph;
    return nullptr;
}

int GlyphWidth(const Glyph& glyph) {
    return static_cast<int>(std::string(glyph.rows[0]).size());
}

// The right and bottom edges are exclusive, as FillRect takes them, so a one-pixel line needs
// right = left + 1.
void Fill(platform::HDC dc, int left, int top, int right, int bottom, uint32_t colour) {
    platform::RECT area{left, top, right, bottom};
    platform::HBRUSH brush = platform::CreateSolidBrush(colour);
    platform::FillRect(dc, &area, brush);
    platform::DeleteObject(brush);
}

// Draws a text of glyphs in black from left, top; its width.
int DrawGlyphs(platform::HDC dc, const std::string& text, int left, int top) {
    platform::HBRUSH black = platform::CreateSolidBrush(0);
    int x = left;
    for (char character : text) {
        const Glyph* glyph = FindGlyph(character);
        if (glyph == nullptr)
            continue;
        int width = GlyphWidth(*glyph);
        for (int row = 0; row < GlyphHeight; ++row)
            for (int column = 0; column < width; ++column)
                if (glyph->rows[row][column] == '#') {
                    platform::RECT dot{x + column, top + row, x + column + 1, top + row + 1};
                    platform::FillRect(dc, &dot, black);
                }
        // One blank column separates the glyphs.
        x += width + 1;
    }
    platform::DeleteObject(black);
    // The gap after the last glyph does not count: "12" advances x by 4 + 4 = 8 and gives 7. A
    // text without glyphs gives -1.
    return x - left - 1;
}

// The length of the tick of a division: whole units longest.
int TickLength(MeasureUnits units, int division) {
    if (units == MeasureUnits::Centimetres)
        return division % CentimetreDivisions == 0 ? WholeTick : (division % 5 == 0 ? 4 : 2);
    if (division % InchDivisions == 0)
        return WholeTick;
    // The tests run from the coarsest division to the finest, so the first match wins: division 12
    // is no multiple of 8 but one of 4, and gets the half-inch tick of 5.
    if (division % 4 == 0)
        return 5;
    return division % 2 == 0 ? 3 : 2;
}

double ScreenPixelsPerInch() {
    platform::HDC screen = platform::CreateScreenDC();
    int dpi = screen != nullptr ? platform::GetDeviceCaps(screen, platform::LOGPIXELSX) : 0;
    if (screen != nullptr)
        platform::DeleteDC(screen);
    // Falls back to 96 when there is no screen context or it reports no resolution, which keeps
    // the step in DrawScale above zero.
    return dpi > 0 ? dpi : 96;
}

} // namespace

RulerBitmaps::RulerBitmaps() = default;
// Defined here because the header only declares OffscreenBitmap, and unique_ptr needs the complete
// type to delete it.
RulerBitmaps::~RulerBitmaps() = default;

double RulerBitmaps::PixelsPerUnit() const {
    double inch = ScreenPixelsPerInch();
    // At 96 pixels an inch, a centimetre is 96 / 2.54, about 37.8 pixels; the fraction is kept for
    // DrawScale to round.
    return m_units == MeasureUnits::Inches ? inch : inch / CentimetresPerInch;
}

// The origin offsets stay as they are. Pointers obtained earlier from Scale or Corner are dead
// after this call.
void RulerBitmaps::ToggleUnits() {
    m_units = m_units == MeasureUnits::Inches ? MeasureUnits::Centimetres : MeasureUnits::Inches;
    m_scales[0].reset();
    m_scales[1].reset();
    m_corner.reset();
}

OffscreenBitmap* RulerBitmaps::Scale(bool vertical) {
    std::unique_ptr<OffscreenBitmap>& scale = m_scales[vertical ? 1 : 0];
    if (!scale) {
        auto made = vertical ? std::make_unique<OffscreenBitmap>(RulerScaleWidth, RulerScaleLength)
                             : std::make_unique<OffscreenBitmap>(RulerScaleLength, RulerScaleHeight);
        // Nothing is stored on failure, so a later call tries again.
        if (made->m_colourBitmap == nullptr)
            return nullptr;
        DrawScale(*made, vertical);
        scale = std::move(made);
    }
    return scale.get();
}

OffscreenBitmap* RulerBitmaps::Corner() {
    if (!m_corner) {
        auto made = std::make_unique<OffscreenBitmap>(RulerCornerSize, RulerCornerSize);
        if (made->m_colourBitmap == nullptr)
            return nullptr;
        DrawCorner(*made);
        m_corner = std::move(made);
    }
    return m_corner.get();
}

void RulerBitmaps::DrawScale(OffscreenBitmap& bitmap, bool vertical) const {
    platform::HDC dc = bitmap.SelectInto(false);
    int across = vertical ? RulerScaleWidth : RulerScaleHeight;
    Fill(dc, 0, 0, bitmap.m_bounds.Width(), bitmap.m_bounds.Height(), 0xFFFFFF);
    // The inner edge, and the ticks standing on it.
    int edge = across - 1;
    if (vertical)
        Fill(dc, edge, 0, across, RulerScaleLength, RulerEdgeColour);
    else
        Fill(dc, 0, edge, RulerScaleLength, across, RulerEdgeColour);
    int divisions = m_units == MeasureUnits::Inches ? InchDivisions : CentimetreDivisions;
    // Usually not whole: at 96 pixels an inch an eighth is 12 pixels, but a millimetre is about
    // 3.78. Each tick is therefore rounded from its own product, so that rounding errors do not
    // add up along the strip.
    double step = PixelsPerUnit() / divisions;
    // Divisions before the zero are negative. With a step of 12, 1024 / 12 gives -85 as the first,
    // at pixel 1024 - 1020 = 4.
    int first = -static_cast<int>(std::floor(RulerScaleLead / step));
    int last = static_cast<int>(std::ceil((RulerScaleLength - RulerScaleLead) / step));
    for (int division = first; division <= last; ++division) {
        int at = RulerScaleLead + static_cast<int>(std::lround(division * step));
        // Rounding last up can put a tick past the end: with a step of 12 it is 598, at pixel 8200
        // of 8192.
        if (at < 0 || at >= RulerScaleLength)
            continue;
        int length = TickLength(m_units, std::abs(division));
        if (vertical)
            Fill(dc, edge - length, at, edge, at + 1, 0);
        else
            Fill(dc, at, edge - length, at + 1, edge, 0);
        if (length != WholeTick)
            continue;
        // The division is exact here, since only whole units get this far. The sign is dropped, so
        // numbers count up in both directions from the zero: -16 eighths shows as 2.
        std::string number = std::to_string(std::abs(division / divisions));
        if (vertical)
            DrawGlyphs(dc, number, NumberGap, at + NumberGap);
        else
            DrawGlyphs(dc, number, at + NumberGap, NumberGap + 1);
    }
    bitmap.DeselectFrom();
}

void RulerBitmaps::DrawCorner(OffscreenBitmap& bitmap) const {
    platform::HDC dc = bitmap.SelectInto(false);
    Fill(dc, 0, 0, RulerCornerSize, RulerCornerSize, 0xFFFFFF);
    std::string name = m_units == MeasureUnits::Inches ? "in" : "cm";
    int width = 0;
    // The lookup is not checked: both names must consist of characters in the glyph table.
    for (char character : name)
        width += GlyphWidth(*FindGlyph(character)) + 1;
    // Centred by whole pixels: "in" is 7 wide, so it starts at (17 - 7) / 2 = 5, and "cm" is 9
    // wide and starts at 4; both have their top at (17 - 5) / 2 = 6.
    DrawGlyphs(dc, name, (RulerCornerSize - 1 - (width - 1)) / 2, (RulerCornerSize - 1 - GlyphHeight) / 2);
    bitmap.DeselectFrom();
}
