// A window class made in a real library holding one repeating-row field
// (stored at 10, 10, 300 by 200) and its objects: a check box in the title
// band, a push button in the heading band, three entry fields in the row
// band and one below it, texts in the heading band, the row band and below
// it, and an entry field of another container. The field is built by the
// field factory into a test window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "fields/entry_field.h"
#include "fields/field_factory.h"
#include "fields/repeating_row_field.h"
#include "shell/native_windows/native_window.h"
#include "tests/fields/field_test_window.h"
#include "tests/fields/row_layout_bytes.h"
#include "tests/fields/values_class_fixture.h"
#include "tests/fields/window_class_fields_fixture.h"
#include "tests/library/library_fixture.h"
#include "tests/support/library_window_fixture.h"
#include "tests/support/window_class_builder.h"

namespace repeating_row_test {

using field_test::TestFieldWindow;
using row_layout_bytes::Layout;
using row_layout_bytes::LayoutBytes;
using test_support::WindowClassBuilder;

constexpr int32_t BothBands = RowOptionTitleBand | RowOptionHeadingBand;

// The field's layout: bands ending at 20, 40 and 62 (one row of 22
// pixels); separators of 1, 2 and 3 pixels; column rules at 80 (2 pixels)
// and 160 (3 pixels, style 1: drawn in the heading band too); row rules at
// 10 (title band), 30 (heading band) and 50 (row band), stored out of order.
inline Layout SampleLayout() {
    Layout layout;
    layout.pens[0] = 0;
    layout.pens[1] = 1;
    layout.pens[2] = 2;
    layout.ends[0] = 20;
    layout.ends[1] = 40;
    layout.ends[2] = 62;
    layout.columns = {{2, 0, 160, 1, 0}, {1, 0, 80, 0, 0}};
    layout.rows = {{0, 0, 50, 0, 0}, {0, 0, 10, 0, 0}, {0, 0, 30, 0, 0}};
    return layout;
}

// The sample layout without its row rule in the row band, so that the
// cells are a whole row high.
inline Layout CellLayout() {
    Layout layout = SampleLayout();
    layout.rows.erase(layout.rows.begin());
    return layout;
}

inline std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::string Show(Rect r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class RowsClassTest : public field_test::WindowClassFieldsTest {
protected:
    RowsClassTest() : WindowClassFieldsTest("Rows") {}

    // The field at stored (10, 10), 300 by 200, with the options and
    // layout, and its objects: a check box in the title band, a push button
    // in the heading band, three entry fields in the row band and one below
    // it; texts in the heading band, in the row band and below it; and an
    // entry field of another container. Answers the field's index.
    int16_t MakeClass(int32_t flags, int32_t options, const std::vector<uint8_t>& text) {
        int16_t rows = builder->Add(12, 10, 10, 300, 200);
        builder->Column(ObjectColumnFlags, flags);
        builder->Column(ObjectColumnOptions, options);
        builder->Text(1, AsText(text));
        struct Object {
            int16_t kind, left, top, width, height;
            int16_t container; // 0: the field
        };
        const Object objects[] = {
            {1, 5, 3, 60, 14, 0},     // title band (top 4)
            {3, 5, 24, 60, 14, 0},    // heading band (top 25)
            {0, 5, 44, 60, 16, 0},    // row band (top 45): first column
            {0, 90, 44, 60, 16, 0},   // second column
            {0, 170, 44, 80, 16, 0},  // third column
            {0, 5, 70, 60, 16, 0},    // below the row band
            {0, 5, 44, 60, 16, 99},   // another container's
            {16, 90, 24, 60, 14, 0},  // a heading text
            {16, 170, 44, 60, 14, 0}, // a text in the row band
            {16, 5, 80, 60, 14, 0},   // a text below the row band
        };
        size_t nextText = 0;
        for (const Object& o : objects) {
            builder->Add(o.kind, o.left, o.top, o.width, o.height);
            builder->Column(ObjectColumnContainer, o.container != 0 ? o.container : rows);
            if (o.kind == 16 && nextText < texts.size() && !texts[nextText++].empty())
                builder->TypedText(14, texts[nextText - 1]);
        }
        // The field's index may have moved with the background objects.
        return RowsFieldIndex();
    }
    // The index of the class's (last) repeating-row field; 0 without one.
    int16_t RowsFieldIndex() {
        ClassObjectIterator& it = builder->Iterator();
        int16_t found = 0;
        for (int32_t index = 1; index <= it.FieldCount(); ++index)
            if (it.SeekIndex(index) && it.IsRepeatingRowField())
                found = static_cast<int16_t>(index);
        return found;
    }
    RepeatingRowField* Build(int16_t index) {
        ClassObjectIterator& it = builder->Iterator();
        it.SetOwnerObject(static_cast<VisualObject*>(window));
        EXPECT_TRUE(it.SeekIndex(index));
        VisualObject* object = nullptr;
        EXPECT_TRUE(TheFieldFactory().CreateField(it, owner, object, true, 0, 0, nullptr));
        EXPECT_EQ(it.CurrentIndex(), index);
        auto* rows = dynamic_cast<RepeatingRowField*>(object);
        EXPECT_NE(rows, nullptr);
        if (rows != nullptr)
            window->LinkChild(rows, nullptr);
        return rows;
    }
    static std::vector<VisualObject*> Children(const RepeatingRowField& rows) {
        std::vector<VisualObject*> children;
        for (VisualObject* child = rows.NextChild(nullptr); child != nullptr; child = rows.NextChild(child))
            children.push_back(child);
        return children;
    }

    // The texts of the three text objects (none when empty).
    std::vector<std::string> texts;
};

} // namespace repeating_row_test

namespace repeating_row_test {

// The file class whose variables the row fields show (numbers 1 to 8) and
// the list variable the field shows.
constexpr int32_t RowVariablesGroup = 9;
constexpr int16_t RowListVariable = 10;

// The field of RowsClassTest over a list of lines of three number columns,
// its three row-band entry fields showing the columns.
class RowsOverListTest : public RowsClassTest {
protected:
    void SetUp() override {
        RowsClassTest::SetUp();
        if (HasFatalFailure())
            return;
        field_test::DefineValuesClass(RowVariablesGroup, RowListVariable);
    }

    static VariableReference Variable(int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(ItemAddress());
        reference.m_group = RowVariablesGroup;
        reference.m_field = field;
        return reference;
    }
    // The list variable holds lines 1 to count; line n has n, n x 10 and
    // n x 100 in its columns, made from variables 1 to 3.
    static void FillList(int32_t count) {
        ListHandle made;
        ASSERT_EQ(made.ResetList(0), 0);
        for (int16_t column = 1; column <= 3; ++column) {
            VariableReference reference = Variable(column);
            ASSERT_EQ(made.AddColumnFromReference(column, &reference, 0), column);
        }
        ASSERT_EQ(made.SetLineCount(count), 0);
        for (int32_t line = 1; line <= count; ++line)
            for (int16_t column = 1; column <= 3; ++column) {
                FullValueCell value;
                value.SetNumber(line * (column == 1 ? 1 : column == 2 ? 10 : 100), 0);
                made.SetCellValue(line, column, value, false);
            }
        FullValueCell held;
        held.SetList(made.List(), true);
        VariableReference list = Variable(RowListVariable);
        SetVariableValue(list, held, false);
    }
    // The field built, its row children bound to the columns and itself to
    // the list.
    RepeatingRowField* BuildOverList(int32_t flags, int32_t options, const Layout& layout) {
        RepeatingRowField* rows = Build(MakeClass(flags, options, LayoutBytes(layout)));
        if (rows == nullptr)
            return nullptr;
        int16_t column = 0;
        for (VisualObject* child : Children(*rows))
            if ((child->m_rowFlags & RowBandRows) != 0)
                if (auto* entry = dynamic_cast<EntryField*>(child))
                    entry->Binding().SetDataName(Variable(++column));
        rows->Binding().SetDataName(Variable(RowListVariable));
        rows->OnDataChanged(true);
        return rows;
    }
};

// The field of RowsOverListTest over five lines, with both bands and the
// sample layout; its overrides set from an integer or a text and read back
// as an integer.
class RowOverridesTest : public RowsOverListTest {
protected:
    void SetUp() override {
        RowsOverListTest::SetUp();
        if (HasFatalFailure())
            return;
        FillList(5);
        rows = BuildOverList(0, BothBands, SampleLayout());
        ASSERT_NE(rows, nullptr);
    }
    bool SetN(int16_t object, int32_t line, int32_t property, int32_t n) {
        FullValueCell value;
        value.SetInteger(n);
        int16_t error = 0;
        return rows->SetRowProperty(object, line, property, value, error);
    }
    bool SetS(int16_t object, int32_t line, int32_t property, const std::string& text) {
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        int16_t error = 0;
        return rows->SetRowProperty(object, line, property, value, error);
    }
    // The override as an integer, or -1 without one.
    int32_t Get(int16_t object, int32_t line, int32_t property) {
        FullValueCell value;
        return rows->GetRowProperty(object, line, property, value) ? value.GetInteger() : -1;
    }

    RepeatingRowField* rows = nullptr;
};

} // namespace repeating_row_test
