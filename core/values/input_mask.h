// Input masks of entry fields.
//
// A mask is a picture of at most 80 characters that fixes, position by
// position, what may be typed into a field: placeholders for a digit, a
// letter, a letter or digit, any printable character or a character from a
// set, and literal characters between them (the brackets and hyphens of a
// telephone number). FormatPicture holds the parsed mask together with the
// characters entered so far, one per placeholder. The masked text edit
// control owns one and routes every typed character, deletion and
// replacement through it, shows its display text and reads back the value.
//
// Picture characters:
//   #  a digit (and '+' or '-' in a field bound to a numeric variable, or
//      when it is the first item of the mask)
//   @  any printable character (32 to 126, 128 and above)
//   A  a letter, turned into upper case;  a  a letter as typed
//   N  a digit or a letter, upper-cased;  n  a digit or a letter as typed
//   "..."  one character of a set: single characters and ranges such as a-f
//   >c the display character of the following placeholders becomes c;
//      ">>" before the first placeholder shows each placeholder's kind
//   ^  number entry for fields bound to numeric variables
//   \c the literal c; any other character is a literal as it stands
//   * , 0 9 [ ] { }  reserved: a mask holding one of them is refused
//
// Coded form: each item is the item's code byte and its display character
// (0 for none), except a literal, which is a backslash and the character,
// and a set, which is 'C', the display character, a count n and n pairs of
// lowest and highest code (unsigned). The form holds at most 160 bytes.
//
// Positions of the editing operations are placeholder indexes from 0; a
// range is first to end, end excluded. The caret of number entry is the
// owning field's, a character position in the display text (the caret
// stands before that character).
#pragma once

#include <cstdint>

#include "core/core_errors.h"

class CountedString;

// What a mask needs of the field that owns it.
class MaskedFieldOwner {
public:
    // Whether the field's bound variable is of a numeric type.
    virtual bool IsBoundToNumericVariable() const = 0;
    // The caret's character position in the field's text.
    virtual int32_t CaretPosition() const = 0;
    virtual void SetCaretPosition(int32_t position) = 0;

protected:
    ~MaskedFieldOwner() = default;
};

class FormatPicture {
public:
    static constexpr int MaxPictureLength = 80;
    static constexpr int MaxPlaceholders = 80;
    static constexpr int CodedCapacity = 160;

    FormatPicture(const CountedString& picture, MaskedFieldOwner* owner);
    ~FormatPicture() = default;
    FormatPicture(const FormatPicture&) = delete;
    FormatPicture& operator=(const FormatPicture&) = delete;

    // Parses anew; the entered characters are left as they are.
    void Parse(const CountedString& picture);
    // Parses a new picture. With keepEntered and a valid new mask the
    // characters entered so far are put into it as a text; otherwise they
    // are cleared.
    void Reparse(const CountedString& picture, bool keepEntered);
    // True when the mask is valid; otherwise false with the error's text.
    bool CheckResult(CountedString& out) const;

    bool IsValid() const { return m_valid != 0; }
    bool IsEmpty() const { return m_empty != 0; }
    bool IsNumberEntry() const { return m_numberEntry != 0; }
    bool ShowsKinds() const { return m_showKind != 0; }
    bool Overflowed() const { return m_overflow != 0; }
    int32_t ErrorText() const { return m_errorText; }
    uint8_t ErrorCharacter() const { return m_errorCharacter; }
    int16_t PlaceholderCount() const { return m_placeholderCount; }
    int16_t CodedLength() const { return m_codedLength; }
    const uint8_t* CodedForm() const { return m_coded; }
    // The character entered at a placeholder, 0 for none.
    uint8_t EnteredAt(int position) const;

    void ClearEntered();
    bool IsComplete() const;

    // The picture as it was passed in, cut to the capacity; false when cut.
    bool GetPictureText(uint8_t* destination, int32_t capacity, int32_t& length) const;
    // The field's text: literals as they stand, each placeholder its entered
    // or its display character; false when the capacity was too small.
    bool DisplayText(uint8_t* destination, int32_t capacity, int32_t& length) const;
    // The display text with nothing entered: literals and the display
    // characters of the placeholders.
    bool DisplayPattern(uint8_t* destination, int32_t capacity, int32_t& length) const;
    // The display position of the first placeholder at or after the display
    // position, and that placeholder (PlaceholderCount() and the display
    // length when there is none).
    int NextInputPosition(int displayPosition, int& placeholder) const;
    // The value: empty when nothing is entered; with number entry the
    // display text; else the entered characters up to the first empty
    // placeholder, cut to the capacity (false when cut).
    bool GetValueText(uint8_t* destination, int32_t capacity, int32_t& length) const;
    // The "." literals and the entered number characters, in mask order.
    void GetNumberText(CountedString& out) const;

    // Puts a whole text into the mask; true when all of it was placed.
    bool SetText(const uint8_t* text, int32_t length);
    bool SetTextMatchingLiterals(const uint8_t* text, int32_t length, bool matchLiterals);

    // Editing in insert mode. Edits that would leave a character where it is
    // not accepted are undone and answer false.
    bool InsertCharAt(uint8_t character, int position);
    bool RemoveCharAt(int position);
    bool RemoveRange(int first, int end);
    bool ReplaceRange(uint8_t character, int first, int end);

    // Number entry, at the owning field's caret.
    bool TypeNumberChar(uint8_t character, int first, int end);
    bool DeleteNumberSelection(int first, int end);

    // A digit, or a sign in a field bound to a numeric variable.
    bool IsNumberCharacter(uint8_t character) const;
    // Whether the item at a coded-form offset accepts the character.
    bool Accepts(int itemOffset, uint8_t character) const;
    // The bytes of the item that begins with the code byte (0 for none).
    static int CodeWidth(const uint8_t* item);

private:
    bool IsNumericField() const;
    bool AppendCoded(const uint8_t* bytes, int count);
    void SetError(int32_t text, uint8_t character);
    // The coded-form offset of each placeholder, and of the first "." literal
    // (-1 when there is none).
    int PlaceholderOffset(int position) const;
    int DecimalPointOffset() const;
    // The display character position of an item.
    int DisplayPositionOfOffset(int offset) const;
    int DisplayPositionOfPlaceholder(int position) const;
    // The number of placeholders that stand before a display position.
    int PlaceholdersBefore(int displayPosition) const;
    // The number of placeholders before the first "." literal (all when
    // there is none).
    int PlaceholdersBeforePoint() const;
    uint8_t DisplayCharacterAt(int offset) const;
    // The character as the placeholder keeps it (upper case for A and N),
    // or 0 when it does not accept it.
    uint8_t AcceptedForm(int itemOffset, uint8_t character) const;
    bool AcceptsEntered(int position, uint8_t character) const;
    // Whether every entered character from position first on is accepted.
    bool AllAcceptedFrom(int first) const;
    void CloseGapsFrom(int position);
    // Cuts a range of placeholders to those of the mask; false when nothing
    // is left of it.
    bool ClampRange(int& first, int& end) const;
    void PadNumberText(const uint8_t* text, int32_t length, uint8_t* padded, int32_t& paddedLength) const;

    uint8_t m_empty = 0;
    int32_t m_errorText = 0;
    uint8_t m_errorCharacter = 0;
    uint8_t m_valid = 0;
    int16_t m_codedLength = 0;
    uint8_t m_coded[CodedCapacity] = {};
    uint8_t m_numberEntry = 0;
    uint8_t m_showKind = 0;
    uint8_t m_overflow = 0;
    int16_t m_pictureLength = 0;
    uint8_t m_picture[MaxPictureLength] = {};
    int16_t m_placeholderCount = 0;
    uint8_t m_entered[MaxPlaceholders] = {};
    MaskedFieldOwner* m_owner = nullptr;
};
