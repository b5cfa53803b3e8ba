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
#include "core/memory/scoped_value.h"
#include "fields/combo_control.h"
#include "fields/combo_fields.h"
#include "fields/combo_parts.h"
#include "fields/field_factory.h"
#include "platform/display/display.h"
#include "platform/draw/drawing.h"
#include "platform/draw/gdi_objects.h"
#include "platform/gui/painting.h"
#include "platform/gui/window_placement.h"
#include "shell/drawing/device_state.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/scroll_view.h"
#include "shell/native_windows/view_cursor.h"
#include "tests/fields/repeating_row_fixture.h"

namespace {

using repeating_row_test::BothBands;

// A field of its own class: a title check box, an entry cell in the first
// column and a combo cell in the second, over a list of 6 lines.
class RepeatingRowComboCell : public repeating_row_test::RowsOverListTest {
protected:
    // The field's object at (10, 10), 200 high, with both bands and the
    // cell layout; answers its index.
    int16_t AddField(int32_t flags, int16_t width) {
        const int16_t field = builder->Add(12, 10, 10, width, 200);
        builder->Column(ObjectColumnFlags, flags);
        builder->Column(ObjectColumnOptions, BothBands);
        builder->Text(
            1, repeating_row_test::AsText(repeating_row_test::LayoutBytes(repeating_row_test::CellLayout())));
        return field;
    }
    void AddChild(int16_t field, int16_t kind, int16_t left, int16_t top, int16_t width, int16_t height) {
        builder->Add(kind, left, top, width, height);
        builder->Column(ObjectColumnContainer, field);
    }
    // The class's field built over the list.
    RepeatingRowField* BuildOverRows() {
        RepeatingRowField* rows = Build(RowsFieldIndex());
        if (rows != nullptr) {
            rows->Binding().SetDataName(Variable(repeating_row_test::RowListVariable));
            rows->OnDataChanged(true);
        }
        return rows;
    }
    // With a heading combo the heading band holds a second combo cell
    // (over the combo column; the children's order changes).
    RepeatingRowField* OpenWithCombo(int32_t flags, bool headingCombo = false, int32_t lines = 6) {
        FillList(lines);
        const int16_t field = AddField(flags, 300);
        AddChild(field, 1, 5, 3, 60, 14);
        AddChild(field, 0, 5, 44, 60, 16);
        AddChild(field, 8, 90, 44, 60, 16);
        if (headingCombo)
            AddChild(field, 8, 90, 22, 60, 16);
        RepeatingRowField* rows = BuildOverRows();
        if (rows == nullptr)
            return nullptr;
        combo = headerCombo = nullptr;
        for (VisualObject* child : Children(*rows))
            if (auto* found = dynamic_cast<ComboBoxField*>(child))
                ((child->m_rowFlags & RowBandRows) != 0 ? combo : headerCombo) = found;
        EXPECT_NE(combo, nullptr);
        for (ComboBoxField* each : {combo, headerCombo})
            if (each != nullptr)
                for (const char* text : {"North", "South", "East", "West"}) {
                    String255 line(text);
                    each->AddLine(line);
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

    // The field over 6 lines, 240 by 200 with a horizontal scroll bar: an
    // entry cell in the first column and a combo 90 wide from x 90 in the
    // band, past the rule at 160 (and under the band's row rule in the
    // title and heading bands).
    RepeatingRowField* OpenWide(int32_t band, bool frozen, uint8_t frameStyle) {
        builder->Iterator().DeleteAllObjects();
        FillList(6);
        const int16_t field = AddField(RowFlagCellEntry | (frozen ? RowFlagFrozenFirstColumn : 0), 240);
        AddChild(field, 0, 5, 44, 60, 16);
        const int16_t top = band == RowBandTitle ? 3 : band == RowBandHeading ? 22 : 44;
        AddChild(field, 8, 90, top, 90, band == RowBandTitle ? 14 : 16);
        RepeatingRowField* rows = BuildOverRows();
        if (rows == nullptr)
            return nullptr;
        wide = nullptr;
        for (VisualObject* child : Children(*rows))
            if (auto* found = dynamic_cast<ComboBoxField*>(child))
                wide = found;
        if (wide != nullptr)
            wide->m_threeDFrame = frameStyle;
        rows->m_horizontalScrollBar = 1;
        rows->SetRect(Rect::Make(11, 11, 251, 211));
        window->Realise();
        native->BringToFront(true);
        m_display.Pump();
        return rows;
    }
    // The pixels of an area (window coordinates), painted anew.
    std::vector<uint32_t> Painted(Rect area) {
        window->Invalidate(true, true);
        m_display.Pump();
        std::vector<uint32_t> pixels;
        for (int16_t y = area.top; y < area.bottom; ++y)
            for (int16_t x = area.left; x < area.right; ++x)
                pixels.push_back(Pixel(Point{x, y}));
        return pixels;
    }

    ComboBoxField* combo = nullptr;
    ComboBoxField* headerCombo = nullptr;
    ComboBoxField* wide = nullptr;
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
        Point point;     // what the event carries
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

namespace {

// The list a combo cell drops shows right under the cell as the rows show
// it: on the current line's row, scrolled down and sideways with the rows,
// and under a heading cell over the rows; over the cell where only that
// fits in the rows. The list covers the drop button of the row combo cell
// on the next row (the one above when it drops upwards).
TEST_F(RepeatingRowComboCell, ADroppedListShowsUnderItsCellWhereverTheRowsAreScrolled) {
    RepeatingRowField* rows = OpenWithCombo(RowFlagCellEntry, true, 12);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(headerCombo, nullptr);
    rows->m_horizontalScrollBar = 1;
    rows->SetRect(Rect::Make(11, 11, 211, 211));
    window->Realise();
    m_display.Pump();
    ScrollView* view = rows->FirstScrollView();
    ASSERT_NE(view, nullptr);
    struct Case {
        const char* name;
        bool heading;
        int32_t topLine, horizontal, line;
        bool upwards;
    };
    const Case cases[] = {
        {"a row cell, the rows unscrolled", false, 1, 0, 2, false},
        {"a row cell, the rows scrolled down", false, 3, 0, 4, false},
        {"a row cell, the rows scrolled sideways", false, 1, 40, 2, false},
        {"a row cell, the rows scrolled both ways", false, 2, 40, 3, false},
        {"a row cell low in the rows", false, 3, 40, 8, true},
        {"a heading cell", true, 1, 0, 1, false},
        {"a heading cell, scrolled sideways", true, 1, 40, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComboBoxField* cell = c.heading ? headerCombo : combo;
        rows->SetCurrentLine(c.line, true);
        view->ScrollTo(c.horizontal, c.topLine, true, false, false);
        ASSERT_EQ(view->Offset(true), c.topLine);
        ASSERT_EQ(view->Offset(false), c.horizontal);
        rows->SelectCellChild(cell, true);
        // Where the cell shows: its band's origin, less the sideways
        // scroll, a row cell on its line's row.
        const Rect band = c.heading ? rows->HeadingRect() : rows->RowsRect();
        const Rect closed = cell->m_rect;
        const int16_t left = static_cast<int16_t>(band.left + closed.left - c.horizontal);
        const int16_t top = static_cast<int16_t>(band.top + closed.top +
                                                 (c.heading ? 0 : (c.line - c.topLine) * rows->RowHeight()));
        // The drop button of the row combo cell on the next row (the top
        // line's, under the heading).
        const int16_t rowBelow = c.heading   ? static_cast<int16_t>(rows->RowsRect().top + combo->m_rect.top)
                                 : c.upwards ? static_cast<int16_t>(top - rows->RowHeight())
                                             : static_cast<int16_t>(top + rows->RowHeight());
        const Point below{static_cast<int16_t>(left + closed.Width() - 6),
                          static_cast<int16_t>(rowBelow + combo->m_rect.Height() / 2)};
        window->Invalidate(true, true);
        m_display.Pump();
        const uint32_t beforeDrop = Pixel(below);

        cell->SetDropped(true);
        ASSERT_TRUE(cell->IsDropped());
        ASSERT_EQ(cell->DroppedUpwards(), c.upwards);
        window->Invalidate(true, true);
        m_display.Pump();
        ViewCursor cursor;
        Rect piece, clip;
        ASSERT_TRUE(cell->ListPart()->NextPaintClip(cursor, piece, clip));
        EXPECT_EQ(piece.left, left);
        if (c.upwards)
            EXPECT_EQ(piece.bottom, top);
        else
            EXPECT_EQ(piece.top, top + cell->ClosedHeight());
        EXPECT_EQ(piece.Width(), closed.Width());
        EXPECT_TRUE(ComboControl::PartShowsAt(*cell->ListPart(), below));
        EXPECT_NE(Pixel(below), beforeDrop);
        EXPECT_EQ(Pixel(below), 0xFFFFFFu);
        // A click there is the list's: the combo stays dropped.
        EXPECT_FALSE(rows->PopupChildAtPoint(below));
        cell->SetDropped(false);
        window->Invalidate(true, true);
        m_display.Pump();
        EXPECT_EQ(Pixel(below), beforeDrop);
    }
}

} // namespace

namespace {

// The drop marker of a cell: two inverted outlines, 3 and 2 pixels outside
// the cell, on the line the drop's hit test found (none where the line
// hides the cell), and of the field in its window a frame 3 pixels outside
// it; drawing a marker again takes it away.
class RepeatingRowDropMarker : public RepeatingRowComboCell {};

TEST_F(RepeatingRowDropMarker, AMarkerLiesOnTheTargetLineAndASecondDrawingTakesItAway) {
    RepeatingRowField* rows = OpenWithCombo(RowFlagCellEntry);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    ASSERT_EQ(children.size(), 3u);
    VisualObject* title = children[0];
    VisualObject* entry = children[1];
    // The entry cell is hidden on line 4.
    ClassObjectIterator& it = builder->Iterator();
    int16_t entryIndex = 0;
    for (int32_t index = 1; index <= it.FieldCount(); ++index)
        if (it.SeekIndex(index) && it.CurrentFieldIdent() == entry->m_fieldId)
            entryIndex = static_cast<int16_t>(index);
    FullValueCell hidden;
    hidden.SetInteger(0);
    int16_t error = 0;
    ASSERT_TRUE(rows->SetRowProperty(entryIndex, 4, 446, hidden, error));
    rows->SetCurrentLine(1, true);
    window->Invalidate(true, true);
    m_display.Pump();

    ViewCursor cursor;
    Rect titlePiece, clip;
    ASSERT_TRUE(title->NextPaintClip(cursor, titlePiece, clip));
    const Rect view = rows->RowsRect();
    auto onLine = [&](int32_t line) {
        Rect r = entry->m_rect;
        r.Offset(view.left, static_cast<int16_t>(view.top + (line - 1) * rows->RowHeight()));
        return r;
    };
    struct Case {
        const char* name;
        VisualObject* child;
        Rect area; // where the child shows
        int32_t line;
        bool marked;
    };
    const Case cases[] = {
        {"a row cell on the line under the drop", entry, onLine(3), 3, true},
        {"a row cell on a line that hides it", entry, onLine(4), 4, false},
        {"a title cell", title, titlePiece, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point inside{static_cast<int16_t>(c.area.left + 4), static_cast<int16_t>(c.area.top + 4)};
        rows->FindTargetByUse(inside, 11);
        EXPECT_EQ(rows->TargetLine(), c.line);
        const int16_t middle = static_cast<int16_t>((c.area.top + c.area.bottom) / 2);
        std::vector<Point> ring, near;
        for (int16_t outside : {3, 2})
            ring.push_back(Point{static_cast<int16_t>(c.area.left - outside), middle});
        near.push_back(Point{static_cast<int16_t>(c.area.left - 1), middle});
        near.push_back(Point{static_cast<int16_t>(c.area.left - 4), middle});
        std::vector<uint32_t> before;
        for (const std::vector<Point>* points : {&ring, &near})
            for (Point p : *points)
                before.push_back(Pixel(p));
        rows->DrawChildMarker(c.child, true);
        EXPECT_EQ(rows->MarkerLine(), c.line);
        size_t n = 0;
        for (Point p : ring)
            EXPECT_EQ(Pixel(p), c.marked ? (~before[n++] & 0xFFFFFFu) : before[n++]);
        for (Point p : near)
            EXPECT_EQ(Pixel(p), before[n++]);
        rows->DrawChildMarker(c.child, false);
        n = 0;
        for (const std::vector<Point>* points : {&ring, &near})
            for (Point p : *points)
                EXPECT_EQ(Pixel(p), before[n++]);
    }
    // The window marks the field itself: a frame outside it, taken away
    // again.
    Rect field;
    ViewCursor fieldCursor;
    ASSERT_TRUE(rows->NextPaintClip(fieldCursor, field, clip));
    const Point left{static_cast<int16_t>(field.left - 3),
                     static_cast<int16_t>((field.top + field.bottom) / 2)};
    const uint32_t shown = Pixel(left);
    window->DrawChildMarker(rows, true);
    EXPECT_EQ(Pixel(left), ~shown & 0xFFFFFFu);
    window->DrawChildMarker(rows, false);
    EXPECT_EQ(Pixel(left), shown);
}

} // namespace

namespace {

// A closed combo cell wider than its column is cut to its cell in every
// band, however the rows are scrolled, with a plain or a 3-D frame: past
// the cell's edge the field shows what it shows with the combo hidden,
// inside it the combo.
TEST_F(RepeatingRowComboCell, AClosedComboWiderThanItsColumnIsCutToItsCellInEveryBand) {
    // The cells in band coordinates, from the layout: the title band has no
    // columns and a row rule at 10; the heading band the rule at 160 (3
    // pixels) and a row rule at 9; the rows the rules at 80 (2 pixels) and
    // 160, with a frozen first column the cell starting right of the first
    // rule as it stays.
    const Rect titleCell = Rect::Make(88, 0, 184, 9);
    const Rect headingCell = Rect::Make(88, -1, 159, 9);
    const Rect rowCell = Rect::Make(81, 1, 159, 21);
    struct Case {
        const char* name;
        int32_t band;
        bool frozen;
        int32_t horizontal, topLine;
        bool current; // the combo is the current cell
        Rect cell;
    };
    const Case cases[] = {
        {"the title band", RowBandTitle, false, 0, 1, false, titleCell},
        {"the title band, the rows scrolled", RowBandTitle, false, 30, 2, false, titleCell},
        {"the title band, a frozen column scrolled", RowBandTitle, true, 30, 1, false, titleCell},
        {"the title band, the current cell", RowBandTitle, false, 0, 1, true, titleCell},
        {"the heading band", RowBandHeading, false, 0, 1, false, headingCell},
        {"the heading band scrolled sideways", RowBandHeading, false, 30, 1, false, headingCell},
        {"the heading band, a frozen column", RowBandHeading, true, 0, 1, false, headingCell},
        {"the heading band scrolled, a frozen column", RowBandHeading, true, 30, 2, false, headingCell},
        {"the heading band, the current cell", RowBandHeading, false, 30, 1, true, headingCell},
        {"the rows", RowBandRows, false, 0, 1, false, rowCell},
        {"the rows scrolled both ways", RowBandRows, false, 30, 2, false, rowCell},
        {"the rows scrolled, a frozen column", RowBandRows, true, 30, 2, false, Rect::Make(111, 1, 159, 21)},
        {"the rows, the current cell", RowBandRows, false, 30, 2, true, rowCell},
    };
    struct Look {
        const char* name;
        uint8_t frameStyle;
        bool threeD;
    };
    const Look looks[] = {
        {", plain", 0, false},
        {", a 3-D frame", 1, false},
        {", the 3-D look", 0, true},
        {", a 3-D frame in the 3-D look", 1, true},
    };
    for (const Case& c : cases)
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(c.name) + look.name);
            ScopedValue<bool> inLook(GraphicsSettings().threeDLook, look.threeD);
            RepeatingRowField* rows = OpenWide(c.band, c.frozen, look.frameStyle);
            ASSERT_NE(rows, nullptr);
            ASSERT_NE(wide, nullptr);
            ASSERT_EQ(wide->m_rowFlags & RowBandMaskBits, c.band);
            ScrollView* view = rows->FirstScrollView();
            ASSERT_NE(view, nullptr);
            rows->SetCurrentLine(c.topLine, true);
            if (c.current)
                rows->SelectCellChild(wide, true);
            view->ScrollTo(c.horizontal, c.topLine, true, false, false);
            ASSERT_EQ(view->Offset(false), c.horizontal);
            // Band coordinates to window ones: the band's origin, less the
            // sideways scroll unless the band stays; a row cell on the top
            // line's row, the current one.
            const Rect band = c.band == RowBandTitle     ? rows->TitleRect()
                              : c.band == RowBandHeading ? rows->HeadingRect()
                                                         : rows->RowsRect();
            const auto dx = static_cast<int16_t>(band.left - (c.band == RowBandTitle ? 0 : c.horizontal));
            Rect area = wide->ClosedRect(), cell = c.cell;
            area.Offset(dx, band.top);
            cell.Offset(dx, band.top);
            ASSERT_TRUE(area.Intersect(band));
            const std::vector<uint32_t> shown = Painted(area);
            wide->m_visible = 0;
            const std::vector<uint32_t> hidden = Painted(area);
            // Inside the cell the combo shows; outside it what the field
            // shows without it.
            int inside = 0, outside = 0;
            size_t n = 0;
            for (int16_t y = area.top; y < area.bottom; ++y)
                for (int16_t x = area.left; x < area.right; ++x, ++n) {
                    if (shown[n] == hidden[n])
                        continue;
                    if (cell.ContainsPoint(Point{x, y}))
                        ++inside;
                    else if (outside++ == 0)
                        ADD_FAILURE() << "the combo shows at " << x - dx << "," << y - band.top;
                }
            EXPECT_GT(inside, 0);
            EXPECT_EQ(outside, 0);
            delete rows;
        }
}

} // namespace
