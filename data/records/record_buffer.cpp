#include "data/records/record_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/memory/byte_order.h"
#include "core/rows/field_types.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"

namespace {

constexpr uint8_t RowEndByte = 0xE0;
constexpr int LeadKindFixed = 3;
constexpr int LeadKindVariable = 4;
constexpr int LeadKindLongValue = 5;

} // namespace

RecordBuffer::~RecordBuffer() {
    Bind(nullptr);
}

void RecordBuffer::Bind(DataFileSlot* slot) {
    if (m_slot != nullptr)
        m_slot->UnlinkBuffer(this);
    m_slot = slot;
    m_keys.clear();
    if (slot != nullptr)
        slot->LinkBuffer(this);
}

void RecordBuffer::ClearRow() {
    if (m_row.Resize(2)) {
        m_row.Data()[0] = 0;
        m_row.Data()[1] = RowEndByte;
        m_row.SetLength(2);
    }
}

int32_t RecordBuffer::HeaderWord(int n) const {
    if (m_row.Length() < 1 || n < 1)
        return 0;
    int32_t header = m_row.Data()[0];
    if (4 * n > header || 4 * n >= m_row.Length())
        return 0;
    return ReadBigEndian32(m_row.Data() + 4 * n - 3);
}

void RecordBuffer::SetHeaderWord(int n, int32_t value) {
    if (n < 1 || 4 * n > 255)
        return;
    if (m_row.Length() < 2)
        ClearRow();
    int32_t header = m_row.Data()[0];
    if (4 * n > header) {
        int32_t grow = 4 * n - header;
        int32_t length = m_row.Length();
        if (!m_row.Resize(length + grow))
            return;
        uint8_t* data = m_row.Data();
        std::memmove(data + 1 + header + grow, data + 1 + header, static_cast<size_t>(length - 1 - header));
        std::memset(data + 1 + header, 0, static_cast<size_t>(grow));
        data[0] = static_cast<uint8_t>(4 * n);
        m_row.SetLength(length + grow);
    }
    WriteBigEndian32(value, m_row.Data() + 4 * n - 3);
}

bool WalkRowEntries(
    const MemoryBlock& block,
    const std::function<void(int column, uint8_t lead, const uint8_t* data, int32_t count)>& visit) {
    const uint8_t* row = block.Data();
    int32_t length = block.Length();
    if (length < 2)
        return length == 0;
    int32_t offset = 1 + row[0];
    int column = 1;
    while (offset < length) {
        uint8_t lead = row[offset];
        int kind = lead >> 5;
        int16_t type = lead & 0x1F;
        if (type == 0) {
            if (lead >= 0x60)
                return true;
            if (offset + 2 > length)
                return false;
            column += row[offset + 1];
            offset += 2;
            continue;
        }
        int32_t data = offset + 1;
        int64_t count = 0;
        if (kind == LeadKindFixed) {
            count = FieldTypeStorageSize(type);
        } else if (kind == LeadKindVariable) {
            if (offset + 1 >= length)
                return false;
            uint8_t first = row[offset + 1];
            if (first < 254) {
                count = first;
                data = offset + 2;
            } else if (first == 254 && offset + 3 < length) {
                count = ReadBigEndian16(row + offset + 2);
                data = offset + 4;
            } else if (first == 255 && offset + 5 < length) {
                count = static_cast<uint32_t>(ReadBigEndian32(row + offset + 2));
                data = offset + 6;
            } else {
                return false;
            }
        } else if (kind == LeadKindLongValue) {
            count = 4;
        }
        if (data + count > length)
            return false;
        visit(column, lead, row + data, static_cast<int32_t>(count));
        offset = static_cast<int32_t>(data + count);
        ++column;
    }
    return false;
}

bool RecordBuffer::LongValueAddresses(std::vector<const uint8_t*>& addresses) const {
    addresses.clear();
    return WalkRowEntries(m_row, [&addresses](int, uint8_t lead, const uint8_t* data, int32_t) {
        if ((lead >> 5) == LeadKindLongValue)
            addresses.push_back(data);
    });
}

int32_t RecordBuffer::ColumnKeyBytes(int16_t fieldNumber, int32_t, bool noLeadByte, uint8_t* out,
                                     int32_t length) {
    if (fieldNumber < 0) {
        uint8_t word[5] = {1, 0, 0, 0, 0};
        WriteBigEndian32(HeaderWord(-fieldNumber), word + 1);
        const uint8_t* from = noLeadByte ? word + 1 : word;
        int32_t n = std::min<int32_t>(length, noLeadByte ? 4 : 5);
        std::memcpy(out, from, static_cast<size_t>(std::max(n, 0)));
        return std::max(n, 0);
    }
    if (FieldKeyBytes)
        return FieldKeyBytes(fieldNumber, noLeadByte, out, length);
    if (noLeadByte || length < 1)
        return 0;
    out[0] = 0;
    return 1;
}

BufferKey* RecordBuffer::FindKey(const IndexCursor* cursor) {
    for (BufferKey& key : m_keys)
        if (key.cursor == cursor)
            return &key;
    return nullptr;
}

BufferKey* RecordBuffer::FindKeyByIndexNumber(int32_t indexNumber) {
    for (BufferKey& key : m_keys)
        if (key.cursor != nullptr && key.cursor->IndexNumber() == indexNumber)
            return &key;
    return nullptr;
}

BufferKey* RecordBuffer::RecordNumberKey() {
    for (BufferKey& key : m_keys)
        if (key.cursor != nullptr && key.cursor->FirstFieldNumber() == KeyFieldRecordNumber)
            return &key;
    return nullptr;
}
