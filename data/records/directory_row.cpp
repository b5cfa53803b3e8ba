#include "data/records/directory_row.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "core/text/date_time.h"
#include "core/values/value_environment.h"
#include "data/records/record_buffer.h"

namespace {

constexpr uint8_t EndByte = 0xE0;
constexpr int KindFixed = 3;
constexpr int KindVariable = 4;

uint8_t Lead(int kind, int16_t type) {
    return static_cast<uint8_t>((kind << 5) | type);
}

} // namespace

bool DirectoryRow::Read(const ListObject& buffer) {
    m_entries.clear();
    number = BufferRecordNumber(buffer);
    return WalkRowEntries(buffer.RowData(), buffer.RowDataLength(),
                          [this](int column, uint8_t lead, const uint8_t* data, int32_t count) {
                              Entry& entry = m_entries[column];
                              entry.lead = lead;
                              entry.data.assign(data, data + count);
                          });
}

void DirectoryRow::Write(ListObject& buffer) const {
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
    SetRowBytes(buffer, row.data(), static_cast<int32_t>(row.size()));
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

void DirectoryRow::SetDefinitionBytes(int column, const uint8_t* bytes, int32_t length) {
    Entry& entry = m_entries[column];
    entry.lead = Lead(KindVariable, FieldTypeDefinition);
    entry.data.assign(bytes, bytes + length);
}

void DirectoryRow::SetNow(int column) {
    // Field type 10: year + 1 (16 bits), month, day, then hour, minute,
    // second and hundredths each + 1, so that 0 marks a missing part.
    DateTime now;
    CurrentDateTime(now);
    Entry& entry = m_entries[column];
    entry.lead = Lead(KindFixed, FieldTypeDateTime);
    entry.data.assign(8, 0);
    WriteBigEndian16(now.year + 1, entry.data.data());
    entry.data[2] = now.month;
    entry.data[3] = now.day;
    entry.data[4] = static_cast<uint8_t>(now.hour + 1);
    entry.data[5] = now.minute;
    entry.data[6] = static_cast<uint8_t>(now.second + 1);
    entry.data[7] = static_cast<uint8_t>(now.hundredths + 1);
}

std::vector<uint8_t> DirectoryRow::Bytes(int column) const {
    auto found = m_entries.find(column);
    if (found == m_entries.end() || (found->second.lead >> 5) != KindVariable)
        return std::vector<uint8_t>();
    return found->second.data;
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
    if (found != m_entries.end() && !found->second.data.empty() && !bytes.empty())
        std::memcpy(bytes.data(), found->second.data.data(),
                    std::min(bytes.size(), found->second.data.size()));
    return bytes;
}

namespace {

struct DirectoryField {
    int32_t valueType;
    uint8_t subtype;
    int32_t length;
};

// The fields of the two directories' records, field 1 first.
constexpr DirectoryField SlotDirectoryFields[] = {
    {24, 0, 0},   // record number: the slot number
    {21, 0, 255}, // slot name
    {21, 0, 255}, // not used
    {22, 0, 0},   // system slot
    {28, 0, 0},   // slot definition
    {30, 0, 0},   // record definition
    {28, 0, 0},   // older record layout
    {23, 4, 0},   // created
    {23, 4, 0},   // slot definition last written
    {23, 4, 0},   // not used
    {28, 0, 0},   // older file conversion
};
constexpr DirectoryField IndexDirectoryFields[] = {
    {24, 0, 0},   // record number: the index number
    {26, 0, 0},   // slot number
    {21, 0, 255}, // not used
    {28, 0, 0},   // index definition
    {28, 0, 0},   // stored key segments
    {23, 4, 0},   // created
    {23, 4, 0},   // not used
    {23, 4, 0},   // not used
    {21, 0, 255}, // index name
};
constexpr uint32_t SlotDirectoryDefinitionNumber = 57345;
constexpr uint32_t IndexDirectoryDefinitionNumber = 57346;

} // namespace

RecordDefinition* BuildDirectoryDefinition(bool slotDirectory) {
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    if (error != 0) {
        delete definition;
        FatalOutOfMemory();
        return nullptr;
    }
    const DirectoryField* fields = slotDirectory ? SlotDirectoryFields : IndexDirectoryFields;
    int count = slotDirectory ? 11 : 9;
    const char* prefix = slotDirectory ? "HS" : "HI";
    // From the highest field down, so that the field list grows once.
    for (int n = count; n >= 1; --n) {
        FieldType type;
        type.valueType = fields[n - 1].valueType;
        type.subtype = fields[n - 1].subtype;
        type.length = fields[n - 1].length;
        definition->SetFieldType(static_cast<int16_t>(n), type);
        std::string name = prefix + std::to_string(n);
        definition->SetFieldName(static_cast<int16_t>(n), String255(name.c_str()));
    }
    definition->SetOwnerValue(slotDirectory ? SlotDirectoryDefinitionNumber : IndexDirectoryDefinitionNumber);
    definition->ClearChanged();
    return definition;
}
