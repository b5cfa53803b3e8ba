/*
 * Adapts calls that carry a data context or a start position to parameter functions that take
 * neither: the context is dropped, and the position becomes a shifted pointer with a shortened
 * length.
 */
#include "method/method_services.h"

#include <cstring>

#include "core/core_errors.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "method/text/parameter_kinds.h"

int16_t CompileParameter(DataContext*, const ItemAddress& scope, int16_t kind, const uint8_t* text,
                         int32_t length, MemoryBlock& out, int32_t& errorStart, int32_t& errorEnd) {
    // Without the context argument this resolves to the overload that begins with the scope, so it
    // does not call itself.
    return CompileParameter(scope, kind, text, length, out, errorStart, errorEnd);
}

void ParameterToTextRange(DataContext*, const ItemAddress& scope, int16_t kind, const uint8_t* bytes,
                          int32_t length, MemoryBlock& out) {
    ParameterToText(scope, kind, bytes, length, out);
}

// EvaluateParameter and EvaluateParameterToCell live with the evaluator
// (method/eval/parameter_evaluation.cpp).

bool LocateSubParameter(const uint8_t* bytes, int32_t length, int32_t position, int32_t n, int32_t& start,
                        int32_t& end, uint8_t& kind) {
    start = end = 0;
    kind = 0;
    // A position equal to length is refused too, so at least one byte remains below.
    if (bytes == nullptr || position < 0 || position >= length)
        return false;
    int32_t offset = 0, dataLength = 0;
    if (!::LocateSubParameter(n, bytes + position, length - position, kind, offset, dataLength, false))
        return false;
    // The offset found counts from position: position 10, offset 4 and dataLength 6 give start 14
    // and end 20, one past the last byte.
    start = position + offset;
    end = start + dataLength;
    return true;
}

int32_t CountSubParameters(const uint8_t* bytes, int32_t length, int32_t position) {
    if (bytes == nullptr || position < 0 || position >= length)
        return 0;
    return GetSubParameterCount(bytes + position, length - position);
}
