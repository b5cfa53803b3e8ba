/*
 * Turns records into lines of delimited text and reads such lines back. Both directions ignore the
 * column argument and count calls in m_valueCounter, so values must come in column order after
 * WriteHeader or ReadHeader has set the column count. Writing builds each field in m_piece and
 * ends the line with the last column. Reading fetches a line with the first field and cuts it up
 * in ReadField, whose m_endOfRecord and m_endOfData tell ReadValue and FinishRecord where they
 * stand.
 */
#include "output/delimited_format.h"

#include <cstring>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "library/manage/open_libraries.h"
#include "output/import_export_errors.h"

namespace {

constexpr uint8_t Quote = '"';

// Growing asks for half as much again plus 64 bytes, so that adding single bytes does not resize
// each time: 200 bytes held and 60 more, with a capacity of 256, ask for 424.
bool Append(MemoryBlock& block, const uint8_t* bytes, int32_t length) {
    int32_t at = block.Length();
    if (at + length > block.Capacity() && !block.Resize(at + length + at / 2 + 64))
        return false;
    block.SetLength(at + length);
    if (length > 0)
        std::memcpy(block.Data() + at, bytes, static_cast<size_t>(length));
    return true;
}

bool AppendByte(MemoryBlock& block, uint8_t byte) {
    return Append(block, &byte, 1);
}

bool IsNumberType(int32_t type) {
    return type == TypeInteger2 || type == TypeNumber || type == TypeInteger;
}

bool SetBlock(MemoryBlock& block, const uint8_t* bytes, int32_t length) {
    block.SetLength(0);
    return Append(block, bytes, length);
}

} // namespace

// The null text counts here because ReadValue turns an unquoted field equal to it into a null
// value; the quotes keep a real text of that wording a text.
bool DelimitedTextNeedsQuotes(const uint8_t* bytes, int32_t length, uint8_t delimiter) {
    if (length > 0 && (std::memchr(bytes, delimiter, static_cast<size_t>(length)) != nullptr ||
                       std::memchr(bytes, Quote, static_cast<size_t>(length)) != nullptr))
        return true;
    return IsNullValueText(bytes, length);
}

void AppendDelimitedText(MemoryBlock& out, const uint8_t* bytes, int32_t length, bool quote) {
    if (!quote) {
        Append(out, bytes, length);
        return;
    }
    // The text's runs between its quotes, each quote written twice.
    AppendByte(out, Quote);
    const uint8_t* end = bytes + length;
    // Each run includes the quote it stops at, and the extra byte after it makes the pair: a"b is
    // written as "a""b".
    while (bytes < end) {
        const void* found = std::memchr(bytes, Quote, static_cast<size_t>(end - bytes));
        const uint8_t* stop = found == nullptr ? end : static_cast<const uint8_t*>(found) + 1;
        Append(out, bytes, static_cast<int32_t>(stop - bytes));
        if (found != nullptr)
            AppendByte(out, Quote);
        bytes = stop;
    }
    AppendByte(out, Quote);
}

DelimitedFormat::DelimitedFormat(int32_t type)
    : ImportExportFormat(type), m_delimiter(type == FormatTabDelimited ? '\t' : StandardFieldDelimiter()) {
    m_quote = *OpenLibraries::CachedSetting7(LibraryState().Current()) != 0;
}

int16_t DelimitedFormat::WriteHeader() {
    m_columnCount = m_columns.columnCount < 0 ? 0 : m_columns.columnCount;
    m_valueCounter = 0;
    return 0;
}

int16_t DelimitedFormat::WriteValue(int16_t /*column*/, ValueCell& value) {
    ++m_valueCounter;
    m_piece.SetLength(0);
    if (!m_piece.HasMemory() && !m_piece.Resize(256))
        return static_cast<int16_t>(ErrorOutOfMemory);
    m_piece.SetLength(0);
    if (value.IsNull() && WritesNullText()) {
        const CountedString& null = NullValueText();
        Append(m_piece, null.Text(), null.Length());
    } else {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetText(bytes, length, false);
        bool quote =
            (m_quote && !IsNumberType(value.Type())) || DelimitedTextNeedsQuotes(bytes, length, m_delimiter);
        AppendDelimitedText(m_piece, bytes, length, quote);
    }
    // With three columns, the first two values are followed by the delimiter and the third by the
    // line end, after which the counter starts again from 0. A skipped call would pull the next
    // record's first value onto this line.
    bool last = m_valueCounter >= m_columnCount;
    if (!last && !AppendByte(m_piece, m_delimiter))
        return static_cast<int16_t>(ErrorOutOfMemory);
    if (m_piece.Length() > 0 && m_piece.Data() == nullptr)
        return static_cast<int16_t>(ErrorOutOfMemory);
    if (m_oem)
        AnsiToOemBytes(m_piece.Data(), m_piece.Length());
    // Tabs stay: in a tab-delimited file a text holding one is quoted, and
    // in any other a tab is no line break.
    BlankControlBytes(m_piece.Data(), m_piece.Length(), true);
    if (last)
        m_valueCounter = 0;
    return WriteBytes(m_piece.Data(), m_piece.Length(), last);
}

int16_t DelimitedFormat::EndRecord() {
    return 0;
}

int16_t DelimitedFormat::EndExport() {
    return Flush();
}

int16_t DelimitedFormat::ReadHeader(const ItemAddress& /*library*/) {
    m_columnCount = m_columns.columnCount < 0 ? 0 : m_columns.columnCount;
    m_valueCounter = 0;
    m_endOfRecord = false;
    return 0;
}

int16_t DelimitedFormat::ReadField(bool& quoted) {
    quoted = false;
    ++m_valueCounter;
    // Only the first field of a record fetches a line; later calls go on in m_line from
    // m_position. FinishRecord sets the counter back to 0 to make the next call fetch again.
    if (m_valueCounter == 1) {
        int16_t code = ReadPiece(0, false, m_line);
        if (code == ReadEndOfData) {
            m_endOfData = true;
            return code;
        }
        if (code != 0)
            return code;
        m_position = 0;
    }
    const uint8_t* line = m_line.Data();
    const int32_t lineLength = m_line.Length();
    const uint8_t* s = line + (m_position < lineLength ? m_position : lineLength);
    const int32_t rest = lineLength - static_cast<int32_t>(s - line);
    int32_t consumed = 0;
    m_field.SetLength(0);
    if (rest > 0) {
        const void* found = std::memchr(s, m_delimiter, static_cast<size_t>(rest));
        const int32_t n =
            found == nullptr ? rest : static_cast<int32_t>(static_cast<const uint8_t*>(found) - s);
        bool taken = false;
        if (s[0] == Quote) {
            // As written: "" is one quote; a quote at the end or before the
            // delimiter closes.
            MemoryBlock& field = m_field;
            for (int32_t i = 1; i < rest; ++i) {
                if (s[i] != Quote) {
                    AppendByte(field, s[i]);
                    continue;
                }
                // A pair is taken in one step, so its second quote is not tested as a closing one:
                // "a"",b" gives a",b.
                if (i + 1 == rest || s[i + 1] == m_delimiter) {
                    consumed = i + 1;
                    taken = true;
                    break;
                }
                AppendByte(field, Quote);
                if (s[i + 1] == Quote)
                    ++i;
            }
            if (!taken) {
                // As older versions wrote it: up to the next quote, unless a
                // quote before the first delimiter ends the line or stands
                // before the delimiter.
                const void* next = std::memchr(s + 1, Quote, static_cast<size_t>(rest - 1));
                if (next != nullptr) {
                    int32_t length = static_cast<int32_t>(static_cast<const uint8_t*>(next) - (s + 1));
                    // For the four characters "a"" the loop above finds no closing quote, as the
                    // last two form a pair. Here the quote at the end sets the length to rest - 2,
                    // which is 2, and the field is a". If no quote qualifies, the length up to the
                    // next quote stands.
                    for (int32_t i = 1; i < n; ++i) {
                        if (s[i] != Quote)
                            continue;
                        if (i + 1 == rest) {
                            length = rest - 2;
                            break;
                        }
                        if (s[i + 1] == m_delimiter) {
                            length = i - 1;
                            break;
                        }
                    }
                    SetBlock(m_field, s + 1, length);
                    consumed = length + 2;
                    taken = true;
                }
            }
            quoted = taken;
        }
        if (!taken) {
            // SetBlock starts afresh, which drops the characters the quote loop may have gathered.
            SetBlock(m_field, s, n);
            consumed = n;
        }
        if (m_field.Length() > 0 && m_field.Data() == nullptr)
            return static_cast<int16_t>(ErrorOutOfMemory);
    }
    // The 1 steps over the delimiter. For the line a,b the position goes from 0 to 2 to 4, past
    // the length 3, so the record ends. For a line of a and a trailing delimiter it stops at 2,
    // equal to the length, and an empty field can still follow.
    m_position += consumed + 1;
    if (m_valueCounter >= m_columnCount || m_position > lineLength) {
        m_endOfRecord = true;
        // Looks ahead without taking the line, to tell the end of a record from the end of the
        // input. After the last line m_endOfData replaces m_endOfRecord, so FinishRecord can
        // report at once that no further record comes.
        if (ReadPiece(0, true, m_lookAhead) != 0) {
            m_endOfRecord = false;
            m_endOfData = true;
        }
    }
    return 0;
}

int16_t DelimitedFormat::ReadValue(int16_t /*column*/, ValueCell& cell) {
    if (m_endOfRecord)
        return ReadEndOfRecord;
    if (m_endOfData)
        return ReadEndOfData;
    bool quoted = false;
    if (ReadField(quoted) != 0)
        return ErrorFieldRead;
    int32_t length = m_field.Length();
    if (length == 0) {
        cell.SetEmptyOfType(cell.Type(), cell.Subtype());
        return 0;
    }
    uint8_t* bytes = m_field.Data();
    // The bytes are converted before the comparison below because WriteValue converts the null
    // text too.
    if (m_oem)
        OemToAnsiBytes(bytes, length);
    if (!quoted && IsNullValueText(bytes, length))
        cell.SetNullOfType(TypeCharacter, 0);
    else
        SetTextValue(cell, bytes, length);
    return 0;
}

// Reads on through the columns the caller did not ask for until the record's end is known, then
// clears the flag that makes ReadValue refuse further fields.
int16_t DelimitedFormat::FinishRecord() {
    while (!m_endOfRecord) {
        if (m_endOfData)
            return ReadEndOfData;
        bool quoted = false;
        if (int16_t code = ReadField(quoted); code != 0)
            return code;
    }
    m_endOfRecord = false;
    m_valueCounter = 0;
    return 0;
}
