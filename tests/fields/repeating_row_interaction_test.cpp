// Using a repeating-row field: the hit test finds the row child under a
// point on the line under it (not where the line hides it), Tab steps from
// cell to cell and line to line (appending a line when the field lets it),
// and the type-ahead search over 10,000 lines finds a line by its row
// fields' values, polling the user every 20 lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/host/action_result.h"
#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "core/text/cursor_shape.h"
#include "core/values/value_cell.h"
#include "platform/draw/drawing.h"
#include "platform/gui/painting.h"
#include "shell/native_windows/mouse_tracking.h"
#include "tests/fields/repeating_row_fixture.h"
#include "tests/support/host_snapshot.h"

namespace {

using repeating_row_test::BothBands;
using repeating_row_test::SampleLayout;

constexpr int16_t SecondCell = 5;

// The sample layout without its row rule in the row band, so that the
// cells are a whole row high.
repeating_row_test::Layout CellLayout() {
    repeating_row_test::Layout layout = SampleLayout();
    layout.rows.erase(layout.rows.begin());
    return layout;
}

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
