/*
 * Edits the stored layout of a repeating row field directly in its bytes. The constructor copies
 * the object text and locates the header behind the title; the accessors then read and write
 * big-endian numbers at offsets from there, and Store hands the bytes back. Nothing reaches the
 * iterator before Store, and the offsets mean something only after a successful parse.
 */
#include "fields/items/row_layout_edit.h"

#include "fields/row_layout_text.h"
#include "shell/native_windows/class_objects.h"

RowLayoutEdit::RowLayoutEdit(const ClassObjectIterator& it) {
    if (!it.IsRepeatingRowField())
        return;
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    it.GetObjectText(m_kind, bytes, length);
    RowLayout layout;
    if (!ParseObjectText(bytes, length, layout))
        return;
    m_bytes.assign(bytes, bytes + length);
    m_header = layout.titleOffset + layout.titleLength;
    m_parsed = true;
}

// Each array is a 16-bit count followed by its records, the second right behind the first. With 2
// records in the first, the second starts 2 + 2 * StoredRuleLineSize bytes further on. The offset
// is worked out on every call, so it follows insertions and removals.
int32_t RowLayoutEdit::ArrayOffset(bool first) const {
    const int32_t columns = m_header + RowLayoutHeaderSize;
    return first ? columns : columns + 2 + StoredRuleLineSize * Read16(columns);
}

uint32_t RowLayoutEdit::StyleWord(int32_t headerOffset) const {
    return Read32(m_header + headerOffset);
}

void RowLayoutEdit::SetStyleWord(int32_t headerOffset, uint32_t word) {
    Write32(m_header + headerOffset, word);
}

// Part 1 has no stored start and begins at 0; part 2 is the first stored value, part 3 lies two
// bytes later.
int32_t RowLayoutEdit::PartStart(int part) const {
    return part <= 1 ? 0 : static_cast<int16_t>(Read16(m_header + RowLayoutTitleEnd + 2 * (part - 2)));
}

// Needs part 2 or higher, as part 1 has no place of its own.
void RowLayoutEdit::SetPartStart(int part, int32_t value) {
    Write16(m_header + RowLayoutTitleEnd + 2 * (part - 2), static_cast<uint16_t>(value));
}

int32_t RowLayoutEdit::EntryCount(bool first) const {
    return Read16(ArrayOffset(first));
}

uint32_t RowLayoutEdit::EntryWord(bool first, int32_t n, int32_t offset) const {
    return Read32(EntryOffset(first, n) + offset);
}

void RowLayoutEdit::SetEntryWord(bool first, int32_t n, int32_t offset, uint32_t word) {
    Write32(EntryOffset(first, n) + offset, word);
}

// Stored in 16 bits and read as signed, so 0xFFFF is -1.
int32_t RowLayoutEdit::EntryPosition(bool first, int32_t n) const {
    return static_cast<int16_t>(Read16(EntryOffset(first, n) + StoredRulePosition));
}

void RowLayoutEdit::SetEntryPosition(bool first, int32_t n, int32_t value) {
    Write16(EntryOffset(first, n) + StoredRulePosition, static_cast<uint16_t>(value));
}

uint8_t RowLayoutEdit::EntryByte(bool first, int32_t n, int32_t offset) const {
    return m_bytes[EntryOffset(first, n) + offset];
}

void RowLayoutEdit::SetEntryByte(bool first, int32_t n, int32_t offset, uint8_t value) {
    m_bytes[EntryOffset(first, n) + offset] = value;
}

// The new record is all zeros and pushes entry n and everything behind it back. The count lies
// before the records, so its offset still holds after the insertion.
void RowLayoutEdit::InsertEntry(bool first, int32_t n) {
    const int32_t count = EntryCount(first);
    m_bytes.insert(m_bytes.begin() + EntryOffset(first, n), StoredRuleLineSize, uint8_t{0});
    Write16(ArrayOffset(first), static_cast<uint16_t>(count + 1));
}

void RowLayoutEdit::RemoveEntry(bool first, int32_t n) {
    const int32_t count = EntryCount(first);
    const int32_t at = EntryOffset(first, n);
    m_bytes.erase(m_bytes.begin() + at, m_bytes.begin() + at + StoredRuleLineSize);
    Write16(ArrayOffset(first), static_cast<uint16_t>(count - 1));
}

// Stores under the kind that the constructor read the text with.
void RowLayoutEdit::Store(ClassObjectIterator& it) const {
    it.SetObjectText(m_kind, m_bytes.data(), static_cast<int32_t>(m_bytes.size()));
}

// High byte first: 0x01, 0x2C reads as 300.
uint16_t RowLayoutEdit::Read16(int32_t at) const {
    return static_cast<uint16_t>(m_bytes[at] << 8 | m_bytes[at + 1]);
}

uint32_t RowLayoutEdit::Read32(int32_t at) const {
    return static_cast<uint32_t>(m_bytes[at]) << 24 | static_cast<uint32_t>(m_bytes[at + 1]) << 16 |
           static_cast<uint32_t>(m_bytes[at + 2]) << 8 | m_bytes[at + 3];
}

void RowLayoutEdit::Write16(int32_t at, uint16_t value) {
    m_bytes[at] = static_cast<uint8_t>(value >> 8);
    m_bytes[at + 1] = static_cast<uint8_t>(value);
}

void RowLayoutEdit::Write32(int32_t at, uint32_t value) {
    for (int n = 0; n < 4; ++n)
        m_bytes[at + n] = static_cast<uint8_t>(value >> (24 - 8 * n));
}
