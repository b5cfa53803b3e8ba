// The least repeating-row field: the lines of its list variable, children
// that are neither painted nor hit, and the count of its children's state
// updates.
#include <gtest/gtest.h>

#include "core/lists/list_handle.h"
#include "fields/button_fields.h"
#include "fields/repeating_row_field.h"
#include "tests/fields/field_data_fixture.h"

namespace {

using field_test::FieldDataTest;
using field_test::ListVariable;

class RepeatingRowFieldTest : public FieldDataTest {};

TEST_F(RepeatingRowFieldTest, ShowsTheLinesOfItsListWithoutChildRows) {
    VariableReference reference = Variable(ListVariable);
    ListHandle made;
    ASSERT_EQ(made.ResetList(1), 0);
    for (const char* text : {"one", "two", "three"})
        ASSERT_GT(made.InsertLine(0, nullptr, 0), 0) << text;
    FullValueCell value;
    value.SetList(made.List(), true);
    SetVariableValue(reference, value, false);

    auto* rows = new RepeatingRowField(1, window.get(), Rect::Make(0, 0, 300, 200));
    EXPECT_EQ(rows->m_kindCode, ObjectKindRepeatingRows);
    rows->Binding().SetDataName(reference);
    auto* child = new CheckBoxField(2, nullptr, Rect::Make(5, 5, 100, 25));
    rows->LinkChild(child, nullptr);
    rows->OnDataChanged(true);
    EXPECT_EQ(rows->LineCount(), 3);
    // A click anywhere in it is the field's own.
    EXPECT_EQ(rows->FindTargetByUse(Point{10, 10}, 0), rows);
    child->ApplyStoredState();
    child->ApplyStoredState();
    EXPECT_EQ(rows->ChildStateChanges(), 2);

    // Bound to a variable that holds no list, it shows an empty list of its
    // own.
    rows->Binding().SetDataName(Variable(1));
    rows->OnDataChanged(true);
    EXPECT_EQ(rows->LineCount(), 0);
}

} // namespace
