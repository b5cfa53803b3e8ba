/*
 * Keeps numbered copies of variable references, each in its own heap entry, so growth of the
 * vector moves only pointers and a reference got from At stays valid until Clear.
 */
#include "sql/sql_bind_list.h"

#include "data/context/variable_reference.h"

struct SqlBindList::Entry {
    VariableReference reference;
    bool marked = false;
};

SqlBindList::SqlBindList() = default;

SqlBindList::~SqlBindList() {
    Clear();
}

int32_t SqlBindList::Add(const VariableReference& reference) {
    auto entry = std::make_unique<Entry>();
    entry->reference.Reset();
    entry->reference.CopyFrom(reference);
    m_entries.push_back(std::move(entry));
    // The count after the append is the new entry's number: the first Add returns 1, which At maps
    // to index 0.
    return Count();
}

bool SqlBindList::Get(int32_t n, VariableReference& out) const {
    const VariableReference* reference = At(n);
    if (reference == nullptr)
        return false;
    out.CopyFrom(*reference);
    return true;
}

const VariableReference* SqlBindList::At(int32_t n) const {
    return n >= 1 && n <= Count() ? &m_entries[static_cast<size_t>(n - 1)]->reference : nullptr;
}

void SqlBindList::Clear() {
    // References are cleared while their entries still exist; the marks go with the entries, and
    // numbering starts again at 1.
    for (auto& entry : m_entries)
        entry->reference.Clear();
    m_entries.clear();
}

void SqlBindList::Mark(int32_t n) {
    if (n >= 1 && n <= Count())
        m_entries[static_cast<size_t>(n - 1)]->marked = true;
}

bool SqlBindList::IsMarked(int32_t n) const {
    return n >= 1 && n <= Count() && m_entries[static_cast<size_t>(n - 1)]->marked;
}

int32_t SqlBindList::CountUnmarked() const {
    int32_t count = 0;
    for (const auto& entry : m_entries)
        count += entry->marked ? 0 : 1;
    return count;
}
