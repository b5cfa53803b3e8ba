// Style values: the small tagged value through which window and report
// objects, their properties and the design editors exchange one appearance
// attribute (a colour as a palette index, a line style, a font of the
// library's set with its size and style, a size, a byte, an integer or a
// packed group value), with its defaults from the library and its
// conversions to pens, fonts and RGB colours.
//
// Kinds and payloads:
//   1  foreground colour, A = palette index     8  byte value, low byte of A
//   2  background colour, A = palette index     9  integer value, A
//   3  short value, low 16 bits of A            10 byte value, low byte of A
//   4  line style, A = 0-15                     11 font A, size B, style C
//   5  font, A = index 0-15 in the font set     12 colour, A = palette index
//   6  font size, A = points                    13 colour, A = palette index
//   7  font style, A = style bits               14 group in the top 4 bits of
//                                                  A, value in the low 28
//
// The packed font word (32 bits): bits 0-15 font index, 16-24 size, 25-31
// style. The packed attribute word (16 bits, read only) of older stored
// objects: colours and integers in bits 0-3 (kinds 1, 9) or 4-7 (2, 8), a
// short value as value + 1 in bits 0-3, a line style 0-7 in the low byte or
// 8-15 as 1-8 in the high byte, the font index in bits 6-10, the size in
// bits 0-5 (61 stands for 72), the style in bits 11-15.
//
// Measures are thousandths of an inch, 0-30000, typed and shown in inches
// or, with the metric option, in centimetres.
#pragma once

#include <cstdint>

#include "library/store/drawing_specs.h"

class CountedString;
class Library;

enum StyleKind : int16_t {
    StyleNone = 0,
    StyleForeColour = 1,
    StyleBackColour = 2,
    StyleShort = 3,
    StyleLine = 4,
    StyleFont = 5,
    StyleFontSize = 6,
    StyleFontStyle = 7,
    StyleByte8 = 8,
    StyleInteger = 9,
    StyleByte10 = 10,
    StyleFontSizeStyle = 11,
    StyleColour12 = 12,
    StyleColour13 = 13,
    StylePacked = 14,
};

// Pen modes of line styles 13 and 14: drawn as polygon regions.
constexpr int16_t LineStyleNoLine = 15;
constexpr int32_t MeasureLimit = 30000;
// The size that bits 0-5 of an attribute word give as 61.
constexpr int32_t AttributeSize72 = 61;
constexpr uint32_t StyleWhite = 0xFFFFFF;

struct StyleValue {
    int16_t kind = StyleNone;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;

    // The kind with its default payload: kinds 5, 6 and 11 from the
    // library's window or report font set, kind 3 A = 1, others A = 0.
    void SetDefault(int16_t newKind, Library* library, bool report);
    // Kind 11 from a FontSpec: the first set entry 0-15 of the same face and
    // bytes 29 and 30, else the set's default index; its size; style 0.
    void SetFromFont(Library* library, bool report, const FontSpec& font);
    bool Differs(const StyleValue& other) const;

    // RGB colours of the library's palette index A (null: the current
    // library) when the kind matches and A is 1-271; else -1, white, 0, 0.
    uint32_t GetForeColour(Library* library) const;
    uint32_t GetBackColour(Library* library) const;
    uint32_t GetColourKind13(Library* library) const;
    uint32_t GetColourKind12(Library* library) const;

    int16_t GetShortKind3() const { return kind == StyleShort ? static_cast<int16_t>(a) : 0; }
    uint8_t GetByteKind8() const { return kind == StyleByte8 ? static_cast<uint8_t>(a) : 0; }
    int32_t GetIntegerKind9() const { return kind == StyleInteger ? a : 0; }
    uint8_t GetByteKind10() const { return kind == StyleByte10 ? static_cast<uint8_t>(a) : 0; }
    int32_t GetFontIndex() const;
    int32_t GetFontSize() const;
    int32_t GetFontStyle() const;

    void GetPenSpec(PenSpec& out) const;
    // Kind 11: entry A of the set with size B (and style C for reports);
    // other kinds the program's default font.
    void GetFontSpec(FontSpec& out, Library* library, bool report) const;
    // Kinds 5 and 11: entry A with the size and style given.
    void MakeFontSpec(FontSpec& out, Library* library, bool report, int32_t size, int32_t style) const;

    // The part of the packed font word that the kind names, from the value.
    void PackFontWord(int16_t partKind, uint32_t& word) const;
    void UnpackFontWord(int16_t newKind, uint32_t word);
    void UnpackAttributeWord(int16_t newKind, uint16_t word);

    void MakePacked(int32_t group, int32_t value);
    void GetPackedParts(int32_t& group, int32_t& value) const;
};

// A measure typed by the developer as thousandths of an inch; false (and 0)
// for text that is no number or a value outside 0-30000.
bool ParseMeasure(const CountedString& text, int32_t& thousandths, bool metric);
// Thousandths of an inch as inches or centimetres with 2 decimals, with
// " ins" or " cms" when asked.
void FormatMeasure(int32_t thousandths, bool addUnit, CountedString& out, bool metric);
