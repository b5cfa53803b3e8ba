// The layout design window over a window class and a report class of a real
// library: selecting (one by one, all at once with the marks of the first
// 200 drawn and one repaint for the rest, by rubber band with groups taken
// whole), grouping, locking, deleting the selection around a locked object,
// making objects with the tools, and moving, resizing and snapping the
// selection on the grid.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "library/manage/style_value.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"

namespace {

// Fixture holding one library and the window under test. Add, Marked and RectOf work through
// m_window, so a test calls Open before them. They share the window's single iterator and move its
// position, so the tests seek again before reading an object's columns.
class LayoutEditor : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    // The window was built over the library, so it is deleted before the base class tears down. A
    // test that opened no window, such as the one of ConstrainToAxis, leaves the pointer null, and
    // deleting null does nothing.
    void TearDown() override {
        delete m_window;
        m_window = nullptr;
        LibraryTest::TearDown();
    }
    // Makes a new class and puts an editor over it. The static counter runs on across tests, so
    // names do not repeat within a run: C1, C2 and so on. An earlier window is not deleted here,
    // only its pointer overwritten; a test that opens several must delete m_window itself first.
    LayoutEditorWindow& Open(bool report = false) {
        static int made = 0;
        int32_t item = Create(m_library, ("C" + std::to_string(++made)).c_str(),
                              report ? ClassTypeReport : ClassTypeWindow);
        m_window = new LayoutEditorWindow(m_library, item, report);
        return *m_window;
    }
    // An object at the stored place; its index.
    int16_t Add(int16_t type, int16_t left, int16_t top, int16_t width, int16_t height) {
        ClassObjectIterator& it = m_window->Class();
        // InsertObject takes top before left and height before width, the reverse of this helper's
        // own order. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_EQ(it.InsertObject(type, true, top, left, height, width, true), 0);
        // Writing the columns outright makes the stored place exactly the one given. For a line
        // the width and height columns hold its other end, not an extent: 110, 110, 150, 180 runs
        // from (110, 110) to (150, 180).
        it.SetColumn(ObjectColumnLeft, left);
        it.SetColumn(ObjectColumnTop, top);
        it.SetColumn(ObjectColumnWidth, width);
        it.SetColumn(ObjectColumnHeight, height);
        return it.CurrentIndex();
    }
    // An index that cannot be found counts as not marked.
    bool Marked(int16_t index) { return m_window->Class().SeekIndex(index) && m_window->Class().IsMarked(); }
    // The result of the seek is not checked here, so the index must be one that exists.
    Rect RectOf(int16_t index) {
        Rect rect{};
        m_window->Class().SeekIndex(index);
        m_window->Class().GetRectangle(rect);
        return rect;
    }

    LibraryFile* m_library = nullptr;
    LayoutEditorWindow* m_window = nullptr;
};

// ---- Selection ----

TEST_F(LayoutEditor, SelectingAllOf250ObjectsMarks200AndRepaintsOnceForTheRest) {
    LayoutEditorWindow& window = Open();
    // Five rows of fifty rectangles, 10 apart and 8 wide, so no two overlap.
    for (int n = 0; n < 250; ++n)
        Add(ObjectTypeRectangle, static_cast<int16_t>(n % 50 * 10), static_cast<int16_t>(n / 50 * 10), 8, 8);
    window.SelectAllObjects(true, false);
    EXPECT_EQ(window.CountSelected(), 250);
    // The first 200 objects draw their own marks; the other 50 appear through the single repaint
    // counted below.
    EXPECT_EQ(window.MarksDrawn(), MarkDrawLimit);
    EXPECT_EQ(window.WholeRepaints(), 1);
    // A few more draw their marks one by one again.
    window.SetObjectSelected(BackgroundIndexBase + 1, false, true);
    // The counter runs on from the 200 above, and deselecting counts as one more drawing. The
    // limit therefore holds within one selecting of everything, not over the life of the window,
    // or this call would have caused a second repaint.
    EXPECT_EQ(window.MarksDrawn(), MarkDrawLimit + 1);
    EXPECT_EQ(window.WholeRepaints(), 1);
}

TEST_F(LayoutEditor, SelectingAPlainObjectGivesItTheExtendedLookOnce) {
    LayoutEditorWindow& window = Open();
    int16_t index = Add(ObjectTypeRectangle, 10, 10, 40, 40);
    ClassObjectIterator& it = window.Class();
    // Acts on the current object, which is the rectangle Add has just left the iterator on.
    it.SetPlainLook();
    ASSERT_TRUE(it.IsColumn13Bit4Clear());
    window.SetObjectSelected(index, true, true);
    it.SeekIndex(index);
    EXPECT_FALSE(it.IsColumn13Bit4Clear());
    StyleValue back;
    it.GetAppearance(StyleBackColour, back);
    EXPECT_NE(back.a, 0);
    // A copy of every column after the first selection. Columns count from 1 and the vector from
    // 0, hence the column - 1 when they are compared.
    std::vector<int32_t> columns;
    for (int16_t column = 1; column <= ObjectColumnCount; ++column)
        columns.push_back(it.GetColumn(column));
    int32_t drawn = window.MarksDrawn();
    // Selecting an object that is already selected must change no column and draw no marks,
    // otherwise its look would be converted again and the mark count would rise.
    window.SetObjectSelected(index, true, true);
    it.SeekIndex(index);
    for (int16_t column = 1; column <= ObjectColumnCount; ++column)
        EXPECT_EQ(it.GetColumn(column), columns[static_cast<size_t>(column - 1)]) << column;
    EXPECT_EQ(window.MarksDrawn(), drawn);
}

TEST_F(LayoutEditor, ARubberBandSelectsWhatItCoversAndGroupsWhole) {
    struct Case {
        Rect band;
        std::vector<bool> selected; // of the four objects
    } cases[] = {
        // Half of the first field only: nothing.
        {Rect::Make(0, 0, 30, 60), {false, false, false, false}},
        // The whole first field: it and the rest of its group.
        {Rect::Make(0, 0, 60, 60), {true, false, true, false}},
        // A line with both ends inside.
        {Rect::Make(100, 100, 200, 200), {false, false, false, true}},
        // A line with one end outside.
        {Rect::Make(100, 100, 140, 200), {false, false, false, false}},
        // Everything, drawn from its bottom-right corner.
        {Rect::Make(400, 400, 0, 0), {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.band.left) + "," + std::to_string(c.band.right));
        // Open overwrites the pointer, so the window of the previous case is deleted here. In the
        // first round it is still null.
        delete m_window;
        LayoutEditorWindow& window = Open();
        int16_t a = Add(ObjectTypeEntry, 10, 10, 40, 20);
        int16_t b = Add(ObjectTypeEntry, 300, 10, 40, 20);
        int16_t c2 = Add(ObjectTypeRectangle, 300, 300, 40, 20);
        int16_t line = Add(ObjectTypeLine, 110, 110, 150, 180);
        // The same nonzero number in the group column makes two objects one group. Here it joins a
        // field to a background object far outside the second band, so that case shows the group
        // being followed across both lists.
        for (int16_t member : {a, c2}) {
            window.Class().SeekIndex(member);
            window.Class().SetColumn(ObjectColumnGroup, 1001);
        }
        // The last band has its right and bottom below its left and top, so a band has to work
        // whichever corner it was drawn from.
        window.SelectInRectangle(c.band, false);
        std::vector<bool> seen = {Marked(a), Marked(b), Marked(c2), Marked(line)};
        EXPECT_EQ(seen, c.selected);
    }
}

TEST_F(LayoutEditor, GroupingTakesTheFirstIdentAndOneObjectIsNoGroup) {
    LayoutEditorWindow& window = Open();
    int16_t a = Add(ObjectTypeRectangle, 10, 10, 20, 20);
    int16_t b = Add(ObjectTypeOval, 40, 10, 20, 20);
    int16_t c = Add(ObjectTypeEntry, 70, 10, 20, 20);
    ClassObjectIterator& it = window.Class();
    window.SetObjectSelected(a, true, false);
    // With a single object selected no group is made and the column stays 0, the value for no
    // group. The rectangle stays selected, so the next grouping takes in three objects.
    window.GroupSelection();
    it.SeekIndex(a);
    EXPECT_EQ(it.GetColumn(ObjectColumnGroup), 0);
    for (int16_t index : {b, c})
        window.SetObjectSelected(index, true, false);
    window.GroupSelection();
    // The first selected in drawing order: the rectangle.
    it.SeekIndex(a);
    // The group number comes from the first member's serial plus FieldIdentBase, so it can be
    // worked out from the object itself.
    int32_t group = it.GetColumn(ObjectColumnSerial) + FieldIdentBase;
    for (int16_t index : {a, b, c}) {
        it.SeekIndex(index);
        EXPECT_EQ(it.GetColumn(ObjectColumnGroup), group) << index;
    }
    // The three objects are still selected after grouping, so this clears the group of each.
    window.UngroupSelection();
    for (int16_t index : {a, b, c}) {
        it.SeekIndex(index);
        EXPECT_EQ(it.GetColumn(ObjectColumnGroup), 0) << index;
    }
}

TEST_F(LayoutEditor, DeletingTheSelectionSparesALockedObjectAndItsMarks) {
    LayoutEditorWindow& window = Open();
    Add(ObjectTypeEntry, 10, 10, 40, 20);
    Add(ObjectTypeEntry, 10, 40, 40, 20);
    Add(ObjectTypeEntry, 10, 70, 40, 20);
    Add(ObjectTypeRectangle, 100, 10, 40, 20);
    // The second field is locked in place.
    ClassObjectIterator& it = window.Class();
    // Fields count from 1 in their own list, so the rectangle added last does not shift this
    // index.
    it.SeekIndex(2);
    int32_t flags = 0, options = 0;
    // Both columns are written together, so they are read first and the flags handed back
    // unchanged while one option bit is added.
    it.GetColumns12And13(flags, options);
    it.SetColumns12And13(flags, options | ObjectOptionLocked);
    window.SelectAllObjects(true, true);
    window.DeleteSelectedObjects();
    EXPECT_EQ(it.FieldCount(), 1);
    EXPECT_EQ(it.BackgroundCount(), 0);
    // With the first field gone the list closes up, and the locked field moves from index 2 to 1.
    // Its top of 40 proves that it is the same one.
    ASSERT_TRUE(it.SeekIndex(1));
    EXPECT_TRUE(it.IsPositionLocked());
    EXPECT_TRUE(it.IsMarked());
    EXPECT_EQ(it.GetColumn(ObjectColumnTop), 40);
}

TEST_F(LayoutEditor, AToolClickMakesA20By20ObjectAndADragItsRectangle) {
    LayoutEditorWindow& window = Open();
    struct Case {
        int16_t tool;
        Point start, end;
        int16_t type;
        Rect rect;
    } cases[] = {
        {ToolRectangle, {50, 60}, {51, 62}, ObjectTypeRectangle, Rect::Make(50, 60, 70, 80)},
        {ToolOval, {80, 90}, {20, 30}, ObjectTypeOval, Rect::Make(20, 30, 80, 90)},
        {ToolRoundRect, {10, 10}, {40, 30}, ObjectTypeRoundRect, Rect::Make(10, 10, 40, 30)},
        // A line is kept from its upper end.
        {ToolLine, {10, 90}, {60, 20}, ObjectTypeLine, Rect::Make(60, 20, 10, 90)},
    };
    // In the first case the pointer moves by just 1 and 2, which counts as a click and gives 20 by
    // 20 from the start point. The oval is dragged up and to the left, and its corners come out in
    // order. The line keeps its direction, so its right of 10 lies below its left of 60.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        int16_t index = window.CreateObjectWithTool(c.tool, c.start, c.end);
        ASSERT_NE(index, 0);
        ASSERT_TRUE(window.Class().SeekIndex(index));
        EXPECT_EQ(window.Class().ObjectType(), c.type);
        Rect rect = RectOf(index);
        EXPECT_TRUE(rect.Equals(c.rect))
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
    // A tool of no object, and the section tool in a window class.
    EXPECT_EQ(window.CreateObjectWithTool(299, {1, 1}, {9, 9}), 0);
    EXPECT_EQ(window.CreateObjectWithTool(ToolSection, {1, 1}, {9, 9}), 0);
}

// ---- Moving ----

TEST_F(LayoutEditor, EdgesSnapToTheNearestGridLine) {
    LayoutEditorWindow& window = Open();
    // With a step of 8 the lines lie at 8n + 1: -7, 1, 9, 17. At 13 an edge is 4 from both 9 and
    // 17 and goes to the lower. A bottom-right edge ends one past its line, so 13 gives 10, unless
    // exactEnd asks for the line itself, 9.
    window.SetGrid(8, 8);
    struct Case {
        int16_t corner;
        int16_t x;
        bool exactEnd;
        int16_t snapped;
    } cases[] = {
        {CornerTopLeft, 13, false, 9},    {CornerTopLeft, 14, false, 17}, {CornerBottomRight, 13, false, 10},
        {CornerBottomRight, 13, true, 9}, {CornerTopLeft, 1, false, 1},   {CornerTopLeft, -6, false, -7},
        {CornerTopLeft, -2, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.corner) + " " + std::to_string(c.x));
        Rect rect = Rect::Make(c.x, c.x, c.x + 30, c.x + 30);
        // Here x is the right and bottom edge, so the rectangle is laid out backwards from it.
        if (c.corner == CornerBottomRight)
            rect = Rect::Make(c.x - 30, c.x - 30, c.x, c.x);
        window.SnapToGrid(rect, c.exactEnd, c.corner);
        EXPECT_EQ(c.corner == CornerBottomRight ? rect.right : rect.left, c.snapped);
        EXPECT_EQ(c.corner == CornerBottomRight ? rect.bottom : rect.top, c.snapped);
    }
    // A move keeps the size.
    Rect moved = Rect::Make(14, 13, 44, 33);
    // The top-left corner snaps and the far edges follow by the same amount: left 14 to 17 takes
    // right 44 to 47, top 13 to 9 takes bottom 33 to 29.
    window.SnapToGrid(moved, false, CornerWhole);
    EXPECT_TRUE(moved.Equals(Rect::Make(17, 9, 47, 29)));
}

TEST_F(LayoutEditor, ADragIsConstrainedToAnAxisOrTheDiagonal) {
    struct Case {
        int16_t dx, dy;
        bool axis;
        int16_t wantX, wantY;
    } cases[] = {
        {30, 10, true, 30, 0},     {30, 20, true, 30, 30},  {30, 10, false, 30, 30},
        {-30, 10, true, -30, 0},   {10, -30, true, 0, -30}, {-30, 20, false, -30, 30},
        {20, -30, false, 30, -30}, {0, 0, true, 0, 0},
    };
    // The longer side sets the length and both keep their signs. With axis set, a clearly shorter
    // side is dropped: 30, 10 becomes 30, 0, while 30, 20 goes to the diagonal 30, 30. Without it
    // the result is the diagonal: 30, 10 becomes 30, 30.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        Rect drag = Rect::Make(100, 100, 100 + c.dx, 100 + c.dy);
        LayoutEditorWindow::ConstrainToAxis(drag, c.axis, CornerBottomRight);
        EXPECT_EQ(drag.right - drag.left, c.wantX);
        EXPECT_EQ(drag.bottom - drag.top, c.wantY);
        // The bottom-right corner is the one dragged, so the top-left must stay put.
        EXPECT_EQ(drag.left, 100);
        EXPECT_EQ(drag.top, 100);
    }
}

TEST_F(LayoutEditor, TheSelectionMovesAndResizesOnTheGridAndLockedObjectsStay) {
    LayoutEditorWindow& window = Open();
    window.SetGrid(8, 8);
    int16_t field = Add(ObjectTypeRectangle, 8, 8, 40, 16);
    int16_t locked = Add(ObjectTypeRectangle, 8, 40, 40, 16);
    window.SetObjectSelected(field, true, false);
    window.SetObjectSelected(locked, true, false);
    window.Class().SeekIndex(locked);
    int32_t flags = 0, options = 0;
    window.Class().GetColumns12And13(flags, options);
    window.Class().SetColumns12And13(flags, options | ObjectOptionLocked);
    // Both objects are selected, so each move below is also asked of the locked one; this is the
    // place it must keep.
    Rect lockedBefore = RectOf(locked);
    struct Case {
        int16_t corner;
        Point vector;
        bool snap;
        Rect after;
    } cases[] = {
        // A move of 3 on the grid is tried again with 6: one grid step.
        {CornerWhole, {3, 0}, true, Rect::Make(17, 9, 57, 25)},
        // A move of 1 snaps back every time: nothing moves.
        {CornerWhole, {1, 1}, true, Rect::Make(17, 9, 57, 25)},
        // Without snapping, a negative move.
        {CornerWhole, {-5, -3}, false, Rect::Make(12, 6, 52, 22)},
        // The bottom-right corner resized onto the grid.
        {CornerBottomRight, {10, 10}, true, Rect::Make(12, 6, 66, 34)},
        // The top-left corner past the left edge of the window: the object
        // is kept on the window, its size as dragged.
        {CornerTopLeft, {-40, 0}, false, Rect::Make(0, 6, 94, 34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.corner) + " " + std::to_string(c.vector.x));
        window.MoveSelection(
            Point{100, 100},
            Point{static_cast<int16_t>(100 + c.vector.x), static_cast<int16_t>(100 + c.vector.y)}, c.corner,
            false, c.snap, false);
        Rect rect = RectOf(field);
        EXPECT_TRUE(rect.Equals(c.after))
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
        EXPECT_TRUE(RectOf(locked).Equals(lockedBefore));
    }
    // The window that allows it moves a locked object by itself.
    window.AllowLockedMoves(true);
    // The object still has its lock option; it is the window's permission that lets it move.
    window.MoveObjectTo(locked, Rect::Make(100, 100, 140, 116), false);
    EXPECT_TRUE(RectOf(locked).Equals(Rect::Make(100, 100, 140, 116)));
}

TEST_F(LayoutEditor, AReportObjectMovedByLinesStopsAtTheLastLine) {
    LayoutEditorWindow& window = Open(true);
    ClassObjectIterator& it = window.Class();
    // The order is top 237, left 0, height 12, width 1000. In a report the top column counts
    // lines, not pixels.
    ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 237, 0, 12, 1000, true), 0);
    it.SetColumn(ObjectColumnTop, 237);
    int16_t index = it.CurrentIndex();
    window.SetObjectSelected(index, true, false);
    // Drags are given in pixels, six lines to the inch: at 96 dpi a line is 16 pixels and a drag
    // of 5 lines is 80.
    const int16_t line = static_cast<int16_t>(ScreenValuesOfObjects().verticalDpi / 6);
    window.MoveSelectionBy(Point{0, 0}, Point{0, static_cast<int16_t>(5 * line)}, false, true);
    it.SeekIndex(index);
    // Five lines down from 237 would be 242; the object stops at 238.
    EXPECT_EQ(it.GetColumn(ObjectColumnTop), 238);
    window.MoveSelectionBy(Point{0, 0}, Point{0, static_cast<int16_t>(-300 * line)}, false, true);
    it.SeekIndex(index);
    EXPECT_EQ(it.GetColumn(ObjectColumnTop), 238);
    window.MoveSelectionBy(Point{0, 0}, Point{0, static_cast<int16_t>(-2 * line)}, false, true);
    it.SeekIndex(index);
    EXPECT_EQ(it.GetColumn(ObjectColumnTop), 236);
}

TEST_F(LayoutEditor, TheSelectionBoundsJoinTheSelectedObjects) {
    LayoutEditorWindow& window = Open();
    Rect bounds{};
    window.GetSelectionBounds(bounds);
    // With nothing selected the bounds are empty.
    EXPECT_TRUE(bounds.IsEmpty());
    int16_t a = Add(ObjectTypeRectangle, 10, 10, 20, 20);
    // Left unselected, so it must not stretch the bounds.
    Add(ObjectTypeRectangle, 200, 200, 20, 20);
    int16_t c = Add(ObjectTypeLine, 100, 80, 50, 40);
    window.SetObjectSelected(a, true, false);
    window.SetObjectSelected(c, true, false);
    window.GetSelectionBounds(bounds);
    // The rectangle's stored 10 comes out as 11, one more than the column. The line runs from
    // (100, 80) up to (50, 40), so its start gives the right and bottom, 101 and 81; read as an
    // extent, its 50 and 40 would have pushed them further out.
    EXPECT_TRUE(bounds.Equals(Rect::Make(11, 11, 101, 81)))
        << bounds.left << "," << bounds.top << "," << bounds.right << "," << bounds.bottom;
}

} // namespace
