/*
 * Adapts an untyped item address and byte count to BuildRunMap; an ItemAddress left at its
 * defaults stands in for a null one.
 */
#include "method/parameter_text.h"

#include "core/memory/memory_block.h"
#include "data/context/variable_reference.h"
#include "method/text/parameter_kinds.h"

bool ParameterToText(DataContext*, const void* itemAddress, int16_t parameterKind, const void* bytes,
                     int32_t count, MemoryBlock& out) {
    ItemAddress scope;
    if (itemAddress != nullptr)
        scope = *static_cast<const ItemAddress*>(itemAddress);
    // A negative count is mapped as an empty parameter.
    BuildRunMap(scope, parameterKind, static_cast<const uint8_t*>(bytes), count < 0 ? 0 : count, out);
    return out.HasMemory();
}
