/*
 * Turns a picture text into a list of coded items and keeps the characters a user has entered
 * against it. Parse writes the items one after another, placeholders and literals mixed, and the
 * other methods walk them by CodeWidth to relate item offsets, display positions and placeholder
 * numbers. Entered characters live in an array with one byte per placeholder, where 0 means empty.
 * Text set or typed in goes through AcceptedForm, except in TypeNumberChar, which tests digits and
 * signs itself. A new picture needs Parse first and then ClearEntered or a refill, as Parse leaves
 * the entered characters alone.
 */
#include "core/values/input_mask.h"

#include <cstring>

#include "core/memory/counted_string.h"
#include "platform/base/character_classes.h"

namespace {

constexpr uint8_t LiteralCode = '\\';
// This tag marks a quoted set in the coded items. A plain C in a picture is not a placeholder and
// ends up as a literal.
constexpr uint8_t SetCode = 'C';
constexpr uint8_t DecimalPoint = '.';

bool IsPlaceholderCode(uint8_t code) {
    return code == '#' || code == '@' || code == 'A' || code == 'N' || code == 'a' || code == 'n' ||
           code == SetCode;
}

bool IsReservedCharacter(uint8_t character) {
    // strchr also matches the closing zero of the list, so a zero byte in a picture counts as
    // reserved.
    return std::strchr("*,09[]{}", character) != nullptr;
}

bool IsDigit(uint8_t character) {
    return character >= '0' && character <= '9';
}

bool IsSign(uint8_t character) {
    return character == '+' || character == '-';
}

} // namespace

// The owner has to be set before Parse runs, because Parse asks IsNumericField to choose the
// default display character.
FormatPicture::FormatPicture(const CountedString& picture, MaskedFieldOwner* owner) : m_owner(owner) {
    Parse(picture);
    ClearEntered();
}

bool FormatPicture::IsNumericField() const {
    return m_owner != nullptr && m_owner->IsBoundToNumericVariable();
}

void FormatPicture::SetError(int32_t text, uint8_t character) {
    // The first error is the one kept. Clearing m_valid also ends the loop in Parse.
    if (m_errorText == 0) {
        m_errorText = text;
        m_errorCharacter = character;
    }
    m_valid = 0;
}

bool FormatPicture::AppendCoded(const uint8_t* bytes, int count) {
    // An item is added whole or not at all, so the walks do not meet a half item at the end of the
    // buffer.
    if (m_codedLength + count > CodedCapacity) {
        m_overflow = 1;
        return false;
    }
    std::memcpy(m_coded + m_codedLength, bytes, static_cast<size_t>(count));
    m_codedLength = static_cast<int16_t>(m_codedLength + count);
    return true;
}

void FormatPicture::Parse(const CountedString& picture) {
    m_errorText = 0;
    m_errorCharacter = 0;
    m_valid = 1;
    m_empty = 0;
    m_numberEntry = 0;
    m_showKind = 0;
    m_overflow = 0;
    m_codedLength = 0;
    m_placeholderCount = 0;
    std::memset(m_coded, 0, sizeof m_coded);
    const int length = picture.Length();
    if (length > MaxPictureLength) {
        // After this exit the picture is empty and has no coded items, so the walks find nothing
        // to do.
        m_pictureLength = 0;
        SetError(ErrorMaskTooLong, 0);
        return;
    }
    m_pictureLength = static_cast<int16_t>(length);
    std::memcpy(m_picture, picture.Text(), static_cast<size_t>(length));

    const uint8_t* text = picture.Text();
    // A display character of 0 leaves the choice to DisplayCharacterAt; numeric fields show 0
    // digits from the start.
    uint8_t displayCharacter = IsNumericField() ? '0' : 0;
    int placeholders = 0;
    int i = 0;
    while (i < length && m_valid) {
        uint8_t c = text[i++];
        if (IsPlaceholderCode(c) && c != SetCode) {
            uint8_t item[2] = {c, displayCharacter};
            if (!AppendCoded(item, 2))
                break;
            ++placeholders;
        } else if (c == '"') {
            // A quoted set becomes one placeholder. "0-9x" is coded as the tag, the display
            // character, a count of 2 and the pairs 0,9 and x,x: seven bytes. A single character
            // is a range from itself to itself.
            uint8_t item[3 + 2 * 80] = {SetCode, displayCharacter, 0};
            int pairs = 0;
            while (i < length && text[i] != '"') {
                uint8_t low = text[i++];
                uint8_t high = low;
                // A minus right before the closing quote is an ordinary member of the set: "a-"
                // accepts a and the minus.
                if (i + 1 < length && text[i] == '-' && text[i + 1] != '"') {
                    high = text[i + 1];
                    i += 2;
                }
                item[3 + 2 * pairs] = low;
                item[4 + 2 * pairs] = high;
                ++pairs;
            }
            if (i < length)
                ++i; // the closing quote
            // Empty quotes add no placeholder; the picture goes on after them.
            if (pairs == 0)
                continue;
            item[2] = static_cast<uint8_t>(pairs);
            if (!AppendCoded(item, 3 + 2 * pairs))
                break;
            ++placeholders;
        } else if (IsReservedCharacter(c)) {
            SetError(ErrorMaskReservedCharacter, c);
        } else if (c == '>') {
            // A doubled > counts as the switch for showing kinds only ahead of the first
            // placeholder. Later on, the second > is taken as the display character.
            if (i < length && text[i] == '>' && placeholders == 0) {
                m_showKind = 1;
                ++i;
            } else if (i < length) {
                // The display character holds for the placeholders that follow until it is
                // changed. It is consumed here, so a reserved character such as * is allowed in
                // this place.
                displayCharacter = text[i++];
            }
        } else if (c == '^') {
            m_numberEntry = 1;
        } else {
            if (c == LiteralCode) {
                // A backslash at the very end has nothing to escape and is dropped without an
                // error.
                if (i >= length)
                    break;
                c = text[i++];
            }
            uint8_t item[2] = {LiteralCode, c};
            if (!AppendCoded(item, 2))
                break;
        }
    }
    m_placeholderCount = static_cast<int16_t>(placeholders);
    if (m_overflow) {
        SetError(ErrorMaskTooComplex, 0);
        return;
    }
    // The flag for an empty picture is set just when nothing else was wrong with it, so literals
    // alone give this error.
    if (m_valid && placeholders == 0) {
        m_empty = 1;
        SetError(ErrorMaskNoPlaceholder, 0);
    }
}

void FormatPicture::Reparse(const CountedString& picture, bool keepEntered) {
    uint8_t kept[MaxPlaceholders];
    int32_t keptLength = 0;
    // The characters are gathered before Parse, which replaces the placeholder count. Gaps vanish
    // in the process: 1, empty, 2 is offered to the new picture as 12.
    for (int p = 0; p < m_placeholderCount; ++p)
        if (m_entered[p] != 0)
            kept[keptLength++] = m_entered[p];
    Parse(picture);
    if (keepEntered && IsValid())
        SetTextMatchingLiterals(kept, keptLength, false);
    else
        ClearEntered();
}

uint8_t FormatPicture::EnteredAt(int position) const {
    return position < 0 || position >= MaxPlaceholders ? 0 : m_entered[position];
}

void FormatPicture::ClearEntered() {
    std::memset(m_entered, 0, sizeof m_entered);
}

bool FormatPicture::IsComplete() const {
    // A picture without placeholders counts as complete.
    for (int p = 0; p < m_placeholderCount; ++p)
        if (m_entered[p] == 0)
            return false;
    return true;
}

// Whatever code Parse appends needs a width here: the walks add it to reach the next item, and a
// width of 0 would keep them on the same one.
int FormatPicture::CodeWidth(const uint8_t* item) {
    switch (item[0]) {
    case '#':
    case '@':
    case 'A':
    case 'N':
    case 'a':
    case 'n':
    case LiteralCode:
        return 2;
    case SetCode:
        return 3 + 2 * item[2];
    default:
        return 0;
    }
}

int FormatPicture::PlaceholderOffset(int position) const {
    int p = 0;
    for (int offset = 0; offset < m_codedLength; offset += CodeWidth(m_coded + offset)) {
        if (m_coded[offset] == LiteralCode)
            continue;
        if (p == position)
            return offset;
        ++p;
    }
    return -1;
}

// A point in a picture is coded as a literal; the first one divides integer digits from decimals.
int FormatPicture::DecimalPointOffset() const {
    for (int offset = 0; offset < m_codedLength; offset += CodeWidth(m_coded + offset))
        if (m_coded[offset] == LiteralCode && m_coded[offset + 1] == DecimalPoint)
            return offset;
    return -1;
}

// An item takes one display position however many bytes it has, so a set of seven bytes counts as
// one.
int FormatPicture::DisplayPositionOfOffset(int offset) const {
    int position = 0;
    for (int o = 0; o < offset && o < m_codedLength; o += CodeWidth(m_coded + o))
        ++position;
    return position;
}

int FormatPicture::DisplayPositionOfPlaceholder(int position) const {
    int offset = PlaceholderOffset(position);
    // A placeholder number past the end gives the position after the last item.
    return DisplayPositionOfOffset(offset < 0 ? m_codedLength : offset);
}

// In "##.##" the display position 3, right after the point, gives 2, which is also the number of
// the placeholder standing there.
int FormatPicture::PlaceholdersBefore(int displayPosition) const {
    int count = 0;
    int position = 0;
    for (int offset = 0; offset < m_codedLength && position < displayPosition;
         offset += CodeWidth(m_coded + offset), ++position)
        if (m_coded[offset] != LiteralCode)
            ++count;
    return count;
}

int FormatPicture::PlaceholdersBeforePoint() const {
    int point = DecimalPointOffset();
    if (point < 0)
        return m_placeholderCount;
    return PlaceholdersBefore(DisplayPositionOfOffset(point));
}

uint8_t FormatPicture::DisplayCharacterAt(int offset) const {
    uint8_t display = m_coded[offset + 1];
    if (display != 0)
        return display;
    // When kinds are shown, whatever is not # appears as @, letters and sets included. An explicit
    // display character goes first.
    if (m_showKind)
        return m_coded[offset] == '#' ? '#' : '@';
    return '_';
}

bool FormatPicture::IsNumberCharacter(uint8_t character) const {
    return IsDigit(character) || (IsSign(character) && IsNumericField());
}

// The result is the character to store, not a plain yes: A and N give back letters in upper case.
// A return of 0 means refused.
uint8_t FormatPicture::AcceptedForm(int itemOffset, uint8_t c) const {
    if (itemOffset < 0 || itemOffset >= m_codedLength)
        return 0;
    const uint8_t* item = m_coded + itemOffset;
    switch (item[0]) {
    case '#':
        // A # in the very first item takes a sign even when the field is not numeric.
        return IsNumberCharacter(c) || (itemOffset == 0 && IsSign(c)) ? c : 0;
    case '@':
        return (c >= 32 && c <= 126) || c >= 128 ? c : 0;
    case 'A':
        return platform::IsCharAlpha(c) ? UpperCaseChar(c) : 0;
    case 'a':
        return platform::IsCharAlpha(c) ? c : 0;
    case 'N':
        return IsNumberCharacter(c) ? c : (platform::IsCharAlpha(c) ? UpperCaseChar(c) : 0);
    case 'n':
        return IsNumberCharacter(c) || platform::IsCharAlpha(c) ? c : 0;
    case SetCode:
        // Ranges are compared by byte value, so case matters, and a range written backwards
        // matches nothing.
        for (int k = 0; k < item[2]; ++k)
            if (c >= item[3 + 2 * k] && c <= item[4 + 2 * k])
                return c;
        return 0;
    default:
        return 0;
    }
}

bool FormatPicture::Accepts(int itemOffset, uint8_t character) const {
    return character != 0 && AcceptedForm(itemOffset, character) != 0;
}

bool FormatPicture::AcceptsEntered(int position, uint8_t character) const {
    // Empty is acceptable in any placeholder, so gaps do not make a shift fail.
    return character == 0 || Accepts(PlaceholderOffset(position), character);
}

bool FormatPicture::AllAcceptedFrom(int first) const {
    for (int p = first < 0 ? 0 : first; p < m_placeholderCount; ++p)
        if (!AcceptsEntered(p, m_entered[p]))
            return false;
    return true;
}

bool FormatPicture::GetPictureText(uint8_t* destination, int32_t capacity, int32_t& length) const {
    // A negative capacity counts as 0. The result is false when the picture was cut.
    length = m_pictureLength < capacity ? m_pictureLength : (capacity < 0 ? 0 : capacity);
    std::memcpy(destination, m_picture, static_cast<size_t>(length));
    return length == m_pictureLength;
}

bool FormatPicture::DisplayText(uint8_t* destination, int32_t capacity, int32_t& length) const {
    length = 0;
    int p = 0;
    for (int offset = 0; offset < m_codedLength; offset += CodeWidth(m_coded + offset)) {
        uint8_t shown;
        if (m_coded[offset] == LiteralCode) {
            shown = m_coded[offset + 1];
        } else {
            shown = m_entered[p] != 0 ? m_entered[p] : DisplayCharacterAt(offset);
            ++p;
        }
        // On false, the characters that did fit have been written and length counts them.
        if (length >= capacity)
            return false;
        destination[length++] = shown;
    }
    return true;
}

bool FormatPicture::DisplayPattern(uint8_t* destination, int32_t capacity, int32_t& length) const {
    length = 0;
    for (int offset = 0; offset < m_codedLength; offset += CodeWidth(m_coded + offset)) {
        if (length >= capacity)
            return false;
        destination[length++] =
            m_coded[offset] == LiteralCode ? m_coded[offset + 1] : DisplayCharacterAt(offset);
    }
    return true;
}

int FormatPicture::NextInputPosition(int displayPosition, int& placeholder) const {
    placeholder = 0;
    int position = 0;
    for (int offset = 0; offset < m_codedLength; offset += CodeWidth(m_coded + offset), ++position) {
        // The placeholder number counts those passed on the way. If none follows, the position
        // after the last item and the full count come back.
        if (m_coded[offset] == LiteralCode)
            continue;
        if (position >= displayPosition)
            return position;
        ++placeholder;
    }
    return position;
}

bool FormatPicture::GetValueText(uint8_t* destination, int32_t capacity, int32_t& length) const {
    length = 0;
    bool anything = false;
    for (int p = 0; p < m_placeholderCount; ++p)
        anything = anything || m_entered[p] != 0;
    if (!anything)
        return true;
    // A picture with ^ gives the full display text, literals and display characters included.
    // Otherwise the value ends at the first gap: 1, 2, empty, 4 gives 12.
    if (m_numberEntry)
        return DisplayText(destination, capacity, length);
    for (int p = 0; p < m_placeholderCount && m_entered[p] != 0; ++p) {
        if (length >= capacity)
            return false;
        destination[length++] = m_entered[p];
    }
    return true;
}

void FormatPicture::GetNumberText(CountedString& out) const {
    out.SetLength(0);
    int p = 0;
    for (int offset = 0; offset < m_codedLength; offset += CodeWidth(m_coded + offset)) {
        // The point is added even when no digit surrounds it, other literals are left out and
        // empty placeholders are skipped: "$##.##" filled with 1234 gives 12.34.
        if (m_coded[offset] == LiteralCode) {
            if (m_coded[offset + 1] == DecimalPoint)
                out.AppendChar(DecimalPoint);
        } else {
            if (m_entered[p] != 0 && IsNumberCharacter(m_entered[p]))
                out.AppendChar(m_entered[p]);
            ++p;
        }
    }
}

bool FormatPicture::SetText(const uint8_t* text, int32_t length) {
    return SetTextMatchingLiterals(text, length, m_numberEntry != 0);
}

void FormatPicture::PadNumberText(const uint8_t* text, int32_t length, uint8_t* padded,
                                  int32_t& paddedLength) const {
    // The integer placeholders that the text lacks get their display
    // characters in front of it.
    const int point = DecimalPointOffset();
    int integerHashes = 0;
    int decimals = 0;
    uint8_t lead[MaxPlaceholders];
    for (int offset = 0; offset < m_codedLength; offset += CodeWidth(m_coded + offset)) {
        if (m_coded[offset] == LiteralCode)
            continue;
        if (point < 0 || offset < point) {
            if (m_coded[offset] == '#')
                lead[integerHashes++] = DisplayCharacterAt(offset);
        } else {
            ++decimals;
        }
    }
    const uint8_t* textPoint = static_cast<const uint8_t*>(std::memchr(text, DecimalPoint, length));
    const int32_t textInteger = textPoint == nullptr ? length : static_cast<int32_t>(textPoint - text);
    paddedLength = 0;
    // A text with more integer digits than the picture has makes the difference negative, and then
    // nothing is put in front.
    for (int k = 0; k < integerHashes - textInteger; ++k)
        padded[paddedLength++] = lead[k];
    std::memcpy(padded + paddedLength, text, static_cast<size_t>(length));
    paddedLength += length;
    if (point >= 0) {
        int32_t textDecimals = 0;
        if (textPoint == nullptr)
            padded[paddedLength++] = DecimalPoint;
        else
            textDecimals = length - textInteger - 1;
        for (int k = textDecimals; k < decimals; ++k)
            padded[paddedLength++] = '0';
    }
}

bool FormatPicture::SetTextMatchingLiterals(const uint8_t* text, int32_t length, bool matchLiterals) {
    ClearEntered();
    if (length < 0)
        length = 0;
    const bool numeric = IsNumericField();
    // Room for the text, the leading display characters, a point and the
    // missing decimals.
    uint8_t padded[512];
    if (numeric) {
        // The cut keeps the text and its padding within the local buffer.
        if (length > 255)
            length = 255;
        int32_t paddedLength = 0;
        PadNumberText(text, length, padded, paddedLength);
        text = padded;
        length = paddedLength;
        matchLiterals = true;
    }
    int32_t t = 0;
    int p = 0;
    for (int offset = 0; offset < m_codedLength && t < length; offset += CodeWidth(m_coded + offset)) {
        const uint8_t c = text[t];
        if (m_coded[offset] == LiteralCode) {
            // A literal that does not match is passed over without using up the character, so text
            // may come with or without the literals.
            if (matchLiterals && c == m_coded[offset + 1])
                ++t;
            continue;
        }
        const uint8_t accepted = c == 0 ? 0 : AcceptedForm(offset, c);
        if (accepted != 0) {
            m_entered[p] = accepted;
            ++t;
        } else if (numeric && c == DecimalPoint) {
            // Without this exit the point would be dropped as an unfit character and the digits
            // behind it would land in the wrong places.
            return false;
        } else if (matchLiterals) {
            // An unfit character is dropped and its placeholder stays empty. With "##-##" the text
            // 1_-23 fills 1, leaves a gap and goes on with 2 and 3, so displayed text can be read
            // back.
            ++t;
        } else {
            return false;
        }
        ++p;
    }
    // Text left over after the last item gives false, although what fitted has been entered.
    return t == length;
}

void FormatPicture::CloseGapsFrom(int position) {
    int to = position;
    // Writing never overtakes reading, so the array can be packed in place. The characters are not
    // checked against their new placeholders; that is left to the caller.
    for (int from = position; from < m_placeholderCount; ++from)
        if (m_entered[from] != 0)
            m_entered[to++] = m_entered[from];
    for (; to < m_placeholderCount; ++to)
        m_entered[to] = 0;
}

bool FormatPicture::InsertCharAt(uint8_t character, int position) {
    if (position < 0 || position >= MaxPlaceholders || position >= m_placeholderCount)
        return false;
    const uint8_t accepted = character == 0 ? 0 : AcceptedForm(PlaceholderOffset(position), character);
    if (m_entered[position] == 0) {
        if (accepted == 0)
            return false;
        m_entered[position] = accepted;
        return true;
    }
    uint8_t saved[MaxPlaceholders];
    std::memcpy(saved, m_entered, sizeof saved);
    // Closing the gaps behind the position frees the last placeholder if there was any gap. If it
    // is still filled, there is no room and the saved state is put back.
    CloseGapsFrom(position);
    if (m_entered[m_placeholderCount - 1] != 0 || accepted == 0) {
        std::memcpy(m_entered, saved, sizeof saved);
        return false;
    }
    std::memmove(m_entered + position + 1, m_entered + position,
                 static_cast<size_t>(m_placeholderCount - 1 - position));
    m_entered[position] = accepted;
    // The check waits until the shift is done. In "##A" holding 1, empty, B, inserting 2 in front
    // first packs B under a #, but the shift then gives 2, 1, B, which fits.
    if (!AllAcceptedFrom(position)) {
        std::memcpy(m_entered, saved, sizeof saved);
        return false;
    }
    return true;
}

bool FormatPicture::RemoveCharAt(int position) {
    if (position < 0 || position >= MaxPlaceholders || position >= m_placeholderCount)
        return false;
    uint8_t saved[MaxPlaceholders];
    std::memcpy(saved, m_entered, sizeof saved);
    std::memmove(m_entered + position, m_entered + position + 1,
                 static_cast<size_t>(m_placeholderCount - 1 - position));
    m_entered[m_placeholderCount - 1] = 0;
    // Characters may no longer fit after moving left: in "#A" holding 1B, removing the 1 would put
    // B under the #, so the removal is undone and refused.
    if (!AllAcceptedFrom(position)) {
        std::memcpy(m_entered, saved, sizeof saved);
        return false;
    }
    return true;
}

bool FormatPicture::ClampRange(int& first, int& end) const {
    if (first < 0)
        first = 0;
    if (end > m_placeholderCount)
        end = m_placeholderCount;
    return first < end;
}

bool FormatPicture::RemoveRange(int first, int end) {
    if (!ClampRange(first, end))
        return true;
    CloseGapsFrom(end);
    const int removed = end - first;
    // With five # holding 12345 and the range 1 to 3 (end not included), 45 moves next to the 1
    // and the two freed places at the end are emptied, leaving 145.
    std::memmove(m_entered + first, m_entered + end, static_cast<size_t>(m_placeholderCount - end));
    for (int p = m_placeholderCount - removed; p < m_placeholderCount; ++p)
        m_entered[p] = 0;
    for (int p = first; p < m_placeholderCount; ++p) {
        // Unlike RemoveCharAt, this does not undo the removal: from the first character that no
        // longer fits, the rest is emptied.
        if (!AcceptsEntered(p, m_entered[p])) {
            for (; p < m_placeholderCount; ++p)
                m_entered[p] = 0;
            break;
        }
    }
    return true;
}

bool FormatPicture::ReplaceRange(uint8_t character, int first, int end) {
    if (first >= end)
        return true;
    if (first < 0 || first >= m_placeholderCount)
        return false;
    const uint8_t accepted = character == 0 ? 0 : AcceptedForm(PlaceholderOffset(first), character);
    // The character is tested before the removal, so a refused one leaves the selection as it was.
    if (accepted == 0)
        return false;
    RemoveRange(first + 1, end);
    m_entered[first] = accepted;
    return true;
}

bool FormatPicture::TypeNumberChar(uint8_t character, int first, int end) {
    if (!IsNumberCharacter(character))
        return false;
    // The selection goes first because the deletion moves the caret, which is read below. It stays
    // deleted even if the character is refused afterwards.
    if (first < end)
        DeleteNumberSelection(first, end);
    if (m_owner == nullptr || m_placeholderCount == 0)
        return false;

    const int caret = m_owner->CaretPosition();
    const int point = DecimalPointOffset();
    const int pointPosition = point < 0 ? -1 : DisplayPositionOfOffset(point);
    const bool afterPoint = point >= 0 && caret > pointPosition;
    const int atCaret = PlaceholdersBefore(caret); // the placeholder at the caret
    const int last = m_placeholderCount - 1;

    // A sign is refused if one is already present, if the caret is behind the point, or if a
    // character stands directly to the left of the caret.
    if (IsSign(character)) {
        for (int p = 0; p < m_placeholderCount; ++p)
            if (IsSign(m_entered[p]))
                return false;
        if (afterPoint)
            return false;
        if (atCaret > 0 && m_entered[atCaret - 1] != 0)
            return false;
    }

    if (afterPoint) {
        if (atCaret > last)
            return false;
        // Inserting pushes the last decimal out, so that one must be empty or 0. With decimals 50
        // and the caret right after the point, typing 7 gives 75.
        if (m_entered[last] != 0 && m_entered[last] != '0' && IsNumberCharacter(m_entered[last]))
            return false;
        std::memmove(m_entered + atCaret + 1, m_entered + atCaret, static_cast<size_t>(last - atCaret));
        m_entered[atCaret] = character;
        m_owner->SetCaretPosition(DisplayPositionOfPlaceholder(atCaret) + 1);
        return true;
    }

    // Before the point digits push in from the right, as on a calculator.
    if (atCaret == 0)
        return false;
    // The first placeholder is lost in the push to the left, so a sign or a digit other than 0
    // there blocks further typing.
    if (m_entered[0] != 0 && m_entered[0] != '0' && IsNumberCharacter(m_entered[0]))
        return false;
    const bool caretEmpty = atCaret > last || m_entered[atCaret] == 0;
    if (caretEmpty && atCaret != PlaceholdersBeforePoint())
        return false;
    // With 0012 and the caret at the end, typing 3 gives 0123. The caret is not moved, as the
    // digits slide past it.
    std::memmove(m_entered, m_entered + 1, static_cast<size_t>(atCaret - 1));
    m_entered[atCaret - 1] = character;
    return true;
}

bool FormatPicture::DeleteNumberSelection(int first, int end) {
    if (!ClampRange(first, end))
        return true;
    const int beforePoint = PlaceholdersBeforePoint();
    const int last = m_placeholderCount - 1;
    // Decimals: the following ones move left and the last becomes "0"; done
    // from the right so that the positions still to delete stay put.
    for (int p = end - 1; p >= first && p >= beforePoint; --p) {
        std::memmove(m_entered + p, m_entered + p + 1, static_cast<size_t>(last - p));
        m_entered[last] = '0';
    }
    // Integer digits: the preceding ones move right and the first empties.
    for (int p = first; p < end && p < beforePoint; ++p) {
        std::memmove(m_entered + 1, m_entered, static_cast<size_t>(p));
        m_entered[0] = 0;
    }
    if (m_owner != nullptr) {
        const int point = DecimalPointOffset();
        int caret;
        // A selection across the point leaves the caret on the point. One within the integer part
        // leaves it behind its last place, where TypeNumberChar pushes digits in; one within the
        // decimals leaves it at its first place.
        if (point >= 0 && first < beforePoint && end > beforePoint)
            caret = DisplayPositionOfOffset(point);
        else if (point < 0 || beforePoint >= end)
            caret = DisplayPositionOfPlaceholder(end - 1) + 1;
        else
            caret = DisplayPositionOfPlaceholder(first);
        m_owner->SetCaretPosition(caret);
    }
    return true;
}
