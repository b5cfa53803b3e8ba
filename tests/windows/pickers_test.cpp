// The colour, pattern and line pickers on the headless display, driven by
// injected keys and mouse: the grids' geometry and arrow keys, a colour
// dragged from one grid to another, the selectors' pop-ups (where they
// open, what a drag over them chooses), the tear-off into a floating
// window, the colour grid on a display without colours, and pictures of
// the grids, a pop-up that opened above and to the left and a torn-off
// picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/text/key_code.h"
#include "library/manage/colours.h"
#include "library/store/library.h"
#include "platform/display/display.h"
#include "platform/gui/focus.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/native_window.h"
#include "tests/shell/reference_picture.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/resource_library_fixture.h"
#include "tests/support/scripted_button.h"
#include "windows/container_object.h"
#include "windows/pickers.h"

namespace {

using namespace platform;

// The owner of the palette window's grids: it notes what they tell it.
struct Told {
    int16_t code;
    // The packed column and row that arrived as the second notification value, so it compares
    // directly with PackCell.
    uint32_t cell;
    // Filled for NotifyCellDropped only and null for every other code, as is the zero in the value
    // below.
    CellGrid* source;
    uint32_t value;
};

// Owner for a grid that appends one record for each notification, in order of arrival, so that a
// test can check both what was reported and in which sequence.
class RecordingOwner : public VisualObject {
public:
    RecordingOwner() : VisualObject(1) {}
    void Notify(int16_t code, intptr_t value, int32_t value2) override {
        Told told{code, static_cast<uint32_t>(value2), nullptr, 0};
        // The first notification value is read as a pointer to a CellDrop for this code alone. For
        // other codes it must not be dereferenced, so the defaults stay. The two fields are copied
        // out, so the record does not keep a pointer to the CellDrop itself.
        if (code == NotifyCellDropped) {
            const auto* drop = reinterpret_cast<const CellDrop*>(value);
            told.source = drop->source;
            told.value = drop->value;
        }
        heard.push_back(told);
    }
    std::vector<Told> heard;
};

// A window's content that keeps the field events its children raise.
class PickerWindow : public ContainerObject {
public:
    PickerWindow() : ContainerObject(1) {}
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override {
        // Actions of other kinds fail the cast and are not recorded.
        if (auto* event = dynamic_cast<EventObject*>(&action))
            if (event->Type() == EventField)
                events.push_back({source, event->SubType(), event->Value2()});
        // The base class is called whether or not the event was recorded, so recording does not
        // change how navigation is handled.
        ContainerObject::HandleNavigation(source, action, result);
    }
    // The detail is the event's subtype and the value its second value; the tests compare the
    // latter with the selector's GetValue.
    struct Event {
        VisualObject* source;
        int32_t detail;
        uint32_t value;
    };
    std::vector<Event> events;
};

using scripted_button::MoveOnScreen;

// Fixture that puts an empty content object into a window of its own inside the main window. Tests
// create pickers as children of the content, call Realise on it, and then drive them with injected
// input in screen coordinates.
class Pickers : public LibraryWindowTest {
protected:
    void SetUp() override {
        LibraryWindowTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before the library and the main window are used.
        if (HasFatalFailure())
            return;
        // Set for every test so that colour pickers start with the full grid; a test that needs
        // another display overrides it before creating its selector.
        SetPickerDisplayColours(1 << 24);
        // The palette of a new library of a colour display.
        BuildDefaultColourMap(m_library->m_colourMap, 3);
        main = ProgramMainWindow();
        content = new PickerWindow();
        window = new NativeWindow(content, Rect::Make(20, 20, 620, 420), 0, true);
        window->SetOwner(content, false);
        window->BringToFront(true);
        m_display.Pump();
    }
    // The button is released first, so a test that stopped in mid-drag does not leave it held. The
    // colour setting goes back to 0 before the base class tears down, because it was set outside
    // the fixture's own members.
    void TearDown() override {
        InjectMouseButton(MouseLeft, false, 0, 0);
        m_display.Pump();
        SetPickerDisplayColours(0);
        LibraryWindowTest::TearDown();
    }
    // Converts in two steps, from the object's window to the main window through its port, then
    // from the main window to the screen, which is where the mouse is injected.
    POINT OnScreen(const VisualObject& object, Point inWindow) const {
        Point inMain = inWindow;
        object.m_port.PointToMainWindow(inMain);
        POINT p{inMain.x, inMain.y};
        ClientToScreen(main, &p);
        return p;
    }
    // The button pressed at the first point of the object's window, taken
    // through the others (each in the window of its own object) and
    // released at the last.
    struct At {
        // Not owned. Each point carries its own object because a drag can cross windows with
        // different origins.
        const VisualObject* object;
        Point point;
    };
    // Needs at least one point, since the first is read unconditionally. With exactly one the loop
    // does not run and the gesture is a plain click at that place.
    void Gesture(std::vector<At> points) {
        POINT first = OnScreen(*points.front().object, points.front().point);
        MoveOnScreen(first);
        InjectMouseButton(MouseLeft, true, first.x, first.y);
        POINT last = first;
        for (size_t n = 1; n < points.size(); ++n) {
            last = OnScreen(*points[n].object, points[n].point);
            MoveOnScreen(last);
        }
        InjectMouseButton(MouseLeft, false, last.x, last.y);
        m_display.Pump();
        // Moves the clock past the double-click time, so that the next press in the same test
        // counts as a new single click.
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
    }
    // The middle of a cell of the grid.
    static Point Middle(const CellGrid& grid, int column, int row) {
        // Takes the mean of the opposite edges, rounded down: a cell from 19 to 29 gives 24. This
        // keeps the point off the borders that neighbouring cells share.
        Rect rect = grid.CellRect(PackCell(column, row));
        return Point{static_cast<int16_t>((rect.left + rect.right) / 2),
                     static_cast<int16_t>((rect.top + rect.bottom) / 2)};
    }
    // Sends the press and the release together and pumps once afterwards, so the effect of the key
    // can be checked as soon as this returns.
    void Key(uint32_t virtualKey, int scanCode) {
        InjectKey(static_cast<int>(virtualKey), scanCode, true);
        InjectKey(static_cast<int>(virtualKey), scanCode, false);
        m_display.Pump();
    }
    // The rectangle passed in has no size, only a position; SetLayout gives the grid its extent
    // from the columns, rows and cell size. The content owns the place of the grid, and the
    // returned pointer is for the test to drive it.
    CellGrid* PatternGridAt(Point at) {
        auto* grid = new PatternGrid(m_library, SourceGridIdent, content, Rect::Make(at.x, at.y, at.x, at.y));
        grid->SetLayout(4, 4, 32, 32);
        grid->Realise();
        return grid;
    }
    // The screen Rect of a window object's window.
    Rect OnScreenRect(const NativeWindow& native) const {
        // The bounds are relative to the main window, so only the top left corner is converted and
        // the size is added back unchanged.
        Rect bounds{};
        native.GetWindowBounds(bounds);
        POINT topLeft{bounds.left, bounds.top};
        ClientToScreen(main, &topLeft);
        return Rect::Make(topLeft.x, topLeft.y, topLeft.x + bounds.Width(), topLeft.y + bounds.Height());
    }

    // Presses at the point of the object's window and runs the steps while
    // the button is held.
    void PressWithSteps(const VisualObject& object, Point at, std::vector<std::function<void()>> steps) {
        // Each step runs with the button down, so it can look at state that the release clears,
        // such as an open pop-up or a drop mark. The last argument lets the helper pump this
        // fixture's display.
        scripted_button::PressWithSteps(OnScreen(object, at), std::move(steps), [this] { m_display.Pump(); });
        AdvanceDisplayClock(GetDoubleClickTime() + 100);
    }

    // One fixed font for the line pickers, so that the reference pictures always use the same
    // text.
    static FontSpec TextFont() {
        FontSpec font{};
        FontSpec::Set(font, "MS Sans Serif", 8, 0, 0, 0);
        return font;
    }

    test_support::ResourceLibraryScope m_texts;
    scripted_button::Guard m_button;
    HWND main = nullptr;
    PickerWindow* content = nullptr;
    NativeWindow* window = nullptr;
};

// The grid is never realised here: its size and cell positions follow from the layout alone.
TEST_F(Pickers, CellsAreNumberedByRowAndShareTheirBorders) {
    auto* grid = new ColourGrid(m_library, SourceGridIdent, content, Rect::Make(10, 20, 10, 20));
    grid->SetLayout(16, 17, 10, 10);
    Rect rect;
    grid->GetRect(rect);
    // Cells 10 wide advance by 9 because neighbours share a border, so 16 columns give 16 * 9 + 3
    // = 147. The height follows the same rule: 17 * 9 + 3 = 156.
    EXPECT_EQ(rect.Width(), 16 * 9 + 3);
    EXPECT_EQ(rect.Height(), 17 * 9 + 3);
    EXPECT_EQ(grid->CellNumber(PackCell(1, 1)), 1);
    // Numbers count from 1 along each row, as (row - 1) * columns + column: 16 * 16 + 16 = 272
    // here, and 1 * 16 + 3 = 19 for column 3 of row 2.
    EXPECT_EQ(grid->CellNumber(PackCell(16, 17)), 272);
    EXPECT_EQ(grid->CellNumber(PackCell(3, 2)), 19);
    Rect cell = grid->CellRect(PackCell(2, 3));
    // Column 2 lies one step of 9 from the grid's left edge, and row 3 two steps, or 18, from its
    // top.
    EXPECT_EQ(cell.left, 10 + 9);
    EXPECT_EQ(cell.top, 20 + 18);
    EXPECT_EQ(cell.Width(), 10);
    EXPECT_EQ(grid->CellRect(PackCell(3, 3)).left, cell.right - 1) << "neighbours share their border";
    EXPECT_EQ(grid->CellAt(Point{15, 25}), PackCell(1, 1));
    // The last cell starts 15 steps across and 16 steps down; the extra 5 moves the point from its
    // corner to its middle.
    EXPECT_EQ(grid->CellAt(Point{10 + 9 * 15 + 5, 20 + 9 * 16 + 5}), PackCell(16, 17));
    // A current cell other than (1, 1) is set first, so that falling back to it can be told from
    // falling back to the first cell.
    grid->SetCurrentCell(false, PackCell(4, 4), false);
    EXPECT_EQ(grid->CellAt(Point{500, 500}), PackCell(4, 4)) << "outside every cell: the current cell";
}

TEST_F(Pickers, ArrowKeysWrapAroundTheGrid) {
    CellGrid* grid = PatternGridAt(Point{20, 20});
    content->Realise();
    // The grid has to be the window's current field and the window has to hold the focus before
    // keys are injected, or the arrows would not reach the grid.
    window->ReplaceCurrentField(grid);
    SetFocus(window->m_window);
    m_display.Pump();
    struct Case {
        uint32_t from;
        uint32_t key;
        int scan;
        uint32_t to;
    } cases[] = {
        {PackCell(2, 1), VK_UP, 0x148, PackCell(2, 4)},    {PackCell(2, 4), VK_DOWN, 0x150, PackCell(2, 1)},
        {PackCell(4, 3), VK_RIGHT, 0x14D, PackCell(1, 3)}, {PackCell(1, 3), VK_LEFT, 0x14B, PackCell(4, 3)},
        {PackCell(2, 2), VK_DOWN, 0x150, PackCell(2, 3)},  {PackCell(3, 2), VK_LEFT, 0x14B, PackCell(2, 2)},
    };
    // The first four cases wrap and the last two are ordinary steps. Wrapping stays in the same
    // row or column: right from (4, 3) goes to (1, 3), not to the start of row 4. Each case sets
    // its own starting cell, so none depends on the one before.
    for (const Case& c : cases) {
        grid->SetCurrentCell(false, c.from, false);
        Key(c.key, c.scan);
        EXPECT_EQ(grid->CurrentCell(), c.to)
            << "key " << c.key << " from " << CellColumn(c.from) << "," << CellRow(c.from);
    }
}

TEST_F(Pickers, AColourDraggedFromTheSourceGridGivesTheTargetsOwner34) {
    RecordingOwner owner;
    auto* source = new ColourGrid(m_library, SourceGridIdent, content, Rect::Make(10, 10, 10, 10));
    source->SetLayout(16, 17, 10, 10);
    // The first flag lets cells be dragged out of a grid and the second lets them be dropped on
    // it. The source gets only the first and the target only the second, so the drag can go one
    // way.
    source->SetDragFlags(true, false);
    auto* target = new ColourGrid(m_library, TargetGridIdent, content, Rect::Make(250, 10, 250, 10));
    target->SetLayout(16, 17, 10, 10);
    target->SetDragFlags(false, true);
    target->SetOwner(&owner, true);
    content->Realise();
    m_display.Pump();

    // A press on cell (1, 1) neither selects it nor starts a drag.
    source->SetCurrentCell(false, PackCell(5, 5), false);
    // The current cell was moved to (5, 5) so that a selection of (1, 1) would show. The gesture
    // ends on (3, 3), an ordinary target cell, so an empty record means that no drag began, not
    // that the drop was refused.
    Gesture({{source, Middle(*source, 1, 1)}, {target, Middle(*target, 3, 3)}});
    EXPECT_EQ(source->CurrentCell(), PackCell(5, 5));
    EXPECT_TRUE(owner.heard.empty());

    // Cell (4, 2) dragged over (1, 1) of the target, which is never marked,
    // then over (2, 6) and dropped on (7, 3).
    uint32_t markOnCorner = 1, markOnPassed = 0;
    // Each move is followed by an empty step before the mark is read, so the move is handled
    // first. The two marks start with values the checks below reject, so a step that did not run
    // makes the test fail.
    PressWithSteps(*source, Middle(*source, 4, 2),
                   {[&] { MoveOnScreen(OnScreen(*target, Middle(*target, 1, 1))); }, [] {},
                    [&] {
                        markOnCorner = target->DropMarkCell();
                        MoveOnScreen(OnScreen(*target, Middle(*target, 2, 6)));
                    },
                    [] {},
                    [&] {
                        markOnPassed = target->DropMarkCell();
                        MoveOnScreen(OnScreen(*target, Middle(*target, 7, 3)));
                    },
                    [] {}});
    // Zero stands for no mark; it cannot be confused with a cell, since columns and rows count
    // from 1.
    EXPECT_EQ(markOnCorner, 0u) << "cell (1, 1) is never marked";
    EXPECT_EQ(markOnPassed, PackCell(2, 6));
    EXPECT_EQ(source->CurrentCell(), PackCell(4, 2)) << "the dragged cell is selected";
    EXPECT_FALSE(source->IsDragging());
    EXPECT_EQ(target->DropMarkCell(), 0u) << "the release takes the mark away";
    std::vector<int16_t> codes;
    for (const Told& told : owner.heard)
        codes.push_back(told.code);
    ASSERT_FALSE(owner.heard.empty());
    // Looks at every notification, not only the drop, so a mere report of passing over the corner
    // cell would fail too.
    for (const Told& told : owner.heard)
        EXPECT_NE(told.cell, PackCell(1, 1)) << "cell (1, 1) is never a drop target";
    const Told& drop = owner.heard.back();
    EXPECT_EQ(drop.code, NotifyCellDropped);
    EXPECT_EQ(drop.cell, PackCell(7, 3));
    EXPECT_EQ(drop.source, source);
    // The value a colour grid hands over is the packed source cell, not its running number, which
    // would be 20 for column 4 of row 2.
    EXPECT_EQ(drop.value, PackCell(4, 2));
    EXPECT_EQ(owner.heard[owner.heard.size() - 2].code, NotifyCellChosen)
        << "the drop reports the cell first";
    // The cells passed over were reported as they were marked.
    EXPECT_NE(std::find(codes.begin(), codes.end(), NotifyCellChosen), codes.end());
    // The drag crossed (1, 1) before (2, 6), so the first report being (2, 6) shows that the
    // corner was passed in silence.
    EXPECT_EQ(owner.heard.front().cell, PackCell(2, 6));
}

TEST_F(Pickers, ASelectorsPopUpChoosesTheCellTheDragEndsOn) {
    auto* selector = new PatternSelector(m_library, 101, content, Rect::Make(40, 40, 80, 64));
    content->Realise();
    m_display.Pump();
    // Computed before the press, to be compared later with the bounds the open pop-up really has.
    Rect expected = selector->PopupRect();
    Rect selectorInMain = selector->m_rect;
    selector->m_port.RectToMainWindow(selectorInMain);
    // The pop-up overlaps the selector by 3, so its left edge is not exactly the selector's right
    // edge.
    EXPECT_EQ(expected.left, selectorInMain.right - 3) << "the pop-up opens at the selector's right edge";
    EXPECT_EQ(expected.top, selectorInMain.top);
    EXPECT_EQ(expected.Width(), 4 * 31 + 3);

    // The press opens the pop-up; the drag goes over it to cell (3, 2).
    PopupPicker* popup = nullptr;
    Rect bounds{};
    int16_t gridWidth = 0;
    PressWithSteps(*selector, Point{60, 50},
                   {[&] {
                        popup = selector->Popup();
                        // A fatal assertion inside a lambda only leaves the lambda. The outer
                        // check after the press is what stops the test if no pop-up opened.
                        ASSERT_NE(popup, nullptr);
                        CellGrid* grid = popup->Grid();
                        ASSERT_NE(grid, nullptr);
                        // Bounds and grid width are copied while the button is held, because the
                        // release closes the pop-up. Afterwards the saved pointer is only compared
                        // with null, never followed.
                        popup->m_nativeWindow->GetBounds(bounds);
                        gridWidth = grid->m_rect.Width();
                        MoveOnScreen(OnScreen(*grid, Middle(*grid, 3, 2)));
                    },
                    [] {}});
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(bounds.left, expected.left);
    EXPECT_EQ(bounds.top, expected.top);
    EXPECT_EQ(bounds.Width(), gridWidth) << "the window fits the grid";
    EXPECT_EQ(selector->Popup(), nullptr) << "the release closes the pop-up";
    EXPECT_EQ(selector->CurrentCell(), PackCell(3, 2));
    // The value counts from zero while cells count from one: column 3 of row 2 in four columns is
    // number 7, hence 6.
    EXPECT_EQ(selector->GetValue(), 6);
    ASSERT_FALSE(content->events.empty());
    EXPECT_EQ(content->events.back().source, selector);
    EXPECT_EQ(content->events.back().detail, 2);
    EXPECT_EQ(content->events.back().value, 6u);

    // A disabled selector opens nothing.
    selector->SetDisabled(true);
    // A single point makes this a click on the selector. The cell chosen earlier must survive it.
    Gesture({{selector, Point{60, 50}}});
    EXPECT_EQ(selector->Popup(), nullptr);
    EXPECT_EQ(selector->CurrentCell(), PackCell(3, 2));
}

// Sends the choice straight to each selector, without opening a pop-up, to check that the number
// from zero comes back unchanged as the value. The cases include the ends of the ranges: 271 is
// the last of 16 * 17 colours and 15 the last of 16 patterns or lines.
TEST_F(Pickers, TheValuesOfTheSelectorsAndTheirTextCells) {
    auto* colour = new ColourSelector(m_library, 1, content, Rect::Make(10, 10, 50, 30));
    auto* pattern = new PatternSelector(m_library, 2, content, Rect::Make(60, 10, 100, 30));
    auto* line = new LineSelector(m_library, 3, content, Rect::Make(110, 10, 150, 30));
    struct Case {
        PickerSelector* selector;
        int32_t numberFromZero;
        int32_t value;
    } cases[] = {
        {colour, 0, 0},  {colour, 5, 5}, {colour, 271, 271}, {pattern, 15, 15},
        {pattern, 0, 0}, {line, 7, 7},   {line, 15, 15},     {line, 2, 2},
    };
    for (const Case& c : cases) {
        c.selector->Notify(NotifyCellChosen, c.numberFromZero, 0);
        EXPECT_EQ(c.selector->GetValue(), c.value) << c.selector->m_fieldId << " cell " << c.numberFromZero;
    }
}

TEST_F(Pickers, AColourSelectorOnADisplayWithoutColoursOffersThreeCells) {
    // Replaces the setting from SetUp before the selector is created; TearDown resets it.
    SetPickerDisplayColours(2);
    auto* selector = new ColourSelector(m_library, 1, content, Rect::Make(40, 40, 80, 64));
    content->Realise();
    m_display.Pump();
    int16_t columns = 0, rows = 0, width = 0;
    PressWithSteps(*selector, Point{60, 50},
                   {[&] {
                        ASSERT_NE(selector->Popup(), nullptr);
                        CellGrid* grid = selector->Popup()->Grid();
                        // The layout is read while the pop-up is open, since its grid is out of
                        // reach after the release.
                        columns = grid->Columns();
                        rows = grid->Rows();
                        width = grid->m_rect.Width();
                        MoveOnScreen(OnScreen(*grid, Middle(*grid, 3, 1)));
                    },
                    [] {}});
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(width, 3 * 15 + 3);
    // The selector itself reports the reduced layout too, even with the pop-up closed. Cell (3, 1)
    // is the third, so its value from zero is 2.
    EXPECT_EQ(selector->GridColumns(), 3);
    EXPECT_EQ(selector->GetValue(), 2);
}

// Three grids stand side by side with a different current cell in each, so the picture also shows
// how the selection is drawn.
TEST_F(Pickers, TheThreeGridsLookAsTheyShould) {
    auto* colours = new ColourGrid(m_library, SourceGridIdent, content, Rect::Make(10, 10, 10, 10));
    colours->SetLayout(16, 17, 10, 10);
    colours->SetCurrentCell(false, PackCell(5, 3), false);
    auto* patterns = PatternGridAt(Point{170, 10});
    patterns->SetCurrentCell(false, PackCell(2, 2), false);
    auto* lines = new LineGrid(m_library, SourceGridIdent, content, Rect::Make(310, 10, 310, 10));
    lines->SetLayout(4, 4, 32, 32);
    lines->SetFont(TextFont(), 0);
    lines->SetCurrentCell(false, PackCell(4, 2), false);
    // Below them a selector of each kind shows its value.
    auto* colour = new ColourSelector(m_library, 1, content, Rect::Make(10, 170, 50, 194));
    // Number 37 from zero is 2 * 16 + 5, that is column 6 of row 3 in the colour grid.
    colour->Notify(NotifyCellChosen, 37, 0);
    auto* pattern = new PatternSelector(m_library, 2, content, Rect::Make(170, 170, 210, 194));
    pattern->Notify(NotifyCellChosen, 4, 0);
    auto* line = new LineSelector(m_library, 3, content, Rect::Make(310, 170, 350, 194));
    line->SetFont(TextFont(), 0);
    line->Notify(NotifyCellChosen, 15, 0);
    content->Realise();
    content->Invalidate(true, true);
    m_display.Pump();
    Rect onScreen = OnScreenRect(*window);
    // The area is cut to 460 by 230 from the window's top left corner. The widest content, the
    // line grid, ends at 310 + 127 = 437 and the selectors end at 194, so a picker moved beyond
    // these limits would fall out of the picture.
    reference_picture::ExpectScreenMatches("picker_grids", onScreen.left, onScreen.top, onScreen.left + 460,
                                           onScreen.top + 230);
}

TEST_F(Pickers, ASelectorNearTheBottomRightOpensAboveAndLeft) {
    // A window of its own at the bottom right of the main window.
    auto* corner = new PickerWindow();
    auto* cornerWindow = new NativeWindow(corner, Rect::Make(500, 380, 790, 560), 0, true);
    cornerWindow->SetOwner(corner, false);
    cornerWindow->BringToFront(true);
    m_display.Pump();
    RECT client{};
    GetClientRect(main, &client);
    auto* selector = new LineSelector(m_library, 3, corner, Rect::Make(230, 120, 270, 144));
    selector->SetFont(TextFont(), 0);
    selector->Notify(NotifyCellChosen, 7, 0);
    corner->Realise();
    corner->Invalidate(true, true);
    m_display.Pump();
    Rect selectorInMain = selector->m_rect;
    selector->m_port.RectToMainWindow(selectorInMain);
    // Checks the premise of the test: opened to the right as usual, the pop-up would pass the edge
    // of the main window. Without this, a larger main window would make the later checks fail for
    // no visible reason.
    ASSERT_GT(selectorInMain.right - 3 + selector->GridWidth(), client.right);
    Rect bounds{};
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    // Everything happens in one step because the pop-up exists only while the button is held. The
    // display is pumped before the comparison so that the pop-up has been drawn.
    PressWithSteps(*selector, Point{250, 130}, {[&] {
        ASSERT_NE(selector->Popup(), nullptr);
        selector->Popup()->m_nativeWindow->GetBounds(bounds);
        m_display.Pump();
        // Pop-up and selector bounds are both in main window coordinates, so the origin shifts
        // them to the screen. The picture runs from the pop-up's top left to the selector's bottom
        // right, with a margin of 10.
        reference_picture::ExpectScreenMatches(
            "picker_popup_above_left", origin.x + bounds.left - 10, origin.y + bounds.top - 10,
            origin.x + selectorInMain.right + 10, origin.y + selectorInMain.bottom + 10);
    }});
    // On this side the pop-up ends 3 before the selector's left edge, whereas one that opens to
    // the right overlaps the selector by 3.
    EXPECT_EQ(bounds.right, selectorInMain.left - 3) << "left of the selector";
    EXPECT_EQ(bounds.bottom, selectorInMain.bottom) << "above: it ends at the selector's bottom";
    EXPECT_EQ(selector->Popup(), nullptr);
}

TEST_F(Pickers, APopUpDraggedAwayTearsOffAndFollowsTheSelector) {
    auto* selector = new ColourSelector(m_library, 1, content, Rect::Make(40, 40, 80, 64));
    content->Realise();
    m_display.Pump();

    // Without tear-off, leaving the pop-up puts back the cell of the press.
    POINT press = OnScreen(*selector, Point{60, 50});
    // The pointer first reaches (6, 4) and then leaves downwards, so a selector that kept the last
    // cell passed over would show (6, 4) instead of the (1, 1) it had at the press.
    PressWithSteps(*selector, Point{60, 50},
                   {[&] {
                        CellGrid* grid = selector->Popup()->Grid();
                        MoveOnScreen(OnScreen(*grid, Middle(*grid, 6, 4)));
                    },
                    [] {},
                    [&] {
                        MoveOnScreen(POINT{press.x, press.y + 200});
                    },
                    [] {}});
    EXPECT_EQ(selector->CurrentCell(), PackCell(1, 1));
    EXPECT_EQ(selector->Floating(), nullptr);

    // With tear-off the pop-up follows the pointer and becomes a floating
    // window where it was let go.
    selector->SetCanTearOff(true);
    Rect popupBounds{};
    // The same route with tear-off on, but with two moves outside the pop-up: the first begins the
    // tear-off and the second drags the window along.
    PressWithSteps(*selector, Point{60, 50},
                   {[&] {
                        CellGrid* grid = selector->Popup()->Grid();
                        // Taken before the pointer leaves, as the starting position against which
                        // the floating window's shift is measured.
                        selector->Popup()->m_nativeWindow->GetBounds(popupBounds);
                        MoveOnScreen(OnScreen(*grid, Middle(*grid, 6, 4)));
                    },
                    [] {},
                    [&] {
                        MoveOnScreen(POINT{press.x + 300, press.y + 200});
                    },
                    [] {},
                    [&] {
                        MoveOnScreen(POINT{press.x + 320, press.y + 220});
                    },
                    [] {}});
    EXPECT_EQ(selector->Popup(), nullptr);
    ASSERT_NE(selector->Floating(), nullptr);
    // Unlike the run without tear-off, the last cell under the pointer is kept as the choice, and
    // the floating grid shows it as well.
    EXPECT_EQ(selector->CurrentCell(), PackCell(6, 4));
    FloatingPicker* floating = selector->Floating();
    Rect floatingBounds{};
    floating->m_nativeWindow->GetBounds(floatingBounds);
    // The first move out of the pop-up starts the tear-off there, so the
    // window moved by the pointer's way from that point.
    EXPECT_EQ(floatingBounds.Height(), selector->GridHeight() + FloatingPickerExtraHeight);
    EXPECT_EQ(floatingBounds.Width(), selector->GridWidth());
    // Only the way between the two outside moves counts: from 300 to 320 across and from 200 to
    // 220 down, so 20 each, not the whole distance from the press.
    EXPECT_EQ(floatingBounds.left - popupBounds.left, 20);
    EXPECT_EQ(floatingBounds.top - popupBounds.top, 20);
    ASSERT_NE(floating->Grid(), nullptr);
    EXPECT_EQ(floating->Grid()->CurrentCell(), PackCell(6, 4));

    // A choice of the selector shows in the floating grid.
    selector->Notify(NotifyCellChosen, 40, 0);
    // Number 40 from zero is 2 * 16 + 8, that is column 9 of row 3.
    EXPECT_EQ(floating->Grid()->CurrentCell(), PackCell(9, 3));
    m_display.Pump();
    Rect onScreen = OnScreenRect(*floating->m_nativeWindow);
    reference_picture::ExpectScreenMatches("picker_torn_off", onScreen.left, onScreen.top, onScreen.right,
                                           onScreen.bottom);
    // Closing the floating window lets the selector go.
    DestroyAndRelease(floating->m_nativeWindow);
    m_display.Pump();
    EXPECT_EQ(selector->Floating(), nullptr);
}

} // namespace
