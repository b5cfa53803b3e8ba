// Grid line objects: one object of a live repeating-row field of 20 lines
// on one line, named by number or by field ident;
// its per-line values read and assigned, which properties a line may
// change, and the objects and lines that make no item.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"
#include "data/context/data_facade.h"
#include "fields/items/grid_line_object_item.h"
#include "fields/items/window_instance_items.h"
#include "fields/row_properties.h"
#include "notation/core/notation_item.h"
#include "shell/app/application_record.h"
#include "tests/fields/repeating_row_fixture.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/window_instance.h"

namespace {

using namespace repeating_row_test;

constexpr int32_t Lines = 20;

class GridLineObjectsTest : public RowsOverListTest {
protected:
    void SetUp() override {
        RowsOverListTest::SetUp();
        if (HasFatalFailure())
            return;
        FillList(Lines);
        rows = BuildOverList(0, BothBands, SampleLayout());
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->LineCount(), Lines);
    }

    // The item for the object and line given as the two arguments (null
    // when none is made); the error number it left.
    std::unique_ptr<ClassObjectItem> Make(ValueCell& object, int32_t line, bool background) {
        ApplicationRecord::SetErrorCodeAndText(0, nullptr);
        FullValueCell lineCell;
        lineCell.SetInteger(line);
        std::vector<ValueCell*> cells{&object, &lineCell};
        NotationItem* owner = MakePlainItem(481);
        NotationCallRecord record;
        record.head = owner;
        record.caller = &caller;
        record.arguments = cells.data();
        record.argumentCount = -2;
        NotationItem* made = MakeClassObjectItem(nullptr, rows, background, owner, record, 481);
        delete owner;
        return std::unique_ptr<ClassObjectItem>(static_cast<ClassObjectItem*>(made));
    }
    std::unique_ptr<ClassObjectItem> ByNumber(int32_t number, int32_t line, bool background = false) {
        FullValueCell value;
        value.SetInteger(number);
        return Make(value, line, background);
    }
    static int32_t ErrorNumber() {
        int32_t number = 0;
        String255 text;
        ApplicationRecord::GetErrorCodeAndText(number, text);
        return number;
    }
    int32_t Ask(NotationItem& item, int16_t p, int16_t c, ValueCell* argument, FullValueCell& result) {
        ValueCell* cells[] = {argument};
        item.Invoke(p, c, 0, caller, NotationAnyType, NotationAnySubtype,
                    argument != nullptr ? cells : nullptr, argument != nullptr ? -1 : 0, result, 0);
        return result.GetInteger();
    }
    int32_t Integer(NotationItem& item, int16_t p, int16_t c = 0) {
        FullValueCell result;
        const int32_t n = Ask(item, p, c, nullptr, result);
        result.Release();
        return n;
    }
    int32_t Assign(NotationItem& item, int16_t p, int32_t n) {
        FullValueCell value, result;
        value.SetInteger(n);
        const int32_t answer = Ask(item, p, PropertyAssign, &value, result);
        result.Release();
        return answer;
    }
    // The index of the first object of the type (a background one when
    // asked) and its field ident.
    int32_t IndexOfType(int16_t type, bool background, int32_t* ident = nullptr) {
        // The class as the field reads it.
        ClassObjectIterator it(rows->ClassAddress(), false);
        it.SeekIndex(0);
        while (it.Next())
            if (it.ObjectType() == type && it.IsBackgroundObject() == background) {
                if (ident != nullptr)
                    *ident = it.CurrentFieldIdent();
                return it.CurrentIndex();
            }
        return 0;
    }

    ItemAddress caller;
    RepeatingRowField* rows = nullptr;
};

TEST_F(GridLineObjectsTest, ObjectsAreNamedByNumberOrByIdentOnTheirSide) {
    int32_t entryIdent = 0;
    const int32_t entry = IndexOfType(ObjectTypeEntry, false, &entryIdent);
    ASSERT_GT(entry, 0);
    // The class holds no background objects: a number asked among them
    // looks past 0x4000 and finds none, where the same number finds the
    // field.
    EXPECT_EQ(ByNumber(entry, 3)->ObjectIndex(), entry);
    EXPECT_EQ(ByNumber(entry, 3, true), nullptr);
    EXPECT_EQ(ErrorNumber(), ErrorNoGridLineObject);
    EXPECT_EQ(ByNumber(5, 3, true), nullptr);

    // A field ident is taken only on the side the flag asks for.
    EXPECT_EQ(ByNumber(entryIdent, 1)->ObjectIndex(), entry);
    EXPECT_EQ(ByNumber(entryIdent, 1, true), nullptr);
    EXPECT_EQ(ByNumber(9999, 1), nullptr);

    // A name that does not parse leaves the parser's error; an empty one
    // names nothing.
    FullValueCell broken;
    broken.SetData(TypeCharacter, "(((", 3, 0);
    EXPECT_EQ(Make(broken, 4, false), nullptr);
    EXPECT_NE(ErrorNumber(), 0);
    EXPECT_NE(ErrorNumber(), ErrorNoGridLineObject);
    broken.Release();
    FullValueCell empty;
    empty.SetData(TypeCharacter, "", 0, 0);
    EXPECT_EQ(Make(empty, 4, false), nullptr);
    EXPECT_EQ(ErrorNumber(), ErrorNoGridLineObject);
}

TEST_F(GridLineObjectsTest, ALineOutsideOneTo32767MakesNoItemAndChangesNoLine) {
    const int32_t entry = IndexOfType(ObjectTypeEntry, false);
    // 70000 and 65537 kept in 16 bits would be lines 4464 and 1.
    for (int32_t line : {0, -1, 70000, 65537, 32768}) {
        EXPECT_EQ(ByNumber(entry, line), nullptr) << line;
        EXPECT_EQ(ErrorNumber(), ErrorNoGridLineObject) << line;
    }
    auto first = ByNumber(entry, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Integer(*first, RowPropertyForeColour), 0);
    FullValueCell none;
    EXPECT_FALSE(rows->GetRowProperty(static_cast<int16_t>(entry), 1, RowPropertyForeColour, none));
    EXPECT_NE(ByNumber(entry, LastGridLine), nullptr);
}

TEST_F(GridLineObjectsTest, AValueOfOneLineIsReadBackThereOnlyAndALineBeyondTheFieldTakesNone) {
    const int32_t entry = IndexOfType(ObjectTypeEntry, false);
    auto seventh = ByNumber(entry, 7);
    auto eighth = ByNumber(entry, 8);
    auto beyond = ByNumber(entry, Lines + 5);
    ASSERT_NE(seventh, nullptr);
    ASSERT_NE(beyond, nullptr);
    EXPECT_EQ(Assign(*seventh, RowPropertyForeColour, 12), 1);
    EXPECT_EQ(ErrorNumber(), 0);
    EXPECT_EQ(Integer(*seventh, RowPropertyForeColour), 12);
    EXPECT_EQ(Integer(*eighth, RowPropertyForeColour), 0);
    // A refused value stores nothing: fill patterns run to 16.
    EXPECT_EQ(Assign(*seventh, RowPropertyFillPattern, 17), 0);
    EXPECT_EQ(Assign(*seventh, RowPropertyFillPattern, 16), 1);
    EXPECT_EQ(Integer(*seventh, RowPropertyFillPattern), 16);
    EXPECT_EQ(Assign(*beyond, RowPropertyForeColour, 12), 0);
    EXPECT_EQ(Integer(*beyond, RowPropertyForeColour), 0);

    // Two items of one object and line are the same; the copy keeps them.
    EXPECT_TRUE(seventh->Equals(nullptr, ByNumber(entry, 7).get()));
    EXPECT_FALSE(seventh->Equals(nullptr, eighth.get()));
    std::unique_ptr<NotationItem> copy(seventh->Clone());
    EXPECT_EQ(Integer(*copy, RowPropertyForeColour), 12);
}

TEST_F(GridLineObjectsTest, WhatALineMayChangeFollowsTheObjectsType) {
    struct Case {
        int16_t type;
        bool background;
        int16_t property;
        int32_t assignable;
    };
    const Case cases[] = {
        {ObjectTypeEntry, false, 250, 1},      {ObjectTypeEntry, false, 443, 1},
        {ObjectTypeEntry, false, 461, 0},      {ObjectTypePushButton, false, 461, 1},
        {ObjectTypeEntry, false, 451, 1},      {ObjectTypePushButton, false, 451, 0},
        {ObjectTypePushButton, false, 460, 1}, {ObjectTypePushButton, false, 456, 0},
        {ObjectTypeEntry, false, 508, 1},      {1, false, 462, 0},
        {ObjectTypeEntry, false, 725, 1},      {ObjectTypeEntry, false, 1, 0},
    };
    for (const Case& c : cases) {
        const int32_t index = IndexOfType(c.type, c.background);
        ASSERT_GT(index, 0) << c.type;
        const int32_t number = c.background ? index - BackgroundIndexBase : index;
        auto item = ByNumber(number, 2, c.background);
        ASSERT_NE(item, nullptr) << c.type;
        EXPECT_EQ(Integer(*item, c.property, PropertyCanAssign), c.assignable)
            << "type " << c.type << " property " << c.property;
    }
}

TEST_F(GridLineObjectsTest, AnItemOfAFieldThatIsGoneAnswersNothingOfItsOwn) {
    const int32_t entry = IndexOfType(ObjectTypeEntry, false);
    auto item = ByNumber(entry, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Assign(*item, RowPropertyForeColour, 12), 1);
    window->UnlinkChild(rows);
    delete rows;
    rows = nullptr;
    EXPECT_EQ(item->LiveContainer(), nullptr);
    EXPECT_EQ(Assign(*item, RowPropertyForeColour, 12), 0);
    EXPECT_EQ(Integer(*item, 250, PropertyCanAssign), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// The same objects reached the way a method reaches them: 481 and 484 of the
// repeating-row field of an open window, asked with the object and the
// line.

namespace {

constexpr int16_t VariableRows = 1, VariableAmount = 2, VariableCount = 3;

class GridLineObjectsInAWindowTest : public WindowRunTest {
protected:
    void SetUp() override {
        WindowRunTest::SetUp();
        if (HasFatalFailure())
            return;
        caller.m_library = m_library;
        DefineVariables();
        FillRows(Lines);
        const int32_t item = Create(m_library, "Lines", ClassTypeWindow);
        {
            row_layout_bytes::Layout layout;
            layout.title = "T";
            layout.ends[0] = 60;
            layout.ends[1] = 100;
            layout.ends[2] = 140;
            const std::vector<uint8_t> text = row_layout_bytes::LayoutBytes(layout);
            test_support::WindowClassBuilder builder(m_library, item);
            rowsIndex = builder.Add(ObjectTypeRepeatingRow, 10, 10, 300, 200);
            builder.Text(1, std::string(text.begin(), text.end()));
            builder.Variable(Variable(VariableRows));
            for (int16_t n = 0; n < 2; ++n) {
                builder.Add(n == 0 ? ObjectTypeEntry : ObjectTypePushButton, static_cast<int16_t>(5 + 90 * n),
                            105, 60, 16);
                builder.Column(ObjectColumnContainer, rowsIndex);
                if (n == 0)
                    builder.Variable(Variable(VariableAmount));
            }
            ClassObjectIterator& it = builder.Iterator();
            ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 105, 200, 14, 60, true), 0);
            it.SetColumn(ObjectColumnContainer, rowsIndex);
            textIndex = it.CurrentIndex();
            it.Save(true);
        }
        window = new WindowInstance(m_library, item, true, nullptr);
        m_display.Pump();
        rows = dynamic_cast<RepeatingRowField*>(window->FindFieldByNumber(rowsIndex));
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->LineCount(), Lines);
        field.reset(MakeFieldInstanceItem(caller, window, rowsIndex, false, nullptr, 0));
    }
    void TearDown() override {
        field.reset();
        CloseWindow(window);
        WindowRunTest::TearDown();
    }
    VariableReference Variable(int16_t n) const {
        VariableReference reference;
        reference.Init();
        reference.m_library = m_library;
        reference.m_group = GroupLibraryVariables;
        reference.m_field = n;
        return reference;
    }
    // The list variable Rows, its lines of Amount and Count, named.
    void DefineVariables() {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        const char* names[] = {"Rows", "Amount", "Count"};
        for (int16_t n = 1; n <= 3; ++n) {
            FieldType type;
            type.valueType = n == VariableRows ? TypeList : TypeNumber;
            definition->SetFieldType(n, type);
            definition->SetFieldName(n, String255(names[n - 1]));
        }
        ItemAddress scope;
        scope.m_library = m_library;
        CurrentDataContext()->FindFileClassEntry(scope, GroupLibraryVariables)->SetDefinitions(definition);
    }
    void FillRows(int32_t count) {
        ListHandle made;
        ASSERT_EQ(made.ResetList(0), 0);
        for (int16_t column : {VariableAmount, VariableCount}) {
            VariableReference reference = Variable(column);
            ASSERT_GT(made.AddColumnFromReference(static_cast<int16_t>(column - 1), &reference, 0), 0);
        }
        ASSERT_EQ(made.SetLineCount(count), 0);
        FullValueCell held;
        held.SetList(made.List(), true);
        VariableReference list = Variable(VariableRows);
        SetVariableValue(list, held, false);
    }
    // 481 (or 484 for a background object) of the field with the object and
    // the line.
    std::unique_ptr<NotationItem> Object(ValueCell& object, int32_t line, bool background = false) {
        FullValueCell lineCell, result;
        lineCell.SetInteger(line);
        ValueCell* cells[] = {&object, &lineCell};
        field->Invoke(background ? 484 : 481, 0, 0, caller, NotationAnyType, NotationAnySubtype, cells, -2,
                      result, 0);
        NotationItem* held = result.Type() == TypeObject ? HeldItem(result) : nullptr;
        std::unique_ptr<NotationItem> copy(held != nullptr ? held->CloneChain() : nullptr);
        result.Release();
        return copy;
    }
    int32_t Ask(NotationItem& item, int16_t p, int16_t c, int32_t argument = 0) {
        FullValueCell value, result;
        value.SetInteger(argument);
        ValueCell* cells[] = {&value};
        item.Invoke(p, c, 0, caller, NotationAnyType, NotationAnySubtype,
                    c == PropertyAssign ? cells : nullptr, c == PropertyAssign ? -1 : 0, result, 0);
        const int32_t n = result.GetInteger();
        result.Release();
        return n;
    }

    ItemAddress caller;
    WindowInstance* window = nullptr;
    RepeatingRowField* rows = nullptr;
    std::unique_ptr<NotationItem> field;
    int16_t rowsIndex = 0;
    int16_t textIndex = 0;
};

TEST_F(GridLineObjectsInAWindowTest, AFieldNamedByItsDataAndATextByNumberTakeValuesOfOneLine) {
    FullValueCell name;
    name.SetData(TypeCharacter, "Amount", 6, 0);
    const LiveObjectId asked = field->Id();
    auto amount = Object(name, 7);
    name.Release();
    ASSERT_NE(amount, nullptr);
    // The field's item asked keeps its own chain: the answer released, it
    // is still there.
    ASSERT_TRUE(IsLiveObject(asked, LiveObjectKind::OwnerObject));
    ASSERT_EQ(amount->Kind(), NotationClassObjectItem);
    auto* object = static_cast<ClassObjectItem*>(amount.get());
    EXPECT_EQ(object->Line(), 7);
    EXPECT_EQ(Ask(*amount, RowPropertyForeColour, PropertyAssign, 12), 1);
    FullValueCell stored;
    ASSERT_TRUE(
        rows->GetRowProperty(static_cast<int16_t>(object->ObjectIndex()), 7, RowPropertyForeColour, stored));
    EXPECT_EQ(stored.GetInteger(), 12);
    EXPECT_EQ(Ask(*amount, RowPropertyForeColour, 0), 12);

    // A name of data no field of the row shows names nothing.
    FullValueCell count;
    count.SetData(TypeCharacter, "Count", 5, 0);
    EXPECT_EQ(Object(count, 7), nullptr);
    count.Release();

    // The text is background object 1 of the field; as a field number 1 is
    // another object, and number 5 among the background objects is none.
    ASSERT_GT(textIndex, BackgroundIndexBase);
    FullValueCell one, five;
    one.SetInteger(textIndex - BackgroundIndexBase);
    five.SetInteger(5);
    auto text = Object(one, 3, true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(static_cast<ClassObjectItem*>(text.get())->ObjectIndex(), textIndex);
    EXPECT_EQ(Object(five, 3, true), nullptr);
    struct Case {
        int16_t property;
        int32_t assignable;
    };
    // What a line may change of a background text.
    for (const Case& c :
         {Case{250, 1}, Case{443, 0}, Case{446, 0}, Case{465, 1}, Case{416, 1}, Case{508, 0}, Case{461, 0}})
        EXPECT_EQ(Ask(*text, c.property, PropertyCanAssign), c.assignable) << c.property;
    EXPECT_EQ(Ask(*amount, 461, PropertyCanAssign), 0);
    EXPECT_EQ(Ask(*amount, 443, PropertyCanAssign), 1);

    // The line past the 16-bit lines makes no item.
    FullValueCell again;
    again.SetData(TypeCharacter, "Amount", 6, 0);
    EXPECT_EQ(Object(again, 70000), nullptr);
    again.Release();
}

} // namespace
