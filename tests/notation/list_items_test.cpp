// Cells of lists held by variables: cell names, cells by column and line,
// nested lists, and the list properties.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "notation/items/list_items.h"
#include "notation/items/root_item.h"
#include "notation/items/variable_items.h"
#include "tests/notation/variable_fixture.h"

namespace {

// Builds lists held by a class variable and reads and changes them through notation items. The
// fixture defines the variable GRID, stores a list of 2 columns and 3 lines in it and puts a
// second list into cell (1, 1). The tests start from m_variable, the item of that variable, and
// ask it for cells, columns and list properties. An item they get back is held by the result cell
// it came in, so it is used only until that cell is released.
ListObject* NewIntegerList(int16_t columns, int32_t lines) {
    auto* list = new ListObject();
    // Starting at -1 proves that InitList sets the error to 0 itself.
    int16_t error = -1;
    list->InitList(0, error);
    EXPECT_EQ(error, 0);
    FieldType type;
    type.valueType = TypeInteger;
    for (int16_t c = 1; c <= columns; ++c) {
        int16_t column = 0;
        EXPECT_EQ(list->DefineColumn(column, nullptr, type), 0);
    }
    for (int32_t l = 1; l <= lines; ++l) {
        int32_t line = 0;
        EXPECT_EQ(list->AddLine(line), 0);
        for (int16_t c = 1; c <= columns; ++c) {
            FullValueCell value;
            value.SetInteger(c * 10 + l);
            list->SetCellValue(line, c, value, false);
        }
    }
    return list;
}

class ListItemTest : public VariableNotationTest {
protected:
    void SetUp() override {
        VariableNotationTest::SetUp();
        // A fatal failure in the base only leaves the base's own SetUp, so it has to be checked
        // here before its context is used.
        if (HasFatalFailure())
            return;
        m_caller.m_word2 = LibraryItemBias + 5;
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        FieldType type;
        type.valueType = TypeList;
        definition->SetFieldType(1, type);
        definition->SetFieldName(1, String255("GRID"));
        CurrentDataContext()->FindFileClassEntry(m_caller, GroupClassVariables)->SetDefinitions(definition);
        m_grid.Init();
        m_grid.SetAddress(m_caller);
        m_grid.m_group = GroupClassVariables;
        // Field 1 of the class variables is GRID, as defined above; m_variable is made for the
        // same group and field.
        m_grid.m_field = 1;
        // Cell (1, 1) holds a list of its own.
        ListObject* outer = NewIntegerList(2, 3);
        FieldType listType;
        listType.valueType = TypeList;
        FullValueCell inner;
        inner.SetList(NewIntegerList(2, 2), true);
        ValueCell* cell = outer->CellAt(1, 1, true);
        ASSERT_NE(cell, nullptr);
        cell->AssignShared(inner);
        // The cell takes its own hold on the inner list here, because inner is released on the
        // next line.
        cell->MakeIndependent();
        inner.Release();
        FullValueCell value;
        value.SetList(outer, true);
        SetVariableValue(m_grid, value, false);
        value.Release();
        // Made last, when the variable already holds its list.
        m_variable = MakeVariableReferenceItem(m_caller, GroupClassVariables, 1, nullptr, 0);
        m_liveBefore = LiveObjectCount();
    }
    void TearDown() override {
        // Still null if SetUp stopped early, and deleting null does nothing.
        delete m_variable;
        m_liveBefore = LiveObjectCount();
        VariableNotationTest::TearDown();
    }
    // Asks for the cell at a column and line, in that order. The count is passed as -2, and the
    // result must be released by the caller once the item in it is no longer needed.
    void ReadWithTwo(NotationItem* item, int32_t column, int32_t line, FullValueCell& result) {
        FullValueCell a, b;
        a.SetInteger(column);
        b.SetInteger(line);
        ValueCell* arguments[2] = {&a, &b};
        item->Invoke(0, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, arguments, -2, result, 0);
    }
    int32_t Integer(NotationItem* item, int16_t p, int16_t op = 0) {
        FullValueCell result;
        item->Invoke(p, op, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, result, 0);
        // The number is copied out before the result is released.
        int32_t n = result.GetInteger();
        result.Release();
        return n;
    }

    VariableReference m_grid;
    NotationItem* m_variable = nullptr;
};

} // namespace

TEST_F(ListItemTest, CellNames) {
    struct Case {
        const char* text;
        bool ok;
    };
    // Letter case and the order of C and R do not matter. Refused are column 0, column 401, a
    // leading digit, a missing line, trailing text, a second column and a line number too large
    // for 32 bits.
    for (const Case& c : {Case{"C2R3", true}, Case{"c2r3", true}, Case{"R3C2", true}, Case{"C0R3", false},
                          Case{"C401R1", false}, Case{"2C3R", false}, Case{"C2", false}, Case{"C2R3X", false},
                          Case{"C2C3R1", false}, Case{"C1R99999999999", false}}) {
        // Both start at 0, so the -1 expected for a refused name must have been written by
        // ParseCellName.
        int16_t column = 0;
        int32_t line = 0;
        bool ok = ParseCellName(reinterpret_cast<const uint8_t*>(c.text),
                                static_cast<int32_t>(strlen(c.text)), column, line);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok) {
            EXPECT_EQ(column, 2) << c.text;
            EXPECT_EQ(line, 3) << c.text;
        } else {
            EXPECT_EQ(column, -1) << c.text;
        }
    }
}

TEST_F(ListItemTest, ACellIsReachedByNameAndByColumnAndLine) {
    for (const char* name : {"C2R3", "R3C2"}) {
        FullValueCell cell;
        InvokeWith(m_variable, MemberByName, 0, name, cell);
        NotationItem* item = HeldItem(cell);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->Kind(), NotationListCellItem);
        EXPECT_EQ(EvaluateChain(item), "23") << name;
        // The item lives in the cell, so this comes after its last use.
        cell.Release();
    }
    FullValueCell cell;
    ReadWithTwo(m_variable, 2, 3, cell);
    NotationItem* item = HeldItem(cell);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(EvaluateChain(item), "23");
    // Assigning the cell stores into the list.
    FullValueCell value, answer;
    value.SetInteger(99);
    item->InvokeWithValue(PropertyAssign, 0, 0, m_caller, value, answer, 0);
    EXPECT_EQ(answer.GetInteger(), 1);
    // The same item is evaluated again and gives 99, not the 23 it was made on: it reads the list
    // each time and keeps no copy.
    EXPECT_EQ(EvaluateChain(item), "99");
    FullValueCell name;
    item->Invoke(PropertyName, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, name, 0);
    // The name puts the column first, although this item was reached by two numbers.
    EXPECT_EQ(Text(name), "C2R3");
    name.Release();
    cell.Release();
    // Outside the columns no cell is made.
    FullValueCell none;
    // Column 401 is refused here just as the name C401R1 is.
    ReadWithTwo(m_variable, 401, 1, none);
    EXPECT_EQ(HeldItem(none), nullptr);
}

TEST_F(ListItemTest, ACellHoldingAListNests) {
    FullValueCell outer;
    ReadWithTwo(m_variable, 1, 1, outer);
    NotationItem* cell = HeldItem(outer);
    ASSERT_NE(cell, nullptr);
    FullValueCell inner;
    // The cell's item takes a column and a line just as the variable's item does, so a list inside
    // a cell is reached by asking twice. Cell (2, 2) of the inner list holds 22.
    ReadWithTwo(cell, 2, 2, inner);
    NotationItem* nested = HeldItem(inner);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->Kind(), NotationListCellItem);
    EXPECT_EQ(EvaluateChain(nested), "22");
    // The list properties of the list in the cell.
    EXPECT_EQ(Integer(cell, 620), 2);
    EXPECT_EQ(Integer(cell, 623), 2);
    inner.Release();
    outer.Release();
}

TEST_F(ListItemTest, MaximumLineCountIsKeptWithinItsBounds) {
    EXPECT_EQ(Integer(m_variable, 620), 3);
    FullValueCell answer;
    // A maximum below the present line count is accepted but raised to that count: asking for 1
    // with 3 lines gives 3. At the other end 2000000000 is cut to 1000000000.
    InvokeWith(m_variable, 621, PropertyAssign, 1, answer);
    EXPECT_EQ(answer.GetInteger(), 1);
    EXPECT_EQ(Integer(m_variable, 621), 3);
    InvokeWith(m_variable, 621, PropertyAssign, 2000000000, answer);
    EXPECT_EQ(Integer(m_variable, 621), 1000000000);
    // The current line stays within 0 to count + 1.
    InvokeWith(m_variable, 622, PropertyAssign, 9, answer);
    // Out of range, the current line is refused and not adjusted as the maximum is: with 3 lines
    // the highest is 4, so 9 answers 0.
    EXPECT_EQ(answer.GetInteger(), 0);
    InvokeWith(m_variable, 622, PropertyAssign, 2, answer);
    EXPECT_EQ(answer.GetInteger(), 1);
    EXPECT_EQ(Integer(m_variable, 622), 2);
}

TEST_F(ListItemTest, ColumnsAreAddedFromReferencesAndNamedByNumber) {
    EXPECT_EQ(Integer(m_variable, 623), 2);
    // A name that does not resolve adds nothing.
    FullValueCell refused;
    // Operation 44 on property 624 adds a column and gives its item; on failure the result holds
    // none and the column count stays at 2.
    InvokeWith(m_variable, 624, 44, "no`such`thing", refused);
    EXPECT_EQ(HeldItem(refused), nullptr);
    refused.Release();
    EXPECT_EQ(Integer(m_variable, 623), 2);
    // An empty reference defines a character column of length 8.
    FullValueCell added;
    InvokeWith(m_variable, 624, 44, "", added);
    NotationItem* column = HeldItem(added);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->Kind(), NotationListColumnItem);
    EXPECT_EQ(Integer(m_variable, 623), 3);
    EXPECT_EQ(Integer(column, 630), TypeCharacter);
    EXPECT_EQ(Integer(column, 632), 8);
    FullValueCell name;
    column->Invoke(PropertyName, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, name, 0);
    // The new column has no name of its own to show and is named by its number.
    EXPECT_EQ(Text(name), "C3");
    name.Release();
    added.Release();
    // By number within the column count only.
    FullValueCell second, beyond;
    InvokeWith(m_variable, 624, MemberByNumber, 2, second);
    ASSERT_NE(HeldItem(second), nullptr);
    // The cast is unchecked, so it depends on property 624 giving a column item for a number.
    EXPECT_EQ(static_cast<ListColumnItem*>(HeldItem(second))->Column(), 2);
    // There are 3 columns after the one added above, so 4 is the first number beyond them.
    InvokeWith(m_variable, 624, MemberByNumber, 4, beyond);
    EXPECT_EQ(HeldItem(beyond), nullptr);
    second.Release();
    beyond.Release();
}

TEST_F(ListItemTest, OneOrThreeArgumentsGiveNoCell) {
    FullValueCell a, b, c;
    a.SetInteger(2);
    b.SetInteger(3);
    c.SetInteger(1);
    // The first two values alone would name the existing cell (2, 3), so with three arguments it
    // is the count that rules the cell out.
    ValueCell* arguments[3] = {&a, &b, &c};
    for (int32_t count : {1, 3}) {
        FullValueCell result;
        m_variable->Invoke(0, 0, 0, m_caller, NotationAnyType, NotationAnySubtype, arguments, -count, result,
                           0);
        NotationItem* held = HeldItem(result);
        // Either no item or an item of another kind will do; only a list cell is wrong.
        EXPECT_TRUE(held == nullptr || held->Kind() != NotationListCellItem) << count;
        result.Release();
    }
}
