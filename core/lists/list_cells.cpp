// Cells of a list by line and column, the attribute columns 401 to 405, and
// the column sources: the references the columns were defined from.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/core_errors.h"
#include "core/lists/own_reference.h"
#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/packed_row_codec.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/values/container_stand_ins.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"

namespace {

// Real columns end at 400 and the attributes begin at 401, so one int16_t column number can name
// either without overlap. Raising the column limit means moving the attribute numbers too.
constexpr int16_t MaximumColumns = 400;
constexpr int16_t AttributeCurrentLine = 401;
constexpr int16_t AttributeLineCount = 402;
constexpr int16_t AttributeMaximumLines = 403;
constexpr int16_t AttributeSelected = 404;
constexpr int16_t AttributeLineNumber = 405;
constexpr int16_t SpareSources = 9;

// A range test, so it relies on the five attribute numbers being consecutive, with
// AttributeCurrentLine the lowest and AttributeLineNumber the highest.
bool IsAttribute(int16_t column) {
    return column >= AttributeCurrentLine && column <= AttributeLineNumber;
}

// TypeAsStored asks for the value as it is. A value already of the wanted type is also left alone,
// so its subtype stays as it was even when the caller passed another.
void ConvertUnlessAsked(ValueCell& value, int32_t type, uint8_t subtype) {
    if (type != TypeAsStored && type != value.Type())
        value.ConvertTo(type, subtype);
}

// The field of a column takes the qualified display name of what the
// reference names.
void NameFieldAfter(RecordDefinition* definition, int16_t column, const VariableReference* reference) {
    const VariableReferenceOperations& references = RowServices().references;
    const DefinitionOperations& definitions = RowServices().definitions;
    String255 name;
    if (definition == nullptr || !references.qualifiedName(reference, name))
        return;
    definitions.setFieldName(definition, column, name);
}

} // namespace

// Columns 1 to 400 take their type from the definition and count as binary while there is no
// definition. Attributes 401 to 405 are numbers, and other column numbers, such as 0 or 406, give
// TypeEmpty.
void ListObject::ColumnType(int16_t column, FieldType& out) const {
    out = FieldType{};
    if (column >= 1 && column <= MaximumColumns) {
        const DefinitionOperations& definitions = RowServices().definitions;
        if (m_columnState.definition != nullptr)
            definitions.fieldType(m_columnState.definition, column, out);
        else
            out.valueType = TypeBinary;
        return;
    }
    out.valueType = IsAttribute(column) ? TypeNumber : TypeEmpty;
}

// Attributes are answered first because they have no cell and would fail the range check below. A
// cell outside the list is no error: the caller gets an empty value of the type asked for. Reading
// may load another line into the row, so the loaded line can differ after the call.
void ListObject::GetCellValue(int32_t line, int16_t column, int32_t type, uint8_t subtype, ValueCell& out,
                              bool translate) {
    if (IsAttribute(column)) {
        int32_t value = 0;
        switch (column) {
        case AttributeCurrentLine:
            value = m_lineState.current;
            break;
        case AttributeLineCount:
            value = m_lines.count;
            break;
        case AttributeMaximumLines:
            value = m_lines.maximumCount;
            break;
        case AttributeSelected:
            // The line's own selection flag, where the three attributes above describe the whole
            // list and ignore the line argument.
            value = LineFlag(line, 0) ? 1 : 0;
            break;
        default:
            value = line;
            break;
        }
        out.SetInteger(value);
        ConvertUnlessAsked(out, type, subtype);
        return;
    }
    if (line < 1 || line > m_lines.count || column < 1 || column > ColumnCount()) {
        // TypeAsStored is a request and no type a value can have, so it becomes TypeEmpty here.
        out.SetEmptyOfType(type == TypeAsStored ? TypeEmpty : type, subtype);
        return;
    }
    // Storage kind 2 keeps a line as one text, so any column within the count reads that whole
    // text. SetCellValue treats this kind the same way, and both leave its characters
    // untranslated.
    if (m_lines.storageKind == 2) {
        const uint8_t* text = nullptr;
        int32_t length = 0;
        TextOfLine(line, text, length);
        out.SetData(TypeCharacter, text, length, SubtypeNotGiven);
    } else {
        // The loaded line may hold changes not yet packed back into its bytes, so it is read from
        // the row as it stands and is not loaded again.
        if (line != m_lineState.loaded)
            LoadLine(line, false);
        GetColumnValue(column, TypeAsStored, 0, out, false);
    }
    // The conversion comes before the translation, so a number turned into text on request passes
    // through the character table as well.
    ConvertUnlessAsked(out, type, subtype);
    if (translate && m_lines.storageKind != 2)
        StoredToWindowsTable().TranslateValue(out);
}

// A quick way to an integer cell without building a ValueCell. False means the cell is no plain
// integer or cannot be read this way, and value then holds nothing usable. The packed bytes are
// tried first; if they do not settle it, the line is loaded, so a failed call can still change
// which line is loaded.
bool ListObject::PlainCellInteger(int32_t line, int16_t column, int32_t& value) {
    if (IsAttribute(column) || line < 1 || line > m_lines.count || column < 1 || column > ColumnCount() ||
        m_lines.storageKind == 2)
        return false;
    if (line != m_lineState.loaded && PackedLineInteger(line, column, value))
        return true;
    if (line != m_lineState.loaded)
        LoadLine(line, false);
    ValueCell* cell = PlainColumnCell(column);
    if (cell == nullptr) {
        // A cell of an integer column that holds nothing reads as 0, as
        // GetCellValue gives it.
        if (column > m_columnState.count || m_columnState.calculated ||
            (m_record.Head().slot != nullptr && !m_status.current))
            return false;
        // The 0 for an empty cell is given just when the column is an integer column with no
        // reload pending. In other cases the cell's emptiness does not prove what GetCellValue
        // would return.
        const ColumnDefinition& definition = m_columnState.columns[column];
        if (definition.reload || definition.valueType != TypeInteger ||
            m_columnState.cells[column].Kind() != KindEmpty)
            return false;
        value = 0;
        return true;
    }
    // The column's type does not decide what its cell holds, so the cell's own type is checked
    // before its inline integer is read.
    if (cell->Type() != TypeInteger)
        return false;
    value = cell->InlineInteger();
    return true;
}

// Only the loaded line can hold changes its bytes do not have yet, so any
// other packed line is read where it lies, without unpacking it into the
// row: a definition asks its field list for one integer of one line after
// another, and loading each would cost the whole line's unpacking.
bool ListObject::PackedLineInteger(int32_t line, int16_t column, int32_t& value) {
    if (!ReadsPackedLines() || column > m_columnState.count ||
        m_columnState.columns[column].valueType != TypeInteger)
        return false;
    // The shortest row worth reading has its header code and one more byte, hence the test for a
    // length of at least 2 below.
    BlockPosition at;
    int32_t length = 0;
    LineBytes(line, at, length);
    if (at.block == nullptr || length < 2)
        return false;
    const uint8_t* row = at.Address();
    const int32_t limit = length - 1;
    PackedEntry entry;
    // The first byte of a row counts the header bytes after it, so entries start at 1 + row[0]:
    // with row[0] = 3 they start at offset 4. The limit leaves out the row's last byte, where the
    // end byte stands.
    const int32_t offset = FindPackedColumn(row, limit, 1 + row[0], column);
    if (!ReadPackedEntry(row, limit, offset, entry))
        return false;
    // A zero has a lead of its own and no data bytes, so it must be answered before the lead is
    // split into kind and field type.
    if (entry.lead == PackedLeadZero) {
        value = 0;
        return true;
    }
    const int kind = PackedEntryKind(entry.lead);
    const int16_t fieldType = PackedEntryFieldType(entry.lead);
    if (fieldType == 0)
        return false;
    if (kind == PackedKindFixed && fieldType == FieldTypeInteger) {
        value = static_cast<int32_t>(ReadBigEndian32(row + entry.data));
        return true;
    }
    // Integers packed in some other form than four big-endian bytes are left to this helper; its
    // false sends the caller on to loading the line.
    return ReadNarrowedPackedInteger(kind, fieldType, row + entry.data, value);
}

// The conditions under which a line's bytes can be read directly: packed storage (kind 1) with
// neither fixed nor legacy layout, no calculated columns, and no slot attached to the record. The
// direct readers and writers of packed lines here all depend on this test.
bool ListObject::ReadsPackedLines() const {
    return m_lines.storageKind == 1 && !m_packed.fixedLayout && !m_legacy.active &&
           !m_columnState.calculated && m_record.Head().slot == nullptr;
}

namespace {

// Room for one entry a column: on the stack for the usual counts, in the
// vector beyond them.
constexpr int16_t ColumnsOnStack = 64;
// A count of 64 uses the caller's array and 65 uses the vector. The pointer refers to the caller's
// storage either way, so it must not outlive the two arguments or survive a later resize of the
// vector.
template <typename T> T* ColumnScratch(T (&onStack)[ColumnsOnStack], std::vector<T>& more, int32_t count) {
    if (count <= ColumnsOnStack)
        return onStack;
    more.resize(static_cast<size_t>(count));
    return more.data();
}

// One entry a column as ColumnScratch gives it, with its room.
template <typename T> struct ColumnRoom {
    explicit ColumnRoom(int32_t count) : at(ColumnScratch(onStack, more, count)) {}
    // A copy's pointer would still refer to the stack array or vector of the object it was copied
    // from, so copying is ruled out.
    ColumnRoom(const ColumnRoom&) = delete;
    ColumnRoom& operator=(const ColumnRoom&) = delete;
    T onStack[ColumnsOnStack];
    std::vector<T> more;
    // Declared last because members are initialised in this order: the vector must exist before
    // ColumnScratch may resize it.
    T* at;
};

// The bytes of a buffer as they lie before a line is written into it: a
// text read after the buffer is resized may not lie in them.
struct BufferSpan {
    const uint8_t* begin;
    const uint8_t* end;
    // Tests for overlap with a half-open span. For a span from 100 to 200, ten bytes at 90 end
    // just before it and do not count, while eleven bytes do. An empty text never counts, whatever
    // its pointer.
    bool Holds(const uint8_t* bytes, int32_t n) const { return n > 0 && bytes + n > begin && bytes < end; }
};

} // namespace

// As PackedLineInteger: a line other than the loaded one holds all its
// changes in its bytes. A character column's text entry is what its cell
// would refer to, and an empty entry (or a default that is empty) the
// empty text; anything else leaves the line to GetCellValue.
bool ListObject::PackedLineTexts(int32_t line, int16_t count, ListObject::StoredText* texts) {
    // Reads the first count columns all or nothing: one column that is not character, or one entry
    // that is neither text nor empty, makes the whole call false. The entries of texts before that
    // column are already overwritten by then, so a caller must ignore them. The texts point at the
    // entry data and are not copied, so they last only as long as that data stays in place.
    if (line < 1 || line > m_lines.count || line == m_lineState.loaded || count < 0 ||
        count > ColumnCount() || count > m_columnState.count || !ReadsPackedLines())
        return false;
    BlockPosition at;
    int32_t length = 0;
    LineBytes(line, at, length);
    if (at.block == nullptr || length < 2)
        return false;
    PackedColumnEntry entries[ColumnsOnStack];
    std::vector<PackedColumnEntry> more;
    PackedColumnEntry* read = ColumnScratch(entries, more, count);
    if (!ReadPackedColumns(at.Address(), length, count, read))
        return false;
    for (int16_t column = 1; column <= count; ++column) {
        const ColumnDefinition& definition = m_columnState.columns[column];
        const PackedColumnEntry& entry = read[column - 1];
        if (definition.valueType != TypeCharacter)
            return false;
        const int16_t fieldType = PackedEntryFieldType(entry.lead);
        const int kind = PackedEntryKind(entry.lead);
        StoredText& text = texts[column - 1];
        // Reset first, so that the empty cases below can leave the text as it is and still report
        // an empty text.
        text = StoredText{};
        if (kind == PackedKindVariable &&
            (fieldType == FieldTypeCharacter || fieldType == FieldTypeCharacter2)) {
            text.bytes = entry.data;
            text.length = entry.dataLength;
            continue;
        }
        const bool empty = entry.lead == PackedLeadEmpty ||
                           (fieldType != 0 && (kind == PackedKindEmpty || kind == PackedKindEmptyHigh));
        // A default stands for empty text just when the column's default is not null. With
        // ColumnOptionDefaultNull set, the cell would read as null, which a StoredText cannot
        // express, so the line is refused.
        const bool emptyDefault = (entry.lead == PackedLeadDefault || entry.lead == PackedEndByte ||
                                   (fieldType != 0 && kind == PackedKindDefault)) &&
                                  (definition.options & ColumnOptionDefaultNull) == 0;
        if (!empty && !emptyDefault)
            return false;
    }
    return true;
}

// True for a line that consists of its header and the end byte alone and is not the loaded one.
// The count must match both the list's column count and the column table, since the writers
// replace the line with entries for all columns and cannot leave some out. at and length may be
// set even when the answer is false.
bool ListObject::IsUnfilledPackedLine(int32_t line, int16_t count, BlockPosition& at, int32_t& length) {
    if (line < 1 || line > m_lines.count || line == m_lineState.loaded || count < 1 ||
        count != ColumnCount() || count != m_columnState.count || !ReadsPackedLines())
        return false;
    LineBytes(line, at, length);
    return at.block != nullptr && length == EmptyRowLength(at.Address()[0]) &&
           at.Address()[length - 1] == PackedEndByte;
}

// Writes the entries one after another and closes them with the end byte. A length of -1 means a
// lead with nothing after it; a length of 0 with a prefix still writes the prefix. The caller must
// have made room by the same arithmetic, as nothing here checks the space.
void ListObject::WriteLineEntries(uint8_t* out, const LineEntry* entries, int16_t count) {
    for (int16_t column = 0; column < count; ++column) {
        const LineEntry& made = entries[column];
        *out++ = made.lead;
        if (made.length < 0)
            continue;
        if (made.prefixed) {
            WritePackedPrefix(out, made.length);
            out += PackedPrefixLength(made.length);
        }
        if (made.length > 0)
            std::memcpy(out, made.bytes, static_cast<size_t>(made.length));
        out += made.length;
    }
    *out = PackedEndByte;
}

// Works out the final size first, then resizes and writes, so a refusal over the size leaves the
// line untouched. The entries must not point into the line buffer, because their bytes are copied
// after ResizeLine.
bool ListObject::WriteUnfilledLine(int32_t line, BlockPosition at, int32_t length, int16_t count,
                                   const LineEntry* entries) {
    // Starts from the unfilled line, which already counts the header and the end byte. With a
    // header code of 3 that is 5 bytes; an unprefixed entry of 4 data bytes adds 1 + 4 and brings
    // it to 10. The sum is kept in 64 bits because many long texts could exceed 32.
    int64_t rowLength = length;
    for (int16_t column = 1; column <= count; ++column) {
        const LineEntry& made = entries[column - 1];
        rowLength += 1;
        if (made.length >= 0)
            rowLength += (made.prefixed ? PackedPrefixLength(made.length) : 0) + made.length;
    }
    // The header grows, zero-filled, to the code of the line's length.
    const int32_t header = at.Address()[0];
    int32_t code = header;
    // A longer header lengthens the line, and the longer line may call for a longer header again,
    // so this repeats until the code no longer changes. The header never shrinks: a smaller code
    // ends in a refusal.
    for (int32_t wanted = LineHeaderCode(static_cast<int32_t>(rowLength)); wanted != code;
         wanted = LineHeaderCode(static_cast<int32_t>(rowLength))) {
        if (wanted < code || rowLength > INT32_MAX - 8)
            return false;
        rowLength += wanted - code;
        code = wanted;
    }
    // The resize may move the line, so the header bytes are saved first and put back afterwards.
    // The code comes from a single byte, at most 255, so 256 bytes are enough.
    uint8_t kept[256];
    std::memcpy(kept, at.Address() + 1, static_cast<size_t>(header));
    ResizeLine(line, static_cast<int32_t>(rowLength), at, nullptr);
    if (at.block == nullptr)
        return false;
    uint8_t* row = at.Address();
    row[0] = static_cast<uint8_t>(code);
    std::memcpy(row + 1, kept, static_cast<size_t>(header));
    std::memset(row + 1 + header, 0, static_cast<size_t>(code - header));
    WriteLineEntries(row + 1 + code, entries, count);
    // The length goes in after the new header code is in row[0] and the header has its final size,
    // since it is recorded within the row itself.
    WriteLineLength(row, static_cast<int32_t>(rowLength));
    m_lineState.changed = 1;
    return true;
}

// SetCellValue of a text into a character column of a line not loaded
// loads the line, cuts the text to the field's length and packs it as a
// variable entry of the text's field type (an empty text kept in its cell
// as an empty entry), a line end byte after the last column; the line is
// packed back with a header code its length chooses. A line that holds
// nothing yet is those entries one after the other.
bool ListObject::SetPackedLineTexts(int32_t line, int16_t count, const StoredText* texts) {
    BlockPosition at;
    int32_t length = 0;
    // Every refusal comes before anything is written, so after a false the caller can still store
    // the texts one by one through SetCellValue.
    if (!IsUnfilledPackedLine(line, count, at, length))
        return false;
    // The texts are read after the line buffer is resized, so none may lie
    // in it.
    const BufferSpan lines{m_lines.buffer.Data(), m_lines.buffer.Data() + m_lines.buffer.Capacity()};
    ColumnRoom<LineEntry> entries(count);
    LineEntry* entry = entries.at;
    for (int16_t column = 1; column <= count; ++column) {
        const ColumnDefinition& definition = m_columnState.columns[column];
        const StoredText& text = texts[column - 1];
        if (definition.valueType != TypeCharacter || lines.Holds(text.bytes, text.length))
            return false;
        const int32_t maximum = CharacterFieldLength(column);
        // A maximum of 0 or less means no limit. With a maximum of 10, a text of 14 bytes is cut
        // to 10 and one of 6 stays at 6; a negative length counts as 0.
        const int32_t n =
            maximum > 0 && text.length > maximum ? maximum : (text.length > 0 ? text.length : 0);
        const int16_t fieldType = RowFieldTypeFor(TypeCharacter, definition.valueType, definition.subtype);
        // A field of 1 to 255 characters packs the text as it is stored;
        // any other keeps it in the cell, whose empty text packs as empty.
        if (n == 0 && (maximum <= 0 || maximum > 255))
            entry[column - 1] = LineEntry{PackedLead(PackedLeadEmpty, fieldType), -1, nullptr, false};
        else
            entry[column - 1] = LineEntry{PackedLead(PackedLeadVariable, fieldType), n, text.bytes, true};
    }
    return WriteUnfilledLine(line, at, length, count, entry);
}

// SetCellValue of each value in turn: PrepareStoredValue brings it to the
// column; a text of a field of 1 to 255 characters is packed from the
// value at once, any other value from the column's cell after it took the
// value, both as PackColumn packs a cell. A line that holds nothing yet
// takes those entries one after the other.
bool ListObject::PrepareLineValue(int16_t column, ValueCell& value, int32_t fieldLength, bool& packedAtOnce) {
    // Brings the value to the column's type in place, so the caller's value can come back
    // converted or cut even if a later column makes the whole line fail. Column types and value
    // kinds outside the two lists are refused, which leaves the line to the ordinary path.
    const ColumnDefinition& definition = m_columnState.columns[column];
    const int32_t type = definition.valueType;
    if (type != TypeCharacter && type != TypeNumber && type != TypeInteger && type != TypeDateTime &&
        type != TypeBoolean)
        return false;
    const int32_t kind = value.Kind();
    if (kind != KindEmpty && kind != KindNull && kind != KindInline && kind != KindInlineText &&
        kind != KindHeapText && kind != KindBlock)
        return false;
    packedAtOnce = false;
    if (type == TypeCharacter) {
        // PrepareStoredValue's branch for texts, without its store.
        if (value.Type() != TypeCharacter)
            value.ConvertTo(type, definition.subtype);
        if (fieldLength > 0 && value.DataLength() > fieldLength)
            value.SetTextLength(fieldLength);
        // A field length of 1 to 255 lets the text be packed straight from the value. Length 0,
        // which stands for no limit, and lengths such as 300 go through a cell first.
        packedAtOnce = fieldLength > 0 && fieldLength <= 255;
        return true;
    }
    return PrepareStoredValue(column, value, false);
}

// Describes how a value is packed without copying it: made.bytes points into the value or into
// fixed. Both must therefore stay alive and unchanged until the line has been written.
bool ListObject::LineEntryOfValue(int16_t column, ValueCell& value, LineEntry& made, uint8_t fixed[16]) {
    const ColumnDefinition& definition = m_columnState.columns[column];
    int16_t fieldType = RowFieldTypeFor(value.Type(), definition.valueType, definition.subtype);
    // A type with no row field type of its own is packed as binary, so the lead always carries a
    // valid field type.
    if (fieldType < 1 || fieldType > LastRowFieldType)
        fieldType = FieldTypeBinary;
    switch (value.Kind()) {
    case KindEmpty:
    case KindReference:
        made = LineEntry{PackedLead(PackedLeadEmpty, fieldType), -1, nullptr, false};
        return true;
    case KindNull:
        made = LineEntry{PackedLead(PackedLeadNull, fieldType), -1, nullptr, false};
        return true;
    case KindInline: {
        uint8_t lead = 0;
        // InlineEntryBytes chooses the lead itself and puts the data into fixed. A negative result
        // means the value has no such form, and it is then packed below as a variable entry with a
        // length prefix.
        const int32_t n = InlineEntryBytes(fieldType, value, lead, fixed);
        if (n >= 0) {
            made = LineEntry{lead, n, fixed, false};
            return true;
        }
        break;
    }
    case KindInlineText:
    case KindHeapText:
    case KindBlock:
        break;
    default:
        return false;
    }
    const uint8_t* bytes = nullptr;
    int32_t n = 0;
    value.GetBytes(bytes, n);
    made = LineEntry{PackedLead(PackedLeadVariable, fieldType), n < 0 ? 0 : n, bytes, true};
    return true;
}

bool ListObject::SetPackedLineValues(int32_t line, int16_t count, FullValueCell* values,
                                     const int32_t* fieldLengths) {
    BlockPosition at;
    int32_t length = 0;
    if (!IsUnfilledPackedLine(line, count, at, length))
        return false;
    // The span is taken before any entry is made, and it covers the buffer's whole capacity, not
    // just the part in use, so texts lying in spare room are caught too.
    const BufferSpan lines{m_lines.buffer.Data(), m_lines.buffer.Data() + m_lines.buffer.Capacity()};
    ColumnRoom<LineEntry> entries(count);
    LineEntry* entry = entries.at;
    struct FixedBytes {
        uint8_t bytes[16];
    };
    // One block a column and not one shared block, because the entries keep pointers into these
    // bytes until WriteUnfilledLine copies them after the loop.
    ColumnRoom<FixedBytes> fixed(count);
    FixedBytes* fixedBytes = fixed.at;
    // The cells that texts other than those of short fields pass through,
    // as the columns' cells take them (a value held inline, empty or null
    // is the same in either); made when a line first needs them.
    std::unique_ptr<ValueCell[]> held;
    for (int16_t column = 1; column <= count; ++column) {
        ValueCell* value = &values[column - 1];
        bool packedAtOnce = false;
        // Length limits matter to character columns alone, so others get 0. A caller that fills
        // many lines can pass the lengths in and spare the lookup for each column of each line.
        const int32_t maximum = m_columnState.columns[column].valueType != TypeCharacter ? 0
                                : fieldLengths != nullptr ? fieldLengths[column - 1]
                                                          : CharacterFieldLength(column);
        if (!PrepareLineValue(column, *value, maximum, packedAtOnce))
            return false;
        // This depends on the numeric order of the kinds: empty, null and inline must not lie
        // above KindInline, or they would be passed through a cell needlessly.
        if (!packedAtOnce && value->Kind() > KindInline) {
            if (!held)
                held = std::make_unique<ValueCell[]>(static_cast<size_t>(count));
            // Shared, not taken: the caller's value keeps what it owns.
            held[column - 1].AssignShared(*value);
            value = &held[column - 1];
        }
        LineEntry& made = entry[column - 1];
        if (!LineEntryOfValue(column, *value, made, fixedBytes[column - 1].bytes))
            return false;
        // Entries without a prefix have their data in fixedBytes or have none at all, so the
        // prefixed ones are the ones that could point into the line buffer.
        if (made.prefixed && lines.Holds(made.bytes, made.length))
            return false;
    }
    return WriteUnfilledLine(line, at, length, count, entry);
}

// The cell belongs to the row that holds the loaded line, so the pointer speaks for this line only
// until another is loaded. Lines of storage kind 2 are plain text and have no cells, which gives
// null.
ValueCell* ListObject::CellAt(int32_t line, int16_t column, bool forChange) {
    if (line < 1 || line > m_lines.count || column < 1 || m_lines.storageKind == 2)
        return nullptr;
    LoadLine(line, forChange);
    return ColumnCell(column, forChange);
}

// The translation is done in the caller's value, which is therefore changed after the call. A line
// or column outside the list is ignored without an error. Of the attributes, the current line, the
// maximum and the selection can be set; the line count and the line number are silently left
// alone.
void ListObject::SetCellValue(int32_t line, int16_t column, ValueCell& value, bool translate) {
    if (translate && m_lines.storageKind != 2)
        WindowsToStoredTable().TranslateValue(value);
    if (IsAttribute(column)) {
        int32_t integer = value.GetInteger();
        switch (column) {
        case AttributeCurrentLine:
            SetCurrentLine(integer);
            break;
        case AttributeMaximumLines:
            SetMaximumLineCount(integer);
            break;
        case AttributeSelected:
            SetLineFlag(line, integer != 0, 0);
            break;
        default:
            break;
        }
        return;
    }
    if (line < 1 || line > m_lines.count || column < 1 || column > ColumnCount())
        return;
    if (m_lines.storageKind == 2) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        SetTextOfLine(line, bytes, length);
    } else {
        // Loaded for change, so that the row is known to hold changes that must be packed back
        // into the line.
        LoadLine(line, true);
        SetColumnValue(column, value, false, false);
    }
    m_lineState.changed = 1;
}

int16_t ListObject::StoreCellAtLine(int32_t line, int16_t column, ValueCell& value) {
    if (column > ColumnCount())
        return 0;
    if (line > m_lines.maximumCount)
        return ErrorBeyondMaximum;
    if (line > m_lines.count) {
        int16_t error = SetLineCount(line);
        if (error != 0)
            return error;
        LoadLine(line, true);
    }
    SetColumnValue(column, value, false, false);
    return 0;
}

// ---------------------------------------------------------------------------
// Column sources

void ListObject::GetColumnSource(int16_t column, VariableReference& out) const {
    // The result is set in every case: a column without a source clears out, so nothing of an
    // earlier reference remains in it.
    const VariableReferenceOperations& references = RowServices().references;
    if (column >= 1 && column <= m_sources.count && m_sources.references[column] != nullptr) {
        references.assign(&out, m_sources.references[column]);
    } else {
        references.clear(&out);
    }
}

void ListObject::SetColumnSource(int16_t column, const VariableReference* reference, bool setName) {
    if (column < 1 || column > ColumnCount())
        return;
    const VariableReferenceOperations& references = RowServices().references;
    if (column > m_sources.count) {
        // Some spare room saves a new allocation for each column when columns are defined one by
        // one. Entry 0 is unused, hence the one extra: column 3 gives a count of 12 and room for
        // 13 pointers. The count can thus exceed the number of columns, which is why the searches
        // below use the smaller of the two.
        int32_t count = column + SpareSources;
        auto* sources = static_cast<VariableReference**>(
            Allocate((count + 1) * static_cast<int32_t>(sizeof(VariableReference*))));
        if (sources == nullptr) {
            FatalOutOfMemory();
            return;
        }
        if (m_sources.references != nullptr)
            std::memcpy(static_cast<void*>(sources), m_sources.references,
                        static_cast<size_t>(m_sources.count + 1) * sizeof(VariableReference*));
        Release(m_sources.references);
        m_sources.references = sources;
        m_sources.count = static_cast<int16_t>(count);
    }
    // A reference to the table's entry, so the object made below is stored in the table. It is
    // made once and reused; a null source clears it and does not free it.
    VariableReference*& entry = m_sources.references[column];
    if (entry == nullptr)
        entry = references.make();
    if (entry != nullptr) {
        if (reference != nullptr)
            references.assign(entry, reference);
        else
            references.clear(entry);
    }
    if (setName && reference != nullptr)
        NameFieldAfter(m_columnState.definition, column, reference);
    m_lineState.changed = 1;
}

// Steps through the columns with column as the only state. Start from 0: with two columns the
// calls give 1, then 2, then false with column back at 0, ready for another pass.
bool ListObject::NextColumn(int16_t& column, VariableReference& out) const {
    ++column;
    if (column < 1 || column > ColumnCount()) {
        column = 0;
        return false;
    }
    GetColumnSource(column, out);
    return true;
}

// The answer is either an attribute number, a column whose source equals the reference, or 0 for
// neither. The hash variable fields are tested first, so they win over a column that has the same
// source.
int16_t ListObject::AttributeForReference(const VariableReference* reference) const {
    const VariableReferenceOperations& references = RowServices().references;
    if (reference == nullptr)
        return 0;
    switch (references.hashVariableField(reference)) {
    case 102:
        return AttributeCurrentLine;
    case 104:
        return AttributeLineCount;
    case 103:
        return AttributeMaximumLines;
    case 120:
        return AttributeSelected;
    default:
        break;
    }
    int16_t last = std::min(m_sources.count, ColumnCount());
    for (int16_t c = 1; c <= last; ++c)
        if (m_sources.references[c] != nullptr && references.equals(m_sources.references[c], reference))
            return c;
    return 0;
}

// Compares without regard to case and returns the first match. The translation is applied to the
// local copy of the source's name, so name must already be in the Windows table when translate is
// set.
int16_t ListObject::FindColumnByName(const CountedString& name, bool translate) const {
    const VariableReferenceOperations& references = RowServices().references;
    int16_t last = std::min(m_sources.count, ColumnCount());
    for (int16_t c = 1; c <= last; ++c) {
        if (m_sources.references[c] == nullptr)
            continue;
        CountedText<255> sourceName;
        if (!references.displayName(m_sources.references[c], sourceName))
            return 0;
        if (translate)
            StoredToWindowsTable().TranslateBytes(sourceName.Text(), sourceName.Length());
        if (sourceName.CompareNoCase(name) == 0)
            return c;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Columns defined from references

namespace {

// The group code under which a column keeps a hash variable source.
constexpr int32_t HashVariableGroup = 100;

// The types a fixed-width line cannot hold in its slot: containers.
bool TypeIsContainer(int32_t valueType) {
    return valueType == TypeList || valueType == TypeDefinition || valueType == TypeRow ||
           valueType == TypeObject;
}

} // namespace

// Adds a column or redefines one, and tells the caller which through column. The lines are dropped
// first, before an error can occur, because their bytes follow the old column layout.
int16_t ListObject::DefineColumn(int16_t& column, const VariableReference* reference, const FieldType& type) {
    ClearLines();
    const DefinitionOperations& definitions = RowServices().definitions;
    const VariableReferenceOperations& references = RowServices().references;
    if (m_columnState.definition == nullptr) {
        int16_t error = 0;
        const ContainerOperations& make = ValueContainers().definitions;
        void* made = make.makeEmpty(&error);
        // An error from the maker is passed on, unless it is 0 or PartAbsent recognises it as a
        // missing part; both of those become ErrorOutOfMemory.
        if (made == nullptr)
            return error != 0 && !PartAbsent(made, error) ? error : ErrorOutOfMemory;
        SetDefinition(static_cast<RecordDefinition*>(made), true, false);
    }
    // The source is what the reference finally names; every hash variable
    // is kept under the one group 100.
    OwnReference followed;
    bool namesSomething = false;
    if (reference != nullptr && followed.reference != nullptr && !references.isUnset(reference)) {
        // If the reference cannot be followed, it is itself taken as the source.
        if (!references.dereference(CurrentRowSession(), reference, followed.reference, true))
            references.assign(followed.reference, reference);
        if (references.isHashVariable(followed.reference))
            references.setGroup(followed.reference, HashVariableGroup);
        namesSomething = followed.IsSet();
        if (namesSomething) {
            // A reference that is already the source of a column redefines that column, whatever
            // number was asked for. An attribute number such as 401 lies past the last column, so
            // the range check below turns it into a new column at the end.
            int16_t attribute = AttributeForReference(followed.reference);
            if (attribute > 0)
                column = attribute;
        }
    }
    int16_t count = ColumnCount();
    if (column < 1 || column > count) {
        if (count >= MaximumColumns)
            return ErrorFailed;
        column = static_cast<int16_t>(count + 1);
    }
    FieldType defined = type;
    // These two storage kinds give a column a slot of fixed width: a length of 1000 is cut to 255,
    // and a container type, which has no place in a slot, becomes a character column.
    if (m_lines.storageKind == 0 || m_lines.storageKind == 3) {
        if (TypeHasLength(defined.valueType))
            defined.length = std::min(defined.length, 255);
        else if (TypeIsContainer(defined.valueType))
            defined = FieldType{TypeCharacter, 0, 0};
    }
    if (defined.valueType == TypeInteger2)
        defined = FieldType{TypeInteger, 0, 0};
    if (namesSomething)
        NameFieldAfter(m_columnState.definition, column, followed.reference);
    definitions.setFieldType(m_columnState.definition, column, defined);
    RebuildColumns();
    // This comes after the field is defined and the columns are rebuilt, because SetColumnSource
    // ignores a column beyond ColumnCount. A null source clears the one a redefined column had
    // before.
    SetColumnSource(column, namesSomething ? followed.reference : nullptr);
    m_lineState.changed = 1;
    return 0;
}

// Empties the definition but keeps the object, so a later DefineColumn can go on using it. The
// source references are destroyed one by one before the table that points to them is released.
int16_t ListObject::ClearDefinition() {
    ClearLines();
    if (m_columnState.definition != nullptr)
        RowServices().definitions.clearAll(m_columnState.definition);
    const VariableReferenceOperations& references = RowServices().references;
    for (int16_t c = 1; c <= m_sources.count; ++c)
        if (m_sources.references[c] != nullptr)
            references.destroy(m_sources.references[c]);
    Release(m_sources.references);
    m_sources.references = nullptr;
    m_sources.count = 0;
    RebuildColumns();
    m_lineState.changed = 1;
    return 0;
}

// With sourcesOnly, the columns both lists have take over sources and names, and no column is
// added. Otherwise each column goes through DefineColumn, which also drops the lines of this list.
int16_t ListObject::CopyColumnsFrom(ListObject& other, bool sourcesOnly) {
    int16_t count = other.ColumnCount();
    for (int16_t c = 1; c <= count; ++c) {
        OwnReference source;
        if (source.reference != nullptr)
            other.GetColumnSource(c, *source.reference);
        if (sourcesOnly) {
            if (c <= ColumnCount())
                SetColumnSource(c, source.reference, true);
            continue;
        }
        FieldType type;
        other.ColumnType(c, type);
        // 0 is no column, so DefineColumn appends at the end, unless a column here already has the
        // same source; that one is then redefined.
        int16_t column = 0;
        DefineColumn(column, source.reference, type);
    }
    m_lineState.changed = 1;
    return 0;
}

namespace {

constexpr uint8_t SubParameterSkipped = 16;
constexpr uint8_t SubParameterReference = 2;

// A calculation counts only with more than one sub-parameter.
bool UsesCalculation(const uint8_t* calculation, int32_t length) {
    const EvaluatorOperations& evaluator = RowServices().evaluator;
    return calculation != nullptr && length > 0 && evaluator.subParameterCount(calculation, length) > 1;
}

// Sub-parameter column + 1 of a calculation, the one that goes with the
// column; false when there is none.
struct SubParameter {
    const uint8_t* at = nullptr;
    int32_t size = 0;
    uint8_t kind = 0;
    bool Locate(const uint8_t* calculation, int32_t length, int16_t column) {
        // The first sub-parameter belongs to no column, so column 1 goes with sub-parameter 2.
        // This is also why UsesCalculation wants more than one.
        return RowServices().evaluator.locateSubParameter(calculation, length, column + 1, &at, &size, &kind);
    }
};

} // namespace

// Gives the columns of a line their values from the calculation's sub-parameters, or else from the
// column sources. It returns 1 if there is no such line, or if there is neither a calculation nor
// a definition, and 0 otherwise; a source that cannot be read does not change the result.
int16_t ListObject::FillLineFromSources(DataSession* session, int32_t line, const void* itemAddress,
                                        const uint8_t* calculation, int32_t calculationLength) {
    bool calculated = UsesCalculation(calculation, calculationLength);
    if (line < 1 || line > m_lines.count || (!calculated && m_columnState.definition == nullptr))
        return 1;
    LoadLine(line, true);
    const VariableReferenceOperations& references = RowServices().references;
    const EvaluatorOperations& evaluator = RowServices().evaluator;
    int16_t count = ColumnCount();
    for (int16_t c = 1; c <= count; ++c) {
        FullValueCell value;
        if (calculated) {
            SubParameter parameter;
            // With fewer sub-parameters than columns, the loop ends here and the remaining columns
            // keep what they held. Skipped sub-parameters and those that evaluate to nothing leave
            // their column unchanged too.
            if (!parameter.Locate(calculation, calculationLength, c))
                break;
            if (parameter.kind == SubParameterSkipped)
                continue;
            evaluator.evaluateParameter(session, itemAddress, parameter.at, parameter.size, value);
            if (value.Type() == TypeEmpty)
                continue;
            // Evaluating may have moved the list to another line.
            if (m_lineState.loaded != line || !m_lineState.loadedForChange)
                LoadLine(line, true);
            SetColumnValue(c, value, false, false);
            continue;
        }
        // Without a calculation, a column with no source, or one whose source cannot be read, is
        // overwritten with an empty value and does not keep its old one. Values from bound columns
        // are translated to the stored table; those from getValue are stored as they come.
        VariableReference* source = c <= m_sources.count ? m_sources.references[c] : nullptr;
        if (source != nullptr) {
            if (references.boundColumnValue(source, TypeAsStored, 0, value))
                WindowsToStoredTable().TranslateValue(value);
            else if (!references.getValue(session, source, TypeAsStored, 0, value))
                value.SetEmptyOfType(TypeEmpty, 0);
        }
        SetColumnValue(c, value, false, false);
    }
    return 0;
}

// The reverse of FillLineFromSources: the cells of a line go out to the references. For a line
// outside the list the destinations still receive a value, a freshly made one with nothing read
// into it, and the result is 1.
int16_t ListObject::StoreLineToSources(DataSession* session, int32_t line, const void* itemAddress,
                                       const uint8_t* calculation, int32_t calculationLength) {
    bool calculated = UsesCalculation(calculation, calculationLength);
    bool outOfRange = line < 1 || line > m_lines.count;
    if (!outOfRange && line != m_lineState.loaded)
        LoadLine(line, false);
    const VariableReferenceOperations& references = RowServices().references;
    OwnReference target;
    int16_t count = ColumnCount();
    for (int16_t c = 1; c <= count; ++c) {
        const VariableReference* destination = nullptr;
        if (calculated) {
            SubParameter parameter;
            if (!parameter.Locate(calculation, calculationLength, c))
                break;
            // A value can be stored only where a sub-parameter is a reference, so constants and
            // expressions are passed over and the next column is tried. One target is reused for
            // all columns, as each is finished with before the next is decoded.
            if (parameter.kind != SubParameterReference || target.reference == nullptr ||
                !references.decodeToken(itemAddress, parameter.at, parameter.size, target.reference))
                continue;
            destination = target.reference;
        } else {
            destination = c <= m_sources.count ? m_sources.references[c] : nullptr;
        }
        if (destination == nullptr)
            continue;
        FullValueCell value;
        if (!outOfRange)
            GetColumnValue(c, TypeAsStored, 0, value, false);
        references.setValue(session, destination, value);
    }
    return outOfRange ? 1 : 0;
}
