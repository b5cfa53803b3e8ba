/*
 * Moves class properties between plain values and the columns of the class's properties row, which
 * the iterator supplies on each call; no state is kept here between calls. Getters ask for the row
 * without having it made, and what is missing reads as 0, an empty value or a default; flag 17
 * alone is read by the iterator itself. Setters have the row made and store into it. Grid, style
 * and report settings sit one level deeper, in sub-rows or lists. Several functions check the
 * class kind first, because their columns serve only window classes or only report classes.
 */
#include "windows/class_properties.h"

#include <algorithm>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/colours.h"
#include "shell/native_windows/class_objects.h"

namespace {

// These numbers are positions in the stored row, so changing one makes the code look for existing
// values in the wrong column.
constexpr int16_t PropertyTitle = 3;
constexpr int16_t PropertyGrid = 4;
constexpr int16_t PropertyStyle = 5;
constexpr int16_t PropertySettings = 6;
constexpr int16_t PropertyEntries = 7;
constexpr int16_t PropertyLeft = 8;
constexpr int16_t PropertyRight = 9;
constexpr int16_t PropertyTop = 10;
constexpr int16_t PropertyBottom = 11;
constexpr int16_t PropertyColour = 12;
constexpr int16_t Property13 = 13;
constexpr int16_t Property14 = 14;
constexpr int16_t PropertyFlag16 = 16;
// Only written here; the reading side is the iterator's own IsFlag17Set, so both must agree on
// this column.
constexpr int16_t PropertyFlag17 = 17;
constexpr int16_t PropertyAlternate = 18;
constexpr int16_t PropertyAlternateSet = 19;
constexpr int16_t PropertyFlag22 = 22;

constexpr int16_t StyleKindColumn = 1;
constexpr int16_t StyleWordColumn = 2;
constexpr int StyleBitKind4 = 11;
// Style bits of the packed flags 1, 2, 4, 8, 0x10, 0x20, 0x40, and of the
// six separate flags.
constexpr int PackedFlagBits[7] = {0, 1, 2, 12, 13, 14, 15};
constexpr int SeparateFlagBits[6] = {3, 4, 7, 8, 9, 10};

// Column 13 reads this as 0.
constexpr int16_t Column13None = 15;

// The null test lets a getter pass on whatever PropertiesRow or PropertySubRow returned, and a
// class without that row reads as 0 throughout.
int32_t Integer(ListObject* row, int16_t column) {
    return row == nullptr ? 0 : row->GetColumnInteger(column);
}

// A reference kept in a column of a row as a reference token.
void GetReference(ListObject* row, int16_t column, const ItemAddress& scope, VariableReference& out) {
    // Cleared and given its scope before the cell is looked at, so a missing cell or one of
    // another type leaves an empty reference rather than the caller's earlier one.
    out.Clear();
    out.SetAddress(scope);
    ValueCell* cell = row == nullptr ? nullptr : row->ColumnCell(column, false);
    if (cell != nullptr && cell->Type() == TypeReferenceToken)
        cell->GetReferenceFromToken(scope, out);
}

void SetReference(ListObject& row, int16_t column, const ItemAddress& scope,
                  const VariableReference& reference) {
    FullValueCell cell;
    cell.SetReferenceToken(scope, reference);
    row.SetColumnValue(column, cell, false, false);
}

// The list in a column of the properties row; null when there is none and
// it is not made.
ListObject* PropertyList(ClassObjectIterator& it, int16_t column, bool make) {
    // With make set, a missing row or cell is requested into being; null can still come back,
    // which the writing callers treat as running out of memory.
    ListObject* properties = it.PropertiesRow(make);
    if (properties == nullptr)
        return nullptr;
    ValueCell* cell = properties->ColumnCell(column, make);
    if (cell == nullptr)
        return nullptr;
    if (cell->Type() != TypeList) {
        if (!make)
            return nullptr;
        // When making, a cell of any other type is turned into an empty list and its former value
        // is lost; a reader gets null instead and the cell stays as it was.
        cell->SetEmptyOfType(TypeList, 0);
    }
    return static_cast<ListObject*>(cell->GetList(false));
}

} // namespace

// All eleven references, the two single ones and the nine of the entries, are initialised before
// an Assign or Clear can reach them. The destructor clears the same eleven, so a reference added
// to the record needs a line in both.
ReportClassSettings::ReportClassSettings() {
    first.Init();
    second.Init();
    for (ReportSettingEntry& entry : entries)
        entry.reference.Init();
}

ReportClassSettings::~ReportClassSettings() {
    first.Clear();
    second.Clear();
    for (ReportSettingEntry& entry : entries)
        entry.reference.Clear();
}

// Copies field by field, so a new field must be added here as well. ReadClassSettings also resets
// its output by copying an empty record through this method, and a field left out would keep its
// value from an earlier read.
void ReportClassSettings::CopyFrom(const ReportClassSettings& other) {
    std::copy(std::begin(other.values), std::end(other.values), std::begin(values));
    flag6 = other.flag6;
    value7 = other.value7;
    value8 = other.value8;
    flag9 = other.flag9;
    value10 = other.value10;
    flag12 = other.flag12;
    flag11 = other.flag11;
    first.Assign(other.first);
    second.Assign(other.second);
    for (int n = 0; n < ReportSettingEntryCount; ++n) {
        entries[n].reference.Assign(other.entries[n].reference);
        std::copy(std::begin(other.entries[n].flags), std::end(other.entries[n].flags),
                  std::begin(entries[n].flags));
    }
    flag15 = other.flag15;
    flag16 = other.flag16;
}

namespace ClassDefinition {

void GetTitle(ClassObjectIterator& it, CountedString& out) {
    // Emptied first, so each early return below leaves an empty title and not the caller's old
    // text.
    out.SetLength(0);
    ListObject* properties = it.PropertiesRow(false);
    ValueCell* cell = properties == nullptr ? nullptr : properties->ColumnCell(PropertyTitle, false);
    if (cell == nullptr || cell->Type() != TypeReferenceToken)
        return;
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell->GetTokenBytes(kind, bytes, length);
    // A title longer than the caller's string can hold is cut to its capacity.
    if (bytes != nullptr && length > 0)
        out.SetBytes(bytes, std::min<int32_t>(length, out.Capacity()));
}

void SetTitle(ClassObjectIterator& it, const CountedString& text) {
    ListObject* properties = it.PropertiesRow(true);
    FullValueCell cell;
    cell.SetTokenBytes(0, text.Text(), text.Length());
    properties->SetColumnValue(PropertyTitle, cell, false, false);
}

void GetLayoutSettings(ClassObjectIterator& it, bool& flag3, bool& flag5, bool& flag4, int16_t& size1,
                       int16_t& size2) {
    ListObject* grid = it.PropertySubRow(PropertyGrid, false);
    size1 = static_cast<int16_t>(Integer(grid, 1));
    // A missing sub-row reads as 0 and so takes this branch too, and whatever the other four
    // columns hold is then ignored. The test follows the narrowing to 16 bits: a stored 40000
    // becomes -25536 and also gives the defaults.
    if (size1 < 1) {
        flag3 = flag5 = flag4 = false;
        size1 = it.IsReport() ? 200 : 16;
        size2 = it.IsReport() ? 12 : 16;
        return;
    }
    size2 = static_cast<int16_t>(Integer(grid, 2));
    flag3 = Integer(grid, 3) != 0;
    flag5 = Integer(grid, 5) != 0;
    flag4 = Integer(grid, 4) != 0;
}

void SetLayoutSettings(ClassObjectIterator& it, bool flag3, bool flag5, bool flag4, int16_t size1,
                       int16_t size2) {
    ListObject* grid = it.PropertySubRow(PropertyGrid, true);
    grid->SetColumnInteger(1, size1);
    grid->SetColumnInteger(2, size2);
    grid->SetColumnInteger(3, flag3 ? 1 : 0);
    grid->SetColumnInteger(4, flag4 ? 1 : 0);
    grid->SetColumnInteger(5, flag5 ? 1 : 0);
}

// The style word is unpacked through the two bit tables. With a word of 0x1001, bits 0 and 12 are
// set, which are entries 0 and 3 of PackedFlagBits, so the flags byte is 0x09; with kind 1 in
// column 1, packed comes out as 0x0901.
void GetStyleFlags(ClassObjectIterator& it, uint16_t& packed, uint8_t separate[6]) {
    packed = 0;
    // Outputs are zeroed before the class test, so a report class gives defined values.
    std::fill(separate, separate + 6, 0);
    if (it.IsReport())
        return;
    ListObject* style = it.PropertySubRow(PropertyStyle, false);
    auto word = static_cast<uint32_t>(Integer(style, StyleWordColumn));
    bool kind4 = ((word >> StyleBitKind4) & 1) != 0;
    uint16_t flags = 0;
    for (int n = 0; n < 7; ++n) {
        if (((word >> PackedFlagBits[n]) & 1) != 0)
            flags = static_cast<uint16_t>(flags | (1 << n));
    }
    for (int n = 0; n < 6; ++n)
        separate[n] = ((word >> SeparateFlagBits[n]) & 1) != 0 ? 1 : 0;
    uint16_t kind = static_cast<uint8_t>(Integer(style, StyleKindColumn));
    // Bit 11 overrides the kind column and forces most of the flags: packed flags 2, 4 and 0x40
    // and separate flags one, two and six read as off, four and five as on. Separate flag three
    // and the remaining packed flags keep their stored bits, so for this kind a read may differ
    // from what was last written.
    if (kind4) {
        kind = WindowKindStyleBit11;
        flags = static_cast<uint16_t>(flags & ~(0x02 | 0x04 | 0x40));
        separate[0] = 0;
        separate[1] = 0;
        separate[3] = 1;
        separate[4] = 1;
        separate[5] = 0;
    }
    packed = static_cast<uint16_t>(kind | flags << 8);
}

void SetStyleFlags(ClassObjectIterator& it, uint16_t packed, const uint8_t separate[6]) {
    if (it.IsReport())
        return;
    ListObject* style = it.PropertySubRow(PropertyStyle, true);
    uint8_t kind = static_cast<uint8_t>(packed & 0xFF);
    uint8_t flags = static_cast<uint8_t>(packed >> 8);
    // The word is built from zero and not merged with the stored one, so bits that neither table
    // nor bit 11 covers, such as 5 and 6, are cleared by each write.
    uint32_t word = 0;
    // This kind is kept as a bit, with 0 in the kind column. Packed 0x0904 has kind 4 and flags
    // 0x09, so bits 11, 0 and 12 give the word 0x1801, from which GetStyleFlags restores 0x0904.
    if (kind == WindowKindStyleBit11) {
        word |= 1u << StyleBitKind4;
        kind = 0;
    }
    for (int n = 0; n < 7; ++n) {
        if ((flags & (1 << n)) != 0)
            word |= 1u << PackedFlagBits[n];
    }
    for (int n = 0; n < 6; ++n) {
        if (separate[n] != 0)
            word |= 1u << SeparateFlagBits[n];
    }
    style->SetColumnInteger(StyleKindColumn, kind);
    style->SetColumnInteger(StyleWordColumn, static_cast<int32_t>(word));
}

void GetWindowRect(ClassObjectIterator& it, Rect& out) {
    ListObject* properties = it.PropertiesRow(false);
    // Rect::Make is given left, top, right, bottom, while the columns run left, right, top,
    // bottom; going by column order would swap top and right.
    out = Rect::Make(Integer(properties, PropertyLeft), Integer(properties, PropertyTop),
                     Integer(properties, PropertyRight), Integer(properties, PropertyBottom));
}

void SetWindowRect(ClassObjectIterator& it, uint32_t leftTop, uint32_t rightBottom) {
    Rect rect = Rect::FromPacked(leftTop, rightBottom);
    ListObject* properties = it.PropertiesRow(true);
    properties->SetColumnInteger(PropertyLeft, rect.left);
    properties->SetColumnInteger(PropertyTop, rect.top);
    properties->SetColumnInteger(PropertyRight, rect.right);
    properties->SetColumnInteger(PropertyBottom, rect.bottom);
}

int32_t GetColourIndex(ClassObjectIterator& it, bool alternate) {
    ListObject* properties = it.PropertiesRow(false);
    if (!alternate)
        return Integer(properties, PropertyColour);
    // An alternate that was never set reads as 0, hence as no colour; it does not fall back to the
    // class colour.
    if ((Integer(properties, PropertyAlternateSet) & 1) == 0)
        return 0;
    return Integer(properties, PropertyAlternate);
}

uint32_t GetColour(ClassObjectIterator& it, bool alternate) {
    int32_t index = GetColourIndex(it, alternate);
    // Index 0 stands for no colour and must not reach the palette; other indexes are resolved with
    // the class's own library.
    return index == 0 ? NoColour : PaletteColour(it.GetLibrary(), index);
}

void SetColourProperty(ClassObjectIterator& it, uint32_t colour, bool map, bool alternate) {
    int32_t value = static_cast<int32_t>(colour);
    // Without map the value should already be a palette index, since GetColour later passes it to
    // PaletteColour. The test for NoColour comes first so that it is stored as 0 and not matched
    // to some palette entry.
    if (map)
        value = colour == NoColour ? 0 : NearestPaletteIndex(colour);
    ListObject* properties = it.PropertiesRow(true);
    if (alternate) {
        properties->SetColumnInteger(PropertyAlternate, value);
        // Only bit 0 is added and the column's other bits are kept. Storing 0 as the alternate
        // still marks it set, and nothing here takes the mark away again.
        properties->SetColumnInteger(PropertyAlternateSet, Integer(properties, PropertyAlternateSet) | 1);
    } else {
        properties->SetColumnInteger(PropertyColour, value);
    }
}

int16_t GetColumn13(ClassObjectIterator& it) {
    auto value = static_cast<int16_t>(Integer(it.PropertiesRow(false), Property13));
    return value == Column13None ? 0 : value;
}

void SetColumn13(ClassObjectIterator& it, int16_t value) {
    // Stored unchanged, so a 15 written here comes back from GetColumn13 as 0.
    it.PropertiesRow(true)->SetColumnInteger(Property13, value);
}

void GetColumn14Text(ClassObjectIterator& it, CountedString& out) {
    out.SetLength(0);
    ListObject* list = PropertyList(it, Property14, false);
    // The text sits in the second line, so a list with fewer lines has none.
    if (list == nullptr || list->LineCount() < 2)
        return;
    ValueCell* cell = list->CellAt(2, 1, false);
    if (cell == nullptr || cell->Type() != TypeBinary)
        return;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell->GetBytes(bytes, length);
    if (bytes != nullptr && length > 0)
        out.SetBytes(bytes, std::min<int32_t>(length, out.Capacity()));
}

void SetColumn14Text(ClassObjectIterator& it, const CountedString& text) {
    ListObject* list = PropertyList(it, Property14, true);
    if (list == nullptr)
        FatalOutOfMemory();
    // The column is defined only in a list that has none yet; a list already in use keeps its
    // definition.
    if (list->ColumnCount() == 0) {
        FieldType type;
        type.valueType = TypeBinary;
        int16_t column = 1;
        if (list->DefineColumn(column, nullptr, type) != 0)
            FatalOutOfMemory();
    }
    if (list->LineCount() < 2 && list->SetLineCount(2) != 0)
        FatalOutOfMemory();
    FullValueCell cell;
    cell.SetData(TypeBinary, text.Text(), text.Length(), 0);
    list->SetCellValue(2, 1, cell, false);
    list->LoadLine(-1, false);
}

bool GetFlag16(ClassObjectIterator& it) {
    // A report class reads false whatever its column holds, matching SetFlag16, which stores
    // nothing for one.
    return !it.IsReport() && Integer(it.PropertiesRow(false), PropertyFlag16) != 0;
}

void SetFlag16(ClassObjectIterator& it, bool on) {
    if (!it.IsReport())
        it.PropertiesRow(true)->SetColumnInteger(PropertyFlag16, on ? 1 : 0);
}

bool IsFlag17Set(ClassObjectIterator& it) {
    return it.IsFlag17Set();
}

void SetFlag17(ClassObjectIterator& it, bool on) {
    if (!it.IsReport())
        it.PropertiesRow(true)->SetColumnInteger(PropertyFlag17, on ? 1 : 0);
}

bool GetFlag22(ClassObjectIterator& it) {
    return Integer(it.PropertiesRow(false), PropertyFlag22) != 0;
}

void SetFlag22(ClassObjectIterator& it, bool on) {
    it.PropertiesRow(true)->SetColumnInteger(PropertyFlag22, on ? 1 : 0);
}

} // namespace ClassDefinition

void ReadClassSettings(ClassObjectIterator& it, ReportClassSettings& out) {
    ReportClassSettings empty;
    // The reset precedes the class test, so a window class gets an empty record, and entries
    // beyond the stored list stay empty as well.
    out.CopyFrom(empty);
    if (!it.IsReport())
        return;
    const ItemAddress& scope = it.GetClassAddress();
    ListObject* row = it.PropertySubRow(PropertySettings, false);
    for (int n = 0; n < 5; ++n)
        out.values[n] = static_cast<int16_t>(Integer(row, static_cast<int16_t>(n + 1)));
    // Column 6 is reduced to 0 or 1, whereas the byte fields below take the low byte as it is: a
    // stored 256 would give 1 here but 0 in flag9.
    out.flag6 = Integer(row, 6) != 0 ? 1 : 0;
    out.value7 = static_cast<int16_t>(Integer(row, 7));
    out.value8 = static_cast<int16_t>(Integer(row, 8));
    out.flag9 = static_cast<uint8_t>(Integer(row, 9));
    out.value10 = static_cast<int16_t>(Integer(row, 10));
    out.flag12 = static_cast<uint8_t>(Integer(row, 12));
    out.flag11 = static_cast<uint8_t>(Integer(row, 11));
    GetReference(row, 13, scope, out.first);
    GetReference(row, 14, scope, out.second);
    out.flag15 = static_cast<uint8_t>(Integer(row, 15));
    out.flag16 = static_cast<uint8_t>(Integer(row, 16));
    ListObject* list = PropertyList(it, PropertyEntries, false);
    // The cap keeps a longer stored list from running past the entries array; its extra lines are
    // ignored.
    int32_t count = list == nullptr ? 0 : std::min<int32_t>(list->LineCount(), ReportSettingEntryCount);
    for (int32_t line = 1; line <= count; ++line) {
        ReportSettingEntry& entry = out.entries[line - 1];
        entry.reference.SetAddress(scope);
        ValueCell* cell = list->CellAt(line, 1, false);
        if (cell != nullptr && cell->Type() == TypeReferenceToken)
            cell->GetReferenceFromToken(scope, entry.reference);
        FullValueCell flags;
        list->GetCellValue(line, 2, TypeAsStored, 0, flags, false);
        // The cell is fetched as stored, so its type can be tested, and anything but an integer
        // counts as no flags. Bits 0 to 3 fill the four flags in order: 5 gives 1, 0, 1, 0.
        int32_t bits = flags.Type() == TypeInteger ? flags.GetInteger() : 0;
        for (int n = 0; n < 4; ++n)
            entry.flags[n] = ((bits >> n) & 1) != 0 ? 1 : 0;
    }
    if (list != nullptr)
        list->LoadLine(-1, false);
}

void WriteClassSettings(ClassObjectIterator& it, const ReportClassSettings& settings) {
    if (!it.IsReport())
        return;
    const ItemAddress& scope = it.GetClassAddress();
    ListObject* row = it.PropertySubRow(PropertySettings, true);
    for (int n = 0; n < 5; ++n)
        row->SetColumnInteger(static_cast<int16_t>(n + 1), settings.values[n]);
    row->SetColumnInteger(6, settings.flag6 != 0 ? 1 : 0);
    row->SetColumnInteger(7, settings.value7);
    row->SetColumnInteger(8, settings.value8);
    row->SetColumnInteger(9, settings.flag9);
    row->SetColumnInteger(10, settings.value10);
    row->SetColumnInteger(11, settings.flag11);
    row->SetColumnInteger(12, settings.flag12);
    SetReference(*row, 13, scope, settings.first);
    SetReference(*row, 14, scope, settings.second);
    row->SetColumnInteger(15, settings.flag15);
    row->SetColumnInteger(16, settings.flag16);
    ListObject* list = PropertyList(it, PropertyEntries, true);
    if (list == nullptr)
        FatalOutOfMemory();
    if (list->ColumnCount() == 0) {
        // A new list gets its reference column first and its integer column second, the layout
        // that ReadClassSettings expects.
        for (int32_t valueType : {TypeReferenceToken, TypeInteger}) {
            FieldType type;
            type.valueType = valueType;
            int16_t column = valueType == TypeInteger ? 2 : 1;
            if (list->DefineColumn(column, nullptr, type) != 0)
                FatalOutOfMemory();
        }
    }
    // Sets the length exactly, so a longer list is cut and a shorter one extended; the loop then
    // rewrites each line, storing empty entries too.
    if (list->SetLineCount(ReportSettingEntryCount) != 0)
        FatalOutOfMemory();
    for (int32_t line = 1; line <= ReportSettingEntryCount; ++line) {
        const ReportSettingEntry& entry = settings.entries[line - 1];
        FullValueCell cell;
        cell.SetReferenceToken(scope, entry.reference);
        list->SetCellValue(line, 1, cell, false);
        int32_t bits = 0;
        // The reverse of the unpacking in ReadClassSettings: flags 0, 1, 0, 1 give 2 + 8 = 10. Any
        // nonzero flag counts as set and reads back as 1.
        for (int n = 0; n < 4; ++n)
            bits |= entry.flags[n] != 0 ? 1 << n : 0;
        FullValueCell flags;
        flags.SetInteger(bits);
        list->SetCellValue(line, 2, flags, false);
    }
    list->LoadLine(-1, false);
}
