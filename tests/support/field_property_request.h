// One request of a field's numbered property as the notation makes it:
// AccessProperty with a call record of evaluated arguments, the result in a
// cell of the caller's.
#pragma once

#include <cstdint>

#include "core/values/value_cell.h"
#include "notation/core/notation_item.h"
#include "shell/native_windows/visual_object.h"

namespace test_support {

// The request with one argument (none when null); whether it was handled,
// the result (emptied first) in result.
inline bool AskFieldProperty(VisualObject& field, int32_t property, int16_t operation, ValueCell* argument,
                             bool flag, FullValueCell& result) {
    ValueCell* arguments[1] = {argument};
    NotationCallRecord record;
    ItemAddress caller;
    record.caller = &caller;
    if (argument != nullptr) {
        record.arguments = arguments;
        record.argumentCount = -1;
    }
    result.Release();
    result.SetEmptyOfType(TypeEmpty, 0);
    return field.AccessProperty(nullptr, property, operation, flag, &record, &result);
}

} // namespace test_support
