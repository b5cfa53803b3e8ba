/*
 * Prepares a device context for one drawing call and puts it back afterwards. A Select takes the
 * caller's context or gets the window's, realises the palette, then matches colours and selects
 * its pen, brush or font. Restore reselects the old object first, deletes the new one if it is
 * owned here, and lets go of the context last. The off-screen classes keep the same order for
 * their bitmaps and memory contexts.
 */
#include "shell/drawing/drawing_tools.h"

#include "core/memory/fatal_error.h"
#include "core/text/resource_text.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/text.h"
#include "platform/gui/painting.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/font_cache.h"

using namespace platform;

namespace {

// The hairline width on a printer, in thousandths of an inch.
constexpr int DefaultHairlineWidth = 4;

// A palette index means something only in a context that has the palette selected, so this runs
// before colours are matched. The 1 selects the palette as a background one, which maps it onto
// colours already in the system palette.
void RealizeProgramPalette(HDC dc, bool onlyOnDisplay) {
    const DrawingSettings& settings = GraphicsSettings();
    if (onlyOnDisplay && GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY) {
        if (settings.printerPalette && dc == settings.printerDc) {
            SelectPalette(dc, settings.printerPalette, 1);
            RealizePalette(dc);
        }
        return;
    }
    if (settings.programPalette) {
        SelectPalette(dc, settings.programPalette, 1);
        RealizePalette(dc);
    }
}

} // namespace

void DcAccess::Acquire(HDC given, HWND forWindow) {
    window = forWindow;
    if (given) {
        dc = given;
        how = DcHow::Given;
        RealizeProgramPalette(dc, true);
    } else {
        dc = GetDC(forWindow);
        how = DcHow::WindowDc;
        RealizeProgramPalette(dc, false);
    }
    SetBkMode(dc, TRANSPARENT);
}

void DcAccess::AcquireWithRop(HDC given, HWND forWindow, int16_t rasterCode) {
    Acquire(given, forWindow);
    SetROP2(dc, rasterCode == RasterNotXor  ? R2_NOTXORPEN
                : rasterCode == RasterMerge ? R2_MERGEPEN
                                            : R2_COPYPEN);
}

// The font cache is told while the handle still works, because it may ask the context for its
// technology. Clearing dc makes a second call do nothing.
void DcAccess::Release() {
    if (!dc)
        return;
    if (how == DcHow::WindowDc) {
        TheFontCache().ForgetDeviceContext(dc);
        ReleaseDC(window, dc);
    } else if (how == DcHow::MemoryDc) {
        TheFontCache().ForgetDeviceContext(dc);
        DeleteDC(dc);
    }
    dc = nullptr;
}

void PenSelection::Select(HDC given, ColourValue colour, const PenSpec& spec, HWND window, int16_t rasterCode,
                          POINT* points) {
    access.AcquireWithRop(given, window, rasterCode);
    HDC dc = access.dc;
    previousBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    MatchPaletteColour(dc, colour);
    mapModeChanged = false;
    if (spec.mode == PenModeHairline) {
        if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY) {
            pen = CreatePen(PS_SOLID, 1, colour);
        } else {
            // The points become device units under the old mapping mode and logical units again
            // under the new one, so they still mark the same spots on the page.
            if (points)
                LPtoDP(dc, points, 2);
            previousMapMode = SetMapMode(dc, MM_HIENGLISH);
            mapModeChanged = true;
            if (points)
                DPtoLP(dc, points, 2);
            // A unit of MM_HIENGLISH is 0.001 inch, so the line is 0.004 inch wide: about 2.4 dots
            // at 600 dpi.
            pen = CreatePen(PS_SOLID, DefaultHairlineWidth, colour);
        }
    } else {
        switch (spec.pattern) {
        case PenGrey:
            pen = CreatePen(PS_SOLID, 1, LightGrey);
            break;
        case PenSolid:
            pen = CreatePen(PS_SOLID, spec.width, colour);
            break;
        case PenDashed:
            pen = CreatePen(PS_DASH, spec.width, colour);
            break;
        case PenDotted:
            pen = CreatePen(PS_DOT, spec.width, colour);
            break;
        case PenDashDot:
            pen = CreatePen(PS_DASHDOT, spec.width, colour);
            break;
        case PenDashDotDot:
            pen = CreatePen(PS_DASHDOTDOT, spec.width, colour);
            break;
        case PenNoLine:
        case PenNoLine2:
            pen = CreatePen(PS_NULL, 0, colour);
            break;
        default:
            // GDI would draw a solid pen of width 0 one pixel wide; here width 0 means no line.
            pen = spec.width == 0 ? CreatePen(PS_NULL, 0, colour) : CreatePen(PS_SOLID, spec.width, colour);
            break;
        }
    }
    previousPen = SelectObject(dc, pen);
}

// The pen must leave the context before it is deleted, since DeleteObject fails on a selected pen.
// Release comes last because the other steps need the context.
void PenSelection::Restore() {
    HDC dc = access.dc;
    if (dc) {
        SelectObject(dc, previousPen);
        SelectObject(dc, previousBrush);
        if (mapModeChanged)
            SetMapMode(dc, previousMapMode);
    }
    if (pen)
        DeleteObject(pen);
    pen = nullptr;
    access.Release();
}

HBRUSH MakePatternBrush(HDC dc, ColourValue fore, int16_t pattern, ColourValue back) {
    MatchPaletteColour(dc, fore);
    MatchPaletteColour(dc, back);
    static const int hatches[] = {HS_BDIAGONAL, HS_CROSS,      HS_DIAGCROSS,
                                  HS_FDIAGONAL, HS_HORIZONTAL, HS_VERTICAL};
    if (pattern == PatternSolidBack || pattern == PatternLightGrey) {
        SetBkColor(dc, back);
        SetBkMode(dc, OPAQUE);
        return CreateSolidBrush(pattern == PatternLightGrey ? LightGrey : back);
    }
    if ((pattern >= PatternBackDiagonal && pattern <= PatternVertical) ||
        pattern == PatternOpenDiagonalCross) {
        SetBkColor(dc, back);
        if (pattern != PatternOpenDiagonalCross)
            SetBkMode(dc, OPAQUE);
        // Patterns 2 to 7 index the table from 0: pattern 6 gives 6 - 2 = 4, HS_HORIZONTAL.
        // Pattern 41 leaves the background mode alone, so after Acquire the gaps between its lines
        // show through.
        int hatch =
            pattern == PatternOpenDiagonalCross ? HS_DIAGCROSS : hatches[pattern - PatternBackDiagonal];
        return CreateHatchBrush(hatch, fore);
    }
    if (int number = PatternBitmapNumber(pattern)) {
        HBITMAP bitmap = LoadBitmap(ResourceLibrary(), number);
        if (bitmap) {
            HBRUSH brush = CreatePatternBrush(bitmap);
            // The brush keeps its own copy of the bits, so the bitmap can go at once. A monochrome
            // pattern takes the text colour for its 0 bits and the background colour for its 1
            // bits.
            DeleteObject(bitmap);
            SetTextColor(dc, fore);
            SetBkColor(dc, back);
            if (brush)
                return brush;
        }
    }
    // Pattern 0, unknown patterns and bitmaps that cannot be loaded.
    return CreateSolidBrush(fore);
}

void BrushSelection::Select(HDC given, ColourValue fore, int16_t pattern, ColourValue back, HWND window,
                            int16_t rasterCode) {
    access.AcquireWithRop(given, window, rasterCode);
    brush = MakePatternBrush(access.dc, fore, pattern, back);
    previousBrush = SelectObject(access.dc, brush);
}

void BrushSelection::Restore() {
    if (access.dc)
        SelectObject(access.dc, previousBrush);
    if (brush && ownsBrush)
        DeleteObject(brush);
    brush = nullptr;
    access.Release();
}

void FontSelection::Select(HDC given, const FontSpec& spec, uint8_t style, HWND window) {
    access.Acquire(given, window);
    font = TheFontCache().GetFont(spec, style, access.dc);
    previousFont = font ? SelectObject(access.dc, font) : nullptr;
}

// The cache owns the font, so it is not deleted here. It is deselected before Release, which can
// make the cache delete it.
void FontSelection::Restore() {
    if (access.dc && previousFont)
        SelectObject(access.dc, previousFont);
    access.Release();
}

void TextSelection::Select(HDC given, const FontSpec& spec, uint8_t style, ColourValue colour, HWND window) {
    FontSelection::Select(given, spec, style, window);
    MatchPaletteColour(access.dc, colour);
    SetTextColor(access.dc, colour);
}

// --- OffscreenBitmap ---

namespace {
// The main window's context stands for the screen's.
HDC ScreenReference() {
    // CreateCompatibleDC takes null to mean the current screen.
    return nullptr;
}
} // namespace

OffscreenBitmap::OffscreenBitmap(int16_t width, int16_t height) {
    Create(width, height);
}

OffscreenBitmap::~OffscreenBitmap() {
    if (m_memoryDc)
        DeselectFrom();
    Release();
}

void OffscreenBitmap::Create(int16_t width, int16_t height) {
    m_bounds.Set(0, 0, width, height);
    // A new memory context holds a monochrome bitmap and would give another monochrome one, so the
    // colour bitmap is made from a screen context.
    HDC screen = CreateScreenDC();
    m_colourBitmap = CreateCompatibleBitmap(screen, width, height);
    DeleteDC(screen);
    m_maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
    m_released = false;
}

// Create overwrites both handles, so bitmaps still held must be released first, here or by the
// caller.
void OffscreenBitmap::Resize(int16_t width, int16_t height, bool releaseFirst) {
    if (releaseFirst)
        Release();
    Create(width, height);
}

void OffscreenBitmap::Release() {
    if (m_released)
        return;
    if (m_colourBitmap)
        DeleteObject(m_colourBitmap);
    if (m_maskBitmap)
        DeleteObject(m_maskBitmap);
    m_colourBitmap = m_maskBitmap = nullptr;
    m_released = true;
}

// The members hold a single selection, so DeselectFrom must come before the next call, even for
// the other bitmap.
HDC OffscreenBitmap::SelectInto(bool mask) {
    m_memoryDc = CreateCompatibleDC(ScreenReference());
    m_previousBitmap = SelectObject(m_memoryDc, mask ? m_maskBitmap : m_colourBitmap);
    return m_memoryDc;
}

void OffscreenBitmap::DeselectFrom() {
    if (!m_memoryDc)
        return;
    SelectObject(m_memoryDc, m_previousBitmap);
    TheFontCache().ForgetDeviceContext(m_memoryDc);
    DeleteDC(m_memoryDc);
    m_memoryDc = nullptr;
}

// --- OffscreenTextBuffer ---

void OffscreenTextBuffer::Begin(HDC target, int16_t x, int16_t y, int16_t width, const FontSpec& font,
                                uint8_t style, ColourValue colour, HWND window, int16_t lineCount) {
    m_target = target;
    m_x = x;
    m_y = y;
    m_colour = colour;
    HDC memory = CreateCompatibleDC(target);
    m_selection.Select(memory, font, style, Black, window);
    m_selection.access.how = DcHow::MemoryDc; // deleted when released
    TEXTMETRIC tm{};
    GetTextMetrics(memory, &tm);
    m_width = width;
    m_height = static_cast<int16_t>(lineCount * tm.tmHeight);
    // The memory context still holds its first, monochrome bitmap, so this one is monochrome too,
    // and End relies on that when it colours the text.
    m_bitmap = CreateCompatibleBitmap(memory, std::max<int>(m_width, 1), std::max<int>(m_height, 1));
    if (!m_bitmap) {
        FatalOutOfMemory();
        return;
    }
    m_previousBitmap = SelectObject(memory, m_bitmap);
    // Cleared while 0, 0 is still the buffer's corner. Afterwards text is drawn at target
    // coordinates: with x 100 and y 40, the point 105, 42 lands on pixel 5, 2.
    PatBlt(memory, 0, 0, m_width, m_height, WHITENESS);
    SetViewportOrgEx(memory, -x, -y, nullptr);
}

// The origin moved by Begin is set back first, because both blits address the buffer by its own
// pixels. Restore clears the context, so a second call returns at once.
void OffscreenTextBuffer::End() {
    HDC memory = m_selection.access.dc;
    if (!memory || !m_bitmap)
        return;
    // Every other pixel of the text turns white.
    SetViewportOrgEx(memory, 0, 0, nullptr);
    HGDIOBJ previous = SelectObject(memory, GetStockObject(GRAY_BRUSH));
    PatBlt(memory, 0, 0, m_width, m_height, 0x00FA0089);
    SelectObject(memory, previous);
    // Where the buffer is black the text colour is painted.
    ColourValue colour = m_colour;
    MatchPaletteColour(m_target, colour);
    // A blit from monochrome to colour gives black bits the target's text colour and white bits
    // its background colour. With black and white set, the buffer arrives unchanged and the colour
    // comes from the brush alone.
    COLORREF oldBack = SetBkColor(m_target, White);
    COLORREF oldText = SetTextColor(m_target, Black);
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(m_target, brush);
    BitBlt(m_target, m_x, m_y, m_width, m_height, memory, 0, 0, 0x00B8074A);
    SelectObject(m_target, oldBrush);
    DeleteObject(brush);
    SetBkColor(m_target, oldBack);
    SetTextColor(m_target, oldText);
    SelectObject(memory, m_previousBitmap);
    DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_selection.Restore();
}

// Restore is called by hand because the brush and font selections have no destructor that does it.
// RestoreDC follows once their objects are out; a level of 0 means nothing was saved.
DrawingSetup::~DrawingSetup() {
    if (font) {
        font->Restore();
        delete font;
    }
    if (pen) {
        pen->Restore();
        delete pen;
    }
    if (brush) {
        brush->Restore();
        delete brush;
    }
    if (savedLevel)
        RestoreDC(dc, savedLevel);
}
