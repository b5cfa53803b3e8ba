// The references the host keeps for the components.
//
// A component that asks for a field by name (service 28) is given a field
// number. Where the number cannot say the variable by its group and field
// (an object of a notation path, a variable of another group instance), the
// reference goes into this table and the number is the negated slot, from
// -1 on. Slots come in blocks of 262, and a freed slot is used again. An
// entry lives until the component frees it (service 56) or the table is
// cleared at the end of the run: the number stays valid across calls. When
// the table cannot grow, the number given is 1, which names nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "data/context/variable_reference.h"

constexpr int32_t ComponentReferenceBlockSlots = 262;
// The numbers are 16-bit: -32768 is the lowest.
constexpr int32_t ComponentReferenceMostSlots = 32768;
// What a reference is given when the table cannot take it.
constexpr int16_t ComponentReferenceRefused = 1;

class ComponentReferenceTable {
public:
    ComponentReferenceTable() = default;
    ~ComponentReferenceTable() { Clear(); }
    ComponentReferenceTable(const ComponentReferenceTable&) = delete;
    ComponentReferenceTable& operator=(const ComponentReferenceTable&) = delete;

    // A copy of the reference (its owner object attached) in a free slot;
    // the negated slot, or 1 when no slot can be had.
    int16_t Add(const VariableReference& reference);
    // Copies the entry of the number into out; out is empty (group 0) for a
    // number without an entry.
    void Get(int16_t number, VariableReference& out) const;
    // The entry of the number, or null.
    const VariableReference* Find(int16_t number) const;
    // Clears the entry (an owned owner object goes with it) and frees the
    // slot; nothing for a number without an entry.
    void Free(int16_t number);
    // Every entry freed, every block let go of.
    void Clear();
    int32_t EntryCount() const { return m_inUse; }
    int32_t SlotCount() const { return static_cast<int32_t>(m_blocks.size()) * ComponentReferenceBlockSlots; }

    // A test refuses the next blocks (true) to show the table full.
    void RefuseGrowthForTest(bool refuse) { m_refuseGrowth = refuse; }

private:
    VariableReference* Slot(int32_t slot) const;
    bool Used(int32_t slot) const { return slot >= 1 && slot <= SlotCount() && m_used[slot - 1] != 0; }

    // The blocks of slots, from the program's allocator (zero-filled).
    std::vector<VariableReference*> m_blocks;
    std::vector<uint8_t> m_used;
    std::vector<int32_t> m_freeSlots;
    int32_t m_inUse = 0;
    bool m_refuseGrowth = false;
};

// The program's one table.
ComponentReferenceTable& ComponentReferences();
