// A variable given a plain list of empty lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"

namespace test_support {

// A list of one column and the given number of empty lines, stored in the
// variable the reference names.
inline void SetEmptyListLines(VariableReference& reference, int32_t lines) {
    auto* list = new ListObject();
    int16_t error = 0;
    list->InitList(1, error);
    ASSERT_EQ(error, 0);
    for (int32_t n = 1; n <= lines; ++n) {
        int32_t made = 0;
        list->InsertLine(n, nullptr, 0, made);
    }
    FullValueCell value;
    value.SetList(list, true);
    SetVariableValue(reference, value, false);
}

}  // namespace test_support
