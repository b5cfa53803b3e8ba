// The writer of the packed-row codec (packed_row_codec.h has the format).
#include "core/rows/packed_row_codec.h"

#include <algorithm>

// Appends rows front to back to the caller's vector, after whatever it already holds. BeginRow
// records the start as an index, which survives reallocation, and resets the column, so one writer
// can append several rows. SkipTo and Entry advance the column.
void PackedRowWriter::BeginRow(int32_t headerLength) {
    m_start = m_out.size();
    m_column = 1;
    m_out.push_back(static_cast<uint8_t>(headerLength));
    m_out.insert(m_out.end(), static_cast<size_t>(headerLength), 0);
}

void PackedRowWriter::HeaderWord(int32_t n, int32_t value) {
    // Word 1 starts just past the length byte: n = 2 gives bytes 5 to 8.
    WriteBigEndian32(value, m_out.data() + m_start + 4 * n - 3);
}

void PackedRowWriter::SkipTo(int32_t column) {
    while (m_column < column) {
        // A gap of 300 columns becomes runs of 255 and 45.
        int32_t run = std::min(column - m_column, PackedLongestRun);
        m_out.push_back(PackedLeadDefault);
        m_out.push_back(static_cast<uint8_t>(run));
        m_column += run;
    }
}

void PackedRowWriter::Entry(uint8_t lead, const uint8_t* data, int32_t count) {
    m_out.push_back(lead);
    if (PackedEntryKind(lead) == PackedKindVariable) {
        uint8_t prefix[5];
        WritePackedPrefix(prefix, count);
        m_out.insert(m_out.end(), prefix, prefix + PackedPrefixLength(count));
    }
    // With count 0, data is not read.
    if (count > 0)
        m_out.insert(m_out.end(), data, data + count);
    ++m_column;
}

void PackedRowWriter::Integer(int32_t value) {
    uint8_t lead = 0;
    uint8_t bytes[4];
    int32_t count = NarrowPackedInteger(value, lead, bytes);
    // The narrowed leads are never of the variable kind, so no prefix is written.
    Entry(lead, bytes, count);
}

void PackedRowWriter::End() {
    m_out.push_back(PackedEndByte);
}
