// The painting, hit-testing and selection handles of the objects of a class:
// frame boxes of every style and the shapes at the screen's scale and at a
// device's, text objects, section markers as bands and as lines, and the
// objects that a repeating-row field paints itself; lines hit within their
// tolerance (long ones too), ovals only inside the ellipse; the icon forms of
// check boxes and radio buttons whose icon is missing show their mark; the
// handles at the corners, and at a line's two ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/memory/scoped_value.h"
#include "fields/class_object_painting.h"
#include "fields/field_design_pictures.h"
#include "library/manage/style_value.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "tests/support/window_class_builder.h"

namespace {

using namespace platform;

constexpr uint32_t Canvas = 0x808080;
constexpr int CanvasWidth = 200;
constexpr int CanvasHeight = 120;

// A memory context in the canvas grey, with a port on it.
class MemoryCanvas {
public:
    MemoryCanvas() {
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateBitmap(CanvasWidth, CanvasHeight, 1, 32, nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        m_port = std::make_unique<DrawingPort>(m_dc);
        Clear();
    }
    ~MemoryCanvas() {
        m_port.reset();
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    void Clear() { m_port->FillRect(Rect::Make(0, 0, CanvasWidth, CanvasHeight), Canvas, Canvas, 0, 0); }
    DrawingPort& Port() { return *m_port; }
    uint32_t Pixel(int x, int y) const { return GetPixel(m_dc, x, y) & 0xFFFFFF; }
    // The pixels of row y from x onward: the run of the first colour met.
    int RunFrom(int x, int y, uint32_t colour) const {
        int n = 0;
        while (x + n < CanvasWidth && Pixel(x + n, y) == colour)
            ++n;
        return n;
    }
    // The first x of row y from the left that is not the canvas.
    int FirstPainted(int y) const {
        for (int x = 0; x < CanvasWidth; ++x)
            if (Pixel(x, y) != Canvas)
                return x;
        return -1;
    }
    bool AnyPainted(Rect area) const {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (Pixel(x, y) != Canvas)
                    return true;
        return false;
    }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    std::unique_ptr<DrawingPort> m_port;
};

class ClassObjectPainting : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
        m_item = Create(m_library, "SHAPES", ClassTypeWindow);
        m_builder = std::make_unique<test_support::WindowClassBuilder>(m_library, m_item);
    }
    void TearDown() override {
        m_builder.reset();
        LibraryTest::TearDown();
    }
    ClassObjectIterator& It() { return m_builder->Iterator(); }
    // An object of the type at the stored place, the extended look, black
    // on white with a solid fill.
    void Add(int16_t type, int16_t left, int16_t top, int16_t width, int16_t height) {
        m_builder->Add(type, left, top, width, height);
    }
    void Appearance(int16_t kind, int32_t a) {
        StyleValue value;
        value.kind = kind;
        value.a = a;
        It().SetAppearance(value);
    }
    Rect Placed() {
        Rect rect{};
        It().GetRectangle(rect);
        return rect;
    }

    LibraryFile* m_library = nullptr;
    int32_t m_item = 0;
    std::unique_ptr<test_support::WindowClassBuilder> m_builder;
    MemoryCanvas m_canvas;
};

// Where a frame box's frame begins left of the object and how thick its
// outer frame is; styles 7 and 8 have an inner frame too.
TEST_F(ClassObjectPainting, FrameBoxStylesGrowAndThickenWithTheScale) {
    struct Case {
        int style;
        int grow;    // in units of the scale
        int frame;   // in units of the scale
        int innerAt; // 0: no inner frame; else its left, in units of the scale inside the object
    } cases[] = {
        {2, 0, 1, 0}, {3, 1, 2, 0}, {4, 2, 3, 0}, {5, 0, 1, 0}, {6, 1, 2, 0}, {7, 2, 1, 1}, {8, 3, 2, 1},
    };
    Add(ObjectTypeFrameBox, 60, 30, 60, 50);
    const Rect object = Rect::Make(60, 30, 120, 80);
    const int middle = 55;
    for (int scale : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("style " + std::to_string(c.style) + " scale " + std::to_string(scale));
            It().SetColumn(ObjectColumnBoxStyle, c.style);
            m_canvas.Clear();
            It().PaintShape(m_canvas.Port(), m_library, object, object, static_cast<int16_t>(scale), false,
                            false);
            int left = m_canvas.FirstPainted(middle);
            EXPECT_EQ(left, object.left - c.grow * scale);
            uint32_t frame = m_canvas.Pixel(left, middle);
            EXPECT_NE(frame, White);
            EXPECT_EQ(m_canvas.RunFrom(left, middle, frame), c.frame * scale);
            EXPECT_EQ(m_canvas.Pixel(left + c.frame * scale, middle), White);
            if (c.innerAt != 0) {
                EXPECT_EQ(m_canvas.RunFrom(object.left + c.innerAt * scale, middle, frame), scale);
            }
            // The inside is filled in the back colour.
            EXPECT_EQ(m_canvas.Pixel(90, middle), White);
        }
    }
    // Frame styles outside 1 to 9 paint nothing.
    It().SetColumn(ObjectColumnBoxStyle, 12);
    m_canvas.Clear();
    It().PaintShape(m_canvas.Port(), m_library, object, object, 1, false, false);
    EXPECT_FALSE(m_canvas.AnyPainted(Rect::Make(0, 0, CanvasWidth, CanvasHeight)));
}

TEST_F(ClassObjectPainting, TheShadowedBoxDrawsItsShadowBelowAndRight) {
    Add(ObjectTypeFrameBox, 60, 30, 60, 50);
    It().SetColumn(ObjectColumnBoxStyle, 9);
    const Rect object = Rect::Make(60, 30, 120, 80);
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        m_canvas.Clear();
        It().PaintShape(m_canvas.Port(), m_library, object, object, static_cast<int16_t>(scale), false,
                        false);
        // A 1-pixel frame, then the fill.
        EXPECT_NE(m_canvas.Pixel(60, 55), Canvas);
        EXPECT_EQ(m_canvas.Pixel(61, 55), White);
        // The shadow: below the bottom edge and right of the right edge, not
        // at the top-right corner.
        EXPECT_NE(m_canvas.Pixel(90, 80 + scale / 2), Canvas);
        EXPECT_NE(m_canvas.Pixel(120 + scale / 2, 55), Canvas);
        EXPECT_EQ(m_canvas.Pixel(121 + scale, 31), Canvas);
    }
}

// The shapes at both scales: a rectangle fills its corner, a rounded
// rectangle and an oval leave it, a line crosses its box; a pen wider than 1
// widens with the scale.
TEST_F(ClassObjectPainting, ShapesFillAndFrameAndTheirPensFollowTheScale) {
    const Rect object = Rect::Make(60, 30, 120, 80);
    struct Case {
        int16_t type;
        bool cornerPainted;
    } cases[] = {{ObjectTypeRectangle, true}, {ObjectTypeRoundRect, false}, {ObjectTypeOval, false}};
    for (const Case& c : cases) {
        for (int scale : {1, 2}) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " scale " + std::to_string(scale));
            Add(c.type, 60, 30, 60, 50);
            // Line style 2: a solid pen 3 pixels wide.
            Appearance(StyleLine, 2);
            m_canvas.Clear();
            It().PaintShape(m_canvas.Port(), m_library, object, object, static_cast<int16_t>(scale), false,
                            false);
            // (At scale 2 the pen of 6 reaches into the corner.)
            if (scale == 1) {
                EXPECT_EQ(m_canvas.Pixel(object.left, object.top) != Canvas, c.cornerPainted);
            }
            EXPECT_NE(m_canvas.Pixel(90, 55), Canvas);
            int left = m_canvas.FirstPainted(55);
            uint32_t frame = m_canvas.Pixel(left, 55);
            EXPECT_NEAR(m_canvas.RunFrom(left, 55, frame), 3 * scale, 1);
        }
    }
    // A line from its start to its end, stored as it was drawn.
    Add(ObjectTypeLine, 60, 80, 120, 30);
    m_canvas.Clear();
    Rect line = Rect::Make(60, 80, 120, 30);
    It().PaintShape(m_canvas.Port(), m_library, line, line, 1, false, false);
    EXPECT_NE(m_canvas.Pixel(90, 55), Canvas);
    EXPECT_EQ(m_canvas.Pixel(65, 35), Canvas);
    EXPECT_EQ(m_canvas.Pixel(115, 75), Canvas);
}

TEST_F(ClassObjectPainting, ATextObjectShowsItsValueOrItsSourceAndAnOutline) {
    Add(ObjectTypeText, 20, 20, 150, 30);
    m_builder->TypedText(14, "Total");
    const Rect object = Rect::Make(20, 20, 170, 50);
    It().SetOwnerObject(nullptr);
    It().PaintObject(&m_canvas.Port(), object, object, false, true);
    EXPECT_TRUE(m_canvas.AnyPainted(object));
    // A clip it does not meet paints nothing.
    m_canvas.Clear();
    It().PaintObject(&m_canvas.Port(), object, Rect::Make(0, 100, 200, 120), false, true);
    EXPECT_FALSE(m_canvas.AnyPainted(Rect::Make(0, 0, CanvasWidth, CanvasHeight)));
    // With the outline on a dotted grey frame marks the box (the text's
    // fill is the window's grey); without a port and an owner nothing is
    // painted.
    ClassObjectDisplay display;
    display.outline = true;
    int dummyOwner = 0;
    It().SetOwnerObject(&dummyOwner, &display);
    m_canvas.Clear();
    It().PaintObject(&m_canvas.Port(), object, object, false, false);
    auto rowDotted = [&](int y) {
        for (int x = object.left + 1; x < object.right - 1; ++x)
            if (m_canvas.Pixel(x, y) == White)
                return true;
        return false;
    };
    EXPECT_TRUE(rowDotted(object.top));
    EXPECT_TRUE(rowDotted(object.bottom - 1));
    EXPECT_FALSE(rowDotted(object.bottom - 3));
    It().SetOwnerObject(nullptr);
    m_canvas.Clear();
    It().PaintObject(nullptr, object, object, false, false);
    EXPECT_FALSE(m_canvas.AnyPainted(Rect::Make(0, 0, CanvasWidth, CanvasHeight)));
}

TEST_F(ClassObjectPainting, AnObjectInsideARepeatingRowFieldIsPaintedOnlyByItsContainer) {
    Add(ObjectTypeRepeatingRow, 10, 10, 180, 100);
    Add(ObjectTypeRectangle, 60, 30, 60, 50);
    It().SetContainerNumber(1);
    const Rect object = Rect::Make(60, 30, 120, 80);
    It().PaintObject(&m_canvas.Port(), object, object, false, true);
    It().PaintShape(m_canvas.Port(), m_library, object, object, 1, false, false);
    EXPECT_FALSE(m_canvas.AnyPainted(Rect::Make(0, 0, CanvasWidth, CanvasHeight)));
    It().PaintObject(&m_canvas.Port(), object, object, true, true);
    EXPECT_TRUE(m_canvas.AnyPainted(object));
}

TEST_F(ClassObjectPainting, AValueObjectPaintsNothingAndSectionMarkersPaintAsBandsOrLines) {
    int32_t report = Create(m_library, "LIST", ClassTypeReport);
    ClassObjectIterator it(m_library, report, true);
    ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, 1, 0, 2, 1000, true), 0);
    const Rect band = Rect::Make(10, 40, 190, 56);
    ClassObjectDisplay display;
    int dummyOwner = 0;
    it.SetOwnerObject(&dummyOwner, &display);
    it.PaintObject(&m_canvas.Port(), band, band, false, false);
    EXPECT_EQ(m_canvas.Pixel(5 + band.left, band.bottom - 1), LightGrey);
    EXPECT_EQ(m_canvas.Pixel(band.right - 2, band.top + 2), LightGrey);
    // Marked: a solid mark 3 pixels wide at each end.
    it.SetMarked(true);
    it.PaintObject(&m_canvas.Port(), band, band, false, false);
    EXPECT_EQ(m_canvas.RunFrom(band.left, band.top + 4, Black), SectionMarkWidth);
    EXPECT_EQ(m_canvas.Pixel(band.right - 1, band.top + 4), Black);
    // As a line: the top edge only.
    display.sectionLines = true;
    it.SetMarked(false);
    m_canvas.Clear();
    it.PaintObject(&m_canvas.Port(), band, band, false, false);
    EXPECT_NE(m_canvas.Pixel(100, band.top), Canvas);
    EXPECT_EQ(m_canvas.Pixel(100, band.top + 4), Canvas);
    // A line is painted when its clip lies within 3 pixels above.
    m_canvas.Clear();
    it.PaintObject(&m_canvas.Port(), band, Rect::Make(0, band.top - 3, 200, band.top), false, false);
    EXPECT_NE(m_canvas.Pixel(100, band.top), Canvas);

    ASSERT_EQ(it.InsertObject(ObjectTypeReportValue, true, 2, 0, 2, 1000, true), 0);
    m_canvas.Clear();
    it.PaintObject(&m_canvas.Port(), band, band, false, false);
    EXPECT_FALSE(m_canvas.AnyPainted(Rect::Make(0, 0, CanvasWidth, CanvasHeight)));
}

TEST_F(ClassObjectPainting, EveryFieldKindPaintsItsPictureInBothLooks) {
    const Rect object = Rect::Make(20, 20, 180, 60);
    for (bool plain : {false, true}) {
        for (int16_t kind = 0; kind <= 15; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (plain ? " plain" : ""));
            Add(kind, 20, 20, 160, 40);
            if (plain)
                It().SetPlainLook();
            m_canvas.Clear();
            It().PaintObject(&m_canvas.Port(), object, object, false, false);
            EXPECT_TRUE(m_canvas.AnyPainted(object));
            EXPECT_FALSE(m_canvas.AnyPainted(Rect::Make(0, 70, CanvasWidth, CanvasHeight)));
        }
    }
}

// A check box or radio button in its icon form whose icon the library does
// not have shows the mark of its kind; the standard images of the checked
// forms a checked mark (the diagonals or the dot across the middle).
TEST_F(ClassObjectPainting, AnIconCheckBoxOrRadioButtonWithoutItsIconShowsItsMark) {
    struct Case {
        int16_t kind;
        int32_t icon;
        bool checked;
    } cases[] = {{1, 2001, false}, {1, 200, false}, {1, 201, true},
                 {2, 2002, false}, {2, 202, false}, {2, 203, true}};
    const Rect object = Rect::Make(20, 20, 180, 60);
    for (bool threeD : {false, true}) {
        ScopedValue look(GraphicsSettings().threeDLook, threeD);
        for (const Case& c : cases) {
            SCOPED_TRACE("kind " + std::to_string(c.kind) + " icon " + std::to_string(c.icon) +
                         (threeD ? " 3-D" : " classic"));
            Add(c.kind, 20, 20, 160, 40);
            It().SetIcon(0, c.icon);
            m_canvas.Clear();
            It().PaintObject(&m_canvas.Port(), object, object, false, false);
            Rect square = CheckMarkSquare(object);
            int x = (square.left + square.right) / 2, y = (square.top + square.bottom) / 2;
            EXPECT_TRUE(m_canvas.AnyPainted(square));
            EXPECT_EQ(m_canvas.Pixel(x, y) == Black, c.checked);
        }
    }
}

// ---- Hits ----

TEST_F(ClassObjectPainting, ALineHitsWithinItsToleranceEvenWhenItIsLong) {
    // A line stores its start and its end point.
    struct Case {
        int32_t left, top, right, bottom; // stored
        int32_t x, y;                     // relative to the placed start
        bool hit;
    } cases[] = {
        // A horizontal line: 2 pixels off hits, 4 misses.
        {20, 50, 120, 50, 50, 2, true},
        {20, 50, 120, 50, 50, 4, false},
        {20, 50, 120, 50, 50, -3, true},
        // A vertical line and a line of one point divide by nothing.
        {40, 20, 40, 100, 3, 40, true},
        {40, 20, 40, 100, 4, 40, false},
        {40, 20, 40, 20, 1, 1, true},
        // Past the end of the line by more than 5 pixels.
        {20, 50, 120, 50, 106, 0, false},
        // The longest line: hit at its middle, missed 4 pixels off, and
        // points inside its box far from it miss too.
        {-32001, -32001, 31999, 31999, 32000, 32000, true},
        {-32001, -32001, 31999, 31999, 32003, 31997, false},
        {-32001, -32001, 31999, 31999, 32002, 31998, true},
        {-32001, -32001, 31999, 31999, 1000, 63000, false},
        {-32001, -32001, 31999, 31999, 63000, 1000, false},
    };
    for (const Case& c : cases) {
        Add(ObjectTypeLine, 0, 0, 1, 1);
        It().SetColumn(ObjectColumnLeft, c.left);
        It().SetColumn(ObjectColumnTop, c.top);
        It().SetColumn(ObjectColumnWidth, c.right);
        It().SetColumn(ObjectColumnHeight, c.bottom);
        Rect placed = Placed();
        Point point{static_cast<int16_t>(placed.left + c.x), static_cast<int16_t>(placed.top + c.y)};
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        int16_t distance = -1;
        EXPECT_EQ(It().HitTestObject(point, distance), c.hit);
        if (c.hit) {
            EXPECT_EQ(distance, 0);
        }
    }
    // A pen of 7 pixels has a tolerance of 4.
    Add(ObjectTypeLine, 20, 50, 120, 50);
    Appearance(StyleLine, 6);
    Rect placed = Placed();
    int16_t distance = 0;
    EXPECT_TRUE(It().HitTestObject(
        Point{static_cast<int16_t>(placed.left + 50), static_cast<int16_t>(placed.top + 4)}, distance));
    EXPECT_FALSE(It().HitTestObject(
        Point{static_cast<int16_t>(placed.left + 50), static_cast<int16_t>(placed.top + 5)}, distance));
}

TEST_F(ClassObjectPainting, AnOvalHitsOnlyInsideItsEllipseAndBoxesTellTheNearestEdge) {
    Add(ObjectTypeOval, 20, 20, 100, 60);
    Rect oval = Placed();
    int16_t distance = 0;
    EXPECT_TRUE(It().HitTestObject(
        Point{static_cast<int16_t>(oval.left + 50), static_cast<int16_t>(oval.top + 30)}, distance));
    EXPECT_EQ(distance, 30);
    EXPECT_FALSE(It().HitTestObject(
        Point{static_cast<int16_t>(oval.left + 3), static_cast<int16_t>(oval.top + 3)}, distance));
    Add(ObjectTypeRectangle, 20, 20, 100, 60);
    Rect box = Placed();
    EXPECT_TRUE(It().HitTestObject(
        Point{static_cast<int16_t>(box.left + 3), static_cast<int16_t>(box.top + 10)}, distance));
    EXPECT_EQ(distance, 3);
    EXPECT_FALSE(It().HitTestObject(Point{static_cast<int16_t>(box.left - 1), box.top}, distance));
}

// ---- Handles ----

TEST_F(ClassObjectPainting, HandlesStandInTheCornersAndAtALinesEnds) {
    auto expectHandles = [&](const Rect(&expected)[4]) {
        Rect handles[4];
        It().GetSelectionHandles(handles);
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(n);
            EXPECT_TRUE(handles[n].Equals(expected[n])) << handles[n].left << "," << handles[n].top << ","
                                                        << handles[n].right << "," << handles[n].bottom;
        }
    };
    auto square = [](int left, int top) { return Rect::Make(left, top, left + 4, top + 4); };
    Rect none{};
    none.SetEmpty();

    Add(ObjectTypeRectangle, 20, 30, 40, 20);
    Rect r = Placed();
    expectHandles({square(r.left - 2, r.top - 2), square(r.right - 2, r.top - 2),
                   square(r.left - 2, r.bottom - 2), square(r.right - 2, r.bottom - 2)});

    // Drawn from top-left to bottom-right, and from bottom-left to top-right
    // (a line stores its end point).
    Add(ObjectTypeLine, 20, 30, 60, 50);
    r = Placed();
    expectHandles({square(r.left - 2, r.top - 2), none, none, square(r.right - 2, r.bottom - 2)});
    Add(ObjectTypeLine, 20, 60, 60, 30);
    r = Placed();
    r.Normalize();
    expectHandles({square(r.right - 2, r.top - 2), none, none, square(r.left - 2, r.bottom - 2)});

    int32_t report = Create(m_library, "LIST", ClassTypeReport);
    ClassObjectIterator it(m_library, report, true);
    ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, 1, 0, 2, 1000, true), 0);
    Rect handles[4];
    it.GetSelectionHandles(handles);
    for (const Rect& handle : handles)
        EXPECT_TRUE(handle.IsEmpty());
}

} // namespace
