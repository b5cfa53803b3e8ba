/*
 * Edits length-prefixed texts in place: an operation typically clips its count to the room left or
 * the characters present, shifts bytes with the byte primitives, and then stores the new length
 * byte, since the offsets are worked out from the old one. The initialising methods write the
 * capacity byte first because the assignments that follow clip to it. Searches answer 1-based
 * positions, which the editing methods take as they are. Upper-casing and case-blind comparison
 * share one process-wide table.
 */
#include "core/memory/counted_string.h"

#include <cstring>

#include "core/memory/byte_primitives.h"
#include "platform/base/character_classes.h"

namespace {

constexpr uint8_t Blank = ' ';

struct UpperTable {
    uint8_t bytes[256];
    UpperTable() {
        for (int i = 0; i < 256; ++i)
            bytes[i] = static_cast<uint8_t>(i);
        // The table starts as the identity, so folding it as a 256-character text leaves the
        // upper-case form of byte b at index b.
        platform::CharUpperBuff(bytes, 256);
    }
};

int Sign(int difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

} // namespace

const uint8_t* UpperCaseTable() {
    static const UpperTable table;
    return table.bytes;
}

void CountedString::SetLength(int length) {
    if (length < 0)
        length = 0;
    if (length > Capacity())
        length = Capacity();
    Bytes()[1] = static_cast<uint8_t>(length);
}

void CountedString::Init(int capacity) {
    Bytes()[0] = static_cast<uint8_t>(capacity);
    Bytes()[1] = 0;
}

void CountedString::InitWithChar(int capacity, uint8_t character) {
    Init(capacity);
    if (character != 0)
        AppendChar(character);
}

void CountedString::AssignText(int capacity, const char* text) {
    Init(capacity);
    AssignCText(text);
}

void CountedString::AssignBytes(int capacity, int32_t count, const void* bytes) {
    Init(capacity);
    // SetBytes would take a negative count as the whole capacity, so it is turned into 0 here to
    // give an empty text.
    SetBytes(bytes, count < 0 ? 0 : count);
}

void CountedString::InitCopy(int capacity, const CountedString& source) {
    Init(capacity);
    Copy(source);
}

void CountedString::AssignCText(const char* text) {
    int32_t count = 0;
    if (text != nullptr)
        while (count < Capacity() && text[count] != 0)
            ++count;
    SetBytes(text, count);
}

void CountedString::Copy(const CountedString& source) {
    if (&source == this)
        return;
    SetBytes(source.Text(), source.Length());
}

void CountedString::SetBytes(const void* bytes, int32_t count) {
    // A count out of range makes the copy read Capacity() bytes, so the source must hold that
    // many.
    if (count > Capacity() || count < 0)
        count = Capacity();
    if (bytes == nullptr)
        count = 0;
    MoveBytes(bytes, Text(), count);
    Bytes()[1] = static_cast<uint8_t>(count);
}

void CountedString::AssignSubstring(const CountedString& source, int32_t start, int32_t count) {
    if (start < 1 || start > source.Length() || count < 0) {
        Bytes()[1] = 0;
        return;
    }
    int32_t available = source.Length() - start + 1;
    if (count > available)
        count = available;
    if (count > Capacity())
        count = Capacity();
    // The source may be this string itself; MoveBytes copies downwards safely.
    MoveBytes(source.Text() + start - 1, Text(), count);
    Bytes()[1] = static_cast<uint8_t>(count);
}

char* CountedString::CText() {
    // In a full text the terminator falls into the spare byte after the characters. It is not
    // counted in the length and a later edit can overwrite it, so the answer serves as a C text
    // only until the next change.
    Text()[Length()] = 0;
    return reinterpret_cast<char*>(Text());
}

void CountedString::Append(const CountedString& source) {
    int32_t count = source.Length();
    int32_t room = Capacity() - Length();
    if (count > room)
        count = room;
    if (count <= 0)
        return;
    MoveBytes(source.Text(), Text() + Length(), count);
    Bytes()[1] = static_cast<uint8_t>(Length() + count);
}

void CountedString::AppendChar(uint8_t character) {
    if (Length() >= Capacity())
        return;
    Text()[Length()] = character;
    Bytes()[1] = static_cast<uint8_t>(Length() + 1);
}

void CountedString::Delete(int32_t position, int32_t count) {
    if (position < 1 || position > Length() || count <= 0)
        return;
    // Deleting 2 at position 2 of ABCDE: 4 characters are available from there, the last 2 move
    // down and ADE remains. A count past the end just cuts the text.
    int32_t available = Length() - position + 1;
    if (count > available)
        count = available;
    MoveBytes(Text() + position - 1 + count, Text() + position - 1, available - count);
    Bytes()[1] = static_cast<uint8_t>(Length() - count);
}

void CountedString::Insert(const CountedString& source, int32_t position) {
    if (position < 1 || position > Length() + 1)
        return;
    int32_t count = source.Length();
    int32_t room = Capacity() - Length();
    if (count > room)
        count = room;
    if (count <= 0)
        return;
    // Inserting a string into itself: take the inserted characters first.
    uint8_t copy[255];
    std::memcpy(copy, source.Text(), static_cast<size_t>(count));
    int32_t tail = Length() - position + 1;
    // The tail moves up, possibly over itself, so it is copied last byte first; a forward copy
    // would repeat its leading characters. XY inserted at 3 in ABCD moves CD to positions 5 and 6.
    MoveBytesBackward(Text() + position - 1, Text() + position - 1 + count, tail);
    std::memcpy(Text() + position - 1, copy, static_cast<size_t>(count));
    Bytes()[1] = static_cast<uint8_t>(Length() + count);
}

void CountedString::InsertChar(uint8_t character, int32_t position) {
    if (Length() >= Capacity() || position < 1 || position > Length() + 1)
        return;
    int32_t tail = Length() - position + 1;
    MoveBytesBackward(Text() + position - 1, Text() + position, tail);
    Text()[position - 1] = character;
    Bytes()[1] = static_cast<uint8_t>(Length() + 1);
}

void CountedString::WriteAtColumn(const CountedString& text, int32_t column, bool rightAligned, bool asMarker) {
    if (asMarker) {
        AppendChar(TabMarker);
        AppendChar(static_cast<uint8_t>(column));
        if (rightAligned)
            AppendChar(RightAlignMark);
        Append(text);
        return;
    }
    int32_t count = text.Length();
    if (column + count > Capacity())
        count = Capacity() - column;
    if (count < 1)
        return;
    // Column becomes the first position written: 3 characters right-aligned at column 10 go to
    // positions 7 to 9.
    if (rightAligned)
        column -= count;
    if (column < 1)
        column = 1;
    // A column raised to 1 could otherwise carry the text past the capacity.
    if (column + count - 1 > Capacity())
        count = Capacity() - column + 1;
    int32_t end = column + count - 1;
    // Bytes beyond the old length may be stale, so they are blanked before the length takes them
    // in. A longer text keeps its length and whatever lies after end.
    if (Length() < end) {
        FillBytes(Text() + Length(), end - Length(), Blank);
        Bytes()[1] = static_cast<uint8_t>(end);
    }
    MoveBytes(text.Text(), Text() + column - 1, count);
}

void CountedString::Trim(bool leading, bool trailing) {
    if (leading) {
        // With mode 0 the scan answers the number of leading blanks, which is the full length for
        // an all-blank text, so that text becomes empty.
        int32_t blanks = ScanBytes(0, Length(), Blank, Text());
        if (blanks > 0)
            Delete(1, blanks);
    }
    if (trailing) {
        int32_t length = Length();
        while (length > 0 && Text()[length - 1] == Blank)
            --length;
        Bytes()[1] = static_cast<uint8_t>(length);
    }
}

void CountedString::UpperCase() { MapBytes(UpperCaseTable(), Text(), Length()); }

void CountedString::BlankTabMarkers() {
    int32_t length = Length();
    for (int32_t i = 0; i < length; ++i) {
        if (Text()[i] != TabMarker)
            continue;
        Text()[i] = Blank;
        if (i + 1 < length) {
            // The column byte may itself be 9; blanking it here keeps the loop from taking it for
            // another marker. The bytes 9, 9, 1 become three blanks, and later characters keep
            // their positions.
            Text()[i + 1] = Blank;
            if (i + 2 < length && Text()[i + 2] == RightAlignMark)
                Text()[i + 2] = Blank;
        }
    }
}

void CountedString::StripMenuMarkers() {
    int32_t ampersand = FindChar('&', *this);
    if (ampersand != 0)
        Delete(ampersand, 1);
    // The tab is looked up after the deletion, which may have shifted it down by one; the text is
    // then cut just before it.
    int32_t tab = FindChar(TabMarker, *this);
    if (tab != 0)
        Bytes()[1] = static_cast<uint8_t>(tab - 1);
}

int32_t CountedString::TakeTrailingNumber() {
    int32_t length = Length();
    if (length == 0 || At(length) < '0' || At(length) > '9')
        return 0;
    uint32_t sum = 0;
    uint32_t place = 1;
    int32_t position = length;
    // Digits are read from the right with a growing place value: "Copy 12" gives 2 + 1 * 10 = 12
    // and leaves "Copy" once the blank goes too. The first character is never consumed, so the
    // text does not become empty. The unsigned sum wraps modulo 2^32.
    while (position > 1 && At(position) >= '0' && At(position) <= '9') {
        sum += static_cast<uint32_t>(At(position) - '0') * place;
        place *= 10;
        --position;
    }
    while (position > 1 && At(position) == Blank)
        --position;
    Bytes()[1] = static_cast<uint8_t>(position);
    return static_cast<int32_t>(sum);
}

void CountedString::SubstituteAt(uint8_t marker, const CountedString& insert) {
    int32_t position = FindChar(marker, *this);
    if (position == 0)
        return;
    int32_t count = insert.Length();
    if (count == 0) {
        Delete(position, 1);
        return;
    }
    // The insert is not cut here: if this sum passes the capacity, the text and its marker stay as
    // they were.
    if (Length() + count > Capacity())
        return;
    uint8_t copy[255];
    std::memcpy(copy, insert.Text(), static_cast<size_t>(count));
    int32_t tail = Length() - position; // characters after the marker
    // In A$B with insert XY, the tail B moves from index 2 to 3, XY takes indexes 1 and 2, and the
    // length becomes 3 + 2 - 1 = 4.
    MoveBytesBackward(Text() + position, Text() + position - 1 + count, tail);
    std::memcpy(Text() + position - 1, copy, static_cast<size_t>(count));
    Bytes()[1] = static_cast<uint8_t>(Length() + count - 1);
}

void CountedString::SubstituteDollar(const CountedString& insert) { SubstituteAt('$', insert); }

void CountedString::SubstitutePlaceholder(const CountedString& insert) { SubstituteAt(0, insert); }

// Turning the markers into 0 first lets an insert contain '$' without the next insert landing
// inside it.
void CountedString::MarkPlaceholders() {
    for (int32_t i = 0; i < Length(); ++i)
        if (Text()[i] == '$')
            Text()[i] = 0;
}

int CountedString::Compare(const CountedString& other) const {
    int32_t common = Length() < other.Length() ? Length() : other.Length();
    for (int32_t i = 0; i < common; ++i)
        if (Text()[i] != other.Text()[i])
            return Sign(Text()[i] - other.Text()[i]);
    return Sign(Length() - other.Length());
}

int CountedString::CompareNoCase(const CountedString& other) const {
    int32_t common = Length() < other.Length() ? Length() : other.Length();
    int result = CompareBytesNoCase(Text(), other.Text(), common);
    return result != 0 ? result : Sign(Length() - other.Length());
}

int32_t FindChar(uint8_t character, const CountedString& text) {
    int32_t offset = ScanBytes(1, text.Length(), character, text.Text());
    // ScanBytes answers the length itself for a miss, and also for an empty text.
    return offset < text.Length() ? offset + 1 : 0;
}

int32_t FindSubstring(const CountedString& pattern, const CountedString& text) {
    int32_t patternLength = pattern.Length();
    int32_t textLength = text.Length();
    if (patternLength == 0 || textLength == 0 || patternLength > textLength)
        return 0;
    for (int32_t start = 0; start + patternLength <= textLength; ++start)
        if (std::memcmp(text.Text() + start, pattern.Text(), static_cast<size_t>(patternLength)) == 0)
            return start + 1;
    return 0;
}

int CompareBytesNoCase(const void* first, const void* second, int32_t count) {
    if (first == nullptr || second == nullptr)
        return 0;
    const uint8_t* a = static_cast<const uint8_t*>(first);
    const uint8_t* b = static_cast<const uint8_t*>(second);
    const uint8_t* upper = UpperCaseTable();
    for (int32_t i = 0; i < count; ++i) {
        if (a[i] == b[i])
            continue;
        int difference = upper[a[i]] - upper[b[i]];
        if (difference != 0)
            return Sign(difference);
    }
    return 0;
}

uint8_t UpperCaseChar(uint8_t character) { return UpperCaseTable()[character]; }

void UpperCaseBytes(void* bytes, int32_t count) { MapBytes(UpperCaseTable(), bytes, count); }

uint8_t LowerCaseChar(uint8_t character) {
    platform::CharLowerBuff(&character, 1);
    return character;
}

bool IsLetterChar(uint8_t character) { return platform::IsCharAlpha(character); }

void LeaveTextUnchanged(CountedString&) {}

void AppendHexDigits(char* text, int16_t value, int16_t digits) {
    static const char Digits[] = "0123456789ABCDEF";
    if (text == nullptr)
        return;
    char* end = text + std::strlen(text);
    for (int i = digits - 1; i >= 0; --i) {
        int shift = 4 * i;
        // The value is widened with its sign, so -2 in 6 digits gives FFFFFE. From a shift of 31
        // on, the sign fill is used instead, because shifting an int32 by 32 or more is undefined.
        // The buffer needs room for the added digits and the terminator.
        int32_t shifted = shift < 31 ? int32_t{value} >> shift : (value < 0 ? -1 : 0);
        *end++ = Digits[shifted & 0xF];
    }
    *end = 0;
}

namespace {
// Lower-case a to f are refused.
int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}
} // namespace

int32_t HexTextToBytes(uint8_t* out, int32_t capacity, const char* text) {
    if (text == nullptr)
        return -1;
    int32_t written = 0;
    for (const char* p = text; *p != 0; p += 2) {
        int high = HexDigitValue(p[0]);
        // Refusing a 0 in p[1] keeps the step of 2 from passing the terminator. The pair 1F gives
        // 1 << 4 | 15 = 31, and an empty text gives 0 bytes.
        if (high < 0 || p[1] == 0)
            return -1;
        int low = HexDigitValue(p[1]);
        if (low < 0 || out == nullptr || written >= capacity)
            return -1;
        out[written++] = static_cast<uint8_t>(high << 4 | low);
    }
    return written;
}
