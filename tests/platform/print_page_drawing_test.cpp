// Drawing on a printer page as on the screen: hatched brushes, styled pens,
// rounded rectangles, mirrored blits and clipped text. The page is drawn on an image
// surface instead of a PDF page so its pixels can be read; at 96 dots per
// inch a page pixel is a screen pixel and the two must agree pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_internal.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/text.h"

using namespace platform;

namespace {

constexpr int Width = 100;
constexpr int Height = 60;
constexpr COLORREF White = 0xFFFFFF;
constexpr COLORREF Red = 0x0000FF;
constexpr COLORREF Blue = 0xFF0000;
constexpr COLORREF Yellow = 0x00FFFF;

// A printer context drawing on a white image surface of Width x Height.
class PrinterPicture {
public:
    explicit PrinterPicture(int dpi) {
        PrinterPage page;
        page.width = Width;
        page.height = Height;
        page.dpi = dpi;
        m_dc = CreatePrinterContext(page);
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
        cairo_t* cr = cairo_create(m_surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        PrinterPageOf(m_dc)->page = cr;
    }
    ~PrinterPicture() {
        cairo_destroy(PrinterPageOf(m_dc)->page);
        PrinterPageOf(m_dc)->page = nullptr;
        DeleteDC(m_dc);
        cairo_surface_destroy(m_surface);
    }
    HDC dc() const { return m_dc; }
    COLORREF Pixel(int x, int y) const {
        cairo_surface_flush(m_surface);
        auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(m_surface));
        uint32_t p = data[y * (cairo_image_surface_get_stride(m_surface) / 4) + x];
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }

private:
    HDC m_dc = nullptr;
    cairo_surface_t* m_surface = nullptr;
};

// A memory context on a white 32-bit bitmap of Width x Height.
class ScreenPicture {
public:
    ScreenPicture() {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(Width, Height, 1, 32, nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, Width, Height};
        HBRUSH white = CreateSolidBrush(White);
        FillRect(m_dc, &all, white);
        DeleteObject(white);
    }
    ~ScreenPicture() {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    COLORREF Pixel(int x, int y) const { return GetPixel(m_dc, x, y); }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// The pixels where the two pictures differ, as "x,y" (at most a few).
std::vector<std::string> Differences(const PrinterPicture& printer, const ScreenPicture& screen) {
    std::vector<std::string> found;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (printer.Pixel(x, y) != screen.Pixel(x, y) && found.size() < 5)
                found.push_back(std::to_string(x) + "," + std::to_string(y));
    return found;
}

} // namespace

TEST(PrinterPageDrawingTest, HatchedBrushesAsOnTheScreenInBothBackgroundModes) {
    for (int mode : {TRANSPARENT, OPAQUE})
        for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
            SCOPED_TRACE("hatch " + std::to_string(hatch) + (mode == OPAQUE ? " opaque" : " transparent"));
            PrinterPicture printer(96);
            ScreenPicture screen;
            for (HDC dc : {printer.dc(), screen.dc()}) {
                SetBkMode(dc, mode);
                SetBkColor(dc, Yellow);
                HBRUSH brush = CreateHatchBrush(hatch, Red);
                RECT r{3, 5, 61, 47};
                FillRect(dc, &r, brush);
                HGDIOBJ oldBrush = SelectObject(dc, brush);
                HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
                Rectangle(dc, 70, 10, 95, 50);
                SelectObject(dc, oldPen);
                SelectObject(dc, oldBrush);
                DeleteObject(brush);
            }
            EXPECT_EQ(Differences(printer, screen), std::vector<std::string>{});
            // The hatch is not a solid fill: its gaps are the background.
            EXPECT_EQ(printer.Pixel(3, 5), mode == OPAQUE ? Yellow : White);
        }
}

TEST(PrinterPageDrawingTest, HatchesAreEightScreenPixelsAtAnyResolution) {
    // At 192 dots per inch a screen pixel is two page pixels: the horizontal
    // hatch's line (row 3 of 8) is rows 6 and 7 of every 16.
    PrinterPicture printer(192);
    HBRUSH brush = CreateHatchBrush(HS_HORIZONTAL, Red);
    RECT all{0, 0, Width, Height};
    FillRect(printer.dc(), &all, brush);
    DeleteObject(brush);
    for (int y : {6, 7, 22, 23, 38, 39})
        EXPECT_EQ(printer.Pixel(10, y), Red) << y;
    for (int y : {5, 8, 16, 21, 24})
        EXPECT_EQ(printer.Pixel(10, y), White) << y;
}

TEST(PrinterPageDrawingTest, StyledPensDrawTheirDashesAndOpaqueGaps) {
    struct Case {
        int style;
        std::vector<int> on, off; // x of pixels in a dash and in a gap
    } cases[] = {
        {PS_DASH, {2, 9, 16, 30, 40}, {19, 22, 43, 46}},
        {PS_DOT, {1, 7, 13}, {4, 10, 16}},
        {PS_DASHDOT, {4, 16, 28, 40}, {11, 22, 35}},
        {PS_DASHDOTDOT, {4, 13, 19, 28}, {10, 16, 22, 34}},
    };
    for (const Case& c : cases)
        for (int mode : {TRANSPARENT, OPAQUE}) {
            SCOPED_TRACE("style " + std::to_string(c.style) + (mode == OPAQUE ? " opaque" : " transparent"));
            PrinterPicture printer(96);
            ScreenPicture screen;
            for (HDC dc : {printer.dc(), screen.dc()}) {
                SetBkMode(dc, mode);
                SetBkColor(dc, Yellow);
                HPEN pen = CreatePen(c.style, 1, Blue);
                HGDIOBJ old = SelectObject(dc, pen);
                MoveToEx(dc, 0, 20, nullptr);
                LineTo(dc, 90, 20);
                SelectObject(dc, old);
                DeleteObject(pen);
            }
            COLORREF gap = mode == OPAQUE ? Yellow : White;
            for (int x : c.on) {
                EXPECT_EQ(printer.Pixel(x, 20), Blue) << x;
                EXPECT_EQ(screen.Pixel(x, 20), Blue) << x;
            }
            for (int x : c.off) {
                EXPECT_EQ(printer.Pixel(x, 20), gap) << x;
                EXPECT_EQ(screen.Pixel(x, 20), gap) << x;
            }
            EXPECT_EQ(printer.Pixel(50, 19), White);
            EXPECT_EQ(printer.Pixel(50, 21), White);
        }
    // At 192 dots per inch the first dash is 36 page pixels long.
    PrinterPicture printer(192);
    HPEN pen = CreatePen(PS_DASH, 1, Blue);
    HGDIOBJ old = SelectObject(printer.dc(), pen);
    MoveToEx(printer.dc(), 0, 20, nullptr);
    LineTo(printer.dc(), 90, 20);
    SelectObject(printer.dc(), old);
    DeleteObject(pen);
    EXPECT_EQ(printer.Pixel(30, 20), Blue);
    EXPECT_EQ(printer.Pixel(40, 20), White);
    EXPECT_EQ(printer.Pixel(50, 20), Blue);
}

TEST(PrinterPageDrawingTest, RoundedRectanglesHaveRoundCorners) {
    PrinterPicture printer(96);
    ScreenPicture screen;
    for (HDC dc : {printer.dc(), screen.dc()}) {
        HBRUSH brush = CreateSolidBrush(Red);
        HPEN pen = CreatePen(PS_SOLID, 1, Blue);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        RoundRect(dc, 10, 10, 90, 50, 30, 20);
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    // The corners are left out, the straight edges are drawn with the pen
    // and the inside with the brush, on both.
    for (int pass = 0; pass < 2; ++pass) {
        auto pixel = [&](int x, int y) { return pass ? screen.Pixel(x, y) : printer.Pixel(x, y); };
        SCOPED_TRACE(pass ? "screen" : "printer");
        EXPECT_EQ(pixel(10, 10), White);
        EXPECT_EQ(pixel(12, 11), White);
        EXPECT_EQ(pixel(88, 48), White);
        EXPECT_EQ(pixel(50, 10), Blue);
        EXPECT_EQ(pixel(10, 30), Blue);
        EXPECT_EQ(pixel(89, 30), Blue);
        EXPECT_EQ(pixel(50, 30), Red);
        EXPECT_EQ(pixel(16, 16), Red);
    }
}

TEST(PrinterPageDrawingTest, MirroredBlitsAsOnTheScreen) {
    // A 4 x 2 source: red, blue, yellow, white above four blacks.
    ScreenPicture source;
    const COLORREF top[4] = {Red, Blue, Yellow, White};
    for (int x = 0; x < 4; ++x) {
        SetPixel(source.dc(), x, 0, top[x]);
        SetPixel(source.dc(), x, 1, 0);
    }
    struct Case {
        const char* name;
        int x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight;
    } cases[] = {
        {"plain", 10, 10, 16, 8, 0, 0, 4, 2},
        {"mirrored destination", 26, 10, -16, 8, 0, 0, 4, 2},
        {"mirrored source", 10, 10, 16, 8, 4, 0, -4, 2},
        {"upside down", 10, 18, 16, -8, 0, 0, 4, 2},
        {"both ways", 26, 18, -16, -8, 0, 0, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterPicture printer(96);
        ScreenPicture screen;
        for (HDC dc : {printer.dc(), screen.dc()})
            StretchBlt(dc, c.x, c.y, c.width, c.height, source.dc(), c.sourceX, c.sourceY, c.sourceWidth,
                       c.sourceHeight, SRCCOPY);
        EXPECT_EQ(Differences(printer, screen), std::vector<std::string>{});
    }
    // The same through a device-independent bitmap, bottom-up.
    uint8_t bits[2][16] = {};
    for (int x = 0; x < 4; ++x) {
        // Bottom-up: the second row in memory is the top row.
        bits[1][x * 3] = static_cast<uint8_t>((top[x] >> 16) & 0xFF);
        bits[1][x * 3 + 1] = static_cast<uint8_t>((top[x] >> 8) & 0xFF);
        bits[1][x * 3 + 2] = static_cast<uint8_t>(top[x] & 0xFF);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("bitmap ") + c.name);
        PrinterPicture printer(96);
        ScreenPicture screen;
        for (HDC dc : {printer.dc(), screen.dc()})
            StretchDIBits(dc, c.x, c.y, c.width, c.height, c.sourceWidth < 0 ? 4 : 0, 0, c.sourceWidth,
                          c.sourceHeight, bits, &info, DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(Differences(printer, screen), std::vector<std::string>{});
        EXPECT_NE(printer.Pixel(c.width < 0 ? 25 : 10, c.height < 0 ? 17 : 10), White);
    }
}

// Text on a page is cut by the context's clip region and by an ETO_CLIPPED
// rectangle wherever they cut through it, and drawn whole where they hold
// it; a text cut by either leaves the next one uncut.
TEST(PrinterPageDrawingTest, TextIsCutWhereTheClipCutsItAndOnlyThere) {
    enum Clip { NoClip, HoldingRegion, CuttingRegion, CuttingRectangle };
    struct Case {
        const char* name;
        Clip clip;
        bool inkLeft, inkRight;
    } cases[] = {
        {"no clip", NoClip, true, true},
        {"a clip region holding the text", HoldingRegion, true, true},
        {"a clip region cutting it at 50", CuttingRegion, false, true},
        {"a clipping rectangle cutting it at 50", CuttingRectangle, true, false},
    };
    // The ink of a band of rows left and right of column 50.
    auto ink = [](const PrinterPicture& page, int top, int bottom, int left, int right) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (page.Pixel(x, y) != White)
                    return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrinterPicture page(96);
        LOGFONT font{};
        font.lfHeight = -20;
        std::strcpy(font.lfFaceName, "Courier New");
        HFONT handle = CreateFontIndirect(&font);
        HGDIOBJ old = SelectObject(page.dc(), handle);
        SetBkMode(page.dc(), TRANSPARENT);
        const char text[] = "MMMMMMM";
        const int count = static_cast<int>(sizeof text - 1);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32(page.dc(), text, count, &size));
        ASSERT_GT(size.cx, 60);
        ASSERT_LT(size.cx, Width - 5);
        if (c.clip == HoldingRegion)
            IntersectClipRect(page.dc(), 0, 0, Width, Height);
        if (c.clip == CuttingRegion)
            IntersectClipRect(page.dc(), 50, 0, Width, Height);
        RECT cut{0, 0, 50, Height};
        ExtTextOut(page.dc(), 5, 2, c.clip == CuttingRectangle ? ETO_CLIPPED : 0,
                   c.clip == CuttingRectangle ? &cut : nullptr, text, count, nullptr);
        SelectClipRgn(page.dc(), nullptr);
        TextOut(page.dc(), 5, 32, text, count);
        EXPECT_EQ(ink(page, 0, 30, 0, 50), c.inkLeft);
        EXPECT_EQ(ink(page, 0, 30, 50, Width), c.inkRight);
        EXPECT_TRUE(ink(page, 30, Height, 0, 50));
        EXPECT_TRUE(ink(page, 30, Height, 50, Width));
        SelectObject(page.dc(), old);
        DeleteObject(handle);
    }
}

// Printed text spans the columns the screen's text does, in a fixed-pitch
// face (whose outlines are drawn at the width of the whole-pixel cells the
// text is laid out in) as in a proportional one.
TEST(PrinterPageDrawingTest, PrintedTextSpansTheColumnsOfTheScreensText) {
    struct Case {
        const char* face;
        int height;
    } cases[] = {{"Courier New", -23}, {"Courier New", -17}, {"Arial", -23}};
    // The first and last columns with ink in either picture.
    auto span = [](auto& picture, int& first, int& last) {
        first = Width;
        last = -1;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (picture.Pixel(x, y) != White) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face + std::to_string(c.height));
        LOGFONT font{};
        font.lfHeight = c.height;
        std::strcpy(font.lfFaceName, c.face);
        HFONT handle = CreateFontIndirect(&font);
        PrinterPicture printer(96);
        ScreenPicture screen;
        const char text[] = "MiMiMi";
        for (HDC dc : {printer.dc(), screen.dc()}) {
            HGDIOBJ old = SelectObject(dc, handle);
            SetBkMode(dc, TRANSPARENT);
            TextOut(dc, 3, 10, text, static_cast<int>(sizeof text - 1));
            SelectObject(dc, old);
        }
        int printedFirst = 0, printedLast = 0, shownFirst = 0, shownLast = 0;
        span(printer, printedFirst, printedLast);
        span(screen, shownFirst, shownLast);
        ASSERT_GT(shownLast, shownFirst + 40);
        EXPECT_NEAR(printedFirst, shownFirst, 1);
        EXPECT_NEAR(printedLast, shownLast, 1);
        DeleteObject(handle);
    }
}
