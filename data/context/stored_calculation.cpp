/*
 * Keeps its own copy of a calculation's tokenised bytes together with the scope, kind and value
 * type needed to run it later. Set and SetFromBlock fill that state, and Evaluate and GetText read
 * it without changing it. A null m_bytes means there is no calculation, and both readers then give
 * an empty result.
 */
#include "data/context/stored_calculation.h"
#include "data/context/method_access.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory/allocation.h"
#include "core/memory/fatal_error.h"
#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"

void StoredCalculation::FreeCode() {
    Release(m_bytes);
    m_bytes = nullptr;
    m_count = 0;
}

void StoredCalculation::Set(const ItemAddress& scope, int16_t kind, const uint8_t* bytes, int32_t count,
                            int32_t valueType, uint8_t subtype, int32_t option) {
    // The old buffer goes first, so bytes must not point into this object's own m_bytes. With a
    // count of zero or less, the new scope and types are still stored but no code is.
    FreeCode();
    m_scope = scope;
    m_kind = kind;
    m_valueType = valueType;
    m_subtype = subtype;
    m_option = option;
    if (count <= 0)
        return;
    m_bytes = static_cast<uint8_t*>(Allocate(count));
    if (m_bytes == nullptr)
        FatalOutOfMemory();
    m_count = count;
    if (bytes != nullptr)
        std::memcpy(m_bytes, bytes, static_cast<size_t>(count));
}

void StoredCalculation::SetFromBlock(const ItemAddress& scope, int16_t kind, const MemoryBlock& block,
                                     int32_t position, int32_t count, int32_t valueType, uint8_t subtype,
                                     int32_t option) {
    // Passing null makes Set allocate count bytes without copying, so that the copy below can be
    // limited to what the block holds.
    Set(scope, kind, nullptr, count, valueType, subtype, option);
    // With count 10, position 8 and a block of 12 bytes, only 4 are copied, while m_count stays
    // 10.
    int32_t available = std::min(count, block.Length() - position);
    if (m_bytes != nullptr && position >= 0 && available > 0)
        std::memcpy(m_bytes, block.Data() + position, static_cast<size_t>(available));
}

void StoredCalculation::Evaluate(DataSession* session, ValueCell& out) const {
    if (m_bytes == nullptr) {
        out.SetEmpty();
        return;
    }
    MethodAccess().evaluateParameter(session, m_scope, m_kind, m_bytes, m_count, m_valueType, m_subtype, out);
}

void StoredCalculation::KeyValueType(int32_t& valueType, uint8_t& subtype) const {
    // A calculation that keeps its value's type gives text.
    valueType = m_valueType == CalculationStoredType ? TypeCharacter : m_valueType;
    subtype = m_subtype == CalculationDefaultSubtype ? 0 : m_subtype;
}

void StoredCalculation::GetText(ValueCell& out) const {
    // Set before the checks, so that a parameter of another kind, or one without code, yields an
    // empty text value.
    out.SetEmptyOfType(TypeCharacter, SubtypeNotGiven);
    if (m_kind != ParameterKindCalculation || m_bytes == nullptr)
        return;
    MemoryBlock* text = new (std::nothrow) MemoryBlock();
    if (text == nullptr)
        FatalOutOfMemory();
    DetokeniseMethodText(m_scope, ParameterKindCalculation, m_bytes, m_count, *text, true);
    // The block is handed to the cell and so is not deleted here.
    out.AdoptBlock(TypeCharacter, text, true, SubtypeNotGiven);
}
