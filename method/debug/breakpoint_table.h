// The debugger's breakpoints: lines of methods, each named by its library,
// class item, method number and the line's offset in the method's code, at
// most 2000 of them, permanent or one-shot (removed when hit).
//
// The line hook asks about every line while the debugger is on, so the
// table answers a line by one lookup of its method: the offsets of each
// method's breakpoints are kept apart, rebuilt when the table changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Library;

// The kinds of a breakpoint.
constexpr uint8_t BreakpointPermanent = 0;
constexpr uint8_t BreakpointOneShot = 1;
// The most breakpoints the table holds.
constexpr int32_t BreakpointLimit = 2000;
// The size of one entry, and the room a new table starts with, in bytes.
constexpr int32_t BreakpointEntrySize = 16;
constexpr int32_t BreakpointTableStartRoom = 100;

// A line of a method; also the debugger's editor and stop positions.
struct DebugPosition {
    Library* library = nullptr;
    int32_t classItem = 0;
    int32_t methodNumber = 0;
    int32_t lineOffset = 0;
    uint8_t kind = BreakpointPermanent;

    bool IsEmpty() const { return library == nullptr && classItem == 0; }
    bool SameMethod(const DebugPosition& other) const {
        return library == other.library && classItem == other.classItem && methodNumber == other.methodNumber;
    }
    bool SameLine(const DebugPosition& other) const {
        return SameMethod(other) && lineOffset == other.lineOffset;
    }
    void Clear() { *this = DebugPosition(); }
};

class BreakpointTable {
public:
    BreakpointTable() = default;
    // The table is never copied or replaced whole: the line check keeps the
    // version it last saw, and a table put in its place could give it back.
    BreakpointTable(const BreakpointTable&) = delete;
    BreakpointTable& operator=(const BreakpointTable&) = delete;

    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    // Entry n, from 1.
    const DebugPosition& Entry(int32_t n) const { return m_entries[static_cast<std::size_t>(n - 1)]; }
    // The number (from 1) of the entry at the line, or 0.
    int32_t Find(const DebugPosition& line) const;
    // Adds the line with the kind; false when the table is full.
    bool Add(const DebugPosition& line, uint8_t kind);
    void SetKind(int32_t n, uint8_t kind);
    void Remove(int32_t n);
    // Removes every breakpoint of the class.
    void RemoveClass(Library* library, int32_t classItem);
    // Empties the table, with room for the start size.
    void Clear();
    // The bytes the table has room for: it grows to (count + 1) entries
    // and 100 bytes more when an entry does not fit.
    int32_t Room() const { return m_room; }

    // The offsets of the method's breakpoints in the table's order; null
    // when it has none. Valid until the table changes.
    const std::vector<int32_t>* OffsetsOfMethod(Library* library, int32_t classItem, int32_t method) const {
        if (m_indexBuilt && m_lastKnown && m_lastMethod == MethodKey{library, classItem, method})
            return m_lastOffsets;
        return FindOffsetsOfMethod(library, classItem, method);
    }
    // Changes each time an entry is added, removed or changed; never 0.
    uint32_t Version() const { return m_version; }

private:
    struct MethodKey {
        Library* library;
        int32_t classItem;
        int32_t method;
        bool operator==(const MethodKey&) const = default;
    };
    struct MethodKeyHash {
        std::size_t operator()(const MethodKey& key) const {
            std::size_t h = reinterpret_cast<uintptr_t>(key.library);
            h = h * 1000003u ^ static_cast<uint32_t>(key.classItem);
            return h * 1000003u ^ static_cast<uint32_t>(key.method);
        }
    };
    void Changed() {
        if (++m_version == 0)
            m_version = 1;
        m_indexBuilt = false;
    }
    void BuildIndex() const;
    const std::vector<int32_t>* FindOffsetsOfMethod(Library* library, int32_t classItem, int32_t method) const;

    std::vector<DebugPosition> m_entries;
    int32_t m_room = BreakpointTableStartRoom;
    uint32_t m_version = 1;
    mutable bool m_indexBuilt = false;
    mutable std::unordered_map<MethodKey, std::vector<int32_t>, MethodKeyHash> m_index;
    // The method asked about last and its answer, while the index stands:
    // the lines of one method follow one another.
    mutable bool m_lastKnown = false;
    mutable MethodKey m_lastMethod{};
    mutable const std::vector<int32_t>* m_lastOffsets = nullptr;
};
