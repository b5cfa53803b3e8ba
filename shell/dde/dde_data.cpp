/*
 * Converts between method values and DDE data handles. Outgoing values become zero-terminated
 * text, a list becoming a table with TABs between cells and CR LF after each line; incoming text
 * is cut at its first zero and becomes a typed value or a list again. DdeItemFormats holds the
 * clipboard formats to try for one variable and a position among them, which the client side moves
 * on until a format works. Value conversion handles CF_TEXT, while DdeDataToBlock copies bytes
 * without looking at a format.
 */
#include "shell/dde/dde_data.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"

using namespace platform;

namespace {

// The text of a cell in character form.
std::string CellText(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    // The bytes are copied out of the cell, and a negative length counts as empty.
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length > 0 ? length : 0));
}

// Makes lone CRs into CR LF and adds the closing zero: "a", CR, "b" becomes five bytes, "a", CR,
// LF, "b" and zero. Returns null when the result is too long.
HDDEDATA TextBytesToDdeData(const uint8_t* text, size_t length, HSZ item, uint32_t instance) {
    std::string data;
    data.reserve(length + length / 16 + 1);
    for (size_t i = 0; i < length; ++i) {
        data += static_cast<char>(text[i]);
        // A CR that an LF follows already is a line end as it stands.
        if (text[i] == '\r' && (i + 1 >= length || text[i + 1] != '\n'))
            data += '\n';
    }
    data += '\0';
    // The zero is already in the size, so it counts towards the limit.
    if (data.size() > DdeLongestData)
        return nullptr;
    return DdeCreateDataHandle(instance, data.data(), static_cast<uint32_t>(data.size()), 0, item, CF_TEXT,
                               0);
}

// The end of the line of a text table that starts at at: the first CR or
// LF, or the end of the text.
int32_t TableLineEnd(const uint8_t* text, int32_t at, int32_t length) {
    // The line feed is looked for first, then a carriage return before it.
    const auto* feed =
        static_cast<const uint8_t*>(std::memchr(text + at, '\n', static_cast<size_t>(length - at)));
    // Looking for the CR only as far as the line feed keeps a text with bare LFs from being
    // scanned to its end for each line. In "ab", CR, LF, "cd" the feed is at 3, the CR at 2, and 2
    // is returned.
    const int32_t limit = feed != nullptr ? static_cast<int32_t>(feed - text) : length;
    const auto* ret =
        static_cast<const uint8_t*>(std::memchr(text + at, '\r', static_cast<size_t>(limit - at)));
    return ret != nullptr ? static_cast<int32_t>(ret - text) : limit;
}

// The end of the cell of a line that starts at at: the first TAB before
// the line's end, or the line's end.
int32_t TableCellEnd(const uint8_t* text, int32_t at, int32_t end) {
    // at may equal end; the search then covers no bytes and the cell is empty.
    const auto* tab =
        static_cast<const uint8_t*>(std::memchr(text + at, '\t', static_cast<size_t>(end - at)));
    return tab != nullptr ? static_cast<int32_t>(tab - text) : end;
}

// Appends a cell's text to a table, a TAB, CR or LF in it as a space.
void AppendCellText(std::string& table, const uint8_t* bytes, int32_t length) {
    // Each byte is replaced by exactly one, so the size is known beforehand. A TAB or line end
    // left in a cell would shift the columns or lines the receiver reads. length must not be
    // negative.
    size_t at = table.size();
    table.resize(at + static_cast<size_t>(length));
    char* out = table.data() + at;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        out[i] = static_cast<char>(byte == '\t' || byte == '\r' || byte == '\n' ? ' ' : byte);
    }
}

// Where the line after the one ending at end starts: past its CR LF, LF CR,
// or lone CR or LF.
int32_t NextTableLine(const uint8_t* text, int32_t end, int32_t length) {
    if (end >= length)
        return length;
    // Only the opposite character completes a pair. After "ab", CR, LF the end is 2 and the next
    // line starts at 4; after "ab", LF, LF it starts at 3, and the second LF forms an empty line.
    uint8_t pair = text[end] == '\r' ? '\n' : '\r';
    return end + 1 < length && text[end + 1] == pair ? end + 2 : end + 1;
}

} // namespace

void DdeItemFormats::Build(DdeItemFormats& out, const VariableReference& reference) {
    out.reference.Assign(reference);
    FieldType type;
    // Without a data session the type stays as FieldType constructs it.
    if (DataSession* session = CurrentDataSession())
        session->GetFieldType(out.reference, type);
    out.valueType = type.valueType;
    out.list = 1;
    out.index = 0;
    // The array's order is the order in which formats are tried. Text comes last for TypeBinary
    // and isn't offered at all for TypeBinary27.
    if (type.valueType == TypeBinary27) {
        out.formats[0] = CF_METAFILEPICT;
        out.formats[1] = CF_DIB;
        out.count = 2;
    } else if (type.valueType == TypeBinary) {
        out.formats[0] = CF_METAFILEPICT;
        out.formats[1] = CF_DIB;
        out.formats[2] = CF_TEXT;
        out.count = 3;
    } else {
        out.formats[0] = CF_TEXT;
        out.count = 1;
    }
}

// Returning false also goes back to the first format, so the same object can be walked again. With
// three formats the index goes 0, 1, 2 and then false at 0.
bool DdeItemFormats::NextFormat() {
    if (++index < count)
        return true;
    index = 0;
    return false;
}

// The position stays where it was when the format isn't among those listed.
bool DdeItemFormats::Select(int32_t format) {
    for (int16_t i = 0; i < count; ++i)
        if (formats[i] == format) {
            index = i;
            return true;
        }
    return false;
}

// Changes the caller's cell: a value that isn't a list is left converted to characters.
HDDEDATA ValueToDdeData(ValueCell& value, int32_t format, HSZ item, uint32_t instance) {
    if (format != static_cast<int32_t>(CF_TEXT))
        return nullptr;
    if (value.Type() == TypeList) {
        auto* list = static_cast<ListObject*>(value.GetList(false));
        return list ? ListToDdeText(*list, item, instance) : nullptr;
    }
    value.ConvertTo(TypeCharacter, SubtypeNotGiven);
    std::string text = CellText(value);
    return TextBytesToDdeData(reinterpret_cast<const uint8_t*>(text.data()), text.size(), item, instance);
}

HDDEDATA ListToDdeText(ListObject& list, HSZ item, uint32_t instance) {
    // A line's texts are read where they lie in its bytes when it holds
    // texts only; any other line goes cell by cell through one cell.
    std::string table;
    int16_t columns = list.ColumnCount();
    FullValueCell cell;
    std::vector<ListObject::StoredText> texts(static_cast<size_t>(columns));
    for (int32_t line = 1; line <= list.LineCount(); ++line) {
        if (list.PackedLineTexts(line, columns, texts.data())) {
            for (int16_t column = 1; column <= columns; ++column) {
                // The TAB goes before each column but the first, whether or not the cell has text,
                // so "a", empty, "c" gives two TABs in a row and the columns keep their places.
                if (column > 1)
                    table += '\t';
                const ListObject::StoredText& text = texts[static_cast<size_t>(column - 1)];
                if (text.length > 0)
                    AppendCellText(table, text.bytes, text.length);
            }
            table += "\r\n";
            continue;
        }
        // Cells that aren't characters are read in character form through the one reused cell.
        for (int16_t column = 1; column <= columns; ++column) {
            if (column > 1)
                table += '\t';
            list.GetCellValue(line, column, TypeCharacter, SubtypeNotGiven, cell, false);
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            cell.GetText(bytes, length, false);
            if (length > 0)
                AppendCellText(table, bytes, length);
        }
        table += "\r\n";
    }
    table += '\0';
    // Tested after the whole table is built, closing zero included.
    if (table.size() > DdeLongestData)
        return nullptr;
    return DdeCreateDataHandle(instance, table.data(), static_cast<uint32_t>(table.size()), 0, item, CF_TEXT,
                               0);
}

HDDEDATA TextToDdeData(const MemoryBlock& text, int32_t format, HSZ item, uint32_t instance) {
    if (format != static_cast<int32_t>(CF_TEXT))
        return nullptr;
    return TextBytesToDdeData(text.Data(), static_cast<size_t>(text.Length()), item, instance);
}

bool DdeDataToValue(HDDEDATA data, DdeItemFormats& formats, ValueCell& out) {
    uint32_t size = 0;
    const uint8_t* bytes = DdeAccessData(data, &size);
    if (bytes == nullptr)
        return false;
    // Tested before the format, so empty data counts as an empty text even where a picture was
    // asked for.
    if (size == 0) {
        out.SetData(TypeCharacter, nullptr, 0, SubtypeNotGiven);
        return true;
    }
    if (formats.Current() != static_cast<int16_t>(CF_TEXT))
        return false;
    // The text ends at its first zero; the size bounds the search, since a sender may leave the
    // zero out.
    int32_t length = 0;
    while (static_cast<uint32_t>(length) < size && bytes[length] != 0)
        ++length;
    if (formats.valueType == TypeList) {
        // The variable's present list supplies the columns, and with them the types, for the
        // incoming lines. If it holds no list, DdeTextToList works without a source.
        FullValueCell current;
        GetVariableValue(formats.reference, TypeList, SubtypeNotGiven, current, false);
        auto* columns =
            current.Type() == TypeList ? static_cast<ListObject*>(current.GetList(false)) : nullptr;
        return DdeTextToList(bytes, length, columns, out);
    }
    FullValueCell text;
    text.SetData(TypeCharacter, bytes, length, SubtypeNotGiven);
    // A value type of 0 asks for no conversion, so the text stays as received.
    if (formats.valueType != TypeCharacter && formats.valueType != 0)
        text.ConvertTo(formats.valueType, SubtypeNotGiven);
    out.Assign(text);
    return true;
}

// Builds a new list from a text table and gives it to out only when no error was met; on an error
// the list is destroyed and out is left unchanged.
bool DdeTextToList(const uint8_t* text, int32_t length, ListObject* source, ValueCell& out) {
    int16_t error = 0;
    auto* list = new ListObject();
    list->InitList(1, error);
    if (error == 0 && source != nullptr)
        error = list->CopyColumnsFrom(*source, false);
    int16_t columns = list->ColumnCount();
    // Columns are numbered from 1, so the vector has one more entry and index 0 is unused.
    std::vector<FieldType> types(static_cast<size_t>(columns) + 1);
    for (int16_t column = 1; column <= columns; ++column)
        list->ColumnType(column, types[static_cast<size_t>(column)]);
    // The lines are cut where they lie in the text, each cell's text read
    // into one cell; a line end at the very end starts no further line.
    // A line of texts alone is packed once from where its cells lie.
    bool texts = columns > 0;
    // One column of another type, or no columns at all, sends the lines through the cell-by-cell
    // path.
    for (int16_t column = 1; column <= columns; ++column)
        texts = texts && types[static_cast<size_t>(column)].valueType == TypeCharacter;
    std::vector<ListObject::StoredText> cells(texts ? static_cast<size_t>(columns) : 0);
    FullValueCell cell;
    for (int32_t at = 0; at < length && error == 0;) {
        int32_t end = TableLineEnd(text, at, length);
        int32_t line = 0;
        error = list->AddLine(line);
        if (texts && error == 0) {
            int32_t cellAt = at;
            for (int16_t column = 1; column <= columns; ++column) {
                // After the last cell cellAt is end + 1, which marks the line as used up. With
                // "a", TAB, "b" and three columns end is 3: the cells are 0 to 1 and 2 to 3, then
                // cellAt is 4 and the third cell is empty. Cells beyond the last column are
                // dropped.
                int32_t cellEnd = cellAt <= end ? TableCellEnd(text, cellAt, end) : cellAt;
                cells[static_cast<size_t>(column - 1)] = ListObject::StoredText{
                    cellAt <= end ? text + cellAt : nullptr, cellAt <= end ? cellEnd - cellAt : 0};
                cellAt = cellAt <= end ? cellEnd + 1 : cellAt;
            }
            // If packing is refused, the code below fills the same line cell by cell; no second
            // line is added.
            if (list->SetPackedLineTexts(line, columns, cells.data())) {
                at = NextTableLine(text, end, length);
                continue;
            }
        }
        // A cell past the line's last tab is empty.
        int32_t cellAt = at;
        for (int16_t column = 1; column <= columns && error == 0; ++column) {
            int32_t cellEnd = cellAt <= end ? TableCellEnd(text, cellAt, end) : cellAt;
            const uint8_t* bytes = cellAt <= end ? text + cellAt : nullptr;
            int32_t cellLength = cellAt <= end ? cellEnd - cellAt : 0;
            cellAt = cellAt <= end ? cellEnd + 1 : cellAt;
            const FieldType& type = types[static_cast<size_t>(column)];
            cell.SetData(TypeCharacter, bytes, cellLength, SubtypeNotGiven);
            // Text columns and those of value type 0 take the characters as they are.
            if (type.valueType != TypeCharacter && type.valueType != 0)
                cell.ConvertTo(type.valueType, type.subtype);
            list->SetCellValue(line, column, cell, false);
        }
        // Continues from the line's end, not from cellAt, which may have stopped short of it when
        // the text has more cells than the list has columns.
        at = NextTableLine(text, end, length);
    }
    if (error != 0) {
        ListObject::Destroy(list);
        return false;
    }
    // From here on the list is held by out and must not be destroyed here.
    out.SetList(list, true);
    return true;
}

// Copies the bytes as they came, so a closing zero sent with a text is part of the block. Resize
// must succeed before the length is set and the bytes are written.
bool DdeDataToBlock(MemoryBlock& block, HDDEDATA data) {
    uint32_t size = 0;
    const uint8_t* bytes = DdeAccessData(data, &size);
    if (bytes == nullptr || !block.Resize(static_cast<int32_t>(size)))
        return false;
    block.SetLength(static_cast<int32_t>(size));
    for (uint32_t i = 0; i < size; ++i)
        block.Data()[i] = bytes[i];
    return true;
}

// Picks the clipboard format for a channel transfer; codes not listed give 0, which is no
// clipboard format.
int32_t ChannelFormat(const WordHolder& code) {
    switch (code.value) {
    case 1:
        return CF_DIF;
    case 2:
        return CF_SYLK;
    case 5:
    case 6:
    case 7:
        return CF_TEXT;
    default:
        return 0;
    }
}
