// The calculation of a report object as the developer would read it.
#pragma once

#include <string>

#include "core/memory/memory_block.h"
#include "data/context/data_facade.h"
#include "shell/native_windows/class_objects.h"

namespace sql_tests {

// The current object's text turned back into a calculation's text.
inline std::string CalculationText(ClassObjectIterator& it) {
    uint8_t kind = 0;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    it.GetObjectText(kind, bytes, length);
    MemoryBlock text;
    DetokeniseMethodText(it.GetClassAddress(), 1, bytes, length, text, true);
    return std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
}

} // namespace sql_tests
