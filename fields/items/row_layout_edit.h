// The stored layout of a repeating-row field (fields/row_layout_text.h)
// copied out of the field object's text for change: the separators' line
// style words and the part starts of its header, and its two entry arrays
// (the first the column rules, the second the row rules, each entry a stored
// rule). All numbers are big-endian. A text that does not hold a whole
// layout is not parsed, and nothing is read or changed in it.
#pragma once

#include <cstdint>
#include <vector>

#include "fields/row_layout_text.h"

class ClassObjectIterator;

// The largest position and part start.
constexpr int32_t LayoutPositionLimit = 30000;

class RowLayoutEdit {
public:
    // The text of the repeating-row field the iterator stands on.
    explicit RowLayoutEdit(const ClassObjectIterator& it);
    bool IsParsed() const { return m_parsed; }

    uint32_t StyleWord(int32_t headerOffset) const;
    void SetStyleWord(int32_t headerOffset, uint32_t word);
    // Part 1 starts at 0; parts 2 to 4 at the header's three values.
    int32_t PartStart(int part) const;
    void SetPartStart(int part, int32_t value);

    // The entries of the first array (first set) or of the second.
    int32_t EntryCount(bool first) const;
    // Entry n (0-based): its 32-bit words, position and bytes.
    uint32_t EntryWord(bool first, int32_t n, int32_t offset) const;
    void SetEntryWord(bool first, int32_t n, int32_t offset, uint32_t word);
    int32_t EntryPosition(bool first, int32_t n) const;
    void SetEntryPosition(bool first, int32_t n, int32_t value);
    uint8_t EntryByte(bool first, int32_t n, int32_t offset) const;
    void SetEntryByte(bool first, int32_t n, int32_t offset, uint8_t value);
    // A zero entry inserted before entry n (0-based; the count appends).
    void InsertEntry(bool first, int32_t n);
    void RemoveEntry(bool first, int32_t n);

    // Writes the text back into the object.
    void Store(ClassObjectIterator& it) const;

private:
    int32_t ArrayOffset(bool first) const;
    int32_t EntryOffset(bool first, int32_t n) const {
        return ArrayOffset(first) + 2 + StoredRuleLineSize * n;
    }
    uint16_t Read16(int32_t at) const;
    uint32_t Read32(int32_t at) const;
    void Write16(int32_t at, uint16_t value);
    void Write32(int32_t at, uint32_t value);

    std::vector<uint8_t> m_bytes;
    uint8_t m_kind = 0;
    int32_t m_header = 0;
    bool m_parsed = false;
};
