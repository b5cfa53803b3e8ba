// Field types: the byte forms in which values are written outside a cell.
//
// A value held in a ValueCell has a value type (20 to 37) and a subtype.
// Written into bytes (a column of a packed row, a slot definition of a data
// file, an index key segment, a line of an older stored list) it takes one
// of a fixed set of forms, each named by a small number, its field type.
// The packed row keeps the field type in the low five bits of a column's
// lead byte, so only types 1 to 31 appear there; the others serve stored
// definitions, index keys and the older stored forms.
//
//   type     width  reads back as  byte form
//   1, 2     var    21 character   the characters, no terminator
//   3        8      25 number      IEEE double, little-endian (never swapped)
//   4        4      26 integer     signed 32-bit
//   5        4      25             number times 100, rounded; 2 decimals
//   6        4      26             signed 32-bit (value types 4 and 24)
//   7        1      26             unsigned byte, clamped to 0..255
//   8        4      23 date        year (16 bits), month, day; month 0 = no date
//   9        2      23             hour + 1 (0 = no time), minute
//   10       8      23             year + 1 (16 bits), month, day, hour + 1,
//                                  minute, second + 1, hundredths + 1;
//                                  0 in a "+ 1" field means the part is absent
//   11       1      22 boolean     2 true, 1 false, 0 empty
//   12, 13   var    28, 27         raw bytes
//   14       var    29 list        stored list form
//   15       var    30 definition  stored record definition form
//   16       var    31 row         a packed row
//   17       2      26             signed 16-bit
//   18       var    33 object      notation token chain
//   19       2      34 token       group byte, field byte
//   20       2      35 constant    constant number, signed 16-bit
//   21, 22   var    36, 37         raw bytes
//   23-31    var    28             raw bytes
//   32-35    var    21             characters
//   36, 37   2      23             date word: day bits 0-4, month bits 5-8,
//                                  year - 1900 (36) or - 1980 (37) bits 9-15
//   38       var    29             older stored list form
//   39       10     25             number in the packed field reader's form
//   40-59    6      25             packed decimal, value + 99999999999,
//                                  (type - 40) decimals implied
//   60       4      26             unsigned 32-bit, value + 999999999
//   61-79    4      25             as 60 with (type - 60) decimals implied
//   other    0      28             none
//
// Multi-byte integers are big-endian; the double of type 3 is the one
// exception.
#pragma once

#include <cstdint>

// Field type numbers.
constexpr int16_t FieldTypeNone = 0;
constexpr int16_t FieldTypeCharacter = 1;
constexpr int16_t FieldTypeCharacter2 = 2;     // character values of subtype 1
constexpr int16_t FieldTypeNumber = 3;         // 8-byte double, little-endian
constexpr int16_t FieldTypeInteger = 4;        // signed 32-bit
constexpr int16_t FieldTypeHundredths = 5;     // number times 100 in 32 bits
constexpr int16_t FieldTypeInteger2 = 6;       // signed 32-bit, value types 4 and 24
constexpr int16_t FieldTypeByte = 7;           // unsigned byte
constexpr int16_t FieldTypeDate = 8;           // date only
constexpr int16_t FieldTypeTime = 9;           // time only
constexpr int16_t FieldTypeDateTime = 10;      // date, time, seconds, hundredths
constexpr int16_t FieldTypeBoolean = 11;       // boolean byte
constexpr int16_t FieldTypeBinary = 12;        // raw bytes
constexpr int16_t FieldTypeBinary27 = 13;      // raw bytes of value type 27
constexpr int16_t FieldTypeList = 14;          // stored list form
constexpr int16_t FieldTypeDefinition = 15;    // stored record definition
constexpr int16_t FieldTypeRow = 16;           // packed row
constexpr int16_t FieldTypeShort = 17;         // signed 16-bit
constexpr int16_t FieldTypeObject = 18;        // notation tokens
constexpr int16_t FieldTypeReference = 19;     // group byte, field byte
constexpr int16_t FieldTypeConstant = 20;      // constant number, 16 bits
constexpr int16_t FieldTypeBinary36 = 21;      // raw bytes of value type 36
constexpr int16_t FieldTypeBinary37 = 22;      // raw bytes of value type 37
constexpr int16_t FieldTypeDate1900 = 36;      // 16-bit date word from 1900
constexpr int16_t FieldTypeDate1980 = 37;      // 16-bit date word from 1980
constexpr int16_t FieldTypeOlderList = 38;     // older stored list form
constexpr int16_t FieldTypeNumber10 = 39;      // 10-byte number
constexpr int16_t FieldTypePackedDecimal = 40; // 40 to 59
constexpr int16_t FieldTypeOffsetInteger = 60; // 60 to 79

// The highest field type a packed row's lead byte can carry.
constexpr int16_t LastRowFieldType = 31;

// The unpacked type of a field of a record definition: value type, subtype
// and declared length (0 when the type carries none).
struct FieldType {
    int32_t valueType = 0;
    uint8_t subtype = 0;
    int32_t length = 0;
    // The width a field is shown in; 0 when none is set.
    int16_t displayWidth = 0;
};

// Width in bytes of a fixed-width field type; 0 for every variable type and
// for every number that names no type. Inline: every packed entry read
// asks it.
inline int16_t FieldTypeStorageSize(int32_t fieldType) {
    switch (fieldType) {
    case FieldTypeNumber:
    case FieldTypeDateTime:
        return 8;
    case FieldTypeInteger:
    case FieldTypeHundredths:
    case FieldTypeInteger2:
    case FieldTypeDate:
        return 4;
    case FieldTypeByte:
    case FieldTypeBoolean:
        return 1;
    case FieldTypeTime:
    case FieldTypeShort:
    case FieldTypeReference:
    case FieldTypeConstant:
    case FieldTypeDate1900:
    case FieldTypeDate1980:
        return 2;
    case FieldTypeNumber10:
        return 10;
    default:
        break;
    }
    if (fieldType >= 40 && fieldType <= 59)
        return 6;
    if (fieldType >= 60 && fieldType <= 79)
        return 4;
    return 0;
}

// The value type a value stored in the field type reads back as.
int32_t FieldTypeToValueType(int32_t fieldType);

// The field type in which a value of the type and subtype is written. Value
// types 20 to 37 are those of the value cells; 0 to 19 are the column type
// codes of the older stored list form. Only the decimals (low 5 bits) and
// bit 0x20 of the subtype take part.
int16_t ValueTypeToFieldType(int32_t valueType, uint8_t subtype);

// The field type a packed row writes for a value of valueType into a column
// declared as columnType with columnSubtype, before the packer narrows
// integers and dates by the value itself.
int16_t RowFieldTypeFor(int32_t valueType, int32_t columnType, uint8_t columnSubtype);

// The subtype a value read back from a row column takes: the column's when
// the stored value's type equals the declared type (24 and 26 count as
// equal), else 255 (not given).
uint8_t ReadBackSubtype(int32_t storedValueType, int32_t columnType, uint8_t columnSubtype);

// Whether a value type carries a declared length (characters and binaries).
bool TypeHasLength(int32_t valueType);

// The default length of a type whose declared length is the default mark:
// a length without fixed limit for the types that carry one, else 0.
constexpr int32_t UnlimitedTypeLength = 10000000;
int32_t TypeLengthLimit(const FieldType& type);
