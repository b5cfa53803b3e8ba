// List handles: checked access to a list that may have gone.
#include <new>

#include "core/lists/list_handle.h"
#include "core/lists/list_walker.h"
#include "core/rows/record_definition.h"
#include "tests/core/row_test_support.h"

using namespace row_test;

namespace {

class ListHandleTest : public RowTest {
protected:
    // The lines are made by their count alone and hold no values.
    ListObject* ListOfLines(int32_t kind, int32_t lines) {
        ListObject* list = NewList(kind);
        list->SetLineCount(lines);
        return list;
    }
};

// Every operation of a handle whose list is not there answers its fixed
// value and changes nothing.
void ExpectBadListAnswers(ListHandle& handle) {
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.List(), nullptr);
    EXPECT_EQ(handle.LineCount(), 0);
    EXPECT_EQ(handle.MaximumLineCount(), 0);
    EXPECT_EQ(handle.CurrentLine(), 0);
    EXPECT_EQ(handle.ColumnCount(), 0);
    EXPECT_EQ(handle.StorageKind(), 1);
    EXPECT_EQ(handle.StoredSize(), 0);
    EXPECT_FALSE(handle.IsChanged());
    EXPECT_EQ(handle.SetLineCount(3), 1);
    EXPECT_EQ(handle.SetCurrentLine(1), 1);
    EXPECT_EQ(handle.SetMaximumLineCount(3), 1);
    // InsertLine answers the number of the new line, so its failures are negative, where the other
    // changing calls answer 1.
    EXPECT_EQ(handle.InsertLine(0, nullptr, 0), -1);
    EXPECT_EQ(handle.DeleteLine(1), 1);
    EXPECT_EQ(handle.EmptyLine(1), 1);
    EXPECT_EQ(handle.SetLineData(1, nullptr, 0), 1);
    EXPECT_EQ(handle.SetLineFlag(1, true, 0), 1);
    EXPECT_FALSE(handle.LineFlag(1, 0));
    EXPECT_EQ(handle.SelectLines(0, 0, 10, false), 1);
    EXPECT_EQ(handle.Sort(nullptr, false), 1);
    // For the next calls 0 is the answer without a list. From AddColumnFromReference and
    // AttributeForReference it means no column, since real columns count from 1.
    EXPECT_EQ(handle.ClearLines(), 0);
    EXPECT_EQ(handle.DefineColumn(1, FieldType{TypeInteger, 0, 0}), 0);
    EXPECT_EQ(handle.AddColumnFromReference(1, nullptr, 10), 0);
    EXPECT_EQ(handle.AttributeForReference(nullptr), 0);
    EXPECT_EQ(handle.CellAt(1, 1, false), nullptr);
    EXPECT_EQ(handle.FillLineFromSources(nullptr, 1), 1);
    EXPECT_EQ(handle.StoreLineToSources(nullptr, 1), 1);
    String255 text;
    // The text, tag, type and value below start out filled, so the checks prove that the handle
    // resets them and does not merely leave them alone.
    text.SetBytes(reinterpret_cast<const uint8_t*>("x"), 1);
    handle.LineText(1, text);
    EXPECT_EQ(text.Length(), 0);
    uint32_t tag = 7;
    handle.LineTag(1, tag);
    EXPECT_EQ(tag, 0u);
    FieldType type{TypeInteger, 4, 9};
    handle.ColumnType(1, type);
    EXPECT_EQ(type.valueType, TypeEmpty);
    EXPECT_EQ(type.subtype, 0);
    FullValueCell value;
    value.SetInteger(5);
    handle.GetCellValue(1, 1, TypeInteger, 0, value, false);
    // The value keeps the type that was asked for and loses only its content, the 5.
    EXPECT_EQ(value.Type(), TypeInteger);
    EXPECT_TRUE(value.IsEmpty());
    int16_t column = 3;
    FakeReference reference;
    EXPECT_FALSE(handle.NextColumn(column, *reinterpret_cast<VariableReference*>(&reference)));
    EXPECT_EQ(column, 0);
    int32_t line = 0;
    // The walker is just the address of an int. The handle must answer ErrorEndOfWalk before it
    // reads anything through this pointer.
    auto* walker = reinterpret_cast<ListLineWalker*>(&line);
    EXPECT_EQ(handle.NextWalkerLine(walker, WalkFirst, line), ErrorEndOfWalk);
}

} // namespace

TEST_F(ListHandleTest, AHandleWhoseListIsGoneAnswersTheDefaults) {
    // A list deleted after the handle took it.
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitList(1, error);
    list->SetLineCount(4);
    ListHandle handle(list);
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.LineCount(), 4);
    // The handle still holds the old address, which is not null, yet it must now answer as if it
    // had no list.
    delete list;
    ExpectBadListAnswers(handle);
    // A pointer to memory that never held a list.
    int32_t foreign[64] = {};
    // A pointer that is not null but leads to zeroed memory: a null test alone would not turn it
    // away. The default handle below covers the null case.
    ListHandle stray(reinterpret_cast<ListObject*>(foreign));
    ExpectBadListAnswers(stray);
    EXPECT_FALSE(ListObject::IsValid(foreign));
    ListHandle none;
    ExpectBadListAnswers(none);
}

TEST_F(ListHandleTest, ANewListInTheSamePlaceIsNotTheHandlesList) {
    // Static, aligned storage lets two lists live one after the other at the same address, which
    // the heap would not promise.
    alignas(ListObject) static unsigned char place[sizeof(ListObject)];
    auto* first = ::new (place) ListObject();
    int16_t error = 0;
    first->InitList(1, error);
    ListHandle handle(first);
    EXPECT_TRUE(ListObject::IsValid(first));
    // The destructor is called by hand because the storage does not come from the heap and must
    // not be deleted.
    first->~ListObject();
    EXPECT_FALSE(ListObject::IsValid(place));
    auto* second = ::new (place) ListObject();
    second->InitList(1, error);
    // The test only means something if both lists share the address. The address is then valid
    // again for IsValid, while the handle made for the first list stays invalid, so a handle must
    // tell lists apart by more than their address.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_TRUE(ListObject::IsValid(second));
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.LineCount(), 0);
    second->~ListObject();
}

TEST_F(ListHandleTest, OperationsThatMakeAListWhenTheHandleHasNone) {
    ListHandle handle;
    // ResetList gives the empty handle a list of the kind asked for. CreateLineWalker further down
    // does the same after DestroyList, with kind 1.
    EXPECT_EQ(handle.ResetList(0), 0);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.StorageKind(), 0);
    EXPECT_EQ(handle.ClearLinesAndSetKind(3), 0);
    EXPECT_EQ(handle.StorageKind(), 3);
    handle.DestroyList();
    EXPECT_FALSE(handle.IsValid());
    ListLineWalker* walker = nullptr;
    EXPECT_EQ(handle.CreateLineWalker(nullptr, nullptr, walker, false), 0);
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(handle.StorageKind(), 1);
    int32_t line = 0;
    EXPECT_EQ(handle.NextWalkerLine(walker, WalkFirst, line), ErrorEndOfWalk);
    EXPECT_EQ(handle.InsertLine(0, nullptr, 0), 1);
    EXPECT_EQ(handle.NextWalkerLine(walker, WalkFirst, line), 0);
    EXPECT_EQ(line, 1);
    // The walker goes before the list it walks is exchanged and destroyed.
    ListLineWalker::Delete(walker);
    ListHandle other;
    // The other handle has no list yet, so the exchange must make one: the single line moves over,
    // and the first handle is left with no lines.
    EXPECT_EQ(other.SwapContents(handle), 0);
    EXPECT_EQ(other.LineCount(), 1);
    EXPECT_EQ(handle.LineCount(), 0);
    handle.DestroyList();
    other.DestroyList();
}

TEST_F(ListHandleTest, LinesThroughAHandle) {
    ListObject* list = ListOfLines(1, 3);
    ListHandle handle(list);
    // The maximum equals the three lines there are, so the insertion is refused. The handle
    // returns the list's code 8187 negated, to keep it apart from a line number.
    list->SetMaximumLineCount(3);
    EXPECT_EQ(handle.InsertLine(0, nullptr, 0), -8187);
    EXPECT_EQ(handle.DeleteLine(4), 1);
    EXPECT_EQ(handle.DeleteLine(3), 0);
    EXPECT_EQ(handle.EmptyLine(0), 1);
    EXPECT_EQ(handle.InsertLine(1, nullptr, 0), 1);
    EXPECT_TRUE(handle.IsChanged());
    handle.ClearChanged();
    EXPECT_FALSE(list->IsListChanged());
    // A list assigned to itself keeps its lines.
    EXPECT_EQ(handle.AssignFrom(handle), 0);
    EXPECT_EQ(handle.LineCount(), 3);
    ListHandle copy;
    EXPECT_EQ(copy.AssignFrom(handle), 0);
    EXPECT_EQ(copy.LineCount(), 3);
    // The empty handle received a list of its own, which is why it is destroyed separately.
    EXPECT_NE(copy.List(), list);
    copy.DestroyList();
}

TEST_F(ListHandleTest, ReadingBytesThatAreNoStoredListGivesAnEmptyList) {
    // Lists held by values are real lists here.
    InstallListOperations();
    // Static, so that the lambda below can reach it without a capture and still convert to a plain
    // function pointer. It starts as an integer to make the change to a list visible.
    static FullValueCell variable;
    variable.SetInteger(1);
    RowServices().references.valuePointer = [](DataSession*, const VariableReference*) -> ValueCell* {
        return &variable;
    };
    ListHandle handle;
    const uint8_t bytes[] = {1, 2, 3};
    FakeReference reference;
    // The three bytes are refused with 1, but an empty list of kind 1 is made all the same and put
    // into the variable behind the reference.
    EXPECT_EQ(handle.ReadStored(bytes, 3, &reference.AsReference(), false), 1);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.StorageKind(), 1);
    EXPECT_EQ(handle.LineCount(), 0);
    // The variable holds the list and owns it.
    EXPECT_EQ(variable.Type(), TypeList);
    EXPECT_EQ(variable.GetList(false), handle.List());
    ListHandle fromVariable(const_cast<VariableReference*>(&reference.AsReference()));
    EXPECT_EQ(fromVariable.List(), handle.List());
    // Emptying the variable deletes the list it owns, so the handle turns invalid and the test has
    // no list left to destroy.
    variable.SetEmpty();
    EXPECT_FALSE(handle.IsValid());
}

namespace {

// Columns are defined over real record definitions.
class ListHandleColumnsTest : public RealDefinitionsTest {
protected:
    void SetUp() override {
        RealDefinitionsTest::SetUp();
        InstallReferences(RowServices());
        // Set after InstallReferences, so that this comparison is the one in force. Two references
        // count as equal when row and column both match.
        RowServices().references.equals = [](const VariableReference* a, const VariableReference* b) {
            return FakeReference::Of(a)->row == FakeReference::Of(b)->row &&
                   FakeReference::Of(a)->column == FakeReference::Of(b)->column;
        };
    }
};

} // namespace

TEST_F(ListHandleColumnsTest, AColumnForAHashVariableTakesItsLength) {
    RowServices().references.getFieldType = [](DataSession*, const VariableReference*, FieldType& out) {
        out = FieldType{TypeCharacter, 0, 10};
        return true;
    };
    RowServices().references.hashVariableField = [](const VariableReference*) -> int16_t { return 66; };
    FakeReference reference;
    struct Case {
        int32_t kind;
        int32_t width;
        int32_t length;
    };
    // With width 0, kinds 0 and 3 take the hash variable's length of 40, while kind 1 takes the 10
    // of the field type. A given width goes before the hash length, as 25 does in the last case.
    for (const Case& c : {Case{0, 0, 40}, Case{3, 0, 40}, Case{1, 0, 10}, Case{0, 25, 25}}) {
        SCOPED_TRACE(c.kind * 100 + c.width);
        ListHandle handle;
        ASSERT_EQ(handle.ResetList(c.kind), 0);
        EXPECT_EQ(handle.AddColumnFromReference(1, &reference.AsReference(), c.width), 1);
        FieldType type;
        handle.ColumnType(1, type);
        EXPECT_EQ(type.valueType, TypeCharacter);
        EXPECT_EQ(type.length, c.length);
        EXPECT_EQ(handle.AttributeForReference(&reference.AsReference()), 1);
        // Resetting the list takes its columns and their sources away.
        EXPECT_EQ(handle.ResetList(1), 0);
        EXPECT_EQ(handle.ColumnCount(), 0);
        EXPECT_EQ(handle.AttributeForReference(&reference.AsReference()), 0);
        // The sources are read directly, because a column count of 0 would not show any left
        // behind.
        EXPECT_EQ(handle.List()->m_sources.count, 0);
        handle.DestroyList();
    }
}
