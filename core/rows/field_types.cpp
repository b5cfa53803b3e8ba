/*
 * Maps between the value types of cells and the field types of stored bytes, without keeping any
 * state. One function leads from field type to value type and another back, and the row functions
 * add what the column's declaration says. The two directions are not inverses: several field types
 * read back as the same value type, and on writing the subtype helps choose among them. Numbers
 * without a case of their own become raw binary both ways.
 */
#include "core/rows/field_types.h"

#include "core/values/value_types.h"

int32_t FieldTypeToValueType(int32_t fieldType) {
    if ((fieldType >= 32 && fieldType <= 35) || fieldType == FieldTypeCharacter ||
        fieldType == FieldTypeCharacter2)
        return TypeCharacter;
    if (fieldType >= 40 && fieldType <= 59)
        return TypeNumber;
    // Starts at 61 because 60 is the same offset form without decimals; it is left to the switch,
    // which makes it an integer.
    if (fieldType >= 61 && fieldType <= 79)
        return TypeNumber;
    switch (fieldType) {
    case FieldTypeNumber:
    case FieldTypeHundredths:
    case FieldTypeNumber10:
        return TypeNumber;
    case FieldTypeInteger:
    case FieldTypeInteger2:
    case FieldTypeByte:
    case FieldTypeShort:
    case FieldTypeOffsetInteger:
        return TypeInteger;
    case FieldTypeDate:
    case FieldTypeTime:
    case FieldTypeDateTime:
    case FieldTypeDate1900:
    case FieldTypeDate1980:
        return TypeDateTime;
    case FieldTypeBoolean:
        return TypeBoolean;
    case FieldTypeBinary27:
        return TypeBinary27;
    case FieldTypeList:
    case FieldTypeOlderList:
        return TypeList;
    case FieldTypeDefinition:
        return TypeDefinition;
    case FieldTypeRow:
        return TypeRow;
    case FieldTypeObject:
        return TypeObject;
    case FieldTypeReference:
        return TypeReferenceToken;
    case FieldTypeConstant:
        return TypeConstant;
    case FieldTypeBinary36:
        return TypeBinary36;
    case FieldTypeBinary37:
        return TypeBinary37;
    default:
        // Reached by 0, 12, 23 to 31 and everything from 80 up, so an unknown number reads back as
        // raw bytes.
        return TypeBinary;
    }
}

int16_t ValueTypeToFieldType(int32_t valueType, uint8_t subtype) {
    const int16_t decimals = subtype & SubtypeDecimalsMask;
    const bool small = (subtype & SubtypeStoredSmall) != 0;
    // One switch can serve both numberings because the older codes end at 19 and the cell types
    // start at 20. Codes 15 and 18 have no case and fall to raw binary.
    switch (valueType) {
    // Column type codes of the older stored list form.
    case 0:
        return 32;
    case 1:
        // The decimals become part of the field type: subtype 2 gives 42. The result stays within
        // 40 to 59 only for up to 19 decimals.
        return static_cast<int16_t>(FieldTypePackedDecimal + decimals);
    case 2:
        return FieldTypeBoolean;
    case 3:
        return FieldTypeDate1900;
    case 4:
        return FieldTypeInteger2;
    case 5:
        return 33;
    case 6:
        return FieldTypeTime;
    case 7:
        return FieldTypeDate1980;
    case 8:
        return 34;
    case 9:
        return FieldTypeNumber;
    case 10:
        // Subtype 0 gives 60, which reads back as an integer; subtype 2 gives 62, which reads back
        // as a number.
        return static_cast<int16_t>(FieldTypeOffsetInteger + decimals);
    case 11:
        return FieldTypeDate;
    case 12:
        return FieldTypeByte;
    case 13:
        return 35;
    case 14:
        return FieldTypeBinary27;
    case 16:
        return FieldTypeOlderList;
    case 17:
        return FieldTypeDateTime;
    case 19:
        return FieldTypeNumber10;
    // Value types of the cells.
    case TypeCharacter:
        return subtype == 1 ? FieldTypeCharacter2 : FieldTypeCharacter;
    case TypeBoolean:
        return FieldTypeBoolean;
    case TypeDateTime:
        return FieldTypeDateTime;
    case TypeInteger2:
        return FieldTypeInteger2;
    case TypeNumber:
        // Subtype 0x22 means small with 2 decimals and gives hundredths, where 12.34 is written as
        // 1234; subtype 0x20 gives the plain 32-bit integer.
        if (small)
            return decimals == 2 ? FieldTypeHundredths : FieldTypeInteger;
        return FieldTypeNumber;
    case TypeInteger:
        return small ? FieldTypeByte : FieldTypeInteger;
    case TypeBinary27:
        return FieldTypeBinary27;
    case TypeList:
        return FieldTypeList;
    case TypeDefinition:
        return FieldTypeDefinition;
    case TypeRow:
        return FieldTypeRow;
    case TypeObject:
        return FieldTypeObject;
    case TypeReferenceToken:
        return FieldTypeReference;
    case TypeConstant:
        return FieldTypeConstant;
    case TypeBinary36:
        return FieldTypeBinary36;
    case TypeBinary37:
        return FieldTypeBinary37;
    default:
        return FieldTypeBinary;
    }
}

int16_t RowFieldTypeFor(int32_t valueType, int32_t columnType, uint8_t columnSubtype) {
    if (valueType == TypeInteger)
        return columnType == TypeInteger && (columnSubtype & SubtypeStoredSmall) != 0 ? FieldTypeByte
                                                                                      : FieldTypeInteger;
    // The column's subtype describes only values of its declared type. A number in a number column
    // of subtype 0x22 is written as hundredths, but in a character column it takes subtype 0 and
    // is written as a double.
    uint8_t subtype = valueType == columnType ? columnSubtype : 0;
    return ValueTypeToFieldType(valueType, subtype);
}

uint8_t ReadBackSubtype(int32_t storedValueType, int32_t columnType, uint8_t columnSubtype) {
    // FieldTypeToValueType answers 26 even for field type 6, so without this folding a column
    // declared as 24 would never get its subtype back.
    auto same = [](int32_t type) { return type == TypeInteger2 ? TypeInteger : type; };
    return same(storedValueType) == same(columnType) ? columnSubtype : SubtypeNotGiven;
}

// Whether a value type carries a declared length (characters and binaries).
bool TypeHasLength(int32_t valueType) {
    // Codes 0, 5, 8 and 13 are the older ones that ValueTypeToFieldType turns into the character
    // types 32 to 35. Types 27, 36 and 37 answer false.
    switch (valueType) {
    case 0:
    case 5:
    case 8:
    case 13:
    case TypeCharacter:
    case TypeBinary:
        return true;
    default:
        return false;
    }
}

// Looks at the value type alone: a character field declared with length 30 still answers 10000000.
int32_t TypeLengthLimit(const FieldType& type) {
    return TypeHasLength(type.valueType) ? UnlimitedTypeLength : 0;
}
