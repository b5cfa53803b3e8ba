// The geometry of class objects: stored form to pixels and back for every
// kind in window and report classes at 96 dpi, frames, line counts and
// least sizes, floating edges and scaling to the desktop.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "library/manage/style_value.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"

namespace {

// Converts class objects between their stored columns and pixel rectangles and checks both
// directions, then the frame, floating edge and desktop scaling steps that work on a rectangle.
// The object tests open a window or report class in the library made by SetUp, insert an object
// and work on it through the iterator, which stands on the object inserted last. SetRectangle
// writes the columns and GetRectangle derives pixels from them, so a test often changes one side
// and reads the other. The scaling test needs no object.
class FieldGeometryTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    // The order is left, top, width, height and report offset, while InsertObject takes top before
    // left and height before width.
    static std::vector<int32_t> Stored(const ClassObjectIterator& it) {
        std::vector<int32_t> columns;
        for (int16_t column = ObjectColumnLeft; column <= ObjectColumnReportOffset; ++column)
            columns.push_back(it.GetColumn(column));
        return columns;
    }
    static std::vector<int> Corners(const Rect& rect) {
        return {rect.left, rect.top, rect.right, rect.bottom};
    }
    LibraryFile* m_library = nullptr;
};

TEST_F(FieldGeometryTest, TheStoredOriginIsPixelOneOneAndStoringGivesItBack) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(6, true, 0, 0, 20, 100, true), 0);
    Rect rect;
    it.GetRectangle(rect);
    EXPECT_EQ(Corners(rect), (std::vector<int>{1, 1, 101, 21}));
    // Spoils the width so that the 100 found afterwards must come from SetRectangle: 101 - 1.
    it.SetColumn(ObjectColumnWidth, 1);
    it.SetRectangle(rect);
    EXPECT_EQ(Stored(it), (std::vector<int32_t>{0, 0, 100, 20, 0}));
    // Negative positions move onto the window.
    it.SetRectangle(Rect::Make(-10, -5, 40, 45));
    // Left and top are held at -1, which is pixel 0, and the size survives the move: 40 - (-10)
    // and 45 - (-5) are both 50.
    EXPECT_EQ(Stored(it), (std::vector<int32_t>{-1, -1, 50, 50, 0}));
}

TEST_F(FieldGeometryTest, SmallFieldsBecomeOneLineAndButtonsAtLeastTwentyWide) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 20, 100, true), 0);
    // An 8-point font is 13 pixels a line at 96 dpi: under 26 pixels is one line.
    StyleValue font;
    font.kind = StyleFontSize;
    font.a = 8;
    it.SetAppearance(font);
    // 30 - 11 is 19 pixels, under two lines, so the height is stored as the line count -1. The
    // next rectangle is 49 high and keeps its pixels.
    it.SetRectangle(Rect::Make(11, 11, 111, 30));
    EXPECT_EQ(it.GetColumn(ObjectColumnHeight), -1);
    it.SetRectangle(Rect::Make(11, 11, 111, 60));
    EXPECT_EQ(it.GetColumn(ObjectColumnHeight), 49);
    ASSERT_EQ(it.InsertObject(3, true, 0, 0, 20, 100, true), 0);
    // The width of 15 is raised to 20. The height of 49, which the entry field kept, becomes one
    // line for a button.
    it.SetRectangle(Rect::Make(11, 11, 26, 60));
    EXPECT_EQ(it.GetColumn(ObjectColumnWidth), 20);
    EXPECT_EQ(it.GetColumn(ObjectColumnHeight), -1);
    // A line keeps its end points, in either direction.
    ASSERT_EQ(it.InsertObject(22, true, 0, 0, 0, 0, true), 0);
    it.SetRectangle(Rect::Make(51, 41, 11, 11));
    // For a line the width and height columns hold the second end point, not a size: 51 - 1 and 41
    // - 1. The points were given in reverse and are stored with the upper left one first.
    EXPECT_EQ(Stored(it), (std::vector<int32_t>{10, 10, 50, 40, 0}));
    Rect rect;
    it.GetRectangle(rect);
    EXPECT_EQ(Corners(rect), (std::vector<int>{11, 11, 51, 41}));
}

TEST_F(FieldGeometryTest, ReportPositionsAreKeptWhenTheyGiveThePixelsAlready) {
    ClassObjectIterator it(m_library, Create(m_library, "Sheet", ClassTypeReport), true);
    // Across, a report counts thousandths of an inch, so 1000 is 96 pixels and 2000 is 192. The
    // top is a row of 16 pixels, and the height of 24 points gives 32 pixels.
    ASSERT_EQ(it.InsertObject(6, true, 2, 1000, 24, 2000, true), 0);
    Rect rect;
    it.GetRectangle(rect);
    EXPECT_EQ(rect.left, 96 + 1);
    EXPECT_EQ(rect.top, 2 * 16 + 1);
    EXPECT_EQ(rect.right, 96 + 192 + 1);
    EXPECT_EQ(rect.bottom, 2 * 16 + 32 + 1);
    // 1001 also comes to 96 pixels. Storing the unchanged rectangle must not turn it back into
    // 1000, or positions would drift with each save.
    it.SetColumn(ObjectColumnLeft, 1001); // gives the same pixel
    it.SetRectangle(rect);
    EXPECT_EQ(it.GetColumn(ObjectColumnLeft), 1001);
    // Moved by 48 pixels the left edge is at 144, which is 1500. The width still gives 192 pixels,
    // so 2000 is kept.
    it.SetRectangle(Rect::Make(97 + 48, rect.top, rect.right + 48, rect.bottom));
    EXPECT_EQ(it.GetColumn(ObjectColumnLeft), 1500);
    EXPECT_EQ(it.GetColumn(ObjectColumnWidth), 2000);
}

TEST_F(FieldGeometryTest, EveryNormalisedKindKeepsItsStoredGeometryThroughPixels) {
    struct Case {
        int32_t classType;
        std::vector<int16_t> types;
    };
    std::vector<int16_t> windowTypes;
    for (int16_t type = 0; type <= 12; ++type)
        windowTypes.push_back(type);
    for (int16_t type = 16; type <= 31; ++type)
        windowTypes.push_back(type);
    for (const Case& c : {Case{ClassTypeWindow, windowTypes}, Case{ClassTypeReport, {0, 6, 16, 32, 33}}}) {
        bool report = c.classType == ClassTypeReport;
        ClassObjectIterator it(m_library, Create(m_library, report ? "Sheet" : "Form", c.classType), report);
        for (int16_t type : c.types) {
            for (int32_t height : {-1, -3, 80}) {
                ASSERT_EQ(it.InsertObject(type, true, 30, 40, height, 120, true), 0);
                // Storing may change a raw height, as it does for a button, so the object is first
                // brought to its normal form. Only from there must the way through pixels change
                // nothing.
                it.NormaliseRectangle();
                std::vector<int32_t> before = Stored(it);
                Rect rect;
                it.GetRectangle(rect);
                it.SetRectangle(rect);
                EXPECT_EQ(Stored(it), before) << report << " " << type << " " << height;
            }
        }
    }
}

TEST_F(FieldGeometryTest, FramesGrowTheRectangleAndComeOffAgain) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    struct Case {
        int16_t type;
        int32_t subKind;
        int32_t frameStyle;
        std::vector<int> outer;
    };
    // The growth differs by kind and direction: kind 0 with sub-kind 1 gains 4 pixels at the sides
    // but 3 above and below, and kind 8 gains 2 and 3. Kind 6, and kind 0 without a border, gain
    // nothing.
    for (const Case& c : std::vector<Case>{{0, 1, 0, {6, 7, 104, 53}},
                                           {0, 0, 0, {10, 10, 100, 50}},
                                           {5, 0, 0, {8, 9, 102, 51}},
                                           {7, 0, 0, {8, 8, 102, 52}},
                                           {8, 0, 0, {8, 7, 102, 53}},
                                           {11, 0, 1, {6, 6, 104, 54}},
                                           {17, 0, 0, {6, 6, 104, 54}},
                                           {6, 0, 0, {10, 10, 100, 50}}}) {
        it.SetColumn(ObjectColumnSubKind, c.subKind);
        it.SetColumn(ObjectColumnFrameStyle, c.frameStyle);
        Rect rect = Rect::Make(10, 10, 100, 50);
        // The kind is an argument, so one inserted object serves all rows. The fourth argument
        // adds the frame when true and takes it off when false.
        it.AdjustForFrame(rect, c.type, false, true, false);
        EXPECT_EQ(Corners(rect), c.outer) << c.type;
        it.AdjustForFrame(rect, c.type, false, false, false);
        EXPECT_EQ(Corners(rect), (std::vector<int>{10, 10, 100, 50})) << c.type;
    }
}

TEST_F(FieldGeometryTest, FloatingEdgesStretchOrMoveAndKeepOnePixel) {
    ClassObjectIterator it(m_library, Create(m_library, "Form", ClassTypeWindow), false);
    ASSERT_EQ(it.InsertObject(0, true, 0, 0, 0, 0, true), 0);
    struct Case {
        int32_t bits;
        int16_t dx;
        int16_t dy;
        std::vector<int> after;
    };
    // Bit 1 stretches the right edge and bit 2 moves both sides, but together they only stretch.
    // Bits 4 and 8 do the same downwards, so 8 ignores the dx of 5. Shrinking by 500 stops at 11,
    // one pixel past the left edge.
    for (const Case& c : std::vector<Case>{{1, 30, 0, {10, 10, 130, 50}},
                                           {1, -500, 0, {10, 10, 11, 50}},
                                           {2, 30, 0, {40, 10, 130, 50}},
                                           {3, 30, 0, {10, 10, 130, 50}},
                                           {4, 0, -100, {10, 10, 100, 11}},
                                           {8, 5, 7, {10, 17, 100, 57}},
                                           {0, 30, 30, {10, 10, 100, 50}}}) {
        StyleValue value;
        value.kind = StyleByte10;
        value.a = c.bits;
        it.SetAppearance(value);
        Rect rect = Rect::Make(10, 10, 100, 50);
        it.ApplyFloatingEdges(rect, c.dx, c.dy);
        EXPECT_EQ(Corners(rect), c.after) << c.bits;
    }
    // With left and right swapped, the larger edge is still the one that moves: 100 - 200 is
    // stopped at 11, one pixel past the 10.
    Rect inverted = Rect::Make(100, 10, 10, 50);
    StyleValue value;
    value.kind = StyleByte10;
    value.a = 1;
    it.SetAppearance(value);
    it.ApplyFloatingEdges(inverted, -200, 0);
    EXPECT_EQ(Corners(inverted), (std::vector<int>{11, 10, 10, 50}));
}

TEST_F(FieldGeometryTest, ScalingTruncatesAndADesignSizeOfZeroLeavesTheAxis) {
    Rect rect = Rect::Make(10, 20, 101, 203);
    // Each edge is scaled by itself and cut: 10 * 1024 / 800 is 12.8 and gives 12, and 203 * 768 /
    // 600 is 259.84 and gives 259.
    EXPECT_EQ(Corners(ScaleRectangleToDesktop(rect, 1024, 768, 800, 600)),
              (std::vector<int>{12, 25, 129, 259}));
    EXPECT_EQ(Corners(ScaleRectangleToDesktop(rect, 1024, 768, 0, 0)), (std::vector<int>{10, 20, 101, 203}));
    EXPECT_EQ(ScaleCoordinateToDesktop(101, true, 1024, 768, 800, 600), 129);
    // Only the design size of the chosen axis counts: true takes the width, which is 0 here, so
    // the height of 600 has no effect.
    EXPECT_EQ(ScaleCoordinateToDesktop(101, true, 1024, 768, 0, 600), 101);
    // The sign of the desktop height is ignored and the cut goes towards zero, so -129.28 gives
    // -129 and not -130.
    EXPECT_EQ(ScaleCoordinateToDesktop(-101, false, 1024, -768, 800, 600), -129);
}

} // namespace
