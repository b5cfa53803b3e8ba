// The class-wide properties of a window or report class: its title, grid
// settings, window style and rectangle, colours, a few flags and, for report
// classes, the settings record. They live in the class properties row (the
// row value in column 3 of the class content) and are read and written
// through the class's ClassObjectIterator:
//
//   COLUMN  HOLDS
//   1       1 once the class has its defaults
//   2       serial counter of the class's objects
//   3       title: a token of kind 0
//   4       grid sub-row: 1 first size, 2 second size, 3, 4, 5 flags
//   5       window style sub-row: 1 window kind, 2 style word
//   6       report classes: settings sub-row (ReportClassSettings)
//   7       report classes: list of at most 9 setting entries (column 1
//           the reference, column 2 four flag bits)
//   8-11    window rectangle: left, right, top, bottom
//   12      class colour (palette index, 0 none)
//   13      16-bit value; 15 reads as 0
//   14      a list; line 2 column 1 holds a text
//   16, 17  flags of window classes
//   18      alternate class colour, valid while bit 0 of column 19 is set
//   22      flag
//
// The window style word passes as a packed 16-bit argument (window kind in
// the low byte, a flags byte in the high byte) and six further byte flags:
//
//   STYLE BIT            PACKED FLAG / ARGUMENT
//   11                   window kind 4 (column 1 holds 0 then)
//   0, 1, 2              flags 1, 2, 4
//   12, 13, 14           flags 8, 0x10, 0x20
//   15                   flag 0x40
//   3, 4, 7, 8, 9, 10    separate flags one to six
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"
#include "shell/drawing/geometry.h"

class ClassObjectIterator;
class CountedString;

// The window kind that style bit 11 keeps.
constexpr uint8_t WindowKindStyleBit11 = 4;
constexpr int ReportSettingEntryCount = 9;

struct ReportSettingEntry {
    VariableReference reference;
    uint8_t flags[4] = {0, 0, 0, 0};
};

// The settings record of a report class, in its fields' order.
struct ReportClassSettings {
    ReportClassSettings();
    ~ReportClassSettings();
    ReportClassSettings(const ReportClassSettings&) = delete;
    ReportClassSettings& operator=(const ReportClassSettings&) = delete;
    // Copies the record, each reference by the copy that duplicates an
    // owned one.
    void CopyFrom(const ReportClassSettings& other);

    int16_t values[5] = {0, 0, 0, 0, 0}; // settings columns 1 to 5
    uint8_t flag6 = 0;
    int16_t value7 = 0;
    int16_t value8 = 0;
    uint8_t flag9 = 0;
    int16_t value10 = 0;
    uint8_t flag12 = 0;
    uint8_t flag11 = 0;
    VariableReference first;  // column 13
    VariableReference second; // column 14
    ReportSettingEntry entries[ReportSettingEntryCount];
    uint8_t flag15 = 0;
    uint8_t flag16 = 0;
};

// The class properties, by the class's iterator; setters mark the class
// changed.
namespace ClassDefinition {

void GetTitle(ClassObjectIterator& it, CountedString& out);
void SetTitle(ClassObjectIterator& it, const CountedString& text);
// Flags 3, 5 and 4 and the two sizes of the grid; with a first size below
// 1 the flags are false and the sizes 16 and 16 (200 and 12 in reports).
void GetLayoutSettings(ClassObjectIterator& it, bool& flag3, bool& flag5, bool& flag4, int16_t& size1,
                       int16_t& size2);
void SetLayoutSettings(ClassObjectIterator& it, bool flag3, bool flag5, bool flag4, int16_t size1,
                       int16_t size2);
// Window classes only (report classes read 0 and store nothing).
void GetStyleFlags(ClassObjectIterator& it, uint16_t& packed, uint8_t separate[6]);
void SetStyleFlags(ClassObjectIterator& it, uint16_t packed, const uint8_t separate[6]);
void GetWindowRect(ClassObjectIterator& it, Rect& out);
// Left and top packed (left low), right and bottom packed.
void SetWindowRect(ClassObjectIterator& it, uint32_t leftTop, uint32_t rightBottom);
// The class colour (or its alternate) as RGB; -1 for none.
uint32_t GetColour(ClassObjectIterator& it, bool alternate);
int32_t GetColourIndex(ClassObjectIterator& it, bool alternate);
// With map an RGB colour is stored as its nearest palette index (-1 as 0);
// else the value is stored as it is. The alternate marks itself set.
void SetColourProperty(ClassObjectIterator& it, uint32_t colour, bool map, bool alternate);
int16_t GetColumn13(ClassObjectIterator& it);
void SetColumn13(ClassObjectIterator& it, int16_t value);
void GetColumn14Text(ClassObjectIterator& it, CountedString& out);
void SetColumn14Text(ClassObjectIterator& it, const CountedString& text);
bool GetFlag16(ClassObjectIterator& it);
void SetFlag16(ClassObjectIterator& it, bool on);
bool IsFlag17Set(ClassObjectIterator& it);
void SetFlag17(ClassObjectIterator& it, bool on);
bool GetFlag22(ClassObjectIterator& it);
void SetFlag22(ClassObjectIterator& it, bool on);

} // namespace ClassDefinition

// The report settings record (all zero for window classes), and its store
// (nothing for window classes); the entry list is written 9 lines long.
void ReadClassSettings(ClassObjectIterator& it, ReportClassSettings& out);
void WriteClassSettings(ClassObjectIterator& it, const ReportClassSettings& settings);
