// The button and list-line drawing: accelerators, rectangle measures, the
// cells of the check-mark strip in both looks, the push-button face and the
// segments of list cell text, drawn into a memory context.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/host/debugger_services.h"
#include "core/memory/counted_string.h"
#include "core/memory/scoped_value.h"
#include "fields/button_drawing.h"
#include "method/text_capture.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/draw/images.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "tests/support/host_snapshot.h"

using namespace platform;

static bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

const uint8_t* U(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

FontSpec TestFont() {
    FontSpec font{};
    FontSpec::Set(font, "MS Sans Serif", 10, 0, 0, 0);
    return font;
}

// A 200 x 60 memory context, white, with a port on it.
class MemoryCanvas {
public:
    MemoryCanvas() {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(200, 60, 1, 32, nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        m_port = std::make_unique<DrawingPort>(m_dc);
        m_port->FillRect(Rect::Make(0, 0, 200, 60), White, 0, 0, 0);
    }
    ~MemoryCanvas() {
        m_port.reset();
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    DrawingPort& Port() { return *m_port; }
    HDC Dc() const { return m_dc; }
    COLORREF Pixel(int x, int y) const { return GetPixel(m_dc, x, y); }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    std::unique_ptr<DrawingPort> m_port;
};

// With the text capture on, text drawing reports where each text goes.
class CaptureOn {
public:
    CaptureOn() {
        DebuggerServices().textCaptureOn = [] { return true; };
        ClearCapturedText();
    }
    ~CaptureOn() { ClearCapturedText(); }

private:
    HostSnapshot m_snapshot;
};

TEST(ButtonDrawTest, StripAcceleratorRemovesTheFirstAmpersand) {
    struct Case {
        const char* text;
        const char* stripped;
        int position;
    } cases[] = {
        {"&Open", "Open", 1}, {"Sa&ve && go", "Save && go", 3}, {"None", "None", 0}, {"", "", 0},
        {"End&", "End", 4},
    };
    for (const Case& c : cases) {
        String255 text(c.text);
        EXPECT_EQ(StripAccelerator(text), c.position) << c.text;
        EXPECT_EQ(std::string(text.CText()), c.stripped) << c.text;
    }
}

TEST(ButtonDrawTest, EightyCharacterTexts) {
    CountedText<80> text;
    InitText80WithChar(text, 'x');
    EXPECT_EQ(std::string(text.CText()), "x");
    InitText80WithChar(text, 0);
    EXPECT_TRUE(text.IsEmpty());
    CopyText80(text, String255(std::string(100, 'a').c_str()));
    EXPECT_EQ(text.Length(), 80);
}

TEST(ButtonDrawTest, InflateForStyleGrowsByStyle) {
    struct Case {
        int16_t style;
        int by;
    } cases[] = {{0, 2}, {1, 3}, {2, 2}, {6, 2}, {7, 1}, {8, 2}};
    for (const Case& c : cases) {
        Rect rect = Rect::Make(10, 10, 50, 30);
        InflateForStyle(c.style, rect);
        EXPECT_EQ(rect.left, 10 - c.by) << c.style;
        EXPECT_EQ(rect.top, 10 - c.by) << c.style;
        EXPECT_EQ(rect.right, 50 + c.by) << c.style;
        EXPECT_EQ(rect.bottom, 30 + c.by) << c.style;
    }
}

TEST(ButtonDrawTest, CentreTextRectKeepsTheBlockInsideFromTheTop) {
    struct Case {
        Rect rect;
        int16_t width, height, lines;
        Rect expected;
    } cases[] = {
        // Centred both ways.
        {Rect::Make(0, 0, 100, 40), 40, 10, 2, Rect::Make(30, 10, 70, 30)},
        // Three lines in a rectangle two lines high keep its top.
        {Rect::Make(0, 20, 100, 40), 40, 10, 3, Rect::Make(30, 20, 70, 50)},
        // Exactly as high as the rectangle: it cannot end above the bottom without leaving the top.
        {Rect::Make(0, 5, 60, 25), 20, 10, 2, Rect::Make(20, 5, 40, 25)},
        // Wider than the rectangle: centred, out on both sides.
        {Rect::Make(10, 0, 30, 30), 40, 10, 1, Rect::Make(0, 10, 40, 20)},
    };
    for (const Case& c : cases) {
        Rect rect = c.rect;
        CentreTextBlock(rect, c.width, c.height, c.lines);
        EXPECT_EQ(rect, c.expected) << c.rect.left << "," << c.rect.top << " " << c.lines;
    }
}

TEST(ButtonDrawTest, CheckMarkCellsInBothLooks) {
    struct Case {
        bool threeD, checkBox, lower, dimmed, checked, pressed;
        int16_t column, row;
    } cases[] = {
        // Classic: 1 when checked, plus 3 when pressed; dimmed changes nothing.
        {false, true, false, false, false, false, 0, 0},
        {false, true, false, false, true, false, 1, 0},
        {false, false, false, false, true, true, 4, 1},
        {false, false, false, false, false, true, 3, 1},
        {false, true, false, true, true, false, 1, 0},
        {false, true, true, false, false, false, 0, 3},
        // 3-D: plus 2 when pressed; dimmed 4 checked, else 2.
        {true, true, false, false, true, true, 3, 0},
        {true, false, false, false, false, true, 2, 1},
        {true, true, false, true, true, false, 4, 0},
        {true, false, false, true, false, true, 2, 1},
        {true, false, true, false, true, false, 1, 4},
    };
    for (const Case& c : cases) {
        CheckMarkCell cell = CheckMarkCellFor(c.threeD, c.checkBox, c.lower, c.dimmed, c.checked, c.pressed);
        EXPECT_EQ(cell.column, c.column) << c.threeD << c.checkBox << c.dimmed << c.checked << c.pressed;
        EXPECT_EQ(cell.row, c.row) << c.threeD << c.checkBox << c.lower;
    }
}

TEST(ButtonDrawTest, PushButtonFaceLeavesTheLabelArea) {
    struct Case {
        bool threeD;
        int16_t style;
        bool pressed;
        Rect label;
    } cases[] = {
        // 3-D: right and bottom in by 1; raised faces in by 2 (drop 1), push faces up by 1.
        {true, 0, false, Rect::Make(12, 11, 97, 36)},
        {true, 1, false, Rect::Make(13, 12, 96, 35)},
        {true, 7, false, Rect::Make(11, 11, 98, 38)},
        {true, 6, true, Rect::Make(12, 12, 97, 37)},
        // Pressed: two frames in, then right 2 (drop 1) and down 1.
        {true, 0, true, Rect::Make(14, 13, 99, 38)},
        {true, 7, true, Rect::Make(13, 13, 98, 38)},
        // Classic: the frame, then two-pixel bevels (drop one).
        {false, 0, false, Rect::Make(13, 13, 97, 37)},
        {false, 1, false, Rect::Make(14, 14, 96, 36)},
        {false, 7, false, Rect::Make(12, 12, 98, 38)},
        {false, 0, true, Rect::Make(13, 12, 101, 40)},
    };
    for (const Case& c : cases) {
        ScopedValue<bool> look(GraphicsSettings().threeDLook, c.threeD);
        MemoryCanvas canvas;
        Rect rect = Rect::Make(10, 10, 100, 40);
        DrawPushButtonFace(canvas.Port(), rect, c.style, c.pressed, 0xC0C0C0, White, 0);
        EXPECT_EQ(rect, c.label) << c.threeD << " style " << c.style << " pressed " << c.pressed;
    }
}

TEST(ButtonDrawTest, ClassicFaceLeavesItsCornersOut) {
    ScopedValue<bool> look(GraphicsSettings().threeDLook, false);
    MemoryCanvas canvas;
    Rect rect = Rect::Make(10, 10, 100, 40);
    DrawPushButtonFace(canvas.Port(), rect, 0, false, 0xC0C0C0, White, 0);
    EXPECT_EQ(canvas.Pixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(canvas.Pixel(11, 10), 0u);
    EXPECT_EQ(canvas.Pixel(10, 11), 0u);
    EXPECT_EQ(canvas.Pixel(99, 39), 0xFFFFFFu);
    EXPECT_EQ(canvas.Pixel(11, 11), 0xFFFFFFu); // the highlight
    EXPECT_EQ(canvas.Pixel(98, 38), 0x5F5F5Fu); // the shadow
    EXPECT_EQ(canvas.Pixel(50, 25), 0xC0C0C0u); // the face
}

TEST(ButtonDrawTest, NoFaceDuringATextCapture) {
    MemoryCanvas canvas;
    CaptureOn capture;
    Rect rect = Rect::Make(10, 10, 100, 40);
    DrawPushButtonFace(canvas.Port(), rect, 1, true, 0xC0C0C0, White, 0);
    DrawLabelText(canvas.Dc(), rect, U("Label"), 5, 1, LabelAtTopLeft, false, White);
    EXPECT_EQ(canvas.Pixel(50, 25), 0xFFFFFFu);
    EXPECT_EQ(rect, Rect::Make(10, 10, 100, 40));
    EXPECT_TRUE(CapturedTexts().empty());
}

TEST(ButtonDrawTest, ClassicPopupFaceHasItsArrowLabelAndMark) {
    ScopedValue<bool> look(GraphicsSettings().threeDLook, false);
    for (bool dimmed : {false, true}) {
        MemoryCanvas canvas;
        Rect rect = Rect::Make(10, 10, 150, 30);
        DrawPopupFace(canvas.Port(), rect, TestFont(), 0, White, White, Black, String255("&Choice"), false,
                      dimmed, true, false, 8);
        COLORREF arrow = dimmed ? 0xC0C0C0u : 0u;
        // Width 8, height 4, 6 pixels (a third of the height) from the right and the top.
        EXPECT_EQ(canvas.Pixel(136, 16), arrow);
        EXPECT_EQ(canvas.Pixel(143, 16), arrow);
        EXPECT_EQ(canvas.Pixel(139, 19), arrow);
        EXPECT_EQ(canvas.Pixel(136, 19), 0xFFFFFFu);
        EXPECT_EQ(canvas.Pixel(139, 20), 0xFFFFFFu);
        // The frame and its shadow.
        EXPECT_EQ(canvas.Pixel(10, 20), 0u);
        EXPECT_EQ(canvas.Pixel(149, 20), 0u);
        // The mark stands 3 pixels from the left.
        EXPECT_EQ(canvas.Pixel(13, 12), 0u);
        // Some of the label is drawn from 12 pixels in.
        int inked = 0;
        for (int y = 12; y < 28; ++y)
            for (int x = 22; x < 70; ++x)
                inked += canvas.Pixel(x, y) != 0xFFFFFFu;
        EXPECT_GT(inked, 10);
    }
}

struct Placed {
    int x;
    std::string text;
};

std::vector<Placed> CellPlacement(DrawingPort& port, const std::string& text, bool narrow) {
    CaptureOn capture;
    DrawCellText(port, true, narrow, 5, 3, U(text), static_cast<int16_t>(text.size()), TestFont(), 0, Black);
    std::vector<Placed> out;
    for (const CapturedText& c : CapturedTexts()) {
        EXPECT_EQ(c.y, 3);
        out.push_back({c.x, c.text});
    }
    return out;
}

TEST(ButtonDrawTest, CellTextSegmentsStandAtTheirTabs) {
    MemoryCanvas canvas;
    FontSpec font = TestFont();
    static const uint8_t zero = '0';
    int unit = canvas.Port().TextWidth(&zero, 1, font, 0);
    int widthB = canvas.Port().TextWidth(U("Bee"), 3, font, 0);
    ASSERT_GT(unit, 0);

    auto placed = CellPlacement(canvas.Port(), Bytes({'A', 9, 20, 'C'}), false);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].x, 5);
    EXPECT_EQ(placed[0].text, "A");
    EXPECT_EQ(placed[1].x, 5 + 20 * unit);
    EXPECT_EQ(placed[1].text, "C");

    // Narrow tabs: 2 pixels a position.
    placed = CellPlacement(canvas.Port(), Bytes({'A', 9, 20, 'C'}), true);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].x, 5 + 40);

    // A byte 1 after position 10 right-aligns the segment to end there.
    placed = CellPlacement(canvas.Port(), Bytes({'A', 9, 10, 1, 'B', 'e', 'e'}), false);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].x, 5 + 10 * unit - widthB);
    EXPECT_EQ(placed[1].text, "Bee");

    // Position 255 ends the line; so do fewer than 3 bytes from the tab.
    placed = CellPlacement(canvas.Port(), Bytes({'A', 9, 255, 'C'}), false);
    ASSERT_EQ(placed.size(), 1u);
    placed = CellPlacement(canvas.Port(), Bytes({'A', 9, 30}), false);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].text, "A");
}

// Every icon a solid red 32 x 32 square; the numbers asked are kept.
std::vector<int> g_iconsAsked;
bool RedIcons(void*, ImageKind kind, int id, ImagePixels& out) {
    if (kind != ImageKind::Icon)
        return false;
    g_iconsAsked.push_back(id);
    out.width = out.height = 32;
    out.pixels.assign(32 * 32, 0xFFFF0000u);
    return true;
}

TEST(ButtonDrawTest, CellIconSegmentDrawsTheIconInItsTwelvePixelSquare) {
    MemoryCanvas canvas;
    g_iconsAsked.clear();
    SetResourceImageLoader(RedIcons);
    std::string text = Bytes({4, '0', '1', '2'});
    DrawCellText(canvas.Port(), true, false, 20, 10, U(text), 4, TestFont(), 0, Black);
    SetResourceImageLoader(nullptr);
    EXPECT_EQ(g_iconsAsked, std::vector<int>{12});
    EXPECT_EQ(canvas.Pixel(21, 10), 0x0000FFu);
    EXPECT_EQ(canvas.Pixel(32, 21), 0x0000FFu);
    EXPECT_EQ(canvas.Pixel(20, 10), 0xFFFFFFu);
    EXPECT_EQ(canvas.Pixel(33, 10), 0xFFFFFFu);
    EXPECT_EQ(canvas.Pixel(21, 22), 0xFFFFFFu);

    // Without icons allowed the same bytes are text.
    CaptureOn capture;
    DrawCellText(canvas.Port(), false, false, 20, 10, U(text), 4, TestFont(), 0, Black);
    ASSERT_EQ(CapturedTexts().size(), 1u);
    EXPECT_EQ(CapturedTexts()[0].text, text);
}

} // namespace
