/*
 * Keeps a bounded list of library items, the latest used first, changed through the operation
 * codes given to Update. One shared list is reached through TheRecentClasses.
 */
#include "design/recent_classes.h"

#include <algorithm>

#include "library/store/library.h"

void RecentClasses::Update(int16_t operation, Library* library, int32_t item) {
    switch (operation) {
    case Empty:
        m_entries.clear();
        return;
    case Used:
    case InstanceUsed: {
        if (library == nullptr || item == 0)
            return;
        Entry entry{library, item, false};
        if (operation == InstanceUsed) {
            int32_t type = 0;
            library->GetItemType(item, type);
            entry.marked = type == ClassTypeWindow;
        }
        // An equal entry is taken out before the insertion, so reuse moves it: A, B, C becomes C,
        // A, B when C is used.
        auto listed = std::find(m_entries.begin(), m_entries.end(), entry);
        if (listed != m_entries.end())
            m_entries.erase(listed);
        m_entries.insert(m_entries.begin(), entry);
        // The insertion may exceed the limit by one; the cut drops the oldest, at the back.
        if (m_entries.size() > MaximumEntries)
            m_entries.resize(MaximumEntries);
        return;
    }
    case Removed:
        std::erase_if(m_entries, [&](const Entry& e) { return e.library == library && e.item == item; });
        return;
    case LibraryClosed:
        RemoveLibrary(library);
        return;
    default:
        return;
    }
}

void RecentClasses::RemoveLibrary(Library* library) {
    std::erase_if(m_entries, [&](const Entry& e) { return e.library == library; });
}

RecentClasses& TheRecentClasses() {
    static RecentClasses list;
    return list;
}
