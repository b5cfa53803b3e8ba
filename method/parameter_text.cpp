#include "method/parameter_text.h"

#include "core/memory/memory_block.h"

bool ParameterToText(DataContext*, const void*, int16_t, const void*, int32_t count, MemoryBlock& out) {
    if (count < 0)
        count = 0;
    out.Resize(0);
    if (!out.ResizeZeroed(count + 4))
        return false;
    out.SetLength(count);
    return true;
}
