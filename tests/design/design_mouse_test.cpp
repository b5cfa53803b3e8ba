// The mouse and the keys on the design window, each gesture made twice: on
// one class by presses, moves and releases (or keys), on a twin class by the
// operations the gesture stands for called directly; the two classes must
// then hold the same bytes. A click selects, Shift extends, a rubber band
// takes a group whole, a drag moves by the grid, a handle resizes, the
// rectangle tool draws, arrows move and Control sizes, Delete spares a
// locked field.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/rows/list_object.h"
#include "design/layout_editor_window.h"
#include "fields/class_object_painting.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"

namespace {

class DesignMouse : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    void TearDown() override {
        delete m_gestures;
        delete m_direct;
        LibraryTest::TearDown();
    }
    // Two windows over twin classes: three fields in a row, the last two
    // grouped, the first locked when asked; a line.
    void Open(bool lockFirst = false) {
        // The twin lives in a library of its own, so that both classes carry
        // the same name.
        if (m_twin == nullptr)
            m_twin = CreateLibrary("TWIN.LBS");
        for (LayoutEditorWindow** window : {&m_gestures, &m_direct}) {
            Library* library = window == &m_gestures ? m_library : m_twin;
            int32_t item = Create(library, "FORM", ClassTypeWindow);
            *window = new LayoutEditorWindow(library, item, false);
            ClassObjectIterator& it = (*window)->Class();
            for (int n = 0; n < 3; ++n) {
                ASSERT_EQ(it.InsertObject(ObjectTypeEntry, true, 16, 16 + n * 80, 24, 64, true), 0);
                it.SetColumn(ObjectColumnLeft, 16 + n * 80);
                it.SetColumn(ObjectColumnTop, 16);
                it.SetColumn(ObjectColumnWidth, 64);
                it.SetColumn(ObjectColumnHeight, 24);
                if (n > 0)
                    it.SetColumn(ObjectColumnGroup, 2000);
                if (n == 0 && lockFirst) {
                    int32_t flags = 0, options = 0;
                    it.GetColumns12And13(flags, options);
                    it.SetColumns12And13(flags, options | ObjectOptionLocked);
                }
            }
            ASSERT_EQ(it.InsertObject(ObjectTypeLine, true, 100, 20, 0, 0, true), 0);
            it.SetColumn(ObjectColumnLeft, 20);
            it.SetColumn(ObjectColumnTop, 100);
            it.SetColumn(ObjectColumnWidth, 120);
            it.SetColumn(ObjectColumnHeight, 140);
        }
    }
    static std::vector<uint8_t> Bytes(LayoutEditorWindow& window) {
        ClassObjectIterator& it = window.Class();
        EXPECT_EQ(it.Save(true), 0);
        it.Content()->PackRow(true, false);
        const uint8_t* data = it.Content()->RowData();
        return std::vector<uint8_t>(data, data + it.Content()->RowDataLength());
    }
    std::vector<bool> Selected(LayoutEditorWindow& window) {
        std::vector<bool> marks;
        ClassObjectIterator& it = window.Class();
        it.SeekIndex(0);
        while (it.Next())
            marks.push_back(it.IsMarked());
        return marks;
    }
    Rect RectOf(LayoutEditorWindow& window, int16_t index) {
        Rect rect{};
        window.Class().SeekIndex(index);
        window.Class().GetRectangle(rect);
        return rect;
    }
    void Click(Point point, bool shift = false) {
        m_gestures->Press(point, shift, false);
        m_gestures->Release(point, false);
    }
    void Drag(Point from, Point to, bool control = false) {
        m_gestures->Press(from, false, control);
        m_gestures->Move(
            Point{static_cast<int16_t>((from.x + to.x) / 2), static_cast<int16_t>((from.y + to.y) / 2)},
            false);
        m_gestures->Move(to, false);
        m_gestures->Release(to, false);
    }
    void ExpectTwins() {
        EXPECT_EQ(Selected(*m_gestures), Selected(*m_direct));
        EXPECT_EQ(Bytes(*m_gestures), Bytes(*m_direct));
    }

    LibraryFile* m_library = nullptr;
    LibraryFile* m_twin = nullptr;
    LayoutEditorWindow* m_gestures = nullptr;
    LayoutEditorWindow* m_direct = nullptr;
};

TEST_F(DesignMouse, AClickSelectsShiftExtendsAndAGroupGoesWhole) {
    Open();
    // The first field, alone.
    Click(Point{40, 30});
    m_direct->SetObjectSelected(1, true, true);
    EXPECT_EQ(Selected(*m_gestures), (std::vector<bool>{false, true, false, false}));
    ExpectTwins();
    // Shift and the second field: its group joins.
    Click(Point{120, 30}, true);
    m_direct->SelectGroup(2000, true, 2);
    EXPECT_EQ(Selected(*m_gestures), (std::vector<bool>{false, true, true, true}));
    ExpectTwins();
    // A click on nothing clears the selection.
    Click(Point{400, 300});
    m_direct->SelectAllObjects(false, true);
    EXPECT_EQ(Selected(*m_gestures), (std::vector<bool>{false, false, false, false}));
    ExpectTwins();
    // Shift on a selected field without moving takes it out.
    Click(Point{40, 30});
    Click(Point{40, 30}, true);
    EXPECT_EQ(Selected(*m_gestures), (std::vector<bool>{false, false, false, false}));
}

TEST_F(DesignMouse, ARubberBandTakesAGroupWholeAndALineByBothEnds) {
    Open();
    Drag(Point{90, 5}, Point{180, 60});
    m_direct->SelectInRectangle(Rect::Make(90, 5, 180, 60), false);
    EXPECT_EQ(Selected(*m_gestures), (std::vector<bool>{false, false, true, true}));
    ExpectTwins();
    Drag(Point{10, 90}, Point{150, 160});
    m_direct->SelectAllObjects(false, true);
    m_direct->SelectInRectangle(Rect::Make(10, 90, 150, 160), false);
    EXPECT_EQ(Selected(*m_gestures), (std::vector<bool>{true, false, false, false}));
    ExpectTwins();
}

TEST_F(DesignMouse, ADragMovesByTheGridAndAHandleResizes) {
    Open();
    Click(Point{40, 30});
    m_direct->SetObjectSelected(1, true, true);
    Rect before = RectOf(*m_gestures, 1);
    // 13 pixels right and 3 down: to the nearest grid line, two steps right
    // (13 is nearer 16 than 8), none down.
    Drag(Point{40, 30}, Point{53, 33});
    m_direct->MoveSelectionBy(Point{40, 30}, Point{53, 33}, true, false);
    Rect after = RectOf(*m_gestures, 1);
    EXPECT_EQ(after.left - before.left, 16);
    EXPECT_EQ(after.top, before.top);
    ExpectTwins();
    // The bottom-right handle dragged 20 pixels right.
    Rect handles[4];
    m_gestures->Class().SeekIndex(1);
    m_gestures->Class().GetSelectionHandles(handles);
    Point corner{static_cast<int16_t>(handles[3].left + 1), static_cast<int16_t>(handles[3].top + 1)};
    Point to{static_cast<int16_t>(corner.x + 20), corner.y};
    Drag(corner, to);
    m_direct->MoveSelection(corner, to, CornerBottomRight, false, true, false);
    EXPECT_GT(RectOf(*m_gestures, 1).right, after.right);
    ExpectTwins();
    // The line's end by its handle.
    Click(Point{80, 120});
    m_direct->SelectAllObjects(false, true);
    m_direct->SetObjectSelected(4, true, true);
    ExpectTwins();
    m_gestures->Class().SeekIndex(4);
    m_gestures->Class().GetSelectionHandles(handles);
    Point end{static_cast<int16_t>(handles[3].left + 1), static_cast<int16_t>(handles[3].top + 1)};
    Point endTo{static_cast<int16_t>(end.x + 30), static_cast<int16_t>(end.y + 10)};
    Drag(end, endTo);
    m_direct->MoveSelection(end, endTo, CornerBottomRight, false, true, false);
    ExpectTwins();
}

TEST_F(DesignMouse, TheRectangleToolDrawsOnTheGrid) {
    Open();
    m_gestures->SetTool(ToolRectangle);
    Drag(Point{200, 100}, Point{261, 143});
    EXPECT_EQ(m_gestures->Tool(), ToolFieldAgain);
    // The press snaps to the grid, the end too.
    Rect start = Rect::Make(200, 100, 200, 100);
    m_direct->SnapToGrid(start, false, CornerWhole);
    Rect band = Rect::Make(start.left, start.top, 261, 143);
    m_direct->SnapToGrid(band, false, CornerBottomRight);
    int16_t made = m_direct->CreateObjectWithTool(ToolRectangle, Point{band.left, band.top},
                                                  Point{band.right, band.bottom});
    ASSERT_NE(made, 0);
    m_direct->SetObjectSelected(made, true, true);
    m_gestures->Class().SeekIndex(made);
    EXPECT_EQ(m_gestures->Class().ObjectType(), ObjectTypeRectangle);
    ExpectTwins();
}

TEST_F(DesignMouse, ArrowsMoveControlSizesAndDeleteSparesALockedField) {
    Open(true);
    for (LayoutEditorWindow* window : {m_gestures, m_direct})
        window->SelectAllObjects(true, true);
    Rect before = RectOf(*m_gestures, 2);
    EXPECT_TRUE(m_gestures->HandleKey(DesignKeyRight, false, false));
    m_direct->MoveSelectionBy(Point{0, 0}, Point{8, 0}, true, false);
    EXPECT_EQ(RectOf(*m_gestures, 2).left, before.left + 8);
    ExpectTwins();
    EXPECT_TRUE(m_gestures->HandleKey(DesignKeyDown, true, false));
    m_direct->MoveSelection(Point{0, 0}, Point{0, 8}, CornerBottomRight, false, true, false);
    EXPECT_GT(RectOf(*m_gestures, 2).bottom, before.bottom);
    ExpectTwins();
    EXPECT_FALSE(m_gestures->HandleKey(5, false, false));
    m_gestures->HandleKey(DesignKeyDelete, false, false);
    m_direct->DeleteSelectedObjects();
    EXPECT_EQ(m_gestures->Class().ObjectCount(), 1);
    ASSERT_TRUE(m_gestures->Class().SeekIndex(1));
    EXPECT_TRUE(m_gestures->Class().IsPositionLocked());
    ExpectTwins();
}

TEST_F(DesignMouse, ADragWithAltCopiesTheSelectionThere) {
    Open();
    Click(Point{40, 30});
    m_direct->SetObjectSelected(1, true, true);
    m_gestures->Press(Point{40, 30}, false, false);
    m_gestures->Move(Point{40, 60}, false);
    m_gestures->Release(Point{40, 70}, true);
    m_direct->DuplicateSelection(Point{40, 30}, Point{40, 70}, true);
    EXPECT_EQ(m_gestures->Class().ObjectCount(), 5);
    ExpectTwins();
}

} // namespace
