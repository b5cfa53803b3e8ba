// The vocabulary of values: value types, storage kinds and the numbered
// texts that the value code shows.
//
// A value type says what a value is (a number, a text, a date ...), a
// storage kind where its bytes are. Both numbers are stored in rows, lists
// and method code, so they never change.
#pragma once

#include <cstdint>

// Value types.
constexpr int32_t TypeEmpty = 20;
constexpr int32_t TypeCharacter = 21;
constexpr int32_t TypeBoolean = 22;           // int16: 2 true, 1 false, 0 no value
constexpr int32_t TypeDateTime = 23;          // 12-byte DateTime
constexpr int32_t TypeInteger2 = 24;          // integer, second form; loaded and compared as 26
constexpr int32_t TypeNumber = 25;            // 8-byte double
constexpr int32_t TypeInteger = 26;           // int32
constexpr int32_t TypeBinary27 = 27;          // binary kind of its own
constexpr int32_t TypeBinary = 28;            // binary
constexpr int32_t TypeList = 29;              // ListObject
constexpr int32_t TypeDefinition = 30;        // RecordDefinition
constexpr int32_t TypeRow = 31;               // row ListObject
constexpr int32_t TypeVariableReference = 32; // VariableReference (kind 8), as columns of rows hold it
constexpr int32_t TypeObject = 33;            // notation item chain
constexpr int32_t TypeReferenceToken = 34;    // group number and field number
constexpr int32_t TypeConstant = 35;          // named constant number
constexpr int32_t TypeBinary36 = 36;          // binary kind of its own
constexpr int32_t TypeBinary37 = 37;          // binary kind of its own
// Accepted by SetEmptyOfType and SetNullOfType as character.
constexpr int32_t TypeAnyCharacter = 127;
// Sentinels: a cell of type -1 is left alone by SetEmpty, one of type 255
// frees nothing on Release.
constexpr int32_t TypeUntouchable = -1;
constexpr int32_t TypeNoRelease = 255;

// Subtypes.
constexpr uint8_t SubtypeNotGiven = 255;
constexpr uint8_t SubtypeDefaultDate = 4;
constexpr uint8_t SubtypeDecimalsMask = 0x1F;
constexpr uint8_t SubtypeFloating = 24;      // number shown in the general form
constexpr uint8_t SubtypeStoredSmall = 0x20; // number as a 32-bit integer, integer in one byte

// Storage kinds.
constexpr int32_t KindEmpty = 0;
constexpr int32_t KindNull = 1;
constexpr int32_t KindInline = 2;
constexpr int32_t KindInlineText = 3; // full cells only
constexpr int32_t KindRowColumn = 4;
constexpr int32_t KindRowColumnAlternate = 5;
constexpr int32_t KindBlock = 6;
constexpr int32_t KindHeapText = 7;
constexpr int32_t KindReference = 8;
constexpr int32_t KindList = 9;
constexpr int32_t KindDefinition = 10;
constexpr int32_t KindRow = 11;
constexpr int32_t KindObject = 12;

// Flags of ValueCell::SetEmptyOrNull.
constexpr int32_t EmptyOrNullMakesNull = 0x2;

// Resource texts of values.
constexpr int32_t TextTrue = 700;
constexpr int32_t TextFalse = 701;
constexpr int32_t TextMonthAbbreviations = 702; // three characters per month
constexpr int32_t TextBeforeNoon = 718;
constexpr int32_t TextAfterNoon = 719;
constexpr int32_t TextDaySuffixes = 720;          // "$1st$2nd..." style list of day suffixes
constexpr int32_t TextMonthNameBase = 720;        // + month 1-12
constexpr int32_t TextWeekdayNameBase = 732;      // + weekday 1 (Monday) to 7
constexpr int32_t TextWeekdayShortBase = 379;     // + weekday 1 to 7
constexpr int32_t TextDateFormatWordBase = 16008; // + code 1-20
constexpr int32_t TextValueEmpty = 20027;         // shown for an empty value
constexpr int32_t TextValueBlank = 20028;         // shown for a value whose text is empty
constexpr int32_t TextListLines = 20047;          // "$" becomes the line count
constexpr int32_t TextCharacterCount = 20054;     // "$" becomes the full length of a cut text
