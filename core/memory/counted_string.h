// Counted strings: the program's everyday text.
//
// A counted string is a capacity byte (1 to 255), a length byte (0 to the
// capacity) and the characters, with no terminator. Every name, message,
// setting and cell text inside the program is one; zero-terminated strings
// appear only at the boundary with the operating system. Positions are
// 1-based and a search that finds nothing answers 0. Every operation that
// makes a text longer cuts it at the capacity; none fails because of length.
//
// Storage is always declared as CountedText<N>, which holds N + 3 bytes:
// the two count bytes, N characters and the byte after them where CText
// writes its terminator. CountedString itself has no data members; it is the
// view through which every operation reads and writes those bytes, so a
// pointer to any CountedText<N> is a CountedString pointer.
//
// Inline markers inside texts:
// - Tab marker: byte 9, a byte with a 1-based column, and optionally a byte 1
//   saying that the following text is right-aligned, its last character
//   just before that column.
// - Placeholder: '$' marks where an insert goes (SubstituteDollar). To fill
//   several inserts, every '$' is first turned into a 0 byte
//   (MarkPlaceholders) and the inserts then replace the 0 bytes in turn
//   (SubstitutePlaceholder).
#pragma once

#include <cstdint>

// The bytes of a tab marker.
constexpr uint8_t TabMarker = 9;
constexpr uint8_t RightAlignMark = 1;

class CountedString {
public:
    CountedString(const CountedString&) = delete;
    CountedString& operator=(const CountedString&) = delete;

    uint8_t Capacity() const { return Bytes()[0]; }
    uint8_t Length() const { return Bytes()[1]; }
    bool IsEmpty() const { return Length() == 0; }
    // The characters; position p is Text()[p - 1].
    const uint8_t* Text() const { return Bytes() + 2; }
    uint8_t* Text() { return Bytes() + 2; }
    // The character at 1-based position p (no range check).
    uint8_t At(int position) const { return Text()[position - 1]; }
    // Sets the length; callers that write characters through Text() use it.
    void SetLength(int length);

    // Assignment keeping the capacity; every one cuts at the capacity.
    void AssignCText(const char* text);
    void SetText(const char* text) { AssignCText(text); }
    void Copy(const CountedString& source);
    // A count above the capacity or below 0 takes capacity bytes.
    void SetBytes(const void* bytes, int32_t count);
    // Count characters of the source from position start; empty when start
    // is below 1 or beyond the source's length.
    void AssignSubstring(const CountedString& source, int32_t start, int32_t count);
    // Writes a 0 byte after the text and answers the first character.
    char* CText();

    // Editing.
    void Append(const CountedString& source);
    void AppendChar(uint8_t character);
    void Delete(int32_t position, int32_t count);
    void Insert(const CountedString& source, int32_t position);
    void InsertChar(uint8_t character, int32_t position);
    void WriteAtColumn(const CountedString& text, int32_t column, bool rightAligned, bool asMarker);
    void Trim(bool leading, bool trailing);
    void UpperCase();
    void BlankTabMarkers();
    void StripMenuMarkers();
    int32_t TakeTrailingNumber();
    void SubstituteDollar(const CountedString& insert);
    void SubstitutePlaceholder(const CountedString& insert);
    void MarkPlaceholders();

    // -1, 0 or 1 by the first differing byte (unsigned); a prefix sorts first.
    int Compare(const CountedString& other) const;
    // The same after folding both through the upper-case table.
    int CompareNoCase(const CountedString& other) const;

protected:
    CountedString() = default;
    ~CountedString() = default;

    // Assignment that sets the capacity. The storage must hold capacity + 3
    // bytes; CountedText<N> calls these with the capacity cut to N.
    void Init(int capacity);
    void InitWithChar(int capacity, uint8_t character);
    void AssignText(int capacity, const char* text);
    void AssignBytes(int capacity, int32_t count, const void* bytes);
    void InitCopy(int capacity, const CountedString& source);

private:
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
    void SubstituteAt(uint8_t marker, const CountedString& insert);
};

// A counted string with storage for N characters, N from 1 to 255. It starts
// empty with capacity N; the capacity-setting assignments cut the requested
// capacity to N, so no text can outgrow its storage.
template <int N> class CountedText : public CountedString {
    static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

public:
    CountedText() { CountedString::Init(N); }
    explicit CountedText(const char* text) { CountedString::AssignText(N, text); }
    CountedText(const CountedText& other) : CountedString() { CountedString::InitCopy(N, other); }
    CountedText& operator=(const CountedText& other) {
        Copy(other);
        return *this;
    }

    void Init(int capacity) { CountedString::Init(Fit(capacity)); }
    void InitWithChar(int capacity, uint8_t character) { CountedString::InitWithChar(Fit(capacity), character); }
    void AssignText(int capacity, const char* text) { CountedString::AssignText(Fit(capacity), text); }
    void AssignBytes(int capacity, int32_t count, const void* bytes) {
        CountedString::AssignBytes(Fit(capacity), count, bytes);
    }
    void InitCopy(int capacity, const CountedString& source) { CountedString::InitCopy(Fit(capacity), source); }

private:
    static int Fit(int capacity) { return capacity < 1 ? 1 : (capacity > N ? N : capacity); }

    uint8_t m_storage[N + 3];
};

using String255 = CountedText<255>;

// Position of the first occurrence of the character, or 0.
int32_t FindChar(uint8_t character, const CountedString& text);

// Position where the pattern first occurs whole in the text, or 0; 0 when
// either is empty.
int32_t FindSubstring(const CountedString& pattern, const CountedString& text);

// -1, 0 or 1 over count bytes; bytes that differ are compared after the
// upper-case table; 1 means the first sorts after the second.
int CompareBytesNoCase(const void* first, const void* second, int32_t count);

// Single characters and raw bytes, by the Windows-1252 case tables.
uint8_t UpperCaseChar(uint8_t character);
void UpperCaseBytes(void* bytes, int32_t count);
uint8_t LowerCaseChar(uint8_t character);
bool IsLetterChar(uint8_t character);
// The process-wide upper-case table: byte b maps to its upper-case form.
const uint8_t* UpperCaseTable();

// Stands where a text conversion is applied to texts that need none.
void LeaveTextUnchanged(CountedString& text);

// Appends digits hexadecimal digits of value (most significant first) at the
// terminator of a zero-terminated text, and terminates it again.
void AppendHexDigits(char* text, int16_t value, int16_t digits);

// Turns pairs of hexadecimal digits 0-9 and A-F (first digit the high half)
// into bytes, at most capacity of them. Answers the number of bytes written,
// or -1 (nothing promised about out) for an odd count of digits, a character
// that is not such a digit, or more bytes than capacity.
int32_t HexTextToBytes(uint8_t* out, int32_t capacity, const char* text);
