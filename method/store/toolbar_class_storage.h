// Toolbar class storage: the description of a toolbar that a toolbar class
// keeps in column 14 of its content row, read and written through the
// class's item handle (a ClassMethodTable or any other handle on the class).
//
// Column 14 holds a list, the toolbar property list, one value a line in
// column 1:
//
//   LINE  VALUE                       MEANING
//   1     integer                     toolbar number; 0 or no value reads 1
//   2     character (21, subtype 255) toolbar name, up to 255 characters
//   3     integer 0 or 1              flag A: the toolbar can float
//   4     integer                     item count
//   5     list                        the item list, below
//   6     integer 0 or 1              flag B: the toolbar shows tips
//   7     none                        made empty when the list is extended
//
// The item list holds item n (from 1) on line n, in nine columns:
//
//   COLUMN  VALUE      TOOLBARITEM FIELD
//   1       integer    type (16-bit)
//   2       integer    number (16-bit): the icon
//   3       character  name (up to 255)
//   4       character  text: the caption (up to 255)
//   5       character  list name (up to 255)
//   6       integer    bit 0 disabled, bit 1 down, bit 2 selected; other
//                      bits are carried along unchanged
//   7       integer    width (16-bit)
//   8       character  method (up to 255)
//   9       character  tip (up to 80)
//
// The item list may hold more lines than the count on line 4; the count is
// what callers go by, and they set it themselves after writing or deleting
// an item. A handle without content makes every operation do nothing: reads
// leave their output as it was, counts read 0.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/counted_string.h"
#include "library/store/toolbar_item.h"

class ItemHandle;
class ListObject;

// Lines of the toolbar property list.
constexpr int32_t ToolbarLineNumber = 1;
constexpr int32_t ToolbarLineName = 2;
constexpr int32_t ToolbarLineFlagA = 3;
constexpr int32_t ToolbarLineItemCount = 4;
constexpr int32_t ToolbarLineItems = 5;
constexpr int32_t ToolbarLineFlagB = 6;
// A list opened for writing with fewer lines than this is extended to
// ToolbarExtendedLineCount lines.
constexpr int32_t ToolbarWritableLineCount = 6;
constexpr int32_t ToolbarExtendedLineCount = 7;
// Columns of the item list.
constexpr int16_t ToolbarItemColumnKind = 1;
constexpr int16_t ToolbarItemColumnValue = 2;
constexpr int16_t ToolbarItemColumnName = 3;
constexpr int16_t ToolbarItemColumnText1 = 4;
constexpr int16_t ToolbarItemColumnText2 = 5;
constexpr int16_t ToolbarItemColumnFlags = 6;
constexpr int16_t ToolbarItemColumnWidth = 7;
constexpr int16_t ToolbarItemColumnText3 = 8;
constexpr int16_t ToolbarItemColumnText4 = 9;
constexpr int16_t ToolbarItemColumnCount = 9;

// The header of a toolbar class (the item count is read by itself).
struct ToolbarClassHeader {
    int16_t number = 0;
    String255 name;
    uint8_t canFloat = 0;
    uint8_t tips = 0;
};

// The property list of column 14 (a new empty list is made in the cell when
// it holds none). For writing, a list of fewer than 6 lines is extended to 7
// (out of memory is fatal); a list that cannot take 7 lines (a damaged
// column 14) is replaced by a new one. Null only without content.
ListObject* OpenToolbarProperties(ItemHandle& handle, bool forWriting);

void ReadToolbarClassHeader(ItemHandle& handle, ToolbarClassHeader& out);
// The setters mark column 14 changed before they store.
void SetToolbarNumber(ItemHandle& handle, int16_t number);
void SetToolbarName(ItemHandle& handle, const CountedString& name);
// Flags store 1 for the byte 1 and 0 for every other byte.
void SetToolbarFlagA(ItemHandle& handle, uint8_t flag);
void SetToolbarItemCount(ItemHandle& handle, int32_t count);
void SetToolbarFlagB(ItemHandle& handle, uint8_t flag);
// Line 4; 0 without content or value. The count is as stored: any 32-bit
// value, more or fewer than the item list holds.
int32_t GetToolbarClassItemCount(ItemHandle& handle);
// The lines the item list of line 5 holds; 0 without one.
int32_t GetToolbarClassItemLineCount(ItemHandle& handle);

// Fills the record from item n when 1 <= n <= the item list's line count;
// otherwise the record is left as it was (callers empty it first).
void ReadToolbarClassItem(ItemHandle& handle, int32_t n, ToolbarItem& out);
// The items the count says the class has, as far as the item list holds
// them (none for a negative count), in order.
std::vector<ToolbarItem> ReadToolbarClassItems(ItemHandle& handle);
// Writes the items as items 1 to n, then the count n.
void WriteToolbarClassItems(ItemHandle& handle, const std::vector<ToolbarItem>& items);
// Writes item n (n >= 1); an item list shorter than n lines is extended to
// n + 1 lines (out of memory is fatal; a damaged item list that cannot take
// them is replaced by a new one). The count is not changed.
void WriteToolbarClassItem(ItemHandle& handle, int32_t n, const ToolbarItem& item);
// Deletes line n of the item list when it has that many lines (the later
// items move up); column 14 is marked changed in either case. The count is
// not changed.
void DeleteToolbarItem(ItemHandle& handle, int32_t n);
