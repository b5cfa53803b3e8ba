/*
 * Converts one appearance attribute between its tagged form and the library's fonts, palette
 * colours, pens and two stored bit layouts, and converts measures between text and thousandths of
 * an inch. The kind decides what the payload means: b and c count only for kind 11, as size and
 * style. A value is filled by a default, a font, a packed group or one of the unpack methods; the
 * colour and font getters then test the kind and give a fallback when it does not fit. Setters
 * leave fields they do not use as they were, so code that reads b or c must test for kind 11
 * first.
 */
#include "library/manage/style_value.h"

#include <cstring>

#include "core/host/screen_values.h"
#include "core/memory/counted_string.h"
#include "core/text/number_text.h"
#include "library/manage/colours.h"
#include "library/manage/font_tables.h"
#include "library/store/library.h"

namespace {

// Index into the library's paired font sets and defaults: 0 for windows, 1 for reports.
int Set(bool report) {
    return report ? 1 : 0;
}

// Palette indexes start at 1, so the payload 0 of a fresh colour value gives the fallback and
// PaletteColour is not asked.
uint32_t ColourOf(Library* library, int32_t index, bool matches, uint32_t otherwise) {
    if (!matches || index < 1 || index > LastPaletteIndex)
        return otherwise;
    return PaletteColour(library, index);
}

// The kinds whose a is an index into the font set; the others must not be used to index m_fonts.
bool SuppliesIndex(int16_t kind) {
    return kind == StyleFont || kind == StyleFontSizeStyle;
}

} // namespace

void StyleValue::SetDefault(int16_t newKind, Library* library, bool report) {
    kind = newKind;
    a = 0;
    // Without a library the font kinds fall back to 0 for index and size.
    int set = Set(report);
    switch (newKind) {
    case StyleFont:
        a = library != nullptr ? library->m_fontDefaultIndex[set] : 0;
        break;
    case StyleFontSize:
        a = library != nullptr ? library->m_fontDefaultSize[set] : 0;
        break;
    case StyleFontSizeStyle:
        a = library != nullptr ? library->m_fontDefaultIndex[set] : 0;
        b = library != nullptr ? library->m_fontDefaultSize[set] : 0;
        c = 0;
        break;
    case StyleShort:
        a = 1;
        break;
    default:
        break;
    }
}

void StyleValue::SetFromFont(Library* library, bool report, const FontSpec& font) {
    kind = StyleFontSizeStyle;
    int set = Set(report);
    // The default index is set first and stands when no entry matches or there is no library.
    a = library != nullptr ? library->m_fontDefaultIndex[set] : 0;
    if (library != nullptr)
        for (int n = 0; n < FontTableEntries; ++n) {
            const FontSpec& entry = library->m_fonts[set][n];
            // The comparison is bounded by the face field, so a name that fills it without a
            // terminator is still compared correctly. Size takes no part in the match, because it
            // is kept apart in b.
            if (std::strncmp(entry.face, font.face, sizeof entry.face) == 0 &&
                entry.pitchAndFamily == font.pitchAndFamily && entry.charSet == font.charSet) {
                a = n;
                break;
            }
        }
    b = font.size;
    c = 0;
}

bool StyleValue::Differs(const StyleValue& other) const {
    if (kind != other.kind)
        return true;
    // Two values of kind 0 are equal whatever their payloads hold, and b and c left over from an
    // earlier kind do not make a difference.
    if (kind != StyleNone && a != other.a)
        return true;
    return kind == StyleFontSizeStyle && (b != other.b || c != other.c);
}

uint32_t StyleValue::GetForeColour(Library* library) const {
    return ColourOf(library, a, kind == StyleForeColour, NoColour);
}

uint32_t StyleValue::GetBackColour(Library* library) const {
    return ColourOf(library, a, kind == StyleBackColour, StyleWhite);
}

uint32_t StyleValue::GetColourKind13(Library* library) const {
    return ColourOf(library, a, kind == StyleColour13, 0);
}

uint32_t StyleValue::GetColourKind12(Library* library) const {
    return ColourOf(library, a, kind == StyleColour12, 0);
}

int32_t StyleValue::GetFontIndex() const {
    return SuppliesIndex(kind) ? a : 0;
}

int32_t StyleValue::GetFontSize() const {
    if (kind == StyleFontSize)
        return a;
    return kind == StyleFontSizeStyle ? b : 10;
}

int32_t StyleValue::GetFontStyle() const {
    if (kind == StyleFontStyle)
        return a;
    return kind == StyleFontSizeStyle ? c : 10;
}

void StyleValue::GetPenSpec(PenSpec& out) const {
    // This pen stands for other kinds, for styles out of range, and for styles 7, 13 and 14, which
    // only change the mode below.
    out.Set(1, 1, 0);
    if (kind != StyleLine || a < 0 || a > LineStyleNoLine)
        return;
    // Style 3 becomes SetSolid(4), and style 9 becomes Set(1, 1, 21).
    if (a <= 6)
        out.SetSolid(static_cast<int16_t>(a + 1));
    else if (a >= 8 && a <= 12)
        out.Set(1, 1, static_cast<int16_t>(a + 12));
    else if (a == LineStyleNoLine)
        out.SetSolid(0);
    // Written last, so the mode holds the line style whatever the calls above put there.
    out.mode = static_cast<int16_t>(a);
}

void StyleValue::GetFontSpec(FontSpec& out, Library* library, bool report) const {
    // The range check keeps a stored index from reading past the font set.
    if (kind != StyleFontSizeStyle || library == nullptr || a < 0 || a >= FontSetEntries) {
        ScreenValues().defaultFontSpec(out);
        return;
    }
    out = library->m_fonts[Set(report)][a];
    out.size = static_cast<uint8_t>(b);
    // The style travels in the spacing field for reports only; for windows the field is cleared,
    // so the set entry's own spacing does not come through.
    out.extraSpacing = report ? static_cast<uint8_t>(c) : 0;
}

void StyleValue::MakeFontSpec(FontSpec& out, Library* library, bool report, int32_t size,
                              int32_t style) const {
    // Kind 5 is accepted here, unlike in GetFontSpec, because the caller supplies the size and
    // style that kind 5 lacks.
    if (!SuppliesIndex(kind) || library == nullptr || a < 0 || a >= FontSetEntries) {
        ScreenValues().defaultFontSpec(out);
        return;
    }
    out = library->m_fonts[Set(report)][a];
    out.size = static_cast<uint8_t>(size);
    out.extraSpacing = report ? static_cast<uint8_t>(style) : 0;
}

// Each lambda replaces its own bits and only when this value's kind supplies them, so a word can
// be built up from several values. With kind 11, index 2, size 12 and style 1, a zero word becomes
// 0x020C0002. Asking for part 11 of a kind 5 value changes the index alone.
void StyleValue::PackFontWord(int16_t partKind, uint32_t& word) const {
    auto index = [&]() {
        if (SuppliesIndex(kind))
            word = (word & 0xFFFF0000u) | (static_cast<uint32_t>(a) & 0xFFFFu);
    };
    auto size = [&]() {
        if (kind == StyleFontSize || kind == StyleFontSizeStyle) {
            uint32_t value = static_cast<uint32_t>(kind == StyleFontSize ? a : b) & 0x1FFu;
            word = (word & ~(0x1FFu << 16)) | value << 16;
        }
    };
    auto style = [&]() {
        if (kind == StyleFontStyle || kind == StyleFontSizeStyle) {
            uint32_t value = static_cast<uint32_t>(kind == StyleFontStyle ? a : c) & 0x7Fu;
            word = (word & ~(0x7Fu << 25)) | value << 25;
        }
    };
    switch (partKind) {
    case StyleFont:
        index();
        break;
    case StyleFontSize:
        size();
        break;
    case StyleFontStyle:
        style();
        break;
    case StyleFontSizeStyle:
        index();
        size();
        style();
        break;
    default:
        // Kinds outside the font group take the whole word, and a value of another kind leaves it
        // as it was.
        if (partKind == kind)
            word = static_cast<uint32_t>(a);
        break;
    }
}

// The reverse of PackFontWord: 0x020C0002 read as kind 11 gives index 2, size 12 and style 1. The
// shift by 25 needs no mask, since the word is unsigned and 7 bits remain.
void StyleValue::UnpackFontWord(int16_t newKind, uint32_t word) {
    kind = newKind;
    switch (newKind) {
    case StyleFont:
        a = static_cast<int32_t>(word & 0xFFFF);
        break;
    case StyleFontSize:
        a = static_cast<int32_t>((word >> 16) & 0x1FF);
        break;
    case StyleFontStyle:
        a = static_cast<int32_t>(word >> 25);
        break;
    case StyleFontSizeStyle:
        a = static_cast<int32_t>(word & 0xFFFF);
        b = static_cast<int32_t>((word >> 16) & 0x1FF);
        c = static_cast<int32_t>(word >> 25);
        break;
    default:
        a = static_cast<int32_t>(word);
        break;
    }
}

// Decodes the 16-bit form. As kind 11, 0x088C gives font 2, size 12 and style 1. A kind with no
// case here changes the kind but keeps the old payload.
void StyleValue::UnpackAttributeWord(int16_t newKind, uint16_t word) {
    kind = newKind;
    auto size = [&]() {
        int32_t value = word & 0x3F;
        return value == AttributeSize72 ? 72 : value;
    };
    switch (newKind) {
    case StyleForeColour:
    case StyleInteger:
        a = word & 0xF;
        break;
    case StyleBackColour:
    case StyleByte8:
        a = (word >> 4) & 0xF;
        break;
    case StyleShort:
        // Stored as value plus 1, so 1 gives 0; a stored 0 wraps to 15.
        a = ((word & 0xF) - 1) & 0xF;
        break;
    case StyleLine: {
        int low = word & 0xFF;
        int high = word >> 8;
        // A non-zero high byte wins and the low byte is then ignored: 0x0300 gives style 10.
        // Values outside either range become style 0.
        if (high == 0)
            a = low < 8 ? low : 0;
        else
            a = high <= 8 ? high + 7 : 0;
        break;
    }
    case StyleFont:
        a = (word >> 6) & 0x1F;
        break;
    case StyleFontSize:
        a = size();
        break;
    case StyleFontStyle:
        a = word >> 11;
        break;
    case StyleByte10:
        a = word;
        break;
    case StyleFontSizeStyle:
        a = (word >> 6) & 0x1F;
        b = size();
        c = word >> 11;
        break;
    default:
        break;
    }
}

void StyleValue::MakePacked(int32_t group, int32_t value) {
    kind = StylePacked;
    // The value must fit in 28 bits, or it carries into the group. Unsigned arithmetic lets the
    // group reach the top bit without signed overflow; group 2 with value 5 gives 0x20000005.
    a = static_cast<int32_t>(static_cast<uint32_t>(value) + (static_cast<uint32_t>(group) << 28));
}

// The kind is not tested, so the caller must know it is 14. The shift is of a signed number, so
// groups -8 to 7 come back as they were given.
void StyleValue::GetPackedParts(int32_t& group, int32_t& value) const {
    value = a & 0x0FFFFFFF;
    group = a >> 28;
}

bool ParseMeasure(const CountedString& text, int32_t& thousandths, bool metric) {
    thousandths = 0;
    double value = 0;
    int16_t decimals = 0;
    if (!TextToNumber(text, value, decimals))
        return false;
    // Adding 1.26 before dividing by 2.54 adds almost half a unit, so the truncation below rounds:
    // 2.54 cm gives 1000.496 and then 1000.
    double result = metric ? (value * 1000 + 1.26) / 2.54 : value * 1000;
    // Tested before the cast, because converting a double outside the int range is undefined;
    // written as a negation so that a NaN is refused too.
    if (!(result >= 0 && result < MeasureLimit + 1))
        return false;
    int32_t truncated = static_cast<int32_t>(result);
    if (truncated > MeasureLimit)
        return false;
    thousandths = truncated;
    return true;
}

void FormatMeasure(int32_t thousandths, bool addUnit, CountedString& out, bool metric) {
    // 1000 thousandths give 2.54 in centimetres and 1 in inches.
    double value = metric ? thousandths * 254.0 / 100000 : thousandths / 1000.0;
    NumberToText(value, 2, out, 0);
    if (addUnit) {
        String255 text;
        text.Copy(out);
        text.Append(String255(metric ? " cms" : " ins"));
        out.Copy(text);
    }
}
