/*
 * Looks a key up by probing a few slots in one page after another, and adds a page when a new key
 * finds no room. Slots are not emptied again, so a stored key keeps its place for the map's life.
 */
#include "library/store/integer_map.h"

#include <new>

#include "core/memory/fatal_error.h"

IntegerMap::IntegerMap(int32_t mode, int32_t group) : m_mode(mode), m_group(group) {
    AddPage();
}

IntegerMap::Page& IntegerMap::AddPage() {
    Page* page = new (std::nothrow) Page();
    if (page == nullptr)
        FatalOutOfMemory();
    m_pages.emplace_back(page);
    return *page;
}

int32_t IntegerMap::Find(int32_t key) const {
    if (key == 0)
        return 0;
    for (const auto& page : m_pages)
        for (int32_t probe = 0; probe < ProbeLength; ++probe) {
            int32_t slot = SlotOf(key, probe);
            if (page->keys[slot] == key)
                return page->values[slot];
        }
    return 0;
}

void IntegerMap::Set(int32_t key, int32_t value) {
    if (key == 0)
        return;
    // The whole chain is searched for the key before a free slot is taken, so that no key is
    // stored twice.
    for (auto& page : m_pages)
        for (int32_t probe = 0; probe < ProbeLength; ++probe) {
            int32_t slot = SlotOf(key, probe);
            if (page->keys[slot] == key) {
                page->values[slot] = value;
                return;
            }
        }
    for (auto& page : m_pages)
        for (int32_t probe = 0; probe < ProbeLength; ++probe) {
            int32_t slot = SlotOf(key, probe);
            if (page->keys[slot] == 0) {
                page->keys[slot] = key;
                page->values[slot] = value;
                return;
            }
        }
    // Keys 5, 261, 517 and 773 fill slots 5 to 8 of an empty first page; 1029, which also starts
    // at 5, then opens a second page.
    Page& page = AddPage();
    page.keys[SlotOf(key, 0)] = key;
    page.values[SlotOf(key, 0)] = value;
}

// Find then answers 0 for these keys, as for absent ones.
void IntegerMap::ClearRange(int32_t low, int32_t high) {
    for (auto& page : m_pages)
        for (int32_t slot = 0; slot < SlotsPerPage; ++slot)
            if (page->keys[slot] != 0 && page->keys[slot] >= low && page->keys[slot] <= high)
                page->values[slot] = 0;
}
