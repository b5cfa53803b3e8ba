/*
 * Keeps a toolbar's description as two nested lists: a one-column property list in the content
 * row's ContentToolbar cell, and an item list inside one of its lines. The operations get the
 * outer list from OpenToolbarProperties and, for items, the inner one from ItemList. No list or
 * cell pointer is kept between calls; each operation finds its lists anew from the handle. Writers
 * edit the lists in place and report it through MarkChanged. Running out of memory goes to
 * FatalOutOfMemory instead of coming back as an error.
 */
#include "method/store/toolbar_class_storage.h"

#include <algorithm>

#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/store/class_content.h"
#include "library/store/item_handle.h"
#include "library/store/toolbar_item.h"

namespace {

// Character values are stored with this subtype.
constexpr uint8_t ToolbarTextSubtype = 255;
constexpr int32_t ToolbarTextLength = 255;
// Bits of item column 6.
constexpr int32_t FlagBit1 = 1, FlagBit2 = 2, FlagBit3 = 4;

// The types are indexed from 0 and the columns from 1, so types[2] describes column 3. A refused
// definition is treated as running out of memory.
void DefineColumns(ListObject& list, const int32_t* types, int16_t count) {
    for (int16_t n = 0; n < count; ++n) {
        FieldType type;
        type.valueType = types[n];
        if (types[n] == TypeCharacter) {
            type.subtype = ToolbarTextSubtype;
            type.length = ToolbarTextLength;
        }
        int16_t column = static_cast<int16_t>(n + 1);
        if (list.DefineColumn(column, nullptr, type) != 0)
            FatalOutOfMemory();
    }
}

// The property list's column takes values of every type.
void DefinePropertyColumn(ListObject& list) {
    static constexpr int32_t Types[1] = {TypeEmpty};
    if (list.ColumnCount() == 0)
        DefineColumns(list, Types, 1);
}

// Leaves a list that has columns as it is, so items already stored keep their definitions.
void DefineItemColumns(ListObject& list) {
    // The order has to match the ToolbarItemColumn constants: integers in columns 1, 2, 6 and 7,
    // text in 3, 4, 5, 8 and 9.
    static constexpr int32_t Types[ToolbarItemColumnCount] = {TypeInteger,   TypeInteger,   TypeCharacter,
                                                              TypeCharacter, TypeCharacter, TypeInteger,
                                                              TypeInteger,   TypeCharacter, TypeCharacter};
    if (list.ColumnCount() == 0)
        DefineColumns(list, Types, ToolbarItemColumnCount);
}

void Extend(ListObject& list, int32_t count) {
    if (list.SetLineCount(count) != 0)
        FatalOutOfMemory();
}

// The list in the cell with count lines at least. A list that cannot take
// them holds lines of a form no toolbar list has (a damaged column 14): the
// cell gets a new list of the columns define gives in its place, and only
// running out of memory then is fatal.
ListObject* ExtendedOrNew(ValueCell& cell, ListObject* list, int32_t count, void (*define)(ListObject&)) {
    if (list->SetLineCount(count) == 0)
        return list;
    // Emptying the cell gives up the old list, so callers must go on with the returned pointer and
    // not with the one they passed in.
    cell.SetEmpty();
    list = static_cast<ListObject*>(cell.GetList(false));
    if (list == nullptr)
        FatalOutOfMemory();
    define(*list);
    Extend(*list, count);
    return list;
}

// A missing line, an empty value and a null value all read 0, so the answer does not tell them
// from a stored 0.
int32_t LineInteger(ListObject& list, int32_t line) {
    if (line > list.LineCount())
        return 0;
    FullValueCell cell;
    list.GetCellValue(line, 1, TypeAsStored, 0, cell, false);
    int32_t value = cell.IsEmpty() || cell.IsNull() ? 0 : cell.GetInteger();
    cell.Release();
    return value;
}

// The cell of a property line, taken for change (null when the line is not
// there).
ValueCell* LineCellForChange(ListObject& list, int32_t line) {
    return list.CellAt(line, 1, true);
}

void StoreText(ValueCell& cell, const CountedString& text) {
    cell.SetData(TypeCharacter, text.Text(), text.Length(), ToolbarTextSubtype);
}

// The property list opened for writing, column 14 marked changed.
ListObject* OpenForChange(ItemHandle& handle) {
    ListObject* list = OpenToolbarProperties(handle, true);
    if (list != nullptr)
        handle.MarkChanged(ContentToolbar);
    return list;
}

void SetLineInteger(ItemHandle& handle, int32_t line, int32_t value) {
    ListObject* list = OpenForChange(handle);
    if (list == nullptr)
        return;
    if (ValueCell* cell = LineCellForChange(*list, line))
        cell->SetInteger(value);
}

// The item list of line 5, taken for change when asked; with make it is made
// when the line holds none, otherwise the answer is then null. The cell that
// holds it goes to holder when one is given.
ListObject* ItemList(ListObject& properties, bool forChange, bool make, ValueCell** holder = nullptr) {
    // Used in three ways: reading (neither flag), deleting (forChange only) and writing (both).
    // Only writing may turn a cell without a list into one that has it.
    ValueCell* cell = properties.CellAt(ToolbarLineItems, 1, forChange);
    if (holder != nullptr)
        *holder = cell;
    if (cell == nullptr)
        return nullptr;
    if (!make && cell->Type() != TypeList)
        return nullptr;
    if (cell->Type() != TypeList)
        cell->SetEmpty();
    auto* list = static_cast<ListObject*>(cell->GetList(false));
    if (list == nullptr) {
        if (make)
            FatalOutOfMemory();
        return nullptr;
    }
    if (make)
        DefineItemColumns(*list);
    return list;
}

// The text is emptied first, so an empty or null value does not leave what out held before. The
// line is not checked here; callers compare it with LineCount.
void ReadText(ListObject& list, int32_t line, int16_t column, CountedString& out) {
    FullValueCell cell;
    list.GetCellValue(line, column, TypeAsStored, 0, cell, false);
    out.SetLength(0);
    if (!cell.IsEmpty() && !cell.IsNull())
        cell.FormatText(out, false);
    cell.Release();
}

// Has no test of the line, unlike LineInteger: the item reader checks the range and the item
// writer extends the list before they come here.
int32_t ReadInteger(ListObject& list, int32_t line, int16_t column) {
    FullValueCell cell;
    list.GetCellValue(line, column, TypeAsStored, 0, cell, false);
    int32_t value = cell.IsEmpty() || cell.IsNull() ? 0 : cell.GetInteger();
    cell.Release();
    return value;
}

void WriteText(ListObject& list, int32_t line, int16_t column, const CountedString& text) {
    FullValueCell cell;
    StoreText(cell, text);
    list.SetCellValue(line, column, cell, false);
    cell.Release();
}

void WriteInteger(ListObject& list, int32_t line, int16_t column, int32_t value) {
    FullValueCell cell;
    cell.SetInteger(value);
    list.SetCellValue(line, column, cell, false);
}

// The bit is given as a mask: with bits 9, setting 2 gives 11 and clearing 1 gives 8.
int32_t WithBit(int32_t bits, int32_t bit, uint8_t flag) {
    return flag != 0 ? (bits | bit) : (bits & ~bit);
}

} // namespace

// Reading, too, turns a cell that holds no list into an empty one-column list, but it adds no
// lines and marks nothing changed.
ListObject* OpenToolbarProperties(ItemHandle& handle, bool forWriting) {
    ListObject* row = handle.Content();
    if (row == nullptr)
        return nullptr;
    ValueCell* cell = row->ColumnCell(ContentToolbar, forWriting);
    if (cell == nullptr)
        return nullptr;
    if (cell->Type() != TypeList)
        cell->SetEmpty();
    auto* list = static_cast<ListObject*>(cell->GetList(false));
    if (list == nullptr)
        FatalOutOfMemory();
    DefinePropertyColumn(*list);
    // A list of 5 lines goes to 7, one of 6 stays at 6. The pointer is taken from the result
    // because a list that cannot grow is replaced.
    if (forWriting && list->LineCount() < ToolbarWritableLineCount)
        list = ExtendedOrNew(*cell, list, ToolbarExtendedLineCount, DefinePropertyColumn);
    return list;
}

void ReadToolbarClassHeader(ItemHandle& handle, ToolbarClassHeader& out) {
    ListObject* list = OpenToolbarProperties(handle, false);
    if (list == nullptr)
        return;
    int32_t number = LineInteger(*list, ToolbarLineNumber);
    out.number = static_cast<int16_t>(number == 0 ? 1 : number);
    out.canFloat = LineInteger(*list, ToolbarLineFlagA) == 1 ? 1 : 0;
    out.name.SetLength(0);
    // ReadText does not check the line, so a list too short to have a name line leaves the name
    // empty.
    if (list->LineCount() >= ToolbarLineName)
        ReadText(*list, ToolbarLineName, 1, out.name);
    out.tips = LineInteger(*list, ToolbarLineFlagB) == 1 ? 1 : 0;
}

void SetToolbarNumber(ItemHandle& handle, int16_t number) {
    SetLineInteger(handle, ToolbarLineNumber, number);
}

void SetToolbarName(ItemHandle& handle, const CountedString& name) {
    ListObject* list = OpenForChange(handle);
    if (list == nullptr)
        return;
    if (ValueCell* cell = LineCellForChange(*list, ToolbarLineName))
        StoreText(*cell, name);
}

void SetToolbarFlagA(ItemHandle& handle, uint8_t flag) {
    SetLineInteger(handle, ToolbarLineFlagA, flag == 1 ? 1 : 0);
}

void SetToolbarItemCount(ItemHandle& handle, int32_t count) {
    SetLineInteger(handle, ToolbarLineItemCount, count);
}

void SetToolbarFlagB(ItemHandle& handle, uint8_t flag) {
    SetLineInteger(handle, ToolbarLineFlagB, flag == 1 ? 1 : 0);
}

int32_t GetToolbarClassItemCount(ItemHandle& handle) {
    ListObject* list = OpenToolbarProperties(handle, false);
    return list != nullptr ? LineInteger(*list, ToolbarLineItemCount) : 0;
}

int32_t GetToolbarClassItemLineCount(ItemHandle& handle) {
    ListObject* properties = OpenToolbarProperties(handle, false);
    if (properties == nullptr)
        return 0;
    ListObject* items = ItemList(*properties, false, false);
    return items != nullptr ? items->LineCount() : 0;
}

void ReadToolbarClassItem(ItemHandle& handle, int32_t n, ToolbarItem& out) {
    ListObject* properties = OpenToolbarProperties(handle, false);
    if (properties == nullptr)
        return;
    ListObject* items = ItemList(*properties, false, false);
    if (items == nullptr || n < 1 || n > items->LineCount())
        return;
    out.type = static_cast<int16_t>(ReadInteger(*items, n, ToolbarItemColumnKind));
    out.number = static_cast<int16_t>(ReadInteger(*items, n, ToolbarItemColumnValue));
    ReadText(*items, n, ToolbarItemColumnName, out.name);
    ReadText(*items, n, ToolbarItemColumnText1, out.text);
    ReadText(*items, n, ToolbarItemColumnText2, out.listName);
    ReadText(*items, n, ToolbarItemColumnText4, out.tip);
    // One integer carries the three flags: 5 reads as disabled and selected, but not down.
    int32_t flags = ReadInteger(*items, n, ToolbarItemColumnFlags);
    out.disabled = (flags & FlagBit1) != 0 ? 1 : 0;
    out.down = (flags & FlagBit2) != 0 ? 1 : 0;
    out.selected = (flags & FlagBit3) != 0 ? 1 : 0;
    out.width = static_cast<int16_t>(ReadInteger(*items, n, ToolbarItemColumnWidth));
    ReadText(*items, n, ToolbarItemColumnText3, out.method);
}

void WriteToolbarClassItem(ItemHandle& handle, int32_t n, const ToolbarItem& item) {
    if (n < 1)
        return;
    ListObject* properties = OpenForChange(handle);
    if (properties == nullptr)
        return;
    // The cell is taken for change once: taking it again reloads the line
    // and frees the list it held.
    ValueCell* cell = nullptr;
    ListObject* items = ItemList(*properties, true, true, &cell);
    if (items == nullptr)
        return;
    // Growing to n + 1 leaves a spare line: item 1 in an empty list makes 2 lines, item 2 then
    // fits, and item 3 makes 4.
    if (items->LineCount() < n)
        items = ExtendedOrNew(*cell, items, n + 1, DefineItemColumns);
    WriteInteger(*items, n, ToolbarItemColumnKind, item.type);
    WriteInteger(*items, n, ToolbarItemColumnValue, item.number);
    WriteText(*items, n, ToolbarItemColumnName, item.name);
    WriteText(*items, n, ToolbarItemColumnText1, item.text);
    WriteText(*items, n, ToolbarItemColumnText2, item.listName);
    WriteText(*items, n, ToolbarItemColumnText4, item.tip);
    // The stored flags are read back first so that bits other than the three survive: a stored 9
    // with disabled 0, selected 1 and down 0 becomes 8, then 12, and 12 is written.
    int32_t flags = ReadInteger(*items, n, ToolbarItemColumnFlags);
    flags = WithBit(flags, FlagBit1, item.disabled);
    flags = WithBit(flags, FlagBit3, item.selected);
    flags = WithBit(flags, FlagBit2, item.down);
    WriteInteger(*items, n, ToolbarItemColumnFlags, flags);
    WriteInteger(*items, n, ToolbarItemColumnWidth, item.width);
    WriteText(*items, n, ToolbarItemColumnText3, item.method);
}

void DeleteToolbarItem(ItemHandle& handle, int32_t n) {
    ListObject* properties = OpenToolbarProperties(handle, true);
    if (properties == nullptr)
        return;
    ListObject* items = ItemList(*properties, true, false);
    // The range tests come first in the condition, so FatalOutOfMemory is reached only when
    // deleting an existing line fails.
    if (items != nullptr && n >= 1 && n <= items->LineCount() && items->DeleteLine(n) != 0)
        FatalOutOfMemory();
    handle.MarkChanged(ContentToolbar);
}

std::vector<ToolbarItem> ReadToolbarClassItems(ItemHandle& handle) {
    std::vector<ToolbarItem> items;
    // The count is just a stored number and may exceed the list or be negative. Taking the smaller
    // value keeps n within the lines, and anything below 1 gives an empty vector.
    int32_t count = std::min(GetToolbarClassItemCount(handle), GetToolbarClassItemLineCount(handle));
    for (int32_t n = 1; n <= count; ++n) {
        ToolbarItem item;
        item.Init();
        ReadToolbarClassItem(handle, n, item);
        items.push_back(item);
    }
    return items;
}

void WriteToolbarClassItems(ItemHandle& handle, const std::vector<ToolbarItem>& items) {
    int32_t n = 0;
    for (const ToolbarItem& item : items)
        WriteToolbarClassItem(handle, ++n, item);
    SetToolbarItemCount(handle, n);
}
