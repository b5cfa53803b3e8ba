// The default fonts that windows, controls, lists and the design surface
// start from, and the font list that collects a device's fonts for the font
// menus and dialogs.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "platform/draw/gdi_types.h"
#include "shell/drawing/drawing_values.h"

// The twenty-one default fonts, numbered 1 to 21, and the spare one
// (number 22) that starts all zero. Number 2 ("Helv" 8) is the font of
// every new drawing port.
constexpr int DefaultFontCount = 21;
FontSpec& DefaultFont(int number);
// The system's default FontSpec (default font 2).
const FontSpec& DefaultFontSpec();
// Puts the table back as it is before start-up.
void ResetDefaultFonts();
// The 3-D look renames entry 1 to "Helv" and entries 2, 5, 6 and 7 to
// "MS Sans Serif" (the start-up graphics step calls this).
void ApplyThreeDLookFonts();

// The fonts of a device, as EnumFonts reports them.
struct FontEnumList {
    static constexpr int MaxEntries = 150;

    FontEnumList();

    uint16_t count;
    uint16_t limit; // 0 or more than 150 reads as 150
    uint8_t skipDuplicates;
    CountedText<80> names[MaxEntries];
    int16_t heights[MaxEntries];          // lfHeight
    int16_t cellHeights[MaxEntries];      // tmHeight
    int16_t internalLeadings[MaxEntries]; // tmInternalLeading
    uint8_t pitchAndFamily[MaxEntries];
    uint8_t charSets[MaxEntries];
    uint16_t fontTypes[MaxEntries];
};

// The EnumFonts callback; data is the FontEnumList. Answers 0 to stop.
int FontEnumerationProc(const platform::LOGFONT* font, const platform::TEXTMETRIC* metrics,
                        platform::DWORD fontType, intptr_t data);
