/*
 * Keeps copies of variable references in fixed blocks of slots and names each by a negative 16-bit
 * number. Add takes a slot from the free list, growing the table by a block when the list is
 * empty, and Free puts it back. Blocks never move while the table fills, so a pointer from Find
 * lasts until the table is cleared, though the entry behind it changes once its slot is freed.
 */
#include "externals/host/component_references.h"

#include <new>

#include "core/memory/allocation.h"

ComponentReferenceTable& ComponentReferences() {
    static ComponentReferenceTable table;
    return table;
}

VariableReference* ComponentReferenceTable::Slot(int32_t slot) const {
    // Slots count from 1. Slot 263 has index 262, which is position 0 of the second block.
    int32_t index = slot - 1;
    return &m_blocks[static_cast<size_t>(index / ComponentReferenceBlockSlots)]
                    [index % ComponentReferenceBlockSlots];
}

int16_t ComponentReferenceTable::Add(const VariableReference& reference) {
    int32_t slot = 0;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        // Growth is by whole blocks: 125 blocks give 32750 slots, and one more would pass 32768,
        // so the last few numbers are never given.
        if (m_refuseGrowth || SlotCount() + ComponentReferenceBlockSlots > ComponentReferenceMostSlots)
            return ComponentReferenceRefused;
        void* memory =
            Allocate(static_cast<int32_t>(sizeof(VariableReference)) * ComponentReferenceBlockSlots);
        if (memory == nullptr)
            return ComponentReferenceRefused;
        auto* block = static_cast<VariableReference*>(memory);
        // The allocator gives raw memory, so the objects are constructed in place; Clear must
        // destroy them by hand for the same reason.
        for (int32_t i = 0; i < ComponentReferenceBlockSlots; ++i)
            ::new (&block[i]) VariableReference();
        // Taken before the block is added, because SlotCount follows the number of blocks.
        int32_t first = SlotCount() + 1;
        m_blocks.push_back(block);
        m_used.resize(static_cast<size_t>(SlotCount()), 0);
        // The lowest slot of the new block first, the rest kept for later.
        for (int32_t s = SlotCount(); s > first; --s)
            m_freeSlots.push_back(s);
        slot = first;
    }
    VariableReference* entry = Slot(slot);
    entry->Reset();
    entry->CopyFrom(reference);
    m_used[static_cast<size_t>(slot - 1)] = 1;
    ++m_inUse;
    return static_cast<int16_t>(-slot);
}

const VariableReference* ComponentReferenceTable::Find(int16_t number) const {
    // Zero and positive numbers, the refusal number 1 among them, become slots below 1, which Used
    // rejects.
    int32_t slot = -static_cast<int32_t>(number);
    return Used(slot) ? Slot(slot) : nullptr;
}

void ComponentReferenceTable::Get(int16_t number, VariableReference& out) const {
    if (const VariableReference* entry = Find(number)) {
        out.CopyFrom(*entry);
        return;
    }
    out.Clear();
    out.Reset();
}

void ComponentReferenceTable::Free(int16_t number) {
    int32_t slot = -static_cast<int32_t>(number);
    if (!Used(slot))
        return;
    VariableReference* entry = Slot(slot);
    entry->Clear();
    entry->Reset();
    m_used[static_cast<size_t>(slot - 1)] = 0;
    --m_inUse;
    m_freeSlots.push_back(slot);
}

void ComponentReferenceTable::Clear() {
    // Used entries are cleared first, while their objects still exist; then come the destructors,
    // then the memory.
    for (int32_t slot = 1; slot <= SlotCount(); ++slot)
        if (m_used[static_cast<size_t>(slot - 1)] != 0)
            Slot(slot)->Clear();
    for (VariableReference* block : m_blocks) {
        for (int32_t i = 0; i < ComponentReferenceBlockSlots; ++i)
            block[i].~VariableReference();
        Release(block);
    }
    m_blocks.clear();
    m_used.clear();
    m_freeSlots.clear();
    m_inUse = 0;
}
