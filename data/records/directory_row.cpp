#include "data/records/directory_row.h"

#include <algorithm>
#include <cstring>

#include "core/memory/byte_order.h"
#include "core/rows/field_types.h"
#include "data/records/record_buffer.h"

namespace {

constexpr uint8_t EndByte = 0xE0;
constexpr int KindFixed = 3;
constexpr int KindVariable = 4;

uint8_t Lead(int kind, int16_t type) {
    return static_cast<uint8_t>((kind << 5) | type);
}

} // namespace

bool DirectoryRow::Read(const RecordBuffer& buffer) {
    m_entries.clear();
    number = buffer.HeaderWord(1);
    return WalkRowEntries(buffer.Row(), [this](int column, uint8_t lead, const uint8_t* data, int32_t count) {
        Entry& entry = m_entries[column];
        entry.lead = lead;
        entry.data.assign(data, data + count);
    });
}

void DirectoryRow::Write(RecordBuffer& buffer) const {
    std::vector<uint8_t> row = {4, 0, 0, 0, 0};
    WriteBigEndian32(number, row.data() + 1);
    int column = 1;
    for (const auto& [at, entry] : m_entries) {
        while (column < at) {
            int run = std::min(at - column, 255);
            row.push_back(0);
            row.push_back(static_cast<uint8_t>(run));
            column += run;
        }
        row.push_back(entry.lead);
        if ((entry.lead >> 5) == KindVariable) {
            size_t n = entry.data.size();
            if (n <= 253) {
                row.push_back(static_cast<uint8_t>(n));
            } else if (n <= 65535) {
                row.push_back(254);
                row.push_back(static_cast<uint8_t>(n >> 8));
                row.push_back(static_cast<uint8_t>(n));
            } else {
                uint8_t prefix[4];
                WriteBigEndian32(static_cast<int32_t>(n), prefix);
                row.push_back(255);
                row.insert(row.end(), prefix, prefix + 4);
            }
        }
        row.insert(row.end(), entry.data.begin(), entry.data.end());
        column = at + 1;
    }
    row.push_back(EndByte);
    MemoryBlock& block = buffer.Row();
    if (!block.Resize(static_cast<int32_t>(row.size())))
        return;
    std::memcpy(block.Data(), row.data(), row.size());
    block.SetLength(static_cast<int32_t>(row.size()));
}

void DirectoryRow::SetText(int column, const std::string& text) {
    Entry& entry = m_entries[column];
    entry.lead = Lead(KindVariable, FieldTypeCharacter);
    entry.data.assign(text.begin(),
                      text.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(text.size(), 255)));
}

void DirectoryRow::SetBoolean(int column, bool value) {
    Entry& entry = m_entries[column];
    entry.lead = Lead(KindFixed, FieldTypeBoolean);
    entry.data.assign(1, value ? 2 : 1);
}

void DirectoryRow::SetInteger(int column, int32_t value) {
    // Integers are narrowed to the smallest form that holds them.
    Entry& entry = m_entries[column];
    entry.data.clear();
    if (value == 0) {
        entry.lead = 0x27;
    } else if (value == 1) {
        entry.lead = 0xC7;
    } else if (value >= 2 && value <= 255) {
        entry.lead = Lead(KindFixed, FieldTypeByte);
        entry.data.assign(1, static_cast<uint8_t>(value));
    } else if (value >= -32767 && value <= 32767) {
        entry.lead = Lead(KindFixed, FieldTypeShort);
        entry.data.resize(2);
        WriteBigEndian16(value, entry.data.data());
    } else {
        entry.lead = Lead(KindFixed, FieldTypeInteger);
        entry.data.resize(4);
        WriteBigEndian32(value, entry.data.data());
    }
}

void DirectoryRow::SetBinary(int column, const uint8_t* bytes, int32_t length) {
    Entry& entry = m_entries[column];
    entry.lead = Lead(KindVariable, FieldTypeBinary);
    entry.data.assign(bytes, bytes + length);
}

std::string DirectoryRow::Text(int column) const {
    auto found = m_entries.find(column);
    if (found == m_entries.end() || (found->second.lead >> 5) != KindVariable)
        return std::string();
    return std::string(found->second.data.begin(), found->second.data.end());
}

bool DirectoryRow::Boolean(int column) const {
    auto found = m_entries.find(column);
    if (found == m_entries.end())
        return false;
    if (found->second.lead == 0xC7)
        return true;
    return !found->second.data.empty() && found->second.data[0] == 2;
}

int32_t DirectoryRow::Integer(int column) const {
    auto found = m_entries.find(column);
    if (found == m_entries.end())
        return 0;
    const Entry& entry = found->second;
    if (entry.lead == 0xC7)
        return 1;
    switch (entry.data.size()) {
    case 1:
        return entry.data[0];
    case 2:
        return static_cast<int16_t>(ReadBigEndian16(entry.data.data()));
    case 4:
        return ReadBigEndian32(entry.data.data());
    default:
        return 0;
    }
}

std::vector<uint8_t> DirectoryRow::Binary(int column, int32_t length) const {
    std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
    auto found = m_entries.find(column);
    if (found != m_entries.end())
        std::memcpy(bytes.data(), found->second.data.data(),
                    std::min(bytes.size(), found->second.data.size()));
    return bytes;
}

int32_t DirectoryRow::KeyBytes(int column, bool noLeadByte, uint8_t* out, int32_t length) const {
    uint8_t bytes[260];
    int32_t n = 0;
    bool present = m_entries.count(column) != 0;
    if (!noLeadByte)
        bytes[n++] = present ? 1 : 0;
    auto found = m_entries.find(column);
    if (found != m_entries.end()) {
        if ((found->second.lead >> 5) == KindVariable) {
            for (uint8_t byte : found->second.data)
                if (n < static_cast<int32_t>(sizeof bytes))
                    bytes[n++] = byte;
        } else {
            WriteBigEndian32(Integer(column), bytes + n);
            n += 4;
        }
    }
    n = std::min(n, length);
    std::memcpy(out, bytes, static_cast<size_t>(std::max(n, 0)));
    return std::max(n, 0);
}

void ServeDirectoryKeys(RecordBuffer& buffer) {
    buffer.FieldKeyBytes = [&buffer](int16_t field, bool noLeadByte, uint8_t* out, int32_t length) {
        DirectoryRow row;
        row.Read(buffer);
        return row.KeyBytes(field, noLeadByte, out, length);
    };
}
