// Parameter kinds and their stored form.
//
// Every parameter slot of a command has a kind (0 to 255, from the
// command's template) that decides how its text is compiled into stored
// bytes and turned back into text or into a run map (token_output.h):
//
//   KIND              STORED FORM
//   0                 name text; "[" calculation "]" embedded, "[[" a
//                     literal bracket
//   1, 28             calculation (calculation_text.h)
//   2                 calculation, compiled by nobody here
//   3-11, 60-63       item list (below)
//   14                bracket text: as 0 with the byte 31 for "["
//   16                raw text, unchanged
//   21                shortcut list: 21, form 0 and 2-byte shortcut codes,
//                     or form 1 and a calculation
//   32                quoted literal (quoted_literal.h)
//   128-255           sub-parameter kind - 127 of a compound parameter
//
// Item list (compound parameter):
//
//   OFFSET  SIZE    CONTENT
//   0       1       entry count, 0 to 255
//   1       ...     entries: kind (bit 7 clear) and a 1-byte length, or
//                   kind | 0x80 and a 2-byte big-endian length; in the
//                   first entry of a kind-63 list the head option byte
//                   (38, 39 or 40) follows, outside the length; then the
//                   data
//
// Entry kinds: 0 name, 1 calculation, 2 a calculation that is one
// reference token, 12 field item, 13 search criterion, 16 empty, 28
// calculation. Data of 0 to 255 bytes takes the short header, 256 to 65535
// the long one. Readers cut a length that runs past the end.
//
// Example, kind 9 "a;;b" with a, b the locals 1 and 2:
//   03  02 02 FF 01  10 00  02 02 FF 02
#pragma once

#include <cstdint>

#include "method/text/item_list_entries.h"
#include "method/text/token_output.h"

class MemoryBlock;
struct ItemAddress;

// The most items a list holds.
constexpr int32_t MaximumListItems = 255;
// Head options of kind 63.
constexpr uint8_t HeadOptionNone = 38;
constexpr uint8_t HeadOption39 = 39;
constexpr uint8_t HeadOption40 = 40;

// ---- The three entry points ----

// Compiles the text by kind into out (emptied first, and again on an
// error); 0 or an error with its range.
int16_t CompileParameter(const ItemAddress& scope, int16_t kind, const uint8_t* text, int32_t length,
                         MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd);
// The text of stored bytes of a kind.
void ParameterToText(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
                     MemoryBlock& out);
// The run map of stored bytes of a kind: length + 4 zero-filled bytes, the
// runs marked, the end mark after the last byte; out's length is length.
void BuildRunMap(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t length,
                 MemoryBlock& out);

// ---- Compilers and converters of the kinds ----

int16_t CompileName(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                    const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out);
void NameToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start, int32_t& end,
                TokenOutput& out);
int16_t CompileKind14(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                      const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out);
void Kind14ToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                  int32_t& end, TokenOutput& out);
int16_t CompileKind21(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                      int32_t& errorStart, int32_t& errorEnd, TokenOutput& out);
void Kind21ToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                  int32_t& end, TokenOutput& out);
int16_t CompileItemList(const ItemAddress& scope, int16_t listKind, const uint8_t* text, int32_t start,
                        int32_t& end, const StopSet* stops, int32_t& errorStart, int32_t& errorEnd,
                        TokenOutput& out);
void ItemListToText(ConvertMode mode, const ItemAddress& scope, int16_t listKind, const uint8_t* bytes,
                    int32_t start, int32_t& end, TokenOutput& out);

// ---- Compound parameters ----

// The count byte; 0 without bytes.
int32_t GetSubParameterCount(const uint8_t* bytes, int32_t length);
// Entry n (1-based): its kind, data offset and (cut) data length. With
// optionByte (kind 63) the first entry's data starts one byte later.
bool LocateSubParameter(int32_t n, const uint8_t* bytes, int32_t length, uint8_t& kind, int32_t& offset,
                        int32_t& dataLength, bool optionByte);
// The bytes of the compound block at offset, counted entries only, both
// header forms, never past end.
int32_t GetCompoundLength(const uint8_t* bytes, int32_t offset, int32_t end);
// Appends an entry (starting the block with a count of 0 when empty).
// False, nothing changed, when the list already holds 255 entries or the
// data is over 65535 bytes.
bool AppendSubParameter(uint8_t kind, const uint8_t* data, int32_t length, MemoryBlock& holder);
// Replaces entry n in place; nothing happens when it cannot be found.
void ReplaceSubParameter(int32_t n, uint8_t kind, const uint8_t* data, int32_t length, MemoryBlock& holder,
                         bool optionByte);
// A kind-7 parameter of one criterion; the value is cut to 250 bytes.
void MakeCriterionParameter(uint8_t code, uint8_t valueType, const uint8_t* value, int32_t length,
                            MemoryBlock& holder);

// Converts stored bytes of an entry of an item list by its entry kind.
void EntryToText(ConvertMode mode, const ItemAddress& scope, uint8_t entryKind, const uint8_t* bytes,
                 int32_t start, int32_t end, TokenOutput& out);
