// The numbered properties of the entry field, the list box, the pop-up list
// and the combo boxes, reached as the notation reaches them: each class
// answers exactly its table, a non-zero flag is never handled, and the edge
// cases of the justification, the drop-down line count and a list's value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/values/picture_section.h"
#include "core/values/value_cell.h"
#include "fields/combo_fields.h"
#include "fields/entry_field.h"
#include "fields/field_properties.h"
#include "fields/list_fields.h"
#include "notation/core/notation_item.h"
#include "tests/fields/field_data_fixture.h"
#include "tests/support/field_property_fixture.h"
#include "tests/support/field_records_fixture.h"

namespace {

using field_test::FieldDataTest;
using Table = std::vector<std::pair<int32_t, std::vector<int16_t>>>;

using ListEntryProperties = field_test::FieldPropertyTest;

// Sweeps the property numbers 445 to 520 with eight operations over five fields, and compares
// whether each ask is handled with the field's table. Both directions count: a listed pair that is
// refused fails the test, and so does an unlisted pair that is accepted.
TEST_F(ListEntryProperties, EachClassAnswersExactlyItsTable) {
    auto* entry = new EntryField(1, window.get(), Rect::Make(10, 10, 150, 30));
    auto* list = new ListBoxField(2, window.get(), Rect::Make(10, 40, 150, 120));
    auto* popup = new PopupListField(3, window.get(), Rect::Make(10, 130, 150, 150));
    auto* combo = new ComboBoxField(4, window.get(), Rect::Make(200, 10, 350, 30));
    auto* entryCombo = new EntryComboBoxField(5, window.get(), Rect::Make(200, 60, 350, 80));
    // Each row pairs a property with the operations the class handles. Property 500 takes
    // operation 9 here and in the combo boxes' table, but not in those of the list box and the
    // pop-up list.
    const Table entries = {{448, {9}},        {451, {9}},        {452, {9}},
                           {453, {9}},        {454, {9}},        {455, {9}},
                           {471, {9}},        {468, {9}},        {500, {0, 4, 5, 6, 9, 10}},
                           {501, {0, 9, 10}}, {502, {0, 9, 10}}, {503, {0}},
                           {504, {0}},        {519, {0, 9, 10}}};
    const Table lists = {
        {463, {9}}, {500, {0, 4, 5, 6, 10}}, {501, {0, 9, 10}}, {502, {0, 9, 10}}, {503, {0}}, {504, {0}}};
    const Table popups = {{463, {9}}, {500, {0, 4, 5, 6, 10}}};
    // Both combo box classes are held to this one table.
    const Table combos = {{463, {9}}, {500, {0, 4, 5, 6, 9, 10}}, {510, {0, 10}}, {511, {0, 9, 10}}};
    struct Entry {
        VisualObject* field;
        const Table* table;
    };
    const Entry cases[] = {
        {entry, &entries}, {list, &lists}, {popup, &popups}, {combo, &combos}, {entryCombo, &combos}};
    // 443 and 444 take arguments that must resolve or compile: checked on
    // their own below.
    for (const Entry& c : cases) {
        for (int32_t property = 445; property <= 520; ++property) {
            // Stays empty for a property without a row, so that all eight operations must then be
            // refused. For the list box, 463 yields only 9, while 445 yields nothing.
            std::vector<int16_t> operations;
            for (const auto& row : *c.table)
                if (row.first == property)
                    operations = row.second;
            // 1 and 11 stand in none of the tables, so they check that unlisted operations are
            // refused even on properties that handle others.
            for (int16_t operation : {0, 4, 5, 6, 9, 10, 1, 11}) {
                FullValueCell argument;
                // Set up anew for each operation, so that nothing an earlier operation did to its
                // argument can affect this one.
                argument.SetConstant(FirstJustificationConstant);
                bool expected = false;
                for (int16_t listed : operations)
                    expected = expected || listed == operation;
                EXPECT_EQ(Ask(*c.field, property, operation, &argument), expected)
                    << "field " << c.field->m_fieldId << " property " << property << " operation "
                    << operation;
                EXPECT_FALSE(Ask(*c.field, property, operation, &argument, true));
            }
        }
    }
}

// Right is assigned first so that the return to left is a visible change and not just the state a
// new field starts in.
TEST_F(ListEntryProperties, TheDefaultJustificationIsLeft) {
    auto* entry = new EntryField(1, window.get(), Rect::Make(10, 10, 150, 30));
    ASSERT_TRUE(AssignConstant(*entry, PropertyJustification, FirstJustificationConstant + 1));
    EXPECT_EQ(entry->Justification(), TextJustification::Right);
    ASSERT_TRUE(AssignConstant(*entry, PropertyJustification, FirstJustificationConstant + 3));
    EXPECT_EQ(entry->Justification(), TextJustification::Left);
    // A plain number is refused outright here; it does not fall back to left as the fourth
    // constant does.
    EXPECT_FALSE(Assign(*entry, PropertyJustification, 9));
}

TEST_F(ListEntryProperties, TheDropDownTakesOneToFiftyLinesElseFive) {
    auto* combo = new ComboBoxField(4, window.get(), Rect::Make(200, 10, 350, 30));
    // Pairs of the count given and the count read back. 0 and 60 lie just below and well above the
    // range and become 5, while the two ends, 1 and 50, are kept. An assignment out of range still
    // succeeds: the value is replaced, not refused.
    for (auto [given, taken] : {std::pair{0, 5}, {60, 5}, {1, 1}, {50, 50}, {7, 7}}) {
        ASSERT_TRUE(Assign(*combo, 511, given));
        ASSERT_TRUE(Ask(*combo, 511, FieldPropertyRead));
        EXPECT_EQ(Result(), taken) << given;
    }
    // This combo box was given no lines and no selection, so 510 reads 0 whatever was assigned to
    // 511.
    ASSERT_TRUE(Ask(*combo, 510, FieldPropertyRead));
    EXPECT_EQ(Result(), 0);
}

TEST_F(ListEntryProperties, AListsValueIsNotAssignable) {
    auto* list = new ListBoxField(2, window.get(), Rect::Make(10, 40, 150, 120));
    // Ask tells whether the request was handled, and Result gives its answer. Here the question is
    // handled and answered with 0, while the assignment below is not handled at all.
    ASSERT_TRUE(Ask(*list, PropertyValue, FieldPropertyCanAssign));
    EXPECT_EQ(Result(), 0);
    FullValueCell argument;
    argument.SetInteger(1);
    EXPECT_FALSE(Ask(*list, PropertyValue, FieldPropertyAssign, &argument));
}

TEST_F(ListEntryProperties, TheSelectedLinesOfAList) {
    auto* list = new ListBoxField(2, window.get(), Rect::Make(10, 40, 150, 120));
    list->SetLinesFromText(String255("a+b+c+d+e+f"));
    ASSERT_TRUE(Assign(*list, 501, 4));
    ASSERT_TRUE(Ask(*list, 501, FieldPropertyRead));
    EXPECT_EQ(Result(), 4);
    list->SetMultipleSelection(true);
    list->SetLineSelected(3, true);
    list->SetLineSelected(5, true);
    list->SetLineSelected(4, false);
    ASSERT_TRUE(Ask(*list, 501, FieldPropertyRead));
    EXPECT_EQ(Result(), 3);
    ASSERT_TRUE(Ask(*list, 502, FieldPropertyRead));
    EXPECT_EQ(Result(), 5);
}

TEST_F(ListEntryProperties, AnEntryFieldsTextAndSelection) {
    auto* entry = new EntryField(1, window.get(), Rect::Make(10, 10, 150, 30));
    FullValueCell text;
    text.SetData(TypeCharacter, "hello", 5, 0);
    ASSERT_TRUE(Ask(*entry, PropertyValue, FieldPropertyAssign, &text));
    EXPECT_EQ(Result(), 1);
    ASSERT_TRUE(Ask(*entry, PropertyValue, FieldPropertyRead));
    String255 shown;
    m_result.FormatText(shown, false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Text()), shown.Length()), "hello");
    // 502 is set before 501, so reading 4 back from it below also shows that assigning 501 leaves
    // 502 alone.
    ASSERT_TRUE(Assign(*entry, 502, 4));
    ASSERT_TRUE(Assign(*entry, 501, 1));
    ASSERT_TRUE(Ask(*entry, 501, FieldPropertyRead));
    EXPECT_EQ(Result(), 1);
    ASSERT_TRUE(Ask(*entry, 502, FieldPropertyRead));
    EXPECT_EQ(Result(), 4);
    // The text has only five characters, yet 519 gives back the 6 it was assigned.
    ASSERT_TRUE(Assign(*entry, 519, 6));
    ASSERT_TRUE(Ask(*entry, 519, FieldPropertyRead));
    EXPECT_EQ(Result(), 6);
}

TEST_F(ListEntryProperties, AnEntryFieldsFormatKindComesFromATypeConstant) {
    auto* entry = new EntryField(1, window.get(), Rect::Make(10, 10, 150, 30));
    struct Case {
        int16_t constant;
        int32_t answer;
        int16_t kind;
    };
    // Character, boolean, date and integer have a kind; empty and list
    // have none and leave the kind as it was.
    const Case cases[] = {{31, 1, FormatKindText}, {32, 1, FormatKindBoolean}, {30, 0, FormatKindBoolean},
                          {33, 1, FormatKindDate}, {39, 0, FormatKindDate},    {36, 1, FormatKindNumber}};
    // The order of the cases matters, since they share one field. Constant 30 follows 32 and must
    // leave the boolean kind, and 39 follows 33 and must leave the date kind. The assignment is
    // handled in each case; only the answer, 1 or 0, tells whether a kind was taken.
    for (const Case& c : cases) {
        ASSERT_TRUE(AssignConstant(*entry, 726, c.constant)) << c.constant;
        EXPECT_EQ(Result(), c.answer) << c.constant;
        EXPECT_EQ(entry->DisplayFormatKind(), c.kind) << c.constant;
    }
    // A number names the type whose constant has that value (21: character);
    // one no such constant has, or a constant of another range, is no type.
    ASSERT_TRUE(Assign(*entry, 726, 21));
    EXPECT_EQ(entry->DisplayFormatKind(), FormatKindText);
    EXPECT_FALSE(Assign(*entry, 726, 5));
    EXPECT_FALSE(AssignConstant(*entry, 726, FirstJustificationConstant));
    // Neither refused assignment has disturbed the kind that 21 set.
    EXPECT_EQ(entry->DisplayFormatKind(), FormatKindText);
}

// Fields shown in a window on the headless display.
class ShownListEntryProperties : public ListEntryProperties {
protected:
    // A fatal assertion in the base set-up leaves only that function, so it is checked for here
    // before going on. The display must be open before the native window is created on it.
    void SetUp() override {
        ListEntryProperties::SetUp();
        if (HasFatalFailure())
            return;
        m_display.Open();
        native =
            new NativeWindow(window.get(), Rect::Make(20, 20, 420, 360), native_test::DocumentKind, true);
    }
    void TearDown() override {
        // The field window is destroyed while the display is still open, the reverse of the order
        // in which SetUp prepared them.
        window.reset();
        m_display.Close();
        ListEntryProperties::TearDown();
    }
    // A read that is not handled records a failure but does not stop the test, so the value
    // returned then means nothing.
    int32_t Read(VisualObject& field, int32_t property) {
        EXPECT_TRUE(Ask(field, property, FieldPropertyRead)) << property;
        return Result();
    }

    field_records::HeadlessDisplay m_display;
    NativeWindow* native = nullptr;
};

TEST_F(ShownListEntryProperties, AnEntryFieldsVisibleLinesAreTheOffsetsWhereTheyStart) {
    auto* entry = new EntryField(1, window.get(), Rect::Make(10, 10, 210, 110));
    entry->SetMultiLine(true);
    entry->m_verticalScrollBar = 1;
    // "line 10" to "line 59": each line 8 characters with its CR.
    std::string text;
    // Two-digit numbers keep the lines equally long, so line n, counted from 0, starts at offset 8
    // * n. The last line has no CR, which makes the text 50 * 8 - 1 = 399 characters.
    for (int32_t line = 10; line < 60; ++line)
        text += (line > 10 ? "\r" : "") + std::string("line ") + std::to_string(line);
    entry->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int32_t>(text.size()), false);
    window->Realise();
    const int32_t shown = entry->VisibleLineCount();
    ASSERT_GT(shown, 1);
    EXPECT_EQ(Read(*entry, 503), 0);
    // The line after the last one shown, a part-shown one counting.
    EXPECT_EQ(Read(*entry, 504), 8 * (shown + 1));
    // Scrolled down, both follow the view.
    entry->SelectRange(8 * 30, 8 * 30);
    int32_t x = 0, top = 0;
    entry->ScrollPosition(x, top);
    ASSERT_GT(top, 0);
    EXPECT_EQ(Read(*entry, 503), 8 * top);
    // Near the end the next line's start could lie past the text: with 6 lines shown and 43 at the
    // top, 8 * 50 = 400 is cut to 399.
    EXPECT_EQ(Read(*entry, 504), std::min<int32_t>(8 * (top + shown + 1), static_cast<int32_t>(text.size())));
    // A short text: the line after the last is its end.
    entry->SetTextBytesAndLines(reinterpret_cast<const uint8_t*>("ab\rcd"), 5, false);
    // Replacing the text also brings the view back to the top.
    EXPECT_EQ(Read(*entry, 503), 0);
    EXPECT_EQ(Read(*entry, 504), 5);
}

TEST_F(ShownListEntryProperties, AListsVisibleLinesStayWithinItsLines) {
    auto* list = new ListBoxField(2, window.get(), Rect::Make(10, 10, 160, 110));
    auto* empty = new ListBoxField(3, window.get(), Rect::Make(200, 10, 350, 110));
    std::string lines = "1";
    // The plus sign separates lines. The 30 numbers and their separators take 80 characters, which
    // fit in a String255.
    for (int32_t line = 2; line <= 30; ++line)
        lines += "+" + std::to_string(line);
    list->SetLinesFromText(String255(lines.c_str()));
    window->Realise();
    const int32_t shown = list->ShownLineCount();
    ASSERT_GT(shown, 1);
    ASSERT_LT(shown, 20);
    EXPECT_EQ(Read(*list, 503), 1);
    EXPECT_EQ(Read(*list, 504), 1 + shown);
    list->SetTopLine(6);
    EXPECT_EQ(Read(*list, 503), 6);
    EXPECT_EQ(Read(*list, 504), 6 + shown);
    // The last lines: never beyond the line count.
    list->SetTopLine(30);
    EXPECT_EQ(Read(*list, 504), 30);
    // As lines start at 1, 0 stands for no line in a list that was never filled.
    EXPECT_EQ(Read(*empty, 503), 0);
    EXPECT_EQ(Read(*empty, 504), 0);
}

} // namespace
