#include "core/lists/packed_line_appender.h"

#include <algorithm>
#include <cstring>

#include "core/core_errors.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/packed_row_codec.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// The most bytes the line storage holds (as AddEmptyLines allows).
constexpr int64_t LineDataLimit = 0x7F000000;
// The most bytes a block grows to.
constexpr int64_t BlockLimit = 0x7FFFFFF0;

// Grows a block to at least the size asked for, and to half as much again
// as it holds, as the line storage grows its blocks: lines appended one
// after another cost linear time. The new bytes are zero.
bool GrowBlock(MemoryBlock& block, int64_t asked) {
    int64_t size = std::max<int64_t>(asked, int64_t{block.Capacity()} + block.Capacity() / 2);
    if (size > BlockLimit)
        size = asked;
    if (size > BlockLimit)
        return false;
    return block.ResizeZeroed(static_cast<int32_t>(size));
}

// The field type a value of the type is packed under in the column, as
// LineEntryOfValue chooses it.
int16_t FieldTypeOfValue(int32_t valueType, const ColumnDefinition& definition) {
    const int16_t fieldType = RowFieldTypeFor(valueType, definition.valueType, definition.subtype);
    return fieldType < 1 || fieldType > LastRowFieldType ? FieldTypeBinary : fieldType;
}

} // namespace

PackedLineAppender::~PackedLineAppender() = default;

bool PackedLineAppender::Open(ListObject& list, const int32_t* fieldLengths) {
    m_list = nullptr;
    if (list.m_lines.storageKind != 1 || list.FirstAttached() != nullptr || list.m_attached.isAttachedList)
        return false;
    // A list whose line storage is not set up yet gets it with its first
    // line added one by one: a batch of no lines leaves it as it is.
    if (list.m_lines.width == 0)
        return false;
    list.LoadLine(-1, false);
    const int16_t count = list.ColumnCount();
    if (!list.ReadsPackedLines() || count < 1 || count != list.m_columnState.count)
        return false;
    m_columns.resize(static_cast<size_t>(count) + 1);
    for (int16_t column = 1; column <= count; ++column) {
        const ColumnDefinition& definition = list.m_columnState.columns[column];
        const int32_t type = definition.valueType;
        if (type != TypeCharacter && type != TypeNumber && type != TypeInteger && type != TypeDateTime &&
            type != TypeBoolean)
            return false;
        Column& made = m_columns[static_cast<size_t>(column)];
        made.type = type;
        made.subtype = definition.subtype;
        made.fieldLength = 0;
        made.textFieldType = 0;
        made.integerFieldType = FieldTypeOfValue(TypeInteger, definition);
        made.numberFieldType = FieldTypeOfValue(TypeNumber, definition);
        made.figures = type == TypeNumber || type == TypeInteger;
        made.rule = PlainFigureRule(type, definition.subtype);
        if (type == TypeCharacter) {
            made.fieldLength =
                fieldLengths != nullptr ? fieldLengths[column - 1] : list.CharacterFieldLength(column);
            made.textFieldType = RowFieldTypeFor(TypeCharacter, type, definition.subtype);
            if (made.textFieldType < 1 || made.textFieldType > LastRowFieldType)
                made.textFieldType = FieldTypeBinary;
        }
    }
    m_entries.resize(static_cast<size_t>(count));
    m_fixed.resize(static_cast<size_t>(count));
    if (m_heldCount < count) {
        m_held = std::make_unique<ValueCell[]>(static_cast<size_t>(count));
        m_heldCount = count;
    }
    m_count = count;
    BeginLine();
    m_list = &list;
    return true;
}

bool PackedLineAppender::GrowPositionTable(int32_t lines) {
    ListObject::LineStorage& storage = m_list->m_lines;
    const int64_t table = (int64_t{storage.count} + lines) * 4 + 4;
    return storage.positionTable.Capacity() >= table || GrowBlock(storage.positionTable, table + 36);
}

int16_t PackedLineAppender::Reserve(int32_t lines) {
    if (m_list == nullptr || lines <= 0)
        return 0;
    if (int64_t{m_list->m_lines.count} + lines > INT32_MAX - 1 || !GrowPositionTable(lines))
        return ErrorNoListMemory;
    return 0;
}

bool PackedLineAppender::InLineBuffer(const uint8_t* bytes, int32_t length) const {
    const MemoryBlock& buffer = m_list->m_lines.buffer;
    const uint8_t* begin = buffer.Data();
    return length > 0 && begin != nullptr && bytes + length > begin && bytes < begin + buffer.Capacity();
}

// SetPackedLineTexts' entry of a text: a variable entry of the text cut to
// its field's length, an empty text of a field without a length or of
// more than 255 characters an empty entry.
bool PackedLineAppender::PutText(const uint8_t* bytes, int32_t length) {
    if (m_list == nullptr || m_next > m_count)
        return false;
    const Column& column = m_columns[static_cast<size_t>(m_next)];
    if (column.type != TypeCharacter)
        return false;
    const int32_t maximum = column.fieldLength;
    const int32_t n = maximum > 0 && length > maximum ? maximum : std::max(length, 0);
    if (InLineBuffer(bytes, n))
        return false;
    ListObject::LineEntry& made = m_entries[static_cast<size_t>(m_next - 1)];
    if (n == 0 && (maximum <= 0 || maximum > 255))
        made = ListObject::LineEntry{PackedLead(PackedLeadEmpty, column.textFieldType), -1, nullptr, false};
    else
        made = ListObject::LineEntry{PackedLead(PackedLeadVariable, column.textFieldType), n, bytes, true};
    Took(made);
    return true;
}

// PreparePlainFigure by the column's rule, worked out once: an integer
// of the integer field type is packed narrowed at once and a number of the
// number field type as its 8 bytes, as InlineEntryBytes packs them; any
// other figure from the value as the rule leaves it.
bool PackedLineAppender::PutFigure(const Column& column, ValueCell& value) {
    CellFigure figure;
    if (!column.figures || !figure.Read(value) ||
        !(figure.integer ? column.rule.StoreInteger(figure.whole, figure.subtype, figure)
                         : column.rule.StoreNumber(figure.number, figure.subtype, figure)))
        return false;
    uint8_t* fixed = m_fixed[static_cast<size_t>(m_next - 1)].bytes;
    ListObject::LineEntry& made = m_entries[static_cast<size_t>(m_next - 1)];
    uint8_t lead = 0;
    if (figure.integer && column.integerFieldType == FieldTypeInteger) {
        const int32_t n = NarrowPackedInteger(figure.whole, lead, fixed);
        made = ListObject::LineEntry{lead, n, fixed, false};
        Took(made);
        return true;
    }
    if (!figure.integer && column.numberFieldType == FieldTypeNumber) {
        WriteLittleEndianDouble(figure.number, fixed);
        made =
            ListObject::LineEntry{static_cast<uint8_t>(PackedLeadFixed + FieldTypeNumber), 8, fixed, false};
        Took(made);
        return true;
    }
    figure.Write(value);
    int16_t fieldType = figure.integer ? column.integerFieldType : column.numberFieldType;
    const int32_t n = ListObject::InlineEntryBytes(fieldType, value, lead, fixed);
    if (n < 0)
        return false;
    made = ListObject::LineEntry{lead, n, fixed, false};
    Took(made);
    return true;
}

bool PackedLineAppender::PutValue(ValueCell& value) {
    if (m_list == nullptr || m_next > m_count)
        return false;
    const int16_t column = m_next;
    const Column& described = m_columns[static_cast<size_t>(column)];
    // A figure brought to its column is brought again as it stands, when
    // its entry is made the general way.
    if (PutFigure(described, value))
        return true;
    bool packedAtOnce = false;
    if (!m_list->PrepareLineValue(column, value, described.fieldLength, packedAtOnce))
        return false;
    ValueCell* entryValue = &value;
    if (!packedAtOnce && value.Kind() > KindInline) {
        // A fresh cell takes the value as the column's cell does, shared:
        // the caller's value keeps what it owns.
        m_held[column - 1].SetEmpty();
        m_held[column - 1].AssignShared(value);
        entryValue = &m_held[column - 1];
    }
    ListObject::LineEntry& made = m_entries[static_cast<size_t>(column - 1)];
    if (!m_list->LineEntryOfValue(column, *entryValue, made, m_fixed[static_cast<size_t>(column - 1)].bytes))
        return false;
    if (made.prefixed && InLineBuffer(made.bytes, made.length))
        return false;
    Took(made);
    return true;
}

// The line WriteUnfilledLine makes of the empty line AddEmptyLines lays
// out: the header code its length chooses, the flags and length bytes
// (zero before the length is written), the entries and the end byte.
int16_t PackedLineAppender::EndLine() {
    if (m_list == nullptr || m_next != m_count + 1)
        return ErrorFailed;
    ListObject& list = *m_list;
    int64_t rowLength = m_rowLength;
    if (rowLength > LineDataLimit)
        return ErrorNoListMemory;
    // The header grows to the code of the line's length, which the header
    // is part of.
    int32_t code = 1;
    for (int32_t wanted = ListObject::LineHeaderCode(static_cast<int32_t>(rowLength)); wanted > code;
         wanted = ListObject::LineHeaderCode(static_cast<int32_t>(rowLength))) {
        rowLength += wanted - code;
        code = wanted;
    }
    if (list.m_lineState.loaded >= 0)
        list.LoadLine(-1, false);
    ListObject::LineStorage& storage = list.m_lines;
    const int64_t newLength = int64_t{storage.dataLength} + rowLength;
    if (newLength > LineDataLimit ||
        (storage.positionTable.Capacity() < (int64_t{storage.count} + 1) * 4 + 4 && !GrowPositionTable(1)) ||
        (storage.buffer.Capacity() < newLength && !GrowBlock(storage.buffer, newLength + 100)))
        return ErrorNoListMemory;
    const int32_t at = storage.dataLength;
    uint8_t* row = storage.buffer.Data() + at;
    row[0] = static_cast<uint8_t>(code);
    std::memset(row + 1, 0, static_cast<size_t>(code));
    ListObject::WriteLineEntries(row + 1 + code, m_entries.data(), m_count);
    ListObject::WriteLineLength(row, static_cast<int32_t>(rowLength));
    storage.count += 1;
    list.PositionTable()[storage.count] = at;
    storage.dataLength = static_cast<int32_t>(newLength);
    if (storage.maximumCount < storage.count)
        storage.maximumCount = storage.count;
    list.m_lineState.changed = 1;
    BeginLine();
    return 0;
}
