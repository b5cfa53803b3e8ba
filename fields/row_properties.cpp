/*
 * Keeps overrides of object properties for single lines of a repeating row, puts them on a field
 * or class object and takes them off again. SetRowProperty validates a value, reads the line's two
 * cells, changes one record and writes both cells back; GetRowProperty finds a record and converts
 * it back to a value. One cell holds fixed-size records, the other a run of data bytes. A negative
 * property number marks a record whose value is a length in that run, so a walk over the records
 * must add up these lengths in order. PropertyApplier collects the values it replaces in the same
 * format, and applying that block with apply false restores them.
 */
#include "fields/row_properties.h"

#include <algorithm>
#include <cstring>

#include "core/core_errors.h"
#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/values/input_mask.h"
#include "core/values/picture_section.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "fields/button_fields.h"
#include "fields/combo_fields.h"
#include "fields/entry_field.h"
#include "fields/list_field_base.h"
#include "fields/picture_field.h"
#include "fields/repeating_row_field.h"
#include "library/manage/colours.h"
#include "library/manage/font_tables.h"
#include "library/manage/style_value.h"
#include "library/store/library.h"
#include "shell/native_windows/class_objects.h"
#include "shell/native_windows/visual_object.h"

namespace {

// A display format given by an override holds at most this many characters.
constexpr int32_t DisplayFormatCapacity = 80;

// The ranges validation accepts.
constexpr int32_t FirstPaletteColour = 1;
constexpr int32_t LastPaletteColour = 273;
// Colour constants lie well above the palette numbers, so a stored colour of 2000 or more is a
// constant and a smaller one is a palette index. No separate mark is stored.
constexpr int32_t FirstColourConstantNumber = 2000;
constexpr int32_t LastColourConstantNumber = 2016;
constexpr int32_t LastFillPattern = 16;
constexpr int32_t LastFont = 16;
constexpr int32_t FirstFontSize = 2;
constexpr int32_t LastFontSize = 500;
constexpr int32_t LastFontStyle = 31;
constexpr int32_t Last511 = 50;
constexpr int32_t Default511 = 5;
constexpr int32_t FirstButtonConstant = 140;
constexpr int32_t LastButtonConstant = 159;
constexpr int32_t FirstStyleConstant = 160;
constexpr int32_t LastStyleConstant = 169;
constexpr int32_t FirstFrameConstant = 475;
constexpr int32_t LastFrameConstant = 477;

// These four share one encoding, palette index or colour constant. Validation and the conversion
// back to a value both ask here, so that the shift by one made by the first is undone by the
// second.
bool IsColourProperty(int32_t property) {
    return property == RowPropertyBackColour || property == RowPropertyForeColour ||
           property == RowPropertyFrameColour || property == RowPropertyTextColour;
}

// The bytes are copied because records are packed: the value at offset 10 of a record is not
// aligned for a 32-bit read. The number is in the machine's own byte order, unlike the big-endian
// object text.
int32_t ReadInt32(const uint8_t* bytes) {
    int32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void WriteInt32(uint8_t* bytes, int32_t value) {
    std::memcpy(bytes, &value, sizeof value);
}

// The colour a stored colour override stands for: a palette index, or a
// colour constant turned into one.
uint32_t ColourOf(Library* library, int32_t property, int32_t stored) {
    StyleValue value;
    // A stored 2003 is looked up in the library's colour map, or with a null map when there is no
    // library; a stored 4 is used as index 4 directly. The kind set below has to match the getter
    // that is called.
    value.a = stored >= FirstColourConstantNumber
                  ? PaletteIndexOfColour(library != nullptr ? library->m_colourMap : nullptr, stored)
                  : stored;
    switch (property) {
    case RowPropertyBackColour:
        value.kind = StyleBackColour;
        return value.GetBackColour(library);
    case RowPropertyFrameColour:
        value.kind = StyleColour12;
        return value.GetColourKind12(library);
    case RowPropertyTextColour:
        value.kind = StyleColour13;
        return value.GetColourKind13(library);
    default:
        value.kind = StyleForeColour;
        return value.GetForeColour(library);
    }
}

} // namespace

// A record takes 14 bytes: field ident at 0, property at 4, object index at 8 and value at 10.
// Write must use the same offsets.
RowPropertyRecord RowPropertyRecord::Read(const uint8_t* bytes) {
    RowPropertyRecord record;
    record.fieldIdent = ReadInt32(bytes);
    record.property = ReadInt32(bytes + 4);
    std::memcpy(&record.objectIndex, bytes + 8, sizeof record.objectIndex);
    record.value = ReadInt32(bytes + 10);
    return record;
}

// The property is written with its sign, since the sign alone tells a data record from a plain
// one.
void RowPropertyRecord::Write(uint8_t* bytes) const {
    WriteInt32(bytes, fieldIdent);
    WriteInt32(bytes + 4, property);
    std::memcpy(bytes + 8, &objectIndex, sizeof objectIndex);
    WriteInt32(bytes + 10, value);
}

// Records of these four carry the negated property number and keep their content in the data
// bytes. SetRowProperty and GetRowProperty both choose the form by this test, so a property taken
// out of the set could no longer be found in cells stored before.
bool IsDataRowProperty(int32_t property) {
    return property == RowPropertyDataName || property == RowPropertyText ||
           property == RowPropertyDisplayFormat || property == RowPropertyInputMask;
}

// Cells are consistent when the records are whole and the lengths of the data records add up to
// exactly the size of the data. Data records of 6 and 4 bytes need 10 data bytes; 9 or 11 fail.
bool RowPropertyCells::IsConsistent() const {
    if (records.size() % RowPropertyRecordSize != 0)
        return false;
    int64_t offset = 0;
    for (int32_t n = 0; n < RecordCount(); ++n) {
        RowPropertyRecord record = RowPropertyRecord::Read(records.data() + n * RowPropertyRecordSize);
        if (record.property >= 0)
            continue;
        if (record.value < 0 || offset + record.value > static_cast<int64_t>(data.size()))
            return false;
        // The number is widened before it is negated, because the negative of the smallest 32-bit
        // value does not fit in 32 bits. A data name has a fixed size, so any other length is
        // refused.
        if (-static_cast<int64_t>(record.property) == RowPropertyDataName && record.value != RowDataNameSize)
            return false;
        offset += record.value;
    }
    return offset == static_cast<int64_t>(data.size());
}

// Returns the record's byte offset in records, not its number, so the third record gives 28; -1
// means none. dataOffset is set only on success and is the sum of the data lengths before the
// record: after data records of 6 and 4 bytes it is 10.
int32_t RowPropertyCells::FindRowPropertyRecord(int32_t fieldIdent, int32_t property, bool isData,
                                                int32_t& dataOffset) const {
    const int32_t wanted = isData ? -property : property;
    int64_t offset = 0;
    for (int32_t n = 0; n < RecordCount(); ++n) {
        RowPropertyRecord record = RowPropertyRecord::Read(records.data() + n * RowPropertyRecordSize);
        if (record.fieldIdent == fieldIdent && record.property == wanted) {
            // A data record whose bytes would run past the end counts as not found, so callers can
            // use the offset and length without a test of their own.
            if (record.property < 0 &&
                (record.value < 0 || offset + record.value > static_cast<int64_t>(data.size())))
                return -1;
            dataOffset = static_cast<int32_t>(offset);
            return n * RowPropertyRecordSize;
        }
        if (record.property < 0)
            offset += std::max(0, record.value);
    }
    return -1;
}

// There is one record for each field ident and property. An existing one is overwritten where it
// stands, otherwise a record is added at the end. The object index is stored with it but plays no
// part in the search.
void RowPropertyCells::StoreRowProperty(int32_t fieldIdent, int16_t objectIndex, int32_t property,
                                        int32_t value) {
    int32_t dataOffset = 0;
    int32_t at = FindRowPropertyRecord(fieldIdent, property, false, dataOffset);
    RowPropertyRecord record{fieldIdent, property, objectIndex, value};
    if (at < 0) {
        at = static_cast<int32_t>(records.size());
        records.resize(records.size() + RowPropertyRecordSize);
    }
    record.Write(records.data() + at);
}

void RowPropertyCells::StoreRowProperty(int32_t fieldIdent, int16_t objectIndex, int32_t property,
                                        const uint8_t* bytes, int32_t length) {
    length = std::max(0, length);
    int32_t dataOffset = 0;
    int32_t at = FindRowPropertyRecord(fieldIdent, property, true, dataOffset);
    // The negated number marks the value as a length; the search above negates it in the same way.
    RowPropertyRecord record{fieldIdent, -property, objectIndex, length};
    if (at < 0) {
        // The record and its bytes both go to the end, which keeps the order of the data equal to
        // the order of the records.
        records.resize(records.size() + RowPropertyRecordSize);
        record.Write(records.data() + records.size() - RowPropertyRecordSize);
        data.insert(data.end(), bytes, bytes + length);
        return;
    }
    // The old data is replaced in place; the data behind it moves.
    RowPropertyRecord old = RowPropertyRecord::Read(records.data() + at);
    // No offsets are stored, so only this record's length has to change. With runs of 6, 4 and 5
    // bytes, replacing the second by 7 bytes removes bytes 6 to 9 and inserts at 6, and the third
    // run then starts at 13. The insert position is computed again because the erase invalidates
    // the iterator.
    auto start = data.begin() + dataOffset;
    data.erase(start, start + old.value);
    data.insert(data.begin() + dataOffset, bytes, bytes + length);
    record.Write(records.data() + at);
}

// The records and bytes to keep are collected aside and swapped in only if something was removed.
// The result lets the caller skip writing and repainting a line that had no record for the field.
bool RowPropertyCells::RemoveIdent(int32_t fieldIdent) {
    std::vector<uint8_t> keptRecords, keptData;
    int64_t offset = 0;
    bool removed = false;
    for (int32_t n = 0; n < RecordCount(); ++n) {
        const uint8_t* bytes = records.data() + n * RowPropertyRecordSize;
        RowPropertyRecord record = RowPropertyRecord::Read(bytes);
        int32_t length = record.property < 0 ? std::max(0, record.value) : 0;
        // The length is cut to the bytes that are left, so the copy stays inside the data even
        // when a stored length is too large. The offset therefore never passes the end.
        length = static_cast<int32_t>(std::min<int64_t>(length, static_cast<int64_t>(data.size()) - offset));
        if (record.fieldIdent == fieldIdent) {
            removed = true;
        } else {
            keptRecords.insert(keptRecords.end(), bytes, bytes + RowPropertyRecordSize);
            keptData.insert(keptData.end(), data.begin() + offset, data.begin() + offset + length);
        }
        // The offset moves for removed records too, otherwise the next kept record would take
        // their bytes.
        offset += length;
    }
    if (removed) {
        records.swap(keptRecords);
        data.swap(keptData);
    }
    return removed;
}

// Column 1 holds the records and column 2 their data; ReadLine and Write use the same two numbers.
// An answer other than the requested column number counts as a failure.
int16_t RowPropertyList::DefineColumns(ListObject& list) {
    ListHandle handle(&list);
    FieldType binary{TypeBinary, 0, 0};
    for (int16_t column = 1; column <= 2; ++column)
        if (handle.DefineColumn(column, binary) != column)
            return ErrorOutOfMemory;
    return 0;
}

// An earlier list is destroyed first, so creating again drops all overrides. After a failure no
// list remains and List() has nothing to return.
int16_t RowPropertyList::Create(ListObject& lines) {
    Destroy();
    int16_t error = 0;
    AttachedList* list = AttachedList::Create(&m_owner, error);
    if (list == nullptr)
        return error != 0 ? error : ErrorOutOfMemory;
    // The columns are defined before the list is attached to the lines. If either step fails, the
    // new list is destroyed and the owner's pointer is cleared, so that no half-built list is
    // found later.
    if ((error = DefineColumns(*list)) != 0 || (error = lines.AttachList(*list)) != 0) {
        AttachedList::DestroyAttached(list);
        m_owner.attachedList = nullptr;
        return error;
    }
    return 0;
}

void RowPropertyList::Destroy() {
    AttachedList* list = m_owner.attachedList;
    if (list == nullptr)
        return;
    // The list is detached before it is destroyed, so that the line list does not keep a link to a
    // destroyed one. A list that was never attached skips this step.
    if (list->m_attachedTo != nullptr)
        list->m_attachedTo->DetachList(*list);
    AttachedList::DestroyAttached(list);
    // Clearing the pointer makes a second call return at once.
    m_owner.attachedList = nullptr;
}

// A missing or empty cell leaves its vector as it was, so the caller has to clear both first, as
// Read does.
void RowPropertyCells::ReadLine(ListHandle& list, int32_t line) {
    for (int16_t column = 1; column <= 2; ++column) {
        ValueCell* cell = list.CellAt(line, column, false);
        if (cell == nullptr)
            continue;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell->GetBytes(bytes, length);
        // The bytes are copied into the vector, so the cells can be changed and written back
        // without touching the list in between.
        if (bytes != nullptr && length > 0)
            (column == 1 ? records : data).assign(bytes, bytes + length);
    }
}

// Without a list, or for a line outside it, the result is empty cells. To callers this looks the
// same as a line without overrides.
void RowPropertyList::Read(int32_t line, RowPropertyCells& out) const {
    out.records.clear();
    out.data.clear();
    AttachedList* list = List();
    if (list == nullptr || line < 1 || line > list->LineCount())
        return;
    ListHandle handle(list);
    out.ReadLine(handle, line);
}

void RowPropertyList::Write(int32_t line, const RowPropertyCells& cells) {
    AttachedList* list = List();
    if (list == nullptr || line < 1 || line > list->LineCount())
        return;
    ListHandle handle(list);
    // Both columns are written each time, since the records are readable only together with the
    // data they were built with. Empty cells are written as binary values of length 0, which is
    // how a line's overrides are removed.
    for (int16_t column = 1; column <= 2; ++column) {
        const std::vector<uint8_t>& bytes = column == 1 ? cells.records : cells.data;
        FullValueCell value;
        value.SetData(TypeBinary, bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()),
                      0);
        handle.SetCellValue(line, column, value, false);
    }
}

// On success a plain property leaves its result in stored, and a data property leaves it in data.
// On failure neither may be used. error is set only when a data name cannot be parsed; other
// refused values return false with error 0.
bool ValidateRowPropertyValue(const ItemAddress& window, int32_t property, ValueCell& value, int32_t& stored,
                              std::vector<uint8_t>& data, int16_t& error) {
    error = 0;
    data.clear();
    stored = 0;
    if (IsColourProperty(property)) {
        int32_t n = value.GetInteger();
        // Palette colours are stored counting from 0 and constants as they are: 1 becomes 0, 273
        // becomes 272 and 2005 stays 2005. Numbers in the gap between the ranges are refused.
        if (n >= FirstPaletteColour && n <= LastPaletteColour)
            stored = n - 1;
        else if (n >= FirstColourConstantNumber && n <= LastColourConstantNumber)
            stored = n;
        else
            return false;
        return true;
    }
    switch (property) {
    case RowPropertyFillPattern:
    case RowPropertyFont: {
        // Patterns and fonts run from 1 to 16 and are stored as 0 to 15.
        int32_t n = value.GetInteger();
        int32_t last = property == RowPropertyFont ? LastFont : LastFillPattern;
        if (n < 1 || n > last)
            return false;
        stored = n - 1;
        return true;
    }
    case RowPropertyFontSize:
        stored = value.GetInteger();
        return stored >= FirstFontSize && stored <= LastFontSize;
    case RowPropertyButtonConstant:
    case RowPropertyFrameStyle: {
        bool ok = false;
        bool button = property == RowPropertyButtonConstant;
        stored = value.ConstantValueOf(button ? FirstButtonConstant : FirstFrameConstant,
                                       button ? LastButtonConstant : LastFrameConstant, ok);
        return ok;
    }
    case RowPropertyFontStyle: {
        // A text or a constant must stand for one of the style constants. Any other value is taken
        // as the number itself, from 0 to 31.
        if (value.Type() == TypeCharacter || value.Type() == TypeConstant) {
            bool ok = false;
            stored = value.ConstantValueOf(FirstStyleConstant, LastStyleConstant, ok);
            return ok;
        }
        stored = value.GetInteger();
        return stored >= 0 && stored <= LastFontStyle;
    }
    case RowProperty511: {
        // The same range as the field's own property: 1 to 50.
        int32_t n = value.GetInteger();
        // A number outside the range is replaced, not refused: 50 stays 50, while 0 and 51 both
        // become 5.
        stored = n >= 1 && n <= Last511 ? n : Default511;
        return true;
    }
    case RowPropertyDataName: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        VariableReference reference;
        reference.Init();
        int32_t errorStart = 0, errorEnd = 0;
        // The name is resolved relative to the window's address, and what gets stored is the
        // resolved reference, not the text typed. The reference is cleared on both ways out.
        error = reference.ParseText(window, bytes, length, errorStart, errorEnd, false, 0);
        if (error != 0) {
            reference.Clear();
            return false;
        }
        // The data is the group in 4 bytes followed by the field number in 2. RowPropertyToValue
        // and ApplyToField read it with the same layout.
        data.resize(RowDataNameSize);
        WriteInt32(data.data(), reference.m_group);
        int16_t field = reference.m_field;
        std::memcpy(data.data() + 4, &field, sizeof field);
        reference.Clear();
        return true;
    }
    case RowPropertyText:
    case RowPropertyDisplayFormat:
    case RowPropertyInputMask: {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        // An empty text is accepted and leaves data empty, which gives a record of length 0. That
        // differs from having no record: it overrides the field's own text with nothing.
        if (bytes != nullptr && length > 0)
            data.assign(bytes, bytes + length);
        return true;
    }
    default:
        // The remaining properties have no range check here. A number that ApplyToField does not
        // know is stored and then passed over when the line is applied.
        stored = value.GetInteger();
        return true;
    }
}

// Reverses the encoding made by validation. valueOrLength is the length of data for the data
// properties and the stored number for the others.
void RowPropertyToValue(const ItemAddress& window, int32_t property, const uint8_t* data,
                        int32_t valueOrLength, ValueCell& out) {
    if (property == RowPropertyDataName) {
        // Data of any other size cannot be split into group and field, so the value becomes an
        // empty text.
        if (data == nullptr || valueOrLength != RowDataNameSize) {
            out.ClearToType(TypeCharacter, 0);
            return;
        }
        VariableReference reference;
        reference.Init();
        // The stored bytes hold only group and field, so the address has to come from the window
        // before the name can be looked up.
        reference.SetAddress(window);
        reference.m_group = ReadInt32(data);
        int16_t field = 0;
        std::memcpy(&field, data + 4, sizeof field);
        reference.m_field = field;
        String255 name;
        CurrentDataContext()->GetReferenceName(reference, false, false, name);
        reference.Clear();
        out.SetData(TypeCharacter, name.Text(), name.Length(), 0);
        return;
    }
    if (IsDataRowProperty(property)) {
        out.SetData(TypeCharacter, data, data != nullptr ? valueOrLength : 0, 0);
        return;
    }
    int32_t value = valueOrLength;
    // Adds back the 1 that validation took off: a stored palette index of 0 is returned as 1.
    // Constants such as 2005 were stored unshifted and pass unchanged.
    if ((IsColourProperty(property) && value < FirstColourConstantNumber) ||
        property == RowPropertyFillPattern || property == RowPropertyFont)
        ++value;
    out.SetInteger(value);
}

// The undo record is a copy of the applied one with the old content in place of the new, so ident,
// property and sign stay the same and Apply can read it like any other. An old text of 3 bytes
// gives a record with value 3 and 3 bytes at the end of the undo data.
void PropertyApplier::KeepUndo(const RowPropertyRecord& record, int32_t previous, const uint8_t* data,
                               int32_t length) {
    RowPropertyRecord undo = record;
    if (data != nullptr) {
        undo.value = length;
        m_undo.data.insert(m_undo.data.end(), data, data + length);
    } else {
        undo.value = previous;
    }
    m_undo.records.resize(m_undo.records.size() + RowPropertyRecordSize);
    undo.Write(m_undo.records.data() + m_undo.records.size() - RowPropertyRecordSize);
}

// When applying, a case saves the present value before it sets the new one; when undoing, it only
// sets. A property that does not suit the field's class does nothing and leaves no undo record.
// With text false the field's text and selection are left alone.
void PropertyApplier::ApplyToField(const RowPropertyRecord& record, const uint8_t* data, bool apply,
                                   bool text) {
    VisualObject& field = *m_field;
    const int32_t property = record.Number();
    const int32_t value = record.value;
    auto colour = [&](ColourValue now, auto set) {
        if (apply) {
            // What is saved is the colour in use, not a palette index, which is why the undo
            // branch must not send it through ColourOf.
            KeepUndo(record, static_cast<int32_t>(now), nullptr, 0);
            set(ColourOf(m_library, property, value));
        } else {
            // Undo puts the colour back as it was, without conversion.
            set(static_cast<ColourValue>(value));
        }
    };
    switch (property) {
    case RowPropertyForeColour:
        colour(field.m_port.m_foreColour, [&](ColourValue c) { field.m_port.m_foreColour = c; });
        break;
    case RowPropertyBackColour:
        colour(field.m_port.m_backColour, [&](ColourValue c) { field.m_port.m_backColour = c; });
        break;
    case RowPropertyFrameColour:
        colour(field.m_port.m_frameColour, [&](ColourValue c) { field.m_port.m_frameColour = c; });
        break;
    case RowPropertyTextColour:
        colour(field.m_port.m_textColour, [&](ColourValue c) { field.m_port.m_textColour = c; });
        break;
    case RowPropertyFillPattern:
        if (apply)
            KeepUndo(record, field.m_port.m_fillPattern, nullptr, 0);
        field.m_port.m_fillPattern = static_cast<int16_t>(value);
        break;
    case RowPropertyVisible:
        if (apply)
            KeepUndo(record, field.m_visible, nullptr, 0);
        field.m_visible = value != 0 ? 1 : 0;
        break;
    case RowPropertyEnabled:
        if (apply) {
            // The property has the opposite sense of the member, so both the saved and the new
            // value are inverted: a field with m_disabled 0 is saved as 1.
            KeepUndo(record, field.m_disabled == 0 ? 1 : 0, nullptr, 0);
        }
        field.m_disabled = value != 0 ? 0 : 1;
        field.UpdateScrollFlags();
        break;
    case RowPropertyText: {
        if (!text)
            break;
        if (apply) {
            // The present text is copied out before SetTextBytes replaces it.
            MemoryBlock own;
            field.CopyText(own);
            KeepUndo(record, 0, own.Data() != nullptr ? own.Data() : reinterpret_cast<const uint8_t*>(""),
                     own.Length());
        }
        field.SetTextBytes(data, value, false);
        m_textApplied = true;
        break;
    }
    case RowPropertyFont:
    case RowPropertyFontSize:
    case RowPropertyFontStyle:
        // Font, size and style are only collected here; Finish sets them together.
        ApplyFont(record, apply);
        break;
    case RowPropertyMultipleSelection:
        if (auto* list = dynamic_cast<ListFieldBase*>(&field)) {
            if (apply)
                KeepUndo(record, list->HasMultipleSelection() ? 1 : 0, nullptr, 0);
            list->SetMultipleSelection(value != 0);
        }
        break;
    case RowPropertySelectionStart:
    case RowPropertySelectionEnd:
        if (auto* entry = dynamic_cast<EntryField*>(&field); entry != nullptr && text) {
            int32_t anchor = 0, caret = 0;
            entry->GetSelection(anchor, caret);
            const bool start = property == RowPropertySelectionStart;
            // The anchor can lie behind the caret, so start and end are taken as the smaller and
            // the larger of the two. The selection itself does not change until Finish, so a start
            // and an end record both save the original range.
            if (apply)
                KeepUndo(record, start ? std::min(anchor, caret) : std::max(anchor, caret), nullptr, 0);
            // The first selection record fills in both ends from the present selection, so that
            // overriding one end keeps the other. With 3 to 8 selected, an end of 12 gives 3 to
            // 12. A value of -1 means that the end has not been set.
            if (m_selectionStart < 0)
                m_selectionStart = std::min(anchor, caret);
            if (m_selectionEnd < 0)
                m_selectionEnd = std::max(anchor, caret);
            (start ? m_selectionStart : m_selectionEnd) = value;
        }
        break;
    case RowPropertyDataName:
        if (auto* entry = dynamic_cast<EntryField*>(&field);
            entry != nullptr && data != nullptr && value == RowDataNameSize) {
            VariableReference& name = entry->Binding().DataName();
            if (apply) {
                uint8_t previous[RowDataNameSize];
                WriteInt32(previous, name.m_group);
                const int16_t previousField = name.m_field;
                std::memcpy(previous + 4, &previousField, sizeof previousField);
                KeepUndo(record, 0, previous, RowDataNameSize);
            }
            VariableReference reference;
            reference.Init();
            // The field's present name is copied first, and then only group and field number are
            // replaced, so what else the reference holds carries over.
            reference.CopyFrom(name);
            reference.m_group = ReadInt32(data);
            int16_t number = 0;
            std::memcpy(&number, data + 4, sizeof number);
            reference.m_field = number;
            entry->Binding().SetDataName(reference);
            reference.Clear();
        }
        break;
    case RowPropertyDisplayFormat:
        // An empty format may arrive with a null pointer when the line has no data bytes at all,
        // so null is accepted when the length is 0.
        if (auto* entry = dynamic_cast<EntryField*>(&field);
            entry != nullptr && (data != nullptr || value == 0)) {
            if (apply) {
                const CountedString& now = entry->DisplayFormat();
                KeepUndo(record, 0, now.Length() > 0 ? now.Text() : reinterpret_cast<const uint8_t*>(""),
                         now.Length());
            }
            String255 format;
            format.AssignBytes(DisplayFormatCapacity, std::min<int32_t>(value, DisplayFormatCapacity), data);
            entry->SetDisplayFormat(format);
        }
        break;
    case RowPropertyUnique:
    case RowPropertyLookUp:
    case RowPropertyNegativeNumbers:
    case RowPropertyZeroAsEmpty:
    case RowPropertyNullText:
        if (auto* entry = dynamic_cast<EntryField*>(&field)) {
            EntryFieldOptions& options = entry->Options();
            // One of the five flags is picked by reference, so that the saving and setting below
            // work on the same one.
            bool& option = property == RowPropertyUnique            ? options.unique
                           : property == RowPropertyLookUp          ? options.lookUp
                           : property == RowPropertyNegativeNumbers ? options.negativeNumbers
                           : property == RowPropertyZeroAsEmpty     ? options.zeroAsEmpty
                                                                    : options.nullText;
            if (apply)
                KeepUndo(record, option ? 1 : 0, nullptr, 0);
            option = value != 0;
        }
        break;
    case RowPropertyKeepsLine:
        if (apply)
            KeepUndo(record, field.m_storedKeepsLine, nullptr, 0);
        field.m_storedKeepsLine = value != 0 ? 1 : 0;
        break;
    case RowPropertyState:
        if (apply)
            KeepUndo(record, field.m_stateByte, nullptr, 0);
        field.m_stateByte = static_cast<uint8_t>(value);
        break;
    case RowPropertyValueWord:
        if (apply)
            KeepUndo(record, field.m_valueWord, nullptr, 0);
        field.m_valueWord = value;
        break;
    case RowPropertyUpperCase:
        if (auto* entry = dynamic_cast<EntryField*>(&field)) {
            if (apply)
                KeepUndo(record, entry->IsUpperCase() ? 1 : 0, nullptr, 0);
            entry->SetUpperCase(value != 0);
        }
        break;
    case RowPropertyNoPressFeedback:
        // Only a press area (the text form) shows no press when asked.
        if (auto* push = dynamic_cast<PushButtonField*>(&field);
            push != nullptr && push->Style() == TextButtonPressArea) {
            if (apply)
                KeepUndo(record, push->HasNoPressFeedback() ? 1 : 0, nullptr, 0);
            push->SetNoPressFeedback(value != 0);
        }
        break;
    case RowPropertyIcon:
        // An icon button's icon, not redrawn (the row paints it).
        if (auto* button = dynamic_cast<ButtonControl*>(&field)) {
            if (apply)
                KeepUndo(record, button->IconId(), nullptr, 0);
            button->SetIcon(value, false);
        }
        break;
    case RowPropertyStretchToFit:
        // A picture stretched to fit is one not shown at its natural size.
        if (auto* picture = dynamic_cast<PictureField*>(&field)) {
            if (apply)
                KeepUndo(record, picture->IsNaturalSize() ? 0 : 1, nullptr, 0);
            picture->SetNaturalSize(value == 0);
        }
        break;
    case RowProperty511:
        // A combo box's drop-down lines.
        if (auto* combo = dynamic_cast<ComboBoxField*>(&field)) {
            if (apply)
                KeepUndo(record, combo->DropDownLines(), nullptr, 0);
            combo->SetDropDownLines(value);
        }
        break;
    case RowPropertyAutoTabLength:
        if (auto* entry = dynamic_cast<EntryField*>(&field)) {
            if (apply)
                KeepUndo(record, entry->AutoTabLength(), nullptr, 0);
            entry->SetAutoTabLength(value);
        }
        break;
    case RowPropertyActiveWhileEntering:
    case RowPropertyActiveWhenNotEntering:
    case RowPropertyNeedsCurrentRecord: {
        // A push button's activity flags, of either form; the button is
        // not redrawn (the row paints it).
        auto flag = [&](auto& push) {
            const bool was = property == RowPropertyActiveWhileEntering     ? push.IsActiveWhileEntering()
                             : property == RowPropertyActiveWhenNotEntering ? push.IsActiveWhenNotEntering()
                                                                            : push.NeedsCurrentRecord();
            if (apply)
                KeepUndo(record, was ? 1 : 0, nullptr, 0);
            const bool on = value != 0;
            if (property == RowPropertyActiveWhileEntering)
                push.SetActiveWhileEntering(on);
            else if (property == RowPropertyActiveWhenNotEntering)
                push.SetActiveWhenNotEntering(on);
            else
                push.SetNeedsCurrentRecord(on);
        };
        // The two push button classes are tried in turn. The lambda is generic so that one body
        // serves both; for any other field nothing happens.
        if (auto* push = dynamic_cast<PushButtonField*>(&field))
            flag(*push);
        else if (auto* icon = dynamic_cast<IconPushButtonField*>(&field))
            flag(*icon);
        break;
    }
    case RowPropertyHideWhenDisabled: {
        // A button drawn greyed when disabled is one not hidden then.
        auto greyed = [&](auto& button) {
            if (apply)
                KeepUndo(record, DrawsGreyed(button) ? 0 : 1, nullptr, 0);
            SetDrawsGreyed(button, value == 0);
        };
        // The text form and the icon form are tried in turn, and DrawsGreyed and SetDrawsGreyed
        // are called for whichever matches.
        if (auto* text = dynamic_cast<TextButtonControl*>(&field))
            greyed(*text);
        else if (auto* icon = dynamic_cast<ButtonControl*>(&field))
            greyed(*icon);
        break;
    }
    case RowPropertyFrameStyle:
        // Push buttons draw their own faces: no frame style of theirs.
        if (dynamic_cast<PushButtonField*>(&field) == nullptr &&
            dynamic_cast<IconPushButtonField*>(&field) == nullptr) {
            if (apply)
                KeepUndo(record, field.m_threeDFrame, nullptr, 0);
            field.m_threeDFrame = static_cast<uint8_t>(value);
        }
        break;
    case RowPropertyInputMask: {
        // An entry field's mask, or the entry part's of an entry combo box.
        auto* combo = dynamic_cast<EntryComboBoxField*>(&field);
        // The old mask is read from the edit control in either case, but for an entry combo box
        // the new one is set through the combo box itself.
        TextEditControl* edit = combo != nullptr ? &combo->Entry() : dynamic_cast<EntryField*>(&field);
        if (edit == nullptr || (data == nullptr && value != 0))
            break;
        if (apply) {
            uint8_t previous[FormatPicture::MaxPictureLength];
            int32_t length = 0;
            if (edit->InputMask() != nullptr)
                edit->InputMask()->GetPictureText(previous, FormatPicture::MaxPictureLength, length);
            KeepUndo(record, 0, length > 0 ? previous : reinterpret_cast<const uint8_t*>(""), length);
        }
        String255 picture;
        picture.AssignBytes(FormatPicture::MaxPictureLength,
                            std::min<int32_t>(value, FormatPicture::MaxPictureLength), data);
        // A mask the field refuses leaves it without one.
        if (combo != nullptr)
            combo->SetInputMask(picture, false);
        else
            edit->SetInputMask(picture, false);
        break;
    }
    case RowPropertyFormatKind:
        if (auto* entry = dynamic_cast<EntryField*>(&field)) {
            if (apply) {
                // Undo runs through the same conversion as apply, so the format kind is saved as a
                // value type.
                KeepUndo(record, FormatKindToValueType(entry->DisplayFormatKind()), nullptr, 0);
            }
            entry->SetDisplayFormatKind(ValueTypeToFormatKind(value));
        }
        break;
    default:
        // Not applied here; no undo record.
        break;
    }
}

void PropertyApplier::ApplyFont(const RowPropertyRecord& record, bool apply) {
    VisualObject& field = *m_field;
    // The first font record saves the field's font and style and starts the working copy from
    // them. Later records change only the working copy, so a size and a style override on one line
    // add up.
    if (!m_fontSaved) {
        m_fontSaved = true;
        m_savedFont = field.m_port.m_font;
        m_savedStyle = field.m_port.m_style;
        m_font = m_savedFont;
        m_style = m_savedStyle;
    }
    m_fontChanged = true;
    if (!apply)
        return; // the font is put back as it was after the records
    // The value 0 is never used as a font. The record is there so that the undo pass reaches this
    // method and marks the font as changed, which makes Finish put the saved font back.
    KeepUndo(record, 0, nullptr, 0);
    const int32_t property = record.Number();
    switch (property) {
    case RowPropertyFont: {
        FontSpec table[FontTableEntries];
        LoadFontMapping(m_library, false, table, false);
        // An index outside the table or an entry without a face leaves the font as it is.
        if (record.value >= 0 && record.value < FontTableEntries && table[record.value].face[0] != 0) {
            // The table entry brings its own size, so the size reached so far is put back.
            // Otherwise a size record that comes before the font record would be lost.
            const uint8_t size = m_font.size;
            m_font = table[record.value];
            m_font.size = size;
        }
        break;
    }
    case RowPropertyFontSize:
        m_font.size = static_cast<uint8_t>(record.value);
        break;
    default:
        m_style = static_cast<uint8_t>(record.value);
        break;
    }
}

// Carries out what the records only collected, the font and the selection, so it has to run after
// the last record.
void PropertyApplier::Finish(bool apply, bool text) {
    VisualObject& field = *m_field;
    if (m_fontChanged) {
        // The font is set while the field is hidden, so that nothing is
        // drawn now; the field paints in it when it is drawn.
        ScopedValue<uint8_t> hidden(field.m_visible, 0);
        if (apply)
            field.SetFont(m_font, m_style);
        else
            field.SetFont(m_savedFont, m_savedStyle);
        // After applying, m_fontSaved stays set, because the undo pass still needs the saved font.
        // It is cleared once that font is back, and the next apply saves afresh.
        m_fontChanged = false;
        if (!apply)
            m_fontSaved = false;
    }
    if (m_selectionStart >= 0 || m_selectionEnd >= 0) {
        // Negative ends are raised to 0 before the range is selected.
        if (auto* entry = dynamic_cast<EntryField*>(&field); entry != nullptr && text)
            entry->SelectRange(std::max(m_selectionStart, 0), std::max(m_selectionEnd, 0));
        // Both ends go back to -1 so that the next pass reads the field's selection anew.
        m_selectionStart = m_selectionEnd = -1;
    }
}

// Only these eight appearance properties can be put on a class object. Others, including the data
// properties with their negative numbers, return without a change or an undo record.
void PropertyApplier::ApplyToClass(const RowPropertyRecord& record, bool apply) {
    ClassObjectIterator& iterator = *m_iterator;
    const int32_t property = record.property;
    int16_t code = 0;
    switch (property) {
    case RowPropertyForeColour:
        code = StyleForeColour;
        break;
    case RowPropertyBackColour:
        code = StyleBackColour;
        break;
    case RowPropertyFillPattern:
        code = StyleShort;
        break;
    case RowPropertyFont:
        code = StyleFont;
        break;
    case RowPropertyFontSize:
        code = StyleFontSize;
        break;
    case RowPropertyFontStyle:
        code = StyleByte8;
        break;
    case RowPropertyFrameColour:
        code = StyleColour12;
        break;
    case RowPropertyTextColour:
        code = StyleColour13;
        break;
    default:
        return;
    }
    StyleValue previous;
    iterator.GetAppearance(code, previous);
    // The new value starts as a copy of the present one, so only its kind and number differ.
    StyleValue value = previous;
    value.kind = code;
    if (apply) {
        KeepUndo(record, previous.a, nullptr, 0);
        // Only a colour can be a constant here: 2004 is turned into a palette index and 12 stays
        // 12. The pattern and font properties are excluded by name, so their numbers pass
        // unchanged.
        value.a =
            property != RowPropertyFillPattern && property != RowPropertyFont &&
                    property != RowPropertyFontSize && property != RowPropertyFontStyle &&
                    record.value >= FirstColourConstantNumber
                ? PaletteIndexOfColour(m_library != nullptr ? m_library->m_colourMap : nullptr, record.value)
                : record.value;
    } else {
        value.a = record.value;
    }
    iterator.SetAppearance(value);
}

void PropertyApplier::Apply(const RowPropertyCells& cells, bool apply, bool text) {
    RowPropertyCells source = cells; // the undo block may be the source
    if (apply) {
        // The undo block is emptied before the early returns below, so an apply that finds no
        // object leaves nothing to undo.
        m_undo.records.clear();
        m_undo.data.clear();
    }
    int32_t ident = 0;
    if (m_classMode) {
        // In class mode the object is found by its index, and the iterator then stands on it for
        // the calls in ApplyToClass. The ident read from it selects the records.
        if (m_iterator == nullptr || !m_iterator->SeekIndex(m_objectIndex))
            return;
        ident = m_iterator->CurrentFieldIdent();
    } else {
        if (m_field == nullptr)
            return;
        ident = m_field->m_fieldId;
    }
    int64_t offset = 0;
    // Undo runs through its records in the same direction as apply. The order does not matter
    // there as long as each property of a field has one record, which StoreRowProperty sees to.
    for (int32_t n = 0; n < source.RecordCount(); ++n) {
        RowPropertyRecord record = RowPropertyRecord::Read(source.records.data() + n * RowPropertyRecordSize);
        const uint8_t* data = nullptr;
        if (record.property < 0) {
            if (record.value < 0 || offset + record.value > static_cast<int64_t>(source.data.size()))
                break; // the cells were checked when stored; never read past them
            data = source.data.data() + offset;
            offset += record.value;
        }
        // Records of the row's other fields are skipped only after their data length has been
        // added. Testing the ident earlier would leave the offset behind and give this field
        // another field's bytes.
        if (record.fieldIdent != ident)
            continue;
        if (m_classMode)
            ApplyToClass(record, apply);
        else
            ApplyToField(record, data, apply, text);
    }
    if (!m_classMode)
        Finish(apply, text);
    // The undo values are used up, so the block is emptied and a second undo would change nothing.
    if (!apply)
        m_undo = RowPropertyCells();
}

// ---- The field's overrides ----

bool RepeatingRowField::HasRowProperties() const {
    // The holder can exist without a list, after ClearRowProperties has dropped all overrides or
    // after a failed Create, so both are tested.
    return m_rowProperties != nullptr && m_rowProperties->List() != nullptr;
}

void RepeatingRowField::RowPropertiesOfLine(int32_t line, RowPropertyCells& out) const {
    if (!HasRowProperties()) {
        out.records.clear();
        out.data.clear();
        return;
    }
    m_rowProperties->Read(line, out);
}

// The list is made when the first override is set, so a field without overrides has none. If
// Create fails, the holder stays and the next call tries again.
int16_t RepeatingRowField::EnsureRowProperties() {
    if (HasRowProperties())
        return 0;
    ListObject* lines = m_lines.List();
    if (lines == nullptr)
        return ErrorOutOfMemory;
    if (m_rowProperties == nullptr)
        m_rowProperties = std::make_unique<RowPropertyList>();
    return m_rowProperties->Create(*lines);
}

// Objects are addressed by index, but overrides are looked up by field ident, so the class is
// searched on each call. 0 means that there is no such object or that it could not be read.
int32_t RepeatingRowField::FieldIdentOfObject(int16_t objectIndex) const {
    if (m_classAddress.m_library == nullptr)
        return 0;
    int16_t error = 0;
    ClassObjectIterator iterator(m_classAddress, false, &error);
    if (error != 0 || !iterator.SeekIndex(objectIndex))
        return 0;
    return iterator.CurrentFieldIdent();
}

// A false result with error 0 means that the line, the object or the value was refused. A nonzero
// error comes from parsing a data name or from creating the list.
bool RepeatingRowField::SetRowProperty(int16_t objectIndex, int32_t line, int32_t property, ValueCell& value,
                                       int16_t& error) {
    error = 0;
    if (m_pane)
        return false;
    if (line < 1 || line > ListFieldBase::LineCount())
        return false;
    const int32_t ident = FieldIdentOfObject(objectIndex);
    if (ident == 0)
        return false;
    int32_t stored = 0;
    std::vector<uint8_t> data;
    // Validation comes before the list is created, so a refused value does not leave an empty list
    // behind.
    if (!ValidateRowPropertyValue(m_classAddress, property, value, stored, data, error))
        return false;
    if ((error = EnsureRowProperties()) != 0)
        return false;
    RowPropertyCells cells;
    // The line's cells are read whole, changed and written back, which keeps the overrides of the
    // other fields and properties on that line.
    m_rowProperties->Read(line, cells);
    if (IsDataRowProperty(property))
        cells.StoreRowProperty(ident, objectIndex, property, data.data(), static_cast<int32_t>(data.size()));
    else
        cells.StoreRowProperty(ident, objectIndex, property, stored);
    m_rowProperties->Write(line, cells);
    RedrawCell(objectIndex, ident, line);
    return true;
}

bool RepeatingRowField::GetRowProperty(int16_t objectIndex, int32_t line, int32_t property, ValueCell& out) {
    // The value is emptied first, so the caller gets an empty value whenever the result is false.
    out.SetEmpty();
    if (!HasRowProperties() || line < 1 || line > ListFieldBase::LineCount())
        return false;
    const int32_t ident = FieldIdentOfObject(objectIndex);
    RowPropertyCells cells;
    m_rowProperties->Read(line, cells);
    const bool isData = IsDataRowProperty(property);
    int32_t dataOffset = 0;
    int32_t at = cells.FindRowPropertyRecord(ident, property, isData, dataOffset);
    if (at < 0)
        return false;
    RowPropertyRecord record = RowPropertyRecord::Read(cells.records.data() + at);
    // A record of length 0 is passed on as null data, which comes back as an empty text. The
    // result is still true, because the override exists.
    const uint8_t* data = isData && record.value > 0 ? cells.data.data() + dataOffset : nullptr;
    RowPropertyToValue(m_classAddress, property, data, record.value, out);
    return true;
}

void RepeatingRowField::ClearRowProperties(int16_t objectIndex, int32_t line) {
    if (!HasRowProperties())
        return;
    // An index of 0 stands for all objects and a line of 0 for all lines. With both 0 the list
    // itself is dropped, and the next SetRowProperty creates a new one.
    if (objectIndex == 0 && line == 0) {
        m_rowProperties->Destroy();
        InvalidateLine(0);
    } else if (objectIndex == 0) {
        if (line >= 1 && line <= ListFieldBase::LineCount()) {
            m_rowProperties->Write(line, RowPropertyCells());
            InvalidateLine(line);
        }
    } else {
        const int32_t ident = FieldIdentOfObject(objectIndex);
        const int32_t count = ListFieldBase::LineCount();
        if (line > count)
            return;
        for (int32_t n = line == 0 ? 1 : line; n <= (line == 0 ? count : line); ++n) {
            RowPropertyCells cells;
            m_rowProperties->Read(n, cells);
            // Only lines that held a record for the field are written back and repainted.
            if (cells.RemoveIdent(ident)) {
                m_rowProperties->Write(n, cells);
                InvalidateLine(n);
            }
        }
    }
}
