// The cell texts of a repeating-row field: the values of its line list read
// and written as character text, converted to and from the column's type.
#include <algorithm>
#include <cstring>

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/text/named_constants.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "fields/repeating_row_field.h"
#include "fields/row_properties.h"

namespace {

// A text block holds at least a small allocation, so that its data pointer
// is never null.
constexpr int32_t EmptyBlockSize = 4;

void EmptyText(MemoryBlock& out) {
    if (!out.Resize(EmptyBlockSize))
        FatalOutOfMemory();
    out.SetLength(0);
}

} // namespace

void RepeatingRowField::GetCellText(int32_t line, int16_t column, MemoryBlock& out, FieldType& type) {
    type = FieldType{};
    if (m_pane) {
        EmptyText(out);
        type.valueType = TypeEmpty;
        return;
    }
    if (line < 1 || column < 1) {
        EmptyText(out);
        return;
    }
    FullValueCell value;
    m_lines.GetCellValue(line, column, TypeCharacter, 0, value, true);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetText(bytes, length, false);
    if (bytes == nullptr)
        length = 0;
    if (!out.Resize(std::max(length, EmptyBlockSize)))
        FatalOutOfMemory();
    if (length > 0)
        std::memcpy(out.Data(), bytes, static_cast<size_t>(length));
    out.SetLength(length);
    m_lines.ColumnType(column, type);
}

void RepeatingRowField::GetCellString(int32_t, int16_t, CountedString& out) {
    out.SetLength(0);
}

bool RepeatingRowField::SetCellText(int32_t line, int16_t column, MemoryBlock*& text) {
    if (m_pane || line < 1 || column < 1)
        return true;
    FullValueCell value;
    value.AdoptBlock(TypeCharacter, text, true, 0);
    text = nullptr;
    FieldType type;
    m_lines.ColumnType(column, type);
    if (type.valueType != TypeCharacter && !value.ConvertTo(type.valueType, type.subtype))
        return false;
    m_lines.SetCellValue(line, column, value, true);
    return true;
}

bool PropertyNumberIsNamed(int32_t number) {
    if (number < 1 || number > ConstantCount)
        return false;
    String255 text;
    LoadTextAfterTilde(FirstConstantText + number, text);
    return text.Length() > 0;
}
