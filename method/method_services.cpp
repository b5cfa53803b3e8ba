#include "method/method_services.h"

#include <cstring>

#include "core/core_errors.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"

int16_t CompileParameter(DataContext*, const ItemAddress&, int16_t, const uint8_t* text, int32_t length,
                         MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd) {
    errorStart = errorEnd = 0;
    if (!out.Resize(length > 0 ? length : 1))
        return ErrorOutOfMemory;
    if (length > 0)
        std::memcpy(out.Data(), text, static_cast<size_t>(length));
    out.SetLength(length);
    return 0;
}

void ParameterToTextRange(DataContext*, const ItemAddress&, int16_t, const uint8_t* bytes, int32_t length,
                          MemoryBlock& out) {
    if (!out.Resize(length > 0 ? length : 1))
        return;
    if (length > 0)
        std::memcpy(out.Data(), bytes, static_cast<size_t>(length));
    out.SetLength(length);
}

void EvaluateParameter(DataSession*, const ItemAddress&, int16_t, const uint8_t*, int32_t, int32_t type,
                       uint8_t subtype, ValueCell& out) {
    out.SetEmptyOfType(type == 127 ? 21 : type, subtype == 255 ? 0 : subtype);
}

void EvaluateParameterToCell(DataSession* session, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                             int32_t length, ValueCell& out) {
    EvaluateParameter(session, scope, kind, bytes, length, 127, 255, out);
}

void GetSystemFunctionState(Library*, int32_t, ValueCell& out) {
    out.SetEmptyOfType(21, 0);
}

void AssignSystemItem(Library*, int32_t, ValueCell&) {}

bool GetSystemInformation(Library*, int32_t, ValueCell&) {
    return false;
}

bool LocateSubParameter(const uint8_t*, int32_t, int32_t, int32_t, int32_t& start, int32_t& end, uint8_t& kind) {
    start = end = 0;
    kind = 0;
    return false;
}

int32_t CountSubParameters(const uint8_t*, int32_t, int32_t) {
    return 0;
}
