// The pages a screen report window holds in memory.
//
// Screen output keeps every finished page in the job's two page files
// (page_store.h); a window showing the job keeps at most two of them in
// memory and reads the others back when it needs them. Each slot has a use
// stamp from a clock and a lock count: a page being drawn is locked, and a
// new page takes the unlocked slot used longest ago. Every page read back
// is checked against the files before a byte of it is trusted.
#pragma once

#include <cstdint>

#include "output/page_store.h"

class OutputJob;

class ScreenPageCache {
public:
    static constexpr int SlotCount = 2;

    // The page, locked once more; null when the index is out of range, both
    // slots are locked, or the page cannot be read back.
    const PageHeader* GetCachedPage(OutputJob& job, int32_t pageIndex);
    // Unlocks the page once.
    void ReleaseCachedPage(int32_t pageIndex);
    // Frees every slot (the window shows another job or none).
    void Clear();

    // The page index a slot holds, -1 when empty; for tests and drawing.
    int32_t SlotPage(int slot) const { return m_slots[slot].pageIndex; }
    int16_t SlotLocks(int slot) const { return m_slots[slot].locks; }

private:
    struct Slot {
        int32_t pageIndex = -1;
        PageHeader page;
        uint32_t stamp = 0;
        int16_t locks = 0;
    };
    uint32_t m_clock = 0;
    Slot m_slots[SlotCount];
};
