// A combo as a cell of a repeating-row field: the current combo cell's
// dropped list stays while clicks land in it and closes on a click
// elsewhere (a press on the field, or a click the window tells the field
// of), and it is painted again over what was painted after the rows. And
// cells scrolled into view by their band: the frozen first column and the
// title band never scroll the rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "fields/combo_control.h"
#include "fields/combo_fields.h"
#include "fields/field_factory.h"
#include "platform/display/display.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/view_cursor.h"
#include "shell/drawing/device_state.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_view.h"
#include "tests/fields/repeating_row_fixture.h"

namespace {

using repeating_row_test::BothBands;

// A field of its own class: a title check box, an entry cell in the first
// column and a combo cell in the second, over a list of 6 lines.
class RepeatingRowComboCell : public repeating_row_test::RowsOverListTest {
protected:
    RepeatingRowField* OpenWithCombo(int32_t flags) {
        FillList(6);
        const int16_t field = builder->Add(12, 10, 10, 300, 200);
        builder->Column(ObjectColumnFlags, flags);
        builder->Column(ObjectColumnOptions, BothBands);
        builder->Text(1, repeating_row_test::AsText(repeating_row_test::LayoutBytes(repeating_row_test::CellLayout())));
        builder->Add(1, 5, 3, 60, 14);
        builder->Column(ObjectColumnContainer, field);
        builder->Add(0, 5, 44, 60, 16);
        builder->Column(ObjectColumnContainer, field);
        builder->Add(8, 90, 44, 60, 16);
        builder->Column(ObjectColumnContainer, field);
        RepeatingRowField* rows = Build(RowsFieldIndex());
        if (rows == nullptr)
            return nullptr;
        rows->Binding().SetDataName(Variable(repeating_row_test::RowListVariable));
        rows->OnDataChanged(true);
        combo = nullptr;
        for (VisualObject* child : Children(*rows))
            if (auto* found = dynamic_cast<ComboBoxField*>(child))
                combo = found;
        EXPECT_NE(combo, nullptr);
        if (combo != nullptr)
            for (const char* text : {"North", "South", "East", "West"}) {
                String255 line(text);
                combo->AddLine(line);
            }
        window->Realise();
        native->BringToFront(true);
        m_display.Pump();
        return rows;
    }
    // A point of the row view: x from the band's left, on the line's row
    // (the view not scrolled) dy below its top.
    static Point At(RepeatingRowField& rows, int16_t x, int32_t line, int16_t dy) {
        Rect view = rows.RowsRect();
        return Point{static_cast<int16_t>(view.left + x),
                     static_cast<int16_t>(view.top + (line - 1) * rows.RowHeight() + dy)};
    }
    // The combo current on the line, its list dropped.
    void DropOn(RepeatingRowField& rows, int32_t line) {
        rows.SetCurrentLine(line, true);
        rows.SelectCellChild(combo, true);
        combo->SetDropped(true);
        ASSERT_TRUE(combo->IsDropped());
    }
    uint32_t Pixel(Point point) {
        platform::POINT at{point.x, point.y};
        platform::ClientToScreen(native->m_window, &at);
        return platform::ScreenPixel(at.x, at.y) & 0xFFFFFF;
    }

    ComboBoxField* combo = nullptr;
};

TEST_F(RepeatingRowComboCell, ADroppedComboCellClosesOnAClickOutsideIt) {
    RepeatingRowField* rows = OpenWithCombo(RowFlagCellEntry);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(combo->m_kindCode, ObjectKindComboBox);
    // The combo's cell on line 2, the list it drops over line 3, the entry
    // cell of line 2, and the combo's column on line 5 (below the list).
    const Point onCombo = At(*rows, 100, 2, 8);
    const Point inList = At(*rows, 100, 3, 10);
    const Point otherCell = At(*rows, 20, 2, 8);
    const Point belowList = At(*rows, 100, 6, 10);
    struct Case {
        const char* name;
        Point point;
        bool closes;
    };
    const Case presses[] = {
        {"the combo's own cell", onCombo, false},
        {"its dropped list", inList, false},
        {"another cell of its line", otherCell, true},
        {"its column past the list", belowList, true},
    };
    for (const Case& c : presses) {
        SCOPED_TRACE(c.name);
        DropOn(*rows, 2);
        EXPECT_EQ(rows->PopupChildAtPoint(c.point), c.closes);
        EXPECT_EQ(combo->IsDropped(), !c.closes);
        combo->SetDropped(false);
    }
    // A press on the field is its last click point and closes the list
    // when it lands outside it.
    DropOn(*rows, 2);
    ActionResult result;
    rows->TrackMouse(TrackPressed, inList, 0, 0, 0, false, result);
    EXPECT_TRUE(combo->IsDropped());
    EXPECT_TRUE(rows->LastClickPoint().Equals(inList));
    rows->TrackMouse(TrackPressed, otherCell, 0, 0, 0, false, result);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_TRUE(rows->LastClickPoint().Equals(otherCell));
}

TEST_F(RepeatingRowComboCell, ClicksTheWindowTellsOfCloseTheListTheyLeft) {
    RepeatingRowField* rows = OpenWithCombo(RowFlagCellEntry);
    ASSERT_NE(rows, nullptr);
    const Point inList = At(*rows, 100, 3, 10);
    const Point away{400, 300};
    struct Case {
        int32_t type;
        Point point; // what the event carries
        Point lastClick; // the field's last click point before
        bool closes;
    };
    const Case cases[] = {
        {EventClickOnField, away, inList, true},
        {EventDoubleClickOnField, inList, away, false},
        {EventNcClickOnWindow, away, inList, true},
        {EventClickInWindow, inList, away, false},
        {EventDoubleClickInWindow, away, inList, true},
        // Neither a mnemonic nor an activation is a click: the last click
        // point decides.
        {EventMnemonic, inList, away, true},
        {EventActivateWindow, away, inList, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ActionResult ignored;
        rows->TrackMouse(TrackPressed, c.lastClick, 0, 0, 0, false, ignored);
        DropOn(*rows, 2);
        EventObject event(c.type, 0, 0, nullptr, nullptr);
        event.SetPoint(c.point);
        ActionResult result;
        rows->HandleEvent(event, result);
        EXPECT_EQ(combo->IsDropped(), !c.closes);
        combo->SetDropped(false);
    }
}

TEST_F(RepeatingRowComboCell, AComboCellIsPaintedAgainOverWhatCoveredIt) {
    RepeatingRowField* rows = OpenWithCombo(RowFlagCellEntry);
    ASSERT_NE(rows, nullptr);
    // The combo's drop button on line 2, and the entry cell of that line.
    const Point onButton = At(*rows, 144, 2, 8);
    const Point onEntry = At(*rows, 20, 2, 8);
    struct Case {
        const char* name;
        bool comboCurrent;
        Point point;
        bool paintedAgain;
    };
    const Case cases[] = {
        {"a combo current cell", true, onButton, true},
        {"an entry current cell", false, onEntry, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows->SetCurrentLine(2, true);
        rows->SelectCellChild(c.comboCurrent ? static_cast<VisualObject*>(combo) : Children(*rows)[1], true);
        window->Invalidate(true, true);
        m_display.Pump();
        const uint32_t shown = Pixel(c.point);
        // Something painted over the cell after the rows.
        constexpr uint32_t Cover = 0x00FF00;
        platform::HDC dc = platform::GetDC(native->m_window);
        platform::HBRUSH brush = platform::CreateSolidBrush(Cover);
        const platform::RECT area{c.point.x - 2, c.point.y - 2, c.point.x + 2, c.point.y + 2};
        platform::FillRect(dc, &area, brush);
        platform::DeleteObject(brush);
        platform::ReleaseDC(native->m_window, dc);
        ASSERT_EQ(Pixel(c.point), Cover);
        // The window has painted its children: the field's pop-up cell goes
        // over them.
        {
            DeviceState* saved = native->m_deviceState;
            WindowDeviceState state(native->m_window);
            native->m_deviceState = &state;
            ViewCursor cursor;
            rows->PaintPopupChild(cursor, Rect::Make(area.left, area.top, area.right, area.bottom));
            native->m_deviceState = saved;
        }
        EXPECT_EQ(Pixel(c.point), c.paintedAgain ? shown : Cover);
    }
}

TEST_F(RepeatingRowComboCell, ACellScrollsIntoViewByItsBand) {
    RepeatingRowField* rows = OpenWithCombo(RowFlagCellEntry | RowFlagFrozenFirstColumn);
    ASSERT_NE(rows, nullptr);
    rows->m_horizontalScrollBar = 1;
    rows->SetRect(Rect::Make(11, 11, 131, 111));
    window->Realise();
    m_display.Pump();
    ScrollView* view = rows->FirstScrollView();
    ASSERT_NE(view, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    ASSERT_EQ(children.size(), 3u);
    VisualObject* title = children[0];
    VisualObject* frozen = children[1];
    struct Case {
        const char* name;
        VisualObject* child;
        int32_t left, right;
        bool scrolls;
    };
    const Case cases[] = {
        {"the title band", title, 200, 260, false},
        {"the frozen first column", frozen, 200, 260, false},
        {"a row cell out of view", combo, 200, 260, true},
        {"a row cell in view", combo, 90, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->ScrollTo(0, 1, true, false, false);
        EXPECT_EQ(rows->ScrollChildIntoView(*c.child, c.left, c.right), c.scrolls);
        EXPECT_EQ(view->Offset(false) != 0, c.scrolls);
    }
    // Making the title's check box current leaves the rows where they are.
    view->ScrollTo(40, 1, true, false, false);
    const int32_t before = view->Offset(false);
    rows->SetCurrentChild(title);
    EXPECT_EQ(view->Offset(false), before);
    // A row cell shows its current line.
    rows->SetCurrentLine(6, true);
    view->ScrollTo(0, 1, true, false, false);
    EXPECT_TRUE(rows->ScrollChildIntoView(*combo, 90, 100));
    EXPECT_GT(view->Offset(true), 1);
}

} // namespace
