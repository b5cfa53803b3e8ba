// Using a repeating-row field: the hit test finds the row child under a
// point on the line under it (not where the line hides it), Tab steps from
// cell to cell and line to line (appending a line when the field lets it),
// and the type-ahead search over 10,000 lines finds a line by its row
// fields' values, polling the user every 20 lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/host/action_queue.h"
#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/host/window_host.h"
#include "core/memory/memory_block.h"
#include "core/text/cursor_shape.h"
#include "core/text/key_code.h"
#include "core/values/value_cell.h"
#include "fields/entry_field.h"
#include "fields/field_factory.h"
#include "fields/text_edit_control.h"
#include "platform/display/display.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "shell/app/poll_for_cancel.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/event_object.h"
#include "shell/native_windows/mouse_tracking.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "shell/native_windows/window_services.h"
#include "tests/fields/repeating_row_fixture.h"
#include "tests/support/host_snapshot.h"
#include "windows/field_window.h"

namespace {

using repeating_row_test::BothBands;
using repeating_row_test::CellLayout;
using repeating_row_test::SampleLayout;

constexpr int16_t SecondCell = 5;


class RepeatingRowInteraction : public repeating_row_test::RowsOverListTest {
protected:
    RepeatingRowField* Open(int32_t flags, int32_t lines) {
        FillList(lines);
        RepeatingRowField* rows = BuildOverList(flags, BothBands, CellLayout());
        if (rows == nullptr)
            return nullptr;
        window->Realise();
        m_display.Pump();
        return rows;
    }
    // A point inside the child's cell on the row of the line (the view not
    // scrolled).
    static Point PointOn(RepeatingRowField& rows, VisualObject& child, int32_t line) {
        Rect cell = rows.RowsRect();
        return Point{
            static_cast<int16_t>(cell.left + child.m_requestedRect.left + 5),
            static_cast<int16_t>(cell.top + (line - 1) * rows.RowHeight() + child.m_requestedRect.top + 3)};
    }
    static void Hide(RepeatingRowField& rows, int16_t object, int32_t line) {
        FullValueCell hidden;
        hidden.SetInteger(0);
        int16_t error = 0;
        ASSERT_TRUE(rows.SetRowProperty(object, line, 446, hidden, error));
    }
};

TEST_F(RepeatingRowInteraction, APressFindsTheCellOnTheLineUnderThePoint) {
    RepeatingRowField* rows = Open(RowFlagCellEntry, 12);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    ASSERT_EQ(children.size(), 5u);
    VisualObject* second = children[3];
    rows->SetCurrentLine(1, true);
    EXPECT_EQ(rows->FindTargetByUse(PointOn(*rows, *second, 3), HitUse::Press), rows);
    EXPECT_EQ(rows->GetTargetChild(), second);
    EXPECT_EQ(rows->TargetLine(), 3);
    EXPECT_TRUE(rows->LineMoved());
    // On the current line the line does not move; another use answers the
    // child itself.
    EXPECT_EQ(rows->FindTargetByUse(PointOn(*rows, *second, 1), HitUse::UnderPointer), second);
    EXPECT_EQ(rows->FindTargetByUse(PointOn(*rows, *second, 1), HitUse::Press), rows);
    EXPECT_FALSE(rows->LineMoved());
    // Hidden on line 3, the cell is not found there, but is on line 4.
    Hide(*rows, SecondCell, 3);
    rows->FindTargetByUse(PointOn(*rows, *second, 3), HitUse::Press);
    EXPECT_EQ(rows->GetTargetChild(), rows);
    rows->FindTargetByUse(PointOn(*rows, *second, 4), HitUse::Press);
    EXPECT_EQ(rows->GetTargetChild(), second);
    EXPECT_EQ(rows->TargetLine(), 4);
    // The children are the shared ones as they were.
    EXPECT_TRUE(second->IsVisible());
}

TEST_F(RepeatingRowInteraction, WithoutCellEntryTheFieldIsTheTargetOfTheRows) {
    RepeatingRowField* rows = Open(0, 12);
    ASSERT_NE(rows, nullptr);
    VisualObject* second = Children(*rows)[3];
    EXPECT_EQ(rows->FindTargetByUse(PointOn(*rows, *second, 3), HitUse::Press), rows);
    EXPECT_EQ(rows->GetTargetChild(), rows);
}

TEST_F(RepeatingRowInteraction, TabStepsThroughTheCellsOfEveryLine) {
    RepeatingRowField* rows = Open(RowFlagCellEntry, 3);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    std::vector<VisualObject*> cells(children.begin() + 2, children.end());
    Hide(*rows, SecondCell, 2);
    // From the first cell of line 1 to the last cell of line 3, line 2's
    // hidden cell passed over.
    VisualObject* child = cells[0];
    int32_t line = 1;
    std::vector<std::pair<VisualObject*, int32_t>> stops;
    for (int n = 0; n < 6; ++n) {
        ASSERT_TRUE(rows->NextCell(child, line, false, false)) << n;
        stops.emplace_back(child, line);
    }
    const std::vector<std::pair<VisualObject*, int32_t>> expected = {
        {cells[1], 1}, {cells[2], 1}, {cells[0], 2}, {cells[2], 2}, {cells[0], 3}, {cells[1], 3}};
    EXPECT_EQ(stops, expected);
    // Shift+Tab goes back over the line boundary.
    child = cells[0];
    line = 3;
    ASSERT_TRUE(rows->NextCell(child, line, true, false));
    EXPECT_EQ(child, cells[2]);
    EXPECT_EQ(line, 2);
    // Past the last cell of the last line the window has no other stop:
    // the search wraps to the first stop of the field.
    child = cells[2];
    line = 3;
    ASSERT_TRUE(rows->NextCell(child, line, false, false));
    EXPECT_NE(child, cells[2]);
    EXPECT_EQ(rows->LineCount(), 3);
    // Without a start the search never wraps.
    VisualObject* none = nullptr;
    line = 0;
    ASSERT_TRUE(rows->NextCell(none, line, true, false));
    EXPECT_EQ(none, cells[2]);
    EXPECT_EQ(line, 3);
}

TEST_F(RepeatingRowInteraction, WithTheAppendLineOptionTabFromTheLastCellMakesANewLine) {
    RepeatingRowField* rows = Open(RowFlagCellEntry | RowFlagAppendLine, 3);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    VisualObject* child = children[4];
    int32_t line = 3;
    ASSERT_TRUE(rows->NextCell(child, line, false, false));
    EXPECT_EQ(child, children[2]);
    EXPECT_EQ(line, 4);
    EXPECT_EQ(rows->LineCount(), 4);
    // Keeping the line adds none.
    child = children[4];
    line = 4;
    rows->NextCell(child, line, false, true);
    EXPECT_EQ(rows->LineCount(), 4);
}

TEST_F(RepeatingRowInteraction, TypeAheadOverTenThousandLinesFindsALineAndCanBeStopped) {
    HostSnapshot snapshot;
    RepeatingRowField* rows = Open(0, 10000);
    ASSERT_NE(rows, nullptr);
    rows->SetCurrentLine(1, true);
    static int polls;
    static int stopAt;
    polls = 0;
    stopAt = 0;
    UserDialogs().pollForCancel = [](bool) { return ++polls == stopAt; };
    SetCursorShape(CursorCode::Arrow);
    // Line n reads n, n x 10 and n x 100 joined.
    String255 text;
    rows->RowKeyText(7, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), "770700");
    // Lines 99 and 999 begin with 9999 too; only line 9999 also holds
    // 999900.
    String255 word("9999");
    String255 more("999900");
    const CountedString* parts[] = {&word, &more};
    ActionResult result;
    ASSERT_TRUE(rows->FindByTyping(parts, 2, false, false, result));
    EXPECT_EQ(rows->CurrentLine(), 9999);
    EXPECT_NE(result.Action(), nullptr);
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Wait);
    EXPECT_EQ(polls, 9999 / 20);
    // Stopped at the third poll: no match, the current line stays.
    rows->SetCurrentLine(1, true);
    polls = 0;
    stopAt = 3;
    ActionResult stopped;
    EXPECT_FALSE(rows->FindByTyping(parts, 2, false, false, stopped));
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(rows->CurrentLine(), 1);
    // The current line matching first: a match without an event.
    String255 first("1");
    const CountedString* firstParts[] = {&first};
    ActionResult same;
    stopAt = 0;
    EXPECT_TRUE(rows->FindByTyping(firstParts, 1, false, false, same));
    EXPECT_EQ(rows->CurrentLine(), 1);
    EXPECT_EQ(same.Action(), nullptr);
}

// The row key a field builds for itself: the join of its visible row text
// fields in the order of their left edges, each by the token form of its
// data name, or by its own calculation in brackets. Read on a line, it gives
// that line's values; a field that changes state has it built again.
VariableReference HashVariable(int16_t field) {
    VariableReference reference;
    reference.Init();
    reference.m_group = GroupHashVariables;
    reference.m_field = field;
    return reference;
}

class RepeatingRowKeyTest : public RepeatingRowInteraction {
protected:
    // The list variable holds 12 lines of three columns made from #1 to
    // #3; line n holds n, n x 10 and n x 100.
    void FillHashList() {
        ListHandle made;
        ASSERT_EQ(made.ResetList(0), 0);
        for (int16_t column = 1; column <= 3; ++column) {
            VariableReference reference = HashVariable(column);
            ASSERT_EQ(made.AddColumnFromReference(column, &reference, 0), column);
        }
        ASSERT_EQ(made.SetLineCount(12), 0);
        for (int32_t line = 1; line <= 12; ++line)
            for (int16_t column = 1; column <= 3; ++column) {
                FullValueCell value;
                value.SetNumber(line * (column == 1 ? 1 : column == 2 ? 10 : 100), 0);
                made.SetCellValue(line, column, value, false);
            }
        FullValueCell held;
        held.SetList(made.List(), true);
        VariableReference list = Variable(repeating_row_test::RowListVariable);
        SetVariableValue(list, held, false);
    }
};

TEST_F(RepeatingRowKeyTest, TheBuiltRowKeyJoinsTheRowFieldsInLeftEdgeOrder) {
    auto hash = HashVariable;
    FillHashList();
    RepeatingRowField* rows = BuildOverList(0, BothBands, CellLayout());
    ASSERT_NE(rows, nullptr);
    window->Realise();
    m_display.Pump();
    std::vector<EntryField*> cells;
    for (VisualObject* child : Children(*rows))
        if ((child->m_rowFlags & RowBandRows) != 0)
            if (auto* entry = dynamic_cast<EntryField*>(child))
                cells.push_back(entry);
    ASSERT_EQ(cells.size(), 3u);
    // Shown left to right: #3, #1, #2.
    const int16_t shown[] = {3, 1, 2};
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i]->Binding().SetDataName(hash(shown[i]));
    rows->ChildStateChanged(cells[0]);

    String255 text;
    rows->RowKeyText(7, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), "700770");
    const std::vector<uint8_t> joined = {21, 0x80 | GroupHashVariables, 3, 19, 0x80 | GroupHashVariables, 1,
                                         19, 0x80 | GroupHashVariables, 2, 6};
    const CountedString& key = rows->RowKeyCalculation();
    EXPECT_EQ(std::vector<uint8_t>(key.Text(), key.Text() + key.Length()), joined);
    EXPECT_FALSE(rows->RowKeyMarkedForRebuild());

    // The middle field shows a calculation of its own (#2 alone): it takes
    // the field's place in brackets; one too long for the key is left out.
    const uint8_t own[] = {0x80 | GroupHashVariables, 2};
    cells[1]->SetCalculation(1, own, sizeof own);
    rows->ChildStateChanged(cells[1]);
    EXPECT_TRUE(rows->RowKeyMarkedForRebuild());
    rows->RowKeyText(3, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), "3003030");
    const std::vector<uint8_t> bracketed = {21, 0x80 | GroupHashVariables, 3, 19,
                                            5,  0x80 | GroupHashVariables, 2, 6,
                                            19, 0x80 | GroupHashVariables, 2, 6};
    EXPECT_EQ(std::vector<uint8_t>(key.Text(), key.Text() + key.Length()), bracketed);
    std::vector<uint8_t> tooLong(252, 0);
    cells[1]->SetCalculation(1, tooLong.data(), static_cast<int32_t>(tooLong.size()));
    rows->ChildStateChanged(cells[1]);
    rows->RowKeyText(3, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), "30030");

    // A hidden field is not in the key; with none shown there is none.
    for (EntryField* cell : cells) {
        cell->SetVisible(false, false);
        rows->ChildStateChanged(cell);
    }
    rows->RowKeyText(3, text);
    EXPECT_EQ(key.Length(), 0);
}

// A row key the class gives (the compiled calculation in the layout's
// title) is evaluated on each line and stays when a row field changes.
TEST_F(RepeatingRowKeyTest, TheClassesRowKeyIsReadOnEachLine) {
    FillHashList();
    repeating_row_test::Layout layout = CellLayout();
    // The join of #2 and #1.
    layout.title = {21, static_cast<char>(0x80 | GroupHashVariables), 2,
                    19, static_cast<char>(0x80 | GroupHashVariables), 1,
                    6};
    RepeatingRowField* rows = BuildOverList(0, BothBands, layout);
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(rows->RowKeyGiven());
    String255 text;
    rows->RowKeyText(7, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), "707");
    VisualObject* cell = Children(*rows)[2];
    rows->ChildStateChanged(cell);
    rows->RowKeyText(12, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), "12012");
    EXPECT_EQ(rows->RowKeyCalculation().Length(), static_cast<int32_t>(layout.title.size()));
}

} // namespace

namespace {

TEST_F(RepeatingRowInteraction, TheCurrentCellKeepsItsLinesOverridesAndFollowsTheCurrentLine) {
    RepeatingRowField* rows = Open(RowFlagCellEntry, 5);
    ASSERT_NE(rows, nullptr);
    VisualObject* second = Children(*rows)[3];
    second->m_port.m_textColour = 0x123456;
    int16_t error = 0;
    FullValueCell colour;
    colour.SetInteger(100);
    ASSERT_TRUE(rows->SetRowProperty(SecondCell, 2, 721, colour, error));
    rows->SetCurrentLine(2, true);
    rows->SelectCellChild(second, true);
    EXPECT_EQ(rows->CellChild(), second);
    EXPECT_EQ(rows->CurrentChild(), second);
    EXPECT_EQ(rows->AppliedLine(), 2);
    EXPECT_NE(second->m_port.m_textColour, 0x123456u);
    // Painting the other lines leaves the current cell as its line has it.
    window->Invalidate(true, true);
    m_display.Pump();
    EXPECT_NE(second->m_port.m_textColour, 0x123456u);
    // Line 3 has no override: the cell's own colour.
    rows->SetCurrentLine(3, true);
    EXPECT_EQ(rows->AppliedLine(), 3);
    EXPECT_EQ(second->m_port.m_textColour, 0x123456u);
    rows->SetCurrentLine(2, true);
    EXPECT_NE(second->m_port.m_textColour, 0x123456u);
    // The field itself current: the cell is its own again.
    rows->SelectCellChild(rows, true);
    EXPECT_EQ(rows->CellChild(), rows);
    EXPECT_EQ(second->m_port.m_textColour, 0x123456u);
}

} // namespace

namespace {

// The ink (pixels darker than mid grey) inside a rectangle of the field's
// window.
int CountInk(NativeWindow& native, Rect rect) {
    int ink = 0;
    platform::HDC dc = platform::GetDC(native.m_window);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const platform::COLORREF pixel = platform::GetPixel(dc, x, y);
            if ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF) < 3 * 0x80)
                ++ink;
        }
    platform::ReleaseDC(native.m_window, dc);
    return ink;
}

// The cell being edited shows what was typed into it on its own line, while
// the lines around it show their values through the same field.
TEST_F(RepeatingRowInteraction, TheCellBeingEditedShowsItsTypedTextOnItsLine) {
    RepeatingRowField* rows = Open(RowFlagCellEntry, 5);
    ASSERT_NE(rows, nullptr);
    native->BringToFront(true);
    VisualObject* second = Children(*rows)[3];
    rows->SetCurrentLine(3, true);
    rows->SelectCellChild(second, true);
    const std::string typed = "88888888";
    ASSERT_TRUE(second->SetTextBytes(reinterpret_cast<const uint8_t*>(typed.data()),
                                     static_cast<int32_t>(typed.size()), false));
    window->Invalidate(true, true);
    m_display.Pump();
    auto cellOn = [&](int32_t line) {
        Rect cell = second->m_requestedRect;
        cell.Offset(rows->RowsRect().left,
                    static_cast<int16_t>(rows->RowsRect().top + (line - 1) * rows->RowHeight()));
        return cell;
    };
    const int edited = CountInk(*native, cellOn(3));
    const int above = CountInk(*native, cellOn(2));
    const int below = CountInk(*native, cellOn(4));
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
    EXPECT_GT(edited, 2 * std::max(above, below));
    // The field still holds the typed text: painting the other lines did
    // not take it away.
    MemoryBlock text;
    second->CopyText(text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length())),
              typed);
}

} // namespace

namespace {

// Keys and the field's own events through the program's queues: the field
// is the current field and holds the focus; its cells take it in turn.
class RepeatingRowKeys : public RepeatingRowInteraction {
protected:
    void SetUp() override {
        RepeatingRowInteraction::SetUp();
        m_savedMain = QueueEntry(QueueEntryMain);
        m_savedMethods = QueueEntry(QueueEntryMethods);
        SetQueueEntry(QueueEntryMain, &m_main);
        SetQueueEntry(QueueEntryMethods, &m_methods);
    }
    void TearDown() override {
        SetFocusObject(nullptr);
        SetCurrentField(nullptr);
        m_main.DeleteAll();
        m_methods.DeleteAll();
        SetQueueEntry(QueueEntryMain, m_savedMain);
        SetQueueEntry(QueueEntryMethods, m_savedMethods);
        RepeatingRowInteraction::TearDown();
    }
    RepeatingRowField* OpenFocused(int32_t flags, int32_t lines) {
        RepeatingRowField* rows = Open(flags, lines);
        if (rows == nullptr)
            return nullptr;
        SetCurrentField(rows);
        SetFocusObject(rows);
        return rows;
    }
    // Runs what the queues hold, the main queue first.
    void RunQueues() {
        for (int guard = 0; guard < 200; ++guard)
            if (!m_main.RunReady() && !m_methods.RunReady())
                return;
        ADD_FAILURE() << "the queues never emptied";
    }
    void Tab(RepeatingRowField& rows, bool shift) {
        KeyCode key{};
        MakeSpecialKeyCode(key, KeyTab, shift, false, false);
        WindowMessageAction message(WindowEventKey, native, Point{0, 0}, key.code);
        ActionResult result;
        rows.HandleEvent(message, result);
        EXPECT_TRUE(result.IsHandled());
        RunQueues();
    }
    // The children that show the focus.
    static std::vector<VisualObject*> Focused(RepeatingRowField& rows) {
        std::vector<VisualObject*> focused;
        for (VisualObject* child : Children(rows))
            if (child->m_focused)
                focused.push_back(child);
        return focused;
    }

    ActionQueue m_main;
    ActionQueue m_methods;
    ActionQueue* m_savedMain = nullptr;
    ActionQueue* m_savedMethods = nullptr;
};

TEST_F(RepeatingRowKeys, TabMovesTheFocusFromCellToCellAndFromLineToLine) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 3);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    ASSERT_EQ(children.size(), 5u);
    // The field itself holds the focus until a stop is entered.
    EXPECT_EQ(rows->FocusedChild(), rows);
    struct Stop {
        VisualObject* child;
        int32_t line; // the current line then
    };
    // The title and heading children first (no line is current yet), then
    // every cell of every line; past the last cell the window has no other
    // stop and Tab comes round.
    std::vector<Stop> expected = {{children[0], 0}, {children[1], 0}};
    for (int32_t line = 1; line <= 3; ++line)
        for (size_t cell = 2; cell < 5; ++cell)
            expected.push_back({children[cell], line});
    expected.push_back({children[0], 3});
    for (size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n);
        Tab(*rows, false);
        EXPECT_EQ(rows->CellChild(), expected[n].child);
        EXPECT_EQ(rows->CurrentLine(), expected[n].line);
        EXPECT_EQ(rows->FocusedChild(), expected[n].child);
        EXPECT_EQ(Focused(*rows), std::vector<VisualObject*>{expected[n].child});
    }
    // Shift+Tab goes back round to the last cell of the last line, then to
    // the cell before it.
    Tab(*rows, true);
    EXPECT_EQ(rows->CellChild(), children[4]);
    EXPECT_EQ(rows->CurrentLine(), 3);
    Tab(*rows, true);
    EXPECT_EQ(rows->CellChild(), children[3]);
    EXPECT_EQ(Focused(*rows), std::vector<VisualObject*>{children[3]});
    // Losing the focus takes it from the cell; the cell stays current.
    SetFocusObject(nullptr);
    EXPECT_TRUE(Focused(*rows).empty());
    EXPECT_EQ(rows->CellChild(), children[3]);
}

TEST_F(RepeatingRowKeys, APressOnACellMakesItsLineAndTheCellCurrent) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 5);
    ASSERT_NE(rows, nullptr);
    VisualObject* second = Children(*rows)[3];
    auto press = std::make_unique<EventObject>(EventClickOnRowCell, 0, 0, nullptr, nullptr);
    press->SetTarget(second, true);
    press->SetExtra(4);
    m_main.Append(std::move(press));
    RunQueues();
    EXPECT_EQ(rows->CurrentLine(), 4);
    EXPECT_EQ(rows->CellChild(), second);
    EXPECT_EQ(rows->FocusedChild(), second);
    EXPECT_EQ(Focused(*rows), std::vector<VisualObject*>{second});
    // A cell hidden on a line hands the press on to the next cell there.
    Hide(*rows, SecondCell, 2);
    press = std::make_unique<EventObject>(EventClickOnRowCell, 0, 0, nullptr, nullptr);
    press->SetTarget(second, true);
    press->SetExtra(2);
    m_main.Append(std::move(press));
    RunQueues();
    EXPECT_EQ(rows->CurrentLine(), 2);
    EXPECT_EQ(rows->CellChild(), Children(*rows)[4]);
}

// Without a cell Tab leaves the field: the field answers the window's
// next-field event.
TEST_F(RepeatingRowKeys, WithoutCellEntryTabIsTheWindows) {
    RepeatingRowField* rows = OpenFocused(0, 3);
    ASSERT_NE(rows, nullptr);
    KeyCode key{};
    MakeSpecialKeyCode(key, KeyTab, false, false, false);
    WindowMessageAction message(WindowEventKey, native, Point{0, 0}, key.code);
    ActionResult result;
    rows->HandleEvent(message, result);
    auto* event = dynamic_cast<EventObject*>(result.Action());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Type(), EventNextField);
    EXPECT_TRUE(m_main.IsEmpty());
}

} // namespace

namespace {

// What is typed into the current cell survives the cell showing other
// lines: its text, selection and colour are saved and put back; without
// the focus, or while no data is being entered, nothing is saved and the
// cell shows its line again.
TEST_F(RepeatingRowKeys, TheCurrentCellsTypingIsSavedAndPutBack) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 5);
    ASSERT_NE(rows, nullptr);
    auto* second = dynamic_cast<TextEditControl*>(Children(*rows)[3]);
    ASSERT_NE(second, nullptr);
    rows->SetCurrentLine(2, true);
    rows->SelectCellChild(second, true);
    rows->MoveFocusToChild(second, false);
    const int16_t savedMode = InteractionMode();
    auto text = [&] {
        MemoryBlock bytes;
        second->CopyText(bytes);
        return std::string(reinterpret_cast<const char*>(bytes.Data()), static_cast<size_t>(bytes.Length()));
    };
    const std::string typed = "12345";
    struct Case {
        int16_t mode;
        bool focused;
        int32_t kind;
        const char* after;
    };
    const Case cases[] = {
        {1, true, 5, "12345"},
        {0, true, SavedCellNothing, "20"},
        {1, false, SavedCellNothingFocused, "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SetInteractionMode(c.mode);
        rows->MoveFocusToChild(c.focused ? static_cast<VisualObject*>(second) : rows, false);
        ASSERT_TRUE(second->SetTextBytes(reinterpret_cast<const uint8_t*>(typed.data()),
                                         static_cast<int32_t>(typed.size()), false));
        second->SetSelection(1, 3);
        rows->SaveCellState();
        EXPECT_EQ(rows->SavedCellKind(), c.kind);
        EXPECT_EQ(rows->CellChild(), second);
        EXPECT_EQ(second->m_focused, 0);
        // The shared cell shows line 4 meanwhile.
        rows->LoadCellData(second, 4);
        EXPECT_EQ(text(), "40");
        rows->RestoreCellState(true);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(rows->CellChild(), second);
        if (c.kind >= 0) {
            int32_t anchor = 0, caret = 0;
            second->GetSelection(anchor, caret);
            EXPECT_EQ(anchor, 1);
            EXPECT_EQ(caret, 3);
            EXPECT_EQ(rows->FocusedChild(), second);
        }
    }
    SetInteractionMode(savedMode);
}

} // namespace

namespace {

// A cell rebuilt from its class object takes the old cell's place, band,
// rules and roles, with its line's data and overrides.
TEST_F(RepeatingRowKeys, ARebuiltCellTakesTheOldCellsPlaceAndRoles) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 5);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> before = Children(*rows);
    VisualObject* old = before[3];
    int16_t error = 0;
    FullValueCell colour;
    colour.SetInteger(100);
    ASSERT_TRUE(rows->SetRowProperty(SecondCell, 2, 721, colour, error));
    rows->SetCurrentLine(2, true);
    rows->SelectCellChild(old, true);
    rows->MoveFocusToChild(old, false);
    int16_t oldRow = 0, oldColumn = 0;
    rows->ChildRuleIndexes(old, oldRow, oldColumn);

    ClassObjectIterator& it = builder->Iterator();
    it.SetOwnerObject(static_cast<VisualObject*>(rows));
    ASSERT_TRUE(it.SeekIndex(SecondCell));
    VisualObject* made = nullptr;
    ASSERT_TRUE(TheFieldFactory().CreateField(it, owner, made, true, 0, 0, nullptr));
    auto* rebuilt = dynamic_cast<EntryField*>(made);
    ASSERT_NE(rebuilt, nullptr);
    rebuilt->Binding().SetDataName(Variable(2));
    rebuilt->m_port.m_textColour = 0x123456;
    const ColourValue own = rebuilt->m_port.m_textColour;
    rows->ReplaceChild(rebuilt, old);
    std::vector<VisualObject*> after = Children(*rows);
    before[3] = rebuilt;
    EXPECT_EQ(after, before);
    EXPECT_EQ(old->m_parent, nullptr);
    EXPECT_EQ(rebuilt->m_rowFlags, old->m_rowFlags);
    EXPECT_EQ(repeating_row_test::Show(rebuilt->m_requestedRect),
              repeating_row_test::Show(old->m_requestedRect));
    int16_t row = 0, column = 0;
    rows->ChildRuleIndexes(rebuilt, row, column);
    EXPECT_EQ(row, oldRow);
    EXPECT_EQ(column, oldColumn);
    EXPECT_EQ(rows->CellChild(), rebuilt);
    EXPECT_EQ(rows->CurrentChild(), rebuilt);
    EXPECT_EQ(rows->FocusedChild(), rebuilt);
    EXPECT_NE(rebuilt->m_port.m_textColour, own);
    MemoryBlock text;
    rebuilt->CopyText(text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length())),
              "20");
    // Leaving the cell undoes the new cell's overrides.
    rows->SelectCellChild(rows, true);
    EXPECT_EQ(rebuilt->m_port.m_textColour, own);
    delete old;
}

} // namespace

namespace {

// Moving a column rule: the rules after it up to the next rule of the
// heading band move, the object ending at the rule widens, those between
// the moved rules move, the one ending at the heading rule narrows; with
// no heading rule after it every object to its right moves.
TEST_F(RepeatingRowInteraction, AMovedColumnRuleCarriesTheColumnsAfterIt) {
    struct Case {
        int32_t rule;
        int16_t distance;
        std::vector<int16_t> rules;        // positions afterwards
        std::vector<std::string> children; // heading button, then the three cells
    };
    const Case cases[] = {
        // Rule 1 (row band only) up to rule 2, drawn in the heading band.
        {1, 10, {90, 160}, {"6,4,66,18", "6,4,76,20", "101,4,151,20", "171,4,251,20"}},
        // Rule 2 (heading band too), the last: the heading button ends at it.
        {2, -20, {80, 140}, {"6,4,46,18", "6,4,66,20", "91,4,131,20", "151,4,231,20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        builder->Iterator().DeleteAllObjects();
        RepeatingRowField* rows = Open(RowFlagCellEntry, 3);
        ASSERT_NE(rows, nullptr);
        rows->MoveColumnRule(c.rule, c.distance);
        std::vector<int16_t> rules;
        for (const RuleLine& rule : rows->ColumnRules())
            rules.push_back(rule.position);
        EXPECT_EQ(rules, c.rules);
        std::vector<std::string> children;
        for (VisualObject* child : Children(*rows))
            if ((child->m_rowFlags & RowBandTitle) == 0)
                children.push_back(repeating_row_test::Show(child->m_requestedRect));
        EXPECT_EQ(children, c.children);
        // The cells follow: the widened cell reaches its moved rule.
        EXPECT_LE(Children(*rows)[2]->m_bandRect.right, rows->ColumnRules()[0].position);
        delete rows;
    }
}

// A rule dragged with the mouse: over it the cursor is the sideways one,
// and a press drags it as far as the mouse went, not past its neighbours.
TEST_F(RepeatingRowInteraction, ADraggedRuleMovesTheColumnsAfterIt) {
    RepeatingRowField* rows = Open(RowFlagCellEntry, 3);
    ASSERT_NE(rows, nullptr);
    native->BringToFront(true);
    m_display.Pump();
    const Rect cells = rows->RowsRect();
    const Point on{static_cast<int16_t>(cells.left + 80), static_cast<int16_t>(cells.top + 10)};
    rows->UpdateCursor(Point{static_cast<int16_t>(on.x + 5), on.y});
    EXPECT_EQ(rows->DraggedColumnRule(), 0);
    rows->UpdateCursor(on);
    EXPECT_EQ(rows->DraggedColumnRule(), 1);
    struct Case {
        int move;
        int16_t position; // rule 1 afterwards
    };
    // Rule 2 lies at 160: the drag stops 4 pixels before it.
    const Case cases[] = {{12, 92}, {200, 156}, {-10, 146}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        rows->UpdateCursor(Point{static_cast<int16_t>(cells.left + rows->ColumnRules()[0].position), on.y});
        ASSERT_EQ(rows->DraggedColumnRule(), 1);
        m_display.Pump();
        platform::AdvanceDisplayClock(1000);
        platform::POINT at{cells.left + rows->ColumnRules()[0].position, on.y};
        platform::ClientToScreen(native->m_window, &at);
        platform::InjectMouseButton(platform::MouseLeft, true, at.x, at.y);
        platform::InjectMouseMove(at.x + c.move, at.y);
        platform::InjectMouseButton(platform::MouseLeft, false, at.x + c.move, at.y);
        ActionResult result;
        rows->TrackMouse(TrackPressed, on, 0, 0, 0, false, result);
        EXPECT_TRUE(result.IsHandled());
        EXPECT_EQ(rows->ColumnRules()[0].position, c.position);
        // The first cell, 14 pixels short of the rule, widens with it.
        EXPECT_EQ(Children(*rows)[2]->m_requestedRect.right, c.position - 14);
    }
}

} // namespace

namespace {

// Moving the row band's rule makes every row taller by the distance: the
// rule moves, the cells above it (ending at it) grow, the line height
// follows.
TEST_F(RepeatingRowInteraction, AMovedRowRuleMakesTheRowsTaller) {
    FillList(3);
    RepeatingRowField* rows = BuildOverList(RowFlagCellEntry, BothBands, SampleLayout());
    ASSERT_NE(rows, nullptr);
    window->Realise();
    // The rules are numbered in their order on the field.
    int32_t number = 0;
    for (size_t i = 0; i < rows->RowRules().size(); ++i)
        if ((rows->RowRules()[i].bandMask & RowBandRows) != 0)
            number = static_cast<int32_t>(i) + 1;
    ASSERT_NE(number, 0);
    const int16_t height = rows->RowHeight();
    const int16_t at = rows->RowRules()[number - 1].position;
    VisualObject* cell = Children(*rows)[2];
    const Rect before = cell->m_requestedRect;
    rows->MoveRowRule(number, 5);
    EXPECT_EQ(rows->RowHeight(), height + 5);
    EXPECT_EQ(rows->RowRules()[number - 1].position, at + 5);
    EXPECT_EQ(cell->m_requestedRect.top, before.top);
    EXPECT_EQ(cell->m_requestedRect.bottom, before.bottom + 5);
    // A rule of another band does not move this way.
    rows->MoveRowRule(number == 1 ? 2 : 1, 5);
    EXPECT_EQ(rows->RowHeight(), height + 5);
}

} // namespace

namespace {

// A press with the mouse on a cell makes its line and the cell current
// through the field's events; a press while another cell is current lets
// that cell hear of it first; below the last line nothing happens.
TEST_F(RepeatingRowKeys, PressesWithTheMouseEnterTheCellUnderThePoint) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 5);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    struct Case {
        VisualObject* cell;
        int32_t line;
    };
    const Case cases[] = {{children[3], 4}, {children[2], 2}, {children[4], 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ActionResult result;
        rows->TrackMouse(TrackPressed, PointOn(*rows, *c.cell, c.line), 0, 0, 0, false, result);
        EXPECT_TRUE(result.IsHandled());
        RunQueues();
        EXPECT_EQ(rows->CurrentLine(), c.line);
        EXPECT_EQ(rows->CellChild(), c.cell);
        EXPECT_EQ(Focused(*rows), std::vector<VisualObject*>{c.cell});
    }
    ActionResult below;
    rows->TrackMouse(TrackPressed, PointOn(*rows, *children[2], 7), 0, 0, 0, false, below);
    EXPECT_TRUE(m_main.IsEmpty());
    EXPECT_EQ(rows->CurrentLine(), 2);
}

} // namespace

namespace {

// Three radio buttons of one variable in the row band, after a text cell:
// Tab takes the group as one stop on each line.
class RepeatingRowRadioGroup : public RepeatingRowInteraction {
protected:
    RepeatingRowField* OpenWithGroup(int32_t lines) {
        FillList(lines);
        const int16_t field = builder->Add(12, 10, 10, 300, 200);
        builder->Column(ObjectColumnFlags, RowFlagCellEntry);
        builder->Column(ObjectColumnOptions, BothBands);
        builder->Text(1, repeating_row_test::AsText(repeating_row_test::LayoutBytes(CellLayout())));
        builder->Add(0, 5, 44, 60, 16);
        builder->Column(ObjectColumnContainer, field);
        const VariableReference choice = Variable(4);
        for (int16_t left : {90, 130, 170}) {
            builder->Add(2, left, 44, 30, 16);
            builder->Column(ObjectColumnContainer, field);
            builder->Variable(choice);
        }
        RepeatingRowField* rows = Build(RowsFieldIndex());
        if (rows == nullptr)
            return nullptr;
        rows->Binding().SetDataName(Variable(repeating_row_test::RowListVariable));
        rows->OnDataChanged(true);
        window->Realise();
        m_display.Pump();
        return rows;
    }
};

TEST_F(RepeatingRowRadioGroup, ARadioGroupIsOneStopOnEachLine) {
    RepeatingRowField* rows = OpenWithGroup(3);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    ASSERT_EQ(children.size(), 4u);
    VisualObject* text = children[0];
    // The group's variable holds 2: its third member is on.
    FullValueCell value;
    value.SetInteger(2);
    VariableReference choice = Variable(4);
    SetVariableValue(choice, value, false);
    struct Case {
        VisualObject* from;
        int32_t line;
        bool backward;
        VisualObject* to;
        int32_t toLine;
    };
    const Case cases[] = {
        {text, 1, false, children[3], 1}, // into the group at the member that is on
        {children[1], 1, false, text, 2}, // past the whole group
        {children[2], 1, false, text, 2}, // from any member
        {text, 2, true, children[3], 1},  // back into it
        {children[3], 1, true, text, 1},  // and out before it
        {children[1], 1, true, text, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + (c.backward ? " back" : ""));
        VisualObject* child = c.from;
        int32_t line = c.line;
        ASSERT_TRUE(rows->NextCell(child, line, c.backward, true));
        EXPECT_EQ(child, c.to);
        EXPECT_EQ(line, c.toLine);
    }
}

} // namespace

namespace {

// The window sending the focus to a cell (event 31) enters that cell on the
// current line; sent to the field itself, the field enters its first stop.
TEST_F(RepeatingRowKeys, TheWindowSendsTheFocusToACellOrToTheFieldsFirstStop) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 5);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    rows->SetCurrentLine(3, true);
    struct Case {
        VisualObject* target;
        VisualObject* entered;
    };
    const Case cases[] = {{children[4], children[4]}, {rows, children[4]}};
    for (const Case& c : cases) {
        auto go = std::make_unique<EventObject>(EventGoToField, 0, 0, nullptr, nullptr);
        go->SetTarget(c.target, true);
        m_main.Append(std::move(go));
        RunQueues();
        EXPECT_EQ(rows->CellChild(), c.entered);
        EXPECT_EQ(rows->CurrentLine(), 3);
        EXPECT_EQ(Focused(*rows), std::vector<VisualObject*>{c.entered});
    }
    // Without a current cell (the focus left and came back, the target
    // forgotten) the field enters its first stop.
    SetFocusObject(nullptr);
    rows->SelectCellChild(rows, true);
    SetFocusObject(rows);
    auto go = std::make_unique<EventObject>(EventGoToField, 0, 0, nullptr, nullptr);
    go->SetTarget(rows, true);
    m_main.Append(std::move(go));
    RunQueues();
    EXPECT_EQ(rows->CellChild(), children[0]);
}

} // namespace

namespace {

// An event relabelled 16 for the field while a cell is current goes to the
// cell first: it becomes 72 wrapping the field's own handling (76) of it;
// with the field itself current it is the list's.
TEST_F(RepeatingRowKeys, ARelabelledEventReachesTheCurrentCellFirst) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 3);
    ASSERT_NE(rows, nullptr);
    std::vector<VisualObject*> children = Children(*rows);
    rows->SetCurrentLine(2, true);
    rows->SelectCellChild(children[3], true);
    ASSERT_EQ(rows->CellChild(), children[3]);
    EventObject event(EventRelabelledMessage, 7, 0, rows, nullptr);
    event.SetSubType(EventFocusMoved);
    ActionResult result;
    rows->HandleEvent(event, result);
    auto* first = dynamic_cast<EventObject*>(result.Action());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Type(), EventRelabelled72);
    EXPECT_EQ(first->SubType(), EventWrappedAction);
    EXPECT_EQ(first->Target(), rows);
    auto* own = dynamic_cast<EventObject*>(first->Wrapped());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Type(), EventOwnTranslation);
    EXPECT_EQ(own->SubType(), EventFocusMoved);
    EXPECT_EQ(own->Value(), 7);

    rows->SelectCellChild(nullptr, true);
    ASSERT_EQ(rows->CellChild(), rows);
    EventObject again(EventRelabelledMessage, 7, 0, rows, nullptr);
    again.SetSubType(EventFocusMoved);
    ActionResult listed;
    rows->HandleEvent(again, listed);
    auto* answer = dynamic_cast<EventObject*>(listed.Action());
    EXPECT_TRUE(answer == nullptr || answer->Type() != EventRelabelled72);
}

// A list variable changed at a line: the field shows that line again (its
// row waits for the field's one invalidation event); a line the rows do not
// show waits for nothing.
TEST_F(RepeatingRowKeys, AChangedListLineShowsAgain) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 30);
    ASSERT_NE(rows, nullptr);
    VariableReference& list = rows->Binding().DataName();
    rows->ListLineChanged(list, 29);
    EXPECT_FALSE(rows->HasPendingRows());
    rows->ListLineChanged(list, 2);
    EXPECT_TRUE(rows->HasPendingRows());
    RunQueues();
    EXPECT_FALSE(rows->HasPendingRows());
    // The list itself is as it was.
    EXPECT_EQ(rows->LineCount(), 30);

    // Told through the window of a changed line, the field shows that line
    // alone again; told of no line, it shows them all again.
    FieldListLine changed;
    changed.listField = rows;
    changed.list = rows->GetLineList().List();
    changed.line = 29;
    WindowHost().notifyListFieldChanged(changed);
    EXPECT_FALSE(rows->HasPendingRows());
    changed.line = 3;
    WindowHost().notifyListFieldChanged(changed);
    EXPECT_TRUE(rows->HasPendingRows());
    RunQueues();
    EXPECT_FALSE(rows->HasPendingRows());
    changed.line = 0;
    WindowHost().notifyListFieldChanged(changed);
    EXPECT_EQ(rows->LineCount(), 30);
}

} // namespace

namespace {

// The text a cell shows.
std::string CellText(VisualObject& cell) {
    MemoryBlock text;
    cell.CopyText(text);
    return std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
}

// The colours of the field's window over a rectangle, one a pixel.
std::vector<platform::COLORREF> Pixels(NativeWindow& native, Rect rect) {
    std::vector<platform::COLORREF> pixels;
    platform::HDC dc = platform::GetDC(native.m_window);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            pixels.push_back(platform::GetPixel(dc, x, y));
    platform::ReleaseDC(native.m_window, dc);
    return pixels;
}

// A press on a cell of a line that is not current shows that line's value
// in the cell, whether a cell or the field was current before, not what
// the variables the row fields show hold outside the list.
TEST_F(RepeatingRowKeys, APressedCellOfAnotherLineShowsThatLinesValue) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 8);
    ASSERT_NE(rows, nullptr);
    for (int16_t column = 1; column <= 3; ++column) {
        FullValueCell buffer;
        buffer.SetNumber(777, 0);
        VariableReference reference = Variable(column);
        SetVariableValue(reference, buffer, false);
    }
    std::vector<VisualObject*> children = Children(*rows);
    struct Case {
        VisualObject* cell;
        int32_t line;
        const char* shown;
    };
    const Case cases[] = {
        {children[3], 4, "40"}, {children[3], 6, "60"}, {children[4], 2, "200"}, {children[2], 7, "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ActionResult result;
        rows->TrackMouse(TrackPressed, PointOn(*rows, *c.cell, c.line), 0, 0, 0, false, result);
        RunQueues();
        ASSERT_EQ(rows->CurrentLine(), c.line);
        ASSERT_EQ(rows->CellChild(), c.cell);
        EXPECT_EQ(CellText(*c.cell), c.shown);
    }
    // What is typed into the cell goes into its line when the cell is left.
    const std::string typed = "9";
    ASSERT_TRUE(children[2]->SetTextBytes(reinterpret_cast<const uint8_t*>(typed.data()),
                                          static_cast<int32_t>(typed.size()), false));
    Tab(*rows, false);
    FullValueCell stored;
    rows->GetLineList().GetCellValue(7, 1, TypeNumber, 0, stored, true);
    EXPECT_EQ(stored.GetInteger(), 9);
    FullValueCell buffer;
    VariableReference first = Variable(1);
    GetVariableValue(first, TypeNumber, 0, buffer, true);
    EXPECT_EQ(buffer.GetInteger(), 777);
}

// Page Down moves the rows a page: what the
// window shows afterwards is what a full repaint of the field shows.
TEST_F(RepeatingRowKeys, PagingDownShowsTheLinesOfTheNextPage) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 40);
    ASSERT_NE(rows, nullptr);
    native->BringToFront(true);
    m_display.Pump();
    rows->SetCurrentLine(1, true);
    m_display.Pump();
    const int32_t shown = rows->RowsRect().Height() / rows->RowHeight();
    ASSERT_GT(shown, 3);
    Rect area = rows->RowsRect();
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        KeyCode key{};
        MakeSpecialKeyCode(key, KeyPageDown, false, false, false);
        WindowMessageAction message(WindowEventKey, native, Point{0, 0}, key.code);
        ActionResult result;
        rows->HandleEvent(message, result);
        RunQueues();
        m_display.Pump();
        EXPECT_GT(rows->CurrentLine(), 1 + (page - 1) * (shown - 1));
        EXPECT_GT(rows->TopLine(), 1);
        // The caret blinks: the rows are compared without the current line.
        Rect above = area;
        above.bottom = static_cast<int16_t>(std::min<int32_t>(
            area.bottom, area.top + (rows->CurrentLine() - rows->TopLine()) * rows->RowHeight()));
        const std::vector<platform::COLORREF> scrolled = Pixels(*native, above);
        window->Invalidate(true, true);
        m_display.Pump();
        const std::vector<platform::COLORREF> repainted = Pixels(*native, above);
        EXPECT_GT(above.Height(), rows->RowHeight());
        EXPECT_TRUE(scrolled == repainted);
    }
    // A press on the second row's cell enters it on the second line shown.
    const int32_t top = rows->TopLine();
    VisualObject* second = Children(*rows)[3];
    ActionResult pressed;
    rows->TrackMouse(TrackPressed, PointOn(*rows, *second, 2), 0, 0, 0, false, pressed);
    RunQueues();
    m_display.Pump();
    EXPECT_EQ(rows->TopLine(), top);
    EXPECT_EQ(rows->CurrentLine(), top + 1);
    EXPECT_EQ(rows->CellChild(), second);
    EXPECT_EQ(CellText(*second), std::to_string((top + 1) * 10));
    // The entered cell's text is selected: a full repaint shows the other
    // lines of its column as they were, and the cell keeps its selection.
    auto* cell = dynamic_cast<TextEditControl*>(second);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->SelectionShown());
    int32_t anchor = 0, caret = 0;
    cell->GetSelection(anchor, caret);
    Rect before = area, after = area;
    before.bottom = static_cast<int16_t>(area.top + rows->RowHeight());
    after.top = static_cast<int16_t>(before.bottom + rows->RowHeight());
    const std::vector<platform::COLORREF> shownBefore = Pixels(*native, before);
    const std::vector<platform::COLORREF> shownAfter = Pixels(*native, after);
    window->Invalidate(true, true);
    m_display.Pump();
    EXPECT_TRUE(Pixels(*native, before) == shownBefore);
    EXPECT_TRUE(Pixels(*native, after) == shownAfter);
    EXPECT_EQ(CellText(*second), std::to_string((top + 1) * 10));
    int32_t anchorAfter = -1, caretAfter = -1;
    cell->GetSelection(anchorAfter, caretAfter);
    EXPECT_EQ(anchorAfter, anchor);
    EXPECT_EQ(caretAfter, caret);
}

// A repaint leaves what is being typed into the current cell, and where
// the caret is in it, as they were, and highlights no text on the other
// lines.
TEST_F(RepeatingRowKeys, ARepaintKeepsTheCurrentCellsTextAndCaret) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 8);
    ASSERT_NE(rows, nullptr);
    native->BringToFront(true);
    m_display.Pump();
    VisualObject* second = Children(*rows)[3];
    auto* cell = dynamic_cast<EntryField*>(second);
    ASSERT_NE(cell, nullptr);
    // Without a display format, then with one: the other lines then show
    // their values through the format.
    const struct {
        const char* format;
        int32_t line;
    } cases[] = {{"", 3}, {"#,##0.00", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        cell->SetFieldDisplayFormat(String255(c.format), 0);
        ActionResult pressed;
        rows->TrackMouse(TrackPressed, PointOn(*rows, *second, c.line), 0, 0, 0, false, pressed);
        RunQueues();
        m_display.Pump();
        ASSERT_EQ(rows->CurrentLine(), c.line);
        ASSERT_EQ(rows->CellChild(), second);
        const std::string typed = "12345";
        ASSERT_TRUE(second->SetTextBytes(reinterpret_cast<const uint8_t*>(typed.data()),
                                         static_cast<int32_t>(typed.size()), false));
        cell->SetSelection(2, 2);
        const bool formatted = cell->ShowsFormatted();
        window->Invalidate(true, true);
        m_display.Pump();
        EXPECT_EQ(CellText(*second), typed);
        int32_t anchor = -1, caret = -1;
        cell->GetSelection(anchor, caret);
        EXPECT_EQ(anchor, 2);
        EXPECT_EQ(caret, 2);
        EXPECT_FALSE(cell->SelectionShown());
        EXPECT_EQ(cell->ShowsFormatted(), formatted);
    }
}

// The other lines paint through the current cell in their format's colour
// (negative amounts in red); the current cell keeps the colour its own line
// gives it after them.
TEST_F(RepeatingRowKeys, TheCurrentCellKeepsItsColourAfterLinesPaintedInAFormatsColour) {
    RepeatingRowField* rows = OpenFocused(RowFlagCellEntry, 8);
    ASSERT_NE(rows, nullptr);
    {
        VariableReference name = Variable(repeating_row_test::RowListVariable);
        ListHandle list(&name);
        ASSERT_NE(list.List(), nullptr);
        for (int32_t line = 1; line <= 8; ++line) {
            FullValueCell value;
            value.SetNumber(line % 2 == 0 ? -line * 10 : line * 10, 0);
            list.SetCellValue(line, 2, value, false);
        }
    }
    native->BringToFront(true);
    m_display.Pump();
    VisualObject* second = Children(*rows)[3];
    auto* cell = dynamic_cast<EntryField*>(second);
    ASSERT_NE(cell, nullptr);
    const ColourValue own = cell->m_port.m_textColour;
    cell->SetFieldDisplayFormat(String255("#,##0.00;[Red]-0"), 0);
    for (int32_t line : {5, 4}) {
        SCOPED_TRACE(line);
        ActionResult pressed;
        rows->TrackMouse(TrackPressed, PointOn(*rows, *second, line), 0, 0, 0, false, pressed);
        RunQueues();
        m_display.Pump();
        ASSERT_EQ(rows->CurrentLine(), line);
        ASSERT_EQ(rows->CellChild(), second);
        const ColourValue before = cell->m_port.m_textColour;
        const bool formatted = cell->ShowsFormatted();
        window->Invalidate(true, true);
        m_display.Pump();
        EXPECT_EQ(cell->m_port.m_textColour, before) << formatted;
        // Its own line's negative amount, shown formatted, is red.
        EXPECT_EQ(cell->m_port.m_textColour == own, line == 5 || !formatted) << formatted;
    }
}

} // namespace

namespace {

// Over a cell the cursor is the cell's on the line under the mouse, with
// that line's visibility: a text cell's beam, the arrow where the line hides
// or disables it, between cells and below the last line; without cell entry
// the rows are the list's.
TEST_F(RepeatingRowInteraction, TheCursorOverACellIsThatCellsOnItsLine) {
    RepeatingRowField* rows = Open(RowFlagCellEntry, 4);
    ASSERT_NE(rows, nullptr);
    native->BringToFront(true);
    m_display.Pump();
    VisualObject* second = Children(*rows)[3];
    Hide(*rows, SecondCell, 2);
    FullValueCell off;
    off.SetInteger(0);
    int16_t error = 0;
    ASSERT_TRUE(rows->SetRowProperty(SecondCell, 3, 506, off, error));
    rows->SetCurrentLine(1, true);
    const Rect cells = rows->RowsRect();
    const Point between{static_cast<int16_t>(cells.left + second->m_requestedRect.left - 4),
                        PointOn(*rows, *second, 1).y};
    const Point below{PointOn(*rows, *second, 1).x,
                      static_cast<int16_t>(cells.top + 4 * rows->RowHeight() + 3)};
    ASSERT_LT(below.y, cells.bottom);
    struct Case {
        Point point;
        int32_t shape;
    };
    const Case cases[] = {
        {PointOn(*rows, *second, 1), CursorCode::TextBeam},
        {PointOn(*rows, *second, 2), CursorCode::Arrow},
        {PointOn(*rows, *second, 3), CursorCode::Arrow},
        {PointOn(*rows, *second, 4), CursorCode::TextBeam},
        {between, CursorCode::Arrow},
        {below, CursorCode::Arrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(repeating_row_test::Show(Rect::Make(c.point.y, c.point.x, c.point.y, c.point.x)));
        SetCursorShape(c.shape == CursorCode::Arrow ? CursorCode::TextBeam : CursorCode::Arrow);
        rows->UpdateCursor(c.point);
        EXPECT_EQ(CurrentCursorShape(), c.shape);
        EXPECT_EQ(rows->DraggedColumnRule(), 0);
    }
    // The shared cell is as it was.
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(second->IsDisabled());
}

TEST_F(RepeatingRowInteraction, WithoutCellEntryTheCursorOverTheRowsIsTheLists) {
    RepeatingRowField* rows = Open(0, 4);
    ASSERT_NE(rows, nullptr);
    native->BringToFront(true);
    m_display.Pump();
    VisualObject* second = Children(*rows)[3];
    SetCursorShape(CursorCode::TextBeam);
    rows->UpdateCursor(PointOn(*rows, *second, 2));
    EXPECT_EQ(CurrentCursorShape(), CursorCode::Arrow);
}

} // namespace

namespace {

// Ctrl+Break pressed while a type-ahead search runs through 10,000 lines
// stops it at the next poll: no match, the current line stays; the same
// search without the keys finds its line.
TEST_F(RepeatingRowInteraction, CtrlBreakStopsATypeAheadSearch) {
    HostSnapshot snapshot;
    RepeatingRowField* rows = Open(0, 10000);
    ASSERT_NE(rows, nullptr);
    native->BringToFront(true);
    m_display.Pump();
    UserDialogs().pollForCancel = PollForCancel;
    String255 word("9999");
    String255 more("999900");
    const CountedString* parts[] = {&word, &more};
    for (bool broken : {true, false}) {
        SCOPED_TRACE(broken);
        rows->SetCurrentLine(1, true);
        if (broken) {
            platform::InjectKey(platform::VK_CONTROL, 0x1D, true);
            platform::InjectKey(platform::VK_CANCEL, 0x46, true);
        }
        ActionResult result;
        EXPECT_EQ(rows->FindByTyping(parts, 2, false, false, result), !broken);
        EXPECT_EQ(rows->CurrentLine(), broken ? 1 : 9999);
        if (broken) {
            platform::InjectKey(platform::VK_CANCEL, 0x46, false);
            platform::InjectKey(platform::VK_CONTROL, 0x1D, false);
            m_display.Pump();
        }
    }
}

} // namespace
