// The records of the two directories as packed rows: header word 1 is the
// record number (a column of value type 24 is never a column entry), the
// other columns are texts (field type 1), booleans (11), integers (4) and
// binaries (12), the slot's record definition (15) and dates (10).
// Columns without an entry take their default.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ListObject;
class RecordDefinition;

class DirectoryRow {
public:
    // False when the row's entries are damaged.
    bool Read(const ListObject& buffer);
    // Replaces the buffer's packed row by this row's entries.
    void Write(ListObject& buffer) const;

    int32_t number = 0;

    void SetText(int column, const std::string& text);
    void SetBoolean(int column, bool value);
    void SetInteger(int column, int32_t value);
    void SetBinary(int column, const uint8_t* bytes, int32_t length);
    void SetDefinitionBytes(int column, const uint8_t* bytes, int32_t length);
    // The present date and time (field type 10).
    void SetNow(int column);
    void Clear(int column) { m_entries.erase(column); }

    std::string Text(int column) const;
    bool Boolean(int column) const;
    int32_t Integer(int column) const;
    // The bytes of a binary column, zero-filled or cut to length.
    std::vector<uint8_t> Binary(int column, int32_t length) const;

    // The bytes of a variable column as stored (empty when it has none).
    std::vector<uint8_t> Bytes(int column) const;
    bool Has(int column) const { return m_entries.count(column) != 0; }

private:
    struct Entry {
        uint8_t lead = 0;
        std::vector<uint8_t> data;
    };
    std::map<int, Entry> m_entries;
};

// The built-in record definition of the slot directory's records (fields
// "HS1" to "HS11") or of the index directory's ("HI1" to "HI9").
RecordDefinition* BuildDirectoryDefinition(bool slotDirectory);
