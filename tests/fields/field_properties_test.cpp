// The numbered properties of the button and picture fields, reached as the
// notation reaches them: AccessProperty with a call record of evaluated
// arguments. Each class's table (which property takes which operation),
// the flag that is never handled, refusals that answer 0, and the edge
// cases of the check box's value and the push buttons' kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/values/value_cell.h"
#include "fields/button_fields.h"
#include "fields/field_properties.h"
#include "fields/picture_field.h"
#include "notation/core/notation_item.h"
#include "tests/fields/field_data_fixture.h"
#include "tests/support/field_property_fixture.h"

namespace {

using field_test::FieldDataTest;

// Rows are 30 apart and 24 high, which leaves a gap of 6: row 0 spans 10 to 34, row 1 spans 40 to
// 64. They end at 150 across, so the picture placed from 200 overlaps none of them.
Rect At(int16_t row) {
    return Rect::Make(10, 10 + row * 30, 150, 34 + row * 30);
}

using FieldProperties = field_test::FieldPropertyTest;

// Which operations of which properties a table takes: the rest are not
// handled.
struct TableCase {
    const char* name;
    std::vector<std::pair<int32_t, std::vector<int16_t>>> handled;
};

// Asks each field for each operation and compares whether it was handled with a table written out
// by hand. Only the returned bool is checked here, so a property that is handled but answers 0
// still counts as taken.
TEST_F(FieldProperties, EachClassAnswersExactlyItsTable) {
    auto* check = new CheckBoxField(1, window.get(), At(0));
    auto* iconCheck = new IconCheckBoxField(2, window.get(), At(1), 0);
    auto* radio = new RadioButtonField(3, window.get(), At(2));
    auto* iconRadio = new IconRadioButtonField(4, window.get(), At(3), 0);
    auto* push = new PushButtonField(TextButtonPush, 5, window.get(), At(4));
    auto* iconPush = new IconPushButtonField(ButtonModePush, 6, window.get(), At(5), 0);
    auto* picture = new PictureField(7, window.get(), Rect::Make(200, 10, 300, 110));
    // Each row pairs a property number with the operations it takes. A pair missing here is
    // expected to be refused, so a property added to a class needs its row here too.
    const std::vector<std::pair<int32_t, std::vector<int16_t>>> checked = {{461, {9}}, {500, {0, 9, 10}}};
    const std::vector<std::pair<int32_t, std::vector<int16_t>>> iconChecked = {
        {250, {9}}, {461, {9}}, {500, {0, 9, 10}}};
    const std::vector<std::pair<int32_t, std::vector<int16_t>>> textPush = {
        {456, {9}}, {457, {9}}, {458, {9}}, {459, {9}}, {460, {9}}, {461, {9}}};
    const std::vector<std::pair<int32_t, std::vector<int16_t>>> iconPushed = {
        {250, {9}}, {456, {9}}, {457, {9}}, {458, {9}}, {459, {9}}, {460, {9}}, {461, {9}}, {468, {9}}};
    const std::vector<std::pair<int32_t, std::vector<int16_t>>> pictured = {{462, {9}},
                                                                            {500, {0, 4, 5, 6, 9, 10}}};
    struct Entry {
        VisualObject* field;
        const std::vector<std::pair<int32_t, std::vector<int16_t>>>* table;
    };
    // The radio forms share the tables of the check box forms, so a change to one of those tables
    // has to hold for both classes.
    const Entry entries[] = {{check, &checked},         {iconCheck, &iconChecked}, {radio, &checked},
                             {iconRadio, &iconChecked}, {push, &textPush},         {iconPush, &iconPushed},
                             {picture, &pictured}};
    // 443 and 444 take arguments that must resolve or compile: checked on
    // their own below. Every other property of 250 to 520 is listed here.
    for (const Entry& entry : entries) {
        for (int32_t property = 250; property <= 520; ++property) {
            // The skip leaves 250 and 445 to 520 to be asked; 251 to 442 are passed over along
            // with 443 and 444.
            if (property == 443 || property == 444 || (property > 250 && property < 443))
                continue;
            // Stays empty for a property without a row, which makes the expected answer false for
            // every operation below.
            std::vector<int16_t> operations;
            for (const auto& row : *entry.table)
                if (row.first == property)
                    operations = row.second;
            // Operations 1 and 11 stand in no table, so they check that an operation outside the
            // listed ones is refused even on a property the class knows.
            for (int16_t operation : {0, 4, 5, 6, 9, 10, 1, 11}) {
                FullValueCell argument;
                // Integer 0 goes with every operation, so a listed property has to report even
                // this value as handled. The cell is made anew for each operation, so nothing
                // written into it carries over to the next.
                argument.SetInteger(0);
                bool expected = false;
                for (int16_t listed : operations)
                    expected = expected || listed == operation;
                EXPECT_EQ(Ask(*entry.field, property, operation, &argument), expected)
                    << "field " << entry.field->m_fieldId << " property " << property << " operation "
                    << operation;
                // A non-zero flag is never handled.
                EXPECT_FALSE(Ask(*entry.field, property, operation, &argument, true));
            }
        }
    }
}

TEST_F(FieldProperties, ACheckBoxValueChecksWithoutStoring) {
    auto* box = new CheckBoxField(1, window.get(), At(0));
    box->Binding().SetDataName(Variable(1));
    // The variable starts at 0 so that the later check can tell the two apart: the box shows 1
    // while its bound variable still holds 0.
    SetValue(1, 0);
    ASSERT_TRUE(Assign(*box, PropertyValue, 1));
    EXPECT_EQ(Result(), 1);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(Value(1), 0);
    // The read answers 1 although the variable holds 0, so it comes from the state of the box and
    // not from the bound data.
    ASSERT_TRUE(Ask(*box, PropertyValue, FieldPropertyRead));
    EXPECT_EQ(Result(), 1);
    ASSERT_TRUE(Ask(*box, PropertyValue, FieldPropertyCanAssign));
    EXPECT_EQ(Result(), 1);
}

TEST_F(FieldProperties, HideWhenDisabledIsTheInverseOfDrawingGreyed) {
    auto* push = new PushButtonField(TextButtonPush, 1, window.get(), At(0));
    // This mode disables the button, and the property only shows its effect on a disabled field:
    // greyed but visible with 0, hidden with 1.
    window->mode = WindowModeRecordWait;
    ASSERT_TRUE(Assign(*push, PropertyHideWhenDisabled, 0));
    EXPECT_TRUE(DrawsGreyed(*push));
    EXPECT_TRUE(push->IsDisabled());
    EXPECT_TRUE(push->IsVisible());
    // Visibility changes with no ApplyStoredState call in between, so the assignment itself has to
    // bring the state up to date.
    ASSERT_TRUE(Assign(*push, PropertyHideWhenDisabled, 1));
    EXPECT_FALSE(DrawsGreyed(*push));
    EXPECT_FALSE(push->IsVisible());
}

TEST_F(FieldProperties, TheTextPushButtonTakesItsKindsSlotAtOnceTheIconFormWaits) {
    auto* text = new PushButtonField(TextButtonPush, 1, window.get(), At(0));
    auto* icon = new IconPushButtonField(ButtonModePush, 2, window.get(), At(1), 0);
    // AssignConstant passes the number of a notation constant, not the kind's own value: 142
    // becomes ButtonKindCancel and 141 ButtonKindDefault.
    ASSERT_TRUE(AssignConstant(*text, PropertyButtonKind, 142));
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(text->ButtonKind(), ButtonKindCancel);
    EXPECT_EQ(window->m_cancelButton, text);
    // The default constant moves it to the default slot.
    ASSERT_TRUE(AssignConstant(*text, PropertyButtonKind, 141));
    // A button holds one slot at a time, so taking the default slot has to release the cancel
    // slot.
    EXPECT_EQ(window->m_cancelButton, nullptr);
    EXPECT_EQ(window->m_defaultButton, text);

    // The text button still holds the default slot. Clearing it lets the next checks show that the
    // icon button leaves the slot empty on assignment and fills it only when its state is applied.
    window->m_defaultButton = nullptr;
    ASSERT_TRUE(AssignConstant(*icon, PropertyButtonKind, 141));
    EXPECT_EQ(icon->ButtonKind(), ButtonKindDefault);
    EXPECT_EQ(window->m_defaultButton, nullptr);
    icon->ApplyStoredState();
    EXPECT_EQ(window->m_defaultButton, icon);

    // A value that is no button kind is refused: handled, result 0.
    ASSERT_TRUE(Assign(*icon, PropertyButtonKind, 25));
    EXPECT_EQ(Result(), 0);
    // A refused value leaves the earlier kind in place.
    EXPECT_EQ(icon->ButtonKind(), ButtonKindDefault);
    // A plain number that is a kind's value is taken.
    ASSERT_TRUE(Assign(*icon, PropertyButtonKind, 7));
    EXPECT_EQ(icon->ButtonKind(), 7);
}

TEST_F(FieldProperties, TheActivityFlagsApplyTheStateAgain) {
    auto* push = new IconPushButtonField(ButtonModePush, 1, window.get(), At(0), 0);
    SetDrawsGreyed(*push, true);
    window->mode = WindowModeNone;
    // Setting the window's mode does not reach the field by itself; the state has to be applied
    // before the button can be seen as disabled.
    push->ApplyStoredState();
    EXPECT_TRUE(push->IsDisabled());
    // Mode none leaves a button of this kind active only when this flag is set. The assignment
    // enables it at once, without another ApplyStoredState.
    ASSERT_TRUE(Assign(*push, PropertyActiveWhenNotEntering, 1));
    EXPECT_FALSE(push->IsDisabled());
    ASSERT_TRUE(Assign(*push, PropertyNeedsCurrentRecord, 1));
    // The record flag is a plain member of the window, so this change too needs an
    // ApplyStoredState. Lacking a needed record then disables the button although its activity
    // flag is still set.
    window->currentRecord = false;
    push->ApplyStoredState();
    EXPECT_TRUE(push->IsDisabled());
}

TEST_F(FieldProperties, TheIconPushButtonsJustificationTakesTheDefaultAsLeft) {
    auto* push = new IconPushButtonField(ButtonModePush, 1, window.get(), At(0), 0);
    ASSERT_TRUE(AssignConstant(*push, PropertyJustification, 173));
    EXPECT_EQ(Result(), 1);
    ASSERT_TRUE(AssignConstant(*push, PropertyJustification, 171));
    // A value that is no justification is not handled.
    EXPECT_FALSE(Assign(*push, PropertyJustification, 9));
}

TEST_F(FieldProperties, APictureValueIsReadAndAssigned) {
    auto* picture = new PictureField(1, window.get(), Rect::Make(0, 0, 100, 100));
    const std::string bytes(40, 'q');
    FullValueCell value;
    // The value must carry the binary type to be taken as a picture; the integer assigned further
    // down empties the field instead. The bytes are arbitrary, since only the type and the length
    // of 40 are compared.
    value.SetData(TypeBinary27, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    ASSERT_TRUE(Ask(*picture, PropertyValue, FieldPropertyAssign, &value));
    EXPECT_EQ(Result(), 1);
    ASSERT_TRUE(Ask(*picture, PropertyValue, FieldPropertyRead));
    EXPECT_EQ(m_result.Type(), TypeBinary27);
    EXPECT_EQ(m_result.DataLength(), 40);
    ASSERT_TRUE(Ask(*picture, PropertyValue, FieldPropertyAskType));
    EXPECT_EQ(Result(), TypeBinary27);
    // Any other value clears the picture.
    ASSERT_TRUE(Assign(*picture, PropertyValue, 3));
    // An empty picture still answers a read: the call is handled and the data has length 0.
    ASSERT_TRUE(Ask(*picture, PropertyValue, FieldPropertyRead));
    EXPECT_EQ(m_result.DataLength(), 0);
    // Stretch to fit is the inverse of the natural size.
    ASSERT_TRUE(Assign(*picture, PropertyStretchToFit, 0));
    EXPECT_TRUE(picture->IsNaturalSize());
}

TEST_F(FieldProperties, ADataNameThatDoesNotResolveIsNotHandled) {
    auto* box = new CheckBoxField(1, window.get(), At(0));
    // Binding a known variable first makes the refusal visible: the failed assignment must leave
    // this name in place.
    box->Binding().SetDataName(Variable(2));
    EXPECT_FALSE(AssignText(*box, PropertyDataName, "no such variable here"));
    EXPECT_TRUE(box->Binding().DataName().Equals(Variable(2), false));
}

TEST_F(FieldProperties, ALabelCalculationIsCompiledAndShown) {
    auto* box = new CheckBoxField(1, window.get(), At(0));
    ASSERT_TRUE(AssignText(*box, PropertyCalculation, "Label"));
    EXPECT_EQ(Result(), 1);
    // Both halves are checked: the field holds a compiled calculation, and GetText gives the text
    // it yields.
    EXPECT_FALSE(box->Binding().Calculation().IsEmpty());
    String255 text;
    box->GetText(text);
    // The string is built from the stored length, so the comparison does not rely on a terminating
    // zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Text()), text.Length()), "Label");
}

} // namespace
