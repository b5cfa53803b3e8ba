// The packed row: the stored form of a row's values, and its one codec.
//
// Data files store records in it, lists keep their lines in it, a row
// nested in a column (field type 16) is written in it. Every place that
// walks or writes the entries goes through the reader and writer below.
// A packed row of length L (at least 2):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       1     header length H, 0 to 255
//   1       H     header words, big-endian 32-bit; word n in bytes 4n-3..4n
//                 (word 1 the record number, words 2 to 13 the record
//                 numbers of connected records); a word beyond H reads 0
//   H+1     ...   one entry per column, columns 1, 2, 3 ... in order
//   L-1     1     end byte 0xE0
//
// An entry starts with a lead byte: entry kind in its high 3 bits, field
// type (field_types.h) or 0 in its low 5 bits.
//
//   LEAD          SIZE               MEANING
//   0x00 c        2                  run: the next c columns take their default
//   0x20 c        2                  run: the next c columns are empty
//   0x40 c        2                  run: the next c columns are null
//   0xE0          1                  end: this and every later column default
//   0x60 0x80     1                  read as the end; never written
//   0xA0 0xC0
//   0x01-0x1F     1                  default of the column (read, not written)
//   0x21-0x3F     1                  empty value of the column's type
//   0x41-0x5F     1                  null value of the column's type
//   0x61-0x7F     1 + width(t)       fixed-width value in the form of type t
//   0x81-0x9F     1 + prefix + n     n bytes in the form of type t
//   0xA1-0xBF     5                  long value kept outside the row: the
//                                    4-byte packed address of its record
//   0xC1-0xDF     1                  the integer 1 (written as 0xC7)
//   0xE1-0xFF     1                  empty value of the column's type
//
// The length prefix of a 0x80 entry is one byte n for n up to 253, 0xFE and
// a big-endian 16-bit n up to 65535, or 0xFF and a big-endian 32-bit n.
// The default of a column is null when its option bit 2 is set, else empty.
// Integers written as type 4 are narrowed: 0 is 0x27, 1 is 0xC7, 2 to 255
// are 0x67 and the byte, -32767 to 32767 are 0x71 and 16 bits, others 0x64
// and 32 bits. Dates written as type 10 without seconds or hundredths become
// 0x68 (date only, 4 bytes) or 0x69 (time only, 2 bytes).
//
// Examples: the empty row is 00 E0. A row with header word 1 = 7 and the
// integer 300 in column 2 is 04 00 00 00 07 21 71 01 2C E0 when column 1 is
// an empty text (0x21).
//
// In fixed layout (fixed-width list lines) every column owns a slot at a
// fixed offset: width + 1 bytes for a fixed-width type; for a type with a
// declared length m, m + 2 (m below 254), m + 4 (below 65536) or m + 6;
// otherwise 1. Slots start at H + 1, the end byte follows the last one; a new
// fixed row is zero bytes (each slot a run covering nothing, which reads as
// the default). packed_row.cpp keeps a row in this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/rows/field_types.h"

// ---- Markers ----

// The end byte, and the lead bytes of the entry kinds (add the field type;
// alone, 0x00 to 0x40 begin a run).
constexpr uint8_t PackedEndByte = 0xE0;
constexpr uint8_t PackedLeadDefault = 0x00;
constexpr uint8_t PackedLeadEmpty = 0x20;
constexpr uint8_t PackedLeadNull = 0x40;
constexpr uint8_t PackedLeadFixed = 0x60;
constexpr uint8_t PackedLeadVariable = 0x80;
constexpr uint8_t PackedLeadLongValue = 0xA0;
constexpr uint8_t PackedLeadOne = 0xC7;  // the integer 1
constexpr uint8_t PackedLeadZero = 0x27; // the integer 0: the empty integer

// Entry kinds: the high 3 bits of a lead byte.
constexpr int PackedKindDefault = 0;
constexpr int PackedKindEmpty = 1;
constexpr int PackedKindNull = 2;
constexpr int PackedKindFixed = 3;
constexpr int PackedKindVariable = 4;
constexpr int PackedKindLongValue = 5;
constexpr int PackedKindOne = 6;
constexpr int PackedKindEmptyHigh = 7;

// A run covers at most this many columns.
constexpr int32_t PackedLongestRun = 255;
// The bytes of a long value's address.
constexpr int32_t PackedLongValueAddressSize = 4;

inline int PackedEntryKind(uint8_t lead) {
    return lead >> 5;
}
inline int16_t PackedEntryFieldType(uint8_t lead) {
    return lead & 0x1F;
}
inline bool IsPackedRunLead(uint8_t lead) {
    return (lead & 0x1F) == 0 && lead < 0x60;
}
inline bool IsPackedEndLead(uint8_t lead) {
    return (lead & 0x1F) == 0 && lead >= 0x60;
}
inline uint8_t PackedLead(uint8_t kindLead, int16_t fieldType) {
    return static_cast<uint8_t>(kindLead + (fieldType & 0x1F));
}
// Whether a lead byte is a typed long-value entry.
inline bool IsPackedLongValueLead(uint8_t lead) {
    return PackedEntryFieldType(lead) != 0 && PackedEntryKind(lead) == PackedKindLongValue;
}

// ---- Reader ----

// The length code of a counted entry whose lead byte is at offset: the
// code byte after the lead is the data length itself from 0 to 253, 254 for
// a big-endian 16-bit length in the next two bytes, 255 for a 32-bit one in
// the next four. prefix is the bytes before the data (lead, code and
// extension: 2, 4 or 6), so the data starts at offset + prefix; length is
// the count of data bytes. The code, its extension and the data must end at
// or before limit: false (prefix and length 0) when any of them runs past
// it, which is a damaged row. Every reader of an entry's length comes here.
inline bool ReadPackedColumnLength(const uint8_t* row, int32_t limit, int32_t offset, int16_t& prefix,
                                   int32_t& length) {
    prefix = 0;
    length = 0;
    if (offset < 0 || static_cast<int64_t>(offset) + 1 >= limit)
        return false;
    uint8_t code = row[offset + 1];
    int16_t size = 2;
    int64_t n = code;
    if (code == 254) {
        size = 4;
        if (static_cast<int64_t>(offset) + size > limit)
            return false;
        n = ReadBigEndian16(row + offset + 2);
    } else if (code == 255) {
        size = 6;
        if (static_cast<int64_t>(offset) + size > limit)
            return false;
        n = ReadBigEndian32(row + offset + 2);
    }
    if (static_cast<int64_t>(offset) + size + n > limit)
        return false;
    prefix = size;
    length = static_cast<int32_t>(n);
    return true;
}

// One entry as read from the bytes.
struct PackedEntry {
    uint8_t lead = PackedEndByte;
    int32_t size = 1;       // whole entry
    int32_t data = 0;       // offset of its data bytes
    int32_t dataLength = 0; // bytes of data (fixed width, prefixed length or the 4 address bytes)
};

// Reads the entry at offset; it must end at or before limit (the offset of
// the end byte, or of the end of a fixed slot). An offset at or past the
// limit is the end whatever byte it holds. False when the entry is damaged.
[[gnu::always_inline]] inline bool ReadPackedEntry(const uint8_t* row, int32_t limit, int32_t offset,
                                                   PackedEntry& entry) {
    entry = PackedEntry{};
    entry.data = offset + 1;
    if (offset >= limit)
        return true;
    uint8_t lead = row[offset];
    entry.lead = lead;
    int64_t size = 1;
    if (PackedEntryFieldType(lead) == 0) {
        if (lead >= 0x60)
            return true;
        size = 2;
    } else {
        switch (PackedEntryKind(lead)) {
        case PackedKindFixed:
            size = 1 + FieldTypeStorageSize(PackedEntryFieldType(lead));
            entry.dataLength = static_cast<int32_t>(size - 1);
            break;
        case PackedKindVariable: {
            int16_t prefix = 0;
            int32_t n = 0;
            if (!ReadPackedColumnLength(row, limit, offset, prefix, n))
                return false;
            size = static_cast<int64_t>(prefix) + n;
            entry.data = offset + prefix;
            entry.dataLength = n;
            break;
        }
        case PackedKindLongValue:
            size = 1 + PackedLongValueAddressSize;
            entry.dataLength = PackedLongValueAddressSize;
            break;
        default:
            break;
        }
    }
    if (offset + size > limit)
        return false;
    entry.size = static_cast<int32_t>(size);
    return true;
}

// A column's entry at offset as a caller that reads values takes it: its
// kind and field type, and the data of a fixed or variable entry (kind -1
// and type 0 for an entry without a type or a damaged one; no data for a
// long value).
[[gnu::always_inline]] inline void TakePackedEntry(const uint8_t* row, int32_t limit, int32_t offset,
                                                   int& kind, int16_t& fieldType, const uint8_t*& bytes,
                                                   int32_t& length) {
    kind = -1;
    fieldType = 0;
    bytes = nullptr;
    length = 0;
    PackedEntry entry;
    if (row == nullptr || !ReadPackedEntry(row, limit, offset, entry))
        return;
    fieldType = PackedEntryFieldType(entry.lead);
    if (fieldType == 0)
        return;
    kind = PackedEntryKind(entry.lead);
    if (kind == PackedKindFixed || kind == PackedKindVariable) {
        bytes = row + entry.data;
        length = entry.dataLength;
    }
}

// The number of columns a run entry at offset covers.
inline int32_t PackedRunLength(const uint8_t* row, int32_t offset) {
    return row[offset + 1];
}

// The offset of the entry that holds column (1-based), walking from the
// entry of column 1 at offset (H + 1): a typed entry, the run that covers
// it, the end, or the first damaged entry on the way; the entries must end
// at or before limit.
inline int32_t FindPackedColumn(const uint8_t* row, int32_t limit, int32_t offset, int32_t column) {
    PackedEntry entry;
    for (int32_t c = 1; c < column; ++c) {
        if (!ReadPackedEntry(row, limit, offset, entry) || IsPackedEndLead(entry.lead))
            break;
        if (IsPackedRunLead(entry.lead)) {
            int32_t covered = PackedRunLength(row, offset);
            if (c + covered > column)
                break;
            c += covered - 1;
        }
        offset += entry.size;
    }
    return offset;
}

// Walks the column entries of a whole packed row of length bytes, giving
// each typed entry's column, lead byte and data (for a long value its 4
// address bytes) to visit(column, lead, data, count); runs only advance the
// column. An entry may reach up to the row's last byte. False when an entry
// is damaged or no end lead comes before the bytes run out.
template <typename Visit> bool WalkPackedEntries(const uint8_t* row, int32_t length, Visit&& visit) {
    if (row == nullptr || length < 2)
        return length <= 0;
    int32_t offset = 1 + row[0];
    int column = 1;
    PackedEntry entry;
    while (offset < length) {
        if (!ReadPackedEntry(row, length, offset, entry))
            return false;
        if (IsPackedEndLead(entry.lead))
            return true;
        if (IsPackedRunLead(entry.lead)) {
            column += PackedRunLength(row, offset);
        } else {
            visit(column, entry.lead, row + entry.data, entry.dataLength);
            ++column;
        }
        offset += entry.size;
    }
    return false;
}

// One column's entry as ReadPackedColumns gives it: the lead byte of its
// typed entry, or of the run or end that covers it (PackedLeadDefault,
// PackedLeadEmpty, PackedLeadNull alone for a run, PackedEndByte for the
// end), and the data of a typed entry (for a long value its 4 address
// bytes).
struct PackedColumnEntry {
    uint8_t lead = PackedEndByte;
    const uint8_t* data = nullptr;
    int32_t dataLength = 0;
};

// Reads the entries of columns 1 to count of a whole packed row of length
// bytes in one walk into out[0] to out[count - 1]: the columns a run covers
// get its lead, those from the end on the end. False when an entry is
// damaged or no end lead comes before the bytes run out.
inline bool ReadPackedColumns(const uint8_t* row, int32_t length, int32_t count, PackedColumnEntry* out) {
    if (row == nullptr || length < 2 || 1 + row[0] >= length)
        return false;
    const int32_t limit = length - 1;
    int32_t offset = 1 + row[0];
    int32_t column = 0;
    PackedEntry entry;
    while (column < count) {
        if (!ReadPackedEntry(row, limit, offset, entry))
            return false;
        if (IsPackedEndLead(entry.lead)) {
            if (offset < limit && row[offset] != PackedEndByte)
                return false;
            for (; column < count; ++column)
                out[column] = PackedColumnEntry{};
            return true;
        }
        if (IsPackedRunLead(entry.lead)) {
            const int32_t covered = PackedRunLength(row, offset);
            for (int32_t c = 0; c < covered && column < count; ++c)
                out[column++] = PackedColumnEntry{entry.lead, nullptr, 0};
        } else {
            out[column++] = PackedColumnEntry{entry.lead, row + entry.data, entry.dataLength};
        }
        offset += entry.size;
    }
    return true;
}

// ---- Writer ----

// The bytes of a variable entry's length prefix for n data bytes.
inline int32_t PackedPrefixLength(int64_t length) {
    return length <= 253 ? 1 : (length <= 65535 ? 3 : 5);
}

// Writes the length prefix of a variable entry; PackedPrefixLength bytes.
inline void WritePackedPrefix(uint8_t* at, int32_t length) {
    if (length <= 253) {
        at[0] = static_cast<uint8_t>(length);
    } else if (length <= 65535) {
        at[0] = 254;
        WriteBigEndian16(length, at + 1);
    } else {
        at[0] = 255;
        WriteBigEndian32(length, at + 1);
    }
}

// The 8 bytes of a number entry: the double's bits, low byte first.
inline void WriteLittleEndianDouble(double value, uint8_t* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The narrowest entry of an integer written as type 4: its lead byte and
// data bytes (0 to 4 of them, into bytes); the count of data bytes.
inline int32_t NarrowPackedInteger(int32_t value, uint8_t& lead, uint8_t bytes[4]) {
    if (value == 0) {
        lead = PackedLeadZero;
        return 0;
    }
    if (value == 1) {
        lead = PackedLeadOne;
        return 0;
    }
    if (value >= 2 && value <= 255) {
        lead = PackedLead(PackedLeadFixed, FieldTypeByte);
        bytes[0] = static_cast<uint8_t>(value);
        return 1;
    }
    if (value >= -32767 && value <= 32767) {
        lead = PackedLead(PackedLeadFixed, FieldTypeShort);
        WriteBigEndian16(value, bytes);
        return 2;
    }
    lead = PackedLead(PackedLeadFixed, FieldTypeInteger);
    WriteBigEndian32(value, bytes);
    return 4;
}

// The value of an integer entry in one of the narrowed forms that
// NarrowPackedInteger gives a value other than 0: the 1 (kind
// PackedKindOne), or a fixed entry of a byte or of 16 bits whose data bytes
// are at data. False for any other entry (the 0 is an empty entry, and 32
// bits are a fixed entry of the integer's own type).
inline bool ReadNarrowedPackedInteger(int kind, int16_t fieldType, const uint8_t* data, int32_t& value) {
    if (kind == PackedKindOne) {
        value = 1;
        return true;
    }
    if (kind != PackedKindFixed)
        return false;
    if (fieldType == FieldTypeByte) {
        value = data[0];
        return true;
    }
    if (fieldType == FieldTypeShort) {
        value = static_cast<int16_t>(ReadBigEndian16(data));
        return true;
    }
    return false;
}

// Appends a whole packed row to a byte vector, entry by entry, columns in
// order: BeginRow, the header words, the entries (Skip leaves columns at
// their default by runs), then End.
class PackedRowWriter {
public:
    explicit PackedRowWriter(std::vector<uint8_t>& out) : m_out(out) {}

    // The header byte and headerLength zero bytes of header words.
    void BeginRow(int32_t headerLength);
    // Header word n (1-based); it must lie inside the header.
    void HeaderWord(int32_t n, int32_t value);
    // The next column is column.
    int32_t Column() const { return m_column; }
    // Runs of defaults up to column, which is the next one written.
    void SkipTo(int32_t column);
    // One entry for the next column: the lead byte, the length prefix when
    // the lead is a variable entry, the data bytes.
    void Entry(uint8_t lead, const uint8_t* data, int32_t count);
    // An integer in its narrowest form.
    void Integer(int32_t value);
    void End();

private:
    std::vector<uint8_t>& m_out;
    size_t m_start = 0;
    int32_t m_column = 1;
};
