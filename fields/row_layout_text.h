// The stored layout of a repeating-row field: what the class keeps in the
// field object's text (column 11) beside the title part, read here and
// nowhere else. All numbers are big-endian.
//
//   bytes        content
//   4            length n of the title part
//   n            the title part (the row key calculation the class gives)
//   36           the layout header:
//                  0-17   written by the class editor, not read here
//                  18-21  pen word of the separator under the title band
//                  22-25  pen word of the separator under the heading band
//                  26-29  pen word of the separator under every line
//                  30-31  title band end (y)
//                  32-33  heading band end (y)
//                  34-35  row band end (y)
//   2            column rule count c
//   16 x c       the column rules
//   2            row rule count r
//   16 x r       the row rules
//
// A stored rule (16 bytes): 0-3 pen word (a line style value), 4-7 colour
// word (a foreground colour value), 8-11 not read, 12-13 position, 14 style,
// 15 fallback style (taken when byte 14 is 0).
//
// Every part must lie inside the text: a text that ends inside its title
// part, its header or either rule array holds no layout, and the field is
// built as from a short text (no rules, band ends 0).
#pragma once

#include <cstdint>
#include <vector>

class ClassObjectIterator;

constexpr int32_t RowLayoutHeaderSize = 36;
constexpr int32_t StoredRuleLineSize = 16;

// Offsets inside the layout header.
constexpr int32_t RowLayoutTitlePen = 18;
constexpr int32_t RowLayoutHeadingPen = 22;
constexpr int32_t RowLayoutRowPen = 26;
constexpr int32_t RowLayoutTitleEnd = 30;
constexpr int32_t RowLayoutHeadingEnd = 32;
constexpr int32_t RowLayoutRowEnd = 34;

// Offsets inside a stored rule.
constexpr int32_t StoredRulePen = 0;
constexpr int32_t StoredRuleColour = 4;
constexpr int32_t StoredRulePosition = 12;
constexpr int32_t StoredRuleStyle = 14;
constexpr int32_t StoredRuleFallbackStyle = 15;

struct StoredRuleLine {
    uint32_t penWord = 0;
    uint32_t colourWord = 0;
    int16_t position = 0;
    uint8_t style = 0;
    uint8_t fallbackStyle = 0;

    // The style byte, or the fallback style when it is 0.
    uint8_t EffectiveStyle() const { return style != 0 ? style : fallbackStyle; }
};

struct RowLayoutHeader {
    uint32_t titlePen = 0;
    uint32_t headingPen = 0;
    uint32_t rowPen = 0;
    int16_t titleEnd = 0;
    int16_t headingEnd = 0;
    int16_t rowEnd = 0;
};

struct RowLayout {
    // Where the title part lies in the text and its length.
    int32_t titleOffset = 4;
    int32_t titleLength = 0;
    RowLayoutHeader header;
    std::vector<StoredRuleLine> columnRules;
    std::vector<StoredRuleLine> rowRules;
};

// Splits a field's object text into its parts; false (and out cleared) when
// any part runs past the text.
bool ParseObjectText(const uint8_t* bytes, int32_t length, RowLayout& out);
// The current object's text, as above.
bool ParseObjectText(const ClassObjectIterator& iterator, RowLayout& out);
