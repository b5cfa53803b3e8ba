/*
 * Keeps the breakpoints in one list and answers the line check from an index of offsets by method.
 * The index is built on the first question after a change. Each change passes through Changed(),
 * which raises the version and drops the index, so code that alters the list must call it too.
 */
#include "method/debug/breakpoint_table.h"

#include <algorithm>

int32_t BreakpointTable::Find(const DebugPosition& line) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].SameLine(line))
            return static_cast<int32_t>(i) + 1;
    return 0;
}

bool BreakpointTable::Add(const DebugPosition& line, uint8_t kind) {
    if (Count() >= BreakpointLimit)
        return false;
    // The room is a figure kept beside the vector. Six entries take 96 of the first 100 bytes; the
    // seventh needs 112, so the room becomes 212.
    if ((Count() + 1) * BreakpointEntrySize > m_room)
        m_room = (Count() + 1) * BreakpointEntrySize + BreakpointTableStartRoom;
    DebugPosition entry = line;
    entry.kind = kind;
    m_entries.push_back(entry);
    Changed();
    return true;
}

void BreakpointTable::SetKind(int32_t n, uint8_t kind) {
    m_entries[static_cast<size_t>(n - 1)].kind = kind;
    Changed();
}

void BreakpointTable::Remove(int32_t n) {
    m_entries.erase(m_entries.begin() + (n - 1));
    Changed();
}

void BreakpointTable::RemoveClass(Library* library, int32_t classItem) {
    auto gone = std::remove_if(m_entries.begin(), m_entries.end(), [&](const DebugPosition& entry) {
        return entry.library == library && entry.classItem == classItem;
    });
    // Without a removal the version stays, and answers remembered under it remain usable.
    if (gone == m_entries.end())
        return;
    m_entries.erase(gone, m_entries.end());
    Changed();
}

void BreakpointTable::Clear() {
    m_entries.clear();
    m_room = BreakpointTableStartRoom;
    Changed();
}

void BreakpointTable::BuildIndex() const {
    m_index.clear();
    // The remembered answer may point into the map just emptied.
    m_lastKnown = false;
    for (const DebugPosition& entry : m_entries)
        m_index[MethodKey{entry.library, entry.classItem, entry.methodNumber}].push_back(entry.lineOffset);
    m_indexBuilt = true;
}

const std::vector<int32_t>* BreakpointTable::FindOffsetsOfMethod(Library* library, int32_t classItem,
                                                                 int32_t method) const {
    if (m_entries.empty())
        return nullptr;
    if (!m_indexBuilt)
        BuildIndex();
    MethodKey key{library, classItem, method};
    auto found = m_index.find(key);
    m_lastMethod = key;
    // A method without breakpoints is remembered as null, so its next line is answered without a
    // lookup too.
    m_lastOffsets = found == m_index.end() ? nullptr : &found->second;
    m_lastKnown = true;
    return m_lastOffsets;
}
