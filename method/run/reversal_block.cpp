/*
 * Keeps undo callbacks and their data in one growing memory block and runs them newest first. Add
 * appends a record that links back to the one before it, and the head names the newest, so RunAll
 * and RecordCount follow the chain until they reach offset 0. Links are offsets and not pointers,
 * because growing may move the block.
 */
#include "method/run/reversal_block.h"

#include <cstring>

namespace {

// Records start at even offsets such as 38, which need not be aligned for an int32_t, hence the
// copy.
int32_t ReadInt(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteInt(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}

} // namespace

bool ReversalBlock::Grow(int32_t size) {
    if (m_limit > 0 && size > m_limit)
        return false;
    return m_block.Resize(size);
}

int16_t ReversalBlock::Add(ReversalCallback callback, int32_t word1, intptr_t word2, const void* data,
                           int32_t length, int32_t* dataOffset) {
    if (length < 0)
        length = 0;
    int32_t offset;
    int32_t back;
    if (!m_block.HasMemory()) {
        if (!Grow(HeadSize + RecordSize + length + Spare))
            return ErrorReversalMemory;
        m_block.SetLength(HeadSize);
        WriteInt(m_block.Data(), 0);
        offset = HeadSize;
        back = 0;
    } else {
        offset = m_block.Length();
        back = NewestOffset();
        // The extra 1 keeps room for the filler byte.
        if (offset + RecordSize + length + 1 > m_block.Capacity() &&
            !Grow(offset + RecordSize + length + Spare))
            return ErrorReversalMemory; // the block keeps every earlier record
    }
    // Taken after Grow, which may move the memory.
    uint8_t* record = m_block.Data() + offset;
    WriteInt(record, back);
    WriteInt(record + 4, word1);
    std::memcpy(record + 8, &callback, sizeof callback);
    std::memcpy(record + 16, &word2, sizeof word2);
    WriteInt(record + 24, length);
    if (data != nullptr && length > 0)
        std::memcpy(record + RecordSize, data, static_cast<size_t>(length));
    if (dataOffset != nullptr)
        *dataOffset = offset + RecordSize;
    // With 5 data bytes the first record runs from 4 to 37; the length is rounded up to 38, where
    // the next record starts.
    int32_t end = offset + RecordSize + length;
    m_block.SetLength(end + (end & 1));
    // The head is written last, so a refused Grow leaves the old chain intact.
    WriteInt(m_block.Data(), offset);
    return 0;
}

int32_t ReversalBlock::NewestOffset() const {
    return m_block.HasMemory() && m_block.Length() >= HeadSize ? ReadInt(m_block.Data()) : 0;
}

int32_t ReversalBlock::RecordCount() const {
    int32_t count = 0;
    for (int32_t offset = NewestOffset(); offset != 0; offset = ReadInt(m_block.Data() + offset))
        ++count;
    return count;
}

void ReversalBlock::RunAll(const ItemAddress& address) {
    int32_t offset = NewestOffset();
    while (offset != 0) {
        const uint8_t* record = m_block.Data() + offset;
        ReversalCallback callback;
        intptr_t word2;
        std::memcpy(&callback, record + 8, sizeof callback);
        std::memcpy(&word2, record + 16, sizeof word2);
        int32_t next = ReadInt(record);
        if (callback != nullptr)
            callback(address, ReadInt(record + 4), word2, record + RecordSize, ReadInt(record + 24));
        offset = next;
    }
    m_block.Resize(0);
}
