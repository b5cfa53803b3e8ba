/*
 * Writes and reads records as lines of text, one value to a line, with no header and no mark
 * between records. WriteValue builds a whole line in m_piece before sending it, and ReadValue has
 * ReadLine fetch and unwrap a line in m_line before it sets the cell. Both sides keep one rule: an
 * enclosing pair of quotes marks text that would otherwise be taken for a null or lose quotes of
 * its own. Once the input has ended, m_endOfData makes further reads and FinishRecord report the
 * end.
 */
#include "output/line_format.h"

#include <cstring>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"

namespace {

bool IsQuote(uint8_t c) {
    return c == '"' || c == '\'';
}

bool IsNumberType(int32_t type) {
    return type == TypeInteger2 || type == TypeNumber || type == TypeInteger;
}

} // namespace

LineFormat::LineFormat() : ImportExportFormat(FormatLines) {}

int16_t LineFormat::WriteHeader() {
    return 0;
}

int16_t LineFormat::WriteValue(int16_t /*column*/, ValueCell& value) {
    if (value.IsNull() && WritesNullText()) {
        const CountedString& null = NullValueText();
        m_piece.Resize(null.Length() + 1);
        if (!m_piece.HasMemory())
            return static_cast<int16_t>(ErrorOutOfMemory);
        std::memcpy(m_piece.Data(), null.Text(), null.Length());
        m_piece.SetLength(null.Length());
    } else {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        // Numbers go out bare. A text of 4 bytes such as 'ab', quotes included, is written with 6,
        // so that ReadLine takes off the outer pair and leaves its own.
        bool quote = !IsNumberType(value.Type()) &&
                     (IsNullValueText(bytes, length) ||
                      (length >= 2 && IsQuote(bytes[0]) && bytes[length - 1] == bytes[0]));
        int32_t size = length + (quote ? 2 : 0);
        if (!m_piece.Resize(size + 1))
            return static_cast<int16_t>(ErrorOutOfMemory);
        uint8_t* out = m_piece.Data();
        if (quote)
            *out++ = '"';
        if (length > 0)
            std::memcpy(out, bytes, static_cast<size_t>(length));
        // Converted in place after the copy, and on the value's bytes alone, between the places of
        // the quotes.
        if (m_oem)
            AnsiToOemBytes(out, length);
        if (quote)
            out[length] = '"';
        m_piece.SetLength(size);
    }
    // A tab breaks no line: it stays, so that the text reads back whole.
    BlankControlBytes(m_piece.Data(), m_piece.Length(), true);
    return WriteBytes(m_piece.Data(), m_piece.Length(), true);
}

int16_t LineFormat::EndRecord() {
    return 0;
}

int16_t LineFormat::EndExport() {
    return Flush();
}

int16_t LineFormat::ReadHeader(const ItemAddress& /*library*/) {
    return 0;
}

int16_t LineFormat::ReadLine(bool& quoted) {
    quoted = false;
    int16_t code = ReadPiece(0, false, m_line);
    if (code == ReadEndOfData) {
        m_endOfData = true;
        return code;
    }
    if (code != 0)
        return code;
    int32_t length = m_line.Length();
    uint8_t* bytes = m_line.Data();
    // A lone quote has length 1 and stays as text. Only one pair comes off, which matches the one
    // pair that WriteValue adds.
    if (length >= 2 && IsQuote(bytes[0]) && bytes[length - 1] == bytes[0]) {
        std::memmove(bytes, bytes + 1, static_cast<size_t>(length - 2));
        length -= 2;
        m_line.SetLength(length);
        quoted = true;
    }
    if (m_oem && length > 0)
        OemToAnsiBytes(bytes, length);
    return 0;
}

int16_t LineFormat::ReadValue(int16_t /*column*/, ValueCell& cell) {
    if (m_endOfData)
        return ReadEndOfData;
    bool quoted = false;
    if (int16_t code = ReadLine(quoted); code != 0)
        return code;
    int32_t length = m_line.Length();
    if (length == 0) {
        cell.SetEmptyOfType(cell.Type(), cell.Subtype());
        return 0;
    }
    // The quoted flag keeps a text that merely reads like the null text apart from a true null.
    if (!quoted && IsNullValueText(m_line.Data(), length))
        cell.SetNullOfType(TypeCharacter, 0);
    else
        SetTextValue(cell, m_line.Data(), length);
    return 0;
}

int16_t LineFormat::FinishRecord() {
    return m_endOfData ? ReadEndOfData : 0;
}
