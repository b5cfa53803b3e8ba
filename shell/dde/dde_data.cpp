#include "shell/dde/dde_data.h"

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
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length > 0 ? length : 0));
}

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
    if (data.size() > DdeLongestData)
        return nullptr;
    return DdeCreateDataHandle(instance, data.data(), static_cast<uint32_t>(data.size()), 0, item, CF_TEXT,
                               0);
}

// The lines of a text table: cut at CR LF, LF CR, or a lone CR or LF; a
// line end at the very end starts no further line.
std::vector<std::string> TableLines(const uint8_t* text, int32_t length) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (int32_t i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (c == '\r' || c == '\n') {
            uint8_t pair = c == '\r' ? '\n' : '\r';
            if (i + 1 < length && text[i + 1] == pair)
                ++i;
            lines.push_back(line);
            line.clear();
            open = false;
            continue;
        }
        line += static_cast<char>(c);
        open = true;
    }
    if (open)
        lines.push_back(line);
    return lines;
}

} // namespace

void DdeItemFormats::Build(DdeItemFormats& out, const VariableReference& reference) {
    out.reference.Assign(reference);
    FieldType type;
    if (DataSession* session = CurrentDataSession())
        session->GetFieldType(out.reference, type);
    out.valueType = type.valueType;
    out.list = 1;
    out.index = 0;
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

bool DdeItemFormats::NextFormat() {
    if (++index < count)
        return true;
    index = 0;
    return false;
}

bool DdeItemFormats::Select(int32_t format) {
    for (int16_t i = 0; i < count; ++i)
        if (formats[i] == format) {
            index = i;
            return true;
        }
    return false;
}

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
    std::string table;
    int16_t columns = list.ColumnCount();
    for (int32_t line = 1; line <= list.LineCount(); ++line) {
        for (int16_t column = 1; column <= columns; ++column) {
            if (column > 1)
                table += '\t';
            FullValueCell cell;
            list.GetCellValue(line, column, TypeCharacter, SubtypeNotGiven, cell, false);
            for (char c : CellText(cell))
                table += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
        }
        table += "\r\n";
    }
    table += '\0';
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
    if (size == 0) {
        out.SetData(TypeCharacter, nullptr, 0, SubtypeNotGiven);
        return true;
    }
    if (formats.Current() != static_cast<int16_t>(CF_TEXT))
        return false;
    int32_t length = 0;
    while (static_cast<uint32_t>(length) < size && bytes[length] != 0)
        ++length;
    if (formats.valueType == TypeList) {
        FullValueCell current;
        GetVariableValue(formats.reference, TypeList, SubtypeNotGiven, current, false);
        auto* columns =
            current.Type() == TypeList ? static_cast<ListObject*>(current.GetList(false)) : nullptr;
        return DdeTextToList(bytes, length, columns, out);
    }
    FullValueCell text;
    text.SetData(TypeCharacter, bytes, length, SubtypeNotGiven);
    if (formats.valueType != TypeCharacter && formats.valueType != 0)
        text.ConvertTo(formats.valueType, SubtypeNotGiven);
    out.Assign(text);
    return true;
}

bool DdeTextToList(const uint8_t* text, int32_t length, ListObject* source, ValueCell& out) {
    int16_t error = 0;
    auto* list = new ListObject();
    list->InitList(1, error);
    if (error == 0 && source != nullptr)
        error = list->CopyColumnsFrom(*source, false);
    int16_t columns = list->ColumnCount();
    for (const std::string& row : TableLines(text, length)) {
        if (error != 0)
            break;
        int32_t line = 0;
        error = list->AddLine(line);
        size_t at = 0;
        for (int16_t column = 1; column <= columns && error == 0; ++column) {
            std::string cellText;
            if (at <= row.size()) {
                size_t tab = row.find('\t', at);
                cellText = row.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
                at = tab == std::string::npos ? row.size() + 1 : tab + 1;
            }
            FieldType type;
            list->ColumnType(column, type);
            FullValueCell cell;
            cell.SetData(TypeCharacter, cellText.data(), static_cast<int32_t>(cellText.size()),
                         SubtypeNotGiven);
            if (type.valueType != TypeCharacter && type.valueType != 0)
                cell.ConvertTo(type.valueType, type.subtype);
            list->SetCellValue(line, column, cell, false);
        }
    }
    if (error != 0) {
        ListObject::Destroy(list);
        return false;
    }
    out.SetList(list, true);
    return true;
}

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
