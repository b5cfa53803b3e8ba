// The fields of an open window changed at run time: copied in from another
// window or in place of a field, inserted, built again, written out as a
// class; the numbers by which fields are found through it, the list-line
// fields after a radio group, the scroll range and the window's options.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "fields/field_factory.h"
#include "method/command_table.h"
#include "method/method_code.h"
#include "method/run/execution_context.h"
#include "method/run/method_queue.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "shell/native_windows/native_window.h"
#include "tests/library/library_fixture.h"
#include "tests/support/field_records_fixture.h"
#include "tests/support/window_class_builder.h"
#include "tests/windows/window_run_fixture.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"
#include "windows/window_fields.h"
#include "windows/window_instance.h"

namespace {

using test_support::WindowClassBuilder;

// The methods of the classes here hold one line that never runs.
constexpr uint16_t AnyCommand = 400;

// A rectangle's sides, for comparing.
std::vector<int> Sides(Rect rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// A field that counts how often it is told its data changed.
class RefreshCounter : public VisualObject {
public:
    RefreshCounter(int32_t ident, Rect rect) : VisualObject(ObjectKindTextEdit, ident, nullptr, rect) {}
    void OnDataChanged(bool) override { ++refreshed; }
    int refreshed = 0;
};

// A list cell of a repeating-row field: it names a list variable.
class ListCell : public VisualObject {
public:
    explicit ListCell(const VariableReference& list)
        : VisualObject(ObjectKindList, 1001, nullptr, Rect::Make(0, 0, 20, 80)) {
        m_list.Init();
        m_list.CopyFrom(list);
    }
    ~ListCell() override { m_list.Clear(); }
    bool GetDataReference(VariableReference& out) const override {
        out.CopyFrom(m_list);
        return true;
    }

private:
    VariableReference m_list;
};

class WindowFieldsChangeTest : public WindowRunTest {
protected:
    void TearDown() override {
        for (WindowInstance* open : m_windows)
            if (open->m_nativeWindow != nullptr) {
                NativeWindow* native = open->m_nativeWindow;
                native->Destroy();
                delete native;
            }
        WindowRunTest::TearDown();
    }
    // A class of count entry fields, field n at left 10 and top 30 n - 20,
    // with methods 1 to count.
    int32_t MakeFields(const char* name, int16_t count, bool methods = true) {
        int32_t item = Create(m_library, name, ClassTypeWindow);
        {
            WindowClassBuilder builder(m_library, item);
            for (int16_t n = 0; n < count; ++n)
                builder.Add(0, 10, static_cast<int16_t>(10 + 30 * n), 140, 20);
            builder.Iterator().Save(true);
        }
        if (methods)
            for (int16_t n = 1; n <= count; ++n)
                StoreMethod(item, n, AnyCommand);
        return item;
    }
    WindowInstance* Open(int32_t item) {
        auto* window = new WindowInstance(m_library, item, true, nullptr);
        m_windows.push_back(window);
        m_display.Pump();
        return window;
    }
    static VisualObject* Child(WindowInstance* window, int n) {
        VisualObject* child = window->FirstChild();
        for (int i = 1; i < n && child != nullptr; ++i)
            child = window->NextChild(child);
        return child;
    }
    static std::vector<int32_t> Idents(WindowInstance* window) {
        std::vector<int32_t> idents;
        for (VisualObject* child = window->FirstChild(); child != nullptr; child = window->NextChild(child))
            idents.push_back(child->m_fieldId);
        return idents;
    }
    // The method the field of the order number runs.
    static int16_t MethodOf(WindowInstance* window, int16_t n) {
        Library* library = nullptr;
        int32_t classItem = 0;
        int16_t method = 0;
        window->GetFieldClassReference(n, library, classItem, method, false);
        return method;
    }

    std::vector<WindowInstance*> m_windows;
};

TEST_F(WindowFieldsChangeTest, AFieldCopiedInFrontMovesTheOrderNumbersButNotTheIdents) {
    WindowInstance* window = Open(MakeFields("Five", 5));
    std::vector<int32_t> before = Idents(window);
    ASSERT_EQ(before.size(), 5u);
    VisualObject* third = Child(window, 3);
    // Field 5 goes in front of field 1 and runs the method it ran there.
    EXPECT_EQ(window->ForFieldClassReference(*window, 5, true, 1, true), 1);
    EXPECT_EQ(window->ChildCount(), 6);
    EXPECT_EQ(window->WorkingCopy().FieldCount(), 6);
    VisualObject* copy = Child(window, 1);
    EXPECT_EQ(window->FindFieldByNumber(1), copy);
    EXPECT_EQ(window->OrderNumberOfField(*copy), 1);
    EXPECT_EQ(Sides(copy->m_rect), Sides(Child(window, 6)->m_rect));
    EXPECT_EQ(MethodOf(window, 1), 5);
    // An ident finds the field it named; an order number the field now in
    // that place.
    EXPECT_EQ(window->FindFieldByNumber(third->m_fieldId), third);
    EXPECT_EQ(window->FindFieldByNumber(4), third);
    EXPECT_EQ(window->FindFieldByNumber(3), Child(window, 3));
    EXPECT_NE(window->FindFieldByNumber(3), third);
    // At the start with target 0.
    EXPECT_EQ(window->ForFieldClassReference(*window, 2, true, 0, false), 1);
    EXPECT_EQ(window->ChildCount(), 7);
    EXPECT_EQ(window->FindFieldByNumber(1), window->FirstChild());
}

TEST_F(WindowFieldsChangeTest, AnIteratorCopiedFromTheWorkingCopyNamesTheWindowsClass) {
    // Texts of the window's objects are compiled in the scope the iterator
    // names: the class, never the working copy's own content.
    WindowInstance* window = Open(MakeFields("Scope", 2, false));
    ItemAddress expected;
    expected.SetFromLibraryItem(m_library, window->ClassItem());
    ClassObjectIterator copy;
    ASSERT_EQ(copy.CopyFrom(window->WorkingCopy()), 0);
    for (const ItemAddress* address : {&window->WorkingCopy().GetClassAddress(), &copy.GetClassAddress()}) {
        EXPECT_EQ(address->m_library, expected.m_library);
        EXPECT_EQ(address->m_word1, expected.m_word1);
        EXPECT_EQ(address->m_word2, expected.m_word2);
    }
}

TEST_F(WindowFieldsChangeTest, AReplacedFieldKeepsItsIdentSoReferencesFindTheNewOne) {
    WindowInstance* window = Open(MakeFields("Replace", 4));
    int32_t ident = Child(window, 2)->m_fieldId;
    Rect fourth = Child(window, 4)->m_rect;
    EXPECT_EQ(window->ForFieldClassReference(*window, 4, false, 2, true), 2);
    EXPECT_EQ(window->ChildCount(), 4);
    EXPECT_EQ(window->WorkingCopy().FieldCount(), 4);
    VisualObject* replacement = window->FindFieldByNumber(ident);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement, Child(window, 2));
    EXPECT_EQ(Sides(replacement->m_rect), Sides(fourth));
    EXPECT_EQ(window->FindFieldByNumber(2), replacement);
    EXPECT_EQ(MethodOf(window, 2), 4);
    // The working copy, not the stored class, took the change.
    ClassObjectIterator stored(m_library, window->ClassItem(), false);
    ASSERT_TRUE(stored.SeekIndex(2));
    EXPECT_EQ(stored.GetColumn(ObjectColumnTop), 40);
}

TEST_F(WindowFieldsChangeTest, AnIdentFindsTheFieldThatCarriesItNowAfterEachChangeOfTheList) {
    WindowInstance* window = Open(MakeFields("Found", 3, false));
    VisualObject* second = Child(window, 2);
    const int32_t ident = second->m_fieldId;
    ASSERT_EQ(window->FindFieldByNumber(ident), second);
    // Replaced: the new object is found, not the one that left.
    auto* replacement = new RefreshCounter(ident, second->m_rect);
    window->ReplaceChild(replacement, second);
    delete second;
    EXPECT_EQ(window->FindFieldByNumber(ident), replacement);
    EXPECT_EQ(window->FindFieldByNumber(2), replacement);
    // Taken out of the list, it is found no more, though it lives.
    window->UnlinkChild(replacement);
    EXPECT_EQ(window->FindFieldByNumber(ident), nullptr);
    window->LinkChild(replacement, Child(window, 2));
    EXPECT_EQ(window->FindFieldByNumber(ident), replacement);
    // Given another ident, it answers for that one only.
    replacement->m_fieldId = ident + 1000;
    EXPECT_EQ(window->FindFieldByNumber(ident), nullptr);
    EXPECT_EQ(window->FindFieldByNumber(ident + 1000), replacement);
    // Deleted, and another object with the ident linked in its place.
    delete replacement;
    EXPECT_EQ(window->FindFieldByNumber(ident + 1000), nullptr);
    auto* another = new RefreshCounter(ident + 1000, Rect::Make(0, 0, 10, 10));
    window->LinkChild(another, nullptr);
    EXPECT_EQ(window->FindFieldByNumber(ident + 1000), another);
    EXPECT_EQ(window->ChildCount(), 3);
}

TEST_F(WindowFieldsChangeTest, AFieldFromAnotherWindowClassRunsItsOwnClasssMethod) {
    int32_t first = MakeFields("First", 2);
    int32_t second = MakeFields("Second", 3);
    WindowInstance* target = Open(first);
    WindowInstance* source = Open(second);
    EXPECT_EQ(target->ForFieldClassReference(*source, 3, true, 2, true), 2);
    Library* library = nullptr;
    int32_t classItem = 0;
    int16_t method = 0;
    ASSERT_TRUE(target->GetFieldClassReference(2, library, classItem, method, true));
    EXPECT_EQ(classItem, second);
    EXPECT_EQ(method, 3);
    // Field 3 (formerly 2) still runs the window's own method of its
    // number.
    ASSERT_TRUE(target->GetFieldClassReference(3, library, classItem, method, false));
    EXPECT_EQ(classItem, first);
}

TEST_F(WindowFieldsChangeTest, InsertedObjectsTakeTheirPlaceAndTheClassLimitRefusesMore) {
    WindowInstance* window = Open(MakeFields("Insert", 3, false));
    int32_t third = Child(window, 3)->m_fieldId;
    EXPECT_EQ(window->InsertObject(true, 3, ObjectTypeEntry, Rect::Make(200, 10, 300, 30), true, false, 0),
              3);
    EXPECT_EQ(window->ChildCount(), 4);
    VisualObject* inserted = Child(window, 3);
    // Its ident is one no other field has.
    std::vector<int32_t> idents = Idents(window);
    EXPECT_EQ(std::count(idents.begin(), idents.end(), inserted->m_fieldId), 1);
    EXPECT_EQ(window->FindFieldByNumber(3), inserted);
    EXPECT_EQ(inserted->m_storedHidden, 1);
    EXPECT_EQ(inserted->m_storedDisabled, 1);
    EXPECT_EQ(window->FindFieldByNumber(4)->m_fieldId, third);
    // The scroll range grew to hold it.
    int32_t minimum = 0, maximum = 0;
    window->GetScrollRange(false, minimum, maximum);
    EXPECT_EQ(maximum, WindowInstance::RoundScrollEdge(300));
    // A background object goes to the background list and builds no field.
    int16_t text =
        window->InsertObject(true, 0, ObjectTypeText, Rect::Make(10, 200, 80, 220), false, true, 0);
    EXPECT_GT(text, BackgroundIndexBase);
    EXPECT_EQ(window->ChildCount(), 4);
    window->InvalidateBackgroundObject(text);
    // A field in place of the text: the text goes, the fields stay.
    int32_t backgrounds = window->WorkingCopy().BackgroundCount();
    EXPECT_EQ(
        window->InsertObject(false, text, ObjectTypeEntry, Rect::Make(10, 240, 80, 260), false, true, 0), 5);
    EXPECT_EQ(window->WorkingCopy().BackgroundCount(), backgrounds - 1);
    EXPECT_EQ(window->WorkingCopy().FieldCount(), 5);
    EXPECT_EQ(window->ChildCount(), 5);

    WindowInstance* full = Open(MakeFields("Full", static_cast<int16_t>(MaximumWindowFields), false));
    ASSERT_EQ(full->ChildCount(), MaximumWindowFields);
    EXPECT_EQ(full->InsertObject(true, 1, ObjectTypeEntry, Rect::Make(0, 0, 10, 10), false, true, 0), 0);
    EXPECT_EQ(full->ChildCount(), MaximumWindowFields);
    EXPECT_EQ(full->WorkingCopy().FieldCount(), MaximumWindowFields);
}

TEST_F(WindowFieldsChangeTest, ARebuiltFieldShowsTheWorkingCopyInItsPlace) {
    WindowInstance* window = Open(MakeFields("Rebuild", 3));
    VisualObject* old = Child(window, 2);
    int32_t ident = old->m_fieldId;
    window->SetFieldClassReference(2, m_library, window->ClassItem(), 3);
    ASSERT_TRUE(window->WorkingCopy().SeekIndex(2));
    window->WorkingCopy().SetColumn(ObjectColumnLeft, 77);
    ASSERT_TRUE(window->RebuildField(2));
    VisualObject* rebuilt = Child(window, 2);
    EXPECT_EQ(rebuilt->m_fieldId, ident);
    Rect wanted{};
    window->WorkingCopy().SeekIndex(2);
    window->WorkingCopy().GetRectangle(wanted);
    EXPECT_EQ(Sides(rebuilt->m_rect), Sides(wanted));
    EXPECT_NE(Sides(rebuilt->m_rect), Sides(Child(window, 3)->m_rect));
    EXPECT_EQ(window->ChildCount(), 3);
    EXPECT_EQ(MethodOf(window, 2), 3);
    EXPECT_FALSE(window->RebuildField(4));
}

TEST_F(WindowFieldsChangeTest, AListLineFieldAfterARadioGroupIsRefreshedWhenTheGroupChanges) {
    VariableReference choice;
    OneLibraryVariable(TypeNumber, 10, choice);
    int32_t item = Create(m_library, "Radio", ClassTypeWindow);
    {
        WindowClassBuilder builder(m_library, item);
        for (int16_t n = 0; n < 3; ++n) {
            builder.Add(2, 10, static_cast<int16_t>(10 + 25 * n), 100, 20);
            builder.Variable(choice);
        }
        builder.Add(0, 10, 100, 140, 20);
        builder.Options({FieldOptionListLine});
        builder.Add(0, 10, 130, 140, 20);
        builder.Options({FieldOptionListLine});
        builder.Iterator().Save(true);
    }
    WindowInstance* window = Open(item);
    ASSERT_EQ(window->ChildCount(), 5);
    ASSERT_EQ(Child(window, 1)->m_kindCode, 1026);
    std::vector<RefreshCounter*> counters;
    for (int n : {4, 5}) {
        VisualObject* field = Child(window, n);
        auto* counter = new RefreshCounter(field->m_fieldId, field->m_rect);
        window->ReplaceChild(counter, field);
        delete field;
        counters.push_back(counter);
    }
    // The first button of the group: the others are passed over.
    window->RefreshDependentFieldsAfter(*Child(window, 1));
    EXPECT_EQ(counters[0]->refreshed, 1);
    EXPECT_EQ(counters[1]->refreshed, 1);
    // A list-line field itself refreshes those after it.
    window->RefreshDependentFieldsAfter(*counters[0]);
    EXPECT_EQ(counters[0]->refreshed, 1);
    EXPECT_EQ(counters[1]->refreshed, 2);
    window->RefreshAllFieldData();
    EXPECT_EQ(counters[0]->refreshed, 2);
    EXPECT_EQ(counters[1]->refreshed, 3);
}

TEST_F(WindowFieldsChangeTest, TheLayoutBecomesAClassWithTheCurrentRectangles) {
    int32_t item = MakeFields("Layout", 2, false);
    {
        ClassObjectIterator it(m_library, item, false);
        ClassDefinition::SetColumn13(it, 7);
        it.Save(true);
    }
    WindowInstance* window = Open(item);
    // The working copy holds the class's properties.
    EXPECT_EQ(ClassDefinition::GetColumn13(window->WorkingCopy()), 7);
    VisualObject* second = Child(window, 2);
    Rect moved = Rect::Make(40, 90, 200, 110);
    second->SetRequestedRect(moved);
    MemoryBlock block;
    ASSERT_EQ(window->BuildClassFromLayout(block), 0);
    ASSERT_GT(block.Length(), 0);
    MemoryBlock* holder = &block;
    int16_t error = 0;
    ClassObjectIterator built(holder, m_library, false, &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(built.FieldCount(), 2);
    ASSERT_TRUE(built.SeekIndex(2));
    Rect rect{};
    built.GetRectangle(rect);
    EXPECT_EQ(Sides(rect), Sides(moved));
    ASSERT_TRUE(built.SeekIndex(1));
    built.GetRectangle(rect);
    Rect first{};
    window->WorkingCopy().SeekIndex(1);
    window->WorkingCopy().GetRectangle(first);
    EXPECT_EQ(Sides(rect), Sides(first));
    EXPECT_EQ(ClassDefinition::GetColumn13(built), 7);
    Rect windowRect{};
    ClassDefinition::GetWindowRect(built, windowRect);
    EXPECT_GT(windowRect.right - windowRect.left, 0);
    // The stored class is as it was.
    ClassObjectIterator stored(m_library, item, false);
    ASSERT_TRUE(stored.SeekIndex(2));
    EXPECT_EQ(stored.GetColumn(ObjectColumnTop), 40);
}

TEST_F(WindowFieldsChangeTest, TheScrollRangeGrowsOnlyPastItsEdge) {
    WindowInstance* window = Open(MakeFields("Scroll", 1, false));
    int32_t minimum = 0, right = 0, bottom = 0;
    window->GetScrollRange(false, minimum, right);
    window->GetScrollRange(true, minimum, bottom);
    window->GrowScrollRange(right - 1, bottom);
    int32_t after = 0;
    window->GetScrollRange(false, minimum, after);
    EXPECT_EQ(after, right);
    window->GrowScrollRange(right + 1, 0);
    window->GetScrollRange(false, minimum, after);
    EXPECT_EQ(after, WindowInstance::RoundScrollEdge(right + 1));
    window->GetScrollRange(true, minimum, after);
    EXPECT_EQ(after, bottom);
}

TEST_F(WindowFieldsChangeTest, TheDataWindowOptionAndTheScrollRequestsAreKept) {
    WindowInstance* window = Open(MakeFields("Options", 1, false));
    window->SetDataWindowOption(true);
    EXPECT_TRUE(ClassDefinition::GetFlag16(window->WorkingCopy()));
    EXPECT_EQ(window->m_nativeWindow->m_classOption, 1);
    window->SetDataWindowOption(false);
    EXPECT_FALSE(ClassDefinition::GetFlag16(window->WorkingCopy()));
    EXPECT_EQ(window->m_nativeWindow->m_classOption, 0);
    window->SetScrollRequest(true, 24);
    EXPECT_EQ(window->GetScrollRequest(true), 24);
    EXPECT_EQ(window->GetScrollRequest(false), 0);
}

TEST(WindowFieldsKinds, ListLikeFieldsAndRepeatingRowAncestors) {
    struct Case {
        int32_t kindCode;
        bool listLike;
    } cases[] = {{ObjectKindList, true}, {ObjectKindRepeatingRows, true}, {1030, true}, {1033, true},
                 {1034, false},          {ObjectKindTextEdit, false}};
    for (const Case& c : cases) {
        VisualObject field(c.kindCode);
        EXPECT_EQ(IsListLikeField(field), c.listLike) << c.kindCode;
    }
    VisualObject rows(ObjectKindRepeatingRows), inner(ObjectKindTextEdit), field(ObjectKindTextEdit);
    inner.m_parent = &rows;
    field.m_parent = &inner;
    EXPECT_EQ(FindRepeatingRowAncestor(field), &rows);
    EXPECT_TRUE(HasRepeatingRowAncestor(field));
    EXPECT_FALSE(HasRepeatingRowAncestor(rows));
    field.m_parent = inner.m_parent = nullptr;
}

} // namespace

// While the other rows of a repeating-row field paint with a list cell, the
// window keeps the line of the cell's list and puts it back; a list that
// went meanwhile is left alone, and a cell naming no list keeps nothing.
TEST_F(WindowFieldsChangeTest, AListCellsLineIsKeptWhileOtherRowsPaint) {
    VariableReference name;
    OneLibraryVariable(TypeList, 0, name);
    ListHandle list;
    ASSERT_EQ(list.ResetList(0), 0);
    ASSERT_EQ(list.SetLineCount(6), 0);
    ASSERT_EQ(list.SetCurrentLine(4), 0);
    FullValueCell held;
    held.SetList(list.List(), true);
    SetVariableValue(name, held, false);
    ListHandle shown(&name);
    ASSERT_NE(shown.List(), nullptr);
    ASSERT_EQ(shown.CurrentLine(), 4);
    WindowInstance* window = Open(MakeFields("Cells", 1, false));
    ListCell cell(name);
    window->KeepListLine(cell);
    ASSERT_EQ(shown.SetCurrentLine(2), 0);
    window->PutBackListLine();
    EXPECT_EQ(shown.CurrentLine(), 4);
    // Putting back twice does nothing more.
    ASSERT_EQ(shown.SetCurrentLine(5), 0);
    window->PutBackListLine();
    EXPECT_EQ(shown.CurrentLine(), 5);
    // The list goes while kept.
    window->KeepListLine(cell);
    ListHandle other;
    ASSERT_EQ(other.ResetList(0), 0);
    ASSERT_EQ(other.SetLineCount(3), 0);
    ASSERT_EQ(other.SetCurrentLine(1), 0);
    FullValueCell replaced;
    replaced.SetList(other.List(), true);
    SetVariableValue(name, replaced, false);
    window->PutBackListLine();
    ListHandle now(&name);
    ASSERT_NE(now.List(), nullptr);
    EXPECT_EQ(now.CurrentLine(), 1);
    VisualObject plain(ObjectKindList, 1002, nullptr, Rect::Make(0, 0, 20, 80));
    window->KeepListLine(plain);
    window->PutBackListLine();
    name.Clear();
}
