// A definition read from its stored form, new or in place of what it held,
// stands as one made and filled in by hand: a field list described by the
// built-in one also when the bytes hold no field, an index list only when
// they hold indexes, and nothing left of what it held before.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "tests/core/row_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

using row_test::NameText;

Bytes Stored(const RecordDefinition& definition) {
    return row_test::StoredDefinition(definition);
}

struct Content {
    int fields;
    bool index;
    bool name;
};

// A definition with that many integer fields, an index on field 1 (given
// one field at least, else none), and a name in its name list.
void Fill(RecordDefinition& definition, const Content& content) {
    const std::vector<row_test::HandField> fields(static_cast<size_t>(content.fields), {TypeInteger, 0, 0});
    row_test::FillByHand(definition, fields, true, content.index, content.name);
}

using RecordDefinitionReadTest = row_test::RealDefinitionsTest;

TEST_F(RecordDefinitionReadTest, ReadFormsStandAsDefinitionsMadeByHand) {
    struct Case {
        const char* name;
        Content stored;
        Content heldBefore;
    } cases[] = {
        {"fields, an index and a name", {3, true, true}, {0, false, false}},
        {"fields only", {2, false, false}, {4, true, true}},
        {"an index without fields", {0, true, false}, {2, false, true}},
        {"a name only", {0, false, true}, {3, true, true}},
        {"nothing", {0, false, false}, {5, true, true}},
        {"nothing, over nothing", {0, false, false}, {0, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t error = -1;
        RecordDefinition made(error);
        ASSERT_EQ(error, 0);
        Fill(made, c.stored);
        const Bytes bytes = Stored(made);

        std::unique_ptr<RecordDefinition> read(
            RecordDefinition::FromStored(bytes.data(), static_cast<int32_t>(bytes.size()), error));
        ASSERT_NE(read, nullptr);
        RecordDefinition over(error);
        Fill(over, c.heldBefore);
        ASSERT_EQ(over.ReadStored(bytes.data(), static_cast<int32_t>(bytes.size())), 0);

        for (RecordDefinition* definition : {read.get(), &over}) {
            EXPECT_EQ(Stored(*definition), bytes);
            EXPECT_EQ(definition->FieldCount(), made.FieldCount());
            EXPECT_EQ(definition->IndexCount(), made.IndexCount());
            ASSERT_NE(definition->FieldList(), nullptr);
            EXPECT_EQ(definition->FieldList()->Definition(), FieldListDefinition());
            EXPECT_EQ(definition->IndexList() != nullptr, c.stored.index);
            EXPECT_FALSE(definition->IsChanged());
            // A field added after the read is stored as one added by hand.
            int16_t added = static_cast<int16_t>(made.FieldCount() + 1);
            definition->SetFieldName(added, NameText("Added"));
            FieldType type;
            type.valueType = TypeCharacter;
            type.length = 12;
            definition->SetFieldType(added, type);
        }
        made.SetFieldName(static_cast<int16_t>(made.FieldCount() + 1), NameText("Added"));
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = 12;
        made.SetFieldType(made.FieldCount(), type);
        EXPECT_EQ(Stored(*read), Stored(made));
        EXPECT_EQ(Stored(over), Stored(made));
    }
}

} // namespace
