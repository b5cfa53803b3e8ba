// The pictures of fields on the design surface: the square of a check box's
// mark, entry fields with and without scroll strips, push-button labels of
// two lines, and the marks of the design surface drawn twice leaving the
// picture as it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "fields/field_design_pictures.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/system_metrics.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_tools.h"
#include "shell/drawing/drawing_values.h"

namespace {

using namespace platform;

// A grey unlike the black and white of the test picture, so a pixel nobody drew on can be told
// from one that was painted.
constexpr uint32_t Canvas = 0x808080;
constexpr int Width = 200;
constexpr int Height = 100;

// Draws into a 32-bit memory bitmap through a DrawingPort and reads single pixels back, so
// positions and colours can be checked exactly without a window. SetUp fills the canvas and gives
// m_picture its common colours, pattern and pen; a test adds the rectangle and, for buttons, the
// label.
class FieldDesignPictures : public testing::Test {
protected:
    void SetUp() override {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(Width, Height, 1, 32, nullptr);
        // The bitmap the context came with is kept, because ours has to be selected out again
        // before it can be deleted.
        m_old = SelectObject(m_dc, m_bitmap);
        m_port = std::make_unique<DrawingPort>(m_dc);
        m_port->FillRect(Rect::Make(0, 0, Width, Height), Canvas, Canvas, 0, 0);
        FontSpec::Set(m_picture.font, "MS Sans Serif", 10, 0, 0, 0);
        m_picture.fore = Black;
        m_picture.back = White;
        m_picture.line = Black;
        m_picture.text = Black;
        m_picture.pattern = PatternSolidBack;
        m_picture.pen.SetSolid(1);
    }
    void TearDown() override {
        // The port draws on m_dc, so it goes before the context is deleted.
        m_port.reset();
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    uint32_t Pixel(int x, int y) const { return GetPixel(m_dc, x, y) & 0xFFFFFF; }
    // Whether a row holds a pixel of neither the canvas nor the colour.
    bool RowHasOther(int y, int left, int right, uint32_t colour) const {
        // The right bound is exclusive.
        for (int x = left; x < right; ++x)
            if (Pixel(x, y) != Canvas && Pixel(x, y) != colour)
                return true;
        return false;
    }

    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    std::unique_ptr<DrawingPort> m_port;
    FieldPicture m_picture;
};

TEST_F(FieldDesignPictures, AMarkSquareAbove12IsTheLargestMultipleOf4BelowTheHeightCentred) {
    // Height 20 gives side 16, the largest multiple of 4 strictly below it, and (20 - 16) / 2 = 2
    // pixels down. Height 16 therefore gives 12, not 16. Height 27 gives 24 and 3 / 2, rounded
    // down to 1. Heights 12 and 8 are used whole.
    struct Case {
        int height, side, down;
    } cases[] = {{20, 16, 2}, {12, 12, 0}, {8, 8, 0}, {13, 12, 0}, {16, 12, 2}, {24, 20, 2}, {27, 24, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Rect square = CheckMarkSquare(Rect::Make(10, 30, 150, 30 + c.height));
        EXPECT_EQ(square.left, 10);
        EXPECT_EQ(square.top, 30 + c.down);
        EXPECT_EQ(square.Width(), c.side);
        EXPECT_EQ(square.Height(), c.side);
    }
}

TEST_F(FieldDesignPictures, ACheckBox20HighDrawsItsSquare2PixelsDown) {
    String255 label("Paid");
    // The picture holds a pointer to the label, so the string must live until the drawing call is
    // over.
    m_picture.label = &label;
    m_picture.rect = Rect::Make(10, 30, 150, 50);
    DrawButtonFieldPicture(*m_port, m_picture, ButtonPictureCheck);
    // The 16-pixel square covers rows 32 to 47 and columns 10 to 25: row 31 and column 26 are
    // still canvas.
    EXPECT_EQ(Pixel(10, 31), Canvas);
    EXPECT_EQ(Pixel(10, 32), Black);
    EXPECT_EQ(Pixel(25, 40), Black);
    EXPECT_EQ(Pixel(26, 40), Canvas);
    EXPECT_EQ(Pixel(15, 40), White);
    // The label stands right of the square.
    bool text = false;
    for (int y = 30; y < 50; ++y)
        text = text || RowHasOther(y, 30, 150, White);
    EXPECT_TRUE(text);
}

TEST_F(FieldDesignPictures, AnEntryFieldShowsItsScrollStripsOnlyWhenAsked) {
    m_picture.rect = Rect::Make(10, 10, 190, 90);
    int bar = GetSystemMetrics(SM_CXVSCROLL);
    DrawListFieldPicture(*m_port, m_picture, true, true);
    // Samples the middle of the strip, half its width in from the edge of the field.
    EXPECT_NE(Pixel(190 - bar / 2, 40), White);
    EXPECT_NE(Pixel(100, 90 - bar / 2), White);
    // Wipes the list picture, so its strips cannot be taken for those of the entry field.
    m_port->FillRect(Rect::Make(0, 0, Width, Height), Canvas, Canvas, 0, 0);
    DrawEntryFieldPicture(*m_port, m_picture, true);
    EXPECT_EQ(Pixel(190 - bar / 2, 40), White);
    EXPECT_EQ(Pixel(100, 90 - bar / 2), White);
    EXPECT_EQ(Pixel(10, 40), Black);
}

TEST_F(FieldDesignPictures, APushButtonLabelWithASeparatorIsDrawnAsTwoLines) {
    // Draws a push button with the given label and counts the groups of adjoining rows that
    // contain black.
    auto bands = [&](const char* text) {
        String255 label(text);
        m_picture.label = &label;
        m_picture.rect = Rect::Make(20, 10, 180, 90);
        m_port->FillRect(Rect::Make(0, 0, Width, Height), Canvas, Canvas, 0, 0);
        DrawButtonFieldPicture(*m_port, m_picture, ButtonPicturePush);
        // Rows of text inside the face, counted as separate bands.
        int count = 0;
        bool inBand = false;
        // The scanned area stays 4 rows and 10 columns inside the button, which keeps its black
        // outline out of the count.
        for (int y = 14; y < 86; ++y) {
            bool dark = false;
            for (int x = 30; x < 170; ++x)
                dark = dark || Pixel(x, y) == Black;
            // A band counts where it begins, so the further dark rows of the same line of text add
            // nothing.
            if (dark && !inBand)
                ++count;
            inBand = dark;
        }
        return count;
    };
    EXPECT_EQ(bands("One"), 1);
    EXPECT_EQ(bands("One//Two"), 2);
}

TEST_F(FieldDesignPictures, AMarkDrawnTwiceLeavesThePictureAsItWas) {
    m_picture.rect = Rect::Make(10, 10, 190, 90);
    DrawEntryFieldPicture(*m_port, m_picture, true);
    std::vector<uint32_t> before;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            before.push_back(Pixel(x, y));
    PenSpec pen{};
    pen.SetSolid(1);
    // Not-xor undoes itself: ~(p ^ ~(p ^ d)) is d again. With black, p is 0 and the first drawing
    // inverts the pixel.
    DrawFieldBox(*m_port, Rect::Make(8, 8, 12, 12), Black, pen, PatternSolidFore, RasterNotXor);
    // Proves that the first drawing changed something; otherwise the final comparison would hold
    // even if nothing was drawn. The index is row times Width plus column.
    EXPECT_NE(Pixel(10, 10), before[10 * Width + 10]);
    DrawFieldBox(*m_port, Rect::Make(8, 8, 12, 12), Black, pen, PatternSolidFore, RasterNotXor);
    std::vector<uint32_t> after;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            after.push_back(Pixel(x, y));
    EXPECT_EQ(after, before);
}

} // namespace
