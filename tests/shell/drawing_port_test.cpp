// The drawing port on the headless display: fills and patterns, pens,
// frames, text in its plain, mnemonic and greyed forms, the text capture,
// and the font cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "method/debugger.h"
#include "method/text_capture.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "platform/draw/text.h"
#include "shell/app/default_fonts.h"
#include "shell/app/program_message_box.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/font_cache.h"

using namespace platform;

namespace {

// Stand-in pattern bitmaps: 34 a checkerboard, the others all black.
bool TestPatterns(void*, ImageKind kind, int id, ImagePixels& out) {
    // Answers false for icons and for numbers outside 31 to 38, which callers take as a missing
    // image.
    if (kind != ImageKind::Bitmap || id < 31 || id > 38)
        return false;
    out.width = 8;
    out.height = 8;
    out.monochrome = true;
    // One 32-bit value per pixel, row by row. Where x + y is even the checkerboard is black, so
    // its corner at (0, 0) is black and 32 of the 64 pixels are.
    out.pixels.resize(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out.pixels[y * 8 + x] = (id == 34 && ((x + y) & 1)) ? 0xFFFFFFFF : 0xFF000000;
    return true;
}

class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is set before the display opens, and a display left over from an earlier
        // test is closed first; otherwise the old one would go on being used and its contents with
        // it.
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
        OpenDisplay();
        SetResourceImageLoader(TestPatterns);
        // Settings are global. Resetting them here keeps a 3-D look or a changed font cache limit
        // of one test out of the next.
        GraphicsSettings() = DrawingSettings();
        ResetDefaultFonts();
        dc = CreateScreenDC();
        RECT all{0, 0, 300, 300};
        // The tests count white pixels as untouched ones, which holds within these 300 by 300
        // pixels. The port is made on the same context, so what it draws can be read back through
        // dc.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        port = new DrawingPort(dc);
    }
    // The port goes before the context it draws on. The capture is ended and its texts are cleared
    // after every test, so a test that stops early inside a capture does not leave the next one
    // drawing nothing.
    void TearDown() override {
        delete port;
        DeleteDC(dc);
        SetResourceImageLoader(nullptr);
        EndTextCapture();
        ClearCapturedText();
    }
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
    COLORREF At(int x, int y) { return GetPixel(dc, x, y); }
    // The right and bottom edges are left out, as in GDI rectangles: Count(0, 0, 8, 8, c) looks at
    // 64 pixels. Each comparison adds 0 or 1.
    int Count(int left, int top, int right, int bottom, COLORREF colour) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += At(x, y) == colour;
        return n;
    }
    // A copy of the whole screen, so later drawing does not change it. The stride is counted in
    // pixels here, since the product is added to a pixel pointer, and it is widened before the
    // multiplication.
    std::vector<uint32_t> Snapshot() {
        Framebuffer& fb = ScreenFramebuffer();
        return std::vector<uint32_t>(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
    }
    HDC dc = nullptr;
    DrawingPort* port = nullptr;
};

TEST_F(PortTest, OpenHatchLeavesItsGapsAndTheClosedOnePaintsThem) {
    const ColourValue red = 0x0000FF, green = 0x00FF00;
    // The two diagonals of an 8 by 8 square have no pixel in common, which makes 16, and 64 - 16 =
    // 48 are gaps. The open hatch leaves the gaps white as they were; the closed one paints them
    // in the back colour.
    port->FillRect(Rect::Make(0, 0, 8, 8), red, green, PatternOpenDiagonalCross, 0);
    EXPECT_EQ(Count(0, 0, 8, 8, red), 16);
    EXPECT_EQ(Count(0, 0, 8, 8, White), 48);
    port->FillRect(Rect::Make(16, 0, 24, 8), red, green, PatternDiagonalCross, 0);
    EXPECT_EQ(Count(16, 0, 24, 8, red), 16);
    EXPECT_EQ(Count(16, 0, 24, 8, green), 48);
}

TEST_F(PortTest, FillsOfPatternNoneAndDefaultColours) {
    port->FillRect(Rect::Make(0, 0, 10, 10), 0x0000FF, 0x00FF00, PatternNone, 0);
    EXPECT_EQ(Count(0, 0, 10, 10, White), 100);
    // With the default value as fore colour the solid fill comes out in the back colour that was
    // passed, here green.
    port->FillRect(Rect::Make(0, 0, 10, 10), DefaultColour, 0x00FF00, PatternSolidFore, 0);
    EXPECT_EQ(Count(0, 0, 10, 10, 0x00FF00), 100);
    // The grey pattern brings its own colour; the red passed as fore colour is not used.
    port->FillRect(Rect::Make(0, 0, 10, 10), 0x0000FF, 0, PatternLightGrey, 0);
    EXPECT_EQ(At(5, 5), LightGrey);
}

TEST_F(PortTest, PatternBitmapsPaintBlackInTheForeColour) {
    port->FillRect(Rect::Make(0, 0, 8, 8), 0x0000FF, 0x00FF00, 11, 0); // bitmap 34, the checkerboard
    EXPECT_EQ(Count(0, 0, 8, 8, 0x0000FF), 32);
    EXPECT_EQ(Count(0, 0, 8, 8, 0x00FF00), 32);
    EXPECT_EQ(At(0, 0), 0x0000FFu);
    // A bitmap that is missing falls back to a solid fore-colour brush.
    SetResourceImageLoader([](void*, ImageKind, int, ImagePixels&) { return false; });
    // The same pattern was filled from its bitmap a moment ago, so 64 pixels of the fore colour
    // also show that the bitmap is asked for again and not kept from the first fill.
    port->FillRect(Rect::Make(20, 0, 28, 8), 0x0000FF, 0x00FF00, 11, 0);
    EXPECT_EQ(Count(20, 0, 28, 8, 0x0000FF), 64);
}

TEST_F(PortTest, PatternedPenOfModeThirteenFillsOnePixelSquare) {
    PenSpec pen;
    pen.Set(1, 1, 0);
    pen.mode = PenModePatterned;
    // Start and end are the same point, where an ordinary GDI line would draw nothing. The
    // patterned pen fills a region of its own size, so one pixel of the 12 by 12 area changes and
    // 143 stay white.
    port->DrawLine(5, 5, 5, 5, 0x0000FF, pen, 0);
    EXPECT_EQ(At(5, 5), 0x0000FFu); // (5 + 5) is even: a black pattern pixel
    EXPECT_EQ(Count(0, 0, 12, 12, White), 143);
    // Pen pattern 16 is a grey patterned region too, not a pen.
    PenSpec grey;
    grey.Set(1, 1, PenGrey);
    // Half of the ten pixels are grey and the other half keep the white below, so the gaps of the
    // pattern are left open.
    port->DrawLine(20, 20, 30, 20, 0x0000FF, grey, 0);
    EXPECT_EQ(Count(20, 20, 30, 21, LightGrey), 5);
    EXPECT_EQ(Count(20, 20, 30, 21, White), 5);
}

TEST_F(PortTest, PenWidthZeroDependsOnThePattern) {
    PenSpec solid;
    solid.Set(0, 0, PenSolid);
    // Width 0 with the solid pattern still draws a line one pixel thick; with pattern 0 the same
    // width draws nothing. The caller therefore cannot use width 0 alone to switch a line off.
    port->DrawLine(0, 0, 10, 0, Black, solid, 0);
    EXPECT_EQ(Count(0, 0, 10, 1, Black), 10);
    PenSpec none;
    none.Set(0, 0, 0);
    port->DrawLine(0, 5, 10, 5, Black, none, 0);
    EXPECT_EQ(Count(0, 5, 10, 6, Black), 0);
}

TEST_F(PortTest, FrameRectInsideKeepsThickPensInside) {
    struct Case {
        int16_t width;
        int inset;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}};
    int y = 0;
    for (const Case& c : cases) {
        RECT clear{0, 0, 300, 300};
        // The rectangle is drawn at the same place for each width, so the previous frame has to be
        // wiped first.
        FillRect(dc, &clear, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        PenSpec pen;
        pen.SetSolid(c.width);
        port->FrameRectInside(Rect::Make(10, 10 + y, 40, 40 + y), Black, pen, 0);
        // Nothing outside the rectangle; the outermost ring is drawn when
        // the pen is centred on the inset path.
        EXPECT_EQ(Count(0, 0, 10, 100, Black), 0) << c.width;
        EXPECT_EQ(Count(40, 0, 100, 100, Black), 0) << c.width;
        // The column works out as 10 for all three widths: 10 + 0 - 0, 10 + 0 - 1 / 2 and 10 + 1 -
        // 1. Every frame thus reaches the rectangle's left edge without crossing it.
        EXPECT_EQ(At(10 + c.inset - (c.width - 1) / 2, 20 + y), Black) << c.width;
    }
}

TEST_F(PortTest, XorFrameDrawnTwiceRestoresTheScreen) {
    // The frame runs partly over this coloured square and partly over white, so restoring is
    // checked on two different backgrounds.
    port->FillRect(Rect::Make(20, 20, 60, 60), 0x3366CC, 0, PatternSolidFore, 0);
    std::vector<uint32_t> before = Snapshot();
    PenSpec pen;
    pen.SetSolid(1);
    port->FrameRect(Rect::Make(10, 10, 50, 50), 0x00A0FF, pen, RasterNotXor);
    EXPECT_NE(Snapshot(), before);
    port->FrameRect(Rect::Make(10, 10, 50, 50), 0x00A0FF, pen, RasterNotXor);
    EXPECT_EQ(Snapshot(), before);
    // The ovals are drawn inside the pair of rectangle inversions. Each pixel is inverted an even
    // number of times in total, so the order does not matter and the picture returns.
    port->InvertRect(Rect::Make(0, 0, 30, 30));
    port->InvertOval(Rect::Make(0, 0, 30, 30));
    port->InvertOval(Rect::Make(0, 0, 30, 30));
    port->InvertRect(Rect::Make(0, 0, 30, 30));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(PortTest, MnemonicIsUnderlinedOnlyWithAValidPosition) {
    const uint8_t* text = reinterpret_cast<const uint8_t*>("File");
    FontSpec font = DefaultFontSpec();
    // The last argument is the position of the mnemonic, counted from 1. So 1 underlines the F, 0
    // means none, and 5 lies past the four characters and must be treated as none. The three texts
    // stand 40 rows apart and do not touch.
    port->DrawTextWithMnemonic(0, 0, text, 4, font, 0, Black, 1);
    port->DrawTextWithMnemonic(0, 40, text, 4, font, 0, Black, 0);
    port->DrawTextWithMnemonic(0, 80, text, 4, font, 0, Black, 5);
    int16_t height = port->LineHeight(font);
    int16_t fWidth = port->CharAdvance('F', font, 0);
    // The underline: a row below the baseline that is dark all under "F".
    auto underlined = [&](int top) {
        // A row counts as the underline only if it is black over the whole advance width of F and
        // white just after it. The second condition makes sure that the line belongs to this one
        // letter and does not run on under the word.
        for (int y = top; y < top + height; ++y)
            if (Count(0, y, fWidth, y + 1, Black) == fWidth &&
                Count(fWidth + 1, y, fWidth + 3, y + 1, Black) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(underlined(0));
    EXPECT_FALSE(underlined(40));
    EXPECT_FALSE(underlined(80));
    EXPECT_GT(Count(0, 40, 40, 40 + height, Black), 10); // the text itself is drawn

    // An "&" of the text itself is shown, not taken as a second mnemonic:
    // without a mnemonic the text looks as plain text output does.
    const uint8_t* ampersand = reinterpret_cast<const uint8_t*>("A&B");
    port->DrawTextWithMnemonic(100, 0, ampersand, 3, font, 0, Black, 0);
    port->DrawText(100, 40, ampersand, 3, font, 0, Black);
    // The comparison goes two columns past the measured width, to catch a glyph or underline that
    // sticks out. ASSERT stops at the first differing pixel instead of reporting each one.
    int width = port->TextWidth(ampersand, 3, font, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 100; x < 100 + width + 2; ++x)
            ASSERT_EQ(At(x, y), At(x, y + 40)) << x << "," << y;
}

TEST_F(PortTest, GreyedTextIsStippledInTheClassicLook) {
    const uint8_t* text = reinterpret_cast<const uint8_t*>("MMMM");
    FontSpec font = DefaultFontSpec();
    port->DrawText(0, 0, text, 4, font, 0, 0x0000FF);
    port->DrawGreyedText(0, 50, text, 4, font, 0, 0x0000FF);
    // Counting exact text-coloured pixels works because the glyphs are drawn without blended
    // edges. The stipple should keep about half of them, and the limits of one and two thirds
    // leave room for how the letter stems meet the pattern.
    int plain = Count(0, 0, 60, 20, 0x0000FF);
    int greyed = Count(0, 50, 60, 70, 0x0000FF);
    EXPECT_GT(plain, 20);
    EXPECT_GT(greyed, plain / 3);
    EXPECT_LT(greyed, plain * 2 / 3);
    // Only the text colour and the untouched background appear.
    EXPECT_EQ(Count(0, 50, 60, 70, 0x0000FF) + Count(0, 50, 60, 70, White), 60 * 20);
}

TEST_F(PortTest, GreyedTextIsEmbossedInTheThreeDLook) {
    GraphicsSettings().threeDLook = true;
    RECT grey{0, 0, 100, 40};
    // The ground is grey because the embossing has a light edge, which could not be seen on white.
    // The brush was not selected into a context, so it can be deleted right after the fill.
    HBRUSH face = CreateSolidBrush(0xC0C0C0);
    FillRect(dc, &grey, face);
    DeleteObject(face);
    port->DrawGreyedText(5, 5, reinterpret_cast<const uint8_t*>("MM"), 2, DefaultFontSpec(), 0,
                         DefaultColour);
    // The counted area was grey throughout before, so the white pixels here can come only from the
    // text's light edge and the 0x7F7F7F ones from its dark part.
    EXPECT_GT(Count(0, 0, 100, 40, 0x7F7F7F), 10);
    EXPECT_GT(Count(0, 0, 100, 40, White), 5);
}

TEST_F(PortTest, TextCaptureDrawsNothingAndReportsText) {
    std::vector<uint32_t> before = Snapshot();
    BeginTextCapture();
    // Pattern 0 with these colours would paint a black square if the capture let it through, so
    // the unchanged screen below means something.
    port->FillRect(Rect::Make(0, 0, 50, 50), Black, Black, 0, 0);
    port->DrawText(7, 9, reinterpret_cast<const uint8_t*>("Hello"), 5, DefaultFontSpec(), 1, Black);
    // Ending the capture stops the collecting but keeps the texts, which are read afterwards and
    // cleared in TearDown.
    EndTextCapture();
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(CapturedTexts().size(), 1u);
    EXPECT_EQ(CapturedTexts()[0].text, "Hello");
    EXPECT_EQ(CapturedTexts()[0].x, 7);
    EXPECT_EQ(CapturedTexts()[0].style, 1);
    EXPECT_EQ(CapturedTexts()[0].port, port);
}

TEST_F(PortTest, MeasuringAddsUpAndLineHeightFollowsSpacing) {
    FontSpec font = DefaultFontSpec();
    const uint8_t* text = reinterpret_cast<const uint8_t*>("Width");
    int16_t sum = 0;
    for (int i = 0; i < 5; ++i)
        sum = static_cast<int16_t>(sum + port->CharAdvance(text[i], font, 0));
    // Widths are plain sums of the character advances, with no adjustment between pairs.
    // FitTextLength can therefore be checked against TextWidth of a shorter piece.
    EXPECT_EQ(port->TextWidth(text, 5, font, 0), sum);
    int16_t plain = port->LineHeight(font);
    FontSpec spaced = font;
    spaced.extraSpacing = 3;
    EXPECT_EQ(port->LineHeight(spaced), plain + 4); // (3 * 96 + 36) / 72
    int16_t length = 5;
    // The length goes in as the number of characters at hand and comes out as the number that fit;
    // the returned value is the width of those. With exactly the width of three characters, three
    // still fit, so the limit is inclusive.
    int16_t fits = port->FitTextLength(port->TextWidth(text, 3, font, 0), text, length, font, 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(fits, port->TextWidth(text, 3, font, 0));
    length = 5;
    // No room at all gives length 0 and is not an error.
    port->FitTextLength(0, text, length, font, 0);
    EXPECT_EQ(length, 0);
}

TEST_F(PortTest, HighlightAndOffscreenStates) {
    // The three colours are set to a known value so that the check after EndHighlight can see the
    // old text colour come back. BeginHighlight hands the previous values to the four variables,
    // which the caller must keep for the end.
    port->m_textColour = port->m_backColour = port->m_foreColour = White;
    ColourValue fore, back, text;
    int16_t pattern;
    port->BeginHighlight(fore, back, text, pattern);
    EXPECT_EQ(port->m_textColour, SystemHighlightColour);
    port->EndHighlight(back, fore, text, pattern);
    EXPECT_EQ(port->m_textColour, White);

    // This port has no context of its own. Between BeginOffscreen and EndOffscreen it draws into
    // the bitmap, and afterwards its device state is null again, so drawing calls belong between
    // the two.
    DrawingPort stateless;
    OffscreenBitmap bitmap(20, 10);
    stateless.BeginOffscreen(&bitmap, false);
    EXPECT_NE(stateless.ContextDc(), nullptr);
    stateless.FillRect(Rect::Make(0, 0, 20, 10), 0x0000FF, 0, 0, 0);
    stateless.EndOffscreen(&bitmap);
    EXPECT_EQ(stateless.m_deviceState, nullptr);
    // Just the left and top of the rectangle matter here. The size comes from the bitmap, 20 by
    // 10, so 200 pixels are red and x = 120 is the first column outside.
    port->DrawOffscreen(&bitmap, Rect::Make(100, 100, 0, 0), false, false, false);
    EXPECT_EQ(Count(100, 100, 120, 110, 0x0000FF), 200);
    EXPECT_EQ(At(120, 105), White);
}

// Ovals and rounded rectangles fill their region and keep the corners;
// outlines stay on the edge; a shape under two pixels high is drawn two
// pixels high; region frames are one pixel; inverting twice restores.
TEST_F(PortTest, ShapesFillFrameEraseAndInvert) {
    const ColourValue red = 0x0000FF, blue = 0xFF0000;
    PenSpec pen;
    pen.SetSolid(1);
    port->FillOval(Rect::Make(10, 10, 30, 30), red, 0, PatternSolidFore, 0);
    EXPECT_EQ(At(20, 20), red);
    EXPECT_EQ(At(10, 10), White);
    // The right edge of the rectangle is not part of the shape, even at half height where an oval
    // reaches furthest.
    EXPECT_EQ(At(30, 20), White);
    port->DrawOval(Rect::Make(10, 10, 30, 30), Black, pen, 0);
    EXPECT_EQ(At(10, 20), Black);
    EXPECT_EQ(At(20, 20), red); // an outline does not fill
    port->FillRoundRect(Rect::Make(40, 10, 60, 30), Point{8, 8}, red, 0, PatternSolidFore, 0);
    EXPECT_EQ(At(50, 10), red);
    EXPECT_EQ(At(40, 10), White);
    EXPECT_EQ(At(60, 20), White);
    port->DrawRoundRect(Rect::Make(40, 10, 60, 30), Point{8, 8}, Black, pen, 0);
    EXPECT_EQ(At(50, 10), Black);
    EXPECT_EQ(At(50, 20), red);
    // Top and bottom are both 10. The shape is made two rows high, 10 and 11, so row 12 must stay
    // free of red.
    port->FillOval(Rect::Make(70, 10, 90, 10), red, 0, PatternSolidFore, 0); // no height
    EXPECT_GT(Count(70, 10, 90, 12, red), 0);
    EXPECT_EQ(Count(70, 12, 90, 13, red), 0);

    Region region = Region::FromRect(Rect::Make(100, 10, 120, 20));
    port->FrameRegion(region, blue, PatternSolidFore, 0);
    // Two full rows of 20 and two columns of the remaining 8 rows make 56 pixels, with the corners
    // counted once.
    EXPECT_EQ(Count(100, 10, 120, 20, blue), 2 * 20 + 2 * 8);
    EXPECT_EQ(At(110, 15), White);
    EXPECT_EQ(At(120, 15), White);
    port->FrameRegion(region, red, PatternNone, 0);
    EXPECT_EQ(Count(100, 10, 120, 20, red), 0);

    // Erasing uses the port's colours; with backFill and pattern 0 the back
    // colour alone.
    port->m_foreColour = red;
    port->m_backColour = blue;
    port->m_fillPattern = PatternSolidFore;
    port->EraseRect(Rect::Make(0, 40, 10, 50));
    EXPECT_EQ(Count(0, 40, 10, 50, red), 100);
    // With this set, the same erase call that just painted red now paints the back colour over it,
    // although the fill pattern and fore colour are unchanged.
    port->m_backFill = 1;
    port->EraseRect(Rect::Make(0, 40, 10, 50));
    EXPECT_EQ(Count(0, 40, 10, 50, blue), 100);
    port->EraseOval(Rect::Make(20, 40, 40, 60));
    EXPECT_EQ(At(30, 50), blue);
    EXPECT_EQ(At(20, 40), White);

    std::vector<uint32_t> before = Snapshot();
    port->InvertOval(Rect::Make(10, 10, 30, 30));
    EXPECT_EQ(At(20, 20), 0xFFFF00u); // red inverted
    EXPECT_EQ(At(10, 10), White);
    // These inversions and the oval one before them are each undone by an identical call further
    // down; the shapes do not overlap, so they may be undone in any order.
    port->InvertRoundRect(Rect::Make(40, 10, 60, 30), Point{8, 8});
    port->InvertRegion(region);
    EXPECT_NE(Snapshot(), before);
    port->InvertOval(Rect::Make(10, 10, 30, 30));
    port->InvertRoundRect(Rect::Make(40, 10, 60, 30), Point{8, 8});
    port->InvertRegion(region);
    EXPECT_EQ(Snapshot(), before);

    // A check mark: down from (x1, y2 - 2) to (x1 + 2, y2), then up to the
    // right, in black whatever the port's colours.
    port->DrawCheckMark(Point{150, 10}, Point{160, 20});
    EXPECT_EQ(At(150, 18), Black);
    EXPECT_EQ(At(151, 19), Black);
    EXPECT_EQ(At(152, 20), Black);
    // The second stroke goes from (152, 20) one pixel right and one up per step. After nine steps
    // it is at (161, 11), and the tenth, (162, 10), is the end point that GDI leaves out.
    EXPECT_EQ(At(161, 11), Black);
    EXPECT_EQ(At(162, 10), White); // the last point is left out
    EXPECT_EQ(At(150, 10), White);
}

// Masked, the destination is ORed with the mask and ANDed with the image:
// where the mask is white the image shows, where it is black the screen
// shows through the image's white. Greyed, the image is stippled with the
// grey.
TEST_F(PortTest, MaskedOffscreenDrawingKeepsTheScreenUnderTheMask) {
    const ColourValue red = 0x0000FF, green = 0x00FF00;
    port->FillRect(Rect::Make(0, 100, 40, 110), green, 0, PatternSolidFore, 0);
    OffscreenBitmap bitmap(20, 10);
    DrawingPort offscreen;
    // The second argument chooses what is drawn on: false the image, true the mask. Each pass is
    // closed with EndOffscreen before the other begins.
    offscreen.BeginOffscreen(&bitmap, false);
    offscreen.FillRect(Rect::Make(0, 0, 10, 10), red, 0, PatternSolidFore, 0);
    offscreen.FillRect(Rect::Make(10, 0, 20, 10), White, 0, PatternSolidFore, 0);
    offscreen.EndOffscreen(&bitmap);
    offscreen.BeginOffscreen(&bitmap, true);
    offscreen.FillRect(Rect::Make(0, 0, 10, 10), White, 0, PatternSolidFore, 0);
    offscreen.FillRect(Rect::Make(10, 0, 20, 10), Black, 0, PatternSolidFore, 0);
    offscreen.EndOffscreen(&bitmap);
    // On the left green OR white is white, and white AND red is red. On the right green OR black
    // stays green, and green AND white stays green. The image must be white wherever the mask is
    // black, or it would darken the screen there.
    port->DrawOffscreen(&bitmap, Rect::Make(0, 100, 0, 0), false, true, false);
    EXPECT_EQ(Count(0, 100, 10, 110, red), 100);
    EXPECT_EQ(Count(10, 100, 20, 110, green), 100);
    EXPECT_EQ(Count(20, 100, 40, 110, green), 200); // beyond the image's size
    // The earlier drawing left red on the left half, so the ground is made green again; otherwise
    // that red would be counted as part of the greyed image.
    port->FillRect(Rect::Make(0, 100, 40, 110), green, 0, PatternSolidFore, 0);
    port->DrawOffscreen(&bitmap, Rect::Make(0, 100, 0, 0), false, true, true);
    int redLeft = Count(0, 100, 10, 110, red);
    EXPECT_GT(redLeft, 20);
    EXPECT_LT(redLeft, 80); // part of it took the grey
    // Unmasked, the image is copied whole.
    port->DrawOffscreen(&bitmap, Rect::Make(0, 100, 0, 0), false, false, false);
    EXPECT_EQ(Count(10, 100, 20, 110, White), 100);
    // Drawing a released bitmap does nothing: the area below was not drawn on before and must
    // still be white.
    bitmap.Release();
    EXPECT_TRUE(bitmap.IsReleased());
    port->DrawOffscreen(&bitmap, Rect::Make(0, 120, 0, 0), false, false, false);
    EXPECT_EQ(Count(0, 120, 20, 130, White), 200);
}

// A drawing setup keeps the record's brush, pen, font and colours selected
// in the context until it ends, which puts the context back.
TEST_F(PortTest, ADrawingSetupSelectsTheRecordsToolsUntilItEnds) {
    const ColourValue red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    // An odd colour that nothing else here uses marks the state before the setup, so the later
    // check shows a true return and not a default.
    SetTextColor(dc, 0x123456);
    // The braces zero the fields that are not set below, among them final, which is tested
    // separately at the end.
    DrawingRecord record{};
    record.foreColour = red;
    record.backColour = green;
    record.fillPattern = PatternSolidFore;
    record.textColour = blue;
    record.pen.SetSolid(1);
    record.font = DefaultFontSpec();
    port->BeginDrawingSetup(record);
    // GDI's own Rectangle uses whatever pen and brush are selected in the context, so it shows the
    // setup from outside the port. The edge is red as well as the inside: the pen takes the fore
    // colour.
    Rectangle(dc, 10, 10, 20, 20);
    EXPECT_EQ(At(15, 15), red);
    EXPECT_EQ(At(10, 15), red);
    EXPECT_EQ(GetTextColor(dc), blue);
    EXPECT_EQ(GetBkColor(dc), green);
    EndDrawingSetup();
    EXPECT_EQ(GetTextColor(dc), 0x123456u);
    Rectangle(dc, 30, 10, 40, 20);
    EXPECT_EQ(At(35, 15), White); // the stock white brush again
    EXPECT_EQ(At(30, 15), Black);
    // In a final record the default fore colour is black.
    record.foreColour = DefaultColour;
    record.final = 1;
    port->BeginDrawingSetup(record);
    Rectangle(dc, 50, 10, 60, 20);
    EndDrawingSetup();
    EXPECT_EQ(At(55, 15), Black);
}

TEST_F(PortTest, AcquireWithRopMapsRasterCodes) {
    struct Case {
        int16_t code;
        int mode;
    } cases[] = {{1, R2_NOTXORPEN}, {2, R2_COPYPEN}, {3, R2_MERGEPEN}, {0, R2_COPYPEN}};
    // The mode is read between Acquire and Release, because the access changes the context itself.
    // Code 0 gives the same copying mode as code 2, so a caller who passes nothing special
    // overwrites.
    for (const Case& c : cases) {
        DcAccess access;
        access.AcquireWithRop(dc, nullptr, c.code);
        EXPECT_EQ(GetROP2(dc), c.mode) << c.code;
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
        access.Release();
    }
    SetROP2(dc, R2_COPYPEN);
}

class FontCacheTest : public PortTest {
protected:
    // The cache is one object for the whole program. It is cleared before a test so that counts
    // start at 0, and cleared again while the context still exists, before the base class deletes
    // it.
    void SetUp() override {
        PortTest::SetUp();
        TheFontCache().Clear();
    }
    void TearDown() override {
        TheFontCache().Clear();
        PortTest::TearDown();
    }
    static FontSpec Sized(int points) {
        FontSpec spec;
        FontSpec::Set(spec, "Helv", static_cast<uint8_t>(points), 34, 0, 0);
        return spec;
    }
    // Follows the list from the newest entry and compares pixel heights. That identifies an entry
    // here because each further point adds 96 / 72 of a pixel, so two different sizes never share
    // a height.
    static bool Holds(int16_t height) {
        for (FontCacheEntry* e = TheFontCache().Newest(); e; e = e->next)
            if (e->height == height)
                return true;
        return false;
    }
};

TEST_F(FontCacheTest, SameRequestSameFontAndHeights) {
    FontCache& cache = TheFontCache();
    HFONT a = cache.GetFont(Sized(10), 0, dc);
    HFONT b = cache.GetFont(Sized(10), 0, dc);
    EXPECT_EQ(a, b);
    // The second request found the first entry and added none. The style belongs to the key, so
    // the bold request further down makes a font of its own.
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Newest()->height, 13); // (96 * 10 + 36) / 72
    EXPECT_NE(cache.GetFont(Sized(10), StyleBold, dc), a);
    cache.GetFont(DefaultFontSpec(), 0, dc);
    // The size is 8 points: (96 * 8 + 36) / 72 = 804 / 72, cut down to 11.
    EXPECT_EQ(cache.Newest()->height, 11); // "Helv" 8
    EXPECT_STREQ(cache.Newest()->face, "Helv");
    // A display context is not recorded while a limit is set, and
    // forgetting it deletes nothing.
    EXPECT_EQ(cache.ReferencesOf(dc), 0);
    cache.ForgetDeviceContext(dc);
    EXPECT_EQ(cache.Count(), 3);
}

TEST_F(FontCacheTest, SystemFixedIsMadeAsSystem) {
    FontSpec spec;
    FontSpec::Set(spec, "System Fixed", 10, 49, 0, 0);
    HFONT font = TheFontCache().GetFont(spec, 0, dc);
    LOGFONT lf{};
    GetObject(font, sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, "System");
    // A negative height asks GDI for the height of the characters and not of the whole cell. Its
    // amount is the same 13 that ten points give elsewhere. The entry keeps the requested face
    // name although the font was made under another.
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfQuality, DRAFT_QUALITY);
    EXPECT_STREQ(TheFontCache().Newest()->face, "System Fixed");
}

TEST_F(FontCacheTest, TheThirtyThirdFontEvictsTheFourteenth) {
    FontCache& cache = TheFontCache();
    std::vector<int16_t> heights;
    // Fills the cache to its limit. The height at index i belongs to the size i + 1, so index 13
    // is the fourteenth font made.
    for (int points = 1; points <= 32; ++points) {
        cache.GetFont(Sized(points), 0, dc);
        heights.push_back(cache.Newest()->height);
    }
    EXPECT_EQ(cache.Count(), 32);
    cache.GetFont(Sized(33), 0, dc);
    EXPECT_EQ(cache.Count(), 32);
    EXPECT_FALSE(Holds(heights[13]));
    for (int i = 0; i < 13; ++i)
        EXPECT_TRUE(Holds(heights[i])) << i;
    EXPECT_TRUE(Holds(heights[14]));
    // The next eviction takes the neighbour made right after the last victim, while the first
    // thirteen fonts stay. The rotation moves on through the newer entries instead of starting
    // again from the oldest.
    cache.GetFont(Sized(34), 0, dc);
    EXPECT_FALSE(Holds(heights[14]));
    EXPECT_TRUE(Holds(heights[0]));
}

TEST_F(FontCacheTest, ReleasingAnEntryMovesTheRotationMarksOffIt) {
    FontCache& cache = TheFontCache();
    for (int points = 1; points <= 20; ++points)
        cache.GetFont(Sized(points), 0, dc);
    FontCacheEntry* cursor = cache.RotationCursor();
    ASSERT_NE(cursor, nullptr);
    // The height is copied first because the entry is gone after ReleaseEntry and its pointer must
    // not be followed any more.
    int16_t cursorHeight = cursor->height;
    cache.ReleaseEntry(cursor, false);
    EXPECT_FALSE(Holds(cursorHeight));
    ASSERT_NE(cache.RotationCursor(), nullptr);
    EXPECT_TRUE(Holds(cache.RotationCursor()->height));
    // Fetched only now, since releasing the cursor may have moved this mark too. Both marks must
    // end on entries that are still in the list, or the next eviction would follow a dead pointer.
    FontCacheEntry* start = cache.RotationStart();
    ASSERT_NE(start, nullptr);
    int16_t startHeight = start->height;
    cache.ReleaseEntry(start, false);
    EXPECT_FALSE(Holds(startHeight));
    ASSERT_NE(cache.RotationStart(), nullptr);
    EXPECT_TRUE(Holds(cache.RotationStart()->height));
    // Eviction still works after the marks moved.
    for (int points = 40; points < 60; ++points)
        cache.GetFont(Sized(points), 0, dc);
    // Twenty fonts less two, plus twenty new sizes, would make 38, so the loop has to evict
    // several times with the moved marks.
    EXPECT_LE(cache.Count(), 32);
}

TEST_F(FontCacheTest, WithoutALimitContextsKeepTheirFonts) {
    // A limit of 0 means no limit, and then the cache records which context uses which font.
    GraphicsSettings().fontCacheLimit = 0;
    FontCache& cache = TheFontCache();
    HDC other = CreateCompatibleDC(dc);
    cache.GetFont(Sized(9), 0, other);
    cache.GetFont(Sized(11), 0, other);
    EXPECT_EQ(cache.ReferencesOf(other), 2);
    // Both fonts were used by this context alone, so forgetting it empties the cache. It comes
    // before DeleteDC, while the handle is still valid.
    cache.ForgetDeviceContext(other);
    EXPECT_EQ(cache.ReferencesOf(other), 0);
    EXPECT_EQ(cache.Count(), 0);
    DeleteDC(other);
}

TEST_F(PortTest, DeviceStateGuardRestoresTheContext) {
    DeviceStateGuard guard;
    guard.Save(*port);
    // Kept as an address to compare with; it is not followed after Restore, when the state it
    // names may be gone. The context is asked for anew at the end for the same reason.
    DeviceState* saved = port->m_deviceState;
    SetTextColor(port->ContextDc(), 0x123456);
    guard.Restore();
    EXPECT_NE(port->m_deviceState, saved);
    EXPECT_NE(GetTextColor(port->ContextDc()), 0x123456u);
}

// The selection puts the old pen, the old brush and the mapping mode back
// when it ends, also when a fatal error unwinds through the drawing.
TEST_F(PortTest, PenSelectionRestoresTheOldPenWhenItEnds) {
    HPEN mine = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    // A pen of the test's own is selected so that its handle is recognisable afterwards. A stock
    // pen could also be there by chance, put in as a default rather than restored.
    HGDIOBJ original = SelectObject(dc, mine);
    HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    int mapMode = GetMapMode(dc);
    PenSpec pen;
    pen.SetSolid(3);
    {
        PenSelection selection;
        selection.Select(dc, Black, pen, nullptr, 0);
        EXPECT_NE(GetCurrentObject(dc, OBJ_PEN), mine);
    }
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), mine);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetMapMode(dc), mapMode);

    SetMessageBoxResponder([](int32_t, const CountedString&) { return false; });
    RecoveryPoint recovery;
    // The selection lives inside the function, so the pen can only come back if the fatal error
    // destroys it on its way out to Run. Run answers -1 for such an ending.
    EXPECT_EQ(recovery.Run([&] {
        PenSelection selection;
        selection.Select(dc, Black, pen, nullptr, 0);
        FatalError(1234, nullptr);
    }),
              -1);
    SetMessageBoxResponder(nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), mine);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);

    // An explicit Restore before the end leaves nothing for the destructor.
    {
        PenSelection selection;
        selection.Select(dc, Black, pen, nullptr, 0);
        selection.Restore();
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), mine);
        // Another pen is selected after Restore. If the destructor restored a second time, the
        // test's pen would replace it, and the check after the block would notice.
        SelectObject(dc, GetStockObject(BLACK_PEN));
    }
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    // The first pen goes back in before the test's pen is deleted, since GDI objects must not be
    // deleted while they are selected in a context.
    SelectObject(dc, original);
    DeleteObject(mine);
}

} // namespace
