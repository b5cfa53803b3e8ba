// Stored parameters evaluated on demand, and the sort fields that may carry
// one.
//
// A StoredCalculation keeps the compiled bytes of a parameter (a
// calculation, kind 1) with the scope it was compiled in and the value type
// wanted, and evaluates it in a data session when asked. The bytes belong to
// the record; FreeCode releases them before the record itself goes.
//
// A sort field names the field to sort by with a reference, four option
// bytes (descending, fold case, two kept for the callers) and a calculation
// that, when set, is sorted by instead of the field. The calculation is
// shared by copies, never copied.
#pragma once

#include <cstdint>

#include "core/rows/key_descriptor.h"
#include "data/context/variable_reference.h"
#include "data/search/sort_fields.h"

class DataSession;
class MemoryBlock;
class ValueCell;

// Parameter kind of a calculation.
constexpr int16_t ParameterKindCalculation = 1;
// The value type and subtype wanted when the stored ones are to be kept.
constexpr int32_t CalculationStoredType = 127;
constexpr uint8_t CalculationDefaultSubtype = 255;

struct StoredCalculation : KeyCalculation {
    // The scope in which the bytes were compiled.
    ItemAddress m_scope;
    int16_t m_kind = 0;
    // The compiled bytes (owned; from Allocate) and their count.
    uint8_t* m_bytes = nullptr;
    int32_t m_count = 0;
    int32_t m_valueType = CalculationStoredType;
    uint8_t m_subtype = CalculationDefaultSubtype;
    int32_t m_option = 0;

    // Frees the old bytes and stores the parts; count bytes are allocated
    // (fatal when memory is exhausted) and filled from bytes, or left zero
    // when none are given.
    void Set(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t count, int32_t valueType,
             uint8_t subtype, int32_t option);
    // Set, with the bytes copied from a position of a block (what lies
    // beyond the block's length stays zero).
    void SetFromBlock(const ItemAddress& scope, int16_t kind, const MemoryBlock& block, int32_t position,
                      int32_t count, int32_t valueType, uint8_t subtype, int32_t option);
    void FreeCode() override;
    // The value in the session; an empty value when there are no bytes.
    void Evaluate(DataSession* session, ValueCell& out) const override;
    // As a key segment: the wanted type, text when the stored type is kept.
    void KeyValueType(int32_t& valueType, uint8_t& subtype) const override;
    // The text of a calculation (output-converted); an empty character
    // value for anything else.
    void GetText(ValueCell& out) const;
};
