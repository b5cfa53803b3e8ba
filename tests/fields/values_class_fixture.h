// The file class whose variables the field tests show: named "Values", its
// variables 1 to 8 numbers, one a list and, where a test wants one, one a
// picture.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"

namespace field_test {

// Defines the class of the group in the current data context; the picture
// variable is left out when 0.
inline void DefineValuesClass(int32_t group, int16_t listVariable, int16_t pictureVariable = 0) {
    ItemAddress none;
    SetFileClassName(none, group, String255("Values"), false);
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    FieldType number;
    number.valueType = TypeNumber;
    for (int16_t field = 1; field <= 8; ++field)
        definition->SetFieldType(field, number);
    if (pictureVariable != 0) {
        FieldType picture;
        picture.valueType = TypeBinary27;
        definition->SetFieldType(pictureVariable, picture);
    }
    FieldType list;
    list.valueType = TypeList;
    definition->SetFieldType(listVariable, list);
    CurrentDataContext()->FindFileClassEntry(none, group)->SetDefinitions(definition);
}

} // namespace field_test
