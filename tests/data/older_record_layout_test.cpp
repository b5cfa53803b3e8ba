// A record in the older layout read through a row in alternate mode: the
// row's hooks go by the description, and the fields come out by their older
// field types.
#include <gtest/gtest.h>

#include "core/rows/legacy_record.h"
#include "core/rows/list_object.h"
#include "core/text/character_table.h"
#include "data/records/older_record_layout.h"
#include "tests/core/row_test_support.h"

namespace {

using namespace row_test;

class OlderRecordLayoutTest : public RowTest {
protected:
    void SetUp() override {
        // This override replaces the base SetUp, so the base version has to be called by hand. It
        // goes first, and the legacy record operations are installed before a test body makes its
        // row.
        RowTest::SetUp();
        InstallLegacyRecordOperations();
    }
};

// The success flag is dropped here, so the start value of -1 stands in for it: a cell that wrote
// nothing would give -1, which cannot be mistaken for the 0.0 expected of a number with the wrong
// length.
double NumberOf(ValueCell& cell) {
    double value = -1;
    int16_t decimals = 0;
    bool ok = false;
    cell.GetNumber(value, decimals, ok);
    return value;
}

TEST_F(OlderRecordLayoutTest, FieldsByTheirOlderTypes) {
    OlderLayout layout;
    layout.kind = 'K';
    layout.headerLength = 5;
    layout.recordLength = 19;
    layout.variableStart = 19;
    // An entry holds the type, whether the field is variable, the length and the offset. The fixed
    // fields take bytes 5 to 10 and 11 to 18, so the variable part starts at 19. There a length
    // byte leads each field: 3 before xyz at 19, 2 at 23 and 2 again at 26.
    layout.fields = {
        {OlderTypeText, false, 6, 5},                                   // text up to its first zero byte
        {OlderTypeDouble, false, 8, 11},                                // a little-endian double
        {OlderTypeStoredText, true, 0, 0}, {OlderTypeList, true, 0, 0}, // bytes that are no stored list
        {OlderTypeDouble, true, 0, 0},                                  // not 8 bytes long
    };
    OlderRecordLayout description(layout);
    Bytes record = {'K', 0,    0,    0,    7, 'a', 'b', 'c', 0, 'z', 'z', 0, 0, 0, 0,
                    0,   0x40, 0x5F, 0x40, 3, 'x', 'y', 'z', 2, 9,   9,   2, 1, 2};
    FakeDefinition definition;
    definition.Add(TypeCharacter).Add(TypeNumber, 2).Add(TypeCharacter).Add(TypeList).Add(TypeNumber);
    ListObject* row = RowWithBytes(definition, record);
    // The description is passed by address. It is a local declared ahead of the row's use, so it
    // stays alive for every read in the test.
    row->EnterAlternateMode(&description);
    row->SetRowPresent(true);
    ASSERT_TRUE(row->InAlternateMode());

    FullValueCell value;
    row->GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "abc");
    EXPECT_EQ(value.Subtype(), 0);
    row->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_EQ(NumberOf(value), 125.0);
    row->GetColumnValue(3, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "xyz");
    row->GetColumnValue(4, TypeAsStored, 0, value, false);
    EXPECT_EQ(value.Type(), TypeList);
    row->GetColumnValue(5, TypeAsStored, 0, value, false);
    EXPECT_EQ(NumberOf(value), 0.0);
}

TEST_F(OlderRecordLayoutTest, StoredTextGoesThroughTheCharacterTable) {
    OlderLayout layout;
    layout.variableStart = 9;
    // The stored text covers bytes 1 to 4, which are a, b, 0, q, and ends at the zero. The stored
    // bytes cover 5 to 8, which are a, 0, b, c, and keep their zero. Both go through the table, so
    // a comes out as A.
    layout.fields = {{OlderTypeStoredText, false, 4, 1}, {OlderTypeStoredBytes, false, 4, 5}};
    OlderRecordLayout description(layout);
    FakeDefinition definition;
    definition.Add(TypeCharacter).Add(TypeCharacter);
    ListObject* row = RowWithBytes(definition, {'K', 'a', 'b', 0, 'q', 'a', 0, 'b', 'c'});
    row->EnterAlternateMode(&description);
    row->SetRowPresent(true);
    CharacterTable saved;
    saved.CopyFrom(StoredToWindowsTable());
    uint8_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<uint8_t>(i == 'a' ? 'A' : i);
    StoredToWindowsTable().SetTable(1, map);
    FullValueCell value;
    row->GetColumnValue(1, TypeAsStored, 0, value, false);
    std::string first = TextOf(value);
    int subtype = value.Subtype();
    row->GetColumnValue(2, TypeAsStored, 0, value, false);
    std::string second = TextOf(value);
    // The table outlives this test, so the saved copy goes back before the checks. The texts and
    // the subtype were copied out while the changed table was still in place.
    StoredToWindowsTable().CopyFrom(saved);
    EXPECT_EQ(first, "Ab");
    EXPECT_EQ(subtype, 1);
    EXPECT_EQ(second, std::string("A\0bc", 4));
}

TEST_F(OlderRecordLayoutTest, AShortRecordHasEmptyFields) {
    OlderLayout layout;
    layout.variableStart = 3;
    // The fixed field needs bytes 1 to 5, but the record ends at byte 4. The variable field finds
    // a length of 200 at byte 3 with one byte behind it. Neither is cut to what is there; both
    // come out empty.
    layout.fields = {{OlderTypeText, false, 5, 1}, {OlderTypeText, true, 0, 0}};
    OlderRecordLayout description(layout);
    FakeDefinition definition;
    definition.Add(TypeCharacter).Add(TypeCharacter);
    ListObject* row = RowWithBytes(definition, {'K', 'a', 'b', 200, 'c'});
    row->EnterAlternateMode(&description);
    row->SetRowPresent(true);
    FullValueCell value;
    row->GetColumnValue(1, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "");
    row->GetColumnValue(2, TypeAsStored, 0, value, false);
    EXPECT_EQ(TextOf(value), "");
}

} // namespace

namespace {

// A record whose older stored list cannot be read is damaged as a whole; one
// without a list, or with its list empty, is not.
TEST(OlderRecordLists, AnUnreadableListDamagesTheRecord) {
    OlderLayout layout;
    layout.kind = 'K';
    layout.recordLength = 5;
    layout.variableStart = 5;
    layout.fields = {{OlderTypeText, false, 4, 1}, {OlderTypeList, true, 0, 0}};
    OlderRecordLayout description(layout);
    // Byte 5 gives the list field 3 bytes, and 2, 9, 9 do not read as a list. In emptyList the
    // same byte is 0.
    const uint8_t noList[] = {'K', 'a', 'b', 'c', 'd', 3, 2, 9, 9};
    const uint8_t emptyList[] = {'K', 'a', 'b', 'c', 'd', 0};
    EXPECT_FALSE(description.ListsReadable(noList, sizeof noList));
    EXPECT_TRUE(description.ListsReadable(emptyList, sizeof emptyList));
    OlderLayout plain = layout;
    plain.fields.pop_back();
    // The bytes that failed above pass once the list field is gone, so the answer depends on the
    // fields of the layout and not on the record alone.
    EXPECT_TRUE(OlderRecordLayout(plain).ListsReadable(noList, sizeof noList));
}

} // namespace
