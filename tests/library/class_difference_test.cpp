/*
 * Checks that a class difference, computed between two contents and applied to the second, gives
 * back the first byte for byte. MakeContent builds both rows from a ClassShape,
 * ComputeClassDifference turns them into a list with the second row as the base, and LinesOf
 * copies that list out for inspection. ApplyClassDifference then puts the rebuilt row where the
 * list was, and PackedContent supplies the bytes to compare. The tests start from the Window shape
 * and alter parts of it; the last one damages a valid list to reach the error codes.
 */
#include "library/store/class_difference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/library_errors.h"
#include "library/store/class_content.h"
#include "library/store/class_store.h"
#include "method/method_errors.h"
#include "tests/library/class_difference_fixture.h"
#include "tests/library/library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One line of a difference list, its members in the order of the list's columns 1 to 4. The
// meaning of value depends on column: the class type for column 1, the object's identifier for
// column 4 and the method line number for column 5.
struct Line {
    int32_t column;
    int32_t value;
    bool changed;
    Bytes bytes;
};

std::vector<Line> LinesOf(ValueCell& cell) {
    std::vector<Line> out;
    EXPECT_EQ(cell.Type(), TypeList);
    auto* list = static_cast<ListObject*>(cell.GetList(false));
    // List lines count from 1, so the last one is LineCount itself.
    for (int32_t n = 1; n <= list->LineCount(); ++n) {
        Line line;
        line.column = list->CellAt(n, 1, false)->GetInteger();
        line.value = list->CellAt(n, 2, false)->GetInteger();
        line.changed = list->CellAt(n, 3, false)->GetInteger() != 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        list->CellAt(n, 4, false)->GetBytes(bytes, length);
        // With a null pointer the range runs from null to null and is empty, whatever length says.
        line.bytes.assign(bytes, bytes + (bytes != nullptr ? length : 0));
        out.push_back(line);
    }
    list->LoadLine(-1, false);
    return out;
}

// Data management runs for the services of lists, rows and definitions.
class ClassDifferenceTest : public LibraryTest {
protected:
    static ClassShape Window() {
        ClassShape shape;
        shape.type = ClassTypeWindow;
        shape.objects = {{7, "Name"}, {9, "Total"}, {12, "Button"}};
        shape.methods = {"$construct", "on name", "on total", "on button", "$destruct"};
        shape.variables = {"count", "title"};
        shape.blob = {1, 2, 3};
        return shape;
    }
};

TEST_F(ClassDifferenceTest, AContentAgainstItselfHasEveryLineUnchanged) {
    FullValueCell a, b, result;
    // The two rows are built separately, so an equal result has to come from comparing their
    // contents and not from both cells holding one row.
    a.SetRow(MakeContent(Window()), true);
    b.SetRow(MakeContent(Window()), true);
    EXPECT_EQ(ComputeClassDifference(result, a, b), ErrorClassDifferenceNone);
    const std::vector<Line> lines = LinesOf(result);
    ASSERT_FALSE(lines.empty());
    // The list opens with the class type under column 1. Apply relies on this line: a list that
    // starts with another column is refused in ErrorsOfCompareAndApply.
    EXPECT_EQ(lines[0].column, 1);
    EXPECT_EQ(lines[0].value, ClassTypeWindow);
    for (const Line& line : lines) {
        EXPECT_FALSE(line.changed) << "column " << line.column;
        // An unchanged line carries no bytes, which is why apply needs the base to take them from.
        EXPECT_TRUE(line.bytes.empty()) << "column " << line.column;
    }
    // Methods and objects interleave: the class's methods, then each object
    // followed by its methods, then the lines past the objects.
    std::vector<std::pair<int32_t, int32_t>> lists;
    for (const Line& line : lines)
        if (line.column == 4 || line.column == 5)
            lists.emplace_back(line.column, line.value);
    EXPECT_EQ(lists, (std::vector<std::pair<int32_t, int32_t>>{
                         {5, 1}, {4, 7}, {5, 2}, {4, 9}, {5, 3}, {4, 12}, {5, 4}, {5, 5}}));
    // Applied to the same base it changes nothing: the base is the result.
    FullValueCell applied;
    // Apply gets one cell both as its target and as its list, so the cell goes in as a list and
    // comes out as a row. Working on a copy leaves result as it was.
    applied.Assign(result);
    EXPECT_EQ(ApplyClassDifference(applied, applied, b), ErrorClassDifferenceNone);
    EXPECT_EQ(applied.Type(), TypeRow);
    EXPECT_EQ(PackedContent(applied), PackedContent(b));
}

TEST_F(ClassDifferenceTest, TransferColumnsAloneDoNotMakeADifference) {
    // Each of the two columns is tried alone. The return code must still report no difference,
    // although the list marks the column's line as changed and carries its bytes, so a caller that
    // looks only at the code will not learn of them.
    for (int16_t column : {ContentFileClassTable, ContentTransferVariables}) {
        FullValueCell a, b, result;
        // The plain pointer serves to alter the row before SetRow hands it to cell a.
        ListObject* changed = MakeContent(Window());
        FullValueCell bytes;
        const uint8_t table[] = {0, 0, 0, 5, 1, 'X', 0, 0, 0, 0, 0};
        bytes.SetData(TypeBinary, table, sizeof table, 0);
        changed->SetColumnValue(column, bytes, false, false);
        changed->MarkColumnChanged(column);
        a.SetRow(changed, true);
        b.SetRow(MakeContent(Window()), true);
        EXPECT_EQ(ComputeClassDifference(result, a, b), ErrorClassDifferenceNone) << column;
        int changedLines = 0;
        for (const Line& line : LinesOf(result))
            if (line.changed) {
                ++changedLines;
                EXPECT_EQ(line.column, column);
                EXPECT_EQ(line.bytes, Bytes(table, table + sizeof table));
            }
        // The count matters because the checks inside the loop would also pass if no line were
        // marked changed.
        EXPECT_EQ(changedLines, 1) << column;
    }
}

TEST_F(ClassDifferenceTest, AMovedObjectIsMatchedByItsIdentifierAndRebuiltExactly) {
    ClassShape moved = Window();
    // The button moves to the front, its methods with it, and the total's
    // methods change.
    moved.objects = {{12, "Button"}, {7, "Name"}, {9, "Total"}};
    moved.methods = {"$construct", "on button", "on name", "on total, changed", "$destruct"};
    FullValueCell a, b, result;
    a.SetRow(MakeContent(moved), true);
    b.SetRow(MakeContent(Window()), true);
    // The expected bytes are taken before the difference is computed, so they do not depend on
    // what the later calls do.
    const Bytes expected = PackedContent(a);
    ASSERT_EQ(ComputeClassDifference(result, a, b), 0);
    std::vector<std::tuple<int32_t, int32_t, bool>> lists;
    for (const Line& line : LinesOf(result))
        if (line.column == 4 || line.column == 5)
            lists.emplace_back(line.column, line.value, line.changed);
    // Each object's line and methods are those of the same object in the
    // base, not of the object at its place.
    EXPECT_EQ(lists, (std::vector<std::tuple<int32_t, int32_t, bool>>{{5, 1, false},
                                                                      {4, 12, false},
                                                                      {5, 2, false},
                                                                      {4, 7, false},
                                                                      {5, 3, false},
                                                                      {4, 9, false},
                                                                      {5, 4, true},
                                                                      {5, 5, false}}));
    FullValueCell rebuilt;
    rebuilt.Assign(result);
    ASSERT_EQ(ApplyClassDifference(rebuilt, rebuilt, b), 0);
    EXPECT_EQ(PackedContent(rebuilt), expected);
}

TEST_F(ClassDifferenceTest, ObjectsAddedAndRemovedAndOtherColumnsAreRebuilt) {
    ClassShape changed = Window();
    changed.objects = {{9, "Total"}, {40, "New"}};
    changed.methods = {"$construct 2", "on total", "on new", "tail 1", "tail 2", "tail 3"};
    changed.variables = {"count", "renamed", "third"};
    changed.blob = {9, 9};
    changed.version = 2;
    FullValueCell a, b, result;
    a.SetRow(MakeContent(changed), true);
    b.SetRow(MakeContent(Window()), true);
    const Bytes expected = PackedContent(a);
    ASSERT_EQ(ComputeClassDifference(result, a, b), 0);
    FullValueCell rebuilt;
    rebuilt.Assign(result);
    ASSERT_EQ(ApplyClassDifference(rebuilt, rebuilt, b), 0);
    EXPECT_EQ(PackedContent(rebuilt), expected);
    // The other way round too.
    FullValueCell back;
    // The operands are swapped, so a is now the base and must also be the one given to apply:
    // unchanged lines name what to take from the base without holding it.
    ASSERT_EQ(ComputeClassDifference(back, b, a), 0);
    ASSERT_EQ(ApplyClassDifference(back, back, a), 0);
    EXPECT_EQ(PackedContent(back), PackedContent(b));
}

TEST_F(ClassDifferenceTest, ErrorsOfCompareAndApply) {
    ClassShape menu = Window();
    menu.type = ClassTypeMenu;
    FullValueCell window, base, result;
    window.SetRow(MakeContent(Window()), true);
    base.SetRow(MakeContent(menu), true);
    // Two contents of different class types are not compared at all.
    EXPECT_EQ(ComputeClassDifference(result, window, base), ErrorClassDifferenceType);

    // A window's list applied to a menu.
    FullValueCell other, list;
    other.SetRow(MakeContent(Window()), true);
    ClassShape changed = Window();
    changed.blob = {4};
    FullValueCell a;
    a.SetRow(MakeContent(changed), true);
    // This valid list differs from its base only in the data block. Its object lines are therefore
    // unchanged and without bytes, which the last of the cases below builds on.
    ASSERT_EQ(ComputeClassDifference(list, a, other), 0);
    FullValueCell applied;
    applied.Assign(list);
    // The list's first line names a window while the base is a menu, and apply compares the two
    // types.
    EXPECT_EQ(ApplyClassDifference(applied, applied, base), ErrorClassDifferenceType);

    FullValueCell number;
    number.SetInteger(1);
    EXPECT_EQ(ComputeClassDifference(result, number, base), ErrorClassDifferenceRow);
    EXPECT_EQ(ComputeClassDifference(result, base, number), ErrorClassDifferenceRow);
    EXPECT_EQ(ApplyClassDifference(result, number, base), ErrorClassDifferenceList);
    // Assigned anew so that this call starts from a valid list, whatever the refused call above
    // left in the cell.
    applied.Assign(list);
    EXPECT_EQ(ApplyClassDifference(applied, applied, number), ErrorClassDifferenceRow);

    // A list whose first line is not about the class type, a line about no
    // column, and a changed list line without bytes.
    struct Case {
        const char* what;
        int32_t line;
        int16_t column;
        int32_t value;
        int16_t expected;
    };
    const Case cases[] = {
        {"first line about column 2", 1, 1, 2, ErrorClassDifferenceList},
        {"column 15", 2, 1, 15, ErrorClassDifferenceColumn},
        {"column 0", 2, 1, 0, ErrorClassDifferenceColumn},
        {"an object line without bytes", 0, 0, 0, ErrorClassDifferenceLine},
    };
    for (const Case& c : cases) {
        FullValueCell edited;
        edited.Assign(list);
        // Each case has to edit a list of its own, since a change that reached the common list
        // would carry over into the following cases.
        edited.MakeIndependent();
        auto* lines = static_cast<ListObject*>(edited.GetList(false));
        FullValueCell value;
        if (c.line > 0) {
            value.SetInteger(c.value);
            lines->SetCellValue(c.line, c.column, value, false);
        } else {
            // The first object line is marked changed and its bytes are emptied, so the line
            // claims a change it cannot supply. The loop stops there and leaves the other object
            // lines as they were.
            for (int32_t n = 1; n <= lines->LineCount(); ++n)
                if (lines->CellAt(n, 1, false)->GetInteger() == ContentItemLines) {
                    value.SetInteger(1);
                    lines->SetCellValue(n, 3, value, false);
                    value.SetData(TypeBinary, nullptr, 0, 0);
                    lines->SetCellValue(n, 4, value, false);
                    break;
                }
        }
        lines->LoadLine(-1, false);
        EXPECT_EQ(ApplyClassDifference(edited, edited, other), c.expected) << c.what;
    }
    // An empty difference list.
    FullValueCell empty;
    int16_t error = 0;
    // A list without lines has no first line to give the class type, and it gets the same code as
    // a list that starts with the wrong column.
    empty.SetList(ListObject::NewList(error, nullptr), true);
    EXPECT_EQ(ApplyClassDifference(empty, empty, other), ErrorClassDifferenceList);
}

} // namespace
