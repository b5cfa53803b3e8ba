// Pixel tests of the drawing layer on the headless display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/region.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"

using namespace platform;

namespace {

// Each test starts on a display opened anew, with its top-left 200 by 200 pixels painted white and
// a screen context in dc whose settings are the defaults. Expectations of untouched white rest on
// that ground, so a new test should draw inside the square or paint its own ground first. Objects
// a test creates are its own to delete; the fixture frees only dc.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to be set before OpenDisplay for it to have an effect; the final 1
        // overwrites a value already in the environment.
        setenv("ZERVA_DISPLAY", "headless", 1);
        // TearDown deletes only the context, so the display of the preceding test is still open
        // here and has to go before a new one is opened.
        CloseDisplay();
        // With another kind of display the test ends here, before a context exists and before
        // anything is drawn on it.
        ASSERT_EQ(OpenDisplay(), DisplayKind::Headless);
        dc = CreateScreenDC();
        RECT all{0, 0, 200, 200};
        // Stock objects are shared and belong to the drawing layer, so they are used without a
        // matching DeleteObject throughout these tests.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override { DeleteDC(dc); }
    // The pixel as a COLORREF.
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
    // Copies the whole framebuffer, so later drawing does not change a snapshot already taken. The
    // length is stride times height rather than width times height, which takes in any padding at
    // the end of the rows. The cast to size_t comes before the multiplication and keeps the
    // product out of int range limits.
    std::vector<uint32_t> Snapshot() {
        Framebuffer& fb = ScreenFramebuffer();
        return std::vector<uint32_t>(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    }
    HDC dc = nullptr;
};

TEST_F(DrawTest, HeadlessDesktopIs1024By768AndTheClockIsVirtual) {
    EXPECT_EQ(ScreenWidth(), 1024);
    EXPECT_EQ(ScreenHeight(), 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    // The exact equality holds only because real time does not feed into the ticks: 250 added must
    // read as exactly 250 more, however long the calls take.
    uint64_t start = DisplayTicks();
    AdvanceDisplayClock(250);
    EXPECT_EQ(DisplayTicks(), start + 250);
}

TEST_F(DrawTest, InjectedInputComesBackInOrder) {
    InjectMouseMove(10, 20);
    InjectMouseButton(MouseLeft, true, 10, 20);
    // This press is also what sets the modifier checked below: the event for the Shift key going
    // down already reports ModShift, not just the events after it.
    InjectKey(0x10, 0x2A, true);
    // The second character is the single byte 0xE9, and it must come back as that same byte, not
    // as a two-byte UTF-8 sequence.
    InjectText("a\xE9");
    DisplayEvent e;
    ASSERT_TRUE(PollDisplayEvent(e));
    EXPECT_EQ(e.kind, DisplayEventKind::MouseMove);
    ASSERT_TRUE(PollDisplayEvent(e));
    EXPECT_EQ(e.kind, DisplayEventKind::MouseDown);
    EXPECT_EQ(e.button, MouseLeft);
    ASSERT_TRUE(PollDisplayEvent(e));
    EXPECT_EQ(e.kind, DisplayEventKind::KeyDown);
    EXPECT_EQ(e.scanCode, 0x2A);
    EXPECT_EQ(e.modifiers & ModShift, ModShift);
    ASSERT_TRUE(PollDisplayEvent(e));
    EXPECT_EQ(e.kind, DisplayEventKind::TextInput);
    EXPECT_STREQ(e.text, "a\xE9");
    // Four injections make exactly four events: the button press at the place the mouse already
    // moved to adds no second move.
    EXPECT_FALSE(PollDisplayEvent(e));
}

TEST_F(DrawTest, FillRectExcludesRightAndBottomEdges) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Left and top are inside, right and bottom are not: the fill covers x 10 to 19 and y 10 to
    // 14, which is 50 pixels. The probes take the first and last pixel inside, then one step right
    // and one step down from the last.
    RECT r{10, 10, 20, 15};
    FillRect(dc, &r, red);
    EXPECT_EQ(At(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(At(19, 14), RGB(255, 0, 0));
    EXPECT_EQ(At(20, 14), RGB(255, 255, 255));
    EXPECT_EQ(At(19, 15), RGB(255, 255, 255));
    DeleteObject(red);
}

TEST_F(DrawTest, LineToLeavesOutItsLastPixel) {
    // No pen has been selected, so the line is drawn with the context's default black one. It
    // covers x 5 to 9, five pixels, and the end point (10, 5) keeps the ground colour. Joined
    // lines rely on this, as the next segment paints that point.
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 10, 5);
    EXPECT_EQ(At(5, 5), 0u);
    EXPECT_EQ(At(9, 5), 0u);
    EXPECT_EQ(At(10, 5), RGB(255, 255, 255));
}

TEST_F(DrawTest, HatchGapsShowTheBackgroundOnlyWhenOpaque) {
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
    SetBkColor(dc, RGB(0, 255, 0));
    SetBkMode(dc, OPAQUE);
    RECT r{0, 0, 8, 8};
    FillRect(dc, &r, hatch);
    int fore = 0, back = 0;
    // A blue pixel adds one to fore. Every other pixel goes to back, but adds one only when it is
    // green, so a pixel of some third colour is counted nowhere and the sum falls short of 64.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            (At(x, y) == RGB(0, 0, 255) ? fore : back) +=
                At(x, y) == RGB(0, 0, 255) || At(x, y) == RGB(0, 255, 0);
    EXPECT_EQ(fore + back, 64);
    EXPECT_EQ(fore, 16); // two diagonals of 8
    SetBkMode(dc, TRANSPARENT);
    // The second fill goes to ground that is still white, because in transparent mode the gaps
    // keep what was there. Of the 64 pixels the hatch paints 16, which leaves 48 untouched.
    RECT r2{20, 0, 28, 8};
    FillRect(dc, &r2, hatch);
    int untouched = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 20; x < 28; ++x)
            untouched += At(x, y) == RGB(255, 255, 255);
    EXPECT_EQ(untouched, 48);
    DeleteObject(hatch);
}

TEST_F(DrawTest, HatchesAlignToTheContextOrigin) {
    HBRUSH hatch = CreateHatchBrush(HS_VERTICAL, 0);
    HDC view = CreateScreenViewDC(50, 50, nullptr, nullptr);
    RECT r{0, 0, 16, 1};
    FillRect(view, &r, hatch);
    // This rectangle starts three pixels further right, so a hatch anchored to the rectangle's own
    // corner would be shifted against row 0. Columns 0 to 2 of row 2 lie outside it and stay
    // white; the comparison holds there because the hatch line falls in another column and the
    // gaps of row 0 are white too.
    RECT shifted{3, 2, 19, 3};
    FillRect(view, &shifted, hatch);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(GetPixel(view, x, 0), GetPixel(view, x, 2)) << x;
    DeleteDC(view);
    DeleteObject(hatch);
}

TEST_F(DrawTest, MonochromePatternBrushUsesTextAndBackgroundColours) {
    // Only the high byte of each value holds pixels, with the leftmost pixel in its top bit. 0x55
    // is 01010101 and 0xAA is 10101010, so the rows alternate into a checkerboard.
    const uint16_t rows[8] = {0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00, 0x5500, 0xAA00};
    uint8_t bits[16];
    for (int i = 0; i < 8; ++i) {
        // Rows of a CreateBitmap bitmap are padded to 16 bits, so eight pixels take two bytes: the
        // pixels first, then a filler of zero.
        bits[i * 2] = static_cast<uint8_t>(rows[i] >> 8);
        bits[i * 2 + 1] = 0;
    }
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
    HBRUSH brush = CreatePatternBrush(pattern);
    // The pattern has no colours of its own. They come from the context the fill goes through, so
    // both are set on dc before FillRect.
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    RECT r{0, 0, 2, 1};
    FillRect(dc, &r, brush);
    EXPECT_EQ(At(0, 0), RGB(255, 0, 0)); // bit 0: black, the text colour
    EXPECT_EQ(At(1, 0), RGB(0, 0, 255)); // bit 1: white, the background colour
    DeleteObject(brush);
    DeleteObject(pattern);
}

TEST_F(DrawTest, XorRectangleDrawnTwiceRestoresTheScreen) {
    HBRUSH red = CreateSolidBrush(RGB(200, 30, 60));
    RECT r{30, 30, 60, 50};
    FillRect(dc, &r, red);
    std::vector<uint32_t> before = Snapshot();
    // Each channel becomes NOT (destination XOR pen), which undoes itself when applied again. With
    // the red channel of white, 255, and of the pen, 10: 255 XOR 10 is 245, inverted 10; the
    // second time 10 XOR 10 is 0, inverted 255.
    SetROP2(dc, R2_NOTXORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(10, 200, 90));
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 20, 20, 70, 60);
    // Without this check a Rectangle that draws nothing would pass the comparison that follows.
    EXPECT_NE(Snapshot(), before);
    Rectangle(dc, 20, 20, 70, 60);
    EXPECT_EQ(Snapshot(), before);
    RECT focus{25, 25, 65, 55};
    // The focus rectangle is drawn by inverting too, so the same call both shows and removes it.
    DrawFocusRect(dc, &focus);
    DrawFocusRect(dc, &focus);
    EXPECT_EQ(Snapshot(), before);
    // A pen must not be deleted while a context has it selected, so a stock pen takes its place
    // first.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
    DeleteObject(red);
}

// Mixing is bitwise, so the byte order of the colours does not matter here.
TEST_F(DrawTest, Rop2ModesFollowTheirTruthTables) {
    // The inverted values are masked with 0xFFFFFF because the inversion also sets the top byte,
    // which is zero in a pixel read back. For R2_XORPEN, 0xFFFFFF XOR 0x123456 gives 0xEDCBA9.
    struct Case {
        int mode;
        COLORREF pen, destination, expected;
    } cases[] = {
        {R2_COPYPEN, 0x123456, 0xABCDEF, 0x123456},
        {R2_NOTXORPEN, 0x0F0F0F, 0x00FF00, ~(0x0F0F0Fu ^ 0x00FF00u) & 0xFFFFFF},
        {R2_MERGEPEN, 0x0F0000, 0x00F000, 0x0FF000},
        {R2_XORPEN, 0xFFFFFF, 0x123456, 0xEDCBA9},
        {R2_NOT, 0, 0x00FF00, 0xFF00FF},
        {R2_BLACK, 0xFFFFFF, 0xFFFFFF, 0},
    };
    for (const Case& c : cases) {
        SetPixel(dc, 0, 0, c.destination);
        HPEN pen = CreatePen(PS_SOLID, 0, c.pen);
        HGDIOBJ old = SelectObject(dc, pen);
        SetROP2(dc, c.mode);
        // The end point is left out, so a line from (0, 0) to (1, 0) paints just the one pixel
        // prepared above, once.
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, 1, 0);
        // The mode goes back before the next case sets its destination pixel, so no case starts
        // under the mode of the one before.
        SetROP2(dc, R2_COPYPEN);
        SelectObject(dc, old);
        DeleteObject(pen);
        EXPECT_EQ(At(0, 0), c.expected) << c.mode;
    }
}

// Every raster code the system uses, against its meaning written out.
TEST_F(DrawTest, BlitRasterCodesFollowTheirTruthTables) {
    // The low bytes 0x55, 0xA5 and 0x3C together hold all eight combinations of a pattern, a
    // source and a destination bit. A raster code that gets even one row of its truth table wrong
    // therefore gives a wrong low byte. Keep that property when changing these values.
    const COLORREF P = 0x33CC55, S = 0x0FF0A5, D = 0x5A5A3C;
    // In 0x00B8074A the source acts as a mask: where its bit is 1 the destination stays, where it
    // is 0 the pattern shows. On the low bytes, 0xA5 AND 0x3C is 0x24, NOT 0xA5 AND 0x55 is 0x50,
    // and together they make 0x74.
    struct Case {
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {SRCCOPY, S},
        {SRCPAINT, S | D},
        {SRCAND, S & D},
        {NOTSRCCOPY, ~S & 0xFFFFFF},
        {DSTINVERT, ~D & 0xFFFFFF},
        {WHITENESS, 0xFFFFFF},
        {BLACKNESS, 0},
        {PATCOPY, P},
        {0x00FA0089, P | D},
        {0x00B8074A, ((S & D) | (~S & P)) & 0xFFFFFF},
        {SRCINVERT, S ^ D},
    };
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    SetPixel(memory, 0, 0, S);
    HBRUSH brush = CreateSolidBrush(P);
    // The pattern operand of a blit is the brush selected into the destination context, so it goes
    // into dc and not into memory.
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    for (const Case& c : cases) {
        // The blit overwrites the destination, so D is put back for each case.
        SetPixel(dc, 0, 0, D);
        BitBlt(dc, 0, 0, 1, 1, memory, 0, 0, c.rop);
        EXPECT_EQ(At(0, 0), c.expected) << std::hex << c.rop;
    }
    // Brush and bitmap are taken out of their contexts before they are deleted; a selected object
    // must stay alive.
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

TEST_F(DrawTest, MemoryContextStartsMonochromeAndConvertsThroughColours) {
    HDC memory = CreateCompatibleDC(dc);
    EXPECT_EQ(GetDeviceCaps(memory, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 1);
    // Compatible means compatible with what the context holds now. A fresh memory context is
    // monochrome, so this bitmap has one bit per pixel, while passing dc instead would make a
    // colour bitmap.
    HBITMAP mono = CreateCompatibleBitmap(memory, 2, 1);
    SelectObject(memory, mono);
    SetPixel(memory, 0, 0, 0);        // black
    SetPixel(memory, 1, 0, 0xFFFFFF); // white
    // Going from one bit to colour, the destination context decides: black pixels take its text
    // colour and white ones its background colour.
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    BitBlt(dc, 0, 0, 2, 1, memory, 0, 0, SRCCOPY);
    EXPECT_EQ(At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(At(1, 0), RGB(0, 0, 255));
    // Colour to monochrome: the source's background colour becomes white.
    SetPixel(dc, 0, 0, RGB(1, 2, 3));
    SetPixel(dc, 1, 0, RGB(9, 9, 9));
    // In this direction the colour source context decides. Pixels equal to its background colour
    // become white and the rest black, so RGB(1, 2, 3) turns white and RGB(9, 9, 9) black.
    SetBkColor(dc, RGB(1, 2, 3));
    BitBlt(memory, 0, 0, 2, 1, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(memory, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(memory, 1, 0), 0u);
    // The bitmap is still selected here, so the context goes first and the bitmap after it.
    DeleteDC(memory);
    DeleteObject(mono);
}

TEST_F(DrawTest, PaletteIndexColoursResolveThroughTheSelectedPalette) {
    // LOGPALETTE ends in an array declared with one entry, so the real size depends on the count
    // and has to be allocated as raw bytes. Room for three more entries is enough for the three
    // that are filled.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(storage.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = {10, 20, 30, 0};
    lp->palPalEntry[1] = {200, 100, 50, 0};
    lp->palPalEntry[2] = {0, 0, 255, 0};
    HPALETTE palette = CreatePalette(lp);
    // The colour asked for is not in the palette. It is 10 away from entry 1 in each channel,
    // against 180 and 90 in red and green from entry 0 and 190 in red from entry 2.
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(190, 110, 40)), 1u);
    HPALETTE old = SelectPalette(dc, palette, 1);
    RealizePalette(dc);
    // PALETTEINDEX carries an entry number, not a colour, and means something only with a palette
    // selected in the context. Reading the pixel back gives the resolved colour.
    SetPixel(dc, 3, 3, PALETTEINDEX(1));
    EXPECT_EQ(At(3, 3), RGB(200, 100, 50));
    // CreateSolidBrush is given no context, so the index in the brush gets its colour through the
    // palette of the context it is used with.
    HBRUSH brush = CreateSolidBrush(PALETTEINDEX(2));
    RECT r{4, 4, 5, 5};
    FillRect(dc, &r, brush);
    EXPECT_EQ(At(4, 4), RGB(0, 0, 255));
    DeleteObject(brush);
    // The former palette is selected again before this one is deleted, as with pens and brushes.
    SelectPalette(dc, old, 1);
    DeleteObject(palette);
}

TEST_F(DrawTest, ClipRegionsAndExcludeClipRect) {
    HRGN clip = CreateRectRgn(10, 10, 30, 30);
    SelectClipRgn(dc, clip);
    // This cuts a hole into the clip that is already set. What stays paintable is the square from
    // 10 to 29 without the square from 15 to 19, so (16, 16) keeps its white.
    ExcludeClipRect(dc, 15, 15, 20, 20);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A null region removes the clip altogether, so the probes below, some of them outside it,
    // read the screen with no clip in force.
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(At(9, 9), 0xFFFFFFu);
    EXPECT_EQ(At(10, 10), 0u);
    EXPECT_EQ(At(16, 16), 0xFFFFFFu);
    EXPECT_EQ(At(29, 29), 0u);
    EXPECT_EQ(At(30, 30), 0xFFFFFFu);
    DeleteObject(clip);
}

TEST_F(DrawTest, SaveDcRestoresOriginAndClip) {
    int level = SaveDC(dc);
    // From here on coordinates are relative to (100, 100), so the pixel set at (1, 1) lands on
    // (101, 101) of the screen. It is checked after RestoreDC, when At counts from the screen's
    // corner again.
    SetViewportOrgEx(dc, 100, 100, nullptr);
    IntersectClipRect(dc, 0, 0, 5, 5);
    SetPixel(dc, 1, 1, 0);
    RestoreDC(dc, level);
    EXPECT_EQ(At(101, 101), 0u);
    POINT origin;
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 0);
    // This point lies outside the 5 by 5 clip set at the moved origin, so it turns black only if
    // RestoreDC brought back the clip as well as the origin.
    SetPixel(dc, 50, 50, 0);
    EXPECT_EQ(At(50, 50), 0u);
}

TEST_F(DrawTest, ScreenViewDrawsOnlyInsideItsVisibleRegion) {
    // The visible region is given in screen coordinates, while drawing through the view counts
    // from the view's origin. The rectangle below spans 95 to 119 on the screen, and only 100 to
    // 109 is painted.
    HRGN visible = CreateRectRgn(100, 100, 110, 110);
    HDC view = CreateScreenViewDC(100, 100, visible, nullptr);
    RECT r{-5, -5, 20, 20};
    FillRect(view, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // ScreenPixel reads by screen position without a context, so neither the view's origin nor its
    // region affects the check.
    EXPECT_EQ(ScreenPixel(100, 100), 0u);
    EXPECT_EQ(ScreenPixel(109, 109), 0u);
    EXPECT_EQ(ScreenPixel(110, 110), 0xFFFFFFu);
    EXPECT_EQ(ScreenPixel(99, 100), 0xFFFFFFu);
    DeleteDC(view);
    DeleteObject(visible);
}

TEST_F(DrawTest, RegionsCombineAndScanConvert) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    // CombineRgn writes its result into a region that must already exist, so r starts as an empty
    // one and is overwritten by each case.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // The squares overlap from 5 to 9 in both directions. The intersection is one rectangle and
    // therefore simple; union, difference and exclusive or leave shapes that need several
    // rectangles. Each case names one point that must be in the result and one that must not.
    struct Case {
        int mode;
        int kind;
        POINT in, out;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {7, 7}, {2, 2}},    {RGN_OR, COMPLEXREGION, {2, 2}, {12, 2}},
        {RGN_DIFF, COMPLEXREGION, {2, 2}, {7, 7}},  {RGN_XOR, COMPLEXREGION, {12, 12}, {7, 7}},
        {RGN_COPY, SIMPLEREGION, {2, 2}, {12, 12}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.kind) << c.mode;
        EXPECT_TRUE(PtInRegion(r, c.in.x, c.in.y)) << c.mode;
        EXPECT_FALSE(PtInRegion(r, c.out.x, c.out.y)) << c.mode;
    }
    // The box has its centre at (10, 5). Its corner is outside the curve, and (20, 5) is outside
    // because the right edge does not belong to the shape, although the bounding box reports 20 as
    // its right.
    HRGN ellipse = CreateEllipticRgn(0, 0, 20, 10);
    EXPECT_TRUE(PtInRegion(ellipse, 10, 5));
    EXPECT_FALSE(PtInRegion(ellipse, 0, 0));
    EXPECT_FALSE(PtInRegion(ellipse, 20, 5));
    RECT box;
    GetRgnBox(ellipse, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 10);
    // A bow tie: with alternate fill the crossing is filled on both sides.
    POINT triangle[3] = {{0, 0}, {10, 0}, {0, 10}};
    // The three points make a right triangle whose long side runs along x + y = 10: (1, 1) lies on
    // the near side, (8, 8) well beyond it. OffsetRgn then moves the region in place, so the same
    // inner point is found at (101, 1).
    HRGN polygon = CreatePolygonRgn(triangle, 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(polygon, 1, 1));
    EXPECT_FALSE(PtInRegion(polygon, 8, 8));
    OffsetRgn(polygon, 100, 0);
    EXPECT_TRUE(PtInRegion(polygon, 101, 1));
    for (HRGN h : {a, b, r, ellipse, polygon})
        DeleteObject(h);
}

// A damaged picture may ask for shapes hundreds of millions of pixels
// across: their regions keep only what a surface can show, and the part in
// view is the shape's own.
TEST_F(DrawTest, HugeShapesKeepOnlyTheRowsASurfaceCanReach) {
    const int huge = 1 << 28;
    // The ellipse is 65 pixels wide but about 2^28 high, with its bottom at 66. At row 0 its exact
    // width is only a small fraction of a pixel, yet the middle column at x 80 must still be in
    // the region, while x 50 must not.
    HRGN ellipse = CreateEllipticRgn(48, -huge, 113, 66);
    HRGN round = CreateRoundRectRgn(-huge, -huge, huge, huge, 1 << 20, 1 << 20);
    // At x = 0 the wedge reaches from about -2^27 to 2^27, so the origin lies deep inside it.
    POINT wedge[3] = {{-huge, -huge}, {huge, 0}, {-huge, huge}};
    HRGN polygon = CreatePolygonRgn(wedge, 3, ALTERNATE);
    for (HRGN region : {ellipse, round, polygon}) {
        RECT box;
        GetRgnBox(region, &box);
        // Regions are cut to the range from -32768 to 32768 in both directions. This bounds the
        // number of rows they store, whatever size was asked for.
        EXPECT_GE(box.top, -(1 << 15));
        EXPECT_LE(box.bottom, 1 << 15);
        EXPECT_GE(box.left, -(1 << 15));
        EXPECT_LE(box.right, 1 << 15);
    }
    // Near its bottom the ellipse is a narrow column around its middle.
    EXPECT_TRUE(PtInRegion(ellipse, 80, 0));
    EXPECT_FALSE(PtInRegion(ellipse, 50, 0));
    EXPECT_TRUE(PtInRegion(round, 0, 0));
    EXPECT_TRUE(PtInRegion(polygon, 0, 0));
    for (HRGN h : {ellipse, round, polygon})
        DeleteObject(h);
    // Drawn, it fills the screen's visible column only.
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    HGDIOBJ old = SelectObject(dc, black);
    Ellipse(dc, 48, -huge, 113, 66);
    SelectObject(dc, old);
    EXPECT_EQ(At(80, 10), RGB(0, 0, 0));
    EXPECT_EQ(At(50, 10), RGB(255, 255, 255));
}

// A line billions of pixels long is walked only where a surface reaches:
// its visible part is drawn where the whole line would put it.
TEST_F(DrawTest, AHugeLineDrawsOnlyItsVisiblePart) {
    // Both ends fit an int, whose largest value is 2147483647, but the distance between them,
    // 4000000000, does not. Line code that subtracts the ends has to do so in a wider type.
    const int huge = 2000000000;
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    POINT line[2] = {{-huge, 20}, {huge, 20}};
    Polyline(dc, line, 2);
    SelectObject(dc, old);
    EXPECT_EQ(At(0, 20), RGB(0, 0, 0));
    EXPECT_EQ(At(50, 20), RGB(0, 0, 0));
    EXPECT_EQ(At(50, 21), RGB(255, 255, 255));
}

// A rectangle combined into a region in place gives what a rectangular
// region combined with it gives, corners in either order, and a region made
// of many rectangles at once is their union.
TEST_F(DrawTest, RectangleOperandsCombineAsTheirRegions) {
    // The second start is empty, so each mode is also tried on a region with nothing in it.
    const RECT base[] = {{0, 0, 40, 30}, {0, 0, 0, 0}};
    // In order: a rectangle inside the first start, the same one with its corners swapped, one
    // across its top right corner, one of zero width, and one that contains it entirely.
    const RECT operands[] = {
        {10, 10, 20, 20}, {20, 20, 10, 10}, {35, -5, 50, 5}, {5, 5, 5, 20}, {-10, -10, 60, 60}};
    for (const RECT& start : base) {
        for (const RECT& operand : operands) {
            for (int mode : {RGN_AND, RGN_OR, RGN_DIFF}) {
                SCOPED_TRACE(mode);
                HRGN expected = CreateRectRgnIndirect(&start);
                HRGN rect = CreateRectRgnIndirect(&operand);
                // The expected region is both target and first operand here, so the ordinary
                // CombineRgn is used in place as well. Its returned kind is kept, since
                // CombineRgnRect must report the same one.
                int kind = CombineRgn(expected, expected, rect, mode);
                HRGN actual = CreateRectRgnIndirect(&start);
                EXPECT_EQ(CombineRgnRect(actual, operand, mode), kind);
                EXPECT_TRUE(EqualRgn(actual, expected));
                for (HRGN h : {expected, rect, actual})
                    DeleteObject(h);
            }
        }
    }
    // Adding the operands one at a time and building them all at once must end in equal regions,
    // although the operands overlap, one is empty and one is reversed. The 5 below is the number
    // of operands and has to follow the array.
    HRGN one = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& operand : operands)
        CombineRgnRect(one, operand, RGN_OR);
    HRGN all = CreateRectsRgn(operands, 5);
    EXPECT_TRUE(EqualRgn(all, one));
    // No rectangles at all is a legal request and gives an empty region rather than a failure.
    HRGN none = CreateRectsRgn(nullptr, 0);
    EXPECT_EQ(RegionKind(none), NULLREGION);
    for (HRGN h : {one, all, none})
        DeleteObject(h);
}

// Fills narrow and wide, through a clip of one rectangle and of several,
// cover exactly their rectangle within the clip.
TEST_F(DrawTest, FillsOfEveryWidthStayInTheirRectangleAndClip) {
    const RECT simple[] = {{100, 100, 160, 140}};
    // The two rectangles leave a gap at x 130 to 133. Fills start at x 102, so only the width of
    // 50, which ends at 151, reaches across it; the narrower ones end at 118 at the latest.
    const RECT split[] = {{100, 100, 130, 140}, {134, 100, 160, 140}};
    for (int clipRects : {1, 2}) {
        for (int width : {1, 3, 15, 16, 17, 50}) {
            SCOPED_TRACE(testing::Message() << clipRects << " clip rectangles, width " << width);
            RECT all{0, 0, 200, 200};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            HRGN visible = CreateRectsRgn(clipRects == 1 ? simple : split, clipRects);
            HDC view = CreateScreenViewDC(100, 100, visible, nullptr);
            RECT r{2, 5, 2 + width, 12};
            FillRect(view, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            DeleteDC(view);
            // The scan takes in two rows above and two below the filled rows 105 to 111, and the
            // full width of the clip, so paint that spills over in any direction is found. View
            // coordinates are 100 less than the screen coordinates used here.
            for (int y = 103; y < 114; ++y) {
                for (int x = 100; x < 160; ++x) {
                    bool inRect = x >= 102 && x < 102 + width && y >= 105 && y < 112;
                    bool inClip = clipRects == 1 || x < 130 || x >= 134;
                    // An assertion rather than an expectation, so the first wrong pixel ends the
                    // test instead of up to 660 messages for each fill.
                    ASSERT_EQ(ScreenPixel(x, y), inRect && inClip ? 0u : 0xFFFFFFu) << x << "," << y;
                }
            }
            DeleteObject(visible);
        }
    }
}

TEST_F(DrawTest, DeviceCapsOfTheScreen) {
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
    // The width in millimetres follows from the resolution: 1024 pixels at 96 to the inch are
    // 10.67 inches or 270.9 mm, cut to 270.
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 270);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(25), 0u);
}

TEST_F(DrawTest, SixteenColourDibWithRecolouredTable) {
    // BITMAPINFO declares a single colour entry, so a table of 16 four-byte entries needs a larger
    // buffer, with the table placed right behind the header.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 16 * 4);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
    bmi->bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 4, BI_RGB, 0, 0, 0, 0, 0};
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    table[7] = {0x11, 0x22, 0x33, 0}; // blue, green, red
    table[8] = {0xFF, 0x00, 0x00, 0};
    // Two pixels share a byte, the left one in the high half: 0x78 is entry 7, then entry 8. The
    // other three bytes pad the row to four.
    uint8_t bits[4] = {0x78, 0, 0, 0};
    HBITMAP bitmap = CreateDIBitmap(dc, &bmi->bmiHeader, CBM_INIT, bits, bmi, DIB_RGB_COLORS);
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, bitmap);
    // Table entries store blue first, while RGB takes red first, so 0x11, 0x22, 0x33 in the table
    // comes back in reverse order.
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0x33, 0x22, 0x11));
    EXPECT_EQ(GetPixel(memory, 1, 0), RGB(0, 0, 0xFF));
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// Stretching copies each source pixel over its share of the destination;
// a bottom-up DIB lands upright; PatBlt paints only the brush.
TEST_F(DrawTest, StretchBltStretchDibitsAndPatBltScaleAndPaint) {
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), green = RGB(0, 255, 0), white = 0xFFFFFF;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 1);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetPixel(memory, 0, 0, red);
    SetPixel(memory, 1, 0, blue);
    // Twice the width and twice the height: each source pixel covers a block of 2 by 2, and column
    // 14 and row 12 are already outside.
    StretchBlt(dc, 10, 10, 4, 2, memory, 0, 0, 2, 1, SRCCOPY);
    for (int y = 10; y < 12; ++y) {
        EXPECT_EQ(At(10, y), red);
        EXPECT_EQ(At(11, y), red);
        EXPECT_EQ(At(12, y), blue);
        EXPECT_EQ(At(13, y), blue);
    }
    EXPECT_EQ(At(14, 10), white);
    EXPECT_EQ(At(10, 12), white);
    // Shrinking takes every other pixel.
    StretchBlt(dc, 20, 10, 2, 1, dc, 10, 10, 4, 1, SRCCOPY);
    // The four source columns are red, red, blue, blue, so taking every other one leaves one of
    // each.
    EXPECT_EQ(At(20, 10), red);
    EXPECT_EQ(At(21, 10), blue);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);

    // Rows of a 24-bit DIB are padded to four bytes and stored bottom-up.
    BITMAPINFO info{};
    // A positive height means the bottom row is stored first. Two pixels of three bytes make 6,
    // padded to 8 per row, which gives the 16 bytes below.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const uint8_t bits[16] = {0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0, 0,  // bottom: green, white
                              0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0, 0}; // top: red, blue
    // The result is the number of source rows used, 2, not the 4 rows painted on the screen.
    EXPECT_EQ(StretchDIBits(dc, 30, 30, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(At(30, 30), red);
    EXPECT_EQ(At(33, 31), blue);
    EXPECT_EQ(At(31, 32), green);
    EXPECT_EQ(At(33, 33), white);
    EXPECT_EQ(At(34, 30), white);

    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
    PatBlt(dc, 40, 40, 3, 2, PATCOPY);
    EXPECT_EQ(At(40, 40), RGB(128, 128, 128));
    EXPECT_EQ(At(42, 41), RGB(128, 128, 128));
    EXPECT_EQ(At(43, 40), white);
    EXPECT_EQ(At(40, 42), white);
    // Inverting uses the destination alone: 255 - 128 is 127, and the grey brush still selected
    // plays no part.
    PatBlt(dc, 40, 40, 1, 1, DSTINVERT);
    EXPECT_EQ(At(40, 40), RGB(127, 127, 127));
    SelectObject(dc, oldBrush);
}

// The pen styles draw their own dash patterns, the null pen nothing; width
// 0 is one pixel. Ellipses and round rectangles stay inside their box less
// its right and bottom edge, the pen outlining what the brush fills.
TEST_F(DrawTest, PenStylesAndShapesKeepTheirPixels) {
    // Draws a black line of 60 pixels along row y and returns it as text, '#' for black and '.'
    // for anything else. The end point at 60 is left out, so the marks cover the whole line. Each
    // call needs a row that is still white, or older marks would show up in its result.
    auto lineOf = [&](int style, int width, int y) {
        HPEN pen = CreatePen(style, width, 0);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, 60, y);
        SelectObject(dc, old);
        DeleteObject(pen);
        std::string marks;
        for (int x = 0; x < 60; ++x)
            marks += At(x, y) == 0 ? '#' : '.';
        return marks;
    };
    std::string solid = lineOf(PS_SOLID, 0, 2);
    EXPECT_EQ(solid, std::string(60, '#'));
    EXPECT_EQ(At(0, 1), 0xFFFFFFu); // width 0 is one pixel
    EXPECT_EQ(At(0, 3), 0xFFFFFFu);
    std::vector<std::string> styled;
    for (int style : {PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT}) {
        // The four styles have the values 1 to 4, so their lines fall on rows 8, 10, 12 and 14,
        // clear of the solid line on row 2 and the null pen's row 20.
        std::string marks = lineOf(style, 1, 6 + 2 * style);
        EXPECT_NE(marks.find('#'), std::string::npos) << style;
        EXPECT_NE(marks.find('.'), std::string::npos) << style;
        EXPECT_EQ(marks[0], '#') << style; // every pattern begins with a dash or dot
        // Each pattern is compared with all those drawn before it, so no two styles may look
        // alike.
        for (const std::string& other : styled)
            EXPECT_NE(marks, other) << style;
        styled.push_back(marks);
    }
    EXPECT_EQ(lineOf(PS_NULL, 1, 20), std::string(60, '.'));

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, red);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    // The box ends at 30 and 50, so the outline's last column is 29 and its last row 49. The
    // outline is black, the centre shows the brush, and the corners of the box stay white as the
    // curve does not reach them.
    Ellipse(dc, 10, 30, 30, 50);
    EXPECT_EQ(At(20, 40), RGB(255, 0, 0));
    EXPECT_EQ(At(10, 40), 0u);
    EXPECT_EQ(At(29, 40), 0u);
    EXPECT_EQ(At(30, 40), 0xFFFFFFu);
    EXPECT_EQ(At(20, 49), 0u);
    EXPECT_EQ(At(20, 50), 0xFFFFFFu);
    EXPECT_EQ(At(10, 30), 0xFFFFFFu); // the corners stay
    EXPECT_EQ(At(29, 49), 0xFFFFFFu);
    RoundRect(dc, 40, 30, 60, 50, 8, 8);
    EXPECT_EQ(At(50, 30), 0u);
    EXPECT_EQ(At(59, 40), 0u);
    EXPECT_EQ(At(60, 40), 0xFFFFFFu);
    EXPECT_EQ(At(50, 50), 0xFFFFFFu);
    EXPECT_EQ(At(40, 30), 0xFFFFFFu); // rounded off
    EXPECT_EQ(At(50, 40), RGB(255, 0, 0));
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
}

// Fixed mapping modes scale logical units to the 96 dpi screen with y
// upwards; the free modes scale by their extents.
TEST_F(DrawTest, MappingModesScaleLogicalUnits) {
    HDC memory = CreateCompatibleDC(dc);
    // SetMapMode returns the mode it replaces, which also shows here that a new context starts in
    // MM_TEXT.
    EXPECT_EQ(SetMapMode(memory, MM_HIENGLISH), MM_TEXT);
    // A unit is a thousandth of an inch, so 1000 units are 96 pixels. The y axis points up, so
    // -500 units become 48 pixels downwards. Converting back must return the same numbers exactly.
    POINT p[2] = {{1000, -500}, {0, 0}};
    LPtoDP(memory, p, 2);
    EXPECT_EQ(p[0].x, 96);
    EXPECT_EQ(p[0].y, 48);
    EXPECT_EQ(p[1].x, 0);
    DPtoLP(memory, p, 1);
    EXPECT_EQ(p[0].x, 1000);
    EXPECT_EQ(p[0].y, -500);
    EXPECT_EQ(SetMapMode(memory, MM_ANISOTROPIC), MM_HIENGLISH);
    // The two extents form a ratio for each axis, 30 to 10 across and 20 to 10 down, so (5, 5)
    // becomes (15, 10). Back in MM_TEXT the same point converts to itself, as the extents no
    // longer count.
    SetWindowExtEx(memory, 10, 10, nullptr);
    SetViewportExtEx(memory, 30, 20, nullptr);
    p[0] = {5, 5};
    LPtoDP(memory, p, 1);
    EXPECT_EQ(p[0].x, 15);
    EXPECT_EQ(p[0].y, 10);
    SetMapMode(memory, MM_TEXT);
    p[0] = {5, 5};
    LPtoDP(memory, p, 1);
    EXPECT_EQ(p[0].x, 5);
    DeleteDC(memory);
    // On the screen: a filled logical rectangle covers its scaled pixels.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    RECT r{5, 5, 10, 10};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // At passes its coordinates through the same context, so the scale has to be gone before
    // pixels are read. The rectangle from 5 to 10 was doubled and covers pixels 10 to 19.
    SetMapMode(dc, MM_TEXT);
    EXPECT_EQ(At(10, 10), 0u);
    EXPECT_EQ(At(19, 19), 0u);
    EXPECT_EQ(At(20, 20), 0xFFFFFFu);
    EXPECT_EQ(At(9, 9), 0xFFFFFFu);
}

// Origins and extents at the ends of an int (a damaged picture may set
// them) put a shape far outside the screen, on the side they point to: it
// draws nothing, and the conversions do not wrap around to the other side.
TEST_F(DrawTest, OriginsAndExtentsAtTheEndsOfAnIntPutShapesFarAway) {
    constexpr int most = INT32_MAX, least = INT32_MIN;
    // The exact results lie beyond an int. In the second case 10 minus the least int is
    // 2147483658; in the fourth 2 times the greatest is 4294967294; in the third, 0 minus the
    // greatest plus the least is -4294967295. A sign of 1 or -1 tells on which side the point must
    // end up, and 0 leaves that axis unchecked.
    struct Case {
        const char* name;
        int mapMode;
        POINT windowOrg, viewportOrg;
        int scale; // the viewport's extent to a window extent of 1
        RECT shape;
        POINT logical;
        int signX, signY; // where the logical point lies on the device
    } cases[] = {
        {"viewport origin at the end", MM_TEXT, {0, 0}, {0, most}, 1, {0, 0, 100, 100}, {0, 100}, 0, 1},
        {"window origin at the start", MM_TEXT, {least, 0}, {0, 0}, 1, {0, 0, 100, 100}, {10, 0}, 1, 0},
        {"both origins", MM_TEXT, {most, most}, {least, least}, 1, {0, 0, 100, 100}, {0, 0}, -1, -1},
        {"scaled beyond an int", MM_ANISOTROPIC, {0, 0}, {0, 0}, most, {1, 1, 3, 3}, {2, 2}, 1, 1},
        {"scaled from far away", MM_ANISOTROPIC, {least, 0}, {100, 0}, 2, {0, 0, 10, 10}, {0, 5}, 1, 0},
    };
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    const std::vector<uint32_t> before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Saving and restoring the context around each case undoes its mode, origins and extents
        // in one step, so no case inherits from another.
        int level = SaveDC(dc);
        SetMapMode(dc, c.mapMode);
        SetWindowExtEx(dc, 1, 1, nullptr);
        SetViewportExtEx(dc, c.scale, c.scale, nullptr);
        SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr);
        SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
        // Outline, fill and line each take the conversion of their own points, so all three are
        // tried with the same shape.
        Rectangle(dc, c.shape.left, c.shape.top, c.shape.right, c.shape.bottom);
        FillRect(dc, &c.shape, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        MoveToEx(dc, c.shape.left, c.shape.top, nullptr);
        LineTo(dc, c.shape.right, c.shape.bottom);
        EXPECT_TRUE(Snapshot() == before);
        POINT p = c.logical;
        LPtoDP(dc, &p, 1);
        if (c.signX != 0) {
            // The value is widened before it is multiplied, because the least int times -1 does
            // not fit an int. The limit of 1 << 20 is far beyond the 1024 pixels of the screen.
            EXPECT_GT(static_cast<long long>(p.x) * c.signX, 1 << 20) << p.x;
        }
        if (c.signY != 0) {
            EXPECT_GT(static_cast<long long>(p.y) * c.signY, 1 << 20) << p.y;
        }
        RestoreDC(dc, level);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    // Back from the device, a point beyond what an int holds stays at its end.
    SetViewportOrgEx(dc, most, least, nullptr);
    POINT p{-100, 100};
    DPtoLP(dc, &p, 1);
    EXPECT_EQ(p.x, least);
    EXPECT_EQ(p.y, most);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

// An icon leaves its transparent pixels alone and is clipped at the edge of
// the screen; the standard icons and the size grip exist.
TEST_F(DrawTest, IconsDrawWithTransparencyAndTheSystemImagesExist) {
    ImagePixels image;
    image.width = image.height = 2;
    // Pixels run from the top left, row by row, with alpha in the top byte and then red, green and
    // blue. The second one has alpha 0 and must leave the white ground visible; a COLORREF, by
    // contrast, has red in its lowest byte.
    image.pixels = {0xFFFF0000, 0x00000000, 0xFF0000FF, 0xFF00FF00};
    HICON icon = CreateIconFromPixels(image);
    ASSERT_NE(icon, nullptr);
    DrawIcon(dc, 50, 50, icon);
    EXPECT_EQ(At(50, 50), RGB(255, 0, 0));
    EXPECT_EQ(At(51, 50), 0xFFFFFFu);
    EXPECT_EQ(At(50, 51), RGB(0, 0, 255));
    EXPECT_EQ(At(51, 51), RGB(0, 255, 0));
    // Only the icon's bottom right pixel, the green one, is still on the screen, at (0, 0). In the
    // call after the next check only the top left one is, and drawing still reports success.
    DrawIcon(dc, -1, -1, icon);
    EXPECT_EQ(At(0, 0), RGB(0, 255, 0));
    EXPECT_TRUE(DrawIcon(dc, ScreenWidth() - 1, ScreenHeight() - 1, icon));
    DestroyIcon(icon);

    for (int id : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
        HICON standard = LoadIcon(nullptr, id);
        ASSERT_NE(standard, nullptr) << id;
        RECT all{100, 100, 140, 140};
        // The previous icon is wiped out first, so the count below belongs to this one alone.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawIcon(dc, 100, 100, standard);
        int painted = 0;
        for (int y = 100; y < 100 + GetSystemMetrics(SM_CYICON); ++y)
            for (int x = 100; x < 100 + GetSystemMetrics(SM_CXICON); ++x)
                painted += At(x, y) != 0xFFFFFFu;
        EXPECT_GT(painted, 50) << id;
        // The first pixel to the right of the icon's cell must be untouched, which holds the
        // drawing to the width given by the system metrics.
        EXPECT_EQ(At(100 + GetSystemMetrics(SM_CXICON), 100), 0xFFFFFFu) << id;
    }
    EXPECT_EQ(LoadIcon(nullptr, 1), nullptr);
    HBITMAP grip = LoadBitmap(nullptr, OBM_SIZE_GRIP);
    ASSERT_NE(grip, nullptr);
    BITMAP info{};
    // GetObject returns the number of bytes it filled in, so equality with the structure's size
    // means the whole description arrived.
    ASSERT_EQ(GetObject(grip, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_GT(info.bmWidth, 8);
    EXPECT_EQ(info.bmWidth, info.bmHeight);
    DeleteObject(grip);
}

// Regions paint, frame and invert through a context like rectangles do.
TEST_F(DrawTest, RegionsFillFrameAndInvert) {
    HRGN region = CreateRoundRectRgn(10, 10, 40, 30, 10, 10);
    EXPECT_FALSE(PtInRegion(region, 10, 10));
    EXPECT_TRUE(PtInRegion(region, 25, 10));
    EXPECT_FALSE(PtInRegion(region, 40, 20));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // The frame lies inside the region, 2 pixels wide and 2 high: rows 10 and 11 at the top,
    // columns 38 and 39 at the right edge. Row 12 and column 37 are interior again and stay white.
    FrameRgn(dc, region, blue, 2, 2);
    EXPECT_EQ(At(25, 10), RGB(0, 0, 255));
    EXPECT_EQ(At(25, 11), RGB(0, 0, 255));
    EXPECT_EQ(At(25, 12), 0xFFFFFFu);
    EXPECT_EQ(At(38, 20), RGB(0, 0, 255));
    EXPECT_EQ(At(37, 20), 0xFFFFFFu);
    EXPECT_EQ(At(10, 10), 0xFFFFFFu);
    std::vector<uint32_t> before = Snapshot();
    // Inverting turns the white inside black and the blue frame yellow, and leaves the rounded-off
    // corner alone. A second call restores every pixel, since inverting twice changes nothing.
    InvertRgn(dc, region);
    EXPECT_EQ(At(25, 20), 0u);
    EXPECT_EQ(At(25, 10), RGB(255, 255, 0));
    EXPECT_EQ(At(10, 10), 0xFFFFFFu);
    InvertRgn(dc, region);
    EXPECT_EQ(Snapshot(), before);
    FillRgn(dc, region, blue);
    EXPECT_EQ(At(25, 20), RGB(0, 0, 255));
    EXPECT_EQ(At(40, 20), 0xFFFFFFu);
    DeleteObject(blue);
    DeleteObject(region);
}

// Drawing that reaches past the screen or past its source is cut at the
// edges, never read or written outside them.
TEST_F(DrawTest, DrawingPastTheEdgesIsCut) {
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT small{0, 0, 4, 4};
    FillRect(memory, &small, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const int w = ScreenWidth(), h = ScreenHeight();
    // Target and source both start outside their surfaces. Target position x reads source position
    // x - 1, so the 4 by 4 source lands on 1 to 4 and nothing outside that range may be read.
    BitBlt(dc, -2, -2, 8, 8, memory, -3, -3, SRCCOPY);
    BitBlt(dc, w - 2, h - 2, 8, 8, memory, 2, 2, SRCCOPY);
    // Negative sizes run to the left and upwards from the given point, on both sides here, and
    // pass the edges there. The next call has a width of zero and draws nothing.
    StretchBlt(dc, w - 3, h - 3, -50, -50, memory, 3, 3, -10, -10, SRCCOPY);
    StretchBlt(dc, 10, 10, 0, 5, memory, 0, 0, 4, 4, SRCCOPY);
    // The opposite direction: the screen is the source and is read past its bottom right corner,
    // while the small bitmap is the target and is overrun on all sides.
    BitBlt(memory, -5, -5, 20, 20, dc, w - 10, h - 10, SRCCOPY);
    EXPECT_EQ(At(2, 2), 0u); // source pixel (1, 1)
    RECT huge{-100000, -100000, 100000, 100000};
    FillRect(memory, &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    MoveToEx(dc, -50000, -50000, nullptr);
    LineTo(dc, 50000, 50000);
    // These coordinates exceed 16 bits. Besides the triangle, the calls below pass one point and
    // no points, which enclose no area and still have to return normally.
    POINT far[3] = {{-40000, 5}, {40000, 5}, {0, 40000}};
    Polygon(dc, far, 3);
    Polygon(dc, far, 1);
    Polygon(dc, far, 0);
    Ellipse(dc, -30000, -30000, 30000, 30000);
    HRGN region = CreatePolygonRgn(far, 3, WINDING);
    FillRgn(dc, region, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    DeleteObject(region);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const uint8_t bits[16] = {};
    // The source rectangle begins at the last pixel of the 2 by 2 image and runs past it; in the
    // next call it begins before the image. The calls have no expected picture and are there to
    // finish without leaving their buffers.
    StretchDIBits(dc, w - 1, h - 1, 10, 10, 1, 1, 5, 5, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(dc, 0, 0, 10, 10, -5, -5, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    SetPixel(dc, -1, -1, 0);
    SetPixel(dc, w, h, 0);
    // (w, h) is one step beyond the last pixel in both directions. Writing there is ignored, and
    // reading reports CLR_INVALID instead of a colour.
    EXPECT_EQ(GetPixel(dc, w, h), CLR_INVALID);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

class TextTest : public DrawTest {};

TEST_F(TextTest, ExtentsAddUp) {
    // A negative height asks for the height of the characters without the internal leading. That
    // is why the leading checked below is the cell height less 11.
    HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, DRAFT_QUALITY, 34, "Helv");
    SelectObject(dc, font);
    SIZE whole, left, right;
    GetTextExtentPoint32(dc, "Hello world", 11, &whole);
    GetTextExtentPoint32(dc, "Hello", 5, &left);
    GetTextExtentPoint32(dc, " world", 6, &right);
    // Widths add up only if no spacing is adjusted between neighbouring characters and nothing is
    // rounded for the string as a whole. Code that measures text in pieces depends on it.
    EXPECT_EQ(whole.cx, left.cx + right.cx);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(whole.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 11);
    char path[256];
    ASSERT_TRUE(GetFontFile(font, path, sizeof path));
    EXPECT_NE(std::strstr(path, "LiberationSans"), nullptr) << path;
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST_F(TextTest, LegacyFacesMapToShippedFonts) {
    struct Case {
        const char* face;
        const char* file;
    } cases[] = {{"MS Sans Serif", "LiberationSans"}, {"Courier", "LiberationMono"},
                 {"Tms Rmn", "LiberationSerif"},      {"Times", "LiberationSerif"},
                 {"Arial", "LiberationSans"},         {"System", "LiberationSans-Bold"},
                 {"Small Fonts", "DejaVuSans"}};
    for (const Case& c : cases) {
        HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.face);
        char path[256];
        ASSERT_TRUE(GetFontFile(font, path, sizeof path)) << c.face;
        // Only a part of the path is compared, so neither the directory nor the file extension
        // matters.
        EXPECT_NE(std::strstr(path, c.file), nullptr) << c.face << " -> " << path;
        DeleteObject(font);
    }
}

// "System" is a raster face of one size, a 16-pixel cell of 13-pixel
// characters: a height asked gives the largest whole multiple of it that
// is not higher, the one size when none is, whether the height is a
// character height (negative) or a cell height. A scalable face takes the
// height asked.
TEST_F(TextTest, TheSystemFaceComesInItsOneSizeAndItsMultiples) {
    // Traced through the table: -26 is twice 13, so the cell doubles to 32; 31 is one short of a
    // 32-pixel cell and stays at 16; -9 is below the smallest size and still gets 16. Arial asked
    // for 16-pixel characters has a cell of 19, its leading included.
    struct Case {
        const char* face;
        int asked;
        int cell;
    } cases[] = {{"System", -16, 16}, {"System", -13, 16}, {"System", -9, 16}, {"System", 16, 16},
                 {"System", 31, 16},  {"System", -26, 32}, {"System", 0, 16},  {"Arial", -16, 19}};
    for (const Case& c : cases) {
        HFONT font = CreateFont(c.asked, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.face);
        SelectObject(dc, font);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        EXPECT_EQ(tm.tmHeight, c.cell) << c.face << " " << c.asked;
        // The check is limited to the single size, because in the doubled cell the characters are
        // no longer 13 pixels high.
        if (std::strcmp(c.face, "System") == 0 && c.cell == 16) {
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 13) << c.asked;
        }
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
}

TEST_F(TextTest, TextOutDrawsInTheTextColourTransparently) {
    // In transparent mode the gaps of the glyph keep the white ground, so each pixel in the square
    // is either text red or white, and a third colour points to blended edges.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    TextOut(dc, 10, 10, "W", 1);
    int red = 0, other = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x) {
            COLORREF c = At(x, y);
            red += c == RGB(255, 0, 0);
            other += c != RGB(255, 0, 0) && c != RGB(255, 255, 255);
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(other, 0); // no antialiasing
}

TEST_F(TextTest, DrawTextUnderlinesTheMnemonic) {
    HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    RECT r{0, 0, 200, 50};
    // The two texts differ only in the mnemonic and are drawn 100 rows apart, so a row of the
    // first can be compared with the same row of the second.
    DrawText(dc, "&File", -1, &r, DT_SINGLELINE);
    RECT r2{0, 100, 200, 150};
    DrawText(dc, "File", -1, &r2, DT_SINGLELINE);
    // The row under the baseline carries the underline only with the mnemonic.
    SIZE f;
    GetTextExtentPoint32(dc, "F", 1, &f);
    int row = -1;
    // The search covers the rows from the baseline to the end of the cell. The letter F has
    // nothing down there, so a row that is black across its whole width can only be the underline.
    for (int y = tm.tmAscent; y < tm.tmHeight && row < 0; ++y) {
        int dark = 0;
        for (int x = 0; x < f.cx; ++x)
            dark += At(x, y) == 0;
        if (dark == f.cx)
            row = y;
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ(At(0, 100 + row), 0xFFFFFFu);
    // "&&" is a plain ampersand.
    RECT calc{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and writes the measured size into the rectangle. Its left edge is
    // 0, so right is the width.
    DrawText(dc, "a&&b", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    SIZE plain;
    GetTextExtentPoint32(dc, "a&b", 3, &plain);
    EXPECT_EQ(calc.right, plain.cx);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

TEST_F(TextTest, DrawTextBreaksWordsAndCentres) {
    HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, font);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    SIZE all;
    GetTextExtentPoint32(dc, "alpha beta gamma", 16, &all);
    // The rectangle is one pixel narrower than the whole text, which forces one break between
    // words and thus two lines. Its bottom may be 0, as only measuring is asked for.
    RECT r{0, 0, all.cx - 1, 0};
    int height = DrawText(dc, "alpha beta gamma", -1, &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 2 * tm.tmHeight);
    RECT lines{0, 0, 300, 0};
    // A carriage return with its line feed counts as one break, and a lone line feed as one too,
    // giving three lines and not four.
    EXPECT_EQ(DrawText(dc, "one\r\ntwo\nthree", -1, &lines, DT_CALCRECT), 3 * tm.tmHeight);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}

// The callback gets the caller's vector through the integer argument and adds one name for each
// call. It returns 1 to go on and 0 once the fifth name is in, which ends the enumeration.
int CountFaces(const LOGFONT* font, const TEXTMETRIC*, DWORD type, intptr_t data) {
    auto* names = reinterpret_cast<std::vector<std::string>*>(data);
    names->push_back(font->lfFaceName);
    EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    return names->size() < 5 ? 1 : 0;
}

TEST_F(TextTest, EnumFontsStopsWhenTheCallbackSaysSo) {
    std::vector<std::string> names;
    // EnumFonts hands back the callback's last result, 0 here. A count of exactly five shows that
    // the callback was not called again after it.
    EXPECT_EQ(EnumFonts(dc, nullptr, CountFaces, reinterpret_cast<intptr_t>(&names)), 0);
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "System");
}

} // namespace
