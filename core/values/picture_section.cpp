/*
 * Parses one picture section into coded bytes and writes formatted text into a bounded buffer.
 * Quotes, escapes, colours and the fill code are handled here; other characters go to the
 * PictureSectionParser, which also closes the section. A literal is coded as a backslash and its
 * character, which keeps it apart from a code. The writer counts its bytes and, when it writes to
 * a counted string, updates that string's length after every change.
 */
#include "core/values/picture_section.h"

#include <cstring>

#include "core/memory/counted_string.h"
#include "core/values/value_types.h"

namespace {

constexpr uint8_t SectionSeparator = ';';
constexpr uint8_t LiteralCode = '\\';

bool IsQuote(uint8_t c) {
    return c == '"' || c == '\'';
}

} // namespace

int16_t ValueTypeToFormatKind(int32_t valueType) {
    switch (valueType) {
    case TypeCharacter:
        return FormatKindText;
    case TypeBoolean:
        return FormatKindBoolean;
    case TypeDateTime:
        return FormatKindDate;
    case TypeNumber:
    case TypeInteger:
        return FormatKindNumber;
    default:
        return FormatKindNone;
    }
}

// Not an exact inverse of ValueTypeToFormatKind: TypeInteger gives the number kind, which comes
// back as TypeNumber.
int32_t FormatKindToValueType(int16_t kind) {
    switch (kind) {
    case FormatKindNumber:
        return TypeNumber;
    case FormatKindDate:
        return TypeDateTime;
    case FormatKindBoolean:
        return TypeBoolean;
    case FormatKindText:
        return TypeCharacter;
    default:
        return TypeEmpty;
    }
}

bool PictureSection::Append(uint8_t byte) {
    if (length >= CodedCapacity) {
        overflow = 1;
        return false;
    }
    coded[length++] = byte;
    return true;
}

// Both bytes go in or neither, so the coded text never ends in a backslash without its character.
bool PictureSection::AppendLiteral(uint8_t character) {
    if (length + 2 > CodedCapacity) {
        overflow = 1;
        return false;
    }
    coded[length++] = LiteralCode;
    coded[length++] = character;
    return true;
}

// On return i stands past the section's separator even when the section failed, so the next
// section can be parsed from there. For "0;-0" and i = 0 it ends at 2.
bool ParsePictureSection(PictureSection& section, PictureSectionParser& parser, const uint8_t* text,
                         int length, int& i) {
    int32_t error = 0;
    while (i < length && text[i] != SectionSeparator && error == 0 && !section.overflow) {
        const uint8_t c = text[i++];
        if (c == ' ') {
            section.AppendLiteral(c);
        } else if (IsQuote(c)) {
            // The separator is not tested inside quotes, so "a;b" in quotes stays one literal
            // text. A quote left open runs to the end of the picture.
            while (i < length && !IsQuote(text[i]) && section.AppendLiteral(text[i]))
                ++i;
            if (i < length && IsQuote(text[i]))
                ++i;
        } else if (c == 'p' || c == 'P') {
            // The character after the p is taken as it is, even a ';', which then does not end the
            // section.
            if (section.Append('p')) {
                parser.OnFillCode(section);
                if (i < length)
                    section.fillCharacter = text[i++];
            }
        } else if (c == '[') {
            const int start = i;
            while (i < length && text[i] != ']')
                ++i;
            int32_t colour = 0;
            if (FindColourByName(text + start, i - start, colour))
                section.colour = colour;
            else
                error = ErrorPictureColourName;
            if (i < length)
                ++i; // the ']'
        } else if (c == LiteralCode) {
            // The escaped character skips all other tests: \; gives a literal semicolon.
            if (i < length)
                section.AppendLiteral(text[i++]);
        } else {
            error = parser.TakeCharacter(section, c, text, length, i);
            if (error == ErrorPictureCharacter)
                section.errorCharacter = c;
        }
    }
    // Close runs only for a section without errors, so it cannot replace an earlier error code.
    if (error == 0 && !section.overflow)
        error = parser.Close(section);
    // The rest of a failed section is skipped with it.
    while (i < length && text[i] != SectionSeparator)
        ++i;
    if (i < length)
        ++i;
    section.errorText = error;
    return !section.Failed();
}

// The writer puts bytes directly into the string's own buffer, so the string must outlive it.
PictureWriter::PictureWriter(CountedString& out)
    : m_string(&out), m_bytes(out.Text()), m_capacity(out.Capacity()) {
    out.SetLength(0);
}

// No string is attached here, so the caller takes the length from Count(). A negative capacity
// counts as 0, and every Put then overflows.
PictureWriter::PictureWriter(uint8_t* buffer, int32_t capacity)
    : m_bytes(buffer), m_capacity(capacity < 0 ? 0 : capacity) {}

void PictureWriter::Sync() {
    if (m_string != nullptr)
        m_string->SetLength(m_count);
}

void PictureWriter::Put(uint8_t character) {
    if (m_count >= m_capacity) {
        m_overflow = true;
        return;
    }
    m_bytes[m_count++] = character;
    Sync();
}

void PictureWriter::PutBytes(const uint8_t* bytes, int32_t count) {
    for (int32_t k = 0; k < count; ++k)
        Put(bytes[k]);
}

// Inserting one ',' at 1 into "1234" with capacity 5 moves three bytes and gives "1,234". With
// capacity 4 the total is cut to 4, two bytes move, and "1,23" remains with the overflow flag set.
void PictureWriter::InsertAt(int32_t position, uint8_t character, int32_t count) {
    if (count <= 0)
        return;
    if (position < 0)
        position = 0;
    if (position > m_count)
        position = m_count;
    int32_t total = m_count + count;
    if (total > m_capacity) {
        m_overflow = true;
        total = m_capacity;
    }
    // What stays after the inserted characters, shifted right.
    const int32_t kept = total - position - count;
    if (kept > 0)
        std::memmove(m_bytes + position + count, m_bytes + position, static_cast<size_t>(kept));
    for (int32_t k = position; k < position + count && k < total; ++k)
        m_bytes[k] = character;
    m_count = total;
    Sync();
}

// Only the count goes back to 0; an overflow noted earlier stays set.
void PictureWriter::Clear() {
    m_count = 0;
    Sync();
}
