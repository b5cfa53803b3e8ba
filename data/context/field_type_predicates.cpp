/*
 * Answers questions about a field type from its type code, refined by the subtype bits, length or
 * display width where the code alone does not settle it. The functions keep no state and leave the
 * descriptor unchanged.
 */
#include "data/context/field_type_predicates.h"

#include <algorithm>

#include "core/values/value_types.h"

namespace {

// The widest a value of a fixed-width type is shown in.
constexpr int32_t WidestDisplay = 75;
// The estimate of a type whose values have no bound.
constexpr int32_t UnboundedEstimate = 0x7FFFFFF0;

bool IsContainerCode(int32_t code) {
    return (code >= 14 && code <= 16) || (code >= 27 && code <= 30) || code == 36 || code == 37;
}

} // namespace

bool TypeHasLength(const FieldType& type) {
    return TypeHasLength(type.valueType);
}

bool TypeHasDisplayLength(const FieldType& type) {
    return TypeHasLength(type) && type.valueType != TypeBinary;
}

bool TypeIsScalar(const FieldType& type) {
    return !IsContainerCode(type.valueType);
}

bool TypeIsScalarTest(const FieldType& type) {
    return TypeIsScalar(type);
}

bool TypeIs24(const FieldType& type) {
    return type.valueType == 24;
}

// Takes the container codes without 14 to 16, and adds TypeCharacter.
bool TypeIsTextOrContainer(const FieldType& type) {
    int32_t code = type.valueType;
    return code == TypeCharacter || (code >= 27 && code <= 30) || code == 36 || code == 37;
}

// Only an upper bound is applied: a smaller width, even 0 or less, comes back as it is. For code
// 26 with subtype bit 0x20, width 8 becomes 3; without that bit it stays 8.
int32_t ClampToTypeWidth(const FieldType& type, int32_t width) {
    int32_t widest = 11;
    switch (type.valueType) {
    case TypeCharacter:
        widest = std::max(type.length, 1);
        break;
    case 22:
        widest = 3;
        break;
    case 23:
        widest = (type.subtype & 7) == 6 ? 6 : 11;
        break;
    case 26:
        if ((type.subtype & 0x20) != 0)
            widest = 3;
        break;
    default:
        break;
    }
    return std::min(width, widest);
}

bool GetNumericTypeInfo(const FieldType& type, bool& isSigned, bool& hasDecimals, bool& floating) {
    isSigned = hasDecimals = floating = false;
    switch (type.valueType) {
    case 25:
        isSigned = true;
        hasDecimals = (type.subtype & 0x1F) != 0;
        // A low five-bit value of 24 is nonzero, so a floating type reports hasDecimals as well.
        floating = (type.subtype & 0x1F) == 24;
        return true;
    case 26:
        isSigned = (type.subtype & 0x20) == 0;
        return true;
    case 24:
        return true;
    default:
        return false;
    }
}

int32_t TypeStorageEstimate(const FieldType& type) {
    if (type.valueType != 0) {
        int32_t size = FieldTypeStorageSize(ValueTypeToFieldType(type.valueType, type.subtype));
        if (size > 0)
            return size;
    }
    // Reached when no positive fixed size was found. Length 10 gives 11, while length 254 gives
    // 259.
    if (type.valueType == TypeCharacter)
        return type.length < 254 ? type.length + 1 : type.length + 5;
    if (type.valueType == 33)
        return 10;
    return UnboundedEstimate;
}

int32_t TypeDisplayWidth(const FieldType& type, int32_t packedType) {
    int32_t size = FieldTypeStorageSize(packedType);
    if (size == 0 && TypeHasLength(type))
        size = type.length;
    // A display width counts only from 1 up to just below the size, and is not held to
    // WidestDisplay: with size 100, a display width of 90 gives 90, but 0 gives 75.
    if (TypeHasDisplayLength(type) && type.displayWidth >= 1 && type.displayWidth < size)
        return type.displayWidth;
    return std::min(size, WidestDisplay);
}
