/*
 * Serves the stored pages of a screen job from a few slots, reading a page back when no slot holds
 * it. A slot is found by page index alone, so the cache must be cleared when the job changes. A
 * page obtained here is locked and needs a matching release, or its slot cannot be reused.
 */
#include "output/screen_page_cache.h"

#include "output/output_job.h"

const PageHeader* ScreenPageCache::GetCachedPage(OutputJob& job, int32_t pageIndex) {
    if (pageIndex < 0 || pageIndex >= job.storedPages)
        return nullptr;
    for (Slot& slot : m_slots) {
        if (slot.pageIndex == pageIndex) {
            slot.stamp = ++m_clock;
            ++slot.locks;
            return &slot.page;
        }
    }
    Slot* reuse = nullptr;
    for (Slot& slot : m_slots)
        if (slot.locks == 0 && (reuse == nullptr || slot.stamp < reuse->stamp))
            reuse = &slot;
    if (reuse == nullptr)
        return nullptr;
    // Read into a local page first, so that a failed read leaves the old slot and its page intact.
    PageHeader page;
    if (job.ReadStoredPage(pageIndex, page) != 0)
        return nullptr;
    reuse->page.Clear();
    reuse->page.block = std::move(page.block);
    reuse->page.fields = page.fields;
    reuse->pageIndex = pageIndex;
    reuse->stamp = ++m_clock;
    reuse->locks = 1;
    return &reuse->page;
}

void ScreenPageCache::ReleaseCachedPage(int32_t pageIndex) {
    for (Slot& slot : m_slots)
        if (slot.pageIndex == pageIndex && slot.locks > 0)
            --slot.locks;
}

void ScreenPageCache::Clear() {
    for (Slot& slot : m_slots) {
        slot.page.Clear();
        slot.pageIndex = -1;
        slot.stamp = 0;
        slot.locks = 0;
    }
    m_clock = 0;
}
