// Display pictures: the parsed sections and the writer they format into.
//
// A field of a window or report can carry a display picture that says how
// its value is shown: digit placeholders, separators and literals for a
// number (NumberPicture), character placeholders for a text (TextPicture),
// one-letter codes for a boolean (BooleanPicture). A picture is split at ';'
// into sections for the different kinds of value (positive, negative, zero
// and null numbers; texts and empty texts; true, false and no value), and
// each section is parsed into a coded form that the formatter walks once.
//
// Characters every kind reads the same way:
//   space          a literal space
//   "..." or '...' literal characters (either quote closes)
//   \c             the literal c
//   p or P, then c c is the fill character; the code p marks where fill goes
//   [name]         the section's colour: a colour constant by its name, with
//                  or without a leading k ("[Red]", "[kRed]")
// Any other character is the kind's own; one that the kind does not take
// fails the picture with error 5092.
//
// The coded form keeps placeholders and codes as they are and every literal
// as a backslash followed by the character; it holds at most 160 bytes.
//
// A picture that fails, or that cannot show a value, never stops a display:
// the plain text of the value is shown instead. The error texts are for the
// editors of pictures.
#pragma once

#include <cstdint>
#include <memory>

#include "core/core_errors.h"

class CountedString;

// Format kinds of a picture, chosen by the value type.
constexpr int16_t FormatKindNone = -1;
constexpr int16_t FormatKindNumber = 0;
constexpr int16_t FormatKindDate = 1;
constexpr int16_t FormatKindBoolean = 2;
constexpr int16_t FormatKindText = 3;

// 21 gives text, 22 boolean, 23 date, 25 and 26 number, any other none.
int16_t ValueTypeToFormatKind(int32_t valueType);
// The value type of a format kind; 20 (empty) for any other.
int32_t FormatKindToValueType(int16_t kind);

// The named constants that give colours by name.
constexpr int32_t FirstColourConstant = 430;
constexpr int32_t LastColourConstant = 446;

// The longest picture text that is parsed.
constexpr int MaxPictureTextLength = 80;

// One parsed section.
struct PictureSection {
    static constexpr int CodedCapacity = 160;

    int32_t errorText = 0;      // resource text of the first parse error, 0 for none
    uint8_t errorCharacter = 0; // the character of error 5092
    int32_t colour = 0;         // the colour named in brackets, 0 for none
    uint8_t fillCharacter = 0;  // the character after p, 0 for none
    uint8_t overflow = 0;       // the coded form did not fit
    int16_t length = 0;         // bytes used in the coded form
    uint8_t coded[CodedCapacity] = {};

    bool Failed() const { return errorText != 0 || overflow != 0; }
    // Appends bytes to the coded form; false (and the overflow flag) when
    // they do not fit.
    bool Append(uint8_t byte);
    bool AppendLiteral(uint8_t character);
};

// What a picture kind adds to the common parsing of a section.
class PictureSectionParser {
public:
    // Takes one character of the kind's own (text[i - 1]; i may be moved
    // on past characters the kind consumes with it). Answers 0 or the error
    // text; ErrorPictureCharacter for a character it does not take.
    virtual int32_t TakeCharacter(PictureSection& section, uint8_t character, const uint8_t* text, int length,
                                  int& i) = 0;
    // Called when the fill code p has been stored.
    virtual void OnFillCode(PictureSection&) {}
    // The check after the section's last character; 0 or the error text.
    virtual int32_t Close(PictureSection&) { return 0; }

protected:
    ~PictureSectionParser() = default;
};

// Parses one section from text[i] up to ';' or the end and moves i past the
// ';'. Answers false when the section failed (its error text set, or its
// overflow flag).
bool ParsePictureSection(PictureSection& section, PictureSectionParser& parser, const uint8_t* text,
                         int length, int& i);

// The colour of a colour constant named by the text, retried without a
// leading 'k' or 'K'; false when there is none.
bool FindColourByName(const uint8_t* name, int length, int32_t& colour);

// The text of a picture's parse error for the editors: the resource text,
// with the error character put in for its "$".
void PictureErrorText(int32_t errorText, uint8_t errorCharacter, CountedString& out);

// Whether a picture parsed: true, or false with the error's text for the
// editors (text 5097 for a picture that is too long, else the error of the
// section that failed).
bool PictureValidity(bool parsedWell, bool tooLong, const PictureSection* failed, CountedString& errorText);

// The parsed sections of a picture, null where a section is absent, and what
// parsing found: the common part of the number, text and boolean pictures.
template <class SectionType, int Count> class ParsedPicture {
public:
    static constexpr int MaxSections = Count;

    // True when the picture parsed; otherwise false with the error's text.
    bool IsValid(CountedString& errorText) const {
        const PictureSection* failed = nullptr;
        for (const auto& section : m_sections)
            if (section && section->Failed()) {
                failed = section.get();
                break;
            }
        return PictureValidity(m_parsedWell, m_tooLong, failed, errorText);
    }
    bool ParsedWell() const { return m_parsedWell; }
    bool TooLong() const { return m_tooLong; }
    bool AllSectionsEmpty() const { return m_allEmpty; }
    // The section, null when it is absent.
    const SectionType* Section(int index) const { return m_sections[index].get(); }

protected:
    ParsedPicture() = default;
    ~ParsedPicture() = default;
    ParsedPicture(const ParsedPicture&) = delete;
    ParsedPicture& operator=(const ParsedPicture&) = delete;

    // Splits the picture at ';' into at most Count sections. A picture
    // longer than MaxPictureTextLength is not parsed; a section that parses
    // to nothing is absent; the first section that fails ends the parse and
    // is kept for its error text.
    void ParseSections(PictureSectionParser& parser, const uint8_t* picture, int length) {
        if (length > MaxPictureTextLength) {
            m_tooLong = true;
            return;
        }
        m_parsedWell = true;
        int i = 0;
        for (int k = 0; k < Count && i < length; ++k) {
            auto section = std::make_unique<SectionType>();
            if (!ParsePictureSection(*section, parser, picture, length, i)) {
                m_parsedWell = false;
                m_sections[k] = std::move(section);
                return;
            }
            if (section->length > 0) {
                m_sections[k] = std::move(section);
                m_allEmpty = false;
            }
        }
    }

    std::unique_ptr<SectionType> m_sections[Count];
    bool m_allEmpty = true;
    bool m_parsedWell = false;
    bool m_tooLong = false;
};

// The output of a formatter: a counted string (up to its capacity) or a
// byte buffer of a given capacity. Characters beyond the capacity are
// dropped and set the overflow flag; formatting succeeds all the same.
class PictureWriter {
public:
    explicit PictureWriter(CountedString& out);
    PictureWriter(uint8_t* buffer, int32_t capacity);

    void Put(uint8_t character);
    void PutBytes(const uint8_t* bytes, int32_t count);
    // Inserts count copies of the character at a position, moving what
    // follows; what moves beyond the capacity is dropped.
    void InsertAt(int32_t position, uint8_t character, int32_t count);
    // Forgets what was written.
    void Clear();

    int32_t Count() const { return m_count; }
    bool Overflowed() const { return m_overflow; }
    const uint8_t* Bytes() const { return m_bytes; }

private:
    void Sync();

    CountedString* m_string = nullptr;
    uint8_t* m_bytes = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    bool m_overflow = false;
};
