// The records of the two directories as packed rows: header word 1 is the
// record number (a column of value type 24 is never a column entry), the
// other columns are texts (field type 1), booleans (11), integers (4) and
// binaries (12). Columns without an entry take their default.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class RecordBuffer;

class DirectoryRow {
public:
    // False when the row's entries are damaged.
    bool Read(const RecordBuffer& buffer);
    void Write(RecordBuffer& buffer) const;

    int32_t number = 0;

    void SetText(int column, const std::string& text);
    void SetBoolean(int column, bool value);
    void SetInteger(int column, int32_t value);
    void SetBinary(int column, const uint8_t* bytes, int32_t length);
    void Clear(int column) { m_entries.erase(column); }

    std::string Text(int column) const;
    bool Boolean(int column) const;
    int32_t Integer(int column) const;
    // The bytes of a binary column, zero-filled or cut to length.
    std::vector<uint8_t> Binary(int column, int32_t length) const;

    // Key bytes of a column: a lead byte 1 (unless noLeadByte), then the
    // characters of a text or the big-endian integer.
    int32_t KeyBytes(int column, bool noLeadByte, uint8_t* out, int32_t length) const;

private:
    struct Entry {
        uint8_t lead = 0;
        std::vector<uint8_t> data;
    };
    std::map<int, Entry> m_entries;
};

// Serves the buffer's ordinary fields from its row as a directory row.
void ServeDirectoryKeys(RecordBuffer& buffer);
