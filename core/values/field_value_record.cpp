/*
 * Carries a value between a cell and a record that stands on its own, made of a type, a subtype
 * and raw bytes. StoreValue lets the cell's type choose the getter and copies the result into the
 * record's block, and LoadFromFieldValue switches on the same type to rebuild the cell. The two
 * must agree on the width of each type: one side changed alone would misread records the other has
 * written.
 */
#include "core/values/field_value_record.h"

#include <cstring>

#include "core/memory/byte_primitives.h"
#include "core/memory/fatal_error.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

// The first size bytes of the record, zero-filled where it has fewer.
void ReadFirst(const FieldValueRecord& record, void* out, int32_t size) {
    std::memset(out, 0, static_cast<size_t>(size));
    int32_t available = record.bytes.Length() < size ? record.bytes.Length() : size;
    // A record shorter than its type needs is read as if zeros followed, so a two-byte integer
    // record still gives a defined value.
    if (available > 0 && record.bytes.Data() != nullptr)
        MoveBytes(record.bytes.Data(), out, available);
}

} // namespace

void ValueCell::LoadFromFieldValue(const FieldValueRecord& record) {
    ValueCell& cell = *this;
    cell.SetEmpty();
    // Both integer types share one path, so the cell comes back as TypeInteger.
    int32_t type = record.type == TypeInteger2 ? TypeInteger : record.type;
    auto subtype = static_cast<uint8_t>(record.subtype);
    // A record without memory restores an empty cell that still has its type and subtype.
    if (!record.bytes.HasMemory()) {
        cell.SetEmptyOfType(type, subtype);
        return;
    }
    switch (type) {
    case TypeEmpty:
        return;
    case TypeCharacter:
        cell.SetData(TypeCharacter, record.bytes.Data(), record.bytes.Length(), 0);
        return;
    case TypeBoolean: {
        int16_t value;
        ReadFirst(record, &value, 2);
        cell.SetBoolean(value, subtype);
        return;
    }
    case TypeDateTime: {
        DateTime value;
        // The bytes are laid straight over the struct, so the first 12 bytes of DateTime are part
        // of the record's layout.
        ReadFirst(record, &value, 12);
        cell.SetDateTime(value, subtype);
        return;
    }
    case TypeNumber: {
        double value;
        ReadFirst(record, &value, 8);
        cell.SetNumber(value, subtype);
        return;
    }
    case TypeInteger:
    case TypeConstant: {
        int32_t value;
        ReadFirst(record, &value, 4);
        cell.SetInteger(value);
        if (type == TypeConstant)
            cell.SetConstant(static_cast<int16_t>(value));
        else
            cell.SetSubtype(subtype == SubtypeNotGiven ? 0 : subtype);
        return;
    }
    default:
        cell.SetData(type, record.bytes.Data(), record.bytes.Length(), subtype);
        return;
    }
}

void FieldValueRecord::StoreValue(ValueCell& cell) {
    type = cell.Type();
    subtype = cell.Subtype();
    uint8_t inlineBytes[12] = {};
    const uint8_t* source = inlineBytes;
    int32_t length = 0;
    bool ok = true;
    switch (type) {
    case TypeEmpty:
        break;
    case TypeBoolean: {
        int16_t value = cell.GetBoolean(ok);
        std::memcpy(inlineBytes, &value, 2);
        length = 2;
        break;
    }
    case TypeDateTime: {
        DateTime value;
        cell.GetDateTime(value, cell.Subtype(), ok);
        std::memcpy(inlineBytes, &value, 12);
        length = 12;
        break;
    }
    case TypeNumber: {
        double value;
        int16_t decimals;
        cell.GetNumber(value, decimals, ok);
        std::memcpy(inlineBytes, &value, 8);
        length = 8;
        break;
    }
    case TypeInteger:
    case TypeConstant: {
        int32_t value = type == TypeInteger ? cell.GetInteger() : cell.ToInteger(ok);
        // An inline constant gives its own number, which replaces the result of ToInteger.
        if (type == TypeConstant && cell.Kind() == KindInline)
            value = cell.InlineInteger();
        std::memcpy(inlineBytes, &value, 4);
        length = 4;
        break;
    }
    default:
        // The source pointer now refers to the cell's bytes and no longer to the local buffer;
        // they are copied into the block below.
        cell.GetBytes(source, length);
        break;
    }
    // An empty text ends here too, so it is loaded back as an empty value of its type.
    if (length <= 0) {
        bytes.Resize(0);
        return;
    }
    if (!bytes.Resize(length)) {
        FatalOutOfMemory();
        return;
    }
    MoveBytes(source, bytes.Data(), length);
    bytes.SetLength(length);
}
