// Format tables and date formats of a library: the display pictures
// (numbers, booleans, texts), input masks and date formats that fields,
// reports and methods name by number 1-30.
//
// Data of a format table ("#NFORMS", "#BFORMS", "#TFORMS", "#MASKS";
// system_tables.h, H = 24, the data in the element array):
//
//   OFFSET  SIZE  FIELD
//   0       1     entry count, 30
//   1       ...   entries 1-30: a length byte and that many characters in
//                 the stored character set
//
// The date formats ("#DFORMS") are kept in the open library as the record
// itself (Library::m_dateFormats), in native order:
//
//   OFFSET     SIZE     FIELD
//   0          24       common header: version 3, kind 13, H 40, element
//                       array size 38 x count, element data and entry data
//                       size 1, entry table size 0
//   24         2        count
//   26         14       0
//   40         38 each  entries 1-count: two 16-bit words (0 when made),
//                       a length byte and up to 33 characters
//   40+38c     2        the reserved bytes
//
// A stored record is valid when H + element array size - 38 x count is 40
// and the block holds the elements. In the other byte order the header, the
// count and both words of every entry are swapped.
//
// An entry's text is the format as the developer wrote it, or its encoded
// form: the first occurrence of every date word n (1-20) replaced by the
// byte n, cut to 31 characters, then a flags byte and the marker byte 1.
// Example: with the words "D", "m" and "Y", "D m Y" encodes as
// 07 20 05 20 02 70 01.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/counted_string.h"

class Library;

// Format tables.
constexpr int16_t FormatTableNumbers = 1;
constexpr int16_t FormatTableBooleans = 2;
constexpr int16_t FormatTableTexts = 3;
constexpr int16_t FormatTableMasks = 4;
constexpr int FormatTableEntryCount = 30;
constexpr int FormatEntryCapacity = 80;
// First resource text of each table's defaults, and their number.
constexpr int32_t TextDefaultNumberFormats = 16060;  // 12 texts
constexpr int32_t TextDefaultBooleanFormats = 16080; // 8
constexpr int32_t TextDefaultTextFormats = 16090;    // 7
constexpr int32_t TextDefaultMasks = 16030;          // 10
// Date formats: entry n of a new library is text 16039 + n, for 1-19.
constexpr int32_t TextDefaultDateFormats = 16040;
constexpr int DefaultDateFormatEntries = 19;
constexpr int DateFormatEntryLimit = 30;
constexpr int DateFormatTextCapacity = 33;
constexpr int DateFormatEncodedLimit = 31;
constexpr int16_t DateFormatsHeaderLength = 40;
constexpr int32_t DateFormatElementSize = 38;
constexpr uint8_t DateFormatsKind = 13;

// ---- Format tables ----

// The table's stored data read into 30 entries (cut to 80 characters,
// translated to the program's characters); false when the block is not a
// valid table.
using FormatEntries = CountedText<FormatEntryCapacity>[FormatTableEntryCount];
bool ReadFormatTable(const uint8_t* block, int32_t length, FormatEntries& entries);
std::vector<uint8_t> MakeFormatTableBlock(const FormatEntries& entries);

// Entry n of a loaded table 1-4 (empty otherwise); setting keeps at most 80
// characters and does nothing for a table that is not loaded.
void GetFormatTableEntry(Library* library, int16_t table, int n, CountedString& out);
void SetFormatTableEntry(Library* library, int16_t table, int n, const CountedString& text);
// Reads the table; when it is missing or invalid the defaults are set and
// written at once.
void LoadFormatTable(Library* library, int16_t table);
int16_t SaveFormatTable(Library* library, int16_t table);
// Sets the table to its defaults.
void SetDefaultFormatTable(Library* library, int16_t table);

// Whether the picture parses as a number (1), boolean (2) or text (3)
// picture; otherwise false and the message (5097 above 80 characters).
bool ValidateFormatPicture(const CountedString& text, int16_t kind, CountedString& message);
// Whether the text is empty or a valid input mask; otherwise the message.
bool ValidateMaskPicture(const CountedString& text, CountedString& message);
// A text that equals entry n of the table (1-4, or the date formats with the
// flag) becomes "0" and n; another non-empty text "1" and itself. False for
// other tables.
bool EncodeFormatReference(Library* library, CountedString& text, int16_t table, bool dates);

// ---- Date formats ----

// The flags byte bits a date word sets.
uint8_t DateWordFlags(int word);
// The encoded and the expanded form of a date format text.
void EncodeDateFormat(const CountedString& text, CountedString& out);
void ExpandDateFormat(const CountedString& text, CountedString& out);

// A valid stored "#DFORMS" block as the native record of the library;
// false when it is not valid.
bool ReadDateFormats(const uint8_t* block, int32_t length, std::vector<uint8_t>& record);
// Swaps the count and the words of every entry of a block in the other
// byte order.
void SwapDateFormatData(uint8_t* block, int32_t length);

int DateFormatCount(Library* library);
// Entry n (encoded, or with the expand flag expanded); the form given is
// also stored back into the entry. Empty for n outside 1-count.
void GetDateFormatEntry(Library* library, int n, CountedString& out, bool expand);
// Sets entry n (1-30, cut to 33 characters), growing the record.
void SetDateFormatEntry(Library* library, int n, const CountedString& text);
void LoadDateFormats(Library* library);
int16_t SaveDateFormats(Library* library);
