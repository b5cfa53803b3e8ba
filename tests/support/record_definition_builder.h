// Record definitions for the tests that build file classes on a real data
// file: fields from a short table (a record-number field after them where
// the definition is a file class's), an index over a field followed by the
// record number, and a reference to a field of a file class.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/rows/record_definition.h"
#include "data/context/variable_reference.h"

namespace test_records {

struct FieldSpec {
    const char* name;
    int32_t type;
    int32_t length;
    uint8_t subtype = 0;
};

// The fields, then (when numbered) a record-number field of the name.
inline RecordDefinition* NewDefinition(std::initializer_list<FieldSpec> fields, bool numbered = true,
                                       const char* numberName = "NUMBER") {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    int16_t n = 0;
    for (const FieldSpec& spec : fields) {
        FieldType type;
        type.valueType = spec.type;
        type.length = spec.length;
        type.subtype = spec.subtype;
        definition->SetFieldType(++n, type);
        definition->SetFieldName(n, String255(spec.name));
    }
    if (numbered) {
        FieldType sequence;
        sequence.valueType = 24;
        definition->SetFieldType(static_cast<int16_t>(n + 1), sequence);
        definition->SetFieldName(static_cast<int16_t>(n + 1), String255(numberName));
    }
    return definition;
}

// Index n over the field (length 0: the whole field), followed by the
// record number (not unique).
inline void AddIndex(RecordDefinition* definition, int16_t n, int16_t field, uint8_t length,
                     int16_t numberField) {
    IndexSegment segment;
    segment.field = field;
    segment.length = length;
    definition->SetIndexInfo(n, segment, 0);
    IndexSegment number;
    number.field = numberField;
    definition->AppendIndexSegment(n, number);
}

// The field of the file class in the scope.
inline VariableReference FieldReference(const ItemAddress& scope, int32_t group, int16_t field) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(scope);
    reference.m_group = group;
    reference.m_field = field;
    return reference;
}

} // namespace test_records
