/*
 * Keeps a table of default fonts that is filled from constants on first use and can be changed in
 * place afterwards, and collects a device's fonts into a list. The font functions reach the table
 * through one accessor, so no start-up order is needed. The enumeration callback is separate and
 * keeps its whole state in the list it is handed.
 */
#include "shell/app/default_fonts.h"

#include <cstring>

#include "core/memory/scoped_value.h"

namespace {

struct DefaultEntry {
    const char* face;
    uint8_t size;
    uint8_t pitchAndFamily;
};

const DefaultEntry Defaults[DefaultFontCount] = {
    {"System", 10, 34},  {"Helv", 8, 34},        {"System", 9, 1}, {"Helv", 6, 34}, {"Helv", 6, 34},
    {"Helv", 8, 34},     {"Helv", 8, 34},        {"Helv", 8, 34},  {"Helv", 8, 34}, {"Helv", 8, 34},
    {"Tms Rmn", 14, 34}, {"Helv", 8, 34},        {"Helv", 8, 34},  {"Helv", 8, 34}, {"Helv", 8, 34},
    {"Helv", 8, 34},     {"Small Fonts", 7, 34}, {"Helv", 8, 34},  {"Helv", 8, 34}, {"Courier", 10, 49},
    {"Courier", 12, 49},
};

// The first use fills the table through ResetDefaultFonts, which itself asks for the table.
FontSpec* Table() {
    static FontSpec table[DefaultFontCount + 1];
    static bool made = false;
    if (!made) {
        // Must be set before the reset, whose own call of Table() would otherwise start another
        // fill.
        made = true;
        ResetDefaultFonts();
    }
    return table;
}

} // namespace

void ResetDefaultFonts() {
    // When a reset is the first use of all, Table() calls back into this function; the flag ends
    // that inner call and the outer one fills the table.
    static bool resetting = false;
    if (resetting)
        return;
    ScopedValue<bool> guard(resetting, true);
    FontSpec* table = Table();
    for (int i = 0; i < DefaultFontCount; ++i)
        FontSpec::Set(table[i], Defaults[i].face, Defaults[i].size, Defaults[i].pitchAndFamily, 0, 0);
    std::memset(&table[DefaultFontCount], 0, sizeof(FontSpec));
}

FontSpec& DefaultFont(int number) {
    // Numbers out of range, such as 0 or 23, all share the spare entry 22, at index 21. The
    // reference is to the table itself, so writing through it changes the default for everyone.
    if (number < 1 || number > DefaultFontCount + 1)
        number = DefaultFontCount + 1;
    return Table()[number - 1];
}

const FontSpec& DefaultFontSpec() {
    return DefaultFont(2);
}

// Only the face changes: entry 1 goes from "System" 10 to "Helv" 10.
void ApplyThreeDLookFonts() {
    auto rename = [](int number, const char* face) {
        FontSpec& spec = DefaultFont(number);
        FontSpec::Set(spec, face, spec.size, spec.pitchAndFamily, spec.charSet, spec.extraSpacing);
    };
    rename(1, "Helv");
    for (int number : {2, 5, 6, 7})
        rename(number, "MS Sans Serif");
}

FontEnumList::FontEnumList() : count(0), limit(0), skipDuplicates(0) {
    std::memset(heights, 0, sizeof heights);
    std::memset(cellHeights, 0, sizeof cellHeights);
    std::memset(internalLeadings, 0, sizeof internalLeadings);
    std::memset(pitchAndFamily, 0, sizeof pitchAndFamily);
    std::memset(charSets, 0, sizeof charSets);
    std::memset(fontTypes, 0, sizeof fontTypes);
}

int FontEnumerationProc(const platform::LOGFONT* font, const platform::TEXTMETRIC* metrics,
                        platform::DWORD fontType, intptr_t data) {
    auto* list = reinterpret_cast<FontEnumList*>(data);
    if (!list || !font)
        return 0;
    // The limit is put in range only while the list is empty, before the first font is stored.
    if (list->count == 0 && (list->limit == 0 || list->limit > FontEnumList::MaxEntries))
        list->limit = FontEnumList::MaxEntries;
    if (list->count >= list->limit)
        return 0;
    // Slot n is filled before it is counted, so a font turned away as a duplicate is simply
    // overwritten by the next one.
    int n = list->count;
    list->names[n].SetText(font->lfFaceName);
    list->pitchAndFamily[n] = font->lfPitchAndFamily;
    list->charSets[n] = font->lfCharSet;
    list->fontTypes[n] = static_cast<uint16_t>(fontType);
    // Duplicates are judged by face name alone, so other sizes of a listed face are skipped. The 1
    // keeps the enumeration going.
    if (list->skipDuplicates) {
        for (int i = 0; i < n; ++i)
            if (list->names[i].Compare(list->names[n]) == 0)
                return 1;
    }
    list->heights[n] = static_cast<int16_t>(font->lfHeight);
    list->cellHeights[n] = static_cast<int16_t>(metrics ? metrics->tmHeight : 0);
    list->internalLeadings[n] = static_cast<int16_t>(metrics ? metrics->tmInternalLeading : 0);
    ++list->count;
    return 1;
}
