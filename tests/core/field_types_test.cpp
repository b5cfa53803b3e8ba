// Field types: widths, the value types they read back as, and the field
// type a value is written in.
#include "core/rows/field_types.h"

#include <gtest/gtest.h>

#include "core/values/value_types.h"

TEST(FieldTypes, StorageSizes) {
    struct Case {
        int32_t fieldType;
        int16_t width;
    };
    // The pairs 40/59 and 60/79 are the tested ends of two runs, 6 and 4 bytes wide. Just past
    // them 80 yields 0, as do 0 and -1, the same answer that types such as 1 and 12 get, so a
    // width of 0 does not tell an unknown type from a known one.
    const Case cases[] = {
        {1, 0},  {2, 0},  {3, 8},  {4, 4},  {5, 4},  {6, 4},  {7, 1},  {8, 4},  {9, 2},
        {10, 8}, {11, 1}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 2}, {18, 0},
        {19, 2}, {20, 2}, {21, 0}, {31, 0}, {35, 0}, {36, 2}, {37, 2}, {38, 0}, {39, 10},
        {40, 6}, {59, 6}, {60, 4}, {79, 4}, {80, 0}, {0, 0},  {-1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldTypeStorageSize(c.fieldType), c.width) << c.fieldType;
}

TEST(FieldTypes, ValueTypesReadBack) {
    struct Case {
        int32_t fieldType;
        int32_t valueType;
    };
    // Width does not decide the value type: 60 and 79 both take 4 bytes, yet 60 reads back as an
    // integer and 79 as a number. The unlisted types 0 and 80 fall back to TypeBinary instead of
    // failing.
    const Case cases[] = {
        {1, TypeCharacter},   {2, TypeCharacter}, {32, TypeCharacter}, {35, TypeCharacter},
        {3, TypeNumber},      {5, TypeNumber},    {39, TypeNumber},    {40, TypeNumber},
        {61, TypeNumber},     {79, TypeNumber},   {4, TypeInteger},    {6, TypeInteger},
        {7, TypeInteger},     {17, TypeInteger},  {60, TypeInteger},   {8, TypeDateTime},
        {9, TypeDateTime},    {10, TypeDateTime}, {36, TypeDateTime},  {37, TypeDateTime},
        {11, TypeBoolean},    {13, TypeBinary27}, {14, TypeList},      {38, TypeList},
        {15, TypeDefinition}, {16, TypeRow},      {18, TypeObject},    {19, TypeReferenceToken},
        {20, TypeConstant},   {21, TypeBinary36}, {22, TypeBinary37},  {12, TypeBinary},
        {23, TypeBinary},     {31, TypeBinary},   {0, TypeBinary},     {80, TypeBinary},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldTypeToValueType(c.fieldType), c.valueType) << c.fieldType;
}

// The mapping is not a plain inverse of the one above: a number of subtype 0x20 is written as
// field type 4, which reads back as TypeInteger. For value types 1 and 10 the subtype selects
// within a run: 3 gives 60 + 3 = 63.
TEST(FieldTypes, TheFieldTypeOfAValue) {
    struct Case {
        int32_t valueType;
        uint8_t subtype;
        int16_t fieldType;
    };
    const Case cases[] = {
        {TypeNumber, 0x22, 5},
        {TypeNumber, 0x20, 4},
        {TypeNumber, 0x23, 4},
        {TypeNumber, 2, 3},
        {TypeInteger, 0x20, 7},
        {TypeInteger, 0, 4},
        {TypeCharacter, 1, 2},
        {TypeCharacter, 0, 1},
        {TypeCharacter, 0x21, 1},
        {1, 0x45, 45},
        {10, 3, 63},
        {0, 0, 32},
        {4, 0, 6},
        {TypeInteger2, 0, 6},
        {TypeDateTime, 4, 10},
        {TypeBoolean, 0, 11},
        {TypeList, 0, 14},
        {TypeDefinition, 0, 15},
        {TypeRow, 0, 16},
        {TypeObject, 0, 18},
        {TypeReferenceToken, 0, 19},
        {TypeConstant, 0, 20},
        {TypeBinary36, 0, 21},
        {TypeBinary37, 0, 22},
        {TypeBinary27, 0, 13},
        {14, 0, 13},
        {16, 0, 38},
        {17, 0, 10},
        {19, 0, 39},
        {38, 0, 12},
        {32, 0, 12},
        {15, 0, 12},
        {TypeBinary, 0, 12},
    };
    // The subtype is cast because a uint8_t would be streamed as a character, not as a number.
    for (const Case& c : cases)
        EXPECT_EQ(ValueTypeToFieldType(c.valueType, c.subtype), c.fieldType)
            << c.valueType << "/" << int(c.subtype);
}

TEST(FieldTypes, RowColumnsChooseByTheValueAndTheColumn) {
    // Integers are one byte only in a short integer column.
    EXPECT_EQ(RowFieldTypeFor(TypeInteger, TypeInteger, 0x20), 7);
    // The arguments are the value's type, the column's type and the column's subtype. A number
    // column of subtype 0x20 therefore still stores an integer as type 4, four bytes wide.
    EXPECT_EQ(RowFieldTypeFor(TypeInteger, TypeNumber, 0x20), 4);
    EXPECT_EQ(RowFieldTypeFor(TypeInteger, TypeInteger, 0), 4);
    // The column's subtype counts only for a value of its own type.
    EXPECT_EQ(RowFieldTypeFor(TypeNumber, TypeNumber, 0x22), 5);
    // The column's 0x22 is dropped here, so the number goes to type 3, eight bytes wide, instead
    // of type 5.
    EXPECT_EQ(RowFieldTypeFor(TypeNumber, TypeBinary, 0x22), 3);
    EXPECT_EQ(RowFieldTypeFor(TypeCharacter, TypeCharacter, 1), 2);
    EXPECT_EQ(RowFieldTypeFor(TypeCharacter, TypeBinary, 1), 1);
    // Read back, a value takes the column's subtype when the types agree.
    EXPECT_EQ(ReadBackSubtype(TypeInteger, TypeInteger2, 3), 3);
    // TypeInteger and TypeInteger2 count as agreeing above, though their names differ. An integer
    // and a number do not, so the 3 is replaced by SubtypeNotGiven.
    EXPECT_EQ(ReadBackSubtype(TypeInteger, TypeNumber, 3), SubtypeNotGiven);
    EXPECT_EQ(ReadBackSubtype(TypeNumber, TypeNumber, 0x22), 0x22);
}
