// A list copied by ListObject::ListObjectCopy stands as a list made with
// InitList and then assigned the same source: the same lines, stored form,
// row half (columns, packed row, presence) and definition, before and after
// lines are loaded and changed. The copies of record definitions, which copy
// their field and index lists so, store the bytes of their source.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "tests/core/row_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

using row_test::HandField;
using row_test::NameText;

// The buffer takes its size from StoredSize, so the same flag must go to both calls or WriteStored
// could run past the end. Filling with 0xEE first gives bytes the writer leaves alone a fixed
// value, which keeps two stored forms comparable.
Bytes Stored(ListObject& list, bool withoutDefinition) {
    Bytes bytes(static_cast<size_t>(list.StoredSize(withoutDefinition)), 0xEE);
    list.WriteStored(bytes.data(), withoutDefinition);
    return bytes;
}

Bytes Stored(const RecordDefinition& definition) {
    return row_test::StoredDefinition(definition);
}

// A list without row data gives an empty vector, so two such lists compare equal. The bytes are
// copied out because a later load may change the row behind the pointer.
Bytes RowBytes(const ListObject& list) {
    const uint8_t* at = list.RowData();
    return at == nullptr ? Bytes{} : Bytes(at, at + list.RowDataLength());
}

// Everything of the row half a later read can see, as text.
std::string RowState(ListObject& list) {
    std::string out = "present " + std::to_string(list.IsPresent()) + " current " +
                      std::to_string(list.IsCurrent()) + " changed " + std::to_string(list.IsChanged()) +
                      " fixed " + std::to_string(list.IsFixedLayout()) + " known " +
                      std::to_string(list.OffsetsKnown()) + " columns " + std::to_string(list.RowColumnCount()) +
                      " line " + std::to_string(list.CurrentLine()) + " lines " +
                      std::to_string(list.LineCount()) + " own " + std::to_string(list.DataInOwnBlock());
    // Columns count from 1, and a list without columns adds nothing here.
    for (int16_t c = 1; c <= list.RowColumnCount(); ++c) {
        const ColumnDefinition& column = list.ColumnDefinitionOf(c);
        out += " [" + std::to_string(column.valueType) + "," + std::to_string(column.subtype) + "," +
               std::to_string(column.reload) + "," + std::to_string(column.options) + "," +
               std::to_string(column.state) + "]";
    }
    out += " row";
    // std::to_string takes the byte as an int, so it prints as a number and not as a character.
    for (uint8_t byte : RowBytes(list))
        out += " " + std::to_string(byte);
    return out;
}

// The two lists stand alike now, after every line is loaded in turn, and
// after a line is loaded for change and given a value.
void ExpectAlike(ListObject& copy, ListObject& ordinary) {
    // Only the presence of a definition is compared, since the two lists need not point to the
    // same one.
    EXPECT_EQ(copy.Definition() != nullptr, ordinary.Definition() != nullptr);
    EXPECT_EQ(RowState(copy), RowState(ordinary));
    EXPECT_EQ(Stored(copy, true), Stored(ordinary, true));
    EXPECT_EQ(Stored(copy, false), Stored(ordinary, false));
    // A differing line count has already been reported through RowState, so the count of the
    // ordinary list can steer both. Both lists load the same lines in the same order, because what
    // one load leaves behind is part of the state compared after the next.
    for (int32_t line = 1; line <= ordinary.LineCount(); ++line) {
        SCOPED_TRACE("line " + std::to_string(line));
        copy.LoadLine(line, false);
        ordinary.LoadLine(line, false);
        EXPECT_EQ(RowState(copy), RowState(ordinary));
    }
    // Setting cell 1,1 needs at least one line and one column; lists without them are finished
    // here. Column 1 need not be an integer (it is a character column in the wide definitions), so
    // the test does not ask what 77 becomes, only that both lists end up the same.
    if (ordinary.LineCount() > 0 && ordinary.RowColumnCount() > 0) {
        for (ListObject* list : {&copy, &ordinary}) {
            ValueCell value;
            value.SetInteger(77);
            list->SetCellValue(1, 1, value, false);
            // Loading -1 leaves no line loaded, so both lists are compared at rest after the
            // change.
            list->LoadLine(-1, false);
        }
        EXPECT_EQ(RowState(copy), RowState(ordinary));
        EXPECT_EQ(Stored(copy, false), Stored(ordinary, false));
    }
}

// Builds both lists from the same source and hands them to ExpectAlike, which loads and changes
// only these two and never the source. A failed ASSERT leaves this helper alone, and the calling
// test goes on with its next step.
void ExpectCopyAsOrdinary(ListObject& source) {
    // Starting at -1 makes the first check fail unless the copy itself sets the error to 0.
    int16_t error = -1;
    std::unique_ptr<ListObject> copy(ListObject::ListObjectCopy(source, error));
    ASSERT_EQ(error, 0);
    ASSERT_NE(copy, nullptr);
    auto ordinary = std::make_unique<ListObject>();
    ordinary->InitList(1, error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(ordinary->AssignFrom(source), 0);
    ExpectAlike(*copy, *ordinary);
}

struct DefinitionCase {
    const char* name;
    std::vector<HandField> fields;
    bool named;      // the fields have names
    bool indexed;    // an index on field 1
    bool listName;   // a name in the definition's name list
};

// ListsOfEveryStateCopyAsTheOrdinaryRoad takes row 3 by its index and writes to its columns 5 (a
// number with subtype 2) and 6 (an integer). A row put in before it, or a field moved within it,
// breaks that test.
const DefinitionCase kDefinitions[] = {
    {"no fields", {}, false, false, false},
    {"a name only", {}, false, false, true},
    {"one integer, named and indexed", {{TypeInteger, 0, 0}}, true, true, false},
    {"every column type, unnamed",
     {{TypeCharacter, 0, 30}, {TypeBoolean, 0, 0}, {TypeDateTime, 3, 0}, {TypeInteger2, 0, 0},
      {TypeNumber, 2, 0}, {TypeInteger, 0, 0}, {TypeBinary27, 0, 0}, {TypeBinary, 0, 0},
      {TypeList, 0, 0}, {TypeDefinition, 0, 0}, {TypeRow, 0, 0}, {TypeVariableReference, 0, 0},
      {TypeObject, 0, 0}, {TypeReferenceToken, 0, 0}, {TypeConstant, 0, 0}, {TypeBinary36, 0, 0},
      {TypeBinary37, 0, 0}},
     false, false, false},
    {"every column type, named, indexed and listed",
     {{TypeCharacter, 0, 255}, {TypeBoolean, 0, 0}, {TypeDateTime, 8, 0}, {TypeInteger2, 0, 0},
      {TypeNumber, 0, 0}, {TypeInteger, 0, 0}, {TypeBinary27, 0, 0}, {TypeBinary, 0, 0},
      {TypeList, 0, 0}, {TypeDefinition, 0, 0}, {TypeRow, 0, 0}, {TypeVariableReference, 0, 0},
      {TypeObject, 0, 0}, {TypeReferenceToken, 0, 0}, {TypeConstant, 0, 0}, {TypeBinary36, 0, 0},
      {TypeBinary37, 0, 0}},
     true, true, true},
};

void Fill(RecordDefinition& definition, const DefinitionCase& c) {
    row_test::FillByHand(definition, c.fields, c.named, c.indexed, c.listName);
}

using ListCopyTest = row_test::RealDefinitionsTest;

TEST_F(ListCopyTest, DefinitionListsCopyAsTheOrdinaryRoad) {
    for (const DefinitionCase& c : kDefinitions) {
        SCOPED_TRACE(c.name);
        int16_t error = -1;
        RecordDefinition definition(error);
        ASSERT_EQ(error, 0);
        Fill(definition, c);
        // The field list must exist even for the cases without fields, while the index list may be
        // null and is then passed over.
        ASSERT_NE(definition.FieldList(), nullptr);
        {
            SCOPED_TRACE("field list");
            ExpectCopyAsOrdinary(*definition.FieldList());
        }
        if (definition.IndexList() != nullptr) {
            SCOPED_TRACE("index list");
            ExpectCopyAsOrdinary(*definition.IndexList());
        }
        // A field list with a line loaded, and one loaded for change.
        for (bool forChange : {false, true}) {
            SCOPED_TRACE(forChange ? "loaded for change" : "loaded");
            definition.FieldList()->LoadLine(1, forChange);
            ExpectCopyAsOrdinary(*definition.FieldList());
        }

        // The definition's copy stores its bytes, and stays apart from it.
        const Bytes bytes = Stored(definition);
        std::unique_ptr<RecordDefinition> copy(RecordDefinition::RecordDefinitionCopy(definition, error));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Stored(*copy), bytes);
        EXPECT_EQ(copy->FieldCount(), definition.FieldCount());
        EXPECT_EQ(copy->IndexCount(), definition.IndexCount());
        // The copied field list must still use the definition FieldListDefinition() gives, not one
        // made for the copy.
        EXPECT_EQ(copy->FieldList()->Definition(), FieldListDefinition());
        // One past the last field, so naming it adds a field: 18 for the definitions of 17 fields,
        // 1 for those with none.
        int16_t added = static_cast<int16_t>(copy->FieldCount() + 1);
        copy->SetFieldName(added, NameText("Added"));
        FieldType type;
        type.valueType = TypeNumber;
        type.subtype = 4;
        copy->SetFieldType(added, type);
        // Only the copy has been changed so far, so the source must still store its earlier bytes.
        // Making the same change to the source then brings the two level again, which shows that
        // the copied lists can grow like the originals.
        EXPECT_EQ(Stored(definition), bytes);
        definition.SetFieldName(added, NameText("Added"));
        definition.SetFieldType(added, type);
        EXPECT_EQ(Stored(*copy), Stored(definition));
    }
}

TEST_F(ListCopyTest, ListsOfEveryStateCopyAsTheOrdinaryRoad) {
    struct Case {
        const char* name;
        bool withDefinition; // columns of a definition of its own, else none
        int32_t lines;
        int32_t current;
        int32_t loaded;      // -1 for none
        bool loadedForChange;
    } cases[] = {
        {"empty, no definition", false, 0, 0, -1, false},
        {"lines, no definition", false, 3, 2, -1, false},
        {"empty, own definition", true, 0, 0, -1, false},
        {"lines, own definition", true, 4, 3, -1, false},
        {"a line loaded", true, 4, 1, 2, false},
        {"a line loaded for change", true, 4, 4, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t error = -1;
        // Declared before the source list, so it is destroyed after it; the list is given its
        // address.
        RecordDefinition definition(error);
        ASSERT_EQ(error, 0);
        Fill(definition, kDefinitions[3]);
        ListObject source;
        source.InitListWithDefinition(1, c.withDefinition ? &definition : nullptr, false, true, error);
        ASSERT_EQ(error, 0);
        for (int32_t n = 0; n < c.lines; ++n) {
            int32_t line = 0;
            ASSERT_EQ(source.AddLine(line), 0);
            if (c.withDefinition) {
                ValueCell value;
                value.SetInteger(n * 11 + 5);
                source.SetCellValue(line, 6, value, false);
                ValueCell figure;
                figure.SetNumber(n + 0.25, 2);
                source.SetCellValue(line, 5, figure, false);
            }
        }
        if (c.current > 0) {
            ASSERT_EQ(source.SetCurrentLine(c.current), 0);
        }
        // The loaded line differs from the current line in both cases that load one (2 against 1,
        // 3 against 4), so a copy that mixed up the two would be noticed.
        source.LoadLine(c.loaded, c.loadedForChange);
        ExpectCopyAsOrdinary(source);
        // A copy of the copy, the source having been read.
        int16_t copyError = -1;
        std::unique_ptr<ListObject> first(ListObject::ListObjectCopy(source, copyError));
        ASSERT_NE(first, nullptr);
        ExpectCopyAsOrdinary(*first);
    }
}

} // namespace
