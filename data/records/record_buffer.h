// A record buffer over a slot: the packed row of one record (packed_row.cpp
// documents its bytes), what the buffer knows about the stored record, its
// lock, and one copy of the index key per index of the slot.
//
// The buffer is the key source of its own keys. Header words (fields -1 to
// -13) come from the packed row; the values of ordinary fields come from
// FieldKeyBytes, which a row with decoded values provides.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/memory/memory_block.h"
#include "data/files/data_file_format.h"
#include "data/records/key_descriptor.h"

class DataFileSlot;
class IndexCursor;

// Walks the column entries of a packed row, giving each typed entry's
// column, lead byte and data (for a long value its 4 address bytes); runs
// only advance the column. False when an entry is damaged or the end byte
// is missing.
bool WalkRowEntries(
    const MemoryBlock& row,
    const std::function<void(int column, uint8_t lead, const uint8_t* data, int32_t count)>& visit);

// The buffer's copy of its record's key in one index of the slot.
struct BufferKey {
    IndexCursor* cursor = nullptr;
    int32_t keyLength = 0; // the cursor's key length when the copy was made
    bool changed = false;
    std::vector<uint8_t> key;
};

class RecordBuffer : public KeySource {
public:
    RecordBuffer() = default;
    ~RecordBuffer() override;
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    // Links the buffer into the slot's chain (and out of any earlier one);
    // null unlinks it.
    void Bind(DataFileSlot* slot);
    DataFileSlot* Slot() const { return m_slot; }

    MemoryBlock& Row() { return m_row; }
    const MemoryBlock& Row() const { return m_row; }
    // Makes the row the minimal one (no header words, every column default).
    void ClearRow();
    // Header word n (1-based) of the packed row; 0 beyond its header.
    int32_t HeaderWord(int n) const;
    // Sets header word n, growing the header when needed.
    void SetHeaderWord(int n, int32_t value);
    int32_t RecordNumber() const { return HeaderWord(1); }
    void SetRecordNumber(int32_t number) { SetHeaderWord(1, number); }
    // The packed addresses of the long values the row refers to; false when
    // the row's entries are damaged.
    bool LongValueAddresses(std::vector<const uint8_t*>& addresses) const;

    int32_t ColumnKeyBytes(int16_t fieldNumber, int32_t fieldType, bool noLeadByte, uint8_t* out,
                           int32_t length) override;
    // The key bytes of an ordinary field (lead byte first unless noLeadByte);
    // without a value source the field is null.
    std::function<int32_t(int16_t field, bool noLeadByte, uint8_t* out, int32_t length)> FieldKeyBytes;

    BufferKey* FindKey(const IndexCursor* cursor);
    BufferKey* FindKeyByIndexNumber(int32_t indexNumber);
    // The copy of the record-number index (first field -1), or null.
    BufferKey* RecordNumberKey();
    std::vector<BufferKey>& Keys() { return m_keys; }

    // What the buffer knows about its stored record.
    bool namesRecord = false;
    bool addressKnown = false;
    bool loaded = false;
    bool changed = false;
    bool locked = false;
    // The buffer's records are locked when they are read or added.
    bool lockRecords = false;
    RecordAddress address;
    RecordAddress lockedAddress;
    // The cache generation the loaded record was read under.
    int32_t generation = 0;

private:
    DataFileSlot* m_slot = nullptr;
    MemoryBlock m_row;
    std::vector<BufferKey> m_keys;
};
